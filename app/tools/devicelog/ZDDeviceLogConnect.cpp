/*
 * Implements one device's log connection. Downloads of the stored log go through the kit on the
 * log port, and data pieces routed to the object are written into numbered .ZDlog files of at most
 * fileLimit bytes each. downloadLog resets the file counters and builds fileBase before the query,
 * so the pieces of that download land in fileBase0.ZDlog, fileBase1.ZDlog and so on. The file
 * limit is one process-wide atomic shared by every connection.
 */
#include "tools/devicelog/ZDDeviceLogConnect.h"

#include "base/ZDConfig.h"
#include "ZDDeviceKit.h"
#include "base/ZDSettings.h"

#include <QFile>
#include <QStandardPaths>

#include <atomic>

namespace {
constexpr qint64 kDeviceLogFileLimit = 52428800;
// Atomic because it is read on worker threads and may be set from another thread.
std::atomic<qint64> g_deviceLogFileLimit{kDeviceLogFileLimit};
} // namespace

ZDDeviceLogConnect::ZDDeviceLogConnect(const QString &id, const QMap<QString, QString> &info, QObject *parent)
    : QObject(parent)
    , deviceId(id)
    , deviceInfo(info)
{
}

qint64 ZDDeviceLogConnect::fileLimit()
{
    return g_deviceLogFileLimit.load();
}

void ZDDeviceLogConnect::setFileLimit(qint64 bytes)
{
    // Zero or a negative value restores the default of 52428800 bytes, which is 50 MiB.
    g_deviceLogFileLimit.store(bytes > 0 ? bytes : kDeviceLogFileLimit);
}

bool ZDDeviceLogConnect::isConnected()
{
    return ZDDeviceKit::Instance()->isConnected(deviceId);
}

void ZDDeviceLogConnect::logRecv()
{
    ZDDeviceKit::Instance()->logRecv(deviceId);
}

void ZDDeviceLogConnect::stopLogRecv()
{
    ZDDeviceKit::Instance()->stopLogRecv(deviceId);
}

QString ZDDeviceLogConnect::fileName(int n) const
{
    // For example, fileBase "/dl/P_S_T_" and n 2 give "/dl/P_S_T_2.ZDlog".
    return fileBase + QString::number(n) + QStringLiteral(".ZDlog");
}

void ZDDeviceLogConnect::prepareFileBase()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Read from the settings under ("dir", "logUpdate"), with the user's download folder as the
    // default.
    QString folder = ZDSettings::instance()->value(QStringLiteral("dir"), QStringLiteral("logUpdate"), downloads).toString();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The device names its product and serial number; neither may lead outside the folder.
    const QString product = ZDConfig::safeFolderName(deviceInfo.value(QStringLiteral("Product Name")));
    const QString serial = ZDConfig::safeFolderName(deviceInfo.value(QStringLiteral("Serial Number")));
    // timeText comes from setTime and should be set before the download; when it is empty, the
    // name has two underscores in a row.
    fileBase = folder + product + QLatin1Char('_') + serial + QLatin1Char('_') + timeText + QLatin1Char('_');
}

void ZDDeviceLogConnect::downloadLog()
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    // A failed connect still emits dLogUpdateFinish, so whoever waits for the download's end is
    // released on this path too.
    if (!kit->connectToDevice(deviceId, ConnectType_Network, true, DevicePort_Log)) {
        emit connectFail();
        emit dLogUpdateFinish();
        return;
    }
    connected = true;
    emit connectSucc();

    // Reset per download, so failedPieces and the file numbers count only this download.
    fileIndex = 0;
    fileBytes = 0;
    writeFailures = 0;
    prepareFileBase();

    if (kit->logQuery(deviceId))
        emit finishLogUpload();
    else
        emit logUploadFail();

    // connected stays true when the kit reports that the disconnect failed.
    if (kit->disconnectFromDeviceEx(deviceId, DevicePort_Log))
        connected = false;
    emit dLogUpdateFinish();
}

bool ZDDeviceLogConnect::appendToFile(int n, const QByteArray &bytes)
{
    // Opened and closed for each piece, so no file stays open between pieces.
    QFile file(fileName(n));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const qint64 written = file.write(bytes);
    file.close();
    return written == bytes.size();
}

void ZDDeviceLogConnect::logDataReceivedSlot(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    const qint64 limit = fileLimit();
    const qint64 held = fileBytes;
    const qint64 size = data.size();
    // Example with a limit of 100: fileBytes 90 and a 10-byte piece fit (100 ≤ 100), so the piece
    // goes whole into the current file.
    if (held + size <= limit) {
        if (appendToFile(fileIndex, data))
            fileBytes = int(held + size);
        else
            ++writeFailures;
        return;
    }
    // Cut once: the current file is filled to the limit, the rest starts the next file.
    const qint64 head = qMax<qint64>(0, limit - held);
    bool ok = true;
    if (head > 0)
        ok = appendToFile(fileIndex, data.left(int(head)));
    ++fileIndex;
    const QByteArray rest = data.mid(int(head));
    // The rest is written whole even when it is larger than the limit; the next piece then moves
    // on to a new file, because held + size exceeds the limit.
    if (appendToFile(fileIndex, rest)) {
        fileBytes = rest.size();
    } else {
        fileBytes = 0;
        ok = false;
    }
    // One failure is counted per piece, whether one or both of its writes failed.
    if (!ok)
        ++writeFailures;
}
