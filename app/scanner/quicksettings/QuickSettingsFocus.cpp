// The device tools of the quick settings page that run on the worker: auto and point focus
// (FOCAUT / FOCPOT, FOCQAT until it reports 0, then FOCPOS) and the self-learning run (ATLSTP,
// ATLQPR and ATLQLS until an end status, ATLSOP, ATLQLP), with their dialogs and completions.
#include "scanner/QuickSettingsWidget.h"

#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDSplit.h"
#include "scanner/quicksettings/QuickSettingsDialogs.h"
#include "scanner/quicksettings/SelfLearningForm.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/BCodeImageWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/ModalGuard.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include "ZDDataStreamCodec.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QThread>

namespace {

// Timeout passed to every sendCmd call made by these tools.
constexpr int kCmdTimeoutMs = 60000;
// The focus polling gives up after this much time in total, even if the device keeps answering.
constexpr qint64 kFocusLimitMs = 90000;
constexpr int kLearningStartWaitMs = 1000;

// Sends one command with protocol 7E01 and returns its result. The reply data is copied out
// whether or not the command was acknowledged, and the error code is dropped. A vanished command
// gives NAK without sending.
EDataResult send(const QPointer<ZDDeviceCommand> &command, const char *code, const QByteArray &payload,
                 QByteArray *value = nullptr)
{
    if (!command)
        return DataResult_NAK;
    QByteArray data;
    int error = 0;
    const EDataResult result =
        command->sendCmd(Protocol_7E01, QString::fromLatin1(code), data, payload, &error, kCmdTimeoutMs);
    if (value)
        *value = data;
    return result;
}

bool removed(const QPointer<ZDDeviceCommand> &command)
{
    return !command || command->isDeviceRemoved();
}

void toast(QWidget *over, const QString &key, const QString &suffix = QString())
{
    ToastLabel::showToast(over, translateText(key) + suffix, 3000, 12);
}

} // namespace

// ---- focus

void QuickSettingsWidget::openFocusSettings()
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (!command)
        return;
    const bool adjustable = command->isFocusAdjustable();
    std::optional<int> answer;
    {
        AutoFocusSettingDlg dialog(nullptr);
        dialog.initContent(adjustable);
        // The dialog lives only inside this block, so it is gone before a focus run starts. No
        // answer, or any answer other than 10 or 11, starts nothing.
        answer = execModalFor(this, &dialog);
    }
    if (answer == AutoFocusSettingDlg::kResultAuto)
        startAutoFocus();
    else if (answer == AutoFocusSettingDlg::kResultPoint)
        startPointFocus();
}

void QuickSettingsWidget::startAutoFocus()
{
    // focusIdle blocks a second run. It is cleared here and set again on every path of
    // focusFinished.
    if (!liveCommand() || !focusIdle)
        return;
    focusIdle = false;
    showWaitingDlg(translateText(QStringLiteral("#IDS_AutoFocus_ing")));
    OnSlotBarcodeImageViewPlay(false);
    pointFocus = false;
    focusPointX = focusPointY = 0;
    runFocus(false, QPoint());
}

void QuickSettingsWidget::startPointFocus()
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    BCodeImageView *view = ui->widgetImageView;
    if (!command || !view || !focusIdle)
        return;
    focusIdle = false;
    OnSlotBarcodeImageViewPlay(false);
    // Without an image widget the pixmap is null, and the point dialog paints only black.
    const QPixmap image = view->privatePart() && view->privatePart()->imageWidget() ? view->privatePart()->imageWidget()->currentPixmap() : QPixmap();
    const ImageSettings size = command->imageSettings();
    // On the heap: the dialog is a child of the image view, and goes with the page when the page
    // goes while it is open.
    auto *dialog = new SelectPointFocusDlg(size.imageWidth, size.imageHeight, image, view);
    const std::optional<int> answer = execModalFor(this, dialog);
    if (!answer)
        return;
    const QPoint point = dialog->selectedPoint();
    delete dialog;
    // A cancelled pick, or a device lost while the dialog was open, releases focusIdle again
    // without any task.
    if (answer != SelectPointFocusDlg::kResultSelected || !liveCommand()) {
        toast(this, QStringLiteral("#IDS_CancelOperation"));
        focusIdle = true;
        return;
    }
    showWaitingDlg(translateText(QStringLiteral("#IDS_PointFocus")));
    focusPointX = point.x();
    focusPointY = point.y();
    pointFocus = true;
    runFocus(true, point);
}

