#pragma once
// Surviving a device's re-enumeration during a firmware download: the arrival watcher started
// when a download begins, and the reopen of the port once the device is back (a COM port by its
// number at 9600 8N1, a USB port by the path the watcher reported, a TcpClient port from its
// saved record).
//
// Threads: the download's thread; the watcher runs its own monitor thread and signals an event.

#include "ZDDataStream.h"

class DataStream;

namespace zds {

struct DownloadContext;

// Prepares and starts the download's watcher for the open port (COM: notify type 10 with the
// port's looked-up record, when the lookup succeeds; bulk 1; others 2).
void startWatcher(DownloadContext &ctx, DataStream &ds);

// Waits for the device to come back and reopens the port: up to "WaitResetRepeat" tries, each
// waiting at most "WaitResetTimeout" for the watcher's signal. True at the first open.
bool wait_and_reconnect(DownloadContext &ctx, DataStream &ds);

} // namespace zds
