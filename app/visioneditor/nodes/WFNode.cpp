/*
 * Shows one workflow tool as a row widget inside a QListWidget, keeps its tool record, its
 * property tree (page, group, param) and the input and output descriptions from the editor's
 * vision toolkit, and writes it all out as XML. Nodes form a tree through m_parent and m_children.
 * Each level of depth widens a left spacer, and insertChildRows and setExpanded keep the flat list
 * rows in step with that tree. setToolNode and setProperties both store the property tree, run
 * onSetPropertyValues and then refresh the row. WFNodeNormal is the plain tool row with icon,
 * name, image-source and position-correction indicators and edit, move and delete buttons.
 * Row-based calls (operations, insertChildRows) do nothing until m_item is set and sits in the
 * list.
 */
#include "visioneditor/nodes/WFNode.h"

#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyText.h"
#include "device/ZDDeviceResource.h"
#include "vision/ZDVisionTools.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/nodes/WFNodeListWidget.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StateSlider.h"
#include "widgets/StyleConstants.h"
#include "widgets/ZDIconHelper.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

// kitInputValues searches kNodeInputsGroup on every page, but the conditions entry is read and
// written only under kNodeSettingPage.
const QString kNodeSettingPage = QStringLiteral("ID_Page_Setting");
const QString kNodeInputsGroup = QStringLiteral("vxKitInputs");
const QString kNodeConditionsId = QStringLiteral("conditions");

