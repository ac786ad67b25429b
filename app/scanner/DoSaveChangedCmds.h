#pragma once
// Settling the changed-setting history of a scanner: the list of pending changes (a prompt with
// save / don't save / cancel, or the history with one undo button per row), the short prompt shown
// before a stored-setting command, and the flow `DoSaveChangedCmds::Step` that saves or restores
// the history behind the main window's waiting overlay and offers a retry after a failure.
//
// GUI thread only. Save and restore are synchronous calls into the command model, whose sends
// are bounded by the kit's time-outs.

#include "widgets/NDialogEx.h"
#include "widgets/SaveChangesDlg.h"

#include <QPointer>
#include <QVector>

class QTableWidget;
class ZDDeviceCommand;
class ZDDeviceConnector;
struct ChangedCmdInfo;

// Result codes of both dialogs, those of SaveChangesDlg.
enum ChangedCmdsResult : int {
    ChangedCmds_Cancel = SaveChangesDlg::Cancel,
    ChangedCmds_Save = SaveChangesDlg::Save, // also the setting-code button of the history
    ChangedCmds_NotSave = SaveChangesDlg::NotSave,
};

class ChangedCmdsListDlg : public NDialogEx
{
    Q_OBJECT
public:
    // Width of a name column cell before a row wraps, and the height of one wrapped line.
    static constexpr int kWrapWidth = 260;
    static constexpr int kWrapLineHeight = 24;

    ChangedCmdsListDlg(QPointer<ZDDeviceCommand> command, bool historyMode, QWidget *parent = nullptr);
    ~ChangedCmdsListDlg() override;

    QTableWidget *table() const { return m_table; }
    bool historyMode() const { return m_historyMode; }

private slots:
    void onUndoClicked();

private:
    void initUi();
    void loadChangedCmds();
    void addUndoButton(const QString &cmd, int row, int column);
    // The rows shown: the history, and in prompt mode the imported settings it lacks.
    QVector<ChangedCmdInfo> rows() const;

    QPointer<ZDDeviceCommand> m_command;
    bool m_historyMode = false;
    QTableWidget *m_table = nullptr;
};

// The question before a stored-setting command: its results are those of ChangedCmdsResult.
class SaveChangedCmdsTipDlg : public SaveChangesDlg
{
    Q_OBJECT
public:
    explicit SaveChangedCmdsTipDlg(QWidget *parent = nullptr);
    ~SaveChangedCmdsTipDlg() override;
};

namespace DoSaveChangedCmds {
// True when the caller may go on (leave, send), false when it must stay.
bool Step(QPointer<ZDDeviceConnector> connector, bool showList, bool noEmit);
// An editing frame's leave check: Step with the list, one at a time (a second check while its
// dialogs run is refused through `guard`, a member of `frame`, which is set again only while the
// frame still exists).
bool leaveFrame(QWidget *frame, QPointer<ZDDeviceConnector> connector, bool *guard);
// True when the command model holds changes not yet stored: the history, or settings an import
// applied only temporarily.
bool hasPendingChanges(const ZDDeviceCommand *command);
} // namespace DoSaveChangedCmds
