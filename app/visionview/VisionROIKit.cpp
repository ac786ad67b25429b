/*
 * Holds every region shape of a workflow, keyed by role and then by node uuid, and routes the
 * graphics item's mouse, hover, menu and paint events to them. Calls must come in order:
 * setNodeROIs sets the workflow and loads its XML, setNode selects a node and snapshots its
 * shapes, and editROI names the role and shape kind to edit. Only when all four are set does
 * editing() let the mouse handlers act. A press picks a listed shape or creates activeShape, and a
 * release commits a complete shape into the current node's list, which then owns it.
 */
#include "visionview/VisionROIKit.h"

#include "ZDXml.h"
#include "base/ZDI18nUtil.h"
#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionROIBase.h"

#include <QAction>
#include <QDebug>
#include <QDomDocument>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>

namespace {

const QString kRoleROI = QStringLiteral("ROI");
const QString kRoleSOI = QStringLiteral("SOI");
const QString kRoleTOI = QStringLiteral("TOI");
// Shapes under this role are left out of toXml.
const QString kNoRole = QStringLiteral("-");

} // namespace

VisionROIKit::VisionROIKit(VisionGraphicsItem *item, QObject *parent)
    : QObject(parent)
    , item(item)
{
    // menuAt calls through this member and shows nothing when it is empty; the default blocks in
    // exec until the menu closes.
    runMenu = [](QMenu *menu, const QPoint &screenPos) { menu->exec(screenPos); };
}

VisionROIKit::~VisionROIKit()
{
    qDebug() << "VisionROIKit::~VisionROIKit()...";
}

int VisionROIKit::shapeCodeOf(const QString &name)
{
    return visionShapeCodeOf(name);
}

VisionROIBase *VisionROIKit::newShape(int code, QObject *parent)
{
    return newVisionShape(code, parent);
}

// This key is used in roiInherit and roiSelected: node "n1" with shape "a" gives "n1#a".
QString VisionROIKit::inheritKey(const QString &nodeUuid, const QString &shapeId)
{
    return QStringLiteral("%1#%2").arg(nodeUuid, shapeId);
}

void VisionROIKit::refreshItem()
{
    if (item)
        item->refresh();
}

bool VisionROIKit::editing() const
{
    // cancelROIEdit clears nodeId, roiType and roiShape, so any cancel ends editing until setNode
    // and editROI run again.
    return !workflowId.isEmpty() && !nodeId.isEmpty() && !roiType.isEmpty() && !roiShape.isEmpty();
}

// ---- Bulk operations

bool VisionROIKit::setNodeROIs(const QString &workflowUuid, const QVariant &document)
{
    // Cancelling also clears nodeId, so setNode must follow this call.
    cancelROIEdit();
    clearAll();
    workflowId.clear();
    refreshItem();
    workflowId = workflowUuid;
    bool ok = true;
    // An invalid variant loads nothing and reports success; a document that fails to parse returns
    // false, but the workflow stays set.
    if (document.isValid())
        ok = loadXml(document.toString());
    refreshItem();
    return ok;
}

void VisionROIKit::resetROIs()
{
    cancelROIEdit();
    clearAll();
    workflowId.clear();
    refreshItem();
}

bool VisionROIKit::setNode(const QString &nodeUuid)
{
    qDebug() << "VisionROIKit::setNode..." << nodeUuid;
    if (workflowId.isEmpty())
        return false;
    // nodeId is set after cancelROIEdit, which would clear it again, and before saveNodeState,
    // which reads it.
    cancelROIEdit();
    nodeId = nodeUuid;
    qDebug() << "VisionROIKit::saveNodeState..." << nodeId;
    saveNodeState();
    refreshItem();
    return true;
}

bool VisionROIKit::restoreNodeState(const QString &nodeUuid)
{
    qDebug() << "VisionROIKit::restoreNodeState..." << nodeUuid;
    // Only the node picked by setNode can be restored. Its shapes in every role are dropped (an
    // empty role means all roles), then each role is rebuilt from its snapshot text.
    if (workflowId.isEmpty() || nodeUuid != nodeId)
        return false;
    removeNodeROIs(nodeId, QString());
    for (auto it = savedState.constBegin(); it != savedState.constEnd(); ++it)
        loadNodeItems(nodeId, it.value(), it.key());
    refreshItem();
    return true;
}

