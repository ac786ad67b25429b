#pragma once
// The records that cross the port library's interface. Their layout is the library's: the kit
// copies them whole and fills only the fields named here.

#include <QString>

#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
struct strucSerialSetting
{
    uint16_t comNumber;
    uint8_t portType;       // written by the serial port listing
    uint8_t detectError;    // written by the settings detection
    uint32_t baudRate;
    uint8_t dataBits;
    uint8_t stopBits;       // 0 = 1, 1 = 1.5, 2 = 2
    uint8_t parity;         // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t flowControl;    // 0 none, 1 hardware, 2 XON/XOFF
};

struct strucPortInfo
{
    char16_t path[254];     // UTF-16, zero-terminated: at most 253 units before the terminator
    uint8_t portKind;
    uint8_t reserved;
    uint16_t tcpPort;       // TcpClient only
};
#pragma pack(pop)

static_assert(sizeof(strucSerialSetting) == 12, "record layout");
static_assert(sizeof(strucPortInfo) == 512, "record layout");

namespace ZDPortRecords {

constexpr uint8_t kPortKindTcpClient = 11;
constexpr int kMaxPathUnits = 253;

// A zero-filled port record for the port library's TCP client; false (record untouched) when
// the address text does not fit the path field.
inline bool makeTcpClientRecord(const QString &address, uint16_t port, strucPortInfo &record)
{
    if (address.size() > kMaxPathUnits)
        return false;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.path, address.utf16(), size_t(address.size()) * sizeof(char16_t));
    record.portKind = kPortKindTcpClient;
    record.tcpPort = port;
    return true;
}

inline QString pathText(const strucPortInfo &record)
{
    int n = 0;
    while (n < 254 && record.path[n])
        ++n;
    return QString::fromUtf16(record.path, n);
}

} // namespace ZDPortRecords
