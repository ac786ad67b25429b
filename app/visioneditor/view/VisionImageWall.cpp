/*
 * Keeps the four latest image records, newest first, plus one benchmark record, and shows them in
 * four checkable slot buttons stacked top to bottom. The wall owns every record. Each slot only
 * points at one, and updateItems resets all those pointers and labels after each change. Left
 * presses on a slot, seen by the event filter, emit imageClicked with that record's bytes, or
 * empty bytes for an empty slot. saveCheckedImage writes the checked slot's bytes through a save
 * dialog.
 */
#include "visioneditor/view/VisionImageWall.h"

#include "base/ZDI18nUtil.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ModalGuard.h"
#include "widgets/ToastLabel.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Thumbnails fit in a 200 by 200 box with their aspect ratio kept: a 1600x1200 picture becomes
// 200x150.
const int kThumbSide = 200;
}

void VisionWallImage::reset()
{
    imgType.clear();
    imgData.clear();
    extData.clear();
    rawData.clear();
    thumbnail = QPixmap();
    st = -1;
    width = 0;
    height = 0;
    // st returns to -1, so callers that reuse a record, such as setBenchMarkImage, must set it
    // again.
    time = QDateTime::currentDateTime();
}

// ---------------------------------------------------------------------------------------------
// VisionWallItem

VisionWallItem::VisionWallItem(QWidget *parent)
    : QPushButton(parent)
{
}

VisionWallItem::~VisionWallItem() = default;

QString VisionWallItem::labelText() const
{
    if (!image)
        return QString();
    if (number > 0)
        return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    if (image->st == 999)
        return translateText(QStringLiteral("#IDS_Image_BenchMarkMap"));
    return QString();
}

void VisionWallItem::paintEvent(QPaintEvent *event)
{
    // The base class paints the button's background and checked state first, and the label,
    // thumbnail and marks go on top.
    QPushButton::paintEvent(event);
    if (!image)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(75);
    painter.setFont(font);
    painter.setPen(Qt::white);

    QRect textRect = rect();
    textRect.setBottom(textRect.bottom() - 5);
    // The text band ends 5 px above the bottom and is one font height plus 4 px tall.
    textRect.setTop(textRect.bottom() - painter.fontMetrics().height() - 4);
    // A benchmark slot is labelled red while it has no thumbnail and green once one exists. The
    // frame drawn below uses the same pen.
    if (number <= 0 && image->st == 999)
        painter.setPen(image->thumbnail.isNull() ? Qt::red : Qt::green);
    const QString text = labelText();
    if (!text.isEmpty())
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignBottom, text);

    if (!image->thumbnail.isNull()) {
        // The thumbnail is stretched into the area inset 10 px from the edges and ending at the
        // top of the text band.
        const QRect target(QPoint(rect().left() + 10, rect().top() + 10),
                           QPoint(rect().right() - 10, textRect.top()));
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, image->thumbnail);
    }
    if (image->st == 999) {
        QPen pen = painter.pen();
        pen.setWidth(2);
        painter.setPen(pen);
        painter.drawRect(QRect(rect().topLeft() + QPoint(3, 3), rect().bottomRight() - QPoint(3, 3)));
    } else if (image->st != -1) {
        // Any record with st other than -1 and 999 gets the run-state icon, with st == 2 as its
        // flag.
        drawRunStateIcon(&painter, rect().topLeft() + QPoint(1, 1), image->st == 2, QSize(30, 30));
    }
}

// ---------------------------------------------------------------------------------------------
// VisionImageWall

VisionImageWall::VisionImageWall(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFrameShadow(QFrame::Plain);
    m_scrollArea->setAlignment(Qt::AlignLeft);
    layout->addWidget(m_scrollArea);
    setStyleSheet(QStringLiteral(
        "QScrollBar:vertical {background:transparent; width:6px; margin: 0px 0px 2px 0px;}"
        "QScrollBar::handle:vertical {background: rgb(195, 195, 195); min-height: 20px; border-radius: 3px;}"
        "QScrollBar::handle:vertical:hover {background:rgba(0,0,0,30%);}"
        "QScrollBar::add-line:vertical {height: 0px; subcontrol-position: bottom; subcontrol-origin: margin;}"
        "QScrollBar::sub-line:vertical {height: 0px; subcontrol-position: top; subcontrol-origin: margin;}"));
    // The scroll area takes ownership of the content widget through setWidget.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("imageWallWidget"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_scrollArea->setWidget(m_content);

    const QString style = QStringLiteral(
        "QPushButton{border-radius:0px;                        border:1px solid #FFFFFF;                        "
        "background-color:rgba(0, 0, 0, 230);}"
        "QPushButton:hover{                        background:qlineargradient(spread:pad,x1:0,y1:0,x2:0,y2:1,stop:0 "
        "#646464,stop:1 #525252);                       }"
        "QPushButton:checked{                        background-color:rgb(12, 52, 132);}");
    // Slots are named "4" down to "1" from the top, and index 0 of m_items is the top slot.
    for (const char *name : {"4", "3", "2", "1"}) {
        auto *item = new VisionWallItem(m_content);
        item->setObjectName(QString::fromLatin1(name));
        item->setContentsMargins(10, 10, 10, 10);
        item->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        item->setCheckable(true);
        // Auto-exclusive slots share a parent, so checking one unchecks the others.
        item->setAutoExclusive(true);
        item->installEventFilter(this);
        item->setStyleSheet(style);
        m_contentLayout->addWidget(item);
        m_items << item;
    }
    // The benchmark record lives for the wall's whole life, so the top slot can point at it at any
    // time.
    m_benchMarkImage = new VisionWallImage;
    m_benchMarkImage->imgType = QStringLiteral("1");
    m_benchMarkImage->st = 999;
}

