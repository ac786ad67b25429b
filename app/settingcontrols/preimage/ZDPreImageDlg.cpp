/*
 * Builds the chain editor's form in code and keeps the step list, the two combos and the chain
 * value in step. Each list item carries its STRU_PRE_METHOD_DATA under Qt::UserRole. Selecting an
 * item loads its method and level into the combos (showCurrentStep), and changing a combo writes
 * them back into the current item (applyCombos). Every edit ends in rebuildValue, which writes the
 * whole chain from the list and emits it. setValue refills the list under signal blockers and
 * emits nothing.
 */
#include "settingcontrols/preimage/ZDPreImageDlg.h"

#include "base/ZDI18nUtil.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/StyleConstants.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

struct ZDPreImageDlg::Form
{
    QHBoxLayout *horizontalLayout = nullptr;
    QListWidget *listWidgetResult = nullptr;
    ComboBoxEx *cmbType = nullptr;
    ComboBoxEx *cmbValue = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QWidget *side = nullptr;
    QWidget *buttons = nullptr;

    // Lays out the step list on the left and a side column on the right. The column holds the two
    // combos at the top and, below a stretching spacer, the buttons in a grid: Up and Down share
    // one row, Add and Delete the next.
    void setupUi(QWidget *editor)
    {
        editor->setObjectName(QStringLiteral("ZDPreImageDlg"));
        editor->resize(450, 249);
        horizontalLayout = new QHBoxLayout(editor);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(12);
        horizontalLayout->setContentsMargins(10, 10, 10, 10);

        listWidgetResult = new QListWidget(editor);
        listWidgetResult->setObjectName(QStringLiteral("listWidgetResult"));
        listWidgetResult->setMinimumSize(0, 140);
        listWidgetResult->setMaximumSize(600, 20000);
        horizontalLayout->addWidget(listWidgetResult);

        side = new QWidget(editor);
        side->setObjectName(QStringLiteral("widget_2"));
        side->setFixedWidth(180);
        auto *sideLayout = new QVBoxLayout(side);
        sideLayout->setObjectName(QStringLiteral("verticalLayout"));
        sideLayout->setSpacing(6);
        sideLayout->setContentsMargins(0, 0, 0, 0);

        auto *combos = new QWidget(side);
        combos->setObjectName(QStringLiteral("widget_3"));
        combos->setMinimumHeight(80);
        combos->setMaximumHeight(200);
        auto *comboLayout = new QVBoxLayout(combos);
        comboLayout->setObjectName(QStringLiteral("verticalLayout_2"));
        comboLayout->setSpacing(6);
        comboLayout->setContentsMargins(0, 0, 0, 0);
        cmbType = new ComboBoxEx(combos);
        cmbType->setObjectName(QStringLiteral("cmbType"));
        cmbType->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        cmbValue = new ComboBoxEx(combos);
        cmbValue->setObjectName(QStringLiteral("cmbValue"));
        cmbValue->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A device may state up to 65 536 levels: neither the combo's size nor its rows' layout
        // measures every level text at each font or parent change (the side column fixes the
        // width anyway, and the rows look alike).
        cmbValue->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cmbValue->setMinimumContentsLength(8);
        if (auto *levelView = qobject_cast<QListView *>(cmbValue->view()))
            levelView->setUniformItemSizes(true);
        comboLayout->addWidget(cmbType);
        comboLayout->addWidget(cmbValue);
        comboLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        sideLayout->addWidget(combos);
        sideLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        buttons = new QWidget(side);
        buttons->setObjectName(QStringLiteral("widget"));
        buttons->setStyleSheet(PrimaryButtonStyle);
        auto *grid = new QGridLayout(buttons);
        grid->setObjectName(QStringLiteral("gridLayout_2"));
        grid->setSpacing(6);
        grid->setContentsMargins(0, 0, 0, 0);
        auto button = [this](const char *name) {
            auto *b = new QPushButton(buttons);
            b->setObjectName(QString::fromLatin1(name));
            return b;
        };
        btnUp = button("btnUp");
        btnDown = button("btnDown");
        btnAdd = button("btnAdd");
        btnDelete = button("btnDelete");
        grid->addWidget(btnUp, 1, 2);
        grid->addWidget(btnDown, 1, 3);
        grid->addWidget(btnAdd, 3, 2);
        grid->addWidget(btnDelete, 3, 3);
        sideLayout->addWidget(buttons);

        horizontalLayout->addWidget(side);

        btnUp->setText(translateText(QStringLiteral("#IDS_MoveUp")));
        btnDown->setText(translateText(QStringLiteral("#IDS_MoveDown")));
        btnAdd->setText(translateText(QStringLiteral("#IDS_Add")));
        btnDelete->setText(translateText(QStringLiteral("#IDS_Delete")));
    }
};

