// The three read tests of the quick settings page: the library test (TESLIB, the page or the
// device triggers), the device test (TESSRN, the device runs a series) and the trigger test
// (SCNITG, one intelligent trigger after another). The loops run on the command worker; they share
// only QuickToolFlags with the page and post what they do to widgets or to the connection's frame
// mode to the GUI thread, in order with the page's other events.
#include "scanner/QuickSettingsWidget.h"

#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "scanner/grading/PerfAnalysisWidget.h"
#include "scanner/quicksettings/QuickSettingsDialogs.h"
#include "scannerview/ResultOutputTestWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/ModalGuard.h"

#include "ZDDataStreamCodec.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

namespace {

// What the tasks pass as the reply time-out; the connection waits its own 7E01 time-out.
constexpr int kCmdTimeoutMs = 60000;
// Interval, in milliseconds, between TESQST queries in the device test.
constexpr int kQueryEveryMs = 500;
// Added to the duration the device reports for each SCNITG trigger before the worker times the
// trigger out.
constexpr int kTriggerGraceMs = 2000;
// How long a loop that ended by itself keeps handling events, so late results still arrive.
constexpr int kLastResultsMs = 500;
// Added to the library test period when the device's read time-out equals the period.
constexpr int kSameReadTimeoutExtraMs = 500;

// A null command yields DataResult_NAK without sending anything. When value is given, it receives
// the reply data whatever the result.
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

// A vanished command counts as a removed device, so every loop exits on either.
bool removed(const QPointer<ZDDeviceCommand> &command)
{
    return !command || command->isDeviceRemoved();
}

// Runs f on the GUI thread after the events already posted, while the page lives.
template <typename F>
void onPage(const QPointer<QuickSettingsWidget> &page, F f)
{
    QMetaObject::invokeMethod(
        qApp,
        [page, f] {
            // The page is checked when the lambda runs, not when it is posted, because it may be
            // destroyed in between.
            if (page)
                f(page.data());
        },
        Qt::QueuedConnection);
}

// Every task starts with result "0". Only a loop that runs to its end replaces it with "1".
QuickSettingsWidget::TaskResult startResult()
{
    return {{QStringLiteral("result"), QByteArray("0")}};
}

// The fallback goes through the same toInt as a stored value. A non-numeric stored value gives 0.
int settingInt(const QString &group, const QString &key, const char *fallback)
{
    return ZDSettings::instance()->value(key, group, QString::fromLatin1(fallback)).toInt();
}

} // namespace

// Returns when ms have passed, when flag is set or when stop is set. Each pass runs one worker
// step and sleeps 20 ms only when that step did no work. ms of zero or less returns at once.
void QuickSettingsWidget::waitForTestResult(QPointer<ZDDeviceCommand> command, int ms, QElapsedTimer *imageTimer,
                                            const std::atomic<bool> *flag, const std::atomic<bool> *stop)
{
    if (ms <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(flag && flag->load()) && !(stop && stop->load())) {
        const bool worked = command && command->runThreadStep(imageTimer);
        if (!worked)
            QThread::msleep(20);
    }
}

// Also acts as the stop request: while a test runs, it sets testIdle, disables the button and
// returns false. A start needs a live command and a test pane. testMessageSeen is cleared before
// the task exists, so the first message of the first trigger counts.
bool QuickSettingsWidget::beginTest(const QString &buttonName, const char *stopKey, int testMode, int frameMode)
{
    auto *button = qobject_cast<ToolButtonIconAndArrow *>(toolButton(buttonName));
    if (!m_flags->testIdle) {
        // A stop request: the task sees the flag and ends; its completion restores the tools.
        if (button)
            button->setEnabled(false);
        m_flags->testIdle = true;
        return false;
    }
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (!command || !testPane)
        return false;
    // Play or monitor images are stopped first, because the test polls images itself.
    OnSlotBarcodeImageViewPlay(false);
    ui->tabWidget->setCurrentWidget(testPane);
    testPane->clearResults();
    m_flags->testIdle = false;
    if (button) {
        button->setArrowVisible(false);
        button->setText(translateText(QString::fromLatin1(stopKey)));
    }
    setToolsEnabled(buttonName, false, false);
    testPane->setMode(testMode);
    if (connector)
        connector->setBarcodeFrameMode(frameMode);
    if (frameMode == 1)
        m_flags->testMessageSeen = false;
    // The trigger test's counters start from zero and with no open trigger.
    if (testMode == 4) {
        m_flags->triggerCount = 0;
        m_flags->triggerOpen = false;
    }
    command->startImagePolling();
    if (perfWidget)
        perfWidget->reset();
    testPane->resetStatistics();
    return true;
}

