// The USB ports of zdds_open_usb: bulk devices (DataPipe) and HID point-of-sale devices (HidPos,
// HidPosMi), found from their device path through the device node that serves it, their reader
// and their writes.
#include "DataStream.h"

#include "ComPorts.h"
#include "DevicePathCore.h"
#include "HidPosReport.h"
#include "IpcInternal.h"
#include "ModuleSettings.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace zds;

namespace {

constexpr int kFeatureAnswerMs = 1000;
constexpr const char *kFeatureAnswerVariable = "ZD_FEATURE_WAIT_MS";
constexpr int kBulkReadSliceMs = 100;     // a libusb read looks at the stop flag this often
constexpr int kReportWriteMs = 1000;
const uint8_t kFeatureEnable[2] = {0xFE, 1};
const uint8_t kFeatureDisable[2] = {0xFE, 0};

// The interface number of "&mi_II" in a device path, -1 without one.
int interfaceOfPath(const std::string &path)
{
    std::string lower = path;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("&mi_");
    if (at == std::string::npos || at + 6 > lower.size())
        return -1;
    char *end = nullptr;
    const std::string digits = lower.substr(at + 4, 2);
    const long value = std::strtol(digits.c_str(), &end, 16);
    return end && *end == '\0' ? int(value) : -1;
}

void drain(int fd)
{
    uint64_t value;
    (void)!::read(fd, &value, sizeof value);
}

} // namespace

bool DataStream::openUsbPort(const strucPortInfo &record, const std::u16string &path,
                             std::unique_lock<std::mutex> &opening, int *err)
{
    const PortKind kind = PortKind(record.portKind);
    const std::string text = utf8(path);
    const std::string node = devpath::core::nodeForDevicePath(text);
    std::unique_ptr<zdhid::HidDevice> hid;
    std::unique_ptr<zdusb::BulkDevice> bulk;
    int sysError = ENOENT;
    if (!node.empty()) {
        if (kind == DataPipe)
            bulk = zdusb::BulkDevice::open(node, interfaceOfPath(text), &sysError);
        else
            hid = zdhid::HidDevice::open(node, &sysError);
    }
    if (!hid && !bulk) {
        const int code = zdcom::openErrorCode(sysError);
        *err = code ? code : ZDDS_ERR_SYSTEM;
        ZDS_LOG(2, "%s=%i %s", "error", *err, text.c_str());
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        m_fd = hid ? hid->fd() : bulk->fd();
        m_hid = std::move(hid);
        m_bulk = std::move(bulk);
        m_featureSent = false;
        m_portRecord = record;
        m_portKind = kind;
    }
    if (kind == HidPosMi) {
        // A close meanwhile ends the wait for the device's answer and the pause after it; the
        // port then goes as after a refused feature (the disable only when the enable was taken).
        bool accepted = false;
        const bool open = waitUnlessClosed(opening, [&] {
            accepted = m_hid->setFeature(kFeatureEnable, sizeof kFeatureEnable,
                                         waitLimitMs(kFeatureAnswerVariable, kFeatureAnswerMs), m_closeSignal.fd());
            if (accepted)
                m_closeSignal.sleepFor(50);
        });
        m_featureSent = accepted;
        if (!open || !accepted) {
            if (open)
                ZDS_LOG(2, "%s %s", "HidD_SetFeature", "refused");
            openFailureTail(err, open ? ZDDS_ERR_HID_FEATURE : ZDDS_ERR_CLOSED);
            return false;
        }
    }
    return finishOpen();
}

// Caller holds the port lock, or no reader runs. A HidPosMi device hears the disable report.
void DataStream::closeUsbPort()
{
    if (m_hid && m_featureSent
        && !m_hid->setFeature(kFeatureDisable, sizeof kFeatureDisable,
                              waitLimitMs(kFeatureAnswerVariable, kFeatureAnswerMs)))
        ZDS_LOG(4, "%s %s", "HidD_SetFeature(disable)", "error");
    m_featureSent = false;
    m_hid.reset();
    m_bulk.reset();
}

void DataStream::deliver(const uint8_t *data, uint32_t count, const char *who)
{
    ZDS_LOG(6, "recv:%u", count);
    m_buffer.put(data, count);
    callData(data, count, who);
}

