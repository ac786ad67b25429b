/*
 * Finds the library's own folder through dladdr, or through a test override, and puts the settings
 * and log paths beside it. It reads integer keys of section "main" from the settings file and
 * writes log lines. Each exported log entry builds a prefix of source place, local time with
 * milliseconds and thread id, and cuts the line to the 8 KiB buffer. It then appends the line to
 * the log file only when its level is within the file threshold. The thresholds and the "Infinite"
 * wait are atomics shared by all threads; "Infinite" is read by a load-time constructor and again
 * by setModuleFolderForTest.
 */
#include "ModuleSettings.h"

#include "IpcInternal.h"
#include "ZDDataStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace zds {
namespace {

// Size of one formatted log line, prefix and CR LF included.
constexpr size_t kLineBytes = 8192;

// Function-local statics are built on first use, so this lock and the override exist even when the
// load-time constructor reaches moduleFile.
std::mutex &pathLock()
{
    static std::mutex lock;
    return lock;
}

std::string &folderOverride()
{
    static std::string folder;
    return folder;
}

// Both thresholds start at 0, so only lines of level 0 or below pass until ZDSetLogLevel raises
// them. g_infinite holds -1 (no limit) until the settings are read.
std::atomic<int> g_logLevel{0};
std::atomic<int> g_fileLevel{0};
std::atomic<int> g_infinite{-1};

// The library file's folder and its base name ("libZDDataStream.so" -> "ZDDataStream.so").
void moduleFile(std::string *folder, std::string *base)
{
    {
        // The lock covers only the override read; dladdr runs outside it.
        std::lock_guard<std::mutex> guard(pathLock());
        if (!folderOverride().empty()) {
            *folder = folderOverride();
            *base = "ZDDataStream.so";
            return;
        }
    }
    Dl_info info{};
    std::string path;
    // dladdr on a function of this file yields the path of the loaded object that contains it, so
    // the folder is the library's own even when the program lies elsewhere.
    if (dladdr(reinterpret_cast<void *>(&moduleFile), &info) && info.dli_fname)
        path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // With no path or no slash both parts are left empty, which siblingPath turns into an empty
    // path; that disables the settings and log files.
    if (path.empty() || slash == std::string::npos) {
        folder->clear();
        base->clear();
        return;
    }
    *folder = path.substr(0, slash);
    *base = path.substr(slash + 1);
    if (base->compare(0, 3, "lib") == 0)
        base->erase(0, 3);
}

std::string siblingPath(const char *extension)
{
    std::string folder, base;
    moduleFile(&folder, &base);
    if (folder.empty() || base.empty())
        return std::string();
    // Only the last extension goes: "ZDDataStream.so" gives "ZDDataStream" plus the extension.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.erase(dot);
    return folder + "/" + base + extension;
}

// Case folding covers ASCII only, and the lengths must match exactly, so names must be trimmed
// before the comparison.
bool equalNoCase(const char *a, size_t aLength, const char *b)
{
    const size_t bLength = std::strlen(b);
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

void trim(const char *&begin, const char *&end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    // A trailing '\r' is dropped as well, so files with CR LF line ends parse like LF ones.
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
        --end;
}

// An optional sign and the leading digits; values beyond int saturate.
int leadingInteger(const char *p, const char *end)
{
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // The cap at 2^31 keeps the product from overflowing and still lets "-2147483648" come out
    // exactly. Positive values then clip: "99999999999" gives 2147483647, and "-99999999999" gives
    // -2147483648.
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        value = 2147483647LL;
    return int(value);
}

// widthFour pads the thread id to four hex digits (%04X); the socket error lines use plain %X. The
// milliseconds come from the same gettimeofday reading.
void threadLinePrefix(char *out, size_t room, const char *file, int line, bool widthFour)
{
    struct timeval now{};
    gettimeofday(&now, nullptr);
    struct tm local{};
    localtime_r(&now.tv_sec, &local);
    std::snprintf(out, room,
                  widthFour ? "%s(%i) : [%4d-%02d-%02d %02d:%02d:%02d.%03d %04X] - "
                            : "%s(%i) : [%4d-%02d-%02d %02d:%02d:%02d.%03d %X] - ",
                  file ? file : "", line, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, int(now.tv_usec / 1000), unsigned(gettid()));
}

// Each logging entry has its own lock for its formatting. fileLock alone serialises the appends,
// so lines from different entries never interleave within the file.
std::mutex &narrowLock() { static std::mutex m; return m; }
std::mutex &wideLock() { static std::mutex m; return m; }
std::mutex &errorLock() { static std::mutex m; return m; }
std::mutex &fileLock() { static std::mutex m; return m; }

// Opened and closed for every line, so other programs may read or delete the file at any time.
void appendToLogFile(const char *bytes, size_t size)
{
    const std::string path = logPath();
    if (path.empty())
        return;
    std::lock_guard<std::mutex> guard(fileLock());
    // O_APPEND puts every write at the current end, even when another process appends too. The
    // loop finishes partial writes and retries after EINTR, and gives up on any other failure.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes += n;
        size -= size_t(n);
    }
    ::close(fd);
}

// Cuts `line` so that it and "\r\n" fit the line buffer, then appends the line break.
void finishLine(std::string &line)
{
    // 8189 characters plus CR LF make 8191, one below kLineBytes.
    if (line.size() > kLineBytes - 3)
        line.resize(kLineBytes - 3);
    line += "\r\n";
}

void errorLine(int level, const char *file, int line, const char *text, int error, bool widthFour)
{
    // Lines above the console threshold are dropped before any formatting. The file gets only
    // those lines that are also within g_fileLevel.
    if (level > g_logLevel.load())
        return;
    std::lock_guard<std::mutex> guard(errorLock());
    char prefix[256];
    threadLinePrefix(prefix, sizeof prefix, file, line, widthFour);
    char message[1024];
    std::snprintf(message, sizeof message, "%s: ErrorNo=%x ErrorMsg=%s", text ? text : "", unsigned(error),
                  std::strerror(error));
    std::string full = std::string(prefix) + message;
    finishLine(full);
    if (level <= g_fileLevel.load())
        appendToLogFile(full.data(), full.size());
}

// Wide text to UTF-8 (wchar_t is UTF-32 here).
std::string utf8OfWide(const wchar_t *text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
        appendUtf8(out, uint32_t(text[i]));
    return out;
}

} // namespace

