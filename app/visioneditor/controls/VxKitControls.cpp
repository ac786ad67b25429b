/*
 * Implements the property controls declared in the header and registers each one with the control
 * factory under the type name an item gives. Every control follows one order: createWidget builds
 * the widgets from the item's attributes and options, applies the item's stored value through
 * setWidgetValue, connects widget signals to the change notifications, and only then calls the
 * base createWidget. Where saveValue is overridden, value() reports option keys or user data and
 * saveValue() the visible texts. The button and check-box controls keep no selection of their own;
 * each call reads the checked state back from the container's child buttons.
 */
#include "visioneditor/controls/VxKitControls.h"

#include "controls/ZDControlHelpers.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPointControls.h"
#include "widgets/ToggleButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

using zdcontrols::forEachAttribute;
using zdcontrols::hasText;
using zdcontrols::named;

// Each line binds a factory name to a control class; the third argument is empty for every control
// here except the toggle, which passes "int".
ZD_REGISTER_CONTROL("VxKitButtonGroup", ZDVxKitButtonGroup, "");
ZD_REGISTER_CONTROL("VxKitCheckBox", ZDVxKitCheckBox, "");
ZD_REGISTER_CONTROL("VxKitBenchMarkToggle", ZDVxKitBenchMarkToggle, "int");
ZD_REGISTER_CONTROL("VxRectangleBox", ZDVxRectangleBox, "");
ZD_REGISTER_CONTROL("VxScriptEdit", ZDVxScriptEdit, "");

namespace {

// Checked buttons get a dark fill and white text while unchecked ones stay grey, so in a checkable
// group the chosen button stands out.
const char kButtonStyle[] =
    "QPushButton{background-color:rgb(217, 217, 217); border-radius:0px; border:0px solid #d1d1d1; color:#949494;}"
    "QPushButton:checked{background-color:rgb(12, 52, 132); color:#ffffff;}";
// Object name of the lone check box made when an item has no options; singleSwitch() recognises
// that mode by finding exactly one box with this name.
const char kSingleSwitchName[] = "IDC_CheckBox";

// Reads one attribute as an integer. If several attributes match, the last one wins, and a text
// that is not a number gives 0 from toInt, not the fallback.
int intAttribute(const _tagZDPropertyItem *item, const char *name, int fallback)
{
    int result = fallback;
    forEachAttribute(item, [&](const QString &n, const QString &text) {
        if (named(n, name))
            result = text.toInt();
    });
    return result;
}

} // namespace

// --- TextEditEx --------------------------------------------------------------------------------

TextEditEx::TextEditEx(QWidget *parent) : QTextEdit(parent) {}

// lostFocus is emitted before the base handler runs, so listeners see it while the editor is still
// in its pre-focus-out state.
void TextEditEx::focusOutEvent(QFocusEvent *event)
{
    emit lostFocus();
    QTextEdit::focusOutEvent(event);
}

void TextEditEx::contextMenuEvent(QContextMenuEvent *event)
{
    // Ignoring the event keeps the editor from opening a menu of its own; createWidget also sets
    // NoContextMenu on the editor.
    event->ignore();
}

// Replaces the base paste, so only the source's plain text is inserted and no formatting or images
// arrive. A null source, or one without text, inserts nothing.
void TextEditEx::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    // Every U+00A0 becomes an ordinary space before insertion.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
}

// --- ZDVxKitButtonGroup --------------------------------------------------------------------------

QVariant ZDVxKitButtonGroup::checkedButton(bool text) const
{
    // Without a container, or with non-checkable buttons, there is no selection and the result is
    // an invalid QVariant. A checkable group with nothing checked gives an empty string instead,
    // so callers can tell the two cases apart.
    if (!m_container || !m_checkable)
        return QVariant();
    // The QButtonGroup is exclusive by default, so at most one button is checked and the first
    // checked child is the selection.
    for (QPushButton *b : m_container->findChildren<QPushButton *>()) {
        if (b->isChecked())
            return text ? b->text() : b->objectName();
    }
    return QString();
}

QVariant ZDVxKitButtonGroup::value()
{
    return checkedButton(false);
}

QVariant ZDVxKitButtonGroup::saveValue()
{
    return checkedButton(true);
}

void ZDVxKitButtonGroup::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // The base stores the value first. An empty value or non-checkable buttons check nothing, and
    // an unknown key leaves the currently checked button as it was.
    if (!m_container || !hasText(v) || !m_checkable)
        return;
    const QString key = v.toString();
    for (QPushButton *b : m_container->findChildren<QPushButton *>()) {
        if (b->objectName() == key) {
            b->setChecked(true);
            break;
        }
    }
}

