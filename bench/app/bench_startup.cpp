// Start-up time of Morvane against a bare Qt program, from fork/exec to the main window being
// mapped on the X display, as another X client sees it. Run under an X server, inside the
// network-safe wrapper:
//   scripts/netns-run.sh xvfb-run -a build/bin/bench_startup [rounds]
// Prints the median of each kind (bare QMainWindow, Morvane on an empty data root, Morvane on
// the data root of an earlier start) and the Morvane figures as ratios to the bare program.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <vector>

// The process environment is read so it can be copied into each child's environment.
extern char **environ;

namespace {

constexpr char kBareTitle[] = "BareQtMainWindow";
constexpr char kMorvaneTitle[] = "Morvane";
constexpr int kTimeoutMs = 30000;

using Clock = std::chrono::steady_clock;

int ignoreXErrors(Display *, XErrorEvent *)
{
    // Returning instead of using Xlib's default handler keeps a failed request on a vanished
    // window from ending the program.
    return 0; // a window may be gone before we read its name
}

// Watches the root window for top-level windows being mapped.
class MapWatcher
{
public:
    explicit MapWatcher(Display *display)
        : m_display(display)
    {
        // SubstructureNotifyMask on the root delivers MapNotify for the root's children, which are
        // the top-level windows.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, True); // drop anything that happened before
    }

    // Waits until a window named `title` is mapped; false after the time limit.
    bool waitForMap(const char *title, int timeoutMs)
    {
        // Queued events are drained first. The loop then blocks in select on the X connection
        // until more data arrives or the deadline passes.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const int fd = ConnectionNumber(m_display);
        while (Clock::now() < deadline) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify && hasName(event.xmap.window, title))
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            // The remaining microseconds are split into seconds and microseconds; for example, 2
            // 500 000 becomes {2, 500000}.
            timeval tv{long(left / 1000000), long(left % 1000000)};
            select(fd + 1, &fds, nullptr, nullptr, &tv);
        }
        return false;
    }

private:
    bool hasName(Window window, const char *title)
    {
        char *name = nullptr;
        bool same = false;
        // XFetchName gives nonzero with an allocated name only when WM_NAME is set. The name is
        // compared exactly and then freed.
        if (XFetchName(m_display, window, &name) && name) {
            same = std::strcmp(name, title) == 0;
            XFree(name);
        }
        return same;
    }

    Display *m_display;
};

