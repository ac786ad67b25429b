#pragma once
// Where opens and closes enter and remove a port in the shared tables of opened devices. Any
// thread.

#include <string>

namespace zds {
namespace PortRegistry {

// A port path (or network key) taken by `handle`; false when it was not entered (too long).
bool portOpened(const std::u16string &path, const void *handle);
// The same handle's entry given up (close, or the reader's close of a failed port).
void portClosed(const std::u16string &path, const void *handle);

} // namespace PortRegistry
} // namespace zds