void VisionROIKit::saveNodeState()
{
    // Takes one snapshot per role that exists now, holding only the text of the current node's
    // complete shapes.
    savedState.clear();
    for (auto it = roleMap.constBegin(); it != roleMap.constEnd(); ++it)
        savedState.insert(it.key(), itemsText(it.key(), nodeId));
}

void VisionROIKit::dropActiveShape()
{
    if (!activeShape)
        return;
    VisionROIBase *shape = activeShape;
    activeShape = nullptr;
    // Only a shape that no list holds, one still being created, is deleted; listed shapes belong
    // to the map.
    bool listed = false;
    for (const NodeMap &nodes : qAsConst(roleMap)) {
        for (const ShapeList &list : nodes) {
            if (list.contains(shape)) {
                listed = true;
                break;
            }
        }
        if (listed)
            break;
    }
    if (!listed)
        deleteShape(shape);
}

void VisionROIKit::cancelROIEdit()
{
    shapeCode = 0;
    dropActiveShape();
    pressed = false;
    nodeId.clear();
    roiType.clear();
    roiShape.clear();
    roiText.clear();
    maxCount = 0;
    // Resets to the defaults, with roiMutex back to true, and clears the display of inherited
    // shapes.
    roiMutex = true;
    roiAttrs.clear();
    roiInherit.clear();
    roiSelected.clear();
    inheritVisible = false;
    refreshItem();
    emit msgNotified(1, QString());
}

bool VisionROIKit::editROI(const QVariant &request)
{
    if (workflowId.isEmpty() || nodeId.isEmpty())
        return false;
    // These fields are reset before the request is read, so a request missing roiType or roiShape
    // still leaves the previous edit cleared.
    roiType.clear();
    roiShape.clear();
    roiText.clear();
    maxCount = 0;
    roiMutex = true;
    roiAttrs.clear();

    shapeCode = 0;
    dropActiveShape();
    pressed = false;
    refreshItem();

    const QVariantMap map = request.toMap();
    // The inheritance fields change only when the request carries roiInherit; otherwise the
    // earlier values stay.
    if (map.contains(QStringLiteral("roiInherit"))) {
        roiInherit = map.value(QStringLiteral("roiInherit")).toMap();
        inheritVisible = map.value(QStringLiteral("inheritVisible"), false).toBool();
        roiSelected = map.value(QStringLiteral("roiSelected")).toStringList();
        refreshItem();
    }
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
    if (map.contains(QStringLiteral("roiAttrs")))
        roiAttrs = map.value(QStringLiteral("roiAttrs")).toMap();
    // A name not in the table gives shapeCode 0, so presses can select shapes but never create
    // one. '#' is such a name and also drops the node's shapes in this role.
    shapeCode = shapeCodeOf(roiShape);
    if (roiShape == QLatin1String("#"))
        removeNodeROIs(nodeId, roiType);
    emit msgNotified(2, shapeCode != 0 ? translateText(QStringLiteral("#IDS_MoveViewPortTips")) : QString());
    return true;
}

void VisionROIKit::deleteShape(VisionROIBase *shape)
{
    // Every alias is cleared before delete, so none is left dangling; null is ignored.
    if (!shape)
        return;
    if (activeShape == shape)
        activeShape = nullptr;
    if (hoveredShape == shape)
        hoveredShape = nullptr;
    if (menuShape == shape)
        menuShape = nullptr;
    delete shape;
}

// Shapes taken out of the map are deleted with it: nothing else refers to them, and keeping them
// as children of the kit would let every reload of a node grow the kit.
void VisionROIKit::releaseShapes(const ShapeList &list)
{
    for (VisionROIBase *shape : list)
        deleteShape(shape);
}

void VisionROIKit::clearAll()
{
    // The active shape is deleted separately only when no list holds it; a listed one goes with
    // its list and is not deleted twice.
    VisionROIBase *unlisted = nullptr;
    if (activeShape) {
        unlisted = activeShape;
        for (const NodeMap &nodes : qAsConst(roleMap))
            for (const ShapeList &list : nodes)
                if (list.contains(unlisted))
                    unlisted = nullptr;
    }
    const auto roles = roleMap;
    roleMap.clear();
    for (const NodeMap &nodes : roles)
        for (const ShapeList &list : nodes)
            releaseShapes(list);
    deleteShape(unlisted);
    activeShape = nullptr;
    hoveredShape = nullptr;
    menuShape = nullptr;
    refreshItem();
}

