/*
 * Reads a number box's range from a setting item and builds the right-aligned primary button that
 * the command action controls use; both are called while those controls build their widgets.
 */
#include "ActionCommands.h"

#include "controls/ZDPropertyInfo.h"
#include "widgets/StyleConstants.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <QSpinBox>
#include <QStringList>

void applyActionNumberRange(const _tagZDPropertyItem *item, QSpinBox *box)
{
    if (!item || !box)
        return;
    // Attributes are taken in the map's order; a value that is no decimal integer is skipped, so
    // "Minimum=abc" leaves the box's minimum as it was.
    for (auto it = item->attributes.constBegin(); it != item->attributes.constEnd(); ++it) {
        bool ok = false;
        const int n = it.value().toString().toInt(&ok, 10);
        if (!ok)
            continue;
        if (it.key().compare(QLatin1String("Minimum"), Qt::CaseInsensitive) == 0)
            box->setMinimum(n);
        else if (it.key().compare(QLatin1String("Maximum"), Qt::CaseInsensitive) == 0)
            box->setMaximum(n);
        else if (it.key().compare(QLatin1String("Step"), Qt::CaseInsensitive) == 0)
            box->setSingleStep(n);
    }
    if (item->limit.isEmpty())
        return;
    // Example: "0-100_x" cuts to "0-100" and splits into 0 and 100; "5|20" gives one part on '-',
    // so the '|' split gives 5 and 20.
    QStringList parts = item->limit.section(QLatin1Char('_'), 0, 0).split(QLatin1Char('-'));
    if (parts.size() != 2)
        parts = item->limit.split(QLatin1Char('|'));
    if (parts.size() != 2)
        return;
    bool minOk = false, maxOk = false;
    const int min = parts.at(0).toInt(&minOk, 10);
    const int max = parts.at(1).toInt(&maxOk, 10);
    // A part that is no number leaves that end as it was.
    if (minOk)
        box->setMinimum(min);
    if (maxOk)
        box->setMaximum(max);
}

QPushButton *createActionButton(const QString &text, QWidget *parent, QWidget *&holder)
{
    // holder is parented to parent, and button to holder, so the holder carries the button's
    // layout and lifetime.
    holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignRight);
    auto *button = new QPushButton(text, holder);
    button->setFixedHeight(30);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(PrimaryButtonStyle);
    layout->addWidget(button);
    return button;
}
