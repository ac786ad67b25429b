#include "scannerview/BCodeImageWall.h"

#include "base/DiskHousekeeper.h"
#include "base/SqliteDbManager.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "scannerview/BarcodeInfo.h"
#include "scannerview/ImageHelpers.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {
const int WallCapacity = 20;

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
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The thumbnail of a picture: scaled smoothly to fit 200 x 200. A large picture is first
// averaged over square blocks down to about twice that size, so the smooth scaling works on a
// small picture: the same area average, at a fraction of the cost per frame.
QImage wallThumbnail(const QImage &picture)
{
    // The thumbnail's scale is 200 / the longer side: blocks of k leave at least twice the thumbnail.
    const int k = qMax(picture.width(), picture.height()) / 400;
    if (k < 2)
        return picture.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int w = picture.width() / k, h = picture.height() / k;
    const int area = k * k;
    // The size the whole picture would get, whatever the blocks left over at the edges.
    const QSize target = picture.size().scaled(200, 200, Qt::KeepAspectRatio);
    const bool greyBytes = picture.format() == QImage::Format_Grayscale8;
    if (greyBytes || (picture.format() == QImage::Format_Indexed8 && picture.isGrayscale())) {
        int grey[256] = {};
        if (greyBytes) {
            for (int i = 0; i < 256; ++i)
                grey[i] = i;
        } else {
            const QVector<QRgb> table = picture.colorTable();
            for (int i = 0; i < table.size() && i < 256; ++i)
                grey[i] = qGray(table.at(i));
        }
        QImage reduced(w, h, QImage::Format_Grayscale8);
        std::vector<int> sums(size_t(w), 0);
        for (int y = 0; y < h; ++y) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int dy = 0; dy < k; ++dy) {
                const uchar *line = picture.constScanLine(y * k + dy);
                for (int x = 0; x < w; ++x)
                    for (int dx = 0; dx < k; ++dx)
                        sums[size_t(x)] += grey[line[x * k + dx]];
            }
            uchar *out = reduced.scanLine(y);
            for (int x = 0; x < w; ++x)
                out[x] = uchar(sums[size_t(x)] / area);
        }
        return reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QImage reduced(w, h, QImage::Format_ARGB32);
    std::vector<int> sums(size_t(w) * 4, 0);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < k; ++dy) {
            const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y * k + dy));
            for (int x = 0; x < w; ++x) {
                int *s = &sums[size_t(x) * 4];
                for (int dx = 0; dx < k; ++dx) {
                    const QRgb p = line[x * k + dx];
                    s[0] += qRed(p);
                    s[1] += qGreen(p);
                    s[2] += qBlue(p);
                    s[3] += qAlpha(p);
                }
            }
        }
        QRgb *out = reinterpret_cast<QRgb *>(reduced.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int *s = &sums[size_t(x) * 4];
            out[x] = qRgba(s[0] / area, s[1] / area, s[2] / area, s[3] / area);
        }
    }
    return reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

ImageFreeSpaceCall &imageFreeSpaceCall()
{
    static ImageFreeSpaceCall call = availableDiskBytes;
    return call;
}

WallImageData::WallImageData() = default;
WallImageData::~WallImageData() = default;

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
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QSize size = m_data->thumbnail.size().scaled(box.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(box.center());
    painter.drawPixmap(target, m_data->thumbnail);
    if (m_data->marks) {
        painter.setPen(QPen(Qt::green, 2));
        m_data->marks->paintOnThumbnail(&painter, target, m_data->width, m_data->height);
    }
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

bool BCodeImageWall::addImage(QString format, QByteArray image, QByteArray ext, QByteArray raw, const QImage &decoded)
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
    for (int i = 0; i < m_lsWallDatas.size() && i < m_items.size(); ++i) {
        m_items[i]->setEntry(m_lsWallDatas[i]->seq, m_lsWallDatas[i]);
        if (m_items[i]->isHidden())
            m_items[i]->show();
    }
    m_items.first()->setChecked(true);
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
    if (bmp && entry.format == QLatin1String("0") && deviceFormat == 0) {
        // Bare grey pixels get a header; a converted frame already is a whole BMP.
        QByteArray bytes;
        if (!appendGray8BmpHeader(entry.width, entry.height, entry.image.size(), &bytes, 8))
            bytes.clear();
        return writeWholeFile(path, bytes + entry.image);
    }
    if (bmp && entry.format == QLatin1String("1"))
        return writeWholeFile(path, entry.image);
    QImage picture = QImage::fromData(entry.image);
    if (picture.isNull() || path.isEmpty())
        return false;
    if (bmp && entry.format == QLatin1String("0"))
        return picture.save(path, "BMP");
    if (deviceFormat == 0)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const QByteArray format = extension.toUpper().toLatin1();
    if (format.isEmpty())
        return false;
    // Only JPEG has a quality; the other encoders take -1 as their own default.
    const bool jpeg = format == "JPG" || format == "JPEG";
    return picture.save(path, format.constData(), jpeg ? quality : -1);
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
    entry.raw = checked->raw;
    entry.width = checked->width;
    entry.height = checked->height;
    // File names are case-sensitive here: each filter lists both spellings.
    QStringList filters{tr("BMP (*.BMP *.bmp)"), tr("JPG (*.JPG *.jpg)"), tr("TIF (*.TIF *.tif)"), tr("PNG (*.PNG *.png)")};
    if (entry.format == QLatin1String("0"))
        filters << tr("raw (*.raw *.RAW)");
    const QString proposed =
        QStringLiteral("Image_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss_zzz"));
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
    ToastLabel::showToast(parentWidget(),
                          translateText(written ? QStringLiteral("#IDS_SaveImage_Success") : QStringLiteral("#IDS_SaveImage_Failed")),
                          3000, 12);
}

bool BCodeImageWall::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *item = qobject_cast<BCodeWallItem *>(watched);
        if (item && item->data()) {
            const WallImageData *data = item->data();
            emit imageClicked(data->image, data->ext, data->filePath);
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
