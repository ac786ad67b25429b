// The exported plain functions. Exports of later transports and services are present and report
// failure until those exist.
#include "DataStream.h"
#include "IpcInternal.h"
#include "ModuleSettings.h"
#include "QueryCache.h"
#include "Version.h"
#include "firmware/KernelInfo.h"
#include "arrival/ThreadData.h"
#include "serial/SerialDetect.h"
#include "usb/UsbEnum.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <stdlib.h>
#include <vector>

using namespace zds;

namespace {

// A function-local static, so the mutex is built on first use and exists before any export can
// reach the reboot window.
std::mutex &windowLock()
{
    static std::mutex m;
    return m;
}
// Set and cleared by the register and unregister exports and read through rebootWindow(); each
// access holds windowLock().
void *g_rebootWindow = nullptr;

// Shared body of the three read exports; n stays 0 when the handle or buffer is null or size is
// not positive. A negative terminatorLength is passed as 0. err tells only whether the handle is
// still open afterwards, so a read that got no bytes can still leave ZDDS_OK.
int readExport(DataStream *handle, char *buffer, int size, int timeoutMs, int idleGapMs, const char *terminator,
               int terminatorLength, int *err)
{
    int n = 0;
    if (handle && buffer && size > 0)
        n = int(handle->readBuffered(reinterpret_cast<uint8_t *>(buffer), uint32_t(size), timeoutMs, idleGapMs,
                                     reinterpret_cast<const uint8_t *>(terminator),
                                     terminatorLength > 0 ? uint32_t(terminatorLength) : 0));
    if (err)
        *err = handle && handle->isOpen() ? ZDDS_OK : ZDDS_ERR_CLOSED;
    return n;
}

// realpath resolves relative parts and symbolic links; any failure gives an empty string, which
// zdds_get_version treats as no match.
std::string canonical(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

} // namespace

namespace zds {
// Hands back the stored pointer as given; nothing here owns or checks it.
void *rebootWindow()
{
    std::lock_guard<std::mutex> guard(windowLock());
    return g_rebootWindow;
}
} // namespace zds

extern "C" {

// The nothrow form returns null when allocation fails instead of throwing through the C interface.
DataStream *zdds_create()
{
    return new (std::nothrow) DataStream;
}

void zdds_destory(DataStream *handle)
{
    delete handle;
}

// Both the handle and the setting are required; err is optional here as in every export.
int zdds_open_com(DataStream *handle, const strucSerialSetting *setting, int *err)
{
    if (!handle || !setting) {
        if (err)
            *err = ZDDS_ERR_ARGUMENT;
        return 0;
    }
    return handle->openCom(setting->comNumber, setting->baudRate, setting->dataBits, setting->stopBits,
                           setting->parity, setting->flowControl, err)
               ? 1
               : 0;
}

int zdds_open_usb(DataStream *handle, const strucPortInfo *port, int reserved, int *err)
{
    if (!handle || !port) {
        if (err)
            *err = ZDDS_ERR_ARGUMENT;
        return 0;
    }
    return handle->openDevice(*port, reserved, err) ? 1 : 0;
}

void zdds_close(DataStream *handle)
{
    if (handle)
        handle->close();
}

int zdds_is_open(DataStream *handle) { return handle && handle->isOpen() ? 1 : 0; }

int zdds_change_serial_settings(DataStream *handle, const strucSerialSetting *setting)
{
    return handle && setting && handle->changeSerialSettings(*setting) ? 1 : 0;
}

int zdds_clean(DataStream *handle, int timeoutMs)
{
    return handle ? int(handle->clean(timeoutMs, -2)) : 0;
}

int zdds_read(DataStream *handle, char *buffer, int size, int timeoutMs, int *err)
{
    return readExport(handle, buffer, size, timeoutMs, -2, nullptr, 0, err);
}

int zdds_read_ex(DataStream *handle, char *buffer, int size, int timeoutMs, int idleGapMs, int *err)
{
    return readExport(handle, buffer, size, timeoutMs, idleGapMs, nullptr, 0, err);
}

int zdds_read_until(DataStream *handle, char *buffer, int size, int timeoutMs, int idleGapMs, const char *terminator,
                    int terminatorLength, int *err)
{
    return readExport(handle, buffer, size, timeoutMs, idleGapMs, terminator, terminatorLength, err);
}

// Negative sizes are refused before the cast to uint32_t, where -1 would become 4294967295; null
// data is accepted only with size 0.
int zdds_write(DataStream *handle, const char *data, int size)
{
    if (!handle || size < 0 || (!data && size > 0))
        return 0;
    return handle->write(reinterpret_cast<const uint8_t *>(data), uint32_t(size)) ? 1 : 0;
}

int zdds_register_notify(DataStream *handle, ZddsStatusCallback status, ZddsDataCallback data, void *context,
                         int *err)
{
    if (!handle) {
        if (err) {
            *err = ZDDS_ERR_ARGUMENT;
            ZDS_LOG(2, "%s=%i", "error", *err);
        }
        return 0;
    }
    return handle->registerNotify(status, data, context, err);
}

int zdds_unregister_notify(DataStream *handle, bool clearStatus, bool clearData, int *err)
{
    if (!handle) {
        if (err) {
            *err = ZDDS_ERR_ARGUMENT;
            ZDS_LOG(2, "%s=%i", "error", *err);
        }
        return 0;
    }
    return handle->unregisterNotify(clearStatus, clearData, err);
}

int zdds_notify_status(DataStream *handle, int *hasStatus, int *hasData, int *err)
{
    if (!handle) {
        if (err) {
            *err = ZDDS_ERR_ARGUMENT;
            ZDS_LOG(2, "%s=%i", "error", *err);
        }
        return 0;
    }
    return handle->notifyStatus(hasStatus, hasData, err);
}

int zdds_writeIPCInfo(DataStream *handle, const char16_t *name, const char *serial)
{
    if (!handle)
        return 0;
    // The record starts zeroed, so the parts left unfilled stay zero; mask bit 0x1 marks the path,
    // 0x2 the name and 0x4 the serial.
    strucTaluvoCmd record{};
    const std::u16string path = handle->portPath();
    if (!path.empty()) {
        // The port path is cut to at most 255 UTF-16 units and the name to 127.
        std::memcpy(record.path, path.data(), std::min<size_t>(path.size(), 255) * sizeof(char16_t));
        record.mask |= 0x1;
    }
    if (name && name[0]) {
        size_t n = 0;
        while (n < 127 && name[n])
            ++n;
        std::memcpy(record.name, name, n * sizeof(char16_t));
        record.mask |= 0x2;
    }
    if (serial && serial[0]) {
        // Copying at most sizeof - 1 bytes keeps the last byte of the zeroed field as a
        // terminator.
        std::strncpy(record.serial, serial, sizeof record.serial - 1);
        record.mask |= 0x4;
    }
    // With no path, name or serial there is nothing to append, so 0 is returned.
    if (!record.mask)
        return 0;
    CShareMemoryCmd table;
    return table.appendShareMemoryCmd(&record);
}

void zdds_write_script(const char *command, const char *script)
{
    QueryCache::writeScript(command ? command : "", script ? script : "");
}

int zdds_clear_script(const char *command)
{
    return QueryCache::clearScript(command ? command : "") ? 1 : 0;
}

// Modes 2 and 3 run the network probe, 0 and 1 return the count filled in by updateShareMemory,
// and mode 1 then clears every entry, so its count is the one taken before the clearing. Any other
// mode returns 0.
int zdds_debug(int mode, const char *first, const char *second)
{
    if (mode == 2 || mode == 3)
        return first && second ? DataStream::probe(first, second) : 0;
    if (mode != 0 && mode != 1)
        return 0;
    CShareMemoryCtrl list;
    int count = 0;
    list.updateShareMemory(count, 1);
    if (mode == 1)
        list.cleanShareMemoryAll();
    return count;
}

int zdds_gtest()
{
    std::puts("No GTEST!");
    std::fflush(stdout);
    return 0;
}

// Without a path the compiled-in version is returned. With a path, dladdr finds this library's own
// file, and both names are canonicalized and compared; a path over 259 units, an unresolvable path
// or any other file gives 0.
uint64_t zdds_get_version(const char16_t *modulePath)
{
    // The version is compiled in; only this library's own file is known to carry it.
    if (modulePath) {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void *>(&zdds_get_version), &info) || !info.dli_fname)
            return 0;
        std::u16string path(modulePath);
        if (path.size() > 259)
            return 0;
        const std::string given = canonical(utf8(path));
        if (given.empty() || given != canonical(info.dli_fname))
            return 0;
    }
    return versionWord(ZDDS_VERSION_MAJOR, ZDDS_VERSION_MINOR, ZDDS_VERSION_PATCH, ZDDS_VERSION_TWEAK);
}

