// The Modbus master port: a Modbus TCP slave named by the record (IPv4 text as path, TCP port,
// unit id in the reserved byte) through libmodbus. The connection is made here, so that a close
// ends its connect at once, and handed to the libmodbus context. Requests go out with libmodbus;
// what the slave sends is framed here by its MBAP header, on the context's socket polled with the
// stop eventfd, so a close ends an idle read at once.
#include "DataStream.h"

#include "IpcInternal.h"
#include "ModbusFrame.h"
#include "ModuleSettings.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zds;

namespace {

constexpr int kResponseSeconds = 5;
constexpr int kMessageRestMs = 5000;          // the rest of a started message must come within this
constexpr uint16_t kDefaultPort = 502;

} // namespace

struct DataStream::ModbusPort
{
    modbus_t *context = nullptr;
    ~ModbusPort()
    {
        if (context) {
            modbus_close(context);
            modbus_free(context);
        }
    }
};

void DataStream::ModbusPortDeleter::operator()(ModbusPort *port) const { delete port; }

bool DataStream::openModbus(const strucPortInfo &record, const std::u16string &path,
                            std::unique_lock<std::mutex> &opening, int *err)
{
    // Only Modbus TCP: a function-66 reply carries no length, so nothing could frame it on a line.
    const std::string host = utf8(path);
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) != 1) {
        *err = ZDDS_ERR_SYSTEM;
        ZDS_LOG(2, "%s=%i %s", "error", *err, host.c_str());
        return false;
    }
    const int port = record.tcpPort ? record.tcpPort : kDefaultPort;
    std::unique_ptr<ModbusPort, ModbusPortDeleter> modbus(new ModbusPort);
    modbus->context = modbus_new_tcp(host.c_str(), port);
    if (!modbus->context || modbus_set_slave(modbus->context, record.reserved) != 0) {
        *err = ZDDS_ERR_SYSTEM;
        ZDS_LOG(2, "%s %s", "modbus", modbus_strerror(errno));
        return false;
    }
    modbus_set_response_timeout(modbus->context, kResponseSeconds, 0);
    int fd = -1;
    std::string why;
    if (!waitUnlessClosed(opening, [&] { fd = connectDescriptor(host, uint16_t(port), &m_closeSignal, &why); })) {
        if (fd >= 0)
            ::close(fd);
        return closedDuringOpen(err, ZDDS_ERR_CLOSED);
    }
    if (fd < 0) {
        *err = ZDDS_ERR_SYSTEM;
        ZDS_LOG(2, "%s %s", "modbus_connect", why.c_str());
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // libmodbus writes on a blocking socket: a slave that reads nothing must not hold a write.
    const timeval sendLimit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    modbus_set_socket(modbus->context, fd);     // closed with the context
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        m_modbus = std::move(modbus);
        m_fd = fd;
        m_portRecord = record;
        m_portKind = ModbusMaster;
    }
    return finishOpen();
}

// Every message the slave sends (MBAP header, unit id, function, data), exceptions included,
// goes to the buffer and the data callback. A closed socket or a bad header ends the reader;
// the port stays open until zdds_close.
void DataStream::runModbusReader()
{
    const char *name = "DataStream::thead_read_modbus_master";
    ZDS_LOG(5, "Running read thread");
    const int fd = m_fd.load();
    modbus::MessageFramer framer;
    auto restDeadline = std::chrono::steady_clock::now();
    bool statusSent = false;
    while (fd >= 0) {
        if (!statusSent)
            statusSent = callStatus(2, name);
        int timeout = infiniteWait();
        if (framer.started()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(restDeadline
                                                                                   - std::chrono::steady_clock::now());
            timeout = int(std::max<long long>(0, left.count()));
        }
        short revents = 0;
        if (!waitForInput(fd, timeout, &revents)) {
            if (framer.started())
                ZDS_LOG(2, "ReadError: failed to read. current read bytes:%u", unsigned(framer.buffered()));
            break;
        }
        if (!revents)
            continue;
        const ssize_t n = ::recv(fd, framer.space(), framer.wanted(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            ZDS_LOG(2, "ReadError: failed to read. current read bytes:%u", unsigned(-1));
            break;
        }
        ZDS_LOG(6, "ReadFile Check Result");
        if (!framer.started())
            restDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMessageRestMs);
        const modbus::MessageFramer::Result result = framer.took(size_t(n));
        if (result == modbus::MessageFramer::Bad) {
            const uint8_t *h = framer.message();
            ZDS_LOG(2, "ReadError: bad MBAP header %02x%02x %02x%02x", h[2], h[3], h[4], h[5]);
            break;
        }
        if (result == modbus::MessageFramer::More)
            continue;
        if (framer.message()[7] & 0x80)
            ZDS_LOG(2, "modbus exception: function 0x%02x code %u", unsigned(framer.message()[7]),
                    framer.size() > 8 ? unsigned(framer.message()[8]) : 0u);
        deliver(framer.message(), uint32_t(framer.size()), name);
        framer.next();
    }
    callStatus(1, name);
    ZDS_LOG(4, "%s stoped. ", name);
}

// Caller holds the port lock. libmodbus reports the length it sent with its framing: any
// result of 0 or more is success.
bool DataStream::writeModbus(const uint8_t *data, uint32_t count)
{
    if (!m_modbus)
        return false;
    for (const std::vector<uint8_t> &request : modbus::splitRequests(m_portRecord.reserved, data, count)) {
        if (modbus_send_raw_request(m_modbus->context, request.data(), int(request.size())) < 0) {
            ZDS_LOG(2, "%s %s", "modbus_send_raw_request", modbus_strerror(errno));
            return false;
        }
    }
    return true;
}

void DataStream::closeModbus()
{
    std::unique_ptr<ModbusPort, ModbusPortDeleter> modbus;
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        if (!m_modbus)
            return;
        modbus = std::move(m_modbus);
        m_fd = -1;
        unregisterPath();
    }
    std::lock_guard<std::mutex> guard(m_notifyGuard);
    m_notify.reset();
}
