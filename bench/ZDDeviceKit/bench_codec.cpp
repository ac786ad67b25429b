// The connector's cutting loop over a received stream, against a memchr scan of the same bytes.
// A stream of small 7E01 and 7E07 replies and RUNDAT pushes, with one image read-back reply of
// half the stream's size, is fed in fixed-size chunks; the loop must grow linearly with the stream.

#include "ZDDataStreamCodec.h"
#include "codec/ZDDataStreamInternal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>

namespace {

const QByteArray kImageCode("IMGGET");
const QByteArray kImageParameter("1T");

QByteArray lengthFrame(char kind, const QByteArray &payload)
{
    QByteArray out("\x02");
    out.append(kind);
    const quint32 n = quint32(payload.size() + 2);
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xFF));
    return out + payload + ";\x03";
}

// Small replies and pushes, about `size` bytes, ending with a length-prefixed frame.
QByteArray smallFrames(qint64 size, QRandomGenerator &random)
{
    QByteArray out;
    while (out.size() < size) {
        switch (random.bounded(3)) {
        case 0:
            out += QByteArray("\x02\x01") + "0000@SCNMOD1\x06,ENA" + QByteArray::number(random.bounded(100)) + "\x06;\x03";
            break;
        case 1:
            out += lengthFrame(7, "#232BAD" + QByteArray::number(random.bounded(10)) + '\x06');
            break;
        default:
            out += lengthFrame(8, "#RUNDAT" + QByteArray(int(random.bounded(8, 120)), 'x'));
            break;
        }
    }
    return out + lengthFrame(8, "#RUNDATlast");
}

QByteArray imageReply(qint64 size, QRandomGenerator &random)
{
    const int imageSize = int(size - 30);
    QByteArray image(imageSize, '\0');
    for (int i = 0; i < imageSize; i += 4) {
        const quint32 v = random.generate();
        std::memcpy(image.data() + i, &v, size_t(qMin(4, imageSize - i)));
    }
    return QByteArray("\x02\x01") + "0000@" + kImageCode + kImageParameter
        + QByteArray::number(imageSize, 16).rightJustified(8, '0') + image + "\x06;\x03";
}

struct Stream
{
    QByteArray before;  // answered before the image command is sent
    QByteArray image;   // the image read-back reply
    QByteArray after;
};

Stream makeStream(qint64 size, quint32 seed)
{
    QRandomGenerator random(seed);
    Stream stream;
    stream.before = smallFrames(size / 4, random);
    stream.image = imageReply(size / 2, random);
    stream.after = smallFrames(size / 4, random);
    return stream;
}

// Cuts every frame out of a segment fed in chunks; returns the number of frames cut.
qint64 cutFrames(const QByteArray &segment, int chunk)
{
    QByteArray buffer, prefix, frame, rest;
    qint64 frames = 0;
    for (int at = 0; at < segment.size(); at += chunk) {
        buffer.append(segment.constData() + at, qMin(chunk, segment.size() - at));
        while (SplitDataStream(buffer, prefix, frame, rest)) {
            if (frame.isEmpty() && rest.isEmpty() && buffer.startsWith(prefix)) {
                buffer.remove(0, prefix.size());
                continue;
            }
            buffer = rest;
            ++frames;
            frame.clear();
            rest.clear();
        }
    }
    return frames + (buffer.isEmpty() ? 0 : 1000000);  // left-over bytes would be a fault
}

// Waits for the image reply as the 7E01 reply wait does: find its header, learn its size, and
// wait until that many bytes are there.
qint64 readImageReply(const QByteArray &segment, int chunk)
{
    const QStringList commands{QString::fromLatin1(kImageCode)};
    QByteArray buffer;
    bool headerFound = false;
    int expected = -1;
    for (int at = 0; at < segment.size(); at += chunk) {
        buffer.append(segment.constData() + at, qMin(chunk, segment.size() - at));
        if (!headerFound) {
            const int p = GetCmdResponsePos(buffer, Protocol_7E01, commands);
            if (p < 0)
                continue;
            headerFound = true;
            buffer.remove(0, p);
        }
        if (expected < 0)
            expected = GetDataStreamExtendFrameSize(buffer, kImageCode, kImageParameter);
        if (expected >= 0 && buffer.size() >= expected)
            return expected;
    }
    return -1;
}

