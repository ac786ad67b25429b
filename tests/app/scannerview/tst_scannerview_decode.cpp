// Local decoding against a simulated scanner on loopback: the decode input each image file
// becomes, read back from the device's side of the exchange, the queue, and the worker's thread.

#include "TestSupport.h"
#include "DeviceTestFixture.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/BCodeImageWall.h"
#include "scannerview/BCodeImageWidget.h"
#include "scannerview/BCodeMarkKit.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

// Drives a BCodeImageView against a simulated scanner that reports a given picture size and
// format, then checks what the device received for each file. craftBmp writes BMP files whose
// pixels come from pixelAt, or x + y indices for 8 bits, so every expected device byte can be
// recomputed: greyOf for colour files, the index for 8-bit files, truncated luma for a YUV420
// device, and zero around a file smaller than the device picture. Each test starts its own
// logged-in scanner and writes files into the shared temporary directory. It then calls
// decodeStart on the view's private part and waits on a decodeResult spy.
struct Rgb
{
    int r, g, b;
};

// Gives each coordinate a fixed colour, each channel a different mix of x and y wrapped to 0..255,
// so neighbouring pixels differ; for example (1, 2) gives r 9, g 11, b 25.
Rgb pixelAt(int x, int y)
{
    return {(x * 7 + y) & 255, (x + y * 5) & 255, (x * 3 + y * 11) & 255};
}

// Integer grey with weights 77, 151 and 28 for red, green and blue, which sum to 256 so the shift
// by 8 divides back; for (9, 11, 25) that is (693 + 1661 + 700) >> 8 = 11, and white stays 255.
int greyOf(const Rgb &p)
{
    return (28 * p.b + 151 * p.g + 77 * p.r) >> 8;
}

