/*
 * Declares the circle and ring regions, both derived from ZDGraphicsROIBase, plus a free helper
 * for their creation outline. Each class keeps its centre and radii together with cached
 * QPainterPaths that only the private updatePath rebuilds. The defaulted copy constructors copy
 * the geometry and the caches together, so a copy paints and hit-tests like its source without a
 * rebuild.
 */
#pragma once
// The circle (shape code 1, "circle") and the ring (shape code 4, "ring") regions: pressed at the
// centre, released at the rim.

#include "annotation/ZDGraphicsROIBase.h"

#include <QPainterPath>

class ZDGraphicsROICircle : public ZDGraphicsROIBase
{
    Q_OBJECT
public:
    explicit ZDGraphicsROICircle(QObject *parent = nullptr);
    ZDGraphicsROICircle(const ZDGraphicsROICircle &other) = default;

    int roiType() const override { return ROIShapeCircle; }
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

    QPointF center() const { return m_center; }
    double radius() const { return m_radius; }

protected:
    void writeShapeJson(QJsonObject &object) const override;
    bool readShapeJson(const QJsonObject &object) override;

private:
    void updatePath();
    // Returns the step with any axis zeroed that would carry the circle's bounding box outside the
    // item.
    QPointF clampedDelta(QGraphicsItem *item, QPointF delta) const;

    QPointF m_center;
    double m_radius = 0;
    // Cached outline; valid only as of the last updatePath call.
    QPainterPath shapePath;
};

class ZDGraphicsROIRing : public ZDGraphicsROIBase
{
    Q_OBJECT
public:
    explicit ZDGraphicsROIRing(QObject *parent = nullptr);
    ZDGraphicsROIRing(const ZDGraphicsROIRing &other) = default;

    int roiType() const override { return ROIShapeRing; }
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

    QPointF center() const { return m_center; }
    double outerRadius() const { return radius1; }
    double innerRadius() const { return radius2; }
    // An inner radius of 1 or less leaves no hole.
    bool hasHole() const { return hasInnerPath; }

protected:
    void writeShapeJson(QJsonObject &object) const override;
    bool readShapeJson(const QJsonObject &object) override;

private:
    void updatePath();

    QPointF m_center;
    // The outer radius, never below the inner radius or minEditSize() while it is dragged.
    double radius1 = 0;
    // The inner radius, kept between 0 and radius1 while it is dragged.
    double radius2 = 0;
    QPainterPath outerPath;
    QPainterPath innerPath;
    // Set only by updatePath, from radius2 > 1.
    bool hasInnerPath = false;
};

// Shared by the circle, the ring and the arc: the creation outline, a circle of the rubber band's
// length around the centre with its radius line.
void drawRubberBandCircle(QPainter *painter, const QPointF &centre, const QPointF &end);
