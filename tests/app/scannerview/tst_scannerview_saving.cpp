// The live view's pictures as files, against a simulated scanner on loopback: zint symbols in
// raw grey and NV12 frames read back by zbarimg from the shown picture; the automatic file names,
// the space guards, every file type read back by zbarimg (and a JPEG's quality by ImageMagick's
// identify), the Save dialog, the triggered get-and-save with the decoded data in the name, and
// the image index read back from its SQLite file.

#include "TestSupport.h"
#include "DeviceTestFixture.h"
#include "WidgetTestEnv.h"
#include "base/DiskHousekeeper.h"
#include "base/SqliteDbManager.h"
#include "base/ZDI18nUtil.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/BCodeImageWall.h"
#include "scannerview/BCodeImageWidget.h"
#include "scannerview/BCodeMarkKit.h"
#include "widgets/GuiHelpers.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// This fails on a timeout, a crash or a non-zero exit code, and logs the tool's error output.
// Output is trimmed so a tool's trailing newline does not spoil the text compares.
bool runTool(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(zdtest::kHangBoundMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << p.readAllStandardError();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput().trimmed();
    return true;
}

// --raw prints only the decoded data and -q silences the summary. A failed read gives an empty
// string, so the compare with SymbolText fails.
QString zbar(const QString &file)
{
    QByteArray out;
    return runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file}, &out)
               ? QString::fromUtf8(out)
               : QString();
}

// Stores a setting as an application property named "localSetting_" plus the key. The tests set
// these before each view or path is made.
void setLocal(const char *key, const QString &value)
{
    qApp->setProperty(QByteArray("localSetting_").append(key).constData(), value);
}

// The data zint encodes. Every picture read back must decode to it.
const char SymbolText[] = "MORVANE-SAVE-42";

} // namespace

