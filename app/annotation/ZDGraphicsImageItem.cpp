/*
 * Shows one image on the canvas and drives its scale and position from fit, zoom, wheel and drag
 * requests. Each mouse event is offered first to the region kit, which returns whether it used the
 * event. The item pans only when the kit declines. Zooming changes the shared cross-hair pen width
 * and the kit's pen widths roughly in inverse proportion to the scale, so lines keep about the
 * same width on screen. setImage is the entry point for new pixels: it refits and recentres only
 * when the image size changes. It also keeps a QImage copy used for the colour read-out on hover.
 */
#include "annotation/ZDGraphicsImageItem.h"

#include "annotation/ZDGraphicsMarkKit.h"
#include "annotation/ZDGraphicsROIKit.h"
#include "widgets/GuiHelpers.h"

#include <QAction>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsView>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>

namespace {

// Shared by every canvas of the process: the factor of a zoom-out depends on how many came
// before anywhere.
int g_zoomOutCount = 0;
// Upper bound of g_zoomOutCount: after 40 the next zoom-out resets it to 0.
const int kZoomOutWrap = 40;
// The width the cross-hair pen returns to on every fit, actual-size view or change of image size.
const double kDefaultPenWidth = 3.0;

// A zoomed width within 0.01 of the default lands on it.
double snapPenWidth(double width)
{
    return width > 2.99 && width < 3.01 ? 3.0 : width;
}

} // namespace

ZDGraphicsImageItem::ZDGraphicsImageItem(QGraphicsItem *parentItem, QObject *parent)
    : QObject(parent)
    , QGraphicsItem(parentItem)
{
    m_pen.setColor(Qt::darkRed);
    m_pen.setWidthF(m_penWidth);
    setAcceptDrops(true);
    setAcceptHoverEvents(true);

    // Both kits receive this item as their graphics item and as their QObject parent. Most
    // connections forward signals to signals, so outside code listens to the item rather than to
    // the kit.
    m_roiKit = new ZDGraphicsROIKit(this, this);
    connect(m_roiKit, &ZDGraphicsROIKit::roiChanged, this, &ZDGraphicsImageItem::roiChanged);
    connect(this, &ZDGraphicsImageItem::forwardOper, m_roiKit, &ZDGraphicsROIKit::forwardOper);
    connect(this, &ZDGraphicsImageItem::backwardOper, m_roiKit, &ZDGraphicsROIKit::backwardOper);
    connect(this, &ZDGraphicsImageItem::cleanAllROI, m_roiKit, &ZDGraphicsROIKit::cleanAllROI);
    connect(m_roiKit, &ZDGraphicsROIKit::showMarkIcon, this, &ZDGraphicsImageItem::showMarkIcon);
    connect(m_roiKit, &ZDGraphicsROIKit::addImageROILabel, this, &ZDGraphicsImageItem::addImageROILabel);
    connect(m_roiKit, &ZDGraphicsROIKit::addImageROILabels, this, &ZDGraphicsImageItem::addImageROILabels);
    connect(m_roiKit, &ZDGraphicsROIKit::removeImageROILabel, this, &ZDGraphicsImageItem::removeImageROILabel);
    connect(m_roiKit, &ZDGraphicsROIKit::removeImageROILabels, this, &ZDGraphicsImageItem::removeImageROILabels);
    connect(m_roiKit, &ZDGraphicsROIKit::forwardROILabel, this, &ZDGraphicsImageItem::forwardROILabel);
    connect(m_roiKit, &ZDGraphicsROIKit::backwardROILabel, this, &ZDGraphicsImageItem::backwardROILabel);
    connect(m_roiKit, &ZDGraphicsROIKit::cleanAllROILabel, this, &ZDGraphicsImageItem::cleanAllROILabel);
    connect(this, &ZDGraphicsImageItem::setROIGraphicsText, m_roiKit, &ZDGraphicsROIKit::setROIGraphicsText);
    connect(m_roiKit, &ZDGraphicsROIKit::scrollToROILabel, this, &ZDGraphicsImageItem::scrollToROILabel);
    connect(m_roiKit, &ZDGraphicsROIKit::scrollToROILabels, this, &ZDGraphicsImageItem::scrollToROILabels);
    connect(m_roiKit, &ZDGraphicsROIKit::showOCRTemplet, this, &ZDGraphicsImageItem::showOCRTemplet);

    m_markKit = new ZDGraphicsMarkKit(this, this);
}

