#pragma once
// "LED": the illumination LEDs of a scanner as the device's LED panel (createLedPanel by the
// ILLTYP value range and the product name), with a select-all box under it for most models. The
// value is the panel's option value in decimal; the allowed values are the StringList keys the
// Limit allows (an empty or unreadable Limit allows none). Builds no widget without an edited
// device. GUI thread.

#include "controls/ZDControlBase.h"

#include <QString>

class LedBasePanel;
class QCheckBox;

class ZDLedControl : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override { return m_value; }
    bool createWidget(QWidget *parent) override;

    LedBasePanel *panel() const { return m_panel; }
    QCheckBox *selectAllBox() const { return m_selectAll; }

public slots:
    void slot_change(int nValue);

private:
    QWidget *m_widget = nullptr;
    QCheckBox *m_selectAll = nullptr;
    LedBasePanel *m_panel = nullptr;
    QString m_value;
};
