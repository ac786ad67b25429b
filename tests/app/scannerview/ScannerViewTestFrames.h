#pragma once
// Result messages for the pane tests: the 12-byte header, the total-length header and one
// sub-record per code (key=value pairs, "Barcode Data=", the data, a final ";").
#include <QByteArray>
#include <QList>
#include <QPair>

namespace scannerviewtest {

using Pairs = QList<QPair<QByteArray, QByteArray>>;

inline QByteArray framed(quint16 type, const QByteArray &payload)
{
    QByteArray frame("QOMRAX");
    frame.append(char(type >> 8)).append(char(type & 0xFF));
    const quint32 n = quint32(payload.size());
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return frame + payload;
}

inline QByteArray subRecord(const Pairs &pairs, const QByteArray &data, const QByteArray &marker = "\x10\x21")
{
    QByteArray body;
    for (const auto &p : pairs)
        body += p.first + '=' + p.second + ';';
    body += "Barcode Data=" + data + ';';
    return marker + '\0' + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
}

inline QByteArray resultFrame(const QList<QByteArray> &subRecords)
{
    QByteArray payload("Total Barcode Length=1;Total Barcode Data=x;");
    for (const QByteArray &r : subRecords)
        payload += r;
    return framed(0x1021, payload);
}

inline QByteArray groupFrame(const QList<QByteArray> &subRecords)
{
    QByteArray payload;
    for (const QByteArray &r : subRecords)
        payload += r;
    return framed(0x1025, payload);
}

} // namespace scannerviewtest
