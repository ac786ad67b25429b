#include "Log.h"

#include <cstdio>

namespace imagevary {

namespace {

void writeLine(std::FILE *stream, const std::string &line)
{
    // Library errors (OpenCV's among them) may span lines; a report stays one line.
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    for (char &c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

void logOut(const std::string &line) { writeLine(stdout, line); }
void logError(const std::string &line) { writeLine(stderr, line); }

} // namespace imagevary
