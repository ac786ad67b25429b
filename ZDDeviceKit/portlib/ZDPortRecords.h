#pragma once
// Helpers for the records that cross the port library's interface. The records themselves are
// the library's own (ZDDataStream.h): the kit copies them whole and fills only the fields named here.

#include "ZDDataStream.h"

#include <QString>

#include <cstdint>
#include <cstring>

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

// The record's path (copied out: the packed record's field may be misaligned).
inline QString pathText(const strucPortInfo &record)
{
    return QString::fromStdU16String(zddsPackedText(record.path, sizeof record.path));
}

} // namespace ZDPortRecords
