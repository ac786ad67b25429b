#pragma once
// Codec functions used inside the kit (connector thread, transports, identification queries).
// Not exported; tests and fuzz targets reach them through the kit's object library.

#include "ZDDeviceKitTypes.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcDataStreamCodec)

// One command while it is parsed: its tag name and raw sub-tag items.
struct _tagDataStreamTag
{
    QString tag;
    QList<QByteArray> items;
};

// CRC-16/X-25 (HDLC frame check sequence): reflected 0x1021, init 0xFFFF, final complement.
quint16 DataStreamCrc16(const char *data, qsizetype size);

// The kind of a complete frame, or Protocol_Raw.
EDataProtocol GetDataStreamProtocol(const QByteArray &frame);
// Validates a frame before it is sent; with `crc`, appends the CRC trailer (not for kind 1).
bool AppendDataStreamCrc(QByteArray &frame, bool crc);
// With `crc`, checks and removes the CRC trailer; then validates the frame.
bool CheckDataStreamCrc(QByteArray &frame, bool crc);
// Position of the reply frame that answers one of `codes` (any reply when empty), or -1.
int GetCmdResponsePos(const QByteArray &buffer, EDataProtocol protocol, const QStringList &codes);
// Position just past the first kind-7/8/9 frame of `protocol` in the buffer, or -1.
int GetDataStreamFrameSize(EDataProtocol protocol, const QByteArray &buffer, bool crc);
// Cuts the earliest complete frame out of received bytes. In the garbage case only `prefix`
// is written (the bytes up to and including the bad header); otherwise nothing is written on false.
bool SplitDataStream(const QByteArray &buffer, QByteArray &prefix, QByteArray &frame, QByteArray &rest);
// True when the buffer holds ';' 0x03 anywhere.
bool HasDataStreamEnd(const QByteArray &buffer);

// Joins tag and sub-tag into a code, dropping one leading '@' or '#'.
QString JoinDataStreamCmd(const QString &tag, const QString &subTag);
// Splits text at the first `separator`; false (outputs untouched) when there is none.
bool SplitKeyValue(const QString &text, QString &key, QString &value,
                   QString separator = QStringLiteral(":"), bool trim = true);

// Image read-back replies: offset of the eight-digit length field, or -1.
int GetDataStreamExtendLenPos(const QByteArray &reply, const QByteArray &code, const QByteArray &parameter);
// Finds `count` size groups (such as 640W480H|0W0H|0W0H|0W0H) from the start of the reply.
bool FindImageSizeGroups(const QByteArray &reply, QList<QPair<int, QString>> &found, int count);
// The complete reply size, or -1 while it is not yet known (or does not fit an int).
int GetDataStreamExtendFrameSize(const QByteArray &reply, const QByteArray &code, const QByteArray &parameter);
