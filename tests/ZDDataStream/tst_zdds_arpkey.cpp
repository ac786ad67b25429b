// The key of a network device from real ARP: in a network namespace of the test's own, a veth
// end moved into a child namespace (203.0.113.2, MAC AA:BB:CC:DD:EE:FF) whose device answers the
// discovery search and accepts TCP. The key is MAC "/" serial; a second process's open of the
// same device is refused until the first one dies, never by a handle that is gone. A close from another thread ends an open
// that waits for the device's neighbour entry or for its connect.
//
// Each scenario runs in a forked child (its own network and mount namespaces, sysfs mounted
// again so /sys/class/net shows them); its steps report failures on a pipe.
#include "DataStream.h"
#include "ModuleSettings.h"
#include "NetworkDeviceKey.h"
#include "OpenInThread.h"
#include "TestSupport.h"
#include "ZDDataStream.h"
#include "discovery/DiscoveryMessage.h"
#include "discovery/NetDiscovery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kDeviceIp = "203.0.113.2";
constexpr const char *kHostIp = "203.0.113.1";
constexpr uint16_t kDevicePort = 36600;
constexpr const char16_t *kKeyUnlisted = u"AA:BB:CC:DD:EE:FF/";
constexpr const char16_t *kKeyListed = u"AA:BB:CC:DD:EE:FF/SN-ARP";
constexpr int kSkipExit = 77;
constexpr const char *kScenarioArgument = "--arp-scenario";
constexpr const char *kCloseScenarioArgument = "--close-scenario";

int g_report = -1;   // the scenario's pipe to the test

[[noreturn]] void fail(const std::string &why)
{
    (void)!::write(g_report, why.data(), why.size());
    _exit(1);
}

void check(bool ok, const std::string &why)
{
    if (!ok)
        fail(why);
}

