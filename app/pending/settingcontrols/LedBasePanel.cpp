/*
 * Keeps the allowed LED options and builds one check box per option, tagged with its key. The
 * panel's integer value is the sum of the keys of the checked boxes. setLedOptions must run before
 * initPanel, since initPanel builds boxes only from the kept options. User clicks and setAllOn
 * emit signal_change with the new sum.
 */
#include "settingcontrols/LedBasePanel.h"

#include "controls/ZDPropertyText.h"

#include <QCheckBox>
#include <QVBoxLayout>

LedBasePanel::LedBasePanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LedBasePanel"));
}

void LedBasePanel::setLedOptions(const QVariantList &options, const QStringList &allowedIds)
{
    m_options.clear();
    for (const QVariant &v : options) {
        const ZDFeatureInfo f = v.value<ZDFeatureInfo>();
        // Options whose key is not in allowedIds are dropped; the rest keep their order.
        if (allowedIds.contains(f.key))
            m_options.append({f.key, f.value.toString()});
    }
}

void LedBasePanel::initPanel()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto &option : qAsConst(m_options)) {
        auto *box = new QCheckBox(option.second, this);
        // The key is stored as a string property and read back with toInt, so non-numeric keys
        // count as 0.
        box->setProperty("ledKey", option.first);
        layout->addWidget(box);
        m_boxes.append(box);
        connect(box, &QCheckBox::clicked, this, [this] { emit signal_change(value()); });
    }
}

int LedBasePanel::displayHeight() const
{
    // At least 24 pixels, even with no boxes; with three boxes the height is 72.
    return qMax(24, 24 * m_boxes.size());
}

void LedBasePanel::setValue(int value)
{
    for (QCheckBox *box : qAsConst(m_boxes))
        box->setChecked((value & box->property("ledKey").toInt()) != 0);
}

int LedBasePanel::value() const
{
    int sum = 0;
    for (QCheckBox *box : m_boxes)
        if (box->isChecked())
            sum += box->property("ledKey").toInt();
    return sum;
}

bool LedBasePanel::isAllOn() const
{
    for (QCheckBox *box : m_boxes)
        if (!box->isChecked())
            return false;
    // A panel with no boxes does not count as all on.
    return !m_boxes.isEmpty();
}

void LedBasePanel::setAllOn(bool on)
{
    for (QCheckBox *box : qAsConst(m_boxes))
        box->setChecked(on);
    // setChecked does not emit clicked, so the change is reported here, once for the whole batch.
    emit signal_change(value());
}

QStringList LedBasePanel::ledKeys() const
{
    QStringList keys;
    for (const auto &option : m_options)
        keys << option.first;
    return keys;
}

LedBasePanel *createLedPanel(int, const QString &, bool *showSelectAll)
{
    // The select-all box is always requested, whatever panel type or model is given.
    if (showSelectAll)
        *showSelectAll = true;
    return new LedBasePanel;
}
