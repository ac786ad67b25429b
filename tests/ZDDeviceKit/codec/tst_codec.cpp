// Frame codec: framing, classification, cutting, command batches, tag-list functions and
// image read-back replies.

#include "ZDDataStreamCodec.h"
#include "codec/ZDDataStreamInternal.h"
#include "TestSupport.h"

#include <QtTest/QtTest>

namespace {

// Turns hex digits into bytes. QByteArray::fromHex skips characters that are not hex digits, so
// the spaced form used for the u32-max row in split_data reads the same as an unspaced one.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A 7E01 reply frame around `payload`.
QByteArray reply01(const QByteArray &payload)
{
    // Replies open with 0x02 where commands open with 0x7E. The four-character field stays "0000"
    // because protocolOf shows that a reply carrying "0001" is not classified. The payload is
    // closed by ';' and 0x03.
    return QByteArray("\x02\x01"
                      "0000")
        + payload + ";\x03";
}

// Builds a length-prefixed frame. The layout is a start byte, a kind byte, a four-byte length, the
// payload, then ';' and 0x03, so the header before the payload is six bytes.
QByteArray lengthFrame(char start, char kind, const QByteArray &payload)
{
    QByteArray out;
    out.append(start).append(kind);
    // The length counts the payload plus the two end bytes but not the six-byte header. For
    // example, "#KEPALV" has 7 bytes, so n is 9.
    const quint32 n = quint32(payload.size() + 2);
    // Writes the length least significant byte first, so 9 becomes 09 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xFF));
    return out + payload + ";\x03";
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies rows, and QFETCH or QTEST reads
// them in the slot of the same name without the suffix.
class tst_Codec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Turns off the codec's debug category so that frame dumps do not flood the test output.
        QLoggingCategory::setFilterRules(QStringLiteral("zd.devicekit.codec.debug=false"));
    }

    void crcCheckValue()
    {
        // Runs the CRC over the nine ASCII digits and compares it with a fixed check value. Any
        // change to the polynomial, initial value or bit order would change the result.
        QCOMPARE(DataStreamCrc16("123456789", 9), quint16(0x906E));
    }

