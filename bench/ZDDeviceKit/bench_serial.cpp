// 7E01 exchanges through the kit over a COM connection (connector, serial transport, port
// library, pty, simulated device) against a bare ping-pong on the same kind of pty: the request
// written to the slave, the reply read back, nothing else. Both measured with one steady clock
// in the same run. Then a whole scan of five simulated devices (three serial, two HID) beside the
// port library's detection time plus the identification queries' round trips.
// The bare side opens and sets the slave with the same platform functions the port library uses.
// Opens only the pseudo-terminals it links in its own temporary COM folder and the socket nodes
// of its own fixture USB tree.

#include "ComPorts.h"
#include "SimPtyDevice.h"
#include "TtyLine.h"
#include "UsbFixture.h"
#include "ZDDataStreamCodec.h"
#include "connection/ZDDeviceConnector.h"
#include "portlib/ZDQueryDeviceInfo.h"
#include "portlib/ZDSerialPortAdaptor.h"
#include "portlib/ZDSerialPortDeviceEnum.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <poll.h>
#include <unistd.h>

using namespace zdkit;

namespace {
using Clock = std::chrono::steady_clock;
constexpr uint32_t kBaud = 115200;

strucSerialSetting comSettings(int comNumber)
{
    strucSerialSetting settings{};
    settings.comNumber = uint16_t(comNumber);
    settings.baudRate = kBaud;
    settings.dataBits = 8;
    return settings;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures
{
    double p50 = 0, p99 = 0;
};

Figures percentiles(std::vector<double> samples)
{
    Figures f;
    if (samples.empty())
        return f;
    std::sort(samples.begin(), samples.end());
    f.p50 = samples[samples.size() / 2];
    f.p99 = samples[std::min(samples.size() - 1, size_t(samples.size() * 0.99))];
    return f;
}

// The bare side: the slave opened raw at the device's rate, one request, one reply.
std::vector<double> barePingPong(const QString &link, const QByteArray &frame, int rounds)
{
    const zdcom::TtyOpen opened = zdcom::openTtyDevice(QFile::encodeName(link).toStdString());
    const int fd = opened.fd;
    if (fd < 0)
        return {};
    zdcom::TtyImage image{};
    zdcom::LineSettings line;
    line.baud = kBaud;
    line.dataBits = 8;
    line.stopBits = 0;
    line.parity = 0;
    line.flow = 0;
    if (!zdcom::readImage(fd, image) || !zdcom::applyLine(image, line) || !zdcom::writeImage(fd, image)) {
        zdcom::closeTty(fd);
        return {};
    }
    std::vector<double> samples;
    char buffer[4096];
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
            break;
        QByteArray reply;
        while (!reply.endsWith(";\x03")) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                reply.append(buffer, int(n));
        }
        if (!reply.endsWith(";\x03"))
            break;
        samples.push_back(ms(Clock::now() - start));
    }
    zdcom::closeTty(fd);
    return samples;
}

std::vector<double> connectorRounds(int comNumber, const QByteArray &frame, int rounds)
{
    ZDDeviceConnector connector;
    const strucSerialSetting settings = comSettings(comNumber);
    if (!connector.openDevice(&settings, nullptr))
        return {};
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        QByteArray reply;
        const auto start = Clock::now();
        if (connector.sendBinaryMessage(frame, reply, 3000) != 0)
            break;
        samples.push_back(ms(Clock::now() - start));
    }
    connector.closeDevice();
    return samples;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0
           + usage.ru_stime.tv_usec / 1000.0;
}

// The CPU an idle COM connection costs (its idle read looks at the port every 5 ms), against
// the same time with the port open but no connector loop.
void idleFigures(int comNumber)
{
    constexpr int kSeconds = 3;
    ZDSerialPortAdaptor bare;
    const strucSerialSetting settings = comSettings(comNumber);
    if (!bare.openCom(&settings, nullptr))
        return;
    double before = cpuMs();
    QThread::sleep(kSeconds);
    const double openOnly = cpuMs() - before;
    bare.close();
    ZDDeviceConnector connector;
    if (!connector.openDevice(&settings, nullptr))
        return;
    before = cpuMs();
    QThread::sleep(kSeconds);
    const double idle = cpuMs() - before;
    connector.closeDevice();
    std::printf("idle COM connection over %d s: %.1f ms CPU (%.2f%% of one core) | port open, no loop: %.1f ms\n",
                kSeconds, idle, idle / (kSeconds * 10.0), openOnly);
}

// Identification round trips of one device `open` opened, in ms; negative when it did not open.
double identificationMs(const std::function<bool(ZDDeviceConnector &)> &open)
{
    ZDDeviceConnector connector;
    if (!open(connector))
        return -1;
    ZDDeviceInfoMap info;
    const auto start = Clock::now();
    ZDQueryDeviceInfo(&connector, &info);
    const double spent = ms(Clock::now() - start);
    connector.closeDevice();
    return spent;
}

