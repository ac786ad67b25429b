// The vision editor's view parts without a camera: the image wall (labels, benchmark slot,
// clicks, save formats, run-state icons, oversized pictures), the pixel read-out and message line
// of the image view, the result text output (block limit, log file, hexadecimal, relative folder,
// device text shown as typed), the image saver (order, idle exit and restart, unwritable folder,
// same-millisecond names, refused types, the queue bound, prompt destruction) and the disk checker
// (interval bounds, limit).

#include "WidgetTestEnv.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "visioneditor/view/DeviceImageSaver.h"
#include "visioneditor/view/VisionImageView.h"
#include "visioneditor/view/VisionImageWall.h"
#include "visioneditor/view/VisionResultOutput.h"
#include "visioneditor/view/VisionSettings.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/GuiHelpers.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QThread>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the vision editor's view widgets and its background image saving without a camera, by
// driving each object directly and checking what it shows, emits, logs or writes. Small helpers
// build test inputs: encoded pictures, a BMP header that declares a huge size, and the wall's
// labels and a folder's file names as lists. MessageCapture swaps in a Qt message handler so tests
// can wait for lines logged from worker threads. Tests that change shared settings (the colour
// format, the result folder, the saver's disk settings) reset them before they return, so later
// tests start from the defaults.
QByteArray imageBytes(const char *format, QColor colour = Qt::blue, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// A 70-byte BMP whose header declares width x height at 24 bits and holds almost no pixels.
QByteArray hugeBmpHeader(qint32 width, qint32 height)
{
    QByteArray b(70, '\0');
    // Writes v little-endian into four bytes; for example, 70 goes in as 0x46, 0, 0, 0 at offsets
    // 2 to 5.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B';
    b[1] = 'M';
    // The file size (70) and pixel offset (54) are the real ones. Only width and height are false,
    // so 16000 x 16000 at 3 bytes a pixel claims 768,000,000 bytes of pixels that are not there.
    put32(2, 70);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    // One plane and 24 bits per pixel, written as single low bytes because both values fit in one
    // byte.
    b[26] = 1;
    b[28] = 24;
    return b;
}

QStringList labels(const VisionImageWall &wall)
{
    QStringList out;
    // Walks items() in the wall's own order, so index 0 is the top slot, and gives one label per
    // slot, empty for slots without an image.
    for (VisionWallItem *item : wall.items())
        out << item->labelText();
    return out;
}

// The messages logged while it lives (any thread), passed on to the handler before it.
class MessageCapture
{
public:
    // Clears the shared line list first, so each capture sees only what is logged during its own
    // life.
    MessageCapture()
    {
        s_lines().clear();
        // The handler must be a plain function, so the previous handler is also kept in static
        // storage where handle() can reach it to pass messages on.
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
        s_previous() = m_previous;
    }
    // Puts back the handler that was there before, so captures must end in the reverse order of
    // their creation.
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex());
        return s_lines();
    }

private:
    // May run on any thread, such as the saver's worker or the disk check's thread, so appends are
    // made under the mutex. The previous handler is called outside the lock.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        {
            QMutexLocker lock(&s_mutex());
            s_lines() << text;
        }
        if (s_previous())
            s_previous()(type, context, text);
    }
    static QStringList &s_lines()
    {
        static QStringList lines;
        return lines;
    }
    static QMutex &s_mutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static QtMessageHandler &s_previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    QtMessageHandler m_previous = nullptr;
};

QStringList filesIn(const QString &dir)
{
    // Only plain files, sorted by name, so tests can count outputs and pick fixed indexes.
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TstVisionEditorView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void wallLabels_data();
    void wallLabels();
    void wallBenchmarkSlot();
    void wallEmptySlotClick();
    void wallSaveFormat_data();
    void wallSaveFormat();
    void wallGoesWhileSaveDialogOpen();
    void wallRunStateIcon();
    void wallOversizedPictureGetsNoThumbnail();

    void pixelReadout_data();
    void pixelReadout();
    void messageLineTypes();

    void resultOutputKeepsFiftyLogsAll();
    void resultOutputHexAndPlainText_data();
    void resultOutputHexAndPlainText();
    void resultOutputRelativeFolder();

    void saverKeepsOrder();
    void saverIdleExitAndRestart();
    void saverUnwritableFolder();
    void saverSameMillisecondNames();
    void saverExtension_data();
    void saverExtension();
    void saverQueueBound();
    void saverSavesAroundIdleExit();
    void saverDestructorWritesQueuedPromptly();
    void diskInterval_data();
    void diskInterval();
    void diskIntervalZeroChecksOncePerSecond();
    void diskLimit();
};