void QuickSettingsWidget::runFocus(bool point, QPoint focusPoint)
{
    // Both callers check liveCommand() just before, so command is not null here.
    QPointer<ZDDeviceCommand> command = liveCommand();
    std::shared_ptr<QuickToolFlags> flags = m_flags;
    QPointer<QuickSettingsWidget> page(this);
    // The work runs on the device task queue with the shared flags and copies of the point. The
    // completion reaches the page only through the QPointer. If the page is gone, the completion
    // still closes the waiting dialog.
    command->addTask([flags, point, focusPoint](ZDDeviceCommandPtr c) { return focusTask(c, flags, point, focusPoint); },
                     [page](ZDDeviceCommandPtr c, TaskResult result) {
                         if (page)
                             page->focusFinished(c, result);
                         else
                             closeWaitingDlg();
                     });
}

QuickSettingsWidget::TaskResult QuickSettingsWidget::focusTask(QPointer<ZDDeviceCommand> command,
                                                              std::shared_ptr<QuickToolFlags> flags, bool point,
                                                              QPoint focusPoint)
{
    flags->focusTaskIdle = false;
    // Starts as a failure. Only a final FOCPOS that is acknowledged turns it into success.
    TaskResult result{{QStringLiteral("result"), "0"}, {QStringLiteral("FOCPOS"), "0"}};
    struct Idle
    {
        std::shared_ptr<QuickToolFlags> flags;
        // Runs on every return, so focusTaskIdle is set again however the task ends.
        ~Idle() { flags->focusTaskIdle = true; }
    } idle{flags};
    if (!command)
        return result;
    const EDataResult started = point
        ? send(command, "@FOCPOT", QStringLiteral("%1X%2Y").arg(focusPoint.x()).arg(focusPoint.y()).toLatin1())
        : send(command, "@FOCAUT", "1");
    if (started != DataResult_ACK)
        return result;
    command->grabImage(false, false, false);
    QElapsedTimer total;
    total.start();
    QElapsedTimer imageClock;
    imageClock.start();
    for (;;) {
        if (removed(command))
            return result;
        QByteArray value;
        // A reply that is not acknowledged only repeats the poll. A reply that is acknowledged but
        // not numeric ends the run as failed.
        if (send(command, "@FOCQAT", "*", &value) == DataResult_ACK) {
            bool numeric = false;
            const int state = value.trimmed().toInt(&numeric);
            if (!numeric)
                return result;
            // 0 means focusing has ended. A last image is grabbed before the position is read.
            if (state == 0) {
                if (command)
                    command->grabImage(false, false, false);
                QByteArray position;
                if (send(command, "@FOCPOS", "*", &position) == DataResult_ACK) {
                    result.insert(QStringLiteral("result"), "1");
                    result.insert(QStringLiteral("FOCPOS"), position.trimmed());
                }
                return result;
            }
        }
        // Between polls an image is grabbed once per imageSettings().interval milliseconds. In
        // that pass it replaces the 25 ms sleep.
        if (command && imageClock.elapsed() > command->imageSettings().interval) {
            command->grabImage(false, false, false);
            imageClock.restart();
        } else {
            QThread::msleep(25);
        }
        if (total.elapsed() > kFocusLimitMs)
            return result;
    }
}

