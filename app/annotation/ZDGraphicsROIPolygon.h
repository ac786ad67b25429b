#pragma once
// The polygon region (shape code 5, "polygon"): vertices placed one click at a time, closed by a
// double click once there are three. The OCR sample shapes become polygons too (setFromPoints).

#include "annotation/ZDGraphicsROIBase.h"

#include <QPainterPath>
#include <QPolygonF>

class ZDGraphicsROIPolygon : public ZDGraphicsROIBase
{
    Q_OBJECT
public:
    explicit ZDGraphicsROIPolygon(QObject *parent = nullptr);
    ZDGraphicsROIPolygon(const ZDGraphicsROIPolygon &other) = default;

    int roiType() const override { return ROIShapePolygon; }
    QString shapeName() const override;
    void paint(QPainter *painter, bool showHandles) override;
    void paintText(QPainter *painter, const QString &text) override;
    QString toText() const override;
    bool fromText(QGraphicsItem *item, const QVariant &text) override;
    int hitTest(const QPointF &p) const override;
    void mousePress(QGraphicsItem *item, const QPointF &p, int hit) override;
    void mouseMove(QGraphicsItem *item, const QPointF &p) override;
    void mouseRelease(QGraphicsItem *item, const QPointF &p) override;
    void mouseDoubleClick(QGraphicsItem *item, const QPointF &p) override;
    void moveBy(QGraphicsItem *item, const QPointF &delta) override;
    QJsonObject toLabelMeShape() const override;

    // Appends p unless the polygon already ends there; with finish, more than two vertices close it.
    void addPoint(QGraphicsItem *item, const QPointF &p, bool finish);
    // A finished polygon of these vertices, the start marker on the first. An empty list changes
    // nothing.
    void setFromPoints(const QPolygonF &points);

    QPolygonF polygon() const { return m_polygon; }
    QPointF startPoint() const { return startPos; }

protected:
    void writeShapeJson(QJsonObject &object) const override;
    bool readShapeJson(const QJsonObject &object) override;

private:
    void updatePath();
    // The delta with each axis zeroed that would push the polygon across the image border.
    QPointF clampedDelta(QGraphicsItem *item, QPointF delta) const;

    QPolygonF m_polygon;
    QPainterPath shapePath;
};
