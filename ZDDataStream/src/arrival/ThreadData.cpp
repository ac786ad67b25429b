/*
 * Waits on a monitor thread for a device to arrive and matches each arrival against a pattern that
 * init sets up. The constructor opens two non-blocking eventfds, one for stop and one for the
 * queue, and enters the record in a process-wide list. start launches run, which opens the udev
 * watch and an inotify watch on the COM folder, then sets m_hready. Every source goes through
 * injectArrival into m_queue, and run hands each queued arrival to handleArrival and then check.
 * check fills m_found and sets m_hevent. stop signals the stop eventfd and joins; the destructor
 * calls stop before it removes the record and closes the descriptors.
 */
#include "ThreadData.h"

#include "ComPorts.h"
#include "DevicePathCore.h"
#include "IpcInternal.h"
#include "ModuleSettings.h"
#include "usb/UsbEnum.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zds {
namespace {

// handleArrival and check skip any arrival path longer than this instead of cutting it, while init
// cuts its pattern copy to this length.
constexpr size_t kMaxPath = 253;    // what fits a record's path field

// A function-local static, so the mutex exists before any record's constructor runs, whatever
// order static objects are initialised in.
std::mutex &countLock()
{
    static std::mutex lock;
    return lock;
}
// Records constructed minus records destroyed, under countLock; the destructor logs when it goes
// below zero.
int g_saveCount = 0;

// The live records, under countLock.
std::vector<ThreadData *> &liveRecords()
{
    static std::vector<ThreadData *> records;
    return records;
}

// Widens each byte to one char16_t, so only ASCII converts faithfully; each byte of a multibyte
// UTF-8 sequence becomes its own code unit.
std::u16string u16(const std::string &text) { return std::u16string(text.begin(), text.end()); }

std::string printable(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Folds only ASCII A–Z on both sides. A text shorter than the prefix gives false, and an empty
// prefix gives true.
bool startsWithNoCase(const std::u16string &text, const char *prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size())
            return false;
        char16_t a = text[i], b = char16_t(prefix[i]);
        if (a >= u'A' && a <= u'Z')
            a = char16_t(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = char16_t(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    return true;
}

// Reads until the non-blocking read fails, which leaves the counter at zero so poll stops
// reporting the descriptor ready.
void drainEventfd(int fd)
{
    uint64_t value;
    while (::read(fd, &value, sizeof value) > 0) {
    }
}

std::u16string recordPath(const strucPortInfo &record)
{
    return zddsPackedText(record.path, sizeof record.path);
}

} // namespace

// The udev watch forwards each event to onDeviceEvent. If either eventfd fails, its value stays
// negative and start refuses to run.
ThreadData::ThreadData()
    : m_udev([this](const zdudev::DeviceEvent &event) { onDeviceEvent(event); })
{
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_queueFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::lock_guard<std::mutex> guard(countLock());
    ++g_saveCount;
    liveRecords().push_back(this);
}

// stop runs first so the monitor thread is gone before the record leaves the list. The descriptors
// close last because stop writes to m_stopFd.
ThreadData::~ThreadData()
{
    stop();
    {
        std::lock_guard<std::mutex> guard(countLock());
        --g_saveCount;
        auto &records = liveRecords();
        records.erase(std::remove(records.begin(), records.end(), this), records.end());
        if (g_saveCount < 0)
            ZDS_LOG(2, "%s %s", "ThreadData::~ThreadData", "saveCount Error");
    }
    for (int fd : {m_stopFd, m_queueFd})
        if (fd >= 0)
            ::close(fd);
}

int ThreadData::liveCount()
{
    std::lock_guard<std::mutex> guard(countLock());
    return g_saveCount;
}

// countLock is held across the loop so a destructor cannot remove a record mid-iteration. Each
// injectArrival then takes that record's m_queueLock, so the lock order is countLock, then
// m_queueLock.
void ThreadData::injectArrivalEverywhere(const std::u16string &path, ArrivalClass interfaceClass)
{
    std::lock_guard<std::mutex> guard(countLock());
    for (ThreadData *record : liveRecords())
        record->injectArrival(path, interfaceClass);
}

// Must run before start, because check reads m_pattern, m_com and m_use_ufcom_driver from the
// monitor thread. It also clears m_found and m_hevent from any earlier wait.
void ThreadData::init(const strucPortInfo &device, int notifyType, bool onVirtualBus, unsigned comNumber)
{
    std::memset(&m_found, 0, sizeof m_found);
    m_com = comNumber;
    m_pattern = device;
    m_use_ufcom_driver = onVirtualBus ? 1 : 0;
    // Keep the vendor and product part: "\\?\usb#vid_…&pid_…" of both an instance-ID path
    // ("\\?\usb\vid_…\serial") and an interface path ("\\?\usb#vid_…#serial#{…}").
    std::u16string pattern = recordPath(device);
    const size_t first = pattern.find_first_of(u"\\#", 4);
    if (first != std::u16string::npos) {
        pattern[first] = u'#';
        const size_t second = pattern.find_first_of(u"\\#", first + 1);
        if (second != std::u16string::npos)
            pattern.resize(second);
    }
    // The whole field is cleared first, so units past the copied pattern are zero.
    std::memset(m_pattern.path, 0, sizeof m_pattern.path);
    std::memcpy(m_pattern.path, pattern.data(), std::min<size_t>(pattern.size(), kMaxPath) * sizeof(char16_t));
    // Resetting here keeps an arrival from an earlier wait from satisfying the new one.
    m_hevent.reset();
    m_notify_type = notifyType;
    // m_use_usb is set only off the virtual bus and when the class part after the prefix begins
    // "usb#", in any case.
    const std::u16string rest = pattern.size() > 4 ? pattern.substr(4) : std::u16string();
    m_use_usb = !onVirtualBus && startsWithNoCase(rest, "usb#") ? 1 : 0;
    ZDS_LOG(5, "m_use_usb:%u %s", unsigned(m_use_usb), printable(rest).c_str());
}

// handleArrival drops every arrival whose class differs from this. Type 10 picks between the
// plain-USB and COM-port cases through m_use_usb, and any unlisted type, 0 included, watches USB
// devices.
ArrivalClass ThreadData::watchedClass() const
{
    switch (m_notify_type) {
    case 2:
        return ArrivalClass::Hid;
    case 1:
        return ArrivalClass::Bulk;
    case 10:
        return m_use_usb ? ArrivalClass::UsbDevice : ArrivalClass::ComPort;
    default:
        return ArrivalClass::UsbDevice;
    }
}

// Refuses when a thread already runs or an eventfd is missing. Draining m_stopFd clears a stop
// left over from the last stop, which would otherwise end the new thread at once. The wait on
// m_hready returns after run has set m_accepting, so arrivals injected once start returns are not
// dropped.
bool ThreadData::start()
{
    if (m_thread.joinable() || m_stopFd < 0 || m_queueFd < 0)
        return false;
    m_hready.reset();
    drainEventfd(m_stopFd);
    try {
        m_thread = std::thread(&ThreadData::run, this);
    } catch (const std::system_error &) {
        return false;
    }
    m_hready.wait(0xFFFFFFFFu);
    return true;
}

// Does nothing when no thread runs. The counter the write leaves behind is drained by the next
// start, not here.
void ThreadData::stop()
{
    if (!m_thread.joinable())
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
    // The monitor thread waits only in its poll, which the eventfd ends at once.
    m_thread.join();
}

void ThreadData::injectDeviceEvent(const zdudev::DeviceEvent &event) { m_udev.inject(event); }

// Arrivals are dropped while m_accepting is false, before run is ready or after it has ended, so
// the queue never grows without a consumer. The eventfd is written after the push, under the same
// lock, so run always finds the entry it was woken for.
void ThreadData::injectArrival(const std::u16string &path, ArrivalClass interfaceClass)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_accepting)
        return;
    m_queue.emplace_back(path, interfaceClass);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_queueFd, &one, sizeof one);
}

