// Opening ports (COM ports by number, and the device records of zdds_open_usb) and the line
// settings of an open COM port.
#include "DataStream.h"

#include "ComPorts.h"
#include "DevicePathCore.h"
#include "IpcInternal.h"
#include "ModuleSettings.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstring>

using namespace zds;

namespace {

std::u16string comPath(unsigned comNumber)
{
    char text[32];
    // Formats "\\.\COM<n>" in ASCII and widens each byte to a char16_t, so comPath(3) gives
    // \\.\COM3, the same text that comNumberOfPath reads back as 3.
    std::snprintf(text, sizeof text, "\\\\.\\COM%u", comNumber);
    return std::u16string(text, text + std::strlen(text));
}

// "\\.\COM<n>" -> n; 0 for any other text.
unsigned comNumberOfPath(const std::u16string &path)
{
    static const char16_t prefix[] = u"\\\\.\\COM";
    const size_t prefixLength = 7;
    const size_t length = path.size();
    // Seven characters make up the prefix; a path of only the prefix has no digits and is refused.
    if (length <= prefixLength || path.compare(0, prefixLength, prefix) != 0)
        return 0;
    unsigned long value = 0;
    for (size_t i = prefixLength; i < length; ++i) {
        // The bound is checked before each multiplication, so the value cannot grow past about
        // 655359 and never overflows. "\\.\COM70000" reaches 70000 at its last digit and then
        // fails the final check, giving 0.
        if (path[i] < u'0' || path[i] > u'9' || value > 65535)
            return 0;
        value = value * 10 + unsigned(path[i] - u'0');
    }
    return value <= 65535 ? unsigned(value) : 0;
}

} // namespace

std::unique_lock<std::mutex> DataStream::beginOpen()
{
    // The lock goes back to the caller and stays held for the whole open. Clearing the signal here
    // means a close that finished before this open does not end it.
    std::unique_lock<std::mutex> opening(m_openLock);
    m_closeSignal.clear();
    return opening;
}

// The open's end when a close came meanwhile; the caller has put back what it took.
bool DataStream::closedDuringOpen(int *err, int code)
{
    *err = code;
    ZDS_LOG(2, "%s=%i %s", "error", code, "closed during the open");
    return false;
}

bool DataStream::commonOpenChecks(int *err)
{
    // The no-reader error is checked first, so it wins over already-open.
    if (!m_readerStarted) {
        *err = ZDDS_ERR_NO_READER;
        ZDS_LOG(2, "%s=%i", "error", *err);
        return false;
    }
    if (isOpen()) {
        *err = ZDDS_ERR_ALREADY_OPEN;
        ZDS_LOG(2, "%s=%i", "error", *err);
        return false;
    }
    return true;
}

// The common end of a successful open: the notification record, the port reader, the idle gap.
bool DataStream::finishOpen()
{
    createNotifyRecord();
    startPortReader();
    // Ports opened through here start with the fixed 20 ms gap. openCom skips finishOpen, so the
    // gap setupCom derived from the baud rate stays.
    m_defaultIdleGap = 20;
    ZDS_LOG(5, "%s=%x", "open succ", unsigned(m_fd.load()));
    return true;
}

// A failure after the port was obtained: the port is closed again and its registration removed.
void DataStream::openFailureTail(int *err, int code)
{
    *err = code;
    ZDS_LOG(2, "%s=%i", "error", *err);
    m_portKind = PortNone;
    ZDS_LOG(4, "%s=0x%08x", "close_file", unsigned(m_fd.load()));
    // portClose needs the port lock or a stopped reader; the reader is not started yet on these
    // paths, and the lock is taken anyway.
    std::lock_guard<std::recursive_mutex> guard(m_portLock);
    portClose();
}

