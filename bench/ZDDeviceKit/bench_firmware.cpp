// Network firmware download throughput: a 4 MiB .bin sent by the kit's download engine to the
// simulated loader over loopback, at the frame sizes 512, 1024 and 4096 (announced through the
// device information value "DLL"), against a bare client that speaks the same loader exchange on
// a plain blocking socket and waits for each '*'. Median of 5 runs each. Two figures per client:
// the whole download (the kit's includes the 50 ms of pauses its handshake prescribes) and the
// data phase alone, timed by the simulated device from ">Start" to the last data frame. A third
// figure runs the kit's engine over a plain socket transport: it separates the engine's own cost
// from that of the kit's threaded TCP transport.
// Loopback only; run it through scripts/netns-run.sh like every benchmark.

#include "SimFirmwareLoader.h"
#include "ZDUpgrade/network/ZDFirmwareDownloadEngine.h"
#include "connection/ZDDeviceConnector.h"
#include "firmware/ZDFirmwareImage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <poll.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace zdkit;

namespace {

constexpr int kRuns = 5;
constexpr quint32 kBlockSize = 4 * 1024 * 1024;

// Stores v little-endian at b[at..at+3], low byte first: 0x01020304 becomes 04 03 02 01.
void putLe32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// One "appl" block of `size` random bytes and its trailer.
QByteArray makeBin(quint32 size)
{
    // The fixed seed 7 gives the same bytes on every call, so all clients and runs send an
    // identical file.
    QByteArray data(int(size), '\0');
    QRandomGenerator random(7);
    for (char &c : data)
        c = char(random.bounded(256));
    // The 588-byte trailer holds a tag at 0, the CRC at 8, zero at 220, the data length at 224 and
    // the block type at 228. Every other byte stays zero.
    QByteArray trailer(588, '\0');
    trailer.replace(0, 4, "uIMG");
    putLe32(trailer, 220, 0);
    putLe32(trailer, 224, size);
    trailer.replace(228, 4, "appl");
    const auto *d = reinterpret_cast<const uint8_t *>(data.constData());
    // The CRC is chained: the data's CRC seeds the trailer's. It is computed while the trailer's
    // CRC field at 8 is still zero and only then written there.
    const quint32 crc = zdfw::crc32(zdfw::crc32(0, d, size_t(data.size())),
                                    reinterpret_cast<const uint8_t *>(trailer.constData()), size_t(trailer.size()));
    putLe32(trailer, 8, crc);
    return data + trailer;
}

// Takes the upper middle element for an even count. The vector must not be empty; main checks the
// run counts before calling.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- the bare client ----

struct BareClient {
    // Stays -1 when connect fails; callers check it before use.
    int fd = -1;
    explicit BareClient(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            ::close(fd);
            fd = -1;
        }
        // The 5 s receive limit makes a silent device end recv with an error instead of blocking
        // forever.
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~BareClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Succeeds only when the whole buffer goes out in one call. MSG_NOSIGNAL turns a closed peer
    // into a failed send rather than SIGPIPE.
    bool send(const QByteArray &b) { return ::send(fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL) == b.size(); }
    // Loops because recv may return fewer bytes than asked. Returns false on close, error or the 5
    // s timeout.
    bool recvExactly(char *p, int n)
    {
        while (n > 0) {
            const ssize_t got = ::recv(fd, p, size_t(n), 0);
            if (got <= 0)
                return false;
            p += got;
            n -= int(got);
        }
        return true;
    }
    // Returns 0 on failure, which matches none of the bytes the exchange waits for, so a lost
    // connection fails every comparison.
    char byte()
    {
        char c = 0;
        return recvExactly(&c, 1) ? c : 0;
    }
    // The request is 0x02 0x05, a big-endian 16-bit length, the text, then a big-endian CRC32 of
    // all of that. For "@Exit" the header is 02 05 00 05. The reply's bytes 2 and 3 give a length
    // n, and n plus four more bytes follow. The first of those is returned, or 0 on failure or
    // when n is 0.
    char command(const QByteArray &text)
    {
        QByteArray f;
        f.append(char(0x02)).append(char(0x05)).append(char(text.size() >> 8)).append(char(text.size()));
        f.append(text);
        const quint32 crc = zdfw::crc32(0, reinterpret_cast<const uint8_t *>(f.constData()), size_t(f.size()));
        for (int s = 24; s >= 0; s -= 8)
            f.append(char(crc >> s));
        if (!send(f))
            return 0;
        char head[4];
        if (!recvExactly(head, 4))
            return 0;
        const int n = int(quint8(head[2])) << 8 | quint8(head[3]);
        QByteArray rest(n + 4, '\0');
        return recvExactly(rest.data(), rest.size()) && n > 0 ? rest.at(0) : 0;
    }

