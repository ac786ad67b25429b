/*
 * Builds the result display chooser. ResultDisplayTree turns each record into a QTreeWidgetItem
 * that holds the id in Qt::UserRole and a check box in column 1, and a ResultDisplayLabelRow
 * widget in column 0 that draws the indent, label and rotating arrow. The dialog's setData fills
 * the tree with one group row per workflow and one item row per node, checking the nodes whose
 * uuid was visible. Check changes run through onItemChanged: a parent pushes its state down, and a
 * leaf pushes counts up through updateAncestors. onConfirm reads the checked NODE rows back into
 * visibleIds.
 */
#include "visioneditor/solution/ResultDisplayDlg.h"

#include "base/ZDI18nUtil.h"
#include "widgets/ComboBoxEx.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

// The item text colour has alpha 0, so text held by the item itself stays invisible under the row
// widget. The indicator rules give the column 1 check box one picture per state, including the
// partial state that updateAncestors sets.
const char kTreeStyle[] =
    "QTreeWidget::item{color:rgba(255, 255, 255, 0);}"
    "QTreeWidget::item:selected:active{background-color: rgba(135, 206, 250, 153);}"
    "QTreeWidget::item:selected:!active, QTreeView::item:hover{background-color: rgba(135, 206, 250, 50);}"
    "QTreeWidget::indicator{width: 16px;height: 16px;}"
    "QTreeWidget::indicator:checked{image: url(:/res/icon/ckChecked_normal.png);}"
    "QTreeWidget::indicator:unchecked{image: url(:/res/icon/ckUncheck_normal.png);}"
    "QTreeWidget::indicator:indeterminate{image: url(:/res/icon/ckChecked_unable.png);}";

} // namespace

// --- row widgets ---------------------------------------------------------------------------------

ResultDisplayWidget::ResultDisplayWidget(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ResultDisplayWidget::setRotation(int degrees)
{
    // Written by the QPropertyAnimation through the "rotation" property. update() repaints the
    // arrow at each step.
    m_rotation = degrees;
    update();
}

void ResultDisplayWidget::setData(const ResultDisplayData &data)
{
    type = data.type;
    id = data.id;
    text = data.text;
    value = data.value;
    checkable = data.checkable;
    expandable = data.expandable;
    // Only expandable rows own an animation. A row that stops being expandable drops it, so
    // animation() returning null tells the expand and collapse slots to skip that row.
    if (expandable) {
        if (!m_animation) {
            m_animation = new QPropertyAnimation(this, "rotation", this);
            m_animation->setDuration(50);
            m_animation->setEasingCurve(QEasingCurve::InQuad);
        }
    } else {
        delete m_animation;
        m_animation = nullptr;
    }
    // The indent depends on expandable, so it is recomputed for the current level. Because
    // setLevel is virtual, the label row's margins follow as well.
    setLevel(m_level);
}

void ResultDisplayWidget::setLevel(int level)
{
    m_level = level;
    // For example, a group at level 0 gets 0*20+24 = 24, and an item at level 1 gets 20+0 = 20.
    // The 24 px leaves room for the arrow.
    m_indent = level * 20 + (expandable ? 24 : 0);
}

void ResultDisplayWidget::paintEvent(QPaintEvent *event)
{
    if (expandable) {
        // The arrow is loaded on each paint. If the resource is missing, nothing is drawn and only
        // the base paint runs.
        const QPixmap arrow(QStringLiteral(":/res/icon/arrow.png"));
        if (!arrow.isNull()) {
            QPixmap turned(arrow.size());
            turned.fill(Qt::transparent);
            {
                QPainter p(&turned);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                // Rotating about the pixmap's centre keeps the arrow in the same box at every
                // angle, 0 when collapsed and 90 when expanded.
                p.translate(arrow.width() / 2.0, arrow.height() / 2.0);
                p.rotate(m_rotation);
                p.translate(-arrow.width() / 2.0, -arrow.height() / 2.0);
                p.drawPixmap(0, 0, arrow);
            }
            QPainter painter(this);
            // The arrow's left edge sits 18 px before the indent. For indent 24 it is drawn at x =
            // 6 and centred vertically in the 32 px row.
            painter.drawPixmap(m_indent - 18, (height() - turned.height()) / 2, turned);
        }
    }
    QWidget::paintEvent(event);
}

ResultDisplayLabelRow::ResultDisplayLabelRow(QWidget *parent) : ResultDisplayWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    // indent() is still 0 here. setLevel later moves the label past the indent.
    m_layout->setContentsMargins(indent(), 0, 0, 0);
    m_label = new QLabel(this);
    m_layout->addWidget(m_label);
}

