// The picture helpers against independent oracles: OpenCV (through /usr/bin/python3) for the
// colour conversions, numpy for the grey formula, zint symbols read back by zbarimg, and
// crafted BMP files whose headers lie about their size.

#include "TestSupport.h"
#include "base/JsonHelpers.h"
#include "scannerview/ImageHelpers.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Checks the picture helpers and a few JSON helpers against independent references: OpenCV and
// numpy run as python3 subprocesses through runPython, zint and zbarimg run directly, exact
// per-pixel formulas, and hand-made BMP files. Data passes through files in the temporary
// directory: raw frames written with writeFile are converted by a script, read back with readFile,
// and compared byte for byte or within a stated tolerance. Log lines are gathered in g_messages by
// a handler that a MessageCapture installs for its lifetime, so failure tests can demand the exact
// error text. Refused calls are also checked to leave their output arguments as they were.
QStringList g_messages;
// Keeps only the text, ignoring message type and context, so warnings and debug lines land in
// g_messages alike.
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

// Installs collectMessage on construction after emptying g_messages, and restores the previous
// handler on destruction, so messages are gathered only while an instance lives.
struct MessageCapture
{
    QtMessageHandler previous;
    MessageCapture() : previous(qInstallMessageHandler(collectMessage)) { g_messages.clear(); }
    ~MessageCapture() { qInstallMessageHandler(previous); }
};

// Runs python3 -c with the script and args; it fails when the process doesn't finish within the
// hang bound, including when it can't start, or exits non-zero, logging its stderr; on success it
// fills out with stdout if out is given.
bool runPython(const QString &script, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(zdtest::kHangBoundMs) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file yields an empty array, which the callers' size checks then reject.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A frame with limited-range luma (16-235) and chroma (16-240), as a device sends.
QByteArray randomNv12(int width, int height, quint32 seed)
{
    // The same seed gives the same frame, so a mismatch repeats. Luma bytes are 16 + 0..219,
    // chroma bytes 16 + 0..224, and the frame is width × height luma bytes followed by half as
    // many interleaved chroma bytes.
    QRandomGenerator rng(seed);
    QByteArray frame(width * height * 3 / 2, Qt::Uninitialized);
    for (int i = 0; i < width * height; ++i)
        frame[i] = char(16 + rng.bounded(220));
    for (int i = width * height; i < frame.size(); ++i)
        frame[i] = char(16 + rng.bounded(225));
    return frame;
}

// A BMP file header + info header with the given fields, then `pixels` bytes of 0x11.
QByteArray craftedBmp(qint32 width, qint32 height, quint16 bits, quint32 compression, int pixels, const char *magic = "BM")
{
    // The file size says 54 + pixels and the pixel offset 54, whatever width and height claim, so
    // a case can declare far more pixels than it carries; image size and palette fields stay zero.
    QByteArray b(54, '\0');
    // magic lets a case write a wrong file type such as "XM".
    b[0] = magic[0];
    b[1] = magic[1];
    qToLittleEndian<quint32>(quint32(54 + pixels), b.data() + 2);
    qToLittleEndian<quint32>(54, b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(width, b.data() + 18);
    qToLittleEndian<qint32>(height, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(bits, b.data() + 28);
    qToLittleEndian<quint32>(compression, b.data() + 30);
    return b + QByteArray(pixels, '\x11');
}

} // namespace

class TestScannerViewImages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void listedCases();
    void i420AgainstOpenCv();
    void yuvEveryValueExact_data();
    void yuvEveryValueExact();
    void i420SymbolsReadBack_data();
    void i420SymbolsReadBack();
    void i420Sizes_data();
    void i420Sizes();
    void rgbToI420AgainstOpenCv();
    void rgbToGray8AgainstNumpy();
    void flipOddWidth();
    void wrappingSizesRefused();
    void readBmpPixelsFailures_data();
    void readBmpPixelsFailures();
    void readBmpPixelsAccepted();
    void bitDepth_data();
    void bitDepth();
    void jsonValue();

private:
    QTemporaryDir m_dir;
};

void TestScannerViewImages::listedCases()
{
    // Input bytes are blue, green, red; the weights sum to 256, so white gives 256 × 255 >> 8 =
    // 255, and pure red gives 77 × 255 >> 8.
    QCOMPARE(rgbToGray8(QByteArray("\xff\xff\xff", 3), 1, 1, 24), QByteArray("\xff", 1));
    QCOMPARE(rgbToGray8(QByteArray("\x00\x00\xff", 3), 1, 1, 24), QByteArray("\x4c", 1)); // 76
    // 8 bits per pixel is not a colour input and gives an empty result.
    QVERIFY(rgbToGray8(QByteArray("\x00\x00\xff", 3), 1, 1, 8).isEmpty());

    QByteArray header("x");
    // The header is appended after existing content: 54 header bytes plus a 1024-byte grey palette
    // make 1 + 1078 = 1079. The file size field, read after the leading 'x', is 1078 + 307200 =
    // 308278.
    QVERIFY(appendGray8BmpHeader(640, 480, 307200, &header, 8));
    QCOMPARE(header.size(), 1079);
    QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 1 + 2), 308278u);
    // Palette entry 200 has 200 in its red byte at +2: index i is grey i.
    QCOMPARE(quint8(header.at(1 + 54 + 4 * 200 + 2)), quint8(200));
    QByteArray untouched;
    // 307199 bytes don't match 640 × 480, so the call fails without appending anything.
    QVERIFY(!appendGray8BmpHeader(640, 480, 307199, &untouched, 8));
    QVERIFY(untouched.isEmpty());

    QByteArray rows("aaabbbccc");
    // Reverses row order in place: the 3-byte rows aaa, bbb, ccc become ccc, bbb, aaa.
    QVERIFY(flipImageRows(&rows, 3, 3, 9, 8));
    QCOMPARE(rows, QByteArray("cccbbbaaa"));

    uchar bgr[18] = {}, y[6], u[3], v[3];
    // Width 3 on a zeroed 3 × 2 input returns 1, whereas the 64 × 32 case below returns 0.
    QCOMPARE(rgbToI420(3, 2, bgr, y, u, v, 1), 1);

    QByteArray bmp;
    // The height argument counts the chroma rows too: 480 total rows are 320 picture rows, and 640
    // × 480 = 307200 bytes is exactly 640 × 320 × 3 / 2.
    QVERIFY(i420ToBmp(QByteArray(307200, '\x80'), 640, 480, &bmp));
    const QImage image = QImage::fromData(bmp, "BMP");
    QCOMPARE(image.size(), QSize(640, 320));
}

