#pragma once
// One network device found by the port library's discovery module: a fixed 1132-byte record of
// zero-terminated UTF-16 texts, the TCP port and the DHCP switch. Plain data; any thread.
// Packed: its texts are read and written only through ZDPackedText.h or memcpy.

#include "ZDPackedText.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct NetDeviceEntry
{
    char16_t productName[64];
    char16_t firmwareVersion[64];
    char16_t decoderVersion[64];
    char16_t hardwareVersion[64];
    char16_t serialNumber[64];
    char16_t oemSerialNumber[64];
    char16_t manufacturingDate[64];
    char16_t ipAddress[32];
    char16_t subnetMask[32];
    char16_t gatewayAddress[32];
    char16_t macAddress[18];
    int32_t tcpPort;
    uint8_t useDhcp;
    uint8_t reserved[3];
};
#pragma pack(pop)

static_assert(sizeof(NetDeviceEntry) == 1132, "record layout");
static_assert(offsetof(NetDeviceEntry, serialNumber) == 512, "record layout");
static_assert(offsetof(NetDeviceEntry, ipAddress) == 896, "record layout");
static_assert(offsetof(NetDeviceEntry, subnetMask) == 960, "record layout");
static_assert(offsetof(NetDeviceEntry, gatewayAddress) == 1024, "record layout");
static_assert(offsetof(NetDeviceEntry, macAddress) == 1088, "record layout");
static_assert(offsetof(NetDeviceEntry, tcpPort) == 1124, "record layout");
static_assert(offsetof(NetDeviceEntry, useDhcp) == 1128, "record layout");
