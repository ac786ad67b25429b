/*
 * Drives COM, USB and TCP-client ports through the port library, which the constructor loads by
 * absolute path. The constructor keeps a handle and the entry points the reads and writes use;
 * every other function is resolved at each call. The idle read sleeps on a condition variable,
 * woken by the library's callbacks through noteArrival, by wakeReader, or by a 5 ms look when the
 * library gives no callbacks. The opens, markOpened and reportIfLost track open and lost states
 * and emit connectChanged once for each change. The reopen flags let cancelReopen end a reopen
 * that runs on another thread.
 */
#include "ZDSerialPortAdaptor.h"
#include "ZDKitLogging.h"

#include "portlib/ZDDataStreamLibrary.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include "firmware/ZDFirmwareImage.h"

#include <chrono>
#include <cstring>

// A port-library function resolved by its name, typed by its prototype in ZDDataStream.h: the
// adaptor never restates a signature, so a changed prototype breaks the build, not the stack.
#define ZD_PORTLIB_FN(resolver, name) reinterpret_cast<decltype(&::name)>(resolver(#name))

namespace zdkit {

namespace {
// The connector makes its port-library transport through this factory (it may not include
// this folder).
const bool g_factorySet = (IPortLibraryTransport::setFactory(
                               [](QObject *parent) -> IPortLibraryTransport * { return new ZDSerialPortAdaptor(parent); }),
                           true);

// A zero-terminated UTF-16 copy of a path.
std::u16string widePath(const QString &file)
{
    // The string is built from the QString's length and keeps its own terminator, so c_str() is
    // zero-terminated. It stays valid while the caller's local copy lives, which covers the
    // library call.
    return std::u16string(reinterpret_cast<const char16_t *>(file.utf16()), size_t(file.size()));
}

// Reads `width` bytes at `offset` through zdfw::kernelInfoText and decodes them as Latin-1, one
// character per byte.
QString latin1Field(const zdfw::strucKernelInfo &record, size_t offset, size_t width)
{
    return QString::fromLatin1(QByteArray::fromStdString(zdfw::kernelInfoText(record, offset, width)));
}
}

// Without the library file, or when it fails to load, m_library stays empty. Every resolve then
// yields null, and each operation below returns false or 0.
ZDSerialPortAdaptor::ZDSerialPortAdaptor(QObject *parent) : IPortLibraryTransport(parent)
{
    adaptorType = Adaptor_PortLibrary;
    frameSize = 512;
    const QString path = ZDDataStreamLibrary::filePath();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        m_library = std::make_unique<QLibrary>(path);
        if (!m_library->load())
            m_library.reset();
    }
    if (m_library) {
        // m_handle is set only when zdds_create resolves. Everything that checks the handle,
        // libraryLoaded included, depends on it.
        if (const auto create = ZD_PORTLIB_FN(resolve, zdds_create))
            m_handle = create();
        m_readEx = ZD_PORTLIB_FN(resolve, zdds_read_ex);
        m_readUntil = ZD_PORTLIB_FN(resolve, zdds_read_until);
        m_write = ZD_PORTLIB_FN(resolve, zdds_write);
        m_update = ZD_PORTLIB_FN(resolve, zdds_update_firmware_file);
        m_update1 = ZD_PORTLIB_FN(resolve, zdds_update_firmware_file_1);
    } else {
        qCDebug(lcPortLib) << "*** ZDSerialPortAdaptor Load libZDDataStream.so fail!!!" << path;
    }
    // 1 << 20 = 1048576 bytes, allocated once and reused by every read. Each read appends at most
    // this many bytes.
    m_readBuffer = QByteArray(kReadBufferBytes, '\0');
}

ZDSerialPortAdaptor::~ZDSerialPortAdaptor()
{
    if (m_handle) {
        // Members are destroyed after the destructor body, so m_library is still loaded when
        // zdds_destory is resolved and called here.
        if (const auto destroy = ZD_PORTLIB_FN(resolve, zdds_destory))
            destroy(m_handle);
    }
}

// The member resolve uses this instance's loaded library. The static helpers use
// ZDDataStreamLibrary::resolve, which works without an instance.
QFunctionPointer ZDSerialPortAdaptor::resolve(const char *symbol) const
{
    return m_library ? m_library->resolve(symbol) : nullptr;
}

