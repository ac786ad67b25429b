/*
 * Declares the TCP implementation of IDataStreamReadWrite, which holds a QThread and a
 * ZDNetworkWorker and exposes the worker through worker(). The private callInWorker template takes
 * any callable, and its deduced return type follows that callable's result.
 */
#pragma once
// TCP transport: forwards every operation to a ZDNetworkWorker in a thread of its own.
// Not to be called from that worker thread.

#include "IDataStreamReadWrite.h"

class QThread;

namespace zdkit {

class ZDNetworkWorker;

class ZDNetworkAdaptor : public IDataStreamReadWrite
{
    Q_OBJECT
public:
    explicit ZDNetworkAdaptor(QObject *parent = nullptr);
    ~ZDNetworkAdaptor() override;

    bool connectToHost(const QString &ip, quint16 port, bool isReconnectEnable);

    bool write(const QByteArray &data) override;
    uint read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time) override;
    int read_ex(QByteArray &data, uint reponse_time, uint interval, uint *error) override;
    int read_idle(QByteArray &data, uint reponse_time, uint gather_time, uint interval, uint *error,
                  const FrameCheck &complete) override;
    int read_until(QByteArray &data, uint reponse_time, uint interval, const char *pat, int patLen,
                   uint *error) override;
    bool close() override;
    bool is_open() override;
    bool reopen() override;
    bool update_firmware(const QString &file, void *progress, int variant, uint *error) override;
    int clean(int) override;

    ZDNetworkWorker *worker() const { return m_worker; }

protected:
    // The worker's own wakeReader notifies its arrival condition under the buffer lock, so a read
    // sleeping there checks the interrupt check set through setReadInterruptCheck again.
    void wakeReader() override;

private:
    template <typename F> auto callInWorker(F &&f);

    QThread *m_thread = nullptr;
    ZDNetworkWorker *m_worker = nullptr;
};

} // namespace zdkit
