/*
 * Builds the condition set editor and the two dialogs that create its operations. ConditionEditDlg
 * keeps a compare list and a logic list whose rows are CompareOpItem and LogicOpItem widgets
 * placed on QListWidgetItems. Its add buttons open CompareOpEditDlg or LogicOpEditDlg modally and
 * turn an accepted result into a new row, and each row's delete button reports its item back to
 * the editor. The candidate outputs given to setData feed both the compare editor's operand menus
 * and the compare row texts, while logic rows and the logic editor read the current operations
 * back through getData. Row texts are rich text with the operator in red and every output name or
 * typed value HTML-escaped.
 */
#include "visioneditor/nodes/ConditionEditDlg.h"

#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDControlHelpers.h"
#include "visioneditor/nodes/VxKitInputWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Dynamic property on the right operand widget that holds the left output's value type. It is set
// when the left side is chosen, and read when the right side picks a constant and when result
// builds the operation.
const char kRightOperandType[] = "EditType";
// Takes an operator that is already escaped and colours it red for the rich-text content labels.
const char kRedSpan[] = "<span style='color:red;'>%1</span>";

void prepareList(QListWidget *list, const QMargins &margins)
{
    // Rows are item widgets, not selectable items: there is no selection and no dragging, and the
    // list lays rows out again when it is resized.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setContentsMargins(margins);
    list->setSpacing(3);
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setFrameShape(QFrame::NoFrame);
}

// The shared row of both operation lists: name and content one above the other, delete button.
QToolButton *buildOperationRow(QWidget *row, QLabel *&name, QLabel *&content)
{
    // name and content are out-parameters so the caller's label members get set; the caller wires
    // the returned delete button itself.
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(5, 2, 5, 2);
    layout->setSpacing(5);
    auto *texts = new QVBoxLayout;
    name = new QLabel(row);
    name->setObjectName(QStringLiteral("labName"));
    name->setStyleSheet(QStringLiteral("font-size:14px;"));
    content = new QLabel(row);
    content->setObjectName(QStringLiteral("labContent"));
    content->setStyleSheet(QStringLiteral("font-size:14px;"));
    // Only the content label is rich text, because it carries the red operator span; names are
    // shown as plain text.
    content->setTextFormat(Qt::RichText);
    texts->addWidget(name);
    texts->addWidget(content);
    layout->addLayout(texts);
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("btnDelete"));
    remove->setFixedSize(24, 24);
    setButtonImages(remove, IconStateButtonStyle, QStringLiteral(":/res/images/wf_delete.svg"),
                    QStringLiteral(":/res/images/wf_delete_hover.svg"), translateText(QStringLiteral("#IDS_Delete")),
                    QStringLiteral(":/res/images/wf_delete_disable.svg"));
    layout->addWidget(remove);
    return remove;
}

// A QWidget subclass draws no style sheet background or border unless its paintEvent draws
// PE_Widget, so rows call this from paintEvent.
void paintPlainWidget(QWidget *widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing, true);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

QLineEdit *makeNameEdit(QWidget *parent)
{
    // Shared by both operation editors, so names of either kind are capped at
    // kMaxConditionNameLength characters while typing.
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("editName"));
    edit->setFixedHeight(35);
    edit->setMaxLength(kMaxConditionNameLength);
    return edit;
}

void showFailure(QWidget *dialog, const char *key)
{
    // Shows the translated failure text for 3000 ms over the dialog; the callers then return false
    // from onConfirm.
    ToastLabel::showToast(dialog, translateText(QString::fromLatin1(key)), 3000, 12);
}

