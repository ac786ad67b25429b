/*
 * Loads and serves a device's resource package. init() applies only to vision cameras: it takes
 * the resource id from the connector's login info, finds the package folder or fetches it (a
 * RESDAT command, a zip written whole, the old folder cleared, the zip extracted), then loads the
 * device texts and the optional tool kit from it. After that, resourceFilePath and loadPage look
 * for property-page files, first in the package's barcodesetting folder and then in the program's
 * own. preparePage fills a page from the device's command model. The removal helpers clear owner
 * read-only flags before deleting, and the JSON getters read single members of a cJSON object.
 */
#include "device/ZDDeviceResource.h"

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "device/DeviceHooks.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyReader.h"

#include "ZDFile.h"
#include "ZDZip.h"

#include <cJSON.h>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// One minute, because the whole package arrives as the single reply value of one RESDAT send.
constexpr int kFetchTimeoutMs = 60000;

// True only for an existing folder with at least one entry, hidden and system entries included; an
// empty path or a plain file gives false.
bool hasEntries(const QString &dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    return !QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// Where a Windows read-only flag would be cleared: the owner may write (and enter a folder).
bool makeOwnerWritable(const QString &path, bool folder)
{
    // The new bits are ORed onto the current permissions, so nothing is taken away; folders also
    // get ExeOwner so they can be listed and entered.
    QFileDevice::Permissions p = QFileInfo(path).permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner;
    if (folder)
        p |= QFileDevice::ExeOwner;
    return QFile::setPermissions(path, p);
}

cJSON *jsonMember(cJSON *object, const QString &key)
{
    if (!object)
        return nullptr;
    const QByteArray name = key.toUtf8();
    // A null object gives null; the key is passed as UTF-8.
    return cJSON_GetObjectItem(object, name.constData()); // the case-insensitive lookup
}

} // namespace

// The exact path is tried first. On Linux a second pass matches case-insensitively among entries
// of the given kinds, taking the first in name order: name "Pages" with a folder "pages" in /m
// gives /m/pages. Other platforms use the exact check alone, and an empty result means no match.
QString findPackageEntry(const QString &dir, const QString &name, QDir::Filters filters)
{
    const QString exact = dir + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
#ifdef Q_OS_LINUX
    const QStringList entries = QDir(dir).entryList(filters | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir + QLatin1Char('/') + entry;
#else
    Q_UNUSED(filters)
#endif
    return QString();
}

QString findPackagePath(const QString &root, const QStringList &parts)
{
    if (root.isEmpty() || parts.isEmpty())
        return QString();
    QString path = root;
    // Each step goes down one level, and only the last part may be a file. With root /r and parts
    // {pages, a.xml}, the first step needs a folder "pages" and the second accepts a file or
    // folder "a.xml".
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // A name from a package never names a place elsewhere.
        if (part.isEmpty() || ZDConfig::safeFolderName(part) != part)
            return QString();
        const bool last = i + 1 == parts.size();
        path = findPackageEntry(path, part, last ? QDir::Files | QDir::Dirs : QDir::Dirs);
        if (path.isEmpty())
            return QString();
    }
    return path;
}

ZDDeviceResource::ZDDeviceResource(QPointer<ZDDeviceConnector> connector, QObject *parent)
    : QObject(parent), m_connector(std::move(connector))
{
    // The tool kit exists only when a factory is registered; otherwise m_tools stays null and init
    // skips it.
    if (VisionToolKitFactory factory = visionToolKitFactory())
        m_tools = factory(QPointer<ZDDeviceResource>(this), this);
}

ZDDeviceResource::~ZDDeviceResource()
{
    qDebug() << "ZDDeviceResource::~ZDDeviceResource...";
}

bool ZDDeviceResource::init()
{
    // Without a connector nothing can be loaded. Devices that are not vision cameras need no
    // package, so they succeed at once.
    if (!m_connector)
        return false;
    if (!m_connector->isVisionDevice())
        return true;

    const QVariantMap login = m_connector->loginInfo();
    // Needs the login info, so it is meaningful only after the connector's login has filled it;
    // without resId the product name stands in.
    if (login.contains(QStringLiteral("resId"))) {
        m_resourceId = login.value(QStringLiteral("resId")).toString();
    } else {
        qWarning() << "ZDDeviceResource::init(), resId isEmpty!";
        m_resourceId = m_connector->productName();
    }

    // The id names folders: ZDConfig reduces it to one safe folder name (empty when nothing
    // is left), and the zip file below takes the same name.
    m_resourceDir = ZDConfig::instance()->modelPath(m_resourceId);
    qInfo() << "ZDDeviceResource::init(), " << m_resourceId << m_resourceDir;
    // An empty modelPath result sends init to fetchPackage, which sets m_resourceDir itself; a
    // failed fetch ends init with false.
    if (m_resourceDir.isEmpty() && !fetchPackage())
        return false;

    // The connector is checked again because fetchPackage's send blocks in the kit's local event
    // loop, where the connector may have been deleted.
    if (!hasEntries(m_resourceDir) || !m_connector)
        return false;
    qInfo() << "ZDDeviceResource::reload..." << m_resourceId << m_resourceDir;
    // The device texts are loaded before the tool kit is initialised from the same folder.
    ZDI18nUtil::instance()->loadDeviceTexts(m_resourceId, m_resourceDir);
    if (m_tools)
        m_tools->init(m_resourceDir);
    return true;
}

