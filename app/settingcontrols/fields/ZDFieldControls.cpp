/*
 * Implements three setting controls registered by type name: a date edit whose value is "yyyyMMdd"
 * text, a preset combo box paired with a spin box, and a line edit whose value is the hex of its
 * text's UTF-8 bytes. Each createWidget builds its widgets and loads the item's stored value
 * before connecting the signals that call notifyValueChanged. Each then ends with
 * ZDControlBase::createWidget. setWidgetValue pushes a stored value into the widgets, value reads
 * them back in stored form, and edits reach the page through notifyValueChanged.
 */
#include "ZDFieldControls.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDControlHelpers.h"
#include "controls/ZDControlsMnt.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/SpinSlider.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Shared by parsing and writing, so a date read back is written in the same eight-digit form it
// was stored in.
const QString kDateFormat = QStringLiteral("yyyyMMdd");

} // namespace

// ---- DATE

void DateTimeEditEx::wheelEvent(QWheelEvent *event)
{
    // The event is not passed to the base class, and that is what keeps a page scroll over the
    // control from changing the date.
    Q_UNUSED(event)
}

bool ZDDate::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(m_widget);
    layout->setAlignment(Qt::AlignRight);
    layout->setContentsMargins(0, 0, 0, 0);
    // Starts at today's date, which stays shown when the stored text does not parse as "yyyyMMdd".
    m_edit = new DateTimeEditEx(QDateTime::currentDateTime(), m_widget);
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The stored value when it is a date, so the control reports what the setting holds.
    const QDate stored = QDate::fromString(m_item->value.toString(), kDateFormat);
    if (stored.isValid()) {
        // Signals are blocked while the stored date is set, and dateChanged is connected only
        // afterwards, so the initial load never reports a change.
        const bool blocked = m_edit->blockSignals(true);
        m_edit->setDate(stored);
        m_edit->blockSignals(blocked);
    }
    layout->addWidget(m_edit);
    connect(m_edit, &QDateTimeEdit::dateChanged, this, [this] { notifyValueChanged(false); });
    return ZDControlBase::createWidget(parent);
}

void ZDDate::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_edit)
        return;
    // Text that does not parse as a date leaves the shown date as it was, although the base class
    // has already taken the value.
    const QDate date = QDate::fromString(v.toString(), kDateFormat);
    if (date.isValid())
        m_edit->setDate(date);
}

QVariant ZDDate::value()
{
    if (!m_edit)
        return QVariant();
    // Reads back through the date-time, so only its date part reaches the "yyyyMMdd" text.
    return m_edit->dateTime().toString(kDateFormat);
}

void ZDDate::setAttribute(const QString &name, const QVariant &value)
{
    if (!m_edit)
        return;
    const QDate date = QDate::fromString(value.toString(), kDateFormat);
    if (!date.isValid())
        return;
    if (textEquals(name, QStringLiteral("Maximum"), true))
        m_edit->setMinimumDate(date);
    else if (textEquals(name, QStringLiteral("Minimum"), true))
        m_edit->setMaximumDate(date);
}

// ---- COMBOBOXCUSTOM

bool ZDCustomSpinBox::createWidget(QWidget *parent)
{
    // Without a limit there are no presets to list, so no widget is made and false is returned.
    if (m_item->limit.isEmpty())
        return false;
    m_widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    m_combo = new ComboBoxEx(m_widget);
    applyWidthLimits(m_combo, 100, -1);
    applyHeightLimits(m_combo, -1, 28);
    // An underscore in the limit means a custom number range comes with the presets; this is
    // cleared below when the limit does not yield exactly one range.
    bool custom = m_item->limit.contains(QLatin1Char('_'));
    m_spin = new SpinBoxEx(m_widget);
    m_spin->clampToMaximum = true;
    applyWidthLimits(m_spin, 75, 75);
    applyHeightLimits(m_spin, -1, 28);
    layout->addWidget(m_combo);
    layout->addWidget(m_spin);
    // Attribute bounds are applied first; a single parsed range, or the span of the presets when
    // there is no custom entry, overrides them below.
    zdcontrols::forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        if (zdcontrols::named(name, "Minimum"))
            m_spin->setMinimum(text.toInt());
        else if (zdcontrols::named(name, "Maximum"))
            m_spin->setMaximum(text.toInt());
        else if (zdcontrols::named(name, "Step"))
            m_spin->setSingleStep(text.toInt());
    });
    ZDLimitPairs values;
    if (custom) {
        ZDLimitPairs ranges;
        parseLimit(m_item->limit, ranges, values);
        if (ranges.size() == 1)
            m_spin->setRange(ranges.first().first.toString().toInt(), ranges.first().second.toString().toInt());
        else
            custom = false;
    } else {
        parseLimitValues(m_item->limit, values);
    }
    // Both bounds start at 0, so the range set from them always includes 0: presets 5, 10 and 20
    // give 0 to 20.
    int smallest = 0;
    int largest = 0;
    for (const auto &pair : qAsConst(values)) {
        const QString value = pair.first.toString();
        const QString text = pair.second.toString();
        QString data;
        QString label;
        // Each pair is read either way round: the all-digit side becomes the item data and the
        // other side the translated label. ("1", "#IDS_Low") and ("#IDS_Low", "1") both give data
        // "1" with the label taken from "#IDS_Low"; when both sides are digits, the first is the
        // data.
        if (!isAllDigits(text) || isAllDigits(value)) {
            data = value;
            label = translateKey(text);
        } else {
            data = text;
            label = translateKey(value);
        }
        m_combo->addItem(label, data);
        smallest = std::min(smallest, data.toInt());
        largest = std::max(largest, data.toInt());
    }
    if (custom) {
        // The custom entry carries data -1, which onPresetChanged and saveValue take to mean that
        // the user types the number.
        m_combo->addItem(translateText(QStringLiteral("#IDS_Custom")), QStringLiteral("-1"));
    } else {
        // Without a custom entry the spin box stays hidden and only mirrors the chosen preset, so
        // value() still reports a number.
        m_spin->hide();
        m_spin->setRange(smallest, largest);
    }
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZDCustomSpinBox::onPresetChanged);
    fitComboPopupWidth(m_combo);
    // Loaded before the spin box's valueChanged is connected, so setting the stored number does
    // not notify.
    setWidgetValue(m_item->value);
    connect(m_spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &ZDCustomSpinBox::onSpinValueChanged);
    return ZDControlBase::createWidget(parent);
}