bool parseSetting(const std::string &text, const char *key, int *value)
{
    // Walks the text line by line; only key lines after a [main] header count, and the first
    // matching key wins. For example, "[Main]\r\n infinite = 30s" gives 30.
    bool inMain = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        const char *begin = text.data() + pos;
        const char *end = text.data() + eol;
        pos = eol + 1;
        trim(begin, end);
        if (begin == end || *begin == ';' || *begin == '#')
            continue;
        if (*begin == '[') {
            const char *close = begin + 1;
            while (close < end && *close != ']')
                ++close;
            // A '[' with no ']' ends any main section, so the keys below it are ignored until the
            // next valid header.
            if (close == end) {
                inMain = false;     // not a section line
                continue;
            }
            const char *nameBegin = begin + 1, *nameEnd = close;
            trim(nameBegin, nameEnd);
            inMain = equalNoCase(nameBegin, size_t(nameEnd - nameBegin), "main");
            continue;
        }
        if (!inMain)
            continue;
        const char *equals = begin;
        while (equals < end && *equals != '=')
            ++equals;
        // Lines without '=' are skipped; they do not end the section.
        if (equals == end)
            continue;
        const char *keyBegin = begin, *keyEnd = equals;
        trim(keyBegin, keyEnd);
        if (!equalNoCase(keyBegin, size_t(keyEnd - keyBegin), key))
            continue;
        const char *valueBegin = equals + 1, *valueEnd = end;
        trim(valueBegin, valueEnd);
        *value = leadingInteger(valueBegin, valueEnd);
        return true;
    }
    return false;
}

std::string moduleFolder()
{
    std::string folder, base;
    moduleFile(&folder, &base);
    return folder;
}

std::string settingsPath() { return siblingPath(".ini"); }
std::string logPath() { return siblingPath(".log"); }