bool ZDDeviceResource::fetchPackage()
{
    // The zip is placed in the data "models" folder under the safe folder name, and it is
    // extracted into modelDataPath's folder.
    m_resourceDir = ZDConfig::instance()->modelDataPath(m_resourceId);
    qInfo() << "ZDDeviceResource::init(), createVxResDir!" << m_resourceDir;
    const QString folder = ZDConfig::safeFolderName(m_resourceId);
    const QString models = ZDConfig::instance()->dataPath(QStringLiteral("models"));
    if (m_resourceDir.isEmpty() || folder.isEmpty() || models.isEmpty()) {
        qWarning() << "ZDDeviceResource::init(), resPath isEmpty!";
        return false;
    }

    QByteArray package;
    // The send uses protocol 7E07 with an empty payload and asks for no error code. Any result
    // other than ACK, or an empty reply, fails the fetch.
    if (m_connector->sendCmd(Protocol_7E07, QStringLiteral("RESDAT"), package, QByteArray(), nullptr,
                             kFetchTimeoutMs)
            != DataResult_ACK
        || package.isEmpty()) {
        qWarning() << "ZDDeviceResource::init(), send RESDAT fail!" << package.size();
        return false;
    }

    // Replaced whole: a write cut short (a full disk) leaves no cut archive to be unpacked.
    const QString zipPath = QStringLiteral("%1/%2.zip").arg(models, folder);
    QString reason;
    if (!ZDFile::replaceWholeFile(zipPath, package, &reason)) {
        qWarning() << "ZDDeviceResource::init(), open file fail!" << zipPath << reason;
        return false;
    }

    // An earlier extraction is cleared so old files cannot mix with the new package. Qt's
    // removeRecursively is tried first, then removeDirectory, which clears read-only flags. The
    // folder is checked again because ignoreErrors lets removeDirectory report success while
    // entries remain.
    if (hasEntries(m_resourceDir)) {
        makeOwnerWritable(m_resourceDir, true);
        if (!QDir(m_resourceDir).removeRecursively() && !removeDirectory(m_resourceDir, true)) {
            qWarning() << "ZDDeviceResource::init(), remove extractPath failed!" << m_resourceDir;
            return false;
        }
        if (hasEntries(m_resourceDir)) {
            qWarning() << "ZDDeviceResource::init(), remove extractPath failed!" << m_resourceDir;
            return false;
        }
    }
    // The mkpath result is not checked; a folder that cannot be made shows up as an empty
    // extraction list.
    QDir().mkpath(m_resourceDir);

    const QStringList files = ZDZip::extractDir(zipPath, m_resourceDir);
    qInfo() << "ZDDeviceResource::init(), extract files..." << files.size();
    if (files.isEmpty()) {
        qWarning() << "ZDDeviceResource::init(), extract-files failed!";
        return false;
    }
    // The zip is deleted only after a successful extraction; every earlier failure leaves it on
    // disk.
    QFile::remove(zipPath);
    return true;
}