namespace {

// Glyph codes passed to ZDIconHelper::setIcon at size 14, one for each state of the expand button.
constexpr int kGlyphExpanded = 0xF0D7;
constexpr int kGlyphCollapsed = 0xF0DA;
// Pixels of left indent per tree level: depth 1 gives 25 px, depth 2 gives 50 px.
constexpr int kIndentStep = 25;

// SkipEmptyParts makes "" or "|" yield an empty list, and each caller then returns no options.
// "VX_IMAGE_INFO|vxBenchMarkRslts" yields two types.
QStringList typesOf(const QString &typesPipe)
{
    return typesPipe.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// onSetPropertyValues reads the first argument back as info.name and the second as info.key.
QVariant feature(const QString &kind, const QString &key, const QVariant &value)
{
    return QVariant::fromValue(ZDFeatureInfo{kind, key, value});
}

// The "Property" element paramsToXml describes, built straight into the document: going through
// its text would parse every node's values once more (and drop values of blanks only).
void appendPropertyElement(QDomElement &element, const ZDPropertyValue &tree)
{
    QDomDocument doc = element.ownerDocument();
    QDomElement root = doc.createElement(QStringLiteral("Property"));
    // Pages, groups and params are written in the order the tree's iterators give them.
    for (auto page = tree.cbegin(); page != tree.cend(); ++page) {
        QDomElement pageElement = doc.createElement(QStringLiteral("Page"));
        for (auto group = page->cbegin(); group != page->cend(); ++group) {
            QDomElement groupElement = doc.createElement(QStringLiteral("Group"));
            for (auto param = group->cbegin(); param != group->cend(); ++param) {
                QDomElement paramElement = doc.createElement(QStringLiteral("Param"));
                paramElement.setAttribute(QStringLiteral("Id"), param.key());
                // The Type attribute is left out when isDefaultParamType accepts the type.
                if (!isDefaultParamType(param->type))
                    paramElement.setAttribute(QStringLiteral("Type"), param->type);
                if (!param->flags.isEmpty())
                    paramElement.setAttribute(QStringLiteral("Flags"), param->flags);
                // A value that cannot become a QString still gets a Param element, with empty
                // text.
                paramElement.appendChild(
                    doc.createTextNode(param->value.canConvert<QString>() ? param->value.toString() : QString()));
                groupElement.appendChild(paramElement);
            }
            // Groups with no params are dropped, and pages left with no groups are dropped too.
            // Ids are set only on elements that are kept.
            if (groupElement.hasChildNodes()) {
                groupElement.setAttribute(QStringLiteral("Id"), group.key());
                pageElement.appendChild(groupElement);
            }
        }
        if (pageElement.hasChildNodes()) {
            pageElement.setAttribute(QStringLiteral("Id"), page.key());
            root.appendChild(pageElement);
        }
    }
    // The Property element is appended even when every page was dropped, so an empty tree writes
    // an empty Property.
    element.appendChild(root);
}

} // namespace

// Rows with these methods get no number in displayText and no operations in WFNodeNormal. A
// top-level row just below a row with the last method here is not offered MoveUp.
const QStringList &fixedToolMethods()
{
    static const QStringList methods{QStringLiteral("vxCamera"), QStringLiteral("vxBenchMarkMap")};
    return methods;
}

// Returns null when there is no editor, no connector, no device resource, or the tools object is
// not a ZDVisionTools. setToolNode then leaves properties, inputs and outputs unchanged.
ZDVisionTools *openEditorToolkit()
{
    SolutionEditFrame *editor = SolutionEditFrame::instance();
    if (!editor || !editor->connector())
        return nullptr;
    QPointer<ZDDeviceResource> resource = editor->deviceResource();
    if (!resource)
        return nullptr;
    return qobject_cast<ZDVisionTools *>(resource->visionTools().data());
}

// ---------------------------------------------------------------------------------------------
// WFNode

WFNode::WFNode(QListWidget *list) : QWidget(list), m_list(list)
{
    // The paintEvent badge geometry assumes this 80 px height.
    setFixedHeight(80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Layout is spacer, then m_frame holding m_content. insertChild and removeChild resize the
    // spacer, and createExpandButton inserts into m_frame's layout ahead of m_content.
    m_indentSpacer = new QSpacerItem(0, 10, QSizePolicy::Fixed, QSizePolicy::Expanding);
    outer->addSpacerItem(m_indentSpacer);
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("widgetFrame"));
    m_frame->setStyleSheet(QStringLiteral(".QWidget{background:transparent;}"));
    auto *frameLayout = new QHBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    m_content = new QWidget(m_frame);
    m_content->setObjectName(QStringLiteral("widgetContent"));
    m_content->setStyleSheet(QStringLiteral(".QWidget{background:transparent;}"));
    frameLayout->addWidget(m_content);
}

WFNode::~WFNode()
{
    qDebug() << "WFNode::~WFNode()..." << objectName();
}

void WFNode::setToolNode(const ZDToolNode &tool)
{
    // An empty uuid is replaced by an 8-character random string. The uuid becomes the objectName
    // and the prefix of the "uuid#id" option ids.
    m_toolNode = tool;
    if (m_toolNode.uuid.isEmpty())
        m_toolNode.uuid = getRandString(8);
    setObjectName(m_toolNode.uuid);
    if (ZDVisionTools *tools = openEditorToolkit()) {
        QString method;
        ZDPropertyValue values;
        // When loading fails, the previous m_properties stay and the hook is skipped. refresh
        // still runs below.
        if (tools->loadToolProperty(m_toolNode.method, method, values)) {
            m_properties = values;
            onSetPropertyValues();
        }
        // params.first holds the node's inputs and params.second its outputs, for the tool's
        // method and type.
        const auto params = tools->nodeFunctionParams(m_toolNode.method, m_toolNode.type);
        m_inputs = params.first;
        m_outputs = params.second;
    }
    refresh();
}

void WFNode::setProperties(const ZDPropertyValue &values)
{
    // Replaces the whole tree, then runs the hook so indicators are rebuilt before refresh.
    m_properties = values;
    onSetPropertyValues();
    refresh();
}

QString WFNode::displayText(bool withNumber) const
{
    // displayName "Blob" with displayNo 3 gives "Blob 3". A vxCamera row gives just its name.
    if (withNumber && !fixedToolMethods().contains(m_toolNode.method))
        return QStringLiteral("%1 %2").arg(m_toolNode.displayName).arg(m_toolNode.displayNo);
    return m_toolNode.displayName;
}

// Collects every param in kNodeInputsGroup, on any page, whose type is one of the listed types.
// The value is its string form or an invalid QVariant.
QVariantList WFNode::kitInputValues(const QString &typesPipe) const
{
    QVariantList out;
    const QStringList types = typesOf(typesPipe);
    if (types.isEmpty())
        return out;
    for (const ZDParamGroups &groups : m_properties) {
        const auto group = groups.constFind(kNodeInputsGroup);
        if (group == groups.constEnd())
            continue;
        for (auto p = group->constBegin(); p != group->constEnd(); ++p) {
            if (!types.contains(p->type))
                continue;
            const QVariant value = p->value.canConvert<QString>() ? QVariant(p->value.toString()) : QVariant();
            out << feature(p->type, p.key(), value);
        }
    }
    return out;
}

// Output maps whose "type" is missing read as "", which never matches because typesOf drops empty
// parts.
QVariantList WFNode::outputOptions(const QString &typesPipe) const
{
    QVariantList out;
    const QStringList types = typesOf(typesPipe);
    if (types.isEmpty())
        return out;
    const QString text = displayText(true);
    for (const auto &output : m_outputs) {
        const QString type = output.value(QStringLiteral("type"));
        if (!types.contains(type))
            continue;
        // For uuid "a1b2c3d4", output id "center", name "Center" and display "Blob 3", this gives
        // id "a1b2c3d4#center" and text "Blob 3.Center".
        out << feature(type, QStringLiteral("%1#%2").arg(uuid(), output.value(QStringLiteral("id"))),
                       QStringLiteral("%1.%2").arg(text, output.value(QStringLiteral("name"))));
    }
    return out;
}

QVariantList WFNode::roiOptions() const
{
    QVariantList out;
    // ROI options exist only for nodes whose nodeKind() is 0.
    if (nodeKind() != 0)
        return out;
    VisionEditFrame *frame = VisionEditFrame::instance();
    VisionImageWidget *view = frame ? frame->imageWidget() : nullptr;
    QMap<QString, QString> ids;
    if (!view || !view->nodeROIIds(uuid(), ids))
        return out;
    const QString text = displayText(true);
    // Only the keys of the map from the image view are used: id "uuid#key" and text "display#key",
    // with an empty kind.
    for (auto it = ids.constBegin(); it != ids.constEnd(); ++it)
        out << feature(QString(), QStringLiteral("%1#%2").arg(uuid(), it.key()),
                       QStringLiteral("%1#%2").arg(text, it.key()));
    return out;
}

bool WFNode::findProperty(const QString &paramId, ZDParamValue &value, const QString &groupId,
                          const QString &pageId) const
{
    // Looks the param up in this node's own tree through findParam, with the group and page ids as
    // passed.
    return findParam(m_properties, paramId, value, groupId, pageId);
}

bool WFNode::insertChild(WFNode *child, WFNode *after)
{
    if (!child)
        return false;
    // m_parent is set first so the loop below counts this node as well. A child of a top-level
    // node gets depth 1 and 25 px of indent.
    child->m_parent = this;
    int depth = 0;
    for (WFNode *p = child->m_parent; p; p = p->m_parent)
        ++depth;
    child->m_indentSpacer->changeSize(depth * kIndentStep, 10, QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Invalidating the layout makes the new spacer width take effect.
    child->layout()->invalidate();
    // A new child's row is hidden when this node is collapsed.
    if (child->m_item)
        child->m_item->setHidden(!m_expanded);
    // When `after` is null or not a child, the child is appended. Only the tree order changes
    // here; list rows move in insertChildRows.
    const int at = after ? m_children.indexOf(after) : -1;
    if (at >= 0)
        m_children.insert(at + 1, child);
    else
        m_children.append(child);
    return true;
}

bool WFNode::removeChild(WFNode *child)
{
    // Fails for null or for a node that is not a child. The child's list row and its hidden state
    // are left as they are.
    if (!child || !m_children.removeOne(child))
        return false;
    child->m_parent = nullptr;
    child->m_indentSpacer->changeSize(0, 10, QSizePolicy::Fixed, QSizePolicy::Expanding);
    child->layout()->invalidate();
    return true;
}

bool WFNode::moveChild(WFNode *child, WFNodeOperator op)
{
    if (op != WFNodeOpMoveUp && op != WFNodeOpMoveDown)
        return false;
    const int from = m_children.indexOf(child);
    if (from < 0)
        return false;
    // qBound turns edge moves into no-ops that still return true. With [A,B,C], MoveUp on A gives
    // from 0 and to qBound(0,-1,2)=0. Only the tree order changes.
    const int to = qBound(0, from + (op == WFNodeOpMoveUp ? -1 : 1), m_children.size() - 1);
    m_children.move(from, to);
    return true;
}

// With recursive set, descends through last children to the deepest one, which is the row just
// above this node's next sibling in the flat list.
WFNode *WFNode::lastChild(bool recursive) const
{
    if (m_children.isEmpty())
        return nullptr;
    WFNode *last = m_children.last();
    if (recursive) {
        if (WFNode *deeper = last->lastChild(true))
            return deeper;
    }
    return last;
}

bool WFNode::insertChildRows()
{
    // Needs the list to be a WFNodeListWidget and this node's item to exist. A node with no
    // children returns false.
    auto *list = qobject_cast<WFNodeListWidget *>(listWidget());
    if (!list || !m_item || m_children.isEmpty())
        return false;
    // Each child's target row is computed fresh from the row it follows, because moveRow shifts
    // rows. With this node at row 2 and children A (holding A1) and B, A goes to row 3 and B goes
    // right after A1. Only direct children are moved here.
    for (WFNode *child : qAsConst(m_children)) {
        WFNode *before = child == m_children.first() ? this : nullptr;
        if (!before) {
            WFNode *prev = m_children.at(m_children.indexOf(child) - 1);
            before = prev->lastChild(true) ? prev->lastChild(true) : prev;
        }
        const int row = list->row(before->m_item) + 1;
        list->moveRow(child, row);
    }
    return true;
}

void WFNode::setExpanded(bool expanded)
{
    m_expanded = expanded;
    if (m_expandButton) {
        // The blocker stops the toggled connection from createExpandButton from calling
        // setExpanded again.
        const QSignalBlocker block(m_expandButton);
        m_expandButton->setChecked(expanded);
        ZDIconHelper::setIcon(m_expandButton, expanded ? kGlyphExpanded : kGlyphCollapsed, 14);
    }
    // Recurses through all descendants. Collapsing hides the whole subtree, and expanding shows it
    // and marks every nested node expanded.
    for (WFNode *child : qAsConst(m_children)) {
        if (child->m_item)
            child->m_item->setHidden(!expanded);
        child->setExpanded(expanded);
    }
}

void WFNode::createExpandButton()
{
    auto *frameLayout = qobject_cast<QHBoxLayout *>(m_frame->layout());
    // Does nothing when a button already exists or the frame layout is not a QHBoxLayout.
    if (!frameLayout || m_expandButton)
        return;
    m_expandButton = new QToolButton(m_frame);
    m_expandButton->setObjectName(QStringLiteral("btnExpand"));
    m_expandButton->setCheckable(true);
    m_expandButton->setChecked(true);
    m_expandButton->setFixedSize(32, 32);
    m_expandButton->setStyleSheet(QStringLiteral("border:none; background:#edf0f6; color:#0c3484;"));
    ZDIconHelper::setIcon(m_expandButton, kGlyphExpanded, 14);
    // Spacing at index 0 and the button at index 1 place both before m_content. The button starts
    // checked, matching the expanded glyph.
    frameLayout->insertSpacing(0, 10);
    frameLayout->insertWidget(1, m_expandButton);
    connect(m_expandButton, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
}

void WFNode::resetResult()
{
    // -1 means no badge. The refresh is skipped when nothing changes.
    if (m_result == -1)
        return;
    m_result = -1;
    refresh();
}

void WFNode::setResultState(int result)
{
    // Only repaints: 1 draws a green OK badge, 0 a red NG badge, and any other value draws none.
    m_result = result;
    update();
}

int WFNode::operations() const
{
    auto *list = qobject_cast<WFNodeListWidget *>(listWidget());
    // Returns 0 while the node has no item or its item is not in the list.
    if (!list || !m_item || list->row(m_item) < 0)
        return 0;
    int ops = 0;
    if (m_parent) {
        const QList<WFNode *> &siblings = m_parent->m_children;
        // A nested node moves only among its parent's children, and an only child gets no moves.
        if (siblings.size() <= 1)
            return 0;
        if (siblings.first() != this)
            ops |= WFNodeOpMoveUp;
        if (siblings.last() != this)
            ops |= WFNodeOpMoveDown;
        return ops;
    }
    // Top-level neighbours come from the list. const_cast is needed because those calls take a
    // non-const node.
    WFNode *previous = list->previousSibling(const_cast<WFNode *>(this));
    if (previous && previous->toolNode().method != fixedToolMethods().last())
        ops |= WFNodeOpMoveUp;
    if (list->nextSibling(const_cast<WFNode *>(this)))
        ops |= WFNodeOpMoveDown;
    return ops;
}

bool WFNode::checkNode()
{
    // Visits every descendant, ignores their results and always returns true.
    for (WFNode *child : qAsConst(m_children))
        child->checkNode();
    return true;
}

// Default does nothing.
void WFNode::reservedHook(const QVariant &, const QVariant &)
{
}

QVariant WFNode::reservedValue() const
{
    // Default gives an invalid QVariant.
    return QVariant();
}

// Default does nothing. WFNodeNormal defines its own version that rebuilds its indicators.
void WFNode::onSetPropertyValues()
{
}

QDomElement WFNode::createNodeElement(QDomDocument &doc, int &index, const QString &tagName)
{
    QDomElement element = doc.createElement(tagName);
    // Pre-increment on the counter shared across the whole walk numbers nodes in document order,
    // starting at 1.
    element.setAttribute(QStringLiteral("Index"), QString::number(++index));
    element.setAttribute(QStringLiteral("Method"), m_toolNode.method);
    element.setAttribute(QStringLiteral("DisplayName"), m_toolNode.displayName);
    // DisplayNo is written only when non-negative, and Uuid and Type only when non-empty.
    if (m_toolNode.displayNo >= 0)
        element.setAttribute(QStringLiteral("DisplayNo"), QString::number(m_toolNode.displayNo));
    if (!m_toolNode.uuid.isEmpty())
        element.setAttribute(QStringLiteral("Uuid"), m_toolNode.uuid);
    if (!m_toolNode.type.isEmpty())
        element.setAttribute(QStringLiteral("Type"), m_toolNode.type);
    return element;
}

QDomElement WFNode::createNodesElement(QDomDocument &doc, int &index, const QString &tagName,
                                       const ZDNodeData &stopAt, bool &stopped)
{
    QDomElement element = doc.createElement(tagName);
    // A container element carrying this node's uuid, with its children's elements beneath it.
    element.setAttribute(QStringLiteral("Uuid"), m_toolNode.uuid);
    appendChildElements(doc, element, index, stopAt, stopped);
    return element;
}

void WFNode::appendChildElements(QDomDocument &doc, QDomElement &element, int &index, const ZDNodeData &stopAt,
                                 bool &stopped)
{
    for (WFNode *child : qAsConst(m_children)) {
        // stopped is shared by reference through the whole recursion, so once any descendant
        // matches, every enclosing loop breaks as well.
        const QDomElement childElement = child->toXml(doc, index, stopAt, stopped);
        // Child elements with no content are dropped. A WFNodeNormal element always holds a
        // Property element, so it is kept, and it is kept even when it set stopped.
        if (childElement.hasChildNodes())
            element.appendChild(childElement);
        if (stopped)
            break;
    }
}

void WFNode::enterEvent(QEvent *event)
{
    // Schedules a repaint when the pointer enters.
    update();
    QWidget::enterEvent(event);
}

void WFNode::leaveEvent(QEvent *event)
{
    // Schedules a repaint when the pointer leaves.
    update();
    QWidget::leaveEvent(event);
}

void WFNode::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Only results 0 and 1 draw a badge.
    if (m_result != 0 && m_result != 1)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRect r = rect();
    // The badge is 45 px wide, starting 125 px left of the right edge, with 25 px above and below.
    // At 80 px height it is 30 px tall at y 25.
    const QRect badge(r.right() - 125, r.top() + 25, 45, r.height() - 50);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_result == 1 ? QColor(30, 200, 40) : QColor(234, 0, 0));
    painter.drawRoundedRect(badge, 1, 1);
    QFont font = painter.font();
    font.setBold(true);
    font.setWeight(75);
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter | Qt::TextWordWrap,
                     m_result == 1 ? QStringLiteral("OK") : QStringLiteral("NG"));
}