ZDGraphicsImageItem::~ZDGraphicsImageItem()
{
    // The kits go while the item is still whole: they hold it as their graphics item.
    delete m_markKit;
    m_markKit = nullptr;
    delete m_roiKit;
    m_roiKit = nullptr;
}

int ZDGraphicsImageItem::zoomOutCount()
{
    return g_zoomOutCount;
}

QRectF ZDGraphicsImageItem::boundingRect() const
{
    return QRectF(0, 0, m_pixmap.width(), m_pixmap.height());
}

void ZDGraphicsImageItem::placeCentred()
{
    // Moves the item so that the centre of the scaled image sits on the parent's origin. This
    // relies on scaling about the item's origin. Example: an 800 x 600 image at scale 0.5 goes to
    // pos (-200, -150).
    setPos(-QRectF(0, 0, m_pixmap.width() * m_scale, m_pixmap.height() * m_scale).center());
}

void ZDGraphicsImageItem::setImage(const QPixmap &image, const QSize &viewSize, const VisionResultMap &results)
{
    // Kept for the pointer's colour read-out: a raster pixmap's image shares its pixels, and a
    // 1 x 1 copy from it costs a fraction of a pixmap copy per hover event.
    m_readOut = image.toImage();
    // An image of the same size keeps the current zoom, pan position and pen widths, so stepping
    // through equally sized frames does not jump.
    if (image.size() == m_pixmap.size()) {
        m_pixmap = image;
        if (m_roiKit)
            m_roiKit->setPixmap(m_pixmap);
    } else {
        // Must come before m_pixmap changes, because boundingRect() is derived from the pixmap
        // size.
        prepareGeometryChange();
        m_pixmap = image;
        if (m_roiKit)
            m_roiKit->setPixmap(m_pixmap);
        const int w = m_pixmap.width();
        const int h = m_pixmap.height();
        // For an empty image the fit scale keeps its earlier value.
        if (w != 0 && h != 0) {
            // The smaller of the two ratios makes the whole image fit inside the view. Example: a
            // 2000 x 1000 image in an 800 x 600 view gives min(0.4, 0.6) = 0.4.
            m_fitScale = qMin(double(viewSize.width()) / w, double(viewSize.height()) / h);
            setScale(m_fitScale);
            emit scaleChanged(m_fitScale);
            m_scale = m_fitScale;
        }
        // The scale goes back to the fit scale, so pen widths return to their unzoomed values as
        // well.
        m_penWidth = kDefaultPenWidth;
        m_pen.setWidthF(m_penWidth);
        if (m_roiKit)
            m_roiKit->resetPenWidths();
        m_scale = m_fitScale;
        setScale(m_scale);
        emit scaleChanged(m_fitScale);
        placeCentred();
    }
    // The mark rectangle is the image rectangle in item (pixel) coordinates. An empty image leaves
    // the current marks untouched.
    if (m_pixmap.width() > 0 && m_pixmap.height() > 0 && m_markKit)
        m_markKit->setResults(boundingRect(), results);
    repaint();
}

void ZDGraphicsImageItem::clearImage()
{
    setImage(QPixmap(), QSize(0, 0), VisionResultMap());
}

