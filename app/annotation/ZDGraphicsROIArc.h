#pragma once
// The arc region (shape code 30, "arc"): the part of a band between an outer and an inner circle
// from a start angle over an angle length (degrees, counter-clockwise on screen). Created like a
// ring, which gives a full ring, then shaped with six handles: R1 and R2 end the arc on the outer
// circle, A1 bends it (the circle always passes through R1, R2 and A1), A2 beside A1 on the inner
// circle sets the band width, W1 and W2 in the middle of the band turn the ends.

#include "annotation/ZDGraphicsROIBase.h"

#include <QPainterPath>

class ZDGraphicsROIArc : public ZDGraphicsROIBase
{
    Q_OBJECT
public:
    explicit ZDGraphicsROIArc(QObject *parent = nullptr);
    ZDGraphicsROIArc(const ZDGraphicsROIArc &other) = default;

    int roiType() const override { return ROIShapeArc; }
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
    QPointF pointA1() const { return m_pointA1; }
    QPointF pointA2() const { return m_pointA2; }
    QPointF pointR1() const { return m_pointR1; }
    QPointF pointR2() const { return m_pointR2; }
    QPointF pointW1() const { return m_pointW1; }
    QPointF pointW2() const { return m_pointW2; }
    double radius() const { return m_radius; }
    double width() const { return m_width; }
    double defaultWidth() const { return m_defaultWidth; }
    double startAngle() const { return m_startAngle; }
    double angleLength() const { return m_angleLength; }
    // A full ring: the two ends meet, or the arc spans more than 359.5 degrees.
    bool isFullRing() const;

    // The geometry the handles work with, public for the tests.
    // Angle of q seen from c, counter-clockwise on screen, in (0, 360]: straight right is 360.
    static double angleOf(const QPointF &q, const QPointF &c);
    // Signed angle from the ray c->a to the ray c->b, positive clockwise on screen, in [-180, 180].
    static double turnAngle(const QPointF &a, const QPointF &b, const QPointF &c);
    // q turned about c by phi degrees, clockwise on screen for positive phi.
    static QPointF rotated(const QPointF &q, const QPointF &c, double phi);
    // The point at distance d from c towards q (to the right of c when q is c).
    static QPointF towards(const QPointF &q, const QPointF &c, double d);
    // The circle through three points; false when they are collinear.
    static bool circleThrough(const QPointF &a, const QPointF &b, const QPointF &c, QPointF *centre, double *radius);

protected:
    void writeShapeJson(QJsonObject &object) const override;
    bool readShapeJson(const QJsonObject &object) override;

private:
    // Takes the geometry the band's outline is made from; the outline itself is made from it when
    // it is first drawn or hit (outline()). Subtracting the inner circle is by far the costliest
    // part of a region, and of a project's regions only the shown image's are ever drawn.
    void updatePath();
    const QPainterPath &outline() const;
    QPointF onArc(double angle) const;
    void applyWidthRule(double oldRadius, double newRadius);
    void rebuildHandles();
    void moveA1(const QPointF &p);
    void moveA2(const QPointF &p, const QPointF &previous);
    void moveEnd(const QPointF &p, bool start);
    void moveW(const QPointF &p, bool first);
    void translate(const QPointF &delta);

    QPointF m_center;
    QPointF m_pointA1;
    QPointF m_pointA2;
    QPointF m_pointR1;
    QPointF m_pointR2;
    QPointF m_pointW1;
    QPointF m_pointW2;
    double m_radius = 0;
    double m_width = 0;
    double m_defaultWidth = 0;
    double m_startAngle = 0;
    double m_angleLength = 360;
    // What updatePath took, until outline() makes shapePath from it.
    struct PathGeometry
    {
        QPointF center;
        double radius = 0;
        double width = 0;
        double startAngle = 0;
        double angleLength = 360;
    };
    PathGeometry m_pathGeometry;
    mutable bool m_pathPending = false;
    mutable QPainterPath shapePath;
};