bool ZDSerialPortAdaptor::write(const QByteArray &data)
{
    // Success is a nonzero return from zdds_write; a missing handle or entry point is a failure.
    return m_handle && m_write && m_write(m_handle, data.constData(), data.size()) != 0;
}

uint ZDSerialPortAdaptor::read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time)
{
    int error = 0;
    if (!m_handle || !m_readEx || !pszBuffer || nBuffer <= 0)
        return 0;
    // Counts of 0 or less, error results included, come back as 0. The library's error value stays
    // local and is dropped.
    const int n = m_readEx(m_handle, reinterpret_cast<char *>(pszBuffer), nBuffer, int(reponse_time), -2, &error);
    return n > 0 ? uint(n) : 0u;
}

int ZDSerialPortAdaptor::read_ex(QByteArray &data, uint reponse_time, uint interval, uint *error)
{
    if (!m_handle || !m_readEx)
        return 0;
    // The caller's uint error is handed to the library as an int pointer and written through it.
    const int n = m_readEx(m_handle, m_readBuffer.data(), m_readBuffer.size(), int(reponse_time), int(interval),
                           reinterpret_cast<int *>(error));
    if (n > 0)
        data.append(m_readBuffer.constData(), qMin(n, m_readBuffer.size()));
    // Negative results clamp to 0, so a timeout and a failure look alike in the return value; only
    // `error` tells them apart.
    return qMax(n, 0);
}

// Loops until it gets bytes, the budget runs out, or an interrupt is queued. Example with
// reponse_time 1000: with callbacks, each pass waits the whole remaining budget and wakes early on
// an arrival. Without callbacks, each pass looks, then sleeps at most 5 ms, giving about 200 looks
// before it returns 0.
int ZDSerialPortAdaptor::read_idle(QByteArray &data, uint reponse_time, uint gather_time, uint interval,
                                   uint *error, const FrameCheck &complete)
{
    Q_UNUSED(complete);
    Q_UNUSED(gather_time); // a burst ends by the port's idle gap instead
    if (!m_handle || !m_readEx)
        return 0;
    // Checked before the first look, so a loss is reported even when the read returns at once.
    reportIfLost();
    // The port library's wait cannot be woken from outside, so the idle read sleeps on a wait of
    // its own, ended by a request queued meanwhile (interruptRead) and by the library's call for
    // every received chunk and at its reader's end. A library that makes no such calls has its
    // buffer looked at every few milliseconds instead.
    constexpr qint64 kLookEveryMs = 5;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (takeReadInterrupt())
            return 0;
        quint64 seen = 0;
        {
            std::lock_guard<std::mutex> lock(m_wakeLock);
            seen = m_arrivals; // taken before the look, so a chunk that comes after it wakes us
        }
        // A zero wait takes only what the library has already buffered; the waiting is done on
        // m_wake below.
        const int n = m_readEx(m_handle, m_readBuffer.data(), m_readBuffer.size(), 0, int(interval),
                               reinterpret_cast<int *>(error));
        if (n > 0) {
            // Bytes are there: take the rest of this burst by the port's idle gap.
            data.append(m_readBuffer.constData(), qMin(n, m_readBuffer.size()));
            // A second read waits up to 5 ms for the rest of the same burst. The return value
            // counts both pieces.
            const int more = m_readEx(m_handle, m_readBuffer.data(), m_readBuffer.size(), int(kLookEveryMs),
                                      int(interval), reinterpret_cast<int *>(error));
            if (more > 0)
                data.append(m_readBuffer.constData(), qMin(more, m_readBuffer.size()));
            return n + qMax(more, 0);
        }
        const qint64 left = qint64(reponse_time) - clock.elapsed();
        if (left <= 0)
            return 0;
        // This branch runs only when the library gives no callbacks and the port is closed, so
        // nothing can arrive. It sleeps out the budget unless an interrupt is requested first.
        if (!m_arrivalsWatched.load() && !is_open()) {
            // Closed (lost, or never opened): nothing can arrive; sleep out the budget.
            std::unique_lock<std::mutex> lock(m_wakeLock);
            m_wake.wait_for(lock, std::chrono::milliseconds(left), [this] { return readInterruptPending(); });
            reportIfLost();
            return 0;
        }
        const bool watched = m_arrivalsWatched.load();
        std::unique_lock<std::mutex> lock(m_wakeLock);
        m_wake.wait_for(lock, std::chrono::milliseconds(watched ? left : qMin(left, kLookEveryMs)),
                        [&] { return readInterruptPending() || m_arrivals != seen; });
        // With callbacks, an unchanged counter and no interrupt mean the whole budget passed. A
        // changed counter loops back to read, and an interrupt loops back to takeReadInterrupt.
        if (watched && m_arrivals == seen && !readInterruptPending())
            return 0; // the whole budget passed without a chunk
        // The lock is released before reportIfLost, which calls the library and may emit a signal.
        // The library's reader thread needs this lock in noteArrival.
        lock.unlock();
        reportIfLost();
    }
}

