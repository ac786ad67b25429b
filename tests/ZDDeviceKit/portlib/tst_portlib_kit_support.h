#pragma once
// Helpers of the kit tests over the real port library: frames and replies, the port library's
// shared registrations, bounded waits, a download polled meanwhile and one enumeration pass.
// Test-thread use only, except where a comment says otherwise.

#include "PortLibraryFixture.h"
#include "SimPtyDevice.h"
#include "SimUsbDevice.h"
#include "UsbFixture.h"

#include "ZDDataStreamCodec.h"
#include "kit/ZDDeviceKitPrivate.h"
#include "portlib/ZDDataStreamLibrary.h"
#include "portlib/ZDSerialPortAdaptor.h"
#include "portlib/ZDSerialPortDeviceEnum.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace portlibkit {

using namespace zdkit;
using zdsim::SimPtyDevice;
using zdsim::SimUsbDevice;
using zdtest::PortLibrary;


inline PortLibrary &lib() { return PortLibrary::instance(); }

// Points the kit at the library copy, which gets the tests' own settings (short waits); the
// error text when the copy could not be loaded, else empty. useNoLibraryCopy undoes it.
inline QString useLibraryCopy()
{
    if (!lib().isLoaded())
        return lib().error().isEmpty() ? QStringLiteral("the port library was not loaded") : lib().error();
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    lib().writeIni(QByteArray());
    ZDDataStreamLibrary::setFolderForTest(lib().folder());
    return QString();
}
inline void useNoLibraryCopy() { ZDDataStreamLibrary::setFolderForTest(QString()); }

inline QByteArray query(const char *command) { return ZDMakeDataStreamCmd(QByteArray(command), Protocol_7E01, true); }

// Reads through the adaptor until a 7E01 reply's end (";" 03) arrived or `ms` passed.
inline QByteArray readReply(ZDSerialPortAdaptor &adaptor, int ms)
{
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (!reply.endsWith(";\x03") && timer.elapsed() < ms)
        adaptor.read_ex(reply, 50, uint(-2), nullptr);
    return reply;
}

// Opened-device registrations of this user, from the port library's shared list.
inline int registrations()
{
    const auto debug = reinterpret_cast<decltype(&::zdds_debug)>(lib().symbol("zdds_debug"));
    return debug ? debug(0, nullptr, nullptr) : -1;
}

inline bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Runs a download in a thread of its own, as the program does, and polls the progress meanwhile.
inline bool downloadWhilePolling(ZDDeviceKitPrivate &kit, const QString &id, const QString &path, int variant, uint *error,
                          bool *sawProgress)
{
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = kit.updateFirmwareFile(id, path, variant, error);
        done = true;
    });
    while (!done) {
        int block = 0, type = 0, step = 0, progress = 0;
        *sawProgress = kit.getUpdateFirmwareState(id, block, type, step, progress) || *sawProgress;
        QThread::msleep(1);
    }
    worker.join();
    return ok;
}

// Runs one enumeration pass (with `stopAtOnce`, stopped right after its start) and takes the
// result in this thread through a queued connection, as the kit does; null when none came
// within `ms` or it could not be claimed.
inline std::shared_ptr<DSEnumDeviceSetting> runScan(ZDSerialPortDeviceEnum &scan, bool stopAtOnce, int ms)
{
    DSEnumDeviceSetting *result = nullptr;
    QEventLoop ended;
    QObject::connect(&scan, &ZDSerialPortDeviceEnum::deviceEnumEnd, &ended, [&](DSEnumDeviceSetting *found) {
        result = found;
        ended.quit();
    }, Qt::QueuedConnection);
    QTimer::singleShot(ms, &ended, &QEventLoop::quit);
    scan.start();
    if (stopAtOnce)
        scan.stop();
    ended.exec();
    if (!result || !scan.claim(result))
        return nullptr;
    return std::shared_ptr<DSEnumDeviceSetting>(result, [](DSEnumDeviceSetting *map) {
        qDeleteAll(*map);
        delete map;
    });
}

inline strucPortInfo comRecord(int comNumber)
{
    strucPortInfo record{};
    zddsSetPackedText(record.path, sizeof record.path, QStringLiteral("\\\\.\\COM%1").arg(comNumber).toStdU16String());
    record.portKind = Com;
    return record;
}

using zdtest::UsbFixture;

} // namespace portlibkit