// Every Y, U and V byte (and every U, V pair) against the conversion written out per pixel:
// the exact bytes, for both coefficient sets and both chroma orders.
void TestScannerViewImages::yuvEveryValueExact_data()
{
    QTest::addColumn<bool>("bt709");
    QTest::addColumn<bool>("vFirst");
    QTest::newRow("BT.601, U first") << false << false;
    QTest::newRow("BT.709, V first") << true << true;
}

void TestScannerViewImages::yuvEveryValueExact()
{
    QFETCH(bool, bt709);
    QFETCH(bool, vFirst);
    // The luma byte at (i, j) is (i + j) & 255, so every value appears on every row.
    const int w = 512, h = 512;
    QByteArray frame(w * h * 3 / 2, Qt::Uninitialized);
    uchar *f = reinterpret_cast<uchar *>(frame.data());
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            f[i * w + j] = uchar(i + j);
    for (int i = 0; i < h / 2; ++i)
        for (int j = 0; j < w; j += 2) {
            f[w * h + i * w + j] = uchar(j / 2);   // first of the pair: every value along a row
            f[w * h + i * w + j + 1] = uchar(i);   // second: every value down the rows
        }
    QByteArray rgb(w * h * 3, Qt::Uninitialized);
    yuv420spToRgb(w, h, f, reinterpret_cast<uchar *>(rgb.data()), bt709, false, vFirst, false);
    // Red adds kr × V, green subtracts kgu × U and kgv × V, and blue adds kb × U; bt709 picks
    // which set.
    const double kr = bt709 ? 1.5748 : 1.402, kgu = bt709 ? 0.187324 : 0.344136;
    const double kgv = bt709 ? 0.468124 : 0.714136, kb = bt709 ? 1.8556 : 1.772;
    // Rounds half up and clamps to 0..255; the negated comparison also sends NaN to 0.
    auto clamp = [](double x) { return !(x > -0.5) ? 0 : x >= 254.5 ? 255 : int(x + 0.5); };
    int wrong = 0;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Each interleaved pair serves a 2 × 2 block: pixel row 5, column 7 reads chroma row 2
            // at column 6.
            const uchar *pair = f + w * h + (i / 2) * w + (j & ~1);
            const int uRaw = vFirst ? pair[1] : pair[0], vRaw = vFirst ? pair[0] : pair[1];
            // Limited-range bytes are stretched before the coefficients; luma scales by 255 / 219
            // so that 16 maps to 0.
            const double y = 1.1643835616438356 * f[i * w + j] - 18.63013698630137;
            const double u = 1.1383928571428572 * uRaw - 146.21428571428572;
            const double v = 1.1383928571428572 * vRaw - 146.21428571428572;
            const uchar *p = reinterpret_cast<const uchar *>(rgb.constData()) + (i * w + j) * 3;
            // Counts pixels where any of red, green or blue differs from the formula; the output
            // is checked in R, G, B byte order.
            wrong += p[0] != clamp(y + kr * v) || p[1] != clamp(y - kgu * u - kgv * v) || p[2] != clamp(y + kb * u);
        }
    QCOMPARE(wrong, 0);
}

