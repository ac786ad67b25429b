/*
 * Starts the watcher that notices a device's return, and after each wait reopens the download's
 * port in the way its kind needs. startWatcher runs first; for a COM port it also captures the
 * port's record. reopen later requires that record to be unchanged whenever the watcher reports no
 * new COM number. wait_and_reconnect alternates a bounded wait on the watcher's event with one
 * reopen. It stops at the first successful open, after the last try, or when reopen says no later
 * try can help.
 */
#include "Reconnect.h"

#include "DataStream.h"
#include "ModuleSettings.h"
#include "arrival/ThreadData.h"
#include "firmware/LoaderEngine.h"
#include "usb/UsbEnum.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace zds {
namespace {

// The record's path for the log, non-ASCII units as '?'.
std::string printable(const strucPortInfo &record)
{
    std::string out;
    for (const char16_t unit : zddsPackedText(record.path, sizeof record.path))
        out += unit < 0x80 ? char(unit) : '?';
    return out;
}

// The two records are compared byte for byte, so every field must match.
bool sameRecord(const strucPortInfo &a, const strucPortInfo &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One reopen after the wait; false when the try failed, `giveUp` when no later try can help.
bool reopen(DownloadContext &ctx, DataStream &ds, bool &giveUp)
{
    int err = 0;
    ThreadData *watcher = ctx.watcher.get();
    // Without a watcher nothing ever counts as arrived, which leaves only the TcpClient reopen and
    // the unchanged-COM reopen possible.
    const bool arrived = watcher && watcher->m_hevent.is_set();
    // TcpClient reopens its saved record without consulting the watcher.
    if (ctx.portKind == TcpClient) {
        if (ds.isOpen())
            ds.close();
        const bool ok = ds.openDevice(ctx.portRecord, 0, &err);
        ZDS_LOG(3, "Open TCP:%s succ:%u", printable(ctx.portRecord).c_str(), ok ? 1u : 0u);
        return ok;
    }
    if (ctx.portKind == Com) {
        unsigned number = ctx.comNumber;
        // A COM arrival with a nonzero number wins. Otherwise the original number is used only if
        // the port's current record still equals the one captured at start.
        if (!(arrived && watcher->m_found.portKind == Com && watcher->m_com)) {
            strucPortInfo record;
            char onVirtualBus = 0;
            if (!getPortInfoFromReg(&record, int(ctx.comNumber), &onVirtualBus)) {
                ZDS_LOG(2, "%s %s", "get_port_info_from_reg", "error");
                // A failed lookup or a changed record ends all tries, since waiting longer cannot
                // bring back the recorded port.
                giveUp = true;
                return false;
            }
            if (!ctx.startRecordFound || !sameRecord(record, ctx.startRecord)) {
                ZDS_LOG(2, "%s %s", "is_equal", "error");
                giveUp = true;
                return false;
            }
            ZDS_LOG(3, "---- use old port:COM%u", number);
        } else {
            number = watcher->m_com;
        }
        if (ds.isOpen())
            ds.close();
        const bool ok = ds.openCom(number, 9600, 8, 0, 0, 0, &err);
        ZDS_LOG(3, "Open COM%u succ:%u", number, ok ? 1u : 0u);
        return ok;
    }
    // USB and other kinds need an arrival with a non-empty path; without one this try fails, but
    // later tries still run.
    if (!arrived || zddsPackedText(watcher->m_found.path, sizeof watcher->m_found.path).empty())
        return false;
    if (ds.isOpen())
        ds.close();
    const bool ok = ds.openDevice(watcher->m_found, 0, &err);
    ZDS_LOG(3, "Open USB:%s succ:%u", printable(watcher->m_found).c_str(), ok ? 1u : 0u);
    return ok;
}

} // namespace

void startWatcher(DownloadContext &ctx, DataStream &ds)
{
    auto watcher = std::make_unique<ThreadData>();
    if (ctx.portKind == Com) {
        char onVirtualBus = 0;
        // The record captured here is what reopen later compares against. When the lookup fails,
        // this call sets no watcher.
        ctx.startRecordFound = getPortInfoFromReg(&ctx.startRecord, int(ctx.comNumber), &onVirtualBus);
        ZDS_LOG(3, "GetReg: succ:%u type:%u pat:%s", ctx.startRecordFound ? 1u : 0u, unsigned(ctx.startRecord.portKind),
                printable(ctx.startRecord).c_str());
        if (!ctx.startRecordFound)
            return;
        watcher->init(ctx.startRecord, 10, onVirtualBus != 0, ctx.comNumber);
        ZDS_LOG(3, "m_use_usb:%u %s", unsigned(watcher->m_use_usb), printable(ctx.startRecord).c_str());
    } else {
        // Ports other than COM watch the port's current record, with code 1 for DataPipe and 2
        // otherwise.
        watcher->init(ds.portRecord(), ctx.portKind == DataPipe ? 1 : 2, false, 0);
    }
    // The watcher is kept only when its thread started; otherwise it is destroyed here and
    // ctx.watcher is left as it was.
    if (watcher->start())
        ctx.watcher = std::move(watcher);
}

bool wait_and_reconnect(DownloadContext &ctx, DataStream &ds)
{
    const EngineSettings &s = ctx.settings;
    // A negative timeout counts as 0, and a repeat below 1 still gives one try. For example, 3
    // tries of 2000 ms wait at most about 6 s, plus the time the opens take.
    const unsigned waitMs = unsigned(std::max(0, s.waitResetMs));
    for (int attempt = 0; attempt < std::max(1, s.waitResetRepeat); ++attempt) {
        ThreadData *watcher = ctx.watcher.get();
        ZDS_LOG(3, "%s=%i", "Wait device is_set", watcher && watcher->m_hevent.is_set() ? 1 : 0);
        const auto start = std::chrono::steady_clock::now();
        // The watcher's event can end a wait early; without a watcher each try sleeps for the full
        // timeout.
        if (watcher)
            watcher->m_hevent.wait(waitMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        ZDS_LOG(3, "%s=%i", "WaitTick",
                int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count()));
        bool giveUp = false;
        if (reopen(ctx, ds, giveUp))
            return true;
        if (giveUp)
            break;
    }
    ZDS_LOG(2, "%s %s", "wait_and_reconnect", "error");
    return false;
}

} // namespace zds
