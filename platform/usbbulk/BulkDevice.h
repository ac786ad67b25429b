#pragma once
// One claimed bulk interface of a USB device, reached through its device node: a usbfs node
// (/dev/bus/usb/BBB/DDD under the device root) driven by libusb-1.0, or a UNIX SOCK_STREAM
// socket bound at the node's path (a simulated device: the byte stream is the bulk data).
//
// libusb: the interface the caller names (or, for -1, the first with bulk endpoints) is
// claimed; its first bulk IN and OUT endpoints carry the data. Every call is bounded by its
// time-out. Threads: one reader calls read while another writes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zdusb {

struct ReadResult
{
    enum Status {
        Data,           // `bytes` bytes arrived
        Nothing,        // nothing within the time-out (or nothing ready on a socket node)
        ZeroLength,     // a zero-length bulk transfer: read again
        Gone,           // the device went away or closed its end
        Failed,         // any other error, in sysError
    };
    Status status = Nothing;
    size_t bytes = 0;
    int sysError = 0;
};

class BulkDevice
{
public:
    // Opens the node and claims the interface. On failure returns null with *sysError an errno
    // value (EBUSY: the interface is claimed elsewhere; ENODEV: no usable interface).
    static std::unique_ptr<BulkDevice> open(const std::string &node, int interfaceNumber, int *sysError);
    virtual ~BulkDevice() = default;

    // The descriptor to poll for input, or -1 when reads wait inside read() (libusb).
    virtual int pollFd() const = 0;
    // The device node's descriptor (never -1 while open).
    virtual int fd() const = 0;
    // Reads up to size bytes, waiting at most timeoutMs (a socket node never waits: poll it).
    virtual ReadResult read(uint8_t *buffer, size_t size, int timeoutMs) = 0;
    // Writes all of data within timeoutMs; a readable stopFd (-1: none) ends the wait.
    virtual bool write(const uint8_t *data, size_t size, int timeoutMs, int stopFd) = 0;
};

} // namespace zdusb
