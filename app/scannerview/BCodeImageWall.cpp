#include "scannerview/BCodeImageWall.h"

#include "base/DiskHousekeeper.h"
#include "base/SqliteDbManager.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "scannerview/BarcodeInfo.h"
#include "scannerview/ImageHelpers.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include "ZDFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const int WallCapacity = 20;
// Room around a composed thumbnail for the outlines' pen (2 wide, antialiased) at its edges.
const int WallOutlineMargin = 3;

// The text after the last '.' of the file name (not of a folder above it).
QString fileExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// All of `bytes` or nothing: a failed write leaves no partial file behind.
bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    return !path.isEmpty() && ZDFile::replaceWholeFile(path, bytes);
}

// The weights by which source lines [0, from) make up each of `to` output lines when a line of
// `from` is averaged down to `to` (to <= from): output line o covers [o * from, (o + 1) * from)
// and source line s covers [s * to, (s + 1) * to), so each output's weights add up to `from`.
// One run of source lines per output line, each line in at most two runs.
struct AreaSpan
{
    int first = 0;
    QVector<int> weights;
};

QVector<AreaSpan> areaSpans(int from, int to)
{
    QVector<AreaSpan> spans(to);
    for (int o = 0; o < to; ++o) {
        const qint64 begin = qint64(o) * from, end = begin + from;
        AreaSpan &span = spans[o];
        span.first = int(begin / to);
        for (qint64 s = span.first; s < from && s * to < end; ++s)
            span.weights.append(int(qMin(end, (s + 1) * to) - qMax(begin, s * to)));
    }
    return spans;
}

// acc[x] += weight x values[x] over a line, in runs of 16 through local copies: the compiler
// turns those into vector code (it does not for an open-ended loop, nor over bytes that could
// alias the sums).
template<typename Acc, typename Value>
void addWeighted(Acc *acc, const Value *values, Acc weight, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        Value in[16];
        Acc run[16];
        memcpy(in, values + x, sizeof in);
        memcpy(run, acc + x, sizeof run);
        for (int j = 0; j < 16; ++j)
            run[j] = Acc(run[j] + weight * in[j]);
        memcpy(acc + x, run, sizeof run);
    }
    for (; x < width; ++x)
        acc[x] = Acc(acc[x] + weight * values[x]);
}

// The channels of a picture averaged over the area of each target pixel: the look of a smooth
// scaling, which for shrinking is this area average. `linesOf(y, lines)` sets each channel's
// `width` bytes of line y; `put(x, y, channel, value)` takes each result.
template<int Channels, typename LinesOf, typename Put>
void areaAverage(int width, int height, const QSize &target, LinesOf linesOf, Put put)
{
    const int tw = target.width(), th = target.height();
    const QVector<AreaSpan> columns = areaSpans(width, tw);
    const QVector<AreaSpan> rows = areaSpans(height, th);
    // A source line wholly inside an output line has the full weight (`th` across, `tw` along):
    // those lines are added plainly in 16 bits (flushed every 256 lines) and multiplied once,
    // only the one or two lines at the edges of each output line are weighted. Sums of at
    // most 255 x height: 32 bits for the heights wallThumbnail lets through.
    const size_t w = static_cast<size_t>(width);
    std::vector<quint32> sums(w * Channels);
    std::vector<quint16> plain(w * Channels);
    std::vector<quint64> running(w + 1);
    const double perArea = 1.0 / (double(width) * double(height));
    const auto flushPlain = [&] {
        addWeighted(sums.data(), plain.data(), quint32(th), int(w * Channels));
        std::fill(plain.begin(), plain.end(), quint16(0));
    };
    const uchar *lines[Channels];
    for (int oy = 0; oy < th; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const AreaSpan &rowSpan = rows.at(oy);
        int plainLines = 0;
        for (int i = 0; i < rowSpan.weights.size(); ++i) {
            linesOf(rowSpan.first + i, lines);
            const int weight = rowSpan.weights.at(i);
            for (int c = 0; c < Channels; ++c) {
                if (weight == th)
                    addWeighted(plain.data() + w * c, lines[c], quint16(1), width);
                else
                    addWeighted(sums.data() + w * c, lines[c], quint32(weight), width);
            }
            if (weight == th && ++plainLines == 256) {
                flushPlain();
                plainLines = 0;
            }
        }
        if (plainLines > 0)
            flushPlain();
        for (int c = 0; c < Channels; ++c) {
            // Along the line: the line's running totals, so each output pixel takes its whole
            // columns as one difference and weighs only its two edge columns.
            const quint32 *sum = sums.data() + w * c;
            running[0] = 0;
            for (size_t x = 0; x < w; ++x)
                running[x + 1] = running[x] + sum[x];
            for (int ox = 0; ox < tw; ++ox) {
                const AreaSpan &column = columns.at(ox);
                const int n = column.weights.size();
                const size_t first = size_t(column.first), last = first + size_t(n) - 1;
                quint64 total = quint64(column.weights.first()) * sum[first];
                if (n > 1)
                    total += quint64(column.weights.last()) * sum[last];
                if (n > 2)
                    total += quint64(tw) * (running[last] - running[first + 1]);
                // A multiplication: a 64-bit division per pixel cost more than all the sums.
                put(ox, oy, c, qBound(0, int(double(total) * perArea + 0.5), 255));
            }
        }
    }
}

