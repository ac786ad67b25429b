/*
 * Starting registers the widget resources first, then starts the application-wide input filter;
 * stopping does nothing.
 */
#include "controls/ZDCoreUiLibrary.h"

#include "widgets/WidgetResources.h"
#include "widgets/ZDAppInit.h"

void initCoreUiLibrary()
{
    initWidgetResources();
    ZDAppInit::instance()->start();
}

void uninitCoreUiLibrary()
{
}
