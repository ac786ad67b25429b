#include "base/QuitQuestions.h"

namespace {
std::function<bool()> &questions()
{
    static std::function<bool()> filled;
    return filled;
}
} // namespace

void setQuitQuestions(std::function<bool()> ask)
{
    questions() = std::move(ask);
}

bool askBeforeQuit()
{
    // A copy: a question's event loop may replace the hook (a main window going) meanwhile.
    const std::function<bool()> ask = questions();
    return !ask || ask();
}
