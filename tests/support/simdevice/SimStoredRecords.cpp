// The simulated scanner's clock and stored scan records.

#include "SimDeviceModel.h"

#include <QDateTime>

namespace zdsim {

namespace {

constexpr char kAck = 0x06;
constexpr char kNak = 0x15;

QByteArray terminatorOf(const QMap<QString, SimSetting> &settings)
{
    // TSUSET holds the record terminator as hex text, so "0D0A" gives CR LF.
    return QByteArray::fromHex(settings.value(QStringLiteral("TSUSET")).current);
}

} // namespace

// Builds a frame of the six-character tag, bytes 0 and 1, the payload length as 4 big-endian
// bytes, then the payload. A 300-byte payload has the length bytes 00 00 01 2C.
QByteArray SimStoredRecords::brandFrame(const QByteArray &payload)
{
    QByteArray f("QOMRAX");
    f.append(char(0)).append(char(1));
    const quint32 n = quint32(payload.size());
    f.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return f + payload;
}

// The first matching mode wins: groups of recordsPerFrame records; the joined stream cut every
// frameBytes; whole records packed up to frameBytes; or a single payload. With no records the list
// is empty.
QList<QByteArray> SimStoredRecords::messages(const QByteArray &terminator) const
{
    QList<QByteArray> payloads;
    if (recordsPerFrame > 0) {
        for (int i = 0; i < records.size(); i += recordsPerFrame) {
            QByteArray p;
            for (int j = i; j < records.size() && j < i + recordsPerFrame; ++j)
                p += records.at(j) + terminator;
            payloads << p;
        }
    } else if (frameBytes > 0 && cutAnywhere) {
        QByteArray all;
        for (const QByteArray &r : records)
            all += r + terminator;
        for (int at = 0; at < all.size(); at += frameBytes)
            payloads << all.mid(at, frameBytes);
    } else if (frameBytes > 0) {
        QByteArray p;
        for (const QByteArray &r : records) {
            const QByteArray one = r + terminator;
            // A record longer than frameBytes travels alone. Three 10-byte records with a 2-byte
            // terminator and frameBytes 25 give payloads of 24 and 12 bytes.
            if (!p.isEmpty() && p.size() + one.size() > frameBytes) {
                payloads << p;
                p.clear();
            }
            p += one;
        }
        if (!p.isEmpty())
            payloads << p;
    } else {
        QByteArray p;
        for (const QByteArray &r : records)
            p += r + terminator;
        if (!p.isEmpty())
            payloads << p;
    }
    if (!brandFrames)
        return payloads;
    QList<QByteArray> out;
    for (const QByteArray &p : payloads)
        out << brandFrame(p);
    return out;
}

bool SimDeviceModel::answerRecordCommand(const QString &code, const QByteArray &value, Entry &out)
{
    if (code == QLatin1String("WLSTMQ")) {
        out = {code, storedRecords.clock + "\r\n", kAck};
        return true;
    }
    if (code == QLatin1String("WLSTMS")) {
        // The value needs exactly 14 digits that form a valid date. Otherwise the clock is
        // unchanged and a NAK echoes the value.
        bool digits = value.size() == 14;
        for (char c : value)
            digits = digits && c >= '0' && c <= '9';
        const bool valid = digits
            && QDateTime::fromString(QString::fromLatin1(value), QStringLiteral("yyyyMMddhhmmss")).isValid();
        if (valid)
            storedRecords.clock = value;
        out = {code, value, valid ? kAck : kNak};
        return true;
    }
    if (code == QLatin1String("WLSTSF")) {
        if (value == "*") {
            out = {code, QByteArray::number(storedRecords.timeStampFormat), kAck};
            return true;
        }
        // Only the formats 0, 1 and 2 are accepted.
        const bool valid = value == "0" || value == "1" || value == "2";
        if (valid)
            storedRecords.timeStampFormat = value.toInt();
        out = {code, value, valid ? kAck : kNak};
        return true;
    }
    if (code == QLatin1String("WLSSBT")) {
        // The messages are built now with the current terminator, so later changes to the records
        // or the terminator do not alter them.
        storedRecords.pendingOutput = storedRecords.messages(terminatorOf(settings));
        out = {code, value, kAck};
        return true;
    }
    if (code == QLatin1String("WLSCLF")) {
        storedRecords.records.clear();
        out = {code, value, kAck};
        return true;
    }
    return false;
}

} // namespace zdsim
