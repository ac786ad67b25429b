#pragma once
// The port library's whole interface: the records that cross it, the error codes, every exported
// function (undecorated, extern "C") and the exported synchronisation classes.
//
// Threads: every export may be called from any thread. Open, close, destroy and settings changes
// of one handle are serialised by the caller; reads, writes and the notification exports may run
// concurrently with them. Callbacks run on the handle's reader thread.
//
// Wide text is UTF-16 (char16_t) everywhere, so that every record keeps its size; only
// logout_line_u takes wchar_t, for printf-style wide formatting.

#include "ZDPackedText.h"
#include "firmware/ZDFirmwareImage.h"

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(ZDDATASTREAM_LIBRARY) || defined(ZDDATASTREAMOBJECTS_LIBRARY)
#define ZDDATASTREAM_EXPORT __attribute__((visibility("default")))
#else
#define ZDDATASTREAM_EXPORT
#endif

// ---------------------------------------------------------------------------------------------
// Records (little-endian, caller-owned; the library copies what it keeps). Packed: their
// char16_t fields are read and written only through ZDPackedText.h or memcpy.

#pragma pack(push, 1)
struct strucSerialSetting
{
    uint16_t comNumber;     // 1..65535
    uint8_t portType;       // written by the serial port listing: 0 other, 6 null modem, 7 USB, 8 standard
    uint8_t detectError;    // written by the settings detection: 0, 1, 2 or 5
    uint32_t baudRate;      // 0xFFFFFFFF keeps the current rate in zdds_change_serial_settings
    uint8_t dataBits;       // 5..8
    uint8_t stopBits;       // 0 = 1, 1 = 1.5 (5 data bits only), 2 = 2
    uint8_t parity;         // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t flowControl;    // 0 none, 1 hardware (RTS/CTS), 2 XON/XOFF
};

struct strucPortInfo
{
    char16_t path[254];     // UTF-16, zero-terminated: at most 253 units before the terminator
    uint8_t portKind;       // PortKind
    uint8_t reserved;
    uint16_t tcpPort;       // TcpClient only
};
#pragma pack(pop)

static_assert(sizeof(strucSerialSetting) == 12, "record layout");
static_assert(offsetof(strucSerialSetting, baudRate) == 4, "record layout");
static_assert(offsetof(strucSerialSetting, dataBits) == 8, "record layout");
static_assert(offsetof(strucSerialSetting, flowControl) == 11, "record layout");
static_assert(sizeof(strucPortInfo) == 512, "record layout");
static_assert(offsetof(strucPortInfo, portKind) == 508, "record layout");
static_assert(offsetof(strucPortInfo, reserved) == 509, "record layout");
static_assert(offsetof(strucPortInfo, tcpPort) == 510, "record layout");

using zdfw::strucKernelInfo;
using zdfw::strucUpdateProgress;

// Options of a firmware download (optional: null means none). A record that breaks a rule below
// is refused with error 8 before anything is sent.
#pragma pack(push, 1)
struct strucUpdateOptions
{
    uint32_t size;          // must be 32
    uint32_t flags;         // bit 1: never change the baud rate; bit 2: accepted, nothing to act on here
    uint16_t waitLoaderMs;  // at most 60 000; 0 = 20 000; below 4000 counts as 4000
    uint8_t readIntervalMs; // 0 = 10; below 10 counts as 10
    uint8_t zero0;          // must be 0
    uint8_t zero1[20];      // must be 0
};
#pragma pack(pop)
static_assert(sizeof(strucUpdateOptions) == 32, "record layout");

enum PortKind : uint8_t {
    PortNone = 0,
    DataPipe = 1,       // bulk USB device
    HidPos = 2,         // HID point-of-sale device, 64-byte reports
    HidPosMi = 3,       // as HidPos, plus the enable feature report
    Com = 10,           // serial port
    TcpClient = 11,
    TcpServer = 12,
    ModbusMaster = 13,
};