// Display texts go into rich-text labels: a '<' in an output name or a typed constant must show.
QString shownAsText(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ConditionEditDlg

ConditionEditDlg::ConditionEditDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setFixedSize(800, 600);
    setTitle(translateText(QStringLiteral("#IDS_Condition_Editor")));
    setStyleSheet(QStringLiteral("QListWidget{background-color:#f0f0f0; border-radius:0px; padding:6px;}"
                                 "QListWidget::Item{background-color:#ffffff; border:1px solid #d5d5d5; "
                                 "border-radius:3px;}"));
    auto *layout = new QHBoxLayout(contentWidget);
    layout->setSpacing(9);
    layout->setContentsMargins(12, 6, 12, 12);

    // Builds one column: a 45 px header with its caption and add button, then the list. add and
    // list are out-parameters, so each call fills its own pair of members.
    auto column = [&](const char *labelKey, const char *name, PushButtonEx *&add, QListWidget *&list) {
        auto *box = new QVBoxLayout;
        auto *header = new QWidget(contentWidget);
        header->setFixedHeight(45);
        auto *headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(translateText(QString::fromLatin1(labelKey)), header);
        label->setStyleSheet(QStringLiteral("font-size:14px;"));
        headerLayout->addWidget(label);
        headerLayout->addStretch();
        add = new PushButtonEx(header);
        add->setObjectName(QStringLiteral("btnAdd%1").arg(QLatin1String(name)));
        initToolButton(add, GrayOutlineButtonStyle, translateText(QStringLiteral("#IDS_Add")),
                       QStringLiteral(":/res/images/add.svg"), QStringLiteral(":/res/images/add_hover.svg"));
        headerLayout->addWidget(add);
        box->addWidget(header);
        list = new QListWidget(contentWidget);
        list->setObjectName(QStringLiteral("list%1").arg(QLatin1String(name)));
        prepareList(list, QMargins(12, 12, 12, 12));
        box->addWidget(list);
        return box;
    };
    // The compare column is fixed at 500 px wide, and the logic column takes whatever width is
    // left.
    QVBoxLayout *left = column("#IDS_CompOperateList", "Compare", m_compareAdd, m_compareList);
    auto *leftHolder = new QWidget(contentWidget);
    leftHolder->setFixedWidth(500);
    left->setContentsMargins(0, 0, 0, 0);
    leftHolder->setLayout(left);
    layout->addWidget(leftHolder);
    layout->addLayout(column("#IDS_LogicOperateList", "Logic", m_logicAdd, m_logicList));
    // With no compare yet there is nothing for a logic operation to join, so this button stays
    // hidden until addCompareItem adds the first compare.
    m_logicAdd->hide();

    connect(m_compareAdd, &QPushButton::clicked, this, &ConditionEditDlg::OnAddCompareClicked);
    connect(m_logicAdd, &QPushButton::clicked, this, &ConditionEditDlg::OnAddLogicClicked);
}

ConditionEditDlg::~ConditionEditDlg()
{
    qDebug() << "ConditionEditDlg::~ConditionEditDlg()...";
}

void ConditionEditDlg::setData(const QVariantList &candidates, const QList<CompareOp> &compares,
                               const QList<LogicOp> &logics)
{
    // Candidates must be stored before any row is built, because each compare row looks up its
    // operand texts in them. Rows are appended to whatever the lists already hold.
    m_candidates = candidates;
    for (const CompareOp &op : compares)
        addCompareItem(op);
    // Compares go in first, so logic rows can resolve the names of the compares they join. Logic
    // rows are added in the given order, so a logic op that depends on a logic op later in the
    // list shows without that name.
    for (const LogicOp &op : logics)
        addLogicItem(op);
}

bool ConditionEditDlg::getData(QList<CompareOp> &compares, QList<LogicOp> &logics) const
{
    // Reads each row's stored operation rather than its labels, so what comes back is exactly what
    // was added, in list order.
    compares.clear();
    logics.clear();
    for (int i = 0; i < m_compareList->count(); ++i) {
        if (auto *row = qobject_cast<CompareOpItem *>(m_compareList->itemWidget(m_compareList->item(i))))
            compares.append(row->data());
    }
    for (int i = 0; i < m_logicList->count(); ++i) {
        if (auto *row = qobject_cast<LogicOpItem *>(m_logicList->itemWidget(m_logicList->item(i))))
            logics.append(row->data());
    }
    return true;
}

