/*
 * Keeps an ordered list of setting codes and lays them out one under another, centred, with
 * optional captions, on screen, on a paged print device and in a text document. Fixed setup codes
 * and a batch code frame the sheet according to the chosen code type; the expected order is
 * clearCodes, beginSheet, any number of addCode calls, then endSheet, which adds the exit code and
 * sizes the widget. Screen drawing, page placement and sheet height all take their boxes from
 * boxSize, so they agree on geometry. exportToDocument writes the same header and each code as a
 * monochrome PNG into a folder named after the document, and discardWordExport or
 * completeWordExport then undo or finish those file changes.
 */
#include "tools/settingcode/MakeBarcodeWidget.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "widgets/GuiHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QUuid>

namespace {

// Framing codes are always rendered as Code 128 at height 60; the caption is the translated key,
// or the content itself when the key is empty, as for the batch code.
SheetCode makeFixedCode(const QString &content, const QString &captionKey)
{
    SheetCode code;
    renderSettingCode(CodeType128, content, code);
    code.content = content;
    code.caption = captionKey.isEmpty() ? content : translateText(captionKey);
    code.unitHeight = 60;
    code.fixedCode = true;
    return code;
}

QPen sheetPen()
{
    return QPen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// The image files an export writes: a UUID without braces and hyphens, then "_0".
const QRegularExpression &imageFileName()
{
    // QUuid writes lowercase hex, so 32 lowercase hex digits plus "_0" and the extension match
    // every name exportToDocument gives.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}_0\\.(png|jpg)$"));
    return re;
}

} // namespace

MakeBarcodeWidget::MakeBarcodeWidget(QWidget *parent)
    : QWidget(parent)
{
    // The five framing codes are built once; beginSheet and endSheet copy them in directly,
    // bypassing addCode, so they keep height 60 and their fixedCode mark.
    enterE = makeFixedCode(QStringLiteral("@SETUPE1"), QStringLiteral("#IDS_SETUPE1"));
    exitE = makeFixedCode(QStringLiteral("@SETUPE0"), QStringLiteral("#IDS_SETUPE0"));
    enterN = makeFixedCode(QStringLiteral("@SETUPN1"), QStringLiteral("#IDS_SETUPN1"));
    exitN = makeFixedCode(QStringLiteral("@SETUPN0"), QStringLiteral("#IDS_SETUPN0"));
    batch = makeFixedCode(QStringLiteral("@BATCHS"), QString());
}

MakeBarcodeWidget::~MakeBarcodeWidget() = default;

void MakeBarcodeWidget::setCodeType(int type)
{
    // Settings apply only to codes added afterwards, since addCode copies unitHeight at that
    // moment; the square types copy scaleY into scaleX so width and height grow together, and an
    // unknown type changes nothing.
    switch (type) {
    case CodeType128:
        withSetupCodes = true;
        withBatchCode = false;
        unitHeight = 60;
        break;
    case CodeTypeDataMatrix:
    case CodeTypeQr:
        withSetupCodes = true;
        withBatchCode = true;
        unitHeight = baseWidth;
        scaleX = scaleY;
        break;
    case CodeTypePdf417:
        withSetupCodes = true;
        withBatchCode = true;
        unitHeight = 60;
        break;
    case CodeTypeDmSquare:
        withSetupCodes = false;
        withBatchCode = false;
        unitHeight = baseWidth;
        scaleX = scaleY;
        break;
    default:
        break;
    }
}

void MakeBarcodeWidget::setScale(int x, int y)
{
    // Clamped to at least 1 so a zero or negative slider value still gives boxes of visible size.
    scaleX = qMax(1, x);
    scaleY = qMax(1, y);
}

void MakeBarcodeWidget::setSpacing(int value)
{
    spacing = qMax(0, value);
}

void MakeBarcodeWidget::setTextOptions(bool show, bool onTop)
{
    showText = show;
    textOnTop = onTop;
}

void MakeBarcodeWidget::clearCodes()
{
    // Resetting both flags lets the next beginSheet add the enter codes again.
    codes.clear();
    sheetBegun = false;
    sheetEnded = false;
}

void MakeBarcodeWidget::beginSheet()
{
    // Repeated calls add nothing; the enter code is the E or N variant by useECodes, and the batch
    // code follows it when enabled.
    if (sheetBegun)
        return;
    if (withSetupCodes || withBatchCode) {
        codes.append(useECodes ? enterE : enterN);
        if (withBatchCode)
            codes.append(batch);
    }
    sheetBegun = true;
}

void MakeBarcodeWidget::endSheet(bool withExit)
{
    // Without beginSheet nothing happens; the exit code is added at most once, so a later call
    // with withExit true after one with false adds none, yet every call resizes and repaints.
    if (!sheetBegun)
        return;
    if (!sheetEnded) {
        sheetEnded = true;
        if (withExit && (withSetupCodes || withBatchCode))
            codes.append(useECodes ? exitE : exitN);
    }
    resize(width(), sheetHeight());
    update();
}

void MakeBarcodeWidget::addCode(const SheetCode &code, bool repaint)
{
    // The copy takes the sheet's current unitHeight and loses any fixed mark; passing repaint
    // false lets a caller add many codes and repaint once, as endSheet does.
    SheetCode copy = code;
    copy.unitHeight = unitHeight;
    copy.fixedCode = false;
    codes.append(copy);
    if (repaint)
        update();
}

int MakeBarcodeWidget::captionHeight() const
{
    // Captions take one font line plus textGap; with captions off boxes hold only the image.
    return showText ? QFontMetrics(font()).height() + textGap : 0;
}

QSize MakeBarcodeWidget::boxSize(const SheetCode &code, int available, int textH) const
{
    // Height is caption plus scale times unitHeight, e.g. caption 20, scaleY 3, unitHeight 60
    // gives 200; width is capped at the available width so no box is wider than the widget or
    // page.
    const bool framing = isFraming(code);
    const int h = textH + (framing ? fixedScaleY : scaleY) * code.unitHeight;
    const int w = qMin((framing ? fixedScaleX : scaleX) * baseWidth, available);
    return QSize(w, h);
}

int MakeBarcodeWidget::sheetHeight() const
{
    // Spacing is counted between boxes only, and the result is at least 400: three boxes of 100
    // with spacing 10 give 320, raised to 400.
    const int textH = captionHeight();
    int total = 0;
    for (const SheetCode &code : codes)
        total += boxSize(code, width(), textH).height();
    if (codes.size() > 1)
        total += spacing * (codes.size() - 1);
    return qMax(400, total);
}

void MakeBarcodeWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.save();
    paintSheet(&painter);
    painter.restore();
}

