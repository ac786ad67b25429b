#pragma once
// The graphics item that shows a camera image in the vision view. Item coordinates are the
// image's pixel coordinates (origin at its top-left corner), so regions and result marks keep
// their geometry whatever the zoom. Whoever changes what the image shows calls refresh, which
// marks the overlay dirty and schedules a repaint; the item renders the overlay only then.
// This step holds the image, the image rectangle, refresh and the cursor; the kits, buffers,
// zoom and mouse handling join it with the image widget. GUI thread only.

#include <QGraphicsItem>
#include <QObject>
#include <QPixmap>

class VisionGraphicsItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    explicit VisionGraphicsItem(QGraphicsItem *parent = nullptr);
    ~VisionGraphicsItem() override;

    // Replaces the image; the overlay is refreshed.
    void setImage(const QPixmap &image);
    QPixmap image() const { return m_image; }

    // (0, 0, image width, image height).
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Marks the overlay dirty and schedules a repaint of the whole item.
    void refresh();
    bool isDirty() const { return m_dirty; }
    // How often refresh was called since the item was made (tests and benchmarks read it).
    int refreshCount() const { return m_refreshCount; }

private:
    QPixmap m_image;
    bool m_dirty = false;
    int m_refreshCount = 0;
};
