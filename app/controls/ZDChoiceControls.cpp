/*
 * Builds the range, radio, toggle, toggle-slider and IPv4 controls. Every value travels as text: a
 * range is "from|to", a toggle slider is "on|value", and a radio or toggle value is an option key.
 * Each createWidget builds its widgets, reads the item's attributes, applies the item value
 * through setWidgetValue, connects user edits to notifyValueChanged(true), and ends with
 * ZDControlBase::createWidget. The range controls find their two boxes by the object names "From"
 * and "To" through rangeBoxes on every call, so those names must stay as rangeContainer sets them.
 */
#include "controls/ZDChoiceControls.h"

#include "controls/ZDControlHelpers.h"
#include "controls/ZDNumericControls.h"
#include "widgets/IpEditWidget.h"
#include "widgets/SpinSlider.h"
#include "widgets/ToggleButton.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

using zdcontrols::forEachAttribute;
using zdcontrols::hasText;
using zdcontrols::named;

namespace {

// The container of a range control with its From box, " - " and its To box.
template <typename Box>
QWidget *rangeContainer(QWidget *parent, double maximum)
{
    auto *container = new QWidget(parent);
    applyHeightLimits(container, -1, 28);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds the boxes in the order From, dash, To. The dash is inserted just before the box whose
    // name starts with 'T'.
    for (const char *name : {"From", "To"}) {
        if (name[0] == 'T') {
            auto *dash = new QLabel(QStringLiteral(" - "), container);
            dash->setMaximumWidth(20);
            layout->addWidget(dash);
        }
        auto *box = new Box(container);
        box->setMinimumWidth(75);
        box->setObjectName(QLatin1String(name));
        box->setMaximum(maximum);
        // Each box starts with empty text until setWidgetValue supplies a number.
        box->clear();
        layout->addWidget(box);
    }
    return container;
}

// Both out-pointers are always written, as null when the container is missing. It returns true
// only when both boxes are found.
template <typename Box>
bool rangeBoxes(QWidget *container, Box **from, Box **to)
{
    *from = container ? container->findChild<Box *>(QStringLiteral("From")) : nullptr;
    *to = container ? container->findChild<Box *>(QStringLiteral("To")) : nullptr;
    return *from && *to;
}

// Splits "from|to" into exactly two parts, or nothing.
QStringList rangeParts(const QVariant &v)
{
    if (!hasText(v))
        return {};
    const QStringList parts = v.toString().split(QLatin1Char('|'));
    // "3|7" gives ["3","7"]. "3" or "1|2|3" gives nothing, and the callers then leave the boxes
    // untouched.
    return parts.size() == 2 ? parts : QStringList();
}

} // namespace

// ---- RangeBox ----

QWidget *ZDRangeBox::widget()
{
    return m_container;
}

void ZDRangeBox::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    SpinBoxEx *from, *to;
    const QStringList parts = rangeParts(v);
    if (parts.isEmpty() || !rangeBoxes(m_container, &from, &to))
        return;
    // From must be set first, because its valueChanged raises To's minimum. With "10|5", From
    // becomes 10, To's minimum becomes 10, and To is clamped to 10. Text that is not a number
    // becomes 0.
    from->setValue(parts[0].toInt());
    to->setValue(parts[1].toInt());
}

QVariant ZDRangeBox::value()
{
    SpinBoxEx *from, *to;
    if (!rangeBoxes(m_container, &from, &to))
        return QVariant();
    // From 10 and To 20 give "10|20".
    return QStringLiteral("%1|%2").arg(from->value()).arg(to->value());
}

void ZDRangeBox::setAttribute(const QString &name, const QVariant &value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    SpinBoxEx *from, *to;
    // Only "Maximum" with an integer value is handled, and it goes to both boxes; for example
    // "500" caps From and To at 500.
    if (!ok || name != QLatin1String("Maximum") || !rangeBoxes(m_container, &from, &to))
        return;
    from->setMaximum(n);
    to->setMaximum(n);
}

bool ZDRangeBox::createWidget(QWidget *parent)
{
    // 9999 is the cap until a Maximum attribute replaces it.
    m_container = rangeContainer<SpinBoxEx>(parent, 9999);
    SpinBoxEx *from, *to;
    // The result is not checked, because rangeContainer has just created both boxes.
    rangeBoxes(m_container, &from, &to);
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        // Minimum, Maximum and Step each apply to both boxes alike.
        for (SpinBoxEx *box : {from, to}) {
            if (named(name, "Minimum"))
                box->setMinimum(text.toInt());
            else if (named(name, "Maximum"))
                box->setMaximum(text.toInt());
            else if (named(name, "Step"))
                box->setSingleStep(text.toInt());
        }
        // The Limit text is kept and passed to applyParity whenever editing of either box
        // finishes.
        if (named(name, "Limit"))
            m_parityMode = text;
    });
    for (SpinBoxEx *box : {from, to}) {
        connect(box, &QAbstractSpinBox::editingFinished, this, [this, box]() {
            // The box first takes the value applyParity returns, and only then is the range
            // reported.
            box->setValue(applyParity(m_parityMode, box->value()));
            notifyValueChanged(true);
        });
    }
    // To's minimum tracks From in both directions: lowering From also lowers To's floor. Raising
    // From above To pulls To up with it.
    connect(from, QOverload<int>::of(&QSpinBox::valueChanged), this, [to](int v) {
        to->setMinimum(v);
        if (to->value() < v)
            to->setValue(v);
    });
    // Runs after the From-to-To link is connected, so the initial value obeys it too.
    setWidgetValue(m_item->value);
    return ZDControlBase::createWidget(parent);
}

