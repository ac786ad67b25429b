#pragma once
// Runs the port library as the device kit does: a copy of libZDDataStream.so (from beside the
// test program) in a temporary folder of its own, next to the test's own "ZDDataStream.ini",
// loaded with dlopen by absolute path. Settings and log stay in that folder; ZD_COM_DIR points
// at a COM folder of the fixture's own before the library is loaded. One per test program.

#include "ZDDataStream.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace zdtest {

#define ZDTEST_PORTLIB_FUNCTIONS(X)                                                                \
    X(zdds_create) X(zdds_destory) X(zdds_open_com) X(zdds_open_usb) X(zdds_close) X(zdds_is_open)  \
    X(zdds_change_serial_settings) X(zdds_clean) X(zdds_read) X(zdds_read_ex) X(zdds_read_until)    \
    X(zdds_write) X(zdds_register_notify) X(zdds_unregister_notify) X(zdds_notify_status)          \
    X(zdds_get_version) X(zdds_get_lib_version) X(ZDSetLogLevel) X(ZDSetLogFileLevel)

class PortLibrary
{
public:
    // The library of this test program (loaded on first use).
    static PortLibrary &instance();

    bool isLoaded() const { return m_handle != nullptr; }
    QString error() const { return m_error; }
    QString folder() const { return m_dir.path(); }
    QString libraryPath() const;
    QString comFolder() const;
    QString logPath() const;
    QByteArray log() const;
    void clearLog() const;
    void writeIni(const QByteArray &text) const;
    void *symbol(const char *name) const;

#define ZDTEST_PORTLIB_MEMBER(name) decltype(&::name) name = nullptr;
    ZDTEST_PORTLIB_FUNCTIONS(ZDTEST_PORTLIB_MEMBER)
#undef ZDTEST_PORTLIB_MEMBER

private:
    PortLibrary();
    QTemporaryDir m_dir;
    void *m_handle = nullptr;
    QString m_error;
};

// An open handle that is destroyed with the scope.
class PortHandle
{
public:
    PortHandle() : m_handle(PortLibrary::instance().zdds_create()) {}
    ~PortHandle() { PortLibrary::instance().zdds_destory(m_handle); }
    PortHandle(const PortHandle &) = delete;
    PortHandle &operator=(const PortHandle &) = delete;
    DataStream *get() const { return m_handle; }
    operator DataStream *() const { return m_handle; }

private:
    DataStream *m_handle;
};

// Records what a port's callbacks deliver: register &NotifyCalls::onStatus and
// &NotifyCalls::onData with the object as context. Declare it before the handle, whose close
// still reports to it.
struct NotifyCalls
{
    std::mutex lock;
    QList<int> statuses;
    QByteArray data;
    std::thread::id dataThread;     // the thread of the last data callback

    static void onStatus(int status, void *context)
    {
        auto *c = static_cast<NotifyCalls *>(context);
        std::lock_guard<std::mutex> guard(c->lock);
        c->statuses.append(status);
    }
    static void onData(const uint8_t *bytes, int length, void *context)
    {
        auto *c = static_cast<NotifyCalls *>(context);
        std::lock_guard<std::mutex> guard(c->lock);
        c->data.append(reinterpret_cast<const char *>(bytes), length);
        c->dataThread = std::this_thread::get_id();
    }
    bool stopped()
    {
        std::lock_guard<std::mutex> guard(lock);
        return statuses.contains(1);
    }
};

// Waits until the library has buffered `count` bytes (seen through the data callback).
struct ByteCounter
{
    std::atomic<qint64> bytes{0};
    static void onData(const uint8_t *, int length, void *context)
    {
        static_cast<ByteCounter *>(context)->bytes += length;
    }
    bool waitFor(qint64 count, int ms) const
    {
        QElapsedTimer timer;
        timer.start();
        while (bytes.load() < count && timer.elapsed() < ms)
            QThread::msleep(2);
        return bytes.load() >= count;
    }
};

// Waits (up to the hang bound) until thread `tid` of this process sleeps, as a thread does once
// it waits inside a read; false when it did not. A test sends a read's first bytes only then, so
// that they come to the read as new data and not as bytes buffered before it began, which it
// would take at once and then wait its whole time-out for more.
bool waitUntilThreadSleeps(pid_t tid);

// A serial record for COM n.
strucSerialSetting serialSetting(int comNumber, uint32_t baud = 9600, int dataBits = 8, int stopBits = 0,
                                 int parity = 0, int flow = 0);

} // namespace zdtest
