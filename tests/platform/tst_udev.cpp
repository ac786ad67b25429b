// The kernel device monitor: injected events arrive queued and in order, and the monitor thread
// stops promptly. Inside the test namespace the kernel reports nothing, and no test expects it.
#include "UdevMonitor.h"
#include "TestSupport.h"

#include <QElapsedTimer>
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
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    const auto first = spy.at(0).at(0).value<UdevEvent>();
    const auto second = spy.at(1).at(0).value<UdevEvent>();
    QCOMPARE(first.action, QStringLiteral("add"));
    QCOMPARE(first.devtype, QStringLiteral("usb_device"));
    QCOMPARE(second.subsystem, QStringLiteral("hidraw"));
    QCOMPARE(second.syspath, QStringLiteral("/sys/b"));
}

void TstUdev::startAndStopAreBounded()
{
    UdevMonitor monitor;
    QElapsedTimer timer;
    timer.start();
    const bool started = monitor.start({{QStringLiteral("usb"), QStringLiteral("usb_device")}, {QStringLiteral("hidraw"), QString()}});
    QCOMPARE(monitor.isRunning(), started);
    QVERIFY(monitor.start({})); // a second start keeps the running monitor
    monitor.stop();
    QVERIFY(!monitor.isRunning());
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    // Restartable after a stop.
    QCOMPARE(monitor.start({{QStringLiteral("hidraw"), QString()}}), started);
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
