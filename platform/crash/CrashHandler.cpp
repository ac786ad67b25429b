/*
 * Writes a crash report from a fatal-signal handler, using only data prepared beforehand. install
 * copies the data root, version and reporter path into fixed buffers, records the UTC offset,
 * loads the backtrace machinery and installs the handler on an alternate stack. onFatalSignal
 * builds the path and the report in fixed-size Text buffers and writes them with raw write calls.
 * It may fork the reporter, then re-raises the signal with its default action. The g_handling flag
 * lets only the first signal produce output.
 */
#include "CrashHandler.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kPathMax = 4096;

char g_dataRoot[kPathMax];
char g_version[64];
char g_reporter[kPathMax];
long g_utcOffsetSeconds = 0;
// Set on entry to the handler and never cleared, so a fatal signal during reporting goes straight
// to the default action.
volatile sig_atomic_t g_handling = 0;
alignas(16) char g_altStack[64 * 1024];

// A tiny fixed buffer writer: no allocation, no stdio.
struct Text
{
    // Holds a path of kPathMax plus the text around it. add, addNumber and addHex cut off silently
    // at capacity and always keep a terminating nul.
    char data[kPathMax + 512];
    std::size_t size = 0;

    void add(const char *s)
    {
        while (*s && size + 1 < sizeof data)
            data[size++] = *s++;
        data[size] = '\0';
    }
    void addNumber(unsigned long value, int width = 0)
    {
        char digits[24];
        int n = 0;
        // Digits are collected lowest first and copied out reversed. width pads with leading
        // zeros, so addNumber(7, 2) writes "07".
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value && n < 24);
        while (n < width && n < 24)
            digits[n++] = '0';
        while (n > 0 && size + 1 < sizeof data)
            data[size++] = digits[--n];
        data[size] = '\0';
    }
    void addHex(std::uintptr_t value)
    {
        add("0x");
        char digits[2 * sizeof value];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value && n < int(sizeof digits));
        while (n > 0 && size + 1 < sizeof data)
            data[size++] = digits[--n];
        data[size] = '\0';
    }
};

void writeText(int fd, const Text &text)
{
    std::size_t done = 0;
    while (done < text.size) {
        const ssize_t n = ::write(fd, text.data + done, text.size - done);
        // Retries a write interrupted by a signal and continues after a partial write; any other
        // failure, or a zero-byte write, gives up silently.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    }
    return "signal";
}

// Local civil time from the epoch seconds and the offset taken at install (no locale calls).
void addLocalStamp(Text &out, bool forFileName)
{
    const long long local = (long long)::time(nullptr) + g_utcOffsetSeconds;
    long long days = local / 86400;
    // Division truncates toward zero, so a local time of -1 second gives days 0 and secs -1, which
    // are corrected to days -1 and secs 86399.
    long long secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Days since 1970-01-01 to a Gregorian date (Howard Hinnant's algorithm).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const unsigned day = unsigned(doy - (153 * mp + 2) / 5 + 1);
    const unsigned month = unsigned(mp < 10 ? mp + 3 : mp - 9);
    // The algorithm counts years from March, so January and February belong to the following
    // calendar year.
    const long long year = yoe + era * 400 + (month <= 2);

    out.addNumber((unsigned long)year, 4);
    if (!forFileName)
        out.add("-");
    out.addNumber(month, 2);
    if (!forFileName)
        out.add("-");
    out.addNumber(day, 2);
    // File names get yyyyMMdd_HH.mm.ss, and the report text gets yyyy-MM-dd HH:mm:ss.
    out.add(forFileName ? "_" : " ");
    out.addNumber((unsigned long)(secs / 3600), 2);
    out.add(forFileName ? "." : ":");
    out.addNumber((unsigned long)(secs / 60 % 60), 2);
    out.add(forFileName ? "." : ":");
    out.addNumber((unsigned long)(secs % 60), 2);
}

void startReporter(const char *reportPath)
{
    // Nothing starts unless the path was set and is executable. The parent does not wait; the
    // child starts its own session and exits with 127 if execve fails.
    if (g_reporter[0] == '\0' || ::access(g_reporter, X_OK) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        char en[] = "en";
        char *argv[] = {g_reporter, const_cast<char *>(reportPath), en, nullptr};
        ::execve(g_reporter, argv, environ);
        ::_exit(127);
    }
}

void onFatalSignal(int sig, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    if (!g_handling) {
        g_handling = 1;

        Text path;
        if (g_dataRoot[0] != '\0') {
            Text name;
            name.add("crash_");
            addLocalStamp(name, true);
            name.add("_");
            name.add(g_version);
            name.add(".dmp");

            path.add(g_dataRoot);
            path.add("/dump");
            // If the dump folder cannot be created, the report goes directly into the data root;
            // EEXIST counts as success.
            if (::mkdir(path.data, 0755) != 0 && errno != EEXIST) {
                path.size = 0;
                path.add(g_dataRoot);
            }
            path.add("/");
            path.add(name.data);
        }

        Text line;
        line.add("crash dump:");
        line.add(path.data);
        line.add("\n");
        writeText(STDERR_FILENO, line);

        void *frames[64];
        const int depth = ::backtrace(frames, 64);
        bool written = false;
        // An empty path (from an empty data root) writes no file. In that case, and whenever open
        // or close fails, the backtrace goes to stderr and the reporter is not started.
        if (path.size > 0) {
            const int fd = ::open(path.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                Text report;
                report.add("Morvane crash report\nversion: ");
                report.add(g_version);
                report.add("\ntime: ");
                addLocalStamp(report, false);
                report.add("\nsignal: ");
                report.addNumber((unsigned long)sig);
                report.add(" (");
                report.add(signalName(sig));
                report.add(")\naddress: ");
                report.addHex(info ? std::uintptr_t(info->si_addr) : 0);
                report.add("\nprocess: ");
                report.addNumber((unsigned long)::getpid());
                report.add("\nbacktrace:\n");
                writeText(fd, report);
                ::backtrace_symbols_fd(frames, depth, fd);
                written = ::close(fd) == 0;
            }
        }
        if (!written)
            ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
        else
            startReporter(path.data);
    }

    // End the process by the same signal, as without the handler.
    ::signal(sig, SIG_DFL);
    // The signal stays blocked until the handler returns, so the raised one is delivered then,
    // with the default action.
    errno = savedErrno;
    ::raise(sig);
}

bool copyString(char *target, std::size_t capacity, const char *source)
{
    // A null source counts as empty. A string that does not fit leaves the target unchanged and
    // returns false.
    const std::size_t length = source ? std::strlen(source) : 0;
    if (length >= capacity)
        return false;
    if (length)
        std::memcpy(target, source, length);
    target[length] = '\0';
    return true;
}

} // namespace

namespace zdcrash {

bool install(const char *dataRoot, const char *versionLower, const char *reporterPath)
{
    if (!copyString(g_dataRoot, sizeof g_dataRoot, dataRoot)
        || !copyString(g_version, sizeof g_version, versionLower)
        || !copyString(g_reporter, sizeof g_reporter, reporterPath))
        return false;

    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    // The offset is taken once, so a later change of daylight saving time or time zone does not
    // show in report times.
    g_utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace loads libgcc; doing it here keeps the loader out of the handler.
    void *frame[1];
    ::backtrace(frame, 1);

    // A stack overflow must still find a stack to report on.
    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);

    bool ok = true;
    // Every signal is tried even after a failure; ok ends false if any sigaction failed.
    for (int sig : kFatalSignals) {
        struct sigaction action {};
        action.sa_sigaction = &onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    }
    return ok;
}

} // namespace zdcrash