// Undoes beginTest: polling stops, device counters reset, frame mode returns to 0 and the tools
// come back. testIdle is set last, so a new test can start only after all of this.
void QuickSettingsWidget::endTest(const QString &buttonName, const char *startKey)
{
    if (QPointer<ZDDeviceCommand> command = liveCommand())
        command->stopImagePolling();
    resetDeviceStatistics();
    if (connector)
        connector->setBarcodeFrameMode(0);
    setToolsEnabled(buttonName, true, true);
    if (auto *button = qobject_cast<ToolButtonIconAndArrow *>(toolButton(buttonName))) {
        button->setText(translateText(QString::fromLatin1(startKey)));
        button->setArrowVisible(true);
    }
    m_flags->testIdle = true;
}

void QuickSettingsWidget::toggleTest()
{
    const QString name = QStringLiteral("Id_Tool_Test");
    // A network device runs the test pane in mode 2, any other device in mode 1. Frame mode is 1
    // in both cases.
    const int mode = connector && connector->isNetworkDevice() ? 2 : 1;
    if (!beginTest(name, "#IDS_StopTest", mode, 1))
        return;
    QPointer<ZDDeviceCommand> command = liveCommand();
    LibraryTestSettings settings;
    // Without stored settings the defaults are library 255, a 3000 ms offset and manual
    // triggering.
    settings.configLibIndex = settingInt(QStringLiteral("test"), QStringLiteral("configLibIndex"), "255");
    settings.timeOffset = settingInt(QStringLiteral("test"), QStringLiteral("timeOffset"), "3000");
    settings.autoTrigger = settingInt(QStringLiteral("test"), QStringLiteral("autoTrigger"), "0");
    // The library is looked up here: the libraries belong to the GUI thread.
    settings.libraryExists = command->configLib(settings.configLibIndex) != nullptr;
    std::shared_ptr<QuickToolFlags> flags = m_flags;
    QPointer<QuickSettingsWidget> page(this);
    // The task gets copies of the flags pointer, the page pointer and the settings. The completion
    // checks the page before touching it.
    command->addTask([flags, page, settings](ZDDeviceCommandPtr c) { return testTask(c, flags, page, settings); },
                     [page](ZDDeviceCommandPtr, TaskResult result) {
                         if (page)
                             page->testFinished(result);
                     });
}

void QuickSettingsWidget::toggleTestEx()
{
    const QString name = QStringLiteral("Id_Tool_TestEx");
    if (!beginTest(name, "#IDS_StopDebug", 3, 2))
        return;
    QPointer<ZDDeviceCommand> command = liveCommand();
    const int index = currentConfigLibIndex();
    // -1 when the selected index has no library, for example the current-settings item.
    const int library = command->configLib(index) ? index : -1;
    const int count = settingInt(QStringLiteral("TestEx"), QStringLiteral("NumberOfTimes"), "3000");
    std::shared_ptr<QuickToolFlags> flags = m_flags;
    QPointer<QuickSettingsWidget> page(this);
    command->addTask([flags, library, count](ZDDeviceCommandPtr c) { return testExTask(c, flags, library, count); },
                     [page](ZDDeviceCommandPtr, TaskResult result) {
                         if (page)
                             page->testExFinished(result);
                     });
}

void QuickSettingsWidget::toggleTriggerTest()
{
    const QString name = QStringLiteral("Id_Tool_Trigger");
    if (!beginTest(name, "#IDS_StopTrigger", 4, 2))
        return;
    QPointer<ZDDeviceCommand> command = liveCommand();
    const int count = settingInt(QStringLiteral("TestTrigger"), QStringLiteral("NumberOfTimes"), "3000");
    std::shared_ptr<QuickToolFlags> flags = m_flags;
    QPointer<QuickSettingsWidget> page(this);
    command->addTask([flags, page, count](ZDDeviceCommandPtr c) { return triggerTestTask(c, flags, page, count); },
                     [page](ZDDeviceCommandPtr, TaskResult result) {
                         if (page)
                             page->triggerTestFinished(result);
                     });
}

void QuickSettingsWidget::openTestSettings()
{
    std::optional<int> answer;
    {
        TestSettingsDlg dialog(liveCommand(), nullptr);
        answer = execModalFor(this, &dialog);
    }
    if (answer == QDialog::Accepted)
        toggleTest();
}

