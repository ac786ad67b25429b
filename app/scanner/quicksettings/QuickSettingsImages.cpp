// Live images of the quick settings page: the device's own monitor mode (SCNMTR, its state polled
// with SCNMTG) or images fetched at an interval (play), and the image view's own play reports.
#include "scanner/QuickSettingsWidget.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/LayoutWidgets.h"

#include "ZDDataStreamCodec.h"

#include <QAbstractButton>
#include <QDebug>

namespace {

// Reply time-out, in milliseconds, that sendMonitor passes to sendCmd for each SCNMTR request.
constexpr int kMonitorCmdTimeoutMs = 60000;

// Sends @SCNMTR with the given payload ("1" to enter monitor mode, "0" to leave it) and counts
// only DataResult_ACK as success. The reply data and error code are dropped.
bool sendMonitor(QPointer<ZDDeviceCommand> command, const QByteArray &on)
{
    QByteArray data;
    int error = 0;
    return command->sendCmd(Protocol_7E01, QStringLiteral("@SCNMTR"), data, on, &error, kMonitorCmdTimeoutMs) == DataResult_ACK;
}

} // namespace

// monitorCommandIdle blocks a second start while sendCmd waits for the reply, so a repeated click
// during that wait returns false. Success needs both the acknowledgement and startImagePolling.
// The button text and the view signal change only if the button still exists.
bool QuickSettingsWidget::startMonitor(QAbstractButton *button, const QString &stopText)
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (!command || !monitorCommandIdle)
        return false;
    monitorCommandIdle = false;
    QPointer<QuickSettingsWidget> self(this);
    QPointer<QAbstractButton> guardedButton(button);
    const bool acknowledged = sendMonitor(command, "1");
    // The reply was awaited in an event loop: the page or the device may be gone now.
    if (!self)
        return false;
    // command is checked again because the device may have gone while the reply was awaited.
    if (acknowledged && command && command->startImagePolling()) {
        // The state check runs only while monitorCheckEnabled holds. onMonitorStateReply clears
        // that flag when a check fails or its reply has no SCNMTG value.
        if (monitorCheckEnabled)
            monitorCheckTimer.start(kMonitorCheckMs);
        monitorActive = true;
        monitorCommandIdle = true;
        if (guardedButton) {
            guardedButton->setText(stopText);
            emit OnSignalBarcodeImageViewMonitor(true, true);
        }
        return true;
    }
    monitorCommandIdle = true;
    return false;
}

// Clears playActive and stops polling first. SCNMTR 0 is sent only when monitor mode was on.
// Returns false only when there is no live command or the page was destroyed during the reply
// wait.
bool QuickSettingsWidget::stopImageStream(QAbstractButton *button)
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (!command)
        return false;
    playActive = false;
    command->stopImagePolling();
    QPointer<QuickSettingsWidget> self(this);
    QPointer<QAbstractButton> guardedButton(button);
    if (monitorActive) {
        if (command)
            sendMonitor(command, "0");
        if (!self)
            return false;
        monitorActive = false;
    }
    if (guardedButton) {
        guardedButton->setChecked(false);
        // The button's objectName picks the restored label: the monitor tool gets the
        // start-monitor text, and any other button gets the play text.
        const bool monitorTool = guardedButton->objectName() == QLatin1String("Id_Tool_Monitor");
        guardedButton->setText(
            translateText(monitorTool ? QStringLiteral("#IDS_StartMonitor") : QStringLiteral("#IDS_StartPaly")));
        emit OnSignalBarcodeImageViewMonitor(false, false);
    }
    return true;
}

// On a play start, monitorActive is cleared so a later stop sends no SCNMTR 0. The stop label goes
// on the play tool, or on the monitor tool when there is no play tool. On a play stop, the stream
// is stopped through the same preferred button.
void QuickSettingsWidget::OnSlotBarcodeImageViewPlay(bool bPlay)
{
    if (!liveCommand())
        return;
    QAbstractButton *play = toolButton(QStringLiteral("Id_Tool_Play"));
    QAbstractButton *monitor = toolButton(QStringLiteral("Id_Tool_Monitor"));
    if (bPlay) {
        playActive = true;
        monitorActive = false;
        if (QAbstractButton *b = play ? play : monitor)
            b->setText(translateText(QStringLiteral("#IDS_StopPaly")));
        return;
    }
    if (play)
        stopImageStream(play);
    else if (monitor)
        stopImageStream(monitor);
}

// Queues an SCNMTG "*" query with a static callback. The page is passed as a QPointer so the
// callback can tell whether it still exists.
void QuickSettingsWidget::OnTimeoutCheckMonitorState()
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (!monitorCheckEnabled || !command)
        return;
    command->queueCmdTextWithCallback(QStringLiteral("SCNMTG"), QByteArray("*"), QLatin1Char('@'), 0,
                                      &QuickSettingsWidget::monitorStateCallback, QPointer<QObject>(this), QVariant(),
                                      false);
}

// Returns -1 when the receiver is gone, 0 when it is not a QuickSettingsWidget, and 1 after
// passing the reply to the page.
int QuickSettingsWidget::monitorStateCallback(bool ok, const QByteArray &reply, QPointer<QObject> receiver,
                                              const QVariant &)
{
    if (!receiver)
        return -1;
    auto *page = qobject_cast<QuickSettingsWidget *>(receiver.data());
    if (!page)
        return 0;
    page->onMonitorStateReply(ok, reply);
    return 1;
}

// A NAK or a reply without SCNMTG turns the periodic check off. A trimmed value of 0 means monitor
// mode has ended: the timer stops and the stream is stopped through the monitor tool. toInt also
// yields 0 for a non-numeric value, so that case stops the stream too.
void QuickSettingsWidget::onMonitorStateReply(bool acknowledged, const QByteArray &reply)
{
    if (!acknowledged) {
        monitorCheckEnabled = false;
        return;
    }
    const ZDDataStreamParser parser(reply, DataType_Reply);
    QList<QString> failed;
    parser.checkAllCmdAck(failed);
    QByteArray value;
    if (!ZDGetDataStreamValue(parser.getTagMap(true), QStringLiteral("SCNMTG"), value)) {
        monitorCheckEnabled = false;
        return;
    }
    if (value.trimmed().toInt() == 0) {
        monitorCheckTimer.stop();
        stopImageStream(toolButton(QStringLiteral("Id_Tool_Monitor")));
    }
}
