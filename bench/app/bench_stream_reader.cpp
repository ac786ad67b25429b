// The barcode stream reader against a plain cutter. A producer thread writes a recorded mix of
// brand-header frames (16 B to 4 KiB payloads, some stray bytes) in 64 KiB, 1 KiB and 64 B chunks
// into the reader's ring (retrying a refused chunk once the reader made room); the reader hands
// each frame to a receiving thread by its queued signal. Baseline: the same frames cut out of one
// contiguous buffer with memmem, each copied into a QByteArray and sent to the same receiving
// thread by one queued signal. Median of 5 runs each. Then the process CPU time of 8 started,
// idle readers over 10 s.
#include "device/ZDBarcodeConsumerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Receiver is moved to the receiving thread in main, so take() runs there for every queued frame,
// while the benchmark threads poll frames from elsewhere; that is why the counter is atomic.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Reset to 0 before each timed run and polled by waitFor; relaxed ordering is enough because
    // only the count itself is read.
    std::atomic<int> frames{0};
public slots:
    void take(QByteArray frame)
    {
        // Empty frames are not counted, so a run ends only once every real frame has arrived.
        if (!frame.isEmpty())
            frames.fetch_add(1, std::memory_order_relaxed);
    }
};

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void frame(QByteArray data);
};

// The fixed seed makes the stream identical on every run, so the reader and the baseline cut
// exactly the same frames.
QByteArray recordedStream(int *frameCount)
{
    QRandomGenerator rng(2024);
    QByteArray stream;
    int frames = 0;
    // The loop stops after the first frame that takes the stream past 24 MiB, so the frame count
    // is known only at the end and is handed back through frameCount.
    while (stream.size() < 24 * 1024 * 1024) {
        // bounded(4081) gives 0..4080, so payloads run from 16 to 4096 bytes inclusive.
        const quint32 n = 16 + rng.bounded(4096 - 16 + 1);
        // About one frame in ten is preceded by 1 to 7 '~' bytes (bounded(1, 8) excludes 8), which
        // both cutters must skip over.
        if (rng.bounded(10) == 0)
            stream.append(QByteArray(int(rng.bounded(1, 8)), '~')); // stray bytes
        // The 12-byte header is the six marker bytes, the bytes 0 and 1, then the payload length
        // big-endian; for n = 300 the last four bytes are 0, 0, 1, 44.
        const char head[12] = {'Q', 'O', 'M', 'R', 'A', 'X', 0, 1, char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        stream.append(head, 12);
        stream.append(QByteArray(int(n), char('a' + frames % 26)));
        ++frames;
    }
    *frameCount = frames;
    return stream;
}

// Sleeps in 200 µs steps with no timeout, so the benchmark waits for as long as any frame is still
// missing.
void waitFor(const Receiver &receiver, int frames)
{
    while (receiver.frames.load(std::memory_order_relaxed) < frames)
        QThread::usleep(200);
}

double readerRate(const QByteArray &stream, int frames, int chunk, Receiver &receiver)
{
    // Reset before the reader exists, so a count left over from the previous run cannot satisfy
    // waitFor.
    receiver.frames = 0;
    ZDBarcodeConsumerThread reader;
    reader.setNetworkDevice(true);
    QObject::connect(&reader, &ZDBarcodeConsumerThread::barcodeReceived, &receiver, &Receiver::take,
                     Qt::QueuedConnection);
    QElapsedTimer timer;
    // The timer starts before reader.start(), so the reader thread's startup is part of the
    // measured time.
    timer.start();
    reader.start();
    std::thread producer([&] {
        for (int pos = 0; pos < stream.size();) {
            const int len = std::min(chunk, stream.size() - pos);
            // A chunk is either taken whole or refused, and pos moves only on success, so a
            // refused chunk is sent again whole after yielding.
            if (reader.ring.write(stream.constData() + pos, unsigned(len)))
                pos += len;
            else
                std::this_thread::yield(); // retried once the reader made room
        }
    });
    producer.join();
    // After the join the bytes are in the ring but not yet delivered; the clock keeps running
    // until the receiver has counted every frame.
    waitFor(receiver, frames);
    // Elapsed time is read before stop() and wait(), so shutting the reader down is not counted.
    const double seconds = timer.nsecsElapsed() / 1e9;
    reader.stop();
    reader.wait();
    return frames / seconds;
}

double baselineRate(const QByteArray &stream, int frames, Receiver &receiver)
{
    receiver.frames = 0;
    Emitter emitter;
    QObject::connect(&emitter, &Emitter::frame, &receiver, &Receiver::take, Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    std::thread cutter([&] {
        const char *data = stream.constData();
        const size_t size = size_t(stream.size());
        size_t pos = 0;
        // The loop goes on only while a full 12-byte header still fits after pos.
        while (pos + 12 <= size) {
            // memmem (a GNU extension) looks for the six marker bytes, which also skips any stray
            // '~' bytes before a header.
            const void *hit = memmem(data + pos, size - pos, "QOMRAX", 6);
            if (!hit)
                break;
            const size_t at = size_t(static_cast<const char *>(hit) - data);
            const unsigned char *len = reinterpret_cast<const unsigned char *>(data + at + 8);
            // The length is read big-endian from header bytes 8..11; for bytes 0, 0, 1, 44 the
            // total is 12 + 300 = 312, header included.
            const size_t total = 12 + ((size_t(len[0]) << 24) | (size_t(len[1]) << 16) | (size_t(len[2]) << 8) | len[3]);
            // A frame cut off at the end of the buffer ends the cutting instead of being sent.
            if (at + total > size)
                break;
            // Each frame, header included, is copied into its own QByteArray and queued to the
            // receiving thread, one emit per frame.
            emit emitter.frame(QByteArray(data + at, int(total)));
            pos = at + total;
        }
    });
    cutter.join();
    waitFor(receiver, frames);
    return frames / (timer.nsecsElapsed() / 1e9);
}

// Takes a copy so that sorting leaves the caller's vector alone; with 5 values it returns index 2,
// the true median.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Adds user and system time for the whole process, every thread included.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int frames = 0;
    const QByteArray stream = recordedStream(&frames);
    QThread receiving;
    Receiver receiver;
    // main never runs app.exec(), so the queued slot calls are delivered by the receiving thread's
    // own event loop.
    receiver.moveToThread(&receiving);
    receiving.start();

    const bool idleOnly = app.arguments().contains(QStringLiteral("--idle-only"));
    std::vector<double> base;
    for (int run = 0; run < 5 && !idleOnly; ++run)
        base.push_back(baselineRate(stream, frames, receiver));
    // With --idle-only no rates are measured; one entry of 1 keeps median from indexing an empty
    // vector.
    if (idleOnly)
        base.push_back(1);
    const double baseline = median(base);
    std::printf("stream reader: %d frames, %.1f MiB; baseline (memmem cutter, queued signal per frame): %.0f frames/s\n",
                frames, stream.size() / 1048576.0, baseline);
    for (int chunk : {64 * 1024, 1024, 64}) {
        if (idleOnly)
            break;
        std::vector<double> rates;
        for (int run = 0; run < 5; ++run)
            rates.push_back(readerRate(stream, frames, chunk, receiver));
        const double rate = median(rates);
        std::printf("  chunks of %5d B: %.0f frames/s = %.2f x baseline\n", chunk, rate, rate / baseline);
    }

    std::vector<std::unique_ptr<ZDBarcodeConsumerThread>> idle;
    const int idleReaders = qEnvironmentVariableIsSet("BENCH_IDLE_READERS") ? qEnvironmentVariableIntValue("BENCH_IDLE_READERS") : 8;
    for (int i = 0; i < idleReaders; ++i) {
        idle.emplace_back(new ZDBarcodeConsumerThread);
        idle.back()->start();
    }
    // Gives the readers 100 ms to start before the CPU window opens.
    QThread::msleep(100);
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(10);
    const double used = cpuSeconds() - before;
    // CPU seconds divided by wall seconds; 0.05 s of CPU over 10 s prints 0.500%.
    std::printf("8 idle readers: %.3f%% of one core over %.1f s\n", 100.0 * used / (wall.nsecsElapsed() / 1e9),
                wall.nsecsElapsed() / 1e9);
    for (auto &reader : idle) {
        // Each reader is stopped and joined before its unique_ptr destroys it.
        reader->stop();
        reader->wait();
    }
    // The receiving thread is ended before receiver and the QThread object go out of scope.
    receiving.quit();
    receiving.wait();
    return 0;
}

#include "bench_stream_reader.moc"
