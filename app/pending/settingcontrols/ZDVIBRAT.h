#pragma once
// Stand-in for the "ZDVIBRAT" command control of the setting controls: until they are built it
// shows an empty widget and has no value. settingcontrols/Install.h hands its create function to
// the control framework, which registers it with the core controls.

#include "controls/ZDControlBase.h"

class ZDVIBRAT : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    QVariant value() override { return QVariant(); }
    bool createWidget(QWidget *parent) override;

private:
    QWidget *m_widget = nullptr;
};
