// The barcode stream reader: the frame cutter on its own (both formats, resynchronisation, the
// limits of the ring and the frame buffer) and the reader thread with a producer thread.

#include "device/ZDBarcodeConsumerThread.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// The brand header text; with the two type bytes and four length bytes, a brand header is 12
// bytes.
const std::string kBrand("QOMRAX");
// The two 0x02 bytes of an STX header, which are followed by eight hex length digits.
const std::string kStx("\x02\x02", 2);

// Builds the header, a big-endian 16-bit type, a big-endian 32-bit payload length, then the
// payload: "hello" gives 12 + 5 = 17 bytes.
QByteArray brandFrame(const QByteArray &payload, quint16 type = 1)
{
    QByteArray f("QOMRAX");
    f.append(char(type >> 8)).append(char(type));
    const quint32 n = quint32(payload.size());
    f.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return f + payload;
}

// The length digits count the whole frame, its 10 header bytes included: "ab" gives 12, written
// 0000000C.
QByteArray stxFrame(const QByteArray &body, bool lower = false)
{
    QByteArray digits = QByteArray::number(body.size() + 10, 16).rightJustified(8, '0');
    digits = lower ? digits.toLower() : digits.toUpper();
    return QByteArray("\x02\x02", 2) + digits + body;
}

// Everything the cutter hands out now, searching again after a skipped header as the reader does.
QList<QByteArray> cutAll(BarcodeRingBuffer &ring, const std::string &header, bool hex, int *last = nullptr)
{
    QList<QByteArray> frames;
    // Sized like the reader's frame buffer, so frames are limited to the same size as in the
    // reader.
    QByteArray buffer(ZDBarcodeConsumerThread::kFrameBufferSize, 0);
    for (;;) {
        bool skipped = false;
        // A positive answer is a frame. skipped means a bad header was dropped, and searching
        // again may find the next frame at once. Any other answer ends the pass and is reported
        // through last.
        const int len = ring.readFrame(header, buffer.data(), unsigned(buffer.size()), hex, &skipped);
        if (len >= 1)
            frames.append(buffer.left(len));
        else if (!skipped) {
            if (last)
                *last = len;
            return frames;
        }
    }
}

} // namespace