// The counter, not the notification, is what read_idle compares. An arrival while no one waits is
// therefore still seen on the next pass.
void ZDSerialPortAdaptor::noteArrival()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        ++m_arrivals;
    }
    m_wake.notify_all();
}

void ZDSerialPortAdaptor::onPortData(const uint8_t *data, int length, void *context)
{
    // The bytes stay in the library's buffer for the next m_readEx; the callback only counts the
    // arrival.
    Q_UNUSED(data);
    Q_UNUSED(length);
    // The library's reader thread, holding the port's callback lock: only a short lock of ours.
    static_cast<ZDSerialPortAdaptor *>(context)->noteArrival();
}

void ZDSerialPortAdaptor::onPortStatus(int status, void *context)
{
    // Other status values are ignored.
    if (status == 1) // the reader leaves: the port is lost or closing
        static_cast<ZDSerialPortAdaptor *>(context)->noteArrival();
}

// Only a return of exactly 1 counts as registered. Otherwise read_idle falls back to 5 ms looks.
// `this` is the context the callbacks cast back.
void ZDSerialPortAdaptor::watchArrivals()
{
    const auto registerNotify = ZD_PORTLIB_FN(resolve, zdds_register_notify);
    int error = 0;
    m_arrivalsWatched.store(m_handle && registerNotify
                            && registerNotify(m_handle, &onPortStatus, &onPortData, this, &error) == 1);
}

// The notify is sent under m_wakeLock, so it cannot slip in between a waiter's predicate check and
// its sleep.
void ZDSerialPortAdaptor::wakeReader()
{
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_wake.notify_all();
}

int ZDSerialPortAdaptor::read_until(QByteArray &data, uint reponse_time, uint interval, const char *pat, int patLen,
                                    uint *error)
{
    if (!m_handle || !m_readUntil)
        return 0;
    // The pattern and its length are passed through unchanged; the library decides where the read
    // stops.
    const int n = m_readUntil(m_handle, m_readBuffer.data(), m_readBuffer.size(), int(reponse_time), int(interval),
                              pat, patLen, reinterpret_cast<int *>(error));
    if (n > 0)
        data.append(m_readBuffer.constData(), qMin(n, m_readBuffer.size()));
    return qMax(n, 0);
}

void ZDSerialPortAdaptor::reportIfLost()
{
    // exchange(false) lets only one caller emit when several see the close. m_reportedLost then
    // makes the next good open emit connectChanged(true).
    if (m_seenOpen.load() && !is_open() && m_seenOpen.exchange(false)) {
        m_reportedLost = true;
        emit connectChanged(false);
    }
}

void ZDSerialPortAdaptor::markOpened(bool opened)
{
    // Cleared first so a failed open leaves the idle read without callbacks. For example, a pulled
    // device emits false in reportIfLost; a later successful reopen re-registers the callbacks and
    // emits true exactly once.
    m_arrivalsWatched.store(false);
    if (!opened)
        return;
    watchArrivals();
    m_seenOpen = true;
    if (m_reportedLost.exchange(false))
        emit connectChanged(true);
}

bool ZDSerialPortAdaptor::closeIfOpen()
{
    // Cleared before the close so that reportIfLost does not mistake this close for a loss.
    m_seenOpen = false;  // a close of our own is no loss
    const auto isOpen = ZD_PORTLIB_FN(resolve, zdds_is_open);
    const auto closeFn = ZD_PORTLIB_FN(resolve, zdds_close);
    // Returns false, without closing anything, when no port is open or an entry point is missing.
    if (!m_handle || !isOpen || !closeFn || !isOpen(m_handle))
        return false;
    closeFn(m_handle);
    return true;
}

bool ZDSerialPortAdaptor::close()
{
    // Always true, whether or not a port was open.
    closeIfOpen();
    m_arrivalsWatched.store(false);
    return true;
}

