#pragma once
// The small pieces around the configuration library table: the three cell editors the table
// installs per row (option list, number, task number), the enable popup that lists every library
// with a toggle, and the rename dialog. The editors only write into the table's model; the page
// turns model changes into library changes.
//
// Editors are filled with their signals blocked, so opening one commits nothing: only the user's
// choice (or, for the number editor, Enter, an arrow step or closing) reaches the model.
// GUI thread only.

#include "device/ZDDeviceCommand.h"
#include "widgets/NDialogEx.h"

#include <QItemDelegate>
#include <QPointer>
#include <QVariantList>
#include <QVector>

class QLineEdit;
class QuickSettingsWidget;

class ConfigLibEditDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

public slots:
    virtual void on_commitEditor(int index);
};

class CEComboBoxDelegate : public ConfigLibEditDelegate
{
    Q_OBJECT
public:
    explicit CEComboBoxDelegate(QObject *parent);
    // Options: QVariant(ZDFeatureInfo) values, key stored, value shown.
    void setItems(const QVariantList &options) { m_options = options; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QVariantList m_options;
};

class CESpinBoxDelegate : public ConfigLibEditDelegate
{
    Q_OBJECT
public:
    explicit CESpinBoxDelegate(QObject *parent);
    void setRange(int minimum, int maximum, int step);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

public slots:
    void on_commitEditor(int index) override;

private:
    int m_minimum = 0;
    int m_maximum = 0;
    int m_step = 1;
};

class CETaskNoDelegate : public ConfigLibEditDelegate
{
    Q_OBJECT
public:
    explicit CETaskNoDelegate(QObject *parent);
    // The editor reads table[0..count-1] whenever it opens; the table must outlive the editor.
    void setTaskCounts(int *table, int count);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QVector<int *> m_taskCounts;
};

// A title-less popup with one enable toggle per library; each switch is sent at once. It closes
// (and deletes itself) when it loses the activation.
class ConfigLibEnableDlg : public NDialogEx
{
    Q_OBJECT
public:
    ConfigLibEnableDlg(QPointer<ZDDeviceCommand> command, QWidget *parent = nullptr);

    QPointer<QuickSettingsWidget> owner;

protected:
    bool event(QEvent *event) override;

private:
    int addLibraryRow(int row, ConfigLib *lib);

    QPointer<ZDDeviceCommand> m_command;
    const int m_toggleWidth = 100;
    const int m_rowHeight = 28;
    const int m_spacing = 8;
};

// Asks for a library's new name: no ':', not empty, not another library's, at most 32 bytes.
class ConfigLibRenameDlg : public NDialogEx
{
    Q_OBJECT
public:
    ConfigLibRenameDlg(QPointer<ZDDeviceCommand> command, int libraryIndex, QWidget *parent = nullptr);

    bool onConfirm() override;
    bool nameExists(const QString &name) const;
    QLineEdit *lineEdit() const { return m_edit; }

    QString newName;
    bool isChanged = false;

private:
    QPointer<ZDDeviceCommand> m_command;
    QLineEdit *m_edit = nullptr;
    int m_libraryIndex = -1;
    QString m_lastText;
};

// The name's stored size: names travel as UTF-8 in the library's 32-byte field.
int configLibNameBytes(const QString &name);