qint64 cuttingLoop(const Stream &stream, int chunk)
{
    const qint64 a = cutFrames(stream.before, chunk);
    const qint64 image = readImageReply(stream.image, chunk);
    const qint64 b = cutFrames(stream.after, chunk);
    if (image != stream.image.size() || a >= 1000000 || b >= 1000000) {
        std::fprintf(stderr, "cutting loop lost bytes\n");
        std::exit(1);
    }
    return a + b + 1;
}

// The baseline: one memchr pass over the same chunks, counting end markers.
qint64 memchrScan(const Stream &stream, int chunk)
{
    qint64 count = 0;
    for (const QByteArray *segment : {&stream.before, &stream.image, &stream.after}) {
        for (int at = 0; at < segment->size(); at += chunk) {
            const char *p = segment->constData() + at;
            const char *end = p + qMin(chunk, segment->size() - at);
            while ((p = static_cast<const char *>(std::memchr(p, 0x03, size_t(end - p))))) {
                ++count;
                ++p;
            }
        }
    }
    return count;
}

template <typename F>
double bestSeconds(F f, int runs)
{
    double best = 1e30;
    volatile qint64 sink = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        sink = sink + f();
        best = qMin(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zd.devicekit.codec*=false"));

    const qint64 sizes[] = {1 << 20, 10 << 20};
    constexpr qint64 kTotal = 10 << 20;
    const int chunks[] = {4 << 10, 64 << 10};
    double seconds[2][2] = {};
    double scanSeconds[2][2] = {};

    std::printf("%-8s %-7s %10s %12s %12s %9s %8s\n", "stream", "chunk", "frames", "loop MiB/s", "memchr MiB/s",
                "loop/mchr", "t (ms)");
    for (int s = 0; s < 2; ++s) {
        // Each size is measured over 10 MiB of distinct streams, so the small stream does not
        // gain from staying in the cache while the large one cannot; times are per stream.
        QList<Stream> streams;
        for (qint64 n = 0; n < kTotal / sizes[s]; ++n)
            streams.append(makeStream(sizes[s], quint32(7 + n)));
        const Stream &stream = streams.first();
        const double mib = double(stream.before.size() + stream.image.size() + stream.after.size()) / (1 << 20);
        const auto all = [&](qint64 (*pass)(const Stream &, int), int chunk) {
            qint64 sum = 0;
            for (const Stream &one : streams)
                sum += pass(one, chunk);
            return sum;
        };
        for (int c = 0; c < 2; ++c) {
            const int chunk = chunks[c];
            const qint64 frames = cuttingLoop(stream, chunk);
            const double loop = bestSeconds([&] { return all(cuttingLoop, chunk); }, 15) / streams.size();
            const double scan = bestSeconds([&] { return all(memchrScan, chunk); }, 15) / streams.size();
            seconds[s][c] = loop;
            scanSeconds[s][c] = scan;
            std::printf("%-8s %-7s %10lld %12.1f %12.1f %9.1f %8.2f\n", s == 0 ? "1 MiB" : "10 MiB",
                        c == 0 ? "4 KiB" : "64 KiB", static_cast<long long>(frames), mib / loop, mib / scan,
                        loop / scan, loop * 1e3);
        }
    }
    for (int c = 0; c < 2; ++c)
        std::printf("chunk %-7s t(10 MiB)/t(1 MiB) = %.1f (linear: 10, goal: at most 12); memchr alone: %.1f\n",
                    c == 0 ? "4 KiB" : "64 KiB", seconds[1][c] / seconds[0][c], scanSeconds[1][c] / scanSeconds[0][c]);
    return 0;
}
