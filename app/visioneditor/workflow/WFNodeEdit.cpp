/*
 * The node page of the workflow editor: a list of workflow nodes (tools, conditions, branches,
 * loops) that it reads from and writes to a "Nodes" element, plus the page's test buttons and each
 * node's editor. User edits arrive as the list widget's signals (add, remove, move, editNode,
 * listChanged). Each completed edit emits nodeChanged and calls markChanged, which clears node
 * results and raises pageValueChanged for the owning frame. Tests go through the owning
 * WFEditFrame's doTest; that call waits in a local event loop, so each caller checks a guarded
 * pointer to itself before touching its widgets again. The property panel is placed into the
 * frame's popup stack, after its input and region choices are filled from the list.
 */
#include "WFNodeEdit.h"

#include "WFEditFrame.h"
#include "WorkflowTestButtons.h"

#include "ZDXml.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyText.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDDeviceResource.h"
#include "vision/ZDVisionTools.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/nodes/AddWFNodeDlg.h"
#include "visioneditor/nodes/ConditionEditDlg.h"
#include "visioneditor/nodes/WFNodeBranch.h"
#include "visioneditor/nodes/WFNodeCondition.h"
#include "visioneditor/nodes/WFNodeListWidget.h"
#include "visioneditor/nodes/WFNodeLoop.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QDomDocument>
#include <QHash>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The vision frame's shared image view, or null when no vision frame instance exists.
VisionImageWidget *nodeEditImageWidget()
{
    VisionEditFrame *vision = VisionEditFrame::instance();
    return vision ? vision->imageWidget() : nullptr;
}

// Null when the resource is gone or its vision tools object is not a ZDVisionTools.
ZDVisionTools *nodeEditTools(QPointer<ZDDeviceResource> resource)
{
    return resource ? qobject_cast<ZDVisionTools *>(resource->visionTools().data()) : nullptr;
}

// The solution editor's device resource; an empty pointer when there is no solution editor.
QPointer<ZDDeviceResource> nodeEditResource()
{
    SolutionEditFrame *s = SolutionEditFrame::instance();
    return s ? s->deviceResource() : QPointer<ZDDeviceResource>();
}

// Only the ZDToolNode part of the result is assigned from `tool`; its properties are then replaced
// by `values`, so an empty ZDPropertyValue gives node data with empty properties.
ZDNodeData nodeEditData(const ZDToolNode &tool, const ZDPropertyValue &values)
{
    ZDNodeData data;
    static_cast<ZDToolNode &>(data) = tool;
    data.properties = values;
    return data;
}

} // namespace

