// The stored-record helpers on their own: cutting a record, the terminator from its TSUSET text,
// the splitter across messages, plain and framed, the shown line, and the extension a change of
// the file type gives the output path.
#include "tools/sync/SyncRecords.h"
#include "tools/sync/ZDSyncWidget.h"

#include <QtTest>

using namespace syncrecords;

namespace {

// A brand-header frame: "QOMRAX", the type bytes 00 01, the big-endian payload length, the payload.
QByteArray frame(const QByteArray &payload)
{
    const quint32 n = quint32(payload.size());
    return QByteArray("QOMRAX\x00\x01", 8) + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + payload;
}

// Each byte a message of its own.
QList<QByteArray> bytewise(const QByteArray &bytes)
{
    QList<QByteArray> out;
    for (char c : bytes)
        out << QByteArray(1, c);
    return out;
}

} // namespace

class TstSyncRecords : public QObject
{
    Q_OBJECT
private slots:
    void cut_data();
    void cut();
    void terminator_data();
    void terminator();
    void splitter_data();
    void splitter();
    void splitterBoundsTail();
    void line_data();
    void line();
    void fileType_data();
    void fileType();
};

// cutRecord splits at the second comma: time is everything before it and data everything after, so
// any further commas stay in the data. With fewer than two commas, time is empty and the whole
// text is data, as with "2024/01/02,ABC".
void TstSyncRecords::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("data");
    QTest::newRow("no comma") << "ABC123" << "" << "ABC123";
    QTest::newRow("one comma") << "2024/01/02,ABC" << "" << "2024/01/02,ABC";
    QTest::newRow("two commas") << "2024/01/02,13:30:05,ABC" << "2024/01/02,13:30:05" << "ABC";
    QTest::newRow("comma in data") << "2024/01/02,13:30:05,ABC,123" << "2024/01/02,13:30:05" << "ABC,123";
    // "d,t," has its second comma as the last character, so time is "d,t" and data is empty.
    QTest::newRow("empty data") << "d,t," << "d,t" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TstSyncRecords::cut()
{
    QFETCH(QString, text);
    const Record r = cutRecord(text);
    QTEST(r.time, "time");
    QTEST(r.data, "data");
}

// decodeTerminator reads the TSUSET text as hex pairs in either case and skips spaces. A lone last
// digit is dropped, so "0D0" gives one CR byte, and text without hex digits gives an empty
// terminator.
void TstSyncRecords::terminator_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CR LF") << QByteArray("0D0A") << QByteArray("\r\n");
    QTest::newRow("lower case") << QByteArray("0d0a") << QByteArray("\r\n");
    QTest::newRow("spaced") << QByteArray("0D 0A") << QByteArray("\r\n");
    QTest::newRow("bar") << QByteArray("7C") << QByteArray("|");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("odd digit dropped") << QByteArray("0D0") << QByteArray("\r");
    QTest::newRow("no hex at all") << QByteArray("xyz;") << QByteArray();
}

void TstSyncRecords::terminator()
{
    QFETCH(QByteArray, hex);
    QTEST(decodeTerminator(hex), "bytes");
}

