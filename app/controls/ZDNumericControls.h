#pragma once
// The numeric and slider controls: "SpinBox" (integer, optional odd/even rule), "DoubleSpinBox"
// (six significant digits), "Slider" (position × Multiple + Remainder), "DoubleSlider" (a range
// "first,second" on two handles), "SpinSlider" and "StateSlider" (one state of a list). Every
// change is reported sent. GUI thread only.

#include "controls/ZDControlBase.h"

class DoubleSpinBoxEx;
class SpinBoxEx;
class SpinSlider;
class StateSlider;

class ZDSpinBox : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    void setEnabled(bool enabled) override;
    // "Maximum" and "Minimum" (integers); the panel's "Ref" links use it.
    void setAttribute(const QString &name, const QVariant &value) override;
    bool createWidget(QWidget *parent) override;

private:
    QString m_parityMode;
    SpinBoxEx *m_box = nullptr;
};

class ZDDoubleSpinBox : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    void setAttribute(const QString &name, const QVariant &value) override;
    bool createWidget(QWidget *parent) override;

private:
    DoubleSpinBoxEx *m_box = nullptr;
};

class ZDSlider : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    int m_multiple = 1;
    int m_remainder = 0;
    QWidget *m_container = nullptr;
};

class ZDDoubleSlider : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    QString rangeText(const char *format) const;
    int m_decimals = 0;
    QWidget *m_container = nullptr;
};

class ZDSpinSlider : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    SpinSlider *m_spinSlider = nullptr;
};

class ZDStateSlider : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    StateSlider *m_stateSlider = nullptr;
};

// The odd/even rule of the spin box and range controls: "Odd" makes an even value one less,
// "Even" an odd one (mode compared without case; other modes keep the value).
int applyParity(const QString &mode, int value);