// NV12 frames against OpenCV's conversion, including a width whose RGB row is no multiple of 4.
void TestScannerViewImages::i420AgainstOpenCv()
{
    // 66 × 3 = 198 bytes per RGB row is not a multiple of 4, so the BMP rows need padding; 64 × 3
    // = 192 needs none.
    for (const QSize size : {QSize(64, 48), QSize(66, 10)}) {
        const QByteArray frame = randomNv12(size.width(), size.height(), 7u + size.width());
        const QString in = m_dir.filePath(QStringLiteral("nv12.raw"));
        const QString out = m_dir.filePath(QStringLiteral("cv.raw"));
        QVERIFY(writeFile(in, frame));
        // OpenCV's NV12 conversion writes BGR bytes; they are compared below with our RGB888 scan
        // lines, channel k against 2 − k.
        QVERIFY(runPython(QStringLiteral("import sys,cv2,numpy as np\n"
                                         "w,h=int(sys.argv[3]),int(sys.argv[4])\n"
                                         "f=np.fromfile(sys.argv[1],np.uint8).reshape(h*3//2,w)\n"
                                         "cv2.cvtColor(f,cv2.COLOR_YUV2BGR_NV12).tofile(sys.argv[2])\n"),
                          {in, out, QString::number(size.width()), QString::number(size.height())}));
        const QByteArray cv = readFile(out);
        QCOMPARE(cv.size(), size.width() * size.height() * 3);
        QByteArray bmp;
        // The height argument is total rows, picture height × 3 / 2.
        QVERIFY(i420ToBmp(frame, size.width(), size.height() * 3 / 2, &bmp));
        const QImage ours = QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB888);
        QCOMPARE(ours.size(), size);
        int worst = 0;
        for (int r = 0; r < size.height(); ++r) {
            const uchar *line = ours.constScanLine(r);
            for (int c = 0; c < size.width(); ++c) {
                for (int k = 0; k < 3; ++k) {
                    const int mine = line[c * 3 + k];
                    const int theirs = uchar(cv.at((r * size.width() + c) * 3 + (2 - k)));
                    worst = qMax(worst, qAbs(mine - theirs));
                }
            }
        }
        // Up to 2 levels of difference per channel is accepted.
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
    }
}

void TestScannerViewImages::i420SymbolsReadBack_data()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("text");
    QTest::newRow("code128") << QStringLiteral("20") << QStringLiteral("MORVANE-4711");
    QTest::newRow("qr") << QStringLiteral("58") << QStringLiteral("https://example.org/lot/55");
}