void TstSyncRecords::splitter_data()
{
    QTest::addColumn<QByteArray>("terminator");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QStringList>("records");
    const QByteArray crlf("\r\n");
    // take() returns the records completed by a message and holds the rest. finish() hands out
    // what is left, which is why an unterminated "b" still comes out.
    QTest::newRow("three in one") << crlf << QList<QByteArray>{"a\r\nb\r\nc\r\n"} << QStringList{"a", "b", "c"};
    // Two terminators in a row make an empty part, which is dropped rather than returned as an
    // empty record.
    QTest::newRow("empty parts dropped") << crlf << QList<QByteArray>{"a\r\n\r\nb\r\n"} << QStringList{"a", "b"};
    QTest::newRow("record across messages") << crlf << QList<QByteArray>{"a\r\nbb", "b\r\nc\r\n"}
                                            << QStringList{"a", "bbb", "c"};
    // The CR at the end of the first message is held until the next message supplies the LF, so it
    // ends "a" instead of staying in it.
    QTest::newRow("terminator across messages") << crlf << QList<QByteArray>{"a\r", "\nb\r\n"} << QStringList{"a", "b"};
    QTest::newRow("unterminated end kept") << crlf << QList<QByteArray>{"a\r\nb"} << QStringList{"a", "b"};
    // With no terminator, each non-empty message is one record, commas included, and the empty
    // message makes none.
    QTest::newRow("empty terminator: message is one record")
        << QByteArray() << QList<QByteArray>{"ab,c", "", "d"} << QStringList{"ab,c", "d"};
    // A record may end in what could begin a frame header: it is the record's own when the next
    // message goes on with something else, or when the read ends.
    QTest::newRow("empty terminator: record ends in a brand's start")
        << QByteArray() << QList<QByteArray>{"ab,Q", "cd", "ef,QOM"} << QStringList{"ab,Q", "cd", "ef,QOM"};
    // The size 2 is given because the bytes begin with a NUL. A terminator starting with NUL acts
    // like the empty one, so "a|b" is not cut at the bar.
    QTest::newRow("NUL first: as empty") << QByteArray("\0|", 2) << QList<QByteArray>{"a|b"} << QStringList{"a|b"};
    // A terminator that overlaps itself is cut from the front whatever the messages.
    QTest::newRow("overlapping terminator cut in a run") << QByteArray("||") << QList<QByteArray>{"a|||", "|b||"}
                                                         << QStringList{"a", "b"};
    // Matching is byte for byte: lower-case x does not match the terminator X, so the first record
    // is "axb" and "c" comes from finish().
    QTest::newRow("case-sensitive") << QByteArray("X") << QList<QByteArray>{"axbXc"} << QStringList{"axb", "c"};
    // The row names these bytes GBK and expects them to become Chinese text, while the next row's
    // bytes are expected to come out as Latin-1 characters.
    QTest::newRow("GBK record") << crlf << QList<QByteArray>{QByteArray("\xD6\xD0\xCE\xC4\r\n")}
                                << QStringList{QString::fromUtf8("中文")};
    QTest::newRow("Latin-1 record") << crlf << QList<QByteArray>{QByteArray("caf\xE9\xFF\r\n")}
                                    << QStringList{QString::fromLatin1("caf\xE9\xFF")};
    // The explicit size 5 keeps the embedded NUL in the message, and the splitter turns it into a
    // space in the record text.
    QTest::newRow("NUL becomes space") << crlf << QList<QByteArray>{QByteArray("a\0b\r\n", 5)} << QStringList{"a b"};

    // Framed output: only payloads are record text, whatever the messages cut.
    const QByteArray both = frame("d,t,A\r\nd,t,B\r\n");
    // These are the expected records for the framed rows: the payload's two records, whatever the
    // message boundaries.
    const QStringList ab{"d,t,A", "d,t,B"};
    QTest::newRow("frame") << crlf << QList<QByteArray>{both} << ab;
    // A frame with a zero length yields nothing and does not disturb the frame after it.
    QTest::newRow("empty payload") << crlf << QList<QByteArray>{frame(""), both} << ab;
    QTest::newRow("two frames in a message") << crlf << QList<QByteArray>{frame("d,t,A\r\n") + frame("d,t,B\r\n")} << ab;
    // These are cut points in the 26-byte frame: 3 inside the brand, 6 right after it, 7 between
    // the type bytes, 10 inside the length, 12 at the start of the payload, and 15 inside the
    // first record, after "d,t".
    for (int cut : {3, 6, 7, 10, 12, 15})
        QTest::addRow("frame cut at %d", cut) << crlf << QList<QByteArray>{both.left(cut), both.mid(cut)} << ab;
    QTest::newRow("frame byte by byte") << crlf << bytewise(both) << ab;
    // The first frame's payload ends mid-record, and the record is completed from the next payload
    // without the header bytes in between.
    QTest::newRow("record cut between frames") << crlf << QList<QByteArray>{frame("d,t,A\r\nd,t"), frame(",B\r\n")} << ab;
    // Bytes behind what the length says are stray; the record the payload began goes on in the
    // next frame's payload.
    QTest::newRow("frame longer than its length")
        << crlf << QList<QByteArray>{QByteArray("QOMRAX\x00\x01\x00\x00\x00\x05" "d,t,A\r\n", 19), frame("d,t,B\r\n")}
        << QStringList{"d,t,Ad,t,B"};
    // left(22) keeps the 12-byte header and 10 payload bytes, "d,t,A\r\nd,t". The short tail still
    // comes out as the record "d,t" at finish().
    QTest::newRow("frame cut short at the end") << crlf << QList<QByteArray>{frame("d,t,A\r\nd,t,B\r\n").left(22)}
                                                << QStringList{"d,t,A", "d,t"};
    // Stray text outside the frames never becomes part of a record.
    QTest::newRow("stray text between frames")
        << crlf << QList<QByteArray>{frame("d,t,A\r\n"), "STRAY", frame("d,t,B\r\n")} << ab;
    QTest::newRow("stray line between frames")
        << crlf << QList<QByteArray>{frame("d,t,A\r\n"), "x,y,STRAY\r\n", frame("d,t,B\r\n")} << ab;
    QTest::newRow("stray text in the same message")
        << crlf << QList<QByteArray>{frame("d,t,A\r\n") + "STRAY" + frame("d,t,B\r\n")} << ab;
    QTest::newRow("stray text inside a cut record")
        << crlf << QList<QByteArray>{frame("d,t,A\r\nd,t"), "STRAY", frame(",B\r\n")} << ab;
    QTest::newRow("stray text before the first frame") << crlf << QList<QByteArray>{"STRAY", both} << ab;
    QTest::newRow("stray text after the last frame") << crlf << QList<QByteArray>{both, "STRAY"} << ab;
    // The header declares 0xFFFFFFF4 payload bytes. Its twelve bytes are dropped as stray, and the
    // real frame in the next message is still found.
    QTest::newRow("a brand with an impossible length is stray")
        << crlf << QList<QByteArray>{QByteArray("QOMRAX\x00\x01\xFF\xFF\xFF\xF4", 12), both} << ab;
    // Text before the first header that ends in a terminator is kept as a record, unlike the
    // unterminated STRAY rows above.
    QTest::newRow("terminated text before the first frame kept")
        << crlf << QList<QByteArray>{"d,t,P\r\n", both} << QStringList{"d,t,P", "d,t,A", "d,t,B"};
    // "QOM" at the end of the first message is held as a possible brand. The next message, the
    // frame from offset 3, completes the header, so only "ab," is the first record and the payload
    // is the second.
    QTest::newRow("empty terminator: text before a header cut across messages")
        << QByteArray() << QList<QByteArray>{"ab,QOM", frame("d,t,A").mid(3)} << QStringList{"ab,", "d,t,A"};
    // A brand's start cut over three messages, at every byte: each message that turns out to
    // hold no header is its own record, bytes held for the header included; one that does
    // begin a frame ends the record before it.
    QTest::newRow("empty terminator: a brand's start over three messages")
        << QByteArray() << QList<QByteArray>{"abcQ", "OM", "xyz"} << QStringList{"abcQ", "OM", "xyz"};
    // first and second are two cut points within the six brand bytes. For first=2 and second=4 the
    // messages are "ab,QO" and "MR", followed by either "xyz" or the rest of the frame.
    for (int first = 1; first < 6; ++first) {
        for (int second = first + 1; second <= 6; ++second) {
            const QByteArray a = "ab," + frame("d,t,A").left(first);
            const QByteArray b = frame("d,t,A").mid(first, second - first);
            QTest::addRow("empty terminator: brand cut at %d and %d, then text", first, second)
                << QByteArray() << QList<QByteArray>{a, b, "xyz"}
                << QStringList{QString::fromLatin1(a), QString::fromLatin1(b), "xyz"};
            // When the rest of the frame follows, the held brand bytes become its header, so only
            // "ab," and the payload are records.
            QTest::addRow("empty terminator: brand cut at %d and %d, then its frame", first, second)
                << QByteArray() << QList<QByteArray>{a, b, frame("d,t,A").mid(second)} << QStringList{"ab,", "d,t,A"};
        }
    }
    // With an empty terminator each payload is one record. frame("cd") is cut at 9, inside its
    // length bytes, and still yields one record, while the trailing STRAY yields none.
    QTest::newRow("empty terminator: a frame is a record")
        << QByteArray() << QList<QByteArray>{frame("ab"), frame("cd").left(9), frame("cd").mid(9), "STRAY"}
        << QStringList{"ab", "cd"};
}

