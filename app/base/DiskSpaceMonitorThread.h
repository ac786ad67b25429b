#pragma once
// The background thread of the disk-space housekeeping. Once a cycle it prunes the saved images
// and FTP uploads (DiskHousekeeper) and publishes in the application property
// "noSpaceAnddontSaveImage" whether there is room to save images; then it pauses
// 2 s (no room) or 60 s. The file index is opened by the constructor and released by the
// destructor.

#include "base/DiskHousekeeper.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

class DiskSpaceMonitorThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kShortPauseMs = 2000;
    static constexpr int kLongPauseMs = 60000;
    static constexpr const char *kNoSpaceProperty = "noSpaceAnddontSaveImage";

    explicit DiskSpaceMonitorThread(QObject *parent = nullptr);
    ~DiskSpaceMonitorThread() override;

    // Ends the pause at once and the space guard at its next round.
    void stop();
    bool isRunningFlagSet() const;

    // Before start(): how the housekeeping sees volumes (tests).
    void setVolumeProbe(const DiskHousekeeper::VolumeProbe &probe) { m_probe = probe; }

protected:
    void run() override;

private:
    // False when stop() was called before the pause ended.
    bool sleepWhileRunning(int ms);
    void publishNoSpace(bool noSpace);

    // Standard primitives: the pause must wake at once on stop().
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_running = true;
    DiskHousekeeper::VolumeProbe m_probe = DiskHousekeeper::systemProbe();
};
