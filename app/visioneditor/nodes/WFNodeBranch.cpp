/*
 * Builds the branch row: a bold title holding the kind ("IF", "ELSE IF" or "ELSE") and a label
 * holding the chosen operation's name, plus add and delete buttons that send the row's uuid
 * through the base signals. The branch's condition lives in memory, and toXml writes it as compact
 * JSON into the node's own "conditions" parameter before the properties and the body are written.
 * onSetPropertyValues reads that JSON back when stored values arrive. AddBranchNodeDlg lists a
 * condition set's operations, and its result turns the chosen kind and operation into the tool
 * record and condition of a new branch.
 */
#include "visioneditor/nodes/WFNodeBranch.h"

#include "base/ZDI18nUtil.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The dialog adds this same constant to the kind box, so the text comparisons in onConfirm and
// result match it exactly.
const QString kElse = QStringLiteral("ELSE");
}

WFNodeBranch::WFNodeBranch(QListWidget *list) : WFNode(list)
{
    auto *layout = new QHBoxLayout(m_content);
    layout->setContentsMargins(9, 6, 9, 9);
    layout->setSpacing(9);
    auto *texts = new QHBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(m_content);
    m_title->setObjectName(QStringLiteral("labTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; padding-left:3px;"));
    m_conditionLabel = new QLabel(m_content);
    m_conditionLabel->setObjectName(QStringLiteral("labCondition"));
    m_conditionLabel->setStyleSheet(QStringLiteral("font-size:14px;"));
    texts->addWidget(m_title);
    // Stretch 1 gives the condition label the spare width, so the title keeps its natural width.
    texts->addWidget(m_conditionLabel, 1);
    layout->addLayout(texts, 1);
    QToolButton *addButton = rowButton(QStringLiteral("#IDS_AddTool"),
        QStringLiteral(":/res/images/wf_add.svg"),
        QStringLiteral(":/res/images/wf_add_hover.svg"));
    addButton->setObjectName(QStringLiteral("btnAdd"));
    QToolButton *deleteButton = rowButton(QStringLiteral("#IDS_DeleteTool"),
        QStringLiteral(":/res/images/wf_delete.svg"),
        QStringLiteral(":/res/images/wf_delete_hover.svg"));
    deleteButton->setObjectName(QStringLiteral("btnDelete"));
    layout->addWidget(addButton);
    layout->addWidget(deleteButton);
    // Both buttons report only the uuid; createRow in the list connects these signals.
    connect(addButton, &QToolButton::clicked, this, [this] { emit add(uuid(), QVariant()); });
    connect(deleteButton, &QToolButton::clicked, this, [this] { emit remove(uuid()); });
}

// The label shows the new name at once, but the stored "conditions" parameter changes only at the
// next toXml.
void WFNodeBranch::setCondition(const BranchCondition &condition)
{
    m_condition = condition;
    refresh();
}

// An empty id, as ELSE has, gives "{}". Otherwise, id "ab12#c3" with name "A>B" gives
// {"conditions":{"id":"ab12#c3","name":"A>B"}}.
QString WFNodeBranch::toBranchJson(const BranchCondition &condition)
{
    QJsonObject top;
    if (!condition.id.isEmpty())
        top.insert(QStringLiteral("conditions"),
                   QJsonObject{{QStringLiteral("id"), condition.id}, {QStringLiteral("name"), condition.name}});
    return QString::fromUtf8(QJsonDocument(top).toJson(QJsonDocument::Compact));
}

// Any JSON object counts as success. Without a "conditions" key (the ELSE form "{}") the condition
// keeps its earlier values. A "conditions" value that is not an object reads as empty, so id and
// name become empty.
bool WFNodeBranch::fromBranchJson(const QString &text, BranchCondition &condition)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject top = doc.object();
    if (top.contains(QStringLiteral("conditions"))) {
        const QJsonObject o = top.value(QStringLiteral("conditions")).toObject();
        condition.id = o.value(QStringLiteral("id")).toString();
        condition.name = o.value(QStringLiteral("name")).toString();
    }
    return true;
}

void WFNodeBranch::refresh()
{
    setLabelTextFixed(m_title, m_toolNode.displayName);
    m_conditionLabel->setText(m_condition.name);
    update();
}

// The branch writes a "Nodes" element, where the condition node writes "Node". The JSON is stored
// before appendOwnProperties so that the written properties carry the current condition. The body
// follows until the stop node has been written.
QDomElement WFNodeBranch::toXml(QDomDocument &doc, int &index, const ZDNodeData &stopAt, bool &stopped)
{
    QDomElement element = createNodeElement(doc, index, QStringLiteral("Nodes"));
    storeConditionsJson(toBranchJson(m_condition));
    appendOwnProperties(element);
    appendChildElements(doc, element, index, stopAt, stopped);
    return element;
}

