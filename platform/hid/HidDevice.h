#pragma once
// One opened HID interface, reached through its device node: a hidraw character device, or a
// UNIX SOCK_SEQPACKET socket bound at the node's path (a simulated device; every message is one
// type byte, kMessageReport or kMessageFeature, then the report with its ID in byte 0; the
// device answers a feature with {kMessageFeature, 0} to accept it, any other status refuses).
//
// Reports carry their report ID in byte 0 in both directions. Nothing here blocks without a
// bound. Threads: one reader calls readReport while another writes; setFeature runs when no
// reader runs (at open and close).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zdhid {

constexpr uint8_t kMessageReport = 0x01;
constexpr uint8_t kMessageFeature = 0x02;

class HidDevice
{
public:
    // Opens the node for reading and writing, non-blocking. On failure returns null and sets
    // *sysError to the errno value.
    static std::unique_ptr<HidDevice> open(const std::string &node, int *sysError);
    ~HidDevice();
    HidDevice(const HidDevice &) = delete;
    HidDevice &operator=(const HidDevice &) = delete;

    int fd() const { return m_fd; }
    bool isSimulated() const { return m_seam; }

    // Sends a feature report (byte 0 = report ID). False when the device refuses it or does not
    // answer within timeoutMs; on a simulated device a readable stopFd (-1: none) ends the wait
    // (a hidraw request is the kernel's, bounded by its driver).
    bool setFeature(const uint8_t *report, size_t size, int timeoutMs, int stopFd = -1);

    // True while input reports wait that setFeature took in: read them before polling.
    bool hasPending() const { return !m_pending.empty(); }

    // One input report into buffer: its length; 0 when the device went away; -1 with errno set
    // (EAGAIN: nothing to read now).
    ssize_t readReport(uint8_t *buffer, size_t size);

    // One output report, waiting at most timeoutMs for room; a readable stopFd (-1: none) ends
    // the wait. False on failure, time-out or stop.
    bool writeReport(const uint8_t *report, size_t size, int timeoutMs, int stopFd);

private:
    HidDevice(int fd, bool seam) : m_fd(fd), m_seam(seam) {}
    bool send(uint8_t type, const uint8_t *report, size_t size, int timeoutMs, int stopFd);
    int m_fd;
    bool m_seam;
    std::deque<std::vector<uint8_t>> m_pending;   // reports that arrived during a feature wait
};

} // namespace zdhid
