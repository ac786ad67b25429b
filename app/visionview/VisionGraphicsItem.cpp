/*
 * Implements the image item. setImage keeps the pixmap, a QImage of the same pixels for the hover
 * read-out, and two buffers of the image's size. refresh only marks the item dirty; the next paint
 * renders image, regions and marks into the back buffer and swaps it to the front, so several
 * refreshes between repaints cost one render. Mouse events go first to the region kit. Presses it
 * refuses become pans, which move the item by scene offsets. Zooming changes the item's scale and
 * moves it so the image centre or the point under the wheel stays put. A context menu action can
 * save the image as BMP.
 */
#include "visionview/VisionGraphicsItem.h"

#include "visionview/VisionMarkKit.h"
#include "visionview/VisionROIKit.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ModalGuard.h"

#include <QAction>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsView>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>

#include <cmath>

VisionGraphicsItem::VisionGraphicsItem(QGraphicsItem *parent)
    : QObject(nullptr)
    , QGraphicsItem(parent)
{
    // Both kits are deleted explicitly in the destructor, in this order.
    m_roiKit = new VisionROIKit(this, this);
    m_markKit = new VisionMarkKit(this, this);
    // Only the region kit's signals are relayed; the mark kit's are not connected here.
    connect(m_roiKit, &VisionROIKit::roiChanged, this, &VisionGraphicsItem::roiChanged);
    connect(m_roiKit, &VisionROIKit::msgNotified, this, &VisionGraphicsItem::msgNotified);
    setAcceptHoverEvents(true);
    setAcceptDrops(true);
}

VisionGraphicsItem::~VisionGraphicsItem()
{
    // The kits' shapes and marks may call back into the item while they go.
    delete m_roiKit;
    // Nulled at once, because render and every event handler test m_roiKit and would otherwise
    // reach a deleted kit during the mark kit's teardown.
    m_roiKit = nullptr;
    delete m_markKit;
    m_markKit = nullptr;
}

void VisionGraphicsItem::setImage(const QPixmap &image)
{
    // Passing the image's own size makes the fit scale 1 whenever the image is new or resized.
    setImage(image, image.size());
}