void TstVisionEditorView::initTestCase()
{
    // The English translation must load here so that translateText returns the benchmark label the
    // wall shows.
    widgettest::initEnvironment();
    ZDConfig::instance()->init();
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
}

// ---- image wall

void TstVisionEditorView::wallLabels_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QStringList>("shown");
    // One image fills only the top slot, and the other three labels are empty.
    QTest::newRow("one") << 1 << 1 << QStringList{"01", "", "", ""};
    // With five images added, the labels read 01, 04, 03, 02 and the counter is 5.
    QTest::newRow("five: the first is gone") << 5 << 5 << QStringList{"01", "04", "03", "02"};
    // After thirteen images the counter has come back to 1.
    QTest::newRow("thirteen: the counter wraps") << 13 << 1 << QStringList{"01", "04", "03", "02"};
}

void TstVisionEditorView::wallLabels()
{
    QFETCH(int, count);
    QFETCH(int, counter);
    QFETCH(QStringList, shown);
    VisionImageWall wall;
    const QByteArray png = imageBytes("PNG");
    for (int i = 0; i < count; ++i)
        wall.addImage(QStringLiteral("2"), png + QByteArray::number(i), QByteArray(), 2, QByteArray());
    QCOMPARE(wall.counter(), counter);
    QCOMPARE(labels(wall), shown);
    // The wall holds at most four images, however many are added.
    QVERIFY(wall.images().size() <= 4);
    QVERIFY(wall.items().at(0)->isChecked());
    // The newest image is on top.
    QCOMPARE(wall.items().at(0)->image->imgData, png + QByteArray::number(count - 1));
}

