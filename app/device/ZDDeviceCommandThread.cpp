#include "device/ZDDeviceCommandThread.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>
#include <mutex>

namespace {
constexpr int kIdleSleepMs = 2;
}

ZDDeviceCommandThread::ZDDeviceCommandThread()
{
    setObjectName(QStringLiteral("ZDDeviceCommandThread"));
}

ZDDeviceCommandThread::~ZDDeviceCommandThread()
{
    // The owner stops and waits; this only keeps a forgotten thread from dying under run().
    requestStop();
    wait();
}

void ZDDeviceCommandThread::setConnector(QPointer<ZDDeviceConnector> connector)
{
    if (!connector.isNull())
        m_connector = connector;
}

void ZDDeviceCommandThread::setImageParams(const ImageSettings &s)
{
    QString suffix;
    if (s.getF == QLatin1String("2") && !s.getQ.isEmpty())
        suffix += QStringLiteral("%1Q").arg(s.getQ);
    if (s.getT == QLatin1String("3") && !s.getI.isEmpty())
        suffix += QStringLiteral("%1I").arg(s.getI);
    auto frame = [&suffix](const QString &text) {
        return ZDMakeDataStreamCmd((text + suffix).toUtf8(), Protocol_7E01, true);
    };
    ImageRequests r;
    r.trigger = frame(QStringLiteral("@IMGTGT%1T%2R%3F").arg(s.triggerT, s.getR, s.getF));
    r.get = frame(QStringLiteral("@IMGGET%1T%2R%3F").arg(s.getT, s.getR, s.getF));
    r.big = frame(QStringLiteral("@IMGBGT%1F").arg(s.getF));
    r.jpeg = frame(QStringLiteral("@IMGJGT%1T%2R%3F").arg(s.jpegT, s.getR, s.getF));
    r.bigImage = s.getT == QLatin1String("255");
    r.pollInterval = s.interval;
    r.triggerSupported = s.triggerSupported;
    r.jpegSupported = s.jpegSupported;
    std::lock_guard<std::mutex> lock(m_imageLock);
    m_image = r;
}

ZDDeviceCommandThread::ImageRequests ZDDeviceCommandThread::imageRequests() const
{
    std::lock_guard<std::mutex> lock(m_imageLock);
    return m_image;
}

void ZDDeviceCommandThread::run()
{
    // Queues, requests and image fetches join this loop later; until then every turn is idle.
    while (!m_stopRequested.load())
        QThread::msleep(kIdleSleepMs);
    qDebug() << "ZDDeviceCommandThread::run...Stopping";
}