// Builds a tool row fixed at 40 px (add button, expanding spacer, clear button) above the node
// list, then a 32 px row that initUi fills with the test buttons.
void WFNodeEditUi::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("WFNodeEdit"));
    page->resize(529, 651);
    auto *verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widgetEdit = new QWidget(page);
    widgetEdit->setObjectName(QStringLiteral("widgetEdit"));
    verticalLayout->addWidget(widgetEdit);
    auto *verticalLayout_2 = new QVBoxLayout(widgetEdit);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    widgetTools = new QWidget(widgetEdit);
    widgetTools->setObjectName(QStringLiteral("widgetTools"));
    widgetTools->setMinimumHeight(40);
    widgetTools->setMaximumHeight(40);
    auto *horizontalLayout_5 = new QHBoxLayout(widgetTools);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setContentsMargins(3, 3, 0, 3);
    btnAdd = new PushButtonEx(widgetTools);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setMinimumWidth(100);
    btnAdd->setSizePolicy(QSizePolicy::Minimum, btnAdd->sizePolicy().verticalPolicy());
    btnAdd->setToolTipDuration(3000);
    horizontalLayout_5->addWidget(btnAdd);
    horizontalLayout_5->addItem(new QSpacerItem(267, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnClear = new QPushButton(widgetTools);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setSizePolicy(QSizePolicy::Minimum, btnClear->sizePolicy().verticalPolicy());
    horizontalLayout_5->addWidget(btnClear);
    verticalLayout_2->addWidget(widgetTools);
    listNodes = new WFNodeListWidget(widgetEdit);
    listNodes->setObjectName(QStringLiteral("listNodes"));
    verticalLayout_2->addWidget(listNodes);
    widgetBtns = new QWidget(page);
    widgetBtns->setObjectName(QStringLiteral("widgetBtns"));
    widgetBtns->setMinimumHeight(32);
    widgetBtns->setMaximumHeight(32);
    verticalLayout->addWidget(widgetBtns);
}

WFNodeEdit::WFNodeEdit(QWidget *parent)
    : EditNavPage(parent)
    , m_ui(new WFNodeEditUi)
{
    // The node data and operation types are registered before anything on this page can carry them
    // in a QVariant or a signal.
    registerNodeDataType();
    registerSOLOperationType();
    m_ui->setupUi(this);
    // Wires on_btnAdd_clicked and on_btnClear_clicked to the buttons by object name, so it must
    // follow setupUi.
    QMetaObject::connectSlotsByName(this);
    initUi();
}

WFNodeEdit::~WFNodeEdit()
{
    // Only the pointer struct is freed; the widgets it points to are children of the page.
    delete m_ui;
    m_ui = nullptr;
}

void WFNodeEdit::initUi()
{
    WFNodeEditUi &ui = *m_ui;
    initToolButton(ui.btnAdd, GrayOutlineButtonStyle, translateText(QStringLiteral("#IDS_AddTool")),
                   QStringLiteral(":/res/images/add.svg"), QStringLiteral(":/res/images/add_hover.svg"));
    ui.btnAdd->setToolTip(translateText(QStringLiteral("#IDS_AddToolAfter_Tips")));
    setButtonImages(ui.btnClear, IconStateButtonStyle, QStringLiteral(":/res/images/clear.svg"),
                    QStringLiteral(":/res/images/clear_hover.svg"), translateText(QStringLiteral("#IDS_ClearTools")),
                    QStringLiteral(":/res/images/clear_disable.svg"));
    ui.listNodes->setContentsMargins(0, 0, 0, 0);
    ui.listNodes->setSpacing(4);
    ui.listNodes->setStyleSheet(QStringLiteral(
        "QListWidget{border:none; background:transparent; color:#000000; padding:0px;}QListWidget::Item{"
        "background:#ffffff; border:1px solid #d5d5d5; border-radius:8px;}QListWidget::Item:hover{border:2px "
        "solid #497EE9;}QListWidget::Item:selected{border:2px solid #497EE9;}"));
    // Every list change made by the user reaches the page through these signals; loadXml and
    // OnNodeRemove block them while they remove rows themselves.
    connect(ui.listNodes, &QListWidget::itemSelectionChanged, this, &WFNodeEdit::OnNodeItemSelectChanged);
    connect(ui.listNodes, &WFNodeListWidget::add, this, &WFNodeEdit::onNodeAdd);
    connect(ui.listNodes, &WFNodeListWidget::remove, this, &WFNodeEdit::OnNodeRemove);
    connect(ui.listNodes, &WFNodeListWidget::move, this, &WFNodeEdit::OnNodeMove);
    connect(ui.listNodes, &WFNodeListWidget::editNode, this, &WFNodeEdit::openNodeEditor);
    connect(ui.listNodes, &WFNodeListWidget::listChanged, this, &WFNodeEdit::onListChanged);

    ui.widgetBtns->setStyleSheet(PrimaryButtonStyle);
    auto *row = new QHBoxLayout(ui.widgetBtns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->setAlignment(Qt::AlignRight);
    // One test button each for a single run and a continuous run, placed into the right-aligned
    // row.
    setButtons({QStringLiteral("ID_TEST_ONCE"), QStringLiteral("ID_TEST")});
}

WFNodeListWidget *WFNodeEdit::nodeList() const
{
    return m_ui->listNodes;
}

WFEditFrame *WFNodeEdit::editFrame() const
{
    return qobject_cast<WFEditFrame *>(owner());
}

void WFNodeEdit::setButtons(const QStringList &ids)
{
    buildWorkflowTestButtons(this, m_ui->widgetBtns, ids);
}

bool WFNodeEdit::canLeave()
{
    // OnBtnTestClicked disables the edit area while a continuous test runs, so the page cannot be
    // left until that test is stopped.
    return m_ui->widgetEdit->isEnabled();
}

void WFNodeEdit::markChanged()
{
    // Any change makes each node's last test result stale, so all results are cleared before the
    // flag is set.
    for (WFNode *node : m_ui->listNodes->allNodes())
        node->resetResult();
    m_changed = true;
    emit pageValueChanged();
}

bool WFNodeEdit::loadXml(const QString &xml, const QVariant &param)
{
    Q_UNUSED(param)
    WFNodeListWidget *list = m_ui->listNodes;
    {
        // Dropping the old rows is no user's removal: nothing reacts to it.
        const QSignalBlocker blocker(list);
        // Only top-level rows with a list item are removed, because removing a row also removes
        // its subtree.
        for (WFNode *node : list->allNodes())
            if (node && !node->parentNode() && node->item())
                list->removeNode(node);
    }
    QDomDocument doc;
    if (ZDXml::setContent(doc, xml)) {
        const QDomElement root = doc.documentElement();
        // A wrong root tag returns false with the list already emptied.
        if (root.tagName() != QLatin1String("Nodes"))
            return false;
        // A "Nodes" root without children, like text that does not parse, falls through to the
        // default list below.
        if (root.hasChildNodes()) {
            const bool loaded = list->loadNodes(doc);
            if (loaded)
                updateTemplateImage();
            return loaded;
        }
    }
    // A new workflow starts with a camera node (number 0) and a benchmark map node (number 1), and
    // it counts as changed, so it is unsaved until written.
    ZDToolNode camera;
    camera.method = QStringLiteral("vxCamera");
    camera.displayName = translateText(QStringLiteral("#IDS_Tool_CameraSettings"));
    camera.displayNo = 0;
    list->addNode(camera, QString(), false);
    ZDToolNode benchmark;
    benchmark.method = QStringLiteral("vxBenchMarkMap");
    benchmark.displayName = translateText(QStringLiteral("#IDS_BenchMarkMap"));
    benchmark.displayNo = 1;
    list->addNode(benchmark, QString(), false);
    markChanged();
    return true;
}

bool WFNodeEdit::saveXml(QString &xml, const QVariant &stopAt)
{
    ZDNodeData node;
    // `stopAt` may hold ZDNodeData itself or something convertible to it; any other value leaves
    // default node data.
    if (stopAt.canConvert<ZDNodeData>() && stopAt.userType() == qMetaTypeId<ZDNodeData>()) {
        node = stopAt.value<ZDNodeData>();
    } else {
        QVariant v = stopAt;
        if (v.convert(qMetaTypeId<ZDNodeData>()))
            node = v.value<ZDNodeData>();
    }
    return m_ui->listNodes->toXml(xml, node);
}

QDomElement WFNodeEdit::nodesElement(QDomDocument &doc, const ZDNodeData &stopAt) const
{
    // The same walk as the list's own text: top-level rows in order, each writing its subtree.
    QDomElement root = doc.createElement(QStringLiteral("Nodes"));
    root.setAttribute(QStringLiteral("Uuid"), QStringLiteral("master"));
    WFNodeListWidget *list = m_ui->listNodes;
    // Passed by reference to each top-level node's writer along with `stopped`, so the running
    // index and the stop state continue across subtrees.
    int index = 0;
    bool stopped = false;
    for (int i = 0; i < list->count(); ++i) {
        WFNode *node = list->nodeAt(i);
        if (!node || node->parentNode())
            continue;
        const QDomElement element = node->toXml(doc, index, stopAt, stopped);
        // A node whose element has no children writes nothing.
        if (element.hasChildNodes())
            root.appendChild(element);
        // The node where the cut was reached is still appended; the walk ends only after it.
        if (stopped)
            break;
    }
    return root;
}

void WFNodeEdit::onListChanged()
{
    // The add button follows the toolkit's "max_tools" setting; without tools or that setting it
    // keeps its current state.
    ZDVisionTools *tools = nodeEditTools(nodeEditResource());
    if (!tools)
        return;
    const QMap<QString, QString> settings = tools->toolkitSettings();
    qDebug() << "WFNodeEditPage::listChanged..." << settings << m_ui->listNodes->count();
    const auto it = settings.constFind(QStringLiteral("max_tools"));
    if (it == settings.cend())
        return;
    // The count covers every row, nested ones included. For example, a limit of "10" disables the
    // button at 10 rows and enables it at 9; a value that is not a number gives 0 and keeps it
    // disabled.
    const int limit = it.value().toInt();
    m_ui->btnAdd->setEnabled(m_ui->listNodes->count() < limit);
}

void WFNodeEdit::OnNodeItemSelectChanged()
{
    WFNode *node = m_ui->listNodes->currentNode();
    if (!node)
        return;
    // Selecting a node of kind 2 always disables adding.
    if (node->nodeKind() == 2) {
        m_ui->btnAdd->setEnabled(false);
        return;
    }
    WFNode *next = m_ui->listNodes->nextSibling(node);
    // Otherwise adding is refused when the node's next sibling runs one of the fixed tool methods.
    m_ui->btnAdd->setEnabled(!(next && fixedToolMethods().contains(next->toolNode().method)));
}

void WFNodeEdit::on_btnAdd_clicked()
{
    WFNode *p = m_ui->listNodes->currentNode();
    // The new tool goes under the current node when it is of kind 2, and otherwise under that
    // node's parent; a top-level or missing current node gives an empty parent id, which means the
    // top level.
    if (p && p->nodeKind() != 2)
        p = p->parentNode();
    addTool(p);
}

void WFNodeEdit::onNodeAdd(QString parentNodeId, QVariant addParams)
{
    Q_UNUSED(addParams)
    WFNode *node = m_ui->listNodes->findNode(parentNodeId);
    if (!node)
        return;
    // A node of kind 1 gets a branch; any other found node gets a tool. An unknown id is ignored.
    if (node->nodeKind() == 1)
        addBranch(node);
    else
        addTool(node);
}

void WFNodeEdit::addTool(WFNode *parent)
{
    const QString parentId = parent ? parent->objectName() : QString();
    QPointer<WFNodeEdit> self(this);
    auto *dlg = new AddWFNodeDlg(nullptr);
    // The dialog is given the current count per method so that it can judge what may still be
    // added.
    dlg->init(nodeEditResource(), m_ui->listNodes->methodCounts(), parentId);
    const int ret = dlg->exec();
    const ZDToolNode tool = dlg->selectedTool();
    dlg->deleteLater();
    // The modal loop may destroy the page, so nothing is touched unless the page survives and the
    // dialog returned 1.
    if (!self || ret != 1)
        return;
    WFNode *node = m_ui->listNodes->addNode(tool, parentId, true);
    m_ui->listNodes->checkNodes({});
    // Change signals fire only when the list actually created the node.
    if (node) {
        emit nodeChanged();
        markChanged();
    }
}

void WFNodeEdit::addBranch(WFNode *condition)
{
    // Only condition nodes take branches; any other node is ignored.
    auto *cond = qobject_cast<WFNodeCondition *>(condition);
    if (!cond)
        return;
    const ConditionSet set = cond->conditionSet();
    QPointer<WFNodeEdit> self(this);
    // The condition node is guarded too, since it may be removed while the dialog runs.
    QPointer<WFNodeCondition> guard(cond);
    auto *dlg = new AddBranchNodeDlg(nullptr);
    // The dialog also learns whether this will be the condition's first branch.
    dlg->setData(set, cond->children().isEmpty());
    const int ret = dlg->exec();
    ZDToolNode tool;
    BranchCondition pair;
    const bool filled = ret == 1 && dlg->result(tool, pair);
    dlg->deleteLater();
    if (!self || !guard || !filled)
        return;
    WFNode *node = m_ui->listNodes->addNode(tool, cond->uuid(), true);
    // The new node's condition is set, and the change is announced, only when the list returned a
    // WFNodeBranch.
    if (auto *branch = qobject_cast<WFNodeBranch *>(node)) {
        branch->setCondition(pair);
        emit nodeChanged();
        markChanged();
    }
}

void WFNodeEdit::on_btnClear_clicked()
{
    // The image view's regions are all dropped as well, since none of their nodes remains.
    m_ui->listNodes->clearNodes();
    if (VisionImageWidget *image = nodeEditImageWidget())
        image->clearROIs();
    emit nodeChanged();
    markChanged();
}

void WFNodeEdit::OnNodeRemove(QString nodeId)
{
    WFNodeListWidget *list = m_ui->listNodes;
    WFNode *node = list->findNode(nodeId);
    if (!node)
        return;
    qDebug() << "OnNodeRemove:" << node->displayText(true);
    // The neighbours are guarded because the removal may delete them along with the node.
    QPointer<WFNode> prev = list->previousSibling(node);
    QPointer<WFNode> next = list->nextSibling(node);
    if (prev)
        qDebug() << "OnNodeRemove: prev NodeItem" << prev->displayText(true);
    if (next)
        qDebug() << "OnNodeRemove: next NodeItem" << next->displayText(true);
    QStringList ids;
    {
        // The list announces each removed row again; those are already gone.
        const QSignalBlocker blocker(list);
        // The returned ids are those of the removed nodes; each one's region is then taken off the
        // image view.
        ids = list->removeNode(node);
    }
    // The list's own change signal was blocked, so the tool-limit check is run here.
    onListChanged();
    if (VisionImageWidget *image = nodeEditImageWidget())
        for (const QString &id : qAsConst(ids))
            image->removeROI(id, QString());
    // The node before the gap is checked again, and every node from the one after it onward, since
    // their inputs may have referred to the removed nodes.
    if (prev)
        prev->checkNode();
    if (next)
        list->checkNodesFrom(next, false);
    emit nodeChanged();
    markChanged();
}

void WFNodeEdit::OnNodeMove(QString nodeId, WFNodeOperator op)
{
    WFNode *node = m_ui->listNodes->findNode(nodeId);
    if (!node)
        return;
    qDebug() << "OnNodeMove:" << node->displayText(true) << int(op);
    m_ui->listNodes->moveNode(node, op);
    emit nodeChanged();
    markChanged();
}

void WFNodeEdit::OnNodeOperationChanged(SOLOperation op, ZDToolNode toolNode)
{
    // Same as the three-argument handler, with no panel values.
    OnNodeOperationChanged(op, toolNode, ZDPropertyValue());
}

void WFNodeEdit::OnNodeOperationChanged(SOLOperation op, ZDToolNode toolNode, ZDPropertyValue values)
{
    qDebug() << "WFNodeEdit::OnNodeOperationChanged..." << int(op) << toolNode.displayNo << toolNode.displayName;
    WFEditFrame *frame = editFrame();
    WFNode *node = m_ui->listNodes->findNode(toolNode.uuid);
    if (!frame || !node)
        return;
    switch (op) {
    case SOLOpTestOnce:
    case SOLOpTestStart:
    case SOLOpTestStop: {
        // The test runs with what the panel shows, not yet stored in the node.
        QPointer<WFNodeEdit> self(this);
        // doTest may destroy the page, so the panel learns the result only if the page still
        // exists.
        const bool ret = frame->doTest(op, nodeEditData(toolNode, values));
        if (self)
            emit doTestResult(op, ret);
        break;
    }
    case SOLOpOk:
        // Only OK stores the panel's values in the node; tests and cancel leave the node's stored
        // properties unchanged.
        node->setProperties(values);
        break;
    case SOLOpCancel:
        // Cancel restores the image view's state for this node, and for a benchmark node it shows
        // the stored template again, undoing the live changes made through
        // OnNodePropertyValueChanged.
        if (VisionImageWidget *image = nodeEditImageWidget())
            image->restoreNodeState(toolNode.uuid);
        if (toolNode.method == QLatin1String("vxBenchMarkMap"))
            updateTemplateImage();
        break;
    default:
        break;
    }
}

void WFNodeEdit::OnNodePropertyValueChanged(QString controlType, QString controlId, QVariant controlValue)
{
    qDebug() << "WFNodeEdit::OnNodePropertyValueChanged..." << controlType << controlId << controlValue;
    VisionEditFrame *vision = VisionEditFrame::instance();
    if (!vision)
        return;
    // Live panel changes: a benchmark toggle shows the template only for the string "1", and a
    // template control passes its value straight to the vision frame.
    if (controlType == QLatin1String("VxKitBenchMarkToggle"))
        vision->setTemplateShown(controlValue == QVariant(QStringLiteral("1")));
    else if (controlType == QLatin1String("VxKitTmpl"))
        vision->setTemplateImage(controlValue);
}

void WFNodeEdit::OnBtnTestClicked(bool checked)
{
    qDebug() << "WFNodeEdit::OnBtnTestClicked" << checked;
    WFNode *node = m_ui->listNodes->currentNode();
    if (!node)
        return;
    // The current node is tested with empty properties in place of panel values.
    const ZDNodeData data = nodeEditData(node->toolNode(), ZDPropertyValue());
    WFEditFrame *frame = editFrame();
    if (!frame)
        return;
    auto *button = qobject_cast<QPushButton *>(sender());
    QPointer<WFNodeEdit> self(this);
    // Checked starts a continuous test and unchecked stops it; the widgets change only when the
    // call succeeds and the page survives.
    const bool ret = frame->doTest(checked ? SOLOpTestStart : SOLOpTestStop, data);
    if (!self || !ret)
        return;
    // While a test runs, the edit area and every other button are disabled, which also makes
    // canLeave refuse; stopping the test turns them back on and restores the button's text.
    m_ui->widgetEdit->setEnabled(!checked);
    for (QPushButton *b : m_ui->widgetBtns->findChildren<QPushButton *>())
        if (b != button)
            b->setEnabled(!checked);
    if (button)
        button->setText(translateText(checked ? QStringLiteral("#IDS_Stop_Test") : QStringLiteral("#IDS_Run_Test")));
}

void WFNodeEdit::OnBtnTestOnceClicked()
{
    qDebug() << "WFNodeEdit::OnBtnTestOnceClicked";
    WFNode *node = m_ui->listNodes->currentNode();
    if (!node)
        return;
    const ZDNodeData data = nodeEditData(node->toolNode(), ZDPropertyValue());
    // The button row stays disabled during the call so that no second test can start from inside
    // the local event loop. It is enabled again only if the page survives.
    m_ui->widgetBtns->setEnabled(false);
    WFEditFrame *frame = editFrame();
    if (!frame) {
        m_ui->widgetBtns->setEnabled(true);
        return;
    }
    QPointer<WFNodeEdit> self(this);
    frame->doTest(SOLOpTestOnce, data);
    if (self)
        m_ui->widgetBtns->setEnabled(true);
}

void WFNodeEdit::updateTemplateImage()
{
    // Only the first benchmark map node supplies the template.
    const QList<WFNode *> nodes = m_ui->listNodes->nodesByMethod(QStringLiteral("vxBenchMarkMap"));
    if (nodes.isEmpty())
        return;
    ZDParamValue v;
    // When the property is not found, `v` stays default and that value is still sent to the vision
    // frame.
    nodes.first()->findProperty(QStringLiteral("vxKitTmpl"), v, QStringLiteral("vxKitInputs"), QString());
    if (VisionEditFrame *vision = VisionEditFrame::instance())
        vision->setTemplateImage(v.value);
}

QVariantList WFNodeEdit::imageSources() const
{
    QVariantList out;
    // The first choice is always "NULL", meaning no image.
    out << QVariant::fromValue(ZDFeatureInfo{QString(), QStringLiteral("NULL"), translateText(QStringLiteral("#IDS_NONE"))});
    ZDVisionTools *tools = m_connector ? nodeEditTools(m_connector->deviceResource()) : nullptr;
    for (WFNode *node : m_ui->listNodes->allNodes()) {
        const ZDToolNode &t = node->toolNode();
        // A camera node offers its input image under "<uuid>.VX_INPUT_IMAGE".
        if (t.method == QLatin1String("vxCamera")) {
            out << QVariant::fromValue(ZDFeatureInfo{
                QString(), QStringLiteral("%1.VX_INPUT_IMAGE").arg(t.uuid),
                QStringLiteral("%1 -> %2").arg(t.displayName, translateText(QStringLiteral("#IDS_CameraImage")))});
            continue;
        }
        if (!tools)
            continue;
        // Other nodes offer each output of type VX_IMAGE_INFO that has both an id and a name. For
        // example, node uuid "n1" named "Blob", number 3, with output id "img" named "Out" gives
        // key "n1.img" and label "Blob 3 -> Out". Without tools, only cameras are offered.
        const VxKitParamList outputs = tools->toolFunctionParams(qMakePair(t.method, t.type)).second;
        for (const QMap<QString, QString> &entry : outputs) {
            const QString id = entry.value(QStringLiteral("id"));
            const QString name = entry.value(QStringLiteral("name"));
            if (entry.value(QStringLiteral("type")) != QLatin1String("VX_IMAGE_INFO") || id.isEmpty() || name.isEmpty())
                continue;
            out << QVariant::fromValue(ZDFeatureInfo{
                QString(), QStringLiteral("%1.%2").arg(t.uuid, id),
                QStringLiteral("%1 %2 -> %3").arg(t.displayName, QString::number(t.displayNo), name)});
        }
    }
    return out;
}

QStringList WFNodeEdit::nodeIdsByMethod(const QString &method) const
{
    QStringList ids;
    for (WFNode *node : m_ui->listNodes->nodesByMethod(method))
        ids << node->objectName();
    return ids;
}

// ---------------------------------------------------------------------------------------------
// The editor of an edited node

void WFNodeEdit::openNodeEditor(ZDToolNode toolNode, ZDPropertyValue values)
{
    // This runs before any check, so asking to open an editor marks the page changed even when no
    // editor opens.
    markChanged();
    WFEditFrame *frame = editFrame();
    if (!frame)
        return;
    QPointer<ZDDeviceResource> res = nodeEditResource();
    if (!SolutionEditFrame::instance() || !res)
        return;
    WFNodeListWidget *list = m_ui->listNodes;
    WFNode *node = list->findNode(toolNode.uuid);
    if (!node)
        return;
    QPointer<WFNodeEdit> self(this);

    if (toolNode.method == QLatin1String("vxConditionNode")) {
        QPointer<WFNodeCondition> cond = qobject_cast<WFNodeCondition *>(node);
        if (!cond)
            return;
        // A condition compares values of the types int, float and char* offered by the list for
        // this node.
        const QVariantList candidates = list->inputOptions(toolNode.uuid, QStringLiteral("int|float|char*"));
        ConditionSet set = cond->conditionSet();
        auto *dlg = new ConditionEditDlg(nullptr);
        dlg->setData(candidates, set.compares, set.logics);
        dlg->exec();
        QList<CompareOp> compares;
        QList<LogicOp> logics;
        const bool got = dlg->getData(compares, logics);
        // The dialog is deleted right after exec; its data is applied only if it returned some and
        // both the page and the node survived.
        delete dlg;
        if (got && self && cond) {
            set.compares = compares;
            set.logics = logics;
            cond->setConditionSet(set);
        }
        return;
    }
    if (toolNode.method == QLatin1String("vxLoopNode")) {
        QPointer<WFNodeLoop> loop = qobject_cast<WFNodeLoop *>(node);
        if (!loop)
            return;
        QList<ConditionSet> candidates;
        LoopSetting setting;
        // The loop's current condition candidates and setting fill the dialog; a changed setting
        // is kept only on the same survival checks as for a condition.
        loop->loopData(candidates, setting);
        auto *dlg = new LoopEditDlg(nullptr);
        dlg->setData(candidates, setting);
        dlg->exec();
        const bool got = dlg->result(setting);
        delete dlg;
        if (got && self && loop)
            loop->setLoopSetting(setting);
        return;
    }

    // One panel at a time, refused before a second one is built: a panel switches the template
    // display and takes the image view's region editing, and on its end it switches the display
    // off and cancels the region edit. Those belong to the panel that stays open.
    if (frame->raisePopupPanel(QStringLiteral("PropertySettingPanel")))
        return;
    VisionEditFrame *vision = VisionEditFrame::instance();
    auto *panel = new PropertySettingPanel(nullptr);
    panel->setObjectName(QStringLiteral("PropertySettingPanel"));
    panel->setImageView(vision ? vision->imageWidget() : nullptr);
    // Test results return to the panel, operationChanged is bound to the overload that takes the
    // panel's values, and closing the panel always switches the template display off.
    connect(this, &WFNodeEdit::doTestResult, panel, &PropertySettingPanel::OnDoTestResult);
    connect(panel, &PropertySettingPanel::operationChanged, this,
            qOverload<SOLOperation, ZDToolNode, ZDPropertyValue>(&WFNodeEdit::OnNodeOperationChanged));
    connect(panel, &PropertySettingPanel::propertyValueChanged, this, &WFNodeEdit::OnNodePropertyValueChanged);
    connect(panel, &PropertySettingPanel::closed, this, [] {
        if (VisionEditFrame *v = VisionEditFrame::instance())
            v->setTemplateShown(false);
    });

    ZDVisionTools *tools = nodeEditTools(res);
    // A null description still opens the panel, but without filled choices. The description is
    // deleted here when the panel cannot be shown, and is otherwise handed to the panel by
    // setParam.
    _tagZDPropertyInfo *info = tools ? tools->toolProperty(toolNode.method) : nullptr;
    if (info) {
        const QString inputs = QStringLiteral("vxKitInputs");
        // Many inputs ask for the same types: the rows above are walked once per type list.
        QHash<QString, QVariantList> optionsByTypes;
        for (_tagZDPropertyItem *item : info->findItemsByControlType(QStringLiteral("VxKitInputEdit"))) {
            // The type list comes from the inputs attribute's "type" entry, or else from the first
            // child feature keyed "type"; an empty list is cached like any other.
            QString typeList;
            if (item->attributes.contains(inputs))
                typeList = item->attributes.value(inputs).toMap().value(QStringLiteral("type")).toString();
            if (typeList.isEmpty() && item->children.contains(inputs)) {
                for (const QVariant &v : item->children.value(inputs).toList()) {
                    const ZDFeatureInfo f = v.value<ZDFeatureInfo>();
                    if (f.key == QLatin1String("type")) {
                        typeList = f.value.toString();
                        break;
                    }
                }
            }
            auto options = optionsByTypes.find(typeList);
            if (options == optionsByTypes.end())
                options = optionsByTypes.insert(typeList, list->inputOptions(toolNode.uuid, typeList));
            item->setChildValue(QStringLiteral("StringList"), options.value());
        }
        if (_tagZDPropertyItem *roi = info->findItem(QStringLiteral("vxKitROI")))
            roi->setChildValue(QStringLiteral("StringList"), list->roiOptions(toolNode.uuid, false));
        // A benchmark node always shows the template while it is edited; any other node follows
        // the stored value of its first benchmark toggle, shown only for "1".
        if (toolNode.method == QLatin1String("vxBenchMarkMap")) {
            if (vision)
                vision->setTemplateShown(true);
        } else {
            const auto toggles = info->findItemsByControlType(QStringLiteral("VxKitBenchMarkToggle"), inputs);
            ZDParamValue stored;
            if (!toggles.isEmpty() && findParam(values, toggles.first()->id, stored, inputs) && vision)
                vision->setTemplateShown(stored.value == QVariant(QStringLiteral("1")));
        }
    }
    // Into the popup stack before its controls are made: moving a built panel under the stack's
    // style sheets polished every control a second time.
    if (!frame->showPopupPanel(panel)) {
        // No popup stack: this one is never shown. Closing it switches the template it may have
        // shown back off and deletes it; the description goes with it.
        delete info;
        panel->close();
        return;
    }
    // The panel's controls are built only now, from the node, its description and its stored
    // values.
    panel->setParam(toolNode, info, values);
}
