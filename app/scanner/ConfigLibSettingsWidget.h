#pragma once
// Page 2 of the scanner editing frame: every configuration library of the connected scanner side
// by side, one column per library (in library-index order, so index gaps and any number of
// libraries work), one row per library field or imaging parameter. Cells are edited in place, by
// toggle or by a popup; each change goes into the library with its send flag, which queues the
// library's MPCADD record. A copy bar copies a library onto another, the scanner's current
// settings into a library, or a library into the current settings.
//
// GUI thread only. Libraries belong to the command model and are reached through it each time.

#include "base/IPluginWidget.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "settingcontrols/preimage/ZDPreImageDlg.h"
#include "settingcontrols/preimage/PreImageMethodTable.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QTableWidgetItem>
#include <QVector>

#include <memory>
#include <vector>

class BCodeToolsWidget;
class ComboBoxEx;
class ConfigLib;
class ConfigLibEditDelegate;
class QPushButton;
class QTableWidget;
class QWidget;

// A text cell: the key, type and range of its row.
class QTableWidgetItemConfig : public QTableWidgetItem
{
public:
    QTableWidgetItemConfig(const QString &text, int row, QString key, QString type, QString range)
        : QTableWidgetItem(text, 1000 + row)
        , key(std::move(key))
        , type(std::move(type))
        , range(std::move(range))
    {
    }
    QString key;
    QString type;
    QString range;
};

struct ConfigLibRow
{
    QString key;
    QString text;
    QString type;
    QString range;
    std::unique_ptr<ConfigLibEditDelegate> delegate;
};

class ConfigLibSettingsWidget : public IPluginWidget
{
    Q_OBJECT
public:
    explicit ConfigLibSettingsWidget(QWidget *parent = nullptr);
    ~ConfigLibSettingsWidget() override;

    bool setConnector(QPointer<ZDDeviceConnector> connector, QVariant param) override;

    // For tests and the look check.
    QTableWidget *table() const { return m_table; }
    ComboBoxEx *copyFromBox() const { return m_cbxCopyFrom; }
    ComboBoxEx *copyToBox() const { return m_cbxCopyTo; }
    QPushButton *copyButton() const { return m_btnCopy; }
    QWidget *copyBar() const { return m_copyBar; }
    int rowOf(const QString &key) const;
    int columnOf(int libraryIndex) const { return m_columnLibs.indexOf(libraryIndex); }
    const std::vector<int> &taskCounts() const { return m_taskCounts; }

signals:
    void OnSignalConfigLibEnable();
    void OnSignalConfigLibNameChange(int nConfigLibID, QString strLibName);
    void OnSignalConfigLibStreamMode(bool bStream);
    void OnSignalBtnDeviceLogClick();

private slots:
    void on_tableWidget_itemChanged(QTableWidgetItem *item);

private:
    void initUi();
    ConfigLib *libraryAt(int column) const;
    bool buildRows(ConfigLib *lib);
    void appendRow(const QString &key, const QString &text, const QString &type, const QString &range);
    ConfigLibEditDelegate *createRowDelegate(const QString &type, const QString &range);
    QList<QPair<QString, QString>> loadCodeList(ConfigLib *lib, const QString &page) const;
    QString cellText(int row, ConfigLib *lib) const;
    bool fillColumn(int column, ConfigLib *lib);
    void refreshColumn(int column, ConfigLib *lib);
    void refreshAllColumns();
    bool applyLibValue(ConfigLib *lib, const QString &key, const QString &value);
    QList<ConfigLib *> librariesInGroup(int group, int excluded) const;
    void updateTaskCounts(bool refresh);
    QString codeSummary(ConfigLib *lib, const QList<QPair<QString, QString>> &codes) const;
    static QString optionText(const QString &options, const QString &key);
    void fillCopyCombo(ComboBoxEx *combo, const QMap<int, QString> &names, int excluded);
    void copyLibrary();
    void onToggleChanged(int column, int row, bool on);
    void renameLibrary(int libraryIndex, int row, QPushButton *button);
    void showCodePopup(int libraryIndex, int row, QPushButton *button);
    void showLedPopup(int libraryIndex, int row, QPushButton *button);
    void showPreImagePopup(int libraryIndex, int row, QPushButton *button);
    QPushButton *makeCellButton(int row, const QString &text);
    bool heldValue(int libraryIndex, int row, QString &out) const;
    void applyPopupValue(int libraryIndex, int row, const QString &value);

    std::vector<ConfigLibRow> m_rows;
    QList<QPair<QString, QString>> m_codes1D;
    QList<QPair<QString, QString>> m_codes2D;
    QPointer<ZDDeviceCommand> m_command;
    const QString m_key1D = QStringLiteral("_1DCode");
    const QString m_key2D = QStringLiteral("_2DCode");
    // Per column: the highest task number its library may take. Sized once when the page takes
    // the device, so the task editor's pointers into it stay valid.
    std::vector<int> m_taskCounts;
    int m_libraryCount = 0;
    // Column -> library index, ascending.
    QVector<int> m_columnLibs;
    PreImageMethodTable m_methodTable;

    BCodeToolsWidget *m_tools = nullptr;
    QWidget *m_copyBar = nullptr;
    ComboBoxEx *m_cbxCopyFrom = nullptr;
    ComboBoxEx *m_cbxCopyTo = nullptr;
    QPushButton *m_btnCopy = nullptr;
    QTableWidget *m_table = nullptr;
};