// zint draws the symbol, numpy makes an NV12 frame of it, our BMP must scan back with zbarimg.
void TestScannerViewImages::i420SymbolsReadBack()
{
    QFETCH(QString, barcode);
    QFETCH(QString, text);
    const QString png = m_dir.filePath(QStringLiteral("symbol.png"));
    // zint writes the symbol as a PNG at scale 4; -b selects the symbology given in the data row.
    QProcess zint;
    zint.start(QStringLiteral("zint"), {QStringLiteral("-b"), barcode, QStringLiteral("--scale=4"),
                                        QStringLiteral("-o"), png, QStringLiteral("-d"), text});
    QVERIFY(zint.waitForFinished(zdtest::kHangBoundMs));
    QCOMPARE(zint.exitCode(), 0);
    const QString raw = m_dir.filePath(QStringLiteral("symbol.nv12"));
    QByteArray dims;
    // The script crops height and width to even numbers and, when the width is a multiple of 4,
    // adds two white columns so the BMP rows need padding. It maps grey 0..255 onto luma 16..235,
    // fills the chroma plane with 128, and prints width and height.
    QVERIFY(runPython(QStringLiteral("import sys,cv2,numpy as np\n"
                                     "g=cv2.imread(sys.argv[1],cv2.IMREAD_GRAYSCALE)\n"
                                     "h,w=g.shape; h-=h%2; w-=w%2; w+=2 if w%4==0 else 0\n"
                                     "g=cv2.copyMakeBorder(g,0,0,0,w-g.shape[1],cv2.BORDER_CONSTANT,value=255)[:h,:w]\n"
                                     "y=(16+g.astype(np.float64)*219/255).round().astype(np.uint8)\n"
                                     "c=np.full((h//2,w),128,np.uint8)\n"
                                     "np.vstack([y,c]).tofile(sys.argv[2]); print(w,h)\n"),
                      {png, raw}, &dims));
    const QStringList wh = QString::fromLatin1(dims).split(QLatin1Char(' '));
    QCOMPARE(wh.size(), 2);
    // trimmed() drops the newline that print adds after the height.
    const int w = wh.at(0).toInt(), h = wh.at(1).trimmed().toInt();
    QByteArray bmp;
    QVERIFY(i420ToBmp(readFile(raw), w, h * 3 / 2, &bmp));
    const QString bmpPath = m_dir.filePath(QStringLiteral("symbol.bmp"));
    QVERIFY(writeFile(bmpPath, bmp));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), bmpPath});
    QVERIFY(zbar.waitForFinished(zdtest::kHangBoundMs));
    // With --raw, zbarimg prints only the decoded text, which must match what zint was given.
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), text);
    // OpenCV reads the same file with the same pixels.
    QByteArray shape;
    QVERIFY(runPython(QStringLiteral("import sys,cv2\nprint(*cv2.imread(sys.argv[1]).shape[:2])"), {bmpPath}, &shape));
    // OpenCV reports rows, then columns, hence height before width.
    QCOMPARE(QString::fromLatin1(shape).trimmed(), QStringLiteral("%1 %2").arg(h).arg(w));
}

void TestScannerViewImages::i420Sizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("ok");
    // The height argument 720 is total rows: 480 picture rows plus 240 chroma rows, so a valid
    // frame is width × 720 bytes.
    QTest::newRow("640") << 640 << 640 * 480 * 3 / 2 << true;
    QTest::newRow("642") << 642 << 642 * 480 * 3 / 2 << true;
    // An odd width is refused even with enough bytes.
    QTest::newRow("643 odd") << 643 << 643 * 480 * 3 / 2 + 1 << false;
    QTest::newRow("one byte short") << 640 << 640 * 480 * 3 / 2 - 1 << false;
}

void TestScannerViewImages::i420Sizes()
{
    QFETCH(int, width);
    QFETCH(int, bytes);
    QFETCH(bool, ok);
    QByteArray frame(bytes, '\x60');
    QByteArray bmp("kept");
    QCOMPARE(i420ToBmp(frame, width, 720, &bmp), ok);
    // On refusal the output array keeps its earlier content.
    if (!ok) {
        QCOMPARE(bmp, QByteArray("kept"));
        return;
    }
    const QImage image = QImage::fromData(bmp, "BMP");
    QCOMPARE(image.size(), QSize(width, 480));
    // The frame is uniform, so opposite corners must have the same colour.
    QCOMPARE(image.pixelColor(width - 1, 479), image.pixelColor(0, 0));
}