bool VisionROIKit::removeNodeROIs(const QString &nodeUuid, const QString &role)
{
    // QMap::take gives an empty list for a node that has none, so a missing node or unknown role
    // does nothing and still returns true.
    if (workflowId.isEmpty())
        return false;
    if (role.isEmpty()) {
        for (auto it = roleMap.begin(); it != roleMap.end(); ++it)
            releaseShapes(it.value().take(nodeUuid));
    } else if (roleMap.contains(role)) {
        releaseShapes(roleMap[role].take(nodeUuid));
    }
    refreshItem();
    return true;
}

QString VisionROIKit::itemsText(const QString &role, const QString &nodeUuid) const
{
    QStringList parts;
    // value() copies, so a missing role or node reads as empty without being inserted.
    const ShapeList list = roleMap.value(role).value(nodeUuid);
    for (VisionROIBase *shape : list) {
        if (shape->isComplete())
            parts << shape->itemText();
    }
    return parts.join(QLatin1Char(';'));
}

bool VisionROIKit::nodeROIIds(const QString &nodeUuid, QMap<QString, QString> &out) const
{
    // Only the ROI role is read, each id mapping to the shape's text. out is not cleared first, so
    // entries from earlier calls stay.
    const auto role = roleMap.constFind(kRoleROI);
    if (role == roleMap.constEnd())
        return false;
    const auto list = role.value().constFind(nodeUuid);
    if (list == role.value().constEnd())
        return false;
    for (VisionROIBase *shape : list.value())
        out.insert(shape->roiId(), shape->toText());
    return !out.isEmpty();
}

// ---- Region document

QString VisionROIKit::toXml() const
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("ROIs"));
    doc.appendChild(root);
    for (auto r = roleMap.constBegin(); r != roleMap.constEnd(); ++r) {
        if (r.key() == kNoRole)
            continue;
        QDomElement roleElement = doc.createElement(r.key());
        for (auto n = r.value().constBegin(); n != r.value().constEnd(); ++n) {
            QDomElement node = doc.createElement(QStringLiteral("Node"));
            // A node whose shapes give no text still gets an empty Node element without a Uuid,
            // which fromXml skips.
            const QString text = itemsText(r.key(), n.key());
            if (!text.isEmpty()) {
                node.setAttribute(QStringLiteral("Uuid"), n.key());
                node.appendChild(doc.createTextNode(text));
            }
            roleElement.appendChild(node);
        }
        root.appendChild(roleElement);
    }
    // Empty only when there are no roles besides '-'; a role with no nodes still adds an element.
    if (!root.hasChildNodes())
        return QString();
    return doc.toString(1);
}

bool VisionROIKit::fromXml(const QString &text, VisionRoiDocMap &out)
{
    QDomDocument doc;
    if (!ZDXml::setContent(doc, text))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("ROIs"))
        return false;
    for (QDomElement roleElement = root.firstChildElement(); !roleElement.isNull();
         roleElement = roleElement.nextSiblingElement()) {
        if (!roleElement.hasChildNodes())
            continue;
        QMap<QString, QMap<QString, QString>> nodes;
        // elementsByTagName searches every descendant of the role element, not only its direct
        // children.
        const QDomNodeList nodeList = roleElement.elementsByTagName(QStringLiteral("Node"));
        for (int i = 0; i < nodeList.size(); ++i) {
            const QDomElement node = nodeList.at(i).toElement();
            const QString uuid = node.attribute(QStringLiteral("Uuid"));
            const QString items = node.text();
            if (uuid.isEmpty() || items.isEmpty())
                continue;
            QMap<QString, QString> ids;
            // Each item must split into exactly three '#' pieces, as in "a#circle#10,20|30". Items
            // are keyed by the first piece, so a repeated id keeps the last item.
            for (const QString &part : items.split(QLatin1Char(';'))) {
                const QStringList pieces = part.split(QLatin1Char('#'));
                if (pieces.size() == 3)
                    ids.insert(pieces.at(0), part);
            }
            nodes.insert(uuid, ids);
        }
        if (!nodes.isEmpty())
            out.insert(roleElement.tagName(), nodes);
    }
    return !out.isEmpty();
}

