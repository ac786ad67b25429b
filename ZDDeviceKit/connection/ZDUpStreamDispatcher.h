#pragma once
// Separates unsolicited device output into decode-result pushes (0x02 0x08 "RUNDAT" frames)
// and raw output, holding raw bytes back briefly while they may still turn out to start a push.
// Used from one thread (the connector's).

#include "ZDDeviceKitGlobal.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <functional>

namespace zdkit {

class ZDUpStreamDispatcher
{
public:
    static constexpr int kHoldBackMs = 60;
    static constexpr int kHoldBackBytes = 2048;
    static constexpr int kPendingCap = 10 * 1024 * 1024;

    std::function<void(const QByteArray &)> onPush; // a complete decode-result push frame
    std::function<void(const QByteArray &)> onRaw;  // raw output

    // Hands received bytes (or nothing, to let held-back bytes go) to the dispatcher.
    // False only when there was nothing to do.
    bool dispatch(const QByteArray &data, bool mayWait);
    // True when `arrived`, behind the bytes held back here, completes a decode-result push that
    // dispatch() would cut now. `scanFrom` carries the search position between calls on one
    // growing buffer (0 for a new one), so every byte is searched about once.
    bool holdsCompletePush(const QByteArray &arrived, int &scanFrom) const;
    // How long until dispatch(nothing) would let held-back raw bytes go: 0 when due now, -1 when
    // nothing is held back on a timer (nothing pending, or a push still waiting for its rest).
    int msUntilRelease() const;
    // Abandons half-received output.
    void clearPending() { m_pending.clear(); }
    int pendingSize() const { return m_pending.size(); }

private:
    void emitRaw(const QByteArray &bytes)
    {
        if (onRaw && !bytes.isEmpty())
            onRaw(bytes);
    }

    QByteArray m_pending;
    QByteArray m_lastChunk;
    QElapsedTimer m_sinceArrival;
};

} // namespace zdkit