class TestDeviceStream : public QObject
{
    Q_OBJECT
private slots:
    void cutter_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("stx");
        QTest::addColumn<QList<QByteArray>>("frames"); // handed out after the last chunk
        QTest::addColumn<int>("last");                 // the cutter's answer afterwards
        const QByteArray a = brandFrame("hello");
        // big is exactly kFrameBufferSize bytes with its 12-byte header; tooBig is one byte more.
        const QByteArray big = brandFrame(QByteArray(ZDBarcodeConsumerThread::kFrameBufferSize - 12, 'x'));
        const QByteArray tooBig = brandFrame(QByteArray(ZDBarcodeConsumerThread::kFrameBufferSize - 11, 'y'));
        // -2 is the answer once nothing complete is left, which includes an empty ring.
        QTest::newRow("empty payload") << QList<QByteArray>{brandFrame({})} << false << QList<QByteArray>{brandFrame({})} << -2;
        QTest::newRow("stray bytes in front") << QList<QByteArray>{"abc" + a} << false << QList<QByteArray>{a} << -2;
        // The first chunk ends inside the header; the cutter answers -2 and waits for the rest.
        QTest::newRow("split over chunks") << QList<QByteArray>{a.left(9), a.mid(9)} << false << QList<QByteArray>{a} << -2;
        QTest::newRow("two frames, one chunk") << QList<QByteArray>{a + brandFrame("x", 7)} << false
                                               << QList<QByteArray>{a, brandFrame("x", 7)} << -2;
        QTest::newRow("frame buffer size") << QList<QByteArray>{big} << false << QList<QByteArray>{big} << -2;
        // A frame too big for the buffer is dropped, and the next one is handed out.
        QTest::newRow("one byte over the buffer") << QList<QByteArray>{tooBig + a} << false << QList<QByteArray>{a} << -2;
        // A header declaring a payload just under 2^32 bytes is skipped rather than waited for.
        QTest::newRow("payload length near 4 GiB") << QList<QByteArray>{QByteArray("QOMRAX\0\1\xff\xff\xff\xfa", 12) + a}
                                                   << false << QList<QByteArray>{a} << -2;
        QTest::newRow("stx upper") << QList<QByteArray>{stxFrame("ab")} << true << QList<QByteArray>{stxFrame("ab")} << -2;
        QTest::newRow("stx lower digits") << QList<QByteArray>{stxFrame(QByteArray(20, 'z'), true)} << true
                                          << QList<QByteArray>{stxFrame(QByteArray(20, 'z'), true)} << -2;
        // A length shorter than the header itself is skipped; the frame behind it comes out at once.
        QTest::newRow("stx length 0") << QList<QByteArray>{QByteArray("\x02\x02" "00000000", 10) + stxFrame("ok")} << true
                                      << QList<QByteArray>{stxFrame("ok")} << -2;
        QTest::newRow("stx length 9") << QList<QByteArray>{QByteArray("\x02\x02" "00000009", 10) + stxFrame("ok")} << true
                                      << QList<QByteArray>{stxFrame("ok")} << -2;
        // Length 10 is a frame with an empty body: the header alone.
        QTest::newRow("stx length 10") << QList<QByteArray>{QByteArray("\x02\x02" "0000000A", 10)} << true
                                       << QList<QByteArray>{QByteArray("\x02\x02" "0000000A", 10)} << -2;
        // A brand search finds no header in an STX frame; -1 is the answer when no header is
        // found.
        QTest::newRow("other format is noise") << QList<QByteArray>{stxFrame("ab") + QByteArray(4, 'n')} << false
                                               << QList<QByteArray>{} << -1;
    }
    void cutter()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, stx);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(int, last);
        BarcodeRingBuffer ring(ZDBarcodeConsumerThread::kRingCapacity);
        QList<QByteArray> got;
        // Each chunk is written and cut before the next, so a frame split over chunks must survive
        // a pass that finds it incomplete.
        for (int c = 0; c < chunks.size(); ++c) {
            QVERIFY(ring.write(chunks[c].constData(), unsigned(chunks[c].size())));
            int answer = 0;
            got += cutAll(ring, stx ? kStx : kBrand, stx, &answer);
            // Every chunk before the last must end with the cutter waiting for more.
            if (c + 1 < chunks.size())
                QCOMPARE(answer, -2);
            else
                QCOMPARE(answer, last);
        }
        QCOMPARE(got, frames);
        if (last == -2)
            QCOMPARE(ring.fillLevel(), 0u); // nothing stray stays behind the last frame
    }

    void noiseKeepsOnlyAHeaderLength()
    {
        BarcodeRingBuffer ring(ZDBarcodeConsumerThread::kRingCapacity);
        // 2 MiB of bytes with no header, written 64 KiB at a time.
        QByteArray noise(64 * 1024, 'n');
        char buffer[64];
        for (int total = 0; total < 2 * 1024 * 1024; total += noise.size()) {
            QVERIFY(ring.write(noise.constData(), unsigned(noise.size())));
            QCOMPARE(ring.readFrame(kBrand, buffer, sizeof buffer, false), -1);
            // After each search only 12 bytes, a brand header's length, stay, so noise never fills
            // the ring.
            QCOMPARE(ring.fillLevel(), 12u);
        }
    }

    void ringLimits()
    {
        // A ring of 16 holds at most 15 bytes.
        BarcodeRingBuffer ring(16);
        const QByteArray bytes(16, 'b');
        QVERIFY(!ring.write(bytes.constData(), 16)); // would read as empty
        QCOMPARE(ring.fillLevel(), 0u);
        QVERIFY(ring.write(bytes.constData(), 15));
        QCOMPARE(ring.fillLevel(), 15u);
        QVERIFY(!ring.write(bytes.constData(), 1));
        // A partial write takes what fits and nothing once the ring is full.
        BarcodeRingBuffer part(16);
        // writeSome takes the 15 of 20 bytes that fit.
        QCOMPARE(part.writeSome(QByteArray(20, 'p').constData(), 20), 15u);
        QCOMPARE(part.writeSome("p", 1), 0u);
        QCOMPARE(part.fillLevel(), 15u);
        // Wrapping writes and reads keep the bytes in order.
        char out[16];
        // 15 bytes of noise: the answer is -1, and 12 bytes are kept, as in
        // noiseKeepsOnlyAHeaderLength.
        QCOMPARE(ring.readFrame(kBrand, out, sizeof out, false), -1);
        QCOMPARE(ring.fillLevel(), 12u);
        const QByteArray f = brandFrame({});
        for (int round = 0; round < 5; ++round) {
            // Capacities 14, 15 and 16 against a 12-byte frame written seven times, so the data
            // wraps past the end at shifting offsets.
            BarcodeRingBuffer small(13 + round % 3 + 1);
            for (int i = 0; i < 7; ++i) {
                QVERIFY(small.write(f.constData(), unsigned(f.size())));
                QCOMPARE(cutAll(small, kBrand, false), QList<QByteArray>{f});
            }
        }
        // A ring of capacity 0 refuses every write and reads as empty.
        BarcodeRingBuffer none(0);
        QVERIFY(!none.write("x", 1));
        QCOMPARE(none.readFrame(kBrand, out, sizeof out, false), -2);
    }

    void hexByte_data()
    {
        QTest::addColumn<char>("hi");
        QTest::addColumn<char>("lo");
        QTest::addColumn<int>("value");
        QTest::newRow("digits") << '4' << '2' << 0x42;
        // Upper and lower case letters give the same digit values.
        QTest::newRow("cases") << 'a' << 'F' << 0xaf;
        QTest::newRow("letters past f") << 'g' << '0' << 0;   // (16 * 16) mod 256
        QTest::newRow("other characters") << ' ' << '#' << 0;
    }
    void hexByte()
    {
        QFETCH(char, hi);
        QFETCH(char, lo);
        QFETCH(int, value);
        // The result is a byte, so the value is taken modulo 256.
        QCOMPARE(int(BarcodeRingBuffer::hexByte(hi, lo)), value);
    }

    // A producer writes a frame stream in random chunk sizes while the reader thread cuts it.
    void producerAndReader_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("network");
        QTest::newRow("brand") << 0 << false;
        QTest::newRow("stx") << 1 << false;
        QTest::newRow("network ignores the mode") << 1 << true;
    }
    void producerAndReader()
    {
        QFETCH(int, mode);
        QFETCH(bool, network);
        // A network device reads brand frames whatever the mode, so the expected frames are then
        // built as brand frames.
        const bool stx = mode == 1 && !network;
        QList<QByteArray> frames;
        QByteArray stream;
        // Fixed seeds give the same lengths and chunk sizes on every run.
        QRandomGenerator rng(1234);
        for (int i = 0; i < 2000; ++i) {
            QByteArray payload(int(rng.bounded(200)), char('a' + i % 26));
            // The index in front makes every payload distinct, so a lost or repeated frame shows
            // in the comparison.
            payload.prepend(QByteArray::number(i));
            frames.append(stx ? stxFrame(payload) : brandFrame(payload));
            // Two stray bytes before every seventeenth frame make the reader resynchronise.
            if (i % 17 == 0)
                stream.append("??");
            stream.append(frames.last());
        }
        ZDBarcodeConsumerThread reader;
        reader.setFrameMode(mode);
        reader.setNetworkDevice(network);
        QList<QByteArray> got;
        // With a direct connection the slot runs on the reader thread; got is read only after
        // wait() has returned.
        connect(&reader, &ZDBarcodeConsumerThread::barcodeReceived, this,
                [&got](const QByteArray &frame) { got.append(frame); }, Qt::DirectConnection);
        reader.start();
        std::thread producer([&] {
            QRandomGenerator chunks(99);
            for (int pos = 0; pos < stream.size();) {
                // Chunks of 1 to 2999 bytes. write takes all or nothing, so when the ring is full
                // the producer yields and retries the same chunk.
                const int len = qMin(int(chunks.bounded(1, 3000)), stream.size() - pos);
                if (reader.ring.write(stream.constData() + pos, unsigned(len)))
                    pos += len;
                else
                    std::this_thread::yield();
            }
        });
        producer.join();
        // Once the ring is drained every frame has been cut; only then is the reader stopped.
        QTRY_COMPARE_WITH_TIMEOUT(reader.ring.fillLevel(), 0u, zdtest::kHangBoundMs);
        reader.stop();
        QVERIFY(reader.wait(zdtest::kHangBoundMs));
        QCOMPARE(got.size(), frames.size());
        QCOMPARE(got, frames);
    }

    void stopThenWait()
    {
        // Each idle wait of the reader outlasts the hang bound many times over: only the wake of
        // stop() ends the reader within it, not the next look at the stop flag.
        ZDBarcodeConsumerThread::setIdleWaitMs(10ul * zdtest::kHangBoundMs);
        // The guard sets the idle wait back to 0 when the test ends, whether it passed or failed.
        const auto restore = qScopeGuard([] { ZDBarcodeConsumerThread::setIdleWaitMs(0); });
        ZDBarcodeConsumerThread reader;
        // On a failed check the reader still waits: wake it so the destructor's join ends.
        struct Release
        {
            ZDBarcodeConsumerThread &reader;
            // Declared after the reader, so it is destroyed first: its stop request and wake let
            // the reader end before the reader's own destructor runs.
            ~Release()
            {
                reader.stopRequested.store(true);
                reader.ring.wakeReader();
            }
        } release{reader};
        // Atomic because the slot increments it on the reader thread.
        std::atomic<int> frames{0};
        connect(&reader, &ZDBarcodeConsumerThread::barcodeReceived, this, [&frames] { ++frames; },
                Qt::DirectConnection);
        reader.start();
        const QByteArray f = brandFrame("one");
        QVERIFY(reader.ring.write(f.constData(), unsigned(f.size())));
        QTRY_COMPARE_WITH_TIMEOUT(frames.load(), 1, zdtest::kHangBoundMs);
        // stop() wakes the reader, so wait returns well inside the bound.
        reader.stop();
        QVERIFY(reader.wait(zdtest::kHangBoundMs));
        // The thread has ended: a frame written now stays in the ring, uncut.
        QVERIFY(reader.ring.write(f.constData(), unsigned(f.size())));
        // The ring holds exactly the one 15-byte frame.
        QCOMPARE(reader.ring.fillLevel(), unsigned(f.size()));
        QCOMPARE(frames.load(), 1);
        // A stop requested before the start ends run at once.
        ZDBarcodeConsumerThread early;
        Release releaseEarly{early};
        early.stop();
        early.start();
        QVERIFY(early.wait(zdtest::kHangBoundMs));
    }
};

QTEST_GUILESS_MAIN(TestDeviceStream)
#include "tst_device_stream.moc"