int readSetting(const char *key, int defaultValue)
{
    int value = defaultValue;
    const std::string path = settingsPath();
    if (!path.empty()) {
        // The "e" mode flag is the glibc close-on-exec option, matching the O_CLOEXEC of the log
        // file.
        if (FILE *file = std::fopen(path.c_str(), "rbe")) {
            std::string text;
            char chunk[4096];
            size_t n;
            // A settings file is small; a huge one is read only up to 1 MiB.
            while (text.size() < (1u << 20) && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
                text.append(chunk, n);
            std::fclose(file);
            int parsed = 0;
            // A missing file or a missing key keeps defaultValue; the result is logged either way.
            if (parseSetting(text, key, &parsed))
                value = parsed;
        }
    }
    ZDS_LOG(5, "%s=%i", key, value);
    return value;
}

int infiniteWait() { return g_infinite.load(); }

int waitLimitMs(const char *name, int defaultMs)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return defaultMs;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Anything but a whole positive decimal that fits an int falls back to defaultMs, e.g.
    // "500ms", "0" or "-1".
    if (errno != 0 || *end != '\0' || value <= 0 || value > INT_MAX)
        return defaultMs;
    return int(value);
}

void setModuleFolderForTest(const std::string &folder)
{
    {
        std::lock_guard<std::mutex> guard(pathLock());
        folderOverride() = folder;
    }
    // "Infinite" is read again, so that the test folder's own settings file takes effect in place
    // of the one libraryLoad read.
    g_infinite = readSetting("Infinite", -1);
}

int logLevel() { return g_logLevel.load(); }
int fileLevel() { return g_fileLevel.load(); }

namespace {
// Library load: the wait time is read once.
__attribute__((constructor)) void libraryLoad()
{
    g_infinite = readSetting("Infinite", -1);
}
} // namespace

} // namespace zds

using namespace zds;

extern "C" {

void ZDSetLogLevel(int level)
{
    // The unsigned cast turns negatives into huge values, so only 0..6 are accepted; any other
    // value leaves the threshold unchanged.
    if (unsigned(level) <= 6u)
        g_logLevel = level;
}

void ZDSetLogFileLevel(int level)
{
    // An out-of-range level keeps the present file level. Either way the file level is clamped to
    // the console level, since a line must pass the console check first: console 3 and request 5
    // give 3.
    const int v = unsigned(level) <= 6u ? level : g_fileLevel.load();
    g_fileLevel = std::min(g_logLevel.load(), v);
}

int logout_line(int level, const char *file, int line, const char *format, ...)
{
    if (level > g_logLevel.load())
        return 0;
    std::lock_guard<std::mutex> guard(narrowLock());
    char buffer[kLineBytes];
    threadLinePrefix(buffer, sizeof buffer, file, line, true);
    const size_t used = std::strlen(buffer);
    va_list args;
    va_start(args, format);
    // vsnprintf truncates to the room left after the prefix and always terminates, so buffer is a
    // valid C string for the copy.
    std::vsnprintf(buffer + used, sizeof buffer - used, format ? format : "", args);
    va_end(args);
    std::string full(buffer);
    finishLine(full);
    if (level <= g_fileLevel.load())
        appendToLogFile(full.data(), full.size());
    return 0;
}

int logout_line_u(int level, const char *file, int line, const wchar_t *format, ...)
{
    if (level > g_logLevel.load())
        return 0;
    std::lock_guard<std::mutex> guard(wideLock());
    char prefix[256];
    threadLinePrefix(prefix, sizeof prefix, file, line, true);
    std::vector<wchar_t> message(kLineBytes, L'\0');
    va_list args;
    va_start(args, format);
    // vswprintf fails (negative) when the text does not fit: what fits is kept.
    std::vswprintf(message.data(), message.size(), format ? format : L"", args);
    va_end(args);
    // This guarantees a terminator after vswprintf failed on overlong text, so wcslen stays within
    // the vector.
    message.back() = L'\0';
    std::string full = prefix + utf8OfWide(message.data(), std::wcslen(message.data()));
    finishLine(full);
    if (level <= g_fileLevel.load())
        appendToLogFile(full.data(), full.size());
    return 0;
}

void logout_line_err(int level, const char *file, int line, const char *text)
{
    // errno is captured first because the formatting and file calls may change it. It is restored
    // so the caller still sees the original error.
    const int error = errno;
    errorLine(level, file, line, text, error, true);
    errno = error;
}

void logout_line_socket_err(int level, const char *file, int line, const char *text)
{
    const int error = errno;
    errorLine(level, file, line, text, error, false);
    errno = error;
}

} // extern "C"
