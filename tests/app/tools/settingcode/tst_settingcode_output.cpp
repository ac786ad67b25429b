// The setting-code sheet's outputs read back by outside tools (offscreen): the PDF through
// pdftoppm (each box cropped where the layout puts it, then ZXingReader) and pdftotext; the Word
// file through Python's html.parser with its images beside it; the print preview and its print
// dialog.

#include "FileSizeLimit.h"
#include "SettingCodeTestSupport.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "tools/settingcode/BarcodeProgramming.h"
#include "tools/settingcode/MakeBarcodeWidget.h"
#include "tools/settingcode/PrintWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include <QBuffer>
#include <QDirIterator>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// The image pixels per PDF device pixel at 300 dpi, and the page margin of 20 points.
constexpr double kScale = 300.0 / 96.0;
constexpr double kMargin = 20.0 * 300.0 / 72.0;

struct Dialog
{
    std::unique_ptr<BarcodeProgramming> d{new BarcodeProgramming(nullptr)};

    template <typename T>
    T *child(const char *name) const
    {
        return d->findChild<T *>(QLatin1String(name));
    }
    void selectType(int type)
    {
        auto *combo = child<QComboBox>("typeCombo");
        combo->setCurrentIndex(combo->findData(type));
    }
    MakeBarcodeWidget *sheet() const { return d->sheetWidget(); }
    // The toast the last output showed (earlier ones are dropped).
    QString toast()
    {
        QString text;
        for (ToastLabel *t : d->findChildren<ToastLabel *>()) {
            text = t->text();
            delete t;
        }
        return text;
    }
    void saveTo(const QString &path, const char *button)
    {
        fileDialogCalls().saveFile = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
        child<QPushButton>(button)->click();
        fileDialogCalls() = FileDialogCalls::standard();
    }
};

bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// The PDF writer's page in device pixels and the header font's line height, as the dialog sets
// the writer up.
struct PdfPage
{
    int width = 0;
    int height = 0;
    int lineHeight = 0;
};
PdfPage pdfPage()
{
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(96);
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
    QPainter painter(&writer);
    return {writer.width(), writer.height(), painter.fontMetrics().height()};
}

// Words of the first page with their top edge in points (pdftotext -bbox).
QList<QPair<QString, double>> pdfWords(const QString &pdf)
{
    QByteArray html;
    QList<QPair<QString, double>> out;
    if (!run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                           QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")},
             &html))
        return out;
    static const QRegularExpression word(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    auto it = word.globalMatch(QString::fromUtf8(html));
    while (it.hasNext()) {
        const auto m = it.next();
        out << qMakePair(m.captured(2), m.captured(1).toDouble());
    }
    return out;
}

double wordTop(const QList<QPair<QString, double>> &words, const QString &text)
{
    for (const auto &w : words)
        if (w.first == text)
            return w.second;
    return -1;
}

} // namespace

class TstSettingCodeOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfDecodes_data();
    void pdfDecodes();
    void pdfHeader_data();
    void pdfHeader();
    void pdfUnwritable();
    void pdfCodeTallerThanPage();
    void wordFile_data();
    void wordFile();
    void wordImageSaveFails();
    void wordCutLeavesNothingNew_data();
    void wordCutLeavesNothingNew();
    void printPreview();

private:
    QTemporaryDir m_dir;
};

