#pragma once
// The drop-down choice control "ComboBox": one ComboBoxEx whose entries are the item's offered
// options (shown text, key as user data). Its value is the current entry's key; a change of the
// current index is reported sent, a refill through setItems included (signals stay connected,
// so a refill that moves the index reports like a user change). GUI thread only.

#include "controls/ZDControlBase.h"
#include "controls/ZDControlHelpers.h"

class ComboBoxEx;

class ZDComboBox : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    // Selects the first entry whose key equals v exactly, without an event; none (or the first
    // entry with "MustSelect"="1") when no key matches.
    void setWidgetValue(const QVariant &v) override;
    // The current entry's key; invalid when no entry is current.
    QVariant value() override;
    // The current entry's text.
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;
    // Refills from a list of options, nothing restricted; false when items is no list.
    bool setItems(const QVariant &items) override;

    // Refills with the options `filter` offers and keeps the current text where it still exists.
    void fillItems(const QVariantList &options, const zdcontrols::OptionFilter &filter);

private:
    ComboBoxEx *m_combo = nullptr;
    bool m_mustSelect = false;
};
