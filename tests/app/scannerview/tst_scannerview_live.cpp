// The live image view against a simulated scanner on loopback: the tool bar and its run states,
// the conversion of raw frames, the decode areas between the shown picture and the device, the
// one-shot fetch and the stream, full screen.

#include "TestSupport.h"
#include "DeviceTestFixture.h"
#include "WidgetTestEnv.h"
#include "device/ZDDeviceCommand.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/BCodeImageWall.h"
#include "scannerview/GetImageSettingDlg.h"
#include "base/ZDSettings.h"
#include "base/ZDI18nUtil.h"
#include "device/ImageSettings.h"
#include "widgets/ComboBoxEx.h"
#include "scannerview/BCodeImageWidget.h"
#include "scannerview/BCodeMarkKit.h"
#include "widgets/FullScreenWidget.h"
#include "widgets/SpinSlider.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList toolNames(BCodeImageViewPrivate *d)
{
    QStringList names;
    QLayout *layout = d->toolBar()->layout();
    for (int i = 0; i < layout->count(); ++i)
        names << layout->itemAt(i)->widget()->objectName();
    return names;
}

// The scanner's image and area commands, the full size 1280 x 800, grey frames.
void prepareImaging(devtest::SimScanner &s, const QByteArray &scanMode = "2", const QByteArray &format = "0")
{
    // Each call answers a command with three fields; IMGGWH gives 1280W800H in all three, the full
    // size the later scale rates are measured against.
    s.set(QStringLiteral("IMGGWH"), "1280W800H", "1280W800H", "1280W800H");
    s.set(QStringLiteral("IMGFMT"), format, format, format);
    // The chosen scan mode is both the first and last field, with 0-19 between, so toolBarStates
    // can switch modes per row while the default stays 2.
    s.set(QStringLiteral("SCNMOD"), scanMode, "0-19", scanMode);
    s.set(QStringLiteral("SCNMTR"), "0", "0-1", "0");
    // EXPLUM starts at 50, the value exposureBar later expects the slider to show; exposureBar
    // also toggles EXPLEN between 0 and 1.
    s.set(QStringLiteral("EXPLUM"), "50", "1-100", "1-100");
    s.set(QStringLiteral("EXPLEN"), "1", "0-1", "1");
}

// Pixmap size, or no size at all when there is no pixmap.
QSize pictureSize(const QPixmap &pixmap)
{
    // A null pixmap maps to an invalid QSize rather than 0 x 0, so data rows can write QSize() for
    // nothing shown and compare it directly.
    return pixmap.isNull() ? QSize() : pixmap.size();
}

// A packed grey frame of one byte per pixel, rows back to back without padding, as a device sends
// it.
QByteArray greyFrame(int width, int height)
{
    QByteArray raw(width * height, '\0');
    // Pixel (x, y) holds (x + 3y) & 0xff, so both the column and the row order can be checked; for
    // example (5, 399) holds 1202 & 0xff = 178.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raw[y * width + x] = char((x + 3 * y) & 0xff);
    return raw;
}

} // namespace

class TestScannerViewLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        devtest::initDeviceModelTest();
        widgettest::initEnvironment();
        // Built-in marks are registered once for the whole run, before any view or wall is
        // created.
        ZDMarksMnt::instance()->registerBuiltinMarks();
        // The get-image values are offered by their labels.
        QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    }

    void toolBarWithoutDevice()
    {
        BCodeImageView view;
        view.setupView(false, true);
        BCodeImageViewPrivate *d = view.privatePart();
        d->updateToolBar();
        // Without a device the tool bar stays empty and no exposure bar is built; setDevice also
        // refuses a null connector.
        QCOMPARE(d->toolBar()->layout()->count(), 0);
        QVERIFY(!d->exposureBar());
        QVERIFY(!view.setDevice(QPointer<ZDDeviceConnector>()));
    }

    void toolBarStates_data()
    {
        QTest::addColumn<QByteArray>("scanMode");
        QTest::addColumn<QStringList>("buttons");
        // Manual mode 0 and mode 19 add the trigger button trg at the end, while continuous mode 2
        // leaves it out; the other seven buttons keep one order in every row.
        QTest::newRow("manual: trigger") << QByteArray("0")
                                         << QStringList{"save", "autosave", "showfit", "fullscreen", "imagesettings",
                                                        "play", "getimg", "trg"};
        QTest::newRow("continuous: none") << QByteArray("2")
                                          << QStringList{"save", "autosave", "showfit", "fullscreen",
                                                         "imagesettings", "play", "getimg"};
        QTest::newRow("mode 19: trigger") << QByteArray("19")
                                          << QStringList{"save", "autosave", "showfit", "fullscreen",
                                                         "imagesettings", "play", "getimg", "trg"};
    }
    void toolBarStates()
    {
        QFETCH(QByteArray, scanMode);
        QFETCH(QStringList, buttons);
        devtest::LoggedInScanner scanner;
        // The lambda sets up the simulated scanner with this row's scan mode as it starts, so the
        // view reads that mode when the device is attached.
        QVERIFY(scanner.start(QStringLiteral("SVLIVE1"), {}, [&](devtest::SimScanner &s) { prepareImaging(s, scanMode); }));
        BCodeImageView view;
        view.resize(800, 600);
        view.setupView(false, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        BCodeImageViewPrivate *d = view.privatePart();
        // The tool bar is compared by object names in layout order, so the order of the buttons
        // matters as well as which ones are present.
        QCOMPARE(toolNames(d), buttons);

        // Monitoring: Save, settings and Get image go, Stop replaces Play.
        view.OnSlotBarcodeImageViewMonitor(true, false);
        // The expected monitoring list is derived from the row; in continuous mode that is 7 - 3 =
        // 4 names, with stop in the place play had.
        QStringList monitoring = buttons;
        monitoring.removeAll(QStringLiteral("save"));
        monitoring.removeAll(QStringLiteral("imagesettings"));
        monitoring.removeAll(QStringLiteral("getimg"));
        monitoring.replaceInStrings(QStringLiteral("play"), QStringLiteral("stop"));
        QCOMPARE(toolNames(d), monitoring);
    }

    void overlayGeometry()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE2"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        BCodeImageView view;
        view.resize(800, 600);
        view.setupView(false, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        BCodeImageViewPrivate *d = view.privatePart();
        // Monitoring in continuous mode leaves five items.
        view.OnSlotBarcodeImageViewMonitor(true, false);
        // The four items are autosave, showfit, fullscreen and stop, the continuous list with
        // save, imagesettings and getimg taken out.
        QCOMPARE(d->toolBar()->layout()->count(), 4);
        // Ending monitoring through the private part brings back all seven items in continuous
        // mode.
        d->OnSlotBarcodeImageWidgetMonitor(false, false);
        QCOMPARE(d->toolBar()->layout()->count(), 7);
        // Expanded: 46 per item + 58, centred at the top.
        QCOMPARE(d->overlay()->width(), 46 * 7 + 58);
        // Centred in the private part's own width, not the view's, using integer halving.
        QCOMPARE(d->overlay()->x(), (d->width() - d->overlay()->width()) / 2);
        QCOMPARE(d->overlay()->y(), 10);
        // Collapsed: 50 wide at the top right, 10 from the edge.
        auto *contract = d->overlay()->findChild<QAbstractButton *>(QStringLiteral("contract"));
        QVERIFY(contract);
        contract->click();
        QVERIFY(!d->isToolBarExpanded());
        // Collapsed, the overlay shrinks to 50 and the tool bar inside it is hidden.
        QCOMPARE(d->overlay()->width(), 50);
        QCOMPARE(d->overlay()->x(), d->width() - 50 - 10);
        QVERIFY(!d->toolBar()->isVisible());
        d->overlay()->findChild<QAbstractButton *>(QStringLiteral("expand"))->click();
        QCOMPARE(d->overlay()->width(), 46 * 7 + 58);
        QVERIFY(d->toolBar()->isVisible());
    }

    void rawFrames_data()
    {
        QTest::addColumn<QByteArray>("ext");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QSize>("shown");
        // R1 of the 1280 x 800 device is 640 x 400, which is 256 000 bytes; the next row gives the
        // full 1 024 000 bytes with R1 and expects the frame to be refused.
        QTest::newRow("R1 quarter bytes") << QByteArray("IMGGET0T1R0F#") << 640 * 400 << QSize(640, 400);
        QTest::newRow("R1 full bytes: refused") << QByteArray("IMGGET0T1R0F#") << 1280 * 800 << QSize();
        // R0 keeps the full 1280 x 800 and R2 gives 320 x 200, a quarter of each side.
        QTest::newRow("R0 full") << QByteArray("IMGGET0T0R0F#") << 1280 * 800 << QSize(1280, 800);
        QTest::newRow("R2") << QByteArray("IMGGET0T2R0F#") << 320 * 200 << QSize(320, 200);
        // The same full-size bytes with no trailing '#' produce no picture.
        QTest::newRow("no '#': raw") << QByteArray("IMGGET0T0R0F") << 1280 * 800 << QSize();
        // 642 is not a multiple of 4, while Qt pads each scan line of a grey QImage to 4 bytes, so
        // packed rows have to be copied line by line.
        QTest::newRow("IMGBGT odd width") << QByteArray("IMGBGT0T0R0F#642W480H") << 642 * 480 << QSize(642, 480);
        // 65537 * 65536 is 2^32 + 65536, so a 32-bit product would match the 65 536 bytes given,
        // yet no picture may come of it.
        QTest::newRow("IMGBGT size wraps") << QByteArray("IMGBGT0T0R0F#65537W65536H") << 65536 << QSize();
    }
    void rawFrames()
    {
        QFETCH(QByteArray, ext);
        QFETCH(int, bytes);
        QFETCH(QSize, shown);
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE3"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        BCodeImageView view;
        view.setupView(false, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        // When nothing should be shown, a flat buffer of the row's byte count is enough; otherwise
        // the patterned frame at the expected size.
        const int width = shown.isValid() ? shown.width() : 1280;
        const QByteArray raw = shown.isValid() ? greyFrame(width, shown.height()) : QByteArray(bytes, '\x40');
        view.appendImage(raw, ext);
        BCodeImageViewPrivate *d = view.privatePart();
        QCOMPARE(pictureSize(d->imageWidget()->currentPixmap()), shown);
        // A refused frame leaves the recorded current size at 0 x 0.
        QCOMPARE(QSize(d->currentImageWidth(), d->currentImageHeight()), shown.isValid() ? shown : QSize(0, 0));
        if (shown.isValid()) {
            // Top row first on screen, whatever the row padding.
            const QImage image = d->imageWidget()->currentPixmap().toImage();
            // Columns 0, 1 and the last one of row 0 must hold x & 0xff, which catches a shifted
            // or padded row.
            for (int x : {0, 1, width - 1})
                QCOMPARE(qGray(image.pixel(x, 0)), x & 0xff);
            // The bottom row catches a flip: at 400 rows pixel 5 must be (5 + 1197) & 0xff = 178.
            QCOMPARE(qGray(image.pixel(5, shown.height() - 1)), (5 + 3 * (shown.height() - 1)) & 0xff);
        }
    }


    void yuvFrames_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QSize>("shown");
        // 640 x 400 luma bytes plus half as many chroma bytes make 384 000, a 4:2:0 frame at R1.
        QTest::newRow("YUV420 half") << QByteArray("YUV420") << 640 * 400 * 3 / 2 << QSize(640, 400);
        // Numeric format 1 with only 1000 bytes, far below a whole frame, so the conversion yields
        // nothing.
        QTest::newRow("1, short frame: nothing shown") << QByteArray("1") << 1000 << QSize();
    }
    void yuvFrames()
    {
        QFETCH(QByteArray, format);
        QFETCH(int, bytes);
        QFETCH(QSize, shown);
        devtest::LoggedInScanner scanner;
        // A YUV device counts the chroma rows in its full height: 1 200 buffer rows, 800 picture rows.
        QVERIFY(scanner.start(QStringLiteral("SVLIVE18"), {}, [&](devtest::SimScanner &s) {
            prepareImaging(s, "2", format);
            // Overrides the IMGGWH set by prepareImaging; 1200 rows hold 800 picture rows, because
            // 4:2:0 chroma adds half the height again.
            s.set(QStringLiteral("IMGGWH"), "1280W1200H", "1280W1200H", "1280W1200H");
        }));
        QCOMPARE(scanner.model->imageSettings().imageHeight, 800);
        BCodeImageView view;
        // Views whose tests inspect the wall pass true as the first setupView argument.
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        // Both the name YUV420 and the number 1 end up as image format 1 in the private part.
        QCOMPARE(view.privatePart()->imageFormat(), 1);
        // Bytes past the luma plane stay 0x80, the neutral chroma value, so the picture is grey
        // with only the luma pattern.
        QByteArray frame(bytes, '\x80');
        for (int i = 0; i < qMin(bytes, 640 * 400); ++i)
            frame[i] = char(i % 640 < 320 ? 30 : 220);  // Y: dark left half, bright right half
        view.appendImage(frame, "IMGGET0T1R0F#");
        const QPixmap pixmap = view.privatePart()->imageWidget()->currentPixmap();
        QCOMPARE(pictureSize(pixmap), shown);
        // An empty conversion is neither shown nor kept.
        QCOMPARE(view.wall()->entries().size(), shown.isValid() ? 1 : 0);
        if (shown.isValid()) {
            const QImage image = pixmap.toImage();
            // Both sample points are well inside their halves, away from the boundary at column
            // 320 where scaling could blend.
            QVERIFY(qGray(image.pixel(10, 10)) < 60);
            QVERIFY(qGray(image.pixel(630, 390)) > 190);
        }
    }

    void compressedPicture()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE4"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        BCodeImageView view;
        view.setupView(false, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        // With F2 the bytes are decoded as a file, so the picture keeps the PNG's 200 x 100
        // instead of a size derived from the device size and R.
        view.appendImage(png, "IMGGET0T0R2F#");
        QCOMPARE(pictureSize(view.privatePart()->imageWidget()->currentPixmap()), QSize(200, 100));
    }

    void areaTexts_data()
    {
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("back");
        // At half size each device coordinate is divided by 1280 / 640 = 2 (100 to 50, 50 to 25,
        // 300 to 150, 250 to 125), and the way back doubles them again.
        QTest::newRow("half size") << QSize(640, 400) << "1S0I100L50T300R250B" << "1S0I50L25T150R125B"
                                   << "1S0I100L50T300R250B";
        // Area indices 5 and 7 come out as 0 and 1 and stay renumbered on the way back.
        QTest::newRow("renumbered") << QSize(1280, 800) << "2S5I0L0T10R10B7I1L1T2R2B" << "2S0I0L0T10R10B1I1L1T2R2B"
                                    << "2S0I0L0T10R10B1I1L1T2R2B";
        // Right 5000 and bottom 900 are cut to 1279 and 799, the last pixel of a 1280 x 800
        // picture, in both directions.
        QTest::newRow("right edge cut") << QSize(1280, 800) << "1S0I10L10T5000R900B" << "1S0I10L10T1279R799B"
                                        << "1S0I10L10T1279R799B";
        // With no picture shown the rate is 1 both ways, so the text passes unchanged.
        QTest::newRow("nothing shown: rates 1") << QSize(0, 0) << "1S0I100L50T300R250B" << "1S0I100L50T300R250B"
                                                << "1S0I100L50T300R250B";
        // Text without a count S, or with a count of 0, converts to an empty string in both
        // directions.
        QTest::newRow("no S") << QSize(640, 400) << "0I1L1T2R2B" << "" << "";
        QTest::newRow("count 0") << QSize(640, 400) << "0S0I1L1T2R2B" << "" << "";
    }
    void areaTexts()
    {
        QFETCH(QSize, shown);
        QFETCH(QString, device);
        QFETCH(QString, view);
        QFETCH(QString, back);
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE5"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        // A bare private part with only the command attached is enough for the conversions; no
        // view widget is needed.
        BCodeImageViewPrivate d;
        QVERIFY(d.setCommand(scanner.model));
        // The shown size is set directly rather than by appending a frame.
        d.setCurrentImageSize(shown.width(), shown.height());
        QCOMPARE(d.convertRoiText(device, false), view);
        QCOMPARE(d.convertRoiText(view, true), back);
    }

    void areasWithoutDeviceSize()
    {
        // No full size from the device: rates 1, no division by zero, nothing cut.
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE6"), {}, [](devtest::SimScanner &s) {
            prepareImaging(s);
            // IMGGWH is removed before the scanner starts, so the model never learns a full size.
            s.remove(QStringLiteral("IMGGWH"));
        }));
        BCodeImageViewPrivate d;
        QVERIFY(d.setCommand(scanner.model));
        d.setCurrentImageSize(640, 400);
        // 3000 and 2500 stay as they are: with no full size there is nothing to cut them to.
        QCOMPARE(d.convertRoiText(QStringLiteral("1S0I100L50T3000R2500B"), true), QStringLiteral("1S0I100L50T3000R2500B"));
        QCOMPARE(d.toDeviceRect(QRect(10, 20, 30, 40)), QRect(10, 20, 30, 40));
        // A zero shown size rates 1 as well, with no division by it.
        d.setCurrentImageSize(0, 0);
        QCOMPARE(d.toDeviceRect(QRect(10, 20, 30, 40)), QRect(10, 20, 30, 40));
        // The rates are published as application properties under the names penWidthRate and
        // penHeighRate.
        QCOMPARE(qApp->property("penWidthRate").toDouble(), 1.0);
        QCOMPARE(qApp->property("penHeighRate").toDouble(), 1.0);
    }

    void maxAreaCount_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("count");
        // The count is the upper bound of the range before S, here 4, whatever follows S.
        QTest::newRow("1-4S") << QByteArray("1-4S0-1280W") << 4;
        // A range without S, or without a dash, gives 10.
        QTest::newRow("no S") << QByteArray("1-4") << 10;
        QTest::newRow("no dash") << QByteArray("4S") << 10;
        // 100000000 gives 0, no limit, while 1024 in the row below is kept as the limit.
        QTest::newRow("huge: no limit") << QByteArray("1-100000000S0-1280") << 0;
        QTest::newRow("1024") << QByteArray("1-1024S") << 1024;
        // 99999999999 is beyond int range and an x is no number; both give 0.
        QTest::newRow("beyond int") << QByteArray("1-99999999999S") << 0;
        QTest::newRow("not a number") << QByteArray("1-xS") << 0;
    }
    void maxAreaCount()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, count);
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE7"), {}, [&](devtest::SimScanner &s) {
            prepareImaging(s);
            // ZORIVI's current value is left empty; only the range fields carry the row's text.
            s.set(QStringLiteral("ZORIVI"), "", range, range);
        }));
        BCodeImageViewPrivate d;
        QVERIFY(d.setCommand(scanner.model));
        QCOMPARE(d.maxAreaCount(), count);
    }

    void referencePoint_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QString>("text");
        // The device's reference point is (0, 0) unless it reports one.
        QTest::newRow("holds it") << QRect(0, 0, 10, 10) << true << QString();
        // QRect(-10, 0, 10, 10).right() is -1, so the point sits on the exclusive edge x + width =
        // 0, and that still counts as held.
        QTest::newRow("right edge counts") << QRect(-10, 0, 10, 10) << true << QString();
        // United with the 1 x 1 point at the origin, the area spans left 0, top 0, right 119 and
        // bottom 59, written as a one-area text.
        QTest::newRow("away") << QRect(100, 50, 20, 10) << false << "1S0I0L0T119R59B";
    }
    void referencePoint()
    {
        QFETCH(QRect, area);
        QFETCH(bool, inside);
        QFETCH(QString, text);
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE8"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        BCodeImageViewPrivate d;
        QVERIFY(d.setCommand(scanner.model));
        // Rows are translated by the reported point, so the checks hold whatever point the
        // simulator reports.
        const QPoint point(scanner.model->aimingX(), scanner.model->aimingY());
        QString out;
        // Returns whether the area already holds the point; when it does not, writes a one-area
        // text grown just enough to hold it.
        QCOMPARE(d.ensureAreaHoldsPoint(area.translated(point), &out), inside);
        if (!inside) {
            const QRect united = area.translated(point).united(QRect(point, QSize(1, 1)));
            QCOMPARE(out, QStringLiteral("1S0I%1L%2T%3R%4B")
                              .arg(united.left()).arg(united.top()).arg(united.right()).arg(united.bottom()));
            // The literal row text is only valid when the point is the origin.
            if (point.isNull())
                QCOMPARE(out, text);
        }
    }


    // Device areas → scene at half size → an edit → the frames sent back in device pixels.
    void areasEndToEnd_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QByteArrayList>("sent");
        // Mode 5: left 60 and top 30 at half size become left 120 and top 60 in device pixels,
        // sent as CADDTP60 and a frame containing DLF120.
        QTest::newRow("mode 5") << 5 << "1S0I60L30T160R130B" << QByteArrayList{"CADDTP60", "DLF120"};
        // Mode 3: the first area is doubled to 0I120L60T320R260B inside a ZORIVI frame.
        QTest::newRow("mode 3") << 3 << "2S0I60L30T160R130B1I0L0T10R10B"
                                << QByteArrayList{"ZORIVI", "0I120L60T320R260B"};
    }
    void areasEndToEnd()
    {
        QFETCH(int, mode);
        QFETCH(QString, edited);
        QFETCH(QByteArrayList, sent);
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE15"), {}, [&](devtest::SimScanner &s) {
            prepareImaging(s);
            // Adds the decode area commands for a 1280 x 800 picture to the simulated model.
            s.device()->changeModel([](zdsim::SimDeviceModel &m) { m.addDecodeAreaCommands(1280, 800); });
            s.set(QStringLiteral("CADENA"), QByteArray::number(mode), "0-6", "0-6");
            s.set(QStringLiteral("CADDTP"), "50", "0-799", "0-799");
            s.set(QStringLiteral("CADDBT"), "250", "0-799", "0-799");
            s.set(QStringLiteral("CADDLF"), "100", "0-1279", "0-1279");
            s.set(QStringLiteral("CADDRG"), "300", "0-1279", "0-1279");
            s.set(QStringLiteral("ZORIVI"), "1S0I100L50T300R250B", "1-4S", "1-4S");
        }));
        BCodeImageView view;
        view.resize(800, 600);
        view.setupView(false, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.show();
        BCodeImageViewPrivate *d = view.privatePart();
        // A 640 x 400 frame against the 1280 x 800 full size sets the width rate to 0.5.
        view.appendImage(greyFrame(640, 400), "IMGGET0T1R0F#");
        QCOMPARE(qApp->property("penWidthRate").toDouble(), 0.5);
        // For mode 5 the device area from the CAD commands (100, 50, 300, 250) is shown halved.
        const QString shown = d->convertRoiText(scanner.model->getROIData(mode), false);
        if (mode == 5)
            QCOMPARE(shown, QStringLiteral("1S0I50L25T150R125B"));
        QVERIFY(d->imageWidget()->setROIs(edited));
        // Earlier frames are cleared so only what the edit sends can match.
        scanner.scanner.device()->clearReceivedFrames();
        // The change signal is emitted by hand, so the view sends the areas as it would after an
        // edit on screen.
        emit d->imageWidget()->roiChanged(QString::number(mode), QVariant());
        for (const QByteArray &part : sent) {
            // Each expected part is waited for separately, up to 5 seconds; the order they arrive
            // in is not checked.
            QTRY_VERIFY2_WITH_TIMEOUT(
                [&] {
                    for (const QByteArray &p : scanner.payloads())
                        if (p.contains(part))
                            return true;
                    return false;
                }(),
                part.constData(), 5000);
        }
    }

    void getImageFromDevice()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE9"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "BMP"));
        // The simulator answers any image fetch with this 300 x 200 BMP.
        scanner.scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) { m.image.bytes = bmp; });
        BCodeImageView view;
        view.resize(800, 600);
        view.setupView(false, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.show();
        QAbstractButton *get = view.privatePart()->toolButton(QStringLiteral("getimg"));
        QVERIFY(get);
        get->click();
        // The wait ends once the decoded picture is on screen; only then is the IMGGET request
        // looked for among the sent payloads.
        QTRY_COMPARE_WITH_TIMEOUT(pictureSize(view.privatePart()->imageWidget()->currentPixmap()), QSize(300, 200), zdtest::kHangBoundMs);
        bool sent = false;
        for (const QByteArray &p : scanner.payloads())
            sent = sent || p.contains("IMGGET");
        QVERIFY(sent);
    }

    void viewGoneDuringFetch()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE10"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        auto *view = new BCodeImageView;
        view->setupView(false, true);
        QVERIFY(view->setDevice(scanner.connector.get()));
        // The fetch is started and the view deleted before the answer comes back.
        view->privatePart()->getImage();
        delete view;
        // The answer arrives for no one; the command thread stays usable: a marker queued behind
        // the fetch is answered once the fetch's result was handed on.
        QVERIFY(devtest::exchangeMarker(scanner.model));
    }

    void playAndStop()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE11"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        BCodeImageView view;
        view.resize(800, 600);
        view.setupView(false, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.show();
        QSignalSpy play(&view, &BCodeImageView::OnSignalBarcodeImageViewPlay);
        QSignalSpy frames(scanner.model.data(), &ZDDeviceCommand::signal_ImageData);
        view.privatePart()->toolButton(QStringLiteral("play"))->click();
        QVERIFY(view.privatePart()->isMonitoring());
        QCOMPARE(play.count(), 1);
        QCOMPARE(play.last().at(0).toBool(), true);
        // At least two frames show that polling repeats rather than fetching once.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, zdtest::kHangBoundMs);
        QVERIFY(view.privatePart()->toolButton(QStringLiteral("stop")));
        // During monitoring getimg is gone from the tool bar, and stop has taken play's place.
        QVERIFY(!view.privatePart()->toolButton(QStringLiteral("getimg")));
        view.privatePart()->toolButton(QStringLiteral("stop"))->click();
        QVERIFY(!view.privatePart()->isMonitoring());
        QCOMPARE(play.last().at(0).toBool(), false);
        QVERIFY(view.privatePart()->toolButton(QStringLiteral("play")));
    }

    void viewGoneWhileStreaming()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE19"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        QSignalSpy frames(scanner.model.data(), &ZDDeviceCommand::signal_ImageData);
        auto *view = new BCodeImageView;
        view->setupView(true, true);
        QVERIFY(view->setDevice(scanner.connector.get()));
        // Streaming starts and the view is then deleted while frames keep coming.
        view->privatePart()->toolButton(QStringLiteral("play"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, zdtest::kHangBoundMs);
        delete view;
        const int before = frames.count();
        // Frames still arrive after the delete, so polling runs in the model; the test stops it
        // itself at the end.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > before + 1, zdtest::kHangBoundMs);
        scanner.model->stopImagePolling();
    }

    void exposureBar()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE12"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        BCodeImageView view;
        view.resize(800, 600);
        view.setupView(false, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        BCodeImageViewPrivate *d = view.privatePart();
        QVERIFY(d->exposureBar());
        // The bar exists once a device is set but stays hidden until monitoring starts with the
        // second flag true.
        QVERIFY(!d->exposureBar()->isVisible());
        view.OnSlotBarcodeImageViewMonitor(true, true);
        QVERIFY(d->exposureBar()->isVisible());
        QCOMPARE(d->exposureSlider()->value(), 50);
        // The bar is 60 pixels shorter than the private part.
        QCOMPARE(d->exposureBar()->height(), d->height() - 60);
        d->exposureSlider()->setValue(70);
        // Earlier frames are cleared so only the value sent after the release can match.
        scanner.scanner.device()->clearReceivedFrames();
        // Releasing the slider sends the value; setValue alone is not relied on to send anything.
        emit d->exposureSlider()->sliderReleased();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QByteArray &p : scanner.payloads())
                    if (p.contains("EXPLUM70"))
                        return true;
                return false;
            }(),
            5000);
        const QVariantMap explen0{{QStringLiteral("EXPLEN"), QStringLiteral("0")}};
        const QVariantMap explen1{{QStringLiteral("EXPLEN"), QStringLiteral("1")}};
        // Invoked through the meta-object with a value map, as for a device value change; EXPLEN 0
        // hides the bar and 1 shows it again.
        QMetaObject::invokeMethod(d, "OnCmdValueChanged", Q_ARG(QVariantMap, explen0),
                                  Q_ARG(bool, false));
        QVERIFY(!d->exposureBar()->isVisible());
        QMetaObject::invokeMethod(d, "OnCmdValueChanged", Q_ARG(QVariantMap, explen1),
                                  Q_ARG(bool, false));
        QVERIFY(d->exposureBar()->isVisible());
        // Ending monitoring hides the bar whatever EXPLEN is.
        view.OnSlotBarcodeImageViewMonitor(false, false);
        QVERIFY(!d->exposureBar()->isVisible());
    }


    void wallNumbering()
    {
        BCodeImageWall wall;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        // Twenty pictures fill the wall.
        for (int i = 0; i < 20; ++i)
            QVERIFY(wall.addImage(QStringLiteral("2"), png, QByteArray(), QByteArray()));
        // Newest first: the twentieth picture is numbered 20, is at the top and is checked.
        QCOMPARE(wall.items().first()->seq(), 20);
        QVERIFY(wall.items().first()->isChecked());
        // A picture added with an empty ext has no marks.
        QVERIFY(!wall.entries().first()->marks);
        // 40 x 30 fitted to 200 x 200 gives 200 x 150, so small pictures are scaled up.
        QCOMPARE(wall.entries().first()->thumbnail.size(), QSize(200, 150));
        // The 21st picture keeps the count at 20: it is numbered 1 and the picture numbered 1 is
        // dropped, so the oldest left is 2.
        wall.addImage(QStringLiteral("2"), png, QByteArray(), QByteArray());
        QCOMPARE(wall.entries().size(), 20);
        QCOMPARE(wall.items().first()->seq(), 1);
        QCOMPARE(wall.items().at(1)->seq(), 20);
        QCOMPARE(wall.items().last()->seq(), 2);
        // A non-empty ext gives the entry marks.
        wall.addImage(QStringLiteral("2"), png, QByteArray("IMGGET0T0R2F#"), QByteArray());
        QCOMPARE(wall.items().first()->seq(), 2);
        QVERIFY(wall.entries().first()->marks);
        // The path is set on the newest entry.
        wall.setLatestFilePath(QStringLiteral("/tmp/a.png"));
        QCOMPARE(wall.entries().first()->filePath, QByteArray("/tmp/a.png"));

        // A click on a picture shows it; after clear() a still-checked item is no selection.
        QSignalSpy clicked(&wall, &BCodeImageWall::imageClicked);
        wall.show();
        QTest::mouseClick(wall.items().at(1), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(wall.items().at(1)->isChecked());
        QCOMPARE(wall.checkedData(), wall.entries().at(1));
        // After clear() the item widget at index 1 is still reachable, but the wall reports no
        // checked data and a click on it emits nothing.
        wall.clear();
        QVERIFY(!wall.checkedData());
        QTest::mouseClick(wall.items().at(1), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    // A large frame's thumbnail: the size of the whole picture fitted to 200 x 200, and the
    // colours of smooth scaling of the whole picture, for soft and sharp patterns (the sharp ones
    // show any weight given to the wrong lines or columns), whether the wall gets an encoded
    // picture or a live grey frame's bytes.
    void wallThumbnailOfLargeFrame_data()
    {
        QTest::addColumn<QString>("pattern");
        // 0 BMP of an 8-bit grey picture, 1 BMP of 32 bits, 2 live grey frame, 3 PNG with alpha
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("thumbnail");
        // 1280 x 800 fitted to 200 x 200 is 200 x 125.
        QTest::newRow("grey gradient, 8-bit") << "gradient" << 0 << QSize(1280, 800) << QSize(200, 125);
        QTest::newRow("colour gradient, 32-bit") << "gradient" << 1 << QSize(1280, 800) << QSize(200, 125);
        QTest::newRow("checkerboard, 8-bit") << "checker" << 0 << QSize(1280, 800) << QSize(200, 125);
        QTest::newRow("checkerboard, live frame") << "checker" << 2 << QSize(1280, 800) << QSize(200, 125);
        QTest::newRow("one-pixel stripes, live frame") << "stripes" << 2 << QSize(1280, 800) << QSize(200, 125);
        QTest::newRow("checkerboard, 32-bit") << "checker" << 1 << QSize(1280, 800) << QSize(200, 125);
        QTest::newRow("checkerboard, half transparent") << "checker" << 3 << QSize(1280, 800) << QSize(200, 125);
        // 481 * 200 / 642 = 149.8 is cut down to 149.
        QTest::newRow("odd size, live frame") << "checker" << 2 << QSize(642, 481) << QSize(200, 149);
        // A tall picture is fitted by its height: 300 x 1000 becomes 60 x 200.
        QTest::newRow("tall, live frame") << "stripes" << 2 << QSize(300, 1000) << QSize(60, 200);
    }
    void wallThumbnailOfLargeFrame()
    {
        QFETCH(QString, pattern);
        QFETCH(int, kind);
        QFETCH(QSize, size);
        QFETCH(QSize, thumbnail);
        const int w = size.width(), h = size.height();
        // Only kind 3 carries an alpha channel.
        QImage picture(w, h, kind == 3 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Both gradients reach 255 at the last column and row; dividing by w - 1 and h - 1
                // needs sizes of at least 2.
                const int r = x * 255 / (w - 1), g = y * 255 / (h - 1);
                int v = (r + g) / 2;
                if (pattern == QLatin1String("checker"))
                    v = ((x / 16 + y / 16) % 2) ? 230 : 20;
                else if (pattern == QLatin1String("stripes"))
                    v = (x + y / 3) % 2 ? 255 : 0;
                if (kind == 3)
                    picture.setPixel(x, y, qRgba(v, 255 - v, v / 2, 128));
                else if (kind != 1)
                    picture.setPixel(x, y, qRgb(v, v, v));
                else if (pattern == QLatin1String("gradient"))
                    picture.setPixel(x, y, qRgb(r, g, 255 - r));
                else
                    picture.setPixel(x, y, qRgb(v, 255 - v, v / 2));
            }
        BCodeImageWall wall;
        if (kind == 2) {
            // Kind 2 gives the wall packed grey rows, as a device frame would be, plus the grey
            // QImage itself.
            const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
            QByteArray raw;
            for (int y = 0; y < h; ++y)
                raw.append(reinterpret_cast<const char *>(grey.constScanLine(y)), w);
            QVERIFY(wall.addGreyFrame(QByteArray(), raw, w, h, grey));
        } else {
            if (kind == 0)
                picture = picture.convertToFormat(QImage::Format_Indexed8);
            QByteArray bmp;
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, kind == 3 ? "PNG" : "BMP"));
            wall.addImage(QStringLiteral("2"), bmp, QByteArray(), QByteArray());
        }
        // Transparent pictures are scaled premultiplied, as the image library does.
        const QImage::Format compared = kind == 3 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        // The thumbnail is compared in the same format as the reference.
        const QImage thumb = wall.entries().first()->thumbnail.toImage().convertToFormat(compared);
        QCOMPARE(thumb.size(), thumbnail);
        // The reference is Qt's smooth scaling of the whole picture to exactly the thumbnail size,
        // ignoring aspect ratio.
        const QImage reference =
            picture.convertToFormat(kind == 3 ? QImage::Format_ARGB32_Premultiplied : compared)
                .scaled(thumbnail, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(compared);
        // diff sums the absolute channel differences over all pixels and worst keeps the largest
        // single one.
        qint64 diff = 0;
        int worst = 0;
        for (int y = 0; y < thumbnail.height(); ++y)
            for (int x = 0; x < thumbnail.width(); ++x) {
                const QRgb a = thumb.pixel(x, y), b = reference.pixel(x, y);
                for (const int d : {qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)),
                                    qAbs(qAlpha(a) - qAlpha(b))}) {
                    diff += d;
                    worst = qMax(worst, d);
                }
            }
        // Three channels, or four with alpha; for 200 x 125 in colour that is 75 000 values.
        const qint64 values = qint64(thumbnail.width()) * thumbnail.height() * (kind == 3 ? 4 : 3);
        // The integer mean difference per channel may be at most 1.
        QVERIFY2(diff / values <= 1, qPrintable(QString::number(double(diff) / values)));
        // An area average to the very pixel: no pixel strays, whatever the pattern.
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
    }

    // A live grey frame's BMP file is written only when the wall is asked for it: what a click
    // shows and what is saved are the same file as ever (bottom-up rows, padded to 4 bytes).
    void wallGreyFrameFile_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("640 wide") << 640;
        QTest::newRow("642 wide, padded rows") << 642;
    }
    void wallGreyFrameFile()
    {
        QFETCH(int, width);
        const int height = 480;
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE15"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        BCodeImageView view;
        view.resize(800, 600);
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QByteArray raw = greyFrame(width, height);
        // IMGBGT carries the size in its ext, such as #642W480H.
        view.appendImage(raw, "IMGBGT0T0R0F#" + QByteArray::number(width) + "W" + QByteArray::number(height) + "H");
        // A second frame makes the first one the item at index 1, since the newest comes first.
        view.appendImage(greyFrame(320, 200), "IMGBGT0T0R0F#320W200H");
        QCOMPARE(view.wall()->entries().size(), 2);
        QSignalSpy clicked(view.wall(), &BCodeImageWall::imageClicked);
        QTest::mouseClick(view.wall()->items().at(1), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        const QByteArray file = clicked.first().first().toByteArray();
        // Rows are padded to 4 bytes: 642 becomes 644 and 640 stays 640.
        const int row = (width + 3) / 4 * 4;
        // 1078 = a 14-byte file header + a 40-byte info header + 256 palette entries of 4 bytes;
        // for 640 wide, 1078 + 307 200 = 308 278.
        QCOMPARE(file.size(), 1078 + row * height);
        QCOMPARE(file.left(2), QByteArray("BM"));
        for (int y = 0; y < height; ++y)
            QCOMPARE(file.mid(1078 + (height - 1 - y) * row, width), raw.mid(y * width, width));
        // The entry hands out the same bytes the click carried.
        QCOMPARE(view.wall()->entries().at(1)->encodedImage(), file);
        // The clicked frame is shown at its own size in the scene.
        QCOMPARE(pictureSize(view.privatePart()->imageWidget()->currentPixmap()), QSize(width, height));
    }

    void wallFromView()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE14"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        BCodeImageView view;
        view.resize(800, 600);
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.wall());
        // The wall is expected to be 600 / 4 = 150 wide, 600 being the height set by resize.
        QCOMPARE(view.wall()->width(), 600 / 4);
        QCOMPARE(view.viewWidth(), 600 / 4);
        const QByteArray raw = greyFrame(640, 400);
        view.appendImage(raw, "IMGGET0T1R0F#");
        // Ten bytes that can't be read as a frame are still kept as an entry.
        view.appendImage(QByteArray(10, 'x'), "IMGGET0T1R0F#");  // unreadable, still kept
        view.appendImage(greyFrame(320, 200), "IMGGET0T2R0F#");
        QCOMPARE(view.wall()->entries().size(), 3);
        // The last entry is the oldest and keeps the raw bytes and width of the first frame.
        QCOMPARE(view.wall()->entries().last()->raw, raw);
        QCOMPARE(view.wall()->entries().last()->width, 640);
        // The oldest thumbnail goes back to the scene.
        BCodeWallItem *oldest = view.wall()->items().at(2);
        QTest::mouseClick(oldest, Qt::LeftButton);
        QCOMPARE(pictureSize(view.privatePart()->imageWidget()->currentPixmap()), QSize(640, 400));
        // clearImages empties the wall's entries.
        view.clearImages();
        QVERIFY(view.wall()->entries().isEmpty());
    }


    void settingsDialog_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("ratioEnabled");
        QTest::addColumn<bool>("qualityShown");
        QTest::addColumn<bool>("preproShown");
        QTest::addColumn<int>("height");
        // Type 255 disables the ratio box and resets it to index 0; the base height is 320, and
        // each shown row adds 40.
        QTest::newRow("large picture") << "255" << "0" << false << false << false << 320;
        QTest::newRow("pre-processing") << "3" << "0" << true << false << true << 360;
        // Format 2 shows the quality row and type 3 the pre-processing row; both together give
        // 400.
        QTest::newRow("compressed") << "1" << "2" << true << true << false << 360;
        QTest::newRow("both rows") << "3" << "2" << true << true << true << 400;
    }
    void settingsDialog()
    {
        QFETCH(QString, type);
        QFETCH(QString, format);
        QFETCH(bool, ratioEnabled);
        QFETCH(bool, qualityShown);
        QFETCH(bool, preproShown);
        QFETCH(int, height);
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE16"), {}, [](devtest::SimScanner &s) {
            prepareImaging(s);
            s.set(QStringLiteral("IMGGET"), "0-3T0-2R0-2F0-3Q0-2I", "0-3T0-2R0-2F0-3Q0-2I", "0-3T0-2R0-2F0-3Q0-2I");
            s.set(QStringLiteral("IMGBGT"), "0-2F0-3Q", "0-2F0-3Q", "0-2F0-3Q");
        }));
        GetImageSettingDlg dlg(scanner.model);
        // The resolution is read from IMGGWH.
        QCOMPARE(dlg.resolutionEdit()->text(), QStringLiteral("1280x800"));
        QVERIFY(dlg.typeBox()->findData(QStringLiteral("255")) >= 0);
        // Ratio 2 is chosen before the type, so the reset to index 0 for type 255 can be seen.
        dlg.ratioBox()->setCurrentIndex(dlg.ratioBox()->findData(QStringLiteral("2")));
        dlg.typeBox()->setCurrentIndex(dlg.typeBox()->findData(type));
        dlg.formatBox()->setCurrentIndex(dlg.formatBox()->findData(format));
        QCOMPARE(dlg.ratioBox()->isEnabled(), ratioEnabled);
        if (!ratioEnabled)
            QCOMPARE(dlg.ratioBox()->currentIndex(), 0);
        QCOMPARE(!dlg.qualityRow()->isHidden(), qualityShown);
        QCOMPARE(!dlg.preproRow()->isHidden(), preproShown);
        QCOMPARE(dlg.height(), height);
        // Back from the large picture: the ratio is offered again.
        dlg.typeBox()->setCurrentIndex(dlg.typeBox()->findData(QStringLiteral("1")));
        QVERIFY(dlg.ratioBox()->isEnabled());
    }

    void settingsDialogStores()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE17"), {}, [](devtest::SimScanner &s) {
            prepareImaging(s);
            // The range names some values again: one item each.
            s.set(QStringLiteral("IMGGET"), "0-2T0-2R0-2F", "0-2|1|0-1T0-2R0-2|2|2F", "0-2T0-2R0-2F");
        }));
        {
            // Nothing offered without a device: OK keeps the dialog open.
            GetImageSettingDlg empty{QPointer<ZDDeviceCommand>()};
            QVERIFY(!empty.onConfirm());
        }
        GetImageSettingDlg dlg(scanner.model);
        // The range has no Q field, so no quality items are offered.
        QCOMPARE(dlg.qualityBox()->count(), 0);
        // Values named more than once, such as 0-2|1|0-1, are collapsed to the three distinct
        // items.
        QCOMPARE(dlg.typeBox()->count(), 3);
        QCOMPARE(dlg.formatBox()->count(), 3);
        dlg.typeBox()->setCurrentIndex(dlg.typeBox()->findData(QStringLiteral("1")));
        dlg.ratioBox()->setCurrentIndex(dlg.ratioBox()->findData(QStringLiteral("2")));
        dlg.formatBox()->setCurrentIndex(dlg.formatBox()->findData(QStringLiteral("2")));
        QVERIFY(dlg.qualityRow()->isHidden());  // format 2 without quality values
        // The format goes back to 0 before confirming.
        dlg.formatBox()->setCurrentIndex(dlg.formatBox()->findData(QStringLiteral("0")));
        dlg.intervalBox()->setValue(120);
        QVERIFY(dlg.onConfirm());
        // Stored in T, R, F order with two empty fields after: type 1, ratio 2, format 0 give
        // "1,2,0,,".
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("cmd"), QStringLiteral("IMGGET"), QString()).toString(),
                 QStringLiteral("1,2,0,,"));
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("interval"), QStringLiteral("IMGGET"), QString()).toString(),
                 QStringLiteral("120"));
        // This connection is not in the registry of logged-in devices: reload as the registry does.
        scanner.model->loadImageSettings();
        QCOMPARE(scanner.model->imageSettings().interval, 120);
        // The next fetch carries the new parameters.
        scanner.scanner.device()->clearReceivedFrames();
        QByteArray img, ext;
        bool done = false;
        // Runs the task the view uses for a fetch straight on the model's queue; the callback only
        // records that it finished.
        scanner.model->addTask(&BCodeImageViewPrivate::fetchImageTask,
                               [&](ZDDeviceCommandPtr, QMap<QString, QByteArray>) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, zdtest::kHangBoundMs);
        bool carried = false;
        for (const QByteArray &p : scanner.payloads())
            carried = carried || (p.contains("IMGGET") && p.contains("1T2R0F"));
        QVERIFY2(carried, scanner.payloads().isEmpty() ? "" : scanner.payloads().last().constData());
        // The values written by the dialog are overwritten here, so this test's choices don't
        // reach later runs.
        ZDSettings::instance()->setValue(QStringLiteral("cmd"), QStringLiteral("0,0,0,0,0"), QStringLiteral("IMGGET"));
        ZDSettings::instance()->setValue(QStringLiteral("interval"), QStringLiteral("500"), QStringLiteral("IMGGET"));
    }

    void fullScreen()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVLIVE13"), {}, [](devtest::SimScanner &s) { prepareImaging(s); }));
        BCodeImageView view;
        view.resize(800, 600);
        view.setupView(false, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.show();
        BCodeImageViewPrivate *d = view.privatePart();
        // The fullscreen button opens one window and swaps itself for exitfullscreen.
        d->toolButton(QStringLiteral("fullscreen"))->click();
        FullScreenWidget *window = view.fullScreenWindow();
        QVERIFY(window);
        QVERIFY(d->isFullScreen());
        QVERIFY(d->toolButton(QStringLiteral("exitfullscreen")));
        // A second request keeps the one window.
        QMetaObject::invokeMethod(&view, "OnFullScreenRequested", Q_ARG(bool, true));
        QCOMPARE(view.fullScreenWindow(), window);
        // Escape gives the content back.
        QAction *escape = nullptr;
        // The Escape action is looked up among the window's actions by its shortcut.
        for (QAction *a : window->findChildren<QAction *>())
            if (a->shortcut() == QKeySequence(Qt::Key_Escape))
                escape = a;
        QVERIFY(escape);
        escape->trigger();
        // The window goes away after the action returns, hence the wait.
        QTRY_VERIFY(!view.fullScreenWindow());
        QVERIFY(!d->isFullScreen());
        // Leaving full screen puts the private part back under the view.
        QVERIFY(view.isAncestorOf(d));
        QVERIFY(d->toolButton(QStringLiteral("fullscreen")));
        // The button way in and out.
        d->toolButton(QStringLiteral("fullscreen"))->click();
        QVERIFY(view.fullScreenWindow());
        d->toolButton(QStringLiteral("exitfullscreen"))->click();
        QVERIFY(!view.fullScreenWindow());
        QVERIFY(view.isAncestorOf(d));
        // Closing the window ends it too; and a view deleted while full screen takes its part along.
        d->toolButton(QStringLiteral("fullscreen"))->click();
        // Closing the window also ends full screen, as the wait shows.
        view.fullScreenWindow()->close();
        QTRY_VERIFY(!view.fullScreenWindow());
        // The scope ends with the view in full screen, so deleting the view has to take the window
        // down with it.
        d->toolButton(QStringLiteral("fullscreen"))->click();
        QVERIFY(view.fullScreenWindow());
    }
};

// Creates the application object and runs each private slot as a test, feeding the _data slots'
// rows to their tests.
QTEST_MAIN(TestScannerViewLive)
#include "tst_scannerview_live.moc"
