#pragma once
// A vision camera's stored resources: AI models and template images, each kept in named groups
// on the camera. Sends the camera's resource commands, reads their replies into VisionResGroup /
// VisionResInfo, keeps the local cache of template images (<device folder>/templates/<uuid> and
// <uuid>@small) and owns the camera's resource task thread. The connection's login makes one per
// camera, as the connection's child.
//
// Threads: the list, group and delete commands, the cache and JSON helpers run in the GUI thread;
// loadModel, loadTemplate and getTemplate run in tasks on the resource task thread. A command
// waits in the kit's local event loop, in which this object may be deleted: a command then fails
// and touches nothing of it. Replies are outside input: a uuid from the camera names a cache file
// only when it is a plain file name.

#include "vision/VisionResInfo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

class ResTaskBase;
class ResTaskThread;
class ZDDeviceConnector;

class ZDVisionResource : public QObject
{
    Q_OBJECT
public:
    // Largest model file sent: data, named-field block and frame each hold it whole.
    static constexpr qint64 kMaxModelBytes = 256LL * 1024 * 1024;
    // The message that refuses a larger file, with the limit in it.
    static QString modelTooLargeText();

    ZDVisionResource(QPointer<ZDDeviceConnector> connector, QObject *parent, int taskIdleMs = 5000);
    // Deletes the task thread first: pending tasks go unrun, a running one is waited for.
    ~ZDVisionResource() override;

    // The device's data folder as the cache root; false without a connection or folder.
    bool init();
    // Hands a task to the task thread, which owns it from then on; null is ignored.
    void addTask(ResTaskBase *task);
    ResTaskThread *taskThread() const { return m_taskThread; }
    QString cacheDir() const { return m_cacheDir; }

    // ---- commands; `ok` (optional) receives the success value
    VisionResGroup newGroup(const QString &cmd, const QString &name, bool *ok = nullptr);
    bool deleteGroup(const QString &cmd, const QString &groupUuid, bool *ok = nullptr);
    bool deleteResource(const QString &cmd, const QString &groupUuid, const QString &uuid, bool *ok = nullptr);
    bool deleteTemplate(const QString &groupUuid, const QString &uuid, bool *ok = nullptr);
    QList<VisionResGroup> listResources(const QString &cmd, bool *ok = nullptr);
    // cmd "AMOLOD" (JSON in "ModelJsonInfo") or "OSTLOD" ("OCRJsonInfo"); data above
    // kMaxModelBytes is refused.
    VisionResInfo loadModel(const QString &cmd, const QString &op, const QString &groupUuid, const QString &name,
                            const QString &uuid, const QString &path, const QByteArray &data, bool *ok = nullptr);
    // Succeeds when the camera acknowledged with a uuid; a thumbnail that cannot be cached is
    // fetched again later like any missing one.
    VisionResInfo loadTemplate(const QString &op, const QString &groupUuid, const QString &name,
                               const QByteArray &data, bool *ok = nullptr);
    // Fetches a template image into the cache; true only when it was cached.
    bool getTemplate(const QString &groupUuid, const QString &uuid, bool thumbnail, const QString &type,
                     bool *ok = nullptr);

    // ---- cache
    // Empty for an empty uuid or one that is no plain file name.
    QString templateCachePath(const QString &uuid, bool small, const QString &type) const;
    QString templateCacheFile(const QString &uuid, bool small, const QString &type) const;
    void delTemplateCache(const QString &uuid);

    // ---- the entry's JSON form {"uuid","name","path","op","group_uuid"} (kept in solutions)
    static bool resInfoToJson(const VisionResInfo &info, const QString &groupUuid, QString &json);
    static bool resInfoFromJson(const QString &json, VisionResInfo &info, QString &groupUuid);

    // ---- reply readers
    bool parseVisionResList(const QByteArray &reply, QList<VisionResGroup> &groups) const;
    bool parseModelReply(const QByteArray &reply, VisionResInfo &info) const;
    // Reads the reply and writes its image to the cache; false when either fails.
    bool parseTemplateReply(const QByteArray &reply, bool small, VisionResInfo &info) const;
    // The reading half of parseTemplateReply: the entry and the image bytes, no cache write.
    static bool readTemplateReply(const QByteArray &reply, VisionResInfo &info, QByteArray &image);

private:
    // One protocol-7 command; false when the connection is gone, the reply is no ACK, or this
    // object was deleted or began to close meanwhile (alive false: touch nothing).
    bool command(const QString &code, const QByteArray &payload, int timeoutMs, QByteArray &reply, bool &alive);
    bool writeCacheFile(const QString &path, const QByteArray &data) const;

    QString m_cacheDir;
    ResTaskThread *m_taskThread = nullptr;
    QPointer<ZDDeviceConnector> m_connector;
    std::atomic<bool> m_closing{false};
};
