/*
 * Keeps every ROI region of one image item in a table keyed first by roiType and then by nodeId,
 * and passes the item's mouse, hover and context-menu events to them. setROIParams and setTaskType
 * choose the current list and the shape a press creates. A press either picks an existing region
 * or creates activeRegion, moves are forwarded to it, and a release that completes it adds it to
 * the table through finishRegion. Each finished edit stores a deep copy of the table in history
 * through recordState; undo and redo replace the table with a copy of the indexed state, and
 * loadROIs and saveROIs exchange that history with ROIGraphicsStore.
 */
#include "annotation/ZDGraphicsROIKit.h"

#include "annotation/ROIRegions.h"
#include "annotation/ZDGraphicsROIRect.h"
#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "training/project/LabelColors.h"
#include "training/project/OCRPicData.h"
#include "training/project/TrainingContext.h"
#include "training/project/ZDAddOCRDialog.h"
#include "widgets/ModalGuard.h"

#include <QAction>
#include <QDebug>
#include <QGraphicsItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSet>

namespace {

// This node id stops new rectangles from rotating, shows their start position, adds an Add entry
// to the menu and keeps label colours from being applied.
const QString kOcrNode = QStringLiteral("OCR_ANNOTATION");

// These shapes may still be unfinished after a release because later clicks or a double click
// complete them; any other unfinished shape is dropped on release.
bool keepsDrawingAfterRelease(int code)
{
    return code == ROIShapePolygon || code == ROIShapeLine || code == ROIShapeLines || code == ROIShapePLine;
}

} // namespace

ZDGraphicsROIKit::ZDGraphicsROIKit(QGraphicsItem *graphicsItem, QObject *parent)
    : QObject(parent)
    , item(graphicsItem)
{
    // A new project starts with one empty state so that undo can return to no regions.
    if (TrainingContext::instance()->isNewProject())
        appendEmptyState();
}

ZDGraphicsROIKit::~ZDGraphicsROIKit()
{
    qDebug() << "ZDGraphicsROIKit::~ZDGraphicsROIKit()...";
    deleteHistory();
    // The active region is deleted here only when it is not in the table, because
    // deleteROIGraphicsMap deletes the table's regions; history copies are freed separately.
    if (activeRegion && !inTable(activeRegion))
        delete activeRegion;
    activeRegion = nullptr;
    menuRegion = nullptr;
    deleteROIGraphicsMap(regions);
}

int ZDGraphicsROIKit::shapeCode(const QString &name)
{
    // Any unknown name, including the "#" that loadROIs stores, gives ROIShapeNone.
    if (name == QLatin1String("line"))
        return ROIShapeLine;
    if (name == QLatin1String("rect"))
        return ROIShapeRect;
    if (name == QLatin1String("circle"))
        return ROIShapeCircle;
    if (name == QLatin1String("sector"))
        return ROIShapeSector;
    if (name == QLatin1String("ring"))
        return ROIShapeRing;
    if (name == QLatin1String("polygon"))
        return ROIShapePolygon;
    if (name == QLatin1String("lines"))
        return ROIShapeLines;
    if (name == QLatin1String("pline"))
        return ROIShapePLine;
    if (name == QLatin1String("point"))
        return ROIShapePoint;
    if (name == QLatin1String("arc"))
        return ROIShapeArc;
    return ROIShapeNone;
}

// ---- state helpers

void ZDGraphicsROIKit::repaint()
{
    if (item)
        item->update();
}

QList<ZDGraphicsROIBase *> ZDGraphicsROIKit::currentList() const
{
    // constFind avoids inserting an empty type entry just by looking; a missing node yields an
    // empty list.
    const auto type = regions.constFind(roiType);
    if (type == regions.constEnd())
        return {};
    return type.value().value(nodeId);
}

void ZDGraphicsROIKit::setCurrentList(const QList<ZDGraphicsROIBase *> &list)
{
    // operator[] creates the type and node entries when they are missing.
    regions[roiType][nodeId] = list;
}

QList<ZDGraphicsROIBase *> ZDGraphicsROIKit::selectedRegions() const
{
    QList<ZDGraphicsROIBase *> selected;
    for (ZDGraphicsROIBase *region : currentList()) {
        if (region->isSelected())
            selected << region;
    }
    return selected;
}