QListWidget *WFNode::listWidget() const
{
    return m_list;
}

QToolButton *WFNode::rowButton(const QString &toolTipKey, const QString &normal, const QString &hover,
                               const QString &disabled)
{
    // A 24x24 button parented to m_content. The tooltip is the translated key, and the disabled
    // image is optional.
    auto *button = new QToolButton(m_content);
    button->setFixedSize(24, 24);
    setButtonImages(button, IconStateButtonStyle, normal, hover, translateText(toolTipKey), disabled);
    return button;
}

void WFNode::createMoveButtons()
{
    // Both move buttons start hidden and must exist before the content layout adds them.
    m_moveUpButton = rowButton(QStringLiteral("#IDS_MoveUp"),
        QStringLiteral(":/res/images/wf_moveup.svg"),
        QStringLiteral(":/res/images/wf_moveup_hover.svg"),
        QStringLiteral(":/res/images/wf_moveup_disable.svg"));
    m_moveUpButton->setObjectName(QStringLiteral("btnMoveUp"));
    m_moveUpButton->hide();
    m_moveDownButton = rowButton(QStringLiteral("#IDS_MoveDown"),
        QStringLiteral(":/res/images/wf_movedown.svg"),
        QStringLiteral(":/res/images/wf_movedown_hover.svg"),
        QStringLiteral(":/res/images/wf_movedown_disable.svg"));
    m_moveDownButton->setObjectName(QStringLiteral("btnMoveDown"));
    m_moveDownButton->hide();
}

