#include "visioneditor/nodes/WFNodeListWidget.h"

#include "ZDXml.h"
#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyText.h"
#include "vision/ZDSolutionDocument.h"
#include "visioneditor/nodes/WFNodeBranch.h"
#include "visioneditor/nodes/WFNodeCondition.h"
#include "visioneditor/nodes/WFNodeLoop.h"

#include <QDebug>
#include <QDomDocument>
#include <QSet>

namespace {

const QSize kRowSize(120, 80);
const QString kBranchMethod = QStringLiteral("vxBranchNode");

WFNode *topAncestor(WFNode *node)
{
    while (node && node->parentNode())
        node = node->parentNode();
    return node;
}

WFNode *lastOfBlock(WFNode *node)
{
    WFNode *last = node ? node->lastChild(true) : nullptr;
    return last ? last : node;
}

// The next element of `root`'s tree in document order, or a null element after the last one.
// A loop, not recursion: the depth of a stored document is not ours to choose.
QDomElement nextInTree(const QDomElement &root, QDomElement e)
{
    const QDomElement child = e.firstChildElement();
    if (!child.isNull())
        return child;
    while (e != root) {
        const QDomElement sibling = e.nextSiblingElement();
        if (!sibling.isNull())
            return sibling;
        e = e.parentNode().toElement();
    }
    return QDomElement();
}

// A stored workflow may name two nodes with one uuid (a toolkit's fixed uuid used twice); the
// reader files a body under its node by that uuid, so the body of the second would hang under the
// first, which may write no body at all, and the next save would drop it. Before the tree is read, each node after the
// first of a uuid (or one whose uuid a row of the list holds) gets a fresh one, and so does the
// body a loop holds (its "Nodes" child named with the loop's uuid); branches and their bodies
// name their condition by nesting. Returns the old uuid by the new one.
QHash<QString, QString> renameRepeatedUuids(const QDomElement &root, QSet<QString> taken)
{
    const QString uuidKey = QStringLiteral("Uuid");
    const QString methodKey = QStringLiteral("Method");
    QSet<QString> inDocument;
    for (QDomElement e = root; !e.isNull(); e = nextInTree(root, e))
        if (e.hasAttribute(uuidKey))
            inDocument.insert(e.attribute(uuidKey));
    QHash<QString, QString> renamed;
    for (QDomElement e = root; !e.isNull(); e = nextInTree(root, e)) {
        const bool isNode = e.tagName() == QLatin1String("Node")
            || (e.tagName() == QLatin1String("Nodes") && e.hasAttribute(methodKey));
        if (!isNode || !e.hasAttribute(uuidKey))
            continue;
        const QString old = e.attribute(uuidKey);
        if (!taken.contains(old)) {
            taken.insert(old);
            continue;
        }
        QString fresh;
        do {
            fresh = getRandString(8);
        } while (taken.contains(fresh) || inDocument.contains(fresh));
        qInfo() << "WFNodeListWidget::loadNodes, uuid" << old << "used again, the node gets" << fresh;
        e.setAttribute(uuidKey, fresh);
        for (QDomElement body = e.firstChildElement(QStringLiteral("Nodes")); !body.isNull();
             body = body.nextSiblingElement(QStringLiteral("Nodes")))
            if (!body.hasAttribute(methodKey) && body.attribute(uuidKey) == old)
                body.setAttribute(uuidKey, fresh);
        taken.insert(fresh);
        renamed.insert(fresh, old);
    }
    return renamed;
}

// "<old>#<id>" named an operation of the renamed condition: it names the new uuid.
bool followRename(QString &reference, const QString &old, const QString &fresh)
{
    const QString prefix = old + QLatin1Char('#');
    if (!reference.startsWith(prefix))
        return false;
    reference = fresh + reference.mid(old.size());
    return true;
}

} // namespace