int ZDGraphicsROIKit::roiCount() const
{
    // Counts regions of every type and node, not only the current list.
    int n = 0;
    for (const auto &nodes : regions) {
        for (const auto &list : nodes)
            n += list.size();
    }
    return n;
}

void ZDGraphicsROIKit::destroyRegion(ZDGraphicsROIBase *region)
{
    // Clears the kit's own pointers before deleting, so neither activeRegion nor menuRegion is
    // left pointing at a freed region.
    if (!region)
        return;
    if (activeRegion == region)
        activeRegion = nullptr;
    if (menuRegion == region)
        menuRegion = nullptr;
    delete region;
}

void ZDGraphicsROIKit::deleteHistory()
{
    for (ROIGraphicsMap &state : history)
        deleteROIGraphicsMap(state);
    history.clear();
}

void ZDGraphicsROIKit::appendEmptyState()
{
    // The index moves to the new state so that a following recordState appends after it.
    history.append(ROIGraphicsMap());
    m_historyIndex = history.size() - 1;
}

ZDGraphicsROIBase *ZDGraphicsROIKit::createROI(int code)
{
    ZDGraphicsROIBase *region = createROIRegion(code, this);
    // A rectangle is made non-rotatable when changedId is "ZORIVI" or the node is the OCR node.
    if (region && code == ROIShapeRect && (changedId == QLatin1String("ZORIVI") || nodeId == kOcrNode))
        region->setOption(QStringLiteral("rotatable"), false);
    return region;
}

bool ZDGraphicsROIKit::addROI(ZDGraphicsROIBase *region)
{
    QList<ZDGraphicsROIBase *> list = currentList();
    if (!list.contains(region)) {
        list.append(region);
        // With maxCount 1 or more, the oldest region is destroyed when the list grows past it; for
        // example, maxCount 1 with one region present means a new region replaces the old one.
        if (maxCount >= 1 && list.size() > maxCount)
            destroyRegion(list.takeFirst());
    }
    setCurrentList(list);
    if (list.contains(region))
        emit roiChanged(nodeId, changedId);
    return true;
}

void ZDGraphicsROIKit::recordState()
{
    // A deep copy, so later edits to live regions leave the stored state unchanged.
    ROIGraphicsMap copy = copyROIGraphicsMap(regions);
    // States after the current index (the redo branch) are freed before the new state is appended.
    while (m_historyIndex < history.size() - 1) {
        ROIGraphicsMap dropped = history.takeLast();
        deleteROIGraphicsMap(dropped);
    }
    ++m_historyIndex;
    // The cap is checked before the new state goes in, so 51 states are kept.
    if (history.size() > kMaxUndoSteps) {
        ROIGraphicsMap oldest = history.takeFirst();
        deleteROIGraphicsMap(oldest);
    }
    history.append(copy);
    m_historyIndex = history.size() - 1;
}

void ZDGraphicsROIKit::restoreState()
{
    // The stored state is copied again rather than used directly, so it survives for later undo
    // and redo; the copies are reparented to the kit.
    clearROIs();
    if (m_historyIndex >= 0 && m_historyIndex < history.size()) {
        regions = copyROIGraphicsMap(history.at(m_historyIndex));
        for (auto &nodes : regions) {
            for (auto &list : nodes) {
                for (ZDGraphicsROIBase *region : list)
                    region->setParent(this);
            }
        }
    }
    repaint();
}

QPointF ZDGraphicsROIKit::clampToImage(const QPointF &point) const
{
    if (!item)
        return point;
    const QRectF r = item->boundingRect();
    // Keeps the pointer inside the item's bounding rectangle on both axes; without an item the
    // point is returned unchanged.
    return QPointF(qBound(r.left(), point.x(), r.right()), qBound(r.top(), point.y(), r.bottom()));
}