// An uncompressed BMP file, bottom-up rows padded to 4 bytes: 24 or 32 bits of pixelAt, or
// 8 bits whose index is x + y under a grey palette.
QByteArray craftBmp(int width, int height, int bits)
{
    // Row length rounded up to 4 bytes: width 642 at 24 bits is 1926 bytes, padded to 1928; at 8
    // bits 642 becomes 644; width 640 at 24 bits needs no padding.
    const int stride = (width * bits / 8 + 3) / 4 * 4;
    // An 8-bit file carries a 256-entry palette of 4 bytes each between the 54 header bytes and
    // the pixels, so its pixel data starts at 1078.
    const int palette = bits == 8 ? 256 * 4 : 0;
    const int offset = 54 + palette;
    QByteArray b(offset + stride * height, '\0');
    uchar *d = reinterpret_cast<uchar *>(b.data());
    d[0] = 'B';
    d[1] = 'M';
    // Standard BMP header fields in little-endian: total size, pixel offset, info header size 40,
    // width, positive height meaning bottom-up rows, one plane, bit count and image size;
    // compression at offset 30 stays zero from the fill, meaning uncompressed.
    qToLittleEndian<quint32>(quint32(b.size()), d + 2);
    qToLittleEndian<quint32>(quint32(offset), d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    qToLittleEndian<qint32>(width, d + 18);
    qToLittleEndian<qint32>(height, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint16>(quint16(bits), d + 28);
    qToLittleEndian<quint32>(quint32(stride * height), d + 34);
    if (bits == 8) {
        // Declares all 256 colours used; each entry has equal blue, green and red, so index i
        // shows grey i, and the fourth byte stays zero.
        qToLittleEndian<quint32>(256, d + 46);
        for (int i = 0; i < 256; ++i)
            d[54 + 4 * i] = d[54 + 4 * i + 1] = d[54 + 4 * i + 2] = uchar(i);
    }
    for (int y = 0; y < height; ++y) {
        // Picture row y is stored at file row height - 1 - y because the height is positive; the
        // qint64 keeps the offset product out of int arithmetic.
        uchar *row = d + offset + qint64(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            if (bits == 8) {
                // 8-bit pixels hold the index (x + y) & 255, which the Indices row expects back
                // unchanged.
                row[x] = uchar((x + y) & 255);
                continue;
            }
            const Rgb p = pixelAt(x, y);
            uchar *px = row + x * (bits / 8);
            // Colour bytes go blue, green, red; at 32 bits the fourth byte is zero.
            px[0] = uchar(p.b);
            px[1] = uchar(p.g);
            px[2] = uchar(p.r);
            if (bits == 32)
                px[3] = 0;
        }
    }
    return b;
}

// Which check decodeInputs applies: Grey uses greyOf, Indices the 8-bit index, YPlane truncated
// luma, Centred greyOf inside a black border, Nothing expects no decode at all.
enum class Expect { Grey, Indices, YPlane, Centred, Nothing };

} // namespace

// Registers Expect with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(Expect)

class TestScannerViewDecode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // One-time setup for all tests; the temporary directory must exist because every test
        // writes its input files into it.
        devtest::initDeviceModelTest();
        widgettest::initEnvironment();
        ZDMarksMnt::instance()->registerBuiltinMarks();
        QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
        QVERIFY(m_dir.isValid());
    }

    void decodeInputs_data()
    {
        // Each row gives the file size, the BMP bit depth (0 writes a JPEG instead), the format
        // the simulated device reports, and the check to apply.
        QTest::addColumn<QSize>("file");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("deviceFormat");
        QTest::addColumn<Expect>("expect");
        QTest::newRow("24-bit, width 640") << QSize(640, 48) << 24 << QByteArray("0") << Expect::Grey;
        QTest::newRow("24-bit, width 642 (padded rows)") << QSize(642, 48) << 24 << QByteArray("0") << Expect::Grey;
        QTest::newRow("32-bit") << QSize(642, 48) << 32 << QByteArray("0") << Expect::Grey;
        QTest::newRow("8-bit, width 642: palette indices") << QSize(642, 48) << 8 << QByteArray("0") << Expect::Indices;
        // Only this row differs in size from the device: a 101 × 21 file on a 640 × 48 device.
        QTest::newRow("smaller picture, centred on black") << QSize(101, 21) << 24 << QByteArray("0") << Expect::Centred;
        QTest::newRow("YUV device: the Y plane") << QSize(640, 48) << 24 << QByteArray("YUV420") << Expect::YPlane;
        QTest::newRow("YUV device, odd width: grey") << QSize(641, 48) << 24 << QByteArray("YUV420") << Expect::Grey;
        QTest::newRow("JPEG: nothing") << QSize(640, 48) << 0 << QByteArray("0") << Expect::Nothing;
    }
    void decodeInputs()
    {
        QFETCH(QSize, file);
        QFETCH(int, bits);
        QFETCH(QByteArray, deviceFormat);
        QFETCH(Expect, expect);
        // The device picture equals the file in size except for Centred, which keeps 640 × 48
        // around the smaller file.
        const QSize device = expect == Expect::Centred ? QSize(640, 48) : file;
        devtest::LoggedInScanner scanner;
        // prepare runs as the start callback to give the simulated device its picture size and
        // format.
        QVERIFY(scanner.start(QStringLiteral("SVDEC1"), {}, [&](devtest::SimScanner &s) { prepare(s, device, deviceFormat); }));
        // One input file per data row, reused across rows: in.bmp, or in.jpg when bits is 0.
        const QString path = m_dir.filePath(QStringLiteral("in.") + (bits ? "bmp" : "jpg"));
        {
            // The inner scope closes the file before the view reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (bits) {
                f.write(craftBmp(file.width(), file.height(), bits));
            } else {
                // The JPEG is a plain grey picture; its row expects no decode at all.
                QImage image(file, QImage::Format_RGB32);
                image.fill(Qt::gray);
                QVERIFY(image.save(&f, "JPG"));
            }
        }
        BCodeImageView view;
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        QSignalSpy results(&view, &BCodeImageView::decodeResult);
        // A single path, so exactly one decodeResult is awaited.
        view.privatePart()->decodeStart({path});
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, zdtest::kHangBoundMs);
        QCOMPARE(results.first().at(0).toString(), path);
        int w = 0, h = 0;
        // decodedImage returns the bytes the simulated device last received with its width and
        // height, so the checks read the exchange from the device's side.
        const QByteArray sent = scanner.scanner.device()->decodedImage(&w, &h);
        if (expect == Expect::Nothing) {
            QCOMPARE(results.first().at(1).toBool(), false);
            QCOMPARE(results.first().at(2).toByteArray(), QByteArray());
            QCOMPARE(results.first().at(3).toInt(), 0);
            QVERIFY(sent.isEmpty());
            QVERIFY(view.wall()->entries().isEmpty());
            return;
        }
        QCOMPARE(results.first().at(1).toBool(), true);
        QCOMPARE(results.first().at(2).toByteArray(), QByteArray("SIMCODE123"));
        QCOMPARE(QSize(w, h), device);
        // One byte per pixel reached the device: for example 640 × 48 = 30720 bytes.
        QCOMPARE(sent.size(), device.width() * device.height());
        // Shown and kept as the file it came from.
        QCOMPARE(view.privatePart()->imageWidget()->currentPixmap().size(), device);
        QCOMPARE(view.wall()->entries().size(), 1);
        QCOMPARE(QString::fromUtf8(view.wall()->entries().first()->filePath), path);
        // The file's offset inside the device picture, zero when the sizes match; for 101 × 21 in
        // 640 × 48 it is (640 - 101) / 2 = 269 and (48 - 21) / 2 = 13.
        const int left = (device.width() - file.width()) / 2, top = (device.height() - file.height()) / 2;
        int yDiffers = 0;
        for (int y = 0; y < device.height(); ++y) {
            for (int x = 0; x < device.width(); ++x) {
                const int got = uchar(sent.at(y * device.width() + x));
                const int fx = x - left, fy = y - top;
                // Pixels outside the file's rectangle exist only in the Centred row, and they must
                // be black.
                if (fx < 0 || fy < 0 || fx >= file.width() || fy >= file.height()) {
                    QCOMPARE(got, 0);
                    continue;
                }
                const Rgb p = pixelAt(fx, fy);
                if (expect == Expect::Indices) {
                    QCOMPARE(got, (fx + fy) & 255);
                } else if (expect == Expect::YPlane) {
                    // Full-range BT.601 luma, truncated; a value a hair from a whole number may
                    // land either side.
                    const double luma = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
                    const double whole = std::floor(luma);
                    if (luma - whole > 0.001 && whole + 1 - luma > 0.001)
                        QCOMPARE(got, int(whole));
                    else
                        QVERIFY(std::abs(got - int(std::lround(luma))) <= 1);
                    // Counts pixels whose Y value differs from greyOf, so the final check proves
                    // the YUV device did not get the grey conversion.
                    yDiffers += got != greyOf(p);
                } else {
                    if (got != greyOf(p))
                        QFAIL(qPrintable(QStringLiteral("(%1, %2): %3 instead of %4").arg(x).arg(y).arg(got).arg(greyOf(p))));
                }
            }
        }
        if (expect == Expect::YPlane)
            QVERIFY(yDiffers > 0);
    }

    // Three files, three results in list order; no thread left afterwards.
    void queueInOrder()
    {
        devtest::LoggedInScanner scanner;
        // The queue tests use 64 × 8 24-bit files on a device of the same size with format "0".
        QVERIFY(scanner.start(QStringLiteral("SVDEC2"), {}, [&](devtest::SimScanner &s) { prepare(s, QSize(64, 8), "0"); }));
        const QStringList files = writeFiles(3, QSize(64, 8));
        BCodeImageView view;
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        QSignalSpy results(&view, &BCodeImageView::decodeResult);
        view.privatePart()->decodeStart(files);
        // The spy keeps emission order, so entry i must carry the i-th path.
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 3, zdtest::kHangBoundMs);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(results.at(i).at(0).toString(), files.at(i));
        // decodeThread() returns null once the queue has finished; QTRY polls until then.
        QTRY_VERIFY(!view.privatePart()->decodeThread());
        QCOMPARE(view.wall()->entries().size(), 3);
    }

    // A new queue while a decode runs: the running result comes for its own file, then the new
    // queue from its first file; the replaced queue's rest is dropped.
    void restartDuringDecode()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVDEC3"), {}, [&](devtest::SimScanner &s) { prepare(s, QSize(64, 8), "0"); }));
        const QStringList files = writeFiles(4, QSize(64, 8));
        BCodeImageView view;
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        QSignalSpy results(&view, &BCodeImageView::decodeResult);
        BCodeImageViewPrivate *d = view.privatePart();
        d->decodeStart({files.at(0), files.at(1)});
        // Confirms the first queue is running, so the second decodeStart replaces a live queue
        // rather than an idle one.
        QVERIFY(d->decodeThread());
        d->decodeStart({files.at(2), files.at(3)});
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 3, zdtest::kHangBoundMs);
        // No decode runs any more: a fourth would hold a thread until its result had come.
        QTRY_VERIFY_WITH_TIMEOUT(!d->decodeThread(), zdtest::kHangBoundMs);
        // Still three after the thread ended: nothing for the dropped second file arrived late.
        QCOMPARE(results.count(), 3);
        QStringList order;
        for (const QList<QVariant> &r : results) {
            order << r.at(0).toString();
            QVERIFY(r.at(1).toBool());
        }
        QCOMPARE(order, (QStringList{files.at(0), files.at(2), files.at(3)}));
        // 2 equals the length of the two-file replacement queue.
        QCOMPARE(d->decodeIndex(), 2);
    }

    void viewDeletedDuringDecode()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVDEC4"), {}, [&](devtest::SimScanner &s) { prepare(s, QSize(64, 8), "0"); }));
        const QStringList files = writeFiles(2, QSize(64, 8));
        auto *view = new BCodeImageView;
        view->setupView(true, true);
        QVERIFY(view->setDevice(scanner.connector.get()));
        view->privatePart()->decodeStart(files);
        // The QPointer turns null when the thread object is destroyed, which is how the test sees
        // the worker end after the view is gone.
        QPointer<QThread> thread = view->privatePart()->decodeThread();
        QVERIFY(thread);
        delete view;
        QTRY_VERIFY_WITH_TIMEOUT(!thread, zdtest::kHangBoundMs);
        // The device took the one decode that was under way.
        QTRY_COMPARE_WITH_TIMEOUT(scanner.scanner.device()->decodedImage().size(), 64 * 8, zdtest::kHangBoundMs);
    }

    void connectionGone()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVDEC5"), {}, [&](devtest::SimScanner &s) { prepare(s, QSize(64, 8), "0"); }));
        const QStringList files = writeFiles(1, QSize(64, 8));
        BCodeImageView view;
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        QSignalSpy results(&view, &BCodeImageView::decodeResult);
        // Disconnecting before decodeStart still yields one result, with false, no bytes and 0.
        scanner.connector->disconnectDevice();
        view.privatePart()->decodeStart(files);
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, zdtest::kHangBoundMs);
        QCOMPARE(results.first().at(1).toBool(), false);
        QCOMPARE(results.first().at(2).toByteArray(), QByteArray());
        QCOMPARE(results.first().at(3).toInt(), 0);
    }

private:
    // Sets the device's picture size as "<width>W<rows>H" under IMGGWH and its format under
    // IMGFMT, passing the same value three times; 64 × 8 gives "64W8H", and 640 × 48 with YUV420
    // gives "640W72H".
    static void prepare(devtest::SimScanner &s, const QSize &size, const QByteArray &format)
    {
        // A YUV device counts the chroma rows in its full height.
        const int rows = format == "YUV420" ? size.height() * 3 / 2 : size.height();
        const QByteArray wh = QByteArray::number(size.width()) + 'W' + QByteArray::number(rows) + 'H';
        s.set(QStringLiteral("IMGGWH"), wh, wh, wh);
        s.set(QStringLiteral("IMGFMT"), format, format, format);
    }

    // Writes count 24-bit BMPs named q0.bmp, q1.bmp and so on; if a file can't be opened, it
    // returns an empty list.
    QStringList writeFiles(int count, const QSize &size)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("q%1.bmp").arg(i));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return {};
            f.write(craftBmp(size.width(), size.height(), 24));
            files << path;
        }
        return files;
    }

    // Temporary directory shared by every test; files with the same name are overwritten from one
    // test to the next.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestScannerViewDecode)
#include "tst_scannerview_decode.moc"
