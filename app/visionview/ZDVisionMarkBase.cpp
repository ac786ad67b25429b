/*
 * Reads one element of a vision result and paints it over the image. setData parses the JSON text
 * and takes "type" and "id" when present. It then lets the subclass's readGeometry accept or
 * refuse the shape, fills the style map, and calls ZDMarkBase::setData last, so an empty or
 * refused element returns before that call. paint wraps the subclass's draw between save and
 * restore, with applyStyle first turning the style map and status colour into pen, brush and font.
 * readPoints and the label helpers are shared by the concrete marks.
 */
#include "visionview/ZDVisionMarkBase.h"

#include "base/JsonHelpers.h"
#include "visionview/VisionViewHooks.h"
#include "visionview/VisionViewMath.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonValue>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMarkDefaultThickness = 2;
// Wider pens only slow the painting down; results carry a few pixels.
constexpr double kMarkMaxThickness = 1000;
} // namespace

void ZDVisionMarkBase::setData(const QRectF &rect, const QVariant &data)
{
    const QJsonObject element = parseJsonObject(data.toByteArray());
    if (element.isEmpty())
        return;
    // Type and id are replaced only when the element has them, otherwise earlier values stay. They
    // are read before readGeometry, so a subclass can already use the new m_id there.
    if (element.contains(QLatin1String("type")))
        m_type = element.value(QLatin1String("type")).toString();
    if (element.contains(QLatin1String("id")))
        m_id = element.value(QLatin1String("id")).toString();
    if (!readGeometry(rect, element))
        return;
    m_fontPixelSize = visionFontSize();
    const QJsonValue style = element.value(QLatin1String("style"));
    if (style.isObject()) {
        const QJsonObject members = style.toObject();
        // Entries overwrite earlier ones of the same key; m_style is not cleared here, so keys an
        // earlier element set and this one lacks remain.
        for (auto it = members.begin(); it != members.end(); ++it) {
            if (!it.key().isEmpty())
                m_style.insert(it.key(), QVariant::fromValue(it.value()));
        }
    }
    ZDMarkBase::setData(rect, data);
}

void ZDVisionMarkBase::paint(QPainter *painter)
{
    if (!painter || !m_updated)
        return;
    painter->save();
    applyStyle(painter);
    draw(painter);
    painter->restore();
}

QColor ZDVisionMarkBase::color()
{
    switch (m_status) {
    case 2:
        return visionJudgeColor(0);
    case 1:
        return visionJudgeColor(1);
    default:
        return QColor(Qt::yellow);
    }
}

bool ZDVisionMarkBase::readGeometry(const QRectF &, const QJsonObject &)
{
    return true;
}

void ZDVisionMarkBase::draw(QPainter *) {}

void ZDVisionMarkBase::applyStyle(QPainter *painter)
{
    const auto styleValue = [this](const char *key) { return m_style.value(QLatin1String(key)).value<QJsonValue>(); };
    QColor c = color();
    // Without a "color" entry the status colour is used as it is and "alpha" is not read.
    if (m_style.contains(QLatin1String("color"))) {
        c.setNamedColor(styleValue("color").toString());
        if (m_style.contains(QLatin1String("alpha"))) {
            // Above 1 (after rounding) on the 0…255 scale, else a fraction; kept in range, since
            // Qt ignores an alpha outside it.
            const double alpha = styleValue("alpha").toDouble();
            // E.g. 128 sets alpha 128 and 300 is cut to 255; 0.6 rounds to 1 and sets alphaF 0.6,
            // while 1.4 also rounds to 1 and is bounded to alphaF 1.0.
            if (std::round(alpha) > 1)
                c.setAlpha(int(std::min(std::round(alpha), 255.0)));
            else
                c.setAlphaF(qBound(0.0, alpha, 1.0));
        }
    }
    QPen pen = painter->pen();
    // Only a JSON true counts as filled; then the outline keeps the status colour and the style
    // colour goes to the brush. Otherwise the painter's brush is left untouched.
    if (m_style.contains(QLatin1String("filled")) && styleValue("filled") == QJsonValue(true)) {
        pen.setColor(color());
        painter->setBrush(QBrush(c, Qt::SolidPattern));
    } else {
        pen.setColor(c);
    }
    double thickness = kMarkDefaultThickness;
    // Rounded, then kept in 0…1000: 2.6 gives 3 and -5 gives 0.
    if (m_style.contains(QLatin1String("thickness")))
        thickness = qBound(0.0, std::round(styleValue("thickness").toDouble()), kMarkMaxThickness);
    pen.setWidth(int(thickness));
    painter->setPen(pen);
    // Setting even an unchanged font makes the next text look its font up again.
    if (m_fontPixelSize > 0) {
        QFont font = painter->font();
        font.setPixelSize(m_fontPixelSize);
        painter->setFont(font);
    }
}

void ZDVisionMarkBase::drawCross(QPainter *painter, const QPointF &point)
{
    drawIntegerCross(painter, point);
}

bool ZDVisionMarkBase::readPoints(const QJsonObject &element, const QString &key, QVector<QPointF> &out)
{
    const QJsonValue value = element.value(key);
    if (!value.isArray())
        return false;
    const QJsonArray entries = value.toArray();
    if (entries.isEmpty())
        return false;
    // out is appended to, not cleared, so the result reflects only points this call added. E.g.
    // [[1,2],[3],5] adds (1,2) and returns true; [[3],5] adds nothing and returns false.
    const int before = out.size();
    for (const QJsonValue &entry : entries) {
        if (!entry.isArray())
            continue;
        const QJsonArray xy = entry.toArray();
        if (xy.size() == 2)
            out.append(QPointF(xy.at(0).toDouble(), xy.at(1).toDouble()));
    }
    return out.size() > before;
}

void ZDVisionMarkBase::drawLabel(QPainter *painter, const QPointF &point, const QString &text)
{
    if (!painter || text.isEmpty())
        return;
    painter->drawText(point, text);
}

void ZDVisionMarkBase::drawLabelAtFirst(QPainter *painter, const QVector<QPointF> &points, const QString &text)
{
    if (!points.isEmpty())
        drawLabel(painter, points.first(), text);
}

void ZDVisionMarkBase::drawLabelInRect(QPainter *painter, const QRectF &rect, const QString &text, int flags)
{
    if (!painter || text.isEmpty())
        return;
    // Text wider than the rectangle is wrapped at word breaks inside it.
    if (QFontMetricsF(painter->font()).horizontalAdvance(text) > rect.width())
        flags |= Qt::TextWordWrap;
    painter->drawText(rect, flags, text);
}
