#pragma once
// The kernel's device arrivals and removals from a libudev monitor (netlink), read on a thread of
// its own and handed to a handler on that thread. Plain C++ (the port library links it); the Qt
// face is UdevMonitor. start, stop and inject may be called from any thread, one at a time.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct udev;
struct udev_monitor;

namespace zdudev {

struct DeviceEvent
{
    std::string action;     // "add", "remove", "bind", "change", ...
    std::string subsystem;  // "usb", "hidraw", "tty", ...
    std::string devtype;    // "usb_device", "usb_interface", or empty
    std::string syspath;    // the kernel's path, "/sys/devices/..."
};

class UdevWatch
{
public:
    // Subsystem and device type (empty: any type) the kernel should report.
    using Filter = std::pair<std::string, std::string>;
    using Handler = std::function<void(const DeviceEvent &)>;

    explicit UdevWatch(Handler handler);
    ~UdevWatch();
    UdevWatch(const UdevWatch &) = delete;
    UdevWatch &operator=(const UdevWatch &) = delete;

    // Opens the monitor and starts its thread; true when it already runs. False when libudev
    // cannot give one (no udev, no netlink): then only injected events arrive.
    bool start(const std::vector<Filter> &filters);
    // Ends the thread through its wake pipe and joins it (at the latest after one poll interval).
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // Hands an event to the handler, on the caller's thread, as if the kernel had reported it.
    void inject(const DeviceEvent &event);

    // How often every watch thread also looks at its stop flag (500 ms; 0 or less sets that
    // again). Tests lengthen it far beyond their bound to show that a stop wakes the thread
    // through the pipe at once.
    static void setPollIntervalMs(int ms);

private:
    void run(udev_monitor *monitor, int wakeFd);

    Handler m_handler;
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace zdudev
