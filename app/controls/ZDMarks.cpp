/*
 * Implements the mark classes, the mark type registry and its front. A mark's setData works out
 * its drawing area and text from a rectangle and a data value, and then the base setData flags the
 * mark as updated. paint draws the mark in the colour its status picks. ZDMarkCreator holds create
 * and destroy functions by type name and is filled from ZD_REGISTER_MARK static initialisers,
 * through a list that outlives the registry. ZDMarksMnt::create looks a type up there, builds the
 * mark with the given parent and sets its name and status.
 */
#include "controls/ZDMarks.h"

#include "base/JsonHelpers.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QVector>
#include <cmath>
#include <limits>

// Both singletons stay null until their instance() is first called, and destroyInstance() sets
// them back to null.
ZDMarkCreator *ZDMarkCreator::s_instance = nullptr;
ZDMarksMnt *ZDMarksMnt::s_instance = nullptr;

namespace {

// Truncation toward zero that stays defined for coordinates out of int's range (or NaN), which
// result data may carry.
int truncated(double v)
{
    // e.g. 3.7 gives 3, -3.7 gives -3 and 1e12 gives INT_MAX.
    if (std::isnan(v))
        return 0;
    return int(qBound<double>(std::numeric_limits<int>::min(), std::trunc(v), std::numeric_limits<int>::max()));
}

void drawCrossLines(QPainter *painter, const QPointF &p)
{
    painter->drawLine(QLine(truncated(p.x() - 4), truncated(p.y()), truncated(p.x() + 4), truncated(p.y())));
    painter->drawLine(QLine(truncated(p.x()), truncated(p.y() - 4), truncated(p.x()), truncated(p.y() + 4)));
}

// The "info" member of JSON data; invalid when the data is no JSON or lacks the member.
bool jsonInfo(const QVariant &data, QVariant *info)
{
    // Returns true for any valid JSON, even when it has no "info" member, so callers still check
    // info.isValid() themselves.
    if (data.isNull() || !data.canConvert<QByteArray>())
        return false;
    const QByteArray bytes = data.toByteArray();
    if (!isValidJson(bytes))
        return false;
    *info = jsonValueFromBytes(bytes, QStringLiteral("info"));
    return true;
}

} // namespace

// ---- marks ----

void ZDMarkBase::setData(const QRectF &, const QVariant &)
{
    // Each subclass calls this after setting its own fields, so isUpdated() turns true only once a
    // whole setData has run.
    m_updated = true;
}

void ZDMarkBase::paint(QPainter *) {}

QColor ZDMarkBase::color()
{
    switch (m_status) {
    case 1:
        return Qt::red;
    case 2:
        return Qt::green;
    default:
        return Qt::yellow;
    }
}

void ZDMarkText::setData(const QRectF &rect, const QVariant &data)
{
    // e.g. the rect (0, 0, 100, 50) gives the area (10, 10, 80, 30).
    m_rect = QRectF(rect.left() + 10, rect.top() + 10, rect.width() - 20, rect.height() - 20);
    m_textOption = 36;
    QVariant info;
    // Non-JSON data, or JSON without "info", keeps the text from the previous call.
    if (jsonInfo(data, &info) && info.isValid())
        m_text = info.toString();
    ZDMarkBase::setData(rect, data);
}

void ZDMarkText::paint(QPainter *painter)
{
    if (!painter || m_text.isEmpty())
        return;
    painter->save();
    painter->setPen(QPen(color(), 2));
    QFont font = painter->font();
    // e.g. an area 700 high gives 20-pixel text, while one 30 high gives 0, so the painter's
    // current font size stays.
    const int pixelSize = truncated(m_rect.height() / 35);
    if (pixelSize > 0) // Qt refuses a size of 0: the font stays as it was
        font.setPixelSize(pixelSize);
    painter->setFont(font);
    int flags = m_textFlags;
    // Wrapping is added only for this paint, and m_textFlags itself is left as it is.
    if (QFontMetricsF(font).horizontalAdvance(m_text) > m_rect.width())
        flags |= Qt::TextWordWrap;
    painter->drawText(m_rect, flags, m_text);
    painter->restore();
}

void ZDMarkString::setData(const QRectF &rect, const QVariant &data)
{
    // The base call already sets the area, the updated flag and, for JSON, the text, so only the
    // non-JSON branch below adds anything: the raw bytes read as UTF-8.
    ZDMarkText::setData(rect, data);
    QVariant info;
    if (jsonInfo(data, &info)) {
        if (info.isValid())
            m_text = info.toString();
    } else {
        m_text = QString::fromUtf8(data.toByteArray());
    }
}

void drawCircleWithCross(QPainter *painter, const QPointF &centre, double radius)
{
    painter->drawEllipse(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius));
    drawCrossLines(painter, centre);
}

// ---- factory ----

namespace {
// Made on first use: the static initialisers that fill it run in no fixed order.
QVector<ZDMarkRegistration> &staticMarkRegistrations()
{
    static QVector<ZDMarkRegistration> registrations;
    return registrations;
}
} // namespace

ZDMarkCreator *ZDMarkCreator::instance()
{
    if (!s_instance) {
        s_instance = new ZDMarkCreator;
        // A registry made again after destroyInstance() starts with every mark that went through
        // registerStaticMark.
        for (const ZDMarkRegistration &r : staticMarkRegistrations())
            s_instance->m_entries.add(r.name, r);
    }
    return s_instance;
}

bool ZDMarkCreator::registerStaticMark(const QString &type, ZDMarkCreateFunc create, ZDMarkDestroyFunc destroy)
{
    if (type.isNull())
        return false;
    // Made before the append so that, if this call creates the registry, its replay of the static
    // list does not yet hold this type when registerMark adds it below.
    ZDMarkCreator *creator = instance();
    staticMarkRegistrations().append(ZDMarkRegistration{type, create, destroy});
    return creator->registerMark(type, create, destroy);
}

void ZDMarkCreator::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

ZDMarksMnt *ZDMarksMnt::instance()
{
    if (!s_instance)
        s_instance = new ZDMarksMnt;
    return s_instance;
}

void ZDMarksMnt::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

ZDMarkBase *ZDMarksMnt::create(const QString &type, const QString &objectName, int status, QObject *parent) const
{
    // The registration's destroy function is not used here; the mark comes back with only its
    // QObject parent set.
    const ZDMarkRegistration *e = ZDMarkCreator::instance()->entry(type);
    ZDMarkBase *mark = e && e->create ? e->create(parent) : nullptr;
    if (!mark)
        return nullptr;
    mark->setObjectName(objectName);
    mark->setStatus(status);
    return mark;
}

void ZDMarksMnt::registerBuiltinMarks()
{
    // These go into the current registry only, not into the static list, so a registry made again
    // after destroyInstance() lacks them until this runs again.
    ZDMarkCreator::instance()->registerMark(QStringLiteral("text"), &createMarkOf<ZDMarkText>, &destroyMark);
    ZDMarkCreator::instance()->registerMark(QStringLiteral("string"), &createMarkOf<ZDMarkString>, &destroyMark);
}

void destroyMark(ZDMarkBase *mark)
{
    delete mark;
}
