/*
 * Keeps the decode areas drawn over the scanner picture in image pixels, edits them from the mouse
 * events the image item passes on, and converts them to and from the forms each tool id uses: a
 * text of records, a rectangle in percent or a pixel rectangle. editROI must run first to set the
 * tool id and shape. Until then the mouse handlers return false and change nothing. m_areas owns
 * the areas and fixes their paint order and numbering. m_current, m_hovered and m_menuTarget point
 * into it and must be cleared before an area is deleted. The context menu deletes areas, builds a
 * grid through AddROISettingDlg, reorders areas and asks for images to decode.
 */
#include "scannerview/BCodeROIKit.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "scannerview/BCodeROIShapes.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ModalGuard.h"
#include "widgets/ToastLabel.h"

#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Settings group that holds the "decode" menu switch and the last decode folder.
const QString kDefaultGroup = QStringLiteral("default");

// Rounded to the nearest integer, halves upwards, inside int's range.
int roundHalfUp(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(qBound<double>(std::numeric_limits<int>::min(), std::floor(v + 0.5), std::numeric_limits<int>::max()));
}

int floorInt(double v)
{
    // Works like roundHalfUp but rounds down, for example 213.9 gives 213. Non-finite input gives
    // 0.
    if (!std::isfinite(v))
        return 0;
    return int(qBound<double>(std::numeric_limits<int>::min(), std::floor(v), std::numeric_limits<int>::max()));
}

// An area's rectangle in image pixels: the rectangle before turning, or the point itself.
QRectF areaBounds(const BCodeROIBase *area)
{
    if (const auto *rect = qobject_cast<const BCodeROIRect *>(area))
        return rect->rect().normalized();
    if (const auto *point = qobject_cast<const BCodeROIPoint *>(area))
        return QRectF(point->point(), QSizeF(0, 0));
    return QRectF();
}

QAction *addMenuEntry(QMenu *menu, const QString &key, const QString &objectName)
{
    QAction *action = menu->addAction(translateText(key));
    action->setObjectName(objectName);
    return action;
}

} // namespace

BCodeROIKit::BCodeROIKit(QGraphicsItem *item, QObject *parent) : QObject(parent), m_item(item)
{
    // When this is false, the two decode-image entries never appear in the context menu.
    m_decodeMenu = ZDSettings::instance()->value(QStringLiteral("decode"), kDefaultGroup, false).toBool();
}

BCodeROIKit::~BCodeROIKit()
{
    qDebug() << "BCodeROIKit::~BCodeROIKit()...";
}

QRectF BCodeROIKit::imageRect() const
{
    // The item's bounding rectangle is the picture in pixels. Without an item everything sees an
    // empty image.
    return m_item ? m_item->boundingRect() : QRectF();
}

QPointF BCodeROIKit::clamped(const QPointF &p) const
{
    const QRectF r = imageRect();
    // Keeps a point on the last pixel rather than the edge. On a 640x480 image, x stays within
    // 0..639 and y within 0..479.
    const double x = qMax(r.left(), qMin(p.x(), r.right() - 1));
    const double y = qMax(r.top(), qMin(p.y(), r.bottom() - 1));
    return QPointF(x, y);
}

bool BCodeROIKit::isEditing() const
{
    // Editing needs order mode off, the tool enabled, and both a tool id and a shape set by
    // editROI.
    return !m_orderMode && m_enable && !m_toolId.isEmpty() && !m_roiShape.isEmpty();
}

void BCodeROIKit::repaint()
{
    if (m_item)
        m_item->update();
}

void BCodeROIKit::emitChanged()
{
    // The signal carries the tool id and an empty string, not the areas. The areas come from
    // roiData.
    emit roiChanged(m_toolId, QVariant(QString()));
}

void BCodeROIKit::discardCurrent()
{
    if (m_current) {
        // The area leaves the list before it is deleted, so deleteAll cannot delete it a second
        // time.
        m_areas.removeAll(m_current);
        if (m_menuTarget == m_current)
            m_menuTarget = nullptr;
        delete m_current;
    }
    m_current = nullptr;
    m_hovered = nullptr;
}

void BCodeROIKit::deleteAll()
{
    discardCurrent();
    qDeleteAll(m_areas);
    m_areas.clear();
    m_current = nullptr;
    m_hovered = nullptr;
    m_menuTarget = nullptr;
}