void ConditionEditDlg::addCompareItem(const CompareOp &op)
{
    // Created without a parent; setItemWidget places it in the list, which then owns it.
    auto *row = new CompareOpItem;
    connect(row, &CompareOpItem::deleteItem, this, &ConditionEditDlg::OnDeleteCompareItem);
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(100, 70));
    m_compareList->addItem(item);
    m_compareList->setItemWidget(item, row);
    // setListItem has to happen before the row can be clicked, because the delete signal carries
    // this item back to OnDeleteCompareItem.
    row->setListItem(item);
    row->setData(m_candidates, op);
    // With kMaxConditionRows at 10, the tenth row hides the add button. Loaded sets with more rows
    // are still all added, and the >= keeps the button hidden for them.
    if (m_compareList->count() >= kMaxConditionRows)
        m_compareAdd->hide();
    // The first compare makes logic operations possible (a loaded set may already be full).
    if (m_compareList->count() == 1 && m_logicList->count() < kMaxConditionRows)
        m_logicAdd->show();
}

void ConditionEditDlg::addLogicItem(const LogicOp &op)
{
    auto *row = new LogicOpItem;
    connect(row, &LogicOpItem::deleteItem, this, &ConditionEditDlg::OnDeleteLogicItem);
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(100, 70));
    m_logicList->addItem(item);
    m_logicList->setItemWidget(item, row);
    row->setListItem(item);
    // The row turns its dependency ids into names using the operations currently in both lists,
    // read after the new item is already in place.
    QList<CompareOp> compares;
    QList<LogicOp> logics;
    getData(compares, logics);
    row->setData(compares, logics, op);
    // Same limit as compares; OnDeleteLogicItem shows the button again below it.
    if (m_logicList->count() >= kMaxConditionRows)
        m_logicAdd->hide();
}

void ConditionEditDlg::OnAddCompareClicked()
{
    // Each click gets a fresh editor with no parent and no object name, so result() makes a new
    // random id. The result is read before the dialog is deleted.
    auto *dlg = new CompareOpEditDlg;
    dlg->setCandidates(m_candidates);
    if (dlg->exec() == QDialog::Accepted)
        addCompareItem(dlg->result());
    delete dlg;
}

void ConditionEditDlg::OnAddLogicClicked()
{
    // Every current compare and logic operation is offered as a dependency, so a logic op can also
    // join earlier logic ops.
    QList<CompareOp> compares;
    QList<LogicOp> logics;
    getData(compares, logics);
    auto *dlg = new LogicOpEditDlg;
    dlg->setCandidates(compares, logics);
    if (dlg->exec() == QDialog::Accepted)
        addLogicItem(dlg->result());
    delete dlg;
}

void ConditionEditDlg::OnDeleteCompareItem(const QListWidgetItem *item)
{
    // row is -1 when the item is not in this list, and then nothing changes.
    const int row = m_compareList->row(item);
    if (row < 0)
        return;
    if (QWidget *w = m_compareList->itemWidget(m_compareList->item(row)))
        w->deleteLater(); // its delete button is still inside its click
    // takeItem removes the item from the list and hands it back, so it is deleted here.
    delete m_compareList->takeItem(row);
    // Dropping back under the limit, for example from 10 rows to 9, shows the add button again.
    if (m_compareAdd->isHidden() && m_compareList->count() < kMaxConditionRows)
        m_compareAdd->show();
    if (m_compareList->count() == 0) {
        // Logic operations join compares: without any there is nothing left to join.
        for (int i = 0; i < m_logicList->count(); ++i) {
            if (QWidget *w = m_logicList->itemWidget(m_logicList->item(i)))
                w->deleteLater();
        }
        // clear() deletes every logic item; their row widgets were already scheduled for deletion
        // above.
        m_logicList->clear();
        m_logicAdd->hide();
    }
}

