#include "widgets/WidgetResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initResourceGroups()
{
    Q_INIT_RESOURCE(morvane_style);
    Q_INIT_RESOURCE(morvane_images);
    Q_INIT_RESOURCE(morvane_fonts);
}

void initWidgetResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initResourceGroups();
}
