#pragma once
// Cuts the device's live log stream into frame payloads: "QOMRAX" 0x10 0x35, a 32-bit big-endian
// length N, then N payload bytes. Pieces may split frames anywhere; what is not a frame start is
// discarded. Not thread-safe; one reader per stream.
#include <QByteArray>
#include <QList>

class DeviceLogFrame
{
public:
    static constexpr int kHeaderSize = 12;
    // Longer payloads are not log frames: a hostile length must not make pending grow unbounded.
    static constexpr quint32 kMaxPayload = 1024 * 1024;

    // The whole payloads completed by this piece, in order.
    QList<QByteArray> feed(const QByteArray &data);
    const QByteArray &pending() const { return m_pending; }
    void reset() { m_pending.clear(); }

private:
    QByteArray m_pending;
};
