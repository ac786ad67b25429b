/*
 * Builds and drives the tool-button row of a scanner's setting pages. setDeviceCommand must come
 * first: it stores the guarded command model and rebuilds the buttons from what the device
 * supports and whether it is offline. Every button then funnels into OnToolBtnClicked, which
 * dispatches on the button's object name. Export runs on the GUI thread. Import goes to the model
 * as a job whose static worker half returns a string-keyed map that onImportDone reads back.
 * Saving and the defaults commands go as function tasks whose static handlers reach the bar only
 * through a guarded receiver.
 */
#include "scanner/BCodeToolsWidget.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "devicelist/SendCmdDlg.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/DoSaveChangedCmds.h"
#include "scanner/SettingsFileCodes.h"
#include "scanner/ZDSearchCmd.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace {

// Timeout for the worker's direct device commands: the unknown-code query and each defaults
// command.
constexpr int kDeviceCmdTimeoutMs = 60000;
constexpr char kSettingsFilter[] = "Morvane Files (*.xml)";

// One defaults-menu entry: the command code that is checked for support and becomes the action's
// object name, the translation key of the action's text, and the slot the action triggers.
struct DefaultsEntry
{
    const char *code;
    const char *textKey;
    void (BCodeToolsWidget::*slot)();
};

// Order matters: the INC entries come first, and buildDefaultsMenu puts a separator before the
// first later entry only when at least one INC entry was actually added.
const DefaultsEntry kDefaults[] = {
    {"INCFMC", "#ID_FRDTEXT_INCFMC", &BCodeToolsWidget::OnMenuActionTriggeredINCFMC},
    {"INCFCM", "#ID_FRDTEXT_INCFCM", &BCodeToolsWidget::OnMenuActionTriggeredINCFCM},
    {"INCFOT", "#ID_FRDTEXT_INCFOT", &BCodeToolsWidget::OnMenuActionTriggeredINCFOT},
    {"FACDEF", "#ID_FRDTEXT_DEFAULT_FACTORY", &BCodeToolsWidget::OnMenuActionTriggeredDefaultFactory},
    {"CUSDEF", "#ID_FRDTEXT_DEFAULT_LOAD_CUSTOM", &BCodeToolsWidget::OnMenuActionTriggeredDefaultLoadCustom},
    {"CUSSAV", "#ID_FRDTEXT_DEFAULT_SAVE_CUSTOM", &BCodeToolsWidget::OnMenuActionTriggeredDefaultSaveCustom},
};

// Modal OK/Cancel tip; every caller treats only a return of 1 as confirmation.
int ask(const QString &text)
{
    return NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), text,
                                    translateText(QStringLiteral("#IDS_OK|Cancel")), 350, nullptr);
}

} // namespace

// A free function so the static defaults handler can use it without a bar instance; the log is
// closed only when a frame instance exists, and the main page is shown either way.
void returnToDeviceList()
{
    if (BCodeEditFrame *frame = BCodeEditFrame::instance())
        frame->closeDeviceLog();
    BCodeEditFrame::showMainPage();
}

BCodeToolsWidget::BCodeToolsWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BCodeToolsWidget"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("widgetToolsPanel"));
    inner->setStyleSheet(PanelStyle);
    outer->addWidget(inner);
    // Buttons go into this inner layout, so clearing it in setDeviceCommand removes the buttons
    // but keeps the styled panel and its margins.
    m_buttons = new QHBoxLayout(inner);
    m_buttons->setContentsMargins(24, 0, 24, 0);
    m_buttons->setSpacing(16);
}

BCodeToolsWidget::~BCodeToolsWidget() = default;

// A null command returns false and keeps the current model. Otherwise signals from the previous
// model to this bar are disconnected, the device id is taken from the connector (empty when there
// is none) and the buttons are rebuilt for the new model.
bool BCodeToolsWidget::setDeviceCommand(QPointer<ZDDeviceCommand> command)
{
    if (!command)
        return false;
    if (m_command)
        disconnect(m_command, nullptr, this, nullptr);
    m_command = command;
    QPointer<ZDDeviceConnector> connector = command->connector();
    m_deviceId = connector ? connector->deviceId() : QString();
    clearLayout(m_buttons);
    // The menu belongs to the old Default button; resetting the pointer means an offline device,
    // which gets no Default button, leaves it null, so a Default click finds nothing to show.
    m_defaultsMenu = nullptr;
    buildButtons();
    return true;
}

