/*
 * Shows one picture in a graphics view whose scene holds a single item; the item draws the pixmap,
 * then the code marks held by its BCodeMarkKit, then the regions of interest held by its
 * BCodeROIKit. Mouse presses, moves, releases and double clicks go to the region kit first unless
 * Ctrl is held; what it does not take pans the picture with a left drag. The item pans and zooms
 * itself by position and scale, keeping the current scale in m_scale and the fitting scale in
 * m_fitScale. The widget turns encoded bytes or images into pixmaps for the item and passes the
 * item's signals on under the same names.
 */
#include "scannerview/BCodeImageWidget.h"

#include "scannerview/BCodeMarkKit.h"
#include "scannerview/BCodeROIKit.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

QPoint roundedPoint(const QPointF &p)
{
    // toPoint rounds to the nearest integer, so (2.6, 3.4) gives (3, 3).
    return p.toPoint();
}

double fitFor(const QSize &view, const QSize &image)
{
    // The 10 pixels leave a margin round the picture. For an 800x600 view and a 390x590 picture,
    // 800/400 = 2.0 and 600/600 = 1.0, so the scale is 1.0.
    return qMin(double(view.width()) / (image.width() + 10), double(view.height()) / (image.height() + 10));
}

} // namespace

// ---- view ----

BCodeGraphicsView::BCodeGraphicsView(QWidget *parent) : QGraphicsView(parent)
{
    setMouseTracking(true);
    // The whole viewport is redrawn on each change, so the marks and regions the kits paint are
    // never left half drawn.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The item pans and zooms itself inside a fixed scene rectangle.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---- item ----

BCodeGraphicsItem::BCodeGraphicsItem(QGraphicsItem *parent) : QObject(nullptr), QGraphicsItem(parent)
{
    setAcceptHoverEvents(true);
    m_markKit = new BCodeMarkKit(this, this);
    m_roiKit = new BCodeROIKit(this, this);
    connect(m_roiKit, &BCodeROIKit::roiChanged, this, &BCodeGraphicsItem::roiChanged);
    connect(m_roiKit, &BCodeROIKit::decodeImage, this, &BCodeGraphicsItem::decodeImage);
    connect(m_roiKit, &BCodeROIKit::contextMenuClicked, m_markKit, &BCodeMarkKit::OnContextMenuClicked);
}

QRectF BCodeGraphicsItem::boundingRect() const
{
    return QRectF(0, 0, m_pixmap.width(), m_pixmap.height());
}

void BCodeGraphicsItem::applyScale(double scale)
{
    setScale(scale);
    emit scaleChanged(scale);
    m_scale = scale;
}

void BCodeGraphicsItem::centre()
{
    // The scene rectangle is centred on the origin, so this puts the picture's centre there:
    // 400x300 at scale 2 goes to (-400, -300).
    setPos(-m_pixmap.width() * m_scale / 2, -m_pixmap.height() * m_scale / 2);
}

void BCodeGraphicsItem::setImage(const QPixmap &pixmap, const QSize &viewSize, const MarkRecordMap &marks)
{
    setPixmap(pixmap, viewSize);
    // The marks are laid out in the bounding rectangle, so they are set only when there is a
    // picture to hold them.
    if (pixmap.width() > 0 && pixmap.height() > 0)
        m_markKit->setMarks(boundingRect(), marks);
}

void BCodeGraphicsItem::setPixmap(const QPixmap &pixmap, const QSize &viewSize)
{
    // A frame of the same size keeps the present zoom and pan, so a live stream of equal frames
    // does not undo the user's zoom. A new size refits and recentres.
    if (pixmap.size() == m_pixmap.size()) {
        m_pixmap = pixmap;
    } else {
        // Must come before m_pixmap changes, because boundingRect is derived from it.
        prepareGeometryChange();
        m_pixmap = pixmap;
        m_fitScale = fitFor(viewSize, m_pixmap.size());
        applyScale(m_fitScale);
        centre();
    }
    update();
}

void BCodeGraphicsItem::fitToSize(const QSize &viewSize)
{
    m_fitScale = fitFor(viewSize, m_pixmap.size());
    setScale(m_fitScale);
    emit scaleChanged(m_fitScale);
    m_scale = m_fitScale;
}

void BCodeGraphicsItem::zoom(int type, bool recenter)
{
    const double old = m_scale;
    const double w = m_pixmap.width();
    const double h = m_pixmap.height();
    double scale = old;
    switch (type) {
    case 0:
    case 3:
        // Types 0 and 3 fit the view, 1 zooms in by 10%, 2 zooms out by 10%, and 4 shows one
        // picture pixel per scene unit. Any other type changes nothing.
        scale = m_fitScale;
        break;
    case 1:
        scale = old * 1.1;
        break;
    case 2:
        scale = old * 0.9;
        break;
    case 4:
        scale = 1.0;
        break;
    default:
        return;
    }
    applyScale(scale);
    if (!recenter)
        return;
    // Scaling grows the picture from its top left corner, so moving it by half the growth keeps
    // its centre still. A 400-wide picture at scale 1 grows to 440, and moving it 20 to the left
    // keeps the centre where it was.
    if (type == 1)
        moveBy(-w * old * 0.05, -h * old * 0.05);
    else if (type == 2)
        moveBy(w * old * 0.05, h * old * 0.05);
    else
        centre();
}

void BCodeGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_pixmap.isNull())
        return;
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter->drawPixmap(0, 0, m_pixmap);
    m_markKit->paint(painter);
    m_roiKit->paint(painter);
}

void BCodeGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF p = event->pos();
    // The click is reported before the region kit sees it, so listeners get it even when the kit
    // takes the press.
    emit mouseClickEvent(roundedPoint(p));
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Ctrl skips the region kit, so the picture can be panned while the pointer is over a region.
    if (!control && m_roiKit->mousePress(event)) {
        update();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_pressPos = p;
        setCursor(QCursor(Qt::ClosedHandCursor));
        update();
    }
}

void BCodeGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (!control && m_roiKit->mouseMove(event)) {
        update();
        return;
    }
    if (m_dragging) {
        const QPointF p = event->pos();
        // The event position is local to the item, which moves under the pointer, so the press
        // point stays under the pointer and m_pressPos never needs updating. The local offset is
        // multiplied by the scale to give a distance in the scene.
        moveBy((p.x() - m_pressPos.x()) * m_scale, (p.y() - m_pressPos.y()) * m_scale);
    }
}

void BCodeGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Marks are picked on every left release, even at the end of a drag or when the region kit
        // then takes the release.
        m_markKit->selectAt(event->pos());
        update();
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (!control && m_roiKit->mouseRelease(event)) {
        update();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        setCursor(QCursor(Qt::ArrowCursor));
    }
}

void BCodeGraphicsItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    emit mouseDClickEvent(roundedPoint(event->pos()));
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (!control && m_roiKit->mouseDoubleClick(event))
        update();
}

QColor BCodeGraphicsItem::colorAt(const QPoint &pt) const
{
    if (m_pixmap.isNull())
        return Qt::black;
    // One past the last column or row has no pixel: report the nearest one.
    const int x = qBound(0, pt.x(), m_pixmap.width() - 1);
    const int y = qBound(0, pt.y(), m_pixmap.height() - 1);
    const QImage pixel = m_pixmap.copy(x, y, 1, 1).toImage();
    if (pixel.isNull() || pixel.width() < 1 || pixel.height() < 1)
        return Qt::black;
    // When the pixel is grey, its first byte is taken as the level for all three channels.
    if (pixel.allGray()) {
        const int v = pixel.constBits()[0];
        return QColor(v, v, v, 255);
    }
    return pixel.pixelColor(0, 0);
}

void BCodeGraphicsItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    QPoint pt = roundedPoint(event->pos());
    // The point may be one past the last column or row; colorAt clamps it again for the colour.
    pt.setX(qBound(0, pt.x(), m_pixmap.width()));
    pt.setY(qBound(0, pt.y(), m_pixmap.height()));
    emit hoverMoveEvent(pt, colorAt(pt));
    m_roiKit->hoverMove(event);
}

void BCodeGraphicsItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    const int delta = event->delta();
    // Zooming in stops once the scale reaches 50; zooming out has no lower limit.
    if (delta > 0 && m_scale >= 50)
        return;
    const double old = m_scale;
    const QPointF p = event->pos();
    if (delta > 0) {
        zoom(1, false);
        // This keeps the picture point under the pointer fixed. At p = (100, 50) with scale 2, the
        // point lies 200 right of the item's position; at scale 2.2 it lies 220 right, and moving
        // left by 0.1 × 100 × 2 = 20 puts it back.
        moveBy(-p.x() * old * 0.1, -p.y() * old * 0.1);
    } else {
        zoom(2, false);
        moveBy(p.x() * old * 0.1, p.y() * old * 0.1);
    }
}

void BCodeGraphicsItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    m_roiKit->contextMenuEvent(event);
}

// ---- widget ----

