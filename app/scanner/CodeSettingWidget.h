#pragma once
// The symbology list of the symbology pages ("1D", "2D", "OCR", "Postal"): a grid of cells, one
// per symbology, whose box switches it on or off on the device (or in a configuration library),
// and a select-all box over them. A click on an editable cell's name opens a popup with that
// symbology's own settings. The list sends nothing itself: it hands ChangedCmdInfo records to the
// command model and follows the model's value reports with blocked signals, so following never
// produces commands.
//
// GUI thread. A switch's result comes back in the GUI thread; its user data holds the cell through
// a guarded pointer, so a cell deleted meanwhile is simply skipped.

#include "device/ChangedCmdInfo.h"
#include "widgets/HoldOpenPopupWidget.h"

#include <QHash>
#include <QMetaType>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class ConfigLib;
class QCheckBox;
class QLabel;
class QListWidget;
class ZDDeviceCommand;
class CodeItem;

// What one enable request asked for, carried back to its result.
struct tagCodeSettingInfo
{
    bool enable = false;
    QPointer<CodeItem> item;
};
Q_DECLARE_METATYPE(tagCodeSettingInfo)

class BCodeSettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BCodeSettingWidget(QWidget *parent = nullptr);
    ~BCodeSettingWidget() override;

protected:
    QPointer<ZDDeviceCommand> m_command;
};

class CodeSettingWidget : public BCodeSettingWidget
{
    Q_OBJECT
public:
    explicit CodeSettingWidget(QWidget *parent = nullptr);
    ~CodeSettingWidget() override;

    // Fills the grid from the page description; false tells the caller to hide the panel.
    bool init(QPointer<ZDDeviceCommand> command, const QString &page, bool editable, ConfigLib *lib);
    void setConfigLib(ConfigLib *lib);
    void refreshFromConfigLib();

    QCheckBox *selectAllBox() const { return m_selectAll; }
    QListWidget *grid() const { return m_grid; }
    CodeItem *cell(const QString &cmd) const;
    QList<CodeItem *> cells() const;

    // Off and on values from the default list: "0-1" or a single piece keeps 0 and 1; otherwise
    // the first and the last piece of the '|' and '-' split ("0-1|5" gives 0 and 5).
    static void offOnValues(const QString &defaults, QString &off, QString &on);
    static int onEnableResult(bool ok, const QByteArray &reply, QPointer<QObject> receiver, const QVariant &userData);

protected slots:
    void OnSelectAllClicked(bool checked);
    void OnCodeItemEnableChanged(bool enable);
    void OnCmdChanged(QStringList cmds, bool bEmitValueChanged);
    void OnCmdValueChanged(QVariantMap changed_cmds, bool bBlockSignals);
    void slot_ConfigChanged(int id, QString cmd, QString value);

private:
    void attachLib(ConfigLib *lib);
    void updateSelectAll();
    ChangedCmdInfo changeOf(const CodeItem *item, bool enable, const QString &shown) const;

    ConfigLib *m_lib = nullptr;
    QCheckBox *m_selectAll = nullptr;
    QListWidget *m_grid = nullptr;
    // The grid's cells in grid order, and the first cell of each code: cells are only added by
    // init and live as long as the grid, and every value report looks them up.
    QList<CodeItem *> m_cells;
    QHash<QString, CodeItem *> m_byCode;
};

class CodeItem : public QWidget
{
    Q_OBJECT
public:
    CodeItem(QPointer<ZDDeviceCommand> command, const QString &listName, bool editable, QWidget *parent = nullptr);
    ~CodeItem() override;

    void setCode(const QString &codeId, const QString &codeName, const QString &enableName, const QString &strOff,
                 const QString &strOn);
    // Sets the box, signals blocked, to checked exactly when the value differs from the off value.
    void showValue(const QVariant &value);
    // False for a code the device does not support (its box hidden, "Checkable" 0).
    bool isCheckable() const;
    // The label's "enableName" property, kept here too: a select-all reads it for every cell.
    QString enableName() const { return m_enableName; }

    QCheckBox *enableBox() const { return m_enable; }
    QLabel *nameLabel() const { return m_name; }
    QString offValue() const { return m_off; }
    QString onValue() const { return m_on; }
    ConfigLib *configLib() const { return m_lib; }
    void setConfigLib(ConfigLib *lib) { m_lib = lib; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void enableChanged(bool enable);

protected slots:
    void OnItemEnableClicked(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openPopup();

    QString m_listName;
    QPointer<ZDDeviceCommand> m_command;
    QCheckBox *m_enable = nullptr;
    QLabel *m_name = nullptr;
    bool m_editable = false;
    QString m_off = QStringLiteral("0");
    QString m_on = QStringLiteral("1");
    ConfigLib *m_lib = nullptr;
    QString m_enableName;
    bool m_checkable = true;
};

// The popup of one symbology's settings. It stays open while a dialog of its own panel runs
// (HoldOpenPopupWidget) and deletes itself when it closes.
class CodePopupWidget : public HoldOpenPopupWidget
{
    Q_OBJECT
public:
    explicit CodePopupWidget(QWidget *parent = nullptr);
    ~CodePopupWidget() override;

    QSize sizeHint() const override { return QSize(200, 100); }
};