bool BCodeROIKit::editROI(const QVariant &settings)
{
    discardCurrent();
    m_newShapeCode = 0;
    m_toolId.clear();
    m_roiShape.clear();
    m_maxCount = 0;
    m_enable = false;
    repaint();
    const QVariantMap map = settings.toMap();
    m_toolId = map.value(QStringLiteral("toolId")).toString();
    m_roiShape = map.value(QStringLiteral("roiShape")).toString();
    // Every field was reset above, so a rejected call leaves editing off and no area in progress.
    if (m_toolId.isEmpty() || m_roiShape.isEmpty())
        return false;
    if (map.contains(QStringLiteral("maxCount")))
        m_maxCount = qMax(0, map.value(QStringLiteral("maxCount")).toInt());
    if (map.contains(QStringLiteral("enable")))
        m_enable = map.value(QStringLiteral("enable")).toInt() == 1;
    // The shape code is 2 for "rect", 20 for "point" and 0 otherwise. Only a nonzero code lets a
    // press start a new area.
    m_newShapeCode = m_roiShape == QLatin1String("rect") ? 2 : (m_roiShape == QLatin1String("point") ? 20 : 0);
    return true;
}

QStringList BCodeROIKit::parseAreaText(const QString &text)
{
    // Reads "<count>S" followed by records "<index>I<left>L<top>T<right>B". For example,
    // "1S0I10L20T110R220B" gives "0#rect#10,20|110,220". A missing S, or a count that is not
    // positive, gives an empty list.
    const int s = text.indexOf(QLatin1Char('S'));
    if (s < 0)
        return {};
    bool ok = false;
    const int n = text.left(s).toInt(&ok);
    if (!ok || n <= 0)
        return {};
    static const QRegularExpression record(
        QStringLiteral("(?<index>\\d+)I(?<left>\\d+)L(?<top>\\d+)T(?<right>\\d+)R(?<bottom>\\d+)B"),
        QRegularExpression::CaseInsensitiveOption);
    const QString rest = text.mid(s + 1);
    QStringList items;
    int offset = 0;
    for (int i = 0; i < n; ++i) {
        const QRegularExpressionMatch match = record.match(rest, offset);
        // Reading stops at the first record that does not match, so fewer than count items may
        // come back.
        if (!match.hasMatch())
            break;
        offset += match.capturedLength();
        // Numbers beyond int's range give 0 and the record is dropped by the size check.
        const qint64 left = match.captured(QStringLiteral("left")).toLongLong();
        const qint64 top = match.captured(QStringLiteral("top")).toLongLong();
        const qint64 right = match.captured(QStringLiteral("right")).toLongLong();
        const qint64 bottom = match.captured(QStringLiteral("bottom")).toLongLong();
        // Empty or inverted rectangles, such as the 0I0L0T0R0B padding writeAreaText adds, are
        // dropped.
        if (right > left && bottom > top)
            items << QStringLiteral("%1#rect#%2,%3|%4,%5")
                         .arg(match.captured(QStringLiteral("index")))
                         .arg(left)
                         .arg(top)
                         .arg(right)
                         .arg(bottom);
    }
    return items;
}

bool BCodeROIKit::setROIs(const QVariant &text)
{
    // The old areas go first. A text that yields no records returns false, with the areas already
    // deleted and no repaint.
    deleteAll();
    if (!text.isValid()) {
        // An invalid value only clears the areas and counts as success.
        repaint();
        return true;
    }
    const QStringList items = parseAreaText(text.toString());
    if (items.isEmpty())
        return false;
    for (const QString &item : items) {
        // Items that createROI rejects are skipped, and the call still returns true.
        if (BCodeROIBase *area = createROI(item, QStringLiteral("ROI")))
            m_areas.append(area);
    }
    repaint();
    return true;
}

void BCodeROIKit::clearROIs()
{
    deleteAll();
    repaint();
}

