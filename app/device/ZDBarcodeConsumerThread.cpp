#include "device/ZDBarcodeConsumerThread.h"

namespace {
// An idle reader is woken by the writer or by stop(); this only bounds each wait.
constexpr unsigned long kIdleWaitMs = 1000;
std::atomic<unsigned long> g_idleWaitMs{kIdleWaitMs};
const std::string kStxHeader("\x02\x02", 2);
} // namespace

ZDBarcodeConsumerThread::ZDBarcodeConsumerThread()
    : m_brandHeaderBytes(brandHeader.toUtf8().toStdString()), m_frameBuffer(new char[kFrameBufferSize])
{
}

ZDBarcodeConsumerThread::~ZDBarcodeConsumerThread()
{
    stop();
    wait();
}

void ZDBarcodeConsumerThread::setIdleWaitMs(unsigned long ms)
{
    g_idleWaitMs.store(ms == 0 ? kIdleWaitMs : ms);
}

void ZDBarcodeConsumerThread::stop()
{
    stopRequested.store(true, std::memory_order_release);
    ring.wakeReader();
}

bool ZDBarcodeConsumerThread::processHeaderFrame(bool *skipped)
{
    const int len = ring.readFrame(m_brandHeaderBytes, m_frameBuffer.get(), kFrameBufferSize, false, skipped);
    if (len < 1)
        return false;
    emit barcodeReceived(QByteArray(m_frameBuffer.get(), len));
    return true;
}

void ZDBarcodeConsumerThread::run()
{
    while (!stopRequested.load(std::memory_order_acquire)) {
        bool skipped = false;
        bool handedOut;
        if (!networkDevice.load(std::memory_order_relaxed) && frameMode.load(std::memory_order_relaxed) == 1) {
            const int len = ring.readFrame(kStxHeader, m_frameBuffer.get(), kFrameBufferSize, true, &skipped);
            handedOut = len >= 1;
            if (handedOut)
                emit barcodeReceived(QByteArray(m_frameBuffer.get(), len));
        } else {
            handedOut = processHeaderFrame(&skipped);
        }
        // A backlog is drained at full speed, and a complete frame may stand right behind a
        // skipped header; only an incomplete or headerless stream waits for the writer.
        if (!handedOut && !skipped)
            ring.waitForData(g_idleWaitMs.load(std::memory_order_relaxed));
    }
}
