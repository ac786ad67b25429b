/*
 * Chooses export or import linkage for the kit's public symbols.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZDDEVICEKIT_LIBRARY)
#define ZDDEVICEKIT_EXPORT Q_DECL_EXPORT
#else
#define ZDDEVICEKIT_EXPORT Q_DECL_IMPORT
#endif
