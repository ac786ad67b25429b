/*
 * Implements the library table's cell editors and two small dialogs. The option and task-number
 * editors share one committing list and one text write-back, so a user's choice reaches commitData
 * at once through on_commitEditor and the model receives the shown text; the number editor writes
 * its integer value instead. The enable popup builds one label-and-toggle row per library and
 * writes each switch straight to that library before notifying its owner. The rename dialog keeps
 * the name within the byte limit while typing and checks it again, with duplicates and emptiness,
 * on confirm.
 */
#include "scanner/ConfigLibEditors.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyText.h"
#include "device/ConfigLib.h"
#include "scanner/QuickSettingsWidget.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/SpinSlider.h"
#include "widgets/ToastLabel.h"
#include "widgets/ToggleButton.h"

#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// Byte limit for a library name; it also serves as the line edit's maxLength, which counts
// characters, so the byte checks are what stop multibyte names.
constexpr int kNameBytes = 32;

// The option and task editors: a list whose every choice commits at once.
QWidget *makeCommittingCombo(QWidget *parent, const ConfigLibEditDelegate *delegate)
{
    auto *combo = new ComboBoxEx(parent);
    // Every index change not made under refillCombo's blocker commits through the delegate's
    // sender()-based slot.
    QObject::connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), delegate,
                     &ConfigLibEditDelegate::on_commitEditor);
    return combo;
}

// Writes the chosen item's text; the page maps an option text back to its key.
void writeComboText(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index)
{
    // Index -1 means an empty or unselected list; the model then keeps its value, for example when
    // a task count of 0 gave no items.
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentText(), Qt::EditRole);
}
// Refills the list with its signals blocked (filling is not a choice: nothing may reach the
// model from here) and selects the item showing `current`.
void refillCombo(QComboBox *combo, const QList<QPair<QString, QVariant>> &items, const QString &current)
{
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto &item : items)
        combo->addItem(item.first, item.second);
    // If `current` is not among the items, the first added item stays current, and nothing is
    // written because signals are blocked.
    const int at = combo->findText(current);
    if (at >= 0)
        combo->setCurrentIndex(at);
}
} // namespace

int configLibNameBytes(const QString &name)
{
    // Counts UTF-8 bytes, not characters: ten ASCII letters give 10, ten CJK characters give 30.
    return name.toUtf8().size();
}

// ---- editors

void ConfigLibEditDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void ConfigLibEditDelegate::on_commitEditor(int)
{
    // sender() is the editor that emitted, and commitData makes the view call setModelData for it;
    // a direct call has no sender and does nothing.
    if (auto *editor = qobject_cast<QWidget *>(sender()))
        emit commitData(editor);
}

CEComboBoxDelegate::CEComboBoxDelegate(QObject *parent)
    : ConfigLibEditDelegate(parent)
{
}

QWidget *CEComboBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return makeCommittingCombo(parent, this);
}

void CEComboBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    QList<QPair<QString, QVariant>> items;
    // Each option shows its value text and keeps its key as item data; writeComboText stores the
    // shown text.
    for (const QVariant &v : m_options) {
        const ZDFeatureInfo f = v.value<ZDFeatureInfo>();
        items.append({f.value.toString(), f.key});
    }
    refillCombo(combo, items, index.data(Qt::EditRole).toString());
    // Opens the list at once, so a single click on the cell shows the choices.
    combo->showPopup();
}

void CEComboBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    writeComboText(editor, model, index);
}

CESpinBoxDelegate::CESpinBoxDelegate(QObject *parent)
    : ConfigLibEditDelegate(parent)
{
}

void CESpinBoxDelegate::setRange(int minimum, int maximum, int step)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
}

QWidget *CESpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *spin = new SpinBoxEx(parent);
    spin->setFrame(false);
    spin->setRange(m_minimum, m_maximum);
    spin->setSingleStep(m_step);
    spin->clampToMaximum = true;
    // A typed number commits on Enter or when the editor closes, not at every keystroke.
    spin->setKeyboardTracking(false);
    // With keyboard tracking off, valueChanged still fires on arrow steps, the wheel, Enter and
    // focus loss, and each of these commits.
    connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &CESpinBoxDelegate::on_commitEditor);
    return spin;
}

void CESpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        // Blocked so loading the cell's own value does not commit it straight back.
        const QSignalBlocker block(spin);
        spin->setValue(index.data(Qt::EditRole).toInt());
    }
}

void CESpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        // Parses text typed but not yet accepted, so typing 50 and clicking away stores 50 rather
        // than the previous value.
        spin->interpretText();
        model->setData(index, spin->value(), Qt::EditRole);
    }
}

void CESpinBoxDelegate::on_commitEditor(int index)
{
    ConfigLibEditDelegate::on_commitEditor(index);
    // Gives focus back to the spin box after the commit, so further steps and typing stay in the
    // same editor.
    if (auto *editor = qobject_cast<QWidget *>(sender()))
        editor->setFocus(Qt::OtherFocusReason);
}

CETaskNoDelegate::CETaskNoDelegate(QObject *parent)
    : ConfigLibEditDelegate(parent)
{
}

void CETaskNoDelegate::setTaskCounts(int *table, int count)
{
    m_taskCounts.clear();
    // Stores pointers into the caller's table, not copies, so count changes show the next time an
    // editor opens; a null table leaves the list empty.
    for (int i = 0; table && i < count; ++i)
        m_taskCounts.append(table + i);
}

QWidget *CETaskNoDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return makeCommittingCombo(parent, this);
}

void CETaskNoDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    QList<QPair<QString, QVariant>> items;
    const int column = index.column();
    // The column picks its count; a column outside the table or a count of 0 gives no items, and a
    // count of 3 gives "1", "2", "3" with data 1 to 3.
    if (column >= 0 && column < m_taskCounts.size())
        for (int n = 1; n <= *m_taskCounts.at(column); ++n)
            items.append({QString::number(n), n});
    refillCombo(combo, items, index.data(Qt::EditRole).toString());
}

void CETaskNoDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    writeComboText(editor, model, index);
}

// ---- enable popup

ConfigLibEnableDlg::ConfigLibEnableDlg(QPointer<ZDDeviceCommand> command, QWidget *parent)
    : NDialogEx(parent)
    , m_command(std::move(command))
{
    setObjectName(QStringLiteral("ConfigLibEnableDlg"));
    // initFrame builds the frame layout whose first item is hidden below as the title bar.
    initFrame();
    // Closing on deactivation therefore also frees the popup.
    setAttribute(Qt::WA_DeleteOnClose);
    if (layout() && layout()->count() > 0 && layout()->itemAt(0)->widget())
        layout()->itemAt(0)->widget()->hide(); // the title bar
    if (!m_command)
        return;
    auto *grid = new QGridLayout(contentWidget);
    grid->setSpacing(m_spacing);
    grid->setContentsMargins(m_spacing, m_spacing, m_spacing, m_spacing);
    int widest = 0;
    int row = 0;
    // Rows follow the map's ascending library index.
    const QMap<int, ConfigLib *> libs = m_command->configLibs();
    for (ConfigLib *lib : libs)
        widest = qMax(widest, addLibraryRow(row++, lib));
    // Width fits the widest row; the height cap is rows times 36, so four libraries allow 144
    // pixels.
    setFixedWidth(widest);
    setMaximumHeight((m_rowHeight + m_spacing) * libs.size());
    move(QCursor::pos());
}