// The thumbnail of a picture: scaled smoothly to fit 200 x 200, as an area average. A grey
// picture is averaged on its bytes: converting the megabyte of a live frame to 32 bits first
// cost most of a wall entry. A colour picture is averaged channel by channel.
QImage wallThumbnail(const QImage &picture)
{
    const QSize target = picture.size().scaled(200, 200, Qt::KeepAspectRatio);
    // Enlarging, or a picture too tall for the 32-bit sums: the image library's smooth scaling.
    if (target.isEmpty() || target.width() > picture.width() || target.height() > picture.height()
        || picture.height() > (1 << 24))
        return picture.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int width = picture.width(), height = picture.height();
    const size_t w = static_cast<size_t>(width);
    const bool greyBytes = picture.format() == QImage::Format_Grayscale8;
    if (greyBytes || (picture.format() == QImage::Format_Indexed8 && picture.allGray())) {
        // 32 bits, as the screen's pixmaps are: the pixmap takes the picture without converting it.
        QImage thumb(target, QImage::Format_RGB32);
        if (thumb.isNull())
            return thumb;
        uchar grey[256] = {};
        const QVector<QRgb> table = picture.colorTable();
        for (int i = 0; i < table.size() && i < 256; ++i)
            grey[i] = uchar(qGray(table.at(i)));
        std::vector<uchar> mapped(greyBytes ? 0 : w);
        const auto linesOf = [&](int y, const uchar **lines) {
            const uchar *line = picture.constScanLine(y);
            if (!greyBytes) {
                for (size_t x = 0; x < w; ++x)
                    mapped[x] = grey[line[x]];
                line = mapped.data();
            }
            lines[0] = line;
        };
        areaAverage<1>(width, height, target, linesOf, [&](int x, int y, int, int v) {
            reinterpret_cast<QRgb *>(thumb.scanLine(y))[x] = qRgb(v, v, v);
        });
        return thumb;
    }
    const bool alpha = picture.hasAlphaChannel();
    const QImage source = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage thumb(target, source.format());
    if (source.isNull() || thumb.isNull())
        return QImage();
    thumb.fill(alpha ? 0u : 0xff000000u);
    // The channels' bytes of a line, blue, green, red (and alpha) after each other.
    const int channels = alpha ? 4 : 3;
    std::vector<uchar> split(w * 4);
    const auto linesOf = [&](int y, const uchar **lines) {
        const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uchar *b = split.data(), *g = b + w, *r = g + w, *a = r + w;
        for (size_t x = 0; x < w; ++x) {
            const QRgb p = line[x];
            b[x] = uchar(p);
            g[x] = uchar(p >> 8);
            r[x] = uchar(p >> 16);
            a[x] = uchar(p >> 24);
        }
        for (int c = 0; c < channels; ++c)
            lines[c] = split.data() + w * size_t(c);
    };
    const auto put = [&](int x, int y, int channel, int v) {
        reinterpret_cast<QRgb *>(thumb.scanLine(y))[x] |= QRgb(v) << (8 * channel);
    };
    if (alpha)
        areaAverage<4>(width, height, target, linesOf, put);
    else
        areaAverage<3>(width, height, target, linesOf, put);
    return thumb;
}
} // namespace