void TstSettingCodeOutput::initTestCase()
{
    widgettest::initEnvironment();
    ZDSettings::instance()->init();
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    for (const char *tool : {"ZXingReader", "pdftoppm", "pdftotext"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")}).isEmpty());
}

void TstSettingCodeOutput::pdfDecodes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("captions");
    QTest::newRow("Code 128, 20 codes over several pages") << 1 << 20 << true;
    QTest::newRow("Code 128, captions off") << 1 << 3 << false;
    QTest::newRow("Data Matrix") << 2 << 3 << true;
    QTest::newRow("PDF417") << 3 << 3 << true;
    QTest::newRow("QR Code") << 4 << 3 << true;
    QTest::newRow("Data Matrix Square") << 5 << 3 << true;
}

void TstSettingCodeOutput::pdfDecodes()
{
    QFETCH(int, type);
    QFETCH(int, entries);
    QFETCH(bool, captions);
    Dialog p;
    p.selectType(type);
    if (!captions)
        p.child<QCheckBox>("displayTextCheck")->click();
    for (int i = 0; i < entries; ++i)
        p.d->addCommand(QStringLiteral("TST%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("V%1").arg(i));
    p.d->makeCodes();
    // 2-D sheets: one entry per symbol, so that each box holds a content of its own.
    const QString pdf = m_dir.filePath(QStringLiteral("sheet%1.pdf").arg(QTest::currentDataTag()).remove(' ').remove(','));
    p.saveTo(pdf, "pdfButton");
    QCOMPARE(p.toast(), translateText(QStringLiteral("#IDS_Save_Success")));

    const QString prefix = m_dir.filePath(QFileInfo(pdf).completeBaseName() + QStringLiteral("p"));
    QVERIFY(run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, prefix}));
    QStringList pages = QDir(m_dir.path()).entryList({QFileInfo(prefix).fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    const PdfPage page = pdfPage();
    const QVector<MakeBarcodeWidget::Placement> placed = p.sheet()->pagePlacements(page.width, page.height, page.lineHeight);
    const QList<SheetCode> &codes = p.sheet()->sheetCodes();
    QCOMPARE(placed.size(), codes.size());
    QCOMPARE(pages.size(), placed.last().page + 1);
    if (entries == 20)
        QVERIFY(pages.size() > 1);
    const int textH = p.sheet()->captionHeight();
    QList<QImage> images;
    for (const QString &name : pages)
        images << QImage(m_dir.filePath(name));
    QStringList expected;
    QStringList read;
    for (int i = 0; i < codes.size(); ++i) {
        const MakeBarcodeWidget::Placement &at = placed.at(i);
        QVERIFY(at.box.top() >= 0 && at.box.bottom() < page.height); // never split across pages
        QRect image = at.box;
        image.setBottom(at.box.bottom() - textH);
        const QRect crop(int(kMargin + image.left() * kScale) - 3, int(kMargin + image.top() * kScale) - 3,
                         int(image.width() * kScale) + 6, int(image.height() * kScale) + 6);
        const codetest::Decoded d = codetest::decodeImage(images.at(at.page).copy(crop));
        expected << codes.at(i).content;
        read << QString::fromUtf8(d.bytes);
        QCOMPARE(d.readerInit, codes.at(i).fixedCode || type == 1 || type == 5);
    }
    QCOMPARE(read, expected);
    const QStringList frame = type == 1 ? QStringList{"@SETUPE1"} : type == 5 ? QStringList{} : QStringList{"@SETUPE1", "@BATCHS"};
    QCOMPARE(expected.mid(0, frame.size()), frame);
    QCOMPARE(expected.last() == QLatin1String("@SETUPE0"), type != 5);
}

void TstSettingCodeOutput::pdfHeader_data()
{
    QTest::addColumn<bool>("captions");
    QTest::newRow("captions on") << true;
    QTest::newRow("captions off: the header keeps its lines") << false;
}

void TstSettingCodeOutput::pdfHeader()
{
    QFETCH(bool, captions);
    Dialog p;
    p.selectType(1);
    if (!captions)
        p.child<QCheckBox>("displayTextCheck")->click();
    p.d->setProductName(QStringLiteral("ZDS-H100"));
    p.child<QLineEdit>("titleEdit")->setText(QStringLiteral("Line3"));
    p.child<QLineEdit>("noteEdit")->setText(QStringLiteral("Dock7"));
    p.d->addCommand(QStringLiteral("ILLSCN"), QStringLiteral("1"));
    p.d->makeCodes();
    const QString pdf = m_dir.filePath(captions ? QStringLiteral("header1.pdf") : QStringLiteral("header0.pdf"));
    p.saveTo(pdf, "pdfButton");
    QCOMPARE(p.toast(), translateText(QStringLiteral("#IDS_Save_Success")));
    QCOMPARE(p.sheet()->headerTitle, QStringLiteral("Title: Line3"));
    QCOMPARE(p.sheet()->headerProduct, QStringLiteral("Product: ZDS-H100"));
    QVERIFY(QRegularExpression(QStringLiteral("^Date Built: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(p.sheet()->headerDate).hasMatch());
    QCOMPARE(p.sheet()->headerComments, QStringLiteral("Comments: Dock7"));

    // The four lines one under the other, a line height + 20 pixels apart (in points: x 0.75).
    const auto words = pdfWords(pdf);
    const PdfPage page = pdfPage();
    const double step = (page.lineHeight + 20) * 0.75;
    const QStringList firsts{"Title:", "Product:", "Date", "Comments:"};
    QVector<double> tops;
    for (const QString &w : firsts)
        tops << wordTop(words, w);
    QVERIFY2(!tops.contains(-1), qPrintable(QString::number(words.size())));
    QVERIFY(wordTop(words, QStringLiteral("Line3")) >= 0 && wordTop(words, QStringLiteral("ZDS-H100")) >= 0
            && wordTop(words, QStringLiteral("Dock7")) >= 0);
    for (int i = 1; i < 4; ++i)
        QVERIFY2(qAbs(tops[i] - tops[i - 1] - step) < 1.5, qPrintable(QStringLiteral("%1 %2").arg(tops[i] - tops[i - 1]).arg(step)));
    // The first line sits in the band that starts 20 pixels below the page margin.
    QVERIFY(tops[0] > 20 + 20 * 0.75 - 1 && tops[0] < 20 + (20 + page.lineHeight + 20) * 0.75);

    // The rule, then the first code 40 pixels below it.
    const QString prefix = m_dir.filePath(captions ? QStringLiteral("hpage1") : QStringLiteral("hpage0"));
    QVERIFY(run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                             QStringLiteral("-singlefile"), pdf, prefix}));
    const QImage shot(prefix + QStringLiteral(".png"));
    QVERIFY(!shot.isNull());
    int rule = -1;
    for (int y = 0; y < shot.height() && rule < 0; ++y) {
        int dark = 0;
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 128;
        if (dark > shot.width() / 2)
            rule = y;
    }
    QVERIFY(rule > 0);
    const double expectedRule = kMargin + (20 + 4 * (page.lineHeight + 20)) * kScale;
    QVERIFY2(qAbs(rule - expectedRule) < 4, qPrintable(QStringLiteral("%1 %2").arg(rule).arg(expectedRule)));
    int firstInk = -1;
    for (int y = rule + 3; y < shot.height() && firstInk < 0; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 128) {
                firstInk = y;
                break;
            }
    QVERIFY2(qAbs(firstInk - rule - 40 * kScale) < 5, qPrintable(QString::number(firstInk - rule)));
}

void TstSettingCodeOutput::pdfUnwritable()
{
    Dialog p;
    p.d->addCommand(QStringLiteral("ILLSCN"), QStringLiteral("1"));
    p.d->makeCodes();
    const QString before = QDir::currentPath();
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    // The failure names the file.
    const QString pdf = m_dir.filePath(QStringLiteral("missing/folder/sheet.pdf"));
    p.saveTo(pdf, "pdfButton");
    QCOMPARE(p.toast(), fileFailureText(QStringLiteral("#IDS_Save_Failed"), pdf));
    const QString doc = m_dir.filePath(QStringLiteral("missing/folder/sheet.doc"));
    p.saveTo(doc, "wordButton");
    QCOMPARE(p.toast(), fileFailureText(QStringLiteral("#IDS_Save_Failed"), doc));
    // A file that opens but takes no bytes (a full disk) is not reported as saved, and the device
    // stays a device.
    if (QFileInfo(QStringLiteral("/dev/full")).exists()) {
        p.saveTo(QStringLiteral("/dev/full"), "pdfButton");
        QCOMPARE(p.toast(), fileFailureText(QStringLiteral("#IDS_Save_Failed"), QStringLiteral("/dev/full")));
        QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
    }
    // A cancelled file dialog does nothing.
    p.saveTo(QString(), "pdfButton");
    QCOMPARE(p.toast(), QString());
    QDir::setCurrent(before);
    QVERIFY(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));
}

// A code taller than the page goes to a page of its own, drawn from the page's top and cut by its
// bottom edge, and the next code starts the page after it: never an endless run of new pages.
// Code 128 codes, the framing ones included, all take the sheet's height factor, which the
// sheet takes beyond the dialog's sliders; so the header's page holds no code.
void TstSettingCodeOutput::pdfCodeTallerThanPage()
{
    Dialog p;
    p.selectType(1);
    p.d->addCommand(QStringLiteral("TST000"), QStringLiteral("V0"));
    p.d->makeCodes();
    p.sheet()->setScale(4, 20);
    const QList<SheetCode> &codes = p.sheet()->sheetCodes();
    QCOMPARE(codes.size(), 3); // enter, the setting, exit
    const PdfPage page = pdfPage();
    for (const SheetCode &code : codes)
        QVERIFY2(20 * code.unitHeight > page.height, qPrintable(QString::number(code.unitHeight)));
    const QString pdf = m_dir.filePath(QStringLiteral("tall.pdf"));
    p.saveTo(pdf, "pdfButton");
    QCOMPARE(p.toast(), translateText(QStringLiteral("#IDS_Save_Success")));

    QByteArray info;
    QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}, &info));
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("(?m)^Pages:\\s+(\\d+)$")).match(QString::fromUtf8(info));
    QVERIFY2(pages.hasMatch(), info.constData());
    QCOMPARE(pages.captured(1).toInt(), 4);

    // 150 dpi: the page margin of 20 points is 41.7 pixels.
    constexpr double dpi = 150.0;
    const double margin = 20.0 * dpi / 72.0;
    const QString prefix = m_dir.filePath(QStringLiteral("tallp"));
    QVERIFY(run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, prefix}));
    const QStringList images = QDir(m_dir.path()).entryList({QStringLiteral("tallp-*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(images.size(), 4);
    // The header's page: the header and its rule, nothing below.
    QVERIFY(wordTop(pdfWords(pdf), QStringLiteral("Title:")) >= 0);
    const QImage first(m_dir.filePath(images.at(0)));
    const int rule = int(margin + (20 + 4 * (page.lineHeight + 20)) * dpi / 96.0);
    for (int y = rule + 10; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            QVERIFY2(qGray(first.pixel(x, y)) >= 128, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
    for (int i = 0; i < codes.size(); ++i) {
        const QImage shot(m_dir.filePath(images.at(i + 1)));
        // A band across the bars (ZXingReader reads a whole page of such tall bars poorly).
        const codetest::Decoded read = codetest::decodeImage(shot.copy(0, int(margin) + 20, shot.width(), 200));
        QCOMPARE(QString::fromUtf8(read.bytes), codes.at(i).content);
        // The bars start at the page's top margin and run on past its bottom margin (not shrunk to
        // fit the page; the paper's edge cuts them).
        int first = -1;
        int last = -1;
        for (int y = 0; y < shot.height(); ++y) {
            int dark = 0;
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
            if (dark > 20) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        QVERIFY2(qAbs(first - margin) < 4, qPrintable(QString::number(first)));
        QVERIFY2(last >= shot.height() - 1 - margin, qPrintable(QStringLiteral("%1 of %2").arg(last).arg(shot.height())));
    }
}

void TstSettingCodeOutput::wordFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("sheet");
    // Characters that mean something in a URL, a space and non-ASCII letters: the image links
    // must still name the files.
    QTest::newRow("url characters") << QStringLiteral("a #b%20c?d \u00fc");
}

void TstSettingCodeOutput::wordFile()
{
    QFETCH(QString, name);
    Dialog p;
    p.selectType(1);
    const QString title(40, QChar(0x00c4));
    p.child<QLineEdit>("titleEdit")->setText(title);
    p.d->addCommand(QStringLiteral("ILLSCN"), QStringLiteral("1"));
    p.d->addCommand(QStringLiteral("NOTEXT"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456")); // 40 in the code
    p.d->makeCodes();
    p.child<QSlider>("horizontalSlider")->setValue(9); // 900 on screen, 400 in the file
    QVERIFY(p.child<QPushButton>("wordButton")->isEnabled());
    QDir words(m_dir.filePath(QStringLiteral("word")));
    QVERIFY(words.mkpath(QStringLiteral(".")));
    const QString doc = words.filePath(name + QStringLiteral(".doc"));
    const QString imageDir = name + QStringLiteral("_files");
    const QList<SheetCode> &codes = p.sheet()->sheetCodes();
    QCOMPARE(codes.at(2).content.size(), 40);

    for (int round = 0; round < 2; ++round) {
        p.saveTo(doc, "wordButton");
        QCOMPARE(p.toast(), translateText(QStringLiteral("#IDS_Save_Success")));
        const char *script = R"PY(
import html.parser, json, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.charset = None; self.imgs = []; self.text = ''
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'meta':
            c = a.get('charset') or a.get('content', '')
            if 'charset' in c.lower() or a.get('charset'): self.charset = c
        if tag == 'img': self.imgs.append({'src': a.get('src'), 'width': a.get('width'), 'height': a.get('height')})
    def handle_data(self, d): self.text += d
p = P()
p.feed(open(sys.argv[1], 'rb').read().decode('utf-8'))
print(json.dumps({'charset': p.charset, 'imgs': p.imgs, 'text': p.text}))
)PY";
        QByteArray out;
        QVERIFY(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), doc}, &out));
        const QJsonObject parsed = QJsonDocument::fromJson(out).object();
        QVERIFY2(parsed.value("charset").toString().contains(QLatin1String("utf-8"), Qt::CaseInsensitive), out.constData());
        QVERIFY(parsed.value("text").toString().contains(QStringLiteral("Title: ") + title));
        const QJsonArray imgs = parsed.value("imgs").toArray();
        QCOMPARE(imgs.size(), codes.size());
        for (int i = 0; i < imgs.size(); ++i) {
            const QJsonObject img = imgs.at(i).toObject();
            const QString src = img.value("src").toString();
            // Resolved as a browser or a word processor resolves it, against the document's folder.
            const QUrl link = QUrl::fromLocalFile(words.absolutePath() + QLatin1Char('/')).resolved(QUrl(src));
            QVERIFY2(link.isLocalFile(), qPrintable(src));
            QCOMPARE(QFileInfo(link.toLocalFile()).absolutePath(), words.filePath(imageDir));
            QVERIFY(img.value("width").toString().toInt() <= 400 && img.value("width").toString().toInt() > 0);
            const QImage picture(link.toLocalFile());
            QVERIFY2(!picture.isNull(), qPrintable(src));
            QCOMPARE(picture.size(), codes.at(i).image.size()); // kept module for module
            QCOMPARE(QString::fromUtf8(codetest::decodeImage(picture).bytes), codes.at(i).content);
        }
        // A second export under the same name replaces the images.
        QCOMPARE(QDir(words.filePath(imageDir)).entryList(QDir::Files).size(), codes.size());
    }
    // Files of the user's own in that folder stay.
    QFile own(words.filePath(imageDir + QStringLiteral("/mine.txt")));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();
    p.saveTo(doc, "wordButton");
    QCOMPARE(p.toast(), translateText(QStringLiteral("#IDS_Save_Success")));
    QVERIFY(own.exists());
    QCOMPARE(QDir(words.filePath(imageDir)).entryList(QDir::Files).size(), codes.size() + 1);
}

void TstSettingCodeOutput::wordImageSaveFails()
{
    Dialog p;
    p.d->addCommand(QStringLiteral("ILLSCN"), QStringLiteral("1"));
    p.d->makeCodes();
    // The image folder's name is taken by a file, so no image can be written there.
    QFile blocker(m_dir.filePath(QStringLiteral("blocked_files")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    p.saveTo(m_dir.filePath(QStringLiteral("blocked.doc")), "wordButton");
    QCOMPARE(p.toast(), fileFailureText(QStringLiteral("#IDS_Save_Failed"), m_dir.filePath(QStringLiteral("blocked.doc"))));
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
}

void TstSettingCodeOutput::wordCutLeavesNothingNew_data()
{
    QTest::addColumn<QString>("cut");
    QTest::addColumn<bool>("userFolder");
    QTest::newRow("first picture") << QStringLiteral("first") << false;
    QTest::newRow("a later picture") << QStringLiteral("later") << false;
    QTest::newRow("a later picture, into an empty folder of the user's") << QStringLiteral("later") << true;
    QTest::newRow("the document") << QStringLiteral("document") << false;
}

// A first Word export cut short by a file-size limit (at its first picture, at a later one once
// earlier ones were written whole, or at the document after every picture) says so, naming the
// document, and leaves nothing new: no document, no picture, and no picture folder unless the
// user's own was there before.
void TstSettingCodeOutput::wordCutLeavesNothingNew()
{
    QFETCH(QString, cut);
    QFETCH(bool, userFolder);
    Dialog p;
    p.selectType(1);
    p.d->addCommand(QStringLiteral("ILLSCN"), QStringLiteral("1"));
    p.d->addCommand(QStringLiteral("NOTEXT"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"));
    p.d->makeCodes();

    // The pictures' sizes, from the same export written whole elsewhere, in the sheet's order.
    QDir probe(m_dir.filePath(QStringLiteral("probe-%1").arg(QTest::currentDataTag())));
    QVERIFY(probe.mkpath(QStringLiteral(".")));
    p.saveTo(probe.filePath(QStringLiteral("probe.doc")), "wordButton");
    QCOMPARE(p.toast(), translateText(QStringLiteral("#IDS_Save_Success")));
    const QByteArray html = [&] {
        QFile f(probe.filePath(QStringLiteral("probe.doc")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QList<qint64> sizes;
    static const QRegularExpression img(QStringLiteral("<img src=\"probe_files/([0-9a-f]{32}_0\\.png)\""));
    for (auto it = img.globalMatch(QString::fromUtf8(html)); it.hasNext();)
        sizes << QFileInfo(probe.filePath(QStringLiteral("probe_files/") + it.next().captured(1))).size();
    QCOMPARE(sizes.size(), p.sheet()->sheetCodes().size());
    const qint64 largest = *std::max_element(sizes.cbegin(), sizes.cend());
    rlim_t limit = 64;
    if (cut == QLatin1String("later")) {
        limit = rlim_t(sizes.first()); // the enter code fits, the long command's code does not
        QVERIFY2(sizes.first() < largest, qPrintable(QString::number(largest)));
    } else if (cut == QLatin1String("document")) {
        limit = rlim_t(largest);
        QVERIFY(html.size() > largest);
    }
    QVERIFY(sizes.first() > 64);

    QDir folder(m_dir.filePath(QStringLiteral("cut-%1").arg(QTest::currentDataTag())));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    if (userFolder)
        QVERIFY(folder.mkdir(QStringLiteral("fresh_files")));
    const QString doc = folder.filePath(QStringLiteral("fresh.doc"));
    fileDialogCalls().saveFile = [doc](QWidget *, const QString &, const QString &, const QString &) { return doc; };
    {
        FileSizeLimit fileLimit(limit);
        QVERIFY(fileLimit.active());
        p.child<QPushButton>("wordButton")->click();
    }
    fileDialogCalls() = FileDialogCalls::standard();
    QCOMPARE(p.toast(), fileFailureText(QStringLiteral("#IDS_Save_Failed"), doc));
    QStringList left;
    QDirIterator it(folder.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << folder.relativeFilePath(it.next());
    QCOMPARE(left, userFolder ? QStringList{QStringLiteral("fresh_files")} : QStringList());
}

void TstSettingCodeOutput::printPreview()
{
    Dialog p;
    p.selectType(1);
    for (int i = 0; i < 20; ++i)
        p.d->addCommand(QStringLiteral("TST%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("1"));
    p.d->makeCodes();
    int pages = 0;
    double zoomed = 0;
    double restored = 0;
    bool printAsked = false;
    widgettest::whenModal<PrintWidget>([&](PrintWidget *preview) {
        QPrintPreviewWidget *view = preview->previewWidget();
        view->updatePreview();
        pages = view->pageCount();
        const double start = view->zoomFactor();
        preview->findChild<QPushButton *>(QStringLiteral("zoomInButton"))->click();
        zoomed = view->zoomFactor() / start;
        preview->findChild<QPushButton *>(QStringLiteral("restoreButton"))->click();
        restored = view->zoomFactor();
        widgettest::whenModal<QPrintDialog>([&](QPrintDialog *dialog) {
            printAsked = true;
            dialog->reject();
        }, preview);
        preview->findChild<QPushButton *>(QStringLiteral("printButton"))->click();
        preview->reject();
    });
    p.child<QPushButton>("printButton")->click();
    QVERIFY(printAsked);
    QVERIFY(pages > 1);
    QVERIFY(qAbs(zoomed - 1.1) < 1e-6);
    QCOMPARE(restored, 1.0);
    QVERIFY(p.sheet()->headerTitle.startsWith(QLatin1String("Title: ")));

    // The printer's pages: the same sheet into a PDF-mode printer decodes like the PDF.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath(QStringLiteral("printed.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&printer);
    QVERIFY(p.sheet()->printSheet(&painter, &printer));
    painter.end();
    QByteArray info;
    QVERIFY(run(QStringLiteral("pdfinfo"), {printer.outputFileName()}, &info));
    QVERIFY(info.contains("Pages:"));
}

QTEST_MAIN(TstSettingCodeOutput)
#include "tst_settingcode_output.moc"
