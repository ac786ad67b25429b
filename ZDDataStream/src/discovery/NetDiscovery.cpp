/*
 * Runs UDP broadcast discovery of network devices behind the exported C functions. Registering
 * starts notifyLoop, which binds an answer socket, opens a broadcast socket per usable IPv4
 * address and sends searches periodically or on request. It passes every datagram it receives to a
 * worker thread started on first use, and the worker parses it and either updates the device list
 * or posts a settings result for zdds_SendNetSettings. All state sits in one never-destroyed
 * Module under its mutexes, and a wake eventfd breaks notifyLoop's poll. Unregistering, or exit
 * for a program that never did, stops the discovery thread before the worker; unregistering also
 * copies the entries into ownList.
 */
#include "NetDiscovery.h"

#include "DiscoveryMessage.h"
#include "ModuleSettings.h"
#include "ZDDataStream.h"
#include "ZDNetDeviceList.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <wx/listimpl.cpp>
// Emits NetDeviceList's out-of-line members; wxWidgets requires listimpl.cpp to be included just
// before this.
WX_DEFINE_LIST(NetDeviceList);

// Failures of the module are logged under this source name.
#define UPNP_LOG(level, ...) ::logout_line((level), "UPnP", __LINE__, __VA_ARGS__)

namespace zds {
namespace {

using Clock = std::chrono::steady_clock;

// How long exit waits for the threads of a registration the program did not end: they wake at
// once, so this bounds only a thread held up elsewhere (a slow name lookup during an adapter
// refresh).
constexpr int kExitStopMs = 2000;

// ZD_SYSFS_ROOT replaces "/sys" when set and non-empty. Trailing slashes are trimmed but a lone
// "/" is kept, so "/tmp/sys//" becomes "/tmp/sys".
std::string sysfsRoot()
{
    const char *root = std::getenv("ZD_SYSFS_ROOT");
    std::string text = root && *root ? root : "/sys";
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Gives the fallback when the file cannot be opened or does not start with an integer.
int readIntFile(const std::string &path, int fallback)
{
    FILE *f = std::fopen(path.c_str(), "re");
    if (!f)
        return fallback;
    int value = fallback;
    if (std::fscanf(f, "%d", &value) != 1)
        value = fallback;
    std::fclose(f);
    return value;
}

bool exists(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Ethernet, a 6-byte address, not wireless, and a real device (a bridge or bond is virtual but
// carries the host's own network).
bool usableInterface(const std::string &name)
{
    // An interface whose sysfs entry resolves under devices/virtual is kept only as a bridge or
    // bond. If realpath fails, the interface is kept.
    const std::string dir = sysfsRoot() + "/class/net/" + name;
    if (readIntFile(dir + "/type", -1) != 1 || readIntFile(dir + "/addr_len", -1) != 6 || exists(dir + "/wireless"))
        return false;
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved)) {
        const std::string virt = sysfsRoot() + "/devices/virtual/";
        if (std::string(resolved).compare(0, virt.size(), virt) == 0)
            return exists(dir + "/bridge") || exists(dir + "/bonding");
    }
    return true;
}

// Comma-separated names with empty pieces dropped, so "eth0,,br0" gives eth0 and br0. A set but
// empty variable gives no names, and usableAddresses then finds nothing.
std::vector<std::string> adapterFilter()
{
    std::vector<std::string> names;
    const char *list = std::getenv("ZD_NET_ADAPTERS");
    if (!list)
        return names;
    std::stringstream text(list);
    std::string name;
    while (std::getline(text, name, ','))
        if (!name.empty())
            names.push_back(name);
    return names;
}

// A fallback used only when no adapter yields an address. It resolves the host's own name to IPv4
// addresses without duplicates, and the zeroed buffer with size - 1 keeps the name terminated.
std::vector<std::string> hostNameAddresses()
{
    std::vector<std::string> out;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return out;
    struct addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0)
        return out;
    for (struct addrinfo *a = result; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr, text, sizeof text);
        if (std::find(out.begin(), out.end(), text) == out.end())
            out.push_back(text);
    }
    freeaddrinfo(result);
    return out;
}

// present is the mark that refreshSockets uses to decide which sockets to close.
struct AdapterSocket
{
    int fd = -1;
    std::string address;
    bool present = false;
};

// Brings `sockets` in line with the usable addresses: keeps those still there, opens new ones
// (bound to the address, port 0, broadcast on), closes the rest.
void refreshSockets(std::vector<AdapterSocket> &sockets)
{
    for (AdapterSocket &s : sockets)
        s.present = false;
    for (const std::string &address : usableAddresses()) {
        auto it = std::find_if(sockets.begin(), sockets.end(),
                               [&](const AdapterSocket &s) { return s.address == address; });
        if (it != sockets.end()) {
            it->present = true;
            continue;
        }
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            UPNP_LOG(3, "+++++++++++++++++++++++ NotifyThreadProc socket error！ ");
            continue;
        }
        struct sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        const int on = 1;
        if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            UPNP_LOG(3, "++++++++++++ bind <= 0++++++ error %ld ++++++", static_cast<long>(errno));
            ::close(fd);
        } else if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            UPNP_LOG(3, "+++++++++++++++++++++++ NotifyThreadProc setsockopt error！ ");
            ::close(fd);
        } else {
            sockets.push_back({fd, address, true});
        }
    }
    for (auto it = sockets.begin(); it != sockets.end();) {
        if (it->present) {
            ++it;
        } else {
            ::close(it->fd);
            it = sockets.erase(it);
        }
    }
}