void QuickSettingsWidget::focusFinished(QPointer<ZDDeviceCommand> command, TaskResult result)
{
    m_flags->focusTaskIdle = true;
    if (!command) {
        focusIdle = true;
        closeWaitingDlg();
        return;
    }
    if (result.value(QStringLiteral("result")).toInt() == 0) {
        focusIdle = true;
        closeWaitingDlg();
        toast(this, QStringLiteral("#IDS_AutoFocus_Failed"));
        return;
    }
    // The reply passes through toInt, so " 0123" is shown and stored as 123, and a non-numeric
    // reply as 0.
    const QString text = QString::number(result.value(QStringLiteral("FOCPOS")).toInt());
    const int selected = currentConfigLibIndex();
    // Writes the new position into the current settings of the device.
    auto setCurrent = [&] {
        QVector<ChangedCmdInfo> cmds{ChangedCmdInfo{QStringLiteral("FOCPOS"), QString(), text, QString(), 0}};
        command->fillCmdDisplayInfo(cmds);
        _struResultUserDatas ud;
        // Signals blocked: the setting panels only show the position; a control that
        // reported its new value would write it to the device a second time.
        command->setCmdValues(cmds, ud, nullptr, true);
    };
    // Checked after the updates, so no member is touched if the page was destroyed meanwhile.
    QPointer<QuickSettingsWidget> self(this);
    // When the current settings are selected, only they get the position. Otherwise the current
    // settings get it when the device has them, and so does the selected library.
    if (selected == currentSettingsIndex) {
        setCurrent();
    } else {
        if (command->hasCurrentConfigLib())
            setCurrent();
        // Checked again because the QPointer can have become null during setCurrent.
        if (command)
            if (ConfigLib *lib = command->configLib(selected))
                lib->setValue(QStringLiteral("FOCPOS"), text, true);
    }
    if (!self)
        return;
    // The flag is stored by AutoFocusSettingDlg. When it is 0, every library other than the
    // selected one also gets the position. It defaults to 1, which leaves the others unchanged.
    if (command && ZDSettings::instance()->value(QStringLiteral("check"), QStringLiteral("FOCPOS"), QStringLiteral("1")).toInt() == 0) {
        const QMap<int, ConfigLib *> libs = command->configLibs();
        for (auto it = libs.cbegin(); it != libs.cend(); ++it)
            if (it.key() != selected)
                it.value()->setValue(QStringLiteral("FOCPOS"), text, true);
    }
    focusIdle = true;
    closeWaitingDlg();
    toast(this, QStringLiteral("#IDS_AutoFocusParams"), text);
}

// ---- self-learning

QString QuickSettingsWidget::learningParamsWithLibrary(const QString &params, int library)
{
    // Puts the library number into the digit run just before the first "AM". "S5T12AM3" with
    // library 2 becomes "S5T2AM3". With no digits there the number is inserted, and text without
    // "AM" is returned unchanged.
    const int at = params.indexOf(QLatin1String("AM"));
    if (at < 0)
        return params;
    int digits = at;
    while (digits > 0 && params.at(digits - 1).isDigit())
        --digits;
    return params.left(digits) + QString::number(library) + params.mid(at);
}

void QuickSettingsWidget::putConfigLibIntoLearningParams()
{
    const int selected = currentConfigLibIndex();
    // The current settings are library 0, and library index n is sent as n + 1.
    learningParams = learningParamsWithLibrary(learningParams, selected == currentSettingsIndex ? 0 : selected + 1);
}

bool QuickSettingsWidget::editLearningParams()
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (!command)
        return false;
    putConfigLibIntoLearningParams();
    QPointer<QuickSettingsWidget> self(this);
    int answer = 0;
    QString value;
    {
        // The form runs its own event loop. The page may be destroyed before it returns, which is
        // why self is checked right after.
        SelfLearningForm form(command, learningParams, learningInitialValues, learningRanges, learningParamsSavable,
                              nullptr);
        answer = form.exec();
        value = form.currentValue();
    }
    if (!self)
        return false;
    // Saving keeps the edited parameters but starts nothing. Only the start answer also marks the
    // parameters as checked.
    if (answer == SelfLearningForm::kResultSaved) {
        learningParams = value;
        return false;
    }
    if (answer == SelfLearningForm::kResultStart) {
        learningParams = value;
        learningParamsUnchecked = false;
        return true;
    }
    return false;
}

