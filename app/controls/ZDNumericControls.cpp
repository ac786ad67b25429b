/*
 * Builds the numeric and slider controls from an item description. Each createWidget makes the Qt
 * widget, applies the item's attributes and limit, and shows the item's value. Only then does it
 * connect the widget's change signal to notifyValueChanged(true), so filling in the starting value
 * reports nothing. Values go in and out as text: setWidgetValue first passes the value to
 * ZDControlBase and then puts it into the widget when it has text, and value() reads the widget
 * back, or gives an invalid QVariant before createWidget has run. The slider controls find their
 * slider and label again as the only children of those types in their container.
 */
#include "controls/ZDNumericControls.h"

#include "controls/ZDControlHelpers.h"
#include "widgets/DoubleSlider.h"
#include "widgets/SpinSlider.h"
#include "widgets/StateSlider.h"

#include <QHBoxLayout>
#include <QLabel>

using zdcontrols::forEachAttribute;
using zdcontrols::hasText;
using zdcontrols::named;

// e.g. Odd turns 4 into 3 and -4 into -5, and Even turns 5 into 4 and -3 into -4, since -3 % 2 is
// -1.
int applyParity(const QString &mode, int value)
{
    // value - 1 of INT_MIN would overflow; INT_MIN is even, so only the Odd rule could reach it.
    if (value == std::numeric_limits<int>::min())
        return value;
    if (textEquals(mode, QStringLiteral("Odd"), true) && value % 2 == 0)
        return value - 1;
    if (textEquals(mode, QStringLiteral("Even"), true) && value % 2 != 0)
        return value - 1;
    return value;
}

namespace {

// A zero-margin horizontal row with a fixed height policy, to which the slider controls add their
// slider and then their label.
QWidget *sliderContainer(QWidget *parent)
{
    auto *container = new QWidget(parent);
    container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    return container;
}

} // namespace

// ---- SpinBox ----

QWidget *ZDSpinBox::widget()
{
    return m_box;
}

void ZDSpinBox::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // Text that is not an integer sets 0, since QString::toInt gives 0 when it fails.
    if (m_box && hasText(v))
        m_box->setValue(v.toString().toInt());
}

QVariant ZDSpinBox::value()
{
    return m_box ? QVariant(QString::number(m_box->value())) : QVariant();
}

void ZDSpinBox::setEnabled(bool enabled)
{
    if (m_box)
        m_box->setEnabled(enabled);
}

void ZDSpinBox::setAttribute(const QString &name, const QVariant &value)
{
    // A value that does not convert to an integer changes nothing, and neither do names other than
    // the two below.
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!m_box || !ok)
        return;
    if (name == QLatin1String("Maximum"))
        m_box->setMaximum(n);
    else if (name == QLatin1String("Minimum"))
        m_box->setMinimum(n);
}

bool ZDSpinBox::createWidget(QWidget *parent)
{
    m_box = new SpinBoxEx(parent);
    m_box->clampToMaximum = true;
    m_box->clear();
    applyWidthLimits(m_box, 100, -1);
    applyHeightLimits(m_box, -1, 28);
    // Attributes are applied in the item's order; "Limit" only stores the parity mode, which takes
    // effect through the editingFinished hook below.
    forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        if (named(name, "Minimum"))
            m_box->setMinimum(text.toInt());
        else if (named(name, "Maximum"))
            m_box->setMaximum(text.toInt());
        else if (named(name, "Step"))
            m_box->setSingleStep(text.toInt());
        else if (named(name, "Limit"))
            m_parityMode = text;
    });
    const QStringList bounds = zdcontrols::limitBounds(m_item->limit);
    // setRange runs after the attributes, so a non-empty limit wins over the Minimum and Maximum
    // attributes.
    if (!m_item->limit.isEmpty() && !bounds.isEmpty())
        m_box->setRange(bounds[0].toInt(), bounds[1].toInt());
    m_box->clear(); // a range that moved the value shows it again; no number until one is put in
    if (!m_parityMode.isEmpty()) {
        // The rule runs when editing ends, not on each keystroke. Its setValue, e.g. 4 to 3 under
        // Odd, goes through valueChanged and so is reported too.
        connect(m_box, &QAbstractSpinBox::editingFinished, this,
                [this]() { m_box->setValue(applyParity(m_parityMode, m_box->value())); });
    }
    // Set before the valueChanged connection below, so the starting value is not reported.
    setWidgetValue(m_item->value);
    connect(m_box, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int) {
        notifyValueChanged(true);
        // The box takes the keyboard focus after every change, also after a change that came from
        // a later setWidgetValue.
        m_box->setFocus(Qt::OtherFocusReason);
    });
    return ZDControlBase::createWidget(parent);
}

// ---- DoubleSpinBox ----

QWidget *ZDDoubleSpinBox::widget()
{
    return m_box;
}

void ZDDoubleSpinBox::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_box || !hasText(v))
        return;
    const QString text = v.toString();
    // The box is set only when its current value, written with six significant digits, differs
    // from the text; e.g. a box at 0.1 stays untouched by "0.1", while "0.10" sets it again.
    if (QString::number(m_box->value(), 'g', 6) != text)
        m_box->setValue(text.toDouble());
}

