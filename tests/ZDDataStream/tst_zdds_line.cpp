// Translation of serial settings into termios2 (a pty keeps only rate and stop bits, so every
// other field is checked here without a tty), and the receive buffer.
#include "ComPorts.h"
#include "ReceiveBuffer.h"
#include "TtyLine.h"

#include <QtTest/QTest>

#include <thread>

class TestZddsLine : public QObject
{
    Q_OBJECT
private slots:
    void translate_data();
    void translate();
    void keepsWhatIsNotGiven();
    void bufferOrderAndWrap();
    void bufferDropsWholeChunk();
    void comFolder_data();
    void comFolder();
    void openErrorCodes();
};

// Rows pair a setting with whether applyLine accepts it. The codes follow the row names: stopBits
// 0 means one, 1 means 1.5 and 2 means two. Parity 0 means none, 1 odd, 2 even, 3 mark and 4
// space. Flow 0 means none, 1 RTS/CTS and 2 XON/XOFF.
void TestZddsLine::translate_data()
{
    QTest::addColumn<qint64>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("flow");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<uint>("cflagSet");     // bits that must be set
    QTest::addColumn<uint>("cflagClear");   // bits that must be clear
    QTest::addColumn<uint>("iflagSet");
    // A zero mask makes its check pass trivially, so rows use it for columns that do not apply to
    // them.
    const uint none = 0;
    QTest::newRow("9600 8N1") << 9600ll << 8 << 0 << 0 << 0 << true << uint(CS8) << uint(PARENB | CSTOPB | CRTSCTS) << none;
    QTest::newRow("7E1") << 19200ll << 7 << 0 << 2 << 0 << true << uint(CS7 | PARENB) << uint(PARODD | CMSPAR) << none;
    QTest::newRow("7O1") << 19200ll << 7 << 0 << 1 << 0 << true << uint(CS7 | PARENB | PARODD) << uint(CMSPAR) << none;
    QTest::newRow("mark") << 9600ll << 8 << 0 << 3 << 0 << true << uint(PARENB | PARODD | CMSPAR) << none << none;
    QTest::newRow("space") << 9600ll << 8 << 0 << 4 << 0 << true << uint(PARENB | CMSPAR) << uint(PARODD) << none;
    QTest::newRow("6 data bits, 2 stop") << 9600ll << 6 << 2 << 0 << 0 << true << uint(CS6 | CSTOPB) << none << none;
    // 1.5 stop bits have no flag of their own: with 5 data bits the row expects CSTOPB, while the
    // row "1.5 stop, 8 data bits" must be refused.
    QTest::newRow("5 data bits, 1.5 stop") << 9600ll << 5 << 1 << 0 << 0 << true << uint(CS5 | CSTOPB) << none << none;
    QTest::newRow("RTS/CTS") << 115200ll << 8 << 0 << 0 << 1 << true << uint(CRTSCTS) << none << none;
    QTest::newRow("XON/XOFF") << 115200ll << 8 << 0 << 0 << 2 << true << none << uint(CRTSCTS) << uint(IXON | IXOFF);
    // A rate with no Bnnn constant; translate also checks, for every accepted row including 9600,
    // that CBAUD is BOTHER and the number itself is in the speed fields.
    QTest::newRow("14400") << 14400ll << 8 << 0 << 0 << 0 << true << uint(BOTHER) << none << none;
    QTest::newRow("data bits 4") << 9600ll << 4 << 0 << 0 << 0 << false << none << none << none;
    QTest::newRow("data bits 9") << 9600ll << 9 << 0 << 0 << 0 << false << none << none << none;
    QTest::newRow("1.5 stop, 8 data bits") << 9600ll << 8 << 1 << 0 << 0 << false << none << none << none;
    QTest::newRow("stop code 3") << 9600ll << 8 << 3 << 0 << 0 << false << none << none << none;
    QTest::newRow("parity 5") << 9600ll << 8 << 0 << 5 << 0 << false << none << none << none;
    QTest::newRow("flow 3") << 9600ll << 8 << 0 << 0 << 3 << false << none << none << none;
    QTest::newRow("baud 0") << 0ll << 8 << 0 << 0 << 0 << false << none << none << none;
}