void MakeBarcodeWidget::paintSheet(QPainter *painter)
{
    painter->setPen(sheetPen());
    painter->fillRect(rect(), QColor(255, 255, 255, 255));
    painter->setFont(font());
    const int textH = captionHeight();
    int top = 0;
    // Same geometry as sheetHeight, so after endSheet's resize the last box fits the widget.
    for (const SheetCode &code : qAsConst(codes)) {
        const QSize size = boxSize(code, width(), textH);
        const QRect box((width() - size.width()) / 2, top, size.width(), size.height());
        drawCode(painter, code, box, textH);
        top = box.y() + box.height() + spacing;
    }
}

void MakeBarcodeWidget::drawCode(QPainter *painter, const SheetCode &code, const QRect &box, int textH) const
{
    // The caption band is textH rows at the top or bottom of the box; a null image leaves its area
    // blank while the caption is still drawn, and a caption wider than the box is elided in the
    // middle.
    QRect imageRect = box;
    QRect textRect = box;
    if (showText) {
        if (textOnTop) {
            textRect.setBottom(box.top() + textH - 1);
            imageRect.setTop(box.top() + textH);
        } else {
            imageRect.setBottom(box.bottom() - textH);
            textRect.setTop(imageRect.bottom() + 1);
        }
    }
    if (!code.image.isNull())
        painter->drawPixmap(imageRect, code.image);
    if (showText) {
        QString caption = code.caption;
        const QFontMetrics metrics = painter->fontMetrics();
        if (metrics.horizontalAdvance(caption) > box.width())
            caption = metrics.elidedText(caption, Qt::ElideMiddle, box.width());
        painter->drawText(textRect, Qt::AlignCenter, caption);
    }
}

QVector<MakeBarcodeWidget::Placement> MakeBarcodeWidget::pagePlacements(int W, int H, int headerLineHeight,
                                                                       int *ruleY) const
{
    // The rule sits under four header lines: with textGap 5 and line height 20 it is at 5 + 4 × 25
    // = 105, matching where printSheet's header loop ends; first-page codes start 2 × textGap
    // below it, later pages at 0.
    const int rule = textGap + 4 * (headerLineHeight + textGap);
    if (ruleY)
        *ruleY = rule;
    const int textH = captionHeight();
    QVector<Placement> out;
    out.reserve(codes.size());
    int page = 0;
    int top = rule + 2 * textGap;
    for (const SheetCode &code : codes) {
        const QSize size = boxSize(code, W, textH);
        // A code taller than a page starts a page of its own once, never an endless run of them.
        if (top + size.height() > H && top > 0) {
            ++page;
            top = 0;
        }
        // Each box is centred on the page width; the page index tells printSheet how many newPage
        // calls to make.
        out.append({page, QRect((W - size.width()) / 2, top, size.width(), size.height())});
        top += size.height() + spacing;
    }
    return out;
}