// Error codes written to the int* err out-parameters of the port exports.
enum ZddsError : int {
    ZDDS_OK = 0,
    ZDDS_ERR_SYSTEM = 1,        // could not be opened for another reason
    ZDDS_ERR_NOT_FOUND = 2,     // the port does not exist
    ZDDS_ERR_CLOSED = 3,        // the port is closed (reads)
    ZDDS_ERR_ALREADY_OPEN = 4,
    ZDDS_ERR_ACCESS = 5,        // access denied or the port is in use
    ZDDS_ERR_NO_READER = 6,     // reader thread not running, or no notification record
    ZDDS_ERR_HID_FEATURE = 7,
    ZDDS_ERR_ARGUMENT = 8,
};

class DataStream;       // opaque handle

// A product row of the USB listing (12 bytes): a device counts when its vendor ID equals
// vendorId and (product ID & productMask) equals productId, or lies in productId..productIdUpper
// when productIdUpper > productId; interfaceFlag 1: the path must name interfaceNumber, 0: it
// must name no interface. portKind (0..31) is the kind its record gets.
#pragma pack(push, 1)
struct strucUsbIdRow
{
    uint16_t vendorId;
    uint16_t productMask;
    uint16_t productId;
    uint8_t portKind;
    uint8_t reserved;
    uint16_t productIdUpper;
    uint8_t interfaceNumber;
    uint8_t interfaceFlag;
};
#pragma pack(pop)
static_assert(sizeof(strucUsbIdRow) == 12, "record layout");
static_assert(offsetof(strucUsbIdRow, productIdUpper) == 8, "record layout");

using ZddsStatusCallback = void (*)(int status, void *context);           // 2 started, 1 stopped
using ZddsDataCallback = void (*)(const uint8_t *data, int length, void *context);

// ---------------------------------------------------------------------------------------------
// Exported functions