// Every tool button gets the same look and goes to OnToolBtnClicked, which tells buttons apart
// only by objectName, so the name given here must match a branch there.
QPushButton *BCodeToolsWidget::createToolButton(const QString &objectName, const QString &text)
{
    auto *button = new QPushButton(this);
    button->setMinimumWidth(88);
    button->setFixedHeight(32);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(GrayButtonStyle);
    button->setObjectName(objectName);
    fitButtonToText(button, text, 0, 0, QSize(6, 6));
    connect(button, &QPushButton::clicked, this, &BCodeToolsWidget::OnToolBtnClicked);
    return button;
}

// Offline devices get only import, export, search and history; the console, defaults, save and
// device-log buttons need a live device. The stretch pushes history and the device log to the
// right end of the row.
void BCodeToolsWidget::buildButtons()
{
    const bool offline = m_command->isOfflineDevice();
    auto add = [this](const char *name, const char *key) {
        QPushButton *button = createToolButton(QString::fromLatin1(name), translateText(QString::fromLatin1(key)));
        m_buttons->addWidget(button);
        return button;
    };
    add("Id_Btn_ImportCfg", "#IDS_ImportConfig");
    add("Id_Btn_ExportCfg", "#IDS_ExportConfig");
    if (!offline)
        add("Id_Btn_SendCmd", "#IDS_CmdInteraction");
    add("Id_Btn_SearchCmd", "#ID_STRING_CMD_SEARCH");
    if (!offline) {
        buildDefaultsMenu(add("Id_Btn_Default", "#ID_FRDTEXT_DEFAULT"));
        add("Id_Btn_SaveToDevice", "#IDS_SaveToDevice");
    }
    m_buttons->addStretch(1);
    QPushButton *history = add("Id_Btn_ConfigHistory", "#ID_CONFIG_HISTORY");
    // History starts visible only while the model holds changed commands, and afterwards follows
    // the model's history signal.
    history->setVisible(!m_command->changedCmds().isEmpty());
    connect(m_command, &ZDDeviceCommand::signal_ChangedCmdsHistoryChange, history, &QWidget::setVisible);
    if (!offline) {
        QPushButton *log = add("Id_Btn_DeviceLog", "#ID_GRPNAME_DBGLVL");
        // The log button starts visible only if a log connection already exists for this device
        // id; in this file its visibility is set nowhere else.
        log->setVisible(ZDDeviceLogConnectManager::instance()->isConnected(m_deviceId));
    }
}

// Adds one action per supported kDefaults entry. Example: if INCFMC is supported but the other INC
// codes are not, FACDEF finds incAdded true and a separator goes in before it. If no INC code is
// supported, no separator appears at all.
void BCodeToolsWidget::buildDefaultsMenu(QPushButton *button)
{
    m_defaultsMenu = new QMenu(button);
    m_defaultsMenu->setObjectName(QStringLiteral("menuDefaults"));
    bool incAdded = false;
    for (const DefaultsEntry &e : kDefaults) {
        const QString code = QString::fromLatin1(e.code);
        const bool inc = code.startsWith(QLatin1String("INC"));
        if (!inc && incAdded) {
            m_defaultsMenu->addSeparator();
            incAdded = false;
        }
        if (!m_command->isCmdSupported(code))
            continue;
        QAction *action = m_defaultsMenu->addAction(translateText(QString::fromLatin1(e.textKey)));
        action->setObjectName(code);
        connect(action, &QAction::triggered, this, e.slot);
        incAdded = incAdded || inc;
    }
}

// Clicks are ignored when the model is gone or the sender is not a push button; export and import
// use the button's translated text as their dialog caption.
void BCodeToolsWidget::OnToolBtnClicked()
{
    if (!m_command)
        return;
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QString name = button->objectName();
    if (name == QLatin1String("Id_Btn_ExportCfg")) {
        exportSettings(button->text());
    } else if (name == QLatin1String("Id_Btn_ImportCfg")) {
        importSettings(button->text());
    } else if (name == QLatin1String("Id_Btn_SendCmd")) {
        // The console has no parent, runs modally and deletes itself once closed.
        auto *console = new SendCmdDlg(m_command->connector(), nullptr);
        console->setAttribute(Qt::WA_DeleteOnClose);
        console->exec();
    } else if (name == QLatin1String("Id_Btn_SearchCmd")) {
        auto *search = new ZDSearchCmd(this);
        search->showForDevice(m_command);
    } else if (name == QLatin1String("Id_Btn_Default")) {
        if (m_defaultsMenu)
            m_defaultsMenu->exec(QCursor::pos());
    } else if (name == QLatin1String("Id_Btn_DeviceLog")) {
        emit OnSignalBtnDeviceLogClick();
    } else if (name == QLatin1String("Id_Btn_ConfigHistory")) {
        openHistory();
    } else if (name == QLatin1String("Id_Btn_SaveToDevice")) {
        saveToDevice();
    }
}

