/*
 * Keeps one extracted firmware package current behind a shared_ptr, so each install holds its own
 * reference and the package's folder is removed when the last holder lets go. checkPackage
 * extracts under m_prepareMutex when the file is not current and then runs the package's
 * CheckUpGrade script. configHex and install read the current package, each matching the file name
 * again under m_mutex. Extraction drops the previous package before building the new one, so a
 * failed extraction leaves nothing current. No store mutex is held while a Lua script or a
 * download runs.
 */
#include "ZDFirmwarePackageStore.h"
#include "ZDKitLogging.h"

#include "ZDZip.h"
#include "lua/LuaFn.h"
#include "network/ZDFirmwareDownloadEngine.h"
#include "connection/IDataStreamReadWrite.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTemporaryDir>
#include <QUuid>

namespace zdkit {

// The destructor removes the folder, so the folder lasts exactly as long as the last shared_ptr to
// the package.
struct ZDFirmwarePackageStore::Package {
    QString file;       // the .ifp file as the caller named it
    QString folder;     // this extraction's folder
    QString script;
    QString config;
    QString firmware;
    QString firmwareExtension;
    QByteArray configBytes;
    QByteArray configHex;
    // While above 0, discard leaves the package current.
    int installs = 0;   // under the store's mutex

    ~Package()
    {
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }
};

// A function-local static, initialised once even with concurrent first calls.
ZDFirmwarePackageStore &ZDFirmwarePackageStore::instance()
{
    static ZDFirmwarePackageStore store;
    return store;
}

// The root gets a random suffix under the temp path. If it cannot be made, root() is empty and
// every extraction fails.
ZDFirmwarePackageStore::ZDFirmwarePackageStore()
    : m_root(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ZDFirmware-XXXXXX")))
{
    // QTemporaryDir makes the folder readable by this user only.
    if (!m_root->isValid())
        qCWarning(lcFirmware) << "***DataStream*** firmware packages: cannot create a private folder:" << m_root->errorString();
}

// Drops the current package, and with it its folder, before the QTemporaryDir member removes the
// root.
ZDFirmwarePackageStore::~ZDFirmwarePackageStore()
{
    m_current.reset();
}

QString ZDFirmwarePackageStore::root() const
{
    return m_root->isValid() ? m_root->path() : QString();
}

// Example: "a.IFP" is true, while "ifp" without a dot and "a.ifp.zip" are false.
bool ZDFirmwarePackageStore::isIfp(const QString &file)
{
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && file.mid(dot + 1).compare(QLatin1String("ifp"), Qt::CaseInsensitive) == 0;
}

namespace {

// Assigns an extracted path to the package's roles by its file name.
struct PackageFiles {
    QString script, config, firmware, firmwareExtension;

    // Paths without a '/' are ignored. A later file in the same role replaces an earlier one. A
    // firmware file needs exactly two dot-separated parts, the first being "firmware" in any case:
    // "firmware.nfp" sets extension "nfp", while "firmware.tar.gz" is ignored.
    void take(const QString &path)
    {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return;
        const QString name = path.mid(slash + 1);
        if (name.compare(QLatin1String("upgrade.lua"), Qt::CaseInsensitive) == 0) {
            script = path;
        } else if (name.compare(QLatin1String("cfg.json"), Qt::CaseInsensitive) == 0) {
            config = path;
        } else if (name.contains(QLatin1String("firmware"))) {
            const QStringList parts = name.split(QLatin1Char('.'));
            if (parts.size() == 2 && parts[0].compare(QLatin1String("firmware"), Qt::CaseInsensitive) == 0) {
                firmware = path;
                firmwareExtension = parts[1];
            }
        }
    }
};

// Counts entries not ending in '/', that is files and not directories, to compare with what
// extraction returned.
int fileEntryCount(const QString &zipFile)
{
    int count = 0;
    for (const QString &name : ZDZip::getFileList(zipFile))
        if (!name.endsWith(QLatin1Char('/')))
            ++count;
    return count;
}

} // namespace

bool ZDFirmwarePackageStore::extract(const QString &file)
{
    std::lock_guard<std::mutex> prepareLocker(m_prepareMutex);
    return extractLocked(file);
}

bool ZDFirmwarePackageStore::prepare(const QString &file)
{
    // Under the preparation lock, so two devices asking for the same package extract it once.
    std::lock_guard<std::mutex> prepareLocker(m_prepareMutex);
    // A current package is reused without extracting it again.
    return isCurrent(file) || extractLocked(file);
}

bool ZDFirmwarePackageStore::extractLocked(const QString &file)
{
    if (file.isEmpty() || !isIfp(file) || root().isEmpty())
        return false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_current.reset();  // a running install keeps its own folder alive
    }
    auto package = std::make_shared<Package>();
    package->file = file;
    package->folder = root() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    if (!QDir().mkpath(package->folder))
        return false;

    const QStringList extracted = ZDZip::extractDir(file, package->folder);
    // A package with an entry that was refused (a link, a path leaving the folder) is refused whole.
    if (extracted.isEmpty() || extracted.size() < fileEntryCount(file)) {
        qCDebug(lcFirmware) << "***DataStream*** firmware package refused, entries left out:" << file;
        // The local package's destructor removes the partly filled folder on this and each later
        // failure.
        return false;
    }
    PackageFiles files;
    for (const QString &path : extracted)
        files.take(path);
    if (files.script.isEmpty() || files.config.isEmpty() || files.firmware.isEmpty())
        return false;
    QFile config(files.config);
    if (!config.open(QIODevice::ReadOnly))
        return false;
    package->configBytes = config.readAll();
    if (package->configBytes.isEmpty())
        return false;
    QJsonParseError error;
    // The parse only validates; the raw bytes are what the script and configHex get.
    QJsonDocument::fromJson(package->configBytes, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    package->configHex = package->configBytes.toHex();
    package->script = files.script;
    package->config = files.config;
    package->firmware = files.firmware;
    package->firmwareExtension = files.firmwareExtension;

    std::lock_guard<std::mutex> locker(m_mutex);
    // Only a fully validated package is published.
    m_current = package;
    return true;
}

std::shared_ptr<ZDFirmwarePackageStore::Package> ZDFirmwarePackageStore::currentIf(const QString &file) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_current && isIfp(file) && m_current->file == file)
        return m_current;
    return nullptr;
}