WFNodeListWidget::WFNodeListWidget(QWidget *parent) : QListWidget(parent)
{
    // The rows' signals carry these types; queued receivers need them registered.
    registerNodeDataType();
    qRegisterMetaType<WFNodeOperator>("WFNodeOperator");
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

WFNode *WFNodeListWidget::nodeAt(int row) const
{
    QListWidgetItem *it = item(row);
    return it ? qobject_cast<WFNode *>(itemWidget(it)) : nullptr;
}

int WFNodeListWidget::rowOf(const WFNode *node) const
{
    return node && node->item() ? row(node->item()) : -1;
}

WFNode *WFNodeListWidget::createRow(const QString &method)
{
    WFNode *node = nullptr;
    if (method == QLatin1String("vxConditionNode"))
        node = new WFNodeCondition(this);
    else if (method == kBranchMethod)
        node = new WFNodeBranch(this);
    else if (method == QLatin1String("vxLoopNode"))
        node = new WFNodeLoop(this);
    else
        node = new WFNodeNormal(this);
    connect(node, &WFNode::remove, this, &WFNodeListWidget::remove);
    connect(node, &WFNode::add, this, &WFNodeListWidget::add);
    connect(node, &WFNode::move, this, &WFNodeListWidget::move);
    connect(node, &WFNode::edit, this, &WFNodeListWidget::editNode);
    // A row is known by its object name, its uuid; the index follows every rename.
    connect(node, &QObject::objectNameChanged, this, [this, node](const QString &name) {
        const QString old = m_uuidOf.value(node);
        if (m_byUuid.value(old) == node)
            m_byUuid.remove(old);
        m_uuidOf.insert(node, name);
        if (!m_byUuid.contains(name))
            m_byUuid.insert(name, node);
    });
    return node;
}

int WFNodeListWidget::nextDisplayNumber() const
{
    // The smallest number from 1 up that no row uses, whatever its tool; a set keeps this linear.
    QSet<int> used;
    used.reserve(m_uuidOf.size());
    for (auto it = m_uuidOf.cbegin(); it != m_uuidOf.cend(); ++it)
        used.insert(it.key()->toolNode().displayNo);
    int candidate = 1;
    while (used.contains(candidate))
        ++candidate;
    return candidate;
}

WFNode *WFNodeListWidget::addNode(const ZDToolNode &toolIn, const QString &parentUuid, bool select)
{
    ZDToolNode tool = toolIn;
    WFNode *parent = nullptr;
    if (!parentUuid.isEmpty()) {
        parent = findNode(parentUuid);
        if (!parent)
            return nullptr;
    }
    // A toolkit may give its tools a fixed uuid; a second node of that tool must not share it,
    // or lookups, output keys and the camera would confuse the two.
    if (!tool.uuid.isEmpty() && findNode(tool.uuid)) {
        QString fresh;
        do {
            fresh = getRandString(8);
        } while (findNode(fresh));
        qInfo() << "WFNodeListWidget::addNode, uuid" << tool.uuid << "already in the list, the new node gets" << fresh;
        tool.uuid = fresh;
    }
    if (tool.displayNo == -1)
        tool.displayNo = nextDisplayNumber();

    WFNode *node = createRow(tool.method);
    if (m_loading) {
        // Loading places the rows once the tree is complete (placeLoadedRows); children are
        // appended there, as the placement below does for a list without a current row.
        if (parent) {
            parent->insertChild(node, nullptr);
            parent->setExpanded(true);
        } else {
            m_loadedTop.append(node);
        }
        node->setToolNode(tool);
        return node;
    }
    auto *newItem = new QListWidgetItem;
    newItem->setSizeHint(kRowSize);

    // Rows follow the tree depth first: a new row never lands inside another node's block.
    int insertAt = -1; // -1: at the end
    WFNode *current = currentNode();
    if (parent) {
        WFNode *anchor = nullptr;
        WFNode *treeAfter = nullptr;
        if (current && current->parentNode() == parent) {
            if (tool.method == kBranchMethod && !current->children().isEmpty()) {
                // A branch goes to the end of the condition's branches; its row after their blocks.
                treeAfter = current->lastChild(true);
                anchor = lastOfBlock(parent);
            } else {
                treeAfter = current;
                anchor = lastOfBlock(current);
            }
        } else {
            anchor = lastOfBlock(parent);
            treeAfter = anchor;
        }
        const int anchorRow = rowOf(anchor);
        if (anchorRow < 0) {
            node->deleteLater();
            delete newItem;
            return nullptr;
        }
        insertAt = anchorRow + 1;
        parent->insertChild(node, treeAfter);
        parent->setExpanded(true);
    } else if (current) {
        const int anchorRow = rowOf(lastOfBlock(topAncestor(current)));
        if (anchorRow >= 0)
            insertAt = anchorRow + 1;
    }

    if (insertAt < 0)
        addItem(newItem);
    else
        insertItem(insertAt, newItem);
    setItemWidget(newItem, node);
    if (select)
        setCurrentItem(newItem);
    node->setItem(newItem);
    node->setToolNode(tool);
    emit listChanged();
    return node;
}

bool WFNodeListWidget::addNodes(const QMap<int, ZDNodeData> &nodes, const QString &parentUuid)
{
    for (auto it = nodes.constBegin(); it != nodes.constEnd(); ++it) {
        if (WFNode *node = addNode(it.value(), parentUuid, false))
            node->setProperties(it->properties);
    }
    return true;
}

bool WFNodeListWidget::loadNodes(const QString &nodesXml)
{
    QDomDocument doc;
    return ZDXml::setContent(doc, nodesXml) && loadNodes(doc);
}

bool WFNodeListWidget::loadNodes(QDomDocument &doc)
{
    QSet<QString> taken;
    for (auto it = m_byUuid.cbegin(); it != m_byUuid.cend(); ++it)
        taken.insert(it.key());
    const QHash<QString, QString> renamed = renameRepeatedUuids(doc.documentElement(), taken);
    QVector<WorkflowNodeEntry> groups;
    if (!ZDNodes_FromElement(doc.documentElement(), groups, QString(), true))
        return false;
    // Nodes are appended in document order; a current row left from before would pull them
    // in front of it.
    setCurrentItem(nullptr);
    // The tree is built first and its rows are appended in one depth-first pass: inserting each
    // body's rows between rows already shown would make the view renumber every row below
    // (and its item widget) per insert.
    m_loading = true;
    m_loadedTop.clear();
    const QString master = QStringLiteral("master");
    for (const WorkflowNodeEntry &group : qAsConst(groups)) {
        if (group.uuid == master) {
            addNodes(group.nodes, QString());
            break;
        }
    }
    for (const WorkflowNodeEntry &group : qAsConst(groups)) {
        if (group.uuid == master)
            continue;
        if (!group.node.method.isEmpty()) {
            WFNode *branch = addNode(group.node, group.parentUuid, false);
            if (!branch)
                continue;
            branch->setProperties(group.node.properties);
            addNodes(group.nodes, branch->uuid());
        } else {
            addNodes(group.nodes, group.uuid);
        }
    }
    m_loading = false;
    placeLoadedRows();
    followRenamedConditions(renamed);
    if (count() > 0)
        setCurrentRow(count() - 1);
    checkNodes({});
    return true;
}

void WFNodeListWidget::followRenamedConditions(const QHash<QString, QString> &renamed)
{
    // What names a renamed condition node's operations and can only mean this node: the
    // conditions of its branches and the stop condition of the loop it sits in. Other references
    // ("<uuid>#<output>" inputs, regions) cannot tell which of the two they meant; they keep the
    // uuid, whose first node stands above every node the renamed one stands above, so whatever
    // could read the renamed node can read it.
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it) {
        auto *condition = qobject_cast<WFNodeCondition *>(findNode(it.key()));
        if (!condition)
            continue;
        for (WFNode *child : condition->children()) {
            auto *branch = qobject_cast<WFNodeBranch *>(child);
            BranchCondition pair = branch ? branch->condition() : BranchCondition();
            if (branch && followRename(pair.id, it.value(), it.key()))
                branch->setCondition(pair);
        }
        if (auto *loop = qobject_cast<WFNodeLoop *>(condition->parentNode())) {
            QList<ConditionSet> candidates;
            LoopSetting setting;
            loop->loopData(candidates, setting);
            if (followRename(setting.condition, it.value(), it.key()))
                loop->setLoopSetting(setting);
        }
    }
}