void ConditionEditDlg::OnDeleteLogicItem(const QListWidgetItem *item)
{
    const int row = m_logicList->row(item);
    if (row < 0)
        return;
    if (QWidget *w = m_logicList->itemWidget(m_logicList->item(row)))
        w->deleteLater();
    delete m_logicList->takeItem(row);
    // The button returns only while at least one compare remains, the same rule addCompareItem
    // uses.
    if (m_logicAdd->isHidden() && m_logicList->count() < kMaxConditionRows && m_compareList->count() > 0)
        m_logicAdd->show();
}

void ConditionEditDlg::closeEvent(QCloseEvent *event)
{
    qDebug() << "ConditionEditDlg::closeEvent...";
    NDialogEx::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// CompareOpEditDlg

CompareOpEditDlg::CompareOpEditDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setFixedSize(400, 220);
    setTitle(translateText(QStringLiteral("#IDS_CompOperate_Editor")));
    setButtonBox(true, true);
    setStyleSheet(QStringLiteral("QLabel{font-size:14px;}"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(6, 12, 6, 6);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);

    auto *nameRow = new QWidget(contentWidget);
    nameRow->setFixedHeight(40);
    auto *nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->addWidget(new QLabel(translateText(QStringLiteral("#IDS_CompName")), nameRow));
    m_name = makeNameEdit(nameRow);
    nameLayout->addWidget(m_name);
    layout->addWidget(nameRow);

    // The left operand can only bind to an output; the right one can also take a typed constant
    // (see OnEditorSelectChanged).
    layout->addWidget(new QLabel(translateText(QStringLiteral("#IDS_CompContent")), contentWidget));

    auto *operandRow = new QWidget(contentWidget);
    operandRow->setFixedHeight(35);
    auto *operandLayout = new QHBoxLayout(operandRow);
    operandLayout->setContentsMargins(0, 0, 0, 0);
    m_left = new VxKitInputEdit(operandRow);
    m_left->setObjectName(QStringLiteral("editLeft"));
    m_operator = new ComboBoxEx(operandRow);
    m_operator->setObjectName(QStringLiteral("cbxOperator"));
    m_operator->setFixedSize(45, 34);
    m_operator->setStyleSheet(QStringLiteral("font-size:14px;"));
    m_right = new VxKitInputEdit(operandRow);
    m_right->setObjectName(QStringLiteral("editRight"));
    operandLayout->addWidget(m_left);
    operandLayout->addWidget(m_operator);
    operandLayout->addWidget(m_right);
    layout->addWidget(operandRow);

    // Both operand edits report to one slot, which tells them apart by sender().
    connect(m_left, &VxKitInputEdit::selectChanged, this, &CompareOpEditDlg::OnEditorSelectChanged);
    connect(m_right, &VxKitInputEdit::selectChanged, this, &CompareOpEditDlg::OnEditorSelectChanged);
}

CompareOpEditDlg::~CompareOpEditDlg()
{
    qDebug() << "CompareOpEditDlg::~CompareOpEditDlg()...";
}

void CompareOpEditDlg::setCandidates(const QVariantList &candidates)
{
    // Only the left operand is filled here. The right one stays cleared and disabled until a left
    // output is chosen, because its choices depend on that output's type.
    m_candidates = candidates;
    setupInputEdit(m_left, QStringLiteral("DEPENDENCY"), m_candidates);
}

void CompareOpEditDlg::setupInputEdit(VxKitInputEdit *edit, const QString &kinds, const QVariantList &candidates)
{
    if (!edit)
        return;
    // clear() empties the menu and disables the button, so each call rebuilds the choices from
    // scratch.
    edit->clear();
    edit->setTypeEnum(kinds);
    if (!candidates.isEmpty()) {
        QList<VxKitInputChoice *> choices;
        for (const QVariant &v : candidates) {
            // key becomes the entry id, value its shown text, and name its type;
            // OnEditorSelectChanged matches that type against the left choice.
            const ZDFeatureInfo f = zdcontrols::featureOf(v);
            choices.append(new VxKitInputChoice(f.key, f.value.toString(), f.name));
        }
        edit->setChoices(choices);
        // addChoice copies id, text and type into the actions it creates, so the choice objects
        // are freed right after.
        qDeleteAll(choices);
    }
    // With kinds "DEPENDENCY" and no candidates, nothing gets added and the button stays disabled,
    // so that operand cannot be set at all.
    edit->addTypeChoices(kinds);
}

void CompareOpEditDlg::OnEditorSelectChanged(const QString &id, const QString &text, const QString &type)
{
    Q_UNUSED(id)
    Q_UNUSED(text)
    if (sender() == m_left) {
        // Choosing the left output decides the rest of the row: it sets the operator list and the
        // right-hand outputs, which are limited to its type.
        m_operator->clear();
        // Numbers get all six comparisons and char* only equality; any other type leaves the
        // operator box empty.
        if (type == QLatin1String("int") || type == QLatin1String("float")) {
            m_operator->addItems({QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("=="), QStringLiteral("!="),
                                  QStringLiteral("<"), QStringLiteral("<=")});
        } else if (type == QLatin1String("char*")) {
            m_operator->addItems({QStringLiteral("=="), QStringLiteral("!=")});
        }
        if (m_operator->count() > 0)
            m_operator->setCurrentIndex(0);
        // For example, a left int output offers only the int outputs, plus the custom constant
        // added by "FIXED".
        QVariantList sameType;
        for (const QVariant &v : qAsConst(m_candidates)) {
            if (zdcontrols::featureOf(v).name == type)
                sameType.append(v);
        }
        // Stored before the right edit is rebuilt, because a later constant choice on the right
        // reads it to pick a validator.
        m_right->setProperty(kRightOperandType, type);
        setupInputEdit(m_right, QStringLiteral("DEPENDENCY FIXED"), sameType);
    } else if (sender() == m_right) {
        // Picking an output on the right sets a null validator; a constant gets a validator by the
        // left type, and a char* constant accepts any text.
        QValidator *validator = nullptr;
        if (type == QLatin1String("FIXED")) {
            const QString editType = m_right->property(kRightOperandType).toString();
            if (editType == QLatin1String("int")) {
                validator = new QIntValidator(this);
            } else if (editType == QLatin1String("float")) {
                auto *real = new QDoubleValidator(this);
                // The constant goes to the camera as typed: always a decimal point.
                real->setLocale(QLocale::c());
                validator = real;
            }
        }
        m_right->lineEdit()->setValidator(validator);
    }
}

bool CompareOpEditDlg::onConfirm()
{
    // Only the name and the right operand are checked here. The right text of a chosen output is
    // that output's shown text, so it is empty only for a constant nobody typed.
    const QLineEdit *line = m_right->lineEdit();
    // A validated constant may hold an unfinished number ("-", "1e"): not a value either.
    if (m_name->text().isEmpty() || line->text().isEmpty() || (line->validator() && !line->hasAcceptableInput())) {
        showFailure(this, "#IDS_CompOperate_Edit_Failed");
        return false;
    }
    return true;
}

CompareOp CompareOpEditDlg::result() const
{
    CompareOp op;
    // A fresh dialog has no object name, so it gets a new random 8-character id; an object name
    // set by the caller is kept as the id instead.
    op.id = objectName().isEmpty() ? getRandString(8) : objectName();
    op.name = m_name->text();
    op.op = m_operator->currentText();
    // type is the left output's value type, read back from the right edit's property.
    op.type = m_right->property(kRightOperandType).toString();
    QString id, text;
    m_left->value(id, text);
    op.left_dep_value = id;
    // Cleared because value() leaves id untouched when the right edit never got an id property.
    id.clear();
    text.clear();
    m_right->value(id, text);
    // A chosen output sets a non-empty id. The custom entry's id is empty, so an empty id means a
    // typed constant whose text is the value.
    if (!id.isEmpty()) {
        op.right_dep_type = QStringLiteral("DEPENDENCY");
        op.right_dep_value = id;
    } else {
        op.right_dep_type = QStringLiteral("FIXED");
        op.right_dep_value = text;
    }
    return op;
}

// ---------------------------------------------------------------------------------------------
// OperationRow, CompareOpItem

OperationRow::OperationRow(QWidget *parent) : QWidget(parent)
{
    QToolButton *remove = buildOperationRow(this, m_name, m_content);
    m_delete = remove;
    // The lambda reads m_item at click time, so it reports whatever item setListItem stored last.
    connect(remove, &QToolButton::clicked, this, [this]() { emit deleteItem(m_item); });
}

void OperationRow::showTexts(const QString &name, const QString &content)
{
    m_name->setText(name);
    m_content->setText(content);
    setToolTip(content);
}

void OperationRow::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    paintPlainWidget(this);
}

