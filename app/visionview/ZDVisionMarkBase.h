#pragma once
// Base of the vision result marks: one mark draws one graphical element of a camera's run
// result (a JSON object with "type", "id", "points", "radius" and an optional "style") over the
// image, in image pixel coordinates. setData reads the element; a mark whose element is refused
// never draws. The style may name "color" (with "alpha"), "filled" and "thickness"; the label is
// the element's id in the result font size of the vision result settings. GUI thread only.

#include "controls/ZDMarks.h"

#include <QJsonObject>
#include <QPointF>
#include <QVariantMap>
#include <QVector>

class ZDVisionMarkBase : public ZDMarkBase
{
    Q_OBJECT
public:
    using ZDMarkBase::ZDMarkBase;

    // data holds the element object as JSON text (a QByteArray).
    void setData(const QRectF &rect, const QVariant &data) override;
    // Draws the shape and its label when the element was accepted; the painter's state is kept.
    void paint(QPainter *painter) override;
    // Status 2 the OK colour, 1 the NG colour of the result settings, otherwise yellow.
    QColor color() override;

    QVariantMap style() const { return m_style; }
    QString id() const { return m_id; }
    QString type() const { return m_type; }
    int fontPixelSize() const { return m_fontPixelSize; }

    // Two lines of half-length 4 around the point, on whole pixels (truncated toward zero).
    static void drawCross(QPainter *painter, const QPointF &point);
    // The entries of element[key] that are [x, y] arrays; false when the key is missing, holds
    // no non-empty array, or no entry is a point.
    static bool readPoints(const QJsonObject &element, const QString &key, QVector<QPointF> &out);

protected:
    // Reads the shape; the base reads nothing and accepts.
    virtual bool readGeometry(const QRectF &rect, const QJsonObject &element);
    // Draws the shape and its label; the base draws nothing.
    virtual void draw(QPainter *painter);

    void applyStyle(QPainter *painter);
    static void drawLabel(QPainter *painter, const QPointF &point, const QString &text);
    static void drawLabelAtFirst(QPainter *painter, const QVector<QPointF> &points, const QString &text);
    static void drawLabelInRect(QPainter *painter, const QRectF &rect, const QString &text, int flags);

    QVariantMap m_style;
    QString m_id;
    int m_fontPixelSize = 36;
    QString m_type;
};
