#pragma once
// A device's resource package and the description files it serves. A smart vision camera carries
// its own property pages, texts and vision tool kit: the package is fetched once (RESDAT), kept
// as <data>/models/<resource id> and never fetched again while that folder holds anything. Page
// files are looked up in the package first, then in the program's own setting folder, and loaded
// pages get the description tables' attributes and the current language's texts.
//
// Also the four small cJSON value getters other subsystems use.
//
// Threads: GUI thread (the fetch blocks in the kit's bounded local event loop).

#include "controls/ZDParamTree.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QString>

struct _tagZDPropertyInfo;
struct _tagZDPropertyItem;
struct cJSON;
class ZDDeviceConnector;
class IVisionToolKit;

class ZDDeviceResource : public QObject
{
    Q_OBJECT
public:
    ZDDeviceResource(QPointer<ZDDeviceConnector> connector, QObject *parent);
    ~ZDDeviceResource() override;

    // Scanners: true at once. Cameras: the package on disk (fetched and extracted when missing),
    // its device texts loaded and the tool kit pointed at it. False on any failure (logged).
    bool init();

    QString resourceId() const { return m_resourceId; }
    QString resourceDir() const { return m_resourceDir; }
    // The camera's tool kit (device/DeviceHooks.h); null when no vision subsystem is installed.
    QPointer<IVisionToolKit> visionTools() const { return m_tools; }

    // <package>/barcodesetting/<subFolder>/<name>, else the program's setting folder's; empty
    // when neither has it. On Linux a name that matches only without regard to case is taken
    // (the first in name order), as the packages are made on a case-insensitive system.
    QString resourceFilePath(const QString &name, const QString &subFolder) const;
    // A page file with the tables' attributes and the translations; null when it does not load.
    _tagZDPropertyInfo *loadPage(const QString &page, const QString &pageId) const;
    // Attributes, translations and the device's values for a description loaded elsewhere.
    bool preparePage(_tagZDPropertyInfo *info, int mode);
    // The same; the command model puts the values it filled into `values`.
    bool preparePage(_tagZDPropertyInfo *info, ZDParamTree &values);

    // Recursive removal that first makes read-only entries writable for their owner.
    static bool removeDirectory(const QString &path, bool ignoreErrors);
    static bool removeFiles(const QString &dir, bool ignoreErrors);
    static bool removeFile(const QString &path, bool ignoreErrors);

private:
    bool fetchPackage();

    QString m_resourceId;
    QString m_resourceDir;
    QPointer<ZDDeviceConnector> m_connector;
    QPointer<IVisionToolKit> m_tools;
};

// The entry of `dir` named `name`: the exact name, else (Linux) the first in name order that
// equals it without regard to case, as packages are made on a case-insensitive system. Empty
// when there is none.
QString findPackageEntry(const QString &dir, const QString &name, QDir::Filters filters);
// root/parts[0]/parts[1]/…, each part found as findPackageEntry finds it (folders, then the last
// as file or folder). Empty when one is missing, empty, or not one plain name (ZDConfig's
// safeFolderName would change it: "/", "\\", "..", control characters).
QString findPackagePath(const QString &root, const QStringList &parts);

// Display names and option lists through translateText; false for null.
bool translatePropertyPage(_tagZDPropertyInfo *info);
bool translatePropertyItem(_tagZDPropertyItem *item);

// A member of a cJSON object looked up by name without regard to case; false for a null object or
// a missing member. The member's type is not checked.
bool getJsonInt(cJSON *object, const QString &key, int &value);
bool getJsonFloat(cJSON *object, const QString &key, float &value);
bool getJsonString(cJSON *object, const QString &key, QString &value);
bool getJsonBool(cJSON *object, const QString &key, bool &value);
