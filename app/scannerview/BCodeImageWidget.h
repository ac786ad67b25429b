#pragma once
// The barcode image scene: one scanner picture with its decode marks and decode areas on top,
// zoomed with the wheel, panned with the left button (or with Control held, also inside an
// area). The item's coordinates are the picture's pixels: zoom is the item's scale and panning
// its position in the scene, so the kits receive and keep everything in image pixels.
// BCodeImageWidget is the interface the live view uses. GUI thread.

#include "scannerview/BarcodeInfo.h"

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QObject>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

class BCodeMarkKit;
class BCodeROIKit;
class QGraphicsScene;

class BCodeGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit BCodeGraphicsView(QWidget *parent = nullptr);
};

class BCodeGraphicsItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    explicit BCodeGraphicsItem(QGraphicsItem *parent = nullptr);

    void setImage(const QPixmap &pixmap, const QSize &viewSize, const MarkRecordMap &marks);
    void setPixmap(const QPixmap &pixmap, const QSize &viewSize);
    void fitToSize(const QSize &viewSize);
    // 0, 3 fit; 1 in by 1.1; 2 out by 0.9; 4 one to one; others nothing.
    void zoom(int type, bool recenter);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const QPixmap &pixmap() const { return m_pixmap; }
    double currentScale() const { return m_scale; }
    double fitScale() const { return m_fitScale; }
    bool isDragging() const { return m_dragging; }
    BCodeMarkKit *markKit() const { return m_markKit; }
    BCodeROIKit *roiKit() const { return m_roiKit; }
    // The colour reported for an image pixel (the nearest pixel at the far edges).
    QColor colorAt(const QPoint &pt) const;

signals:
    void scaleChanged(double scaleValue);
    void mouseClickEvent(QPoint pt);
    void mouseDClickEvent(QPoint pt);
    void hoverMoveEvent(QPoint pt, QColor color);
    void roiChanged(QString toolId, QVariant infos);
    void decodeImage(QStringList fileList);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    void applyScale(double scale);
    void centre();

    QPixmap m_pixmap;
    double m_scale = 0;
    double m_fitScale = 0;
    bool m_dragging = false;
    QPointF m_pressPos;
    BCodeMarkKit *m_markKit = nullptr;
    BCodeROIKit *m_roiKit = nullptr;
};

class BCodeImageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BCodeImageWidget(QWidget *parent = nullptr);
    ~BCodeImageWidget() override;

    void setImage(const QByteArray &encodedImage, const MarkRecordMap &marks);
    void setImage(const QImage &image);
    // `keepsBytes`: the image holds its bytes alive itself (not over a caller's buffer), so the
    // pixmap may share them instead of taking a copy.
    void setImage(const QImage &image, const MarkRecordMap &marks, bool keepsBytes = false);
    void clearImage();
    void clearMarks();
    void addMark(const MarkRecord &record);
    QPixmap currentPixmap() const;
    void zoom(int type);
    bool editROI(const QVariant &settings);
    bool setROIs(const QVariant &text);
    QVariant roiData() const;
    void clearROIs();
    void setROIVisible(bool visible);

    BCodeGraphicsItem *item() const { return m_item; }
    BCodeGraphicsView *view() const { return m_view; }

signals:
    void scaleChanged(double scaleValue);
    void mouseClickEvent(QPoint pt);
    void mouseDClickEvent(QPoint pt);
    void hoverMoveEvent(QPoint pt, QColor color);
    void roiChanged(QString toolId, QVariant infos);
    void closed();
    void decodeImage(QStringList fileList);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    BCodeGraphicsItem *m_item = nullptr;
    BCodeGraphicsView *m_view = nullptr;
};
