#pragma once
// The row of tool buttons at the top of a scanner's setting pages: settings export and import,
// the command console, the command search, the defaults menu, saving the changed settings to the
// device, the history of changes and the device log.
//
// GUI thread. Slow work runs on the command model's worker: the import as a job, the save and
// the defaults commands as function tasks. Jobs get their inputs by value and reach the bar only
// through a guarded pointer; every handler closes the waiting overlay it opened, also when the
// bar is gone.

#include "device/CommandTaskTypes.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QPushButton;
class ZDDeviceCommand;

class BCodeToolsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BCodeToolsWidget(QWidget *parent = nullptr);
    ~BCodeToolsWidget() override;

    bool setDeviceCommand(QPointer<ZDDeviceCommand> command);
    QPushButton *createToolButton(const QString &objectName, const QString &text);
    QMenu *defaultsMenu() const { return m_defaultsMenu; }

    // Function tasks of the command queue (context: the command model).
    static bool saveChangedCmdsTask(void *context, const QVariant &arg);
    static bool sendCmdTask(void *context, const QVariant &arg);
    // Their result handlers: -1 for a gone receiver, 0 for another class.
    static int onSaveResult(bool ok, const QByteArray &reply, QPointer<QObject> receiver, const QVariant &userData);
    static int onDefaultCmdDone(bool ok, const QByteArray &reply, QPointer<QObject> receiver, const QVariant &userData);
    static int onSaveCustomDone(bool ok, const QByteArray &reply, QPointer<QObject> receiver, const QVariant &userData);
    // The import job on the worker: applies the file, asks the device about the codes the check
    // did not recognise; inputs by value. Result keys: "result", "IPPOPM", "FailCmdsCnt",
    // "FailCmds", "UnknownCmdsCnt", "UnknownCmds".
    // Worker thread: asks the device which of a file's unrecognised codes it does not know, into
    // "UnknownCmdsCnt" and "UnknownCmds" (nothing when none). Codes unfit for a query count as
    // unknown without being sent.
    static void askUnknownCodes(ZDDeviceCommandPtr command, const QStringList &unknownCodes,
                                QMap<QString, QByteArray> &result);
    static QMap<QString, QByteArray> importTask(ZDDeviceCommandPtr command, const QString &path,
                                               const QStringList &unknownCodes);

public slots:
    void OnToolBtnClicked();
    void OnMenuActionTriggeredDefaultFactory();
    void OnMenuActionTriggeredDefaultLoadCustom();
    void OnMenuActionTriggeredDefaultSaveCustom();
    void OnMenuActionTriggeredINCFMC();
    void OnMenuActionTriggeredINCFCM();
    void OnMenuActionTriggeredINCFOT();

signals:
    void OnSignalConfigLibStreamMode(bool stream);
    void OnSignalBtnDeviceLogClick();

private:
    void buildButtons();
    void buildDefaultsMenu(QPushButton *button);
    void saveToDevice();
    void onSaveDone(bool ok, bool restart);
    // Asks (unless confirmKey is empty) and queues one defaults command.
    void sendDefaultsCmd(const QString &text, const QString &confirmKey);
    void openHistory();
    void exportSettings(const QString &caption);
    void importSettings(const QString &caption);
    // The remembered folder of settings files; the home folder when none is remembered (the
    // program's own folder is read-only once installed).
    static QString settingsFolder();
    static void rememberFolder(const QString &file, const QString &startFolder);
    void onImportDone(QPointer<ZDDeviceCommand> command, const QMap<QString, QByteArray> &result,
                      const QString &startFolder, const QString &path);

    QPointer<ZDDeviceCommand> m_command;
    QString m_deviceId;
    QHBoxLayout *m_buttons = nullptr;
    QMenu *m_defaultsMenu = nullptr;
    // From the import check until the next import.
    QStringList m_unknownCodes;
    QString m_importPath;
};

// Back to the device list from a scanner page: the open frame closes its device log and log port
// first (no may-leave check).
void returnToDeviceList();