void WFNodeListWidget::placeLoadedRows()
{
    // Rows follow the tree depth first: the rows already there (their top-level nodes in row
    // order), then the loaded top-level nodes; a loaded node gets its row where that order puts
    // it, which is the end of the list unless a loaded body belongs to a node shown before.
    QList<WFNode *> pending;
    for (int i = m_loadedTop.size() - 1; i >= 0; --i)
        pending.append(m_loadedTop.at(i));
    for (int i = count() - 1; i >= 0; --i) {
        WFNode *n = nodeAt(i);
        if (n && !n->parentNode())
            pending.append(n);
    }
    m_loadedTop.clear();
    int at = 0;
    while (!pending.isEmpty()) {
        WFNode *node = pending.takeLast();
        if (node->item()) {
            at = row(node->item()) + 1;
        } else {
            auto *newItem = new QListWidgetItem;
            newItem->setSizeHint(kRowSize);
            if (at >= count())
                addItem(newItem);
            else
                insertItem(at, newItem);
            setItemWidget(newItem, node);
            node->setItem(newItem);
            ++at;
            emit listChanged();
        }
        for (int i = node->children().size() - 1; i >= 0; --i)
            pending.append(node->children().at(i));
    }
}

bool WFNodeListWidget::toXml(QString &out, const ZDNodeData &stopAt)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Nodes"));
    root.setAttribute(QStringLiteral("Uuid"), QStringLiteral("master"));
    doc.appendChild(root);
    int index = 0;
    bool stopped = false;
    for (int i = 0; i < count(); ++i) {
        WFNode *node = nodeAt(i);
        if (!node || node->parentNode())
            continue;
        const QDomElement element = node->toXml(doc, index, stopAt, stopped);
        if (element.hasChildNodes())
            root.appendChild(element);
        if (stopped)
            break;
    }
    out = doc.toString(1);
    return !out.isEmpty();
}