// ---- DoubleRangeBox ----

QWidget *ZDDoubleRangeBox::widget()
{
    return m_container;
}

void ZDDoubleRangeBox::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    DoubleSpinBoxEx *from, *to;
    const QStringList parts = rangeParts(v);
    if (parts.isEmpty() || !rangeBoxes(m_container, &from, &to))
        return;
    from->setValue(parts[0].toDouble());
    to->setValue(parts[1].toDouble());
}

QVariant ZDDoubleRangeBox::value()
{
    DoubleSpinBoxEx *from, *to;
    if (!rangeBoxes(m_container, &from, &to))
        return QVariant();
    return QStringLiteral("%1|%2").arg(from->value()).arg(to->value());
}

bool ZDDoubleRangeBox::createWidget(QWidget *parent)
{
    // 9999.99 is the cap until a Maximum attribute replaces it.
    m_container = rangeContainer<DoubleSpinBoxEx>(parent, 9999.99);
    DoubleSpinBoxEx *from, *to;
    rangeBoxes(m_container, &from, &to);
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        for (DoubleSpinBoxEx *box : {from, to}) {
            if (named(name, "Minimum"))
                box->setMinimum(text.toDouble());
            else if (named(name, "Maximum"))
                box->setMaximum(text.toDouble());
            else if (named(name, "Step"))
                box->setSingleStep(text.toDouble());
        }
    });
    // Unlike the integer range, there is no parity step here: the end of an edit is reported as
    // entered.
    for (DoubleSpinBoxEx *box : {from, to})
        connect(box, &QAbstractSpinBox::editingFinished, this, [this]() { notifyValueChanged(true); });
    connect(from, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [to](double x) {
        to->setMinimum(x);
        if (x > to->value())
            to->setValue(x);
    });
    setWidgetValue(m_item->value);
    return ZDControlBase::createWidget(parent);
}

// ---- Radio ----

QWidget *ZDRadioButton::widget()
{
    return m_container;
}

void ZDRadioButton::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_container || !hasText(v))
        return;
    // The value is an option key, matched to a button's object name; an unknown key leaves the
    // current choice.
    if (auto *button = m_container->findChild<QRadioButton *>(v.toString()))
        button->setChecked(true);
}

static QRadioButton *checkedRadio(QWidget *container)
{
    if (!container)
        return nullptr;
    const QList<QRadioButton *> buttons = container->findChildren<QRadioButton *>();
    for (QRadioButton *button : buttons) {
        if (button->isChecked())
            return button;
    }
    return nullptr;
}

QVariant ZDRadioButton::value()
{
    if (!m_container)
        return QVariant();
    QRadioButton *button = checkedRadio(m_container);
    // An empty string means no button is checked; an invalid value means there is no container.
    return button ? button->objectName() : QString();
}

QVariant ZDRadioButton::saveValue()
{
    if (!m_container)
        return QVariant();
    QRadioButton *button = checkedRadio(m_container);
    return button ? button->text() : QString();
}

bool ZDRadioButton::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *group = new QButtonGroup(m_container);
    group->setExclusive(true);
    auto *grid = new QGridLayout(m_container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // The grid's row count defaults to 1 unless the item's RowCount attribute says otherwise.
    int rowCount = 1;
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        if (named(name, "RowCount"))
            rowCount = text.toInt();
    });
    zdcontrols::addOptionButtons(m_item, zdcontrols::OptionFilter::ofItem(m_item, true), group, grid, rowCount,
                                 [this](const ZDFeatureInfo &option) {
                                     auto *button = new QRadioButton(option.value.toString(), m_container);
                                     button->setObjectName(option.key);
                                     return button;
                                 });
    setWidgetValue(m_item->value);
    connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            [this]() { notifyValueChanged(true); });
    return ZDControlBase::createWidget(parent);
}

// ---- ToggleButton ----

QWidget *ZDToggleButtonPrivate::widget()
{
    return m_toggle;
}

void ZDToggleButtonPrivate::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (m_toggle && hasText(v))
        m_toggle->setChecked(v.toString());
}

QVariant ZDToggleButtonPrivate::value()
{
    // value() returns the on or off key given to setUserData; saveValue() returns the matching
    // display text.
    return m_toggle ? QVariant(m_toggle->currentUserData()) : QVariant();
}

QVariant ZDToggleButtonPrivate::saveValue()
{
    return m_toggle ? QVariant(m_toggle->currentText()) : QVariant();
}

