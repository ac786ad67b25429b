#pragma once
// The line region (shape code 10, "line"): a segment drawn with two clicks. With its border on
// (the default) it is a band of adjustable half-width around the segment, drawn, hit and moved as
// a whole, with a third handle for the width and, with the direction arrow on, arrow heads on the
// band's far edge. The two-line regions build each of their lines the same way (LineBand).

#include "annotation/ZDGraphicsROIBase.h"

#include <QLineF>
#include <QPainterPath>

// The band geometry of one segment: the 10-pixel hit band, the border band of half-width w, the
// width handle and the far edge's two ends.
struct LineBand
{
    QPainterPath linePath;
    QPainterPath borderPath;
    QPointF borderAnchor;
    QPointF arrow1;
    QPointF arrow2;

    // Rebuilds from the segment; the border members only with border, the arrows only with both
    // options on (what an option leaves out keeps its last value).
    void rebuild(const QLineF &line, double width, bool border, bool arrows);
};

class ZDGraphicsROILine : public ZDGraphicsROIBase
{
    Q_OBJECT
public:
    explicit ZDGraphicsROILine(QObject *parent = nullptr);
    ZDGraphicsROILine(const ZDGraphicsROILine &other) = default;

    int roiType() const override { return ROIShapeLine; }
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

    QLineF line() const { return lineItem; }
    double borderWidth() const { return m_borderWidth; }
    QPointF borderAnchor() const { return band.borderAnchor; }
    QPointF directionArrow1() const { return band.arrow1; }
    QPointF directionArrow2() const { return band.arrow2; }
    bool hasBorderBand() const { return hasBorder; }

protected:
    void writeShapeJson(QJsonObject &object) const override;
    bool readShapeJson(const QJsonObject &object) override;

private:
    void updatePath();

    int mousePressCount = 0;
    QLineF lineItem;
    double m_borderWidth = 25;
    LineBand band;
};

// "%1|%2|%3": the two ends and the width (0 without border), as both line regions write a line.
QString lineRegionText(const QLineF &line, double width, bool border);