void TstVisionEditorView::wallBenchmarkSlot()
{
    VisionImageWall wall;
    // The wall is shown with a size so that its items are laid out and can be grabbed as pixels.
    wall.resize(120, 480);
    wall.show();
    for (int i = 0; i < 4; ++i)
        wall.addImage(QStringLiteral("1"), imageBytes("BMP"), QByteArray(), 2, QByteArray());
    QSignalSpy clicked(&wall, &VisionImageWall::imageClicked);
    // Turning on the benchmark slot puts it on top and emits imageClicked once, here with empty
    // bytes.
    wall.setBenchMarkVisible(true);
    const QString bench = translateText(QStringLiteral("#IDS_Image_BenchMarkMap"));
    QCOMPARE(labels(wall), (QStringList{bench, "01", "03", "02"}));
    QCOMPARE(clicked.size(), 1);
    QVERIFY(clicked.at(0).at(0).toByteArray().isEmpty()); // no template loaded yet

    // The frame is drawn in the text colour: red without a template image, green with one.
    auto framePixel = [&] {
        VisionWallItem *top = wall.items().at(0);
        // Samples a pixel three pixels in from the left edge, halfway down the top item, where the
        // frame is drawn.
        return top->grab().toImage().pixelColor(3, top->height() / 2);
    };
    const QColor without = framePixel();
    QVERIFY2(without.red() > 180 && without.green() < 80, qPrintable(without.name()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("template.bmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(imageBytes("BMP", Qt::yellow));
    file.close();
    // Loading a template fills the benchmark thumbnail and changes the frame colour. The last
    // imageClicked carries the template's bytes.
    wall.setBenchMarkImage(path);
    QVERIFY(!wall.benchMarkImage()->thumbnail.isNull());
    const QColor with = framePixel();
    QVERIFY2(with.green() > 180 && with.red() < 80, qPrintable(with.name()));
    QCOMPARE(clicked.last().at(0).toByteArray(), wall.benchMarkImage()->imgData);
}

void TstVisionEditorView::wallEmptySlotClick()
{
    VisionImageWall wall;
    wall.resize(120, 480);
    wall.show();
    wall.addImage(QStringLiteral("2"), imageBytes("JPEG"), QByteArray("{}"), 2, QByteArray());
    QSignalSpy clicked(&wall, &VisionImageWall::imageClicked);
    // Item 2 has no image, because only one was added. Clicking it still emits once, with empty
    // picture and result bytes.
    QTest::mouseClick(wall.items().at(2), Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QVERIFY(clicked.at(0).at(0).toByteArray().isEmpty());
    QVERIFY(clicked.at(0).at(1).toByteArray().isEmpty());
    QTest::mouseClick(wall.items().at(0), Qt::LeftButton);
    // The second argument carries the result data given to addImage, here "{}".
    QCOMPARE(clicked.last().at(1).toByteArray(), QByteArray("{}"));
}

void TstVisionEditorView::wallSaveFormat_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("format");
    // The type string picks the extension and filter. Types 1 and 4 both give bmp, and an unknown
    // type such as 7 falls back to raw.
    QTest::newRow("0 raw") << "0" << "raw";
    QTest::newRow("1 bmp") << "1" << "bmp";
    QTest::newRow("2 jpeg") << "2" << "jpeg";
    QTest::newRow("3 tiff") << "3" << "tiff";
    QTest::newRow("4 bmp") << "4" << "bmp";
    QTest::newRow("other raw") << "7" << "raw";
}

void TstVisionEditorView::wallSaveFormat()
{
    QFETCH(QString, type);
    QFETCH(QString, format);
    VisionImageWall wall;
    const QByteArray bytes = imageBytes("PNG");
    // For type "0" the same bytes are also passed as raw data, and the file must hold exactly
    // those bytes.
    wall.addImage(type, bytes, QByteArray(), 2, type == QLatin1String("0") ? bytes : QByteArray());
    QTemporaryDir dir;
    QString proposed;
    QString filter;
    // The dialog hook is global, so it is saved here and put back right after the call, before any
    // check can return early and leave the stub in place.
    const FileDialogCalls saved = fileDialogCalls();
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &name, const QString &f) {
        proposed = name;
        filter = f;
        // The answer has no extension. The test then reads "chosen." plus the format, so the wall
        // adds the extension itself.
        return dir.filePath(QStringLiteral("chosen"));
    };
    wall.saveCheckedImage();
    fileDialogCalls() = saved;
    // The proposed name is Image_ plus an eight-digit date, hours, minutes and seconds joined by
    // dashes, milliseconds, and the extension.
    QVERIFY2(QRegularExpression(QStringLiteral("^Image_\\d{8}_\\d\\d-\\d\\d-\\d\\d\\.\\d{3}\\.%1$").arg(format))
                 .match(proposed)
                 .hasMatch(),
             qPrintable(proposed));
    QCOMPARE(filter, QStringLiteral("Image (*.%1)").arg(format));
    QFile written(dir.filePath(QStringLiteral("chosen.") + format));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
}

// The wall goes while its save dialog is open (its frame closed by a device's disconnect): the
// real dialog, answered afterwards. The picture's bytes were taken before, so they are written;
// the toast over the gone wall is not shown.
void TstVisionEditorView::wallGoesWhileSaveDialogOpen()
{
    QWidget host;
    // The host owns the wall and outlives it, so the host can be searched for a toast afterwards.
    auto *wall = new VisionImageWall(&host);
    const QByteArray bytes = imageBytes("PNG");
    wall->addImage(QStringLiteral("1"), bytes, QByteArray(), 2, QByteArray());
    host.show();
    // The QPointer becomes null once the wall is deleted, which shows the wall really went during
    // the modal dialog.
    QPointer<VisionImageWall> alive(wall);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chosen.bmp"));
    widgettest::deleteWhileModal(wall, path);
    wall->saveCheckedImage();
    QVERIFY(!alive);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
    QVERIFY(host.findChildren<QLabel *>().isEmpty()); // no toast
}

void TstVisionEditorView::wallRunStateIcon()
{
    // The icon's square at the top left: OK and NG look different, and -1 shows none.
    auto probe = [](int st) {
        VisionImageWall wall;
        wall.resize(200, 800);
        wall.show();
        // Type "9" with bytes that are no picture leaves no thumbnail, so the pixel at (16, 16)
        // shows the state icon and not image content.
        wall.addImage(QStringLiteral("9"), QByteArray("not a picture"), QByteArray(), st, QByteArray());
        // Every probe grabs the top item in the same unchecked state, so only the status argument
        // differs between runs.
        wall.items().at(0)->setChecked(false);
        wall.items().at(1)->setChecked(true);
        return wall.items().at(0)->grab().toImage().pixelColor(16, 16);
    };
    const QColor none = probe(-1);
    const QColor ok = probe(2);
    const QColor ng0 = probe(0);
    const QColor ng1 = probe(1);
    QVERIFY(ok != none);
    QVERIFY(ng0 != none);
    QVERIFY(ok != ng0);
    // Statuses 0 and 1 draw the same icon, and status 2 draws a different one.
    QCOMPARE(ng1, ng0);
}

void TstVisionEditorView::wallOversizedPictureGetsNoThumbnail()
{
    VisionImageWall wall;
    const QByteArray header = hugeBmpHeader(16000, 16000);
    QElapsedTimer timer;
    timer.start();
    wall.addImage(QStringLiteral("1"), header, QByteArray(), 2, QByteArray());
    // Adding the image must not try to decode the 768 MB the header declares. The elapsed time
    // must stay below the shared hang bound.
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(wall.images().size(), 1);
    QVERIFY(wall.images().at(0)->thumbnail.isNull());
    QCOMPARE(wall.images().at(0)->imgData, header); // kept for saving
    // An ordinary picture still gets its thumbnail and size.
    wall.addImage(QStringLiteral("1"), imageBytes("BMP", Qt::red, QSize(400, 100)), QByteArray(), 2, QByteArray());
    QCOMPARE(wall.images().at(0)->width, 400);
    // A 400 x 100 picture keeps its full width of 400, and its thumbnail is halved to 200 x 50.
    QCOMPARE(wall.images().at(0)->thumbnail.size(), QSize(200, 50));
}

// ---- image view

void TstVisionEditorView::pixelReadout_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    QTest::newRow("RGB") << "RGB" << QColor(10, 20, 30) << "X:1  Y:3  R:10  G:20  B:30";
    // QColor reports hue -1 for an achromatic colour, and the read-out passes that value through
    // unchanged.
    QTest::newRow("HSV grey has no hue") << "HSV" << QColor(128, 128, 128) << "X:1  Y:3  H:-1  S:0  V:128";
    QTest::newRow("HSV red") << "HSV" << QColor(255, 0, 0) << "X:1  Y:3  H:0  S:255  V:255";
}

void TstVisionEditorView::pixelReadout()
{
    QFETCH(QString, format);
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    // The colour format is read when the view is set up. Resetting right after leaves the view's
    // format as it is and keeps later tests on the default.
    VisionSettings::instance()->setColorFormat(format);
    VisionImageView view;
    view.setupView(true, true);
    VisionSettings::instance()->reset();
    VisionImageViewPrivate *d = view.privatePart();
    QCOMPARE(d->readoutLabel()->text(),
             format == QLatin1String("HSV") ? QStringLiteral("X:-  Y:-  H:-  S:-  V:-") : QStringLiteral("X:-  Y:-  R:-  G:-  B:-"));
    // The hover position (1.4, 2.6) is shown as X:1 Y:3, so each coordinate is rounded to the
    // nearest integer.
    emit d->imageWidget()->hoverMoveEvent(QPointF(1.4, 2.6), colour);
    QCOMPARE(d->readoutLabel()->text(), text);
    // Without a device the tool strip stays hidden.
    QVERIFY(d->toolBar());
    QVERIFY(d->toolBar()->isHidden());
}

void TstVisionEditorView::messageLineTypes()
{
    VisionImageView view;
    view.setupView(true, true);
    QLabel *line = view.privatePart()->messageLabel();
    VisionImageWidget *image = view.imageWidget();
    // Message types 1 and 2 replace the line, while 0 and 3 leave it as it was.
    emit image->msgNotified(1, QStringLiteral("one"));
    QCOMPARE(line->text(), QStringLiteral("one"));
    emit image->msgNotified(0, QStringLiteral("zero"));
    emit image->msgNotified(3, QStringLiteral("three"));
    QCOMPARE(line->text(), QStringLiteral("one"));
    emit image->msgNotified(2, QStringLiteral("two"));
    QCOMPARE(line->text(), QStringLiteral("two"));
    // An empty image reaches the view but not the wall.
    view.appendImage(QStringLiteral("1"), QByteArray(), QByteArray(), 2);
    QVERIFY(view.imageWall()->images().isEmpty());
    // A raw image of type "0" with status -1 is still stored, with its bytes in rawData.
    view.appendImage(QStringLiteral("0"), QByteArray("raw"), QByteArray(), -1);
    QCOMPARE(view.imageWall()->images().at(0)->rawData, QByteArray("raw"));
}

// ---- result output

void TstVisionEditorView::resultOutputKeepsFiftyLogsAll()
{
    QTemporaryDir dir;
    // Points the log folder at a temporary directory. It is cleared again after the block so other
    // tests see no folder.
    ZDSettings::instance()->setValue(QStringLiteral("resultoutput_dir"), dir.path(), QStringLiteral("DEBUG"));
    QString logPath;
    {
        VisionResultOutput out;
        out.setShowTime(true);
        // The log name is output_ plus an eight-digit date and a time joined by dots, with a .log
        // extension.
        QVERIFY(QRegularExpression(QStringLiteral("/output_\\d{8}_\\d\\d\\.\\d\\d\\.\\d\\d\\.log$"))
                    .match(out.logFilePath())
                    .hasMatch());
        for (int i = 0; i < 60; ++i)
            out.append(QByteArray("line ") + QByteArray::number(i));
        // The browser keeps 50 blocks: of 60 lines, 0 to 9 are dropped and 10 to 59 remain.
        QCOMPARE(out.textBrowser()->document()->blockCount(), 50);
        QVERIFY(out.textBrowser()->toPlainText().endsWith(QLatin1String("line 59")));
        QVERIFY(!out.textBrowser()->toPlainText().contains(QLatin1String("line 9\n")));
        logPath = out.logFilePath();
    }
    ZDSettings::instance()->setValue(QStringLiteral("resultoutput_dir"), QString(), QStringLiteral("DEBUG"));
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // The log keeps all 60 lines even though the view shows only 50.
    QCOMPARE(lines.size(), 61); // and the empty rest after the last "\n"
    QVERIFY(lines.at(0).startsWith("<b>["));
    // Each log line is the bold time prefix in b tags, a space, then the text.
    QVERIFY(lines.at(0).endsWith("</b> line 0"));
}

void TstVisionEditorView::resultOutputHexAndPlainText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("AB") << false << "AB";
    // With hex on, the text shown is formatBytes of the data, and the same text is logged.
    QTest::newRow("hex") << QByteArray("AB") << true << formatBytes("AB", 3);
    // Text with angle brackets and ampersands must appear exactly as typed, not read as markup.
    QTest::newRow("markup-like json") << QByteArray(R"({"r":"a<b && c>d"})") << false << R"({"r":"a<b && c>d"})";
    QTest::newRow("image tag") << QByteArray("<img src=\"x.png\">") << false << "<img src=\"x.png\">";
}

