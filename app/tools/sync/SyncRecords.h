#pragma once
// The stored scan records a scanner hands over as device output: cutting the output into
// records, a record into its time stamp and data, and the line a record becomes. No widgets and
// no device traffic, so the page, its tests and the records benchmark share it. Not thread-safe:
// one splitter per read, used in one thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace syncrecords {

// A record's time stamp (date, comma, time) and its data.
struct Record
{
    QString time;
    QString data;
};

// Cut at the second comma: without two commas the whole text is data and the time stamp empty.
Record cutRecord(const QString &text);

// The record terminator from the device's TSUSET value: pairs of hexadecimal digits, every
// other character skipped ("0D0A", "0d 0a" -> CR LF); an odd last digit is dropped.
QByteArray decodeTerminator(const QByteArray &hexText);

// The payload of a message that is exactly one brand-header frame ("QOMRAX", two type bytes, a
// 32-bit big-endian length, the payload, length = size - 12); any other message as it stands.
QByteArray framePayload(const QByteArray &message);

// The shown line of a record: the serial number and the time stamp, each followed by the
// separator, when asked for, then the data. Fields are not quoted.
QString recordLine(const Record &record, const QString &serialNumber, bool withSerial, bool withTime,
                   const QString &separator);

// Cuts device output into record texts. Output is decoded as device text (UTF-8, else GBK,
// else Latin-1) and split at the terminator; empty parts are dropped. A record whose terminator
// has not arrived yet waits for the next message (or finish()), so a record cut by the device's
// framing stays whole. With an empty terminator each message is one record.
class Splitter
{
public:
    explicit Splitter(QByteArray terminator = QByteArray());

    QStringList take(const QByteArray &message);
    // What is left at the end of a read, as records.
    QStringList finish();
    const QByteArray &terminator() const { return m_terminator; }

private:
    QStringList split(const QByteArray &bytes) const;

    QByteArray m_terminator;
    QString m_terminatorText;
    QByteArray m_tail;
};

} // namespace syncrecords
