#pragma once
// The discovery datagram as the port library's own discovery reads and writes it: the 12-byte
// header ("QOMRAX", version, command, big-endian payload length), the key=value payload, and the
// device record a search reply fills. Pure functions on bytes; any thread.

#include "ZDNetDeviceEntry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zds {

constexpr uint8_t kDiscoveryVersion = 0x10;
constexpr uint16_t kDiscoveryPort = 36510;
constexpr uint16_t kAnswerPort = 36511;

enum DiscoveryCommand : uint8_t {
    CmdNetSettings = 0x10,
    CmdNetSettingsReply = 0x11,
    CmdSearch = 0x30,
    CmdSearchReply = 0x31,
    CmdBaseReply = 0x32,
    CmdGroupReply = 0x41,
    CmdAliasReply = 0x61,
};

// A reply's items in their order; lookups keep the first value of a key.
struct DiscoveryMessage
{
    uint8_t command = 0;
    std::vector<std::pair<std::u16string, std::u16string>> items;

    const std::u16string *find(const char *key) const;
    // The value as a decimal int (optional sign, leading digits), or `fallback` when absent.
    int intValue(const char *key, int fallback) const;
};

// Reads a reply: at least 12 bytes, magic without regard to case, version 0x10, payload
// length from 12 to the bytes received. The payload is decoded from UTF-8 (invalid bytes become
// U+FFFD). Items are cut at ';'; the key is the text before the first '=', the value the text up
// to a second '=' (an item without '=' has an empty value). False for anything else.
bool parseDiscoveryDatagram(const uint8_t *data, size_t size, DiscoveryMessage &out);

// Header and payload bytes of a request.
std::vector<uint8_t> buildDiscoveryDatagram(uint8_t command, const std::string &payload);

// The device record of a search reply (0x31) or a base-station reply (0x32). Over-long texts
// are cut so that the terminator fits.
NetDeviceEntry entryFromSearchReply(const DiscoveryMessage &message);
NetDeviceEntry entryFromBaseReply(const DiscoveryMessage &message);

// UTF-8 to UTF-16 and back for the payloads and the record's fields (read and written with
// ZDPackedText.h).
std::u16string fromUtf8(const char *data, size_t size);
std::string toUtf8(const std::u16string &text);

} // namespace zds
