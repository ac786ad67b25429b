/*
 * Runs device enumeration on its own thread: each run optionally waits, then lists USB devices and
 * COM ports through ZDSerialPortAdaptor, opens each on a temporary ZDDeviceConnector, and keeps a
 * DSDeviceSetting for every device ZDQueryDeviceInfo identifies, keyed by
 * ZDDeviceInfo::makeDeviceId. The finished map is parked in m_unclaimed and then emitted. A
 * receiver takes ownership by a successful claim; otherwise the next run or the destructor frees
 * it. m_stop is polled between steps so that stop() or destruction cuts a run short.
 */
#include "ZDSerialPortDeviceEnum.h"
#include "ZDKitLogging.h"
#include "ZDDeviceInfoKeys.h"

#include "connection/ZDDeviceConnector.h"
#include "discovery/ZDDeviceInfo.h"
#include "portlib/ZDComDevicePaths.h"
#include "portlib/ZDQueryDeviceInfo.h"
#include "portlib/ZDSerialPortAdaptor.h"

#include <QDebug>

#include <memory>
#include <vector>

namespace zdkit {

namespace {
// Both record vectors are sized to this and every count the adaptor returns is clamped to it, so
// no more than 256 entries are ever read.
constexpr int kMaxPorts = 256;

// Frees each setting and then the map; a null result, as exchange yields when nothing was parked,
// does nothing.
void deleteResult(DSEnumDeviceSetting *result)
{
    if (result) {
        qDeleteAll(*result);
        delete result;
    }
}
constexpr int kUsbOpenMode = 3;
}

ZDSerialPortDeviceEnum::ZDSerialPortDeviceEnum(QObject *parent) : QThread(parent)
{
    qRegisterMetaType<DSEnumDeviceSetting *>("DSEnumDeviceSetting*");
}

ZDSerialPortDeviceEnum::~ZDSerialPortDeviceEnum()
{
    m_stop.store(true);
    wait();
    std::lock_guard<std::mutex> ended(m_runLock);
    // Only a result nobody claimed is still parked here; a claimed one already belongs to its
    // receiver.
    deleteResult(m_unclaimed.exchange(nullptr));
}

bool ZDSerialPortDeviceEnum::claim(DSEnumDeviceSetting *pDeviceSetting)
{
    DSEnumDeviceSetting *expected = pDeviceSetting;
    // Succeeds only while the pointer is still the parked one, and leaves null behind, so a second
    // claim of the same map, or a claim of a map a newer run superseded, returns false.
    return pDeviceSetting && m_unclaimed.compare_exchange_strong(expected, nullptr);
}

void ZDSerialPortDeviceEnum::start(QThread::Priority priority)
{
    if (isRunning())
        return;
    m_stop.store(false);
    QThread::start(priority);
}

void ZDSerialPortDeviceEnum::run()
{
    std::lock_guard<std::mutex> running(m_runLock);
    qCDebug(lcPortLib) << "ZDSerialPortDeviceEnum::run()...start... [Thread]:" << QThread::currentThreadId();
    // The delay counts only from 1 to 19999 ms and is slept in 100 ms steps, dropping the
    // remainder: 250 gives two steps (200 ms), and 50 gives none. A stop during the delay ends the
    // run with nothing emitted.
    const int delay = m_delayEnumTime.load();
    if (delay >= 1 && delay <= 19999) {
        for (int i = 0; i < delay / 100; ++i) {
            if (m_stop.load())
                return;
            QThread::msleep(100);
        }
    }
    // The USB pass runs before the COM pass on the same map, so when a COM device yields an id
    // already present, its setting replaces the USB one.
    auto *found = new DSEnumDeviceSetting;
    usbPass(*found);
    comPass(*found);
    qCDebug(lcPortLib) << "ZDSerialPortDeviceEnum::run()...end... [Thread]:" << QThread::currentThreadId() << found->size();
    // The map is parked before the signal goes out, so a receiver can claim it as soon as it
    // arrives. A run cut short by stop still gets here and delivers what it found so far.
    deleteResult(m_unclaimed.exchange(found)); // a previous result nobody took: superseded
    emit deviceEnumEnd(found);
}

void ZDSerialPortDeviceEnum::usbPass(DSEnumDeviceSetting &found)
{
    std::vector<strucPortInfo> records(kMaxPorts);
    // A negative count makes the loop run zero times.
    const int count = ZDSerialPortAdaptor::enumUsbDevices(records.data(), kMaxPorts, 14, 14, 14, nullptr, 0, 14);
    for (int i = 0; i < qMin(count, kMaxPorts) && !m_stop.load(); ++i) {
        // A fresh connector per record, closed once queried; the unique_ptr frees it on every
        // continue.
        std::unique_ptr<ZDDeviceConnector> connector(new ZDDeviceConnector);
        if (!connector->openDevice(&records[size_t(i)], kUsbOpenMode, nullptr))
            continue;
        ZDDeviceInfoMap info;
        const bool identified = ZDQueryDeviceInfo(connector.get(), &info);
        connector->closeDevice();
        if (!identified)
            continue;
        info.insert(ZDDeviceInfoKey::DeviceType, QStringLiteral("USB Device"));
        auto *setting = new DSDeviceSetting;
        // The setting holds its own copy, since records is freed when the pass returns.
        setting->portInfo.reset(new strucPortInfo(records[size_t(i)]));
        setting->info = info;
        setting->devicePath = ZDPortRecords::pathText(records[size_t(i)]);
        const QString id = ZDDeviceInfo::makeDeviceId(info);
        // QHash/QMap insert overwrites without freeing, so an earlier setting under the same id is
        // deleted first; value() gives null when the id is absent, and deleting null does nothing.
        delete found.value(id, nullptr);
        found.insert(id, setting);
    }
}

void ZDSerialPortDeviceEnum::comPass(DSEnumDeviceSetting &found)
{
    // Refreshed on every pass and read by identifyCom; a COM number missing from it gets an empty
    // devicePath.
    m_comDevicePaths = zdComDevicePaths();
    std::vector<strucSerialSetting> ports(kMaxPorts);
    int count = ZDSerialPortAdaptor::enumSerialPorts(ports.data(), kMaxPorts);
    if (count <= 0)
        return;
    count = qMin(ZDSerialPortAdaptor::detectSerialSettings(ports.data(), qMin(count, kMaxPorts), 100), kMaxPorts);
    for (int i = 0; i < count && !m_stop.load(); ++i) {
        strucSerialSetting &port = ports[size_t(i)];
        if (port.baudRate == 0)
            continue;
        if (identifyCom(port, found))
            continue;
        if (port.portType != 0 && port.portType != 8)
            continue; // virtual ports get one attempt
        // Port types 0 and 8 get up to four more attempts: the detected data bits with parity 1,
        // then 2, then 7 data bits with parity 1, then 2. port is changed in place, and the first
        // identified attempt ends the list.
        const int detectedBits = port.dataBits;
        const struct { int dataBits; int parity; } retries[] = {{detectedBits, 1}, {detectedBits, 2}, {7, 1}, {7, 2}};
        for (const auto &retry : retries) {
            port.dataBits = uint8_t(retry.dataBits);
            port.parity = uint8_t(retry.parity);
            if (identifyCom(port, found))
                break;
        }
    }
}

bool ZDSerialPortDeviceEnum::identifyCom(const strucSerialSetting &settings, DSEnumDeviceSetting &found)
{
    std::unique_ptr<ZDDeviceConnector> connector(new ZDDeviceConnector);
    if (!connector->openDevice(&settings, nullptr))
        return false;
    ZDDeviceInfoMap info;
    const bool identified = ZDQueryDeviceInfo(connector.get(), &info);
    connector->closeDevice();
    if (!identified)
        return false;
    const QString com = QString::number(settings.comNumber);
    info.insert(ZDDeviceInfoKey::DeviceType, QStringLiteral("SerialPort Device"));
    info.insert(QStringLiteral("COM"), com);
    // The same split of port types 0 and 8 that comPass uses to decide on retries.
    info.insert(QStringLiteral("COM Type"),
                settings.portType == 0 || settings.portType == 8 ? QStringLiteral("0") : QStringLiteral("1"));
    auto *setting = new DSDeviceSetting;
    // This copy carries the data bits and parity of the attempt that succeeded.
    setting->serialSetting.reset(new strucSerialSetting(settings));
    setting->info = info;
    setting->devicePath = m_comDevicePaths.value(com);
    const QString id = ZDDeviceInfo::makeDeviceId(info);
    delete found.value(id, nullptr);
    found.insert(id, setting);
    return true;
}

} // namespace zdkit