// Runs `ip` with an argument list (no shell); true when it exits with 0.
bool ip(std::vector<std::string> args)
{
    args.insert(args.begin(), "ip");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("ip", argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every wait below is for a step that must come; a step that failed ends its process, and with
// the write end held only there the read sees the end at once instead of waiting out the bound.
bool waitByte(int fd, int ms = zdtest::kHangBoundMs)
{
    struct pollfd p = {fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, ms) == 1 && ::read(fd, &c, 1) == 1;
}

std::string searchReply()
{
    const std::string payload = std::string("Serial Number=SN-ARP;MAC Address=AA:BB:CC:DD:EE:FF;Ip Address=") + kDeviceIp
                                + ";Tcp Port Number=" + std::to_string(kDevicePort);
    std::string out = "QOMRAX";
    out += char(0x10);
    out += char(zds::CmdSearchReply);
    const uint32_t n = uint32_t(payload.size());
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    return out + payload;
}

// What the device does besides answering searches.
struct DeviceOptions
{
    bool answersArp = true;     // false: its neighbour entry comes only from a static one
    bool acceptsTcp = true;     // false: its accept queue is full, so a connect stays under way
};

struct DeviceSockets
{
    int udp = -1;
    int tcp = -1;
    int filler = -1;    // the connection that fills the accept queue
};

// The device's sockets, bound and listening: only then may it say that it is up, or a search
// sent at once meets no socket (the datagram is dropped and the search is not repeated).
bool openDeviceSockets(DeviceSockets &d, const DeviceOptions &options)
{
    d.udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    d.tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d.udp < 0 || d.tcp < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(zds::kDiscoveryPort);
    if (bind(d.udp, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
        return false;
    local.sin_port = htons(kDevicePort);
    const int on = 1;
    setsockopt(d.tcp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(d.tcp, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || listen(d.tcp, options.acceptsTcp ? 8 : 0) != 0)
        return false;
    if (options.acceptsTcp)
        return true;
    // One connection of its own, never accepted, fills a queue of backlog 0.
    d.filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    inet_pton(AF_INET, kDeviceIp, &local.sin_addr);
    return d.filler >= 0 && ::connect(d.filler, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
}

// The device, in its own namespace: answers searches on UDP 36510 and accepts TCP connections
// (unless its queue is to stay full).
[[noreturn]] void runDevice(const DeviceSockets &d)
{
    const int udp = d.udp;
    const int tcp = d.filler < 0 ? d.tcp : -1;
    std::vector<int> held;
    const std::string reply = searchReply();
    for (;;) {
        struct pollfd fds[2] = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
        if (::poll(fds, 2, 1000) <= 0)
            continue;
        if (fds[1].revents)
            held.push_back(accept4(tcp, nullptr, nullptr, SOCK_CLOEXEC));
        if (!fds[0].revents)
            continue;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(udp, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 12 || uint8_t(buffer[7]) != zds::CmdSearch)
            continue;
        buffer[n] = '\0';
        if (const char *port = std::strstr(buffer + 12, "Answer Port="))
            from.sin_port = htons(uint16_t(std::atoi(port + 12)));
        sendto(udp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), sizeof from);
    }
}

// Searches at once and waits until the device's serial is listed.
bool discover()
{
    if (zdds_RegisterUPnPNotify(zdds_GetDeviceNetLst(), 0) != 1)
        return false;
    zdds_UPnPControl(0, true, false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(zdtest::kHangBoundMs);
    while (zds::discoveredSerial(kDeviceIp) != u"SN-ARP") {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

strucPortInfo deviceRecord()
{
    strucPortInfo record{};
    const std::string ip = kDeviceIp;
    zddsSetPackedText(record.path, sizeof record.path, std::u16string(ip.begin(), ip.end()));
    record.portKind = TcpClient;
    record.tcpPort = kDevicePort;
    return record;
}

std::string text(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// This process's own network and mount namespaces, sysfs mounted again so that /sys/class/net
// shows them, and the device behind a veth pair in a namespace of its own (zda0 here, zda1
// there). Returns the device's process. A failed step ends this process.
pid_t enterNamespacesWithDevice(const DeviceOptions &options)
{
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        _exit(kSkipExit);
    check(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "mount private");
    check(mount("sysfs", "/sys", "sysfs", 0, nullptr) == 0, "mount sysfs");
    check(ip({"link", "set", "lo", "up"}), "lo up");
    check(ip({"link", "add", "zda0", "type", "veth", "peer", "name", "zda1"}), "veth");

    int toDevice[2], fromDevice[2];
    check(pipe(toDevice) == 0 && pipe(fromDevice) == 0, "pipes");
    const pid_t device = fork();
    if (device == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (unshare(CLONE_NEWNET) != 0)
            _exit(1);
        (void)!::write(fromDevice[1], "u", 1);
        ::close(toDevice[1]);
        ::close(fromDevice[0]);
        if (!waitByte(toDevice[0]))
            _exit(1);
        bool up = ip({"link", "set", "lo", "up"}) && ip({"link", "set", "zda1", "address", "aa:bb:cc:dd:ee:ff"})
                  && ip({"addr", "add", std::string(kDeviceIp) + "/24", "dev", "zda1"})
                  && ip({"link", "set", "zda1", "up"});
        if (up && !options.answersArp) {
            // 8: no reply to any ARP request; the device still resolves the host itself.
            std::FILE *ignore = std::fopen("/proc/sys/net/ipv4/conf/zda1/arp_ignore", "w");
            up = ignore && std::fputs("8", ignore) >= 0;
            up = ignore && std::fclose(ignore) == 0 && up;
        }
        DeviceSockets sockets;
        const bool listening = up && openDeviceSockets(sockets, options);
        (void)!::write(fromDevice[1], listening ? "r" : "x", 1);
        if (!listening)
            _exit(1);
        runDevice(sockets);
    }
    ::close(fromDevice[1]);
    ::close(toDevice[0]);
    check(waitByte(fromDevice[0]), "device namespace");
    check(ip({"link", "set", "zda1", "netns", std::to_string(device)}), "veth end moved");
    check(ip({"addr", "add", std::string(kHostIp) + "/24", "dev", "zda0"}) && ip({"link", "set", "zda0", "up"}),
          "host address");
    (void)!::write(toDevice[1], "g", 1);
    char ready = 0;
    struct pollfd p = {fromDevice[0], POLLIN, 0};
    check(::poll(&p, 1, zdtest::kHangBoundMs) == 1 && ::read(fromDevice[0], &ready, 1) == 1 && ready == 'r',
          "device up");
    setenv("ZD_NET_ADAPTERS", "zda0", 1);
    return device;
}

// Reports on descriptor 3 and logs into `folder`.
void startScenario(const std::string &folder)
{
    g_report = 3;
    zds::setModuleFolderForTest(folder);
    ZDSetLogLevel(5);       // the file level is capped by this one
    ZDSetLogFileLevel(5);
}

// The whole scenario, in the test's own namespaces: a fresh process (exec'd, so the processes
// it forks start single-threaded) that logs into `folder` and reports on descriptor 3.
[[noreturn]] void runScenario(const std::string &folder)
{
    startScenario(folder);
    const std::string logFile = folder + "/ZDDataStream.log";
    const pid_t device = enterNamespacesWithDevice(DeviceOptions());
    // The library gives the kernel 1 s to resolve the device's MAC; the link has only just come
    // up, and on a busy machine its first ARP request can go unanswered until the kernel's 1 s
    // retry. The MAC must come here, so wait for it as for any step.
    setenv("ZD_ARP_WAIT_MS", std::to_string(zdtest::kHangBoundMs).c_str(), 1);

    // First process: the key before and after the device is listed, then an open that holds.
    int opened[2];
    check(pipe(opened) == 0, "pipe");
    const pid_t first = fork();
    if (first == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const std::u16string before = zds::networkDeviceKey(kDeviceIp);
        check(before == kKeyUnlisted, "unlisted key: " + text(before));
        check(discover(), "first process: no search reply");
        const std::u16string key = zds::networkDeviceKey(kDeviceIp);
        check(key == kKeyListed, "listed key: " + text(key));
        auto *stream = new DataStream;
        int err = -1;
        check(stream->openDevice(deviceRecord(), 0, &err), "first open");
        (void)!::write(opened[1], "o", 1);
        ::close(opened[1]);
        for (;;)
            pause();
    }
    ::close(opened[1]);
    check(waitByte(opened[0]), "first process did not open");

    // Second process (this one): refused while the first lives.
    check(discover(), "second process: no search reply");
    {
        DataStream stream;
        int err = -1;
        check(!stream.openDevice(deviceRecord(), 0, &err), "second open was not refused");
        check(err == 0, "refused open: err " + std::to_string(err));
        QFile log(QString::fromStdString(logFile));
        check(log.open(QIODevice::ReadOnly) && log.readAll().contains("cmpShareMemory find repeat."),
              "refusal not logged");
    }
    // The first dies hard: its entry is reclaimed and the device opens here.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    {
        DataStream stream;
        int err = -1;
        check(stream.openDevice(deviceRecord(), 0, &err), "open after the owner died");
        stream.close();
    }
    // A handle whose open failed once the device was entered (nothing listens on that port) and
    // that goes without a close takes its entry with it: the device opens again here.
    {
        DataStream failed;
        strucPortInfo noListener = deviceRecord();
        noListener.tcpPort = kDevicePort + 1;
        int err = -1;
        check(!failed.openDevice(noListener, 0, &err), "open of a port without a listener");
    }
    {
        DataStream stream;
        int err = -1;
        check(stream.openDevice(deviceRecord(), 0, &err), "open after a failed open's handle went");
        stream.close();
    }
    zdds_UnRegisterUPnPNotify();
    kill(device, SIGKILL);
    waitpid(device, nullptr, 0);
    _exit(0);
}

// The states of this namespace's TCP sockets to the device's port, from the kernel's table
// ("02": a connect under way).
std::vector<std::string> socketsToDevice()
{
    in_addr device{};
    inet_pton(AF_INET, kDeviceIp, &device);
    char peer[16];
    std::snprintf(peer, sizeof peer, "%08X:%04X", unsigned(device.s_addr), unsigned(kDevicePort));
    std::ifstream table("/proc/self/net/tcp");
    std::vector<std::string> states;
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (fields >> slot >> local >> remote >> state && remote == peer)
            states.push_back(state);
    }
    return states;
}

// Whether the kernel was asked for the device's neighbour entry (one exists, complete or not).
bool neighbourAsked()
{
    std::ifstream table("/proc/self/net/arp");
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line))
        if (line.compare(0, std::strlen(kDeviceIp) + 1, std::string(kDeviceIp) + " ") == 0)
            return true;
    return false;
}

bool waitUntil(const std::function<bool()> &condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(zdtest::kHangBoundMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// An open in another thread, closed here while it waits: for the device's neighbour entry (the
// device answers no ARP request; the entry comes after the close, as from a late answer, and the
// device accepts), or for its connect (the entry is there; the device's accept queue is full).
// The library's own waits last twice the hang bound: only the close can end them within it.
[[noreturn]] void runCloseScenario(const std::string &folder, const std::string &landing)
{
    startScenario(folder);
    const bool inNeighbourWait = landing == "neighbour";
    DeviceOptions options;
    options.answersArp = false;
    options.acceptsTcp = inNeighbourWait;
    const pid_t device = enterNamespacesWithDevice(options);
    const std::string lengthened = std::to_string(2 * zdtest::kHangBoundMs);
    setenv("ZD_ARP_WAIT_MS", lengthened.c_str(), 1);
    setenv("ZD_CONNECT_LIMIT_MS", lengthened.c_str(), 1);
    const std::vector<std::string> staticNeighbour = {"neigh", "replace", kDeviceIp, "lladdr", "aa:bb:cc:dd:ee:ff",
                                                      "dev", "zda0", "nud", "permanent"};
    if (!inNeighbourWait)
        check(ip(staticNeighbour), "static neighbour");

    DataStream stream;
    zdtest::OpenInThread open([&](int *err) { return stream.openDevice(deviceRecord(), 0, err) ? 1 : 0; });
    const bool reached = inNeighbourWait ? waitUntil(neighbourAsked) : waitUntil([] {
        const std::vector<std::string> states = socketsToDevice();
        return std::find(states.begin(), states.end(), "02") != states.end();
    });
    stream.close();
    if (inNeighbourWait)
        check(ip(staticNeighbour), "late neighbour");
    check(open.waitReturned(zdtest::kHangBoundMs), "the close did not end the open");
    check(reached, inNeighbourWait ? "the open never waited for the neighbour" : "no connect under way");
    check(open.result() == 0 && open.err() == 0, "the open went on after the close: result "
                                                     + std::to_string(open.result()) + ", err " + std::to_string(open.err()));
    check(!stream.isOpen(), "the port is open after the close");
    CShareMemoryCtrl list;
    check(!list.cmpShareMemory(kKeyUnlisted), "the device stays registered as opened");
    const std::vector<std::string> states = socketsToDevice();
    check(states.empty(), "a socket to the device remains, state " + (states.empty() ? std::string() : states[0]));
    kill(device, SIGKILL);
    waitpid(device, nullptr, 0);
    _exit(0);
}

} // namespace

class TestZddsArpKey : public QObject
{
    Q_OBJECT
private slots:
    void keyFromArp();
    void closeEndsTheOpen_data();
    void closeEndsTheOpen();

private:
    // Runs this program again as the scenario `argument` (with the folder of the library's log
    // and `extra`), in namespaces of its own; fails with the first of its steps that failed.
    void runScenarioProcess(const char *argument, const QByteArray &extra = QByteArray());
    QTemporaryDir m_dir;
};

void TestZddsArpKey::keyFromArp()
{
    runScenarioProcess(kScenarioArgument);
}

void TestZddsArpKey::closeEndsTheOpen_data()
{
    QTest::addColumn<QByteArray>("landing");
    QTest::newRow("in the neighbour wait") << QByteArray("neighbour");
    QTest::newRow("in the connect") << QByteArray("connect");
}

void TestZddsArpKey::closeEndsTheOpen()
{
    QFETCH(QByteArray, landing);
    runScenarioProcess(kCloseScenarioArgument, landing);
}

void TestZddsArpKey::runScenarioProcess(const char *argument, const QByteArray &extra)
{
    ZD_REQUIRE_TEST_NETWORK();
    QVERIFY(m_dir.isValid());
    int report[2];
    QVERIFY(pipe2(report, O_CLOEXEC) == 0);
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray folder = QFile::encodeName(m_dir.path());
    const pid_t scenario = fork();
    if (scenario == 0) {
        dup2(report[1], 3);
        execl(self.constData(), self.constData(), argument, folder.constData(),
              extra.isNull() ? static_cast<char *>(nullptr) : extra.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(report[1]);
    // Bounded: a scenario ends at its first step that fails, and each step waits at most the hang
    // bound; a few of them in a row stay well inside this.
    int status = 0;
    pid_t done = 0;
    QDeadlineTimer bound(4 * zdtest::kHangBoundMs);
    while (done == 0 && !bound.hasExpired()) {
        done = waitpid(scenario, &status, WNOHANG);
        if (done == 0)
            QTest::qSleep(100);
    }
    if (done == 0) {
        kill(scenario, SIGKILL);
        waitpid(scenario, &status, 0);
    }
    char why[512] = {};
    (void)!::read(report[0], why, sizeof why - 1);
    ::close(report[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipExit)
        QSKIP("no namespace of our own (needs root)");
    QVERIFY2(done != 0, "the scenario did not end");
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, why);
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kScenarioArgument) == 0)
        runScenario(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], kCloseScenarioArgument) == 0)
        runCloseScenario(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TestZddsArpKey test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zdds_arpkey.moc"