void ZDGraphicsImageItem::fitToSize(const QSize &size)
{
    // Does nothing for an empty image. Unlike setImage, it neither recentres nor resets the pen
    // widths.
    if (m_pixmap.width() == 0 || m_pixmap.height() == 0)
        return;
    m_fitScale = qMin(double(size.width()) / m_pixmap.width(), double(size.height()) / m_pixmap.height());
    setScale(m_fitScale);
    emit scaleChanged(m_fitScale);
    m_scale = m_fitScale;
}

void ZDGraphicsImageItem::zoom(int code, bool recentre)
{
    // The scale before the change; the recentring offsets further down are computed from it.
    const double s0 = m_scale;
    double next = s0;
    switch (code) {
    case 0:
    case 3:
    case 4:
        m_penWidth = kDefaultPenWidth;
        if (m_roiKit)
            m_roiKit->resetPenWidths();
        // Code 4 shows image pixels one to one; codes 0 and 3 go back to the last fit scale.
        next = code == 4 ? 1.0 : m_fitScale;
        break;
    case 1:
        // The scale grows by 1.1 while the pen shrinks by 0.9, so the on-screen width changes only
        // by a factor of 0.99.
        m_penWidth = snapPenWidth(m_penWidth * 0.9);
        if (m_roiKit)
            m_roiKit->scalePenWidths(0.9);
        next = s0 * 1.1;
        break;
    case 2: {
        // Every fourth zoom-out (count 4, 8, …, 40) widens the pen by 1.2 instead of 1.1. Because
        // the counter is global, this depends on zoom-outs made on any canvas in the process.
        const double f = g_zoomOutCount != 0 && g_zoomOutCount % 4 == 0 ? 1.2 : 1.1;
        m_penWidth = snapPenWidth(m_penWidth * f);
        if (m_roiKit)
            m_roiKit->scalePenWidths(f);
        next = s0 * 0.9;
        // The counter runs …, 39, 40, then back to 0.
        g_zoomOutCount = g_zoomOutCount >= kZoomOutWrap ? 0 : g_zoomOutCount + 1;
        break;
    }
    // An unknown code leaves the scale unchanged, but setScale and scaleChanged still run with the
    // old value.
    default:
        break;
    }
    m_pen.setWidthF(m_penWidth);
    m_scale = next;
    setScale(m_scale);
    emit scaleChanged(m_scale);
    if (!recentre)
        return;
    const double w = m_pixmap.width();
    const double h = m_pixmap.height();
    switch (code) {
    case 0:
    case 3:
    case 4: placeCentred(); break;
    // Scaling by 1.1 about the origin makes the image w·s0·0.1 wider; moving back by half of that
    // on each axis keeps its centre fixed. Example: w = 1000 and s0 = 1 give a shift of -50.
    // Zoom-out mirrors this with +5%.
    case 1: moveBy(-(w * s0 * 0.05), -(h * s0 * 0.05)); break;
    case 2: moveBy(w * s0 * 0.05, h * s0 * 0.05); break;
    default: break;
    }
}

void ZDGraphicsImageItem::setFileName(const QString &name)
{
    m_fileName = name;
    if (m_roiKit)
        m_roiKit->setFileName(name);
}

bool ZDGraphicsImageItem::setTaskType(const QString &type)
{
    return m_roiKit ? m_roiKit->setTaskType(type) : false;
}

bool ZDGraphicsImageItem::setROIParams(const QVariant &params)
{
    return m_roiKit ? m_roiKit->setROIParams(params) : false;
}

void ZDGraphicsImageItem::clearROIs()
{
    if (m_roiKit)
        m_roiKit->clearROIs();
}

void ZDGraphicsImageItem::removeROI(const QString &id)
{
    if (m_roiKit)
        m_roiKit->removeROI(id);
}

void ZDGraphicsImageItem::selectROI(const QString &id)
{
    if (m_roiKit)
        m_roiKit->selectROI(id);
}

void ZDGraphicsImageItem::loadROIs(const QString &name)
{
    if (m_roiKit)
        m_roiKit->loadROIs(name);
}

