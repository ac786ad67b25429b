#include "ZDUpStreamDispatcher.h"

#include "codec/ZDDataStreamInternal.h"

#include <QDebug>

namespace {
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

    static const QStringList pushCodes{QStringLiteral("RUNDAT")};
    if (GetCmdResponsePos(m_pending, Protocol_7E08, pushCodes) < 0) {
        if (mayWait && !repeated && m_sinceArrival.elapsed() <= kHoldBackMs && m_pending.size() <= kHoldBackBytes)
            return true; // more may follow
        emitRaw(m_pending);
        m_pending.clear();
        return true;
    }

    QByteArray before, frame, after;
    if (SplitDataStream(m_pending, before, frame, after)) {
        if (!frame.isEmpty()) {
            qDebug() << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-1.." << before.size() << ends(before);
            qDebug() << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-2.." << frame.size() << ends(frame);
            qDebug() << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-3.." << after.size() << ends(after);
            if (CheckDataStreamCrc(frame, false)) {
                emitRaw(before);
                if (onPush)
                    onPush(frame);
                emitRaw(after);
            } else {
                qDebug() << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-4..";
            }
            m_pending.clear();
        } else {
            // A garbage header: what precedes it, with it, is plain data.
            emitRaw(before);
            m_pending.remove(0, before.size());
            qDebug() << "ZDDeviceConnector::dispatchUpStreamData...7E08.2-5..";
        }
    }
    if (m_pending.size() > kPendingCap) {
        qDebug() << "ZDDeviceConnector::dispatchUpStreamData...7E08.3..";
        emitRaw(m_pending);
        m_pending.clear();
    }
    return true;
}
