#pragma once
// The stored scan records a scanner hands over as device output: cutting the output into
// records, a record into its time stamp and data, and the line a record becomes. No widgets and
// no device traffic, so the page, its tests and the records benchmark share it. Not thread-safe:
// one splitter per read, used in one thread.

#include <QByteArray>
#include <QList>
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

// The shown line of a record: the serial number and the time stamp, each followed by the
// separator, when asked for, then the data. Fields are not quoted.
QString recordLine(const Record &record, const QString &serialNumber, bool withSerial, bool withTime,
                   const QString &separator);

// Cuts device output into record texts. Record text is decoded as device text (UTF-8, else GBK,
// else Latin-1) and split at the terminator; empty parts are dropped.
//
// Framed output (brand-header frames: "QOMRAX", two type bytes, a 32-bit big-endian payload
// length, the payload) is read as a byte stream across messages: a frame cut across messages is
// joined, and only its payload is record text, never its header. Payloads follow each other as
// one record stream, so a record the device's framing cut in two stays whole. Once a frame has
// been seen, bytes outside any frame are stray output: logged and dropped, never glued to a
// record, and unterminated plain text before the first frame is dropped the same way. Output
// without any frame is record text as it comes, and a record whose terminator has not arrived
// waits for the next message (or finish()). With an empty terminator each frame's payload, or
// each message of plain text, is one record, also when its last bytes, held because they could
// begin a frame header, turn out to be none, whatever the following messages cut.
class Splitter
{
public:
    explicit Splitter(QByteArray terminator = QByteArray());

    QStringList take(const QByteArray &message);
    // What is left at the end of a read, as records.
    QStringList finish();
    const QByteArray &terminator() const { return m_terminator; }
    // Bytes dropped as stray output outside the frames.
    qint64 droppedBytes() const { return m_dropped; }

private:
    QStringList split(const QByteArray &bytes) const;
    void outside(const QByteArray &bytes, QStringList &out);
    // Bytes from..to of `in` outside any frame, each held message end among them ending its
    // record there.
    void outsideUpTo(const QByteArray &in, int from, int to, QStringList &out);
    // Holds the bytes of `in` from `from` on, with the message ends among them.
    void holdFrom(const QByteArray &in, int from);
    void recordBytes(const QByteArray &bytes, QStringList &out);
    void endRecord(QStringList &out);
    void frameStarts();

    QByteArray m_terminator;
    QString m_terminatorText;
    QByteArray m_pending;    // bytes that may begin a frame header, waiting for the rest
    QList<int> m_heldEnds;   // plain text without a terminator: where messages ended in m_pending
    QByteArray m_record;     // record bytes behind the last terminator
    int m_scanFrom = 0;      // no terminator starts in m_record before this
    qint64 m_frameLeft = 0;  // payload bytes of the current frame still to come
    bool m_framed = false;   // a frame has been seen: the output is framed
    qint64 m_dropped = 0;
};

} // namespace syncrecords