void WFNode::buildContainerContent(QLabel *title)
{
    // Called first so the expand button sits left of m_content. m_content must have no layout yet,
    // which is why WFNodeNormal, whose constructor sets one, does not use this.
    createExpandButton();
    auto *layout = new QHBoxLayout(m_content);
    layout->setContentsMargins(9, 6, 9, 9);
    layout->setSpacing(9);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    title->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; padding-left:3px;"));
    texts->addWidget(title);
    layout->addLayout(texts, 1);
    createMoveButtons();
    QToolButton *addButton = rowButton(QStringLiteral("#IDS_AddTool"),
        QStringLiteral(":/res/images/wf_add.svg"),
        QStringLiteral(":/res/images/wf_add_hover.svg"));
    addButton->setObjectName(QStringLiteral("btnAdd"));
    QToolButton *editButton = rowButton(QStringLiteral("#IDS_Edit"),
        QStringLiteral(":/res/images/wf_edit.svg"),
        QStringLiteral(":/res/images/wf_edit_hover.svg"));
    editButton->setObjectName(QStringLiteral("btnEdit"));
    QToolButton *deleteButton = rowButton(QStringLiteral("#IDS_DeleteTool"),
        QStringLiteral(":/res/images/wf_delete.svg"),
        QStringLiteral(":/res/images/wf_delete_hover.svg"));
    deleteButton->setObjectName(QStringLiteral("btnDelete"));
    // Button order from left to right: move up, move down, add, edit, delete.
    for (QToolButton *b : {m_moveUpButton, m_moveDownButton, addButton, editButton, deleteButton})
        layout->addWidget(b);
    connect(m_moveUpButton, &QToolButton::clicked, this, [this] { emit move(uuid(), WFNodeOpMoveUp); });
    connect(m_moveDownButton, &QToolButton::clicked, this, [this] { emit move(uuid(), WFNodeOpMoveDown); });
    // add carries an empty QVariant as its second argument.
    connect(addButton, &QToolButton::clicked, this, [this] { emit add(uuid(), QVariant()); });
    // edit emits the current tool record and property tree.
    connect(editButton, &QToolButton::clicked, this, [this] { emit edit(m_toolNode, m_properties); });
    connect(deleteButton, &QToolButton::clicked, this, [this] { emit remove(uuid()); });
}

