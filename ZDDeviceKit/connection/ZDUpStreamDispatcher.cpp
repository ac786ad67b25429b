#include "ZDUpStreamDispatcher.h"
#include "ZDKitLogging.h"

#include "codec/ZDDataStreamInternal.h"

#include <QDebug>

namespace zdkit {

namespace {
// Marker, length and the six-letter code: what a push's header must show before it is known.
constexpr int kPushHeaderBytes = 13;
const QStringList &pushCodes()
{
    static const QStringList codes{QStringLiteral("RUNDAT")};
    return codes;
}

QByteArray ends(const QByteArray &bytes)
{
    return bytes.left(20).toHex() + " .. " + bytes.right(20).toHex();
}
}

bool ZDUpStreamDispatcher::dispatch(const QByteArray &data, bool mayWait)
{
    bool repeated = false;
    if (!data.isEmpty()) {
        if (mayWait) {
            repeated = data == m_lastChunk;
            m_lastChunk = data;
        }
        m_pending.append(data);
        m_sinceArrival.restart();
    }
    if (data.isEmpty() && m_pending.isEmpty()) {
        m_sinceArrival.restart();
        return false;
    }
    if (!m_sinceArrival.isValid())
        m_sinceArrival.start();

    for (;;) {
        const int at = GetCmdResponsePos(m_pending, Protocol_7E08, pushCodes());
        if (at < 0) {
            if (mayWait && !repeated && m_sinceArrival.elapsed() <= kHoldBackMs && m_pending.size() <= kHoldBackBytes)
                return true; // more may follow
            emitRaw(m_pending);
            m_pending.clear();
            return true;
        }
        // Everything before the push, a frame of another kind included, is plain output.
        const QByteArray before = m_pending.left(at);
        const int size = GetDataStreamFrameSize(Protocol_7E08, m_pending.mid(at, 6), false);
        if (size < 0 || size > kPendingCap) {
            // Garbage header (a length no push can have): its start bytes are plain output too.
            emitRaw(m_pending.left(at + 2));
            m_pending.remove(0, at + 2);
            qCDebug(lcConnection) << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-5..";
            continue;
        }
        if (m_pending.size() - at < size) {
            // Incomplete: hand on what precedes it now and wait for the rest.
            emitRaw(before);
            m_pending.remove(0, at);
            break;
        }
        QByteArray frame = m_pending.mid(at, size);
        qCDebug(lcConnection) << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-1.." << before.size() << ends(before);
        qCDebug(lcConnection) << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-2.." << frame.size() << ends(frame);
        emitRaw(before);
        m_pending.remove(0, at + size);
        if (CheckDataStreamCrc(frame, false)) {
            if (onPush)
                onPush(frame);
        } else {
            // Only the frame that fails is dropped; the bytes around it go on as usual.
            qCDebug(lcConnection) << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-4..";
        }
        if (m_pending.isEmpty())
            break;
        qCDebug(lcConnection) << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-3.." << m_pending.size() << ends(m_pending);
    }
    if (m_pending.size() > kPendingCap) {
        qCDebug(lcConnection) << "ZDDeviceConnector::dispatchUpStreamData...7E08.3..";
        emitRaw(m_pending);
        m_pending.clear();
    }
    return true;
}

int ZDUpStreamDispatcher::msUntilRelease() const
{
    if (m_pending.isEmpty() || !m_sinceArrival.isValid())
        return -1;
    // What dispatch() left behind is either raw output on its hold-back timer or an incomplete
    // push at the front, which only more bytes can finish.
    if (GetCmdResponsePos(m_pending, Protocol_7E08, pushCodes()) >= 0)
        return -1;
    return int(qMax<qint64>(0, kHoldBackMs + 1 - m_sinceArrival.elapsed()));
}

bool ZDUpStreamDispatcher::holdsCompletePush(const QByteArray &arrived, int &scanFrom) const
{
    const QByteArray all = m_pending.isEmpty() ? arrived : m_pending + arrived;
    for (;;) {
        const int from = qBound(0, scanFrom, all.size());
        const QByteArray rest = QByteArray::fromRawData(all.constData() + from, all.size() - from);
        const int found = GetCmdResponsePos(rest, Protocol_7E08, pushCodes());
        if (found < 0) {
            // A header cut off at the end is searched again once more bytes are there.
            scanFrom = qMax(from, all.size() - kPushHeaderBytes + 1);
            return false;
        }
        const int at = from + found;
        const int size = GetDataStreamFrameSize(Protocol_7E08, QByteArray::fromRawData(all.constData() + at, 6), false);
        if (size < 0 || size > kPendingCap) {
            scanFrom = at + 2; // a garbage header: dispatch() passes it on as plain output
            continue;
        }
        scanFrom = at;
        return all.size() - at >= size;
    }
}

} // namespace zdkit
