#pragma once
// Types shared by every part of the device kit and by its callers.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

// Frame kinds exchanged with a device; the values are the second byte of the frame header.
enum EDataProtocol {
    Protocol_Raw = -1,  // not a frame: bytes passed unchanged
    Protocol_7E01 = 1,  // command text framed with "0000", delimited by ';' 0x03
    Protocol_7E07 = 7,  // length-prefixed command or reply
    Protocol_7E08 = 8,  // length-prefixed push from the device (0x02 0x08 only)
    Protocol_7E09 = 9,  // length-prefixed, either direction
};

// What a parsed frame is.
enum EDataType {
    DataType_Command = 0,  // a command frame as the host sends it
    DataType_Reply = 1,    // a device reply
};

// Status of one command's reply: the last byte of its data.
enum EDataResult {
    DataResult_ENQ = 5,
    DataResult_ACK = 6,
    DataResult_NAK = 21,  // also: empty data, command not found, transport failure
};

// One sub-tag of a command: the three-letter name (empty for a lone '*', '&' or '^')
// and everything after it, a reply's status byte included.
struct _tagDataStreamSubTag
{
    QString name;
    QByteArray data;
};

// One pair per tag name, the tag's sub-tags in arrival order; tags keep their first-seen order.
typedef QList<QPair<QString, QList<_tagDataStreamSubTag>>> DataStreamTagList;

// A setting's allowed values as a device describes them: lower/upper bounds and value/text pairs,
// all held as QString variants.
struct _tagDataStreamSubTagValue
{
    QList<QPair<QVariant, QVariant>> ranges;
    QList<QPair<QVariant, QVariant>> values;
};

// How a registered device is opened (see ZDDeviceKit::connectToDevice).
enum EConnectType {
    ConnectType_Scanned = 0,   // found by a scan: serial/USB registry first, then network (kit's TCP)
    ConnectType_Manual = 1,    // added by address: opened through the port library's TCP client
    ConnectType_Network = 2,   // network registry only, kit's own TCP transport
};

// Which of a device's connections an operation means.
enum EDevicePortType {
    DevicePort_Command = 0,
    DevicePort_Log = 1,
};

// Scan kinds; only the bit value 2 (UDP broadcast discovery) is tested. The serial and USB
// enumeration runs on every scan start or refresh.
enum EScanType {
    ScanType_SerialUsb = 1,
    ScanType_Broadcast = 2,
    ScanType_All = 3,
};

// The device information map ("Serial Number", "Ip Address", ...).
using ZDDeviceInfoMap = QMap<QString, QString>;

Q_DECLARE_METATYPE(EDataProtocol)
Q_DECLARE_METATYPE(EDataType)
Q_DECLARE_METATYPE(EDataResult)
Q_DECLARE_METATYPE(_tagDataStreamSubTag)
Q_DECLARE_METATYPE(DataStreamTagList)
Q_DECLARE_METATYPE(_tagDataStreamSubTagValue)
Q_DECLARE_METATYPE(EConnectType)
Q_DECLARE_METATYPE(EDevicePortType)
Q_DECLARE_METATYPE(EScanType)