void TstVisionEditorView::resultOutputHexAndPlainText()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, hex);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    ZDSettings::instance()->setValue(QStringLiteral("resultoutput_dir"), dir.path(), QStringLiteral("DEBUG"));
    QString logPath;
    {
        VisionResultOutput out;
        out.setShowTime(true);
        out.hexDisplayBox()->setChecked(hex);
        out.append(data);
        const QString plain = out.textBrowser()->toPlainText();
        QVERIFY2(plain.endsWith(QLatin1Char(' ') + shown), qPrintable(plain));
        // Only the time prefix is markup.
        QVERIFY(out.textBrowser()->toHtml().contains(QLatin1String("font-weight:600")));
        logPath = out.logFilePath();
    }
    ZDSettings::instance()->setValue(QStringLiteral("resultoutput_dir"), QString(), QStringLiteral("DEBUG"));
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).endsWith(QLatin1String("</b> ") + shown + QLatin1Char('\n')));
}

void TstVisionEditorView::resultOutputRelativeFolder()
{
    // A relative folder is made below the program folder, and the log goes there too.
    const QString rel = QStringLiteral("tst_visioneditor_results_%1").arg(QCoreApplication::applicationPid());
    const QString expected = QCoreApplication::applicationDirPath() + QLatin1Char('/') + rel;
    ZDSettings::instance()->setValue(QStringLiteral("resultoutput_dir"), rel, QStringLiteral("DEBUG"));
    {
        VisionResultOutput out;
        QCOMPARE(out.logDir(), expected);
        // The log file is created once there is a line to write, as the check below shows.
        out.append("x");
        QVERIFY(QFileInfo(out.logFilePath()).absolutePath() == expected);
        QVERIFY(QFileInfo::exists(out.logFilePath()));
    }
    ZDSettings::instance()->setValue(QStringLiteral("resultoutput_dir"), QString(), QStringLiteral("DEBUG"));
    // The folder is made under the program's directory, so it has to be removed here by hand.
    QVERIFY(QDir(expected).removeRecursively());
    // No folder: no file.
    VisionResultOutput none;
    QVERIFY(none.logDir().isEmpty());
    QVERIFY(none.logFilePath().isEmpty());
}