// Y within 1; U and V within 2 of OpenCV's block means rounded (the helper truncates the halved
// channel, every full-resolution value and the block sum, so it runs up to 2.25 below the exact mean).
void TestScannerViewImages::rgbToI420AgainstOpenCv()
{
    const int w = 64, h = 32;
    QRandomGenerator rng(55);
    QByteArray bgr(w * h * 3, Qt::Uninitialized);
    for (char &c : bgr)
        c = char(rng.bounded(256));
    QByteArray y(w * h, '\0'), u(w * h / 4, '\0'), v(w * h / 4, '\0');
    // A 64 × 32 frame of random BGR bytes returns 0.
    QCOMPARE(rgbToI420(w, h, reinterpret_cast<const uchar *>(bgr.constData()), reinterpret_cast<uchar *>(y.data()),
                       reinterpret_cast<uchar *>(u.data()), reinterpret_cast<uchar *>(v.data()), 1),
             0);
    const QString in = m_dir.filePath(QStringLiteral("bgr.raw"));
    const QString out = m_dir.filePath(QStringLiteral("ycrcb.raw"));
    QVERIFY(writeFile(in, bgr));
    // The script converts to YCrCb, averages each 2 × 2 block of Cr and Cb and rounds, then writes
    // Y, Cb and Cr as float64, so Cb pairs with our U and Cr with our V.
    QVERIFY(runPython(QStringLiteral("import sys,cv2,numpy as np\n"
                                     "w,h=int(sys.argv[3]),int(sys.argv[4])\n"
                                     "f=np.fromfile(sys.argv[1],np.uint8).reshape(h,w,3)\n"
                                     "c=cv2.cvtColor(f,cv2.COLOR_BGR2YCrCb).astype(np.float64)\n"
                                     "cr=np.round(c[:,:,1].reshape(h//2,2,w//2,2).mean(axis=(1,3)))\n"
                                     "cb=np.round(c[:,:,2].reshape(h//2,2,w//2,2).mean(axis=(1,3)))\n"
                                     "np.concatenate([c[:,:,0].ravel(),cb.ravel(),cr.ravel()]).tofile(sys.argv[2])\n"),
                      {in, out, QString::number(w), QString::number(h)}));
    const QByteArray cv = readFile(out);
    // w × h luma values plus two quarter-size planes, 8 bytes each.
    QCOMPARE(cv.size(), int(sizeof(double)) * (w * h + w * h / 2));
    const auto *ref = reinterpret_cast<const double *>(cv.constData());
    for (int i = 0; i < w * h; ++i)
        QVERIFY2(qAbs(uchar(y.at(i)) - ref[i]) <= 1, qPrintable(QString::number(i)));
    for (int i = 0; i < w * h / 4; ++i) {
        QVERIFY2(qAbs(uchar(u.at(i)) - ref[w * h + i]) <= 2, qPrintable(QString::number(i)));
        QVERIFY2(qAbs(uchar(v.at(i)) - ref[w * h + w * h / 4 + i]) <= 2, qPrintable(QString::number(i)));
    }
}

void TestScannerViewImages::rgbToGray8AgainstNumpy()
{
    const int w = 33, h = 7;
    // Each depth is seeded by its bit count; width 33 leaves 24-bit rows at 99 bytes, so the input
    // is tightly packed with no row padding.
    for (const int bits : {24, 32}) {
        QRandomGenerator rng(bits);
        QByteArray pixels(w * h * bits / 8, Qt::Uninitialized);
        for (char &c : pixels)
            c = char(rng.bounded(256));
        const QString in = m_dir.filePath(QStringLiteral("px.raw"));
        QVERIFY(writeFile(in, pixels));
        QByteArray grey;
        // numpy applies the same 28, 151, 77 weights to bytes 0, 1 and 2 of each pixel (blue,
        // green, red) and ignores a fourth byte.
        QVERIFY(runPython(QStringLiteral("import sys,numpy as np\n"
                                         "p=np.fromfile(sys.argv[1],np.uint8).reshape(-1,int(sys.argv[2])).astype(np.int32)\n"
                                         "sys.stdout.buffer.write(((28*p[:,0]+151*p[:,1]+77*p[:,2])>>8).astype(np.uint8).tobytes())\n"),
                          {in, QString::number(bits / 8)}, &grey));
        QCOMPARE(rgbToGray8(pixels, w, h, bits), grey);
        // One byte short of w × h pixels gives an empty result.
        QVERIFY(rgbToGray8(pixels.left(pixels.size() - 1), w, h, bits).isEmpty());
    }
}

void TestScannerViewImages::flipOddWidth()
{
    QByteArray data;
    for (int r = 0; r < 5; ++r)
        data += QByteArray(641, char('a' + r));
    // Five unpadded 641-byte rows filled 'a' to 'e' must come back 'e' to 'a'.
    QVERIFY(flipImageRows(&data, 641, 5, 641 * 5, 8));
    QCOMPARE(data.size(), 641 * 5);
    for (int r = 0; r < 5; ++r)
        QCOMPARE(data.mid(r * 641, 641), QByteArray(641, char('e' - r)));
    QByteArray short24(641 * 5 * 3 - 1, 'x');
    // A 24-bit buffer one byte short of 641 × 5 × 3 is refused.
    QVERIFY(!flipImageRows(&short24, 641, 5, 641 * 5, 24));
}

