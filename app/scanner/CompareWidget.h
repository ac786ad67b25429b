#pragma once
// The settings comparison: the connected scanner's current settings beside another source, one
// command per row, rows that differ in orange, and a copy of the ticked rows' other values to the
// device. Two tabs: the device's default list ("@&") and a settings export file.
//
// GUI thread. The file tab's check of unrecognised codes runs on the command model's worker with
// the codes by value; its callback reaches the tab through a guarded pointer and always closes the
// waiting overlay, so closing the dialog meanwhile is safe.

#include "device/ZDDeviceConfigs.h"
#include "widgets/NDialogEx.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QTableWidget;
class QVBoxLayout;
class ZDDeviceCommand;
class ZDDeviceConnector;

using CmdDescription = ZDPageItem;

class CompareBaseWidget : public QWidget
{
    Q_OBJECT
public:
    CompareBaseWidget(QPointer<ZDDeviceConnector> connector, QWidget *parent = nullptr);

    void init();
    void refreshTable();
    void copySelected();
    void loadCommandList();

    QTableWidget *table() const { return m_table; }
    QCheckBox *showMatchedBox() const { return m_showMatchedBox; }
    QCheckBox *showUnmatchedBox() const { return m_showUnmatchedBox; }
    QCheckBox *selectAllBox() const { return m_selectAll; }
    // A raw value as the options show it: the first entry naming it gives its text (a range
    // entry keeps the value); an empty value, or one no entry names, stays as it is.
    static QString shownText(const QString &options, const QString &value);
    static QColor matchedColor() { return QColor(240, 240, 240); }
    static QColor unmatchedColor() { return QColor(234, 177, 119); }

protected:
    virtual void addSourceRow(QVBoxLayout *layout) { Q_UNUSED(layout) }
    virtual void initHeaders() = 0;
    virtual QString otherValue(const QString &code) = 0;
    virtual QMap<QString, CmdDescription> extraCommands() = 0;
    virtual bool noSource() { return false; }
    // Whether the other source holds a value for the code at all; a copy skips codes it lacks.
    virtual bool holdsValue(const QString &code) { return !otherValue(code).isEmpty(); }

    void setupTable(QVBoxLayout *layout);
    void addRow(int row, const QString &code, const QString &name, const QString &other, const QString &current);
    ZDDeviceCommand *command() const;

    QStringList m_headers;
    QTableWidget *m_table = nullptr;
    Qt::CheckState m_newRowState = Qt::Unchecked;
    QMap<QString, CmdDescription> m_compared;
    QMap<QString, CmdDescription> m_known;
    bool m_showUnmatched = false;
    bool m_showMatched = false;
    QPointer<ZDDeviceConnector> m_connector;

private:
    QCheckBox *m_showMatchedBox = nullptr;
    QCheckBox *m_showUnmatchedBox = nullptr;
    QCheckBox *m_selectAll = nullptr;
};

class CompareDefaultWidget : public CompareBaseWidget
{
    Q_OBJECT
public:
    using CompareBaseWidget::CompareBaseWidget;

protected:
    void initHeaders() override;
    QString otherValue(const QString &code) override;
    QMap<QString, CmdDescription> extraCommands() override { return {}; }
};

class CompareXmlWidget : public CompareBaseWidget
{
    Q_OBJECT
public:
    using CompareBaseWidget::CompareBaseWidget;

    void browseFile(QLineEdit *pathBox);
    bool loadXmlFile(const QString &path, QStringList &unknown);
    QLineEdit *pathBox() const { return m_pathBox; }

protected:
    void addSourceRow(QVBoxLayout *layout) override;
    void initHeaders() override;
    QString otherValue(const QString &code) override;
    QMap<QString, CmdDescription> extraCommands() override;
    bool noSource() override;
    bool holdsValue(const QString &code) override { return m_fileValues.contains(code); }

private:
    void onCheckUnknownDone(const QMap<QString, QByteArray> &result);

    QMap<QString, QString> m_fileValues;
    QStringList m_unknown;
    QLineEdit *m_pathBox = nullptr;
};

class CompareWidget : public NDialogEx
{
    Q_OBJECT
public:
    explicit CompareWidget(QWidget *parent = nullptr);

    CompareDefaultWidget *defaultTab() const { return m_defaultTab; }
    CompareXmlWidget *xmlTab() const { return m_xmlTab; }

private:
    void initUi();

    CompareDefaultWidget *m_defaultTab = nullptr;
    CompareXmlWidget *m_xmlTab = nullptr;
};
