/*
 * Resolves where the program keeps its data and derives every file and folder path from that.
 * instance() creates the single config under a mutex and never deletes it. init() must run first:
 * it picks the data root, installs the crash handler and starts the log in that root. Before
 * init(), or when no candidate works, m_dataRoot is empty and most getters return an empty string.
 * Getters below the data root create the folders they return, so a non-empty result is a usable
 * folder; the paths under the program folder are only composed.
 */
#include "base/ZDConfig.h"

#include "CrashHandler.h"
#include "base/AppVersion.h"
#include "base/IniFile.h"
#include "base/ZDSaveLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {

QString cleanAbsolute(const QString &path)
{
    // Relative candidates are resolved against the current working directory, and native
    // separators become '/'.
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// True when path is a folder afterwards (it existed or was created with its parents).
bool ensureFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists())
        return false; // a file of that name
    return QDir().mkpath(path);
}

bool hasVisibleEntry(const QString &folder)
{
    const QDir dir(folder);
    // Without QDir::Hidden the list leaves out hidden entries, so a folder holding only hidden
    // files counts as empty.
    return dir.exists() && !dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

ZDConfig *ZDConfig::instance()
{
    // The mutex guards only the first creation; the config is never deleted.
    static QMutex mutex;
    static ZDConfig *config = nullptr;
    QMutexLocker lock(&mutex);
    if (!config)
        config = new ZDConfig;
    return config;
}

QString ZDConfig::chooseDataRoot(const QStringList &candidates, const QString &appName)
{
    QString root;
    for (const QString &candidate : candidates) {
        // Empty and whitespace-only candidates are skipped. The first candidate that is, or can
        // become, a folder wins, and a later one is tried only when it fails.
        if (candidate.trimmed().isEmpty())
            continue;
        const QString path = cleanAbsolute(candidate);
        if (ensureFolder(path)) {
            root = path;
            break;
        }
    }
    if (root.isEmpty() || appName.isEmpty())
        return root;

    // The app name is appended unless the root already ends in it, ignoring case. For example,
    // "/data" with "Foo" becomes "/data/Foo", while "/data/foo" stays. When the subfolder cannot
    // be made, the root stays the parent.
    if (QFileInfo(root).fileName().compare(appName, Qt::CaseInsensitive) != 0) {
        // A root of "/" already ends in a separator, so adding another would give "//".
        const QString sub = root == QLatin1String("/") ? root + appName : root + QLatin1Char('/') + appName;
        if (ensureFolder(sub))
            root = sub;
    }
    return root;
}

QString ZDConfig::safeFolderName(const QString &id)
{
    QString name = id;
    for (QChar &c : name) {
        const ushort u = c.unicode();
        // Replaces path separators, ':', DEL and the C0 and C1 control characters. For example,
        // "cam:1/a" becomes "cam_1_a".
        if (u == ':' || u == '/' || u == '\\' || u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            c = QLatin1Char('_');
    }
    // An empty name, "." and ".." would point at the parent folder itself or above it, so none is
    // returned.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

QString ZDConfig::crashDumpFileName(const QDateTime &localTime)
{
    // For example, "crash_20000101_12.00.00"; the lower-cased program version and ".dmp" are
    // appended next.
    const QString stamp = QStringLiteral("crash_%1").arg(localTime.toString(QStringLiteral("yyyyMMdd_HH.mm.ss")));
    return QStringLiteral("%1_%2").arg(stamp, QString::fromLatin1(kProgramVersion).toLower()) + QStringLiteral(".dmp");
}

void ZDConfig::init()
{
    const QString appName = QCoreApplication::applicationName();
    // Tried in this order: the environment override, the platform's per-user data folder, then the
    // program's own folder.
    const QStringList candidates = {
        qEnvironmentVariable("ZD_DATA_PATH"),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        programFolder(),
    };
    m_dataRoot = chooseDataRoot(candidates, appName);
    qDebug() << "ZDConfig::init..." << appName << m_dataRoot;

    const QString reporter = programFolder() + QStringLiteral("/ZDMorvaneCrashReporter");
    // The crash handler is installed even when no data root was found; it then receives an empty
    // path.
    zdcrash::install(m_dataRoot.toUtf8().constData(), QString::fromLatin1(kProgramVersion).toLower().toUtf8().constData(),
                     reporter.toUtf8().constData());

    // Without a data root nothing may be created or deleted: the lines then go to stderr only.
    ZDSaveLog::instance()->setPath(m_dataRoot.isEmpty() ? QString() : m_dataRoot + QStringLiteral("/log"));
    ZDSaveLog::instance()->start();
}

QString ZDConfig::programFolder() const
{
    // A test can set this to point the program-folder paths elsewhere.
    if (!m_programFolderForTest.isEmpty())
        return m_programFolderForTest;
    return QCoreApplication::applicationDirPath();
}

QString ZDConfig::programFilePath() const
{
    // Only the executable's file name is kept and joined to programFolder(), so the test override
    // applies here too.
    return programFolder() + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString ZDConfig::dataPath(const QString &subdir) const
{
    if (m_dataRoot.isEmpty())
        return QString();
    if (subdir.isEmpty())
        return m_dataRoot;
    const QString path = QStringLiteral("%1/%2").arg(m_dataRoot, subdir);
    // The subfolder is created when missing; a failure gives an empty path rather than one that
    // cannot be used.
    return ensureFolder(path) ? path : QString();
}

QString ZDConfig::settingsFilePath() const
{
    return m_dataRoot.isEmpty() ? QString() : m_dataRoot + QStringLiteral("/software.ini");
}

QString ZDConfig::aliasFilePath() const
{
    return m_dataRoot.isEmpty() ? QString() : m_dataRoot + QStringLiteral("/alias.ini");
}

QString ZDConfig::databasePath() const
{
    // Unlike the other getters, this neither checks for an empty root nor creates the folder;
    // openIn creates it.
    return m_dataRoot + QStringLiteral("/database");
}

QString ZDConfig::modelDataPath(const QString &name) const
{
    const QString models = dataPath(QStringLiteral("models"));
    const QString folder = safeFolderName(name);
    if (models.isEmpty() || folder.isEmpty())
        return QString();
    const QString path = models + QLatin1Char('/') + folder;
    // Only one level is made here, because dataPath has already created the models folder.
    if (QFileInfo(path).isDir() || QDir().mkdir(path))
        return path;
    return QString();
}

QString ZDConfig::modelPath(const QString &name) const
{
    const QString folder = safeFolderName(name);
    const QString models = dataPath(QStringLiteral("models")); // created as a side effect
    if (folder.isEmpty())
        return QString();
    // A user copy is preferred over the shipped one, but only when it holds at least one visible
    // entry.
    if (!models.isEmpty() && hasVisibleEntry(models + QLatin1Char('/') + folder))
        return models + QLatin1Char('/') + folder;
    const QString shipped = QStringLiteral("%1/models").arg(programFolder()) + QLatin1Char('/') + folder;
    if (hasVisibleEntry(shipped))
        return shipped;
    return QString();
}

QString ZDConfig::deviceDataPath(const QString &deviceId) const
{
    const QString folder = safeFolderName(deviceId);
    if (m_dataRoot.isEmpty() || folder.isEmpty())
        return QString();
    const QString devices = dataPath(QStringLiteral("devices"));
    if (devices.isEmpty())
        return QString();
    const QString path = devices + QLatin1Char('/') + folder;
    return ensureFolder(path) ? path : QString();
}

QString ZDConfig::imageSavePath(const QString &deviceId) const
{
    const QString group = QStringLiteral("IMGSAVER");
    const QString key = QStringLiteral("savepath");
    const QString ini = settingsFilePath();
    QString base;
    // A stored savepath wins. Otherwise the default under the data root is written back to the
    // ini, so later calls read it from there.
    if (hasIniValue(ini, key, group)) {
        base = readIniValue(ini, key, group).toString();
    } else if (!m_dataRoot.isEmpty()) {
        base = m_dataRoot + QStringLiteral("/images");
        writeIniValue(ini, key, base, group);
    }
    const QString folder = safeFolderName(deviceId);
    if (base.isEmpty() || folder.isEmpty())
        return QString();
    const QString path = base + QLatin1Char('/') + folder;
    return ensureFolder(path) ? path : QString();
}

QString ZDConfig::imagePath(const QString &name, const QString &dir) const
{
    if (dir.isEmpty())
        return QStringLiteral("%1/images/%2").arg(programFolder(), name);
    // A directory that already ends in a separator is joined without adding another.
    if (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

QString ZDConfig::crashDumpPath() const
{
    if (m_dataRoot.isEmpty())
        return QString();
    const QString name = crashDumpFileName(QDateTime::currentDateTime());
    const QString dump = m_dataRoot + QStringLiteral("/dump");
    if (ensureFolder(dump))
        return dump + QLatin1Char('/') + name;
    // When the dump folder cannot be created, the file goes into the data root itself.
    return m_dataRoot + QLatin1Char('/') + name;
}

QString ZDConfig::localSettingPath() const
{
    return QStringLiteral("%1/models/localsetting").arg(programFolder());
}

QString ZDConfig::barcodeSettingPath() const
{
    return QStringLiteral("%1/models/barcodesetting").arg(programFolder());
}

QString ZDConfig::offlineBarcodeSettingPath() const
{
    return QStringLiteral("%1/models/barcodesetting/offline").arg(programFolder());
}

QString ZDConfig::rfidSettingPath() const
{
    return QStringLiteral("%1/models/rfidsetting").arg(programFolder());
}

QString ZDConfig::resourcesPath() const
{
    return QStringLiteral("%1/models/resources").arg(programFolder());
}

QString ZDConfig::trainingSettingPath() const
{
    return QStringLiteral("%1/models/trainingsetting").arg(programFolder());
}

QString ZDConfig::tempPath() const
{
    return QDir::tempPath();
}