bool ZDFirmwarePackageStore::isCurrent(const QString &file) const
{
    return currentIf(file) != nullptr;
}

bool ZDFirmwarePackageStore::checkUpGrade(const QString &file, const QByteArray &qrysys, const QByteArray &basqsy,
                                          const QByteArray &ifpchk, int &code)
{
    const std::shared_ptr<Package> package = currentIf(file);
    if (!package) {
        code = FirmwareCode_PackageNotReady;
        return false;
    }
    CLuaFn lua;
    // 0 means the script accepts; any other result is handed back as the code.
    const int result = lua.call(package->script, "CheckUpGrade", qrysys, basqsy, ifpchk, package->configBytes);
    if (result == 0)
        return true;
    code = result;
    return false;
}

int ZDFirmwarePackageStore::checkPackage(const QString &file, const QByteArray &qrysys, const QByteArray &basqsy,
                                         const QByteArray &ifpchk)
{
    if (!isIfp(file))
        return ifpchk.isEmpty() ? 0 : FirmwareCode_PackageRequired;
    if (!prepare(file))
        return FirmwareCode_PackageNotReady;
    int code = 0;
    if (checkUpGrade(file, qrysys, basqsy, ifpchk, code))
        return 0;
    // A refused package is dropped, so the next check extracts it afresh.
    discard(file);
    return code;
}

QByteArray ZDFirmwarePackageStore::configHex(const QString &file) const
{
    const std::shared_ptr<Package> package = currentIf(file);
    return package ? package->configHex : QByteArray();
}

void ZDFirmwarePackageStore::discard(const QString &file)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_current && m_current->file == file && m_current->installs == 0)
        m_current.reset();
}

bool ZDFirmwarePackageStore::install(const QString &file, IDataStreamReadWrite *transport, void *progress)
{
    std::shared_ptr<Package> package;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (!m_current || !isIfp(file) || m_current->file != file) {
            qCDebug(lcFirmware) << "***DataStream*** firmware package not prepared:" << file;
            return false;
        }
        package = m_current;
        // Counted under the mutex before it is released, so discard keeps the package. The local
        // shared_ptr keeps the folder even if another extraction replaces m_current.
        ++package->installs;
    }
    // The firmware's own extension picks the engine ("nfp" in any case: the package engine).
    const bool ok = transport
                    && ZDFirmwareDownloadEngine::download(package->firmware, transport, progress, transport->frameSize);

    std::lock_guard<std::mutex> locker(m_mutex);
    --package->installs;
    return ok;
}

bool ZDFirmwarePackageStore::packageInfo(const QString &file, QString &product, QString &hardware, QString &version,
                                         unsigned *error, const KernelTextReader &reader) const
{
    const std::shared_ptr<Package> package = currentIf(file);
    if (!package || !reader)
        return false;
    return reader(package->firmware, product, hardware, version, error);
}

bool zdFirmwareFileInfo(const QString &file, QString &product, QString &hardware, QString &version, unsigned *error,
                        const ZDFirmwarePackageStore::KernelTextReader &reader)
{
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    if (ZDFirmwarePackageStore::isIfp(file)) {
        if (!store.isCurrent(file))
            return true;
        return store.packageInfo(file, product, hardware, version, error, reader);
    }
    // For a plain file, a missing reader answers false.
    return reader && reader(file, product, hardware, version, error);
}

} // namespace zdkit