void ZDGraphicsROIKit::updateCursor(int hit)
{
    if (!item)
        return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (hit) {
    case ROIHitTopLeft:
    case ROIHitBottomRight: shape = Qt::SizeFDiagCursor; break;
    case ROIHitTopRight:
    case ROIHitBottomLeft: shape = Qt::SizeBDiagCursor; break;
    case ROIHitLeft:
    case ROIHitRight:
    case ROIHitOuterRadius:
    case ROIHitInnerRadius: shape = Qt::SizeHorCursor; break;
    case ROIHitTop:
    case ROIHitBottom: shape = Qt::SizeVerCursor; break;
    case ROIHitRotate: shape = Qt::CrossCursor; break;
    case ROIHitMove: shape = Qt::SizeAllCursor; break;
    // Any other non-negative hit code shows a cross and a negative one an arrow.
    default: shape = hit >= 0 ? Qt::CrossCursor : Qt::ArrowCursor; break;
    }
    item->setCursor(shape);
}

bool ZDGraphicsROIKit::inTable(const ZDGraphicsROIBase *region) const
{
    for (const auto &nodes : regions) {
        for (const auto &list : nodes) {
            // A linear search across every type and node.
            if (list.contains(const_cast<ZDGraphicsROIBase *>(region)))
                return true;
        }
    }
    return false;
}

void ZDGraphicsROIKit::dropDrawnRegion()
{
    // A region being drawn is the kit's alone; one of the table being edited stays in the table.
    if (activeRegion && !inTable(activeRegion))
        destroyRegion(activeRegion);
    activeRegion = nullptr;
}

void ZDGraphicsROIKit::resetCreation()
{
    // Clears nodeId and the inherit settings as well; setTaskType sets the node again afterwards.
    m_creationShape = 0;
    dropDrawnRegion();
    nodeId.clear();
    roiType.clear();
    roiShape.clear();
    roiText.clear();
    maxCount = 0;
    roiMutex = true;
    roiInherit.clear();
    roiSelected.clear();
    inheritVisible = false;
    repaint();
}

// ---- parameters and page operations

bool ZDGraphicsROIKit::setROIParams(const QVariant &params)
{
    // Creation settings are reset before the map is read, so a map without roiType or roiShape
    // leaves the event handlers inactive and m_creationShape at 0.
    dropDrawnRegion();
    roiType.clear();
    roiShape.clear();
    roiText.clear();
    maxCount = 0;
    roiMutex = true;
    m_creationShape = 0;
    repaint();

    const QVariantMap map = params.toMap();
    // The inherit settings are replaced only when the map carries roiInherit; otherwise the
    // previous ones stay.
    if (map.contains(QStringLiteral("roiInherit"))) {
        roiInherit = map.value(QStringLiteral("roiInherit")).toMap();
        inheritVisible = map.value(QStringLiteral("inheritVisible"), false).toBool();
        roiSelected = map.value(QStringLiteral("roiSelected")).toStringList();
        repaint();
    }
    // changedId is always overwritten, with an empty string when the key is absent.
    changedId = map.value(QStringLiteral("changedId")).toString();
    roiType = map.value(QStringLiteral("roiType")).toString();
    roiShape = map.value(QStringLiteral("roiShape")).toString();
    if (roiType.isEmpty() || roiShape.isEmpty())
        return false;
    if (map.contains(QStringLiteral("maxCount")))
        maxCount = map.value(QStringLiteral("maxCount")).toInt();
    if (map.contains(QStringLiteral("roiMutex")))
        roiMutex = map.value(QStringLiteral("roiMutex")).toBool();
    if (map.contains(QStringLiteral("roiText")))
        roiText = map.value(QStringLiteral("roiText")).toString();
    m_creationShape = shapeCode(roiShape);
    return true;
}

bool ZDGraphicsROIKit::setTaskType(const QString &type)
{
    resetCreation();
    nodeId = type;
    repaint();
    return true;
}

void ZDGraphicsROIKit::clearROIs()
{
    // Going through destroyRegion clears activeRegion and menuRegion whenever one of them is among
    // the regions.
    for (auto &nodes : regions) {
        for (auto &list : nodes) {
            for (ZDGraphicsROIBase *region : list)
                destroyRegion(region);
        }
    }
    regions.clear();
    repaint();
}