void QuickSettingsWidget::openTestExSettings(const QString &group)
{
    std::optional<int> answer;
    {
        TestExSettingsDlg dialog(group, nullptr);
        answer = execModalFor(this, &dialog);
    }
    if (answer != QDialog::Accepted)
        return;
    if (group == QLatin1String("TestTrigger"))
        toggleTriggerTest();
    else
        toggleTestEx();
}

// An offset of 3000 with a read time-out of 3000 gives 3500; with a read time-out of 2000 it stays
// 3000. An offset of 0 stays 0.
int QuickSettingsWidget::libraryTestPeriod(int timeOffset, int readTimeout)
{
    return timeOffset > 0 && readTimeout == timeOffset ? timeOffset + kSameReadTimeoutExtraMs : timeOffset;
}

// Payload: an existing library with index 4 gives "1A5B". A missing library gives "2A0B" for index
// -1 and "0A0B" for any other index.
QuickSettingsWidget::TaskResult QuickSettingsWidget::testTask(QPointer<ZDDeviceCommand> command,
                                                             std::shared_ptr<QuickToolFlags> flags,
                                                             QPointer<QuickSettingsWidget> page,
                                                             LibraryTestSettings settings)
{
    TaskResult result = startResult();
    QByteArray payload;
    if (settings.libraryExists)
        payload = QStringLiteral("1A%1B").arg(settings.configLibIndex + 1).toLatin1();
    else
        payload = settings.configLibIndex == -1 ? QByteArray("2A0B") : QByteArray("0A0B");
    flags->testAutoTrigger = settings.autoTrigger;
    const int period = command ? libraryTestPeriod(settings.timeOffset,
                                                   command->cmdValueString(QStringLiteral("ORTSET")).toInt())
                               : settings.timeOffset;
    if (send(command, "@TESLIB", payload) != DataResult_ACK)
        return result;
    // Manual mode sends TESSEN 1 once per period and TESSEN 0 after a no-read. Automatic mode
    // sends TESSEN 2 once, before the loop.
    const bool manual = flags->testAutoTrigger == 0;
    if (!manual)
        send(command, "@TESSEN", "2");
    // The pane is the GUI thread's: its counters are zeroed there, before the first result.
    onPage(page, [](QuickSettingsWidget *p) {
        if (p->testPane)
            p->testPane->resetStatistics();
    });
    QElapsedTimer imageTimer;
    imageTimer.start();
    QElapsedTimer periodClock;
    // Each period clears testReadDone and waits for a read. No read posts an NG. A manual read
    // that arrives early waits out the rest: a period of 3500 with a read at 1200 waits 2300 ms
    // more. An image is grabbed once its interval has passed.
    while (!flags->testIdle) {
        if (removed(command))
            break;
        if (manual) {
            flags->testMessageSeen = false;
            send(command, "@TESSEN", "1");
        }
        periodClock.start();
        flags->testReadDone = false;
        waitForTestResult(command, period, &imageTimer, &flags->testReadDone, &flags->testIdle);
        if (flags->testIdle)
            break;
        if (!flags->testReadDone) {
            onPage(page, [](QuickSettingsWidget *p) { emit p->OnSignalAddNG(); });
            if (manual)
                send(command, "@TESSEN", "0");
        } else if (manual && periodClock.elapsed() < period) {
            waitForTestResult(command, int(period - periodClock.elapsed()), &imageTimer, nullptr, &flags->testIdle);
        }
        periodClock.restart();
        if (command && imageTimer.elapsed() > command->imageSettings().interval) {
            command->grabImage(false, false, false);
            imageTimer.restart();
        }
    }
    // TESSEN 0 is sent however the loop ended, and the result becomes "1" even after a stop or a
    // removed device.
    send(command, "@TESSEN", "0");
    result.insert(QStringLiteral("result"), "1");
    return result;
}