void TestZddsLine::translate()
{
    QFETCH(qint64, baud);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(int, flow);
    QFETCH(bool, accepted);
    QFETCH(uint, cflagSet);
    QFETCH(uint, cflagClear);
    QFETCH(uint, iflagSet);

    zdcom::TtyImage image{};
    image.c_cflag = B9600 | CS8 | PARENB | PARODD | CRTSCTS;    // something to replace
    image.c_iflag = IXON | ICRNL;
    image.c_lflag = ECHO | ICANON;
    // The start image carries flags each accepted row must drop or replace, and this copy lets a
    // refused row prove the image was left untouched.
    const zdcom::TtyImage before = image;
    zdcom::LineSettings settings;
    settings.baud = baud;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    settings.parity = parity;
    settings.flow = flow;
    QCOMPARE(zdcom::applyLine(image, settings), accepted);
    if (!accepted) {
        QVERIFY(zdcom::sameImage(image, before));
        return;
    }
    // Only the bits named in each mask are checked: all cflagSet bits present, all cflagClear bits
    // absent, all iflagSet bits present.
    QCOMPARE(image.c_cflag & cflagSet, tcflag_t(cflagSet));
    QCOMPARE(image.c_cflag & cflagClear, tcflag_t(0));
    QCOMPARE(image.c_iflag & iflagSet, tcflag_t(iflagSet));
    // CSIZE is a multi-bit field, so it is compared whole: CS7's bit is contained in CS8, so a
    // set-mask check alone would pass the "7E1" row even if the start image's CS8 stayed.
    QCOMPARE(image.c_cflag & CSIZE, tcflag_t(dataBits == 5 ? CS5 : dataBits == 6 ? CS6 : dataBits == 7 ? CS7 : CS8));
    QCOMPARE(image.c_cflag & CBAUD, tcflag_t(BOTHER));
    QCOMPARE(zdcom::outputBaud(image), uint32_t(baud));
    QCOMPARE(image.c_ispeed, speed_t(baud));
    // Besides the given settings, applyLine must leave a raw receiving line: CLOCAL and CREAD set,
    // echo, canonical mode and CR-to-NL mapping cleared, and VMIN and VTIME 0 so a read returns at
    // once with whatever is there.
    QCOMPARE(image.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    QCOMPARE(image.c_lflag & (ECHO | ICANON), tcflag_t(0));
    QCOMPARE(image.c_iflag & ICRNL, tcflag_t(0));
    QCOMPARE(int(image.c_cc[VMIN]), 0);
    QCOMPARE(int(image.c_cc[VTIME]), 0);
}

// Settings left unset keep the image's rate, size, parity and stop bits, even a rate with no Bnnn
// constant such as 14400.
void TestZddsLine::keepsWhatIsNotGiven()
{
    zdcom::TtyImage image{};
    image.c_cflag = BOTHER | CS7 | PARENB | CSTOPB;
    image.c_ospeed = image.c_ispeed = 14400;
    zdcom::LineSettings keep;   // all -1
    QVERIFY(zdcom::applyLine(image, keep));
    QCOMPARE(zdcom::outputBaud(image), 14400u);
    QCOMPARE(image.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS7 | PARENB | CSTOPB));
}