BCodeROIBase *BCodeROIKit::createROI(const QString &itemText, const QString &role)
{
    // The text is "<id>#<shape>#<data>", for example "0#rect#0,0|639,479". Any other number of
    // parts is rejected.
    const QStringList parts = itemText.split(QLatin1Char('#'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return nullptr;
    BCodeROIBase *area = nullptr;
    if (parts.at(1) == QLatin1String("rect"))
        area = new BCodeROIRect(this);
    else if (parts.at(1) == QLatin1String("point"))
        area = new BCodeROIPoint(this);
    else
        return nullptr;
    area->setId(parts.at(0));
    area->applyPenRates();
    // "SOI" sets state 1 and "TOI" sets state 2. Any other role keeps the area's default state.
    if (role == QLatin1String("SOI"))
        area->setRoiState(1);
    else if (role == QLatin1String("TOI"))
        area->setRoiState(2);
    // The area parses its own coordinates against the item. If that fails, the area is deleted and
    // null is returned.
    if (!area->fromText(m_item, parts.at(2))) {
        delete area;
        return nullptr;
    }
    return area;
}

QString BCodeROIKit::writeAreaText() const
{
    QStringList texts;
    for (BCodeROIBase *area : m_areas) {
        if (!area->isComplete())
            continue;
        const QString text = area->itemText();
        qDebug() << "data=" << text;
        texts << text;
    }
    QString records;
    int written = 0;
    for (int i = 0; i < texts.size(); ++i) {
        // Only rectangle texts become records. The record index is the area's position among
        // complete areas, so a skipped non-rectangle leaves a gap in the numbering.
        const int at = texts.at(i).indexOf(QLatin1String("#rect#"));
        if (at < 0)
            continue;
        const QStringList points = texts.at(i).mid(at + 6).split(QLatin1Char('|'));
        if (points.size() < 2)
            continue;
        const QStringList a = points.at(0).split(QLatin1Char(','));
        const QStringList b = points.at(1).split(QLatin1Char(','));
        if (a.size() != 2 || b.size() != 2)
            continue;
        records += QStringLiteral("%1I%2L%3T%4R%5B")
                       .arg(i)
                       .arg(roundHalfUp(a.at(0).toDouble()))
                       .arg(roundHalfUp(a.at(1).toDouble()))
                       .arg(roundHalfUp(b.at(0).toDouble()))
                       .arg(roundHalfUp(b.at(1).toDouble()));
        ++written;
    }
    // Padding fills up to maxCount with empty records. For example, maxCount 4 with two rectangles
    // adds "2I0L0T0R0B3I0L0T0R0B" and the text starts "4S".
    for (int index = texts.size(); written < m_maxCount; ++index, ++written)
        records += QStringLiteral("%1I0L0T0R0B").arg(index);
    // The count in front covers every record, also beyond maxCount (no limit, or areas given by
    // setROIs), so the reader takes them all.
    return QStringLiteral("%1S%2").arg(qMax(m_maxCount, written)).arg(records);
}

QVariant BCodeROIKit::roiData() const
{
    const QRectF image = imageRect();
    const double w = image.width();
    const double h = image.height();
    // Tool "1" wants one area as edge percentages. An edge within 1% of the border snaps to it. On
    // a 1000x800 image, left 5 becomes 0 and right 996 becomes 1000, giving 0 and 100.
    if (m_toolId == QLatin1String("1")) {
        if (m_areas.size() != 1 || w <= 0 || h <= 0)
            return QVariant();
        const QRectF r = areaBounds(m_areas.first());
        double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
        if (left < w / 100)
            left = 0;
        if (top < h / 100)
            top = 0;
        if (w - right < w / 100)
            right = w;
        if (h - bottom < h / 100)
            bottom = h;
        QRect percent;
        percent.setLeft(roundHalfUp(100 * left / w));
        percent.setTop(roundHalfUp(100 * top / h));
        percent.setRight(roundHalfUp(100 * right / w));
        percent.setBottom(roundHalfUp(100 * bottom / h));
        qDebug() << "roiData" << r << percent;
        return percent;
    }
    // Tool "3" gets the text of records from writeAreaText.
    if (m_toolId == QLatin1String("3"))
        return writeAreaText();
    // Tools "5" and "6" want one area as a pixel rectangle made from the rounded edges. A point
    // area gives a zero-sized rectangle at the point.
    if (m_toolId == QLatin1String("5") || m_toolId == QLatin1String("6")) {
        if (m_areas.size() != 1)
            return QVariant();
        const QRectF r = areaBounds(m_areas.first());
        const int x = roundHalfUp(r.left());
        const int y = roundHalfUp(r.top());
        return QRect(x, y, roundHalfUp(r.right()) - x, roundHalfUp(r.bottom()) - y);
    }
    return QVariant();
}

bool BCodeROIKit::isFullImageFirst(BCodeROIBase *area) const
{
    // Only the first area of tool "3" qualifies, and only while the list holds 1 or 5 areas.
    if (m_toolId != QLatin1String("3") || m_areas.isEmpty() || m_areas.first() != area)
        return false;
    if (m_areas.size() != 1 && m_areas.size() != 5)
        return false;
    const QRectF image = imageRect();
    const QRectF r = areaBounds(area);
    // At least 99% of the image in both directions counts as the full-image area.
    return r.width() >= image.width() * 0.99 && r.height() >= image.height() * 0.99;
}

void BCodeROIKit::removeFullImageFirst(BCodeROIBase *edited)
{
    if (m_toolId != QLatin1String("3") || m_areas.isEmpty())
        return;
    // The area being edited is never removed, even if it is the full-image one.
    if (m_areas.size() == 1 && m_areas.first() == edited)
        return;
    BCodeROIBase *first = m_areas.first();
    if (first == edited)
        return;
    const QRectF image = imageRect();
    const QRectF r = areaBounds(first);
    // This test is strictly greater than 99%, slightly tighter than isFullImageFirst. The
    // full-image first area is dropped once another area is completed.
    if (r.width() > image.width() * 0.99 && r.height() > image.height() * 0.99) {
        m_areas.removeFirst();
        if (m_hovered == first)
            m_hovered = nullptr;
        if (m_menuTarget == first)
            m_menuTarget = nullptr;
        delete first;
    }
}

void BCodeROIKit::addDefaultArea()
{
    // Tool "3" is never left without an area. An empty list gets one area over the whole image,
    // for example 0,0 to 639,479 on a 640x480 picture.
    if (m_toolId != QLatin1String("3") || !m_areas.isEmpty())
        return;
    const QRectF image = imageRect();
    const QString text = QStringLiteral("0#rect#0,0|%1,%2")
                             .arg(BCodeROIBase::numberText(image.width() - 1))
                             .arg(BCodeROIBase::numberText(image.height() - 1));
    if (BCodeROIBase *area = createROI(text, QStringLiteral("ROI")))
        m_areas.append(area);
}

bool BCodeROIKit::addROI(BCodeROIBase *area)
{
    if (!m_areas.contains(area)) {
        // With a limit set, a new area beyond it is refused and the caller deletes it. An area
        // already in the list is accepted again without a count check.
        if (m_maxCount > 0 && m_areas.size() >= m_maxCount)
            return false;
        m_areas.append(area);
    }
    emitChanged();
    return true;
}

void BCodeROIKit::setCursorFor(int hitCode)
{
    if (!m_item)
        return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (hitCode) {
    case BCodeHit::TopLeft:
    case BCodeHit::BottomRight:
        shape = Qt::SizeFDiagCursor;
        break;
    case BCodeHit::TopRight:
    case BCodeHit::BottomLeft:
        shape = Qt::SizeBDiagCursor;
        break;
    case BCodeHit::Left:
    case BCodeHit::Right:
        shape = Qt::SizeHorCursor;
        break;
    case BCodeHit::Top:
    case BCodeHit::Bottom:
        shape = Qt::SizeVerCursor;
        break;
    case BCodeHit::Rotate:
        shape = Qt::CrossCursor;
        break;
    case BCodeHit::Inside:
        shape = Qt::SizeAllCursor;
        break;
    default:
        break;
    }
    m_item->setCursor(QCursor(shape));
}

bool BCodeROIKit::orderPress(QGraphicsSceneMouseEvent *event)
{
    // Each click moves the topmost area under the cursor to the next order slot. With A,B,C,
    // clicking C gives C,A,B and then clicking B gives C,B,A. The slot wraps to 0 at the end. The
    // press is never reported as consumed.
    if (m_toolId != QLatin1String("3") && m_areas.size() < 2)
        return false;
    for (int i = m_areas.size() - 1; i >= 0; --i) {
        BCodeROIBase *area = m_areas.at(i);
        if (area->hitTest(event->pos()) == BCodeHit::None)
            continue;
        m_areas.removeAt(i);
        m_areas.insert(qBound(0, m_orderIndex, m_areas.size()), area);
        ++m_orderIndex;
        if (m_orderIndex >= m_areas.size())
            m_orderIndex = 0;
        emitChanged();
        repaint();
        break;
    }
    return false;
}

bool BCodeROIKit::mousePress(QGraphicsSceneMouseEvent *event)
{
    // When the areas are hidden, no mouse event is taken.
    if (!event || !m_visible)
        return false;
    if (m_orderMode)
        return orderPress(event);
    if (!isEditing())
        return false;
    // A right press drops an area still being drawn. It is consumed whenever an area is current,
    // even a complete one.
    if (event->button() == Qt::RightButton) {
        if (!m_current)
            return false;
        if (!m_current->isComplete()) {
            m_areas.removeAll(m_current);
            if (m_hovered == m_current)
                m_hovered = nullptr;
            delete m_current;
            m_current = nullptr;
        }
        return true;
    }
    if (event->button() != Qt::LeftButton)
        return false;
    m_pressed = true;
    m_pressPos = clamped(event->pos());
    if (!m_current) {
        // Searching from the end hits the topmost area first, the one painted last.
        for (int i = m_areas.size() - 1; i >= 0; --i) {
            BCodeROIBase *area = m_areas.at(i);
            const int hit = area->hitTest(m_pressPos);
            if (hit == BCodeHit::None)
                continue;
            // A press inside the full-image first area draws a new area over it.
            if (hit == BCodeHit::Inside && isFullImageFirst(area))
                continue;
            m_current = area;
            m_hitCode = hit;
            break;
        }
    }
    if (!m_current && m_newShapeCode != 0) {
        m_hitCode = BCodeHit::NewArea;
        // Only tool "3" creates a new area here. For other tools, with nothing hit, the press is
        // not consumed.
        if (m_toolId == QLatin1String("3")) {
            m_current = m_newShapeCode == 2 ? static_cast<BCodeROIBase *>(new BCodeROIRect(this))
                                            : static_cast<BCodeROIBase *>(new BCodeROIPoint(this));
            m_current->applyPenRates();
        }
    }
    if (!m_current)
        return false;
    setCursorFor(m_hitCode);
    // The area receives the clamped press point and the hit code that says whether to resize,
    // move, turn or start it.
    m_current->mousePress(m_item, m_pressPos, m_hitCode);
    return true;
}

bool BCodeROIKit::mouseMove(QGraphicsSceneMouseEvent *event)
{
    if (!event || !isEditing() || !m_pressed || !m_current)
        return false;
    // Moves only follow a left press taken here, and the point is clamped to the picture.
    m_current->mouseMove(m_item, clamped(event->pos()));
    return true;
}

bool BCodeROIKit::mouseRelease(QGraphicsSceneMouseEvent *event)
{
    if (!event || event->button() != Qt::LeftButton || !isEditing())
        return false;
    m_pressed = false;
    if (!m_current)
        return false;
    BCodeROIBase *area = m_current;
    area->mouseRelease(m_item, clamped(event->pos()));
    // A completed area replaces the full-image first area, unless it is that area, and then joins
    // the list if the limit allows. An area that is not complete on release is discarded.
    if (area->isComplete()) {
        if (!isFullImageFirst(area))
            removeFullImageFirst(area);
        if (addROI(area)) {
            m_hitCode = BCodeHit::None;
        } else {
            if (m_hovered == area)
                m_hovered = nullptr;
            delete area;
        }
    } else {
        m_areas.removeAll(area);
        if (m_hovered == area)
            m_hovered = nullptr;
        delete area;
    }
    m_current = nullptr;
    if (m_item)
        m_item->setCursor(QCursor(Qt::ArrowCursor));
    return true;
}

bool BCodeROIKit::mouseDoubleClick(QGraphicsSceneMouseEvent *event)
{
    if (!event || !isEditing())
        return false;
    if (event->button() == Qt::LeftButton && m_current) {
        BCodeROIBase *area = m_current;
        const bool wasComplete = area->isComplete();
        area->mouseDoubleClick(m_item, clamped(event->pos()));
        // A double click only matters when it completes the area. It then goes through the same
        // replace-and-add steps as a completed release.
        if (!wasComplete && area->isComplete()) {
            if (!isFullImageFirst(area))
                removeFullImageFirst(area);
            if (!addROI(area)) {
                if (m_hovered == area)
                    m_hovered = nullptr;
                delete area;
            }
            m_current = nullptr;
        }
    }
    if (m_item)
        m_item->setCursor(QCursor(Qt::ArrowCursor));
    // Every double click is consumed while editing, whether or not an area was current.
    return true;
}

bool BCodeROIKit::hoverMove(QGraphicsSceneHoverEvent *event)
{
    if (!event || !isEditing())
        return false;
    // The hover target is found afresh on each move. While a button is held, nothing is hovered
    // and the cursor goes back to the arrow.
    m_hovered = nullptr;
    int hit = BCodeHit::None;
    if (!m_pressed) {
        if (!m_current || m_current->isComplete()) {
            for (int i = m_areas.size() - 1; i >= 0; --i) {
                const int h = m_areas.at(i)->hitTest(event->pos());
                if (h != BCodeHit::None) {
                    m_hovered = m_areas.at(i);
                    hit = h;
                    break;
                }
            }
        } else {
            // An area still being drawn gets the hover point unclamped, so it can follow the
            // cursor as a preview.
            m_current->hoverMove(m_item, event->pos());
        }
    }
    setCursorFor(hit);
    repaint();
    return false;
}

void BCodeROIKit::paint(QPainter *painter)
{
    if (!painter || !m_visible)
        return;
    // Handles are drawn only for the hovered area and only while editing is possible outside order
    // mode.
    const bool handles = !m_orderMode && m_enable;
    const bool numbered = m_toolId == QLatin1String("3");
    for (int i = 0; i < m_areas.size(); ++i) {
        BCodeROIBase *area = m_areas.at(i);
        if (area == m_current)
            continue;
        area->paint(painter, handles && area == m_hovered);
        // Tool "3" labels areas from 1 in list order, the same order writeAreaText and order mode
        // use.
        area->paintText(painter, numbered ? QString::number(i + 1) : QString());
    }
    // The current area is drawn last, over the others, and always with handles.
    if (m_current)
        m_current->paint(painter, true);
}

void BCodeROIKit::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (!event)
        return;
    QMenu menu;
    menu.setObjectName(QStringLiteral("zd_roi_menu"));
    const bool areaMode = m_toolId == QLatin1String("3");
    if (areaMode && !m_orderMode) {
        m_menuTarget = nullptr;
        // Only a hit inside an area picks it for "delete selected". That target is kept until the
        // action runs.
        for (int i = m_areas.size() - 1; i >= 0; --i) {
            if (m_areas.at(i)->hitTest(event->pos()) == BCodeHit::Inside) {
                m_menuTarget = m_areas.at(i);
                break;
            }
        }
        if (m_menuTarget)
            addMenuEntry(&menu, QStringLiteral("#IDS_Delete_SelectAreas"), QStringLiteral("ID_REMOVE_ROI"));
        addMenuEntry(&menu, QStringLiteral("#IDS_Delete_AllAreas"), QStringLiteral("ID_CLEAR_ROI"));
        addMenuEntry(&menu, QStringLiteral("#IDS_Add_MultiArea"), QStringLiteral("ID_ADD_ROI"));
        addMenuEntry(&menu, QStringLiteral("#IDS_OrderSettings_Start"), QStringLiteral("ID_SET_ROI_ORDER"));
    } else if (areaMode) {
        addMenuEntry(&menu, QStringLiteral("#IDS_OrderSettings_Stop"), QStringLiteral("ID_SET_ROI_ORDER"));
    }
    if (m_decodeMenu) {
        addMenuEntry(&menu, QStringLiteral("#ID_LOAD_DECODE_IMAGE"), QStringLiteral("ID_LOAD_DECODE_IMAGE"));
        addMenuEntry(&menu, QStringLiteral("#ID_LOAD_DECODE_IMAGE_PATH"), QStringLiteral("ID_LOAD_DECODE_IMAGE_PATH"));
    }
    addMenuEntry(&menu, QStringLiteral("#IDS_SetBarcodeInfoField"), QStringLiteral("ID_SET_BARCODE_INFOFIELD"));
    // Each action is told apart by its object name, which OnMenuActionTriggered reads from the
    // sender.
    for (QAction *action : menu.actions())
        connect(action, &QAction::triggered, this, &BCodeROIKit::OnMenuActionTriggered);
    menu.exec(event->screenPos());
}

void BCodeROIKit::OnMenuActionTriggered(bool)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString id = action->objectName();
    qDebug() << "BCodeROIKit::OnMenuActionTriggered..." << id << action->text();
    if (id == QLatin1String("ID_REMOVE_ROI")) {
        if (m_menuTarget && m_areas.contains(m_menuTarget)) {
            m_areas.removeAll(m_menuTarget);
            if (m_hovered == m_menuTarget)
                m_hovered = nullptr;
            if (m_current == m_menuTarget)
                m_current = nullptr;
            delete m_menuTarget;
            m_menuTarget = nullptr;
        }
        // Deleting the last area brings back the full-image default.
        addDefaultArea();
        emitChanged();
        repaint();
    } else if (id == QLatin1String("ID_CLEAR_ROI")) {
        // With no areas, "delete all" does nothing and emits nothing.
        if (!m_areas.isEmpty()) {
            deleteAll();
            addDefaultArea();
            emitChanged();
            repaint();
        }
    } else if (id == QLatin1String("ID_ADD_ROI")) {
        const QSize imageSize = imageRect().size().toSize();
        AddROISettingDlg dlg;
        dlg.setData({{QStringLiteral("resolution"), imageSize}, {QStringLiteral("maxcount"), m_maxCount}});
        // The kit can be destroyed while the dialog runs, so it is checked before the repaint.
        // Each confirm in the dialog rebuilds the whole grid.
        QPointer<BCodeROIKit> self(this);
        connect(&dlg, &AddROISettingDlg::settingChanged, this,
                [this, imageSize](const QVariantMap &settings) { buildGrid(imageSize, settings); });
        dlg.exec();
        if (self)
            repaint();
    } else if (id == QLatin1String("ID_SET_ROI_ORDER")) {
        // Entering order mode starts the order slots at 0, so the first area clicked becomes area
        // 1.
        m_orderMode = !m_orderMode;
        if (m_orderMode) {
            m_orderIndex = 0;
            m_hovered = nullptr;
        }
        repaint();
    } else if (id == QLatin1String("ID_SET_BARCODE_INFOFIELD")) {
        emit contextMenuClicked(QStringLiteral("ID_SET_BARCODE_INFOFIELD"));
    } else if (id == QLatin1String("ID_LOAD_DECODE_IMAGE")) {
        // File names are case-sensitive here, so the filter names both spellings.
        const std::optional<QStringList> files = runModalFor(this, [] {
            return showFileDialog(QStringLiteral("openfile"), translateText(QStringLiteral("#ID_LOAD_DECODE_IMAGE")),
                                  QStringLiteral("Image (*.bmp *.BMP)"));
        });
        // Only a single chosen file is passed on.
        if (files && files->size() == 1)
            emit decodeImage(*files);
    } else if (id == QLatin1String("ID_LOAD_DECODE_IMAGE_PATH")) {
        const QString start = ZDSettings::instance()
                                  ->value(QStringLiteral("decodePath"), kDefaultGroup,
                                          QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                                  .toString();
        const std::optional<QStringList> folders = runModalFor(this, [&start] {
            return showFileDialog(QStringLiteral("opendir"), translateText(QStringLiteral("#ID_LOAD_DECODE_IMAGE_PATH")),
                                  QString(), QString(), nullptr, start);
        });
        if (!folders) // the view went while the dialog was open
            return;
        QStringList files;
        if (folders->size() == 1) {
            // The chosen folder is remembered as the next start folder. Its .bmp files go out in
            // directory order. Without exactly one folder, an empty list is still emitted.
            ZDSettings::instance()->setValue(QStringLiteral("decodePath"), folders->first(), kDefaultGroup);
            const QDir dir(folders->first());
            const QFileInfoList entries =
                dir.entryInfoList({QStringLiteral("*.bmp"), QStringLiteral("*.BMP")},
                                  QDir::Files | QDir::CaseSensitive, QDir::Unsorted);
            for (const QFileInfo &entry : entries)
                files << entry.absoluteFilePath();
        }
        emit decodeImage(files);
    }
}

void BCodeROIKit::buildGrid(const QSize &imageSize, const QVariantMap &settings)
{
    const int cols = settings.value(QStringLiteral("col")).toInt();
    const int rows = settings.value(QStringLiteral("row")).toInt();
    // A grid with no rows or no columns leaves the existing areas in place.
    if (cols <= 0 || rows <= 0)
        return;
    const double cs = settings.value(QStringLiteral("col_spacing")).toInt();
    const double rs = settings.value(QStringLiteral("row_spacing")).toInt();
    const double ts = settings.value(QStringLiteral("top_spacing")).toInt();
    const double bs = settings.value(QStringLiteral("bottom_spacing")).toInt();
    const double ls = settings.value(QStringLiteral("left_spacing")).toInt();
    const double rgs = settings.value(QStringLiteral("right_spacing")).toInt();
    deleteAll();
    // The cell size is what remains after the outer margins and one gap per column plus one. For a
    // 640x480 image, a 3x3 grid with every spacing 10 gives cells of 193.33 x 140.
    const double cellW = (imageSize.width() - (cols + 1) * cs - rgs - ls) / cols;
    const double cellH = (imageSize.height() - (rows + 1) * rs - bs - ts) / rows;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            const int y0 = floorInt(i * (rs + cellH) + rs + ts);
            const int y1 = floorInt(y0 + cellH);
            // Continuing that example, the first column spans 20..213 and the second 223..416.
            // Rows start at 20 and end at 160.
            const int x0 = floorInt(j * (cs + cellW) + cs + ls);
            const int x1 = floorInt(x0 + cellW);
            if (BCodeROIBase *area =
                    createROI(QStringLiteral("0#rect#%1,%2|%3,%4").arg(x0).arg(y0).arg(x1).arg(y1), QStringLiteral("ROI")))
                m_areas.append(area);
        }
    }
    emitChanged();
    repaint();
}