// The dialog lives in its own scope so it is destroyed before the setting-codes page opens; a
// ChangedCmds_Save result leads there only if a frame instance exists.
void BCodeToolsWidget::openHistory()
{
    int result = 0;
    {
        ChangedCmdsListDlg list(m_command, true, nullptr);
        result = list.exec();
    }
    if (result == ChangedCmds_Save)
        if (BCodeEditFrame *frame = BCodeEditFrame::instance())
            frame->openSettingCodes();
}

// ---- settings files

QString BCodeToolsWidget::settingsFolder()
{
    return ZDSettings::instance()->value(QStringLiteral("folder"), QStringLiteral("EXPORT"), QDir::homePath()).toString();
}

// The folder is stored only when it resolves (canonicalPath is empty for a path that does not
// exist) and differs from the folder the dialog opened in, so an unchanged choice writes nothing.
void BCodeToolsWidget::rememberFolder(const QString &file, const QString &startFolder)
{
    const QString folder = QFileInfo(file).canonicalPath();
    if (!folder.isEmpty() && folder != startFolder)
        ZDSettings::instance()->setValue(QStringLiteral("folder"), folder, QStringLiteral("EXPORT"));
}

// The file dialog runs its own event loop, during which the bar or the model can be destroyed,
// hence the guarded self check; a cancel or a multiple selection also ends here. The export itself
// runs synchronously on the GUI thread while the overlay is shown.
void BCodeToolsWidget::exportSettings(const QString &caption)
{
    const QString start = settingsFolder();
    QPointer<BCodeToolsWidget> self(this);
    const QStringList paths = showFileDialog(QStringLiteral("savefile"), caption, QString::fromLatin1(kSettingsFilter),
                                             QStringLiteral("xml"), nullptr, start);
    if (paths.size() != 1 || !self || !m_command)
        return;
    showWaitingDlg(translateText(QStringLiteral("#IDS_ExportConfig_ing")));
    const bool ok = m_command->exportSettings(paths.first());
    closeWaitingDlg();
    // The user chose the file: a failure names it.
    showToast(ok ? translateText(QStringLiteral("#IDS_ExportConfig_Success"))
                 : fileFailureText(QStringLiteral("#IDS_ExportConfig_Failed"), paths.first()),
              3000, 12);
    if (ok)
        rememberFolder(paths.first(), start);
}

// The file is checked on the GUI thread first, with m_unknownCodes passed for the check to fill
// with codes it does not recognise.
void BCodeToolsWidget::importSettings(const QString &caption)
{
    const QString start = settingsFolder();
    QPointer<BCodeToolsWidget> self(this);
    const QStringList paths = showFileDialog(QStringLiteral("openfile"), caption, QString::fromLatin1(kSettingsFilter),
                                             QStringLiteral("xml"), nullptr, start);
    if (paths.size() != 1 || !self || !m_command)
        return;
    m_unknownCodes.clear();
    const int check = m_command->checkSettingsFile(paths.first(), m_unknownCodes);
    // 4 is the one nonzero check result the user may override by answering OK; self and the model
    // are checked again because the message box runs its own event loop.
    if (check == 4) {
        const int answer = NMessageBox::showMessage(translateText(QStringLiteral("#IDS_ImportConfig")),
                                                    translateText(QStringLiteral("#IDS_ImportConfig_Unmatch_Tips")),
                                                    translateText(QStringLiteral("#IDS_OK|Cancel")), 350, nullptr);
        if (answer != 1 || !self || !m_command)
            return;
    } else if (check != 0) {
        // A file that cannot be read, is no XML or no settings file: say so, as the comparison does.
        showToast(translateText(QStringLiteral("#IDS_ImportFail")), 3000, 12);
        return;
    }
    showWaitingDlg(translateText(QStringLiteral("#IDS_ImportConfig_ing")));
    // m_importPath and m_unknownCodes keep the last import's inputs on the bar, while the job
    // below gets its own copies so the worker never reads the bar.
    m_importPath = paths.first();
    // The job works on copies; the callback reaches the bar only while it exists and always
    // closes the overlay.
    const QString path = m_importPath;
    const QStringList codes = m_unknownCodes;
    // The start folder is captured so that the folder is remembered only when it differs from the
    // one the dialog opened in.
    m_command->addTask([path, codes](ZDDeviceCommandPtr command) { return importTask(command, path, codes); },
                       [self, start, path](ZDDeviceCommandPtr command, QMap<QString, QByteArray> result) {
                           if (!self) {
                               closeWaitingDlg();
                               return;
                           }
                           self->onImportDone(command, result, start, path);
                       });
}

