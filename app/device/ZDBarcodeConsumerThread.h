#pragma once
// The reader thread of a connected device's pushed byte stream: the connection writes every chunk
// into `ring` (GUI thread), the thread cuts complete frames out of it and emits each one. An idle
// reader sleeps until the writer publishes bytes or a stop is requested, so started readers of
// quiet devices cost nothing. The owner calls stop() and then wait() before deleting the thread.

#include "device/BarcodeRingBuffer.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>

class ZDBarcodeConsumerThread : public QThread
{
    Q_OBJECT
public:
    static constexpr unsigned kRingCapacity = 1048576;
    static constexpr unsigned kFrameBufferSize = 102400;

    ZDBarcodeConsumerThread();
    // Stops and waits for a thread its owner forgot to stop, so the object never dies under run.
    ~ZDBarcodeConsumerThread() override;

    // 1: STX STX frames; any other value: brand-header frames. Takes effect on the next turn.
    void setFrameMode(int mode) { frameMode.store(mode, std::memory_order_relaxed); }
    void setNetworkDevice(bool network) { networkDevice.store(network, std::memory_order_relaxed); }
    // The loop ends within one turn; the owner then waits for the thread.
    void stop();

    // The longest idle wait of every reader between two looks at its stop flag (1000 ms; 0 sets
    // that again). Tests lengthen it far beyond their bound to show that stop() wakes the reader.
    static void setIdleWaitMs(unsigned long ms);

    BarcodeRingBuffer ring{kRingCapacity};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> networkDevice{false};
    std::atomic<int> frameMode{0};
    const QString brandHeader = QStringLiteral("QOMRAX");

signals:
    void barcodeReceived(QByteArray data);

protected:
    void run() override;

private:
    // Cuts one brand-header frame; true when one was emitted. `skipped`: a header was skipped.
    bool processHeaderFrame(bool *skipped);

    const std::string m_brandHeaderBytes;
    std::unique_ptr<char[]> m_frameBuffer;
};