// ---- image saver

void TstVisionEditorView::saverKeepsOrder()
{
    QTemporaryDir dir;
    {
        // The argument is the idle time in milliseconds, as the name idleMs in
        // saverDestructorWritesQueuedPromptly shows.
        DeviceImageSaver saver(100);
        saver.setSaveDir(dir.path());
        for (int i = 0; i < 20; ++i)
            saver.saveImage(QByteArray::number(i), QStringLiteral("txt"), QStringLiteral("same"));
        // Without a name the saver builds one from the prefix, a timestamp and the suffix.
        saver.saveImage("x", QStringLiteral("txt"), QString(), QStringLiteral("pre"), QStringLiteral("suf"));
        // Nothing is queued without folder, format or data.
        saver.saveImage(QByteArray(), QStringLiteral("txt"));
        saver.saveImage("x", QString());
    }
    QFile same(dir.filePath(QStringLiteral("same.txt")));
    QVERIFY(same.open(QIODevice::ReadOnly));
    QCOMPARE(same.readAll(), QByteArray("19")); // a given name is written over, in order
    const QStringList files = filesIn(dir.path());
    // The two saves without data or format add no files. Sorted by name, "pre_..." comes before
    // "same.txt", so index 0 is the generated file.
    QCOMPARE(files.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^pre_\\d{8}_\\d\\d-\\d\\d-\\d\\d\\.\\d{3}_suf\\.txt$")).match(files.at(0)).hasMatch(),
             qPrintable(files.at(0)));
}

