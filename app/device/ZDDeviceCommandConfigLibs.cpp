// The command model's configuration libraries: rebuilding them from the device's MPCADD value,
// applying imported records to them, normalising MPCADD texts and the queries the editors ask.
// Libraries are created and deleted here in the GUI thread only; anything that may run on the
// worker changes them under the data mutex in one step and reports to the GUI thread afterwards.

#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"

#include "base/ZDI18nUtil.h"

#include <QDebug>
#include <QThread>

namespace {
const QString kMpcadd = QStringLiteral("MPCADD");
} // namespace

// Rebuilds the library set from the current MPCADD value when libraries are supported, then
// reloads the image settings whether they are supported or not. On the GUI thread each
// '|'-separated record becomes a new library, and a record that fromRecord rejects is dropped. For
// example, a value of three records with one unreadable record yields two libraries.
void ZDDeviceCommand::syncConfigLibs()
{
    if (isConfigLibSupported()) {
        // Libraries are parented to the model and deleted here, so only the model's own thread
        // rebuilds them. Any other thread updates the fields of the existing objects and cannot
        // add or remove a library.
        if (QThread::currentThread() != thread()) {
            // Only the GUI thread may create or delete libraries; elsewhere they are refreshed.
            qWarning() << "ZDDeviceCommand::syncConfigLibs...off the GUI thread, libraries refreshed in place";
            refreshConfigLibs();
        } else {
            QMap<int, ConfigLib *> fresh;
            const QByteArray value = currentValue(kMpcadd);
            if (!value.isEmpty()) {
                for (const QByteArray &part : value.split('|')) {
                    auto *lib = new ConfigLib(QPointer<ZDDeviceCommand>(this), this);
                    if (!lib->fromRecord(part)) {
                        delete lib;
                        continue;
                    }
                    // A later record of the same index wins.
                    delete fresh.value(lib->index());
                    fresh.insert(lib->index(), lib);
                }
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // After the swap, fresh holds the previous libraries. They are deleted below,
                // outside the lock, so the map read under the lock never points at a deleted
                // library.
                m_configLibs.swap(fresh);
            }
            qDeleteAll(fresh);
        }
    }
    loadImageSettings();
}

// Updates the existing libraries in place from the current MPCADD value, under the lock, and
// returns false only when that value is empty. Records are matched by index alone: a record whose
// index has no library is ignored, and no library is created or removed.
bool ZDDeviceCommand::refreshConfigLibs()
{
    const QByteArray v = currentValue(kMpcadd);
    if (v.isEmpty())
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const QByteArray &part : v.split('|')) {
        if (part.size() < 4)
            continue;
        // The first four characters are the index in hex, low byte first. "0100" gives the bytes
        // 0x01, 0x00 and so id 1, while "0001" gives id 256. A record whose first four characters
        // do not decode to two bytes is skipped.
        const QByteArray index = QByteArray::fromHex(part.left(4));
        if (index.size() != 2)
            continue;
        const qint16 id = qint16(quint8(index[0]) | (quint8(index[1]) << 8));
        if (ConfigLib *lib = m_configLibs.value(id))
            lib->fromRecordLocked(part);
    }
    return true;
}

// Emits configChanged on the library of the given index, once per (name, value) pair, and always
// from the model's thread. When called from another thread, the lambda holds its own copy of the
// list and is queued to that thread. An empty list emits nothing, and the emits are dropped if the
// index has no library by the time the lambda runs.
void ZDDeviceCommand::notifyConfigChanged(int index, const QList<QPair<QString, QString>> &changes)
{
    if (changes.isEmpty())
        return;
    auto notify = [this, index, changes] {
        // In the GUI thread, where libraries are deleted: the lookup is safe here.
        if (ConfigLib *lib = configLib(index))
            for (const auto &change : changes)
                emit lib->configChanged(index, change.first, change.second);
    };
    if (QThread::currentThread() == thread())
        notify();
    else
        QMetaObject::invokeMethod(this, notify, Qt::QueuedConnection);
}