void WFNodeBranch::onSetPropertyValues()
{
    // When the stored text is missing, not of Type "JSON", or not an object, m_condition stays as
    // it was.
    QString text;
    if (conditionsJson(text))
        fromBranchJson(text, m_condition);
}

// ---------------------------------------------------------------------------------------------
// AddBranchNodeDlg

AddBranchNodeDlg::AddBranchNodeDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setFixedSize(300, 400);
    setTitle(translateText(QStringLiteral("#IDS_AddBranch")));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(6);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *row = new QWidget(contentWidget);
    row->setFixedHeight(40);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(1, 1, 1, 1);
    auto *label = new QLabel(translateText(QStringLiteral("#IDS_Branch_Control")), row);
    label->setStyleSheet(QStringLiteral("font-size:14px;"));
    m_kind = new ComboBoxEx(row);
    m_kind->setObjectName(QStringLiteral("cbxKind"));
    m_kind->setFixedSize(120, 34);
    m_kind->setStyleSheet(QStringLiteral("font-size:14px;"));
    rowLayout->addWidget(label);
    rowLayout->addWidget(m_kind);
    layout->addWidget(row);
    m_operations = new QListWidget(contentWidget);
    m_operations->setObjectName(QStringLiteral("listOperations"));
    // result reads only the first selected item, so single selection keeps the choice unambiguous.
    m_operations->setSelectionMode(QAbstractItemView::SingleSelection);
    m_operations->setContentsMargins(6, 6, 6, 6);
    m_operations->setSpacing(1);
    m_operations->setResizeMode(QListView::Adjust);
    m_operations->setMovement(QListView::Static);
    m_operations->setFrameShape(QFrame::NoFrame);
    m_operations->setStyleSheet(QStringLiteral(
        "QListWidget::item{background:transparent; padding:3px 12px; height:40px;}"
        "QListWidget::item:hover{background-color:#f0f0f0;}"
        "QListWidget::item:selected{color:white; border-left:4px solid #0c3484; background-color:#d9d9d9;}"));
    layout->addWidget(m_operations);
    setButtonBox(true, true);
}

AddBranchNodeDlg::~AddBranchNodeDlg()
{
    qDebug() << "AddBranchNodeDlg::~AddBranchNodeDlg()...";
}

void AddBranchNodeDlg::setData(const ConditionSet &set, bool firstBranch)
{
    // Both controls are rebuilt on every call, so a reused dialog does not pile up entries. A
    // first branch can only be IF.
    m_kind->clear();
    m_kind->addItem(QStringLiteral("IF"));
    if (!firstBranch) {
        m_kind->addItem(QStringLiteral("ELSE IF"));
        m_kind->addItem(kElse);
    }
    m_kind->setCurrentIndex(0);
    m_operations->clear();
    // The list item has no text of its own; the label's object name carries "<owner uuid>#<id>",
    // the form BranchCondition.id stores. For example, owner "ab12" and id "c3" give "ab12#c3",
    // and result reads it back from there.
    auto addOperation = [&](const QString &id, const QString &name) {
        auto *item = new QListWidgetItem(m_operations);
        item->setSizeHint(QSize(0, 30));
        auto *label = new QLabel(name);
        label->setStyleSheet(QStringLiteral("font-size:14px;"));
        label->setObjectName(QStringLiteral("%1#%2").arg(set.ownerUuid, id));
        m_operations->setItemWidget(item, label);
    };
    // Compare operations come first, then logic operations, each in the set's order.
    for (const CompareOp &c : set.compares)
        addOperation(c.id, c.name);
    for (const LogicOp &l : set.logics)
        addOperation(l.id, l.name);
}

bool AddBranchNodeDlg::onConfirm()
{
    // ELSE needs no operation; any other kind without a selection shows a toast for 3000 ms and
    // refuses the confirmation.
    if (m_kind->currentText() != kElse && m_operations->selectedItems().isEmpty()) {
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_SelectBranchCondition_Tips")), 3000, 12);
        return false;
    }
    return true;
}

// Returns false for a non-ELSE kind with no selected label. ELSE clears the condition.
bool AddBranchNodeDlg::result(ZDToolNode &tool, BranchCondition &condition) const
{
    const QString kind = m_kind->currentText();
    if (kind != kElse) {
        const QList<QListWidgetItem *> selected = m_operations->selectedItems();
        auto *label = selected.isEmpty() ? nullptr : qobject_cast<QLabel *>(m_operations->itemWidget(selected.first()));
        if (!label)
            return false;
        condition.id = label->objectName();
        condition.name = label->text();
    } else {
        condition.id.clear();
        condition.name.clear();
    }
    // This method is the one createRow maps to WFNodeBranch.
    tool.method = QStringLiteral("vxBranchNode");
    tool.displayName = kind;
    // addNode draws a display number only for -1, so 0 keeps branches out of the numbering.
    tool.displayNo = 0;
    return true;
}