void ZDGraphicsROIKit::removeROI(const QString &id)
{
    QList<ZDGraphicsROIBase *> list = currentList();
    // Only the first region with the id is removed; the state is recorded and signals are sent
    // even when none matched.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->roiUUID() == id) {
            destroyRegion(list.takeAt(i));
            menuRegion = nullptr;
            break;
        }
    }
    setCurrentList(list);
    recordState();
    const int n = roiCount();
    emit showMarkIcon(n > 0);
    m_lastCount = n;
    emit roiChanged(nodeId, changedId);
    repaint();
}

void ZDGraphicsROIKit::selectROI(const QString &id)
{
    // Only the current list is affected; a match also resets hitCode.
    for (ZDGraphicsROIBase *region : currentList()) {
        const bool chosen = region->roiUUID() == id;
        region->applySelectionColors(chosen);
        if (chosen)
            hitCode = ROIHitNone;
    }
    repaint();
}

void ZDGraphicsROIKit::loadROIs(const QString &name)
{
    clearROIs();
    deleteHistory();
    m_historyIndex = -1;
    // The store fills the index and the states for this name; -1 means nothing was saved.
    ROIGraphicsStore::instance()->history(name, &m_historyIndex, &history);
    if (m_historyIndex == -1) {
        // A stored index outside its states is as good as none.
        deleteHistory();
        appendEmptyState();
        m_lastCount = 0;
        repaint();
    } else {
        if (m_historyIndex < 0 || m_historyIndex >= history.size())
            m_historyIndex = history.size() - 1;
        restoreState();
        m_lastCount = roiCount();
    }
    // Fixed non-empty type and shape values keep the event handlers active for the loaded page.
    changedId = QStringLiteral("vxROI");
    roiType = QStringLiteral("ROI");
    roiShape = QStringLiteral("#");
    maxCount = 0;
    roiMutex = true;
    inheritVisible = false;
}

void ZDGraphicsROIKit::saveROIs(const QString &name)
{
    ROIGraphicsStore::instance()->setHistory(name, m_historyIndex, history);
}

void ZDGraphicsROIKit::deleteSelectedROIs()
{
    // With nothing selected the key changes nothing, so it records and announces nothing: an
    // empty state would let the page's label history fall out of step with the regions.
    if (selectedRegions().isEmpty())
        return;
    QList<ZDGraphicsROIBase *> list = currentList();
    QStringList ids;
    // The removed regions' texts are collected so that releaseUnusedLabelColors can free their
    // colours.
    QSet<QString> texts;
    // i advances only past kept regions, because removeAt shifts the next region into slot i.
    for (int i = 0; i < list.size();) {
        ZDGraphicsROIBase *region = list.at(i);
        if (!region->isSelected()) {
            ++i;
            continue;
        }
        ids << region->roiUUID();
        texts.insert(region->roiText());
        list.removeAt(i);
        destroyRegion(region);
    }
    releaseUnusedLabelColors(texts);
    setCurrentList(list);
    recordState();
    const int n = roiCount();
    emit showMarkIcon(n > 0);
    m_lastCount = n;
    repaint();
    emit removeImageROILabels(ids);
}

void ZDGraphicsROIKit::duplicateSelectedROIs()
{
    // QPointer drops a copy that addROI's maxCount trimming destroys while the copies are being
    // added.
    QList<QPointer<ZDGraphicsROIBase>> copies;
    QStringList ids;
    QStringList texts;
    for (ZDGraphicsROIBase *region : currentList()) {
        if (!region->isSelected())
            continue;
        ZDGraphicsROIBase *copy = cloneROIRegion(*region);
        if (!copy)
            continue;
        copy->setParent(this);
        copy->setRoiUUID(getRandString(6));
        copy->setSelected(true);
        // Each copy is offset by (30,30) through its own moveBy, is selected, and its source is
        // deselected.
        copy->moveBy(item, QPointF(30, 30));
        region->setSelected(false);
        copies << copy;
        ids << copy->roiUUID();
        texts << copy->roiText();
    }
    if (copies.isEmpty())
        return;
    for (const QPointer<ZDGraphicsROIBase> &copy : copies) {
        if (copy)
            addROI(copy);
    }
    recordState();
    m_lastCount = roiCount();
    emit addImageROILabels(texts, ids);
}

// ---- history

