// The live log's frame reader: pieces cut anywhere, garbage, split headers and hostile lengths.
#include "tools/devicelog/DeviceLogFrame.h"

#include <QtTest>

namespace {
QByteArray frame(const QByteArray &payload)
{
    // The 8-byte start is given with an explicit length, so the literal's bytes are taken as they
    // stand.
    QByteArray f("QOMRAX\x10\x35", 8);
    const quint32 n = quint32(payload.size());
    // The payload length follows as four bytes, most significant first. A 24-byte payload gives 00
    // 00 00 18, so every frame here has a 12-byte header.
    f.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return f + payload;
}
// Builds only a header, so a test can claim a length that no payload backs.
QByteArray header(quint32 n)
{
    QByteArray f("QOMRAX\x10\x35", 8);
    return f.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
}
} // namespace

class TstDeviceLogFrame : public QObject
{
    Q_OBJECT
private slots:
    void pieces_data();
    void pieces();
    void randomCuts();
};

void TstDeviceLogFrame::pieces_data()
{
    QTest::addColumn<QList<QByteArray>>("input");
    QTest::addColumn<QList<QByteArray>>("expected"); // every payload, in order, over all pieces
    QTest::addColumn<int>("pendingAfter");
    // Frame a is 12 + 24 = 36 bytes, and a.mid(12) is its payload.
    const QByteArray a = frame("Log Lvl=2;Log Data=abc\n;"), b = frame("second");
    QTest::newRow("header then payload") << QList<QByteArray>{a.left(12), a.mid(12)} << QList<QByteArray>{a.mid(12)} << 0;
    QTest::newRow("two frames in one piece") << QList<QByteArray>{a + b} << QList<QByteArray>{a.mid(12), b.mid(12)} << 0;
    // Garbage after a whole frame in the same piece yields no payload here, not even a's, and
    // leaves nothing pending.
    QTest::newRow("frame then garbage") << QList<QByteArray>{a + "junk"} << QList<QByteArray>{} << 0;
    QTest::newRow("short start alone") << QList<QByteArray>{a.left(5), a.mid(5)} << QList<QByteArray>{a.mid(12)} << 0;
    // Nine bytes hold the whole start but only the first length byte, 0, so all nine are kept for
    // the next piece.
    QTest::newRow("8 to 11 bytes stay") << QList<QByteArray>{a.left(9)} << QList<QByteArray>{} << 9;
    QTest::newRow("tail of 1..7 header bytes kept")
        << QList<QByteArray>{a + b.left(3), b.mid(3)} << QList<QByteArray>{a.mid(12), b.mid(12)} << 0;
    QTest::newRow("tail of 7") << QList<QByteArray>{a + b.left(7), b.mid(7)} << QList<QByteArray>{a.mid(12), b.mid(12)} << 0;
    // "QOX" leaves the start at its third byte, so this tail is not kept.
    QTest::newRow("tail not a header start") << QList<QByteArray>{a + "QOX"} << QList<QByteArray>{} << 0;
    QTest::newRow("empty payload") << QList<QByteArray>{frame("")} << QList<QByteArray>{QByteArray()} << 0;
    QTest::newRow("length 0xFFFFFFFF, then a frame")
        << QList<QByteArray>{header(0xFFFFFFFFu), a} << QList<QByteArray>{a.mid(12)} << 0;
    // The ninth byte, 0x01, already puts the length at 16 MiB or more, above the 1 MiB bound.
    // Unlike the nine bytes of a above, nothing stays pending.
    QTest::newRow("length above 1 MiB in a partial header")
        << QList<QByteArray>{header(0x01000000u).left(9)} << QList<QByteArray>{} << 0;
    // Exactly 1 MiB is still accepted, so the bound is inclusive.
    QTest::newRow("1 MiB payload is a frame")
        << QList<QByteArray>{frame(QByteArray(1024 * 1024, 'x'))} << QList<QByteArray>{QByteArray(1024 * 1024, 'x')} << 0;
}

void TstDeviceLogFrame::pieces()
{
    QFETCH(QList<QByteArray>, input);
    QFETCH(QList<QByteArray>, expected);
    DeviceLogFrame reader;
    QList<QByteArray> got;
    for (const QByteArray &piece : input)
        got += reader.feed(piece);
    QCOMPARE(got, expected);
    QTEST(reader.pending().size(), "pendingAfter");
}

void TstDeviceLogFrame::randomCuts()
{
    QByteArray stream;
    QList<QByteArray> payloads;
    for (int i = 0; i < 300; ++i) {
        payloads.append(QByteArray("Log Lvl=") + QByteArray::number(i % 8) + ";Log Data=line " + QByteArray::number(i));
        stream += frame(payloads.last());
    }
    // The fixed seed makes every run cut the stream at the same places.
    QRandomGenerator rng(57);
    DeviceLogFrame reader;
    QList<QByteArray> got;
    for (int at = 0; at < stream.size();) {
        // Pieces of 1 to 40 bytes fall inside headers and across header and payload, and some hold
        // several frames. mid clamps the last piece at the stream's end.
        const int len = 1 + int(rng.bounded(40));
        got += reader.feed(stream.mid(at, len));
        at += len;
    }
    QCOMPARE(got, payloads);
    QVERIFY(reader.pending().isEmpty());
}

QTEST_MAIN(TstDeviceLogFrame)
#include "tst_devicelog_frame.moc"