// The result starts as "result" = "0", so a null model and a failed import both report failure.
// IPPOPM is read before the import so onImportDone can compare it with the value afterwards.
// Example: failed codes A and B give FailCmdsCnt "2" and FailCmds as joined by SettingsFileCodes.
QMap<QString, QByteArray> BCodeToolsWidget::importTask(ZDDeviceCommandPtr command, const QString &path,
                                                       const QStringList &unknownCodes)
{
    QMap<QString, QByteArray> result{{QStringLiteral("result"), QByteArray("0")}};
    if (!command)
        return result;
    if (command->isConfigLibSupported())
        result.insert(QStringLiteral("IPPOPM"), command->cmdValue(QStringLiteral("IPPOPM")));
    QStringList failed;
    if (command->importSettings(path, failed))
        result.insert(QStringLiteral("result"), QByteArray("1"));
    if (!failed.isEmpty()) {
        result.insert(QStringLiteral("FailCmdsCnt"), QByteArray::number(failed.size()));
        result.insert(QStringLiteral("FailCmds"), SettingsFileCodes::joinFailCmds(failed).toLatin1());
    }
    if (command)
        askUnknownCodes(command, unknownCodes, result);
    return result;
}

// Rejected codes are appended after the device's answer, comma-separated, each adding one to the
// count. Example: if joinUnknownCmds yields X with count 1 and Y and Z were rejected, the text is
// "X,Y,Z" and the count 3. An empty query sends nothing to the device.
void BCodeToolsWidget::askUnknownCodes(ZDDeviceCommandPtr command, const QStringList &unknownCodes,
                                       QMap<QString, QByteArray> &result)
{
    if (unknownCodes.isEmpty() || !command)
        return;
    // Only plain command codes go into the query; anything else is unrecognised as it stands.
    QStringList rejected;
    const QString query = SettingsFileCodes::unknownCmdsQuery(unknownCodes, &rejected);
    int count = 0;
    QString text;
    if (!query.isEmpty()) {
        DataStreamTagList tags;
        command->sendCmdTags(Protocol_7E01, query, tags, nullptr, kDeviceCmdTimeoutMs);
        text = SettingsFileCodes::joinUnknownCmds(tags, &count);
    }
    for (const QString &code : rejected) {
        text += (text.isEmpty() ? QString() : QStringLiteral(",")) + code;
        ++count;
    }
    if (count > 0) {
        result.insert(QStringLiteral("UnknownCmdsCnt"), QByteArray::number(count));
        result.insert(QStringLiteral("UnknownCmds"), text.toUtf8());
    }
}

