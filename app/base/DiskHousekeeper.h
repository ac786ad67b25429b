#pragma once
// One pass of the disk-space housekeeping: prunes saved images and FTP uploads by age or count
// as the settings say, and deletes the oldest files while the disk holding them is short of the
// reserve the user chose. The file index says which files go; only files inside the folder
// being cleaned are deleted.

#include <QString>
#include <QStringList>

#include <functional>

class SqliteDbManager;

// Free space of the volume holding path, in whole GiB (rounded down); 0 when unknown.
// The image savers ask it before they save.
qint64 availableDiskBytes(const QString &path);
// Free space of the volume holding path, in bytes; -1 when the volume is unknown.
qint64 availableVolumeBytes(const QString &path);

class DiskHousekeeper
{
public:
    static constexpr qint64 kGiB = Q_INT64_C(1) << 30;

    enum class Files { Images, Ftp };

    // How the housekeeping sees volumes; tests put in their own.
    struct VolumeProbe
    {
        std::function<QString(const QString &path)> volumeRoot; // empty when unknown
        std::function<qint64(const QString &path)> freeBytes;   // -1 when unknown
    };
    static VolumeProbe systemProbe();

    // keepRunning is asked before every round of the space guard; false ends the pass.
    DiskHousekeeper(SqliteDbManager *index, VolumeProbe probe = systemProbe(),
                    std::function<bool()> keepRunning = {});

    // Prunes both folders by the settings and runs the space guard when both folders are set.
    // True when the reserve could not be restored.
    bool runCycle();

    void pruneByAge(Files files, const QString &folder);
    void pruneByCount(Files files, const QString &folder);
    // 1 when the reserve could not be restored, 0 otherwise.
    int ensureFreeSpace(const QString &imageFolder, const QString &ftpFolder);
    // -1: the folder does not exist; 1: nothing left to delete; 0: the oldest tenth went.
    int pruneOldestFiles(const QString &folder);
    // 1 for the image folder, 2 for the FTP folder, 0 for neither (or a setting missing).
    int housekeepingDirKind(const QString &folder) const;
    bool isSameVolume(const QString &first, const QString &second) const;

    // Deletes the listed regular files that lie inside folder (or below it); the number deleted.
    static int deleteListedFiles(const QString &folder, const QStringList &paths);
    // The stored "ftpSaveDate" choice as days.
    static int ftpSaveDays(int choice);

    static QString imageFolder();
    static QString ftpFolder();

private:
    bool keepRunning() const { return !m_keepRunning || m_keepRunning(); }

    SqliteDbManager *m_index;
    VolumeProbe m_probe;
    std::function<bool()> m_keepRunning;
};