void TstSyncRecords::splitter()
{
    QFETCH(QByteArray, terminator);
    QFETCH(QList<QByteArray>, messages);
    // One Splitter per row is fed every message in order and then finish(), because records held
    // back at the end only come out there.
    Splitter s(terminator);
    QStringList out;
    for (const QByteArray &m : messages)
        out += s.take(m);
    out += s.finish();
    QTEST(out, "records");
}

void TstSyncRecords::splitterBoundsTail()
{
    // A device that never sends the terminator: the held-back text is handed out once large.
    Splitter s("\r\n");
    QStringList out;
    // At most 40 messages of 64 KiB, 2,621,440 bytes, are sent, and the loop stops at the first
    // message that returns anything. The held text must therefore be handed out somewhere between
    // 1,000,000 bytes and that size.
    for (int i = 0; i < 40 && out.isEmpty(); ++i)
        out = s.take(QByteArray(64 * 1024, 'z'));
    QCOMPARE(out.size(), 1);
    QVERIFY(out.first().size() > 1000 * 1000);
    // Once the large record is handed out nothing stays held, so finish() has no partial record to
    // add.
    QVERIFY(s.finish().isEmpty());
}

// recordLine joins three fields with the given separator, in this order: the serial when sn is
// set, the record's time when time is set, and then the data.
void TstSyncRecords::line_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sn");
    QTest::addColumn<bool>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("line");
    QTest::newRow("both, ';'") << "d,t,ABC,123" << true << true << ";" << "SN9;d,t;ABC,123";
    // "ABC" has no time, but the time field is still written, empty, giving ",ABC".
    QTest::newRow("time only, no comma") << "ABC" << false << true << "," << ",ABC";
    QTest::newRow("serial only, tab") << "d,t,X" << true << false << "\t" << "SN9\tX";
    QTest::newRow("neither") << "d,t,X" << false << false << "," << "X";
}