// The scan's own parts, done one after another as the scan does them: the USB listing, then the
// COM listing and settings detection (detection), and every found device's queries
// (identification).
double scanParts(double *detection, int *identified)
{
    constexpr int kUsbOpenMode = 3; // as the scan opens USB devices
    double identification = 0;
    *identified = 0;
    auto addRoundTrips = [&](double spent) {
        if (spent >= 0) {
            identification += spent;
            ++*identified;
        }
    };
    std::vector<strucPortInfo> records(256);
    auto start = Clock::now();
    const int usbCount = ZDSerialPortAdaptor::enumUsbDevices(records.data(), 256, 14, 14, 14, nullptr, 0, 14);
    *detection = ms(Clock::now() - start);
    for (int i = 0; i < usbCount; ++i)
        addRoundTrips(identificationMs([&](ZDDeviceConnector &connector) {
            return connector.openDevice(&records[size_t(i)], kUsbOpenMode, nullptr);
        }));

    std::vector<strucSerialSetting> ports(256);
    start = Clock::now();
    const int listed = ZDSerialPortAdaptor::enumSerialPorts(ports.data(), 256);
    const int detected = listed > 0 ? ZDSerialPortAdaptor::detectSerialSettings(ports.data(), listed, 100) : 0;
    *detection += ms(Clock::now() - start);
    for (int i = 0; i < detected; ++i) {
        if (ports[size_t(i)].baudRate != 0)
            addRoundTrips(identificationMs(
                [&](ZDDeviceConnector &connector) { return connector.openDevice(&ports[size_t(i)], nullptr); }));
    }
    return identification;
}

// A whole scan of three serial devices (9600, 38400, 115200) and two HID scanners, beside the
// sum of its parts measured on their own in the same run.
void scanFigures(const QString &comFolder)
{
    zdtest::UsbFixture usb;
    if (!usb.isValid() || !usb.addHidScanner(QStringLiteral("1-4"), "HID1", false, nullptr)
        || !usb.addHidScanner(QStringLiteral("1-5"), "HID2", true, nullptr)) {
        std::printf("scan: FAILED (no USB fixture)\n");
        return;
    }
    std::vector<std::unique_ptr<zdsim::SimPtyDevice>> serial;
    const uint32_t rates[] = {9600, 38400, 115200};
    for (int i = 0; i < 3; ++i) {
        serial.push_back(std::make_unique<zdsim::SimPtyDevice>(comFolder, 11 + i));
        if (!serial.back()->start()) {
            std::printf("scan: FAILED (no pty)\n");
            return;
        }
        serial.back()->setLine(rates[i], false);
    }
    const int devices = 5;

    double detection = 0;
    int identified = 0;
    const double identification = scanParts(&detection, &identified);

    ZDSerialPortDeviceEnum scan;
    QEventLoop loop;
    DSEnumDeviceSetting *result = nullptr;
    QObject::connect(&scan, &ZDSerialPortDeviceEnum::deviceEnumEnd, &loop, [&](DSEnumDeviceSetting *found) {
        result = found;
        loop.quit();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    const auto scanStart = Clock::now();
    scan.start();
    loop.exec();
    const double whole = ms(Clock::now() - scanStart);
    const int found = result ? result->size() : -1;
    if (result && scan.claim(result)) {
        qDeleteAll(*result);
        delete result;
    }
    scan.wait(10000);
    std::printf("scan of %d simulated devices (3 serial, 2 HID): whole %.1f ms, found %d | detection %.1f ms + "
                "identification of %d %.1f ms = %.1f ms | ratio %.2fx\n",
                devices, whole, found, detection, identified, identification, detection + identification,
                whole / std::max(0.001, detection + identification));
}

} // namespace

int main(int argc, char **argv)
{
    // Private folders before anything reads them: no real port is ever listed or opened.
    QTemporaryDir com, sysfs, dev;
    if (!com.isValid() || !sysfs.isValid() || !dev.isValid())
        return 1;
    qputenv("ZD_COM_DIR", QFile::encodeName(com.path()));
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(sysfs.path()));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(dev.path()));
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (!ZDSerialPortAdaptor().libraryLoaded()) {
        std::printf("no libZDDataStream.so beside this program\n");
        return 1;
    }

    zdsim::SimPtyDevice device(com.path(), 1);
    if (!device.start())
        return 1;
    device.setLine(kBaud, false);
    const QByteArray frame = ZDMakeDataStreamCmd(QByteArrayLiteral("@QRYPSN"), Protocol_7E01, true);
    const int rounds = 300;
    barePingPong(device.linkPath(), frame, 20); // warm-up
    const Figures bare = percentiles(barePingPong(device.linkPath(), frame, rounds));
    const Figures kit = percentiles(connectorRounds(1, frame, rounds));
    if (bare.p50 <= 0 || kit.p50 <= 0) {
        std::printf("7E01 over COM: FAILED (no samples: bare %s, kit %s)\n", bare.p50 > 0 ? "ok" : "none",
                    kit.p50 > 0 ? "ok" : "none");
        return 1;
    }
    std::printf("7E01 over COM, %d rounds: bare pty p50 %.3f ms  p99 %.3f ms | kit p50 %.3f ms  p99 %.3f ms | "
                "ratio p50 %.1fx (goal <= 10x)  p99 %.1fx\n",
                rounds, bare.p50, bare.p99, kit.p50, kit.p99, kit.p50 / bare.p50, kit.p99 / bare.p99);
    idleFigures(1);
    device.stop();
    scanFigures(com.path());
    return 0;
}