uint64_t zdds_get_lib_version()
{
    // Built from the same version word as zdds_get_version, with no file check.
    return packedLibVersion(zdds_get_version(nullptr));
}

// Returns the window it was given; a later call replaces the earlier one.
void *zdds_RegisterUpdateFirmwareReboot(void *window)
{
    std::lock_guard<std::mutex> guard(windowLock());
    g_rebootWindow = window;
    return window;
}

void zdds_UnRegisterUpdateFirmwareReboot()
{
    std::lock_guard<std::mutex> guard(windowLock());
    g_rebootWindow = nullptr;
}

// ---- firmware file headers

int zdds_get_kernel_info(const char16_t *path, strucKernelInfo *record, int *err)
{
    // err receives the code itself, and the return is 1 only when that code is 0.
    const int code = get_kernel_info(path, record, nullptr);
    if (err)
        *err = code;
    return code == 0 ? 1 : 0;
}

int zdds_get_kernel_data_info(const uint8_t *image, int size, int selector, strucKernelInfo *record, int *err)
{
    const int code = get_kernel_data_info(image, size, selector, record);
    if (err)
        *err = code;
    return code == 0 ? 1 : 0;
}

// ---- later steps: present, reporting failure

// ---- USB and COM port listing, serial settings detection

int zdds_detect_serial_settings(strucSerialSetting *ports, unsigned count, int responseTimeMs)
{
    return detectSerialSettings(ports, count, responseTimeMs);
}

