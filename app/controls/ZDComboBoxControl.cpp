/*
 * Builds and drives the drop-down choice control. createWidget reads "MustSelect", fills the combo
 * through fillItems under the item's own option filter and selects the stored value. Only then
 * does it connect the index signal, so setting up sends no report. Later refills come through
 * setItems, which offers every option.
 */
#include "controls/ZDComboBoxControl.h"

#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"

using zdcontrols::forEachAttribute;
using zdcontrols::named;

QWidget *ZDComboBox::widget()
{
    return m_combo;
}

void ZDComboBox::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_combo || !v.isValid())
        return;
    // The blocker keeps currentIndexChanged from firing, so a value put in here sends no report.
    const QSignalBlocker blocker(m_combo);
    // Keys are compared as text, exactly and case-sensitively: a stored "On" does not match a key
    // "on".
    int index = m_combo->findData(v.toString(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = m_mustSelect ? 0 : -1;
    m_combo->setCurrentIndex(index);
}

QVariant ZDComboBox::value()
{
    if (!m_combo || m_combo->currentIndex() < 0)
        return QVariant();
    return m_combo->currentData(Qt::UserRole);
}

QVariant ZDComboBox::saveValue()
{
    return m_combo ? QVariant(m_combo->currentText()) : QVariant();
}

bool ZDComboBox::createWidget(QWidget *parent)
{
    m_combo = new ComboBoxEx(parent);
    applyWidthLimits(m_combo, 100, -1);
    applyHeightLimits(m_combo, -1, 28);
    // This is read before the fill and setWidgetValue, so an unmatched stored value already falls
    // back to the first entry.
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        if (named(name, "MustSelect"))
            m_mustSelect = text == QLatin1String("1");
    });
    QVariantList options;
    for (const ZDFeatureInfo &option : zdcontrols::itemOptions(m_item))
        options.append(QVariant::fromValue(option));
    // The true makes this control honour stringListHide as well as limit.
    fillItems(options, zdcontrols::OptionFilter::ofItem(m_item, true));
    setWidgetValue(m_item->value);
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this]() { notifyValueChanged(true); });
    return ZDControlBase::createWidget(parent);
}

void ZDComboBox::fillItems(const QVariantList &options, const zdcontrols::OptionFilter &filter)
{
    if (!m_combo)
        return;
    // The text is taken before clear, which drops the entries and the index; setCurrentText below
    // then looks for an entry with that text.
    const QString current = m_combo->currentText();
    m_combo->clear();
    for (const QVariant &v : options) {
        const ZDFeatureInfo option = zdcontrols::featureOf(v);
        if (filter.offers(option.key))
            m_combo->addItem(option.value.toString(), option.key);
    }
    fitComboPopupWidth(m_combo);
    m_combo->setCurrentText(current);
}

bool ZDComboBox::setItems(const QVariant &items)
{
    if (!items.canConvert<QVariantList>())
        return false;
    // A default filter has no allowed or hidden set, so every option is added.
    fillItems(items.toList(), zdcontrols::OptionFilter());
    return true;
}
