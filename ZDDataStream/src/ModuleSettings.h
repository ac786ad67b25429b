#pragma once
// The library's settings file ("ZDDataStream.ini" beside the library, section "main", integer
// values read at every use) and its log file ("ZDDataStream.log" beside it). Any thread.

#include <string>

namespace zds {

// The value of `key` in section "main", or `defaultValue` when the file or key is missing.
// Section and key match without regard to case; the value is an optional sign and the leading
// digits ("12abc" is 12, "abc" is 0). Logged at level 5.
int readSetting(const char *key, int defaultValue);

// Parses one INI text for section "main" (exposed for tests and the fuzz target).
bool parseSetting(const std::string &text, const char *key, int *value);

// The "Infinite" wait time in ms (-1: no limit), read once when the library loads.
int infiniteWait();

// A bounded wait of the library in ms: `defaultMs`, or the positive decimal value of the
// environment variable `name` when one is set (read at every use). Tests make such a wait
// outlast their hang bound, so that a wait some event ended is told apart from one that ran out.
int waitLimitMs(const char *name, int defaultMs);

// Folder of the library file (its dladdr folder), and the two file paths.
std::string moduleFolder();
std::string settingsPath();
std::string logPath();

// White-box tests point the files at a folder of their own and read "Infinite" again.
void setModuleFolderForTest(const std::string &folder);

// Log thresholds.
int logLevel();
int fileLevel();

} // namespace zds

// Logs a printf-style line with the caller's file and line.
#define ZDS_LOG(level, ...) ::logout_line((level), __FILE_NAME__, __LINE__, __VA_ARGS__)
#define ZDS_LOG_ERR(level, text) ::logout_line_err((level), __FILE_NAME__, __LINE__, (text))
