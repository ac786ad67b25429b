#pragma once
// The port library's own UDP discovery: a discovery thread that owns the sockets (one per usable
// local IPv4 address plus the answer-port socket) and sleeps in poll until a datagram, a wake
// request or the next periodic search; a worker that parses the replies and keeps the device
// list. Reached through the zdds_*UPnP* exports, zdds_SendNetSettings, zdds_GetDeviceNetLst and
// zdds_getLocalIP. Any thread; the module's mutex guards the flags, the request and the list.

#include <string>
#include <vector>

namespace zds {

// The usable local IPv4 addresses: those of Ethernet interfaces with a 6-byte address that are
// not wireless and not virtual (bridges and bonds count). $ZD_NET_ADAPTERS, comma-separated
// interface names read at every call, replaces that filter and turns off the fall-back to the
// host name's addresses.
std::vector<std::string> usableAddresses();

// The serial number listed for the device at `ipv4`, empty while it is unlisted.
std::u16string discoveredSerial(const std::string &ipv4);

} // namespace zds
