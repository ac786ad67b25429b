// The TCP client port of the port library as the kit loads it, against a loopback peer.
#include "FullListener.h"
#include "OpenInThread.h"
#include "PortLibraryFixture.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using zdtest::FullListener;
using zdtest::OpenInThread;
using zdtest::PortHandle;
using zdtest::PortLibrary;

namespace {

// Returns the single PortLibrary instance, so every case calls into the same loaded library, and
// the environment that initTestCase sets stays in place for all the cases after it.
PortLibrary &lib() { return PortLibrary::instance(); }

// A loopback peer: accepts connections one after the other, keeps what arrives, sends on demand.
class Peer
{
public:
    // Binding to loopback with sin_port left at zero lets the kernel pick a free port, and
    // getsockname reads that port back. The thread starts only after m_port is set, so port() is
    // valid as soon as the constructor returns. With answerProbe true, any received chunk that
    // contains '?' is answered with a single "Y".
    explicit Peer(bool answerProbe = false) : m_answerProbe(answerProbe)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        // The backlog is 4, but only one client is served at a time, because each accept in run()
        // closes and replaces the previous m_client.
        listen(m_listen, 4);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // Setting m_quit ends run() within one 20 ms poll round. The join comes before the sockets
    // close, so run() never polls or reads a descriptor the destructor has already closed.
    ~Peer()
    {
        m_quit = true;
        m_thread.join();
        ::close(m_listen);
        closeClient();
    }
    uint16_t port() const { return m_port; }
    int connections() const { return m_connections; }
    // Sends under m_lock so that an accept or EOF in run() cannot swap or close m_client during
    // the call. With no client connected, the bytes are dropped. MSG_NOSIGNAL keeps a vanished
    // client from raising SIGPIPE in the test process.
    void send(const QByteArray &bytes)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_client >= 0)
            (void)!::send(m_client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    // Closing the accepted socket is how a case makes the peer hang up. run() sees the -1 on its
    // next round and then polls only the listener.
    void closeClient()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
    }
    // waitReceived, waitConnections and waitEof all share m_changed, which run() notifies after
    // each accept, receive or EOF. Each returns false if its condition is still unmet after ms.
    // waitReceived counts bytes, not chunks.
    bool waitReceived(int count, int ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_received.size() >= count; });
    }
    bool waitConnections(int count, int ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_connections >= count; });
    }
    bool waitEof(int ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_eof; });
    }
    QByteArray received()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_received;
    }

private:
    // Each round copies m_client under the lock, polls for up to 20 ms without the lock, then
    // locks again to act. A pending connection is handled before any data. Data is read only if
    // m_client still equals the copy, so a socket that closeClient() closed during the poll is
    // never read. recv returning 0 or less sets m_eof and drops the client.
    void run()
    {
        char buffer[65536];
        while (!m_quit) {
            int client;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                client = m_client;
            }
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {client, POLLIN, 0}};
            // When no client is connected, only the listener entry is passed to poll. A timeout or
            // error just starts the next round, which also rechecks m_quit.
            if (::poll(fds, client >= 0 ? 2 : 1, 20) <= 0)
                continue;
            std::lock_guard<std::mutex> guard(m_lock);
            if (fds[0].revents & POLLIN) {
                const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (m_client >= 0)
                    ::close(m_client);
                m_client = c;
                m_eof = false;
                ++m_connections;
                m_changed.notify_all();
                continue;
            }
            // POLLHUP is included so that a hang-up without pending data still reaches recv, which
            // then returns 0 and marks EOF.
            if (client >= 0 && client == m_client && (fds[1].revents & (POLLIN | POLLHUP))) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n > 0) {
                    m_received.append(buffer, int(n));
                    if (m_answerProbe && QByteArray(buffer, int(n)).contains('?'))
                        (void)!::send(client, "Y", 1, MSG_NOSIGNAL);
                } else {
                    m_eof = true;
                    ::close(m_client);
                    m_client = -1;
                }
                m_changed.notify_all();
            }
        }
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    bool m_answerProbe;
    // Atomic because the destructor writes it while run() reads it outside m_lock.
    std::atomic<bool> m_quit{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    // m_client, m_eof and m_received are read and written under m_lock by both threads; the waits
    // test them through m_changed.
    int m_client = -1;
    int m_connections = 0;
    bool m_eof = false;
    QByteArray m_received;
    std::thread m_thread;
};

// Builds a TcpClient record. The address is packed into the path field, bounded by that field's
// size; tcpPort carries the port, and every other field stays zero-initialised.
strucPortInfo tcpRecord(const char16_t *address, uint16_t port)
{
    strucPortInfo r{};
    zddsSetPackedText(r.path, sizeof r.path, address);
    r.portKind = TcpClient;
    r.tcpPort = port;
    return r;
}

using Calls = zdtest::NotifyCalls;

} // namespace

