#include "visionview/VisionGraphicsItem.h"

#include <QPainter>

VisionGraphicsItem::VisionGraphicsItem(QGraphicsItem *parent)
    : QObject(nullptr)
    , QGraphicsItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptDrops(true);
}

VisionGraphicsItem::~VisionGraphicsItem() = default;

void VisionGraphicsItem::setImage(const QPixmap &image)
{
    if (image.size() != m_image.size())
        prepareGeometryChange();
    m_image = image;
    refresh();
}

QRectF VisionGraphicsItem::boundingRect() const
{
    return QRectF(0, 0, m_image.width(), m_image.height());
}

void VisionGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_image.isNull())
        painter->drawPixmap(0, 0, m_image);
    m_dirty = false;
}

void VisionGraphicsItem::refresh()
{
    m_dirty = true;
    ++m_refreshCount;
    update();
}
