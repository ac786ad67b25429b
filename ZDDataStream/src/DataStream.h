#pragma once
// One port-library handle: one port at a time, one reader thread from creation to destruction,
// the receive buffer and the notification record.
//
// Threads: the reader thread runs the port reader of each open; callers open and destroy
// (serialised by the caller), close (also while another thread opens: the close ends that open)
// and read, write and (un)register callbacks from any thread. Locks: the open lock (held by an
// open except during its waits, and by a close throughout; taken first), the state lock (reader
// thread commands), the port lock (writes and the port close; the reader takes it only to
// close), the buffer's lock, and per notification record its own lock, held around every
// callback. A stop is a state flag plus an eventfd that every port wait polls, so a stop ends any
// read or write wait at once.

#include "BulkDevice.h"
#include "HidDevice.h"
#include "ReceiveBuffer.h"
#include "StopSignal.h"
#include "TtyLine.h"
#include "ZDDataStream.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DataStream
{
public:
    DataStream();
    ~DataStream();
    DataStream(const DataStream &) = delete;
    DataStream &operator=(const DataStream &) = delete;

    bool readerStarted() const { return m_readerStarted; }
    bool isOpen() const { return m_fd.load() >= 0; }

    // ---- opens and close (DataStreamCom.cpp, DataStream.cpp)
    bool openCom(unsigned comNumber, int64_t baud, int dataBits, int stopBits, int parity, int flow, int *err);
    bool openDevice(const strucPortInfo &record, int reserved, int *err);
    void close();   // zdds_close: the registration goes, then the stop

    // ---- line settings (DataStreamCom.cpp)
    bool setupCom(int64_t baud, int dataBits, int stopBits, int parity, int flow);
    bool changeSerialSettings(const strucSerialSetting &setting);
    // The whole line image, used by the firmware download; equal images make no system call.
    bool setDcb(const zdcom::TtyImage &image);
    zdcom::TtyImage dcb() const;

    // ---- reads and writes (DataStreamIO.cpp)
    uint32_t readBuffered(uint8_t *buffer, uint32_t length, int timeoutMs, int idleGapMs, const uint8_t *terminator,
                          uint32_t terminatorLength);
    uint32_t clean(int timeoutMs, int idleGapMs);
    bool write(const uint8_t *data, uint32_t size);   // write_impl

    // ---- callbacks (DataStream.cpp)
    int registerNotify(ZddsStatusCallback status, ZddsDataCallback data, void *context, int *err);
    int unregisterNotify(bool clearStatus, bool clearData, int *err);
    int notifyStatus(int *hasStatus, int *hasData, int *err);

    int defaultIdleGap() const { return m_defaultIdleGap.load(); }
    PortKind portKind() const { return PortKind(m_portKind.load()); }
    unsigned comNumber() const { return m_comNumber.load(); }
    std::u16string portPath() const;
    // The record the open port was opened with (a TcpClient port is reopened from it).
    strucPortInfo portRecord() const;

    // The one-byte network probe of zdds_debug 2 and 3 (DataStreamTcp.cpp).
    static int probe(const char *host, const char *service);

private:
    struct NotifyRecord;
    struct TcpPort;
    struct TcpPortDeleter
    {
        void operator()(TcpPort *port) const;
    };
    struct ModbusPort;
    struct ModbusPortDeleter
    {
        void operator()(ModbusPort *port) const;
    };

    // Reader thread and port readers.
    void readerLoop();
    void runPortReader();
    bool waitForInput(int fd, int timeoutMs, short *revents);
    bool startPortReader();
    void stopReader();              // ends the port reader; the TCP socket stays
    void stop();                    // stopReader, then the TCP socket and record go
    void portClose();               // caller holds the port lock, or no reader runs
    bool callStatus(int status, const char *who);
    void callData(const uint8_t *data, uint32_t count, const char *who);
    bool lockRecord(NotifyRecord &record, const char *who);
    std::shared_ptr<NotifyRecord> notifyRecord() const;
    bool createNotifyRecord();
    bool stopRequested() const;
    void registerPath(const std::u16string &path);
    void unregisterPath();

    // Open helpers. An open holds the open lock (`opening`) from its start and lets it go only
    // for its waits, which a close ends through m_closeSignal.
    std::unique_lock<std::mutex> beginOpen();
    template <typename Wait> bool waitUnlessClosed(std::unique_lock<std::mutex> &opening, Wait wait)
    {
        opening.unlock();
        wait();
        opening.lock();
        return !m_closeSignal.raised();
    }
    bool closedDuringOpen(int *err, int code);
    bool commonOpenChecks(int *err);
    void openFailureTail(int *err, int code);
    bool finishOpen();

    // TCP client (DataStreamTcp.cpp).
    bool openTcp(const strucPortInfo &record, std::unique_lock<std::mutex> &opening, int *err);
    bool openFilePort(const strucPortInfo &record, int *err);
    // A connected TCP socket's own descriptor (blocking, close-on-exec) for a port that Asio does
    // not drive, within the connect limit; a raised `stop` ends the connect. -1 on failure, with
    // the reason in *why.
    static int connectDescriptor(const std::string &host, uint16_t port, const zds::StopSignal *stop,
                                 std::string *why);
    void runTcpReader();
    void receiveNext(TcpPort *tcp);
    void closeTcp();

    // USB bulk and HID ports (DataStreamUsb.cpp).
    bool openUsbPort(const strucPortInfo &record, const std::u16string &path, std::unique_lock<std::mutex> &opening,
                     int *err);
    void runUsbReader();
    bool writeUsb(const uint8_t *data, uint32_t size);
    void closeUsbPort();
    void deliver(const uint8_t *data, uint32_t count, const char *who);   // buffer, then callback

    // Modbus master (DataStreamModbus.cpp).
    bool openModbus(const strucPortInfo &record, const std::u16string &path, std::unique_lock<std::mutex> &opening,
                    int *err);
    void runModbusReader();
    bool writeModbus(const uint8_t *data, uint32_t count);
    void closeModbus();

    // Writes.
    bool rawWrite(const uint8_t *data, uint32_t size);
    bool writeFile(const uint8_t *data, uint32_t count, int timeoutMs);

    // Reader thread commands (the design's events), under m_stateLock.
    mutable std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    bool m_quit = false;
    bool m_start = false;
    bool m_stop = false;
    bool m_running = false;
    bool m_idle = false;
    uint64_t m_runs = 0;
    int m_stopFd = -1;      // eventfd, readable while a stop or quit is asked
    int m_wakeFd = -1;      // eventfd: a status callback was registered
    std::thread m_reader;
    bool m_readerStarted = false;

    mutable std::recursive_mutex m_portLock;
    std::atomic<int> m_fd{-1};
    std::atomic<uint8_t> m_portKind{PortNone};
    std::atomic<unsigned> m_comNumber{0};
    std::atomic<int> m_defaultIdleGap{20};
    std::atomic<bool> m_useCommEvents{false};
    int m_reserved = 0;
    strucPortInfo m_portRecord{};
    zdcom::TtyImage m_dcb{};
    mutable std::mutex m_pathLock;
    std::u16string m_portPath;
    // Set by the registration of the port path, cleared by its first removal: a handle removes
    // its own entry once, whoever closes first.
    std::atomic<bool> m_registered{false};

    zds::ReceiveBuffer m_buffer;

    // An open and a close from two threads: each open clears the signal as it begins, a close
    // raises it (both under the open lock). The open's waits watch it, and the open registers its
    // path and installs its port only under the open lock while it is clear.
    std::mutex m_openLock;
    zds::StopSignal m_closeSignal;

    std::unique_ptr<TcpPort, TcpPortDeleter> m_tcp;     // while a TCP client port exists
    std::string m_tcpHost;
    uint16_t m_tcpPort = 0;

    // A USB port's device (one of the two, guarded by m_portLock; the reader uses it unlocked,
    // and only the reader or a stopped handle frees it).
    std::unique_ptr<zdhid::HidDevice> m_hid;
    std::unique_ptr<zdusb::BulkDevice> m_bulk;
    bool m_featureSent = false;                          // HidPosMi: disable at the close

    std::unique_ptr<ModbusPort, ModbusPortDeleter> m_modbus;   // while a Modbus port exists

    mutable std::mutex m_notifyGuard;   // guards the pointer; the record has its own lock
    std::shared_ptr<NotifyRecord> m_notify;
};