CompareOpItem::CompareOpItem(QWidget *parent) : OperationRow(parent)
{
}

CompareOpItem::~CompareOpItem()
{
    qDebug() << "CompareOpItem::~CompareOpItem()...";
}

void CompareOpItem::setData(const QVariantList &candidates, const CompareOp &op)
{
    // The object name becomes the operation id.
    m_op = op;
    setObjectName(op.id);
    QString left;
    // Operands are stored as output ids, and the row shows their texts looked up in candidates. A
    // constant on the right is shown as typed, while an id with no matching candidate shows as
    // empty.
    QString right = op.right_dep_type == QLatin1String("FIXED") ? op.right_dep_value : QString();
    for (const QVariant &v : candidates) {
        const ZDFeatureInfo f = zdcontrols::featureOf(v);
        if (f.key == op.left_dep_value)
            left = f.value.toString();
        // The right.isEmpty() test keeps a constant from being replaced when it happens to equal a
        // candidate key.
        if (right.isEmpty() && f.key == op.right_dep_value)
            right = f.value.toString();
        if (!left.isEmpty() && !right.isEmpty())
            break;
    }
    // For example, left "Area", op ">=" and right "100" give Area, then a red span holding &gt;=,
    // then 100.
    const QString content = QStringLiteral("%1 %2 %3")
                                .arg(shownAsText(left), QString::fromLatin1(kRedSpan).arg(shownAsText(op.op)), shownAsText(right));
    showTexts(op.name, content);
}

