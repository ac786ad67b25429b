/*
 * Checks the byte and text conversion helpers and the named-field block writer and reader against
 * fixed inputs. Most checks are data driven: each _data slot adds rows of input, a format code or
 * flag and the expected result, and the matching slot fetches one row and compares one call.
 * Named-field blocks are built with the append functions and read back with parseNamedFields, so
 * writer and reader are tested together. Log quoting is checked against QDebug's own quoting of
 * the same bytes.
 */
#include "base/ByteTextFormat.h"
#include "base/NamedFieldBlock.h"

#include <QtTest>

class TestShellFormats : public QObject
{
    Q_OBJECT

private slots:
    void formatBytes_data();
    void formatBytes();
    void parseBytes_data();
    void parseBytes();
    void hexHelpers();
    void decodeDeviceBytes_data();
    void decodeDeviceBytes();
    void escapeAndNames();
    void littleEndian();
    void quotedBytesForLog_data();
    void quotedBytesForLog();

    void namedFieldsRoundTrip();
    void namedFieldNameLimits();
    void namedFieldReaderStops_data();
    void namedFieldReaderStops();
};

// Format codes as the rows use them: 0 binary, 1 octal, 2 decimal, 3 hex, 4 Latin-1. Number
// formats put a space after each byte, and octal and decimal read a byte as signed, so 0xff gives
// -1 while 0x41 gives 101 and 65.
void TestShellFormats::formatBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");
    const QByteArray b = QByteArray::fromHex("41ff");
    QTest::newRow("binary") << b << 0 << "01000001 11111111 ";
    QTest::newRow("octal signed") << b << 1 << "101 -1 ";
    QTest::newRow("decimal signed") << b << 2 << "65 -1 ";
    QTest::newRow("hex") << QByteArray::fromHex("410aff") << 3 << "41 0a ff ";
    QTest::newRow("latin1") << b << 4 << QString("A") + QChar(0xff);
    // Format 9 lies outside 0 to 4 and decodes the bytes as UTF-8.
    QTest::newRow("utf8 other format") << QByteArray("\xe4\xbd\xa0") << 9 << QString(QChar(0x4f60));
    QTest::newRow("empty") << QByteArray() << 3 << "";
}

void TestShellFormats::formatBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(QString, expected);
    QCOMPARE(::formatBytes(bytes, format), expected);
}

// Parsing splits on runs of whitespace, one byte per token; an unreadable token gives 00 instead
// of being dropped, and only the low eight bits stay, so -1 gives ff and 256, 257 give 00, 01.
void TestShellFormats::parseBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("hex with extra spaces") << "  41   ff " << 3 << QByteArray::fromHex("41ff");
    QTest::newRow("decimal 255") << "255" << 2 << QByteArray::fromHex("ff");
    QTest::newRow("unreadable gives 00") << "zz 10" << 3 << QByteArray::fromHex("0010");
    QTest::newRow("negative") << "-1" << 2 << QByteArray::fromHex("ff");
    QTest::newRow("above 255 keeps low byte") << "256 257" << 2 << QByteArray::fromHex("0001");
    QTest::newRow("binary") << "01000001" << 0 << QByteArray("A");
    QTest::newRow("octal") << "101" << 1 << QByteArray("A");
    // Latin-1 turns a character above 0xff into '?'; format 5 writes UTF-8.
    QTest::newRow("latin1 outside") << QString("a") + QChar(0x4f60) << 4 << QByteArray("a?");
    QTest::newRow("utf8") << QString(QChar(0x4f60)) << 5 << QByteArray("\xe4\xbd\xa0");
}

void TestShellFormats::parseBytes()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(QByteArray, expected);
    QCOMPARE(::parseBytes(text, format), expected);
}

// hexTextToBytes gives 0x20 for both 00 and the unreadable zz. formatHexText drops non-hex
// characters, upper-cases and pairs the rest: 0x1f-2e keeps 01f2e, giving 01 F2 E with the odd
// digit alone.
void TestShellFormats::hexHelpers()
{
    QCOMPARE(hexTextToBytes("41 00 zz 42"), QByteArray::fromHex("41202042"));
    QCOMPARE(formatHexText("0x1f-2e"), QString("01 F2 E"));
    QCOMPARE(formatHexText("0a1b2c"), QString("0A 1B 2C"));
    QCOMPARE(formatHexText(""), QString());
    QCOMPARE(hexToUtf8Text("e4 bd a0 zz 41"), QString(QChar(0x4f60)) + "A");
    QVERIFY(!isAllDigits(""));
    QVERIFY(!isAllDigits("-1"));
    QVERIFY(!isAllDigits(QString::fromUtf8("١٢"))); // non-ASCII digits
    QVERIFY(isAllDigits("0042"));
}

