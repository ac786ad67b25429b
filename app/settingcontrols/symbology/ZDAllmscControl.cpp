/*
 * ALLMSCForm shows the symbologies the item's Limit offers on the left and the chosen ones on the
 * right, with buttons between them. The constructor only builds widgets; connectButtons then loads
 * the options, sets the translated texts and wires every action. Each edit ends in syncValue,
 * which rebuilds the value from the right list and emits signal_change only when the value
 * differs. ZDAllmscControlBase forwards that signal, and when given a value it refills both lists
 * without emitting anything.
 */
#include "ZDAllmscControl.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceConfigs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

ALLMSCForm::ALLMSCForm(_tagZDPropertyItem *item, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
{
    setObjectName(QStringLiteral("ALLMSCForm"));
    resize(526, 276);
    setWindowTitle(QStringLiteral("Form"));
    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    listWidgetBarcodeType = new QListWidget(this);
    listWidgetBarcodeType->setObjectName(QStringLiteral("listWidgetBarcodeType"));
    row->addWidget(listWidgetBarcodeType);
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("widget"));
    auto *column = new QVBoxLayout(buttons);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(0, 0, 0, 0);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, buttons);
        b->setObjectName(QLatin1String(name));
        column->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral(">>"));
    btnDel = button("btnDel", QStringLiteral("<<"));
    // The move and clear buttons stay blank until connectButtons sets their translated texts.
    btnMoveUp = button("btnMoveUp", QString());
    btnMoveDown = button("btnMoveDown", QString());
    btnClearAll = button("btnClearAll", QString());
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addWidget(buttons);
    listWidgetSet = new QListWidget(this);
    listWidgetSet->setObjectName(QStringLiteral("listWidgetSet"));
    row->addWidget(listWidgetSet);
}

void ALLMSCForm::connectButtons()
{
    // With no item the options stay empty, so nothing is offered.
    m_options.clear();
    if (m_item)
        parseLimitValues(m_item->limit, m_options);
    btnClearAll->setText(translateText(QStringLiteral("#IDS_Clear")));
    btnMoveUp->setText(translateText(QStringLiteral("#IDS_MoveUp")));
    btnMoveDown->setText(translateText(QStringLiteral("#IDS_MoveDown")));

    // Copies the shown name and the UserRole value; syncValue(true) then removes that value from
    // the offered list. Example: with 3, 5 and 12 offered, adding 5 gives "5F" and leaves 3 and 12
    // offered.
    auto copyToSet = [this](QListWidgetItem *from) {
        auto *to = new QListWidgetItem(from->text(), listWidgetSet);
        to->setData(Qt::UserRole, from->data(Qt::UserRole));
        syncValue(true);
    };
    connect(btnAdd, &QPushButton::clicked, this, [this, copyToSet] {
        if (QListWidgetItem *current = listWidgetBarcodeType->currentItem())
            copyToSet(current);
    });
    connect(btnDel, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *current = listWidgetSet->currentItem()) {
            delete current;
            syncValue(true);
        }
    });
    connect(btnMoveUp, &QPushButton::clicked, this, [this] { move(-1); });
    connect(btnMoveDown, &QPushButton::clicked, this, [this] { move(1); });
    connect(btnClearAll, &QPushButton::clicked, this, [this] {
        listWidgetSet->clear();
        syncValue(true);
    });
    connect(listWidgetSet, &QListWidget::itemSelectionChanged, this, &ALLMSCForm::updateButtons);
    connect(listWidgetSet, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        delete item;
        syncValue(true);
    });
    connect(listWidgetBarcodeType, &QListWidget::itemDoubleClicked, this, copyToSet);
}

void ALLMSCForm::move(int step)
{
    const int r = listWidgetSet->currentRow();
    const int n = listWidgetSet->count();
    if (r < 0)
        return;
    // Clamps the target to the list. With four rows, moving row 0 up keeps t = 0 and nothing
    // moves. Moving row 2 down gives t = 3, so the row-3 item is taken and reinserted at row 2.
    const int t = step < 0 ? qMax(r - 1, 0) : qMin(r + 1, n - 1);
    if (t != r) {
        QListWidgetItem *item = listWidgetSet->takeItem(qMax(r, t));
        listWidgetSet->insertItem(qMin(r, t), item);
    }
    listWidgetSet->setCurrentRow(t);
    // Only the order changed, so the offered list is not refilled.
    syncValue(false);
}

