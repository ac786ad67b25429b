/*
 * Implements what every region shape shares: the pen, brush and colour state, the property-object
 * round trip, and the drawing and geometry helpers the shapes call. The pen and handle widths live
 * in one function-local static, regionShared(), filled from one of two nominal tables according to
 * the task type TrainingContext reports. Each new region runs adoptTaskType before it builds its
 * pens. A zoom rescales the shared widths through scalePenWidths, but a region's own pens follow
 * only after applyPenWidths. fromJson reads the fixed base keys first and then hands the object to
 * the shape's readShapeJson.
 */
#include "annotation/ZDGraphicsROIBase.h"

#include "base/ValueHelpers.h"
#include "training/project/TrainingContext.h"
#include "visionview/VisionROIBase.h"

#include <QFontMetrics>
#include <QGraphicsItem>
#include <QJsonValue>
#include <QLineF>
#include <QPainter>

#include <cmath>

namespace {

// The task type that selects the OCR width table and the centred label placement in drawLabel.
const QString kOcrTaskType = QStringLiteral("OCR_ANNOTATION");

// The six shared widths, in the order of the nominal tables.
enum RegionWidthIndex { BorderPenWidth, TextPenWidth, MarkPenWidth, HandleSize, HandleTolerance, MinEditSize, WidthCount };

// Nominal widths for every other task type, in RegionWidthIndex order.
const double kOrdinaryWidths[WidthCount] = {5, 5, 5, 12, 6, 12};
// The OCR table: roughly a quarter of the ordinary sizes.
const double kOcrWidths[WidthCount] = {1.5, 1.5, 1.5, 3.0, 2.0, 3.0};

struct RegionSharedState
{
    QString currentTaskType;
    // These start equal to kOrdinaryWidths, so the widths are usable before any region has adopted
    // a task type.
    double widths[WidthCount] = {5, 5, 5, 12, 6, 12};
    // Each mode sets the widths once, at its first region; never cleared.
    bool ordinaryWidthsSet = false;
    bool ocrWidthsSet = false;
};

// Constructed on first call; every region and static width accessor reads and writes this one
// instance.
RegionSharedState &regionShared()
{
    static RegionSharedState state;
    return state;
}

// The table of the current task type: scalePenWidths snaps towards it and resetPenWidths copies
// it.
const double *regionNominalWidths()
{
    return regionShared().currentTaskType == kOcrTaskType ? kOcrWidths : kOrdinaryWidths;
}

// The keys fromJson requires, in RegionBaseKey order; borderColor and textColor are left out
// because they are optional.
const char *const kRegionBaseKeys[] = {"curHitIndex", "lastPosX",    "lastPosY",          "currPosX", "currPosY",
                                       "hoverMovePosX", "hoverMovePosY", "bValid",      "hasBorder",
                                       "hasDirectionArrow", "shapeStyle", "roiUUID", "roiState",
                                       "enableShow",  "roiText"};
const int kRegionBaseKeyCount = int(sizeof(kRegionBaseKeys) / sizeof(kRegionBaseKeys[0]));
// Their places in that list.
enum RegionBaseKey {
    HitIndexKey, LastPosXKey, LastPosYKey, CurrPosXKey, CurrPosYKey, HoverPosXKey, HoverPosYKey, ValidKey,
    HasBorderKey, HasArrowKey, ShapeStyleKey, UuidKey, RoiStateKey, EnableShowKey, RoiTextKey, RegionBaseKeyEnd
};
// This catches a key list and enum of different lengths, but not two entries swapped in order.
static_assert(RegionBaseKeyEnd == sizeof(kRegionBaseKeys) / sizeof(kRegionBaseKeys[0]), "one place per key");

QColor regionAlpha(Qt::GlobalColor colour, int alpha)
{
    QColor c(colour);
    c.setAlpha(alpha);
    return c;
}

} // namespace

// A mode's table is copied into the shared widths only the first time that mode is met. Suppose an
// ordinary region copies {5,5,5,12,6,12} and a later OCR region copies the OCR table. A region
// made in ordinary mode after that copies nothing, so the widths stay as OCR or zoom left them.
void ZDGraphicsROIBase::adoptTaskType()
{
    RegionSharedState &shared = regionShared();
    const QString type = TrainingContext::instance()->trainType();
    if (type != shared.currentTaskType)
        shared.currentTaskType = type;
    if (shared.currentTaskType != kOcrTaskType && !shared.ordinaryWidthsSet) {
        std::copy(kOrdinaryWidths, kOrdinaryWidths + WidthCount, shared.widths);
        shared.ordinaryWidthsSet = true;
    } else if (shared.currentTaskType == kOcrTaskType && !shared.ocrWidthsSet) {
        std::copy(kOcrWidths, kOcrWidths + WidthCount, shared.widths);
        shared.ocrWidthsSet = true;
    }
}