QVariant ZDDoubleSpinBox::value()
{
    // Six significant digits: 3.14159265 gives "3.14159" and 1234567 gives "1.23457e+06".
    return m_box ? QVariant(QString::number(m_box->value(), 'g', 6)) : QVariant();
}

void ZDDoubleSpinBox::setAttribute(const QString &name, const QVariant &value)
{
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!m_box || !ok)
        return;
    if (name == QLatin1String("Maximum"))
        m_box->setMaximum(x);
    else if (name == QLatin1String("Minimum"))
        m_box->setMinimum(x);
}

bool ZDDoubleSpinBox::createWidget(QWidget *parent)
{
    m_box = new DoubleSpinBoxEx(parent);
    m_box->clear();
    applyWidthLimits(m_box, 100, -1);
    applyHeightLimits(m_box, -1, 28);
    forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        if (named(name, "Minimum"))
            m_box->setMinimum(text.toDouble());
        else if (named(name, "Maximum"))
            m_box->setMaximum(text.toDouble());
        else if (named(name, "Step"))
            m_box->setSingleStep(text.toDouble());
        else if (named(name, "Decimals"))
            m_box->setDecimals(text.toInt());
    });
    const QStringList bounds = zdcontrols::limitBounds(m_item->limit);
    // As in ZDSpinBox, a non-empty limit wins over the Minimum and Maximum attributes.
    if (!m_item->limit.isEmpty() && !bounds.isEmpty())
        m_box->setRange(bounds[0].toDouble(), bounds[1].toDouble());
    m_box->clear();
    setWidgetValue(m_item->value);
    connect(m_box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double) {
        notifyValueChanged(true);
        m_box->setFocus(Qt::OtherFocusReason);
    });
    return ZDControlBase::createWidget(parent);
}

// ---- Slider ----

QWidget *ZDSlider::widget()
{
    return m_container;
}

void ZDSlider::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_container || !hasText(v))
        return;
    const QString text = v.toString();
    // The position comes from sliderPosition with the Multiple and Remainder read in createWidget,
    // while the label shows the text as given, not the value the slider ends on.
    if (auto *slider = m_container->findChild<SliderEx *>())
        slider->setValue(zdcontrols::sliderPosition(text.toLongLong(), m_multiple, m_remainder));
    if (auto *label = m_container->findChild<QLabel *>())
        label->setText(text);
}

QVariant ZDSlider::value()
{
    auto *slider = m_container ? m_container->findChild<SliderEx *>() : nullptr;
    // Rebuilt from the slider position, so it can differ from the text setWidgetValue was given.
    return slider ? QVariant(zdcontrols::sliderValueText(slider->value(), m_multiple, m_remainder)) : QVariant();
}

bool ZDSlider::createWidget(QWidget *parent)
{
    m_container = sliderContainer(parent);
    auto *slider = new SliderEx(m_container);
    slider->setOrientation(Qt::Horizontal);
    slider->setSingleStep(1);
    // Fills m_multiple and m_remainder, which setWidgetValue and value() need, so it runs before
    // the first setWidgetValue below.
    zdcontrols::readSliderAttributes(m_item, slider, &m_multiple, &m_remainder);
    auto *label = new QLabel(m_container);
    m_container->layout()->addWidget(slider);
    m_container->layout()->addWidget(label);
    setWidgetValue(m_item->value);
    connect(slider, &QSlider::valueChanged, this, [this, label](int position) {
        // After a move, the label shows the same text that value() would give for the new
        // position.
        label->setText(zdcontrols::sliderValueText(position, m_multiple, m_remainder));
        notifyValueChanged(true);
    });
    return ZDControlBase::createWidget(parent);
}

// ---- DoubleSlider ----

QWidget *ZDDoubleSlider::widget()
{
    return m_container;
}

QString ZDDoubleSlider::rangeText(const char *format) const
{
    auto *slider = m_container ? m_container->findChild<DoubleSlider *>() : nullptr;
    if (!slider)
        return QString();
    double first = 0, second = 0;
    slider->getValue(&first, &second);
    // Both ends are written with m_decimals fixed decimals: with 2 decimals and ends 1.5 and 3,
    // the format "%1,%2" gives "1.50,3.00". Gives empty text without a slider.
    return QString::fromLatin1(format).arg(QString::number(first, 'f', m_decimals),
                                           QString::number(second, 'f', m_decimals));
}

void ZDDoubleSlider::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    auto *slider = m_container ? m_container->findChild<DoubleSlider *>() : nullptr;
    if (!slider)
        return;
    // Only text with exactly one comma, e.g. "1,2", moves the handles. "1,2,3" or an invalid value
    // leaves them where they are, but the label is still refreshed from the slider below.
    if (v.isValid()) {
        const QStringList parts = v.toString().split(QLatin1Char(','));
        if (parts.size() == 2)
            slider->setValue(parts[0].toDouble(), parts[1].toDouble());
    }
    if (auto *label = m_container->findChild<QLabel *>())
        label->setText(rangeText("[%1 - %2]"));
}

