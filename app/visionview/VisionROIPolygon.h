#pragma once
// The polygon region ("polygon": vertices clicked one by one, finished by a double click once it
// has three; vertices dragged one by one, the whole moved inside the image) and the ring region
// ("ring": a centre, an outer radius and an inner radius, drawn with one drag and edited with two
// radius handles on the horizontal radius; it moves without an image limit). Text forms:
// "x,y|x,y|…" and "cx,cy|R|r|0|0". GUI thread only.

#include "visionview/VisionROIBase.h"

#include <QPolygonF>

class VisionROIPolygon : public VisionROIBase
{
    Q_OBJECT
public:
    explicit VisionROIPolygon(QObject *parent = nullptr);

    int roiType() const override { return VisionShapePolygon; }
    QString shapeName() const override { return QStringLiteral("polygon"); }
    QString displayText() const override { return QString(); }
    void paint(QPainter *painter, bool withHandles) override;
    void paintText(QPainter *painter, const QString &text) override;
    QString toText() const override;
    // More than two parts; the parts that read as points become the vertices, and at least three
    // must (a shorter polygon would be written back as a text that is refused).
    bool fromText(VisionGraphicsItem *item, const QVariant &value) override;
    int hitTest(const QPointF &pos) override;
    void mousePress(VisionGraphicsItem *item, const QPointF &pos, int hitCode) override;
    void mouseMove(VisionGraphicsItem *item, const QPointF &pos) override;
    void mouseRelease(VisionGraphicsItem *item, const QPointF &pos) override;
    void mouseDoubleClick(VisionGraphicsItem *item, const QPointF &pos) override;
    bool isSingleElement() const override { return false; }

    // Appends the point unless it repeats the last vertex; finish completes a polygon of three or
    // more vertices.
    void addPoint(VisionGraphicsItem *item, const QPointF &point, bool finish);
    void updatePath();
    QPolygonF vertices() const { return points; }

private:
    QPolygonF points;
    std::optional<QPainterPath> path;
};

class VisionROIRing : public VisionROIBase
{
    Q_OBJECT
public:
    explicit VisionROIRing(QObject *parent = nullptr);

    int roiType() const override { return VisionShapeRing; }
    QString shapeName() const override { return QStringLiteral("ring"); }
    QString displayText() const override { return QString(); }
    void paint(QPainter *painter, bool withHandles) override;
    void paintText(QPainter *painter, const QString &text) override;
    QString toText() const override;
    bool fromText(VisionGraphicsItem *item, const QVariant &value) override;
    int hitTest(const QPointF &pos) override;
    void mousePress(VisionGraphicsItem *item, const QPointF &pos, int hitCode) override;
    void mouseMove(VisionGraphicsItem *item, const QPointF &pos) override;
    void mouseRelease(VisionGraphicsItem *item, const QPointF &pos) override;

    // The outer circle, and the inner one while the inner radius is above 1.
    void updatePaths();
    QPointF centrePoint() const { return centre; }
    double outer() const { return outerRadius; }
    double inner() const { return innerRadius; }
    bool hasInnerPath() const { return bool(innerPath); }

private:
    QPointF centre;
    double outerRadius = 0;
    double innerRadius = 0; // 0: a full disc
    std::optional<QPainterPath> outerPath;
    std::optional<QPainterPath> innerPath;
};