// 65537 × 65536 wraps to 65536 in 32-bit arithmetic: each helper must see through it.
void TestScannerViewImages::wrappingSizesRefused()
{
    const QByteArray bytes(65536, '\x40');
    QVERIFY(rgbToGray8(bytes, 65537, 65536, 24).isEmpty());
    QVERIFY(rgbToGray8(QByteArray(65536 * 4, '\x40'), 65537, 65536, 32).isEmpty());
    QByteArray header;
    QVERIFY(!appendGray8BmpHeader(65537, 65536, 65536, &header, 8));
    QVERIFY(header.isEmpty());
    QByteArray data = bytes;
    QVERIFY(!flipImageRows(&data, 65537, 65536, 65536, 8));
    // −1 × −65536 is also a positive 65536, so negative sizes must be refused on their own.
    QVERIFY(!flipImageRows(&data, -1, -65536, 65536, 8));
    QByteArray bmp;
    // 65537 × 3 / 2 is 98305; both heights with width 65536 are refused, as is width −2.
    QVERIFY(!i420ToBmp(bytes, 65536, 65537 * 3 / 2, &bmp));
    QVERIFY(!i420ToBmp(bytes, 65536, 98306, &bmp));
    QVERIFY(!i420ToBmp(bytes, -2, 6, &bmp));
    // None of the refused calls wrote to bmp.
    QVERIFY(bmp.isEmpty());
}

void TestScannerViewImages::readBmpPixelsFailures_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("log");
    // An empty array means no file is written, and for this case the message ends with the path.
    QTest::newRow("missing") << QByteArray() << QStringLiteral("Error: Unable to open file ");
    QTest::newRow("short header") << QByteArray("BM\x10\x00", 4) << QStringLiteral("Error: Unable to read file header");
    QTest::newRow("type") << craftedBmp(2, 2, 24, 0, 16, "XM") << QStringLiteral("Error: Invalid bitmap file type: ");
    QTest::newRow("short info") << craftedBmp(2, 2, 24, 0, 0).left(40) << QStringLiteral("Error: Unable to read info header");
    QTest::newRow("8-bit") << craftedBmp(2, 2, 8, 0, 16) << QStringLiteral("Error: Unsupported bitmap pixel format: 8");
    QTest::newRow("rle") << craftedBmp(2, 2, 24, 1, 16) << QStringLiteral("Error: Unsupported bitmap compression: 1");
    // A 2 × 2 24-bit picture needs rows of 6 bytes padded to 8, 16 bytes in all; 15 is one short.
    QTest::newRow("short data") << craftedBmp(2, 2, 24, 0, 15) << QStringLiteral("Error: Unable to read RGB data");
    // The header claims 60000 × 60000 pixels, but only 46 pixel bytes follow.
    QTest::newRow("huge header") << craftedBmp(60000, 60000, 24, 0, 46) << QStringLiteral("Error: Unable to read RGB data");
    QTest::newRow("width 0") << craftedBmp(0, 2, 24, 0, 16) << QStringLiteral("Error: Unable to read RGB data");
    // A negative width is refused even though 64 bytes follow.
    QTest::newRow("negative width") << craftedBmp(-4, 2, 24, 0, 64) << QStringLiteral("Error: Unable to read RGB data");
    QTest::newRow("height 0") << craftedBmp(2, 0, 24, 0, 16) << QStringLiteral("Error: Unable to read RGB data");
}

void TestScannerViewImages::readBmpPixelsFailures()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, log);
    // Each row gets its own file name from its data tag, with spaces turned into underscores.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".bmp");
    if (!file.isEmpty())
        QVERIFY(writeFile(path, file));
    // Sentinel values show that a failed read leaves width and height unwritten.
    int w = -7, h = -7;
    MessageCapture capture;
    QVERIFY(readBmpPixels(path, &w, &h).isEmpty());
    QCOMPARE(w, -7);
    QCOMPARE(h, -7);
    // Only the missing-file message has the path appended.
    const QString expected = file.isEmpty() ? log + path : log;
    QVERIFY2(g_messages.contains(expected), qPrintable(g_messages.join(QLatin1Char('|'))));
}

