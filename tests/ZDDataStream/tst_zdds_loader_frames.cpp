// The loader protocol's frames byte for byte (checksums from zlib), and the port library's reply
// reading against raw bytes from the simulated device on a pseudo-terminal (white-box).
#include "DataStream.h"
#include "ModuleSettings.h"
#include "SimPtyDevice.h"
#include "TestSupport.h"
#include "firmware/LoaderFrames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>

#include <thread>
#include <zlib.h>

using namespace zds;
using zdsim::SimPtyDevice;

namespace {

QByteArray bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

// Appends zlib's CRC-32 of the whole frame, most significant byte first (shift 24 down to 0).
// Expected frames are built this way, apart from the code under test.
QByteArray withCrc(QByteArray frame)
{
    const uLong crc = ::crc32(0, reinterpret_cast<const Bytef *>(frame.constData()), uInt(frame.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(char((crc >> shift) & 0xFF));
    return frame;
}

} // namespace

class TestZddsLoaderFrames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void frames_data();
    void frames();
    void dataFramesOfABlock_data();
    void dataFramesOfABlock();
    void parseReply_data();
    void parseReply();
    void readReplyOnAPort_data();
    void readReplyOnAPort();
    void restOfAReplyHasItsOwnWait();
    void refusedReplyTakesFollowingBytes();

private:
    // QTemporaryDir removes its folder when the test object goes away, so the com folder and
    // module folder of each run start empty.
    QTemporaryDir m_dir;
    QString m_comFolder;
};

// The module folder and ZD_COM_DIR both point into one temp folder, so each simulated device made
// with m_comFolder and DataStream::openCom meet in the same com folder.
void TestZddsLoaderFrames::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    m_comFolder = QDir(m_dir.path()).filePath("com");
    QVERIFY(QDir().mkpath(m_comFolder));
    qputenv("ZD_COM_DIR", QFile::encodeName(m_comFolder));
}

// The expected bytes are written out by hand, so any change to a header, length, padding or CRC
// order shows up as a byte difference.
void TestZddsLoaderFrames::frames_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("!Frames:9") << bytes(loader::commandFrame("!Frames:9"))
                               << QByteArray::fromHex("0205000921467261 6D65733A3988F8DBD1");
    QTest::newRow(">Start") << bytes(loader::commandFrame(loader::kStart))
                            << QByteArray::fromHex("020500063E5374617274 68D22375");
    QTest::newRow("reply 0") << bytes(loader::commandFrame("0")) << QByteArray::fromHex("02050001 30 B4FE55A2");
    QTest::newRow("~upGrade~") << bytes(loader::entryFrame(loader::Entry::UpGrade))
                               << QByteArray::fromHex("7E0000097E75704772616465 7EA6");
    QTest::newRow("~upDate~") << bytes(loader::entryFrame(loader::Entry::UpDate))
                              << QByteArray::fromHex("7E0000087E7570446174657EC6");
    QTest::newRow("~upBlock~") << bytes(loader::entryFrame(loader::Entry::UpBlock))
                               << QByteArray::fromHex("7E0000097E7570426C6F636B7EBA");
    const uint8_t five[] = {0, 1, 2, 3, 4};
    std::vector<uint8_t> data;
    QVERIFY(loader::dataFrame(five, 5, 32, 0, data));
    // The reference data frame is 0x02, then the five bytes zero-padded to 32, then the CRC-32 of
    // those 33 bytes. The next check pins zlib's value so the reference itself is verified.
    QByteArray zlibFrame = withCrc(QByteArray(1, '\x02') + QByteArray::fromHex("0001020304") + QByteArray(27, '\0'));
    QCOMPARE(zlibFrame.right(4), QByteArray::fromHex("C260AAB2"));
    QTest::newRow("32-byte data frame") << bytes(data) << zlibFrame;
    // The text builders are joined with '|' so one row checks them all. fileTypeText joins its
    // first two texts; with true it adds the number after a colon.
    QTest::newRow("texts") << QByteArray::fromStdString(loader::dataLensText(70000) + "|" + loader::frameSizeText(256)
                                                        + "|" + loader::framesText(274) + "|" + loader::commText(115200)
                                                        + "|" + loader::fileTypeText("s", "kern", false, 0) + "|"
                                                        + loader::fileTypeText("", "flah", true, 2415919104u))
                           << QByteArray("!DataLens:70000|!FrameSize:256|!Frames:274|#COMM:115200,8,0,1|"
                                         "!FileType:skern|!FileType:flah:2415919104");
}

void TestZddsLoaderFrames::frames()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    // Comparing space-separated hex makes a failure print a readable byte-by-byte diff.
    QCOMPARE(built.toHex(' '), expected.toHex(' '));
}

