/*
 * Sorts control types into the four FillKind groups and writes a device's range and default into a
 * page item, adding to its tool tip only the parts that kind can read. gradingItemText normalises
 * value texts by return type so that they match what the controls show.
 */
#include "settingcontrols/grading/SettingItemFill.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyInfo.h"
#include "settingcontrols/grading/GradingValue.h"

FillKind fillKindOf(const QString &controlType, bool ocrButtons)
{
    // Button types are tested first; any type not listed falls to Plain, which shows both range
    // and default in full.
    if (controlType == QLatin1String("Button") || controlType == QLatin1String("ButtonGroup")
        || (ocrButtons && (controlType == QLatin1String("AIOCR") || controlType == QLatin1String("AIOCR_CAO"))))
        return FillKind::Button;
    if (controlType == QLatin1String("ComboBox") || controlType == QLatin1String("ToggleButton")
        || controlType == QLatin1String("Radio"))
        return FillKind::Option;
    if (controlType == QLatin1String("COMBOBOXCUSTOM"))
        return FillKind::CustomList;
    return FillKind::Plain;
}

void applyRangeAndDefault(_tagZDPropertyItem *item, const QString &range, const QString &defaultText, FillKind kind)
{
    if (!item)
        return;
    if (!range.isEmpty()) {
        item->limit = range;
        // Button and Option kinds leave the shown text empty, so no range text is added, though
        // the limit is still stored.
        QString shown;
        if (kind == FillKind::Plain)
            shown = range;
        else if (kind == FillKind::CustomList)
            shown = range.section(QLatin1Char('_'), 0, 0);
        if (!shown.isEmpty())
            item->toolTip += QStringLiteral("  %1:%2").arg(translateText(QStringLiteral("#IDS_Range")), shown);
    }
    if (!defaultText.isEmpty()) {
        item->defaultValue = defaultText;
        QString shown;
        if (kind == FillKind::Plain || kind == FillKind::CustomList)
            shown = defaultText;
        else if (kind == FillKind::Option)
            shown = item->displayText(defaultText);
        if (!shown.isEmpty())
            item->toolTip += QStringLiteral("  %1:%2").arg(translateText(QStringLiteral("#IDS_DefaultValue")), shown);
    }
}

QString gradingItemText(const QString &returnType, const QString &text)
{
    if (text.isEmpty())
        return text;
    if (returnType == QLatin1String("int"))
        return QString::number(integerPartOf(text));
    if (returnType == QLatin1String("float") || returnType == QLatin1String("double")) {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        // Text that is not a number is returned unchanged rather than being turned into 0.
        return ok ? gradingNumberText(d) : text;
    }
    return text;
}
