#pragma once
// Small helpers the core controls share for reading their item: attributes in key order with
// case-insensitive names, the option list of a choice item, the integer and floating-point
// bounds of a "limit", and the slider's value-to-position mapping. Header only.

#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QSlider>
#include <QStringList>
#include <limits>

namespace zdcontrols {

// Calls f(name, text) for every attribute of the item, in key order.
template <typename F>
void forEachAttribute(const _tagZDPropertyItem *item, F f)
{
    for (auto it = item->attributes.constBegin(); it != item->attributes.constEnd(); ++it)
        f(it.key(), it.value().toString());
}

inline bool named(const QString &name, const char *expected)
{
    return textEquals(name, QLatin1String(expected), true);
}

// One option entry; a QVariant that is no ZDFeatureInfo becomes an empty option.
inline ZDFeatureInfo featureOf(const QVariant &v)
{
    return v.canConvert<ZDFeatureInfo>() ? v.value<ZDFeatureInfo>() : ZDFeatureInfo();
}

// The options of a choice item: the last child list keyed "StringList" (any case), then the
// entries of its stringList text. An entry that is no ZDFeatureInfo becomes an empty option.
inline QList<ZDFeatureInfo> itemOptions(const _tagZDPropertyItem *item)
{
    QVariantList raw;
    for (auto it = item->children.constBegin(); it != item->children.constEnd(); ++it) {
        if (textEquals(it.key(), QStringLiteral("StringList"), true))
            raw = it.value().toList();
    }
    if (!item->stringList.isEmpty())
        parseFeatureList(item->stringList, raw);
    QList<ZDFeatureInfo> options;
    for (const QVariant &v : qAsConst(raw))
        options.append(featureOf(v));
    return options;
}

// Which options of a choice item are offered: those its "limit" allows (no limit, or a limit
// that expands to nothing, restricts nothing) and, where the control honours it, that its
// "stringListHide" does not hide. The stored value is never hidden, so the value the device
// holds stays visible. Asked on the ranges themselves: a device range such as 0-4294967295 is
// never expanded.
class OptionFilter
{
public:
    OptionFilter() = default;
    static OptionFilter ofItem(const _tagZDPropertyItem *item, bool withHidden)
    {
        OptionFilter f;
        if (!item->limit.isEmpty())
            f.m_allowed = ZDRangeSet::fromLimit(item->limit);
        if (withHidden && !item->stringListHide.isEmpty())
            f.m_hidden = ZDRangeSet::fromLimit(item->stringListHide);
        f.m_kept = item->value.toString();
        return f;
    }
    bool offers(const QString &key) const
    {
        if (!m_hidden.isEmpty() && key != m_kept && m_hidden.contains(key))
            return false;
        return m_allowed.isEmpty() || m_allowed.contains(key);
    }

private:
    ZDRangeSet m_allowed;
    ZDRangeSet m_hidden;
    QString m_kept;
};

// The two bound texts of a limit: the part before '_' split at '-', else the whole text split
// at '|'; empty unless exactly two parts come out.
inline QStringList limitBounds(const QString &limit)
{
    QStringList parts = limit.section(QLatin1Char('_'), 0, 0).split(QLatin1Char('-'));
    if (parts.size() != 2)
        parts = limit.split(QLatin1Char('|'));
    return parts.size() == 2 ? parts : QStringList();
}

// A slider multiple from its attribute text: 0 or a text that is no number would divide by
// zero when a value is put in, so it reads as 1.
inline int sliderMultiple(const QString &text)
{
    bool ok = false;
    const int m = text.toInt(&ok);
    return ok && m != 0 ? m : 1;
}

// (value - remainder) / multiple toward zero, in 64 bits and clamped to int: INT_MIN / -1
// would trap in int arithmetic.
inline int sliderPosition(qint64 value, int multiple, int remainder)
{
    const qint64 p = (value - remainder) / (multiple == 0 ? 1 : multiple);
    return int(qBound<qint64>(std::numeric_limits<int>::min(), p, std::numeric_limits<int>::max()));
}

inline QString sliderValueText(int position, int multiple, int remainder)
{
    return QString::number(qint64(position) * multiple + remainder);
}

// "Minimum", "Maximum", "Step" of a slider control's item go to the slider, "Multiple" and
// "Remainder" to the control's mapping.
inline void readSliderAttributes(const _tagZDPropertyItem *item, QSlider *slider, int *multiple, int *remainder)
{
    forEachAttribute(item, [&](const QString &name, const QString &text) {
        if (named(name, "Minimum"))
            slider->setMinimum(text.toInt());
        else if (named(name, "Maximum"))
            slider->setMaximum(text.toInt());
        else if (named(name, "Step"))
            slider->setSingleStep(text.toInt());
        else if (named(name, "Multiple"))
            *multiple = sliderMultiple(text);
        else if (named(name, "Remainder"))
            *remainder = text.toInt();
    });
}

// Option widget `index` of a choice grid: `rowCount` per row, or all in row 0 when it is below 1.
inline void placeInGrid(QGridLayout *grid, QWidget *w, int index, int rowCount)
{
    if (rowCount < 1)
        grid->addWidget(w, 0, index);
    else
        grid->addWidget(w, index / rowCount, index % rowCount);
}

// One button per option that `filter` offers, in option order: make(option) builds it, then it
// joins `group` with its running index as id and takes its grid cell. Returns how many.
template <typename Make>
int addOptionButtons(const _tagZDPropertyItem *item, const OptionFilter &filter, QButtonGroup *group,
                     QGridLayout *grid, int rowCount, Make make)
{
    int n = 0;
    for (const ZDFeatureInfo &option : itemOptions(item)) {
        if (!filter.offers(option.key))
            continue;
        QAbstractButton *button = make(option);
        group->addButton(button, n);
        placeInGrid(grid, button, n, rowCount);
        ++n;
    }
    return n;
}

// The guard of setWidgetValue: a valid value with non-empty text.
inline bool hasText(const QVariant &v)
{
    return v.isValid() && !v.toString().isEmpty();
}

} // namespace zdcontrols