    // The same exchange as the kit: entry, probe, parameters, data frames each waiting for '*',
    // programming until '^', exit.
    bool download(const QByteArray &file, int frame)
    {
        // The length is given explicitly because the literal contains NUL bytes.
        static const QByteArray upGrade("\x7E\x00\x00\x09~upGrade~\xA6", 14);
        if (!send(upGrade) || byte() != 0x06 || !send("?") || byte() != '<')
            return false;
        const quint32 size = kBlockSize;
        // The frame count rounds up: 4194304 bytes in 4096-byte frames is 1024, and in 512-byte
        // frames 8192. Every parameter must be answered with '0'.
        for (const QByteArray &p : {"!DataLens:" + QByteArray::number(size), "!FrameSize:" + QByteArray::number(frame),
                                    "!Frames:" + QByteArray::number((size + frame - 1) / frame),
                                    QByteArray("!FileType:appl"), QByteArray(">Start")})
            if (command(p) != '0')
                return false;
        // A frame is 0x02, frame data bytes, then a big-endian CRC32 over the first frame+1 bytes.
        // The buffer is reused, and a short last chunk is zero-padded to the full frame size.
        QByteArray f(frame + 5, '\0');
        f[0] = 0x02;
        for (quint32 at = 0; at < size; at += quint32(frame)) {
            const int n = int(std::min<quint32>(quint32(frame), size - at));
            memcpy(f.data() + 1, file.constData() + at, size_t(n));
            memset(f.data() + 1 + n, 0, size_t(frame - n));
            const quint32 crc = zdfw::crc32(0, reinterpret_cast<const uint8_t *>(f.constData()), size_t(frame + 1));
            for (int i = 0; i < 4; ++i)
                f[frame + 1 + i] = char(crc >> (24 - 8 * i));
            // Stop-and-wait: the next frame goes out only after this one's '*'.
            if (!send(f) || byte() != '*')
                return false;
        }
        char c;
        // After the data, further '*' bytes are skipped. The first other byte must be '^' before
        // the exit command is sent.
        while ((c = byte()) == '*') {
        }
        return c == '^' && command("@Exit") == '0';
    }
};

// The kit's transport interface over one plain blocking socket, to tell the engine's own cost
// from the cost of the kit's threaded TCP transport.
class PlainSocketTransport : public IDataStreamReadWrite
{
public:
    // Connects in the constructor. A failed connect leaves every call reporting a closed
    // transport.
    explicit PlainSocketTransport(quint16 port) : m_client(port) { adaptorType = 2; }
    bool write(const QByteArray &data) override { return m_client.fd >= 0 && m_client.send(data); }
    // Gathers up to size bytes within ms in total, polling with the time still left. On timeout or
    // close it returns what arrived so far, possibly 0.
    uint read_data(quint8 *buffer, int size, uint ms) override
    {
        int got = 0;
        QElapsedTimer timer;
        timer.start();
        while (got < size) {
            const qint64 left = qint64(ms) - timer.elapsed();
            pollfd p{m_client.fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                break;
            const ssize_t n = ::recv(m_client.fd, buffer + got, size_t(size - got), 0);
            if (n <= 0)
                break;
            got += int(n);
        }
        return uint(got);
    }
    // Only the first poll waits ms; later polls use 0. This drains what is already queued and
    // returns as soon as the socket goes quiet. The interval and error arguments are ignored.
    int read_ex(QByteArray &data, uint ms, uint, uint *) override
    {
        char chunk[4096];
        int total = 0;
        pollfd p{m_client.fd, POLLIN, 0};
        while (::poll(&p, 1, total ? 0 : int(ms)) > 0) {
            const ssize_t n = ::recv(m_client.fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            data.append(chunk, int(n));
            total += int(n);
        }
        return total;
    }
    // The terminator is ignored, so this reads exactly as read_ex does.
    int read_until(QByteArray &data, uint ms, uint interval, const char *, int, uint *error) override
    {
        return read_ex(data, ms, interval, error);
    }
    bool close() override { return true; }
    bool is_open() override { return m_client.fd >= 0; }
    bool update_firmware(const QString &, void *, int, uint *) override { return false; }
    int clean(int) override { return 0; }

private:
    BareClient m_client;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Only a note is printed; the benchmark still runs.
    if (qEnvironmentVariableIsEmpty("MORVANE_TEST_NETNS"))
        std::fprintf(stderr, "note: run benchmarks through scripts/netns-run.sh\n");
    // The temporary folder and the file in it are removed when dir goes out of scope at exit.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.bin"));
    const QByteArray file = makeBin(kBlockSize);
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
            return 1;
    }
    const double mib = double(kBlockSize) / (1024.0 * 1024.0);
    std::printf("firmware download of a 4 MiB .bin over loopback, median of %d runs\n", kRuns);
    std::printf("%-6s %-4s | %-28s %6s | %-28s %6s | %s\n", "", "", "whole download MiB/s", "", "data phase MiB/s", "",
                "engine on a plain socket");
    std::printf("%-6s %-4s | %13s %14s %6s | %13s %14s %6s | %13s %6s\n", "frame", "DLL", "kit", "bare", "ratio", "kit",
                "bare", "ratio", "data MiB/s", "ratio");
    // Each DLL value gets its own simulated device and connector, and one table row.
    for (int dll : {0, 1, 4}) {
        zdsim::SimFirmwareLoaderServer device;
        device.setDll(dll);
        device.loader().setProgramming(0);
        if (!device.start())
            return 1;
        ZDDeviceConnector connector;
        if (!connector.connectToDevice(QStringLiteral("127.0.0.1"), device.port(), false))
            return 1;
        // As the kit does after every connect: the frame size from the reported "DLL" (KiB).
        connector.setFrameSize(1024 * device.deviceInfo().value(QStringLiteral("DLL")).toInt());
        connector.pauseLoop();
        // The frame size is read back from the connector, so the bare client and the plain-socket
        // engine use the same size the kit settled on.
        const int frame = connector.frameSize();

        std::vector<double> kit, bare, kitData, bareData, plainData;
        QStringList faults;
        // Collects the loader's protocol faults and the device-timed data phase of its last block,
        // then clears the loader for the next run. A run without a block or with a zero time adds
        // nothing; the size check further down catches that.
        auto dataRate = [&](std::vector<double> &into) {
            faults += device.loader().violations();
            const auto blocks = device.loader().blocks();
            if (!blocks.isEmpty() && blocks.last().dataNs > 0)
                into.push_back(mib / (double(blocks.last().dataNs) / 1e9));
            device.loader().clear();
        };
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            // The timer starts before the engine is built, so the kit's whole-download figure
            // includes its setup.
            timer.start();
            auto engine = ZDFirmwareDownloadEngine::forFile(path);
            zdfw::strucUpdateProgress progress{};
            engine->setFile(path);
            engine->setTransport(connector.transport());
            engine->setProgress(&progress);
            engine->setFrameSize(frame);
            if (!engine->run()) {
                std::fprintf(stderr, "kit download failed at frame %d\n", frame);
                return 1;
            }
            kit.push_back(mib / (double(timer.nsecsElapsed()) / 1e9));
            dataRate(kitData);
        }
        // The kit's connection is closed before the bare clients connect to the same device.
        connector.closeDevice();
        for (int run = 0; run < kRuns; ++run) {
            // Each run opens a fresh connection, and the destructor closes it at the end of the
            // iteration.
            BareClient client(device.port());
            QElapsedTimer timer;
            timer.start();
            if (client.fd < 0 || !client.download(file, frame)) {
                std::fprintf(stderr, "bare download failed at frame %d\n", frame);
                return 1;
            }
            bare.push_back(mib / (double(timer.nsecsElapsed()) / 1e9));
            dataRate(bareData);
        }
        // Only the data phase is recorded for the engine over a plain socket; there is no
        // whole-download timing.
        for (int run = 0; run < kRuns; ++run) {
            PlainSocketTransport plain(device.port());
            zdfw::strucUpdateProgress progress{};
            if (!ZDFirmwareDownloadEngine::download(path, &plain, &progress, frame)) {
                std::fprintf(stderr, "engine over a plain socket failed at frame %d\n", frame);
                return 1;
            }
            dataRate(plainData);
        }
        // A fault seen in any of the 15 runs fails the whole benchmark.
        if (!faults.isEmpty()) {
            std::fprintf(stderr, "loader saw protocol faults: %s\n", qPrintable(faults.join("; ")));
            return 1;
        }
        // This guarantees every median below gets exactly kRuns values.
        if (kitData.size() != size_t(kRuns) || bareData.size() != size_t(kRuns) || plainData.size() != size_t(kRuns))
            return 1;
        const double k = median(kit), b = median(bare), kd = median(kitData), bd = median(bareData);
        const double pd = median(plainData);
        // Both ratios are taken against the bare client. The last column is the plain-socket
        // engine's data rate divided by the bare data rate.
        std::printf("%-6d %-4d | %13.2f %14.2f %6.2f | %13.2f %14.2f %6.2f | %13.2f %6.2f\n", frame, dll, k, b, k / b, kd,
                    bd, kd / bd, pd, pd / bd);
    }
    return 0;
}