// Names off turn NUL into a space; names on write NUL, CR and space as <NUL>, <CR>, < >. Non-UTF-8
// bytes are read as GBK (c4e3) or else Latin-1 (ff), but UTF-8 cut at the end gives U+FFFD.
void TestShellFormats::decodeDeviceBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("withNames");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nul to space") << QByteArray("H\0I", 3) << false << "H I";
    QTest::newRow("nul named") << QByteArray("H\0I", 3) << true << "H<NUL>I";
    QTest::newRow("cr and space named") << QByteArray("\r ") << true << "<CR>< >";
    QTest::newRow("gbk fallback") << QByteArray::fromHex("c4e3") << false << QString(QChar(0x4f60));
    QTest::newRow("latin1 fallback") << QByteArray::fromHex("ff") << false << QString(QChar(0xff));
    QTest::newRow("incomplete utf8 at end") << QByteArray::fromHex("41c4") << false << QString("A") + QChar(0xfffd);
    // On the Latin-1 path names are not applied: 00 stays U+0000 though withNames is true.
    QTest::newRow("latin1 fallback keeps raw bytes") << QByteArray::fromHex("00ff") << true << QString(QChar(0)) + QChar(0xff);
}

void TestShellFormats::decodeDeviceBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, withNames);
    QFETCH(QString, expected);
    QCOMPARE(::decodeDeviceBytes(bytes, withNames), expected);
}

// true keeps control bytes raw; false writes each as its name in angle brackets, 0x7f as <DEL>,
// and bytes above 0x7f as their Latin-1 character.
void TestShellFormats::escapeAndNames()
{
    const QByteArray b = QByteArray::fromHex("410d0a20");
    QCOMPARE(escapeControlChars(b, true), QString("A\r\n "));
    QCOMPARE(escapeControlChars(b, false), QString("A<CR><LF>< >"));
    QCOMPARE(escapeControlChars(QByteArray::fromHex("7fe9"), false), QString("<DEL>") + QChar(0xe9));
    QCOMPARE(escapeControlChars(QByteArray(), false), QString());

    // controlCharName names 0, 32 and 127, gives a space for 130 and the character itself for
    // codes such as 65 and 233.
    QCOMPARE(controlCharNames().size(), 34);
    QCOMPARE(controlCharName(0), QString("NUL"));
    QCOMPARE(controlCharName(32), QString(" "));
    QCOMPARE(controlCharName(127), QString("DEL"));
    QCOMPARE(controlCharName(130), QString(" "));
    QCOMPARE(controlCharName(65), QString("A"));
    QCOMPARE(controlCharName(233), QString(QChar(233)));
}

// The readers return int, so a set top bit reads negative: 00 80 is 0x8000, that is -32768.
// Writers put the low byte first, so -2 gives fe ff ff ff.
void TestShellFormats::littleEndian()
{
    QCOMPARE(readUInt16LE(QByteArray::fromHex("0080")), -32768);
    QCOMPARE(readUInt16LE(QByteArray::fromHex("ffff")), -1);
    QCOMPARE(readUInt32LE(QByteArray::fromHex("01000000")), 1);
    QCOMPARE(readUInt32LE(QByteArray::fromHex("00000080")), int(0x80000000));
    QCOMPARE(readUInt32LE(QByteArray::fromHex("0102")), 0); // too short: no read past the end
    QCOMPARE(toBytesLE16(0x1234), QByteArray::fromHex("3412"));
    QCOMPARE(toBytesLE32(-2), QByteArray::fromHex("feffffff"));
    QCOMPARE(readUInt32LE(toBytesLE32(123456789)), 123456789);
}

// The result is a QMap, so keys come back sorted, the CJK name last, and a repeated name keeps its
// last record's value; an empty value still makes a key.
void TestShellFormats::namedFieldsRoundTrip()
{
    QByteArray block;
    QVERIFY(appendNamedTextField(block, "solId", "12"));
    QVERIFY(appendNamedTextField(block, "solData", "x"));
    QVERIFY(appendNamedField(block, "empty", QByteArray())); // written with length 0
    QVERIFY(appendNamedField(block, QString::fromUtf8("图"), QByteArray("\0\xff", 2)));
    QVERIFY(appendNamedTextField(block, "solId", "13"));   // the later record wins

    const QMap<QString, QByteArray> fields = parseNamedFields(block);
    QCOMPARE(fields.keys(), (QStringList{"empty", "solData", "solId", QString::fromUtf8("图")}));
    QCOMPARE(fields.value("solId"), QByteArray("13"));
    QCOMPARE(fields.value("solData"), QByteArray("x"));
    QVERIFY(fields.contains("empty"));
    QCOMPARE(fields.value("empty"), QByteArray());
    QCOMPARE(fields.value(QString::fromUtf8("图")), QByteArray("\0\xff", 2));
    QVERIFY(parseNamedFields(QByteArray()).isEmpty());
}

