#pragma once
// The discovery datagram: a 12-byte header ("QOMRAX", version, command, big-endian payload
// length) followed by "key=value;" text. Requests go to the devices' port as broadcasts;
// replies come back to the answer port that the request names.

#include "discovery/ZDDeviceInfo.h"

#include <QByteArray>
#include <QtGlobal>

namespace zdkit {

namespace ZDBroadcastDatagram {

constexpr quint16 kDevicePort = 36510;
constexpr int kHeaderSize = 12;
constexpr int kMaxRequestPayload = 2036;    // so a request is at most 2048 bytes
constexpr int kMaxReplySize = 4096;         // bytes of a reply that are read
constexpr int kMinReplyPayload = 20;        // shorter payloads are not a reply
constexpr quint8 kVersion = 0x10;

enum Command : quint8 {
    NetworkSettings = 0x10,
    NetworkSettingsReply = 0x11,
    Search = 0x30,
    DeviceInfoReply = 0x31,
    CordlessBaseInfoReply = 0x32,
    SupplementaryInfoReply = 0x3A,
    NetworkGroup = 0x40,
    NetworkGroupReply = 0x41,
    Blink = 0x50,
    Alias = 0x60,
    AliasReply = 0x61,
};

// Header plus payload; empty when the payload exceeds kMaxRequestPayload.
QByteArray makeRequest(quint8 command, const QByteArray &payload, quint8 version = kVersion);

// The search request that asks every device to answer on `answerPort`.
QByteArray makeSearch(int answerPort);

struct Reply
{
    quint8 version = 0;
    quint8 command = 0;
    ZDDeviceInfoMap items;
};

// Reads a received datagram. False (and `out` untouched) for anything that is not a reply
// with at least one key=value item: short header, foreign magic, a payload length under 20
// or beyond the bytes received. The version and command are not judged here.
bool parseReply(const char *data, qint64 length, Reply *out);

// Splits "k=v;k=v;" into `map` (later keys win; parts without exactly one '=' are skipped)
// and mirrors "Product Code" into "PRNQRY". True when the map is not empty afterwards.
bool parseKeyValues(const QString &text, ZDDeviceInfoMap &map);

} // namespace ZDBroadcastDatagram

} // namespace zdkit