VisionImageWall::~VisionImageWall()
{
    // Records are owned here. The slot buttons are child widgets that Qt deletes.
    qDeleteAll(m_images);
    delete m_benchMarkImage;
}

bool VisionImageWall::makeThumbnail(const QByteArray &bytes, VisionWallImage *record)
{
    // The record is cleared first, so any failure leaves it with no thumbnail and a 0x0 size.
    record->thumbnail = QPixmap();
    record->width = 0;
    record->height = 0;
    if (bytes.isEmpty())
        return false;
    // The header's size first: a tiny file may declare a picture that takes seconds and
    // gigabytes to decode.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    // The product is taken in 64 bits so it cannot overflow: 10000x8000 = 80M pixels exceeds the
    // 64M limit and is refused. If the reader cannot tell the size, the full decode below decides.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxThumbnailPixels) {
        qWarning() << "VisionImageWall...picture too large for a thumbnail:" << declared;
        return false;
    }
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes) || pixmap.isNull())
        return false;
    record->width = pixmap.width();
    record->height = pixmap.height();
    record->thumbnail = pixmap.scaled(kThumbSide, kThumbSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return true;
}

void VisionImageWall::addImage(const QString &imgType, const QByteArray &imgData, const QByteArray &extData, int st,
                               const QByteArray &rawData, const QPixmap &decoded)
{
    // With four records already held, the oldest (last) is deleted before the new one is
    // prepended, so at most four remain.
    if (m_images.size() > 3)
        delete m_images.takeLast();
    auto *record = new VisionWallImage;
    record->imgType = imgType;
    record->imgData = imgData;
    record->extData = extData;
    record->rawData = rawData;
    record->st = st;
    if (!decoded.isNull()) {
        // Decoding each pushed picture a second time for its thumbnail doubled a push's work.
        record->width = decoded.width();
        record->height = decoded.height();
        record->thumbnail = decoded.scaled(kThumbSide, kThumbSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        makeThumbnail(imgData, record);
    }
    m_images.prepend(record);
    // The counter cycles 1..12, and after 12 it returns to 1.
    if (++m_counter > 12)
        m_counter = 1;
    // The newest image's slot gets checked: index 1 under the benchmark, otherwise the top slot.
    updateItems(m_benchMarkShown ? 1 : 0);
}

void VisionImageWall::updateItems(int checkedIndex)
{
    // All pointers are cleared first, so slots beyond the image count show nothing. Their old
    // numbers stay, but labelText ignores them while image is null.
    for (VisionWallItem *item : m_items) {
        item->image = nullptr;
        item->update();
    }
    int f = 4;
    int o = 0;
    if (m_benchMarkShown) {
        VisionWallItem *top = m_items.at(0);
        top->image = m_benchMarkImage;
        if (m_benchMarkImage) {
            // Number -1 makes labelText show the benchmark text instead of a count.
            top->number = -1;
            if (!top->isVisible())
                top->show();
        }
        top->update();
        f = 3;
        o = 1;
    }
    if (!m_images.isEmpty()) {
        // Labels count down from counter % f and wrap to f after 1. With f=4 and counter 6, the
        // slots read 2, 1, 4, 3. With the benchmark (f=3) and counter 12, the first label is 3.
        int n = m_counter % f;
        for (int i = 0; i < m_images.size() && o + i < m_items.size(); ++i) {
            const int num = n != 0 ? n : f;
            VisionWallItem *item = m_items.at(o + i);
            item->image = m_images.at(i);
            item->number = num;
            if (!item->isVisible())
                item->show();
            item->update();
            n = num - 1;
        }
    }
    // Checking one slot unchecks the rest through auto-exclusion; an index out of range leaves the
    // check unchanged.
    if (checkedIndex >= 0 && checkedIndex < m_items.size())
        m_items.at(checkedIndex)->setChecked(true);
}

void VisionImageWall::clearImages()
{
    // Pointers are cleared before the records are deleted, so no slot ever points at a deleted
    // record. m_counter is kept, so numbering carries on after a clear.
    for (VisionWallItem *item : m_items) {
        item->number = -1;
        item->image = nullptr;
        item->update();
    }
    qDeleteAll(m_images);
    m_images.clear();
}

void VisionImageWall::setBenchMarkImage(const QString &path)
{
    if (!m_benchMarkImage)
        return;
    m_benchMarkImage->reset();
    // Type and st are set again because reset() set st to -1.
    m_benchMarkImage->imgType = QStringLiteral("1");
    m_benchMarkImage->st = 999;
    QFile file(path);
    // An empty, missing or unreadable path leaves the record without bytes or thumbnail, and its
    // label is drawn red.
    if (!path.isEmpty() && file.exists() && file.open(QIODevice::ReadOnly)) {
        m_benchMarkImage->imgData = file.readAll();
        file.close();
        makeThumbnail(m_benchMarkImage->imgData, m_benchMarkImage);
    }
    setBenchMarkVisible(m_benchMarkShown);
}

VisionWallItem *VisionImageWall::checkedItem() const
{
    for (VisionWallItem *item : m_items)
        if (item->isChecked())
            return item;
    return nullptr;
}

void VisionImageWall::setBenchMarkVisible(bool visible)
{
    m_benchMarkShown = visible;
    // The top slot is checked and its bytes are re-emitted: the benchmark when it is shown,
    // otherwise the newest image.
    updateItems(0);
    if (VisionWallItem *item = checkedItem()) {
        if (item->image)
            emit imageClicked(item->image->imgData, item->image->extData);
        else
            emit imageClicked(QByteArray(), QByteArray());
    }
}

QString VisionImageWall::saveFormat(const QString &imgType)
{
    if (imgType == QLatin1String("1") || imgType == QLatin1String("4"))
        return QStringLiteral("bmp");
    if (imgType == QLatin1String("2"))
        return QStringLiteral("jpeg");
    if (imgType == QLatin1String("3"))
        return QStringLiteral("tiff");
    // Any other code, "0" among them, is saved as "raw".
    return QStringLiteral("raw");
}

void VisionImageWall::saveCheckedImage()
{
    VisionWallItem *item = checkedItem();
    if (!item || !item->image)
        return;
    const VisionWallImage *image = item->image;
    // A record without raw or image bytes has nothing to write.
    if (image->rawData.isEmpty() && image->imgData.isEmpty())
        return;
    const QString format = saveFormat(image->imgType);
    // The file name carries a timestamp down to milliseconds, so quick saves get different names.
    const QString name = QStringLiteral("Image_%1.%2")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HH-mm-ss.zzz")), format);
    // Type "0" writes the raw bytes and every other type writes the image bytes, which matches
    // saveFormat's choice.
    const QByteArray bytes = image->imgType == QLatin1String("0") ? image->rawData : image->imgData;
    // The bytes are written once a name is chosen, even when the wall went meanwhile (its frame
    // closed); only the toast over it is left out then.
    const std::optional<QString> saved = runModalFor(this, [&] {
        return saveBytesWithDialog(translateText(QStringLiteral("#IDS_SaveImage")), bytes, name,
                                   QStringLiteral("Image (*.%1)").arg(format), format, nullptr, QString());
    });
    // The toast appears only when the dialog returns a non-empty name.
    if (saved && !saved->isEmpty())
        ToastLabel::showToast(parentWidget(), translateText(QStringLiteral("#IDS_SaveImage_Success")), 3000, 12, -1,
                              -1);
}

bool VisionImageWall::eventFilter(QObject *watched, QEvent *event)
{
    // Only left presses are handled, and the event is passed on unconsumed, so the button still
    // gets the press and becomes checked.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (auto *item = qobject_cast<VisionWallItem *>(watched)) {
            if (m_items.contains(item)) {
                if (item->image)
                    emit imageClicked(item->image->imgData, item->image->extData);
                else
                    emit imageClicked(QByteArray(), QByteArray());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VisionImageWall::resizeEvent(QResizeEvent *event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    for (VisionWallItem *item : m_items) {
        // Four slots fill the wall's height: 800 px gives 200 px each.
        item->setFixedHeight(h / 4);
        item->setIconSize(QSize(w - 6, w - 6));
    }
    QWidget::resizeEvent(event);
}