// On the udev monitor's thread (or an injecting one): only "add" events count, as arrivals of
// the class their path names; a USB interface counts only as a bulk interface.
void ThreadData::onDeviceEvent(const zdudev::DeviceEvent &event)
{
    using namespace devpath::core;
    // Only additions matter; removals and changes are ignored.
    if (event.action != "add")
        return;
    const std::string dir = toSysfsPath(event.syspath);
    if (event.subsystem == "hidraw") {
        injectArrival(u16(devicePathForSysfs(dir)), ArrivalClass::Hid);
    } else if (event.subsystem == "usb" && event.devtype == "usb_device") {
        injectArrival(u16(devicePathForSysfs(dir)), ArrivalClass::UsbDevice);
    } else if (event.subsystem == "usb" && event.devtype == "usb_interface" && isBulkInterface(dir)) {
        injectArrival(u16(devicePathForSysfs(dir)), ArrivalClass::Bulk);
    }
}

// Each source works alone: if one cannot be opened the other still feeds the queue, and with
// neither the thread still runs and waits only for stop or injected arrivals. IN_MOVED_TO also
// catches a COM link replaced by a rename.
void ThreadData::run()
{
    const bool udevOpen = m_udev.start({{"usb", "usb_device"}, {"usb", "usb_interface"}, {"hidraw", ""}});
    const std::string folder = zdcom::comFolder();
    int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd >= 0 && inotify_add_watch(inotifyFd, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(inotifyFd);
        inotifyFd = -1;
    }
    if (!udevOpen && inotifyFd < 0)
        ZDS_LOG(2, "%s %s", "ThreadData::run", "neither the device monitor nor the COM folder watch could be opened");
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_accepting = true;
        m_queue.clear();
    }
    // Set only after accepting is on and the queue is cleared, which is the order start relies on.
    m_hready.set();

    // Aligned so the reinterpret_cast below reads inotify_event headers at aligned offsets.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[3] = {{m_stopFd, POLLIN, 0}, {m_queueFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
        // Without an inotify descriptor only the first two entries are polled; -1 waits with no
        // timeout.
        const int ready = ::poll(fds, inotifyFd >= 0 ? 3 : 2, -1);
        // An interrupted poll just loops again; any other failure ends the thread.
        if (ready < 0 && errno != EINTR)
            break;
        // Any event on the stop descriptor, errors included, ends the loop before pending arrivals
        // are handled.
        if (fds[0].revents)
            break;
        if (inotifyFd >= 0 && (fds[2].revents & POLLIN)) {
            const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            // Each record is a header plus event->len name bytes. A record with no name, or one
            // that runs past the bytes read, ends the parse of this buffer.
            for (ssize_t at = 0; n > 0 && at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len == 0 || at > n)
                    break;
                const std::string name(event->name);
                // Case-sensitive: "COM12" passes, while "com12", "COM" and "COMX" are skipped.
                if (name.size() < 4 || name.compare(0, 3, "COM") != 0
                    || name.find_first_not_of("0123456789", 3) != std::string::npos)
                    continue;
                // Goes through the queue, so folder arrivals are handled in order with udev ones.
                // For "COM12" the path is "\\?\com#12#" plus the COM class id.
                injectArrival(u16("\\\\?\\com#" + name.substr(3) + '#' + devpath::core::kComPortClassId),
                              ArrivalClass::ComPort);
            }
        }
        if (fds[1].revents & POLLIN) {
            // Draining before popping means an arrival queued during the loop re-signals the
            // eventfd and is picked up on the next pass.
            drainEventfd(m_queueFd);
            for (;;) {
                std::pair<std::u16string, ArrivalClass> next;
                {
                    // The lock covers only the pop, so injecting threads never wait while check
                    // runs.
                    std::lock_guard<std::mutex> guard(m_queueLock);
                    if (m_queue.empty())
                        break;
                    next = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                handleArrival(next.first, next.second);
            }
        }
    }
    {
        // Arrivals still queued are dropped. The udev watch is stopped afterwards, so its late
        // events are refused by the accepting flag.
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_accepting = false;
        m_queue.clear();
    }
    m_udev.stop();
    if (inotifyFd >= 0)
        ::close(inotifyFd);
}