bool DataStream::openCom(unsigned comNumber, int64_t baud, int dataBits, int stopBits, int parity, int flow, int *errOut)
{
    int local = 0;
    // A null err is allowed: the codes then go to a local.
    int *err = errOut ? errOut : &local;
    *err = 0;
    // Nothing here waits: a close that comes meanwhile ends the port once the open is done.
    const std::unique_lock<std::mutex> opening = beginOpen();
    if (!commonOpenChecks(err))
        return false;
    m_comNumber = comNumber;
    // The valid numbers are 1 to 65535, and a zero baud is refused before anything is opened.
    if (comNumber == 0 || comNumber > 65535 || baud == 0) {
        *err = ZDDS_ERR_ARGUMENT;
        ZDS_LOG(2, "%s=%i", "error", *err);
        return false;
    }
    m_portKind = PortNone;
    const std::u16string path = comPath(comNumber);
    const zdcom::TtyOpen opened = zdcom::openComPort(comNumber);
    if (opened.fd < 0) {
        *err = opened.error;
        ZDS_LOG(2, "COM%u %s=%i", comNumber, "error", *err);
        return false;
    }
    {
        // The descriptor, kind and number are published together, so a write or setupCom taking
        // the port lock sees them consistently.
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        m_fd = opened.fd;
        m_portKind = Com;
        m_comNumber = comNumber & 0xFFFF;
    }
    registerPath(path);
    createNotifyRecord();

    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        std::memset(&m_dcb, 0, sizeof m_dcb);
        // m_dcb becomes the base image that setupCom edits. Without this read, the settings would
        // be applied to a zeroed image.
        if (!zdcom::readImage(opened.fd, m_dcb)) {
            const int code = zdcom::openErrorCode(errno);
            ZDS_LOG(2, "%s %s", "GetCommState", "error");
            openFailureTail(err, code ? code : ZDDS_ERR_SYSTEM);
            return false;
        }
    }
    errno = 0;
    if (!setupCom(baud, dataBits, stopBits, parity, flow)) {
        // A setting refused before any system call has no system error: 1.
        const int code = zdcom::openErrorCode(errno);
        ZDS_LOG(2, "%s %s", "setup_com", "error");
        openFailureTail(err, code ? code : ZDDS_ERR_SYSTEM);
        return false;
    }
    // Only a COM port opened by number reads this setting; openDevice always turns it off.
    m_useCommEvents = readSetting("UseCommEvent", 0) != 0;
    zdcom::flushBoth(opened.fd);
    // The notification record was already made, so the port reader is started directly rather than
    // through finishOpen, keeping the baud-derived idle gap.
    startPortReader();
    ZDS_LOG(4, "COM%i %s=0x%08x", int(comNumber), "open succ", unsigned(opened.fd));
    return true;
}

bool DataStream::openDevice(const strucPortInfo &record, int reserved, int *errOut)
{
    int local = 0;
    int *err = errOut ? errOut : &local;
    *err = 0;
    std::unique_lock<std::mutex> opening = beginOpen();
    if (!commonOpenChecks(err))
        return false;
    m_comNumber = 0;
    m_reserved = reserved;
    m_portKind = PortNone;

    // The TcpClient, USB and Modbus helpers receive the held open lock so they can release it
    // during their waits. Each branch returns the helper's result as it is.
    if (record.portKind == TcpClient)
        return openTcp(record, opening, err);
    if (record.portKind == TcpServer)
        return openFilePort(record, err);
    const std::u16string path = zddsPackedText(record.path, sizeof record.path);
    if (record.portKind == DataPipe || record.portKind == HidPos || record.portKind == HidPosMi) {
        registerPath(path);
        return openUsbPort(record, path, opening, err);
    }
    if (record.portKind == ModbusMaster) {
        registerPath(path);
        return openModbus(record, path, opening, err);
    }
    // An unknown kind fails before any path is registered.
    if (record.portKind != Com) {
        *err = ZDDS_ERR_SYSTEM;
        ZDS_LOG(2, "%s=%i kind %u", "error", *err, unsigned(record.portKind));
        return false;
    }
    const unsigned comNumber = comNumberOfPath(path);
    registerPath(path);
    // Besides "\\.\COM<n>", the COM port interface path of a USB device's tty names its port.
    const std::string node = comNumber ? std::string() : devpath::core::nodeForDevicePath(utf8(path));
    // A path not of the "\\.\COM<n>" form is mapped to a tty node. When neither form applies, a
    // failed TtyOpen with fd -1 is reported without any system call.
    const zdcom::TtyOpen opened = comNumber        ? zdcom::openComPort(comNumber)
                                  : !node.empty() ? zdcom::openTtyDevice(node)
                                                  : zdcom::TtyOpen{-1, 2, ENOENT};
    if (opened.fd < 0) {
        *err = opened.error;
        ZDS_LOG(2, "%s=%i %s", "error", *err, utf8(path).c_str());
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        m_fd = opened.fd;
        m_portRecord = record;
        m_portKind = Com;
        // The line is not reconfigured: the device keeps its current settings, read here as the
        // base for later setupCom or setDcb calls. The result of the read is not checked.
        zdcom::readImage(opened.fd, m_dcb);
    }
    m_useCommEvents = false;
    return finishOpen();
}