bool ZDSerialPortAdaptor::is_open()
{
    const auto isOpen = ZD_PORTLIB_FN(resolve, zdds_is_open);
    // Resolved at every call; false without a handle or the function.
    return m_handle && isOpen && isOpen(m_handle) != 0;
}

void ZDSerialPortAdaptor::allowReopen()
{
    std::lock_guard<std::mutex> lock(m_reopenLock);
    m_reopenRefused = false;
}

bool ZDSerialPortAdaptor::openCom(const strucSerialSetting *settings, int *err)
{
    // A new open clears any earlier cancelReopen, so reopen works again.
    allowReopen();
    const auto open = ZD_PORTLIB_FN(resolve, zdds_open_com);
    const bool ok = m_handle && open && settings && open(m_handle, settings, err) != 0;
    // The settings and port kind are saved even when the open fails, so a later reopen retries the
    // same settings.
    if (settings)
        m_savedSettings = *settings;
    m_portKind = PortKind::Com;
    markOpened(ok);
    return ok;
}

bool ZDSerialPortAdaptor::openUsb(const strucPortInfo *port, int mode, int *err)
{
    allowReopen();
    const auto open = ZD_PORTLIB_FN(resolve, zdds_open_usb);
    const bool ok = m_handle && open && port && open(m_handle, port, mode, err) != 0;
    // The record is copied whole. Reopen passes this copy, with mode 3 rather than the `mode`
    // given here.
    if (port)
        m_savedPort = *port;
    m_portKind = PortKind::Usb;
    markOpened(ok);
    return ok;
}

// Refused after cancelReopen until the next openCom or openUsb. m_reopening is set under the lock
// before the close, so a concurrent cancelReopen sees it and keeps closing. With PortKind::None
// nothing is opened and the call returns false.
bool ZDSerialPortAdaptor::reopen()
{
    if (!m_handle)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_reopenLock);
        if (m_reopenRefused)
            return false;
        m_reopening = true;
    }
    closeIfOpen();
    int error = 0;
    bool ok = false;
    if (m_portKind == PortKind::Usb) {
        if (const auto open = ZD_PORTLIB_FN(resolve, zdds_open_usb))
            ok = open(m_handle, &m_savedPort, 3, &error) != 0;
    } else if (m_portKind == PortKind::Com) {
        if (const auto open = ZD_PORTLIB_FN(resolve, zdds_open_com))
            ok = open(m_handle, &m_savedSettings, &error) != 0;
    }
    // A failed open leaves the port closed; a second close is made only when something is open,
    // so nothing but this handle's own port is ever closed here.
    if (!ok)
        closeIfOpen();
    markOpened(ok);
    {
        std::lock_guard<std::mutex> lock(m_reopenLock);
        // The flag is cleared under the lock before the notify, so cancelReopen's wait sees it and
        // stops.
        m_reopening = false;
    }
    m_reopenEnded.notify_all();
    return ok;
}

// Setting m_reopenRefused makes any reopen that has not started yet return false. The lock is
// dropped around each close so reopen can take it to finish, and the loop repeats every 20 ms
// until m_reopening is false.
void ZDSerialPortAdaptor::cancelReopen()
{
    const auto closeFn = ZD_PORTLIB_FN(resolve, zdds_close);
    std::unique_lock<std::mutex> lock(m_reopenLock);
    m_reopenRefused = true;
    // The port library's close ends its open in progress. One made just before that open began
    // would be missed, so the close is made again until the reopen has returned.
    while (m_reopening && m_handle && closeFn) {
        lock.unlock();
        closeFn(m_handle);
        lock.lock();
        m_reopenEnded.wait_for(lock, std::chrono::milliseconds(20), [this] { return !m_reopening; });
    }
}

// Variant 1 uses the _1 entry point with an extra argument of 1; every other variant uses the
// plain one. On failure 200 is added to the library's code: code 3 gives 203, and a missing handle
// gives 200.
bool ZDSerialPortAdaptor::update_firmware(const QString &file, void *progress, int variant, uint *error)
{
    const std::u16string path = widePath(file);
    auto *record = static_cast<strucUpdateProgress *>(progress);
    constexpr int kBlockMask = 30;
    int code = 0;
    bool ok = false;
    if (m_handle) {
        if (variant == 1 && m_update1)
            ok = m_update1(m_handle, path.c_str(), 1, kBlockMask, record, 0, &code) != 0;
        else if (variant != 1 && m_update)
            ok = m_update(m_handle, path.c_str(), kBlockMask, record, 0, &code) != 0;
    }
    if (error) {
        *error = uint(code);
        if (!ok)
            *error += 200;
    }
    if (!ok)
        qCDebug(lcPortLib) << "ZDSerialPortAdaptor::update_firmware fail!" << file << variant << code;
    return ok;
}

