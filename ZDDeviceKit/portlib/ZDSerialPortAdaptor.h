#pragma once
// The transport for devices that the port library drives: COM ports, USB devices and network
// devices reached through the port library's TCP client. The library is loaded at run time
// (ZDDataStreamLibrary); without it every operation fails cleanly and nothing crashes. Every
// port-library function is called through the type its prototype has in ZDDataStream.h.
//
// Threads: reads and writes come from the connector thread (or from the caller while the
// connector loop is paused); opens and closes from the connector's owner, reopens from the
// connector thread. The owner's cancelReopen may come during a reopen: it ends that open through
// the port library's close (the reopen lock guards only the two flags). The static helpers may
// be called from any thread.

#include "connection/IPortLibraryTransport.h"
#include "portlib/ZDPortRecords.h"

#include <QLibrary>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zdfw { struct strucKernelInfo; }

namespace zdkit {

class ZDSerialPortAdaptor : public IPortLibraryTransport
{
    Q_OBJECT
public:
    static constexpr int kReadBufferBytes = 1 << 20;

    explicit ZDSerialPortAdaptor(QObject *parent = nullptr);
    ~ZDSerialPortAdaptor() override;

    bool libraryLoaded() const { return m_handle != nullptr; }

    bool write(const QByteArray &data) override;
    uint read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time) override;
    int read_ex(QByteArray &data, uint reponse_time, uint interval, uint *error) override;
    int read_until(QByteArray &data, uint reponse_time, uint interval, const char *pat, int patLen,
                   uint *error) override;
    // The connector's idle read (never without a time limit): sleeps until the port library
    // reports received bytes or its reader's end, or a request waits.
    int read_idle(QByteArray &data, uint reponse_time, uint gather_time, uint interval, uint *error,
                  const FrameCheck &complete) override;
    bool close() override;
    bool is_open() override;
    bool reopen() override;
    void cancelReopen() override;
    bool update_firmware(const QString &file, void *progress, int variant, uint *error) override;
    int clean(int x) override;

    bool openCom(const strucSerialSetting *settings, int *err) override;
    bool openUsb(const strucPortInfo *port, int mode, int *err) override;

    // Port-library functions that need no handle; each resolves its function at every call.
    static bool readKernelTexts(const QString &file, QString &product, QString &hardware, QString &version, int *err);
    static bool readKernelInfo(const QString &file, zdfw::strucKernelInfo *record);
    static int detectSerialSettings(strucSerialSetting *ports, int count, int x);
    static int enumSerialPorts(strucSerialSetting *ports, int max);
    // The USB listing with its three kind masks, its extra vendor/product rows and the mask of
    // the remaining kinds; the kit passes no extra rows.
    static int enumUsbDevices(strucPortInfo *records, int max, unsigned kinds1, unsigned kinds2, unsigned kinds3,
                              const strucUsbIdRow *extraRows, unsigned extraCount, unsigned kindsRest);

protected:
    void wakeReader() override;

private:
    enum class PortKind { None, Com, Usb };

    QFunctionPointer resolve(const char *symbol) const;
    bool closeIfOpen();
    void allowReopen();
    // Reports connectChanged(false) once when a port that was open closed by itself (a device
    // that rebooted or was pulled); called from the connector thread's idle read.
    void reportIfLost();
    void markOpened(bool opened);
    // Asks the port library to report arrivals and its reader's end to the idle read (after
    // every open: the library forgets its callbacks when the port closes).
    void watchArrivals();
    void noteArrival();
    static void onPortData(const uint8_t *data, int length, void *context);
    static void onPortStatus(int status, void *context);

    std::unique_ptr<QLibrary> m_library;
    DataStream *m_handle = nullptr;
    // Every entry point has the type of its prototype in the port library's header.
    decltype(&::zdds_read_ex) m_readEx = nullptr;
    decltype(&::zdds_read_until) m_readUntil = nullptr;
    decltype(&::zdds_write) m_write = nullptr;
    decltype(&::zdds_update_firmware_file) m_update = nullptr;
    decltype(&::zdds_update_firmware_file_1) m_update1 = nullptr;
    QByteArray m_readBuffer;
    std::mutex m_wakeLock;              // only for m_wake and m_arrivals
    std::condition_variable m_wake;     // ends the idle wait: a request is queued, bytes arrived
    quint64 m_arrivals = 0;             // guarded by m_wakeLock: the library's data and stop calls
    std::atomic<bool> m_arrivalsWatched{false}; // the open port reports arrivals
    strucSerialSetting m_savedSettings{};
    strucPortInfo m_savedPort{};
    PortKind m_portKind = PortKind::None;
    std::atomic<bool> m_seenOpen{false};    // opened by us and not yet reported lost
    std::atomic<bool> m_reportedLost{false};
    std::mutex m_reopenLock;
    std::condition_variable m_reopenEnded;
    bool m_reopening = false;       // guarded by m_reopenLock: a reopen is under way
    bool m_reopenRefused = false;   // guarded by m_reopenLock: set by cancelReopen, cleared by an open
};

} // namespace zdkit