void ZDCustomSpinBox::onPresetChanged()
{
    // Negative data is the custom entry: the spin box becomes editable and keeps its number. A
    // preset locks the spin box and sets the preset's number, which onSpinValueChanged reports as
    // a change.
    const int data = m_combo->currentData().toInt();
    if (data < 0) {
        m_spin->setReadOnly(false);
        return;
    }
    m_spin->setReadOnly(true);
    m_spin->setValue(data);
}

void ZDCustomSpinBox::onSpinValueChanged()
{
    notifyValueChanged(true);
    m_spin->setFocus();
}

void ZDCustomSpinBox::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_combo || !m_spin || !v.isValid())
        return;
    const QString text = v.toString();
    // An empty text leaves the spin box's number as it was.
    if (!text.isEmpty())
        m_spin->setValue(text.toInt());
    // Blocking the combo's signals keeps the selection made here from running onPresetChanged.
    const bool blocked = m_combo->blockSignals(true);
    const int found = m_combo->findData(text, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found < 0) {
        // A number that matches no preset selects the last entry, which is the custom entry when
        // the limit offered one.
        m_combo->setCurrentIndex(m_combo->count() - 1);
    } else if (m_combo->currentData().toInt() >= 0) {
        m_combo->setCurrentIndex(found);
        m_spin->setReadOnly(true);
    }
    m_combo->blockSignals(blocked);
}

QVariant ZDCustomSpinBox::value()
{
    if (!m_spin)
        return QVariant();
    return QString::number(m_spin->value());
}

QVariant ZDCustomSpinBox::saveValue()
{
    if (!m_combo)
        return QVariant();
    // The custom entry saves the spin box's number; a preset saves the combo's shown text, not its
    // data.
    if (m_combo->currentData().toString() == QLatin1String("-1"))
        return value();
    return m_combo->currentText();
}

// ---- EDITTOHEX

void ToHexEdit::keyPressEvent(QKeyEvent *event)
{
    // Both the platform paste shortcut and a literal Ctrl+V are checked. If the clipboard holds
    // any character above 0xFF, the whole key press is dropped and nothing is pasted.
    const bool paste = event->matches(QKeySequence::Paste)
                       || (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_V);
    if (paste) {
        const QString text = QApplication::clipboard()->text();
        for (const QChar c : text) {
            if (c.unicode() > 0xFF)
                return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

QString ZDEditToHex::textToHex(const QString &text)
{
    // Each "|"-separated part is hex-encoded on its own and the separators are kept, so "ab|c"
    // gives "6162|63".
    QList<QByteArray> parts = text.toUtf8().split('|');
    for (QByteArray &part : parts)
        part = part.toHex();
    return QString::fromLatin1(parts.join('|'));
}

QString ZDEditToHex::hexToText(const QString &hex)
{
    // Splits on "|", decodes each part from hex and rejoins with "|", so "6162|63" gives back
    // "ab|c".
    QList<QByteArray> parts = hex.toLatin1().split('|');
    for (QByteArray &part : parts)
        part = QByteArray::fromHex(part);
    return QString::fromUtf8(parts.join('|'));
}

bool ZDEditToHex::createWidget(QWidget *parent)
{
    m_edit = new ToHexEdit(parent);
    // Input methods and the context menu are switched off, which leaves typing and the keyboard
    // paste as the only ways in.
    m_edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->setMinimumWidth(140);
    // The length is 64 characters unless a MaxLength attribute sets another.
    int maxLength = 64;
    zdcontrols::forEachAttribute(m_item, [&maxLength](const QString &name, const QString &text) {
        if (zdcontrols::named(name, "MaxLength"))
            maxLength = text.toInt();
    });
    m_edit->setMaxLength(maxLength);
    // Every keystroke refreshes the changed mark, but the page is told of a change only when
    // editing finishes.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { updateChangedMark(value()); });
    // Loaded after textChanged is connected, so the changed mark reflects the stored value from
    // the start, while editingFinished is not yet connected.
    setWidgetValue(m_item->value);
    connect(m_edit, &QLineEdit::editingFinished, this, [this] { notifyValueChanged(false); });
    return ZDControlBase::createWidget(parent);
}

void ZDEditToHex::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (m_edit && v.isValid())
        m_edit->setText(hexToText(v.toString()));
}

QVariant ZDEditToHex::value()
{
    if (!m_edit)
        return QVariant();
    const QString hex = textToHex(m_edit->text());
    qDebug() << "ZDEditToHex::value" << hex << m_edit->text();
    return hex;
}

ZD_REGISTER_CONTROL("DATE", ZDDate, "");
ZD_REGISTER_CONTROL("COMBOBOXCUSTOM", ZDCustomSpinBox, "");
ZD_REGISTER_CONTROL("EDITTOHEX", ZDEditToHex, "");