// What the hidden window did with one device-interface arrival of its class.
void ThreadData::handleArrival(const std::u16string &path, ArrivalClass interfaceClass)
{
    // Once m_hevent is set, later arrivals are no longer checked, so m_found keeps the arrival
    // that set it.
    if (interfaceClass != watchedClass() || path.empty())
        return;
    if (!m_hevent.is_set()) {
        ZDS_LOG(2, "ThreadData=%08x dbcc_name=%s", unsigned(reinterpret_cast<uintptr_t>(this)),
                printable(path).c_str());
        if (path.size() > kMaxPath) {
            // It would not fit a record: cut, it would name another device.
            ZDS_LOG(2, "%s %s", "ThreadData: arrival path too long, skipped:", printable(path).c_str());
        } else {
            // Compared in lower case. A HID path that differs from the last one clears
            // m_sameDevice, so check signals again for the new device.
            const std::u16string lower = lowerAscii(path);
            if (startsWithNoCase(lower, "\\\\?\\hid#") && lower != m_lastHidPath) {
                ZDS_LOG(2, "HID Change old=%s new=%s", printable(m_lastHidPath).c_str(), printable(lower).c_str());
                m_lastHidPath = lower;
                m_sameDevice = false;
            }
            const bool result = check(lower, interfaceClass);
            ZDS_LOG(5, "check_result=%d", int(result));
        }
    }
    // Runs for every arrival of the watched class, also after m_hevent is set.
    if (rebootWindow())
        ZDS_LOG(5, "PostMessage: WM_DEVICECHANGE");
}

