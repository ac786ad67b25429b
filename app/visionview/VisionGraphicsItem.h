#pragma once
// The graphics item that shows a camera image in the vision view. Item coordinates are the
// image's pixel coordinates (origin at its top-left corner), so regions and result marks keep
// their geometry whatever the zoom; the item's own scale and position do the zooming and panning.
// It owns the region kit and the mark kit and draws through a double buffer of the image's size:
// whoever changes what the image shows calls refresh, which marks the overlay dirty; the next
// paint renders image, regions and marks into the back buffer and swaps it to the front. Every
// other repaint is one blit of the front buffer.
// The mouse goes to the region kit while region editing is allowed; a left drag the kit does not
// take (or any Ctrl drag) pans the image. Hovering reports the pixel under the mouse.
// GUI thread only.

#include <QGraphicsItem>
#include <QImage>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QPointF>
#include <QColor>
#include <QSize>
#include <QVariant>

class VisionMarkKit;
class VisionROIKit;

class VisionGraphicsItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    explicit VisionGraphicsItem(QGraphicsItem *parent = nullptr);
    ~VisionGraphicsItem() override;

    // Replaces the image. The same size keeps zoom, position and buffers; another size recreates
    // the buffers, fits the image into widgetSize and centres it on the scene origin.
    void setImage(const QPixmap &image, const QSize &widgetSize);
    // Without a widget size: the image is fitted at scale 1.
    void setImage(const QPixmap &image);
    QPixmap image() const { return m_image; }

    // Fits the image into the size (no move); nothing without an image.
    void fitToSize(const QSize &size);
    // 0 fit, 1 × 1.1, 2 × 0.9, 3 fit, 4 one to one; with centre the image stays centred.
    void zoom(int mode, bool centre);
    void setROIEnabled(bool enabled) { m_roiEnabled = enabled; }
    bool roiEnabled() const { return m_roiEnabled; }
    double zoomScale() const { return m_scale; }
    double fitZoomScale() const { return m_fitScale; }
    bool isPanning() const { return m_panning; }

    VisionROIKit *roiKit() const { return m_roiKit; }
    VisionMarkKit *markKit() const { return m_markKit; }

    // (0, 0, image width, image height).
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Marks the overlay dirty and schedules a repaint of the whole item.
    void refresh();
    bool isDirty() const { return m_dirty; }
    // How often refresh was called since the item was made (tests and benchmarks read it).
    int refreshCount() const { return m_refreshCount; }
    // How often the overlay was rendered.
    int renderCount() const { return m_renderCount; }
    QPixmap frontBufferPixmap() const { return m_frontBuffer; }
    QPixmap backBufferPixmap() const { return m_backBuffer; }

    // The clamped point and its colour as the hover read-out reports them.
    QPair<QPointF, QColor> pixelAt(const QPointF &pos) const;

signals:
    void scaleChanged(qreal scale);
    void mouseClickEvent(const QPointF &pt);
    void mouseDClickEvent(const QPointF &pt);
    void hoverMoveEvent(const QPointF &pt, const QColor &color);
    void roiChanged(const QString &nodeId, const QString &changedId);
    void msgNotified(int code, const QVariant &value);

public slots:
    // Saves the image ("SAVE_IMAGE", 8-bit grey) or the image with its regions ("SAVE_RESULT")
    // as BMP, for a triggering QAction whose data names one of the two.
    void OnMenuActionTriggered(bool checked = false);

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
    void applyScale(double scale);
    void render();

    QPixmap m_image;
    // The same pixels for the hover read-out: reading one pixel of a pixmap would copy it.
    QImage m_pixels;
    double m_scale = 0;
    double m_fitScale = 0;
    bool m_roiEnabled = true;
    bool m_panning = false;
    QPointF m_panPos;
    VisionROIKit *m_roiKit = nullptr;
    VisionMarkKit *m_markKit = nullptr;
    QPixmap m_backBuffer;
    QPixmap m_frontBuffer;
    bool m_dirty = false;
    int m_refreshCount = 0;
    int m_renderCount = 0;
};