void TstVisionEditorView::saverIdleExitAndRestart()
{
    QTemporaryDir dir;
    DeviceImageSaver saver(100);
    saver.setSaveDir(dir.path());
    saver.saveImage("a", QStringLiteral("bmp"), QStringLiteral("a"));
    // After 100 ms with nothing to do the worker thread stops. The second save must start it
    // again, which makes startCount 2.
    QTRY_VERIFY_WITH_TIMEOUT(!saver.isThreadRunning(), zdtest::kHangBoundMs);
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("a.bmp"))));
    saver.saveImage("b", QStringLiteral("bmp"), QStringLiteral("b"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(QStringLiteral("b.bmp"))), zdtest::kHangBoundMs);
    QCOMPARE(saver.startCount(), 2);
}

void TstVisionEditorView::saverUnwritableFolder()
{
    QTemporaryDir dir;
    DeviceImageSaver saver(100);
    // This folder does not exist, so the write fails, and the failure is logged with the folder's
    // path.
    saver.setSaveDir(dir.filePath(QStringLiteral("missing/deeper")));
    // The capture starts before the save, so the worker's message cannot be logged before the
    // handler is installed.
    MessageCapture log;
    saver.saveImage("lost", QStringLiteral("bmp"));
    QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter(QRegularExpression(QStringLiteral("^SaveImage fail!.*missing/deeper"))).isEmpty(),
                             zdtest::kHangBoundMs);
    // A failed write leaves the saver usable, and a good folder works again straight away.
    saver.setSaveDir(dir.path());
    saver.saveImage("kept", QStringLiteral("bmp"), QStringLiteral("kept"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(QStringLiteral("kept.bmp"))), zdtest::kHangBoundMs);
}

void TstVisionEditorView::saverSameMillisecondNames()
{
    QTemporaryDir dir;
    {
        DeviceImageSaver saver;
        saver.setSaveDir(dir.path());
        for (int i = 0; i < 10; ++i)
            saver.saveImage(QByteArray::number(i), QStringLiteral("BMP"));
    }
    const QStringList files = filesIn(dir.path());
    QCOMPARE(files.size(), 10);
    QSet<QByteArray> contents;
    for (const QString &f : files) {
        QVERIFY(f.endsWith(QLatin1String(".bmp")));
        QFile file(dir.filePath(f));
        QVERIFY(file.open(QIODevice::ReadOnly));
        contents.insert(file.readAll());
    }
    QCOMPARE(contents.size(), 10);
}

void TstVisionEditorView::saverExtension_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("ext");
    QTest::newRow("BMP") << "BMP" << "bmp";
    QTest::newRow("JPEG") << "JPEG" << "jpeg";
    QTest::newRow("ten letters") << "abcdefghij" << "abcdefghij";
    // Up to ten characters are kept as the lower-cased extension. Eleven characters, path
    // separators, blanks or non-ASCII letters all give bin.
    QTest::newRow("eleven letters") << "abcdefghijk" << "bin";
    QTest::newRow("path") << "../x" << "bin";
    QTest::newRow("blank") << "b p" << "bin";
    QTest::newRow("non-ASCII") << QString::fromUtf8("bmpé") << "bin";
}

void TstVisionEditorView::saverExtension()
{
    QFETCH(QString, format);
    QFETCH(QString, ext);
    QCOMPARE(SaveImageRunnable::extensionFor(format), ext);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("in"));
    {
        DeviceImageSaver saver;
        saver.setSaveDir(dir.filePath(QStringLiteral("in")));
        saver.saveImage("data", format);
    }
    const QStringList files = filesIn(dir.filePath(QStringLiteral("in")));
    QCOMPARE(files.size(), 1);
    QVERIFY(files.at(0).endsWith(QLatin1Char('.') + ext));
    // The test writes into a subfolder and then finds no files in its parent, which shows a format
    // such as "../x" cannot send the file outside the folder.
    QCOMPARE(filesIn(dir.path()), QStringList()); // nothing escaped the folder
}