bool DataStream::setupCom(int64_t baud, int dataBits, int stopBits, int parity, int flow)
{
    std::lock_guard<std::recursive_mutex> guard(m_portLock);
    const int fd = m_fd.load();
    if (fd < 0 || portKind() != Com || baud == 0)
        return false;
    zdcom::LineSettings settings;
    // The baud 0xFFFFFFFF is passed to applyLine as -1. It then also skips the idle-gap update
    // below.
    settings.baud = baud == 0xFFFFFFFFll ? -1 : baud;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    settings.parity = parity;
    settings.flow = flow;
    // The edit works on a copy, so a refused or failed setting leaves m_dcb as it was.
    zdcom::TtyImage image = m_dcb;
    if (!zdcom::applyLine(image, settings)) {
        ZDS_LOG(2, "%s: baurate=%lld databits=%d stopbits=%d parity=%d flow=%d refused", "setup_com",
                (long long)baud, dataBits, stopBits, parity, flow);
        return false;
    }
    if (!zdcom::writeImage(fd, image)) {
        ZDS_LOG_ERR(2, "SetCommState");
        return false;
    }
    // The driver may adjust what it was given (a pty keeps 8 data bits): keep what it holds.
    if (!zdcom::readImage(fd, m_dcb))
        m_dcb = image;
    zdcom::assertModemLines(fd);
    // The gap is 154000 / baud + 20 ms in integer division: 9600 gives 16 + 20 = 36 ms, and 115200
    // gives 1 + 20 = 21 ms.
    if (settings.baud > 0)
        m_defaultIdleGap = int(154000 / settings.baud + 20);
    return true;
}

bool DataStream::changeSerialSettings(const strucSerialSetting &setting)
{
    // A COM port opened from a device record has number 0, so only a setting naming 0 matches it.
    if (!isOpen() || portKind() != Com || setting.comNumber != comNumber())
        return false;
    return setupCom(setting.baudRate, setting.dataBits, setting.stopBits, setting.parity, setting.flowControl);
}

bool DataStream::setDcb(const zdcom::TtyImage &image)
{
    std::lock_guard<std::recursive_mutex> guard(m_portLock);
    const int fd = m_fd.load();
    if (fd < 0 || portKind() != Com)
        return false;
    if (zdcom::sameImage(image, m_dcb))
        return true;
    // Unlike setupCom, the image is stored as given, without rereading what the driver kept, and
    // only after the write succeeds.
    if (!zdcom::writeImage(fd, image))
        return false;
    m_dcb = image;
    return true;
}

zdcom::TtyImage DataStream::dcb() const
{
    std::lock_guard<std::recursive_mutex> guard(const_cast<std::recursive_mutex &>(m_portLock));
    return m_dcb;
}

// A TcpServer record names a file: its path, as UTF-8, is opened as it is and read by the
// generic reader.
bool DataStream::openFilePort(const strucPortInfo &record, int *err)
{
    const std::u16string path = zddsPackedText(record.path, sizeof record.path);
    registerPath(path);
    // The file is opened as it is, with no line setup. It is non-blocking, so its writes go
    // through writeFile's poll loop with the 1000 ms chunk limit for kinds other than COM and
    // TcpClient.
    const int fd = ::open(utf8(path).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *err = zdcom::openErrorCode(errno);
        ZDS_LOG(2, "%s=%i %s", "error", *err, utf8(path).c_str());
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        m_fd = fd;
        m_portRecord = record;
        m_portKind = TcpServer;
    }
    return finishOpen();
}