void VisionGraphicsItem::setImage(const QPixmap &image, const QSize &widgetSize)
{
    // The bounding rectangle depends only on the image size, so a same-sized image needs no
    // geometry change, new buffers or refit. A first image always takes the full path.
    if (!m_image.isNull() && image.size() == m_image.size()) {
        m_image = image;
        m_pixels = image.toImage();
        refresh();
        return;
    }
    // Must come before m_image changes, since boundingRect reads m_image.
    prepareGeometryChange();
    m_image = image;
    m_pixels = image.toImage();
    m_backBuffer = QPixmap();
    m_frontBuffer = QPixmap();
    if (!image.isNull()) {
        // An opaque image covers its whole buffer at every render, so its buffers need no alpha:
        // rendering and drawing them are then plain copies instead of blends.
        // Each buffer gets its own pixels: two pixmaps made from one image share it, and the
        // first two renders would then each copy a whole buffer.
        const auto blank = [&image] {
            QImage buffer(image.size(),
                          image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            buffer.fill(Qt::transparent);
            return QPixmap::fromImage(std::move(buffer));
        };
        m_backBuffer = blank();
        m_frontBuffer = blank();
    }
    // An empty image is never divided by: scale and position stay as they were.
    if (image.width() != 0 && image.height() != 0) {
        // Example: a 1000×500 image in an 800×600 widget gives min(0.8, 1.2) = 0.8. The position
        // (−400, −200) then centres the 800×400 result on the scene origin.
        m_fitScale = std::min(double(widgetSize.width()) / image.width(), double(widgetSize.height()) / image.height());
        applyScale(m_fitScale);
        setPos(-image.width() * m_scale / 2, -image.height() * m_scale / 2);
    }
    refresh();
}

void VisionGraphicsItem::applyScale(double scale)
{
    // m_scale mirrors the item's own scale; scaleChanged is emitted even when the value did not
    // change.
    m_scale = scale;
    setScale(scale);
    emit scaleChanged(scale);
}

void VisionGraphicsItem::fitToSize(const QSize &size)
{
    if (m_image.isNull() || m_image.width() == 0 || m_image.height() == 0)
        return;
    // Unlike setImage, the position is left alone.
    m_fitScale = std::min(double(size.width()) / m_image.width(), double(size.height()) / m_image.height());
    applyScale(m_fitScale);
}

void VisionGraphicsItem::zoom(int mode, bool centre)
{
    const double old = m_scale;
    double next = m_scale;
    switch (mode) {
    case 0:
    case 3:
        next = m_fitScale;
        break;
    case 1:
        next = m_scale * 1.1;
        break;
    case 2:
        next = m_scale * 0.9;
        break;
    case 4:
        next = 1.0;
        break;
    default:
        break;
    }
    applyScale(next);
    if (!centre)
        return;
    const double w = m_image.width();
    const double h = m_image.height();
    if (mode == 0 || mode == 3 || mode == 4)
        setPos(-w * m_scale / 2, -h * m_scale / 2);
    else if (mode == 1)
        moveBy(-0.05 * w * old, -0.05 * h * old);
    else if (mode == 2)
        moveBy(0.05 * w * old, 0.05 * h * old);
}

QRectF VisionGraphicsItem::boundingRect() const
{
    // In unscaled image pixels; zoom and pan come from the item's scale and position.
    return QRectF(0, 0, m_image.width(), m_image.height());
}

void VisionGraphicsItem::render()
{
    // An opaque image overwrites every pixel, so only images with alpha need the buffer cleared
    // first.
    if (m_image.hasAlphaChannel())
        m_backBuffer.fill(Qt::transparent);
    QPainter painter(&m_backBuffer);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(0, 0, m_image);
    if (m_roiKit)
        m_roiKit->paint(&painter);
    if (m_markKit)
        m_markKit->paint(&painter);
    painter.end();
    // After the swap the front holds the new frame; the old front becomes the back and is fully
    // redrawn at the next render.
    std::swap(m_backBuffer, m_frontBuffer);
    ++m_renderCount;
}

void VisionGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Rendering is deferred to paint, and only while dirty, so any number of refresh calls between
    // repaints costs one render (renderCount stays at or below refreshCount).
    if (m_dirty && !m_backBuffer.isNull()) {
        render();
        m_dirty = false;
        update();
    }
    if (!m_frontBuffer.isNull())
        painter->drawPixmap(0, 0, m_frontBuffer);
}

void VisionGraphicsItem::refresh()
{
    m_dirty = true;
    ++m_refreshCount;
    update();
}

QPair<QPointF, QColor> VisionGraphicsItem::pixelAt(const QPointF &pos) const
{
    const int w = m_image.width();
    const int h = m_image.height();
    // Clamped to [0, w] inclusive. For a 640-wide image, x = 639.6 rounds to 640 and is reported
    // as 640; −3 becomes 0.
    const int x = qBound(0, int(std::lround(pos.x())), w);
    const int y = qBound(0, int(std::lround(pos.y())), h);
    QColor color(Qt::black);
    if (!m_pixels.isNull() && w > 0 && h > 0) {
        // The clamped point may lie one past the last pixel: its colour is that of the edge.
        const QRgb rgb = m_pixels.pixel(std::min(x, w - 1), std::min(y, h - 1));
        // Grey pixels are reported as fully opaque grey; other pixels keep their alpha.
        if (qRed(rgb) == qGreen(rgb) && qGreen(rgb) == qBlue(rgb))
            color = QColor(qRed(rgb), qRed(rgb), qRed(rgb), 255);
        else
            color = QColor::fromRgba(rgb);
    }
    return qMakePair(QPointF(x, y), color);
}

void VisionGraphicsItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (!m_roiKit)
        return;
    const auto pixel = pixelAt(event->pos());
    // The read-out is emitted before the kit sees the hover, and even while region editing is off.
    emit hoverMoveEvent(pixel.first, pixel.second);
    if (m_roiEnabled && m_roiKit->hoverMove(event))
        refresh();
}

void VisionGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_roiKit)
        return;
    emit mouseClickEvent(event->pos());
    // With Ctrl held, the kit never sees the press. A left press the kit refuses starts a pan; any
    // other refused button does nothing.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl || !m_roiEnabled || !m_roiKit->mousePress(event)) {
        if (event->button() == Qt::LeftButton) {
            m_panning = true;
            m_panPos = event->pos();
            setCursor(Qt::ClosedHandCursor);
        }
    } else {
        refresh();
    }
}

void VisionGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_roiKit)
        return;
    if (m_roiEnabled && !m_panning && m_roiKit->mouseMove(event)) {
        refresh();
    } else if (m_panning) {
        // Positions are in item pixels and the item moves with the drag, so the grabbed point
        // stays at m_panPos. Scaling the difference by m_scale turns it into scene units.
        const QPointF d = event->pos() - m_panPos;
        moveBy(d.x() * m_scale, d.y() * m_scale);
    }
}

void VisionGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_roiKit)
        return;
    // A left release ends the pan its press started without asking the kit: the kit never saw
    // that press, and a pan left running would move the image at a later drag.
    if (m_panning && event->button() == Qt::LeftButton) {
        m_panning = false;
        setCursor(Qt::ArrowCursor);
        return;
    }
    // A release that ends no pan goes to the kit. A left release the kit refuses still clears the
    // pan flag and the cursor.
    if (m_roiEnabled && m_roiKit->mouseRelease(event)) {
        refresh();
    } else if (event->button() == Qt::LeftButton) {
        m_panning = false;
        setCursor(Qt::ArrowCursor);
    }
}

void VisionGraphicsItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_roiKit)
        return;
    emit mouseDClickEvent(event->pos());
    if (m_roiEnabled && m_roiKit->mouseDoubleClick(event))
        refresh();
}

void VisionGraphicsItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // An ignored event passes on to whatever lies below the item.
    if (!m_roiKit || !m_roiEnabled || !m_roiKit->contextMenu(event))
        event->ignore();
}

void VisionGraphicsItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    if (!m_roiKit)
        return;
    // A zero delta counts as zooming out.
    const bool in = event->delta() > 0;
    // Zooming in stops once the scale reaches 50: from 48 one more step still gives 52.8. Zooming
    // out has no lower limit.
    if (in && m_scale >= 50.0)
        return;
    const double old = m_scale;
    zoom(in ? 1 : 2, false);
    // Keeps the pixel under the cursor fixed. Its scene position is item position + pos·scale, and
    // the scale changed by ±0.1·old. Example: pos (200, 100) at old scale 2 moves the item by
    // (−40, −20) when zooming in.
    const QPointF p = event->pos() * old * 0.1;
    if (in)
        moveBy(-p.x(), -p.y());
    else
        moveBy(p.x(), p.y());
}

void VisionGraphicsItem::OnMenuActionTriggered(bool)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString what = action->data().toString();
    if (what != QLatin1String("SAVE_IMAGE") && what != QLatin1String("SAVE_RESULT"))
        return;
    qDebug() << "VisionGraphicsItem::OnMenuActionTriggered..." << action->text() << what;
    const QString caption = action->text();
    const std::optional<QStringList> names = runModalFor(this, [&caption] {
        return showFileDialog(QStringLiteral("savefile"), caption, QStringLiteral("Bitmap (*.bmp)"));
    });
    // Nothing to save when the view went while the dialog was open.
    if (!names || names->size() != 1)
        return;
    QImage out;
    if (what == QLatin1String("SAVE_RESULT")) {
        // Converted to a paintable format so the regions can be drawn on it. The marks are not
        // drawn.
        out = m_image.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&out);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        if (m_roiKit)
            m_roiKit->paint(&painter);
        painter.end();
    } else {
        // The saved image loses its colour: every pixel becomes one 8-bit grey value.
        out = m_image.toImage().convertToFormat(QImage::Format_Grayscale8);
    }
    // Replaced whole: a write cut short leaves an earlier file as it was, and says so.
    QString reason;
    if (!saveImageWhole(out, names->first(), "BMP", -1, &reason)) {
        // The message needs a parent; it gets none when the item is not in a scene shown by a
        // view.
        QWidget *view = scene() && !scene()->views().isEmpty() ? scene()->views().first() : nullptr;
        reportFileNotWritten(view, QStringLiteral("#IDS_SaveImage_Failed"), names->first(), reason);
    }
}
