#pragma once
// Types shared by every part of the device kit and by its callers.

#include "ZDDeviceKitGlobal.h"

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

// Results of sendBinaryMessage, of the connector's send paths and of the broadcast device
// commands. The interface returns them as int; the values are fixed.
enum ESendResult : int {
    SendResult_Ok = 0,
    SendResult_Failed = -1,        // not sent, or no usable reply in time (or the link stopped)
    SendResult_NoConnection = -3,  // no connection of that port type, loop not running, no discovery
    SendResult_AlreadyKnown = -10, // addDevice: the address is registered already
    SendResult_WriteFailed = -20,  // the frame could not be written
    SendResult_Unused21 = -21,     // produced by no send path; a firmware pre-check maps it to 602
    SendResult_BadFrame = -22,     // the frame is not a valid command
    SendResult_BadReplyCrc = -23,  // the reply frame failed its check
    SendResult_Discarded = -999,   // the wait was ended from outside (close, pause, discard)
};

// Results of checkUpdateFirmwareInfo besides 0; a package's check script may report others.
enum EFirmwareCode : int {
    FirmwareCode_QueryFailed = 600,     // no connection, or a query failed otherwise
    FirmwareCode_QueryNotWritten = 601, // a query could not be written (-20)
    FirmwareCode_Query21 = 602,         // a query returned -21
    FirmwareCode_QueryInvalid = 603,    // a query's frame was invalid (-22), or its reply did not parse
    FirmwareCode_PackageNotReady = 604, // the .ifp package could not be prepared
    FirmwareCode_ScriptNoState = 605,   // the check script: no Lua state
    FirmwareCode_ScriptNotLoaded = 606, // the check script could not be loaded
    FirmwareCode_ScriptError = 607,     // the check script failed while it ran
    FirmwareCode_ScriptNotANumber = 608,// the check script returned no number
    FirmwareCode_PackageRequired = 610, // the device asks for an .ifp package and the file is none
};

// A short text for any of the codes above ("ok", "write failed", ...), for logs and tests;
// "code <n>" for any other.
ZDDEVICEKIT_EXPORT QString ZDResultCodeText(int code);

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
