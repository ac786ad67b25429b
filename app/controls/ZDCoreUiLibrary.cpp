/*
 * Starts and stops the control framework in a fixed order: the control front exists and the event
 * types are registered before the core controls and built-in marks are added, and teardown deletes
 * each front before its registry and unregisters the font bundle last.
 */
#include "controls/ZDCoreUiLibrary.h"

#include "controls/ZDControlEvents.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDMarks.h"
#include "widgets/WidgetResources.h"
#include "widgets/ZDAppInit.h"

#include <QtGlobal>

// Q_INIT_RESOURCE / Q_CLEANUP_RESOURCE must be used outside any namespace.
static void registerCoreResources()
{
    Q_INIT_RESOURCE(morvane_fonts);
}

static void unregisterCoreResources()
{
    Q_CLEANUP_RESOURCE(morvane_fonts);
}

void initCoreUiLibrary()
{
    initWidgetResources();
    registerCoreResources();
    ZDAppInit::instance()->start();
    registerControlEventTypes();
    ZDControlsMnt::instance();
    registerCoreControls();
    ZDMarksMnt::instance()->registerBuiltinMarks();
}

void uninitCoreUiLibrary()
{
    ZDControlsMnt::destroyInstance();
    ZDControlCreator::destroyInstance();
    ZDMarksMnt::destroyInstance();
    ZDMarkCreator::destroyInstance();
    unregisterCoreResources();
}