class TestZddsTcp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void openReadWriteClose();
    void noListener();
    void peerThatCloses();
    void probe();
    void closeEndsAConnect();
    void tcpServerOpensAFilePath();
};

void TestZddsTcp::initTestCase()
{
    // The message carries the library's own load error; if initTestCase fails, QtTest runs none of
    // the other cases.
    QVERIFY2(lib().isLoaded(), qPrintable(lib().error()));
    // The library's connect and ARP waits outlast the hang bound here: a check that an open or a
    // close came back within the bound then shows that nothing waited them out.
    qputenv("ZD_CONNECT_LIMIT_MS", QByteArray::number(2 * zdtest::kHangBoundMs));
    qputenv("ZD_ARP_WAIT_MS", QByteArray::number(2 * zdtest::kHangBoundMs));
}

void TestZddsTcp::openReadWriteClose()
{
    Peer peer;
    PortHandle handle;
    const strucPortInfo record = tcpRecord(u"127.0.0.1", peer.port());
    int err = -1;
    QElapsedTimer timer;
    timer.start();
    // The open returns 1 with err 0. The timing check right after it relies on the ARP wait
    // lengthened in initTestCase.
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    // A loopback address has an empty key: no ARP wait (lengthened beyond the bound) was made.
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(err, 0);
    QCOMPARE(lib().zdds_is_open(handle), 1);
    // A second open on a handle that is already open returns 0 with err 4. The first connection
    // stays up, which the reads below depend on.
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 0);
    QCOMPARE(err, 4);
    QVERIFY(peer.waitConnections(1, zdtest::kHangBoundMs));

    Calls calls;
    QCOMPARE(lib().zdds_register_notify(handle, &Calls::onStatus, &Calls::onData, &calls, &err), 1);
    QByteArray sent;
    // Numbers 0 to 2999, each followed by a comma, make 20 + 270 + 3600 + 10000 = 13890 bytes.
    // That is more than one 4096-byte buffer, so the loop must gather several reads.
    for (int i = 0; i < 3000; ++i)
        sent += QByteArray::number(i) + ',';
    peer.send(sent);
    QByteArray read;
    char buffer[4096];
    timer.restart();
    while (read.size() < sent.size() && timer.elapsed() < zdtest::kHangBoundMs)
        read.append(buffer, lib().zdds_read_ex(handle, buffer, sizeof buffer, 200, 50, &err));
    QCOMPARE(read, sent);
    {
        std::lock_guard<std::mutex> guard(calls.lock);
        // The data callback must have received the same bytes the reads returned, and on a thread
        // other than the test's.
        QCOMPARE(calls.data, sent);
        QVERIFY(calls.dataThread != std::this_thread::get_id());
    }

    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 13 + i / 7);
    QCOMPARE(lib().zdds_write(handle, big.constData(), big.size()), 1);
    QVERIFY(peer.waitReceived(big.size(), zdtest::kHangBoundMs));
    QCOMPARE(peer.received(), big);

    lib().zdds_close(handle);
    QCOMPARE(lib().zdds_is_open(handle), 0);
    QVERIFY(peer.waitEof(zdtest::kHangBoundMs));
    {
        std::lock_guard<std::mutex> guard(calls.lock);
        // zdds_close produced status 2 and then 1, in that order, before returning or shortly
        // after; the peer's EOF was awaited first.
        QCOMPARE(calls.statuses, QList<int>({2, 1}));
    }
    int hasStatus, hasData;
    QCOMPARE(lib().zdds_notify_status(handle, &hasStatus, &hasData, &err), 0);   // freed at the close
    QCOMPARE(err, 8);

    // The same handle can be opened again after a close, and it makes a fresh connection, which
    // the peer counts as its second.
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);                 // a new connection
    QVERIFY(peer.waitConnections(2, zdtest::kHangBoundMs));
    lib().zdds_close(handle);
}

void TestZddsTcp::noListener()
{
    uint16_t port;
    {
        // The Peer's destructor closes its listener, leaving a port that nothing listens on.
        Peer closed;        // a port that was free a moment ago
        port = closed.port();
    }
    PortHandle handle;
    const strucPortInfo record = tcpRecord(u"127.0.0.1", port);
    int err = -1;
    QElapsedTimer timer;
    timer.start();
    // A refused connect returns 0 at once with err 0, well inside the bound, rather than waiting
    // out the lengthened connect limit.
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 0);
    QCOMPARE(err, 0);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    QCOMPARE(lib().zdds_is_open(handle), 0);
}

