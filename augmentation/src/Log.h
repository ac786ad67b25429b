#pragma once
// The library's only channel to the user: single lines on standard output (folder messages)
// and standard error (everything else), each written whole and flushed at once.
// Threads: any; stdio serialises the lines.

#include <string>

namespace imagevary {

void logOut(const std::string &line);
void logError(const std::string &line);

} // namespace imagevary