void ResultDisplayLabelRow::setLevel(int level)
{
    ResultDisplayWidget::setLevel(level);
    // Also reached from the base setData, which calls setLevel virtually, so the margins track
    // changes of expandable as well as of level.
    if (m_layout)
        m_layout->setContentsMargins(indent(), 0, 0, 0);
}

void ResultDisplayLabelRow::setData(const ResultDisplayData &data)
{
    ResultDisplayWidget::setData(data);
    // Runs after the base copy, so text already holds the new record's text.
    m_label->setText(text);
}

// --- the tree ------------------------------------------------------------------------------------

ResultDisplayTree::ResultDisplayTree(QWidget *parent) : QTreeWidget(parent)
{
    // Registers ResultDisplayData under its name with the meta-type system.
    qRegisterMetaType<ResultDisplayData>("ResultDisplayData");
    setStyleSheet(QLatin1String(kTreeStyle));
    connect(this, &QTreeWidget::itemExpanded, this, &ResultDisplayTree::onItemExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &ResultDisplayTree::onItemCollapsed);
    connect(this, &QTreeWidget::itemClicked, this, &ResultDisplayTree::onItemClicked);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &ResultDisplayTree::onItemDoubleClicked);
    connect(this, &QTreeWidget::itemChanged, this, &ResultDisplayTree::onItemChanged);
}

ResultDisplayWidget *ResultDisplayTree::rowWidget(QTreeWidgetItem *item) const
{
    // Returns null for a null item and for a column 0 widget of any other type.
    return item ? qobject_cast<ResultDisplayWidget *>(itemWidget(item, 0)) : nullptr;
}

ResultDisplayData ResultDisplayTree::itemData(QTreeWidgetItem *item) const
{
    ResultDisplayWidget *w = rowWidget(item);
    // A row without a widget yields a default record: empty type and id, checkable true,
    // expandable false.
    return w ? w->data() : ResultDisplayData();
}

bool ResultDisplayTree::isCheckable(QTreeWidgetItem *item) const
{
    // Reads the item flag that addRow set, not the widget's copy of checkable.
    return item && (item->flags() & Qt::ItemIsUserCheckable);
}

QTreeWidgetItem *ResultDisplayTree::addGroup(const ResultDisplayData &data, QTreeWidgetItem *parent)
{
    return addRow(data, parent, true);
}

QTreeWidgetItem *ResultDisplayTree::addItem(const ResultDisplayData &data, QTreeWidgetItem *parent)
{
    return addRow(data, parent, false);
}

QTreeWidgetItem *ResultDisplayTree::addRow(const ResultDisplayData &data, QTreeWidgetItem *parent, bool group)
{
    ResultDisplayWidget *parentWidget = rowWidget(parent);
    // Children go only under expandable rows. Under a non-expandable parent nothing is created and
    // null is returned. A null parent makes a top-level row.
    if (parentWidget && !parentWidget->expandable)
        return nullptr;
    // setFlags and setCheckState emit itemChanged. Blocking it keeps onItemChanged from
    // propagating a state while the row is half built.
    const QSignalBlocker blocker(this); // a new row changes no check state of others
    auto *item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, data.id);
    // Only item rows, never groups, get the drag flag.
    Qt::ItemFlags flags = group ? (Qt::ItemIsSelectable | Qt::ItemIsEnabled)
                                : (Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
    if (data.checkable)
        flags |= Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    if (data.checkable)
        item->setCheckState(1, Qt::Unchecked);
    if (group)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    // A workflow row is at level 0 and its nodes at level 1. That level sets each widget's indent.
    const int level = parentWidget ? parentWidget->level() + 1 : 0;
    ResultDisplayLabelRow *w = group ? static_cast<ResultDisplayLabelRow *>(new ResultDisplayGroup)
                                     : static_cast<ResultDisplayLabelRow *>(new ResultDisplayItem);
    w->setData(data);
    w->setLevel(level);
    // The widget is attached after the item is in the tree, because setItemWidget needs an item
    // that already belongs to the view.
    setItemWidget(item, 0, w);
    return item;
}

