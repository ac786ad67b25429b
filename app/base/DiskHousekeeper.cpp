/*
 * Frees disk space in two folders, the image folder and the FTP folder, by removing files named by
 * the SQLite index. runCycle reads each folder's setting and prunes it by age or by count. It then
 * calls ensureFreeSpace, which keeps removing the oldest batches while free space stays at or near
 * the reserve. deleteListedFiles removes only regular files found under the target folder. Free
 * space and volume roots come from the injected VolumeProbe, and keepRunning lets a long clean-up
 * stop between batches.
 */
#include "base/DiskHousekeeper.h"

#include "base/SqliteDbManager.h"
#include "base/ZDSettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

ZDSettings *settings()
{
    return ZDSettings::instance();
}

} // namespace

qint64 availableVolumeBytes(const QString &path)
{
    // -1 means unknown: the path is empty, or its volume is invalid or not ready. The free-space
    // loops stop on any negative value.
    if (path.isEmpty())
        return -1;
    const QStorageInfo volume(path);
    if (!volume.isValid() || !volume.isReady())
        return -1;
    return volume.bytesAvailable();
}

qint64 availableDiskBytes(const QString &path)
{
    const qint64 bytes = availableVolumeBytes(path);
    // Rounds down to whole GiB; unknown space and zero space both read as 0.
    return bytes > 0 ? bytes / DiskHousekeeper::kGiB : 0;
}

DiskHousekeeper::VolumeProbe DiskHousekeeper::systemProbe()
{
    VolumeProbe probe;
    probe.volumeRoot = [](const QString &path) {
        const QStorageInfo volume(path);
        // An empty root marks a path whose volume QStorageInfo cannot find; isSameVolume treats
        // that as a failure.
        return volume.isValid() ? volume.rootPath() : QString();
    };
    probe.freeBytes = availableVolumeBytes;
    return probe;
}

DiskHousekeeper::DiskHousekeeper(SqliteDbManager *index, VolumeProbe probe,
                                 std::function<bool()> keepRunning)
    : m_index(index), m_probe(std::move(probe)), m_keepRunning(std::move(keepRunning))
{
}

QString DiskHousekeeper::imageFolder()
{
    return settings()->localSetting(QStringLiteral("imagePath"));
}

QString DiskHousekeeper::ftpFolder()
{
    return settings()->value(QStringLiteral("dir"), QStringLiteral("ftp"), QString()).toString();
}

int DiskHousekeeper::ftpSaveDays(int choice)
{
    // The stored FTP setting is an index into this table, so the default "7" read in pruneByAge
    // means 90 days; an out-of-range index gives 3 days.
    static const int days[] = {1, 3, 7, 10, 15, 30, 60, 90};
    return choice >= 0 && choice <= 7 ? days[choice] : 3;
}

bool DiskHousekeeper::runCycle()
{
    const QString images = imageFolder();
    const QString ftp = ftpFolder();

    const int imageStrategy = settings()->localSettingInt(QStringLiteral("imageRemoveStrategy"));
    // Strategy 0 prunes by age and 1 by count; any other value skips this step, and the free-space
    // check still runs.
    if (imageStrategy == 0)
        pruneByAge(Files::Images, images);
    else if (imageStrategy == 1)
        pruneByCount(Files::Images, images);

    const int ftpStrategy = settings()->value(QStringLiteral("ftpRemoveStrategy"), QStringLiteral("ftp"),
                                              QStringLiteral("0")).toInt();
    if (ftpStrategy == 0)
        pruneByAge(Files::Ftp, ftp);
    else if (ftpStrategy == 1)
        pruneByCount(Files::Ftp, ftp);

    // True only when both folders are configured and ensureFreeSpace returned 1, meaning a folder
    // was still short of space when cleaning ended.
    return !images.isEmpty() && !ftp.isEmpty() && ensureFreeSpace(images, ftp) == 1;
}

void DiskHousekeeper::pruneByAge(Files files, const QString &folder)
{
    QStringList names;
    if (files == Files::Images) {
        const int days = settings()->localSettingInt(QStringLiteral("imageSaveDate"));
        // For images, zero or negative days turns age pruning off; for FTP, only a negative choice
        // does.
        if (days <= 0)
            return;
        names = m_index->deleteExpiredImageFiles(days);
    } else {
        const int choice = settings()->value(QStringLiteral("ftpSaveDate"), QStringLiteral("ftp"),
                                             QStringLiteral("7")).toInt();
        if (choice < 0)
            return;
        names = m_index->deleteExpiredFtpFiles(ftpSaveDays(choice));
    }
    // When the folder is empty, the names returned by the index are not deleted from disk.
    if (!folder.isEmpty() && !names.isEmpty())
        deleteListedFiles(folder, names);
}

void DiskHousekeeper::pruneByCount(Files files, const QString &folder)
{
    QStringList names;
    if (files == Files::Images) {
        const int maxCount = settings()->localSettingInt(QStringLiteral("imageSaveMaxCount"));
        // Zero or negative turns count pruning off; the FTP count defaults to 50000.
        if (maxCount <= 0)
            return;
        names = m_index->keepNewestImageFiles(maxCount);
    } else {
        const int maxCount = settings()->value(QStringLiteral("ftpSaveMaxCount"), QStringLiteral("ftp"),
                                               QStringLiteral("50000")).toInt();
        if (maxCount <= 0)
            return;
        names = m_index->keepNewestFtpFiles(maxCount);
    }
    if (!folder.isEmpty() && !names.isEmpty())
        deleteListedFiles(folder, names);
}