void closeSockets(std::vector<AdapterSocket> &sockets)
{
    for (AdapterSocket &s : sockets)
        ::close(s.fd);
    sockets.clear();
}

void sendToAll(const std::vector<AdapterSocket> &sockets, const std::vector<uint8_t> &datagram, bool logEach)
{
    struct sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscoveryPort);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    for (const AdapterSocket &s : sockets) {
        if (logEach)
            UPNP_LOG(5, "============ Send =========  %s", s.address.c_str());
        if (sendto(s.fd, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to),
                   sizeof to) < 0)
            UPNP_LOG(3, "sendto %s failed: errno %d", s.address.c_str(), errno);
    }
}

// The module's state, process-wide.
struct Module
{
    std::mutex mutex;                 // everything below except the threads themselves
    NetDeviceList ownList;
    NetDeviceList *list = nullptr;    // the registered list, null while unregistered
    bool registered = false;
    // endAtExit acts only when the current pid equals this, so a forked child does nothing.
    pid_t owner = 0;                  // the process that registered (a forked child has no threads)
    std::thread notifyThread;
    std::thread worker;
    int wakeFd = -1;
    // Read by notifyLoop at the top of each pass without taking the mutex.
    std::atomic<bool> stop{false};
    // sendNow and refresh are one-shot requests that notifyLoop clears when it acts on them. A
    // periodMs of 0 or less turns off periodic searches.
    bool sendNow = false;
    bool refresh = false;
    int periodMs = 0;
    // A pending request is sent before any search on the same pass.
    std::vector<uint8_t> pending;
    bool hasPending = false;
    // Becomes the port actually bound, which goes into the search payload so devices reply to it.
    int answerPort = kAnswerPort;

    // The settings result and its "event".
    std::condition_variable resultSignal;
    bool resultReady = false;
    int result = 0;
    std::u16string resultSerial, resultMac;

    // The received messages for the worker.
    std::mutex messageMutex;
    std::condition_variable messageSignal;
    std::deque<std::vector<uint8_t>> messages;
    bool workerStop = false;

    // Which threads still run, for a stop with a time limit (at exit).
    std::mutex runningMutex;
    std::condition_variable runningSignal;
    bool notifyRunning = false;       // guarded by runningMutex
    bool workerRunning = false;       // guarded by runningMutex

    // The list deletes its entries when they are removed or when it is destroyed.
    Module() { ownList.DeleteContents(true); }

    // Adds 1 to the eventfd counter; notifyLoop reads it back to zero. Without a descriptor this
    // does nothing.
    void wake()
    {
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            (void)!::write(wakeFd, &one, sizeof one);
        }
    }
};

Module &module()
{
    // Never destroyed: at exit the threads of a registration the program did not end are stopped
    // first (endAtExit), and one that outlives that stop's time limit still finds its state.
    static Module *const m = new Module;
    return *m;
}