bool VisionROIKit::loadXml(const QString &text)
{
    VisionRoiDocMap doc;
    if (!fromXml(text, doc))
        return false;
    for (auto r = doc.constBegin(); r != doc.constEnd(); ++r) {
        for (auto n = r.value().constBegin(); n != r.value().constEnd(); ++n) {
            ShapeList list;
            for (const QString &itemText : n.value()) {
                if (VisionROIBase *shape = createShape(r.key(), itemText))
                    list.append(shape);
            }
            // A node's existing shapes are replaced only when at least one item built a shape, so
            // a node whose items all fail keeps its old shapes. Failed items never make the load
            // fail.
            if (!list.isEmpty()) {
                NodeMap &nodes = roleMap[r.key()];
                releaseShapes(nodes.take(n.key()));
                nodes.insert(n.key(), list);
            }
        }
    }
    return true;
}

bool VisionROIKit::loadNodeItems(const QString &nodeUuid, const QString &items, const QString &role)
{
    // Unlike loadXml, the old shapes are dropped first whatever the text holds. Empty text splits
    // into one empty part, which createShape rejects, so the node ends with no entry.
    NodeMap &nodes = roleMap[role];
    releaseShapes(nodes.take(nodeUuid));
    ShapeList list;
    for (const QString &part : items.split(QLatin1Char(';'))) {
        if (VisionROIBase *shape = createShape(role, part))
            list.append(shape);
    }
    if (!list.isEmpty())
        roleMap[role].insert(nodeUuid, list);
    return true;
}

void VisionROIKit::applyRoleState(VisionROIBase *shape, const QString &role) const
{
    // ROI and any other role keep the shape's default state.
    if (role == kRoleSOI)
        shape->setRoiState(1);
    else if (role == kRoleTOI)
        shape->setRoiState(2);
}