ImageFreeSpaceCall &imageFreeSpaceCall()
{
    static ImageFreeSpaceCall call = availableDiskBytes;
    return call;
}

WallImageData::WallImageData() = default;
WallImageData::~WallImageData() = default;

QByteArray WallImageData::encodedImage() const
{
    return greyFrame && image.isEmpty() ? grayFrameToBmp(raw, width, height) : image;
}

BCodeWallItem::BCodeWallItem(QWidget *parent)
    : QPushButton(parent)
{
}

void BCodeWallItem::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!m_data)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QFont font = painter.font();
    font.setPointSize(10);
    font.setWeight(75);
    painter.setFont(font);
    painter.setPen(Qt::white);
    QRect numberBox = rect();
    numberBox.setBottom(numberBox.bottom() - 5);
    numberBox.setTop(numberBox.bottom() - painter.fontMetrics().height() - 4);
    painter.drawText(numberBox, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("%1").arg(m_seq, 2, 10, QLatin1Char('0')));
    if (m_data->thumbnail.isNull())
        return;
    QRect box = rect().adjusted(10, 10, -10, 0);
    box.setBottom(numberBox.top());
    if (box.isEmpty())
        return;
    QSize size = m_data->thumbnail.size().scaled(box.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(box.center());
    // Every new picture moves each entry down one item: the thumbnail with its code outlines is
    // drawn once per entry and size, on a clear margin that takes the outlines' edges, and then
    // only placed (the same pixels: moved by whole pixels, drawn over the same background).
    if (m_data->composedSize != size || m_data->composed.isNull()) {
        const int margin = WallOutlineMargin;
        QPixmap composed(size + QSize(2 * margin, 2 * margin));
        composed.fill(Qt::transparent);
        QPainter layer(&composed);
        layer.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        const QRect placed(QPoint(margin, margin), size);
        layer.drawPixmap(placed, m_data->thumbnail);
        if (m_data->marks) {
            layer.setPen(QPen(Qt::green, 2));
            m_data->marks->paintOnThumbnail(&layer, placed, m_data->width, m_data->height);
        }
        layer.end();
        m_data->composed = composed;
        m_data->composedSize = size;
    }
    painter.drawPixmap(target.topLeft() - QPoint(WallOutlineMargin, WallOutlineMargin), m_data->composed);
}