// The package's barcodesetting folder is searched before the global one, and the first hit wins.
// Name a.xml with subFolder pages tries <resDir>/barcodesetting/pages/a.xml, then
// <global>/pages/a.xml. While m_resourceDir is empty, only the global folder is searched.
QString ZDDeviceResource::resourceFilePath(const QString &name, const QString &subFolder) const
{
    // A file name from a package page never names a place elsewhere.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..")
        || subFolder.contains(QLatin1String("..")))
        return QString();
    QStringList folders;
    if (!m_resourceDir.isEmpty())
        folders << m_resourceDir + QStringLiteral("/barcodesetting");
    folders << ZDConfig::instance()->barcodeSettingPath();
    for (const QString &folder : folders) {
        const QString candidate = subFolder.isEmpty() ? folder : findPackageEntry(folder, subFolder, QDir::Dirs);
        if (candidate.isEmpty())
            continue;
        const QString path = findPackageEntry(candidate, name, QDir::Files | QDir::Dirs);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

_tagZDPropertyInfo *ZDDeviceResource::loadPage(const QString &page, const QString &pageId) const
{
    // "main" becomes main.xml; "Main.XML" is kept as it is, since the suffix check ignores case.
    QString file = page;
    if (!file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        file += QStringLiteral(".xml");
    const QString path = resourceFilePath(file, QStringLiteral("pages"));
    if (path.isEmpty())
        return nullptr;
    _tagZDPropertyInfo *info = loadPropertyInfo(path, pageId.isEmpty() ? QStringList() : QStringList{pageId});
    if (!info)
        return nullptr;
    // The device configs are applied before translation, the same order preparePage uses.
    ZDDeviceConfigs::instance()->applyToPropertyInfo(info);
    translatePropertyPage(info);
    return info;
}

bool ZDDeviceResource::preparePage(_tagZDPropertyInfo *info, int mode)
{
    // mode is ignored; the page is filled into a throwaway value tree.
    Q_UNUSED(mode)
    ZDParamTree values;
    return preparePage(info, values);
}

bool ZDDeviceResource::preparePage(_tagZDPropertyInfo *info, ZDParamTree &values)
{
    ZDDeviceConfigs::instance()->applyToPropertyInfo(info);
    translatePropertyPage(info);
    // The page is filled only when the connector and its command model still exist, yet the result
    // is true either way.
    if (m_connector && m_connector->deviceCommand())
        m_connector->deviceCommand()->fillPageValues(info, &values, nullptr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Removal

bool ZDDeviceResource::removeDirectory(const QString &path, bool ignoreErrors)
{
    if (path.isEmpty())
        return false;
    QStringList dirs;
    // QDirIterator lists a folder before its subfolders, so prepending puts the deepest folders
    // first. The root is appended last, which gives a bottom-up order. NoSymLinks keeps linked
    // folders out of the walk.
    QDirIterator it(path, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        makeOwnerWritable(dir, true);
        dirs.prepend(dir);
    }
    dirs.append(path);
    // Files go first in every folder; unless ignoreErrors is set, the first failure stops the
    // removal.
    for (const QString &dir : dirs)
        if (!removeFiles(dir, ignoreErrors) && !ignoreErrors)
            return false;
    for (const QString &dir : dirs) {
        makeOwnerWritable(dir, true);
        // Folders that are already gone are skipped. A folder that cannot be removed either stops
        // the walk or, with ignoreErrors, is left behind.
        if (!QFileInfo::exists(dir))
            continue;
        if (!QDir().rmdir(dir)) {
            qWarning() << QStringLiteral("Cannot remove directory \"%1\"").arg(QDir::toNativeSeparators(dir));
            if (!ignoreErrors)
                return false;
        }
    }
    return true;
}

bool ZDDeviceResource::removeFiles(const QString &dir, bool ignoreErrors)
{
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        if (!removeFile(entry.filePath(), ignoreErrors))
            return false;
    return true;
}

bool ZDDeviceResource::removeFile(const QString &path, bool ignoreErrors)
{
    QFile file(path);
    const QFileInfo info(path);
    // A dangling symlink reports exists() false but isSymLink() true, so it is still removed; a
    // path that is truly missing counts as done.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (file.remove())
        return true;
    // One retry is made after making the file owner-writable, but only for a real file that lacked
    // WriteOwner. On a final failure, the result is ignoreErrors.
    if (!info.isSymLink() && !(info.permissions() & QFileDevice::WriteOwner) && makeOwnerWritable(path, false)
        && file.remove())
        return true;
    qWarning() << QStringLiteral("Cannot remove file %1, %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return ignoreErrors;
}

// ---------------------------------------------------------------------------------------------
// Translation and JSON

bool translatePropertyItem(_tagZDPropertyItem *item)
{
    if (!item)
        return false;
    item->displayName = translateText(item->displayName);
    item->stringList = translateText(item->stringList);
    return true;
}

bool translatePropertyPage(_tagZDPropertyInfo *info)
{
    if (!info)
        return false;
    // Every page, group and item name goes through translateText, and so does each item's string
    // list; a null info gives false.
    for (_tagZDPropertyPage *page : info->pages) {
        page->displayName = translateText(page->displayName);
        for (_tagZDPropertyGroup *group : page->groups) {
            group->displayName = translateText(group->displayName);
            for (_tagZDPropertyItem *item : group->items)
                translatePropertyItem(item);
        }
    }
    return true;
}

bool getJsonInt(cJSON *object, const QString &key, int &value)
{
    cJSON *m = jsonMember(object, key);
    // Each getter returns false only for a missing member; a member that is found is copied from
    // its cJSON fields whatever its JSON type.
    if (!m)
        return false;
    value = m->valueint;
    return true;
}

bool getJsonFloat(cJSON *object, const QString &key, float &value)
{
    cJSON *m = jsonMember(object, key);
    if (!m)
        return false;
    value = float(m->valuedouble);
    return true;
}

bool getJsonString(cJSON *object, const QString &key, QString &value)
{
    cJSON *m = jsonMember(object, key);
    if (!m)
        return false;
    value = QString::fromUtf8(m->valuestring); // null text for a member that holds no string
    return true;
}

bool getJsonBool(cJSON *object, const QString &key, bool &value)
{
    cJSON *m = jsonMember(object, key);
    if (!m)
        return false;
    // Any nonzero valueint counts as true.
    value = m->valueint != 0;
    return true;
}