QList<QTreeWidgetItem *> ResultDisplayTree::checkedItems(const QString &type) const
{
    QList<QTreeWidgetItem *> result;
    // Depth-first, parents before children. Only fully Checked rows count, not partial ones. An
    // empty type accepts every row, and rows without a widget match only the empty type.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        if (item->checkState(1) == Qt::Checked && (type.isEmpty() || itemData(item).type == type))
            result.append(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i));
    return result;
}

void ResultDisplayTree::onItemExpanded(QTreeWidgetItem *item)
{
    ResultDisplayWidget *w = rowWidget(item);
    if (w && w->animation()) {
        // Stopping first makes a reversal mid-turn start from the current angle, so the arrow does
        // not jump back. The turn to 90 takes 50 ms.
        w->animation()->stop();
        w->animation()->setStartValue(w->rotation());
        w->animation()->setEndValue(90);
        w->animation()->start();
    }
}

void ResultDisplayTree::onItemCollapsed(QTreeWidgetItem *item)
{
    ResultDisplayWidget *w = rowWidget(item);
    if (w && w->animation()) {
        w->animation()->stop();
        w->animation()->setStartValue(w->rotation());
        w->animation()->setEndValue(0);
        w->animation()->start();
    }
}

void ResultDisplayTree::onItemClicked(QTreeWidgetItem *item, int column)
{
    if (column != 0 || !item)
        return;
    // A single click on the label column opens or closes an expandable row. Other columns are left
    // to the check box.
    if (itemData(item).expandable)
        item->setExpanded(!item->isExpanded());
}

void ResultDisplayTree::onItemDoubleClicked(QTreeWidgetItem *item, int column)
{
    if (column != 0 || !item)
        return;
    const ResultDisplayData data = itemData(item);
    // Only checkable leaves toggle on double-click. The new state raises itemChanged, which then
    // updates the ancestors.
    if (isCheckable(item) && !data.expandable)
        item->setCheckState(1, item->checkState(1) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void ResultDisplayTree::onItemChanged(QTreeWidgetItem *item, int)
{
    // itemChanged fires for any data change, so rows without a check box are ignored.
    if (!isCheckable(item))
        return;
    const Qt::CheckState state = item->checkState(1);
    // Partial states come only from updateAncestors and are not pushed anywhere.
    if (state == Qt::PartiallyChecked)
        return;
    if (item->childCount() > 0) {
        // Each child's setCheckState runs unblocked, so each changed leaf re-enters here and walks
        // up. For example, checking a parent of 3 unchecked nodes makes it partial after the first
        // and second child and Checked after the third.
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem *child = item->child(i);
            if (isCheckable(child))
                child->setCheckState(1, state);
        }
        return;
    }
    updateAncestors(item);
}

void ResultDisplayTree::updateAncestors(QTreeWidgetItem *item)
{
    // Ancestors without a check box are skipped, and the climb goes on above them.
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent()) {
        if (!isCheckable(p))
            continue;
        const int n = p->childCount();
        int j = 0;
        // j counts checked checkable children out of all n children. For example, 2 of 3 checked
        // gives j=2 and n=3, which is partial.
        for (int i = 0; i < n; ++i)
            j += isCheckable(p->child(i)) && p->child(i)->checkState(1) == Qt::Checked;
        if (j == 0 || j == n) {
            // Re-enters onItemChanged for p, which sets its children to the same state (no
            // change for them) and stops there; the walk goes on above p.
            const QSignalBlocker blocker(this);
            p->setCheckState(1, j == 0 ? Qt::Unchecked : Qt::Checked);
            continue;
        }
        const QSignalBlocker blocker(this);
        // A mixed count makes this ancestor and every checkable one above it partial, stopping at
        // the first non-checkable one. The walk ends there.
        for (QTreeWidgetItem *a = p; a && isCheckable(a); a = a->parent())
            a->setCheckState(1, Qt::PartiallyChecked);
        return;
    }
}

// --- the dialog ----------------------------------------------------------------------------------