void WFNode::storeConditionsJson(const QString &text)
{
    ZDParamValue value;
    value.value = text;
    value.type = QStringLiteral("JSON");
    // The page and group are reached with operator[] on the property tree.
    ZDParamMap &group = m_properties[kNodeSettingPage][kNodeInputsGroup];
    // Removing first means an existing conditions entry is always replaced rather than duplicated.
    group.remove(kNodeConditionsId);
    group.insert(kNodeConditionsId, value);
}

bool WFNode::conditionsJson(QString &text) const
{
    ZDParamValue value;
    // Fails when the entry is missing or not typed "JSON". text is left untouched on failure.
    if (!findParam(m_properties, kNodeConditionsId, value, kNodeInputsGroup, kNodeSettingPage)
        || value.type != QLatin1String("JSON"))
        return false;
    text = value.value.toString();
    return true;
}

void WFNode::appendOwnProperties(QDomElement &element) const
{
    // Writes the whole current property tree, not stopAt's values.
    appendPropertyElement(element, m_properties);
}

// ---------------------------------------------------------------------------------------------
// WFNodeNormal

WFNodeNormal::WFNodeNormal(QListWidget *list) : WFNode(list)
{
    // Row layout: 40x40 icon, then name above the indicators, then the buttons.
    auto *layout = new QHBoxLayout(m_content);
    layout->setContentsMargins(9, 6, 9, 9);
    layout->setSpacing(9);
    m_iconLabel = new QLabel(m_content);
    m_iconLabel->setObjectName(QStringLiteral("labIcon"));
    m_iconLabel->setFixedSize(40, 40);
    layout->addWidget(m_iconLabel);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 6, 0, 6);
    texts->setSpacing(6);
    // "-" is a placeholder until refresh sets the display text.
    m_nameLabel = new QLabel(QStringLiteral("-"), m_content);
    m_nameLabel->setObjectName(QStringLiteral("labName"));
    m_nameLabel->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; padding-left:3px;"));
    texts->addWidget(m_nameLabel);
    m_indicators = new QWidget(m_content);
    m_indicators->setObjectName(QStringLiteral("widgetIndicators"));
    auto *indicatorLayout = new QHBoxLayout(m_indicators);
    indicatorLayout->setContentsMargins(3, 0, 0, 0);
    indicatorLayout->setSpacing(6);
    indicatorLayout->setAlignment(Qt::AlignLeft);
    // StateButton shows one of the two icons by the state onSetPropertyValues sets.
    m_imageSource = new StateButton(m_indicators);
    m_imageSource->setObjectName(QStringLiteral("btnImageSource"));
    m_imageSource->setFixedHeight(18);
    m_imageSource->setStateIcons(QStringLiteral(":/res/images/inputimg_error.svg"),
                                 QStringLiteral(":/res/images/inputimg_correct.svg"));
    m_imageSource->setToolTip(translateText(QStringLiteral("#IDS_ImageSource")));
    m_posCorrect = new StateButton(m_indicators);
    m_posCorrect->setObjectName(QStringLiteral("btnPosCorrect"));
    m_posCorrect->setFixedHeight(18);
    m_posCorrect->setStateIcons(QStringLiteral(":/res/images/input_disable.svg"),
                                QStringLiteral(":/res/images/input_correct.svg"));
    m_posCorrect->setToolTip(translateText(QStringLiteral("#IDS_PosCorrect")));
    m_posCorrect->setText(translateText(QStringLiteral("#IDS_PosCorrect")));
    for (StateButton *b : {m_imageSource, m_posCorrect}) {
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->hide();
        indicatorLayout->addWidget(b);
    }
    // Each indicator, and the row holding them, stays hidden until onSetPropertyValues finds a
    // matching input.
    m_indicators->hide();
    texts->addWidget(m_indicators);
    layout->addLayout(texts, 1);

    createMoveButtons();
    QToolButton *editButton = rowButton(QStringLiteral("#IDS_Edit"),
        QStringLiteral(":/res/images/wf_edit.svg"),
        QStringLiteral(":/res/images/wf_edit_hover.svg"),
        QStringLiteral(":/res/images/wf_edit_disable.svg"));
    editButton->setObjectName(QStringLiteral("btnEdit"));
    m_deleteButton = rowButton(QStringLiteral("#IDS_DeleteTool"),
        QStringLiteral(":/res/images/wf_delete.svg"),
        QStringLiteral(":/res/images/wf_delete_hover.svg"),
        QStringLiteral(":/res/images/wf_delete_disable.svg"));
    m_deleteButton->setObjectName(QStringLiteral("btnDelete"));
    // There is no add button here. Delete stays hidden until refresh finds WFNodeOpDelete.
    m_deleteButton->hide();
    for (QToolButton *b : {m_moveUpButton, m_moveDownButton, editButton, m_deleteButton})
        layout->addWidget(b);
    connect(m_moveUpButton, &QToolButton::clicked, this, [this] { emit move(uuid(), WFNodeOpMoveUp); });
    connect(m_moveDownButton, &QToolButton::clicked, this, [this] { emit move(uuid(), WFNodeOpMoveDown); });
    connect(editButton, &QToolButton::clicked, this, [this] { emit edit(m_toolNode, m_properties); });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { emit remove(uuid()); });
}