void ZDGraphicsROIKit::backwardOper()
{
    // Index 0 is the oldest state; the label signal fires only when the region count changed.
    if (m_historyIndex <= 0)
        return;
    --m_historyIndex;
    restoreState();
    const int n = roiCount();
    emit showMarkIcon(n > 0);
    if (n != m_lastCount)
        emit backwardROILabel();
    m_lastCount = n;
}

void ZDGraphicsROIKit::forwardOper()
{
    // The last index is the newest state.
    if (m_historyIndex >= history.size() - 1)
        return;
    ++m_historyIndex;
    restoreState();
    const int n = roiCount();
    emit showMarkIcon(n > 0);
    if (n != m_lastCount)
        emit forwardROILabel();
    m_lastCount = n;
}

void ZDGraphicsROIKit::cleanAllROI()
{
    if (roiCount() == 0)
        return;
    QSet<QString> texts;
    // Texts come from the current list only, while clearROIs empties every type and node.
    for (ZDGraphicsROIBase *region : currentList())
        texts.insert(region->roiText());
    releaseUnusedLabelColors(texts);
    clearROIs();
    recordState();
    m_lastCount = 0;
    emit showMarkIcon(false);
    emit cleanAllROILabel();
}

void ZDGraphicsROIKit::setROIGraphicsText(const QString &uuid, const QString &text)
{
    // Regions under the OCR node keep their colour; elsewhere the colour follows the new text.
    const bool coloured = nodeId != kOcrNode;
    auto relabel = [&](ROIGraphicsMap &state) {
        for (auto &nodes : state) {
            for (auto &list : nodes) {
                for (ZDGraphicsROIBase *region : list) {
                    if (region->roiUUID() != uuid)
                        continue;
                    const QString old = region->roiText();
                    region->setRoiText(text);
                    renameLabelColor(old, text);
                    if (coloured)
                        region->setRoiColor(labelColorFor(text));
                    break;
                }
            }
        }
    };
    // Every history state is relabelled as well, so undo and redo keep the new text.
    for (ROIGraphicsMap &state : history)
        relabel(state);
    relabel(regions);
    repaint();
}

// ---- pointer events

bool ZDGraphicsROIKit::mousePress(QGraphicsSceneMouseEvent *event)
{
    if (roiType.isEmpty() || roiShape.isEmpty())
        return false;
    // A right press abandons an unfinished region and is consumed; with nothing active it is
    // passed on.
    if (event->button() == Qt::RightButton) {
        if (!activeRegion)
            return false;
        if (!activeRegion->isValid())
            dropDrawnRegion();
        return true;
    }
    if (event->button() != Qt::LeftButton)
        return false;

    pressed = true;
    togglePress = false;
    pressPos = event->pos();
    const QList<ZDGraphicsROIBase *> list = currentList();

    if (multiSelect) {
        // With Ctrl held a press only toggles the selection; the selected region takes the press
        // as a move so that nothing it receives later resizes it.
        togglePress = true;
        QStringList ids;
        for (ZDGraphicsROIBase *region : list) {
            if (region->hitTest(pressPos) != ROIHitMove)
                continue;
            if (region->isSelected()) {
                region->setSelected(false);
            } else {
                region->setSelected(true);
                region->mousePress(item, pressPos, ROIHitMove);
                ids << region->roiUUID();
            }
            repaint();
            break;
        }
        emit scrollToROILabels(ids);
        return true;
    }

    const QList<ZDGraphicsROIBase *> selected = selectedRegions();
    bool selectedHit = false;
    for (ZDGraphicsROIBase *region : selected) {
        if (region->hitTest(pressPos) == ROIHitMove)
            selectedHit = true;
    }
    // With two or more regions selected and the press inside one of them, all of them get a move
    // press and the kit keeps the pointer position for group moves.
    if (selected.size() > 1 && selectedHit) {
        lastPos = currPos = pressPos;
        for (ZDGraphicsROIBase *region : selected)
            region->mousePress(item, pressPos, ROIHitMove);
        return true;
    }

    if (!activeRegion) {
        ZDGraphicsROIBase *target = nullptr;
        bool targetSelected = false;
        for (ZDGraphicsROIBase *region : list) {
            const int hit = region->hitTest(pressPos);
            // A selected region that is hit takes priority; among unselected ones the last hit in
            // the list wins, and it is replaced only by a later unselected hit while no selected
            // region has been found.
            if (hit != ROIHitNone && (region->isSelected() || !targetSelected)) {
                target = region;
                hitCode = hit;
                targetSelected = region->isSelected();
            }
            repaint();
        }
        // All other regions are deselected; when nothing is hit, every region ends up deselected.
        for (ZDGraphicsROIBase *region : list)
            region->setSelected(region == target);
        activeRegion = target;
    }

    // A new region is created only when the press hit none.
    if (!activeRegion && m_creationShape != 0) {
        hitCode = ROIHitCreate;
        activeRegion = createROI(m_creationShape);
        if (activeRegion) {
            // These two roi types give the new region shape styles 1 and 2.
            if (roiType == QLatin1String("SOI"))
                activeRegion->setShapeStyle(1);
            else if (roiType == QLatin1String("TOI"))
                activeRegion->setShapeStyle(2);
            activeRegion->setRoiText(roiText);
            if (nodeId == kOcrNode)
                activeRegion->setShowStartPos(true);
        }
    }

    if (!activeRegion) {
        // An empty id is emitted when the press neither picks nor creates a region.
        emit scrollToROILabel(QString());
        return false;
    }
    qDebug() << "roitext=" << activeRegion->roiText();
    updateCursor(hitCode);
    activeRegion->mousePress(item, pressPos, hitCode);
    emit scrollToROILabel(activeRegion->roiUUID());
    return true;
}