// Marks a thread of the module ended as its function returns.
class RunningFlag
{
public:
    // Clearing the flag under runningMutex and notifying lets endThread's timed wait see the
    // thread finish. The starters set the flag before creating the thread, so a stop that races a
    // start still sees it running.
    RunningFlag(Module &m, bool Module::*flag) : m_module(m), m_flag(flag) {}
    ~RunningFlag()
    {
        std::lock_guard<std::mutex> lock(m_module.runningMutex);
        m_module.*m_flag = false;
        m_module.runningSignal.notify_all();
    }

private:
    Module &m_module;
    bool Module::*m_flag;
};

// Enters a parsed device record into the list: same MAC and serial overwrite, others append.
void updateList(Module &m, const NetDeviceEntry &record)
{
    if (zddsPackedText(record.ipAddress, sizeof record.ipAddress).empty())
        return;
    const std::string name = toUtf8(zddsPackedText(record.productName, sizeof record.productName));
    const std::string serial = toUtf8(zddsPackedText(record.serialNumber, sizeof record.serialNumber));
    const std::string ip = toUtf8(zddsPackedText(record.ipAddress, sizeof record.ipAddress));
    const std::string mac = toUtf8(zddsPackedText(record.macAddress, sizeof record.macAddress));
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.list)
        return;
    for (NetDeviceList::compatibility_iterator node = m.list->GetFirst(); node; node = node->GetNext()) {
        NetDeviceEntry *entry = node->GetData();
        if (std::memcmp(entry->macAddress, record.macAddress, sizeof record.macAddress) != 0
            || std::memcmp(entry->serialNumber, record.serialNumber, sizeof record.serialNumber) != 0)
            continue;
        if (std::memcmp(entry, &record, sizeof record) != 0) {
            *entry = record;
            UPNP_LOG(5, "Update: Name=%s SN=%s Ip=%s Port=%i Mac=%s", name.c_str(), serial.c_str(), ip.c_str(),
                     record.tcpPort, mac.c_str());
        }
        return;
    }
    m.list->Append(new NetDeviceEntry(record));
    UPNP_LOG(5, "New: Name=%s SN=%s Ip=%s Port=%i Mac=%s", name.c_str(), serial.c_str(), ip.c_str(), record.tcpPort,
             mac.c_str());
}

// A missing result key reads as 1. Serial and MAC are replaced only for group and alias replies,
// so a settings reply leaves the earlier ones in place.
void setResult(Module &m, const DiscoveryMessage &message, const char *resultKey, bool keepIdentity)
{
    std::lock_guard<std::mutex> lock(m.mutex);
    m.result = message.intValue(resultKey, 1);
    if (keepIdentity) {
        const std::u16string *serial = message.find("Serial Number");
        const std::u16string *mac = message.find("MAC Address");
        m.resultSerial = serial ? *serial : std::u16string();
        m.resultMac = mac ? *mac : std::u16string();
    }
    m.resultReady = true;
    m.resultSignal.notify_all();
}

void handleDatagram(Module &m, const std::vector<uint8_t> &datagram)
{
    DiscoveryMessage message;
    if (!parseDiscoveryDatagram(datagram.data(), datagram.size(), message)) {
        UPNP_LOG(3, "malformed datagram of %zu bytes dropped", datagram.size());
        return;
    }
    // Replies with no items leave the list alone, and unknown commands are dropped.
    switch (message.command) {
    case CmdSearchReply:
        if (!message.items.empty())
            updateList(m, entryFromSearchReply(message));
        break;
    case CmdBaseReply:
        if (!message.items.empty())
            updateList(m, entryFromBaseReply(message));
        break;
    case CmdNetSettingsReply:
        setResult(m, message, "Setting Result", false);
        break;
    case CmdGroupReply:
        setResult(m, message, "Ret", true);
        break;
    case CmdAliasReply:
        setResult(m, message, "Setting Result", true);
        break;
    default:
        break;
    }
}

void workerLoop(Module &m)
{
    const RunningFlag running(m, &Module::workerRunning);
    for (;;) {
        std::vector<uint8_t> datagram;
        {
            std::unique_lock<std::mutex> lock(m.messageMutex);
            // workerStop is tested first, so a stop discards datagrams still queued.
            m.messageSignal.wait(lock, [&] { return m.workerStop || !m.messages.empty(); });
            if (m.workerStop)
                return;
            datagram = std::move(m.messages.front());
            m.messages.pop_front();
        }
        handleDatagram(m, datagram);
    }
}