bool ZDVxKitButtonGroup::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *group = new QButtonGroup(m_container);
    auto *grid = new QGridLayout(m_container);
    grid->setAlignment(Qt::AlignLeft);
    grid->setContentsMargins(0, 0, 0, 0);

    // -1 marks an attribute as absent. Widths of 0 or less are never applied, and rowCount goes
    // unchanged to addOptionButtons.
    int rowCount = -1, itemWidth = -1, itemMinWidth = -1, itemMaxWidth = -1;
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        if (named(name, "RowCount")) {
            rowCount = text.toInt();
        } else if (named(name, "Spacing")) {
            // A negative spacing is skipped, so the grid keeps its default spacing.
            if (text.toInt() >= 0)
                grid->setSpacing(text.toInt());
        } else if (named(name, "ItemWidth")) {
            itemWidth = text.toInt();
        } else if (named(name, "ItemMinWidth")) {
            itemMinWidth = text.toInt();
        } else if (named(name, "ItemMaxWidth")) {
            itemMaxWidth = text.toInt();
        } else if (named(name, "Checkable")) {
            // Any text other than "0" makes the buttons checkable, an empty text included. Without
            // this attribute they are plain push buttons.
            m_checkable = text != QLatin1String("0");
        } else if (named(name, "Align")) {
            if (textEquals(text, QStringLiteral("Right"), true))
                grid->setAlignment(Qt::AlignRight);
            else if (textEquals(text, QStringLiteral("Center"), true))
                grid->setAlignment(Qt::AlignCenter);
            else
                grid->setAlignment(Qt::AlignLeft);
        }
    });

    // addOptionButtons places the options that pass the item's filter into the group and the grid,
    // builds each button with the lambda, and returns how many it made.
    const auto filter = zdcontrols::OptionFilter::ofItem(m_item, false);
    const int created = zdcontrols::addOptionButtons(
        m_item, filter, group, grid, rowCount, [&](const ZDFeatureInfo &option) -> QAbstractButton * {
            auto *b = new QPushButton(option.value.toString(), m_container);
            b->setObjectName(option.key);
            b->setCheckable(m_checkable);
            b->setFocusPolicy(Qt::NoFocus);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QLatin1String(kButtonStyle));
            if (itemWidth > 0)
                b->setFixedWidth(itemWidth);
            if (itemMinWidth > 0)
                b->setMinimumWidth(itemMinWidth);
            if (itemMaxWidth > 0)
                b->setMaximumWidth(itemMaxWidth);
            return b;
        });
    // A single button is right-aligned whatever the Align attribute said, because this runs after
    // the attributes have been read.
    if (created == 1)
        grid->setAlignment(Qt::AlignRight);

    // The stored value is applied only now, because setWidgetValue finds buttons by their object
    // names and they did not exist before.
    setWidgetValue(m_item->value);
    // A click reports a custom "ButtonClicked" change carrying the button's key and text rather
    // than a plain value change, so listeners learn which button was pressed even when the buttons
    // are not checkable.
    connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton *b) {
                notifyCustomChanged(QStringLiteral("ButtonClicked"),
                                    QVariantMap{{QStringLiteral("id"), b->objectName()},
                                                {QStringLiteral("text"), b->text()}},
                                    true);
            });
    return ZDControlBase::createWidget(parent);
}

// --- ZDVxKitCheckBox -----------------------------------------------------------------------------

bool ZDVxKitCheckBox::singleSwitch() const
{
    // Single-switch mode means exactly one check box carries kSingleSwitchName; option boxes carry
    // their option keys as names instead.
    return m_container
        && m_container->findChildren<QCheckBox *>(QLatin1String(kSingleSwitchName)).size() == 1;
}

QVariant ZDVxKitCheckBox::checkedList(bool text) const
{
    if (!m_container)
        return QVariant();
    const auto boxes = m_container->findChildren<QCheckBox *>();
    // A single switch reports "1" or "0" whichever of value or saveValue asks.
    if (singleSwitch())
        return boxes.first()->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    QStringList parts;
    for (QCheckBox *b : boxes) {
        if (b->isChecked())
            parts.append(text ? b->text() : b->objectName());
    }
    // Option boxes a, b and c with a and c checked give "a|c" from value(), or their texts joined
    // the same way from saveValue(); with none checked the result is an empty string.
    return parts.join(QLatin1Char('|'));
}

QVariant ZDVxKitCheckBox::value()
{
    return checkedList(false);
}