void WFNodeNormal::refresh()
{
    m_nameLabel->setText(displayText(true));
    setLabelImage(m_iconLabel, QStringLiteral(":/res/images/nodelist_icon_default.svg"));
    // Only ever shows the button. Fixed rows get 0 from operations, so vxCamera and vxBenchMarkMap
    // rows never show delete.
    if (operations() & WFNodeOpDelete)
        m_deleteButton->setVisible(true);
    update();
}

QDomElement WFNodeNormal::toXml(QDomDocument &doc, int &index, const ZDNodeData &stopAt, bool &stopped)
{
    QDomElement element = createNodeElement(doc, index, QStringLiteral("Node"));
    // An empty stopAt uuid never matches. A match makes every enclosing appendChildElements loop
    // stop after this node.
    stopped = !stopAt.uuid.isEmpty() && stopAt.uuid == uuid();
    // On a match with non-empty stopAt.properties, those values are written in place of this
    // node's own.
    appendPropertyElement(element, stopped && !stopAt.properties.isEmpty() ? stopAt.properties : m_properties);
    return element;
}

int WFNodeNormal::operations() const
{
    // Fixed rows get no move, delete or tool operations. All other rows add WFNodeOpDelete and
    // WFNodeOpTool to the base move flags.
    if (fixedToolMethods().contains(m_toolNode.method))
        return 0;
    return WFNode::operations() | WFNodeOpDelete | WFNodeOpTool;
}

