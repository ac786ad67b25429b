#pragma once
// Internal side of the shared tables: what the opens and closes of a handle enter and remove,
// each entry owned by (process, start time, handle) so that only its owner removes it and a
// dead owner's entries are reclaimed. Any thread.

#include <cstdint>
#include <string>

namespace zds {
namespace Tables {

// Adds `path` to the list (without comparing) and writes its record (path only). False, nothing
// entered, for an empty path or one longer than 259 characters.
bool registerPath(const std::u16string &path, const void *handle);
// Removes this handle's list entry of `path` and closes this handle's record of it.
void unregisterPath(const std::u16string &path, const void *handle);

// Start time of a process from /proc/<pid>/stat (clock ticks since boot); 0 when it does not run.
uint64_t processStartTime(int pid);

} // namespace Tables
} // namespace zds
