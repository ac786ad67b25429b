#pragma once
// "PREIMAGE": the image pre-processing chain of a scanner, edited in a ZDPreImageDlg whose method
// table is read from the item's Limit (the device's definition). The value is the chain text;
// the stored text is its readable description. Builds no widget without an edited device.
// GUI thread.

#include "controls/ZDControlBase.h"
#include "settingcontrols/preimage/PreImageMethodTable.h"

#include <QString>

class ZDPreImageDlg;

class ZDPreImageControl : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    bool wantsWholeRow() const override { return true; }
    // An invalid value changes nothing; an unchanged text neither (not even the changed mark).
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override { return m_value; }
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

    ZDPreImageDlg *editor() const { return m_editor; }
    PreImageMethodTable &table() { return m_table; }

private:
    QWidget *m_widget = nullptr;
    QString m_value;
    PreImageMethodTable m_table;
    ZDPreImageDlg *m_editor = nullptr;
};