// Without a command object no form is built, so every widget accessor returns null. With one, the
// form is built before the connection check, so an inert editor still shows its widgets.
ZDPreImageDlg::ZDPreImageDlg(QPointer<ZDDeviceCommand> command, PreImageMethodTable *table, QWidget *parent)
    : QWidget(parent)
    , m_command(command)
{
    if (!command)
        return;
    // Both types are registered before any QVariant carries a method pointer or a step.
    preImageMethodMetaType();
    preMethodDataMetaType();
    m_form = std::make_unique<Form>();
    m_form->setupUi(this);
    // A command object whose connection is gone means the device went away: show, do nothing.
    if (!command->connector() || !table)
        return;
    m_table = table;

    Form &f = *m_form;
    // A new method resets the level combo to its first level (forStep false) and writes both into
    // the current step. fillLevels blocks the level combo, so applyCombos runs once here and not
    // again for the level change.
    connect(f.cmbType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        fillLevels(m_form->cmbType->currentData().value<STRU_PREIMAGE_METHOD *>(), false, 0);
        applyCombos();
    });
    connect(f.cmbValue, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { applyCombos(); });
    // This is connected before the methods are added, so filling the combo fills the first
    // method's levels through the lambda above. applyCombos then finds no current step and does
    // nothing.
    for (STRU_PREIMAGE_METHOD *method : m_table->methods())
        f.cmbType->addItem(method->name, QVariant::fromValue(method));
    if (f.cmbType->count() > 0)
        f.cmbType->setCurrentIndex(0);
    connect(f.btnUp, &QPushButton::clicked, this, [this] { moveStep(-1); });
    connect(f.btnDown, &QPushButton::clicked, this, [this] { moveStep(1); });
    connect(f.btnDelete, &QPushButton::clicked, this, &ZDPreImageDlg::deleteStep);
    connect(f.btnAdd, &QPushButton::clicked, this, &ZDPreImageDlg::addStep);
    connect(f.listWidgetResult, &QListWidget::itemSelectionChanged, this, &ZDPreImageDlg::showCurrentStep);

    f.cmbType->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView {min-height: 200px; max-height: 500px; }"));
    updateButtons();
    const QMargins margins = f.horizontalLayout->contentsMargins();
    // With setupUi's height of 249 and margins of 10, the list is fixed at 249 − 10 − 10 − 10 =
    // 219.
    f.listWidgetResult->setFixedHeight(height() - margins.top() - margins.bottom() - 10);
}

ZDPreImageDlg::~ZDPreImageDlg() = default;

void ZDPreImageDlg::showEvent(QShowEvent *event)
{
    // The side column is 180 wide, or as wide as its two buttons of a row need in the language
    // and font shown (known once the buttons are polished, which showing does first).
    if (m_form) {
        m_form->side->setFixedWidth(qMax(180, m_form->buttons->minimumSizeHint().width()));
        fitListWidth();
    }
    QWidget::showEvent(event);
}

void ZDPreImageDlg::fitListWidth()
{
    // At least as wide as the widest step, so that no step's text is cut.
    QListWidget *list = m_form->listWidgetResult;
    // sizeHintForColumn(0) gives the widest item's width, plus one frame on each side; an empty
    // list drops the minimum to 0.
    list->setMinimumWidth(list->count() > 0 ? list->sizeHintForColumn(0) + 2 * list->frameWidth() : 0);
}

QListWidget *ZDPreImageDlg::listWidget() const
{
    return m_form ? m_form->listWidgetResult : nullptr;
}

ComboBoxEx *ZDPreImageDlg::typeCombo() const
{
    return m_form ? m_form->cmbType : nullptr;
}

ComboBoxEx *ZDPreImageDlg::levelCombo() const
{
    return m_form ? m_form->cmbValue : nullptr;
}

QPushButton *ZDPreImageDlg::upButton() const
{
    return m_form ? m_form->btnUp : nullptr;
}

QPushButton *ZDPreImageDlg::downButton() const
{
    return m_form ? m_form->btnDown : nullptr;
}

QPushButton *ZDPreImageDlg::addButton() const
{
    return m_form ? m_form->btnAdd : nullptr;
}

QPushButton *ZDPreImageDlg::deleteButton() const
{
    return m_form ? m_form->btnDelete : nullptr;
}

