// The stored-record helpers on their own: cutting a record, the terminator from its TSUSET text,
// the brand-header payload, the splitter across messages, the shown line, and the extension a
// change of the file type gives the output path.
#include "tools/sync/SyncRecords.h"
#include "tools/sync/ZDSyncWidget.h"

#include <QtTest>

using namespace syncrecords;

class TstSyncRecords : public QObject
{
    Q_OBJECT
private slots:
    void cut_data();
    void cut();
    void terminator_data();
    void terminator();
    void payload_data();
    void payload();
    void splitter_data();
    void splitter();
    void splitterBoundsTail();
    void line_data();
    void line();
    void fileType_data();
    void fileType();
};

void TstSyncRecords::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("data");
    QTest::newRow("no comma") << "ABC123" << "" << "ABC123";
    QTest::newRow("one comma") << "2024/01/02,ABC" << "" << "2024/01/02,ABC";
    QTest::newRow("two commas") << "2024/01/02,13:30:05,ABC" << "2024/01/02,13:30:05" << "ABC";
    QTest::newRow("comma in data") << "2024/01/02,13:30:05,ABC,123" << "2024/01/02,13:30:05" << "ABC,123";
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

void TstSyncRecords::payload_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("payload");
    const QByteArray frame = QByteArray("QOMRAX\x10\x01\x00\x00\x00\x03" "abc", 15);
    QTest::newRow("one frame") << frame << QByteArray("abc");
    QTest::newRow("empty payload") << QByteArray("QOMRAX\x00\x01\x00\x00\x00\x00", 12) << QByteArray();
    QTest::newRow("length too short") << frame + "d" << frame + "d";
    QTest::newRow("length too long") << frame.left(14) << frame.left(14);
    QTest::newRow("two frames") << frame + frame << frame + frame;
    QTest::newRow("other header") << QByteArray("QOMRAY\x10\x01\x00\x00\x00\x03" "abc", 15)
                                  << QByteArray("QOMRAY\x10\x01\x00\x00\x00\x03" "abc", 15);
    QTest::newRow("huge length") << QByteArray("QOMRAX\x10\x01\xFF\xFF\xFF\xF4", 12)
                                 << QByteArray("QOMRAX\x10\x01\xFF\xFF\xFF\xF4", 12);
    QTest::newRow("plain text") << QByteArray("a,b,c\r\n") << QByteArray("a,b,c\r\n");
}

void TstSyncRecords::payload()
{
    QFETCH(QByteArray, message);
    QTEST(framePayload(message), "payload");
}

void TstSyncRecords::splitter_data()
{
    QTest::addColumn<QByteArray>("terminator");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QStringList>("records");
    const QByteArray crlf("\r\n");
    QTest::newRow("three in one") << crlf << QList<QByteArray>{"a\r\nb\r\nc\r\n"} << QStringList{"a", "b", "c"};
    QTest::newRow("empty parts dropped") << crlf << QList<QByteArray>{"a\r\n\r\nb\r\n"} << QStringList{"a", "b"};
    QTest::newRow("record across messages") << crlf << QList<QByteArray>{"a\r\nbb", "b\r\nc\r\n"}
                                            << QStringList{"a", "bbb", "c"};
    QTest::newRow("terminator across messages") << crlf << QList<QByteArray>{"a\r", "\nb\r\n"} << QStringList{"a", "b"};
    QTest::newRow("unterminated end kept") << crlf << QList<QByteArray>{"a\r\nb"} << QStringList{"a", "b"};
    QTest::newRow("empty terminator: message is one record")
        << QByteArray() << QList<QByteArray>{"ab,c", "", "d"} << QStringList{"ab,c", "d"};
    QTest::newRow("NUL first: as empty") << QByteArray("\0|", 2) << QList<QByteArray>{"a|b"} << QStringList{"a|b"};
    QTest::newRow("case-sensitive") << QByteArray("X") << QList<QByteArray>{"axbXc"} << QStringList{"axb", "c"};
    QTest::newRow("GBK record") << crlf << QList<QByteArray>{QByteArray("\xD6\xD0\xCE\xC4\r\n")}
                                << QStringList{QString::fromUtf8("中文")};
    QTest::newRow("Latin-1 record") << crlf << QList<QByteArray>{QByteArray("caf\xE9\xFF\r\n")}
                                    << QStringList{QString::fromLatin1("caf\xE9\xFF")};
    QTest::newRow("NUL becomes space") << crlf << QList<QByteArray>{QByteArray("a\0b\r\n", 5)} << QStringList{"a b"};
}

void TstSyncRecords::splitter()
{
    QFETCH(QByteArray, terminator);
    QFETCH(QList<QByteArray>, messages);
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
    for (int i = 0; i < 40 && out.isEmpty(); ++i)
        out = s.take(QByteArray(64 * 1024, 'z'));
    QCOMPARE(out.size(), 1);
    QVERIFY(out.first().size() > 1000 * 1000);
    QVERIFY(s.finish().isEmpty());
}

void TstSyncRecords::line_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sn");
    QTest::addColumn<bool>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("line");
    QTest::newRow("both, ';'") << "d,t,ABC,123" << true << true << ";" << "SN9;d,t;ABC,123";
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