bool ZDGraphicsROIKit::mouseMove(QGraphicsSceneMouseEvent *event)
{
    if (roiType.isEmpty() || roiShape.isEmpty())
        return false;
    if (!pressed)
        return false;
    // Ctrl held: the pointer only chooses regions, it moves none.
    if (togglePress || multiSelect)
        return true;
    const QList<ZDGraphicsROIBase *> selected = selectedRegions();
    // With fewer than two selected, only the active region moves, following the clamped pointer.
    if (selected.size() < 2) {
        if (!activeRegion)
            return false;
        activeRegion->mouseMove(item, clampToImage(event->pos()));
        return true;
    }
    currPos = event->pos();
    for (ZDGraphicsROIBase *region : selected) {
        // Each selected region moves by the kit's step from its own last position; for example,
        // kit lastPos (10,10), currPos (15,12) and region lastPos (100,50) give (105,52).
        const QPointF to = region->lastPos() + (currPos - lastPos);
        qDebug() << "lastPos=" << region->lastPos();
        qDebug() << "currPos=" << to;
        region->mouseMove(item, to);
    }
    lastPos = currPos;
    return true;
}

void ZDGraphicsROIKit::finishRegion(ZDGraphicsROIBase *region)
{
    // Adding first means the recorded state includes the region. When maxCount replaces an old
    // region the count stays the same, so no addImageROILabel is sent.
    addROI(region);
    const QString id = region->roiUUID();
    activeRegion = nullptr;
    hitCode = ROIHitNone;
    recordState();
    const int n = roiCount();
    emit showMarkIcon(n > 0);
    if (n != m_lastCount)
        emit addImageROILabel(id);
    m_lastCount = n;
}

bool ZDGraphicsROIKit::mouseRelease(QGraphicsSceneMouseEvent *event)
{
    if (roiType.isEmpty() || roiShape.isEmpty())
        return false;
    if (event->button() != Qt::LeftButton)
        return false;
    pressed = false;
    if (togglePress) {
        togglePress = false;
        return true;
    }
    const QList<ZDGraphicsROIBase *> selected = selectedRegions();
    if (selected.size() < 2) {
        if (!activeRegion)
            return false;
        ZDGraphicsROIBase *region = activeRegion;
        region->mouseRelease(item, clampToImage(event->pos()));
        if (region->isValid()) {
            finishRegion(region);
        } else if (!keepsDrawingAfterRelease(region->roiType())) {
            dropDrawnRegion();
        }
        updateCursor(ROIHitNone);
        return true;
    }
    currPos = event->pos();
    // In a group release the regions are already listed, so addROI only emits roiChanged; the
    // state is then recorded.
    for (ZDGraphicsROIBase *region : selected)
        addROI(region);
    recordState();
    m_lastCount = roiCount();
    return true;
}

