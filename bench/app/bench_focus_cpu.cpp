// The focus dialog's process CPU time over a 10 s focus run against the simulated camera on
// loopback (the camera answers "still focusing" for 10 s, then "done"), with the live image
// played every 100 ms and the status polled with 25 ms pauses, against the same 10 s with the
// dialog open and idle on the same connection, in the same run. The simulated camera runs in a
// thread of this process, so both figures include its share.
// Start inside the test network: scripts/netns-run.sh scripts/test-env.sh build/bin/bench_focus_cpu

#include "DeviceTestFixture.h"

#include "ZDZip.h"
#include "base/ZDI18nUtil.h"
#include "visioneditor/controls/VxAutoFocus.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    ZDConfig::instance()->setDataRootForTest(QString::fromLocal8Bit(qgetenv("ZD_DATA_PATH")));
    devtest::SimCamera camera;
    QByteArray package;
    ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")}},
                            package);
    if (!camera.start(QStringLiteral("focus-bench"), "VISRES01", true, package,
                      [](zdsim::SimDeviceModel &m) { m.identity.vision = true; })
        || camera.login() != 0) {
        std::printf("the simulated camera did not start (run it inside scripts/netns-run.sh scripts/test-env.sh)\n");
        return 1;
    }
    constexpr int kRunMs = 10000;
    QElapsedTimer clock;
    auto answer = [](const QByteArray &value) {
        return [value](const QByteArray &) {
            zdsim::SimScriptedAnswer a;
            a.value = value;
            return a;
        };
    };
    camera.sim.device()->setCodeScript(QStringLiteral("ATLQPR"), [](const QByteArray &) {
        zdsim::SimScriptedAnswer a;
        a.reply = zdsim::SimScriptedAnswer::Reply::Nak;
        return a;
    });
    camera.sim.device()->setCodeScript(QStringLiteral("FOCPOT"), answer(""));
    camera.sim.device()->setCodeScript(QStringLiteral("FOCPOS"), answer("500"));
    std::atomic<qint64> polls{0};
    camera.sim.device()->setCodeScript(QStringLiteral("FOCQAT"), [&clock, &polls](const QByteArray &) {
        ++polls;
        zdsim::SimScriptedAnswer a;
        a.value = clock.elapsed() < kRunMs ? "1" : "0";
        return a;
    });

    AutoFocusDlg dialog;
    dialog.setDevice(camera.connector.get());
    dialog.findChild<QCheckBox *>(QStringLiteral("chkPlayImage"))->setChecked(true); // 100 ms interval
    dialog.show();
    QCoreApplication::processEvents();

    // Baseline: the dialog open and idle for the same time.
    const double idleStart = processCpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(kRunMs, &idle, &QEventLoop::quit);
    idle.exec();
    const double idleCpu = processCpuSeconds() - idleStart;

    const double runStart = processCpuSeconds();
    clock.start();
    const QString position = dialog.doFocus(true, QPoint(0, 0));
    const double wall = clock.elapsed() / 1000.0;
    const double runCpu = processCpuSeconds() - runStart;
    std::printf("focus run: %.1f s, result \"%s\", %lld status polls\n", wall, qPrintable(position),
                static_cast<long long>(polls.load()));
    std::printf("process CPU over the run: %.2f s (%.0f %% of one core); idle dialog: %.2f s; ratio %.1f\n", runCpu,
                100.0 * runCpu / wall, idleCpu, idleCpu > 0 ? runCpu / idleCpu : 0.0);
    return 0;
}