// ---------------------------------------------------------------------------------------------
// LogicOpEditDlg

LogicOpEditDlg::LogicOpEditDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setFixedSize(480, 400);
    setTitle(translateText(QStringLiteral("#IDS_Logic_Editor")));
    setButtonBox(true, true);
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(6);
    layout->setContentsMargins(6, 12, 6, 6);

    auto *nameRow = new QWidget(contentWidget);
    nameRow->setFixedHeight(40);
    auto *nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(1, 1, 1, 1);
    auto *label = new QLabel(translateText(QStringLiteral("#IDS_LogicName")), nameRow);
    label->setStyleSheet(QStringLiteral("font-size:14px;"));
    nameLayout->addWidget(label);
    m_name = makeNameEdit(nameRow);
    nameLayout->addWidget(m_name);
    m_operator = new ComboBoxEx(nameRow);
    m_operator->setObjectName(QStringLiteral("cbxOperator"));
    m_operator->setFixedSize(80, 34);
    m_operator->setStyleSheet(QStringLiteral("font-size:14px;"));
    // Only AND and OR; the chosen text is stored as the operation's op.
    m_operator->addItems({QStringLiteral("AND"), QStringLiteral("OR")});
    nameLayout->addWidget(m_operator);
    layout->addWidget(nameRow);

    // Each candidate is a checkbox named by its operation id, and result() collects the ids of the
    // ticked ones.
    m_list = new QListWidget(contentWidget);
    m_list->setObjectName(QStringLiteral("listCandidates"));
    prepareList(m_list, QMargins(9, 6, 9, 6));
    layout->addWidget(m_list);
}

