/*
 * Loads the widget resources before starting application init; uninit does nothing.
 */
#include "PendingCoreUi.h"

#include "WidgetResources.h"
#include "ZDAppInit.h"

void initCoreUiLibrary()
{
    initWidgetResources();
    ZDAppInit::instance()->start();
}

void uninitCoreUiLibrary()
{
}
