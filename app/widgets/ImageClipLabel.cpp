/*
 * Decodes the image bytes, fits them into the label at one aspect-keeping scale and maps the clip
 * rectangle from image pixels to label coordinates, again on each resize. A press either picks one
 * image point in pick mode, which then ends, or starts a drag that moves the clip within the image
 * rectangle, emitting clipImageChanged per step. paintEvent draws the outlines over the label's
 * pixmap.
 */
#include "widgets/ImageClipLabel.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

ImageClipLabel::ImageClipLabel(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    // Move events arrive without a pressed button too, so the cursor can follow the zone under the
    // pointer.
    setMouseTracking(true);
}

ImageClipLabel::~ImageClipLabel() = default;

void ImageClipLabel::setImage(const QByteArray &data, const QRect &clipRect)
{
    imageData = data;
    // Cleared first, so bytes that do not decode leave a null pixmap instead of the earlier image.
    sourcePixmap = QPixmap();
    sourcePixmap.loadFromData(data);
    m_clipInImage = clipRect;
    layoutImage();
}

void ImageClipLabel::setClickMode(bool on)
{
    m_pickMode = on;
    update();
}

void ImageClipLabel::setFloatingWidget(QWidget *widget)
{
    m_floating = widget;
    placeFloatingWidget();
}

void ImageClipLabel::setOutlineVisible(bool visible)
{
    m_outlineVisible = visible;
    update();
}

void ImageClipLabel::setPen(const QPen &pen)
{
    m_pen = pen;
    update();
}

void ImageClipLabel::layoutImage()
{
    const int w = sourcePixmap.width(), h = sourcePixmap.height();
    const int W = width(), H = height();
    if (sourcePixmap.isNull() || w <= 0 || h <= 0) {
        // No decodable image: nothing to scale by, nothing to show.
        m_imageRect = QRect();
        m_scale = 1.0;
        m_scaled = QPixmap();
        clear();
        placeFloatingWidget();
        return;
    }
    // Compares the aspect ratios by cross-multiplying in 64 bits. Example: image 400x200 in a
    // 300x300 label gives 120000 < 60000, false, so the width binds: scale 0.75, height 150,
    // rectangle (0, 75, 300, 150).
    if (qint64(w) * H < qint64(h) * W) {
        m_scale = double(H) / h;
        const int s = int(m_scale * w);
        m_imageRect = QRect((W - s) / 2, 0, s, H);
    } else {
        m_scale = double(W) / w;
        const int t = int(m_scale * h);
        m_imageRect = QRect(0, (H - t) / 2, W, t);
    }
    m_scaled = m_imageRect.isEmpty()
        ? QPixmap()
        : sourcePixmap.scaled(m_imageRect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(m_scaled);
    // Continuing the example, a clip (100, 40, 80, 60) in image pixels becomes (75, 105, 60, 45)
    // in the label; int() truncates each coordinate.
    if (m_clipInImage.width() > 0 && m_clipInImage.height() > 0) {
        m_clipRect = QRect(int(m_imageRect.left() + m_clipInImage.left() * m_scale),
                           int(m_imageRect.top() + m_clipInImage.top() * m_scale),
                           int(m_clipInImage.width() * m_scale), int(m_clipInImage.height() * m_scale));
    }
    placeFloatingWidget();
}

void ImageClipLabel::placeFloatingWidget()
{
    if (!m_floating)
        return;
    // Centred over the label, 10 pixels above its bottom, in the floating widget's own parent's
    // coordinates (a child of the label stands at ((W - w) / 2, H - h - 10)).
    QWidget *parent = m_floating->parentWidget();
    QPoint origin;
    // A child of the label uses (0, 0); an enclosing parent is reached by mapTo, any other parent
    // through global coordinates, and a top-level widget is placed in global ones.
    if (parent && parent != this)
        origin = parent->isAncestorOf(this) ? mapTo(parent, QPoint(0, 0))
                                            : parent->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    else if (!parent)
        origin = mapToGlobal(QPoint(0, 0));
    m_floating->move(origin.x() + (width() - m_floating->width()) / 2,
                     origin.y() + height() - m_floating->height() - 10);
}

ImageClipLabel::Zone ImageClipLabel::hitTest(const QPoint &p) const
{
    const QRect &r = m_clipRect;
    const int midX = r.left() + r.width() / 2, midY = r.top() + r.height() / 2;
    const struct {
        Zone zone;
        QPoint at;
    } handles[] = {
        {RightMiddle, QPoint(r.right(), midY)}, {BottomRight, r.bottomRight()},
        {BottomMiddle, QPoint(midX, r.bottom())}, {BottomLeft, r.bottomLeft()},
        {LeftMiddle, QPoint(r.left(), midY)}, {TopLeft, r.topLeft()},
        {TopMiddle, QPoint(midX, r.top())}, {TopRight, r.topRight()},
    };
    for (const auto &handle : handles) {
        // A handle is hit within half m_handleSize of its point on both axes, a 9x9 square for
        // size 8; the first match in the array wins.
        if (qAbs(p.x() - handle.at.x()) * 2 <= m_handleSize && qAbs(p.y() - handle.at.y()) * 2 <= m_handleSize)
            return handle.zone;
    }
    // Proper containment: a point on the rectangle's edge counts as Outside.
    return r.contains(p, true) ? Inside : Outside;
}

void ImageClipLabel::mousePressEvent(QMouseEvent *event)
{
    if (sourcePixmap.isNull())
        return;
    const QPoint pos = event->pos();
    if (m_pickMode) {
        if (!m_imageRect.contains(pos))
            return;
        // Inverts the layout: label point (225, 150) with the image at (0, 75) and scale 0.75
        // picks image point (300, 100).
        const QPoint picked(int((pos.x() - m_imageRect.left()) / m_scale), int((pos.y() - m_imageRect.top()) / m_scale));
        emit mouseClick(picked);
        qDebug() << "ImageClipLabel::mousePressEvent()..." << pos << m_scale << picked;
        m_pickMode = false;
        update();
        return;
    }
    m_lastPos = m_currentPos = pos;
    m_pressed = true;
}

void ImageClipLabel::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    m_dragging = false;
    setCursor(Qt::ArrowCursor);
}

void ImageClipLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_editable || sourcePixmap.isNull())
        return;
    const QPoint pos = event->pos();
    m_currentPos = pos;
    if (!m_dragging) {
        m_zone = hitTest(pos);
        if (m_zone == Inside)
            setCursor(Qt::SizeAllCursor);
        else if (m_zone == Outside)
            setCursor(Qt::ArrowCursor);
    }
    // Moves outside the image do not advance m_lastPos, so the next step inside measures from the
    // last position inside.
    if (!m_pressed || !m_imageRect.contains(pos))
        return;
    int dx = pos.x() - m_lastPos.x();
    int dy = pos.y() - m_lastPos.y();
    m_lastPos = pos;
    m_dragging = true;
    if (m_zone != Inside) {
        update();
        return;
    }
    // Each axis's step is dropped whole, not shortened, if it would carry an edge past the image:
    // clip right 290, image right 299, dx 15 gives dx 0.
    if ((dx > 0 && m_clipRect.right() + dx > m_imageRect.right()) || (dx < 0 && m_clipRect.left() + dx < m_imageRect.left()))
        dx = 0;
    if ((dy > 0 && m_clipRect.bottom() + dy > m_imageRect.bottom()) || (dy < 0 && m_clipRect.top() + dy < m_imageRect.top()))
        dy = 0;
    m_clipRect.translate(dx, dy);
    emit clipImageChanged();
    update();
}

void ImageClipLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(m_pen);
    if (m_outlineVisible && !m_clipRect.isEmpty())
        painter.drawRect(m_clipRect);
    if (m_pickMode && !sourcePixmap.isNull())
        painter.drawRect(m_imageRect);
}

void ImageClipLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    layoutImage();
}
