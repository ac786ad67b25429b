/*
 * Reads device events from a libudev netlink monitor on a thread of its own and hands each one, as
 * plain strings, to the handler. start builds the udev context, the filters and the wake pipe,
 * then launches run. stop sets the flag and writes a byte into the pipe so that the thread's poll
 * returns. It joins the thread and only then frees the pipe and the libudev objects the thread was
 * using.
 */
#include "UdevWatch.h"

#include <cstdio>
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

namespace zdudev {
namespace {
// The thread also looks at the stop flag at least this often.
constexpr int kPollIntervalMs = 500;
std::atomic<int> g_pollIntervalMs{kPollIntervalMs};

std::string text(const char *value) { return value ? std::string(value) : std::string(); }
} // namespace

UdevWatch::UdevWatch(Handler handler) : m_handler(std::move(handler)) {}

UdevWatch::~UdevWatch() { stop(); }

bool UdevWatch::start(const std::vector<Filter> &filters)
{
    if (isRunning())
        return true;
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // Each failing step clears ok and skips the rest. stop then releases whatever was made, since
    // it checks every member before freeing it.
    bool ok = m_monitor != nullptr;
    for (const Filter &filter : filters) {
        if (!ok)
            break;
        ok = udev_monitor_filter_add_match_subsystem_devtype(m_monitor, filter.first.c_str(),
                                                             filter.second.empty() ? nullptr : filter.second.c_str())
             >= 0;
    }
    ok = ok && udev_monitor_enable_receiving(m_monitor) >= 0 && ::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) == 0;
    if (!ok) {
        std::fprintf(stderr, "UdevWatch: no device monitor available; device changes are not reported\n");
        stop();
        return false;
    }
    m_stop = false;
    // The thread gets the monitor and the pipe's read end as arguments, so it never reads
    // m_monitor or m_wakePipe, which stop resets after the join.
    m_thread = std::thread(&UdevWatch::run, this, m_monitor, m_wakePipe[0]);
    return true;
}

void UdevWatch::stop()
{
    m_stop = true;
    if (m_thread.joinable()) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &wake, 1);
        m_thread.join();
    }
    for (int &fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void UdevWatch::setPollIntervalMs(int ms) { g_pollIntervalMs = ms > 0 ? ms : kPollIntervalMs; }

void UdevWatch::inject(const DeviceEvent &event)
{
    if (m_handler)
        m_handler(event);
}

void UdevWatch::run(udev_monitor *monitor, int wakeFd)
{
    pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (!m_stop) {
        const int ready = ::poll(fds, 2, g_pollIntervalMs.load());
        // A wake byte alone makes ready positive with no input on the monitor, and the loop then
        // rechecks m_stop. The byte is never read, so the pipe stays readable until stop closes
        // it.
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        udev_device *device = udev_monitor_receive_device(monitor);
        if (!device)
            continue;
        DeviceEvent event;
        event.action = text(udev_device_get_action(device));
        event.subsystem = text(udev_device_get_subsystem(device));
        event.devtype = text(udev_device_get_devtype(device));
        event.syspath = text(udev_device_get_syspath(device));
        udev_device_unref(device);
        if (!m_stop && m_handler)
            m_handler(event);
    }
}

} // namespace zdudev
