#pragma once
// The process-wide query cache: per device query command the device's answer and an override
// script that the firmware check runs in its place. Entries are only appended. Any thread
// (one mutex).

#include <string>

namespace zds {
namespace QueryCache {

struct Entry
{
    bool overridden = false;
    std::string command;
    std::string answer;
    std::string script;
};

void writeScript(const std::string &command, const std::string &script);
bool clearScript(const std::string &command);
void storeAnswer(const std::string &command, const std::string &answer);
bool find(const std::string &command, Entry *entry);

// The answer last received over one port (a COM number, a USB path pattern or an address, as
// portKeyOf gives it): a download that does not fetch a script takes its port's last one.
void storePortAnswer(const std::string &portKey, const std::string &command, const std::string &answer);
bool findPortAnswer(const std::string &portKey, const std::string &command, std::string *answer);

} // namespace QueryCache
} // namespace zds