void TstSyncRecords::line()
{
    QFETCH(QString, text);
    QFETCH(bool, sn);
    QFETCH(bool, time);
    QFETCH(QString, separator);
    QTEST(recordLine(cutRecord(text), QStringLiteral("SN9"), sn, time, separator), "line");
}

// Index 0 asks for a .txt path and index 1 for a .csv path. A matching extension in any case is
// kept as written, the other one is replaced, any other extension gets the new one appended, and
// an empty path stays empty.
void TstSyncRecords::fileType_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("result");
    QTest::newRow("empty stays") << "" << 1 << "";
    QTest::newRow("TXT to csv") << "/d/out.TXT" << 1 << "/d/out.csv";
    QTest::newRow("csv to txt") << "/d/out.csv" << 0 << "/d/out.txt";
    QTest::newRow("no extension") << "/d/out" << 1 << "/d/out.csv";
    QTest::newRow("other extension") << "/d/out.log" << 0 << "/d/out.log.txt";
    QTest::newRow(".txt kept for TXT") << "/d/out.txt" << 0 << "/d/out.txt";
    QTest::newRow(".CSV kept for CSV") << "/d/out.CSV" << 1 << "/d/out.CSV";
    QTest::newRow("short name") << "a" << 0 << "a.txt";
}

void TstSyncRecords::fileType()
{
    QFETCH(QString, path);
    QFETCH(int, index);
    QTEST(ZDSyncWidget::pathForFileType(path, index), "result");
}

QTEST_GUILESS_MAIN(TstSyncRecords)
#include "tst_sync_records.moc"
