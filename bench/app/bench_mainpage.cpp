// Main page: (1) the road from a double-click on a device's row to the edit panel being current
// (with the stand-in device editor), against the same device opened without the page: a fresh
// connection object with the same information, connectDevice, its link report, and the login
// with the same account. (2) A blink on the command path, from the page's deviceBlink to its
// end, against connectDevice, the same six commands with the same 25 ms pauses and the final
// disconnect on a fresh connection object. Both against one simulated scanner on loopback;
// medians of 5, printed as ratios against the baseline measured in the same run. (3) The time
// from the main window's first show to the first listed device with 500 simulated network
// devices answering (zdsim_devices), median of 3.
// Run inside the test network with the tests' private folders:
//   scripts/netns-run.sh scripts/test-env.sh build/bin/bench_mainpage

#include "DeviceTestFixture.h"
#include "MainTestEnv.h"
#include "TestSupport.h"

#include "devicelist/DeviceListWidget.h"
#include "devicelist/NDeviceGroupItem.h"
#include "devicelist/NDeviceList.h"
#include "shell/MainFrame.h"
#include "shell/MainPageClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 5;

bool waitFor(const std::function<bool()> &done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// The road through the page; -1 when the edit panel did not come.
double pageRoad(MainFrame &frame, MainPageClient *page, devtest::SimScanner &scanner)
{
    QMetaObject::invokeMethod(page, "OnDeviceClicked", Q_ARG(QString, scanner.id), Q_ARG(ZDDeviceInfoMap, scanner.info));
    QElapsedTimer t;
    double ms = -1;
    // Connected after the page's own handler, so it runs once the page has shown panel 1.
    const QMetaObject::Connection done = QObject::connect(
        page->currentConnector(), &ZDDeviceConnector::deviceStateChanged, [&](DeviceState state) {
            if (state == DeviceState_LoggedIn && ms < 0 && frame.getCurPanelId() == DeviceEditPanel)
                ms = msSince(t);
        });
    t.start();
    QMetaObject::invokeMethod(page, "OnDeviceDClicked", Q_ARG(QString, scanner.id), Q_ARG(ZDDeviceInfoMap, scanner.info));
    const bool shown = waitFor([&] { return ms >= 0; }, 20000);
    QObject::disconnect(done);
    if (!shown)
        return -1;
    frame.showPanel(MainPanel);
    waitFor([&] { return scanner.device()->connectionCount() == 0; }, 10000);
    return ms;
}

double bareRoad(devtest::SimScanner &scanner)
{
    auto c = std::make_unique<ZDDeviceConnector>();
    c->setDeviceInfo(scanner.id, scanner.info);
    // The login runs from the link report, as the page runs it.
    int result = -100;
    double ms = -1;
    QElapsedTimer t;
    QObject::connect(c.get(), &ZDDeviceConnector::deviceConnectChanged, [&](bool on) {
        if (on && result == -100) {
            result = c->login(MainPageClient::loginUser(), MainPageClient::loginPassword(), false);
            ms = msSince(t);
        }
    });
    t.start();
    if (!c->connectDevice(true) || !waitFor([&] { return result != -100; }, 20000) || result != 0)
        return -1;
    c->logout();
    c->disconnectDeviceEx();
    c.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitFor([&] { return scanner.device()->connectionCount() == 0; }, 10000);
    return ms;
}

double pageBlink(MainPageClient *page, devtest::SimScanner &scanner)
{
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(page, "deviceBlink", Q_ARG(QString, scanner.id),
                              QGenericArgument("QMap<QString,QString>", &scanner.info));
    const double ms = msSince(t);
    waitFor([&] { return scanner.device()->connectionCount() == 0; }, 10000);
    return ms;
}

double bareBlink(devtest::SimScanner &scanner)
{
    auto c = std::make_unique<ZDDeviceConnector>();
    c->setDeviceInfo(scanner.id, scanner.info);
    QElapsedTimer t;
    t.start();
    c->connectDevice(true);
    QByteArray value;
    QByteArray ignored;
    const bool queried = c->sendCmd(Protocol_7E01, QStringLiteral("@ILLSCN"), value, "*", nullptr, 4500) == DataResult_ACK;
    if (queried) {
        c->sendCmd(Protocol_7E01, QStringLiteral("ILLSCN"), ignored, "0", nullptr, 4500);
        QThread::msleep(25);
        c->sendCmd(Protocol_7E01, QStringLiteral("ILLSCN"), ignored, "2", nullptr, 4500);
        QThread::msleep(25);
        c->sendCmd(Protocol_7E01, QStringLiteral("ILLSCN"), ignored, value, nullptr, 4500);
    }
    QThread::msleep(25);
    c->sendCmd(Protocol_7E01, QStringLiteral("SCNTRG"), ignored, "1", nullptr, 4500);
    QThread::msleep(25);
    c->sendCmd(Protocol_7E01, QStringLiteral("SCNTRG"), ignored, "0", nullptr, 4500);
    c->disconnectDeviceEx();
    const double ms = msSince(t);
    c.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitFor([&] { return scanner.device()->connectionCount() == 0; }, 10000);
    return queried ? ms : -1;
}

// From the first show of a new main window until its list shows a network device.
double firstListed(int devices)
{
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zdsim_devices"),
              {QString::number(devices), QStringLiteral("--spread"), QString::number(devices / 2)});
    if (!sim.waitForReadyRead(10000))
        return -1;
    double ms = -1;
    {
        MainFrame frame;
        MainPageClient *page = frame.findChild<MainPageClient *>();
        NDeviceGroupItem *network = page->deviceList()->allDeviceList()->findGroup(DeviceListGroups::network);
        QElapsedTimer t;
        t.start();
        frame.show();
        if (waitFor([&] { return !network->rows().isEmpty(); }, 30000))
            ms = msSince(t);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sim.terminate();
    sim.waitForFinished(5000);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString why;
    if (!zdtest::insideTestNetwork(&why) || qEnvironmentVariableIsEmpty("ZD_DATA_PATH")) {
        std::fprintf(stderr, "bench_mainpage: run it as scripts/netns-run.sh scripts/test-env.sh %s (%s)\n", argv[0],
                     qPrintable(why));
        return 2;
    }
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    // The benchmark's own log lines would dominate what it measures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !text.contains(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    devtest::SimScanner scanner;
    if (!scanner.start(QStringLiteral("BENCHPAGE1"))) {
        std::fprintf(stderr, "bench_mainpage: the simulated scanner did not start\n");
        return 1;
    }
    scanner.set(QStringLiteral("ILLSCN"), "1");
    scanner.set(QStringLiteral("SCNTRG"), "0");

    std::vector<double> road, roadBase, blink, blinkBase;
    {
        MainFrame frame;
        frame.show();
        auto *page = frame.findChild<MainPageClient *>();
        for (int i = 0; i < kRuns; ++i) {
            // Alternate the order so neither side always runs on a warmer device.
            const bool pageFirst = i % 2 == 0;
            const double a = pageFirst ? pageRoad(frame, page, scanner) : bareRoad(scanner);
            const double b = pageFirst ? bareRoad(scanner) : pageRoad(frame, page, scanner);
            road.push_back(pageFirst ? a : b);
            roadBase.push_back(pageFirst ? b : a);
            const double c = pageFirst ? pageBlink(page, scanner) : bareBlink(scanner);
            const double d = pageFirst ? bareBlink(scanner) : pageBlink(page, scanner);
            blink.push_back(pageFirst ? c : d);
            blinkBase.push_back(pageFirst ? d : c);
        }
    }
    for (const std::vector<double> *v : {&road, &roadBase, &blink, &blinkBase}) {
        if (std::any_of(v->begin(), v->end(), [](double x) { return x < 0; })) {
            std::fprintf(stderr, "bench_mainpage: a run failed\n");
            return 1;
        }
    }
    std::printf("main page against the same device work without the page, median of %d\n", kRuns);
    std::printf("%-44s %10s %10s %7s\n", "", "page", "baseline", "ratio");
    std::printf("%-44s %8.1fms %8.1fms %7.2f\n", "(1) double-click -> edit panel (login)", median(road),
                median(roadBase), median(road) / median(roadBase));
    std::printf("%-44s %8.1fms %8.1fms %7.2f\n", "(2) blink on the command path", median(blink), median(blinkBase),
                median(blink) / median(blinkBase));
    std::fflush(stdout);

    const int devices = argc > 1 ? qBound(1, QByteArray(argv[1]).toInt(), 5000) : 500;
    std::vector<double> listed;
    for (int i = 0; i < 3; ++i)
        listed.push_back(firstListed(devices));
    if (std::any_of(listed.begin(), listed.end(), [](double x) { return x < 0; })) {
        std::fprintf(stderr, "bench_mainpage: no device was listed\n");
        return 1;
    }
    std::printf("(3) first show -> first listed device, %d devices answering: %.0f ms (median of 3; the list\n"
                "    starts its first scan 300 ms after it is built)\n",
                devices, median(listed));
    return 0;
}