void ZDPreImageDlg::fillLevels(STRU_PREIMAGE_METHOD *method, bool forStep, int stepLevel)
{
    ComboBoxEx *combo = m_form->cmbValue;
    // Blocked so that clearing and refilling fire no currentIndexChanged into applyCombos; each
    // caller applies or shows the result itself.
    const QSignalBlocker block(combo);
    combo->clear();
    if (!method)
        return;
    // Equal bounds, including 0 and 0 for a method without levels, give one hidden item, so
    // addStep and applyCombos still read a level.
    if (method->minLevel == method->maxLevel) {
        combo->addItem(m_table->levelName(method->minLevel), method->minLevel);
        combo->setCurrentIndex(0);
        combo->hide();
        return;
    }
    // A level the device names again is one item; the expansion is capped, so a device's level
    // range never fills the combo without end.
    for (int level : PreImageMethodTable::levelsOf(*method))
        combo->addItem(m_table->levelName(level), level);
    // For a shown step its own level is selected; a level missing from the list, or a newly chosen
    // method, falls back to the first item.
    const int at = forStep ? combo->findData(stepLevel) : -1;
    combo->setCurrentIndex(at >= 0 ? at : 0);
    combo->show();
}

QString ZDPreImageDlg::stepText(const STRU_PRE_METHOD_DATA &step) const
{
    if (!step.method)
        return QString();
    // A single-level method shows its name alone; otherwise the level's name follows in brackets.
    if (step.method->minLevel == step.method->maxLevel)
        return step.method->name;
    return QStringLiteral("%1(%2)").arg(step.method->name, m_table->levelName(step.level));
}

void ZDPreImageDlg::applyCombos()
{
    // With no current step the combos only choose what the next Add appends.
    QListWidgetItem *item = m_form->listWidgetResult->currentItem();
    if (!item)
        return;
    STRU_PRE_METHOD_DATA step = item->data(Qt::UserRole).value<STRU_PRE_METHOD_DATA>();
    step.method = m_form->cmbType->currentData().value<STRU_PREIMAGE_METHOD *>();
    step.level = m_form->cmbValue->currentData().toInt();
    item->setData(Qt::UserRole, QVariant::fromValue(step));
    item->setText(stepText(step));
    rebuildValue();
}

void ZDPreImageDlg::showCurrentStep()
{
    if (QListWidgetItem *item = m_form->listWidgetResult->currentItem()) {
        const STRU_PRE_METHOD_DATA step = item->data(Qt::UserRole).value<STRU_PRE_METHOD_DATA>();
        ComboBoxEx *types = m_form->cmbType;
        int found = -1;
        // The type combo holds the table's method pointers, so the step's method is found by
        // pointer identity. A method not found leaves the combos as they were.
        for (int i = 0; i < types->count() && found < 0; ++i)
            if (types->itemData(i).value<STRU_PREIMAGE_METHOD *>() == step.method)
                found = i;
        if (found >= 0) {
            // Blocked so the type combo's lambda does not reset the level to the first one and
            // overwrite the step being shown.
            const QSignalBlocker block(types);
            types->setCurrentIndex(found);
            fillLevels(step.method, true, step.level);
        }
    }
    updateButtons();
}

void ZDPreImageDlg::appendStep(const STRU_PRE_METHOD_DATA &step)
{
    QListWidget *list = m_form->listWidgetResult;
    auto *item = new QListWidgetItem(stepText(step));
    item->setData(Qt::UserRole, QVariant::fromValue(step));
    {
        // Only the insertion is blocked. setCurrentItem then fires itemSelectionChanged, so
        // showCurrentStep syncs the combos and buttons, unless the caller already blocks the list
        // as setValue does.
        const QSignalBlocker block(list);
        list->addItem(item);
    }
    list->setCurrentItem(item);
}

void ZDPreImageDlg::addStep()
{
    if (!m_table)
        return;
    // The new step takes the method and level the combos show; with no methods offered nothing is
    // added.
    STRU_PRE_METHOD_DATA step;
    step.method = m_form->cmbType->currentData().value<STRU_PREIMAGE_METHOD *>();
    if (!step.method)
        return;
    step.level = m_form->cmbValue->currentData().toInt();
    appendStep(step);
    updateButtons();
    rebuildValue();
}

