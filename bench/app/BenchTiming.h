#pragma once
// Timing helpers shared by the device benchmarks: a steady clock, medians and percentiles, a
// bounded wait that keeps the event loop turning, and the generated command codes of the
// benchmark tables ("AAA001" onwards, as bench_simdevice_server generates them).

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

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

} // namespace benchtiming