BCodeImageWall::BCodeImageWall(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFrameShadow(QFrame::Plain);
    m_scroll->setAlignment(Qt::AlignLeft);
    layout->addWidget(m_scroll);
    setStyleSheet(QStringLiteral(
        "QScrollBar:vertical {background:transparent; width:6px; margin: 0px 0px 2px 0px;}QScrollBar::handle:vertical "
        "{background: rgb(195, 195, 195); min-height: 20px; border-radius: 3px;}QScrollBar::handle:vertical:hover "
        "{background:rgba(0,0,0,30%);}QScrollBar::add-line:vertical {height: 0px; subcontrol-position: bottom; "
        "subcontrol-origin: margin;}QScrollBar::sub-line:vertical {height: 0px; subcontrol-position: top; "
        "subcontrol-origin: margin;}"));
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("imageWallWidget"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_scroll->setWidget(m_column);
    const QString style = QStringLiteral(
        "QPushButton{border-radius:0px;                        border:1px solid #FFFFFF;                        "
        "background-color:rgba(0, 0, 0, 230);}"
        "QPushButton:hover{                        background:qlineargradient(spread:pad,x1:0,y1:0,x2:0,y2:1,stop:0 "
        "#646464,stop:1 #525252);                       }"
        "QPushButton:checked{                        background-color:rgb(12, 52, 132);}");
    for (int n = WallCapacity; n >= 1; --n) {
        auto *item = new BCodeWallItem(m_column);
        item->setContentsMargins(10, 10, 10, 10);
        item->setStyleSheet(style);
        item->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        item->setCheckable(true);
        item->setAutoExclusive(true);
        item->installEventFilter(this);
        item->setObjectName(QString::number(n));
        if (n <= 16)
            item->hide();
        m_columnLayout->addWidget(item);
        m_items << item;
    }
}

BCodeImageWall::~BCodeImageWall()
{
    for (BCodeWallItem *item : qAsConst(m_items))
        item->setEntry(-1, nullptr);
    qDeleteAll(m_lsWallDatas);
}

WallImageData *BCodeImageWall::newEntry()
{
    int seq = m_lsWallDatas.size() + 1;
    if (m_lsWallDatas.size() >= WallCapacity) {
        const int newest = m_lsWallDatas.first()->seq;
        seq = newest >= WallCapacity ? 1 : newest + 1;
        WallImageData *oldest = m_lsWallDatas.takeLast();
        for (BCodeWallItem *item : qAsConst(m_items))
            if (item->data() == oldest)
                item->setEntry(-1, nullptr);
        delete oldest;
    }
    auto *entry = new WallImageData;
    entry->seq = seq;
    return entry;
}

void BCodeImageWall::showEntries()
{
    for (int i = 0; i < m_lsWallDatas.size() && i < m_items.size(); ++i) {
        m_items[i]->setEntry(m_lsWallDatas[i]->seq, m_lsWallDatas[i]);
        if (m_items[i]->isHidden())
            m_items[i]->show();
    }
    m_items.first()->setChecked(true);
}

bool BCodeImageWall::addImage(QString format, QByteArray image, QByteArray ext, QByteArray raw, const QImage &decoded)
{
    WallImageData *entry = newEntry();
    entry->format = format;
    entry->image = image;
    entry->ext = ext;
    entry->raw = raw;
    const QImage picture = decoded.isNull() ? QImage::fromData(image) : decoded;
    entry->width = picture.width();
    entry->height = picture.height();
    if (!picture.isNull())
        entry->thumbnail = QPixmap::fromImage(wallThumbnail(picture));
    if (!ext.isEmpty()) {
        entry->marks = std::make_unique<BarcodeInfoParser>();
        entry->marks->clearFieldFlags();
        entry->marks->parse(ext);
    }
    m_lsWallDatas.prepend(entry);
    showEntries();
    return true;
}

bool BCodeImageWall::addGreyFrame(QByteArray ext, QByteArray raw, int width, int height, const QImage &decoded)
{
    if (width <= 0 || height <= 0 || qint64(raw.size()) != qint64(width) * height)
        return false;
    WallImageData *entry = newEntry();
    entry->format = QStringLiteral("0");
    entry->greyFrame = true;
    entry->ext = ext;
    entry->raw = raw;
    entry->width = width;
    entry->height = height;
    if (!decoded.isNull())
        entry->thumbnail = QPixmap::fromImage(wallThumbnail(decoded));
    if (!ext.isEmpty()) {
        entry->marks = std::make_unique<BarcodeInfoParser>();
        entry->marks->clearFieldFlags();
        entry->marks->parse(ext);
    }
    m_lsWallDatas.prepend(entry);
    showEntries();
    return true;
}

void BCodeImageWall::clear()
{
    for (BCodeWallItem *item : qAsConst(m_items))
        item->setEntry(-1, nullptr);
    qDeleteAll(m_lsWallDatas);
    m_lsWallDatas.clear();
}

void BCodeImageWall::setLatestFilePath(QString path)
{
    qDebug() << "m_lsWallDatas.size=" << m_lsWallDatas.size();
    if (!m_lsWallDatas.isEmpty())
        m_lsWallDatas.first()->filePath = path.toUtf8();
}

WallImageData *BCodeImageWall::checkedData() const
{
    // An item emptied by clear() may still be checked: that is no selection.
    for (BCodeWallItem *item : m_items)
        if (item->isChecked())
            return item->data();
    return nullptr;
}

bool BCodeImageWall::writeEntry(const WallImageData &entry, const QString &path, int quality, int deviceFormat)
{
    const QString extension = fileExtension(path);
    const bool bmp = extension.compare(QLatin1String("BMP"), Qt::CaseInsensitive) == 0;
    const QByteArray image = entry.encodedImage();
    if (bmp && entry.format == QLatin1String("0") && deviceFormat == 0) {
        // Bare grey pixels get a header; a converted frame already is a whole BMP.
        QByteArray bytes;
        if (!appendGray8BmpHeader(entry.width, entry.height, image.size(), &bytes, 8))
            bytes.clear();
        return writeWholeFile(path, bytes + image);
    }
    if (bmp && entry.format == QLatin1String("1"))
        return writeWholeFile(path, image);
    QImage picture = QImage::fromData(image);
    if (picture.isNull() || path.isEmpty())
        return false;
    if (bmp && entry.format == QLatin1String("0"))
        return saveImageWhole(picture, path, "BMP");
    if (deviceFormat == 0)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const QByteArray format = extension.toUpper().toLatin1();
    if (format.isEmpty())
        return false;
    // Only JPEG has a quality; the other encoders take -1 as their own default.
    const bool jpeg = format == "JPG" || format == "JPEG";
    return saveImageWhole(picture, path, format.constData(), jpeg ? quality : -1);
}

bool BCodeImageWall::saveCheckedImage(QString path, int quality, int deviceFormat)
{
    ZDSettings *settings = ZDSettings::instance();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    const qint64 free = folder.isEmpty() ? 0 : imageFreeSpaceCall()(folder);
    if (free < settings->localSettingInt(QStringLiteral("miniFreeReservedSpace"))
        && (settings->localSettingInt(QStringLiteral("imageStrategy")) == 0
            || qApp->property("noSpaceAnddontSaveImage").toBool()))
        return false;
    const WallImageData *entry = checkedData();
    if (!entry)
        return false;
    const bool written = writeEntry(*entry, path, quality, deviceFormat);
    // The housekeeping keeps the newest rows and deletes the files of the others: a row for a
    // file that was never written would cost a real image.
    if (written)
        SqliteDbManager::instance()->insertImageFile(path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
    return written;
}

void BCodeImageWall::saveCheckedImageAs(int deviceFormat)
{
    const WallImageData *checked = checkedData();
    if (!checked)
        return;
    // New pictures may push the entry out while the dialog is open: keep what is to be written.
    WallImageData entry;
    entry.format = checked->format;
    entry.image = checked->image;
    entry.greyFrame = checked->greyFrame;
    entry.raw = checked->raw;
    entry.width = checked->width;
    entry.height = checked->height;
    // File names are case-sensitive here: each filter lists both spellings.
    QStringList filters{tr("BMP (*.BMP *.bmp)"), tr("JPG (*.JPG *.jpg)"), tr("TIF (*.TIF *.tif)"), tr("PNG (*.PNG *.png)")};
    if (entry.format == QLatin1String("0"))
        filters << tr("raw (*.raw *.RAW)");
    const QString proposed =
        QStringLiteral("Image_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss_zzz"));
    // The wall itself may go while the dialog is open (its frame closed): the picture is still
    // written from the copy, only the toast over the wall is left out.
    const QPointer<BCodeImageWall> self(this);
    const QStringList chosen = showFileDialog(QStringLiteral("savefile"), translateText(QStringLiteral("#IDS_SaveImage")),
                                              filters.join(QLatin1String(";;")), QString(), nullptr, proposed);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    const QString path = chosen.first();
    bool written = false;
    if (fileExtension(path).compare(QLatin1String("RAW"), Qt::CaseInsensitive) == 0)
        written = !entry.raw.isEmpty() && writeWholeFile(path, entry.raw);
    else
        written = writeEntry(entry, path, 100, deviceFormat);
    if (!self)
        return;
    if (written)
        ToastLabel::showToast(parentWidget(), translateText(QStringLiteral("#IDS_SaveImage_Success")), 3000, 12);
    else
        reportFileNotWritten(parentWidget(), QStringLiteral("#IDS_SaveImage_Failed"), path, QString());
}

bool BCodeImageWall::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *item = qobject_cast<BCodeWallItem *>(watched);
        if (item && item->data()) {
            const WallImageData *data = item->data();
            emit imageClicked(data->encodedImage(), data->ext, data->filePath);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BCodeImageWall::resizeEvent(QResizeEvent *event)
{
    const QSize size = event->size();
    for (BCodeWallItem *item : qAsConst(m_items)) {
        item->setFixedHeight(size.height() / 4);
        item->setIconSize(QSize(size.width() - 6, size.width() - 6));
    }
    QWidget::resizeEvent(event);
}
