/*
 * Registers the translations resource once per process, whichever thread calls first.
 */
#include "TranslationResources.h"

#include <QtGlobal>
#include <QtCore/qresource.h>
#include <mutex>

void initTranslationResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(translations); });
}
