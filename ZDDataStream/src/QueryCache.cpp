/*
 * Keeps two process-wide tables under one mutex: a vector of per-command entries, searched
 * linearly, and a map keyed by port key and command. writeScript and storeAnswer append an entry
 * for an unseen command and update it otherwise, so each command has at most one entry. find
 * copies the entry out, so no caller keeps a pointer into the vector.
 */
#include "QueryCache.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace zds {
namespace QueryCache {
namespace {

std::mutex &lock()
{
    static std::mutex m;
    return m;
}

std::vector<Entry> &entries()
{
    static std::vector<Entry> list;
    return list;
}

std::map<std::pair<std::string, std::string>, std::string> &portAnswers()
{
    static std::map<std::pair<std::string, std::string>, std::string> answers;
    return answers;
}

// The caller must hold lock(). The pointer is valid only until the next push_back, so it is never
// kept past the locked call.
Entry *entryOf(const std::string &command)
{
    for (Entry &entry : entries())
        if (entry.command == command)
            return &entry;
    return nullptr;
}

} // namespace

void writeScript(const std::string &command, const std::string &script)
{
    std::lock_guard<std::mutex> guard(lock());
    Entry *entry = entryOf(command);
    if (!entry) {
        entries().push_back(Entry{true, command, std::string(), script});
        return;
    }
    entry->script = script;
    entry->overridden = true;
}

bool clearScript(const std::string &command)
{
    std::lock_guard<std::mutex> guard(lock());
    Entry *entry = entryOf(command);
    if (!entry)
        return false;
    // Only the flag drops; the script text stays in the entry. The result is false when the
    // command was never stored.
    entry->overridden = false;
    return true;
}

void storeAnswer(const std::string &command, const std::string &answer)
{
    std::lock_guard<std::mutex> guard(lock());
    Entry *entry = entryOf(command);
    if (!entry)
        entries().push_back(Entry{false, command, answer, std::string()});
    else
        entry->answer = answer;
}

bool find(const std::string &command, Entry *entry)
{
    std::lock_guard<std::mutex> guard(lock());
    const Entry *found = entryOf(command);
    // A null entry asks only whether the command is known.
    if (found && entry)
        *entry = *found;
    return found != nullptr;
}

void storePortAnswer(const std::string &portKey, const std::string &command, const std::string &answer)
{
    // An empty port key is never stored. A later answer for the same port and command replaces the
    // earlier one.
    if (portKey.empty())
        return;
    std::lock_guard<std::mutex> guard(lock());
    portAnswers()[{portKey, command}] = answer;
}

bool findPortAnswer(const std::string &portKey, const std::string &command, std::string *answer)
{
    std::lock_guard<std::mutex> guard(lock());
    const auto found = portAnswers().find({portKey, command});
    if (found == portAnswers().end())
        return false;
    if (answer)
        *answer = found->second;
    return true;
}

} // namespace QueryCache
} // namespace zds