bool ZDGraphicsROIKit::mouseDoubleClick(QGraphicsSceneMouseEvent *event)
{
    if (roiType.isEmpty() || roiShape.isEmpty())
        return false;
    if (event->button() != Qt::LeftButton || !activeRegion)
        return true;
    ZDGraphicsROIBase *region = activeRegion;
    const bool wasComplete = region->isValid();
    region->mouseDoubleClick(item, clampToImage(event->pos()));
    // Only a double click that completes the region records it; editing an already valid region
    // this way records nothing.
    if (!wasComplete && region->isValid())
        finishRegion(region);
    updateCursor(ROIHitNone);
    return true;
}

bool ZDGraphicsROIKit::hoverMove(QGraphicsSceneHoverEvent *event)
{
    if (roiType.isEmpty() || roiShape.isEmpty())
        return false;
    if (pressed) {
        updateCursor(ROIHitNone);
        return false;
    }
    // An unfinished region gets hover moves for its rubber band; otherwise the first region hit
    // sets the cursor. The event is never consumed.
    if (activeRegion && !activeRegion->isValid()) {
        activeRegion->hoverMove(item, event->pos());
        updateCursor(ROIHitNone);
        return false;
    }
    int code = ROIHitNone;
    // Read once: a temporary list iterated as non-const copies itself, and pos() is no inline.
    const QList<ZDGraphicsROIBase *> regions = currentList();
    const QPointF pos = event->pos();
    for (ZDGraphicsROIBase *region : regions) {
        const int hit = region->hitTest(pos);
        if (hit != ROIHitNone) {
            code = hit;
            break;
        }
    }
    updateCursor(code);
    return false;
}

// ---- context menu

bool ZDGraphicsROIKit::contextMenu(QGraphicsSceneContextMenuEvent *event)
{
    if (roiType.isEmpty() || roiShape.isEmpty())
        return false;
    const QList<ZDGraphicsROIBase *> list = currentList();
    menuRegion = nullptr;
    // The first region whose interior holds the point becomes the menu target, and selection
    // colours are redrawn for every region according to whether it holds the point.
    for (ZDGraphicsROIBase *region : list) {
        const bool inside = region->hitTest(event->pos()) == ROIHitMove;
        region->applySelectionColors(inside);
        if (inside && !menuRegion)
            menuRegion = region;
    }
    if (!menuRegion)
        return false;
    QMenu menu;
    if (nodeId == kOcrNode) {
        QAction *add = menu.addAction(translateText(QStringLiteral("#IDS_Add")));
        connect(add, &QAction::triggered, this, &ZDGraphicsROIKit::OnMenuAddActionTriggered);
    }
    QAction *remove = menu.addAction(translateText(QStringLiteral("#IDS_Delete")));
    connect(remove, &QAction::triggered, this, &ZDGraphicsROIKit::OnMenuActionTriggered);
    // exec blocks until the menu closes; the menu and its actions are local to this call.
    menu.exec(event->screenPos());
    return true;
}

void ZDGraphicsROIKit::OnMenuActionTriggered(bool)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action || !menuRegion)
        return;
    qDebug() << "ZDGraphicsROIKit::OnMenuActionTriggered..." << action->text();
    QList<ZDGraphicsROIBase *> list = currentList();
    QString id;
    // If the target is no longer in the current list, the id stays empty but the state is still
    // recorded and the signals sent.
    if (list.contains(menuRegion)) {
        id = menuRegion->roiUUID();
        list.removeAll(menuRegion);
        destroyRegion(menuRegion);
        menuRegion = nullptr;
    }
    setCurrentList(list);
    recordState();
    const int n = roiCount();
    emit showMarkIcon(n > 0);
    emit removeImageROILabel(id);
    m_lastCount = n;
    emit roiChanged(nodeId, changedId);
    repaint();
}