ResultDisplayDlg::ResultDisplayDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    // Clears that one bit of the current flags and adds Qt::Dialog.
    setWindowFlags((windowFlags() & ~Qt::WindowFlags(0x8)) | Qt::Dialog);
    setFixedSize(450, 600);
    setTitle(translateText(QStringLiteral("#IDS_ResultDisplay")));

    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(9, 9, 9, 6);
    layout->setSpacing(9);
    layout->setAlignment(Qt::AlignTop);
    contentWidget->setStyleSheet(QStringLiteral("QLineEdit,QComboBox,QCheckBox,QLabel{height:28px; font-size:14px;}"));
    auto *imageLabel = new QLabel(translateText(QStringLiteral("#IDS_ResultImage")), contentWidget);
    // The result image label and combo box are created hidden, so they take no space in the
    // layout.
    imageLabel->hide();
    layout->addWidget(imageLabel);
    m_cbxResultImage = new ComboBoxEx(contentWidget);
    m_cbxResultImage->hide();
    layout->addWidget(m_cbxResultImage);
    layout->addWidget(new QLabel(translateText(QStringLiteral("#IDS_SelectResultToShow")), contentWidget));

    m_tree = new ResultDisplayTree(contentWidget);
    // No tree indentation, because each row widget indents itself by level.
    m_tree->setIndentation(0);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(2);
    m_tree->header()->setStretchLastSection(false);
    // Column 0 stretches to take the width, and column 1 stays 30 px for the check box.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->resizeSection(1, 30);
    layout->addWidget(m_tree);

    setButtonBox(true, true);
}

ResultDisplayDlg::~ResultDisplayDlg()
{
    qDebug() << "ResultDisplayDlg::~ResultDisplayDlg()...";
}

void ResultDisplayDlg::setData(QPointer<ZDDeviceConnector> connector, const QVector<WorkflowInfo> &workflows,
                               const QStringList &visibleIds)
{
    // With a null connector nothing is stored and the tree stays empty.
    if (!connector)
        return;
    m_connector = connector;
    // Stored before the rows are built, so addNode can check the visible nodes.
    m_visibleIds = visibleIds;
    for (const WorkflowInfo &workflow : workflows) {
        QTreeWidgetItem *row =
            m_tree->addGroup({QStringLiteral("WORKFLOW"), workflow.uuid, workflow.displayName, QVariant(), true, true},
                             nullptr);
        if (!row)
            continue;
        for (const WorkflowNodeEntry &entry : workflow.nodes) {
            for (const ZDNodeData &node : entry.nodes) // QMap: ascending Index
                addNode(node, row);
        }
        // A workflow without nodes is removed. Deleting the item takes it out of the tree.
        if (row->childCount() == 0)
            delete row;
    }
    // Every group starts open, and each expansion starts that group's arrow turn to 90.
    m_tree->expandAll();
}

void ResultDisplayDlg::addNode(const ZDNodeData &node, QTreeWidgetItem *workflowRow)
{
    // The row text is the node's display name, a space and its number.
    const ResultDisplayData data{QStringLiteral("NODE"),
                                 node.uuid,
                                 QStringLiteral("%1 %2").arg(node.displayName).arg(node.displayNo),
                                 QVariant(),
                                 true,
                                 false};
    QTreeWidgetItem *row = m_tree->addItem(data, workflowRow);
    if (row && m_visibleIds.contains(node.uuid) && data.checkable)
        row->setCheckState(1, Qt::Checked);
}

QMap<QString, QString> ResultDisplayDlg::selectedNodes() const
{
    QMap<QString, QString> nodes;
    // Partial rows and WORKFLOW rows are left out. Rows with an empty id are skipped, and repeated
    // ids keep one entry.
    for (QTreeWidgetItem *item : m_tree->checkedItems(QStringLiteral("NODE"))) {
        const ResultDisplayData data = m_tree->itemData(item);
        if (!data.id.isEmpty())
            nodes.insert(data.id, data.text);
    }
    return nodes;
}

bool ResultDisplayDlg::onConfirm()
{
    // The ids come from the QMap keys, so they are ordered by ascending id, not by tree order.
    // Returns true in every case.
    m_visibleIds = selectedNodes().keys();
    return true;
}