// Datagrams of 10 bytes or less are dropped, and parsing would reject them anyway. Only the
// discovery thread reaches this, through drain, so the lazy start of the worker is not raced.
void queueDatagram(Module &m, const uint8_t *data, size_t size)
{
    if (size <= 10)
        return;
    if (!m.worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m.runningMutex);
            m.workerRunning = true;
        }
        m.worker = std::thread(workerLoop, std::ref(m));
    }
    std::lock_guard<std::mutex> lock(m.messageMutex);
    m.messages.emplace_back(data, data + size);
    m.messageSignal.notify_one();
}

// Reads every datagram waiting on a non-blocking socket.
void drain(Module &m, int fd)
{
    uint8_t buffer[2048];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0)
            return;
        queueDatagram(m, buffer, static_cast<size_t>(n));
    }
}

int openAnswerSocket(Module &m)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Tries the base port and then 29 more at steps of 2, up to +58. If 36511 is taken and 36513
    // is free, answerPort becomes 36513.
    for (int offset = 0; offset <= 58; offset += 2) {
        struct sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(m.answerPort + offset));
        if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0) {
            m.answerPort += offset;
            return fd;
        }
    }
    UPNP_LOG(3, "++++++++++++ bind <= 0++++++ error %ld ++++++", static_cast<long>(errno));
    ::close(fd);
    return -1;
}

// Without an answer socket or any usable address the thread ends at once, while the registration
// stays in place.
void notifyLoop(Module &m)
{
    const RunningFlag running(m, &Module::notifyRunning);
    const int answer = openAnswerSocket(m);
    if (answer < 0)
        return;
    std::vector<AdapterSocket> sockets;
    refreshSockets(sockets);
    if (sockets.empty()) {
        UPNP_LOG(3, "Found not Ip");
        ::close(answer);
        return;
    }
    for (const AdapterSocket &s : sockets)
        UPNP_LOG(5, "Ip=%s", s.address.c_str());
    const std::vector<uint8_t> search =
        buildDiscoveryDatagram(CmdSearch, "Answer Port=" + std::to_string(m.answerPort) + ";");
    Clock::time_point lastSend = Clock::now();
    std::vector<struct pollfd> fds;
    while (!m.stop.load()) {
        std::vector<uint8_t> request;
        bool searchNow = false;
        bool refreshNow = false;
        int period = 0;
        {
            std::lock_guard<std::mutex> lock(m.mutex);
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastSend);
            // A pending request wins over a search on the same pass, and its send also moves
            // lastSend, which delays the next periodic search.
            if (m.hasPending) {
                request.swap(m.pending);
                m.hasPending = false;
            } else if ((m.periodMs > 0 && elapsed.count() >= m.periodMs) || m.sendNow || m.refresh) {
                searchNow = true;
                refreshNow = m.refresh;
                m.refresh = false;
                m.sendNow = false;
            }
            period = m.periodMs;
        }
        if (!request.empty()) {
            sendToAll(sockets, request, true);
            lastSend = Clock::now();
        } else if (searchNow) {
            if (refreshNow)
                refreshSockets(sockets);
            sendToAll(sockets, search, false);
            lastSend = Clock::now();
            UPNP_LOG(5, "UPnP Send Time=%i", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 lastSend.time_since_epoch()).count()));
        }
        // Sleep until a datagram, a wake request or the next periodic search.
        int timeout = -1;
        // The extra millisecond makes poll wake after the search is due, not just before it. With
        // a period of 1000 and 400 ms since the last send, the timeout is 601.
        if (period > 0) {
            const auto due = lastSend + std::chrono::milliseconds(period);
            timeout = static_cast<int>(std::max<int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count() + 1));
        }
        // Rebuilt every pass because a refresh can change the adapter sockets. Index 0 is the wake
        // descriptor, 1 the answer socket and 2 onward the adapters.
        fds.clear();
        fds.push_back({m.wakeFd, POLLIN, 0});
        fds.push_back({answer, POLLIN, 0});
        for (const AdapterSocket &s : sockets)
            fds.push_back({s.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        // Reading resets the counter so the next poll sleeps again.
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            (void)!::read(m.wakeFd, &count, sizeof count);
        }
        // Datagrams arriving on a broadcast socket's own port are read as well as those on the
        // answer port.
        for (size_t i = 2; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                drain(m, fds[i].fd);
        if (fds[1].revents & POLLIN)
            drain(m, answer);
    }
    closeSockets(sockets);
    ::close(answer);
}