bool MakeBarcodeWidget::printSheet(QPainter *painter, QPagedPaintDevice *device)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setPen(sheetPen());
    const int W = device->width();
    const int H = device->height();

    // The header is written in the painter's own font, and its lines keep their height when the
    // codes' captions are switched off.
    const int lineH = painter->fontMetrics().height();
    int ruleY = 0;
    const QVector<Placement> placements = pagePlacements(W, H, lineH, &ruleY);
    // Four header lines in this order, the count pagePlacements assumes for the rule.
    const QStringList header{headerTitle, headerProduct, headerDate, headerComments};
    int y = textGap;
    for (const QString &line : header) {
        painter->drawText(QRect(textGap, y, W - 2 * textGap, lineH + textGap), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineH + textGap;
    }
    painter->drawLine(textGap, ruleY, W - 2 * textGap, ruleY);

    // Captions switch to the widget's font, the one captionHeight measured, so drawn text fits the
    // boxes placed.
    painter->setFont(font());
    const int textH = captionHeight();
    int page = 0;
    for (int i = 0; i < codes.size(); ++i) {
        // Page indices rise by at most one per code, so this emits one newPage per page change.
        while (page < placements.at(i).page) {
            device->newPage();
            ++page;
        }
        drawCode(painter, codes.at(i), placements.at(i).box, textH);
    }
    return true;
}

QString MakeBarcodeWidget::imageDirPath() const
{
    // Without a document path pictures go to a fixed folder under the configured temp path;
    // otherwise "/x/a.b.doc" gives "/x/a.b_files".
    if (m_wordFile.isEmpty())
        return ZDConfig::instance()->tempPath() + QStringLiteral("/zdtmepwordimage");
    const QFileInfo info(m_wordFile);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_files");
}

QString MakeBarcodeWidget::wordImageDir()
{
    // Only the folder itself is made: a document in a missing folder makes no folders on the way.
    const QString dir = imageDirPath();
    const QFileInfo info(dir);
    // m_madeWordDir is set only when this call created the folder, so discardWordExport never
    // removes one that was already there.
    if (!info.exists() && QDir(info.absolutePath()).mkdir(info.fileName()))
        m_madeWordDir = true;
    return dir;
}

QStringList MakeBarcodeWidget::linkedWordPictures(const QString &documentPath) const
{
    // Only a regular file is read: a pipe or a device at the path would never end the read. A
    // file far larger than any sheet is no export of ours, and its links are left alone.
    constexpr qint64 kMaxDocument = qint64(64) << 20;
    // 64 << 20 is 64 MiB.
    const QFileInfo document(documentPath);
    if (!document.isFile() || document.size() > kMaxDocument)
        return {};
    QFile file(documentPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(file.readAll());
    const QFileInfo folderInfo(document.absolutePath() + QLatin1Char('/') + document.completeBaseName()
                               + QStringLiteral("_files"));
    const QString folder = QDir::cleanPath(folderInfo.absoluteFilePath());
    // Links as the document's reader resolves them: against the document's own folder.
    const QUrl base = QUrl::fromLocalFile(document.absolutePath() + QLatin1Char('/'));
    // Only quoted src values are found, in double or single quotes; unquoted ones are not matched.
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList pictures;
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Group 1 is null when the single-quote alternative matched.
        QString src = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
        // &amp; is decoded last so "&amp;lt;" becomes "&lt;" and not "<".
        src.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        // Absolute file URLs pass through unchanged; non-file links such as http are skipped
        // below.
        const QUrl link = base.resolved(QUrl(src));
        if (!link.isLocalFile())
            continue;
        const QFileInfo picture(QDir::cleanPath(link.toLocalFile()));
        // Only a picture an export names, in this document's own picture folder.
        if (picture.absolutePath() == folder && imageFileName().match(picture.fileName()).hasMatch()
            && !pictures.contains(picture.absoluteFilePath()))
            pictures << picture.absoluteFilePath();
    }
    return pictures;
}

void MakeBarcodeWidget::discardWordExport()
{
    // Only files recorded by the current export are removed.
    for (const QString &picture : qAsConst(m_newWordPictures))
        QFile::remove(picture);
    m_newWordPictures.clear();
    // A folder this export made goes again; one that was there before stays, empty or not.
    if (m_madeWordDir)
        QDir().rmdir(imageDirPath());
    m_madeWordDir = false;
}