int ZDSerialPortAdaptor::clean(int x)
{
    const auto cleanFn = ZD_PORTLIB_FN(resolve, zdds_clean);
    // 0 when the handle or zdds_clean is missing.
    return m_handle && cleanFn ? cleanFn(m_handle, x) : 0;
}

// The record is heap-allocated and zeroed before the library fills it. The word at offset 8 picks
// the layout. A Pak record returns early with product equal to hardware. An unknown kind returns
// false without touching any output.
bool ZDSerialPortAdaptor::readKernelTexts(const QString &file, QString &product, QString &hardware, QString &version,
                                          int *err)
{
    const auto fn = ZD_PORTLIB_FN(ZDDataStreamLibrary::resolve, zdds_get_kernel_info);
    if (!fn)
        return false;
    auto record = std::make_unique<zdfw::strucKernelInfo>();
    std::memset(record.get(), 0, sizeof(zdfw::strucKernelInfo));
    const std::u16string path = widePath(file);
    if (!fn(path.c_str(), record.get(), err))
        return false;
    // Offsets of the kernel-information record, as the firmware header readers fill it.
    const uint32_t kind = zdfw::kernelInfoWord(*record, 8);
    const QString hardwareName = latin1Field(*record, 12, 32);
    switch (kind) {
    case zdfw::KindPak:
        hardware = hardwareName;
        product = hardware;
        version = latin1Field(*record, 44, 32);
        return true;
    case zdfw::KindBin:
        product = latin1Field(*record, 108, 100);
        version = latin1Field(*record, 44, 24);
        break;
    case zdfw::KindNfp:
        product = hardwareName;
        version = latin1Field(*record, 44, 32);
        break;
    case zdfw::KindEfpNew:
        product = latin1Field(*record, 108, 100);
        version = latin1Field(*record, 44, 32);
        break;
    case zdfw::KindEfpExpand:
        product = latin1Field(*record, 100, 20);
        version = latin1Field(*record, 44, 32);
        break;
    default:
        return false;
    }
    hardware = hardwareName;
    // Kinds whose product field came back empty fall back to the hardware name.
    if (product.isEmpty() && !hardware.isEmpty())
        product = hardware;
    return true;
}

bool ZDSerialPortAdaptor::readKernelInfo(const QString &file, zdfw::strucKernelInfo *record)
{
    const auto fn = ZD_PORTLIB_FN(ZDDataStreamLibrary::resolve, zdds_get_kernel_info);
    int error = 0;
    const std::u16string path = widePath(file);
    // The caller owns `record`; false when the function is missing, the record is null, or the
    // library returns 0.
    return fn && record && fn(path.c_str(), record, &error) != 0;
}

int ZDSerialPortAdaptor::detectSerialSettings(strucSerialSetting *ports, int count, int x)
{
    const auto fn = ZD_PORTLIB_FN(ZDDataStreamLibrary::resolve, zdds_detect_serial_settings);
    // Returns 0 for a missing function, a null array or a count of 0 or less; the count is made
    // unsigned only after that check.
    return fn && ports && count > 0 ? fn(ports, unsigned(count), x) : 0;
}

int ZDSerialPortAdaptor::enumSerialPorts(strucSerialSetting *ports, int max)
{
    const auto fn = ZD_PORTLIB_FN(ZDDataStreamLibrary::resolve, zdds_enum_serial_ports);
    return fn && ports && max > 0 ? fn(ports, unsigned(max)) : 0;
}

int ZDSerialPortAdaptor::enumUsbDevices(strucPortInfo *records, int max, unsigned kinds1, unsigned kinds2,
                                        unsigned kinds3, const strucUsbIdRow *extraRows, unsigned extraCount,
                                        unsigned kindsRest)
{
    const auto fn = ZD_PORTLIB_FN(ZDDataStreamLibrary::resolve, zdds_enum_usb_device_ex);
    // Returns 0 for a missing function, a null array or a max of 0 or less; the extra rows and
    // kind masks are passed through unchanged.
    return fn && records && max > 0 ? fn(records, max, kinds1, kinds2, kinds3, extraRows, extraCount, kindsRest) : 0;
}

} // namespace zdkit