// A name takes 1 to 255 bytes of UTF-8: 86 three-byte characters make 258 and fail. A refused
// append leaves the block unchanged, as the size check shows.
void TestShellFormats::namedFieldNameLimits()
{
    QByteArray block;
    QVERIFY(!appendNamedField(block, QString(), "v"));
    QVERIFY(appendNamedField(block, QString(255, 'n'), "v"));
    const int size = block.size();
    QVERIFY(!appendNamedField(block, QString(256, 'n'), "v"));
    QVERIFY(!appendNamedTextField(block, QString(86, QChar(0x4f60)), "v")); // 258 bytes of UTF-8
    QCOMPARE(block.size(), size);
    QCOMPARE(parseNamedFields(block).value(QString(255, 'n')), QByteArray("v"));
}

// A record is a name-length byte, the name, a four-byte little-endian value length, then the
// value. The reader stops at the first record it cannot read and keeps earlier ones: cut data, a
// top-bit length, a length past the end, or a zero name length, which also hides the record after
// it. A name holding a zero byte is read up to it, giving b.
void TestShellFormats::namedFieldReaderStops_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QStringList>("expectedKeys");

    QByteArray complete;
    appendNamedTextField(complete, "b", "2");
    const QStringList both{"a", "b"};
    const QStringList first{"a"};

    QTest::newRow("complete") << complete << both;
    QTest::newRow("value cut short") << complete.left(complete.size() - 1) << first;
    QTest::newRow("length cut short") << complete.left(4) << first;
    QTest::newRow("name cut short") << QByteArray("\x05" "ab", 3) << first;
    QTest::newRow("top bit length") << QByteArray("\x01" "b" "\x00\x00\x00\x80" "x", 7) << first;
    QTest::newRow("huge length") << QByteArray("\x01" "b" "\xff\xff\xff\x7f" "x", 7) << first;
    QTest::newRow("zero name length") << QByteArray("\x00", 1) + complete << first;
    QTest::newRow("zero inside name") << QByteArray("\x03" "b\0c" "\x01\x00\x00\x00" "2", 9) << both;
}

// Each tail follows the record a=1, which must survive whatever comes after it.
void TestShellFormats::namedFieldReaderStops()
{
    QFETCH(QByteArray, tail);
    QFETCH(QStringList, expectedKeys);
    QByteArray block;
    appendNamedTextField(block, "a", "1");
    block += tail;
    const QMap<QString, QByteArray> fields = parseNamedFields(block);
    QCOMPARE(fields.keys(), expectedKeys);
    QCOMPARE(fields.value("a"), QByteArray("1"));
}

QTEST_GUILESS_MAIN(TestShellFormats)
void TestShellFormats::quotedBytesForLog_data()
{
    // Rows cover all 256 byte values, a frame, and escaped bytes followed by a character that is
    // (F, 9) or is not (g) a hex digit, which could otherwise read as part of the escape.
    QTest::addColumn<QByteArray>("bytes");
    QByteArray every;
    for (int c = 0; c < 256; ++c)
        every += char(c);
    QTest::newRow("every byte") << every;
    QTest::newRow("frame") << QByteArray("~\x01" "0000#FOCPOS55;\x03");
    QTest::newRow("hex digit after an escape") << QByteArray("\x02" "a\x7f" "F\x80" "9\x03g");
    QTest::newRow("quote and backslash") << QByteArray("a\"b\\c");
    QTest::newRow("empty") << QByteArray();
}

// The log line must read as it did when QDebug quoted the frame itself.
void TestShellFormats::quotedBytesForLog()
{
    QFETCH(QByteArray, bytes);
    // The QDebug temporary fills expected when destroyed at the end of its statement; nospace
    // stops it adding a space after the bytes.
    QString expected;
    QDebug(&expected).nospace() << bytes;
    QCOMPARE(::quotedBytesForLog(bytes), expected);
}

#include "tst_shell_formats.moc"