void MakeBarcodeWidget::completeWordExport(const QStringList &earlierPictures)
{
    const QString dir = imageDirPath();
    const QFileInfo folder(dir);
    // A linked folder is not cleaned: what it points at may be another document's.
    if (folder.isDir() && !folder.isSymLink()) {
        // An earlier picture that the new export also names is kept.
        for (const QString &picture : earlierPictures) {
            if (!m_newWordPictures.contains(picture))
                QFile::remove(picture);
        }
    }
    m_newWordPictures.clear();
    m_madeWordDir = false;
    // rmdir fails on a non-empty folder, so a folder still holding pictures stays.
    QDir().rmdir(dir); // only when empty
}

bool MakeBarcodeWidget::exportToDocument(QTextDocument *doc, const QString &documentPath, QString *reason)
{
    // Set first so imageDirPath and wordImageDir follow this document.
    m_wordFile = documentPath;
    m_newWordPictures.clear();
    m_madeWordDir = false;
    // Nothing of an earlier export is touched here: the new pictures get names of their own,
    // and the earlier ones go only once the new document is in place (completeWordExport).
    const QString dir = wordImageDir();
    // The document links its images by relative URL: the folder's name (the document's own name)
    // is percent-encoded, so '#', '%', '?', spaces and non-ASCII letters still name the folder.
    const QString relativeDir = QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(dir).fileName()));

    QTextCursor cursor(doc);
    // Header lines are bold (weight 75), left-aligned with a textGap margin, followed by one blank
    // line.
    cursor.movePosition(QTextCursor::Start);
    QTextCharFormat chars;
    chars.setFont(font());
    chars.setForeground(QBrush(Qt::black, Qt::SolidPattern));
    chars.setFontWeight(75);
    cursor.mergeCharFormat(chars);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    left.setLeftMargin(textGap);
    cursor.mergeBlockFormat(left);
    for (const QString &line : {headerTitle, headerProduct, headerDate, headerComments})
        cursor.insertText(line + QLatin1Char('\n'), chars);
    cursor.insertText(QStringLiteral("\n"), chars);

    // Codes and their captions are centred.
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    centred.setLeftMargin(textGap);
    cursor.mergeBlockFormat(centred);

    bool allSaved = true;
    for (const SheetCode &code : qAsConst(codes)) {
        // Every code is fitted to a fixedScaleX-wide box, while the height follows the framing or
        // sheet scale.
        const int boxW = fixedScaleX * baseWidth;
        const int boxH = code.unitHeight * (isFraming(code) ? fixedScaleY : scaleY);
        // One bit per pixel keeps black-and-white symbol modules exact in the PNG.
        const QImage image = code.image.toImage().convertToFormat(QImage::Format_Mono);
        // The symbol is kept module for module (lossless); only its display size is fitted.
        const QSize shown = image.isNull() ? QSize(boxW, boxH) : image.size().scaled(boxW, boxH, Qt::KeepAspectRatio);
        const QString fileName =
            QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')) + QStringLiteral("_0.png");
        const QString filePath = QFileInfo(dir + QLatin1Char('/') + fileName).absoluteFilePath();
        // Written whole or not at all (a picture whose last buffered bytes did not reach the disk
        // counts as not written), never over a file that is there; after a failure no more.
        if (allSaved) {
            // After the first failure no further file is written, but the loop still fills the
            // document.
            allSaved = !image.isNull() && !QFileInfo::exists(filePath)
                       && saveImageWhole(image, filePath, "PNG", -1, reason);
            if (allSaved)
                m_newWordPictures << filePath;
        }
        const QString name = relativeDir + QLatin1Char('/') + fileName;
        // The resource is registered under the same relative name the image format uses, so the
        // document shows the image from memory whether or not the file was written.
        doc->addResource(QTextDocument::ImageResource, QUrl(name), image);

        // The caption goes above or below the image by textOnTop.
        if (showText && textOnTop)
            cursor.insertText(code.caption + QLatin1Char('\n'), chars);
        QTextImageFormat picture;
        picture.setName(name);
        picture.setWidth(shown.width());
        picture.setHeight(shown.height());
        cursor.insertImage(picture);
        if (showText && !textOnTop)
            cursor.insertText(QLatin1Char('\n') + code.caption, chars);
        cursor.insertText(QStringLiteral("\n\n"), chars);
    }
    // A reason is supplied only if none was set; files written so far, and a folder this export
    // made, are removed, while the document keeps its content.
    if (!allSaved) {
        if (reason && reason->isEmpty())
            *reason = QStringLiteral("a symbol picture could not be made in %1").arg(dir);
        discardWordExport();
    }
    return allSaved;
}