    void makeCmd_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("prefix");
        QTest::addColumn<QByteArray>("expected");
        // The header length 9 means 7 payload bytes plus the 2 end bytes, so with the prefix
        // option one byte is put before the six-letter text.
        QTest::newRow("keepalive 7E07") << QByteArray("KEPALV") << 7 << true << hex("7E07090000002" "34B4550414C563B03");
        QTest::newRow("two commands 7E07") << hex("40413B423B") << 7 << true << hex("7E0706000000" "40413B42" "3B03");
        QTest::newRow("two commands 7E01") << hex("40413B423B") << 1 << true << hex("7E0130303030" "40413B42" "3B03");
        // With empty text and no prefix, the frame holds only the 7E01 header and the closing ';'
        // 0x03.
        QTest::newRow("empty 7E01 no prefix") << QByteArray() << 1 << false << hex("7E01303030303B03");
        // Text that already starts with '@' is left as it is, even with the prefix option on.
        QTest::newRow("keeps @") << QByteArray("@ABCDEF1") << 1 << true << QByteArray("\x7E\x01" "0000@ABCDEF1;\x03");
        QTest::newRow("tag without prefix option") << QByteArray("ABCDEF1") << 1 << false << QByteArray("\x7E\x01" "0000ABCDEF1;\x03");
        // Only one trailing ';' of the text is removed before the frame's own ';' is added. That
        // is why "#A;;" still ends in ";;" before 0x03.
        QTest::newRow("only one ; removed, 7E01") << QByteArray("#A;;") << 1 << true << QByteArray("\x7E\x01" "0000#A;;\x03");
        // For kind 7 the length field counts what remains after the one ';' is removed: 3 payload
        // bytes plus 2 gives 5.
        QTest::newRow("only one ; removed, 7E07 counts it") << QByteArray("#A;;") << 7 << true << hex("7E0705000000" "23413B" "3B03");
        // Rows use -1 for raw text, which comes back byte for byte.
        QTest::newRow("raw unchanged") << QByteArray("ABC") << -1 << true << QByteArray("ABC");
        // Kind 8 gets only the prefix and no header or end bytes.
        QTest::newRow("other kind unframed") << QByteArray("ABC") << 8 << true << QByteArray("#ABC");
    }
    void makeCmd()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, protocol);
        QFETCH(bool, prefix);
        QFETCH(QByteArray, expected);
        // Casts the row's integer to EDataProtocol, so -1, 1, 7 and 8 reach the codec as kind
        // values.
        QCOMPARE(ZDMakeDataStreamCmd(text, EDataProtocol(protocol), prefix), expected);
    }

    void protocolOf_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("protocol");
        // A 7E01 frame with an empty payload is too short to classify.
        QTest::newRow("empty 7E01 is too short") << hex("7E01303030303B03") << -1;
        QTest::newRow("7E01 command") << QByteArray("\x7E\x01" "0000#AB;\x03") << 1;
        // On the command side the four-character field may be "0001". On the reply side (next row)
        // the same field makes the frame unclassifiable.
        QTest::newRow("7E01 command with 0001") << QByteArray("\x7E\x01" "0001#AB;\x03") << 1;
        QTest::newRow("7E01 reply") << reply01("#AB") << 1;
        QTest::newRow("reply with 0001") << QByteArray("\x02\x01" "0001#AB;\x03") << -1;
        QTest::newRow("7E07 command") << lengthFrame(0x7E, 7, "#KEPALV") << 7;
        QTest::newRow("7E07 reply") << lengthFrame(0x02, 7, "#KEPALV") << 7;
        QTest::newRow("push") << lengthFrame(0x02, 8, "#RUNDAT") << 8;
        // Kind 8 is classified only when it opens with the 0x02 reply byte, while kind 9 below is
        // accepted with 0x7E.
        QTest::newRow("7E 08 is no kind") << lengthFrame(0x7E, 8, "#RUNDAT") << -1;
        QTest::newRow("kind 9") << lengthFrame(0x7E, 9, "#ABCDEF") << 9;
        // Without the ';' 0x03 ending, the bytes are not a frame.
        QTest::newRow("no end marker") << QByteArray("\x7E\x01" "0000#ABCDEF") << -1;
    }
    void protocolOf()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, protocol);
        QCOMPARE(int(GetDataStreamProtocol(frame)), protocol);
    }

    void crcTrailer()
    {
        // The expected values below rely on the order: the trailer goes after the end marker, and
        // a successful check removes it again.
        QByteArray frame = ZDMakeDataStreamCmd("KEPALV", Protocol_7E07, true);
        const QByteArray plain = frame;
        QVERIFY(AppendDataStreamCrc(frame, true));
        QCOMPARE(frame.size(), plain.size() + 2);
        // With two CRC bytes after ';' 0x03, the buffer no longer ends in the end marker, so
        // classification falls back to raw.
        QCOMPARE(GetDataStreamProtocol(frame), Protocol_Raw);  // trailer hides the end marker
        QByteArray tampered = frame;
        // Index 8 lies inside the payload, past the six-byte header, so the CRC no longer matches.
        tampered[8] = 'X';
        QVERIFY(!CheckDataStreamCrc(tampered, true));
        // A failed check leaves the buffer exactly as it was, including the altered byte.
        QCOMPARE(tampered[8], 'X');  // unchanged on failure
        // A successful check strips the two trailer bytes, which restores the copy taken before
        // the append, as the next line confirms.
        QVERIFY(CheckDataStreamCrc(frame, true));
        QCOMPARE(frame, plain);

        QByteArray kind1 = ZDMakeDataStreamCmd("ABCDEF1", Protocol_7E01, true);
        const QByteArray kind1Plain = kind1;
        QVERIFY(AppendDataStreamCrc(kind1, true));
        // For kind 1 the append still reports success but adds nothing.
        QCOMPARE(kind1, kind1Plain);  // kind 1 never carries a trailer
        QByteArray notAFrame("hello world;\x03");
        // Text that only ends like a frame is rejected rather than given a trailer.
        QVERIFY(!AppendDataStreamCrc(notAFrame, false));
    }

    void split_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("rest");
        // A complete kind-7 reply. Its length field covers the payload plus the two end bytes.
        const QByteArray f7 = hex("0207060000002341424" "33B03");
        // The two bytes before the start come back as the prefix, and the two bytes after the
        // frame come back as the rest.
        QTest::newRow("prefix frame rest") << hex("6162") + f7 + hex("6364") << true << hex("6162") << f7 << hex("6364");
        // Eight bytes of the frame are present, so the cut waits for more data.
        QTest::newRow("partial frame") << hex("6162") + f7.left(8) << false << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("header only partly there") << hex("61620207") << false << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("no marker") << QByteArray("plain text;\x03") << false << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << QByteArray() << QByteArray() << QByteArray();
        const QByteArray garbage = hex("6162" "020800000080" "414243");
        // The length field's top byte is 0x80, which is treated as garbage. The prefix takes the
        // leading bytes plus the six-byte header (8 bytes) so that the caller can drop them and
        // resynchronise. Frame and rest are not written.
        QTest::newRow("garbage length, high bit") << garbage << true << garbage.left(8) << QByteArray() << QByteArray();
        const QByteArray maxLength = hex("02 07 FF FF FF FF 23 41");
        // With the length at the maximum u32, only the six header bytes go to the prefix, and the
        // bytes after them stay in the buffer.
        QTest::newRow("garbage length, u32 max") << maxLength << true << maxLength.left(6) << QByteArray() << QByteArray();
        // The length is large but below the garbage threshold, so the function returns false and
        // waits instead of discarding.
        const QByteArray almost = hex("0209F8FFFF00") + "abc";  // end just under 0xFFFFFF: waits
        QTest::newRow("long but plausible length waits") << almost << false << QByteArray() << QByteArray() << QByteArray();
        const QByteArray two01 = reply01("@AAAAAA1\x06") + reply01("@BBBBBB1\x06");
        // Two back-to-back 7E01 replies come out as one frame, and only the trailing "x" is left
        // as rest.
        QTest::newRow("two 7E01 replies cut as one") << two01 + "x" << true << QByteArray() << two01 << QByteArray("x");
        // An end marker that comes before any start does not end the partial reply that follows,
        // so nothing is cut.
        QTest::newRow("7E01 end before its start") << QByteArray("zz;\x03") + QByteArray("\x02\x01" "0000@AB") << false
                                                   << QByteArray() << QByteArray() << QByteArray();
        const QByteArray push = lengthFrame(0x02, 8, "#RUNDATx");
        // The leading "0001" reply header is not a frame start, so the push frame is the earliest
        // valid start. The bytes before it become the prefix.
        QTest::newRow("earliest marker wins") << QByteArray("\x02\x01" "0001") + push + reply01("@A") << true
                                              << QByteArray("\x02\x01" "0001") << push << reply01("@A");
    }
    void split()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(bool, cut);
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, rest);
        const QByteArray untouched("untouched");
        // Sentinel values show which outputs the call actually wrote.
        QByteArray gotPrefix = untouched, gotFrame = untouched, gotRest = untouched;
        QCOMPARE(SplitDataStream(buffer, gotPrefix, gotFrame, gotRest), cut);
        // Nothing is written on false; in the garbage case (no frame) only the prefix.
        QCOMPARE(gotPrefix, cut ? prefix : untouched);
        // Rows with an empty expected frame are the garbage cases, where only the prefix is
        // written.
        QCOMPARE(gotFrame, cut && !frame.isEmpty() ? frame : untouched);
        QCOMPARE(gotRest, cut && !frame.isEmpty() ? rest : untouched);
    }

    void splitGarbageLeavesFrameAndRest()
    {
        QByteArray prefix, frame("F"), rest("R");
        // A length of FF FF FF 7F counts as garbage. The prefix is just the six header bytes, and
        // the trailing 00 is not taken.
        QVERIFY(SplitDataStream(hex("0208FFFFFF7F00"), prefix, frame, rest));
        QCOMPARE(prefix, hex("0208FFFFFF7F"));
        QCOMPARE(frame, QByteArray("F"));
        QCOMPARE(rest, QByteArray("R"));
    }

    void frameSize_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<bool>("crc");
        QTest::addColumn<int>("size");
        const QByteArray f7 = lengthFrame(0x02, 7, "#ABCDEF1\x06");
        // The size counts the bytes before the frame start: 2 leading bytes plus the whole frame.
        QTest::newRow("7E07 reply") << 7 << QByteArray("xx") + f7 << false << 2 + f7.size();
        // With the CRC flag the size grows by the two trailer bytes.
        QTest::newRow("with crc") << 7 << f7 << true << f7.size() + 2;
        QTest::newRow("header incomplete") << 7 << f7.left(5) << false << -1;
        // A kind argument that differs from the buffer's kind gives -1.
        QTest::newRow("other kind") << 8 << f7 << false << -1;
        // Kind 1 has no length field, so its size cannot be computed here.
        QTest::newRow("kind 1") << 1 << reply01("@A") << false << -1;
        // A length of 0xFFFFFFFF plus header must not wrap around to a small positive size.
        QTest::newRow("u32 max does not wrap") << 7 << hex("0207FFFFFFFF") << false << -1;
        // The length plus header would exceed int, so the result is -1.
        QTest::newRow("beyond int") << 9 << hex("0209FAFFFF7F") << false << -1;
    }
    void frameSize()
    {
        QFETCH(int, protocol);
        QFETCH(QByteArray, buffer);
        QFETCH(bool, crc);
        QTEST(GetDataStreamFrameSize(EDataProtocol(protocol), buffer, crc), "size");
    }

    void responsePos_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("pos");
        const QByteArray other = lengthFrame(0x02, 8, "#OTHERS1");
        const QByteArray run = lengthFrame(0x02, 8, "#RUNDATxyz");
        // Codes are matched against each frame's payload after the prefix, so the first push is
        // skipped and the position is the start of the second.
        QTest::newRow("second push matches") << other + run << 8 << QStringList{"RUNDAT"} << other.size();
        // With no codes, the first frame start of the kind counts, which here is at offset 2.
        QTest::newRow("no codes: first marker") << QByteArray("ab") + other << 8 << QStringList() << 2;
        // Twelve bytes are the six-byte header, '#' and five letters. The code is not complete
        // yet, so there is no match.
        QTest::newRow("code not complete yet") << run.left(12) << 8 << QStringList{"RUNDAT"} << -1;
        QTest::newRow("7E01 reply") << QByteArray("zz") + reply01("@QRYSYS1\x06") << 1 << QStringList{"QRYSYS"} << 2;
        // Code matching is case-sensitive.
        QTest::newRow("case-sensitive") << reply01("@QRYSYS1\x06") << 1 << QStringList{"qrysys"} << -1;
        QTest::newRow("raw protocol") << reply01("@QRYSYS1\x06") << -1 << QStringList() << -1;
    }
    void responsePos()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, protocol);
        QFETCH(QStringList, codes);
        QTEST(GetCmdResponsePos(buffer, EDataProtocol(protocol), codes), "pos");
    }

    void parseResult_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("value");
        // The result equals the last byte: 0x15 gives 21, 0x06 gives 6 and 0x05 gives 5. The value
        // is the data before that byte.
        QTest::newRow("nak") << hex("3115") << 21 << QByteArray("1");
        QTest::newRow("ack") << hex("3106") << 6 << QByteArray("1");
        QTest::newRow("enq") << hex("3105") << 5 << QByteArray("1");
        // A last byte that is not one of the three control codes still gives 21, and that byte is
        // still cut from the value.
        QTest::newRow("other byte") << QByteArray("12") << 21 << QByteArray("1");
        // Empty input overwrites the old value with an empty one.
        QTest::newRow("empty") << QByteArray() << 21 << QByteArray();
    }
    void parseResult()
    {
        QFETCH(QByteArray, data);
        QByteArray value("old");
        QTEST(int(ZDParseDataStreamResult(data, value)), "result");
        QTEST(value, "value");
        // Across these rows the ACK check is true exactly when the data ends in 0x06.
        QCOMPARE(ZDCheckDataACK(data), data.endsWith('\x06'));
    }

    // ---- parser and maker

    void parserAcknowledgements()
    {
        // The first command is acknowledged with 0x06, and the second is refused with 0x15.
        const QByteArray payload = QByteArray("@ABCDEF1\x06;GHIJKL\x15");
        ZDDataStreamParser parser(reply01(payload));
        QVERIFY(parser.isValid());
        QCOMPARE(parser.getTagList().size(), 2);
        QList<QString> failed;
        // Returns false and lists each code whose data does not end in ACK.
        QVERIFY(!parser.checkAllCmdAck(failed));
        QCOMPARE(failed, QList<QString>{"GHIJKL"});
        // With true, the map holds only acknowledged entries with the ACK byte removed. With
        // false, it holds every entry with its raw data.
        QCOMPARE(parser.getTagMap(true), (QMap<QString, QByteArray>{{"ABCDEF", "1"}}));
        QCOMPARE(parser.getTagMap(false),
                 (QMap<QString, QByteArray>{{"ABCDEF", "1\x06"}, {"GHIJKL", "\x15"}}));

        failed.clear();
        // Entries under the DFM tag are not reported as failures even when they end in NAK, here
        // and in the next check.
        QVERIFY(!ZDDataStreamParser(reply01(payload + ";DFMADD\x15")).checkAllCmdAck(failed));
        QCOMPARE(failed, QList<QString>{"GHIJKL"});
        failed.clear();
        QVERIFY(ZDDataStreamParser(reply01("@ABCDEF1\x06;DFMADD\x15,SET\x15")).checkAllCmdAck(failed));
        QVERIFY(failed.isEmpty());
        // A command frame has nothing to acknowledge.
        QVERIFY(ZDDataStreamParser(reply01("@GHIJKL\x15"), DataType_Command).checkAllCmdAck(failed));
    }

    void parserLengthFrameIsOneCommand()
    {
        const QByteArray data = QByteArray("a;b,c\x06");
        // In a length frame, everything after the six-letter code is data, even ';' and ','.
        ZDDataStreamParser parser(lengthFrame(0x02, 7, "#USRLGI" + data));
        QVERIFY(parser.isValid());
        _tagDataStreamSubTag sub;
        QVERIFY(parser.getSubTagData("USRLGI", sub));
        QCOMPARE(sub.data, data);
        // The whole length-frame payload yields a single code.
        QCOMPARE(parser.getAllCmds(), QStringList{"USRLGI"});
    }

    void parserGrammar_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("codes");
        // A 7E01 payload needs a leading '@' or '#'.
        QTest::newRow("no prefix") << reply01("ABCDEF1") << false << QStringList();
        // A command of only three letters is dropped. With nothing left, the parser is invalid.
        QTest::newRow("three-letter command dropped") << reply01("@ABC") << false << QStringList();
        QTest::newRow("three-letter command beside another") << reply01("@ABC;DEFGHI1") << true << QStringList{"DEFGHI"};
        // Two commands sharing the tag "ABC" are merged under one tag, but each keeps its own
        // code.
        QTest::newRow("same tag merges") << reply01("@ABCDEF1;ABCGHI2") << true << QStringList{"ABCDEF", "ABCGHI"};
        // A ',' item reuses the preceding tag, so "GHI2" becomes code "ABCGHI".
        QTest::newRow("items after tag") << reply01("@ABCDEF1,GHI2") << true << QStringList{"ABCDEF", "ABCGHI"};
        // A lone '*' yields one command with an empty code.
        QTest::newRow("lone query") << reply01("@*") << true << QStringList{""};
        QTest::newRow("tag with lone query") << reply01("@ABC*") << true << QStringList{"ABC"};
        // Empty commands between ';' separators are skipped.
        QTest::newRow("empty commands dropped") << reply01("@;;ABCDEF1;") << true << QStringList{"ABCDEF"};
        // Bytes after the end marker, with an empty payload, leave the parser invalid.
        QTest::newRow("empty payload") << QByteArray("\x02\x01" "0000;\x03xx") << false << QStringList();
    }
    void parserGrammar()
    {
        QFETCH(QByteArray, frame);
        ZDDataStreamParser parser(frame);
        QTEST(parser.isValid(), "valid");
        QTEST(parser.getAllCmds(), "codes");
    }

    void parserDuplicateSubTag()
    {
        ZDDataStreamParser parser(reply01("@ABCDEF1;ABCDEF2"));
        // Both entries are kept under one tag, even though they share the sub-tag "DEF".
        QCOMPARE(parser.getTagList().size(), 1);
        QCOMPARE(parser.getTagList()[0].second.size(), 2);
        // The map is filled in order, so the later duplicate "2" wins.
        QCOMPARE(parser.getTagMap().value("ABCDEF"), QByteArray("2"));
        _tagDataStreamSubTag sub;
        // A lookup by tag and sub-tag returns the first duplicate.
        QVERIFY(parser.getSubTagData("ABC", "DEF", sub));
        QCOMPARE(sub.data, QByteArray("1"));

        // A '@'-prefixed code is accepted, and only the first duplicate is changed.
        QVERIFY(parser.setSubTagData("@ABCDEF", "9"));
        QVERIFY(!parser.setSubTagData("ABCXYZ", "9"));
        // Fails because "ZZZZZZ" is absent, yet the known code is still written, as the 7 in the
        // next line shows.
        QVERIFY(!parser.setSubTagDatas({{"ABCDEF", "7"}, {"ZZZZZZ", "1"}}));
        // Duplicates are written as ',' items under one tag, and the first one carries the new
        // value 7.
        QCOMPARE(parser.toByteArray(true), QByteArray("\x7E\x01" "0000@ABCDEF7,DEF2;\x03"));
        // Raw data has no header or prefix but keeps the trailing ';'.
        QCOMPARE(parser.toRawData(), QByteArray("ABCDEF7,DEF2;"));
    }

    void parserWithoutHeader()
    {
        ZDDataStreamParser parser;
        QVERIFY(!parser.isValid());
        // A default parser reports the raw kind and is not valid.
        QCOMPARE(parser.getProtocol(), Protocol_Raw);
        // Parses a bare payload without frame header or prefix and adopts the given kind.
        QVERIFY(parser.setDataWithoutHeader("ABCDEF1;GHIJKL2", Protocol_7E01));
        QCOMPARE(parser.getProtocol(), Protocol_7E01);
        QCOMPARE(parser.getAllCmds(), (QStringList{"ABCDEF", "GHIJKL"}));
        QVERIFY(parser.setDataWithoutHeader("@ABCDEF1", Protocol_7E01));
        // No prefix is stripped here, so '@' becomes part of the three-character tag "@AB".
        QCOMPARE(parser.getTagList()[0].first, QString("@AB"));
        // A payload with no commands fails and also invalidates the parser that was valid before.
        QVERIFY(!parser.setDataWithoutHeader(";;", Protocol_7E01));
        QVERIFY(!parser.isValid());
    }

    void specialCommand()
    {
        QString code;
        QByteArray data;
        QStringList codes;
        // Code and data come from the last command. The optional list collects every code in
        // order.
        QVERIFY(ZDCheckDataStreamCmd(ZDMakeDataStreamCmd("QRYSYS*;IMGGET*;IMGBGT1T", Protocol_7E01), code, data, &codes));
        QCOMPARE(code, QString("IMGBGT"));
        QCOMPARE(data, QByteArray("1T"));
        QCOMPARE(codes, (QStringList{"QRYSYS", "IMGGET", "IMGBGT"}));
        code.clear();
        // "IMGGET^" is accepted but sets no code.
        QVERIFY(ZDCheckDataStreamCmd(ZDMakeDataStreamCmd("IMGGET^", Protocol_7E01), code, data, nullptr));
        QVERIFY(code.isEmpty());
        // Input that is not a frame is rejected.
        QVERIFY(!ZDCheckDataStreamCmd("junk", code, data, nullptr));
    }

    void maker()
    {
        ZDDataStreamMaker maker(Protocol_7E01);
        QVERIFY(maker.toByteArray().isEmpty());
        QVERIFY(maker.toRawData().isEmpty());
        // The argument order is tag, data, sub-tag, so this becomes "ABCDEF1".
        QVERIFY(maker.add("ABC", "1", "DEF"));
        QVERIFY(maker.add("GHI", "2", "JKL"));
        // Empty data is allowed, and a repeated tag becomes a ',' item.
        QVERIFY(maker.add("GHI", "", "MNO"));
        // An empty tag is rejected.
        QVERIFY(!maker.add("", "1", "DEF"));
        // addCmd needs a six-letter code, so five letters fail.
        QVERIFY(!maker.addCmd("ABCDE", "1"));
        // true writes the '@' prefix and false writes '#'. The body is the same.
        QCOMPARE(maker.toByteArray(true), QByteArray("\x7E\x01" "0000@ABCDEF1;GHIJKL2,MNO;\x03"));
        QCOMPARE(maker.toByteArray(false), QByteArray("\x7E\x01" "0000#ABCDEF1;GHIJKL2,MNO;\x03"));

        ZDDataStreamMaker dup(Protocol_7E07);
        QVERIFY(dup.addCmd("ABCDEF", "1"));
        // A code already present is refused by default.
        QVERIFY(!dup.addCmd("ABCDEF", "2"));
        // The third argument allows the duplicate, which is then written as a ',' item, as
        // toRawData shows.
        QVERIFY(dup.addCmd("ABCDEF", "2", true));
        QCOMPARE(dup.toRawData(), QByteArray("ABCDEF1,DEF2;"));
        QCOMPARE(dup.toByteArray(true), lengthFrame(0x7E, 7, "@ABCDEF1,DEF2"));
    }

    // ---- tag-list functions

    void getResult_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("subTag");
        QTest::addColumn<int>("result");
        // A full six-letter code found with ACK gives 6.
        QTest::newRow("whole code") << "ABCDEF" << "" << 6;
        QTest::newRow("prefixed tag") << "@ABC" << "DEF" << 6;
        QTest::newRow("tag and sub-tag") << "ABC" << "DEF" << 6;
        // Five letters give 21 because they do not form a code.
        QTest::newRow("five letters") << "ABCDE" << "" << 21;
        // An absent code gives 21, and the data is left alone, as checked below.
        QTest::newRow("absent") << "XYZXYZ" << "" << 21;
        // GHIJKL ends in 0x05, so the result is 5.
        QTest::newRow("enquiry") << "GHIJKL" << "" << 5;
    }
    void getResult()
    {
        QFETCH(QString, tag);
        QFETCH(QString, subTag);
        // The ABCDEF data "12" carries an ACK byte that the result call removes.
        const QByteArray frame = reply01("@ABCDEF12\x06;GHIJKL\x05");
        ZDDataStreamParser parser(frame);
        QByteArray data("untouched");
        QTEST(int(ZDGetDataStreamResult(parser.getTagList(), tag, data, subTag)), "result");
        if (tag.startsWith("XYZ"))
            QCOMPARE(data, QByteArray("untouched"));
        // Only rows that name the whole ABCDEF code reach here. The overload that takes a frame
        // plus a kind must agree with the tag-list version.
        if (tag.contains("ABC") && tag.size() + subTag.size() >= 6) {
            QCOMPARE(data, QByteArray("12"));
            QByteArray fromFrame;
            QCOMPARE(ZDGetDataStreamResult(reply01("@ABCDEF12\x06"), tag, fromFrame, subTag, Protocol_7E01),
                     DataResult_ACK);
            QCOMPARE(fromFrame, QByteArray("12"));
        }
    }

    void getResultFromFrame()
    {
        QByteArray data;
        // Tag and sub-tag alike: the data starts after the second copy.
        QCOMPARE(ZDGetDataStreamResult(reply01("@ABCABC7\x06"), "ABCABC", data), DataResult_ACK);
        QCOMPARE(data, QByteArray("7"));
        // In a kind-7 frame the data is read by length, so ';' and 0x03 inside it do not end it.
        QCOMPARE(ZDGetDataStreamResult(lengthFrame(0x02, 7, "#USRLGIa;\x03b\x06"), "USRLGI", data, QString(),
                                       Protocol_7E07),
                 DataResult_ACK);
        QCOMPARE(data, QByteArray("a;\x03b"));
        // A reply missing its ';' 0x03 ending cannot be parsed, so the result is NAK.
        QCOMPARE(ZDGetDataStreamResult(QByteArray("\x02\x01" "0000@ABCDEF1\x06"), "ABCDEF", data), DataResult_NAK);
    }

    void tagsExistAndUpdate()
    {
        DataStreamTagList tags;
        // Only data ending in ACK is stored. A NAK entry is refused and the list stays empty.
        QVERIFY(!ZDUpdateTags(tags, "ABCDEF", "1\x15"));
        QVERIFY(tags.isEmpty());
        QVERIFY(!ZDUpdateTags(tags, "ABCDE", "1\x06"));
        // Tag plus sub-tag, a '@'-prefixed code and a plain six-letter code all reach the same tag
        // entry.
        QVERIFY(ZDUpdateTags(tags, "ABC", "1\x06", "DEF"));
        QVERIFY(ZDUpdateTags(tags, "@ABCGHI", "2\x06"));
        QVERIFY(ZDUpdateTags(tags, "ABCDEF", "3\x06"));
        QCOMPARE(tags.size(), 1);
        QCOMPARE(tags[0].second.size(), 2);
        // The existing DEF entry is replaced, with its ACK byte kept. No new entry is appended.
        QCOMPARE(tags[0].second[0].data, QByteArray("3\x06"));

        tags.append(qMakePair(QString("XYZ"), QList<_tagDataStreamSubTag>()));
        // A tag alone matches an entry with no sub-tags.
        QVERIFY(ZDCheckTagsExists(tags, "XYZ"));
        // The tag exists, but it has no ABC sub-tag.
        QVERIFY(!ZDCheckTagsExists(tags, "XYZABC"));
        QVERIFY(ZDCheckTagsExists(tags, "ABC", "GHI"));
        // Two letters are neither a tag nor a code.
        QVERIFY(!ZDCheckTagsExists(tags, "AB"));
        QVERIFY(ZDDataStreamParser(reply01("@ABCDEF1")).exists("ABCDEF"));
    }

    void compareTags()
    {
        const DataStreamTagList original = {{"ABC", {{"DEF", "1"}, {"GHI", "2"}}}};
        const DataStreamTagList incoming = {{"ABC", {{"DEF", "1"}, {"GHI", "9"}, {"JKL", "3"}}},
                                            {"XYZ", {{"UVW", "4"}}}};
        DataStreamTagList current = original, changed, missing;
        // Returns false because entries differ or are missing. With update off, current keeps its
        // old data.
        QVERIFY(!ZDCompareTags(incoming, current, changed, missing, false));
        QCOMPARE(current[0].second[1].data, QByteArray("2"));
        // changed holds only the differing GHI entry under ABC. The equal DEF entry is left out.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0].second.size(), 1);
        QCOMPARE(changed[0].second[0].name, QString("GHI"));
        // missing holds JKL under the known tag ABC and the whole unknown tag XYZ.
        QCOMPARE(missing.size(), 2);
        QCOMPARE(missing[0].second[0].name, QString("JKL"));
        QCOMPARE(missing[1].first, QString("XYZ"));

        changed.clear();
        missing.clear();
        QVERIFY(!ZDCompareTags(incoming, current, changed, missing, true));
        // With update on, the differing value 9 is written into current.
        QCOMPARE(current[0].second[1].data, QByteArray("9"));
        // Empty incoming data also returns false.
        QVERIFY(!ZDCompareTags({}, current, changed, missing, true));

        // A name held twice: the first entry answers and only it is updated.
        DataStreamTagList twice = {{"ABC", {{"DEF", "1"}, {"DEF", "2"}}}, {"ABC", {{"GHI", "3"}}}};
        changed.clear();
        missing.clear();
        QVERIFY(!ZDCompareTags({{"ABC", {{"DEF", "7"}, {"GHI", "3"}}}}, twice, changed, missing, true));
        QCOMPARE(twice[0].second[0].data, QByteArray("7"));
        QCOMPARE(twice[0].second[1].data, QByteArray("2"));
        QCOMPARE(twice[1].second[0].data, QByteArray("3"));
        QCOMPARE(changed.size(), 1);
        // GHI counts as missing because the first ABC entry has no GHI, even though the second one
        // does.
        QCOMPARE(missing.size(), 1);
        QCOMPARE(missing[0].second[0].name, QString("GHI"));
    }

    void parseValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<QStringList>("values");
        // '_' separates ranges from values. '|' separates items, and each value item is key:label.
        // The single 300 appears as an equal lower and upper bound.
        QTest::newRow("ranges and values") << "0-255|300_0:Off|1:On" << true << QStringList{"0", "255", "300", "300"}
                                           << QStringList{"0", "Off", "1", "On"};
        QTest::newRow("single") << "5" << true << QStringList{"5", "5"} << QStringList();
        // A range with two '-' fails.
        QTest::newRow("two dashes") << "1-2-3" << false << QStringList() << QStringList();
        QTest::newRow("values only") << "_0:Off" << true << QStringList() << QStringList{"0", "Off"};
        // An empty bound is kept as an empty string instead of failing.
        QTest::newRow("empty lower bound") << "-5" << true << QStringList{"", "5"} << QStringList();
        QTest::newRow("empty upper bound") << "5-" << true << QStringList{"5", ""} << QStringList();
        // Empty items are skipped, and the reversed 1-0 is kept as given.
        QTest::newRow("repeats and empty items") << "0||0|1-0|" << true << QStringList{"0", "0", "0", "0", "1", "0"}
                                                 << QStringList();
        // A third '_' part is ignored.
        QTest::newRow("a third part ignored") << "1_0:a_2:b" << true << QStringList{"1", "1"} << QStringList{"0", "a"};
        // A value item with two ':' fails the whole parse.
        QTest::newRow("bad value item") << "_0:a:b|x" << false << QStringList() << QStringList();
        QTest::newRow("empty") << "" << false << QStringList() << QStringList();
    }
    void parseValue()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ranges);
        QFETCH(QStringList, values);
        _tagDataStreamSubTagValue value;
        QTEST(ZDParseDataStreamValue(text, value), "ok");
        QStringList gotRanges, gotValues;
        // Flattens each pair into lower, upper so that they compare with the row lists.
        for (const auto &r : value.ranges)
            gotRanges << r.first.toString() << r.second.toString();
        for (const auto &v : value.values)
            gotValues << v.first.toString() << v.second.toString();
        QCOMPARE(gotRanges, ranges);
        QCOMPARE(gotValues, values);
    }

    void rangesToInt_data()
    {
        QTest::addColumn<QStringList>("bounds");  // lower, upper, lower, upper, ...
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("last");
        QTest::newRow("two ranges") << QStringList{"3", "5", "9", "9"} << true << 4 << qint64(9);
        // A reversed range adds no values, yet it still counts as success.
        QTest::newRow("reversed adds nothing") << QStringList{"5", "3"} << true << 0 << qint64(0);
        // Failure keeps the values added by earlier ranges: 1 and 2, so the count is 2.
        QTest::newRow("empty lower bound") << QStringList{"1", "2", "", "5"} << false << 2 << qint64(2);
        // A negative bound fails before anything is added.
        QTest::newRow("negative bound") << QStringList{"-1", "5"} << false << 0 << qint64(0);
        QTest::newRow("single value not a number") << QStringList{"7", "7", "x", "x"} << false << 1 << qint64(7);
        QTest::newRow("single negative value") << QStringList{"-1", "-1"} << false << 0 << qint64(0);
        // The values 1 through 65536 are exactly 65536, which is allowed.
        QTest::newRow("exactly the cap") << QStringList{"1", "65536"} << true << 65536 << qint64(65536);
        // 0 through 65536 would be 65537 values. That is over the cap, so nothing is added.
        QTest::newRow("over the cap") << QStringList{"0", "65536"} << false << 0 << qint64(0);
        // The first range adds 40000 values. The second would bring the total to 80000, so it
        // fails and the first range's values are kept.
        QTest::newRow("cap over several ranges") << QStringList{"1", "40000", "1", "40000"} << false << 40000
                                                 << qint64(40000);
        // This bound passes yet adds no values.
        QTest::newRow("whole 64-bit span") << QStringList{"0", "18446744073709551615"} << true << 0 << qint64(0);
        // The span far exceeds the cap and fails without adding values.
        QTest::newRow("huge span") << QStringList{"0", "9223372036854775807"} << false << 0 << qint64(0);
    }
    void rangesToInt()
    {
        QFETCH(QStringList, bounds);
        QList<QPair<QVariant, QVariant>> ranges;
        // Pairs consecutive bounds into ranges. An odd last bound would be ignored.
        for (int i = 0; i + 1 < bounds.size(); i += 2)
            ranges.append({bounds[i], bounds[i + 1]});
        QList<qint64> values;
        QTEST(ZDParseRangesToInt(ranges, values), "ok");
        QTEST(int(values.size()), "count");
        if (!values.isEmpty())
            QTEST(values.last(), "last");

        // The bounds without the values: the same answer, and on success exactly those values.
        QList<QPair<qint64, qint64>> checked;
        QTEST(ZDParseRangeBounds(ranges, checked), "ok");
        // Handed over one by one: the same bounds and the same answer.
        QList<QPair<qint64, qint64>> handed;
        QTEST(ZDForEachRangeBound(ranges, [&handed](qint64 low, qint64 high) { handed.append({low, high}); }), "ok");
        // Both functions must yield the same bounds in the same order.
        QCOMPARE(handed, checked);
        QFETCH(bool, ok);
        // On success, expanding the checked bounds must reproduce the values exactly.
        if (ok) {
            QList<qint64> expanded;
            for (const auto &b : checked)
                for (qint64 v = b.first; v <= b.second; ++v)
                    expanded << v;
            QCOMPARE(expanded, values);
        }
    }

    void splitValues()
    {
        QList<QPair<QString, QString>> out;
        // Each number comes before its suffix letter, and the pairs are stored as letter, number
        // in order.
        QVERIFY(ZDSplitValues("640W480H", {"W", "H"}, out));
        QCOMPARE(out, (QList<QPair<QString, QString>>{{"W", "640"}, {"H", "480"}}));
        // Fails because out was not empty, yet the two new pairs are still appended, giving 4.
        QVERIFY(!ZDSplitValues("640W480H", {"W", "H"}, out));  // out already held entries
        QCOMPARE(out.size(), 4);
        out.clear();
        // Suffix letters match regardless of case.
        QVERIFY(ZDSplitValues("640w480h", {"W", "H"}, out));
        out.clear();
        // An unknown separator fails.
        QVERIFY(!ZDSplitValues("640x480", {"W", "H"}, out));
        QVERIFY(!ZDSplitValues("", {"W"}, out));

        QString key, value("untouched");
        QVERIFY(!SplitKeyValue("no separator", key, value));
        QCOMPARE(value, QString("untouched"));
        // Splits at the first ':' and trims both sides, so the value keeps its inner ':'.
        QVERIFY(SplitKeyValue("Serial Number: 12:34 ", key, value));
        QCOMPARE(key, QString("Serial Number"));
        QCOMPARE(value, QString("12:34"));
    }

    // ---- image read-back replies

    void imageReply_data()
    {
        // Each row supplies code, parameter and the size part that comes after them in the reply.
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("parameter");
        QTest::addColumn<QByteArray>("sizePart");
        QTest::addColumn<bool>("known");  // whether the layout reads
        const QByteArray group = "640W480H|0W0H|0W0H|-1w-1h";
        QTest::newRow("IMGBGT") << QByteArray("IMGBGT") << QByteArray("1") << QByteArray("1280W960H") << true;
        // Nine digits before W are too many for the layout.
        QTest::newRow("IMGBGT nine digits") << QByteArray("IMGBGT") << QByteArray("1") << QByteArray("123456789W960H") << false;
        QTest::newRow("IMGBGT H too far") << QByteArray("IMGBGT") << QByteArray("1") << QByteArray("1W123456789H") << false;
        QTest::newRow("IMGGET plain") << QByteArray("IMGGET") << QByteArray("1T") << QByteArray() << true;
        // Parameter 2T needs four '|'-joined WxH groups.
        QTest::newRow("IMGGET 2T") << QByteArray("IMGGET") << QByteArray("2T") << group << true;
        // A single group is not enough for 2T.
        QTest::newRow("IMGGET 2T without group") << QByteArray("IMGGET") << QByteArray("2T") << QByteArray("640W480H") << false;
        QTest::newRow("IMGTGT 3T") << QByteArray("IMGTGT") << QByteArray("3T") << group << true;
        // For 4T, a count before 'N' says how many four-part groups follow, here 2.
        QTest::newRow("IMGTGT 4T two groups") << QByteArray("IMGTGT") << QByteArray("4T") << "2N" + group + group << true;
        // A count of zero is rejected.
        QTest::newRow("IMGTGT 4T zero groups") << QByteArray("IMGTGT") << QByteArray("4T") << "0N" + group << false;
        // The count says 3, but only two groups follow.
        QTest::newRow("IMGTGT 5T too few groups") << QByteArray("IMGTGT") << QByteArray("5T") << "3N" + group + group << false;
        QTest::newRow("IMGTGT plain") << QByteArray("IMGTGT") << QByteArray("1T") << QByteArray() << true;
        // IMGJGT carries a nested block with its own 8-digit length (4 here), and the block's
        // bytes may include ';' 0x03.
        QTest::newRow("IMGJGT") << QByteArray("IMGJGT") << QByteArray("0") << QByteArray("00000004;\x03;\x03") << true;
        // The nested length promises more bytes than are present.
        QTest::newRow("IMGJGT block missing") << QByteArray("IMGJGT") << QByteArray("0") << QByteArray("000000FFab") << false;
        QTest::newRow("IMGJGT huge block") << QByteArray("IMGJGT") << QByteArray("0") << QByteArray("FFFFFFFFab") << false;
        QTest::newRow("short parameter 0") << QByteArray("IMGBGT") << QByteArray("0") << QByteArray("10W20H") << true;
        // A code without a size layout still reads, with an empty size part.
        QTest::newRow("other code") << QByteArray("ABCDEF") << QByteArray("x") << QByteArray() << true;
    }
    void imageReply()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, parameter);
        QFETCH(QByteArray, sizePart);
        QFETCH(bool, known);
        // The image has 10 bytes and contains ';' 0x03, so the frame end must be found by length
        // rather than by marker.
        const QByteArray image("0123;\x03" "789", 10);
        const QByteArray head = QByteArray("\x02\x01" "0000@") + code + parameter + sizePart;
        // "0000000A" is the 8-digit hex length of the 10 image bytes. The reply then closes with
        // ACK, ';' and 0x03.
        const QByteArray reply = head + "0000000A" + image + "\x06;\x03";

        // The length field's offset is just past the size part, which is head.size().
        QCOMPARE(GetDataStreamExtendLenPos(reply, code, parameter), known ? head.size() : -1);
        QCOMPARE(GetDataStreamExtendFrameSize(reply, code, parameter), known ? reply.size() : -1);
        QByteArray gotSize, gotImage;
        QCOMPARE(ZDGetDataStreamExtendData(reply, code, parameter, gotSize, gotImage), known);
        if (known) {
            QCOMPARE(gotSize, sizePart);
            QCOMPARE(gotImage, image);
        }
        // Incomplete replies: the size stays unknown until the length field is there, and the
        // split fails until the end bytes are there.
        QCOMPARE(GetDataStreamExtendFrameSize(reply.left(head.size() + 7), code, parameter), -1);
        // Cutting the last 3 bytes removes ACK ';' 0x03, so extraction must fail.
        QVERIFY(!ZDGetDataStreamExtendData(reply.left(reply.size() - 3), code, parameter, gotSize, gotImage));
    }

    void imageLengthChecks()
    {
        const QByteArray head("\x02\x01" "0000@IMGGET1T");
        // A non-hex digit in the length field makes it unreadable.
        QCOMPARE(GetDataStreamExtendFrameSize(head + "0000000g", "IMGGET", "1T"), -1);
        QCOMPARE(GetDataStreamExtendFrameSize(head + "FFFFFFFF", "IMGGET", "1T"), -1);  // beyond int
        // The length fits in int, but adding the header would overflow, so the result is -1.
        QCOMPARE(GetDataStreamExtendFrameSize(head + "7FFFFFF0", "IMGGET", "1T"), -1);
        // A zero length gives the header, 8 digits and the 3 end bytes, which is head.size() + 11.
        QCOMPARE(GetDataStreamExtendFrameSize(head + "00000000", "IMGGET", "1T"), head.size() + 11);
        QByteArray sizePart, image;
        // The same oversized length also stops extraction.
        QVERIFY(!ZDGetDataStreamExtendData(head + "FFFFFFFFxx\x06;\x03", "IMGGET", "1T", sizePart, image));
        // An unknown code has no layout.
        QCOMPARE(GetDataStreamExtendLenPos(head, "IMGXXX", "1T"), -1);

        // Size groups are searched from the reply's start: a length field ahead of the echo
        // leaves the size part empty rather than reaching back.
        const QByteArray early("1W1H|0W0H|0W0H|0W0H00000001x@IMGGET2T\x06;\x03");
        // The group and the length field come before the echoed command, yet the image is still
        // found.
        QVERIFY(ZDGetDataStreamExtendData(early, "IMGGET", "2T", sizePart, image));
        QVERIFY(sizePart.isEmpty());
        QCOMPARE(image, QByteArray("x"));
    }

    void imageSizeGroups()
    {
        QList<QPair<int, QString>> found;
        // Asking for zero groups returns false.
        QVERIFY(!FindImageSizeGroups("1W1H|2W2H|3W3H|4W4H", found, 0));
        // Each find records its start offset. A '-' before the first number is included, so the
        // first group starts at 2 and the next at 23.
        QVERIFY(FindImageSizeGroups("xx-1W1H|2W2H|3W3H|4W4H|5W5H|6W6H|7W7H|8W8H", found, 2));
        QCOMPARE(found, (QList<QPair<int, QString>>{{2, "-1W1H|2W2H|3W3H|4W4H"}, {23, "5W5H|6W6H|7W7H|8W8H"}}));
        found.clear();
        // The last group is incomplete, so nothing is found.
        QVERIFY(!FindImageSizeGroups("1W1H|2W2H|3W3H|4W", found, 1));
        // An empty item breaks the four-group run.
        QVERIFY(!FindImageSizeGroups("1W1H|2W2H|3W3H||4W4H", found, 1));
        // Of two dashes, only the one next to the digits starts the group, at offset 1.
        QVERIFY(FindImageSizeGroups("--1W1H|2W2H|3W3H|4W4H", found, 1));
        QCOMPARE(found.last().first, 1);
        // The digits before the '-' are not part of the group, so it starts at 2.
        QVERIFY(FindImageSizeGroups("12-34W5H|6W7H|8W9H|1W2H", found, 1));
        QCOMPARE(found.last(), (QPair<int, QString>{2, "-34W5H|6W7H|8W9H|1W2H"}));

        // A long run of digits without a group is searched in linear time.
        QElapsedTimer timer;
        timer.start();
        // 4 << 20 is about four million digits. The timer below bounds the search time.
        QVERIFY(!FindImageSizeGroups(QByteArray(4 << 20, '7'), found, 1));
        QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    }
};

// Runs the tests under a QCoreApplication with no GUI. The .moc include is needed because Q_OBJECT
// appears in this .cpp.
QTEST_GUILESS_MAIN(tst_Codec)
#include "tst_codec.moc"