// Reached on the GUI thread through the job callback. A null model closes the overlay and shows
// nothing. Missing keys read as empty, so the counts and ok default to 0.
void BCodeToolsWidget::onImportDone(QPointer<ZDDeviceCommand> command, const QMap<QString, QByteArray> &result,
                                    const QString &startFolder, const QString &path)
{
    if (!command) {
        closeWaitingDlg();
        return;
    }
    const int ok = result.value(QStringLiteral("result")).toInt();
    const int unknownCount = result.value(QStringLiteral("UnknownCmdsCnt")).toInt();
    const int failCount = result.value(QStringLiteral("FailCmdsCnt")).toInt();
    const QString unknown = QString::fromUtf8(result.value(QStringLiteral("UnknownCmds")));
    const QString failedCodes = QString::fromUtf8(result.value(QStringLiteral("FailCmds")));
    // IPPOPM is present only for configuration-library devices. The signal fires only when the
    // value being 1 changes across the import. Example: "0" before and "1" after emits true; "1"
    // before and "1" after emits nothing.
    const QString before = QString::fromUtf8(result.value(QStringLiteral("IPPOPM")));
    if (!before.isEmpty()) {
        const bool wasStream = before.toInt() == 1;
        const bool isStream = QString::fromUtf8(command->cmdValue(QStringLiteral("IPPOPM"))).toInt() == 1;
        if (wasStream != isStream)
            emit OnSignalConfigLibStreamMode(isStream);
    }
    // The overlay closes before any message box opens, since those boxes are modal.
    closeWaitingDlg();
    QPointer<BCodeToolsWidget> self(this);
    // Each report reads: text and count, a newline, then the translated label and the codes.
    // Unknown codes are reported before the outcome, even when the import succeeded.
    auto report = [](const QString &first, int count, const QString &codes) {
        NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                 QStringLiteral("%1%2\n%3 %4")
                                     .arg(first)
                                     .arg(count)
                                     .arg(translateText(QStringLiteral("#ID_CFG_MAIN_ERROR_OPENCONFIG2")), codes),
                                 translateText(QStringLiteral("#IDS_MessageBox_OK")), 350, nullptr);
    };
    if (unknownCount > 0)
        report(translateText(QStringLiteral("#ID_CFG_MAIN_ERROR_OPENCONFIG1")), unknownCount, unknown);
    if (ok == 1)
        showToast(translateText(QStringLiteral("#IDS_ImportConfig_Success")), 3000, 12);
    else
        report(translateText(QStringLiteral("#IDS_ImportConfig_Failed")), failCount, failedCodes);
    if (self)
        rememberFolder(path, startFolder);
}

// ---- save to device

void BCodeToolsWidget::saveToDevice()
{
    // The prompt appears only when the model says the save needs a restart, with the model's
    // warning as its text; after it, the bar and model are checked again, and nothing is queued
    // without pending changes.
    QPointer<BCodeToolsWidget> self(this);
    QString warning;
    const bool restart = m_command->needsReboot(warning);
    if (restart && ask(warning) != 1)
        return;
    if (!self || !m_command || !DoSaveChangedCmds::hasPendingChanges(m_command))
        return;
    // The device work starts before the waiting widget is built, which takes the GUI thread a few
    // milliseconds; the result comes back through this thread's event loop, so never before the
    // widget is shown.
    m_command->queueFunctionTask(&BCodeToolsWidget::saveChangedCmdsTask, QVariant(restart),
                                 &BCodeToolsWidget::onSaveResult, this, QVariant(restart));
    showWaitingDlg(translateText(QStringLiteral("#IDS_SaveChangedCmds_ing")));
}

// Worker side: context is the command model, and the restart flag passed in is handed to
// saveChangedCmds.
bool BCodeToolsWidget::saveChangedCmdsTask(void *context, const QVariant &arg)
{
    auto *command = static_cast<ZDDeviceCommand *>(context);
    QString report; // shown by nobody: the handler tells success or failure
    return command && command->saveChangedCmds(report, arg.toBool());
}

// The overlay closes before the receiver is checked, so it closes even when the bar is gone; after
// handing over to the bar, ok is returned as 1 or 0.
int BCodeToolsWidget::onSaveResult(bool ok, const QByteArray &, QPointer<QObject> receiver, const QVariant &userData)
{
    closeWaitingDlg();
    if (!receiver)
        return -1;
    auto *bar = qobject_cast<BCodeToolsWidget *>(receiver.data());
    if (!bar)
        return 0;
    bar->onSaveDone(ok, userData.toBool());
    return ok;
}

// Example: restart true, the save failed and AUTOUR has a pending value, so the success toast
// shows and the page returns to the device list. A failure without a restart, or without either
// pending value, shows a modal error instead.
void BCodeToolsWidget::onSaveDone(bool ok, bool restart)
{
    closeWaitingDlg();
    // A failed save of an interface change still restarts the device: the same as success.
    const bool restartAnyway = !ok && restart && m_command
                               && (m_command->pendingValue(QStringLiteral("AUTOUR"), nullptr).isValid()
                                   || m_command->pendingValue(QStringLiteral("KBWCDM"), nullptr).isValid());
    if (ok || restartAnyway) {
        showToast(translateText(QStringLiteral("#IDS_SaveChangedCmds_Success")), 3000, 12);
        if (restart)
            returnToDeviceList();
        return;
    }
    NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                             translateText(QStringLiteral("#IDS_SaveChangedCmds_Failed_2")),
                             translateText(QStringLiteral("#IDS_MessageBox_OK")), 350, nullptr);
}