void TestZddsLine::bufferOrderAndWrap()
{
    zds::ReceiveBuffer buffer;
    QVERIFY(buffer.valid());
    // Push the indexes near the end, then wrap with a chunk that straddles it.
    std::vector<uint8_t> big(zds::ReceiveBuffer::kCapacity - 10, 1);
    QVERIFY(buffer.put(big.data(), uint32_t(big.size())));
    std::vector<uint8_t> sink(big.size());
    QCOMPARE(buffer.get(sink.data(), uint32_t(sink.size()) - 5), uint32_t(big.size()) - 5);
    const uint8_t wrap[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    QVERIFY(buffer.put(wrap, 20));
    // Capacity-10 bytes went in and capacity-15 came out, leaving 5; adding 20 makes 25.
    QCOMPARE(buffer.stored(), 25u);
    uint8_t out[25];
    QCOMPARE(buffer.get(out, 25), 25u);
    // out[0..4] are the five leftover 1s, so the 20 wrapped bytes must follow them in order.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out) + 5, 20), QByteArray(reinterpret_cast<const char *>(wrap), 20));
    // Once everything is read, get returns 0.
    QCOMPARE(buffer.get(out, 25), 0u);
    // A zero-length put with a null pointer counts as success.
    QVERIFY(buffer.put(nullptr, 0));
}

// The fill leaves exactly 100 free bytes, so a 200-byte put is refused as a whole while a 100-byte
// put fills the buffer to kCapacity; clear then reports how many bytes it discarded.
void TestZddsLine::bufferDropsWholeChunk()
{
    zds::ReceiveBuffer buffer;
    std::vector<uint8_t> big(zds::ReceiveBuffer::kCapacity - 100, 2);
    QVERIFY(buffer.put(big.data(), uint32_t(big.size())));
    const uint8_t chunk[200] = {};
    QVERIFY(!buffer.put(chunk, 200));               // does not fit: nothing of it stored
    QCOMPARE(buffer.stored(), uint32_t(big.size()));
    QVERIFY(buffer.put(chunk, 100));                // exactly fits
    QCOMPARE(buffer.clear(), zds::ReceiveBuffer::kCapacity);
    QCOMPARE(buffer.stored(), 0u);
}

// Each row sets the variables it gives and unsets the empty ones. ZD_COM_DIR is used as it is;
// otherwise ZD_DATA_PATH gets the app folder and com appended, unless its last part already
// carries that name ("/t/morvane/" keeps it, trailing slash dropped). Next comes XDG_DATA_HOME,
// and last HOME/.local/share. The "data path" row sets XDG as well, which shows the data path wins
// over it.
void TestZddsLine::comFolder_data()
{
    QTest::addColumn<QByteArray>("comDir");
    QTest::addColumn<QByteArray>("dataPath");
    QTest::addColumn<QByteArray>("xdgDataHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ZD_COM_DIR first") << QByteArray("/t/com") << QByteArray("/t/data") << QByteArray() << QByteArray("/h")
                                      << "/t/com";
    QTest::newRow("data path") << QByteArray() << QByteArray("/t/data") << QByteArray("/x") << QByteArray("/h")
                               << "/t/data/Morvane/com";
    QTest::newRow("data path named Morvane") << QByteArray() << QByteArray("/t/morvane/") << QByteArray() << QByteArray("/h")
                                             << "/t/morvane/com";
    QTest::newRow("XDG data home") << QByteArray() << QByteArray() << QByteArray("/x") << QByteArray("/h")
                                   << "/x/Morvane/com";
    QTest::newRow("home") << QByteArray() << QByteArray() << QByteArray() << QByteArray("/h")
                          << "/h/.local/share/Morvane/com";
}

void TestZddsLine::comFolder()
{
    QFETCH(QByteArray, comDir);
    QFETCH(QByteArray, dataPath);
    QFETCH(QByteArray, xdgDataHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    const char *names[] = {"ZD_COM_DIR", "ZD_DATA_PATH", "XDG_DATA_HOME", "HOME"};
    const QByteArray values[] = {comDir, dataPath, xdgDataHome, home};
    QByteArray saved[4];
    // qgetenv gives a null array for an unset variable, and the restore loop uses that to unset it
    // again instead of setting it empty.
    for (int i = 0; i < 4; ++i) {
        saved[i] = qgetenv(names[i]);
        if (values[i].isEmpty())
            qunsetenv(names[i]);
        else
            qputenv(names[i], values[i]);
    }
    // Both paths are read before the environment is restored and compared only afterwards, so a
    // failing QCOMPARE, which returns at once, cannot leave the changed environment behind for
    // later tests.
    const QString folder = QString::fromStdString(zdcom::comFolder());
    const QString link = QString::fromStdString(zdcom::comLinkPath(7));
    for (int i = 0; i < 4; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
    QCOMPARE(folder, expected);
    // comLinkPath(n) is the folder followed by /COMn.
    QCOMPARE(link, expected + "/COM7");
}

// errno values fold into four codes: 0 stays 0, a missing device gives 2, access denied or busy
// gives 5, and the other errors checked give 1.
void TestZddsLine::openErrorCodes()
{
    QCOMPARE(zdcom::openErrorCode(0), 0);
    for (int e : {ENOENT, ENODEV, ENXIO})
        QCOMPARE(zdcom::openErrorCode(e), 2);
    for (int e : {EACCES, EPERM, EBUSY, EWOULDBLOCK})
        QCOMPARE(zdcom::openErrorCode(e), 5);
    for (int e : {EIO, EINVAL, ENOMEM})
        QCOMPARE(zdcom::openErrorCode(e), 1);
}

QTEST_GUILESS_MAIN(TestZddsLine)
#include "tst_zdds_line.moc"