bool ZDToggleButtonPrivate::createWidget(QWidget *parent)
{
    m_toggle = new ToggleButton(parent);
    ToggleButton::applyDefaultStyle(m_toggle);
    m_toggle->setFixedWidth(72);
    m_toggle->setMaximumHeight(28);
    if (!m_item->stringList.isEmpty()) {
        QVariantList options;
        parseFeatureList(m_item->stringList, options);
        // Exactly two options are needed: the first gives the off text and key, the second the on
        // ones. Any other count leaves the toggle's own texts and data.
        if (options.size() == 2) {
            const ZDFeatureInfo off = options[0].value<ZDFeatureInfo>();
            const ZDFeatureInfo on = options[1].value<ZDFeatureInfo>();
            m_toggle->setText(off.value.toString(), on.value.toString());
            m_toggle->setUserData(off.key, on.key);
        }
    }
    setWidgetValue(m_item->value);
    // A change of state reports the value. A click also sends notifyExtend with the item Id, while
    // the item is set.
    connect(m_toggle, &ToggleButton::checkedChanged, this, [this]() { notifyValueChanged(true); });
    connect(m_toggle, &ToggleButton::checkedClick, this, [this]() {
        if (m_item)
            notifyExtend(m_item->id);
    });
    return ZDControlBase::createWidget(parent);
}

// ---- ToggleSlider ----

QWidget *ZDToggleSlider::widget()
{
    return m_container;
}

void ZDToggleSlider::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_container || !hasText(v))
        return;
    // "1|250" switches the toggle on, moves the slider to sliderPosition(250, m_multiple,
    // m_remainder) and shows "250". A value with fewer than two parts is ignored.
    const QStringList parts = v.toString().split(QLatin1Char('|'));
    if (parts.size() < 2)
        return;
    if (auto *slider = m_container->findChild<SliderEx *>()) {
        slider->setValue(zdcontrols::sliderPosition(parts[1].toLongLong(), m_multiple, m_remainder));
        if (auto *label = m_container->findChild<QLabel *>())
            label->setText(parts[1]);
    }
    if (auto *toggle = m_container->findChild<ToggleButton *>())
        toggle->setChecked(parts[0] == QLatin1String("1"));
}

QVariant ZDToggleSlider::value()
{
    auto *slider = m_container ? m_container->findChild<SliderEx *>() : nullptr;
    auto *toggle = m_container ? m_container->findChild<ToggleButton *>() : nullptr;
    if (!slider || !toggle)
        return QVariant();
    // The toggle gives "1" or "0", and the number is rebuilt from the slider position with the
    // same multiple and remainder.
    return QStringLiteral("%1|%2").arg(toggle->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                                       zdcontrols::sliderValueText(slider->value(), m_multiple, m_remainder));
}

bool ZDToggleSlider::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *slider = new SliderEx(m_container);
    slider->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    slider->setMinimumWidth(150);
    slider->setOrientation(Qt::Horizontal);
    slider->setSingleStep(1);
    // Reads the slider's settings from the item attributes and stores the multiple and remainder
    // that convert between slider positions and value text.
    zdcontrols::readSliderAttributes(m_item, slider, &m_multiple, &m_remainder);
    auto *label = new QLabel(m_container);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(30);
    auto *toggle = new ToggleButton(m_container);
    toggle->setFixedSize(60, 20);
    // The toggle starts switched on, so the slider is active unless the value's first part says
    // otherwise.
    toggle->setChecked(true);
    layout->addWidget(slider);
    layout->addWidget(label);
    layout->addWidget(toggle);
    // Applied before the connections below, so the initial value is not reported. The label gets
    // its text from setWidgetValue, not from the valueChanged handler.
    setWidgetValue(m_item->value);
    // The label follows the slider while it moves; the value is reported only when the handle is
    // released.
    connect(slider, &QSlider::valueChanged, this, [this, label](int position) {
        label->setText(zdcontrols::sliderValueText(position, m_multiple, m_remainder));
    });
    connect(slider, &QSlider::sliderReleased, this, [this]() { notifyValueChanged(true); });
    // Switching the toggle enables or disables the slider and label together and reports the
    // value.
    connect(toggle, &ToggleButton::checkedChanged, this, [this, slider, label](bool on) {
        slider->setEnabled(on);
        label->setEnabled(on);
        notifyValueChanged(true);
    });
    return ZDControlBase::createWidget(parent);
}

// ---- Ipv4 ----

QWidget *ZDIPV4::widget()
{
    return m_editor;
}

void ZDIPV4::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // Empty or invalid values leave the address already shown in the editor.
    if (m_editor && hasText(v))
        m_editor->setText(v.toString());
}

QVariant ZDIPV4::value()
{
    return m_editor ? QVariant(m_editor->text()) : QVariant();
}

bool ZDIPV4::createWidget(QWidget *parent)
{
    m_editor = new IpEditWidget(parent);
    m_editor->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_editor->setMinimumWidth(224);
    m_editor->setFieldHeight(28);
    setWidgetValue(m_item->value);
    // Every valueChanged from the editor reports the address text.
    connect(m_editor, &IpEditWidget::valueChanged, this, [this]() { notifyValueChanged(true); });
    return ZDControlBase::createWidget(parent);
}