void ZDGraphicsImageItem::saveROIs(const QString &name)
{
    if (m_roiKit)
        m_roiKit->saveROIs(name);
}

void ZDGraphicsImageItem::setMultiSelect(bool on)
{
    if (m_roiKit)
        m_roiKit->setMultiSelect(on);
}

void ZDGraphicsImageItem::deleteSelectedROIs()
{
    if (m_roiKit)
        m_roiKit->deleteSelectedROIs();
}

void ZDGraphicsImageItem::duplicateSelectedROIs()
{
    if (m_roiKit)
        m_roiKit->duplicateSelectedROIs();
}

void ZDGraphicsImageItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    const bool in = event->delta() > 0;
    // Zooming in stops once the scale reaches 50. Zooming out has no lower bound here.
    if (in && m_scale >= 50)
        return;
    const double s0 = m_scale;
    const QPointF p = event->pos();
    zoom(in ? 1 : 2, false);
    // The image point under the pointer stays under it.
    const double sign = in ? -1.0 : 1.0;
    // Scaling about the item origin moves the image point p by p·s0·0.1. This shift undoes that
    // movement. Example: p = (100, 0) and s0 = 2 puts the point at pos + 200 before and pos + 220
    // after zooming in; the move of -20 puts it back.
    moveBy(sign * p.x() * s0 * 0.1, sign * p.y() * s0 * 0.1);
}

void ZDGraphicsImageItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_roiKit)
        return;
    // Emitted before the kit sees the press, so listeners get every click, including those the kit
    // consumes.
    emit mouseClickEvent(event->pos());
    if (m_roiKit->mousePress(event)) {
        repaint();
    } else if (event->button() == Qt::LeftButton) {
        // m_panPos is in item coordinates, the point grabbed on the image. Each later move brings
        // that point back under the pointer.
        m_panning = true;
        m_panPos = event->pos();
        setCursor(Qt::ClosedHandCursor);
    }
}

void ZDGraphicsImageItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_roiKit)
        return;
    // The hover position is updated during drags too, so the rectangle cross-hair keeps following
    // the pointer.
    m_hoverPos = event->pos();
    repaint();
    if (m_roiKit->mouseMove(event)) {
        repaint();
    } else if (m_panning) {
        // The pointer in item coordinates from its scene position: after the previous move of
        // this drag the event's own pos() can still come from the item's old place, and the
        // image would run ahead of the pointer.
        const QPointF d = (mapFromScene(event->scenePos()) - m_panPos) * m_scale;
        // Multiplying by the scale turns the item-pixel offset into parent units for moveBy. This
        // assumes the parent adds no scale of its own.
        moveBy(d.x(), d.y());
    }
}

void ZDGraphicsImageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_roiKit)
        return;
    if (m_roiKit->mouseRelease(event)) {
        repaint();
    } else if (event->button() == Qt::LeftButton) {
        // Panning ends only on a left-button release that the kit did not use.
        m_panning = false;
        setCursor(Qt::ArrowCursor);
    }
}

void ZDGraphicsImageItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_roiKit)
        return;
    emit mouseDClickEvent(event->pos());
    if (m_roiKit->mouseDoubleClick(event))
        repaint();
}

void ZDGraphicsImageItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (!m_roiKit)
        return;
    const QPointF p = event->pos();
    m_hoverPos = p;
    repaint();
    // Takes the pixel nearest the pointer. m_readOut shares the pixmap's data, so this copies one
    // pixel rather than the whole image.
    const QImage pixel = m_readOut.copy(qRound(p.x()), qRound(p.y()), 1, 1);
    QColor colour(Qt::black);
    // A null copy, for example from an empty read-out image, reports black.
    if (!pixel.isNull()) {
        if (pixel.allGray()) {
            // All channels of a grey pixel are equal, so the level is read from the first byte and
            // given full alpha.
            const int v = pixel.constBits()[0];
            colour = QColor(v, v, v, 255);
        } else {
            colour = pixel.pixelColor(0, 0);
        }
    }
    emit hoverMoveEvent(p, colour);
    // The kit gets the hover only after the colour signal has gone out.
    m_roiKit->hoverMove(event);
}

void ZDGraphicsImageItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (m_roiKit)
        m_roiKit->contextMenu(event);
}

void ZDGraphicsImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_pixmap.isNull())
        return;
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter->drawPixmap(0, 0, m_pixmap);
    if (m_roiKit) {
        // 2 is ROIShapeRect: the full-image cross-hair is drawn only while the kit is creating
        // rectangles.
        if (m_roiKit->creationShape() == 2) {
            painter->save();
            painter->setPen(m_pen);
            // Truncated to whole pixels, so the cross-hair lines up with the pixel grid.
            const int x = int(m_hoverPos.x());
            const int y = int(m_hoverPos.y());
            painter->drawLine(QPointF(x, 0), QPointF(x, m_pixmap.height()));
            painter->drawLine(QPointF(0, y), QPointF(m_pixmap.width(), y));
            painter->restore();
        }
        // Paint order sets the stacking: image first, then cross-hair, then regions, then result
        // marks on top.
        m_roiKit->paint(painter);
    }
    if (m_markKit)
        m_markKit->paint(painter);
}

void ZDGraphicsImageItem::OnMenuActionTriggered(bool)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // Selects the save mode. Any value other than the two below saves the pixmap's pixels
    // unchanged.
    const QString data = action->data().toString();
    qDebug() << "ZDGraphicsImageItem::OnMenuActionTriggered..." << action->text() << data;
    const QStringList chosen = showFileDialog(QStringLiteral("savefile"), action->text(),
                                              QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("bmp"), nullptr,
                                              QString());
    // Returns without saving when the dialog is cancelled or gives anything other than one path.
    if (chosen.size() != 1)
        return;
    QImage image = m_pixmap.toImage();
    if (data == QLatin1String("SAVE_RESULT")) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // The marks are painted with the origin at the image centre.
        painter.translate(QRectF(image.rect()).center());
        if (m_markKit)
            m_markKit->paint(&painter);
    } else if (data == QLatin1String("SAVE_IMAGE")) {
        // Drops colour before saving, so the file holds 8-bit grey levels.
        image = image.convertToFormat(QImage::Format_Grayscale8);
    }
    // Replaced whole: a write cut short leaves an earlier file as it was, and says so.
    QString reason;
    if (!saveImageWhole(image, chosen.first(), "BMP", -1, &reason)) {
        // The failure report is parented to the scene's first view, or to nothing if there is no
        // scene or view.
        QWidget *view = scene() && !scene()->views().isEmpty() ? scene()->views().first() : nullptr;
        reportFileNotWritten(view, QStringLiteral("#IDS_SaveImage_Failed"), chosen.first(), reason);
    }
}

// ---- view

ZDGraphicsImageView::ZDGraphicsImageView(QWidget *parent)
    : QGraphicsView(parent)
{
    // Delivers mouse moves to the view even when no button is pressed.
    setAttribute(Qt::WA_MouseTracking);
    // The whole viewport is repainted on every update, so the cross drawn over the scene in
    // paintEvent is redrawn in full each time.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

void ZDGraphicsImageView::paintEvent(QPaintEvent *event)
{
    // The scene is drawn first, so the cross lies over the image and its regions.
    QGraphicsView::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (centreCross) {
        painter.setPen(QPen(Qt::red, 5));
        const int w = width();
        const int h = height();
        // The cross uses widget pixels through the middle of the view, not image coordinates, so
        // it stays put while the image pans or zooms.
        painter.drawLine(0, h / 2, w, h / 2);
        painter.drawLine(w / 2, 0, w / 2, h);
    }
}