// Returns true when the arrival counts as the awaited device. Each field in m_found is written
// before m_hevent.set, which the header makes the reader's precondition.
bool ThreadData::check(const std::u16string &path, ArrivalClass interfaceClass)
{
    ZDS_LOG(5, "New device: %s", printable(path).c_str());
    const bool serialInterface = interfaceClass == ArrivalClass::ComPort;
    ZDS_LOG(5, "m_use_ufcom_driver:%u is_serial_interface:%u", unsigned(m_use_ufcom_driver), unsigned(serialInterface));
    if ((m_use_ufcom_driver && !serialInterface) || path.size() > kMaxPath) {
        ZDS_LOG(4, "%s %s", "ThreadData::check", "error");
        return false;
    }
    const std::u16string pattern = recordPath(m_pattern);
    ZDS_LOG(5, "Check pattern: %s", printable(pattern).c_str());
    const bool matched = matchPathPattern(path, pattern);
    // An ordinary record (flag 0) goes on only when the path matches the pattern. A virtual-bus
    // record (flag 1) goes on only when it does not, and then the next test demands the
    // virtual-bus prefix.
    if (matched == bool(m_use_ufcom_driver)) {
        ZDS_LOG(2, "New device: not matched");
        return false;
    }
    if (!matched && !startsWithNoCase(path, "\\\\?\\ZDS_VBUS#ZDS_VCOM#")) {
        ZDS_LOG(4, "%s %s", "ThreadData::check", printable(path).c_str());
        return false;
    }
    ZDS_LOG(5, "Check device type: %u (is_com_type:%u)", unsigned(m_pattern.portKind),
            unsigned(m_pattern.portKind == Com));
    // Serial records compare COM numbers only. With equal numbers the event is set even when m_com
    // is 0, but the result is true only for a non-zero number.
    if (m_pattern.portKind == Com) {
        const unsigned n = comNumberOfPath(path, &pattern);
        ZDS_LOG(5, "New device: COM%u", n);
        if (n != m_com)
            return false;
        m_found.portKind = Com;
        ZDS_LOG(2, "same device m_hevent.set");
        m_hevent.set();
        return m_com != 0;
    }
    ZDS_LOG(5, "New device: USB");
    // The size test above bounds the copy to kMaxPath units, the same bound init uses on this
    // field.
    std::memset(&m_found, 0, sizeof m_found);
    std::memcpy(m_found.path, path.data(), path.size() * sizeof(char16_t));
    m_found.portKind = m_pattern.portKind;
    // A repeat of the last HID path sets the event only the first time, while m_sameDevice is
    // still false. Any other path sets it every time.
    if (path == m_lastHidPath) {
        if (!m_sameDevice) {
            m_sameDevice = true;
            ZDS_LOG(2, "same device m_hevent.set");
            m_hevent.set();
        }
        return true;
    }
    ZDS_LOG(2, "other device m_hevent.set");
    m_hevent.set();
    return true;
}

} // namespace zds