// ---- defaults

void BCodeToolsWidget::sendDefaultsCmd(const QString &text, const QString &confirmKey)
{
    // An empty confirmKey skips the prompt; after the prompt's event loop the bar and the model
    // are checked again. @CUSSAV goes to onSaveCustomDone, every other code to onDefaultCmdDone
    // with the translated return text as user data.
    if (!m_command)
        return;
    QPointer<BCodeToolsWidget> self(this);
    if (!confirmKey.isEmpty() && ask(translateText(confirmKey)) != 1)
        return;
    if (!self || !m_command)
        return;
    if (text == QLatin1String("@CUSSAV"))
        m_command->queueFunctionTask(&BCodeToolsWidget::sendCmdTask, QVariant(text), &BCodeToolsWidget::onSaveCustomDone,
                                     this, QVariant());
    else
        m_command->queueFunctionTask(&BCodeToolsWidget::sendCmdTask, QVariant(text), &BCodeToolsWidget::onDefaultCmdDone,
                                     this, QVariant(translateText(QStringLiteral("#ID_FRDTEXT_DEFAULT_ERROR_RETURN"))));
}

// Succeeds only when the device answers with an ACK within the timeout; the reply bytes are
// dropped.
bool BCodeToolsWidget::sendCmdTask(void *context, const QVariant &arg)
{
    auto *command = static_cast<ZDDeviceCommand *>(context);
    QByteArray reply;
    return command
           && command->sendCmd(Protocol_7E01, arg.toString(), reply, QByteArray(), nullptr, kDeviceCmdTimeoutMs)
                  == DataResult_ACK;
}

// ok is ignored: the toast shows the text passed as user data, and the page returns to the device
// list whether or not the command was acknowledged.
int BCodeToolsWidget::onDefaultCmdDone(bool, const QByteArray &, QPointer<QObject> receiver, const QVariant &userData)
{
    if (!receiver)
        return -1;
    if (!qobject_cast<BCodeToolsWidget *>(receiver.data()))
        return 0;
    // The device restarts whatever it answered: back to the list.
    showToast(userData.toString(), 2000, 12);
    returnToDeviceList();
    return true;
}

// Unlike the other defaults commands, this one stays on the page and picks its toast by ok.
int BCodeToolsWidget::onSaveCustomDone(bool ok, const QByteArray &, QPointer<QObject> receiver, const QVariant &)
{
    if (!receiver)
        return -1;
    if (!qobject_cast<BCodeToolsWidget *>(receiver.data()))
        return 0;
    showToast(translateText(ok ? QStringLiteral("#ID_CUSTOM_SAVE_OK") : QStringLiteral("#ID_CUSTOM_SAVE_ERROR")), 2000, 12);
    return ok;
}

// Each menu slot passes its code with the '@' prefix and the translation key of its confirmation;
// the three INC entries share one key.
void BCodeToolsWidget::OnMenuActionTriggeredINCFMC()
{
    sendDefaultsCmd(QStringLiteral("@INCFMC"), QStringLiteral("#ID_FRDTEXT_INC_ERROR_RETURN"));
}

void BCodeToolsWidget::OnMenuActionTriggeredINCFCM()
{
    sendDefaultsCmd(QStringLiteral("@INCFCM"), QStringLiteral("#ID_FRDTEXT_INC_ERROR_RETURN"));
}

void BCodeToolsWidget::OnMenuActionTriggeredINCFOT()
{
    sendDefaultsCmd(QStringLiteral("@INCFOT"), QStringLiteral("#ID_FRDTEXT_INC_ERROR_RETURN"));
}

void BCodeToolsWidget::OnMenuActionTriggeredDefaultFactory()
{
    sendDefaultsCmd(QStringLiteral("@FACDEF"), QStringLiteral("#ID_FRDTEXT_DEFAULT_FACTORY_INFO1"));
}

void BCodeToolsWidget::OnMenuActionTriggeredDefaultLoadCustom()
{
    sendDefaultsCmd(QStringLiteral("@CUSDEF"), QStringLiteral("#ID_FRDTEXT_DEFAULT_LOAD_CUSTOM_INFO1"));
}

// No confirmation: saving the custom defaults goes straight to the queue.
void BCodeToolsWidget::OnMenuActionTriggeredDefaultSaveCustom()
{
    sendDefaultsCmd(QStringLiteral("@CUSSAV"), QString());
}