// frameCount is the ceiling of size over frameSize: 1025 bytes at 256 need 5 frames, and 0 bytes
// need none.
void TestZddsLoaderFrames::dataFramesOfABlock_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("frameSize");
    QTest::addColumn<int>("frames");
    QTest::newRow("exactly 4 frames") << 4 * 256 << 256 << 4;
    QTest::newRow("one byte more") << 4 * 256 + 1 << 256 << 5;
    QTest::newRow("one byte") << 1 << 1024 << 1;
    QTest::newRow("empty") << 0 << 1024 << 0;
}

void TestZddsLoaderFrames::dataFramesOfABlock()
{
    QFETCH(int, size);
    QFETCH(int, frameSize);
    QFETCH(int, frames);
    QByteArray block(size, '\0');
    for (int i = 0; i < size; ++i)
        block[i] = char(i * 13 + 1);
    const auto *p = reinterpret_cast<const uint8_t *>(block.constData());
    QCOMPARE(int(loader::frameCount(uint64_t(size), uint32_t(frameSize))), frames);
    QByteArray joined;
    std::vector<uint8_t> frame;
    // Each frame is frameSize+5 bytes: one lead byte, frameSize payload bytes and a 4-byte CRC
    // over the first frameSize+1 bytes. The payloads are joined to rebuild the block.
    for (int i = 0; i < frames; ++i) {
        QVERIFY(loader::dataFrame(p, uint64_t(size), uint32_t(frameSize), uint32_t(i), frame));
        QCOMPARE(int(frame.size()), frameSize + 5);
        const QByteArray f = bytes(frame);
        QCOMPARE(f, withCrc(f.left(frameSize + 1)));
        joined += f.mid(1, frameSize);
    }
    // The index one past the last frame is refused; for the empty block that is already index 0.
    QVERIFY(!loader::dataFrame(p, uint64_t(size), uint32_t(frameSize), uint32_t(frames), frame));
    // The frames carry the block and then only zeros.
    QCOMPARE(joined.left(size), block);
    // The last frame's unused tail must be zero: 1025 bytes in five frames of 256 leave 1280-1025
    // = 255 zeros.
    QCOMPARE(joined.mid(size), QByteArray(joined.size() - size, '\0'));
}

// The fourth header byte must equal the payload length, from 1 up to 249. A flipped CRC bit, a
// different second byte, length 0 or 250, or a frame cut before its CRC ends is refused.
void TestZddsLoaderFrames::parseReply_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray ok = withCrc(QByteArray::fromHex("02050001") + "0");
    QTest::newRow("answer 0") << ok << true << QByteArray("0");
    QByteArray badCrc = ok;
    // The 9-byte frame is 4 header bytes, 1 payload byte and 4 CRC bytes, so index 8 is the CRC's
    // last byte.
    badCrc[8] = char(badCrc[8] ^ 1);
    QTest::newRow("wrong CRC-32") << badCrc << false << QByteArray();
    QTest::newRow("02 06 header") << withCrc(QByteArray::fromHex("02060001") + "0") << false << QByteArray();
    QTest::newRow("length 0") << withCrc(QByteArray::fromHex("02050000")) << false << QByteArray();
    QTest::newRow("length 249") << withCrc(QByteArray::fromHex("020500F9") + QByteArray(249, 'a')) << true
                                << QByteArray(249, 'a');
    QTest::newRow("length 250") << withCrc(QByteArray::fromHex("020500FA") + QByteArray(250, 'a')) << false
                                << QByteArray();
    QTest::newRow("cut short") << ok.left(8) << false << QByteArray();
}

void TestZddsLoaderFrames::parseReply()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    QFETCH(QByteArray, answer);
    // text starts non-empty, so a valid parse must show it was replaced by exactly the answer.
    std::string text = "x";
    QCOMPARE(loader::parseReply(reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size()), text),
             valid);
    if (valid)
        QCOMPARE(QByteArray::fromStdString(text), answer);
}

void TestZddsLoaderFrames::readReplyOnAPort_data()
{
    QTest::addColumn<QByteArray>("first");     // sent at once
    QTest::addColumn<int>("pauseMs");          // then this pause
    QTest::addColumn<QByteArray>("second");    // then the rest
    QTest::addColumn<int>("timeoutMs");        // the header wait
    QTest::addColumn<bool>("accepted");
    const QByteArray ok = withCrc(QByteArray::fromHex("02050001") + "0");
    QByteArray badCrc = ok;
    // Index 5 is the first CRC byte, just after the single payload byte.
    badCrc[5] = char(badCrc[5] ^ 0x80);
    QTest::newRow("whole reply") << ok << 0 << QByteArray() << zdtest::kHangBoundMs << true;
    QTest::newRow("rest 200 ms after the header") << ok.left(4) << 200 << ok.mid(4) << zdtest::kHangBoundMs << true;
    QTest::newRow("wrong CRC-32") << badCrc << 0 << QByteArray() << zdtest::kHangBoundMs << false;
    // Header plus 254 bytes is as much as a 250-byte payload and its CRC would take, so the
    // refusal comes from the length, not from waiting for missing bytes.
    QTest::newRow("length 250") << QByteArray::fromHex("020500FA") + QByteArray(254, 'a') << 0 << QByteArray()
                                << zdtest::kHangBoundMs << false;
    // Nothing is sent: the header wait's own 1000 ms ends it, whatever the load.
    QTest::newRow("no reply") << QByteArray() << 0 << QByteArray() << 1000 << false;
}