// The task type is adopted before the pens are built, so they take the current mode's widths. The
// brush starts at alpha 20, fainter than the 128 that setShapeStyle and setRoiState use.
ZDGraphicsROIBase::ZDGraphicsROIBase(QObject *parent)
    : QObject(parent)
    , m_borderColor(QStringLiteral("#00FF00"))
    , m_textColor(QStringLiteral("#00FF00"))
{
    adoptTaskType();
    const RegionSharedState &shared = regionShared();
    m_roiUUID = getRandString(6);
    m_borderPen = QPen(QColor(Qt::green), shared.widths[BorderPenWidth]);
    m_textPen = QPen(QColor(Qt::darkGreen), shared.widths[TextPenWidth]);
    m_brush = QBrush(regionAlpha(Qt::green, 20), Qt::SolidPattern);
    m_markPen = QPen(QColor(Qt::red), shared.widths[MarkPenWidth]);
}

// QObject cannot be copied, so the base object is built fresh and without a parent.
ZDGraphicsROIBase::ZDGraphicsROIBase(const ZDGraphicsROIBase &other)
    : QObject(nullptr)
    , curHitIndex(other.curHitIndex)
    , m_lastPos(other.m_lastPos)
    , currPos(other.currPos)
    , startPos(other.startPos)
    , hoverMovePos(other.hoverMovePos)
    , bValid(other.bValid)
    , m_borderPen(other.m_borderPen)
    , hasBorder(other.hasBorder)
    , hasDirectionArrow(other.hasDirectionArrow)
    , m_markPen(other.m_markPen)
    , m_textPen(other.m_textPen)
    , m_shapeStyle(other.m_shapeStyle)
    , m_roiUUID(other.m_roiUUID)
    , m_roiState(other.m_roiState)
    , m_brush(other.m_brush)
    , enableShow(other.enableShow)
    , showStartPos(other.showStartPos)
    , m_roiText(other.m_roiText)
    , selected(false)
    , m_borderColor(other.m_borderColor)
    , m_textColor(other.m_textColor)
{
}

ZDGraphicsROIBase::~ZDGraphicsROIBase() = default;

// A value that does not convert to bool is ignored, and so is an unknown name.
void ZDGraphicsROIBase::setOption(const QString &name, const QVariant &value)
{
    if (!value.canConvert<bool>())
        return;
    if (name == QLatin1String("hasBorder"))
        hasBorder = value.toBool();
    else if (name == QLatin1String("hasDirectionArrow"))
        hasDirectionArrow = value.toBool();
}

int ZDGraphicsROIBase::hitTest(const QPointF &) const
{
    return ROIHitNone;
}

void ZDGraphicsROIBase::mousePress(QGraphicsItem *, const QPointF &, int) {}
void ZDGraphicsROIBase::mouseMove(QGraphicsItem *, const QPointF &) {}
void ZDGraphicsROIBase::mouseRelease(QGraphicsItem *, const QPointF &) {}
void ZDGraphicsROIBase::mouseDoubleClick(QGraphicsItem *, const QPointF &) {}

// The position is always recorded, but the item is repainted only while bValid is false.
void ZDGraphicsROIBase::hoverMove(QGraphicsItem *item, const QPointF &p)
{
    hoverMovePos = p;
    if (!bValid)
        repaint(item);
}

void ZDGraphicsROIBase::moveBy(QGraphicsItem *, const QPointF &) {}

// Style 1 gives yellow, style 2 blue, and any other value green. This overrides a border pen
// colour set by setRoiColor, although m_borderColor keeps the string.
void ZDGraphicsROIBase::setShapeStyle(int style)
{
    m_shapeStyle = style;
    Qt::GlobalColor colour = Qt::green;
    if (style == 1)
        colour = Qt::yellow;
    else if (style == 2)
        colour = Qt::blue;
    m_borderPen.setColor(QColor(colour));
    m_brush = QBrush(regionAlpha(colour, 128), Qt::SolidPattern);
}

void ZDGraphicsROIBase::setRoiUUID(const QString &id)
{
    if (!id.isEmpty())
        m_roiUUID = id;
}

// The strings are kept so that applySelectionColors(false) can restore these colours after the
// selection red.
void ZDGraphicsROIBase::setRoiColor(const QString &colour)
{
    m_borderColor = colour;
    m_textColor = colour;
    m_borderPen.setColor(QColor(colour));
    m_textPen.setColor(QColor(colour));
}

void ZDGraphicsROIBase::setSelected(bool isSelected)
{
    selected = isSelected;
    applySelectionColors(isSelected);
}