QVariant ZDDoubleSlider::value()
{
    const QString text = rangeText("%1,%2");
    return text.isEmpty() ? QVariant() : QVariant(text);
}

bool ZDDoubleSlider::createWidget(QWidget *parent)
{
    m_container = sliderContainer(parent);
    auto *slider = new DoubleSlider(m_container);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    slider->setSlideOrientationState(DoubleSlider::SliderHorizontal);
    // Without Minimum or Maximum attributes, the range is 0 to 100.
    double minimum = 0, maximum = 100;
    // "Decimals" is read through toUInt, so negative or non-number text gives 0, and a value above
    // INT_MAX turns negative in the cast and is raised to 0 by the bound below.
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        if (named(name, "Minimum"))
            minimum = text.toDouble();
        else if (named(name, "Maximum"))
            maximum = text.toDouble();
        else if (named(name, "Decimals"))
            m_decimals = int(text.toUInt());
    });
    // QString::number takes at most 99 decimals sensibly; more is a broken description.
    m_decimals = qBound(0, m_decimals, 99);
    slider->setDecimals(m_decimals);
    slider->setRange(minimum, maximum);
    auto *label = new QLabel(m_container);
    m_container->layout()->addWidget(slider);
    m_container->layout()->addWidget(label);
    setWidgetValue(m_item->value);
    connect(slider, &DoubleSlider::UpdateFirstSeconded, this, [this, label](double first, double second) {
        // The same text as rangeText("[%1 - %2]"), built from the values the signal carries.
        label->setText(QStringLiteral("[%1 - %2]").arg(QString::number(first, 'f', m_decimals),
                                                         QString::number(second, 'f', m_decimals)));
        notifyValueChanged(true);
    });
    return ZDControlBase::createWidget(parent);
}

// ---- SpinSlider ----

QWidget *ZDSpinSlider::widget()
{
    return m_spinSlider;
}

void ZDSpinSlider::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // The text goes into the spin box part, where toInt gives 0 for text that is not an integer.
    if (m_spinSlider && hasText(v))
        m_spinSlider->spinBox()->setValue(v.toString().toInt());
}

QVariant ZDSpinSlider::value()
{
    return m_spinSlider ? QVariant(QString::number(m_spinSlider->spinBox()->value())) : QVariant();
}

bool ZDSpinSlider::createWidget(QWidget *parent)
{
    m_spinSlider = new SpinSlider(parent);
    m_spinSlider->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Minimum and Maximum go to the SpinSlider as a whole, Step only to its slider, and Multiple
    // to its slider multiplier.
    forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        if (named(name, "Minimum"))
            m_spinSlider->setMinimum(text.toInt());
        else if (named(name, "Maximum"))
            m_spinSlider->setMaximum(text.toInt());
        else if (named(name, "Step"))
            m_spinSlider->slider()->setSingleStep(text.toInt());
        else if (named(name, "Multiple"))
            m_spinSlider->setSliderMultiplier(text.toInt());
    });
    setWidgetValue(m_item->value);
    connect(m_spinSlider, &SpinSlider::valueChanged, this, [this](int) { notifyValueChanged(true); });
    return ZDControlBase::createWidget(parent);
}

// ---- StateSlider ----

QWidget *ZDStateSlider::widget()
{
    return m_stateSlider;
}

void ZDStateSlider::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (m_stateSlider && hasText(v))
        m_stateSlider->setState(v.toString(), false);
}

QVariant ZDStateSlider::value()
{
    // The state text of the current position, in the same form setState takes.
    return m_stateSlider ? QVariant(m_stateSlider->currentState()) : QVariant();
}

bool ZDStateSlider::createWidget(QWidget *parent)
{
    m_stateSlider = new StateSlider(parent);
    forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        // A "StateType" of ACK sets mark mode 1 and PROGRESS sets mode 2, compared without case;
        // any other type leaves the mode as it is.
        if (named(name, "Tips"))
            m_stateSlider->setDefaultDescription(text);
        else if (named(name, "StateType") && textEquals(text, QStringLiteral("ACK"), true))
            m_stateSlider->setMarkMode(1);
        else if (named(name, "StateType") && textEquals(text, QStringLiteral("PROGRESS"), true))
            m_stateSlider->setMarkMode(2);
    });
    QStringList states, descriptions;
    bool anyDescription = false;
    // Each option's key becomes a state and its value that state's description, in option order.
    for (const ZDFeatureInfo &option : zdcontrols::itemOptions(m_item)) {
        states << option.key;
        descriptions << option.value.toString();
        anyDescription = anyDescription || !descriptions.last().isEmpty();
    }
    m_stateSlider->setStates(states);
    // The descriptions are passed, and the taller 108-pixel height used, only when at least one of
    // them is non-empty; otherwise the slider is 72 high.
    if (anyDescription) {
        m_stateSlider->setDescriptions(descriptions);
        m_stateSlider->setFixedHeight(108);
    } else {
        m_stateSlider->setFixedHeight(72);
    }
    setWidgetValue(m_item->value);
    connect(m_stateSlider, &StateSlider::selectchanged, this, [this]() { notifyValueChanged(true); });
    return ZDControlBase::createWidget(parent);
}
