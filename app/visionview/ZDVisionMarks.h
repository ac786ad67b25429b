#pragma once
// The vision result marks, one class per element type, each registered in the mark factory
// before main under its key ("circle", "vxkit_text", "lines", "line", "points", "point",
// "polygon", "rect", "judgment"). Every element mark reads its points from the element's
// "points" ([x, y] arrays); the verdict mark reads a decimal integer (2 is OK). GUI thread only.

#include "visionview/ZDVisionMarkBase.h"

#include <QLineF>
#include <QPolygonF>

// "circle": exactly one point (the centre) and "radius"; a circle with a cross, the label at the
// centre.
class ZDMarkCircle : public ZDVisionMarkBase
{
    Q_OBJECT
public:
    using ZDVisionMarkBase::ZDVisionMarkBase;
    QPointF centre() const { return m_centre; }
    double radius() const { return m_radius; }

protected:
    bool readGeometry(const QRectF &rect, const QJsonObject &element) override;
    void draw(QPainter *painter) override;

private:
    QPointF m_centre;
    double m_radius = 0;
};

// "vxkit_text": one or more points; the label (the id, the text shown) at the first.
class ZDMarkTextEx : public ZDVisionMarkBase
{
    Q_OBJECT
public:
    using ZDVisionMarkBase::ZDVisionMarkBase;
    QVector<QPointF> points() const { return m_points; }

protected:
    bool readGeometry(const QRectF &rect, const QJsonObject &element) override;
    void draw(QPainter *painter) override;

    QVector<QPointF> m_points;
};

// "line": exactly two points; the line and the label at its start.
class ZDMarkLine : public ZDVisionMarkBase
{
    Q_OBJECT
public:
    using ZDVisionMarkBase::ZDVisionMarkBase;
    QLineF line() const { return m_line; }

protected:
    bool readGeometry(const QRectF &rect, const QJsonObject &element) override;
    void draw(QPainter *painter) override;

private:
    QLineF m_line;
};

// "lines": a non-zero, even number of points, taken in pairs; the lines, no label.
class ZDMarkLines : public ZDVisionMarkBase
{
    Q_OBJECT
public:
    using ZDVisionMarkBase::ZDVisionMarkBase;
    QVector<QLineF> lines() const { return m_lines; }

protected:
    bool readGeometry(const QRectF &rect, const QJsonObject &element) override;
    void draw(QPainter *painter) override;

private:
    QVector<QLineF> m_lines;
};

// "point": exactly one point; a cross and the label there.
class ZDMarkPoint : public ZDVisionMarkBase
{
    Q_OBJECT
public:
    using ZDVisionMarkBase::ZDVisionMarkBase;
    QPointF point() const { return m_point; }

protected:
    bool readGeometry(const QRectF &rect, const QJsonObject &element) override;
    void draw(QPainter *painter) override;

private:
    QPointF m_point;
};

// "points": one or more points; a cross at each, the label at the first.
class ZDMarkPoints : public ZDVisionMarkBase
{
    Q_OBJECT
public:
    using ZDVisionMarkBase::ZDVisionMarkBase;
    QVector<QPointF> points() const { return m_points; }

protected:
    bool readGeometry(const QRectF &rect, const QJsonObject &element) override;
    void draw(QPainter *painter) override;

private:
    QVector<QPointF> m_points;
};

// "polygon": one or more points; the polygon (odd-even fill) and the label at its first point.
class ZDMarkPolygon : public ZDVisionMarkBase
{
    Q_OBJECT
public:
    using ZDVisionMarkBase::ZDVisionMarkBase;
    QPolygonF polygon() const { return m_polygon; }

protected:
    bool readGeometry(const QRectF &rect, const QJsonObject &element) override;
    void draw(QPainter *painter) override;

private:
    QPolygonF m_polygon;
};

// "rect": exactly two points, top-left and bottom-right; the rectangle with its label (the id)
// inside at the top left.
class ZDMarkRect : public ZDVisionMarkBase
{
    Q_OBJECT
public:
    using ZDVisionMarkBase::ZDVisionMarkBase;
    QRectF rect() const { return m_rect; }
    QString rectText() const { return m_rectText; }

protected:
    bool readGeometry(const QRectF &rect, const QJsonObject &element) override;
    void draw(QPainter *painter) override;

private:
    QRectF m_rect;
    QString m_rectText;
};

// "judgment": the run's verdict, a decimal integer as text (2 is OK, anything else NG): a frame
// around the whole image and a banner at its top-left corner saying "OK" or "NG".
class ZDMarkJudgment : public ZDMarkBase
{
    Q_OBJECT
public:
    using ZDMarkBase::ZDMarkBase;

    void setData(const QRectF &rect, const QVariant &data) override;
    void paint(QPainter *painter) override;

    bool isOk() const { return m_ok; }
    QRectF imageRect() const { return m_imageRect; }
    QRectF bannerRect() const { return m_bannerRect; }
    QPolygonF banner() const { return m_banner; }

private:
    QRectF m_imageRect;
    QRectF m_bannerRect;
    QPolygonF m_banner;
    bool m_ok = true;
};
