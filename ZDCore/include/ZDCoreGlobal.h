/*
 * Defines ZDCORE_EXPORT: exports symbols when ZDCORE_LIBRARY is defined, imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZDCORE_LIBRARY)
#define ZDCORE_EXPORT Q_DECL_EXPORT
#else
#define ZDCORE_EXPORT Q_DECL_IMPORT
#endif