// Applies each '|'-separated imported record to the existing library of the same index and sends
// the rebuilt record to the device as a temporary MPCADD change. MPCADDImportChangeUI is emitted
// once at the end. Returns true when libraries are unsupported. Otherwise it returns false if any
// record was unreadable, had no library, failed a parameter or was refused, and the remaining
// records are still applied.
bool ZDDeviceCommand::loadConfigLibs(const QString &mpcaddValue)
{
    if (!isConfigLibSupported())
        return true;
    bool allApplied = true;
    for (const QString &part : mpcaddValue.split(QLatin1Char('|'))) {
        // A scratch library with no owner, used only to parse the record.
        ConfigLib imported(nullptr, nullptr);
        if (!imported.fromRecord(part.toUtf8())) {
            allApplied = false;
            continue;
        }
        // The header values reported to listeners; each parameter is added below as it is applied.
        QList<QPair<QString, QString>> applied{
            {QStringLiteral("_Enable"), QString::number(imported.m_enable)},
            {QStringLiteral("_RetryCount"), QString::number(imported.m_retryCount)},
            {QStringLiteral("_ImageGroupNo"), QString::number(imported.m_imageGroupNo)},
            {QStringLiteral("_TaskNo"), QString::number(imported.m_taskNo)}};
        ChangedCmdInfo change;
        bool ok = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ConfigLib *lib = m_configLibs.value(imported.m_index);
            if (lib) {
                // The header as a whole, then the parameters; the library never gains one.
                lib->m_enable = imported.m_enable;
                lib->m_retryCount = imported.m_retryCount;
                lib->m_name = imported.m_name;
                lib->m_rawNameField = imported.m_rawNameField;
                lib->m_rawNameText = imported.m_rawNameText;
                lib->m_imageGroupNo = imported.m_imageGroupNo;
                lib->m_taskNo = imported.m_taskNo;
                ok = true;
                for (const auto &param : imported.m_params.getSubTagDatas()) {
                    // The first parameter the library rejects ends the loop with ok false, so the
                    // record's later parameters are neither applied nor reported.
                    ok = lib->setFieldLocked(param.first, QVariant(param.second));
                    applied.append({param.first, QString::fromUtf8(param.second)});
                    if (!ok)
                        break;
                }
                // The rebuilt record is both values of the change, and toRecordLocked may itself
                // set ok to false.
                const QByteArray record = ok ? lib->toRecordLocked(&ok) : QByteArray();
                change = {kMpcadd, QString(), QVariant(record), QVariant(record), 0};
            } else {
                // Emptied so that notifyConfigChanged emits nothing for an index that has no
                // library.
                applied.clear();
            }
        }
        // Notified outside the lock and before the send, so the editors see the imported values
        // even when the device later refuses them.
        notifyConfigChanged(imported.m_index, applied);
        if (!ok) {
            allApplied = false; // no such library, a parameter it lacks, or a name too long
            continue;
        }
        change.name = translateText(QStringLiteral("#IDS_ConfigLib"));
        // Sent at once and checked, so that a record the device refuses fails the import.
        QStringList failed;
        // sendBatch also records the acknowledged change in the history.
        if (!sendBatch({change}, failed, true) || failed.contains(kMpcadd))
            allApplied = false;
    }
    emit MPCADDImportChangeUI();
    return allApplied;
}

QString ZDDeviceCommand::buildConfigLibValue(const QString &text)
{
    QByteArray out;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        ConfigLib lib(nullptr, nullptr);
        if (!lib.fromRecord(part.toUtf8()))
            continue;
        if (!out.isEmpty())
            out += '|';
        out += lib.record();
    }
    return QString::fromUtf8(out);
}

// ---------------------------------------------------------------------------------------------
// Queries

ConfigLib *ZDDeviceCommand::configLib(int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_configLibs.value(index);
}

QString ZDDeviceCommand::configLibName(int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const ConfigLib *lib = m_configLibs.value(index);
    return lib ? lib->m_name : QString();
}

QMap<int, QString> ZDDeviceCommand::configLibNames() const
{
    QMap<int, QString> names;
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_configLibs.cbegin(); it != m_configLibs.cend(); ++it)
        names.insert(it.key(), it.value()->m_name);
    return names;
}

int ZDDeviceCommand::configLibCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_configLibs.size();
}

QStringList ZDDeviceCommand::configLibIds() const
{
    QStringList ids;
    std::lock_guard<std::mutex> lock(m_lock);
    for (int index : m_configLibs.keys())
        ids << QString::number(index);
    return ids;
}

// A copy of the map. The libraries stay owned by the model and may be deleted by the next rebuild
// on the GUI thread.
QMap<int, ConfigLib *> ZDDeviceCommand::configLibs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_configLibs;
}

// Answers from the first library only: a code counts as a library command when that library's
// valueLocked finds it. With no libraries the answer is false.
bool ZDDeviceCommand::isConfigLibCmd(const QString &cmd)
{
    if (!isConfigLibSupported())
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_configLibs.isEmpty())
        return false;
    QVariant ignored;
    return m_configLibs.first()->valueLocked(cmd, ignored, false);
}

// True as soon as any library has a non-zero enable value.
bool ZDDeviceCommand::anyConfigLibEnabled() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const ConfigLib *lib : m_configLibs)
        if (lib->m_enable != 0)
            return true;
    return false;
}