void ZDGraphicsROIKit::OnMenuAddActionTriggered(bool)
{
    if (!qobject_cast<QAction *>(sender()) || !menuRegion)
        return;
    const QString id = menuRegion->roiUUID();
    // A template is cut from a rectangle only; any other shape (a camera shape loaded as a
    // polygon) would give an empty template that still went back to the camera.
    auto *rectRegion = qobject_cast<ZDGraphicsROIRect *>(menuRegion);
    if (menuRegion->roiType() != ROIShapeRect || !rectRegion) {
        qDebug() << "OCR template: the region is not a rectangle";
        return;
    }
    const QImage image = pixmap.toImage();
    const QRectF r = rectRegion->rectItem();
    // The edges are rounded separately; for example, x 10.4 and width 20.3 give left 10 and right
    // qRound(30.7) = 31, a cut 21 pixels wide.
    const int left = qRound(r.x());
    const int top = qRound(r.y());
    const int right = qRound(r.x() + r.width());
    const int bottom = qRound(r.y() + r.height());
    // The pixels left … right - 1 by top … bottom - 1: the drawn rectangle and no more, so a
    // rectangle that reaches the image's right or bottom edge is still inside.
    const QRect cut(left, top, right - left, bottom - top);
    if (cut.isEmpty() || !image.rect().contains(cut)) {
        qDebug() << "Bounding rect is out of image bounds!";
        return;
    }
    const QImage crop = image.copy(cut);
    const int lineLength = cut.width();
    // Both crops come from the sample stored under fileName, using the same rectangle as the
    // preview image.
    const QByteArray data = OCRPicDataItemsManager::instance()->sampleByHashId(fileName).cropImageData(cut);
    const QByteArray binData = OCRPicDataItemsManager::instance()->sampleByHashId(fileName).cropImageBinData(cut);

    // The canvas, and this kit with it, may go while the dialog is open: the dialog is then
    // closed and no template is made for a region that is gone.
    ZDAddOCRDialog dialog(crop, nullptr);
    if (execModalFor(this, &dialog) != QDialog::Accepted)
        return;
    OCRTempletItem templet;
    templet.setLabel(dialog.text());
    templet.setImageData(data);
    templet.setImageBinData(binData);
    templet.setImageWidth(cut.width());
    templet.setImageHeight(cut.height());
    // One byte per pixel for Grayscale8, so a line is as many bytes as the cut is wide.
    templet.setBytesPerLine(lineLength);
    templet.setFormat(QImage::Format_Grayscale8);
    templet.setRoiUUID(id);
    setROIGraphicsText(id, dialog.text());
    OCRTempletsItemsManager::instance()->addTemplet(templet);
    emit showOCRTemplet(templet.uuid());
}

// ---- painting

void ZDGraphicsROIKit::paint(QPainter *painter)
{
    for (auto type = regions.cbegin(); type != regions.cend(); ++type) {
        for (auto node = type.value().cbegin(); node != type.value().cend(); ++node) {
            for (ZDGraphicsROIBase *region : node.value()) {
                // Regions of the current node are painted with handles only for the current type;
                // the active one is skipped here and drawn last, on top.
                if (node.key() == nodeId) {
                    if (region != activeRegion)
                        region->paint(painter, type.key() == roiType);
                    region->paintText(painter, region->roiText());
                    continue;
                }
                // Other nodes' regions are shown only when "node#uuid" is in roiInherit: state 2
                // if selected, else 1 if inherited regions are visible. The state is reset to 0
                // after painting.
                const QString key = QStringLiteral("%1#%2").arg(node.key(), region->roiUUID());
                if (!roiInherit.contains(key))
                    continue;
                int state = 0;
                if (roiSelected.contains(key))
                    state = 2;
                else if (inheritVisible)
                    state = 1;
                if (state == 0)
                    continue;
                region->setRoiState(state);
                region->paint(painter, false);
                region->paintText(painter, region->roiText());
                region->setRoiState(0);
            }
        }
    }
    if (activeRegion)
        activeRegion->paint(painter, true);
}

void ZDGraphicsROIKit::resetPenWidths()
{
    // The shared widths change first; then only the current list's regions reapply them here.
    ZDGraphicsROIBase::resetPenWidths();
    for (ZDGraphicsROIBase *region : currentList())
        region->applyPenWidths();
}

void ZDGraphicsROIKit::scalePenWidths(double factor)
{
    ZDGraphicsROIBase::scalePenWidths(factor);
    for (ZDGraphicsROIBase *region : currentList())
        region->applyPenWidths();
}