void TstVisionEditorView::saverQueueBound()
{
    // The worker is held on a pipe (its first job's file), so the queue fills.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("held.bin"));
    // Opening a FIFO for writing blocks until a reader opens it, so the worker stays stuck on its
    // first job while later saves pile up in the queue.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    DeviceImageSaver saver;
    saver.setSaveDir(dir.path());
    saver.saveImage("first", QStringLiteral("bin"), QStringLiteral("held"));
    // A queued count of 0 means the worker has taken the first job and is blocked on the pipe.
    QTRY_COMPARE_WITH_TIMEOUT(saver.queuedCount(), 0, zdtest::kHangBoundMs); // taken: the worker waits on the pipe
    // Each picture is 96 MiB. Two of them (192 MiB) are accepted, and the third is refused with
    // exactly one log line.
    const QByteArray big(96 * 1024 * 1024, 'x');
    saver.saveImage(big, QStringLiteral("bmp"), QStringLiteral("a"));
    saver.saveImage(big, QStringLiteral("bmp"), QStringLiteral("b"));
    {
        MessageCapture log;
        saver.saveImage(big, QStringLiteral("bmp"), QStringLiteral("c"));
        QCOMPARE(log.lines().filter(QStringLiteral("queue full, image refused")).size(), 1);
    }
    QCOMPARE(saver.refusedCount(), 1);
    QCOMPARE(saver.queuedCount(), 2);
    // queuedBytes counts only the two accepted pictures, not the refused one.
    QCOMPARE(saver.queuedBytes(), 2 * qint64(big.size()));
    QFile reader(fifo);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    // readAll returns once the worker closes the pipe. Only then does the worker go on to the
    // queue.
    QCOMPARE(reader.readAll(), QByteArray("first"));
    QTRY_COMPARE_WITH_TIMEOUT(saver.queuedCount(), 0, zdtest::kHangBoundMs);
    saver.saveImage("small", QStringLiteral("bmp"), QStringLiteral("d"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(QStringLiteral("d.bmp"))), zdtest::kHangBoundMs);
    // The refused picture is never written, even after the queue has room again.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("c.bmp"))));
}

void TstVisionEditorView::saverSavesAroundIdleExit()
{
    // Saves timed around the worker's idle exit: none may be left behind.
    QTemporaryDir dir;
    const int count = 40;
    {
        // An idle time of 15 ms, with sleeps below of 10, 12, 14, 16 and 18 ms (i % 5 adds 0 to 8
        // ms), puts saves just before and just after the worker's exit.
        DeviceImageSaver saver(15);
        saver.setSaveDir(dir.path());
        for (int i = 0; i < count; ++i) {
            saver.saveImage(QByteArray::number(i), QStringLiteral("bmp"), QStringLiteral("n%1").arg(i));
            QThread::usleep(10000 + (i % 5) * 2000);
            // Each file must appear before the next save, so a save lost in the gap between idle
            // exit and restart would fail here.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(QStringLiteral("n%1.bmp").arg(i))), zdtest::kHangBoundMs);
        }
        // More than one start shows the worker did exit and restart during the run.
        QVERIFY(saver.startCount() > 1);
    }
    QCOMPARE(filesIn(dir.path()).size(), count);
}

void TstVisionEditorView::saverDestructorWritesQueuedPromptly()
{
    QTemporaryDir dir;
    QElapsedTimer timer;
    // An idle time of two minutes: a destructor that waited it out would take that long, which
    // no load stretches writing thirty small files to.
    const int idleMs = 120000;
    {
        DeviceImageSaver saver(idleMs);
        saver.setSaveDir(dir.path());
        for (int i = 0; i < 30; ++i)
            saver.saveImage(QByteArray(1000, char(i)), QStringLiteral("bmp"), QStringLiteral("q%1").arg(i));
        QTRY_VERIFY(saver.queuedCount() < 30); // the worker is at it
        // The timer starts just before the scope ends, so it measures only the destructor, which
        // must write the rest of the queue.
        timer.start();
    }
    QVERIFY2(timer.elapsed() < idleMs / 2, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(filesIn(dir.path()).size(), 30);
}

// ---- disk checker

void TstVisionEditorView::diskInterval_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("seconds");
    // A missing setting gives 300 seconds, and so does a value that is not a number.
    QTest::newRow("absent") << QString() << 300;
    QTest::newRow("0 is once a second") << "0" << 1;
    QTest::newRow("60") << "60" << 60;
    QTest::newRow("65535") << "65535" << 65535;
    // Values above 65535 are capped at 65535, not wrapped, so 65536 also gives 65535.
    QTest::newRow("65536 does not wrap") << "65536" << 65535;
    QTest::newRow("huge") << "99999999999" << 65535;
    QTest::newRow("not a number") << "abc" << 300;
}