// Ends a thread of the module: joins it once it has ended, waiting without a limit when `deadline`
// is null. One still running at the deadline is detached and left to the process's end. True when
// the thread is gone.
bool endThread(Module &m, std::thread &thread, bool Module::*running, const Clock::time_point *deadline)
{
    // A thread that has already been joined or detached counts as gone. With a deadline, the join
    // happens only after the running flag has cleared, so join cannot block past the limit.
    if (!thread.joinable())
        return true;
    if (deadline) {
        std::unique_lock<std::mutex> lock(m.runningMutex);
        if (!m.runningSignal.wait_until(lock, *deadline, [&] { return !(m.*running); })) {
            lock.unlock();
            thread.detach();
            return false;
        }
    }
    thread.join();
    return true;
}

// Stops the registration's threads: the discovery thread first (it starts the worker), then the
// worker. Without a deadline each is waited for as long as it takes.
void stopThreads(Module &m, const Clock::time_point *deadline)
{
    // The wake interrupts notifyLoop's poll so it sees stop at the top of its next pass. Without a
    // deadline both threads are joined and the wake descriptor is always closed.
    m.stop = true;
    m.wake();
    if (!endThread(m, m.notifyThread, &Module::notifyRunning, deadline))
        return; // it may still start the worker or use the wake descriptor: both are left alone
    {
        std::lock_guard<std::mutex> lock(m.messageMutex);
        m.workerStop = true;
        m.messages.clear();
        m.messageSignal.notify_all();
    }
    if (endThread(m, m.worker, &Module::workerRunning, deadline)) {
        std::lock_guard<std::mutex> lock(m.mutex);
        ::close(m.wakeFd);
        m.wakeFd = -1;
    }
}

// At exit, for a program that never unregistered: the threads would otherwise still wait while
// the rest of the process is torn down. The registered list is not copied (it may be gone).
void endAtExit()
{
    // Clearing registered before the threads stop makes a concurrent unregister return early
    // instead of stopping them a second time.
    Module &m = module();
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (!m.registered || m.owner != getpid())
            return;
        m.pending.clear();
        m.hasPending = false;
        m.list = nullptr;
        m.registered = false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kExitStopMs);
    stopThreads(m, &deadline);
}

} // namespace

std::vector<std::string> usableAddresses()
{
    std::vector<std::string> out;
    const std::vector<std::string> only = adapterFilter();
    const bool filtered = std::getenv("ZD_NET_ADAPTERS") != nullptr;
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (struct ifaddrs *i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
                continue;
            const std::string name = i->ifa_name;
            const bool keep = filtered ? std::find(only.begin(), only.end(), name) != only.end()
                                       : usableInterface(name);
            if (!keep)
                continue;
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, text, sizeof text);
            UPNP_LOG(5, "adapter %s Ip=%s", name.c_str(), text);
            if (std::strcmp(text, "0.0.0.0") != 0 && std::find(out.begin(), out.end(), text) == out.end())
                out.push_back(text);
        }
        freeifaddrs(list);
    }
    if (out.empty() && !filtered)
        out = hostNameAddresses();
    return out;
}

// Uses the registered list, or ownList when there is none, and needs an exact match on the IP
// text. Empty when no entry has that address.
std::u16string discoveredSerial(const std::string &ipv4)
{
    Module &m = module();
    const std::u16string wanted = fromUtf8(ipv4.data(), ipv4.size());
    std::lock_guard<std::mutex> lock(m.mutex);
    NetDeviceList *list = m.list ? m.list : &m.ownList;
    for (NetDeviceList::compatibility_iterator node = list->GetFirst(); node; node = node->GetNext()) {
        const NetDeviceEntry *entry = node->GetData();
        if (zddsPackedText(entry->ipAddress, sizeof entry->ipAddress) == wanted)
            return zddsPackedText(entry->serialNumber, sizeof entry->serialNumber);
    }
    return std::u16string();
}

} // namespace zds

using zds::module;