QVariant ZDVxKitCheckBox::saveValue()
{
    return checkedList(true);
}

void ZDVxKitCheckBox::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // An invalid value changes nothing; a valid one sets every box.
    if (!m_container || !v.isValid())
        return;
    const QString text = v.toString();
    const auto boxes = m_container->findChildren<QCheckBox *>();
    if (singleSwitch()) {
        // Only the exact text "1" checks the switch; any other text clears it.
        boxes.first()->setChecked(text == QLatin1String("1"));
        return;
    }
    // Each box is checked only when its key is listed, so "a|c" checks a and c and clears b.
    const QStringList keys = text.split(QLatin1Char('|'));
    for (QCheckBox *b : boxes)
        b->setChecked(keys.contains(b->objectName()));
}

bool ZDVxKitCheckBox::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_container->setStyleSheet(QStringLiteral("QCheckBox::indicator {width:24px; height:24px;}"));
    auto *group = new QButtonGroup(m_container);
    // Not exclusive, so any number of boxes can be checked at once.
    group->setExclusive(false);
    auto *grid = new QGridLayout(m_container);
    grid->setContentsMargins(0, 3, 0, 3);
    grid->setSpacing(15);
    const int rowCount = intAttribute(m_item, "RowCount", -1);

    // An item without options gets a single unlabelled box with id 0, which turns the control into
    // single-switch mode.
    if (zdcontrols::itemOptions(m_item).isEmpty()) {
        auto *box = new QCheckBox(m_container);
        box->setObjectName(QLatin1String(kSingleSwitchName));
        group->addButton(box, 0);
        grid->addWidget(box, 0, 0);
    } else {
        const auto filter = zdcontrols::OptionFilter::ofItem(m_item, false);
        zdcontrols::addOptionButtons(m_item, filter, group, grid, rowCount,
                                     [&](const ZDFeatureInfo &option) -> QAbstractButton * {
                                         auto *box = new QCheckBox(option.value.toString(), m_container);
                                         box->setObjectName(option.key);
                                         return box;
                                     });
    }

    setWidgetValue(m_item->value);
    connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton *) { notifyValueChanged(true); });
    return ZDControlBase::createWidget(parent);
}

// --- ZDVxKitBenchMarkToggle ----------------------------------------------------------------------

QWidget *ZDVxKitBenchMarkToggle::widget()
{
    return m_toggle;
}

QVariant ZDVxKitBenchMarkToggle::value()
{
    // value() gives the user data of the current state, the option key, while saveValue() gives
    // the shown text.
    return m_toggle ? m_toggle->currentUserData() : QString();
}

QVariant ZDVxKitBenchMarkToggle::saveValue()
{
    return m_toggle ? QVariant(m_toggle->currentText()) : QVariant();
}

void ZDVxKitBenchMarkToggle::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (m_toggle && hasText(v))
        m_toggle->setChecked(v.toString());
}

bool ZDVxKitBenchMarkToggle::createWidget(QWidget *parent)
{
    m_toggle = new ToggleButton(parent);
    ToggleButton::applyDefaultStyle(m_toggle);
    m_toggle->setFixedWidth(56);
    m_toggle->setMaximumHeight(24);
    QVariantList entries;
    if (!m_item->stringList.isEmpty())
        parseFeatureList(m_item->stringList, entries);
    // Only a list of exactly two entries is used: the first is the off state and the second the on
    // state, each with its key as user data and its value as text. Any other count leaves the
    // toggle's own texts.
    if (entries.size() == 2) {
        const ZDFeatureInfo off = zdcontrols::featureOf(entries.at(0));
        const ZDFeatureInfo on = zdcontrols::featureOf(entries.at(1));
        m_toggle->setText(off.value.toString(), on.value.toString());
        m_toggle->setUserData(off.key, on.key);
    }
    setWidgetValue(m_item->value);
    connect(m_toggle, &ToggleButton::checkedChanged, this, [this](bool) { notifyValueChanged(true); });
    return ZDControlBase::createWidget(parent);
}

// --- ZDVxRectangleBox ----------------------------------------------------------------------------

QVariant ZDVxRectangleBox::value()
{
    if (!m_first || !m_second)
        return QVariant();
    return QStringLiteral("%1,%2").arg(m_first->value(), m_second->value());
}

void ZDVxRectangleBox::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // Both point widgets must exist and the value must have text; otherwise only the base copy is
    // stored.
    if (!m_first || !m_second || !hasText(v))
        return;
    const QStringList parts = v.toString().split(QLatin1Char(','));
    // Anything other than four comma-separated parts is ignored, so the corners keep their old
    // values.
    if (parts.size() != 4)
        return;
    // Order is left, top, right, bottom: "10,20,110,220" sets the first point to 10,20 and the
    // second to 110,220.
    m_first->setValue(parts.at(0), parts.at(1));
    m_second->setValue(parts.at(2), parts.at(3));
}