extern "C" {

// Handle and ports
ZDDATASTREAM_EXPORT DataStream *zdds_create();
ZDDATASTREAM_EXPORT void zdds_destory(DataStream *handle);
ZDDATASTREAM_EXPORT int zdds_open_com(DataStream *handle, const strucSerialSetting *setting, int *err);
ZDDATASTREAM_EXPORT int zdds_open_usb(DataStream *handle, const strucPortInfo *port, int reserved, int *err);
ZDDATASTREAM_EXPORT void zdds_close(DataStream *handle);
ZDDATASTREAM_EXPORT int zdds_is_open(DataStream *handle);
ZDDATASTREAM_EXPORT int zdds_change_serial_settings(DataStream *handle, const strucSerialSetting *setting);

// Reads and writes (times in ms: -1 no limit, 0 no wait; idle gap -2 the handle's default)
ZDDATASTREAM_EXPORT int zdds_clean(DataStream *handle, int timeoutMs);
ZDDATASTREAM_EXPORT int zdds_read(DataStream *handle, char *buffer, int size, int timeoutMs, int *err);
ZDDATASTREAM_EXPORT int zdds_read_ex(DataStream *handle, char *buffer, int size, int timeoutMs, int idleGapMs,
                                     int *err);
ZDDATASTREAM_EXPORT int zdds_read_until(DataStream *handle, char *buffer, int size, int timeoutMs, int idleGapMs,
                                        const char *terminator, int terminatorLength, int *err);
ZDDATASTREAM_EXPORT int zdds_write(DataStream *handle, const char *data, int size);

// Callbacks
ZDDATASTREAM_EXPORT int zdds_register_notify(DataStream *handle, ZddsStatusCallback status, ZddsDataCallback data,
                                             void *context, int *err);
ZDDATASTREAM_EXPORT int zdds_unregister_notify(DataStream *handle, bool clearStatus, bool clearData, int *err);
ZDDATASTREAM_EXPORT int zdds_notify_status(DataStream *handle, int *hasStatus, int *hasData, int *err);

// Shared tables, query cache, versions, debugging
ZDDATASTREAM_EXPORT int zdds_writeIPCInfo(DataStream *handle, const char16_t *name, const char *serial);
ZDDATASTREAM_EXPORT void zdds_write_script(const char *command, const char *script);
ZDDATASTREAM_EXPORT int zdds_clear_script(const char *command);
ZDDATASTREAM_EXPORT int zdds_debug(int mode, const char *first, const char *second);
ZDDATASTREAM_EXPORT int zdds_gtest();
ZDDATASTREAM_EXPORT uint64_t zdds_get_version(const char16_t *modulePath);
ZDDATASTREAM_EXPORT uint64_t zdds_get_lib_version();
ZDDATASTREAM_EXPORT void *zdds_RegisterUpdateFirmwareReboot(void *window);
ZDDATASTREAM_EXPORT void zdds_UnRegisterUpdateFirmwareReboot();

// Serial and USB listing, settings detection
ZDDATASTREAM_EXPORT int zdds_detect_serial_settings(strucSerialSetting *ports, unsigned count, int responseTimeMs);
ZDDATASTREAM_EXPORT int zdds_enum_serial_ports(strucSerialSetting *out, unsigned max);
ZDDATASTREAM_EXPORT int zdds_enum_usb_device(strucPortInfo *out, int max);
ZDDATASTREAM_EXPORT int zdds_enum_usb_device_ex(strucPortInfo *out, int max, unsigned kinds1, unsigned kinds2,
                                                unsigned kinds3, const strucUsbIdRow *extraRows, unsigned extraCount,
                                                unsigned kindsRest);
ZDDATASTREAM_EXPORT int zdds_get_port_info_from_reg(strucPortInfo *out, int comNumber, char *onVirtualBus);
ZDDATASTREAM_EXPORT int zdds_get_usbser_path(int comNumber, char16_t *path);
ZDDATASTREAM_EXPORT int zdds_get_info(const char16_t *text, int *vid, int *pid, int *interfaceNumber,
                                      char *hasInterface);

// Firmware
ZDDATASTREAM_EXPORT int zdds_get_kernel_info(const char16_t *path, strucKernelInfo *record, int *err);
ZDDATASTREAM_EXPORT int zdds_get_kernel_data_info(const uint8_t *image, int size, int selector,
                                                  strucKernelInfo *record, int *err);
ZDDATASTREAM_EXPORT int zdds_update_firmware_file(DataStream *handle, const char16_t *path, int mask,
                                                  strucUpdateProgress *progress, const strucUpdateOptions *options, int *err);
ZDDATASTREAM_EXPORT int zdds_update_firmware_file_1(DataStream *handle, const char16_t *path, int check, int mask,
                                                    strucUpdateProgress *progress, const strucUpdateOptions *options, int *err);
ZDDATASTREAM_EXPORT int zdds_update_firmware_data(DataStream *handle, const uint8_t *image, int size, int selector,
                                                  int mask, strucUpdateProgress *progress, const strucUpdateOptions *options, int *err);
ZDDATASTREAM_EXPORT int zdds_update_kernel(DataStream *handle, const uint8_t *image, int size,
                                           strucUpdateProgress *kernelProgress, int *err);
ZDDATASTREAM_EXPORT int zdds_update_kernel_file(DataStream *handle, const char16_t *path,
                                                strucUpdateProgress *kernelProgress, int *err);

// Discovery module
ZDDATASTREAM_EXPORT int zdds_RegisterUPnPNotify(void *deviceList, int flags);
ZDDATASTREAM_EXPORT void zdds_UnRegisterUPnPNotify();
ZDDATASTREAM_EXPORT int zdds_UPnPControl(int periodMs, bool sendNow, bool refreshAdapters);
ZDDATASTREAM_EXPORT int zdds_SendNetSettings(const char16_t *payload, int length);
ZDDATASTREAM_EXPORT void *zdds_GetDeviceNetLst();
ZDDATASTREAM_EXPORT int zdds_getLocalIP(char *buffer, int capacity);

// Log (levels 0..6; both thresholds 0 after loading)
ZDDATASTREAM_EXPORT void ZDSetLogLevel(int level);
ZDDATASTREAM_EXPORT void ZDSetLogFileLevel(int level);
ZDDATASTREAM_EXPORT int logout_line(int level, const char *file, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
ZDDATASTREAM_EXPORT int logout_line_u(int level, const char *file, int line, const wchar_t *format, ...);
ZDDATASTREAM_EXPORT void logout_line_err(int level, const char *file, int line, const char *text);
ZDDATASTREAM_EXPORT void logout_line_socket_err(int level, const char *file, int line, const char *text);

} // extern "C"

// ---------------------------------------------------------------------------------------------
// Shared tables of opened devices, seen by every process of this user: the opened-device list
// "Local\ShareMemory" (64 paths or network keys) and the device record table
// "Local\ShareMemoryCmd" (64 strucTaluvoCmd). Every operation takes the table's in-process lock,
// then the cross-process "_Lock"; a slot whose owner process no longer runs is released first.

#pragma pack(push, 1)
struct strucTaluvoCmd
{
    char16_t path[256];     // mask 0x1: device path or network device key
    char16_t name[128];     // mask 0x2
    char serial[128];       // mask 0x4
    uint8_t buffer0[4096];
    uint8_t buffer1[4096];
    uint16_t id0;           // mask 0x8 (both identifiers)
    uint16_t id1;
    int32_t length0;
    int32_t length1;
    uint32_t mask;          // 0: empty slot
    uint32_t closed;        // 1 after the device was closed
    uint8_t reserved[108];
};
#pragma pack(pop)
static_assert(sizeof(strucTaluvoCmd) == 9216, "record layout");
static_assert(offsetof(strucTaluvoCmd, name) == 512, "record layout");
static_assert(offsetof(strucTaluvoCmd, serial) == 768, "record layout");
static_assert(offsetof(strucTaluvoCmd, buffer0) == 896, "record layout");
static_assert(offsetof(strucTaluvoCmd, buffer1) == 4992, "record layout");
static_assert(offsetof(strucTaluvoCmd, id0) == 9088, "record layout");
static_assert(offsetof(strucTaluvoCmd, length0) == 9092, "record layout");
static_assert(offsetof(strucTaluvoCmd, mask) == 9100, "record layout");
static_assert(offsetof(strucTaluvoCmd, closed) == 9104, "record layout");
static_assert(offsetof(strucTaluvoCmd, reserved) == 9108, "record layout");

// The device record table. Every method returns 1 for success or found, else 0.
class ZDDATASTREAM_EXPORT CShareMemoryCmd
{
public:
    CShareMemoryCmd();
    ~CShareMemoryCmd();
    CShareMemoryCmd(const CShareMemoryCmd &) = delete;
    CShareMemoryCmd &operator=(const CShareMemoryCmd &) = delete;
    int writeShareMemoryCmd(strucTaluvoCmd *record);
    int appendShareMemoryCmd(strucTaluvoCmd *record);
    int deleteShareMemoryCmd(strucTaluvoCmd *record);
    int findShareMemoryCmd(strucTaluvoCmd *record);
    int getShareMemoryCmd(strucTaluvoCmd *record);
    int readBuffer(strucTaluvoCmd *record, int which);
    int writeBuffer(strucTaluvoCmd *record, int which);
    int showShareMemoryCmd(int index, strucTaluvoCmd *out);
    int cleanShareMemoryCmdAll();
    int findDevice(strucTaluvoCmd *key, strucTaluvoCmd *slot);
    int matchDevice(strucTaluvoCmd *key, strucTaluvoCmd *slot);
    int updateDevice(strucTaluvoCmd *from, strucTaluvoCmd *to);
    class Impl;

private:
    Impl *d;
};

// The opened-device list. A tracking object remembers the slots it met through cmpShareMemory;
// its destruction removes the listed USB paths ("\\?\...") it did not meet.
class ZDDATASTREAM_EXPORT CShareMemoryCtrl
{
public:
    CShareMemoryCtrl();
    explicit CShareMemoryCtrl(bool track);
    ~CShareMemoryCtrl();
    CShareMemoryCtrl(const CShareMemoryCtrl &) = delete;
    CShareMemoryCtrl &operator=(const CShareMemoryCtrl &) = delete;
    int writeShareMemory(const char16_t *path);
    int cmpShareMemory(const char16_t *path);
    int deleteShareMemory(const char16_t *path);
    int showShareMemory(int index, std::u16string &out);
    int updateShareMemory(int &count, int keep);
    int cleanShareMemoryAll();
    class Impl;

private:
    Impl *d;
};

// ---------------------------------------------------------------------------------------------
// Synchronisation classes. Each holds one pointer to a private object; copies and assignments
// share that object (the last owner releases it). A wait "without limit" lasts at most the
// "Infinite" setting of ZDDataStream.ini (-1: really without limit).

namespace zds { class SharedState; }

#define ZDS_SHARED_IMPL(Class)                                                                     \
public:                                                                                            \
    Class(const Class &other);                                                                     \
    Class &operator=(const Class &other);                                                          \
    class Impl;                                                                                    \
                                                                                                   \
private:                                                                                           \
    Impl *d;

// An event, optionally named: a named event is shared by every process of this user.
class ZDDATASTREAM_EXPORT Event
{
public:
    explicit Event(bool initialState = false, bool manualReset = true, const char16_t *name = nullptr);
    ~Event();
    bool set();
    bool reset();
    bool pulse();                   // wakes the waiters without latching
    bool wait(unsigned ms);         // 0xFFFFFFFF: without limit
    bool is_set();
    operator void *();
    ZDS_SHARED_IMPL(Event)
};

// A named manual-reset event, initially not set.
class ZDDATASTREAM_EXPORT GlobalEvent
{
public:
    explicit GlobalEvent(const char16_t *name);
    ~GlobalEvent();
    void set();
    void reset();
    bool wait();                    // false when the wait failed
    ZDS_SHARED_IMPL(GlobalEvent)
};

// Re-entrant in-process lock. Mutex and MyMutex differ only in their default spin count.
class ZDDATASTREAM_EXPORT Mutex
{
public:
    explicit Mutex(unsigned spinCount = 4000000);
    ~Mutex();
    bool valid() const;
    void lock();
    void unlock();
    bool try_lock();
    ZDS_SHARED_IMPL(Mutex)
};

class ZDDATASTREAM_EXPORT MyMutex
{
public:
    explicit MyMutex(unsigned spinCount = 4000);
    ~MyMutex();
    bool valid() const;
    void lock();
    void unlock();
    bool try_lock();
    ZDS_SHARED_IMPL(MyMutex)
};

template <class T>
class ScopeLock
{
public:
    explicit ScopeLock(T &lock);
    ~ScopeLock();
    ScopeLock(const ScopeLock &) = delete;
    ScopeLock &operator=(const ScopeLock &) = delete;

private:
    T &m_lock;
};
extern template class ZDDATASTREAM_EXPORT ScopeLock<MyMutex>;

// Re-entrant lock whose Lock waits at most the "Infinite" setting; copies share one lock.
class ZDDATASTREAM_EXPORT zdMTCMutex
{
public:
    zdMTCMutex();
    virtual ~zdMTCMutex();
    bool Lock();                    // true when owned
    void UnLock();
    ZDS_SHARED_IMPL(zdMTCMutex)
};

// A thread that can be waited for.
class ZDDATASTREAM_EXPORT LThread
{
public:
    LThread();
    ~LThread();
    bool start(void (*function)(void *), void *argument);   // false while a thread is held
    bool can_wait() const;
    void wait();                    // waits at most the "Infinite" setting, then holds no thread
    ZDS_SHARED_IMPL(LThread)
};

// POSIX shared memory under the Windows-style names: "Local\X" is "/Local_X.<uid>".
class ZDDATASTREAM_EXPORT SharedMemory
{
public:
    SharedMemory();
    explicit SharedMemory(int unused);
    ~SharedMemory();
    int Create(const std::u16string &name, unsigned long size);   // 0 when the name exists
    int Open(const std::u16string &name, int readOnly);
    int MapAt(unsigned long offset, unsigned long size);
    void *GetMemory() const;
    int GetHandle() const;          // the file descriptor, -1 when none
    void Unmap();
    void Close();
    int Lock(unsigned long ms);     // 1 when owned (also after a dead owner), 0 otherwise
    void Unlock();
    SharedMemory(const SharedMemory &) = delete;
    SharedMemory &operator=(const SharedMemory &) = delete;
    class Impl;

private:
    Impl *d;
};

// A stopwatch for the log (level 1 lines).
class ZDDATASTREAM_EXPORT zdsElapse
{
public:
    explicit zdsElapse(const char *name);
    ~zdsElapse();
    void Start();
    int GetElapse();
    void PrintElapse(const char *text);
    ZDS_SHARED_IMPL(zdsElapse)
};

#undef ZDS_SHARED_IMPL

template <class T>
ScopeLock<T>::ScopeLock(T &lock) : m_lock(lock)
{
    m_lock.lock();
}

template <class T>
ScopeLock<T>::~ScopeLock()
{
    m_lock.unlock();
}