class TestScannerViewSaving : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        devtest::initDeviceModelTest();
        widgettest::initEnvironment();
        ZDMarksMnt::instance()->registerBuiltinMarks();
        QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
        QVERIFY(m_dir.isValid());
        // The image index lives in the temporary folder, so indexRows counts only this run's rows.
        QVERIFY(SqliteDbManager::instance()->openIn(m_dir.filePath(QStringLiteral("index"))));
        // A QR symbol drawn by zint on a white 642 x 480 grey frame (rows not a multiple of 4).
        m_png = m_dir.filePath(QStringLiteral("symbol.png"));
        QVERIFY(runTool(QStringLiteral("zint"), {QStringLiteral("-b"), QStringLiteral("58"), QStringLiteral("--scale=8"),
                                                 QStringLiteral("-o"), m_png, QStringLiteral("-d"), QLatin1String(SymbolText)}));
        m_frame = symbolFrame(QSize(642, 480), false);
        // One byte per pixel: 642 * 480 = 308160 bytes.
        QCOMPARE(m_frame.size(), 642 * 480);
    }

    // Raw frames as the device sends them, shown by the view: the symbol reads back.
    void symbolFrames_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("nv12");
        QTest::newRow("grey 1280x800") << QSize(1280, 800) << false;
        QTest::newRow("grey 642x480") << QSize(642, 480) << false;
        QTest::newRow("NV12 1280x800") << QSize(1280, 800) << true;
        QTest::newRow("NV12 642x480") << QSize(642, 480) << true;
    }
    void symbolFrames()
    {
        QFETCH(QSize, size);
        QFETCH(bool, nv12);
        const QByteArray frame = symbolFrame(size, nv12);
        QVERIFY(!frame.isEmpty());
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVSAVE0"), {}, [&](devtest::SimScanner &s) {
            prepare(s);
            // A YUV device counts the chroma rows in its full height.
            const QByteArray wh = QByteArray::number(size.width()) + 'W'
                                  + QByteArray::number(nv12 ? size.height() * 3 / 2 : size.height()) + 'H';
            s.set(QStringLiteral("IMGGWH"), wh, wh, wh);
            const QByteArray format = nv12 ? "YUV420" : "0";
            s.set(QStringLiteral("IMGFMT"), format, format, format);
        }));
        BCodeImageView view;
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.appendImage(frame, "IMGGET0T0R0F#");
        const QPixmap shown = view.privatePart()->imageWidget()->currentPixmap();
        QCOMPARE(shown.size(), size);
        const QString file = m_dir.filePath(QStringLiteral("shown.png"));
        QVERIFY(shown.save(file));
        QCOMPARE(zbar(file), QLatin1String(SymbolText));
    }

    // Runs before every test function. It resets the settings, stubs the free space at 100 GiB,
    // and empties the images folder and the index so each count starts at zero.
    void init()
    {
        setLocal("imagePath", m_dir.filePath(QStringLiteral("images")));
        setLocal("imageFileType", QStringLiteral("1"));
        setLocal("imageQuality", QStringLiteral("2"));
        setLocal("miniFreeReservedSpace", QStringLiteral("1")); // 2 GiB
        setLocal("imageStrategy", QStringLiteral("0"));
        setLocal("imageNameHasCode", QStringLiteral("0"));
        setLocal("autoSaveImage", QStringLiteral("0"));
        qApp->setProperty("noSpaceAnddontSaveImage", false);
        // The stub's numbers are GiB, as autoSaveGuard's rows show.
        imageFreeSpaceCall() = [](const QString &) { return qint64(100); };
        QDir(m_dir.filePath(QStringLiteral("images"))).removeRecursively();
        QVERIFY(runSql(QStringLiteral("DELETE FROM ImageFilesTable")));
    }

    // Restores the real free-space call so later code sees the disk as it is.
    void cleanupTestCase() { imageFreeSpaceCall() = availableDiskBytes; }

    void fileNames_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("qualityIndex");
        QTest::addColumn<int>("folderLength");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("quality");
        // The quality column maps the JPEG quality index to a number: index 2 gives 90, 4 gives
        // 100 and 9 gives 60. Other types give -1.
        QTest::newRow("JPEG, high") << "0" << "2" << 0 << "" << ".jpg" << 90;
        QTest::newRow("JPEG, index 4") << "0" << "4" << 0 << "" << ".jpg" << 100;
        QTest::newRow("JPEG, index 9") << "0" << "9" << 0 << "" << ".jpg" << 60;
        QTest::newRow("BMP") << "1" << "2" << 0 << "" << ".bmp" << -1;
        QTest::newRow("PNG") << "2" << "2" << 0 << "" << ".png" << -1;
        QTest::newRow("TIFF") << "3" << "2" << 0 << "" << ".tiff" << -1;
        QTest::newRow("unknown type: no extension") << "7" << "2" << 0 << "" << "" << -1;
        // '/' and the control characters each become '#' in the name.
        QTest::newRow("'/' and control characters") << "1" << "2" << 0 << QString::fromLatin1("a/b\x01" "c\x7f" "d")
                                                   << "_barcode_a#b#c#d.bmp" << -1;
        // However long the folder, the code part is cut to 50 characters.
        QTest::newRow("150-character folder: 50 of 80") << "1" << "2" << 150 << QString(80, QLatin1Char('x'))
                                                       << "_barcode_" + QString(50, QLatin1Char('x')) + ".bmp" << -1;
        QTest::newRow("300-character folder: still 50") << "1" << "2" << 300 << QString(80, QLatin1Char('y'))
                                                       << "_barcode_" + QString(50, QLatin1Char('y')) + ".bmp" << -1;
    }
    void fileNames()
    {
        QFETCH(QString, type);
        QFETCH(QString, qualityIndex);
        QFETCH(int, folderLength);
        QFETCH(QString, code);
        QFETCH(QString, tail);
        QFETCH(int, quality);
        QString folder = m_dir.filePath(QStringLiteral("images"));
        // Components are capped at 100 characters, keeping each one within file name limits while
        // the whole path grows past folderLength.
        while (folder.length() < folderLength) // components of 100 characters at most
            folder += QLatin1Char('/') + QString(qMin(100, folderLength - folder.length()), QLatin1Char('f'));
        setLocal("imagePath", folder);
        setLocal("imageFileType", type);
        setLocal("imageQuality", qualityIndex);
        BCodeImageViewPrivate d;
        QString path;
        int q = 0;
        d.makeImageFilePath(&path, &q, code);
        QCOMPARE(q, quality);
        QVERIFY(QDir(folder).exists());
        // The name is a date and time, then a nine-digit number without a leading zero, then the
        // tail under test.
        const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(folder + QLatin1Char('/'))
                                         + QStringLiteral("\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_[1-9]\\d{8}")
                                         + QRegularExpression::escape(tail) + QLatin1Char('$'));
        QVERIFY2(pattern.match(path).hasMatch(), qPrintable(path));
        // The file name alone must fit the usual 255-byte limit.
        QVERIFY(QFileInfo(path).fileName().toUtf8().size() <= 255);
    }

    void folderCannotBeMade()
    {
        // A plain file named "blocker" makes "blocker/sub" impossible to create. The empty folder
        // setting is tried as well.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        for (const QString &folder : {m_dir.filePath(QStringLiteral("blocker/sub")), QString()}) {
            setLocal("imagePath", folder);
            BCodeImageViewPrivate d;
            QString path;
            int q = 5;
            d.makeImageFilePath(&path, &q, QStringLiteral("x"));
            // Both cases must leave the path empty.
            QVERIFY(path.isEmpty());
        }
    }

    // The automatic save after a picture, with the free space the guard sees.
    void autoSaveGuard_data()
    {
        QTest::addColumn<int>("freeGiB");
        QTest::addColumn<QString>("strategy");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("saved");
        // Reserve index "1" stands for 2 GiB, and the guard needs more than 2 + 1. So 3 GiB
        // refuses and 4 GiB saves. Strategy "1" saves anyway unless the disk is flagged full.
        QTest::newRow("3 GiB is not above 2 + 1") << 3 << "0" << false << false;
        QTest::newRow("4 GiB") << 4 << "0" << false << true;
        QTest::newRow("short, save anyway") << 3 << "1" << false << true;
        QTest::newRow("short, save anyway, disk flagged full") << 3 << "1" << true << false;
        QTest::newRow("1 GiB, save anyway: the wall's own guard agrees") << 1 << "1" << false << true;
    }
    void autoSaveGuard()
    {
        QFETCH(int, freeGiB);
        QFETCH(QString, strategy);
        QFETCH(bool, diskFull);
        QFETCH(bool, saved);
        setLocal("imageStrategy", strategy);
        qApp->setProperty("noSpaceAnddontSaveImage", diskFull);
        imageFreeSpaceCall() = [freeGiB](const QString &) { return qint64(freeGiB); };
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVSAVE1"), {}, [](devtest::SimScanner &s) { prepare(s); }));
        BCodeImageView view;
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        BCodeImageViewPrivate *d = view.privatePart();
        d->toolButton(QStringLiteral("autosave"))->click();
        QVERIFY(d->isAutoSave());
        view.appendImage(m_frame, "IMGGET0T0R0F#");
        d->autoSaveImage();
        const QStringList files = QDir(m_dir.filePath(QStringLiteral("images"))).entryList(QDir::Files);
        QCOMPARE(files.size(), saved ? 1 : 0);
        QCOMPARE(indexRows(), saved ? 1 : 0);
        // An entry is recorded either way. When nothing is saved, its path holds the translated
        // disk-full warning instead of a file.
        const QString recorded = QString::fromUtf8(view.wall()->entries().first()->filePath);
        if (saved) {
            QCOMPARE(QFileInfo(recorded).fileName(), files.first());
            QCOMPARE(zbar(recorded), QLatin1String(SymbolText));
        } else {
            QCOMPARE(recorded, translateText(QStringLiteral("#IDS_DiskFullForImage_Warming")));
        }
    }

    // Every type written by the wall from a raw grey frame reads back; a JPEG keeps its quality.
    void savedTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("quality");
        QTest::newRow("bmp") << "s.bmp" << -1;
        // An upper-case extension must still select the type.
        QTest::newRow("BMP upper case") << "s.BMP" << -1;
        QTest::newRow("jpg 30") << "s.jpg" << 30;
        QTest::newRow("jpg 100") << "s.jpg" << 100;
        QTest::newRow("png") << "s.png" << -1;
        QTest::newRow("tiff") << "s.tiff" << -1;
    }
    void savedTypes()
    {
        QFETCH(QString, name);
        QFETCH(int, quality);
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVSAVE2"), {}, [](devtest::SimScanner &s) { prepare(s); }));
        BCodeImageView view;
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.appendImage(m_frame, "IMGGET0T0R0F#");
        // The shown picture reads back too.
        const QString shown = m_dir.filePath(QStringLiteral("shown.png"));
        QVERIFY(view.privatePart()->imageWidget()->currentPixmap().save(shown));
        QCOMPARE(zbar(shown), QLatin1String(SymbolText));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("images"))));
        const QString path = m_dir.filePath(QStringLiteral("images/") + name);
        QVERIFY(view.wall()->saveCheckedImage(path, quality, 0));
        QCOMPARE(zbar(path), QLatin1String(SymbolText));
        QCOMPARE(indexRows(), 1);
        // Only JPEG rows carry a quality. ImageMagick's %Q reports the quality stored in the file.
        if (quality > 0) {
            QByteArray q;
            QVERIFY(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), path}, &q));
            QCOMPARE(q.toInt(), quality);
        }
    }

    // The Save button: raw bytes for a raw frame, filters in both letter cases, the toast, no index row.
    void saveButton()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVSAVE3"), {}, [](devtest::SimScanner &s) { prepare(s); }));
        BCodeImageView view;
        view.resize(900, 600);
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.appendImage(m_frame, "IMGGET0T0R0F#");
        QStringList filters;
        QString answer;
        // The dialog calls are saved here and restored at the end, so the stub does not leak into
        // later tests.
        const FileDialogCalls saved = fileDialogCalls();
        fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &filter) {
            filters << filter;
            return answer;
        };
        const QString raw = m_dir.filePath(QStringLiteral("button.raw"));
        answer = raw;
        view.privatePart()->toolButton(QStringLiteral("save"))->click();
        QCOMPARE(filters.size(), 1);
        for (const char *f : {"BMP (*.BMP *.bmp)", "JPG (*.JPG *.jpg)", "TIF (*.TIF *.tif)", "PNG (*.PNG *.png)", "raw (*.raw *.RAW)"})
            QVERIFY2(filters.first().contains(QLatin1String(f)), f);
        QFile file(raw);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A raw frame is written byte for byte.
        QCOMPARE(file.readAll(), m_frame);
        // Rewrapped as a picture, the raw bytes still hold the symbol.
        const QImage rewrapped(reinterpret_cast<const uchar *>(m_frame.constData()), 642, 480, 642, QImage::Format_Grayscale8);
        const QString png = m_dir.filePath(QStringLiteral("rewrapped.png"));
        QVERIFY(rewrapped.save(png));
        QCOMPARE(zbar(png), QLatin1String(SymbolText));
        // A JPEG by the button is written at quality 100; the dialog's path adds no index row.
        answer = m_dir.filePath(QStringLiteral("button.JPG"));
        view.privatePart()->toolButton(QStringLiteral("save"))->click();
        QByteArray q;
        QVERIFY(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), answer}, &q));
        QCOMPARE(q.toInt(), 100);
        QCOMPARE(indexRows(), 0);
        // Pictures that push the entry out while the dialog is open: what was selected is written.
        answer = m_dir.filePath(QStringLiteral("during.bmp"));
        // Clearing the images while the dialog is open checks that the entry selected before it
        // opened is still written.
        fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &filter) {
            filters << filter;
            view.clearImages();
            return answer;
        };
        view.privatePart()->toolButton(QStringLiteral("save"))->click();
        QCOMPARE(zbar(answer), QLatin1String(SymbolText));
        fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &filter) {
            filters << filter;
            return answer;
        };
        // A compressed picture offers no raw filter.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QByteArray pngBytes;
        QBuffer buffer(&pngBytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        view.appendImage(pngBytes, "IMGGET0T0R2F#");
        // An empty answer cancels the dialog, so nothing is written for the compressed picture.
        answer.clear();
        view.privatePart()->toolButton(QStringLiteral("save"))->click();
        // Four dialogs so far: raw, JPG, the one that cleared the images, and the compressed
        // picture.
        QCOMPARE(filters.size(), 4);
        QVERIFY(!filters.last().contains(QLatin1String("raw")));
        fileDialogCalls() = saved;
    }

    // Nothing selected or nothing written: no file, no index row, no crash.
    void nothingWritten()
    {
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVSAVE4"), {}, [](devtest::SimScanner &s) { prepare(s); }));
        BCodeImageView view;
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.appendImage(m_frame, "IMGGET0T0R0F#");
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("images"))));
        // Into a folder that does not exist, and without a known type.
        QVERIFY(!view.wall()->saveCheckedImage(m_dir.filePath(QStringLiteral("missing/a.bmp")), -1, 0));
        QVERIFY(!view.wall()->saveCheckedImage(m_dir.filePath(QStringLiteral("images/a")), -1, 0));
        view.clearImages();
        // After clearImages there is nothing to save.
        QVERIFY(!view.wall()->saveCheckedImage(m_dir.filePath(QStringLiteral("images/b.bmp")), -1, 0));
        int dialogs = 0;
        const FileDialogCalls saved = fileDialogCalls();
        fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) {
            ++dialogs;
            return QString();
        };
        // With no image the dialog must not even open.
        view.wall()->saveCheckedImageAs(0);
        fileDialogCalls() = saved;
        QCOMPARE(dialogs, 0);
        QVERIFY(QDir(m_dir.filePath(QStringLiteral("images"))).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));
        QCOMPARE(indexRows(), 0);
    }

    // The editor's get-and-save: a triggered picture whose first decode record names the file.
    void autoGetAndSave_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("withCode");
        QTest::addColumn<QString>("tail");
        // With the setting off, no command reaches the scanner before the marker exchange.
        QTest::newRow("off: nothing fetched") << "0" << "1" << "";
        // The record text "a/b" appears in the name with '/' replaced by '#'.
        QTest::newRow("with the code") << "1" << "1" << "_barcode_a#b.bmp";
        QTest::newRow("without the code") << "1" << "0" << "_[1-9]\\d{8}\\.bmp";
    }
    void autoGetAndSave()
    {
        QFETCH(QString, enabled);
        QFETCH(QString, withCode);
        QFETCH(QString, tail);
        setLocal("autoSaveImage", enabled);
        setLocal("imageNameHasCode", withCode);
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVSAVE5"), {}, [&](devtest::SimScanner &s) {
            prepare(s);
            // The same range is given in all three argument positions, as prepare does for its
            // settings.
            s.set(QStringLiteral("IMGTGT"), "0-4T0-2R0-2F", "0-4T0-2R0-2F", "0-4T0-2R0-2F");
            s.device()->changeModel([&](zdsim::SimDeviceModel &m) {
                m.image.bytes = m_frame;
                // One record, text "a/b" in hexadecimal.
                m.image.sizePart = "1N523M3S0P6L612F62G10W20H|110W20H|10W80H|110W80H";
            });
        }));
        scanner.model->loadImageSettings();
        BCodeImageView view;
        view.setupView(true, true);
        QVERIFY(view.setDevice(scanner.connector.get()));
        view.autoGetAndSaveImage();
        if (tail.isEmpty()) {
            QVERIFY(devtest::exchangeMarker(scanner.model));
            QCOMPARE(devtest::beforeMarker(scanner.payloads()), QList<QByteArray>());
            return;
        }
        // The fetch completes asynchronously, so this waits for the wall's entry, bounded by the
        // hang limit.
        QTRY_COMPARE_WITH_TIMEOUT(view.wall()->entries().size(), 1, zdtest::kHangBoundMs);
        const QString path = QString::fromUtf8(view.wall()->entries().first()->filePath);
        QVERIFY2(QRegularExpression(tail + QLatin1Char('$')).match(path).hasMatch(), qPrintable(path));
        // The file must land in the configured images folder.
        QCOMPARE(QFileInfo(path).dir().absolutePath(), QDir(m_dir.filePath(QStringLiteral("images"))).absolutePath());
        QCOMPARE(zbar(path), QLatin1String(SymbolText));
        QCOMPARE(indexRows(), 1);
    }

    void viewGoneBeforeTriggeredPicture()
    {
        setLocal("autoSaveImage", QStringLiteral("1"));
        devtest::LoggedInScanner scanner;
        QVERIFY(scanner.start(QStringLiteral("SVSAVE6"), {}, [&](devtest::SimScanner &s) {
            prepare(s);
            s.set(QStringLiteral("IMGTGT"), "0-4T0-2R0-2F", "0-4T0-2R0-2F", "0-4T0-2R0-2F");
        }));
        auto *view = new BCodeImageView;
        view->setupView(true, true);
        QVERIFY(view->setDevice(scanner.connector.get()));
        view->autoGetAndSaveImage();
        // The view is deleted while its triggered fetch may still be pending.
        delete view;
        bool done = false;
        // Queues an empty task and waits for its result, giving the pending fetch time to finish.
        // Deleting the view must have stopped anything from being written.
        scanner.model->addTask([](ZDDeviceCommandPtr) { return QMap<QString, QByteArray>(); },
                               [&](ZDDeviceCommandPtr, QMap<QString, QByteArray>) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, zdtest::kHangBoundMs);
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("images"))));
    }