void WFNodeListWidget::forget(WFNode *node)
{
    disconnect(node, &QObject::objectNameChanged, this, nullptr);
    const QString name = m_uuidOf.take(node);
    if (m_byUuid.value(name) == node)
        m_byUuid.remove(name);
}

QStringList WFNodeListWidget::removeNode(WFNode *node)
{
    QStringList removed;
    if (!node)
        return removed;
    const QList<WFNode *> children = node->children();
    for (int i = children.size() - 1; i >= 0; --i)
        removed << removeNode(children.at(i));
    if (WFNode *parent = node->parentNode())
        parent->removeChild(node);
    if (QListWidgetItem *it = node->item()) {
        const int r = row(it);
        if (r >= 0) {
            removeItemWidget(it);
            delete takeItem(r);
        }
        node->setItem(nullptr);
    }
    forget(node);
    removed << node->uuid();
    emit remove(node->uuid());
    node->deleteLater();
    emit listChanged();
    return removed;
}

void WFNodeListWidget::clearNodes()
{
    for (int i = count() - 1; i >= 0; --i) {
        WFNode *node = nodeAt(i);
        if (node && fixedToolMethods().contains(node->toolNode().method))
            continue;
        if (node) {
            forget(node);
            node->setItem(nullptr);
            removeItemWidget(item(i));
            node->deleteLater();
        }
        delete takeItem(i);
    }
    // Fixed rows are never containers, but keep their links free of the rows just dropped.
    for (int i = 0; i < count(); ++i) {
        if (WFNode *node = nodeAt(i)) {
            if (node->parentNode() && !node->parentNode()->item())
                node->parentNode()->removeChild(node);
            for (WFNode *child : node->children())
                node->removeChild(child);
        }
    }
    emit listChanged();
}

void WFNodeListWidget::recreateRow(WFNode *node, int newRow)
{
    QListWidgetItem *oldItem = node->item();
    const bool hidden = oldItem->isHidden();
    const bool wasCurrent = currentItem() == oldItem;
    auto *newItem = new QListWidgetItem;
    newItem->setSizeHint(kRowSize);
    insertItem(newRow, newItem);
    setItemWidget(newItem, node);
    newItem->setHidden(hidden);
    node->setItem(newItem);
    if (wasCurrent)
        setCurrentItem(newItem);
    node->insertChildRows();
    delete takeItem(row(oldItem));
}

bool WFNodeListWidget::moveNode(WFNode *node, WFNodeOperator op)
{
    if (!node || (op != WFNodeOpMoveUp && op != WFNodeOpMoveDown))
        return false;
    WFNode *target = nullptr;
    int newRow = -1;
    if (op == WFNodeOpMoveUp) {
        target = previousSibling(node);
        newRow = rowOf(target);
        if (!target || newRow < 0)
            return false;
    } else {
        target = nextSibling(node);
        if (!target)
            return false;
        const int lastRow = rowOf(lastOfBlock(target));
        if (lastRow < 0)
            return false;
        newRow = lastRow + 1;
    }
    if (rowOf(node) < 0)
        return false;
    recreateRow(node, newRow);
    if (WFNode *parent = node->parentNode())
        parent->moveChild(node, op);
    node->checkNode();
    target->checkNode();
    return true;
}