void ZDGraphicsROIBase::applySelectionColors(bool isSelected)
{
    if (isSelected) {
        m_borderPen.setColor(QColor(Qt::red));
        m_textPen.setColor(QColor(Qt::red));
    } else {
        m_borderPen.setColor(QColor(m_borderColor));
        m_textPen.setColor(QColor(m_textColor));
    }
}

// State 1 greys the region. Any other state recolours through setShapeStyle, so the border takes
// the style colour rather than m_borderColor.
void ZDGraphicsROIBase::setRoiState(int state)
{
    m_roiState = state;
    if (state == 1) {
        m_borderPen.setColor(QColor(Qt::gray));
        m_brush = QBrush(regionAlpha(Qt::gray, 128), Qt::SolidPattern);
    } else {
        setShapeStyle(m_shapeStyle);
    }
}

// The two colour strings are written even though fromJson accepts an object without them.
QJsonObject ZDGraphicsROIBase::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("curHitIndex"), curHitIndex);
    o.insert(QLatin1String("lastPosX"), m_lastPos.x());
    o.insert(QLatin1String("lastPosY"), m_lastPos.y());
    o.insert(QLatin1String("currPosX"), currPos.x());
    o.insert(QLatin1String("currPosY"), currPos.y());
    o.insert(QLatin1String("hoverMovePosX"), hoverMovePos.x());
    o.insert(QLatin1String("hoverMovePosY"), hoverMovePos.y());
    o.insert(QLatin1String("bValid"), bValid);
    o.insert(QLatin1String("hasBorder"), hasBorder);
    o.insert(QLatin1String("hasDirectionArrow"), hasDirectionArrow);
    o.insert(QLatin1String("shapeStyle"), m_shapeStyle);
    o.insert(QLatin1String("roiUUID"), m_roiUUID);
    o.insert(QLatin1String("roiState"), m_roiState);
    o.insert(QLatin1String("enableShow"), enableShow);
    o.insert(QLatin1String("roiText"), m_roiText);
    o.insert(QLatin1String("borderColor"), m_borderColor);
    o.insert(QLatin1String("textColor"), m_textColor);
    writeShapeJson(o);
    return o;
}

bool ZDGraphicsROIBase::fromJson(const QJsonObject &o)
{
    // All base keys are looked up before any member is assigned, so a missing base key returns
    // false with the region unchanged. A missing shape key fails only after the base fields have
    // been set.
    QJsonValue v[kRegionBaseKeyCount];
    if (!readKeys(o, kRegionBaseKeys, kRegionBaseKeyCount, v))
        return false;
    curHitIndex = v[HitIndexKey].toInt(0);
    m_lastPos = QPointF(v[LastPosXKey].toDouble(0.0), v[LastPosYKey].toDouble(0.0));
    currPos = QPointF(v[CurrPosXKey].toDouble(0.0), v[CurrPosYKey].toDouble(0.0));
    hoverMovePos = QPointF(v[HoverPosXKey].toDouble(0.0), v[HoverPosYKey].toDouble(0.0));
    bValid = v[ValidKey].toBool(false);
    hasBorder = v[HasBorderKey].toBool(false);
    hasDirectionArrow = v[HasArrowKey].toBool(false);
    // Style and state are stored as read; the pens keep their colours.
    m_shapeStyle = v[ShapeStyleKey].toInt(0);
    m_roiUUID = v[UuidKey].toString();
    m_roiState = v[RoiStateKey].toInt(0);
    enableShow = v[EnableShowKey].toBool(false);
    m_roiText = v[RoiTextKey].toString();
    const auto border = o.constFind(QLatin1String("borderColor"));
    if (border != o.constEnd()) {
        m_borderColor = border.value().toString();
        m_borderPen.setColor(QColor(m_borderColor));
    }
    const auto text = o.constFind(QLatin1String("textColor"));
    // Without textColor, the text colour follows borderColor: the one just read, or the current
    // one when that key is absent too.
    m_textColor = text != o.constEnd() ? text.value().toString() : m_borderColor;
    m_textPen.setColor(QColor(m_textColor));
    return readShapeJson(o);
}

double ZDGraphicsROIBase::borderPenWidth() { return regionShared().widths[BorderPenWidth]; }
double ZDGraphicsROIBase::textPenWidth() { return regionShared().widths[TextPenWidth]; }
double ZDGraphicsROIBase::markPenWidth() { return regionShared().widths[MarkPenWidth]; }
double ZDGraphicsROIBase::handleSize() { return regionShared().widths[HandleSize]; }
double ZDGraphicsROIBase::handleTolerance() { return regionShared().widths[HandleTolerance]; }
double ZDGraphicsROIBase::minEditSize() { return regionShared().widths[MinEditSize]; }
QString ZDGraphicsROIBase::currentTaskType() { return regionShared().currentTaskType; }