int ConfigLibEnableDlg::addLibraryRow(int row, ConfigLib *lib)
{
    auto *grid = static_cast<QGridLayout *>(contentWidget->layout());
    auto *label = new QLabel(lib->name(), contentWidget);
    label->setStyleSheet(QStringLiteral("font-size:14px;"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label is sized to its text plus spacing, so a 90-pixel label makes the row 90 + 100 + 32
    // = 222 wide.
    const int labelWidth = label->fontMetrics().horizontalAdvance(lib->name()) + m_spacing;
    label->setFixedWidth(labelWidth);
    label->setMaximumHeight(m_rowHeight);
    grid->addWidget(label, row, 0);

    auto *toggle = new ToggleButton(contentWidget);
    ToggleButton::applyDefaultStyle(toggle);
    toggle->setFixedSize(m_toggleWidth, m_rowHeight);
    toggle->setText(translateText(QStringLiteral("#IDS_Disable")), translateText(QStringLiteral("#IDS_Enable")));
    // Nonzero means enabled; set before the connect, so the initial state sends nothing.
    toggle->setChecked(lib->enable() != 0);
    grid->addWidget(toggle, row, 1, Qt::AlignRight);
    // The library may be deleted while the popup is open; the toggle then does nothing.
    QPointer<ConfigLib> guarded(lib);
    connect(toggle, &ToggleButton::checkedChanged, this, [this, guarded](bool on) {
        if (!guarded)
            return;
        guarded->setValue(QStringLiteral("_Enable"), on ? 1 : 0, true);
        if (owner)
            emit owner->OnSignalConfigLibEnable();
    });
    return labelWidth + m_toggleWidth + 4 * m_spacing;
}

bool ConfigLibEnableDlg::event(QEvent *event)
{
    // Losing activation, for example by a click outside, closes and so deletes the popup.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        close();
    return NDialogEx::event(event);
}

// ---- rename dialog

ConfigLibRenameDlg::ConfigLibRenameDlg(QPointer<ZDDeviceCommand> command, int libraryIndex, QWidget *parent)
    : NDialogEx(parent)
    , m_command(std::move(command))
    , m_libraryIndex(libraryIndex)
{
    setObjectName(QStringLiteral("ConfigLibRenameDlg"));
    initFrame();
    // Without a command or library no edit is created, and onConfirm then refuses.
    if (!m_command)
        return;
    setTitle(translateText(QStringLiteral("#IDS_ChangeConfigName")));
    ConfigLib *lib = m_command->configLib(libraryIndex);
    if (!lib)
        return;
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    m_lastText = lib->name();
    m_edit = new QLineEdit(m_lastText, contentWidget);
    m_edit->setObjectName(QStringLiteral("lineEditName"));
    m_edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_edit->setStyleSheet(QStringLiteral("background-color:#ffffff;"));
    m_edit->setMaxLength(kNameBytes);
    layout->addWidget(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Over-limit edits revert to the last accepted text with signals blocked so the revert
        // does not re-enter this handler; 31 ASCII bytes plus one three-byte character make 34 and
        // are reverted.
        if (configLibNameBytes(text) > kNameBytes) {
            const QSignalBlocker block(m_edit);
            m_edit->setText(m_lastText);
        } else {
            m_lastText = text;
        }
    });
    setButtonBox(true, true);
    setFixedWidth(300);
    setMaximumHeight(130);
    move(QCursor::pos());
}

bool ConfigLibRenameDlg::nameExists(const QString &name) const
{
    if (!m_command)
        return false;
    // Skips this library's own index, so keeping the current name is not a duplicate; the
    // comparison is exact and case-sensitive.
    const QMap<int, QString> names = m_command->configLibNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (it.key() != m_libraryIndex && it.value() == name)
            return true;
    return false;
}

bool ConfigLibRenameDlg::onConfirm()
{
    if (!m_edit)
        return false;
    // Colons are removed before trimming, so " a:b " becomes "ab"; the first failing check, in
    // order empty, duplicate, too long, is reported.
    const QString name = QString(m_edit->text()).remove(QLatin1Char(':')).trimmed();
    QString problem;
    if (name.isEmpty())
        problem = QStringLiteral("#IDS_ConfigNameIsEmpty");
    else if (nameExists(name))
        problem = QStringLiteral("#IDS_ConfigNameIsExist");
    else if (configLibNameBytes(name) > kNameBytes)
        problem = QStringLiteral("#IDS_ConfigNameTooLong");
    if (!problem.isEmpty()) {
        // Shows the problem for three seconds and puts focus back in the edit for correction.
        ToastLabel::showToast(this, translateText(problem), 3000, 12);
        m_edit->setFocus();
        return false;
    }
    // Compares with the previous newName, which is empty before the first confirm.
    isChanged = name != newName;
    newName = name;
    return true;
}
