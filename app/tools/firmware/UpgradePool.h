#pragma once
// The threads the firmware upgrade jobs run on. A job blocks its thread for a whole transfer,
// waiting on the device rather than the CPU, so the jobs get a pool of their own (up to 16 at
// once) instead of the application's global pool, whose few threads (one per logical processor)
// other subsystems' image savers share. Jobs beyond 16 wait in the pool's queue.

#include <functional>

class QThreadPool;

constexpr int kFirmwareUpgradeThreads = 16;

// Created on first use; lives until the program ends.
QThreadPool *firmwareUpgradePool();

// Runs `job` on the upgrade pool. The job is handed over under a lock of our own, so whatever the
// caller wrote before the call is ordered before the job by a lock the thread checker sees too
// (it cannot see the pool's own locking inside Qt).
void startUpgradeJob(std::function<void()> job);
