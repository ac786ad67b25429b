/*
 * Sends each panel extend id to the layout rules singleton, which is made at its first use.
 */
#include "device/Install.h"

#include "controls/ZDControlHooks.h"
#include "device/LayoutConditions.h"

void installDevice()
{
    setExtendRuleHandler([](const QString &extendId, ZDPropertyWidget *panel) {
        LayoutConditions::instance()->applyExtendRule(extendId, panel);
    });
}