// ---- grid dialog ----

namespace {
QSpinBox *gridSpinBox(QWidget *parent, const QString &name, int minimum, int value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setMinimum(minimum);
    box->setValue(value);
    return box;
}
} // namespace

AddROISettingDlg::AddROISettingDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setFixedSize(280, 500);
    setTitle(translateText(QStringLiteral("#IDS_Add_MultiArea")));
    QWidget *content = contentWidget;
    content->setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}QSpinBox{min-width:100px; min-height:24px;}"));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    column->setContentsMargins(10, 15, 10, 10);
    m_resolutionLabel = new QLabel(content);
    m_maxCountLabel = new QLabel(content);
    // The counts start at 3 and never go below 1. The spacings start at 10 and never go below 0.
    m_xCount = gridSpinBox(content, QStringLiteral("X_Count"), 1, 3);
    m_yCount = gridSpinBox(content, QStringLiteral("Y_Count"), 1, 3);
    m_xSpacing = gridSpinBox(content, QStringLiteral("X_Spacing"), 0, 10);
    m_ySpacing = gridSpinBox(content, QStringLiteral("Y_Spacing"), 0, 10);
    m_top = gridSpinBox(content, QStringLiteral("Top_Spacing"), 0, 10);
    m_bottom = gridSpinBox(content, QStringLiteral("Bottom_Spacing"), 0, 10);
    m_left = gridSpinBox(content, QStringLiteral("Left_Spacing"), 0, 10);
    m_right = gridSpinBox(content, QStringLiteral("Right_Spacing"), 0, 10);
    const struct
    {
        const char *key;
        QWidget *widget;
    } rows[] = {
        {"#IDS_ImageResolution", m_resolutionLabel}, {"#IDS_MaxAreaCount", m_maxCountLabel},
        {"#IDS_X_Count", m_xCount},                  {"#IDS_Y_Count", m_yCount},
        {"#IDS_X_Spacing_px", m_xSpacing},           {"#IDS_Y_Spacing_px", m_ySpacing},
        {"#IDS_Top_Spacing_px", m_top},              {"#IDS_Bottom_Spacing_px", m_bottom},
        {"#IDS_Left_Spacing_px", m_left},            {"#IDS_Right_Spacing_px", m_right},
    };
    for (const auto &row : rows)
        column->addWidget(createFormRow(translateText(QString::fromLatin1(row.key)), row.widget, 150));
    column->addStretch(1);
    setButtonBox(true, true, QString(), translateText(QStringLiteral("#IDS_Close")));
    if (QAbstractButton *ok = okButton()) {
        if (ok->parentWidget())
            ok->parentWidget()->setStyleSheet(QStringLiteral("QPushButton:disabled{background:#C0C0C0;}"));
    }
}

