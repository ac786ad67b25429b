#pragma once
// Where opens and closes enter and remove a port in the shared tables of opened devices. The
// tables come with the shared-memory step; until then these calls do nothing. Any thread.

#include <string>

namespace zds {
namespace PortRegistry {

// A port path (or network key) taken by this handle.
void portOpened(const std::u16string &path);
// The same path given up (close, or the reader's close of a failed port).
void portClosed(const std::u16string &path);

} // namespace PortRegistry
} // namespace zds
