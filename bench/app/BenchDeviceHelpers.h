#pragma once
// Helpers of the device-model benchmarks: medians, timing, the generated command codes of
// bench_simdevice_server and a bounded wait that keeps the event loop turning.

#include "base/ZDConfig.h"
#include "device/ZDDeviceConfigs.h"

#include "ZDDeviceKitTypes.h"

#include <QChar>
#include <QCoreApplication>
#include <QLatin1Char>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace benchdev {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The code bench_simdevice_server gives its i-th generated setting.
inline QString generatedCode(int i)
{
    return QStringLiteral("A%1%2%3")
        .arg(QChar('a' + i / 1000 % 26))
        .arg(QChar('a' + i / 100 % 10))
        .arg(i % 100, 3, 10, QLatin1Char('0'))
        .toUpper();
}

inline void waitFor(const std::function<bool()> &done, int ms)
{
    const auto start = Clock::now();
    while (!done() && msSince(start) < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Data and configuration folders of the run's own, offscreen; made before the application.
struct BenchHome
{
    QTemporaryDir home;
    BenchHome()
    {
        qputenv("ZD_DATA_PATH", home.path().toUtf8() + "/data");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

// After the application: warnings only on stderr, the configuration and description tables read.
inline void initDeviceModel()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDDeviceConfigs::initInstance();
}

} // namespace benchdev