AddROISettingDlg::~AddROISettingDlg()
{
    qDebug() << "AddROISettingDlg::~AddROISettingDlg()...";
}

bool AddROISettingDlg::setData(const QVariantMap &settings)
{
    // Both keys are required. Otherwise nothing is shown and the limits stay at their defaults.
    if (!settings.contains(QStringLiteral("resolution")) || !settings.contains(QStringLiteral("maxcount")))
        return false;
    m_resolution = settings.value(QStringLiteral("resolution")).toSize();
    m_maxCount = settings.value(QStringLiteral("maxcount")).toInt();
    m_resolutionLabel->setText(QStringLiteral("%1 x %2").arg(m_resolution.width()).arg(m_resolution.height()));
    m_maxCountLabel->setText(QString::number(m_maxCount));
    // With no limit (0) the counts keep their minimum 1 and Qt's own maximum; a maximum of 0
    // would drag the minimum down to 0 and let an empty grid through.
    if (m_maxCount > 0) {
        m_xCount->setMaximum(m_maxCount);
        m_yCount->setMaximum(m_maxCount);
    }
    // No spacing may exceed the picture dimension it runs along.
    m_xSpacing->setMaximum(qMax(0, m_resolution.width()));
    m_ySpacing->setMaximum(qMax(0, m_resolution.height()));
    m_top->setMaximum(qMax(0, m_resolution.height()));
    m_bottom->setMaximum(qMax(0, m_resolution.height()));
    m_left->setMaximum(qMax(0, m_resolution.width()));
    m_right->setMaximum(qMax(0, m_resolution.width()));
    return true;
}

