/*
 * Passes port opens and closes on to the Tables path registration, path and handle unchanged.
 */
#include "PortRegistry.h"

#include "ShareMemoryTables.h"

namespace zds {
namespace PortRegistry {

bool portOpened(const std::u16string &path, const void *handle)
{
    return Tables::registerPath(path, handle);
}

void portClosed(const std::u16string &path, const void *handle)
{
    Tables::unregisterPath(path, handle);
}

} // namespace PortRegistry
} // namespace zds