pid_t spawn(const QString &program, const QStringList &args, const QStringList &env)
{
    // All byte arrays are stored before any data() pointer is taken, so vector growth cannot move
    // the strings the pointers refer to.
    std::vector<QByteArray> storage;
    std::vector<char *> argv, envp;
    storage.push_back(program.toLocal8Bit());
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (const QString &e : env)
        envStorage.push_back(e.toLocal8Bit());
    for (QByteArray &s : envStorage)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so `program` must be a path. A nonzero error number gives
    // -1.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

bool stop(pid_t pid)
{
    // SIGTERM is sent, then the child is polled every 5 ms for up to 30 seconds. The result is
    // true only for a normal exit with status 0; after the deadline the child is killed with
    // SIGKILL, reaped, and false is returned.
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    int status = 0;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// A private environment for one start: data root, home, configuration and COM folder.
QStringList startEnvironment(const QString &base)
{
    QStringList env;
    // Every inherited entry is kept except those starting with a replaced prefix. The replacements
    // are appended afterwards, so each variable appears once.
    for (char **e = environ; *e; ++e) {
        const QString entry = QString::fromLocal8Bit(*e);
        static const QStringList replaced = {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                                             "ZD_DATA_PATH=", "ZD_COM_DIR=", "QT_QPA_PLATFORM=",
                                             "XDG_RUNTIME_DIR="};
        if (std::none_of(replaced.begin(), replaced.end(), [&](const QString &p) { return entry.startsWith(p); }))
            env << entry;
    }
    for (const char *sub : {"home", "config", "data-home", "cache", "com", "data/Morvane", "runtime"})
        QDir().mkpath(base + QLatin1Char('/') + QLatin1String(sub));
    // The runtime folder is limited to owner read, write and search, the mode an XDG runtime
    // directory must have.
    QFile::setPermissions(base + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env << "HOME=" + base + "/home" << "XDG_CONFIG_HOME=" + base + "/config" << "XDG_DATA_HOME=" + base + "/data-home"
        << "XDG_CACHE_HOME=" + base + "/cache" << "ZD_DATA_PATH=" + base + "/data" << "ZD_COM_DIR=" + base + "/com"
        << "XDG_RUNTIME_DIR=" + base + "/runtime" << "QT_QPA_PLATFORM=xcb";
    const QString ini = base + "/data/Morvane/software.ini";
    // The ini file is written only when it is absent, so the warm base keeps the file from its
    // first start. It points the ftp folder inside the base.
    if (!QFile::exists(ini)) {
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("[ftp]\ndir=%1/ftp\n").arg(base).toUtf8());
    }
    return env;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // For an even count the two middle values are averaged; for example, {1, 3, 4, 9} gives 3.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int runBareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QString::fromLatin1(kBareTitle));
    window.setCentralWidget(new QLabel(QStringLiteral("bare"), &window));
    window.resize(800, 600);
    window.show();
    // SIGTERM exits at once with status 0, which stop() counts as a clean end.
    std::signal(SIGTERM, [](int) { _exit(0); });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return runBareWindow(argc, argv);

    QCoreApplication app(argc, argv);
    // Without an argument there are 10 rounds. A non-numeric argument parses as 0 and is raised to
    // 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_startup: no X display. Run it as: scripts/netns-run.sh xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);
    MapWatcher watcher(display);

    const QString self = QCoreApplication::applicationFilePath();
    const QString morvane = QCoreApplication::applicationDirPath() + QStringLiteral("/Morvane");
    if (!QFile::exists(morvane)) {
        std::fprintf(stderr, "bench_startup: %s is not built\n", qPrintable(morvane));
        return 2;
    }
    QTemporaryDir scratch;
    const QString warmBase = scratch.filePath(QStringLiteral("warm"));

    // One time from fork/exec to the mapped window; negative on failure.
    auto measure = [&](const QString &program, const QStringList &args, const QStringList &env, const char *title) {
        // Events still queued are discarded before the clock starts, so an earlier child's map
        // cannot end this wait.
        XSync(display, True);
        const auto t0 = Clock::now();
        const pid_t pid = spawn(program, args, env);
        if (pid < 0)
            return -1.0;
        const bool mapped = watcher.waitForMap(title, kTimeoutMs);
        // The time runs until the map is seen or the limit is reached. Stopping the child is not
        // included.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const bool clean = stop(pid);
        if (!clean)
            std::fprintf(stderr, "bench_startup: %s did not end cleanly\n", title);
        return mapped ? ms : -1.0;
    };

    // The warm data root gets its first start before the measured ones.
    if (measure(morvane, {}, startEnvironment(warmBase), kMorvaneTitle) < 0) {
        std::fprintf(stderr, "bench_startup: Morvane did not show its window\n");
        return 1;
    }
    std::vector<double> bare, first, second;
    for (int round = 0; round < rounds; ++round) {
        const QString freshBase = scratch.filePath(QStringLiteral("fresh%1").arg(round));
        // The bare program reuses one base every round, each fresh start gets a new base, and the
        // warm start always reuses warmBase.
        const double b = measure(self, {QStringLiteral("--bare")}, startEnvironment(scratch.filePath(QStringLiteral("bare"))), kBareTitle);
        const double f = measure(morvane, {}, startEnvironment(freshBase), kMorvaneTitle);
        const double s = measure(morvane, {}, startEnvironment(warmBase), kMorvaneTitle);
        // One failed start in any round ends the whole run without printing the medians.
        if (b < 0 || f < 0 || s < 0) {
            std::fprintf(stderr, "bench_startup: a window did not show within %d ms\n", kTimeoutMs);
            return 1;
        }
        bare.push_back(b);
        first.push_back(f);
        second.push_back(s);
    }
    const double mb = median(bare), mf = median(first), ms = median(second);
    std::printf("start-up to mapped main window, median of %d starts each\n", rounds);
    std::printf("  bare QMainWindow (baseline)      %8.1f ms   1.00\n", mb);
    std::printf("  Morvane, empty data root         %8.1f ms   %.2f x baseline\n", mf, mf / mb);
    // Only the second start has a stated goal, at most three times the bare start.
    std::printf("  Morvane, second start            %8.1f ms   %.2f x baseline (goal <= 3.00)\n", ms, ms / mb);
    XCloseDisplay(display);
    return 0;
}
