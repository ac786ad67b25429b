/*
 * Builds a network device's key by resolving its IPv4 address to a MAC. Addresses ARP cannot
 * answer for are rejected at once, and a zero-length datagram makes the kernel start resolution.
 * /proc/net/arp is then read again every 20 ms until a complete entry appears or the wait limit
 * passes. The key is the MAC, "/", and the serial that the discovery module lists for that
 * address.
 */
#include "NetworkDeviceKey.h"

#include "ModuleSettings.h"
#include "discovery/NetDiscovery.h"
#include "ZDDataStream.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zds {
namespace {

// Ethernet (type 1) per /sys/class/net/<name>/type.
bool isEthernet(const char *name)
{
    // The kernel reports the hardware type as a decimal, and 1 is Ethernet. A missing or
    // unreadable file counts as not Ethernet.
    std::ifstream type(std::string("/sys/class/net/") + name + "/type");
    int value = 0;
    return (type >> value) && value == 1;
}

// Whether ARP can say anything about `address`: not loopback, not ours, inside an up Ethernet
// interface's subnet.
bool worthAsking(in_addr_t address)
{
    // s_addr is in network order, so ntohl brings the first octet to the top byte: 127.x.x.x is
    // loopback.
    if ((ntohl(address) >> 24) == 127)
        return false;
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool inSubnet = false;
    bool own = false;
    for (struct ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask)
            continue;
        const in_addr_t local = reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
        const in_addr_t mask = reinterpret_cast<sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr;
        // Own addresses are checked on every interface, up or not. The subnet match needs an up,
        // non-loopback Ethernet interface.
        if (local == address)
            own = true;
        if ((i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK) && isEthernet(i->ifa_name)
            && (local & mask) == (address & mask))
            inSubnet = true;
    }
    freeifaddrs(list);
    return inSubnet && !own;
}

} // namespace

std::string macFromArpTable(const std::string &table, const std::string &ipv4)
{
    std::istringstream lines(table);
    std::string line;
    // The first line of /proc/net/arp holds the column titles.
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ip, hwType, flags, mac;
        if (!(fields >> ip >> hwType >> flags >> mac) || ip != ipv4)
            continue;
        // Flags are hex text such as "0x2", which strtoul in base 16 accepts. Bit 0x2 marks a
        // completed entry; an all-zero address is skipped below as unresolved.
        const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        unsigned b[6];
        if (!(flagBits & 0x2) || std::sscanf(mac.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3],
                                             &b[4], &b[5]) != 6)
            continue;
        if ((b[0] | b[1] | b[2] | b[3] | b[4] | b[5]) == 0)
            continue;
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
        return text;
    }
    return std::string();
}

std::u16string networkDeviceKey(const std::string &ipv4, const StopSignal *stop)
{
    struct in_addr address{};
    if (inet_pton(AF_INET, ipv4.c_str(), &address) != 1 || !worthAsking(address.s_addr))
        return std::u16string();
    // A datagram to the discard port makes the kernel resolve the neighbour.
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        struct sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        to.sin_addr = address;
        (void)sendto(probe, "", 0, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to), sizeof to);
        ::close(probe);
    }
    std::string mac;
    // The limit is 1000 ms unless the environment variable gives another.
    const auto limit = std::chrono::milliseconds(waitLimitMs("ZD_ARP_WAIT_MS", 1000));
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::ifstream file("/proc/net/arp");
        std::stringstream text;
        text << file.rdbuf();
        mac = macFromArpTable(text.str(), ipv4);
        if (!mac.empty() || std::chrono::steady_clock::now() >= until)
            break;
        // Without a stop signal it simply sleeps; with one, a raised stop ends the wait with an
        // empty key.
        if (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        else if (stop->sleepFor(20))
            return std::u16string();
    }
    if (mac.empty())
        return std::u16string();
    ZDS_LOG(5, "IP=%s MAC=%s", ipv4.c_str(), mac.c_str());
    const std::string key = mac + "/";
    // The ASCII key bytes widen one to one into UTF-16, e.g. "AA:BB:CC:DD:EE:FF/", followed by the
    // serial.
    return std::u16string(key.begin(), key.end()) + discoveredSerial(ipv4);
}

} // namespace zds
