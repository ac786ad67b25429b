#pragma once
// Waiting for a device to come back after a firmware download: a ThreadData describes the awaited
// device (a path pattern and its kind, or a COM number) and runs a monitor thread that checks
// every arrival of one interface class against it, stores what it found in m_found and sets
// m_hevent, on which the download engine waits.
//
// Arrivals come from three sources: the kernel's udev monitor (USB devices, USB interfaces, hidraw
// nodes), an inotify watch on the COM folder (a link COM<n> created or replaced arrives as
// "\\?\com#<n>#{86e0d1e0-…}"), and injectDeviceEvent / injectArrival for tests (no udev event
// reaches the test namespace).
//
// Threads: the owner calls init, start, stop and the destructor; check and the arrival handling
// run on the monitor thread, which writes m_found before it sets m_hevent (read m_found only after
// the event). The udev monitor's own thread only queues arrivals for the monitor thread. The last
// HID path and the same-device flag belong to each record (downloads may run side by side); the
// count of live records and the forward pointer of zdds_RegisterUpdateFirmwareReboot are guarded.

#include "UdevWatch.h"
#include "ZDDataStream.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zds {

// The interface class of an arrival, as the device path's class part names it.
enum class ArrivalClass { UsbDevice, Hid, Bulk, ComPort };

// The registered forward pointer (zdds_RegisterUpdateFirmwareReboot), or null.
void *rebootWindow();

class ThreadData
{
public:
    ThreadData();
    ~ThreadData();
    ThreadData(const ThreadData &) = delete;
    ThreadData &operator=(const ThreadData &) = delete;

    Event m_hevent{false, true};    // the awaited device (or, for USB, another of the class) arrived
    Event m_hready{false, true};    // the monitor thread is ready, or has failed
    uint32_t m_com = 0;             // COM number of an awaited serial device, 0 for USB
    int m_notify_type = 0;          // 1 bulk, 2 HID, 10 COM port, else USB device
    uint8_t m_use_usb = 0;          // a COM port whose device is a plain USB device
    uint8_t m_use_ufcom_driver = 0; // a COM port on the maker's virtual COM bus (never here)
    strucPortInfo m_found{};
    strucPortInfo m_pattern{};

    void init(const strucPortInfo &device, int notifyType, bool onVirtualBus, unsigned comNumber);
    // True when the monitor thread runs (also when neither the udev monitor nor the folder watch
    // could be opened: then no arrival comes and the caller's wait runs out); false when it ran
    // already or could not be started.
    bool start();
    bool check(const std::u16string &path, ArrivalClass interfaceClass);
    // Ends the monitor thread through its eventfd and joins it; a stopped record can start again.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    ArrivalClass watchedClass() const;

    // An event as the kernel's monitor would report it, or an arrival as any source gives it;
    // both are handled on the monitor thread in order (dropped while it does not run).
    void injectDeviceEvent(const zdudev::DeviceEvent &event);
    void injectArrival(const std::u16string &path, ArrivalClass interfaceClass);

    // Live records (white-box tests).
    static int liveCount();
    // An arrival given to every live record, as the monitor gives it to each (white-box tests
    // reach a download's own watcher this way).
    static void injectArrivalEverywhere(const std::u16string &path, ArrivalClass interfaceClass);

private:
    void run();
    void onDeviceEvent(const zdudev::DeviceEvent &event);
    void handleArrival(const std::u16string &path, ArrivalClass interfaceClass);

    std::thread m_thread;
    int m_stopFd = -1;      // eventfd: stop asked
    int m_queueFd = -1;     // eventfd: arrivals queued
    std::mutex m_queueLock;
    std::deque<std::pair<std::u16string, ArrivalClass>> m_queue;
    bool m_accepting = false;   // under m_queueLock: the monitor thread takes arrivals
    zdudev::UdevWatch m_udev;

    // Monitor thread only.
    std::u16string m_lastHidPath;
    bool m_sameDevice = false;
};

} // namespace zds
