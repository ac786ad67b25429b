#pragma once
// The rectangle region (shape code 2, "rect"): stored unrotated with an angle about its centre;
// drawing and hit tests apply the rotation. Object detection and the OCR templates draw it.

#include "annotation/ZDGraphicsROIBase.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

class ZDGraphicsROIRect : public ZDGraphicsROIBase
{
    Q_OBJECT
public:
    explicit ZDGraphicsROIRect(QObject *parent = nullptr);
    ZDGraphicsROIRect(const ZDGraphicsROIRect &other) = default;

    int roiType() const override { return ROIShapeRect; }
    QString shapeName() const override;
    void paint(QPainter *painter, bool showHandles) override;
    void paintText(QPainter *painter, const QString &text) override;
    QString toText() const override;
    bool fromText(QGraphicsItem *item, const QVariant &text) override;
    void setOption(const QString &name, const QVariant &value) override;
    int hitTest(const QPointF &p) const override;
    void mousePress(QGraphicsItem *item, const QPointF &p, int hit) override;
    void mouseMove(QGraphicsItem *item, const QPointF &p) override;
    void mouseRelease(QGraphicsItem *item, const QPointF &p) override;
    void moveBy(QGraphicsItem *item, const QPointF &delta) override;
    QJsonObject toLabelMeShape() const override;
    void setShapeStyle(int style) override;

    QRectF rectItem() const { return m_rectItem; }
    double angle() const { return m_angle; }
    bool isRotatable() const { return rotatable; }
    QPointF rotateAnchor() const { return m_rotateAnchor; }
    // A region from the four corners of an OCR sample: their bounding box, not rotatable, with
    // the start marker at the first corner. Fewer than four corners change nothing.
    void setFromPoints(const QPolygonF &corners);

protected:
    void writeShapeJson(QJsonObject &object) const override;
    bool readShapeJson(const QJsonObject &object) override;

private:
    void updatePath();
    QTransform rotation(double sign) const;
    // The move delta with each axis zeroed that would push the rectangle across the image border.
    QPointF clampedDelta(QGraphicsItem *item, QPointF delta) const;

    bool rotatable = true;
    QPointF m_rotateAnchor;
    double m_reach = 0; // from the centre to the farthest of body, handles and rotate anchor
    double m_angle = 0;
    QRectF m_rectItem;
    QPainterPath shapePath;
};