int zdds_enum_serial_ports(strucSerialSetting *out, unsigned max) { return enumSerialPorts(out, max); }

// Forwards to the extended listing with fixed kind values and no extra rows.
int zdds_enum_usb_device(strucPortInfo *out, int max)
{
    return zdds_enum_usb_device_ex(out, max, 14, 14, 2, nullptr, 0, 14);
}

int zdds_enum_usb_device_ex(strucPortInfo *out, int max, unsigned kinds1, unsigned kinds2, unsigned kinds3,
                            const strucUsbIdRow *extraRows, unsigned extraCount, unsigned kindsRest)
{
    unsigned makerCount = 0;
    const strucUsbIdRow *maker = makerTable(&makerCount);
    // Tables 2 to 6 (partner brands) are empty: their IDs are not known here.
    std::vector<UsbIdFilter> filters = {{maker, makerCount, kinds1}, {nullptr, 0, kinds2}, {nullptr, 0, kinds3},
                                        {nullptr, 0, kindsRest}, {nullptr, 0, kindsRest}, {nullptr, 0, kindsRest}};
    // Caller rows become a seventh filter, matched with the kindsRest kinds.
    if (extraRows && extraCount)
        filters.push_back({extraRows, extraCount, kindsRest});
    return enumUsbDevices(out, unsigned(max), filters);
}

int zdds_get_port_info_from_reg(strucPortInfo *out, int comNumber, char *onVirtualBus)
{
    return getPortInfoFromReg(out, comNumber, onVirtualBus) ? 1 : 0;
}

// The copy includes the terminator, and no buffer size is passed, so path must hold found.size() +
// 1 units.
int zdds_get_usbser_path(int comNumber, char16_t *path)
{
    std::u16string found;
    if (!path || !usbserPath(comNumber, &found))
        return 0;
    std::memcpy(path, found.c_str(), (found.size() + 1) * sizeof(char16_t));
    return 1;
}

int zdds_get_info(const char16_t *text, int *vid, int *pid, int *interfaceNumber, char *hasInterface)
{
    int v = 0, p = 0, i = 0;
    bool has = false;
    // The outputs are written only after a successful parse, and each one is optional.
    if (!parseUsbIds(text, &v, &p, &i, &has))
        return 0;
    if (vid)
        *vid = v;
    if (pid)
        *pid = p;
    if (interfaceNumber)
        *interfaceNumber = i;
    if (hasInterface)
        *hasInterface = has ? 1 : 0;
    return 1;
}

} // extern "C"