void ALLMSCForm::addEntry(QListWidget *list, const QString &text, const QString &data)
{
    // Empty and "0" values are never listed, so a "0" in a loaded value is dropped at the next
    // syncValue, which rebuilds the value from the list.
    if (data.isEmpty() || data == QLatin1String("0"))
        return;
    auto *item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, data);
}

QStringList ALLMSCForm::chosenValues() const
{
    // Example: "3F12F" gives 3 and 12.
    return value.split(QLatin1Char('F'), Qt::SkipEmptyParts);
}

void ALLMSCForm::fillList(QListWidget *list, const QStringList &values)
{
    // Signals are blocked so the rebuild does not call updateButtons partway through; callers
    // update the buttons afterwards.
    const QSignalBlocker block(list);
    const int row = list->currentRow();
    list->clear();
    for (const QString &v : values)
        addEntry(list, ZDDeviceConfigs::instance()->symbologyName(v), v);
    // Restores the row index, not the entry: if row 2 was current and two entries are left, row 0
    // becomes current.
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
    else if (list->count() > 0)
        list->setCurrentRow(0);
}

void ALLMSCForm::refreshAvailable()
{
    const QStringList chosen = chosenValues();
    QStringList offered;
    for (const auto &option : qAsConst(m_options)) {
        const QString v = option.second.toString();
        if (!chosen.contains(v))
            offered << v;
    }
    fillList(listWidgetBarcodeType, offered);
}

void ALLMSCForm::refreshSelected()
{
    fillList(listWidgetSet, chosenValues());
}

void ALLMSCForm::updateButtons()
{
    const int r = listWidgetSet->currentRow();
    const int n = listWidgetSet->count();
    btnAdd->setEnabled(listWidgetBarcodeType->currentItem() != nullptr);
    btnDel->setEnabled(listWidgetSet->currentItem() != nullptr);
    btnClearAll->setEnabled(n > 0);
    // With n = 3, row 0 cannot move up and row 2 cannot move down; when there is no current row,
    // both buttons are disabled.
    btnMoveUp->setEnabled(r > 0 && r < n);
    btnMoveDown->setEnabled(r >= 0 && r < n - 1);
}

void ALLMSCForm::syncValue(bool refreshAvailableList)
{
    QString text;
    for (int i = 0; i < listWidgetSet->count(); ++i)
        text += listWidgetSet->item(i)->data(Qt::UserRole).toString() + QLatin1Char('F');
    // The comparison is made before assigning, so a clamped move emits nothing.
    const bool changed = text != value;
    value = text;
    if (refreshAvailableList)
        refreshAvailable();
    updateButtons();
    if (changed)
        emit signal_change();
}

// ---- the control

bool ZDAllmscControlBase::createWidget(QWidget *parent)
{
    // The form exists and is wired before the base createWidget runs, because widget() returns
    // m_form.
    m_form = new ALLMSCForm(m_item, parent);
    m_form->connectButtons();
    const bool ok = ZDControlBase::createWidget(parent);
    connect(m_form, &ALLMSCForm::signal_change, this, [this] { notifyValueChanged(true); });
    return ok;
}

void ZDAllmscControlBase::setWidgetValue(const QVariant &v)
{
    if (!m_form)
        return;
    // The value is stored as given; because list signals are blocked, loading it emits no change.
    m_form->value = v.toString();
    m_form->refreshAvailable();
    m_form->refreshSelected();
    m_form->updateButtons();
}

QVariant ZDAllmscControlBase::value()
{
    // Returns an empty QVariant until createWidget has made the form.
    return m_form ? QVariant(m_form->value) : QVariant();
}

ZD_REGISTER_CONTROL("SDCATRCONTROL", ZDAllmscControlBase, "");