void ZDPreImageDlg::moveStep(int delta)
{
    if (!m_table)
        return;
    QListWidget *list = m_form->listWidgetResult;
    const int row = list->currentRow();
    if (row < 0 || row >= list->count())
        return;
    {
        // Everything here is blocked, so showCurrentStep does not run; the combos already show the
        // moved step, and updateButtons follows.
        const QSignalBlocker block(list);
        QListWidgetItem *item = list->takeItem(row);
        // Up stops at the first row; down at the last (the list is one shorter while taken).
        const int target = qBound(0, row + delta, list->count());
        // With three rows, Down on row 2 takes the item out (two rows left), and qBound(0, 3, 2) =
        // 2 puts it back last. Up on row 0 gives qBound(0, −1, 2) = 0.
        list->insertItem(target, item);
        list->setCurrentRow(target);
    }
    updateButtons();
    rebuildValue();
}

void ZDPreImageDlg::deleteStep()
{
    if (!m_table)
        return;
    QListWidgetItem *item = m_form->listWidgetResult->currentItem();
    if (!item)
        return;
    delete item;
    updateButtons();
    rebuildValue();
}

void ZDPreImageDlg::updateButtons()
{
    if (!m_table)
        return;
    Form &f = *m_form;
    const int n = f.listWidgetResult->count();
    // With steps, Add stays enabled only while there are fewer steps than the table's slot count.
    // Up and Down need a current row that is not the first or the last row respectively. An empty
    // list offers only Add.
    if (n > 0) {
        f.btnDelete->setEnabled(true);
        f.btnAdd->setEnabled(n < m_table->slotCount());
        const int row = f.listWidgetResult->currentRow();
        const bool inside = row >= 0 && row < n;
        f.btnUp->setEnabled(inside && row > 0);
        f.btnDown->setEnabled(inside && row < n - 1);
    } else {
        f.btnAdd->setEnabled(true);
        f.btnDelete->setEnabled(false);
        f.btnUp->setEnabled(false);
        f.btnDown->setEnabled(false);
    }
}

void ZDPreImageDlg::rebuildValue()
{
    const int slotTotal = m_table->slotCount();
    QListWidget *list = m_form->listWidgetResult;
    // Example: m_number 0, four slots and one step of method 2 at level 5 give 0ZI4ZS, then
    // 2ZF5AC, then 0ZF0AA three times for the unused slots.
    QString value = QStringLiteral("%1ZI%2ZS").arg(m_number).arg(slotTotal);
    for (int i = 0; i < list->count(); ++i) {
        const STRU_PRE_METHOD_DATA step = list->item(i)->data(Qt::UserRole).value<STRU_PRE_METHOD_DATA>();
        const int id = step.method ? step.method->id : 0;
        value += QStringLiteral("%1ZF%2%3").arg(id).arg(step.level).arg(preImageMethodCode(id));
    }
    for (int i = list->count(); i < slotTotal; ++i)
        value += QLatin1String("0ZF0AA");
    // Kept so that setValue ignores the host handing this same value back.
    m_value = value;
    fitListWidth();
    emit signal_change(value);
}

void ZDPreImageDlg::setValue(const QString &value)
{
    // m_value is only the last value this editor emitted, so an echo of it changes nothing; any
    // other text refills the list.
    if (!m_table || value == m_value)
        return;
    QListWidget *list = m_form->listWidgetResult;
    {
        // The whole refill is blocked, including appendStep's setCurrentItem, so no selection
        // signal runs mid-refill; showCurrentStep runs once at the end.
        const QSignalBlocker block(list);
        const int row = list->currentRow();
        list->clear();
        QStringList ids, levels;
        // The number is taken whenever the value has "ZI", also when it has no "ZS" after it.
        if (parsePreImageValue(value, m_number, ids, levels)) {
            for (int i = 0; i < ids.size(); ++i) {
                const int id = ids.at(i).toInt();
                const int level = levels.at(i).toInt();
                STRU_PREIMAGE_METHOD *method = nullptr;
                // Each id is looked up in the table. A step whose method the table lacks, or whose
                // level lies outside its minimum and maximum, is dropped: for example, level 12
                // for a method with levels 3 to 9.
                for (STRU_PREIMAGE_METHOD *m : m_table->methods())
                    if (m->id == id) {
                        method = m;
                        break;
                    }
                if (!method || level > method->maxLevel || level < method->minLevel)
                    continue;
                appendStep(STRU_PRE_METHOD_DATA{level, method});
            }
        }
        // The previously current row is kept when the new list still reaches it.
        if (row >= 0 && row < list->count())
            list->setCurrentRow(row);
    }
    fitListWidth();
    // Loads the kept step into the combos and sets the buttons for the new list.
    showCurrentStep();
}