private:
    // Gives each simulated scanner the size and format of m_frame, so appended frames match what
    // the device reports.
    static void prepare(devtest::SimScanner &s)
    {
        s.set(QStringLiteral("IMGGWH"), "642W480H", "642W480H", "642W480H");
        s.set(QStringLiteral("IMGFMT"), "0", "0", "0");
        s.set(QStringLiteral("SCNMOD"), "2", "0-19", "2");
        s.set(QStringLiteral("SCNMTR"), "0", "0-1", "0");
    }

    // The symbol centred on white at `size`, as raw grey bytes or as an NV12 frame (limited-range
    // luma, neutral chroma).
    QByteArray symbolFrame(const QSize &size, bool nv12) const
    {
        const QString raw = m_dir.filePath(QStringLiteral("symbol.raw"));
        // The Python script centres the zint picture on a white canvas. For NV12 it maps luma into
        // 16..235, so white 255 becomes 235 and black becomes 16. It then appends H/2 rows of
        // neutral chroma 128. A symbol larger than the canvas makes the script fail, and the frame
        // comes back empty.
        if (!runTool(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys,cv2,numpy as np\n"
                                     "W,H,nv=int(sys.argv[3]),int(sys.argv[4]),sys.argv[5]=='1'\n"
                                     "g=cv2.imread(sys.argv[1],cv2.IMREAD_GRAYSCALE)\n"
                                     "c=np.full((H,W),255,np.uint8); h,w=g.shape\n"
                                     "c[(H-h)//2:(H-h)//2+h,(W-w)//2:(W-w)//2+w]=g\n"
                                     "if nv: c=np.vstack([(16+c.astype(np.float64)*219/255).round().astype(np.uint8),"
                                     "np.full((H//2,W),128,np.uint8)])\n"
                                     "c.tofile(sys.argv[2])\n"),
                      m_png, raw, QString::number(size.width()), QString::number(size.height()),
                      nv12 ? QStringLiteral("1") : QStringLiteral("0")}))
            return QByteArray();
        QFile f(raw);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Uses a separate sqlite3 process on the manager's file. It prints the first column of the
    // first row, or nothing. The commit makes a DELETE stick.
    bool runSql(const QString &statement, QByteArray *out = nullptr) const
    {
        return runTool(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral("import sys,sqlite3\nc=sqlite3.connect(sys.argv[1])\n"
                                       "r=c.execute(sys.argv[2]).fetchall(); c.commit(); print(r[0][0] if r else '')\n"),
                        SqliteDbManager::instance()->filePath(), statement},
                       out);
    }

    int indexRows() const
    {
        QByteArray out;
        // Gives -1 if the tool fails, so any count compare then fails.
        return runSql(QStringLiteral("SELECT COUNT(*) FROM ImageFilesTable"), &out) ? out.toInt() : -1;
    }

    // Holds the symbol, frames, images and index for the whole run, and is removed at the end.
    QTemporaryDir m_dir;
    QString m_png;
    // The 642 x 480 grey frame that most tests show and save.
    QByteArray m_frame;
};

QTEST_MAIN(TestScannerViewSaving)
#include "tst_scannerview_saving.moc"
