#include "ZDNetworkAdaptor.h"
#include "ZDKitLogging.h"

#include "ZDNetworkWorker.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>

namespace zdkit {

template <typename F> auto ZDNetworkAdaptor::callInWorker(F &&f)
{
    decltype(f()) result{};
    m_worker->runInWorkerThread([&] { result = f(); });
    return result;
}

ZDNetworkAdaptor::ZDNetworkAdaptor(QObject *parent) : IDataStreamReadWrite(parent)
{
    frameSize = 512;
    adaptorType = Adaptor_Network;
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("ZDNetworkWorker"));
    m_worker = new ZDNetworkWorker;
    m_worker->setReadInterruptCheck([this] { return readInterruptPending(); });
    // Relayed in the worker's thread: a queued relay would post to this adaptor, which its last
    // user may delete from any thread while the event waits in the creating thread's queue. The
    // destructor ends the worker's thread before this object goes, so no relay outlives it.
    connect(m_worker, &ZDNetworkWorker::connectChanged, this, &IDataStreamReadWrite::connectChanged,
            Qt::DirectConnection);
    m_worker->moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

ZDNetworkAdaptor::~ZDNetworkAdaptor()
{
    qCDebug(lcConnection) << "ZDNetworkAdaptor::~ZDNetworkAdaptor() start...";
    // The socket belongs to the worker thread: it goes there, before the thread ends.
    callInWorker([this] {
        m_worker->shutdown();
        return true;
    });
    m_thread->quit();
    m_thread->wait();
    qCDebug(lcConnection) << "ZDNetworkAdaptor::~ZDNetworkAdaptor() end...";
    delete m_worker;
}

bool ZDNetworkAdaptor::connectToHost(const QString &ip, quint16 port, bool isReconnectEnable)
{
    return callInWorker([&] { return m_worker->connect_to_tcp(ip, port, isReconnectEnable); });
}

bool ZDNetworkAdaptor::write(const QByteArray &data)
{
    // From the caller's thread: a blocking hand-over to the worker for every write cost two
    // thread wake-ups per firmware frame.
    return m_worker->send(data);
}

uint ZDNetworkAdaptor::read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time)
{
    return m_worker->read_data(pszBuffer, nBuffer, reponse_time);
}

int ZDNetworkAdaptor::read_ex(QByteArray &data, uint reponse_time, uint interval, uint *error)
{
    const QByteArray got = m_worker->read_ex(reponse_time, interval, error);
    takeReadInterrupt();
    if (!got.isEmpty())
        data.append(got);
    return got.size();
}

int ZDNetworkAdaptor::read_idle(QByteArray &data, uint reponse_time, uint gather_time, uint interval, uint *error,
                                const FrameCheck &complete)
{
    Q_UNUSED(interval);
    Q_UNUSED(error);
    const QByteArray got = m_worker->readIdle(reponse_time, gather_time, complete);
    takeReadInterrupt();
    if (!got.isEmpty())
        data.append(got);
    return got.size();
}

int ZDNetworkAdaptor::read_until(QByteArray &data, uint reponse_time, uint interval, const char *pat, int patLen,
                                 uint *error)
{
    const QByteArray terminator = (pat && patLen > 0) ? QByteArray(pat, patLen) : QByteArray();
    const QByteArray got = m_worker->read_until(reponse_time, interval, terminator, error);
    takeReadInterrupt();
    if (!got.isEmpty())
        data.append(got);
    return got.size();
}

bool ZDNetworkAdaptor::close()
{
    return callInWorker([this] { return m_worker->disconnect_from_host(); });
}

bool ZDNetworkAdaptor::is_open()
{
    return m_worker->isConnected();
}

bool ZDNetworkAdaptor::reopen()
{
    // A socket made with reconnection enabled reconnects by itself.
    return true;
}

bool ZDNetworkAdaptor::update_firmware(const QString &file, void *progress, int variant, uint *error)
{
    Q_UNUSED(variant);
    Q_UNUSED(error);
    qCDebug(lcConnection) << "***DataStream*** ZDNetworkAdaptor::update_firmware" << QFileInfo(file).fileName();
    return firmwareDownload && firmwareDownload(file, this, progress, frameSize);
}

int ZDNetworkAdaptor::clean(int)
{
    return 0;
}

void ZDNetworkAdaptor::wakeReader()
{
    m_worker->wakeReader();
}

} // namespace zdkit