void TestScannerViewImages::readBmpPixelsAccepted()
{
    // A 3 × 2 picture written by Qt, read back bottom-up with its padded rows; OpenCV agrees.
    QImage image(3, 2, QImage::Format_RGB888);
    image.setPixelColor(0, 0, QColor(10, 20, 30));
    image.setPixelColor(2, 1, QColor(200, 100, 50));
    const QString path = m_dir.filePath(QStringLiteral("ok.bmp"));
    QVERIFY(image.save(path, "BMP"));
    int w = 0, h = 0;
    const QByteArray pixels = readBmpPixels(path, &w, &h);
    QCOMPARE(w, 3);
    QCOMPARE(h, 2);
    // Each 3-pixel row is 9 bytes padded to 12, so 2 rows make 24.
    QCOMPARE(pixels.size(), 24);
    // Bottom-up: the last picture row comes first, blue-green-red.
    QCOMPARE(pixels.mid(6, 3), QByteArray("\x32\x64\xc8", 3));
    QCOMPARE(pixels.mid(12, 3), QByteArray("\x1e\x14\x0a", 3));
    QByteArray cv;
    QVERIFY(runPython(QStringLiteral("import sys,cv2\nprint(*cv2.imread(sys.argv[1])[0,0])"), {path}, &cv));
    // OpenCV's [0, 0] is the top-left pixel, printed in blue, green, red order.
    QCOMPARE(QString::fromLatin1(cv).trimmed(), QStringLiteral("30 20 10"));
}

void TestScannerViewImages::bitDepth_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bits");
    QTest::newRow("8") << int(QImage::Format_Indexed8) << 8;
    QTest::newRow("24") << int(QImage::Format_RGB888) << 24;
    // −32 and −1 are markers, not QImage formats: a hand-written 32-bit file, and a file cut to 29
    // bytes for which imageBitDepth must return −1.
    QTest::newRow("32") << -32 << 32;
    QTest::newRow("29 bytes") << -1 << -1;
}

void TestScannerViewImages::bitDepth()
{
    QFETCH(int, format);
    QFETCH(int, bits);
    const QString path = m_dir.filePath(QStringLiteral("depth.bmp"));
    if (format == -32) {
        // Qt writes 24-bit files only: a 32-bit one by hand.
        QVERIFY(writeFile(path, craftedBmp(2, 2, 32, 0, 16)));
    } else if (format < 0) {
        QImage image(4, 4, QImage::Format_RGB888);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        // 29 bytes end inside the info header, one byte into the two-byte bit count at offset 28.
        QVERIFY(writeFile(path, bytes.left(29)));
    } else {
        QImage image(4, 4, QImage::Format(format));
        // Gives the 8-bit picture a grey colour table.
        if (format == QImage::Format_Indexed8) {
            QVector<QRgb> table;
            for (int i = 0; i < 256; ++i)
                table << qRgb(i, i, i);
            image.setColorTable(table);
        }
        image.fill(0);
        QVERIFY(image.save(path, "BMP"));
    }
    QCOMPARE(imageBitDepth(path), bits);
}

void TestScannerViewImages::jsonValue()
{
    const QJsonObject object = parseJsonObject(R"({"a":1.5,"s":"x","n":null})");
    // The leading :: reaches the free jsonValue function, which this test slot of the same name
    // would otherwise hide.
    QCOMPARE(::jsonValue(object, QStringLiteral("a")).toDouble(), 1.5);
    QVERIFY(!::jsonValue(object, QStringLiteral("missing")).isValid());
    QCOMPARE(jsonValueFromBytes(R"({"s":"x"})", QStringLiteral("s")).toString(), QStringLiteral("x"));
    // A JSON array is not an object, so parsing gives an empty object.
    QVERIFY(parseJsonObject("[1,2]").isEmpty());
    double d = 7;
    // A string value fails and resets d to 0, while a missing key fails and leaves d as it was.
    QVERIFY(!jsonDouble(object, QStringLiteral("s"), &d));
    QCOMPARE(d, 0.0);
    d = 7;
    QVERIFY(!jsonDouble(object, QStringLiteral("missing"), &d));
    QCOMPARE(d, 7.0);
    QVERIFY(isValidJson("[1]"));
    QVERIFY(!isValidJson("{"));
}

QTEST_MAIN(TestScannerViewImages)
#include "tst_scannerview_images.moc"