void TstVisionEditorView::diskInterval()
{
    QFETCH(QString, setting);
    QFETCH(int, seconds);
    if (setting.isNull())
        ZDSettings::instance()->remove(QStringLiteral("IMGSAVER"), QStringLiteral("check_interval_sec"));
    else
        ZDSettings::instance()->setValue(QStringLiteral("check_interval_sec"), setting, QStringLiteral("IMGSAVER"));
    QTemporaryDir dir;
    DiskChecker checker;
    checker.startChecking(dir.path());
    QCOMPARE(int(checker.intervalSec()), seconds);
    // The first scheduled check is the interval in milliseconds, for example 60 becomes 60000.
    QCOMPARE(checker.nextCheckMs(), seconds * 1000);
    ZDSettings::instance()->remove(QStringLiteral("IMGSAVER"), QStringLiteral("check_interval_sec"));
}

void TstVisionEditorView::diskIntervalZeroChecksOncePerSecond()
{
    ZDSettings::instance()->setValue(QStringLiteral("check_interval_sec"), QStringLiteral("0"), QStringLiteral("IMGSAVER"));
    // This is the largest unsigned 64-bit value, so no disk has that much space free and every
    // check emits diskFulled.
    ZDSettings::instance()->setValue(QStringLiteral("disk_limit_mb"), QStringLiteral("18446744073709551615"),
                                     QStringLiteral("IMGSAVER"));
    QTemporaryDir dir;
    int checks = 0;
    qint64 checkingMs = 0;
    {
        // The limit no disk stays above: every check reports.
        DiskChecker checker;
        // The counter is captured by reference, and the checker is destroyed inside the block
        // before checks is read for the bound.
        connect(&checker, &DiskChecker::diskFulled, this, [&] { ++checks; });
        QElapsedTimer checking;
        checking.start();
        checker.startChecking(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(checks >= 1, zdtest::kHangBoundMs);
        // A real interval the count is taken over; load only makes the count smaller.
        QTest::qWait(1500);
        checkingMs = checking.elapsed();
    }
    ZDSettings::instance()->remove(QStringLiteral("IMGSAVER"), QStringLiteral("check_interval_sec"));
    ZDSettings::instance()->remove(QStringLiteral("IMGSAVER"), QStringLiteral("disk_limit_mb"));
    // Once a second, not at every turn of the event loop: the first check at once, then one a second.
    QVERIFY2(checks <= checkingMs / 1000 + 1, qPrintable(QStringLiteral("%1 in %2 ms").arg(checks).arg(checkingMs)));
}

void TstVisionEditorView::diskLimit()
{
    // QTemporaryDir is created under the temporary path, so the free space measured here is that
    // of the same disk.
    const qint64 freeMb = QStorageInfo(QDir::tempPath()).bytesAvailable() / 1024 / 1024;
    QVERIFY(freeMb > 1);
    // With a limit of 0 nothing is reported. A limit 1000 MB above the free space must report
    // exactly once.
    for (const auto &row : {qMakePair(QStringLiteral("0"), 0), qMakePair(QString::number(freeMb + 1000), 1)}) {
        QTemporaryDir dir;
        ZDSettings::instance()->setValue(QStringLiteral("disk_limit_mb"), row.first, QStringLiteral("IMGSAVER"));
        MessageCapture log;
        DiskChecker checker;
        QSignalSpy full(&checker, &DiskChecker::diskFulled);
        checker.startChecking(dir.path());
        // The setting is read back as an unsigned 64-bit number equal to the string's value.
        QCOMPARE(checker.limitMb(), row.first.toULongLong());
        // The check's thread reports a full disk only. Its object is deleted from the event loop
        // once it has ended, behind any report it queued: its last line for this folder ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines()
                                      .filter(QStringLiteral("DiskCheckThread::~DiskCheckThread()"))
                                      .filter(dir.path())
                                      .isEmpty(),
                                 zdtest::kHangBoundMs);
        QCOMPARE(full.size(), row.second);
    }
    // The limit is removed so later tests use the default.
    ZDSettings::instance()->remove(QStringLiteral("IMGSAVER"), QStringLiteral("disk_limit_mb"));
}

QTEST_MAIN(TstVisionEditorView)
#include "tst_visioneditor_view.moc"
