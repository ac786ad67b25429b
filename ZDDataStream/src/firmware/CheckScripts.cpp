/*
 * Runs a device's Lua check script against a firmware block and caches the device's query answers.
 * queryAndCache asks the device, decodes the hex answer and stores it in the check context and in
 * QueryCache, once by code and once by the port key from portKeyOf. checkBlock chooses a script
 * from those stores. runIsolated runs that script in a forked child and reads a fixed-size
 * ChildReport back through a pipe. The child is killed when its report is late.
 */
#include "CheckScripts.h"

#include "DataStream.h"
#include "BoardList.h"
#include "DeviceChecks.h"
#include "LuaFn.h"
#include "ModuleSettings.h"
#include "QueryCache.h"
#include "ZDDataStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zds {
namespace {

// How long a check script's process may outlive the script's own time limit.
constexpr int kChildGraceMs = 2000;

// Sent as raw bytes; fork gives the child the same binary, so both sides share this layout.
struct ChildReport {
    int32_t result;
    char message[256];
};

bool writeAll(int fd, const void *data, size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // A write interrupted by a signal is retried; a zero or failed write gives false.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Reads the child's report until `deadline`; false when it did not come whole in time.
bool readReport(int fd, ChildReport &report, std::chrono::steady_clock::time_point deadline)
{
    auto *p = reinterpret_cast<char *>(&report);
    size_t got = 0;
    while (got < sizeof report) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        struct pollfd pfd = {fd, POLLIN, 0};
        // Each poll waits at most one second, so the deadline is checked again at least once a
        // second; a timeout (rc 0) just loops back to that check.
        const int rc = ::poll(&pfd, 1, int(std::min<long long>(left.count(), 1000)));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return false;
        if (rc == 0)
            continue;
        const ssize_t n = ::read(fd, p + got, sizeof report - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before the whole report means the child ended without writing it.
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

// Runs the script in a child process. The count hook cannot interrupt one long library call
// (a pattern match can run for hours), so the child is killed when it outlives the script's
// time limit by a grace period; its result and message come back through a pipe.
int runIsolated(const std::string &script, const char *functionName, uint32_t type, const uint8_t *data, size_t size)
{
    int fds[2];
    // O_CLOEXEC keeps both ends out of any program started later by exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ZDS_LOG(2, "%s %s", "pipe", "error");
        return 0;
    }
    const pid_t child = ::fork();
    // The inner braces destroy the Lua state before the report is written; _exit then skips the
    // exit handlers and static destructors copied from the parent.
    if (child == 0) {
        ::close(fds[0]);
        ChildReport report{};
        {
            CLuaFn lua(true);
            report.result = lua.call(functionName, script.data(), script.size(), type, data, size);
            // The message is cut to 255 characters plus its NUL.
            std::snprintf(report.message, sizeof report.message, "%s", lua.lastError());
        }
        writeAll(fds[1], &report, sizeof report);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end is already closed, so a child that dies without reporting gives end
    // of file rather than a wait until the deadline. A failed fork returns 0, the same as a failed
    // script.
    if (child < 0) {
        ::close(fds[0]);
        ZDS_LOG(2, "%s %s", "fork", "error");
        return 0;
    }
    // The child gets the script's default time limit plus 2000 ms.
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::milliseconds(CLuaFn::kDefaultTimeLimitMs + kChildGraceMs);
    ChildReport report{};
    const bool reported = readReport(fds[0], report, deadline);
    ::close(fds[0]);
    // The child is killed only when no report came; waitpid reaps it in both cases.
    if (!reported)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!reported) {
        ::logout_line(2, "LuaFn", __LINE__, "Error calling Lua function: %s", "the script outlived its time limit");
        return 0;
    }
    // Forces a terminator whatever bytes the child sent.
    report.message[sizeof report.message - 1] = 0;
    if (report.message[0])
        ::logout_line(2, "LuaFn", __LINE__, "%s", report.message);
    return report.result;
}

} // namespace

std::string decodeHexAnswer(const std::string &hex)
{
    std::string bytes;
    bytes.reserve(hex.size() / 2 + 1);
    // Each byte is read from two characters. An odd trailing character is read alone ("414" gives
    // 'A' then 0x04), and a pair with no leading hex digit gives a zero byte.
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(char(leadingHex(hex.data() + i, std::min<size_t>(2, hex.size() - i))));
    return bytes;
}

std::string portKeyOf(const DataStream &ds)
{
    const PortKind kind = ds.portKind();
    // Serial ports are keyed by number, e.g. "COM3".
    if (kind == Com)
        return "COM" + std::to_string(ds.comNumber());
    const strucPortInfo record = ds.portRecord();
    std::string path;
    for (const char16_t c : zddsPackedText(record.path, sizeof record.path))
        path += c < 0x80 ? char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) : '?';
    if (kind == TcpClient)
        return path + ':' + std::to_string(record.tcpPort);
    // "\\?\hid#vid_…&pid_…#instance#{class}": a returning device keeps only its vendor and product.
    const size_t first = path.find('#', 4);
    // The key stops before the second '#'. A path with fewer than two '#' after its fourth
    // character is kept whole.
    const size_t second = first == std::string::npos ? first : path.find('#', first + 1);
    return second == std::string::npos ? path : path.substr(0, second);
}

bool queryAndCache(FirmwareCheckContext &context, DataStream &ds, const std::string &code)
{
    std::string answer;
    // A failed query leaves the context and both caches unchanged.
    if (!query(ds, code, answer))
        return false;
    const std::string decoded = decodeHexAnswer(answer);
    context.answers[code] = decoded;
    QueryCache::storeAnswer(code, decoded);
    QueryCache::storePortAnswer(portKeyOf(ds), code, decoded);
    return true;
}

bool checkBlock(const FirmwareCheckContext *context, const uint8_t *data, size_t size, uint32_t type,
                const char *command, const char *functionName)
{
    QueryCache::Entry cached;
    const bool inCache = QueryCache::find(command, &cached);
    std::string script;
    // Precedence: an overridden cached script, then this context's answer, then the cached answer,
    // which is skipped when the context wants port answers only. The context may be null.
    if (inCache && cached.overridden) {
        script = cached.script;
    } else if (context && context->answers.count(command)) {
        script = context->answers.at(command);
    } else if (inCache && !(context && context->portAnswersOnly)) {
        script = cached.answer;
    } else {
        return true;   // a device without a script accepts every block
    }
    const int result = runIsolated(script, functionName, type, data, size);
    // 0 also results from a pipe or fork failure or a script that outlived its time.
    if (result == 0) {
        ZDS_LOG(3, "LUA Function: <%s> Error", functionName);
        return false;
    }
    return true;
}

} // namespace zds
