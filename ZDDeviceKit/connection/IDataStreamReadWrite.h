#pragma once
// The byte transport a connector thread drives: TCP, the port library, or the offline device.
// It moves bytes only; frames and replies are the connector's business.

#include "ZDDeviceKitGlobal.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

namespace zdkit {

class IDataStreamReadWrite : public QObject
{
    Q_OBJECT
public:
    explicit IDataStreamReadWrite(QObject *parent = nullptr) : QObject(parent) {}
    ~IDataStreamReadWrite() override = default;

    // Block size of a firmware download over this transport.
    int frameSize = 512;
    // Which transport this is (the values are fixed: callers compare them).
    enum AdaptorKind : int { Adaptor_None = 0, Adaptor_PortLibrary = 1, Adaptor_Network = 2, Adaptor_OffLine = 3 };
    int adaptorType = Adaptor_None;

    virtual bool write(const QByteArray &data) = 0;
    virtual uint read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time) = 0;
    virtual int read_ex(QByteArray &data, uint reponse_time, uint interval, uint *error) = 0;
    virtual int read_until(QByteArray &data, uint reponse_time, uint interval, const char *pat, int patLen,
                           uint *error) = 0;
    // Tells whether the bytes buffered so far hold a whole frame worth handing on at once.
    using FrameCheck = std::function<bool(const QByteArray &buffered)>;
    // The connector's idle read. It sleeps until bytes arrive, an interruptRead, or reponse_time
    // (the time until the connector's next due task) has passed; once bytes are in, it gathers
    // for at most gather_time more, and ends as soon as `complete` holds for what is buffered.
    // The check runs in the caller's thread, only when bytes arrive, so an idle link does not
    // wake the caller at all. Transports that cannot be woken by an arrival read as read_ex
    // with the shorter of the two times.
    virtual int read_idle(QByteArray &data, uint reponse_time, uint gather_time, uint interval, uint *error,
                          const FrameCheck &complete)
    {
        Q_UNUSED(complete);
        return read_ex(data, qMin(reponse_time, gather_time), interval, error);
    }
    virtual bool close() = 0;
    virtual bool is_open() = 0;
    virtual bool reopen() { return true; }
    // From the owner's thread while the connector thread may be inside reopen(): ends that open
    // at once and refuses further reopens until the owner opens again, so that a close never
    // waits for an open to run its course. Transports whose reopen does not wait do nothing.
    virtual void cancelReopen() {}
    virtual bool update_firmware(const QString &file, void *progress, int variant, uint *error) = 0;
    // The network download engine, handed in by the kit before an update, so that the
    // transports never reach into the firmware folder (which builds on this interface).
    using FirmwareDownload = bool (*)(const QString &file, IDataStreamReadWrite *transport, void *progress,
                                      int frameSize);
    FirmwareDownload firmwareDownload = nullptr;
    virtual int clean(int) = 0;

    // Ends the idle wait of a read_ex in progress (or the next one) early, so a queued request
    // is written at once; what was buffered is returned as usual. Sticky until a read_ex takes it.
    void interruptRead()
    {
        m_readInterrupted.store(true);
        wakeReader();
    }
    void clearReadInterrupt() { m_readInterrupted.store(false); }

signals:
    void connectChanged(bool connected);

protected:
    // Consumes a pending interrupt; true when there was one.
    bool takeReadInterrupt() { return m_readInterrupted.exchange(false); }
    bool readInterruptPending() const { return m_readInterrupted.load(); }
    // Implementations whose reads wait wake their waiting reader here.
    virtual void wakeReader() {}

private:
    std::atomic<bool> m_readInterrupted{false};
};

} // namespace zdkit
