#pragma once
// Timing helpers shared by the device benchmarks: a steady clock, medians and percentiles, a
// bounded wait that keeps the event loop turning, and the generated command codes of the
// benchmark tables ("AAA001" onwards, as bench_simdevice_server generates them).

#include "base/ZDConfig.h"
#include "device/ZDDeviceConfigs.h"

#include "ZDDeviceKitTypes.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QString>
#include <QTimer>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace benchtiming {

using Clock = std::chrono::steady_clock;

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

inline double median(const std::vector<double> &v) { return percentile(v, 0.5); }

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline QString generatedCode(int i)
{
    return QStringLiteral("A%1%2%3")
        .arg(QChar('a' + i / 1000 % 26))
        .arg(QChar('a' + i / 100 % 10))
        .arg(i % 100, 3, 10, QLatin1Char('0'))
        .toUpper();
}

// Turns the event loop until done() or ms have passed; the final done().
inline bool waitFor(const std::function<bool()> &done, int ms)
{
    const auto start = Clock::now();
    while (!done() && msSince(start) < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Like waitFor, but the event loop sleeps between checks (one every `checkMs`): for benchmarks
// whose own threads must not share their processors with a GUI thread turning without a pause.
inline bool waitSleeping(const std::function<bool()> &done, int ms, int checkMs = 2)
{
    if (done())
        return true;
    const auto start = Clock::now();
    QEventLoop loop;
    QTimer check;
    check.setInterval(checkMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || msSince(start) >= ms)
            loop.quit();
    });
    check.start();
    loop.exec();
    return done();
}

// Data and configuration under `home`, offscreen widgets; call before the application object.
inline void isolateEnvironment(const QString &home)
{
    qputenv("ZD_DATA_PATH", home.toUtf8() + "/data");
    qputenv("XDG_CONFIG_HOME", home.toUtf8() + "/config");
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Only warnings and errors reach stderr, so the figures stand alone on stdout.
inline void quietLogging()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
}

// The configuration and the description tables the command model reads; after the application.
inline void initDeviceModel()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDDeviceConfigs::initInstance();
}

// `rounds` runs of each, alternating which goes first, so neither profits from the other's warm
// caches.
inline void alternate(const std::function<void()> &a, const std::function<void()> &b, int rounds = 5)
{
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            b();
            a();
        } else {
            a();
            b();
        }
    }
}

// The medians of `run` and `baseline` (each returning its time in ms), timed alternately,
// `rounds` times each, and their ratio.
struct MedianRatio
{
    double ms = 0;
    double baseMs = 0;
    double ratio = 0;
};
inline MedianRatio medianRatio(const std::function<double()> &run, const std::function<double()> &baseline,
                               int rounds)
{
    std::vector<double> times;
    std::vector<double> base;
    alternate([&] { times.push_back(run()); }, [&] { base.push_back(baseline()); }, rounds);
    MedianRatio out;
    out.ms = median(times);
    out.baseMs = median(base);
    out.ratio = out.ms / out.baseMs;
    return out;
}

} // namespace benchtiming
