#pragma once
// "ZDVIBRAT": a number box and a set button that stores the number in the edited device at once
// ("@<Id>" with the number as payload). The number sent never becomes the control's value: that
// stays what the page last put in. Registered with the core controls through the control
// framework's hook (settingcontrols/Install.h). GUI thread.

#include "controls/ZDControlBase.h"

#include <QVariant>

class SpinBoxEx;

class ZDVIBRAT : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    QVariant value() override { return m_value; }
    bool createWidget(QWidget *parent) override;
    void setWidgetValue(const QVariant &v) override;

    SpinBoxEx *numberBox() const { return m_box; }

public slots:
    // Blocks the GUI thread until the device answered (bounded by the command's time-out).
    void sendValue();

private:
    QWidget *m_widget = nullptr;
    SpinBoxEx *m_box = nullptr;
    QVariant m_value;
};