VisionROIBase *VisionROIKit::createShape(const QString &role, const QString &itemText)
{
    // Items have the form "id#shapeName#text". A '#' inside the text makes more than three parts,
    // and the item is rejected.
    const QStringList parts = itemText.split(QLatin1Char('#'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 3)
        return nullptr;
    VisionROIBase *shape = newShape(shapeCodeOf(parts.at(1)), this);
    if (!shape)
        return nullptr;
    shape->setRoiId(parts.at(0));
    applyRoleState(shape, role);
    // A shape that fails to read its text is deleted here, so nothing half-loaded is kept.
    if (!shape->fromText(item, parts.at(2))) {
        delete shape;
        return nullptr;
    }
    return shape;
}

// ---- Mouse

VisionROIKit::ShapeList VisionROIKit::nodeList()
{
    // operator[] inserts a missing role. The list is a copy, so changes reach the map only through
    // storeNodeList.
    return roleMap[roiType].value(nodeId);
}

void VisionROIKit::storeNodeList(const ShapeList &list)
{
    roleMap[roiType].insert(nodeId, list);
}

QPointF VisionROIKit::clampToImage(const QPointF &pos) const
{
    // Without an item the rectangle is null, so every point becomes (0,0). With a rectangle from 0
    // to 640 wide, x = 700 becomes 640.
    const QRectF r = item ? item->boundingRect() : QRectF();
    return QPointF(qBound(r.left(), pos.x(), r.right()), qBound(r.top(), pos.y(), r.bottom()));
}

void VisionROIKit::updateCursor(int hit)
{
    if (!item)
        return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (hit) {
    case -50:
    case -48:
        shape = Qt::SizeFDiagCursor;
        break;
    case -49:
    case -47:
        shape = Qt::SizeBDiagCursor;
        break;
    case -46:
    case -45:
    case -41:
    case -40:
        shape = Qt::SizeHorCursor;
        break;
    case -44:
    case -43:
        shape = Qt::SizeVerCursor;
        break;
    case -42:
        shape = Qt::CrossCursor;
        break;
    case -39:
        shape = Qt::SizeAllCursor;
        break;
    default:
        // Any hit code not listed: a non-negative one gives the cross, any other negative one
        // gives the arrow.
        shape = hit >= 0 ? Qt::CrossCursor : Qt::ArrowCursor;
        break;
    }
    item->setCursor(shape);
}

bool VisionROIKit::mousePress(QGraphicsSceneMouseEvent *event)
{
    // Each event wrapper only passes the button and item position on, so the *At methods can run
    // without events.
    return pressAt(event->button(), event->pos());
}

bool VisionROIKit::mouseMove(QGraphicsSceneMouseEvent *event)
{
    return moveTo(event->pos());
}

bool VisionROIKit::mouseRelease(QGraphicsSceneMouseEvent *event)
{
    return releaseAt(event->button(), event->pos());
}

bool VisionROIKit::mouseDoubleClick(QGraphicsSceneMouseEvent *event)
{
    return doubleClickAt(event->button(), event->pos());
}

bool VisionROIKit::hoverMove(QGraphicsSceneHoverEvent *event)
{
    return hoverAt(event->pos());
}

bool VisionROIKit::contextMenu(QGraphicsSceneContextMenuEvent *event)
{
    return menuAt(event->pos(), event->screenPos());
}

bool VisionROIKit::pressAt(Qt::MouseButton button, const QPointF &pos)
{
    if (!editing())
        return false;
    if (button == Qt::LeftButton) {
        pressed = true;
        pressPos = clampToImage(pos);
        // A still-incomplete active shape keeps getting presses, as a two-circle shape does after
        // its first circle. Otherwise the first listed shape hit wins.
        if (!activeShape) {
            for (VisionROIBase *shape : nodeList()) {
                const int hit = shape->hitTest(pressPos);
                if (hit != VisionHitNone) {
                    activeShape = shape;
                    hitCode = hit;
                    break;
                }
            }
        }
        // A shape is created only when nothing was hit and the edit named a known kind. It gets
        // its role state and every roiAttrs entry before its first press.
        if (!activeShape && shapeCode != 0) {
            activeShape = newShape(shapeCode, this);
            if (activeShape) {
                hitCode = VisionHitCreate;
                applyRoleState(activeShape, roiType);
                for (auto it = roiAttrs.constBegin(); it != roiAttrs.constEnd(); ++it)
                    activeShape->setOption(it.key(), it.value());
            }
        }
        if (!activeShape)
            return false;
        updateCursor(hitCode);
        activeShape->mousePress(item, pressPos, hitCode);
        return true;
    }
    if (button == Qt::RightButton) {
        if (!activeShape)
            return false;
        // A right press discards an incomplete shape (deleteShape also clears activeShape) and
        // keeps a complete one.
        if (!activeShape->isComplete())
            deleteShape(activeShape);
        return true;
    }
    return false;
}

bool VisionROIKit::moveTo(const QPointF &pos)
{
    if (!editing() || !pressed || !activeShape)
        return false;
    activeShape->mouseMove(item, clampToImage(pos));
    emit msgNotified(11, activeShape->displayText());
    return true;
}

bool VisionROIKit::releaseAt(Qt::MouseButton button, const QPointF &pos)
{
    if (!editing() || button != Qt::LeftButton)
        return false;
    pressed = false;
    if (!activeShape)
        return false;
    activeShape->mouseRelease(item, clampToImage(pos));
    // A complete shape is committed and let go. An incomplete single-element shape, such as a
    // circle drag that was too short, is deleted. A multi-element one stays active for its next
    // press.
    if (activeShape->isComplete()) {
        VisionROIBase *shape = activeShape;
        commitShape(shape);
        hitCode = VisionHitNone;
        activeShape = nullptr;
    } else if (activeShape->isSingleElement()) {
        deleteShape(activeShape);
    }
    updateCursor(VisionHitNone);
    return true;
}

bool VisionROIKit::doubleClickAt(Qt::MouseButton button, const QPointF &pos)
{
    if (!editing())
        return false;
    // Other buttons are reported as handled without doing anything.
    if (button != Qt::LeftButton)
        return true;
    if (activeShape) {
        const bool wasComplete = activeShape->isComplete();
        activeShape->mouseDoubleClick(item, clampToImage(pos));
        // Commits only when this double click turned an incomplete shape complete.
        if (activeShape && !wasComplete && activeShape->isComplete()) {
            commitShape(activeShape);
            hitCode = VisionHitNone;
            activeShape = nullptr;
        }
        updateCursor(VisionHitNone);
    }
    return true;
}

bool VisionROIKit::hoverAt(const QPointF &pos)
{
    if (!editing())
        return false;
    int hit = VisionHitNone;
    VisionROIBase *hovered = nullptr;
    // Nothing is hit-tested while a button is held, so the cursor gets the no-hit code. An
    // incomplete active shape takes the hover for its preview.
    if (!pressed) {
        if (activeShape && !activeShape->isComplete()) {
            activeShape->hoverMove(item, pos);
        } else {
            for (VisionROIBase *shape : nodeList()) {
                const int code = shape->hitTest(pos);
                if (code != VisionHitNone) {
                    hovered = shape;
                    hit = code;
                    break;
                }
            }
        }
    }
    updateCursor(hit);
    // The message goes out, and true is returned, only when the hovered shape changes.
    if (hovered != hoveredShape) {
        hoveredShape = hovered;
        emit msgNotified(12, hovered ? hovered->displayText() : QString());
        return true;
    }
    return false;
}

bool VisionROIKit::menuAt(const QPointF &pos, const QPoint &screenPos)
{
    if (!editing())
        return false;
    menuShape = nullptr;
    for (VisionROIBase *shape : nodeList()) {
        // Only a body hit opens the menu; handle hits do not.
        if (shape->hitTest(pos) == VisionHitBody) {
            menuShape = shape;
            break;
        }
    }
    if (!menuShape)
        return false;
    // The menu is local, so its action can fire only while runMenu is running.
    QMenu menu;
    QAction *remove = menu.addAction(translateText(QStringLiteral("#IDS_Remove")));
    connect(remove, &QAction::triggered, this, &VisionROIKit::OnMenuActionTriggered);
    if (runMenu)
        runMenu(&menu, screenPos);
    return true;
}

void VisionROIKit::OnMenuActionTriggered(bool)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action || !menuShape)
        return;
    qDebug() << "VisionROIKit::OnMenuActionTriggered..." << action->text();
    // deleteShape also clears menuShape. The list is stored and roiChanged emitted even when the
    // shape was no longer listed.
    ShapeList list = nodeList();
    if (list.contains(menuShape)) {
        list.removeAll(menuShape);
        deleteShape(menuShape);
    }
    storeNodeList(list);
    emit roiChanged(nodeId, changedId);
    refreshItem();
}

