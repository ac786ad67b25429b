#pragma once
// The one graphics item of the annotation canvas: shows the image (item coordinates are image
// pixels), fits, zooms and pans it, reports the pointer and the colour under it, draws the
// cross-hair while rectangles are drawn, and owns the region kit and the result-mark kit. Every
// mouse, hover and context-menu event goes to the region kit first; the item pans only when the
// kit did not use it. The kit's signals are re-emitted under the same names; forwardOper,
// backwardOper, cleanAllROI and setROIGraphicsText are inputs that drive the kit.
//
// ZDGraphicsImageView is the view of the canvas scene. GUI thread only.

#include "visionview/VisionMarkKit.h"

#include <QColor>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QObject>
#include <QPen>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QStringList>
#include <QVariant>

class ZDGraphicsROIKit;
class ZDGraphicsMarkKit;

class ZDGraphicsImageItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    explicit ZDGraphicsImageItem(QGraphicsItem *parentItem = nullptr, QObject *parent = nullptr);
    ~ZDGraphicsImageItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;

    void setImage(const QPixmap &image, const QSize &viewSize, const VisionResultMap &results);
    void clearImage();
    void fitToSize(const QSize &size);
    // 0 and 3 fit, 1 zooms in, 2 zooms out, 4 shows the image at scale 1; other codes keep the
    // scale. With recentre the item moves so that the zoom keeps the view centred.
    void zoom(int code, bool recentre);
    void setFileName(const QString &name);
    bool setTaskType(const QString &type);
    bool setROIParams(const QVariant &params);
    void clearROIs();
    void removeROI(const QString &id);
    void selectROI(const QString &id);
    void loadROIs(const QString &name);
    void saveROIs(const QString &name);
    void setMultiSelect(bool on);
    void deleteSelectedROIs();
    void duplicateSelectedROIs();

    ZDGraphicsROIKit *roiKit() const { return m_roiKit; }
    ZDGraphicsMarkKit *markKit() const { return m_markKit; }
    QPixmap image() const { return m_pixmap; }
    double scaleValue() const { return m_scale; }
    double fitScale() const { return m_fitScale; }
    double penWidth() const { return m_penWidth; }
    QPen crossPen() const { return m_pen; }
    bool isPanning() const { return m_panning; }
    QPointF hoverPos() const { return m_hoverPos; }
    QString fileName() const { return m_fileName; }

    // Zoom-outs counted over every canvas of the process (0 … 40, wrapping).
    static int zoomOutCount();

signals:
    void scaleChanged(qreal scaleValue);
    void mouseClickEvent(QPointF pt);
    void mouseDClickEvent(QPointF pt);
    void hoverMoveEvent(QPointF pt, QColor color);
    void roiChanged(QString groupId, QString changedId);
    void forwardOper();
    void backwardOper();
    void cleanAllROI();
    void showMarkIcon(bool isShow);
    void addImageROILabel(QString uuid);
    void addImageROILabels(QStringList roiTextList, QStringList uuidList);
    void removeImageROILabel(QString uuid);
    void removeImageROILabels(QStringList uuidList);
    void forwardROILabel();
    void backwardROILabel();
    void cleanAllROILabel();
    void setROIGraphicsText(QString uuid, QString text);
    void scrollToROILabel(QString uuid);
    void scrollToROILabels(QStringList uuidList);
    void showOCRTemplet(QString uuid);

protected slots:
    // Saves the image ("SAVE_IMAGE", as 8-bit grey) or the image with its marks ("SAVE_RESULT")
    // to a bitmap file chosen in a save dialog; the sender is a QAction carrying that data.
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
    void repaint() { update(); }
    void placeCentred();

    QPixmap m_pixmap;
    QImage m_readOut; // the pixmap's pixels, for the colour under the pointer
    double m_scale = 0;
    double m_fitScale = 0;
    bool m_panning = false;
    QPointF m_panPos;
    ZDGraphicsROIKit *m_roiKit = nullptr;
    ZDGraphicsMarkKit *m_markKit = nullptr;
    QPen m_pen;
    double m_penWidth = 3.0;
    QPointF m_hoverPos;
    QString m_fileName;
};

class ZDGraphicsImageView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ZDGraphicsImageView(QWidget *parent = nullptr);

    // A red cross through the middle of the view; no page of this program sets it.
    void setCentreCross(bool on) { centreCross = on; }
    bool hasCentreCross() const { return centreCross; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool centreCross = false;
};