void QuickSettingsWidget::toggleSelfLearning()
{
    const QString name = QStringLiteral("Id_Tool_SelfLearning");
    auto *button = qobject_cast<ToolButtonIconAndArrow *>(toolButton(name));
    // A click during a run is a stop request. The worker loop polls learningIdle, and the button
    // stays disabled until selfLearningFinished enables the tools again.
    if (!m_flags->learningIdle) {
        if (button)
            button->setEnabled(false);
        m_flags->learningIdle = true;
        return;
    }
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (!command)
        return;
    if (learningParamsUnchecked) {
        // Parameters are checked once. They open the editor only when they fall outside
        // learningRanges, and the run goes on only when the editor is left with start.
        if (!ZDSplit(learningParams, 0).isWithinRanges(learningRanges)) {
            QPointer<QuickSettingsWidget> self(this);
            const bool start = editLearningParams();
            if (!self || !start)
                return;
            // The editor may have run for some time, so the device is fetched again.
            command = liveCommand();
            if (!command)
                return;
        }
        learningParamsUnchecked = false;
    }
    OnSlotBarcodeImageViewPlay(false);
    setToolsEnabled(name, false, false);
    // Fetched again because the editor may have replaced the tool widgets.
    button = qobject_cast<ToolButtonIconAndArrow *>(toolButton(name));
    if (button) {
        button->setArrowVisible(false);
        button->setText(translateText(QStringLiteral("#IDS_StopLearning")));
    }
    // Set again just before sending, since the library selection may have changed in the editor.
    putConfigLibIntoLearningParams();
    // Cleared before the task is queued, because the task treats a true value as a stop request.
    m_flags->learningIdle = false;
    std::shared_ptr<QuickToolFlags> flags = m_flags;
    QPointer<QuickSettingsWidget> page(this);
    const QString params = learningParams;
    command->addTask([flags, page, params](ZDDeviceCommandPtr c) { return selfLearningTask(c, flags, page, params); },
                     [page](ZDDeviceCommandPtr, TaskResult result) {
                         if (page)
                             page->selfLearningFinished(result);
                     });
}

QuickSettingsWidget::TaskResult QuickSettingsWidget::selfLearningTask(QPointer<ZDDeviceCommand> command,
                                                                     std::shared_ptr<QuickToolFlags> flags,
                                                                     QPointer<QuickSettingsWidget> page,
                                                                     QString params)
{
    // Starts as 1, the failure code, so every early return reports a failed run.
    TaskResult result{{QStringLiteral("result"), "1"},
                      {QStringLiteral("BarcodeCntUser"), "0"},
                      {QStringLiteral("BarcodeCnt"), "0"}};
    if (!command)
        return result;
    QString message;
    command->saveChangedCmd(QStringLiteral("MPCADD"), message, false);
    const bool progress = command && command->isCmdSupported(QStringLiteral("ATLQPR"));
    // Progress is posted to the GUI thread through qApp and is emitted only while the page still
    // exists.
    auto report = [page](int percent) {
        QMetaObject::invokeMethod(
            qApp,
            [page, percent] {
                if (page)
                    emit page->OnSignalSelfLearningProgress(percent);
            },
            Qt::QueuedConnection);
    };
    if (progress)
        report(0);
    // Results other than ACK end the run with code 1, before any image is taken or any stop
    // command is sent.
    if (send(command, "@ATLSTP", params.toLatin1()) != DataResult_ACK)
        return result;
    if (command)
        command->grabJpegImage();
    // A stop request within the first second sends ATLSOP at once and ends with -1, without
    // syncing settings.
    waitWithEvents(kLearningStartWaitMs, [flags] { return flags->learningIdle.load(); });
    if (flags->learningIdle) {
        send(command, "@ATLSOP", QByteArray());
        result.insert(QStringLiteral("result"), "-1");
        return result;
    }
    QElapsedTimer imageClock;
    imageClock.start();
    int status = 0;
    while (!flags->learningIdle) {
        if (progress) {
            QByteArray value;
            // Only positive progress values are shown. The bar itself is shown by the 0 sent
            // before the start.
            if (send(command, "@ATLQPR", QByteArray(), &value) == DataResult_ACK && value.trimmed().toInt() > 0)
                report(value.trimmed().toInt());
        }
        QByteArray value;
        // A failed query reads as -1 and does not end the loop. 2 ends it with a last image, and
        // 1, 3 and 4 end it without one.
        status = send(command, "@ATLQLS", QByteArray(), &value) == DataResult_ACK ? value.trimmed().toInt() : -1;
        if (status == 2) {
            if (command)
                command->grabJpegImage();
            break;
        }
        if (status == 1 || status == 3 || status == 4)
            break;
        if (command && imageClock.elapsed() > command->imageSettings().interval) {
            command->grabJpegImage();
            imageClock.restart();
        }
        QThread::msleep(50);
        if (removed(command))
            break;
    }
    // A stop request overrides whatever status was read last.
    const int code = flags->learningIdle ? -1 : status;
    send(command, "@ATLSOP", QByteArray());
    // The code counts are read only when the run neither stopped nor succeeded. In the reply, B is
    // the count the user gave and A the count found.
    if (code != -1 && code != 2) {
        QByteArray value;
        if (send(command, "@ATLQLP", QByteArray(), &value) == DataResult_ACK) {
            const ZDSplit split(QString::fromLatin1(value), 0);
            result.insert(QStringLiteral("BarcodeCntUser"), split.value(QStringLiteral("B")).toLatin1());
            result.insert(QStringLiteral("BarcodeCnt"), split.value(QStringLiteral("A")).toLatin1());
        }
    }
    // The device settings are synced and the changed-command list cleared on every ending past the
    // start command.
    if (command) {
        command->syncSettingsEx(true, false);
        command->clearChangedCmds();
    }
    if (progress)
        report(100);
    result.insert(QStringLiteral("result"), QByteArray::number(code));
    return result;
}