bool ZDVxRectangleBox::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    auto *column = new QVBoxLayout(m_container);
    column->setContentsMargins(0, 0, 0, 0);
    // Each row holds one point widget with its own axis labels, and every edit in it notifies a
    // value change.
    auto addRow = [&](const char *xLabel, const char *yLabel) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        auto *point = new ZDPointPrivate(false, m_container);
        point->setAxisLabels(QLatin1String(xLabel), QLatin1String(yLabel));
        row->addWidget(point);
        column->addLayout(row);
        connect(point, &ZDPointPrivate::valueChanged, this, [this] { notifyValueChanged(true); });
        return point;
    };
    m_first = addRow("L:", "T:");
    m_second = addRow("R:", "B:");

    // Minimum and Maximum use the same four-part order as the value and are skipped when
    // malformed; Step applies to both points alike.
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        const bool isMin = named(name, "Minimum");
        if (isMin || named(name, "Maximum")) {
            const QStringList parts = text.split(QLatin1Char(','));
            if (parts.size() != 4)
                return;
            if (isMin) {
                m_first->setMinimum(parts.at(0), parts.at(1));
                m_second->setMinimum(parts.at(2), parts.at(3));
            } else {
                m_first->setMaximum(parts.at(0), parts.at(1));
                m_second->setMaximum(parts.at(2), parts.at(3));
            }
        } else if (named(name, "Step")) {
            m_first->setSingleStep(text);
            m_second->setSingleStep(text);
        }
    });
    setWidgetValue(m_item->value);
    return ZDControlBase::createWidget(parent);
}

// --- ZDVxScriptEdit ------------------------------------------------------------------------------

QWidget *ZDVxScriptEdit::widget()
{
    return m_editor;
}

QVariant ZDVxScriptEdit::value()
{
    return m_editor ? QVariant(m_editor->toPlainText()) : QVariant();
}

void ZDVxScriptEdit::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (m_editor && hasText(v))
        m_editor->setPlainText(v.toString());
}

bool ZDVxScriptEdit::createWidget(QWidget *parent)
{
    // Setting the minimum and maximum height to the same 240 fixes the editor's height.
    m_editor = new TextEditEx(parent);
    m_editor->setContextMenuPolicy(Qt::NoContextMenu);
    m_editor->setMinimumHeight(240);
    m_editor->setMaximumHeight(240);
    applyWidthLimits(m_editor, 200, 0);
    bool maxSet = false;
    // MaxLength always wins: Maximum is used only if MaxLength has not been seen yet, and a later
    // MaxLength overwrites it.
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        if (named(name, "MaxLength")) {
            m_maxLength = text.toInt();
            maxSet = true;
        } else if (named(name, "Maximum")) {
            if (!maxSet) {
                m_maxLength = text.toInt();
                maxSet = true;
            }
        } else if (named(name, "EmptyTip")) {
            m_editor->setPlaceholderText(text);
        } else if (named(name, "ReadOnly")) {
            m_editor->setReadOnly(text == QLatin1String("1"));
        }
    });
    // The stored text is set before textChanged is connected, so loading neither notifies nor
    // truncates. A stored text longer than the limit is shown whole until the next edit.
    setWidgetValue(m_item->value);
    connect(m_editor, &QTextEdit::textChanged, this, &ZDVxScriptEdit::onTextChanged);
    return ZDControlBase::createWidget(parent);
}

void ZDVxScriptEdit::onTextChanged()
{
    const QString text = m_editor->toPlainText();
    // Over the limit the text is cut back to its first m_maxLength characters: with a limit of 10,
    // a paste that makes 14 keeps the first 10. The blocker keeps the setPlainText from
    // re-entering this slot, the cursor moves to the end, and no change is reported for the cut.
    if (m_maxLength > 0 && text.size() > m_maxLength) {
        const QSignalBlocker blocker(m_editor);
        // Plain text: a script such as "a<b && c>d" read as rich text would lose its middle.
        m_editor->setPlainText(text.left(m_maxLength));
        QTextCursor cursor = m_editor->textCursor();
        cursor.movePosition(QTextCursor::End);
        m_editor->setTextCursor(cursor);
        return;
    }
    // An edit within the limit is reported with false, unlike the click-driven controls, which
    // pass true.
    notifyValueChanged(false);
}