bool VisionROIKit::commitShape(VisionROIBase *shape)
{
    ShapeList list = nodeList();
    const bool isNew = !list.contains(shape);
    // The one-kind rule keeps a role's list to one shape kind when a new shape joins it; an edit
    // of a shape already listed never throws the others away (a mixed list stays as it is).
    if (isNew && roiMutex && !list.isEmpty() && list.first()->roiType() != shape->roiType()) {
        const ShapeList others = list;
        list.clear();
        for (VisionROIBase *other : others)
            deleteShape(other);
    }
    // A new shape is appended and the oldest dropped beyond maxCount: maxCount 2 with [A, B] plus
    // C leaves [B, C] and deletes A. A maxCount of 0 means no cap.
    if (isNew) {
        list.append(shape);
        if (maxCount > 0 && list.size() > maxCount)
            deleteShape(list.takeFirst());
    }
    storeNodeList(list);
    emit roiChanged(nodeId, changedId);
    return true;
}

// ---- Painting

void VisionROIKit::paint(QPainter *painter)
{
    for (auto r = roleMap.constBegin(); r != roleMap.constEnd(); ++r) {
        for (auto n = r.value().constBegin(); n != r.value().constEnd(); ++n) {
            int counter = 0;
            // Shapes of every role under the current node are drawn; other nodes show only shapes
            // named in roiInherit.
            const bool current = n.key() == nodeId;
            for (VisionROIBase *shape : n.value()) {
                if (current) {
                    const bool highlight = r.key() == roiType && shape == hoveredShape;
                    // The active shape is drawn last, with handles, so it stays on top. A hovered
                    // shape in the edited role is drawn with handles.
                    if (shape != activeShape)
                        shape->paint(painter, highlight);
                    QString label;
                    // '#Uuid#' shows the id, '#Index#' a count per node starting at 1, and
                    // anything else the text itself.
                    if (roiText == QLatin1String("#Uuid#"))
                        label = shape->roiId();
                    else if (roiText == QLatin1String("#Index#"))
                        label = QString::number(++counter);
                    else
                        label = roiText;
                    shape->paintText(painter, label);
                } else {
                    const QString key = inheritKey(n.key(), shape->roiId());
                    if (!roiInherit.contains(key))
                        continue;
                    // Selected keys get state 2. Other keys get state 1 only when inheritVisible
                    // is set, and are skipped otherwise. The state is reset to 0 after painting.
                    int state = 0;
                    if (roiSelected.contains(key))
                        state = 2;
                    else if (inheritVisible)
                        state = 1;
                    else
                        continue;
                    shape->setInheritState(state);
                    shape->paint(painter, false);
                    shape->paintText(painter, roiInherit.value(key).toString());
                    shape->setInheritState(0);
                }
            }
        }
    }
    if (activeShape)
        activeShape->paint(painter, true);
}
