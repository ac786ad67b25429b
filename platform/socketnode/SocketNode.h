#pragma once
// A device node that is a UNIX socket: a simulated device listens there, and the HID and bulk
// layers connect to it instead of opening a hidraw or usbfs node. Any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zdnode {

// True when `path` names a UNIX socket.
bool isSocketNode(const std::string &path);

// Connects a non-blocking socket of `type` (SOCK_SEQPACKET, SOCK_STREAM) to the node. Returns the
// descriptor, or -1 with *sysError set (ENODEV when nobody listens: the device is gone).
int connectSocketNode(const std::string &path, int type, int *sysError);

// Sends all of data, waiting at most timeoutMs for room (from the start); a readable stopFd
// (-1: none) ends the wait. False on failure, hang-up, time-out or stop.
bool sendBounded(int fd, const uint8_t *data, size_t size, int timeoutMs, int stopFd);

} // namespace zdnode
