#pragma once
// The point region (shape code 20, "point"): one point placed with one click; a circle of radius
// 10 around it is its hit area and its handle.

#include "annotation/ZDGraphicsROIBase.h"

#include <QPainterPath>

class ZDGraphicsROIPoint : public ZDGraphicsROIBase
{
    Q_OBJECT
public:
    explicit ZDGraphicsROIPoint(QObject *parent = nullptr);
    ZDGraphicsROIPoint(const ZDGraphicsROIPoint &other) = default;

    int roiType() const override { return ROIShapePoint; }
    QString shapeName() const override;
    void paint(QPainter *painter, bool showHandles) override;
    void paintText(QPainter *painter, const QString &text) override;
    QString toText() const override;
    bool fromText(QGraphicsItem *item, const QVariant &text) override;
    int hitTest(const QPointF &p) const override;
    void mousePress(QGraphicsItem *item, const QPointF &p, int hit) override;
    void mouseMove(QGraphicsItem *item, const QPointF &p) override;
    void mouseRelease(QGraphicsItem *item, const QPointF &p) override;
    void moveBy(QGraphicsItem *item, const QPointF &delta) override;
    QJsonObject toLabelMeShape() const override;

    QPointF point() const { return m_point; }

protected:
    void writeShapeJson(QJsonObject &object) const override;
    bool readShapeJson(const QJsonObject &object) override;

private:
    void updatePath();

    QPointF m_point;
    QPainterPath shapePath;
};