BCodeImageWidget::BCodeImageWidget(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *scene = new QGraphicsScene(this);
    scene->setObjectName(QStringLiteral("zd_bcode_imagescene"));
    // The scene rectangle is set from the widget's size at construction and never changed
    // afterwards. The item's position is laid out against it.
    const QSize size = this->size();
    scene->setSceneRect(-size.width() / 2.0, -size.height() / 2.0, size.width(), size.height());
    scene->setBackgroundBrush(QBrush(Qt::black, Qt::SolidPattern));
    m_view = new BCodeGraphicsView(this);
    m_view->setObjectName(QStringLiteral("zd_bcode_graphicsview"));
    m_view->resize(scene->sceneRect().size().toSize());
    m_view->setScene(scene);
    m_view->setFocus();
    // The item has no QObject parent; the scene owns it once it is added below.
    m_item = new BCodeGraphicsItem;
    m_item->fitToSize(size);
    connect(m_item, &BCodeGraphicsItem::scaleChanged, this, &BCodeImageWidget::scaleChanged);
    connect(m_item, &BCodeGraphicsItem::mouseClickEvent, this, &BCodeImageWidget::mouseClickEvent);
    connect(m_item, &BCodeGraphicsItem::mouseDClickEvent, this, &BCodeImageWidget::mouseDClickEvent);
    // The cast picks the signal out of the item's two hoverMoveEvent overloads; the other is the
    // event handler.
    connect(m_item, static_cast<void (BCodeGraphicsItem::*)(QPoint, QColor)>(&BCodeGraphicsItem::hoverMoveEvent), this,
            &BCodeImageWidget::hoverMoveEvent);
    connect(m_item, &BCodeGraphicsItem::roiChanged, this, &BCodeImageWidget::roiChanged);
    connect(m_item, &BCodeGraphicsItem::decodeImage, this, &BCodeImageWidget::decodeImage);
    scene->addItem(m_item);
    layout->addWidget(m_view);
}

BCodeImageWidget::~BCodeImageWidget()
{
    emit closed();
}

void BCodeImageWidget::setImage(const QByteArray &encodedImage, const MarkRecordMap &marks)
{
    QPixmap pixmap;
    // When the bytes cannot be decoded, the pixmap stays null and the marks are not set.
    pixmap.loadFromData(encodedImage);
    m_item->setImage(pixmap, size(), marks);
}

void BCodeImageWidget::setImage(const QImage &image, const MarkRecordMap &marks, bool keepsBytes)
{
    // A grey picture stays grey in its pixmap: converting every live frame to the screen's
    // 32-bit format cost more than drawing the part of it the view shows. Unconverted, the pixmap
    // would share the image's bytes, which may be the caller's: it gets a copy of its own unless
    // the image keeps them alive itself.
    if (image.format() == QImage::Format_Grayscale8)
        m_item->setImage(QPixmap::fromImage(keepsBytes ? image : image.copy(), Qt::NoFormatConversion), size(), marks);
    else
        m_item->setImage(QPixmap::fromImage(image), size(), marks);
}

void BCodeImageWidget::setImage(const QImage &image)
{
    m_item->setImage(QPixmap::fromImage(image), size(), MarkRecordMap());
}

void BCodeImageWidget::clearImage()
{
    // A null pixmap makes paint return early, so the marks and regions are not drawn either.
    m_item->setPixmap(QPixmap(), QSize(0, 0));
}

void BCodeImageWidget::clearMarks()
{
    m_item->markKit()->clearMarks();
}

void BCodeImageWidget::addMark(const MarkRecord &record)
{
    m_item->markKit()->addMark(m_item->boundingRect(), record);
}

QPixmap BCodeImageWidget::currentPixmap() const
{
    // The copy is detached from the pixmap the item shows.
    return m_item->pixmap().copy();
}

void BCodeImageWidget::zoom(int type)
{
    m_item->zoom(type, true);
}

bool BCodeImageWidget::editROI(const QVariant &settings)
{
    return m_item->roiKit()->editROI(settings);
}

bool BCodeImageWidget::setROIs(const QVariant &text)
{
    return m_item->roiKit()->setROIs(text);
}

QVariant BCodeImageWidget::roiData() const
{
    return m_item->roiKit()->roiData();
}

void BCodeImageWidget::clearROIs()
{
    m_item->roiKit()->clearROIs();
    // After clearing, editROI is called with an empty settings value.
    m_item->roiKit()->editROI(QVariant());
}

void BCodeImageWidget::setROIVisible(bool visible)
{
    m_item->roiKit()->setVisible(visible);
    // The region kit is drawn inside the item's paint, so the item has to be repainted for the
    // change to show.
    m_item->update();
}

void BCodeImageWidget::resizeEvent(QResizeEvent *event)
{
    // A resize refits the picture and recentres it through zoom type 3, so any zoom and pan the
    // user made are lost. scaleChanged is emitted twice.
    m_item->fitToSize(event->size());
    m_item->zoom(3, true);
    QWidget::resizeEvent(event);
}