// The guard compares bytes: in whole GiB anything below 1 GiB would read as "unknown volume".
// On one shared volume it cleans while at most reserve + 1 GiB is free, on separate volumes
// while less is free. It ends its pass when nothing more can be deleted, when deleting to regain
// space is off, or when the thread is asked to stop.
int DiskHousekeeper::ensureFreeSpace(const QString &imageFolder, const QString &ftpFolder)
{
    const qint64 reserve = settings()->localSettingInt(QStringLiteral("miniFreeReservedSpace"));
    const bool strategyOn = settings()->localSettingInt(QStringLiteral("imageStrategy")) != 0;
    // Example: a reserve of 5 gives a limit of 6 GiB, so on one shared volume cleaning runs while
    // 6 GiB or less is free.
    const qint64 limit = (reserve + 1) * kGiB;

    if (isSameVolume(imageFolder, ftpFolder)) {
        qint64 free = m_probe.freeBytes(imageFolder);
        while (free >= 0 && free <= limit) {
            if (!strategyOn || !keepRunning())
                return 1;
            const int images = pruneOldestFiles(imageFolder);
            const int ftp = pruneOldestFiles(ftpFolder);
            // The pass ends only when neither folder yields a batch. If either one still does, the
            // loop reads the free space again and continues.
            if (images != 0 && ftp != 0)
                return 1;
            free = m_probe.freeBytes(imageFolder);
        }
        // Reached when free space rose above the limit or became unknown.
        return 0;
    }

    bool shortOfSpace = false;
    for (const QString &folder : {imageFolder, ftpFolder}) {
        qint64 free = m_probe.freeBytes(folder);
        while (free >= 0 && free < limit) {
            // A folder that cannot be cleaned further marks the result as short. The other folder
            // is still checked unless the thread has been asked to stop.
            if (!strategyOn || !keepRunning() || pruneOldestFiles(folder) != 0) {
                shortOfSpace = true;
                break;
            }
            free = m_probe.freeBytes(folder);
        }
        if (shortOfSpace && !keepRunning())
            break;
    }
    return shortOfSpace ? 1 : 0;
}

int DiskHousekeeper::pruneOldestFiles(const QString &folder)
{
    // Returns -1 for a missing folder and 1 when the index offers nothing, which includes a folder
    // that matches neither setting. It returns 0 after a batch, even if some of its files could
    // not be removed.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return -1;
    QStringList names;
    switch (housekeepingDirKind(folder)) {
    case 1:
        names = m_index->deleteOldestImageFiles();
        break;
    case 2:
        names = m_index->deleteOldestFtpFiles();
        break;
    default:
        break;
    }
    if (names.isEmpty())
        return 1;
    deleteListedFiles(folder, names);
    return 0;
}

int DiskHousekeeper::housekeepingDirKind(const QString &folder) const
{
    const QString images = imageFolder();
    const QString ftp = ftpFolder();
    // Both settings must be set. Cleaned absolute paths are compared as plain strings, so the same
    // folder reached through a symbolic link does not match.
    if (images.isEmpty() || ftp.isEmpty())
        return 0;
    const QString path = cleanAbsolute(folder);
    if (path == cleanAbsolute(images))
        return 1;
    if (path == cleanAbsolute(ftp))
        return 2;
    return 0;
}

bool DiskHousekeeper::isSameVolume(const QString &first, const QString &second) const
{
    const QString a = first.isEmpty() ? QString() : QFileInfo(first).absoluteFilePath();
    const QString b = second.isEmpty() ? QString() : QFileInfo(second).absoluteFilePath();
    if (a.isEmpty() || b.isEmpty()) {
        // Either failure returns false, so ensureFreeSpace then checks the two folders one by one.
        qWarning() << "无效的目录路径：" << first + QStringLiteral(" / ") + second;
        return false;
    }
    const QString rootA = m_probe.volumeRoot(a);
    const QString rootB = m_probe.volumeRoot(b);
    if (rootA.isEmpty() || rootB.isEmpty()) {
        qWarning() << "无法获取存储设备信息：" << a + QStringLiteral(" / ") + b;
        return false;
    }
    return rootA == rootB;
}

int DiskHousekeeper::deleteListedFiles(const QString &folder, const QStringList &paths)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir()) {
        qWarning() << "文件删除：目标目录不存在，跳过本次删除：" << folder;
        return 0;
    }
    // Canonical paths, so neither ".." nor a symbolic link leads a listed path out of the folder.
    const QString base = folderInfo.canonicalFilePath() + QLatin1Char('/');
    int deleted = 0;
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        // A relative listed path resolves against the process's working directory, not against
        // folder.
        const QFileInfo file(path);
        if (!file.isFile()) {
            qWarning() << "文件删除：非普通文件，跳过删除：" << path;
            continue;
        }
        const QString fileFolder = QFileInfo(file.absolutePath()).canonicalFilePath() + QLatin1Char('/');
        // The trailing slash on both sides stops a sibling such as /data/img2 from passing as
        // inside /data/img, while subfolders are accepted. A size of 1 means canonicalFilePath
        // came back empty. For example, with the folder /data/img, /data/img/../other/a.jpg
        // resolves to /data/other/ and is skipped.
        if (fileFolder.size() <= 1 || !fileFolder.startsWith(base)) {
            qWarning().noquote() << "文件删除：不在目标目录下，跳过删除：" << path << "（目标目录：" << base << "）";
            continue;
        }
        QFile victim(path);
        // Checked again right before removal, since the file may have vanished after the earlier
        // test.
        if (!victim.exists()) {
            qWarning() << "文件删除：文件不存在，跳过删除：" << path;
        } else if (victim.remove()) {
            ++deleted;
        } else {
            qWarning().noquote() << "文件删除：删除失败，错误信息：" << victim.errorString() << "，文件路径：" << path;
        }
    }
    qInfo().noquote() << "文件删除：目标目录" << folder << "处理完成，成功删除" << deleted << "个文件";
    return deleted;
}