// Example: a handle size of 12, scaled by 1.1 three times and then by 1/1.1 three times, may come
// back as 12.0000001. Being within 0.01 of 12, it is stored as exactly 12. The comparison uses the
// current mode's nominal table.
void ZDGraphicsROIBase::scalePenWidths(double factor)
{
    RegionSharedState &shared = regionShared();
    const double *nominal = regionNominalWidths();
    for (int i = 0; i < WidthCount; ++i) {
        const double scaled = shared.widths[i] * factor;
        // Repeated zoom steps drift; back near the nominal value the width snaps onto it.
        shared.widths[i] = std::fabs(scaled - nominal[i]) < 0.01 ? nominal[i] : scaled;
    }
}

void ZDGraphicsROIBase::resetPenWidths()
{
    // Only the shared table changes; existing regions' pens keep their widths until
    // applyPenWidths.
    std::copy(regionNominalWidths(), regionNominalWidths() + WidthCount, regionShared().widths);
}

void ZDGraphicsROIBase::applyPenWidths()
{
    m_borderPen.setWidthF(borderPenWidth());
    m_textPen.setWidthF(textPenWidth());
    m_markPen.setWidthF(markPenWidth());
}

bool ZDGraphicsROIBase::isNearPoint(const QPointF &a, const QPointF &b)
{
    // This is a square test rather than a circular one. With the ordinary tolerance of 6, points 6
    // apart on both axes still count as near, about 8.5 apart diagonally.
    const double tolerance = handleTolerance();
    return std::fabs(a.x() - b.x()) <= tolerance && std::fabs(a.y() - b.y()) <= tolerance;
}

void ZDGraphicsROIBase::drawHandle(QPainter *painter, const QPointF &point, bool asDisc, const QColor &colour)
{
    // The square starts handleTolerance before the point: centred for the ordinary widths, off
    // centre for the OCR ones, as the handles have always been placed.
    const double size = handleSize();
    // Ordinary widths: size 12 and tolerance 6 span point-6 to point+6. OCR widths: size 3 and
    // tolerance 2 span point-2 to point+1.
    const QRectF square(point.x() - handleTolerance(), point.y() - handleTolerance(), size, size);
    if (!asDisc) {
        painter->fillRect(square, colour);
        return;
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawEllipse(square);
    painter->restore();
}

void ZDGraphicsROIBase::drawLabel(QPainter *painter, const QPointF &anchor, const QString &text, int pointSize) const
{
    painter->save();
    QFont font = painter->font();
    font.setPointSize(pointSize);
    painter->setFont(font);
    painter->setPen(m_textPen);
    double x, y;
    // OCR labels are centred horizontally on the anchor, 2 above it. Other labels sit 15 right of
    // and 5 below the anchor. Coordinates are truncated to int before drawing.
    if (currentTaskType() == kOcrTaskType) {
        x = anchor.x() - painter->fontMetrics().horizontalAdvance(text) / 2;
        y = anchor.y() - 2;
    } else {
        x = anchor.x() + 15;
        y = anchor.y() + 5;
    }
    painter->drawText(QPoint(int(x), int(y)), text);
    painter->restore();
}

void ZDGraphicsROIBase::drawArrowHead(QPainter *painter, const QPointF &point, double angle)
{
    // Two strokes reach back 12 along the axis and 6 to either side of the tip, turned about the
    // tip by rotationTransform. They are drawn with whatever pen the painter currently holds.
    const QTransform t = VisionROIBase::rotationTransform(point, angle);
    painter->drawLine(t.map(QPointF(point.x() - 12, point.y() - 6)), point);
    painter->drawLine(t.map(QPointF(point.x() - 12, point.y() + 6)), point);
}

void ZDGraphicsROIBase::repaint(QGraphicsItem *item)
{
    if (item)
        item->update(QRectF());
}

bool ZDGraphicsROIBase::boxInside(QGraphicsItem *item, const QPointF &centre, double r)
{
    if (!item)
        return false;
    const QRectF b = item->boundingRect();
    // Edges count as inside: a square touching the bounding rectangle passes.
    return centre.x() - r >= b.left() && centre.x() + r <= b.right() && centre.y() - r >= b.top()
        && centre.y() + r <= b.bottom();
}

bool ZDGraphicsROIBase::readKeys(const QJsonObject &object, const char *const *keys, int count, QJsonValue *values)
{
    // The loop stops at the first missing key; values before it have already been written into
    // values.
    for (int i = 0; i < count; ++i) {
        const auto found = object.constFind(QLatin1String(keys[i]));
        if (found == object.constEnd())
            return false;
        values[i] = found.value();
    }
    return true;
}