extern "C" {

// Returns 1 when the discovery thread starts, and 0 when already registered or on failure. A null
// list uses ownList, and the second argument is ignored. notifyRunning is set before the thread
// exists so a racing stop sees it. The exit hook is installed once per process.
int zdds_RegisterUPnPNotify(void *deviceList, int)
{
    zds::Module &m = module();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.registered)
        return 0;
    m.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m.wakeFd < 0) {
        UPNP_LOG(3, "CreateThread Fail!");
        return 0;
    }
    m.list = deviceList ? static_cast<NetDeviceList *>(deviceList) : &m.ownList;
    m.stop = false;
    {
        std::lock_guard<std::mutex> messages(m.messageMutex);
        m.workerStop = false;
    }
    {
        std::lock_guard<std::mutex> running(m.runningMutex);
        m.notifyRunning = true;
    }
    try {
        m.notifyThread = std::thread(zds::notifyLoop, std::ref(m));
    } catch (const std::system_error &) {
        UPNP_LOG(3, "CreateThread Fail!");
        {
            std::lock_guard<std::mutex> running(m.runningMutex);
            m.notifyRunning = false;
        }
        ::close(m.wakeFd);
        m.wakeFd = -1;
        m.list = nullptr;
        return 0;
    }
    m.registered = true;
    m.owner = getpid();
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { std::atexit(zds::endAtExit); });
    return 1;
}

// Clears a pending request even when not registered. Entries of a caller's list are copied into
// ownList only after the threads have stopped, so nothing writes to the list meanwhile; ownList is
// appended to, not replaced.
void zdds_UnRegisterUPnPNotify()
{
    zds::Module &m = module();
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.pending.clear();
        m.hasPending = false;
        if (!m.registered)
            return;
    }
    zds::stopThreads(m, nullptr);
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.list && m.list != &m.ownList)
        for (NetDeviceList::compatibility_iterator node = m.list->GetFirst(); node; node = node->GetNext())
            m.ownList.Append(new NetDeviceEntry(*node->GetData()));
    m.list = nullptr;
    m.registered = false;
}

// The period is replaced each call, while the two flags are only ever set here. Unregistered, the
// values wait for the next discovery thread; the wake does nothing without a descriptor. Returns
// the period it was given.
int zdds_UPnPControl(int periodMs, bool sendNow, bool refreshAdapters)
{
    zds::Module &m = module();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (refreshAdapters)
        m.refresh = true;
    if (sendNow)
        m.sendNow = true;
    m.periodMs = periodMs;
    m.wake();
    return periodMs;
}

// Returns 1 for no payload, a UTF-8 form over 1023 bytes, or no reply within the limit, and
// otherwise the device's result. The wait releases m.mutex so the discovery thread and setResult
// can take it. When unregistered no request is sent, but the wait still runs.
int zdds_SendNetSettings(const char16_t *payload, int length)
{
    if (!payload || length <= 0)
        return 1;
    const std::string bytes = zds::toUtf8(std::u16string(payload, static_cast<size_t>(length)));
    if (bytes.empty() || bytes.size() + 1 > 1024)
        return 1;
    zds::Module &m = module();
    std::unique_lock<std::mutex> lock(m.mutex);
    // A reply to an earlier request must not answer this one.
    m.resultReady = false;
    m.result = 0;
    if (m.registered) {
        m.pending = zds::buildDiscoveryDatagram(zds::CmdNetSettings, bytes);
        m.hasPending = true;
        m.wake();
    }
    // The limit comes from waitLimitMs, with 20000 ms as the default it is given.
    const auto replyWait = std::chrono::milliseconds(zds::waitLimitMs("ZD_NET_SETTINGS_WAIT_MS", 20000));
    if (!m.resultSignal.wait_for(lock, replyWait, [&] { return m.resultReady; }))
        return 1;
    return m.result;
}

// ownList holds entries while null was registered, and the copies made at unregistering.
void *zdds_GetDeviceNetLst() { return &module().ownList; }

int zdds_getLocalIP(char *buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(capacity));
    std::vector<zds::AdapterSocket> sockets;
    zds::refreshSockets(sockets);
    std::string text;
    int count = 0;
    for (const zds::AdapterSocket &s : sockets) {
        const size_t needed = text.size() + (text.empty() ? 0 : 1) + s.address.size();
        if (needed >= static_cast<size_t>(capacity) - 1)
            break;
        if (!text.empty())
            text += ';';
        text += s.address;
        ++count;
    }
    zds::closeSockets(sockets);
    std::memcpy(buffer, text.data(), text.size());
    return count;
}

} // extern "C"
