#pragma once
// Wheel-proof input widgets for scrolling setting pages, where a stray wheel turn (or, for the
// slider, a key press) must not change a device setting, and SpinSlider, a spin box kept in step
// with a slider between two buttons that jump to the ends. GUI thread only.

#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

class QLabel;
class QToolButton;

// A QSlider created with single and page step 0 (a click on the groove does not page), deaf to
// the wheel and to keys.
class SliderEx : public QSlider
{
    Q_OBJECT
public:
    explicit SliderEx(QWidget *parent = nullptr);
    explicit SliderEx(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

class SpinBoxEx : public QSpinBox
{
    Q_OBJECT
public:
    explicit SpinBoxEx(QWidget *parent = nullptr);

    // When set, a typed integer above the maximum is replaced by the maximum at once.
    bool clampToMaximum = false;

protected:
    void wheelEvent(QWheelEvent *event) override;
    QValidator::State validate(QString &text, int &pos) const override;
};

class DoubleSpinBoxEx : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit DoubleSpinBoxEx(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// [unit] [min] ----slider---- [max] [spin box]. One slider step stands for `sliderMultiplier`
// spin-box units; valueChanged is emitted once for every change of the spin box's value.
class SpinSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int sliderMultiplier READ sliderMultiplier WRITE setSliderMultiplier)
    Q_PROPERTY(bool showTicks READ showTicks WRITE setTicksVisible)
    Q_PROPERTY(QString unitText READ unitText WRITE setUnitText)
public:
    explicit SpinSlider(QWidget *parent = nullptr);

    int minimum() const;
    int maximum() const;
    int value() const;
    int sliderMultiplier() const { return m_multiplier; }
    bool showTicks() const;
    QString unitText() const;

    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setValue(int value);
    void setSliderMultiplier(int multiplier);
    void setTicksVisible(bool visible);
    void setUnitText(const QString &text);

    // The parts, for owners that tune them (single step, direct value access).
    QSpinBox *spinBox() const { return m_spinBox; }
    QSlider *slider() const { return m_slider; }

signals:
    void valueChanged(int index);

protected slots:
    void OnEditorValueChanged(int val);
    void OnSliderMoved(int val);
    void OnMinButtonClicked();
    void OnMaxButtonClicked();

private:
    void updateRange();

    QLabel *m_unitLabel;
    QToolButton *m_minButton;
    QSlider *m_slider;
    QToolButton *m_maxButton;
    QSpinBox *m_spinBox;
    int m_multiplier = 1;
};