void QuickSettingsWidget::OnSlotSelfLearningProgress(int nProgress)
{
    ui->progressBar_SelfLearning->setValue(nProgress);
    // 0 is sent first for a run, so the bar appears with the first report. selfLearningFinished
    // hides it again.
    if (nProgress == 0)
        ui->progressBar_SelfLearning->show();
}

void QuickSettingsWidget::selfLearningFinished(TaskResult result)
{
    ui->progressBar_SelfLearning->hide();
    bool ok = false;
    int code = result.value(QStringLiteral("result")).toInt(&ok);
    // A result that cannot be read counts as the failure code 1.
    if (!ok)
        code = 1;
    const int user = result.value(QStringLiteral("BarcodeCntUser")).toInt();
    const int found = result.value(QStringLiteral("BarcodeCnt")).toInt();
    const QString counts = translateText(QStringLiteral("#IDS_SelfLearningError_Tips")).arg(user).arg(found);
    auto failedOr = [&](const char *key) {
        // The counts message is used only when both counts are at least 1 and differ. User 3 and
        // found 2 give it, and user 0 gives the plain message.
        return (found == user || user < 1 || found < 1) ? translateText(QString::fromLatin1(key)) : counts;
    };
    QPointer<ZDDeviceCommand> command = liveCommand();
    const bool libraries = command && command->isConfigLibSupported();
    QString message;
    switch (code) {
    case 1:
        message = failedOr("#IDS_SelfLearning_Failed");
        break;
    case 2:
        if (libraries) {
            const int selected = currentConfigLibIndex();
            const QString name = selected == currentSettingsIndex
                ? translateText(QStringLiteral("#IDS_CurrentConfigLib"))
                : command->configLibName(selected);
            message = translateText(QStringLiteral("#IDS_SelfLearning_Success_Result")).arg(name);
        } else {
            message = translateText(QStringLiteral("#IDS_SelfLearning_Success"));
        }
        break;
    case 3:
        message = failedOr("#IDS_SelfLearning_UnsupportMultiArea");
        break;
    case 4:
        message = failedOr("#IDS_SelfLearning_UnsupportBurstMode");
        break;
    case -1:
        message = translateText(QStringLiteral("#IDS_SelfLearning_Stop"));
        break;
    // Any other code, such as 0, shows no message, but the tools are still restored below.
    default:
        break;
    }
    const QString name = QStringLiteral("Id_Tool_SelfLearning");
    if (auto *button = qobject_cast<ToolButtonIconAndArrow *>(toolButton(name))) {
        button->setText(translateText(QStringLiteral("#IDS_StartLearning")));
        button->setArrowVisible(true);
    }
    if (libraries)
        emit OnSignalConfigLibEnable();
    setToolsEnabled(name, true, true);
    // Reset here as well, so a run that was stopped leaves no pending stop request.
    m_flags->learningIdle = true;
    if (!message.isEmpty())
        ToastLabel::showToast(this, message, 3000, 12);
}

void QuickSettingsWidget::onSlotImportResultSpecialCmds(QStringList cmds)
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    // After an import that includes ATLPAS, the learning parameters are taken from the device's
    // value for it.
    if (cmds.contains(QStringLiteral("ATLPAS")) && command)
        learningParams = command->cmdValueString(QStringLiteral("ATLPAS"));
}