bool WFNodeListWidget::moveRow(WFNode *node, int newRow)
{
    if (!node || rowOf(node) < 0)
        return false;
    recreateRow(node, newRow);
    return true;
}

void WFNodeListWidget::checkNodes(const QList<WFNode *> &nodes)
{
    qDebug() << "WFNodeListWidget::checkNodes...";
    const QList<WFNode *> list = nodes.isEmpty() ? allNodes() : nodes;
    for (WFNode *node : list)
        if (node)
            node->checkNode();
}

bool WFNodeListWidget::checkNodesFrom(WFNode *node, bool all)
{
    const int from = rowOf(node);
    if (from < 0)
        return false;
    for (int i = from; i < count(); ++i) {
        WFNode *n = nodeAt(i);
        if (n && (all || n->parentNode() == node->parentNode()))
            n->checkNode();
    }
    return true;
}

QList<WFNode *> WFNodeListWidget::predecessors(const QString &nodeUuid) const
{
    QList<WFNode *> out;
    const int to = rowOf(findNode(nodeUuid));
    for (int i = 0; i < to; ++i) {
        WFNode *n = nodeAt(i);
        if (n && n->nodeKind() != 1 && n->nodeKind() != 3)
            out << n;
    }
    return out;
}

QVariantList WFNodeListWidget::inputOptions(const QString &nodeUuid, const QString &typesPipe) const
{
    QVariantList out;
    if (typesPipe.contains(QLatin1String("VX_IMAGE_INFO")))
        out << QVariant::fromValue(ZDFeatureInfo{QString(), QStringLiteral("VX_INPUT_IMAGE"),
                                                 translateText(QStringLiteral("#IDS_CameraImage"))});
    for (WFNode *n : predecessors(nodeUuid))
        out << n->outputOptions(typesPipe);
    return out;
}

QVariantList WFNodeListWidget::roiOptions(const QString &nodeUuid, bool withKitRoi) const
{
    QVariantList out;
    for (WFNode *n : predecessors(nodeUuid)) {
        out << n->roiOptions();
        if (withKitRoi)
            out << n->outputOptions(QStringLiteral("vxKitROI"));
    }
    return out;
}

QMap<QString, int> WFNodeListWidget::methodCounts() const
{
    QMap<QString, int> counts;
    for (int i = 0; i < count(); ++i)
        if (WFNode *n = nodeAt(i))
            ++counts[n->toolNode().method];
    return counts;
}

QList<WFNode *> WFNodeListWidget::nodesByMethod(const QString &method) const
{
    QList<WFNode *> out;
    for (int i = 0; i < count(); ++i)
        if (WFNode *n = nodeAt(i); n && n->toolNode().method == method)
            out << n;
    return out;
}

QList<WFNode *> WFNodeListWidget::allNodes() const
{
    QList<WFNode *> out;
    for (int i = 0; i < count(); ++i)
        if (WFNode *n = nodeAt(i))
            out << n;
    return out;
}

WFNode *WFNodeListWidget::currentNode() const
{
    QListWidgetItem *it = currentItem();
    return it ? qobject_cast<WFNode *>(itemWidget(it)) : nullptr;
}

WFNode *WFNodeListWidget::findNode(const QString &uuid) const
{
    if (uuid.isEmpty())
        return nullptr;
    return m_byUuid.value(uuid);
}

WFNode *WFNodeListWidget::previousSibling(WFNode *node) const
{
    for (int i = rowOf(node) - 1; i >= 0; --i)
        if (WFNode *n = nodeAt(i); n && n->parentNode() == node->parentNode())
            return n;
    return nullptr;
}

WFNode *WFNodeListWidget::nextSibling(WFNode *node) const
{
    const int from = rowOf(node);
    if (from < 0)
        return nullptr;
    for (int i = from + 1; i < count(); ++i)
        if (WFNode *n = nodeAt(i); n && n->parentNode() == node->parentNode())
            return n;
    return nullptr;
}