LogicOpEditDlg::~LogicOpEditDlg()
{
    qDebug() << "LogicOpEditDlg::~LogicOpEditDlg()...";
}

void LogicOpEditDlg::setCandidates(const QList<CompareOp> &compares, const QList<LogicOp> &logics)
{
    auto addBox = [this](const QString &id, const QString &name, const QString &style) {
        // Created with m_list as parent, which appends it; setItemWidget then takes the checkbox.
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(0, 40));
        auto *box = new QCheckBox(name);
        box->setObjectName(id);
        box->setStyleSheet(style);
        m_list->setItemWidget(item, box);
    };
    for (const CompareOp &op : compares) {
        addBox(op.id, op.name,
               QStringLiteral("QCheckBox{padding-left:6px; padding-right:6px; font-size:14px;}"
                              "QCheckBox:focus{border:none;}"));
    }
    for (const LogicOp &op : logics) {
        addBox(op.id, op.name,
               QStringLiteral("QCheckBox{padding-left:6px; padding-right:6px; font-size:14px; }"
                              "QCheckBox:focus{border:none;}"));
    }
}

LogicOp LogicOpEditDlg::result() const
{
    LogicOp op;
    // Always a fresh id here, unlike CompareOpEditDlg::result, which keeps an object name set by
    // the caller.
    op.id = getRandString(8);
    op.name = m_name->text();
    op.op = m_operator->currentText();
    // dep_ids follow list order: compares first, then logic ops, as setCandidates added them.
    for (int i = 0; i < m_list->count(); ++i) {
        auto *box = qobject_cast<QCheckBox *>(m_list->itemWidget(m_list->item(i)));
        if (box && box->isChecked())
            op.dep_ids.append(box->objectName());
    }
    return op;
}

bool LogicOpEditDlg::onConfirm()
{
    bool ticked = false;
    // Stops at the first ticked box. Accepting needs both a name and at least one tick.
    for (int i = 0; i < m_list->count() && !ticked; ++i) {
        auto *box = qobject_cast<QCheckBox *>(m_list->itemWidget(m_list->item(i)));
        ticked = box && box->isChecked();
    }
    if (m_name->text().isEmpty() || !ticked) {
        showFailure(this, "#IDS_Logic_Edit_Failed");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// LogicOpItem

LogicOpItem::LogicOpItem(QWidget *parent) : OperationRow(parent)
{
}

LogicOpItem::~LogicOpItem()
{
    qDebug() << "LogicOpItem::~LogicOpItem()...";
}

void LogicOpItem::setData(const QList<CompareOp> &compares, const QList<LogicOp> &logics, const LogicOp &op)
{
    m_op = op;
    setObjectName(op.id);
    QStringList names;
    // Names follow the order of the given lists, compares first and then logic ops, not the order
    // of dep_ids. Ids found in neither list are left out.
    for (const CompareOp &c : compares) {
        if (op.dep_ids.contains(c.id))
            names.append(shownAsText(c.name));
    }
    for (const LogicOp &l : logics) {
        if (op.dep_ids.contains(l.id))
            names.append(shownAsText(l.name));
    }
    // For example, AND over A and B shows A, a red AND, then B. One dependency shows just its
    // name, and none shows an empty text.
    const QString separator = QStringLiteral(" %1 ").arg(QString::fromLatin1(kRedSpan).arg(shownAsText(op.op)));
    const QString content = names.join(separator);
    showTexts(op.name, content);
}
