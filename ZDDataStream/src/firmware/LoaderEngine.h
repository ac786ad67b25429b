#pragma once
// The loader engine of a serial or USB firmware download: validates the chosen blocks, leads the
// device from its application into its loader, raises the serial rate, sends every block with
// the loader protocol, waits for it to be programmed and reopens the port when the device comes
// back under it.
//
// Threads: one download runs wholly in its caller's thread (its arrival watcher in one more).
// Everything a download changes lives in its own DownloadContext; the progress record is written
// with relaxed atomic stores, so other threads may poll it. HID and bulk USB downloads are
// serialised process-wide (UsbDownloadGuard, from before their first byte until after their
// reconnect), because a returning USB device is recognised by vendor and product only.

#include "ZDDataStream.h"
#include "firmware/DeviceChecks.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class DataStream;

namespace zds {

class ThreadData;

// One block to send; the driver fills a table of these (local blocks first).
struct strucUpdateBlock {
    const uint8_t *data = nullptr;
    uint32_t size = 0;
    uint32_t type = 0;     // 1 boot, 2 kern, 3 flah, 4 appl
    uint32_t extra = 0;    // flash address of a flash block
    uint32_t group = 0;    // 0 for the kinds 1 to 4
    char prefix[32] = {};  // target prefix in front of the tag ("", "b", "s")
};
constexpr uint32_t kMaxBlocks = 16;

// The engine's settings, read from the module settings file at the start of each download.
struct EngineSettings {
    int sendIntervalMs = -1;       // "FUSendInterval": a sleep before each frame only when 1..200
    int kernelResponseMs = 500;    // "KernelResponseTimeout"
    int nextMs = 500;              // "NextTimeout"
    int exitMs = 500;              // "ExitTimeout"
    int paramMs = 2000;            // "ParamTimeout"
    int extraFlashSeconds = 0;     // "ExtraFlashSeconds", 0..180
    int extraBaud = 115200;        // "ExtraBaudRate"
    int frameSize = 0;             // "FrameSize": 0 = default 512, else clamped to 32..32747
    int waitResetMs = 3000;        // "WaitResetTimeout"
    int waitResetRepeat = 7;       // "WaitResetRepeat"

    static EngineSettings read();
    // Frame size and whether it is the default one.
    uint32_t effectiveFrameSize(bool *isDefault) const;
    // The pause before a frame, or 0 for none (a negative or oversized value never sleeps).
    int frameSleepMs() const;
};

// What one download changes: nothing of it is shared with another download.
struct DownloadContext {
    DownloadContext();
    ~DownloadContext();

    FirmwareCheckContext checks;
    EngineSettings settings;
    strucUpdateOptions options{};
    strucUpdateProgress *progress = nullptr;
    bool loaderRanAtStart = false;
    bool upDateSent = false;
    bool upGradeAcked = false;
    bool reopened = false;
    bool baudChanged = false;
    PortKind portKind = PortNone;
    unsigned comNumber = 0;      // the COM port as the download began (0: not COM)
    strucPortInfo portRecord{};  // the open port's record, for a TcpClient reopen
    strucPortInfo startRecord{}; // a COM port's looked-up record as the download began
    bool startRecordFound = false;
    std::unique_ptr<ThreadData> watcher;   // the arrival watcher, when it could be started
};

// Options validation: 0 or 8.
int checkOptions(const strucUpdateOptions *options);

// Validates the table and runs the engine; on failure sends "@Exit". Returns 0, 3, 8, 11 or 13.
int upgrade_kernel(DataStream &ds, const strucUpdateBlock *blocks, uint32_t local, uint32_t extension,
                   strucUpdateProgress *progress, strucUpdateProgress *kernelProgress, bool upgradeDefault,
                   const strucUpdateOptions *options);

// The same for new-style and expand-style packages: up to 16 blocks; `mode` 2 makes the blocks
// from `local` on extension blocks, 1 and 3 choose the commands between blocks.
int upgrade_kernel_efp(DataStream &ds, const strucUpdateBlock *blocks, uint32_t local, uint32_t extension,
                       uint32_t mode, strucUpdateProgress *progress, strucUpdateProgress *kernelProgress,
                       bool upgradeDefault, const strucUpdateOptions *options);

// Held for a whole download on a HID or bulk USB port (nothing for other ports): one such
// download at a time in the process.
class UsbDownloadGuard
{
public:
    explicit UsbDownloadGuard(const DataStream &ds);
private:
    std::unique_lock<std::mutex> m_lock;
};

} // namespace zds
