/*
 * Provides input widgets that ignore the mouse wheel, plus SpinSlider, where the spin box holds
 * the value and the slider mirrors it divided by the multiplier. Moving the slider sets the spin
 * box to slider times multiplier. The spin box's change then updates the slider with its signals
 * blocked, so the two cannot feed back into each other. That change also enables or disables the
 * end buttons and emits valueChanged. updateRange runs after every range or multiplier change.
 */
#include "widgets/SpinSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWheelEvent>

// Wheel events are accepted and dropped, so an enclosing scroll area does not scroll either.

SliderEx::SliderEx(QWidget *parent)
    : QSlider(parent)
{
    // With both steps at 0, a click on the groove does not move the handle by steps.
    setSingleStep(0);
    setPageStep(0);
}

SliderEx::SliderEx(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    setSingleStep(0);
    setPageStep(0);
}

void SliderEx::wheelEvent(QWheelEvent *event)
{
    // Accepting without calling the base class drops the turn, and the accepted event does not
    // reach the parent.
    event->accept();
}

void SliderEx::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

SpinBoxEx::SpinBoxEx(QWidget *parent)
    : QSpinBox(parent)
{
}

void SpinBoxEx::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

QValidator::State SpinBoxEx::validate(QString &text, int &pos) const
{
    if (clampToMaximum) {
        bool ok = false;
        const int typed = text.toInt(&ok, 10);
        // With maximum 100, typing "250" rewrites the text to "100" and reports Intermediate. Text
        // below the minimum, or text that is not an integer, goes to the base validator unchanged.
        if (ok && typed > maximum()) {
            text = QString::number(maximum());
            return QValidator::Intermediate;
        }
    }
    return QSpinBox::validate(text, pos);
}

DoubleSpinBoxEx::DoubleSpinBoxEx(QWidget *parent)
    : QDoubleSpinBox(parent)
{
}

void DoubleSpinBoxEx::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

SpinSlider::SpinSlider(QWidget *parent)
    : QWidget(parent)
    , m_unitLabel(new QLabel(this))
    , m_minButton(new QToolButton(this))
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_maxButton(new QToolButton(this))
    , m_spinBox(new QSpinBox(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_unitLabel);
    layout->addWidget(m_minButton);
    layout->addWidget(m_slider);
    layout->addWidget(m_maxButton);
    layout->addWidget(m_spinBox);
    m_unitLabel->hide();
    // Sets the end-button captions and the slider range from the spin box's default range. The
    // buttons' enabled state is first set on the first value change.
    updateRange();
    connect(m_spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &SpinSlider::OnEditorValueChanged);
    connect(m_slider, &QSlider::valueChanged, this, &SpinSlider::OnSliderMoved);
    connect(m_minButton, &QToolButton::clicked, this, &SpinSlider::OnMinButtonClicked);
    connect(m_maxButton, &QToolButton::clicked, this, &SpinSlider::OnMaxButtonClicked);
}

int SpinSlider::minimum() const
{
    return m_spinBox->minimum();
}

int SpinSlider::maximum() const
{
    return m_spinBox->maximum();
}

int SpinSlider::value() const
{
    return m_spinBox->value();
}

bool SpinSlider::showTicks() const
{
    return m_slider->tickPosition() != QSlider::NoTicks;
}

QString SpinSlider::unitText() const
{
    return m_unitLabel->text();
}

void SpinSlider::setMinimum(int minimum)
{
    m_spinBox->setMinimum(minimum);
    updateRange();
}

void SpinSlider::setMaximum(int maximum)
{
    m_spinBox->setMaximum(maximum);
    updateRange();
}

void SpinSlider::setValue(int value)
{
    m_spinBox->setValue(value);
}

void SpinSlider::setSliderMultiplier(int multiplier)
{
    // A multiplier below 1 is ignored, which keeps updateRange and OnEditorValueChanged from
    // dividing by zero.
    if (multiplier < 1)
        return;
    m_multiplier = multiplier;
    updateRange();
}

void SpinSlider::setTicksVisible(bool visible)
{
    m_slider->setTickPosition(visible ? QSlider::TicksBelow : QSlider::NoTicks);
}

void SpinSlider::setUnitText(const QString &text)
{
    m_unitLabel->setText(text);
    m_unitLabel->setVisible(!text.isEmpty());
}

void SpinSlider::updateRange()
{
    m_minButton->setText(QString::number(m_spinBox->minimum()));
    m_maxButton->setText(QString::number(m_spinBox->maximum()));
    const QSignalBlocker blocker(m_slider);
    // Integer division: a range of 0 to 1000 with multiplier 3 gives a slider range of 0 to 333.
    // The slider can then reach at most 999, so 1000 needs the spin box or the max button.
    // Blocking signals stops a range clamp of the slider from writing its value back into the spin
    // box.
    m_slider->setRange(m_spinBox->minimum() / m_multiplier, m_spinBox->maximum() / m_multiplier);
}

void SpinSlider::OnEditorValueChanged(int val)
{
    {
        const QSignalBlocker blocker(m_slider);
        // Blocking is needed because the division rounds down: with multiplier 5, a spin value of
        // 7 puts the slider at 1, and an unblocked slider would set the spin box back to 5.
        m_slider->setValue(val / m_multiplier);
    }
    // An end button is disabled while the value sits at that end.
    m_minButton->setEnabled(val != m_spinBox->minimum());
    m_maxButton->setEnabled(val != m_spinBox->maximum());
    emit valueChanged(val);
}

void SpinSlider::OnSliderMoved(int val)
{
    // The spin box emits only when its value actually changes, so a slider move that lands on the
    // same product emits nothing.
    m_spinBox->setValue(val * m_multiplier);
}

void SpinSlider::OnMinButtonClicked()
{
    m_spinBox->setValue(m_spinBox->minimum());
}

void SpinSlider::OnMaxButtonClicked()
{
    m_spinBox->setValue(m_spinBox->maximum());
}