// The generic reader of bulk and HID ports. Report mode (HID) checks every 64-byte report;
// stream mode (bulk) takes what arrives. A device that goes away ends the reader, which closes
// the port; only a zero-length bulk transfer is read again.
void DataStream::runUsbReader()
{
    const char *name = "DataStream::thead_read";
    ZDS_LOG(5, "Running read thread");
    zdhid::HidDevice *hid = m_hid.get();
    zdusb::BulkDevice *bulk = m_bulk.get();
    const int pollFd = hid ? hid->fd() : bulk ? bulk->pollFd() : -1;
    const unsigned mode = unsigned(portKind());
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[65536]);
    bool statusSent = false;
    while (hid || bulk) {
        if (!statusSent)
            statusSent = callStatus(2, name);
        if (pollFd < 0) {
            // libusb: short transfers, with a look at the stop flag between them.
            drain(m_wakeFd);
            if (stopRequested()) {
                ZDS_LOG(5, "ExitThreadEvent: Prepare to stop read_thread. CancelIo.");
                break;
            }
        } else if (!(hid && hid->hasPending())) {
            short revents = 0;
            if (!waitForInput(pollFd, infiniteWait(), &revents))
                break;
            if (!revents)
                continue;
        }
        if (hid) {
            // Room beyond 64 bytes, so that a longer report shows its length and is refused.
            const ssize_t n = hid->readReport(chunk.get(), 4096);
            if (n < 0 && errno == EAGAIN)
                continue;
            if (n < 0) {
                ZDS_LOG_ERR(2, "ReadFile");
                break;
            }
            if (n == 0) {
                ZDS_LOG(2, "ReadError: mode:%u get zero bytes.", mode);
                break;
            }
            const uint8_t *report = chunk.get();
            const int length = hidpos::inputDataLength(report, size_t(n));
            if (length < 0) {
                ZDS_LOG(2, "ReadError: hid-pos: read:%u/%u, report: id:%u len:%u extra:%u", unsigned(n), 64u,
                        unsigned(report[0]), n > 1 ? unsigned(report[1]) : 0u, n > 63 ? unsigned(report[63]) : 0u);
                break;
            }
            if (length == 0) {
                ZDS_LOG(2, "ReadError: hid-pos: read:%u/%u, report: id:%u  get zero bytes.", unsigned(n), 64u,
                        unsigned(report[0]));
                continue;
            }
            deliver(report + 2, uint32_t(length), name);
            continue;
        }
        const zdusb::ReadResult result = bulk->read(chunk.get(), 65536, kBulkReadSliceMs);
        if (result.status == zdusb::ReadResult::Data) {
            deliver(chunk.get(), uint32_t(result.bytes), name);
        } else if (result.status == zdusb::ReadResult::ZeroLength) {
            ZDS_LOG(2, "ReadError: mode:%u get zero bytes.", mode);
        } else if (result.status == zdusb::ReadResult::Gone) {
            ZDS_LOG(2, "ReadError: mode:%u device closed.", mode);
            break;
        } else if (result.status == zdusb::ReadResult::Failed) {
            errno = result.sysError;
            ZDS_LOG_ERR(2, "ReadFile");
            break;
        }
    }
    callStatus(1, name);
    ZDS_LOG(5, "Ensure hfile is not used by others");
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        ZDS_LOG(4, "%s=0x%08x", "Close", unsigned(m_fd.load()));
        portClose();
    }
    ZDS_LOG(4, "%s stoped. ", name);
}

// Caller holds the port lock.
bool DataStream::writeUsb(const uint8_t *data, uint32_t size)
{
    if (m_hid) {
        for (const hidpos::Report &report : hidpos::outputReports(data, size)) {
            if (!m_hid->writeReport(report.data(), report.size(), kReportWriteMs, m_stopFd)) {
                ZDS_LOG(2, "WriteFileError: succ:%u writebytes:%u/%u", 0u, 0u, unsigned(report.size()));
                return false;
            }
        }
        return true;
    }
    if (!m_bulk)
        return false;
    // 64 KiB chunks of at most 1000 ms each.
    for (uint32_t done = 0; done < size;) {
        const uint32_t chunk = std::min<uint32_t>(65536, size - done);
        if (!m_bulk->write(data + done, chunk, 1000, m_stopFd)) {
            ZDS_LOG(2, "WriteFileError: succ:%u writebytes:%u/%u", 0u, done, size);
            return false;
        }
        done += chunk;
    }
    return true;
}
