#pragma once
// The key under which a network device is entered in the shared tables: its MAC address from
// ARP, "/", its serial number from the discovery module's list (empty while unlisted). Any thread.

#include "StopSignal.h"

#include <string>

namespace zds {

// Empty at once for a loopback address, one of this host's own, or one outside the subnet of
// every up Ethernet interface; otherwise asks ARP (a datagram to the discard port, then
// /proc/net/arp for at most 1000 ms, ZD_ARP_WAIT_MS) and is empty when no complete entry
// appears, or at once when `stop` is raised meanwhile.
std::u16string networkDeviceKey(const std::string &ipv4, const StopSignal *stop = nullptr);

// "AA:BB:CC:DD:EE:FF" of a complete, non-zero entry for `ipv4` in an ARP table text
// (the format of /proc/net/arp); empty when there is none.
std::string macFromArpTable(const std::string &table, const std::string &ipv4);

} // namespace zds
