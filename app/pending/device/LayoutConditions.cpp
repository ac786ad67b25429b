/*
 * A function-local singleton whose rule and event checks both answer true for any input, so
 * nothing is hidden or blocked.
 */
#include "device/LayoutConditions.h"

LayoutConditions *LayoutConditions::instance()
{
    static LayoutConditions conditions;
    return &conditions;
}

bool LayoutConditions::applyExtendRule(const QString &, ZDPropertyWidget *)
{
    return true;
}

bool LayoutConditions::isEventEnabled(const QString &) const
{
    return true;
}