bool AddROISettingDlg::onConfirm()
{
    const qint64 x = m_xCount->value();
    const qint64 y = m_yCount->value();
    // The product is taken in 64 bits, so a large count cannot overflow. For example, with a limit
    // of 4, a 3x3 grid gives 9 and is refused.
    const bool countFits = m_maxCount <= 0 || x * y <= m_maxCount;
    // The strict comparison leaves at least one pixel of width for the cells, and the same holds
    // for height below.
    const bool widthFits = (x + 1) * m_xSpacing->value() + m_right->value() + m_left->value() < m_resolution.width();
    const bool heightFits = (y + 1) * m_ySpacing->value() + m_bottom->value() + m_top->value() < m_resolution.height();
    if (countFits && widthFits && heightFits && x >= 1 && y >= 1) {
        emit settingChanged({{QStringLiteral("col"), int(x)},
                             {QStringLiteral("row"), int(y)},
                             {QStringLiteral("col_spacing"), m_xSpacing->value()},
                             {QStringLiteral("row_spacing"), m_ySpacing->value()},
                             {QStringLiteral("left_spacing"), m_left->value()},
                             {QStringLiteral("right_spacing"), m_right->value()},
                             {QStringLiteral("top_spacing"), m_top->value()},
                             {QStringLiteral("bottom_spacing"), m_bottom->value()}});
    } else {
        // A refused grid shows a toast for 3000 ms and changes no area.
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_Add_MultiArea_Error")), 3000, 12, -1, -1);
    }
    // Both paths return false, so the dialog stays open for another grid.
    return false;
}
