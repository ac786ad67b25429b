// The kernel device monitor: injected events arrive queued and in order, and the monitor thread
// stops promptly. Inside the test namespace the kernel reports nothing, and no test expects it.
#include "UdevMonitor.h"
#include "TestSupport.h"
#include "ThreadsInPoll.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

class TstUdev : public QObject
{
    Q_OBJECT
private slots:
    void injectedEventsArriveQueuedInOrder();
    void startAndStopAreBounded();
    void pendingEventsDieWithTheMonitor();
};

void TstUdev::injectedEventsArriveQueuedInOrder()
{
    UdevMonitor monitor;
    QSignalSpy spy(&monitor, &UdevMonitor::deviceEvent);
    monitor.injectEvent({QStringLiteral("add"), QStringLiteral("usb"), QStringLiteral("usb_device"), QStringLiteral("/sys/a")});
    monitor.injectEvent({QStringLiteral("remove"), QStringLiteral("hidraw"), QString(), QStringLiteral("/sys/b")});
    QCOMPARE(spy.count(), 0); // delivered by the event loop, like the kernel's events
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, zdtest::kHangBoundMs);
    const auto first = spy.at(0).at(0).value<UdevEvent>();
    const auto second = spy.at(1).at(0).value<UdevEvent>();
    QCOMPARE(first.action, QStringLiteral("add"));
    QCOMPARE(first.devtype, QStringLiteral("usb_device"));
    QCOMPARE(second.subsystem, QStringLiteral("hidraw"));
    QCOMPARE(second.syspath, QStringLiteral("/sys/b"));
}

void TstUdev::startAndStopAreBounded()
{
    // The thread's own poll interval far longer than the bound: only the stop's wake-up ends it
    // within the bound.
    zdudev::UdevWatch::setPollIntervalMs(2 * zdtest::kHangBoundMs);
    const auto restore = qScopeGuard([] { zdudev::UdevWatch::setPollIntervalMs(0); });
    UdevMonitor monitor;
    const bool started = monitor.start({{QStringLiteral("usb"), QStringLiteral("usb_device")}, {QStringLiteral("hidraw"), QString()}});
    QCOMPARE(monitor.isRunning(), started);
    QVERIFY(monitor.start({})); // a second start keeps the running monitor
    if (started) // the thread waits in its poll before it is stopped
        QTRY_VERIFY_WITH_TIMEOUT(zdtest::threadsInPoll() >= 1, zdtest::kHangBoundMs);
    QElapsedTimer timer;
    timer.start();
    monitor.stop();
    QVERIFY(!monitor.isRunning());
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    // Restartable after a stop.
    QCOMPARE(monitor.start({{QStringLiteral("hidraw"), QString()}}), started);
    if (!started)
        QSKIP("no udev monitor here: the stop had no thread to wake");
}

void TstUdev::pendingEventsDieWithTheMonitor()
{
    auto *monitor = new UdevMonitor;
    int received = 0;
    connect(monitor, &UdevMonitor::deviceEvent, this, [&received]() { ++received; });
    monitor->injectEvent({QStringLiteral("add"), QStringLiteral("usb"), QStringLiteral("usb_device"), QStringLiteral("/sys/a")});
    delete monitor;
    // Injected events are posted to this thread's queue: delivering what it holds shows them.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(received, 0);
}

QTEST_GUILESS_MAIN(TstUdev)
#include "tst_udev.moc"