void TestZddsLoaderFrames::readReplyOnAPort()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    QFETCH(QByteArray, first);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, second);
    QFETCH(int, timeoutMs);
    QFETCH(bool, accepted);
    SimPtyDevice device(m_comFolder, 11);
    device.setAnswering(false);
    QVERIFY(device.start());
    DataStream ds;
    int err = -1;
    // Port number 11 matches the device's, so the DataStream opens the line the device serves in
    // m_comFolder.
    QVERIFY(ds.openCom(11, 115200, 8, 0, 0, 0, &err));
    // Bytes come from another thread so that sendCommand is already waiting when they arrive, and
    // a split reply's pause falls inside the reader's wait for the rest.
    std::thread feeder([&] {
        device.send(first);
        if (!second.isEmpty()) {
            QThread::msleep(ulong(pauseMs));
            device.send(second);
        }
    });
    // The rest's wait is far longer than the test's bound, so that a pause stretched by load
    // still falls within it: only a reader that gives up early refuses the split reply.
    std::string answer;
    const bool got = loader::sendCommand(ds, loader::kStart, timeoutMs, answer, 2 * zdtest::kHangBoundMs);
    feeder.join();
    QCOMPARE(got, accepted);
    // A refused reply leaves the answer empty.
    QCOMPARE(QByteArray::fromStdString(answer), accepted ? QByteArray("0") : QByteArray());
    // The start command frame is 14 bytes (4 header bytes, the 6-byte ">Start", 4 CRC bytes), and
    // the device must have received exactly those first.
    QVERIFY(device.waitReceived(14, zdtest::kHangBoundMs));
    QCOMPARE(device.received().left(14), bytes(loader::commandFrame(loader::kStart)));
}

void TestZddsLoaderFrames::restOfAReplyHasItsOwnWait()
{
    // A header whose rest never comes: refused once the rest's own 500 ms have passed, not after
    // the header wait (twice the test's bound).
    ZD_REQUIRE_TEMP_COM_DIR();
    SimPtyDevice device(m_comFolder, 13);
    device.setAnswering(false);
    QVERIFY(device.start());
    DataStream ds;
    int err = -1;
    QVERIFY(ds.openCom(13, 115200, 8, 0, 0, 0, &err));
    const QByteArray ok = withCrc(QByteArray::fromHex("02050001") + "0");
    device.send(ok.left(4));
    QElapsedTimer timer;
    timer.start();
    std::string answer = "x";
    QVERIFY(!loader::readReply(ds, 2 * zdtest::kHangBoundMs, answer));
    // The header wait is 2*kHangBoundMs, so a return after kReplyRestMs but before kHangBoundMs
    // shows the rest's own wait ended the read.
    QVERIFY2(timer.elapsed() >= loader::kReplyRestMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    // A refused read empties the answer even though it started as "x".
    QCOMPARE(answer, std::string());
}

void TestZddsLoaderFrames::refusedReplyTakesFollowingBytes()
{
    // A bad reply and what follows it within 20 ms are thrown away; a later reply is read clean.
    ZD_REQUIRE_TEMP_COM_DIR();
    SimPtyDevice device(m_comFolder, 12);
    device.setAnswering(false);
    QVERIFY(device.start());
    DataStream ds;
    int err = -1;
    QVERIFY(ds.openCom(12, 115200, 8, 0, 0, 0, &err));
    const QByteArray ok = withCrc(QByteArray::fromHex("02050001") + "3");
    // A length-0 header is refused as in parseReply, and "junk" follows at once. It must be
    // discarded with it, or the next read would begin inside the junk.
    device.send(QByteArray::fromHex("02050000") + "junk");
    std::string answer;
    QVERIFY(!loader::readReply(ds, zdtest::kHangBoundMs, answer));
    // Sent only after the refused read has returned, so these bytes fall outside the window that
    // discards.
    device.send(ok);
    QVERIFY(loader::readReply(ds, zdtest::kHangBoundMs, answer));
    QCOMPARE(answer, std::string("3"));
}

QTEST_GUILESS_MAIN(TestZddsLoaderFrames)
#include "tst_zdds_loader_frames.moc"