void TestZddsTcp::peerThatCloses()
{
    Peer peer;
    PortHandle handle;
    const strucPortInfo record = tcpRecord(u"127.0.0.1", peer.port());
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    Calls calls;
    // The data callback is null here; only status changes are recorded.
    QCOMPARE(lib().zdds_register_notify(handle, &Calls::onStatus, nullptr, &calls, &err), 1);
    QVERIFY(peer.waitConnections(1, zdtest::kHangBoundMs));
    peer.closeClient();
    // The peer hanging up produces the same 2, 1 sequence as a zdds_close does in
    // openReadWriteClose. The lambda reads the list under calls.lock on each retry.
    QTRY_COMPARE_WITH_TIMEOUT(([&] { std::lock_guard<std::mutex> g(calls.lock); return calls.statuses; })(),
                              QList<int>({2, 1}), zdtest::kHangBoundMs);
    // The reader ended; the port counts as open until zdds_close.
    QCOMPARE(lib().zdds_is_open(handle), 1);
    char buffer[16];
    // The peer never sent a byte, so nothing can come: the 100 ms only bound the read's own wait.
    QCOMPARE(lib().zdds_read_ex(handle, buffer, sizeof buffer, 100, 20, &err), 0);
    lib().zdds_close(handle);
    QCOMPARE(lib().zdds_is_open(handle), 0);
}

void TestZddsTcp::probe()
{
    // zdds_debug is looked up by name in the loaded library and cast to its declared type.
    auto debug = reinterpret_cast<decltype(&zdds_debug)>(lib().symbol("zdds_debug"));
    Peer peer(true);
    const QByteArray port = QByteArray::number(peer.port());
    // Against a peer that answers '?', both mode 3 and mode 2 return 1. A null address or null
    // port string returns 0.
    QCOMPARE(debug(3, "127.0.0.1", port.constData()), 1);
    QCOMPARE(debug(2, "127.0.0.1", port.constData()), 1);
    QCOMPARE(debug(2, nullptr, port.constData()), 0);
    QCOMPARE(debug(3, "127.0.0.1", nullptr), 0);
    Peer silent;
    const QByteArray silentPort = QByteArray::number(silent.port());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(debug(2, "127.0.0.1", silentPort.constData()), 0);     // no reply: bounded
    // The failing probe against a peer that never answers must take at least 4.5 s, so it waited
    // rather than failing at once, and it must still end within the bound.
    QVERIFY(timer.elapsed() >= 4500 && timer.elapsed() < zdtest::kHangBoundMs);
}

void TestZddsTcp::closeEndsAConnect()
{
    FullListener listener;
    QVERIFY(listener.port() != 0);
    PortHandle handle;
    const strucPortInfo record = tcpRecord(u"127.0.0.1", listener.port());
    // The open runs on another thread, so this thread can call zdds_close on the same handle while
    // the connect is in progress.
    OpenInThread open([&](int *err) { return lib().zdds_open_usb(handle, &record, 0, err); });
    // The close comes while the connect is under way, not before the open began it.
    const bool underWay = listener.waitConnectUnderWay(zdtest::kHangBoundMs);
    lib().zdds_close(handle);
    // The connect's own limit is twice the bound (initTestCase): only the close ends it within.
    const bool ended = open.waitReturned(zdtest::kHangBoundMs);
    // These checks come after the close and the wait because a failing QVERIFY returns from the
    // function, which would otherwise skip the close that ends the open.
    QVERIFY(underWay);
    QVERIFY2(ended, "the close did not end the connect");
    QCOMPARE(open.result(), 0);
    QCOMPARE(lib().zdds_is_open(handle), 0);
}

// A TcpServer record's path is a file path (UTF-8), read by the generic reader: a FIFO stands in.
void TestZddsTcp::tcpServerOpensAFilePath()
{
    QTemporaryDir dir;
    // The name contains a non-ASCII character, so the UTF-16 path must survive conversion to the
    // file-system encoding; QFile::encodeName gives the bytes passed to mkfifo and open.
    const QString path = dir.filePath(QStringLiteral("pip\u00e9"));
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    strucPortInfo record = tcpRecord(reinterpret_cast<const char16_t *>(path.utf16()), 0);
    record.portKind = TcpServer;
    PortHandle handle;
    int err = -1;
    // The library's open returns 1 before any writer exists.
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QCOMPARE(err, 0);
    // A non-blocking write-only open of a FIFO fails when no reader has it open, so success here
    // shows the library already holds the read end.
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(writer >= 0);
    QCOMPARE(::write(writer, "hello", 5), ssize_t(5));
    // Exactly the five bytes: a read that took them at once would otherwise wait its time-out for more.
    char buffer[5] = {};
    QCOMPARE(lib().zdds_read_ex(handle, buffer, sizeof buffer, zdtest::kHangBoundMs, 50, &err), 5);
    QCOMPARE(QByteArray(buffer, 5), QByteArray("hello"));
    ::close(writer);
    lib().zdds_close(handle);
    QCOMPARE(lib().zdds_is_open(handle), 0);

    const QString missing = dir.filePath(QStringLiteral("none"));
    record = tcpRecord(reinterpret_cast<const char16_t *>(missing.utf16()), 0);
    record.portKind = TcpServer;
    // A path that does not exist fails the open with err 2.
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 0);
    QCOMPARE(err, 2);
}

QTEST_GUILESS_MAIN(TestZddsTcp)
#include "tst_zdds_tcp.moc"
