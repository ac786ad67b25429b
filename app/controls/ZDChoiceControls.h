#pragma once
// The range, radio, toggle and address controls: "RangeBox" and "DoubleRangeBox" (from|to in two
// spin boxes, the To box never below the From box), "Radio" (one button per allowed, not hidden
// option), "ToggleButton" (off/on user data, with the extend event on a click), "ToggleSlider"
// (on|number) and "Ipv4" (a.b.c.d). Changes are reported sent. GUI thread only.

#include "controls/ZDControlBase.h"

class IpEditWidget;
class ToggleButton;

class ZDRangeBox : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    // "Maximum" (an integer) sets both boxes' maximum; other names are ignored.
    void setAttribute(const QString &name, const QVariant &value) override;
    bool createWidget(QWidget *parent) override;

private:
    QString m_parityMode;
    QWidget *m_container = nullptr;
};

class ZDDoubleRangeBox : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    QWidget *m_container = nullptr;
};

class ZDRadioButton : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    // The checked button's text, empty when none is checked.
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

private:
    QWidget *m_container = nullptr;
};

class ZDToggleButtonPrivate : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    // The shown on or off text.
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

private:
    ToggleButton *m_toggle = nullptr;
};

class ZDToggleSlider : public ZDControlBase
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

class ZDIPV4 : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    IpEditWidget *m_editor = nullptr;
};