QuickSettingsWidget::TaskResult QuickSettingsWidget::testExTask(QPointer<ZDDeviceCommand> command,
                                                               std::shared_ptr<QuickToolFlags> flags,
                                                               int configLibIndex, int count)
{
    TaskResult result = startResult();
    // Library 2 with 3000 runs gives "0A3B3000C". With no library it gives "1A0B3000C".
    const QByteArray payload = configLibIndex >= 0
        ? QStringLiteral("0A%1B%2C").arg(configLibIndex + 1).arg(count).toLatin1()
        : QStringLiteral("1A0B%1C").arg(count).toLatin1();
    // A rejected TESSRN still sends TESSEN 0 and returns result "0".
    if (send(command, "@TESSRN", payload) != DataResult_ACK) {
        send(command, "@TESSEN", "0");
        return result;
    }
    flags->deviceTestIdle = false;
    send(command, "@TESSEN", "1");
    QElapsedTimer queryClock;
    queryClock.start();
    QElapsedTimer imageTimer;
    while (!flags->testIdle) {
        if (removed(command))
            break;
        // Every 500 ms or more, TESQST asks whether the series still runs. An acknowledged value
        // other than 1 ends the loop. A failed query keeps it running.
        if (queryClock.elapsed() > kQueryEveryMs) {
            QByteArray value;
            if (send(command, "@TESQST", "*", &value) == DataResult_ACK && value.trimmed().toInt() != 1)
                break; // the device has finished its series
            queryClock.restart();
        }
        if (!(command && command->runThreadStep(&imageTimer)))
            QThread::msleep(10);
    }
    send(command, "@TESSEN", "0");
    result.insert(QStringLiteral("result"), "1");
    // The last results get up to kLastResultsMs of event handling unless the user stopped the test
    // or the device is gone.
    if (!removed(command) && !flags->testIdle)
        waitWithEvents(kLastResultsMs, [flags] { return flags->testIdle.load(); });
    return result;
}

// Each trigger sets frame mode 2 on the GUI thread, marks the trigger open and sends SCNITG 1. The
// reply gives the duration: "1500" times out after 3500 ms, and an empty reply after 2000 ms. A
// count of zero or less runs until stopped.
QuickSettingsWidget::TaskResult QuickSettingsWidget::triggerTestTask(QPointer<ZDDeviceCommand> command,
                                                                    std::shared_ptr<QuickToolFlags> flags,
                                                                    QPointer<QuickSettingsWidget> page, int count)
{
    TaskResult result = startResult();
    bool pending = false;
    qint64 timeout = 0;
    QElapsedTimer triggerClock;
    QElapsedTimer imageTimer;
    while (!flags->testIdle) {
        if (removed(command))
            break;
        if (count > 0 && flags->triggerCount.load() >= count)
            break;
        if (!pending) {
            // The connection's frame mode is read by the GUI thread for every message: set it there.
            onPage(page, [](QuickSettingsWidget *p) {
                if (p->connector)
                    p->connector->setBarcodeFrameMode(2);
            });
            flags->triggerOpen = true;
            QByteArray value;
            send(command, "@SCNITG", "1", &value);
            pending = true;
            timeout = value.trimmed().toLongLong() + kTriggerGraceMs;
            triggerClock.start();
        }
        // One owner per trigger: the time-out here or the pane's end report on the GUI thread,
        // whichever takes the open trigger first, counts it; the other finds it taken.
        if (pending && triggerClock.elapsed() > timeout && flags->triggerOpen.exchange(false)) {
            ++flags->triggerCount;
            pending = false;
            onPage(page, [](QuickSettingsWidget *p) { emit p->OnSignalTestTriggerTimeOut(); });
        }
        // After the pane has closed the trigger, the next pass starts a new one.
        if (pending && !flags->triggerOpen.load())
            pending = false; // the pane closed it
        if (!(command && command->runThreadStep(&imageTimer)))
            QThread::msleep(10);
    }
    // Intelligent triggering is switched off however the loop ended.
    send(command, "@SCNITG", "0");
    result.insert(QStringLiteral("result"), "1");
    if (!removed(command) && !flags->testIdle)
        waitWithEvents(kLastResultsMs, [flags] { return flags->testIdle.load(); });
    return result;
}

// Cleared so that messages are no longer dropped as repeats once the library test is over.
void QuickSettingsWidget::testFinished(TaskResult)
{
    m_flags->testMessageSeen = false;
    endTest(QStringLiteral("Id_Tool_Test"), "#IDS_StartTest");
}

void QuickSettingsWidget::testExFinished(TaskResult)
{
    endTest(QStringLiteral("Id_Tool_TestEx"), "#IDS_StartDebug");
    // Set only after endTest has restored the tools.
    m_flags->deviceTestIdle = true;
}

// The trigger button is enabled explicitly because a stop request disabled it in beginTest.
void QuickSettingsWidget::triggerTestFinished(TaskResult)
{
    endTest(QStringLiteral("Id_Tool_Trigger"), "#IDS_StartTrigger");
    if (QAbstractButton *button = toolButton(QStringLiteral("Id_Tool_Trigger")))
        button->setEnabled(true);
}