void WFNodeNormal::onSetPropertyValues()
{
    const QString text = displayText(true);
    qDebug() << "WFNodeNormal::onSetPropertyValues()..." << text;
    int sourceState = -1;
    QStringList sources;
    int posState = -1;
    // Only inputs of these two types feed the indicators.
    const QVariantList values = kitInputValues(QStringLiteral("VX_IMAGE_INFO|vxBenchMarkRslts"));
    for (const QVariant &v : values) {
        const ZDFeatureInfo info = v.value<ZDFeatureInfo>();
        qDebug() << "WFNodeNormal::onSetPropertyValues()..." << text << info.key << info.name << info.value;
        if (info.name == QLatin1String("VX_IMAGE_INFO")) {
            sourceState = 0;
            if (info.value.canConvert<QString>()) {
                // The source name is the second ':'-separated part. "cam:Image1" gives "Image1"
                // and state 1, while a value with no ':' leaves that input at state 0.
                const QStringList parts = info.value.toString().split(QLatin1Char(':'), Qt::SkipEmptyParts);
                if (parts.size() > 1) {
                    sources << parts.at(1);
                    sourceState = 1;
                }
            }
        } else if (info.key == QLatin1String("pos_correct")) {
            posState = 0;
            if (info.value.canConvert<QString>())
                posState = info.value.toString() == QLatin1String("1") ? 1 : 0;
        }
    }
    // Configured shows state 1 and unconfigured shows state 2. The same number is stored in the
    // "nodeState" property.
    const int shownSource = sourceState == 1 ? 1 : 2;
    m_imageSource->setState(shownSource);
    m_imageSource->setProperty("nodeState", shownSource);
    // Several sources are joined with '/', e.g. "Image1/Image2". With none, the translated
    // not-configured text is shown.
    m_imageSource->setText(sources.isEmpty() ? translateText(QStringLiteral("#IDS_NotConfigured"))
                                             : sources.join(QLatin1Char('/')));
    m_imageSource->setVisible(sourceState != -1);
    const int shownPos = posState == 1 ? 1 : 0;
    m_posCorrect->setState(shownPos);
    m_posCorrect->setProperty("nodeState", shownPos);
    m_posCorrect->setVisible(posState != -1);
    // The indicator row shows when either an image input or a pos_correct input exists.
    m_indicators->setVisible(sourceState != -1 || posState != -1);
}
