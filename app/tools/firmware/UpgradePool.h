#pragma once
// The threads the firmware upgrade jobs run on. A job blocks its thread for a whole transfer,
// waiting on the device rather than the CPU, so the jobs get a pool of their own (up to 16 at
// once) instead of the application's global pool, whose few threads (one per logical processor)
// other subsystems' image savers share. Jobs beyond 16 wait in the pool's queue.

class QThreadPool;

constexpr int kFirmwareUpgradeThreads = 16;

// Created on first use; lives until the program ends.
QThreadPool *firmwareUpgradePool();
