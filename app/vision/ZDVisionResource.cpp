/*
 * Sends resource commands (groups, models, templates) to a camera through its device connector and
 * keeps template images in a per-device cache folder. Every command goes through command(), which
 * sends with protocol 7E07 and waits up to a per-call timeout. It also reports through alive
 * whether this object still exists and is not closing, and callers log or touch the cache only
 * when it does. Payloads are compact JSON, or named-field blocks for uploads, and replies are read
 * back as JSON or named fields. init() must succeed first to set the cache folder; without it
 * every cache path is empty.
 */
#include "vision/ZDVisionResource.h"

#include "base/JsonHelpers.h"
#include "base/NamedFieldBlock.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConnector.h"
#include "vision/ResTaskThread.h"

#include "ZDFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QThread>

#include <initializer_list>
#include <utility>

namespace {
// Listing, creating and deleting wait up to 60 s; uploads and full-size image fetches wait up to
// 300 s.
constexpr int kResListTimeoutMs = 60000;
constexpr int kResUploadTimeoutMs = 300000;

// Each member becomes a string value; a repeated key keeps the last value, since
// QJsonObject::insert replaces.
QByteArray resCmdJson(std::initializer_list<std::pair<const char *, QString>> members)
{
    QJsonObject object;
    for (const auto &m : members)
        object.insert(QLatin1String(m.first), m.second);
    return jsonToBytes(object, QJsonDocument::Compact);
}

QString resJsonText(const QJsonObject &object, const char *key)
{
    QString out;
    // out starts empty, so the result is empty whenever jsonString leaves it unset.
    jsonString(object, QLatin1String(key), &out);
    return out;
}

// Short form of a payload or reply for a trace line: the bytes when small, else their size.
QByteArray resTraceBytes(const QByteArray &bytes)
{
    // For example, a 2000-byte reply is traced as "<2000 bytes>", while a 512-byte one is shown in
    // full.
    return bytes.size() <= 512 ? bytes : QByteArray("<") + QByteArray::number(bytes.size()) + " bytes>";
}
} // namespace

void registerVisionResTypes()
{
    qRegisterMetaType<VisionResInfo>("VisionResInfo");
    qRegisterMetaType<VisionResGroup>("VisionResGroup");
}

ZDVisionResource::ZDVisionResource(QPointer<ZDDeviceConnector> connector, QObject *parent, int taskIdleMs)
    : QObject(parent), m_connector(std::move(connector))
{
    // The task thread is created with this object and deleted explicitly in the destructor.
    m_taskThread = new ResTaskThread(this, taskIdleMs);
    // The record types are registered here so the resource tasks' queued signals can carry them.
    registerVisionResTypes();
}

ZDVisionResource::~ZDVisionResource()
{
    qDebug() << "ZDVisionResource::~ZDVisionResource...";
    // A task past its send sees this and touches nothing more of this object.
    m_closing = true;
    // The flag is set before the thread is deleted, so a task returning from sendCmd during that
    // deletion already sees it.
    delete m_taskThread;
    m_taskThread = nullptr;
}

bool ZDVisionResource::init()
{
    if (!m_connector)
        return false;
    // The cache folder is keyed by the serial number when the connector reports one, else by its
    // device id.
    QString key = m_connector->infoValue(QStringLiteral("Serial Number"));
    if (key.isEmpty())
        key = m_connector->deviceId();
    m_cacheDir = ZDConfig::instance()->deviceDataPath(key);
    // Without a folder every cache path is empty, so template images cannot be stored.
    if (m_cacheDir.isEmpty())
        return false;
    qDebug() << "ZDVisionResource::init..." << key << m_cacheDir;
    return true;
}

void ZDVisionResource::addTask(ResTaskBase *task)
{
    // A null task, or a call after the destructor has cleared the thread, is ignored.
    if (task && m_taskThread)
        m_taskThread->addTask(task);
}

bool ZDVisionResource::command(const QString &code, const QByteArray &payload, int timeoutMs, QByteArray &reply,
                               bool &alive)
{
    // alive starts true, so a missing connector is a plain failure; only closing reports alive as
    // false.
    alive = true;
    if (!m_connector || m_closing) {
        alive = !m_closing;
        return false;
    }
    // The QPointer is taken before sending; if this object is deleted during the send, it turns
    // null and m_closing is never read.
    QPointer<ZDVisionResource> self(this);
    const EDataResult result = m_connector->sendCmd(Protocol_7E07, code, reply, payload, nullptr, timeoutMs);
    // Deleted meanwhile (GUI thread), or closing while a task waited (task thread).
    if (!self || m_closing) {
        alive = false;
        return false;
    }
    // Only DataResult_ACK counts as success; any other result fails with alive still true.
    return result == DataResult_ACK;
}

// ---------------------------------------------------------------------------------------------
// Commands

VisionResGroup ZDVisionResource::newGroup(const QString &cmd, const QString &name, bool *ok)
{
    const QByteArray payload = resCmdJson({{"TopLevelNodes-Name", name}});
    QByteArray reply;
    bool alive = true;
    // cmd selects the tree, and the camera answers with the new group's UUID and name.
    bool success = command(cmd, payload, kResListTimeoutMs, reply, alive);
    VisionResGroup group;
    if (success) {
        const QJsonObject object = parseJsonObject(reply);
        group.uuid = resJsonText(object, "TopLevelNodes-UUID");
        group.name = resJsonText(object, "TopLevelNodes-Name");
        // An ACK without a UUID counts as failure, and the half-read group is reset, so callers
        // never get a name without a uuid.
        success = !group.uuid.isEmpty();
        if (!success)
            group = VisionResGroup();
    }
    // Tracing runs only while alive, as with every trace that follows a command below.
    if (alive)
        qDebug() << "ZDVisionResource::newGroup..." << cmd << payload << success << resTraceBytes(reply);
    if (ok)
        *ok = success;
    return group;
}

bool ZDVisionResource::deleteGroup(const QString &cmd, const QString &groupUuid, bool *ok)
{
    const QByteArray payload = resCmdJson({{"TopLevelNodes-UUID", groupUuid}});
    QByteArray reply;
    bool alive = true;
    const bool success = command(cmd, payload, kResListTimeoutMs, reply, alive);
    if (alive)
        qDebug() << "ZDVisionResource::deleteGroup..." << cmd << payload << success << resTraceBytes(reply);
    if (ok)
        *ok = success;
    return success;
}

bool ZDVisionResource::deleteResource(const QString &cmd, const QString &groupUuid, const QString &uuid, bool *ok)
{
    bool success = false;
    // An empty group or item uuid sends nothing and fails.
    if (!groupUuid.isEmpty() && !uuid.isEmpty()) {
        const QByteArray payload = resCmdJson({{"TopLevelNodes-UUID", groupUuid}, {"SecondLevelNodes-UUID", uuid}});
        QByteArray reply;
        bool alive = true;
        success = command(cmd, payload, kResListTimeoutMs, reply, alive);
        if (alive)
            qDebug() << "ZDVisionResource::deleteResource..." << cmd << payload << success << resTraceBytes(reply);
    }
    if (ok)
        *ok = success;
    return success;
}

bool ZDVisionResource::deleteTemplate(const QString &groupUuid, const QString &uuid, bool *ok)
{
    bool success = false;
    if (!groupUuid.isEmpty() && !uuid.isEmpty()) {
        const QByteArray payload = resCmdJson({{"TopLevelNodes-UUID", groupUuid}, {"SecondLevelNodes-UUID", uuid}});
        QByteArray reply;
        bool alive = true;
        success = command(QStringLiteral("BMIDEL"), payload, kResListTimeoutMs, reply, alive);
        if (alive) {
            qDebug() << "BMIDEL:" << payload << success << resTraceBytes(reply);
            // The cached full image and thumbnail are removed only after the camera confirms, and
            // only while the object is alive.
            if (success)
                delTemplateCache(uuid);
        }
    }
    if (ok)
        *ok = success;
    return success;
}

QList<VisionResGroup> ZDVisionResource::listResources(const QString &cmd, bool *ok)
{
    QList<VisionResGroup> groups;
    QByteArray reply;
    bool alive = true;
    bool success = command(cmd, QByteArray(), kResListTimeoutMs, reply, alive);
    // groups stays empty on any failure, since the reader fills it only after the reply has parsed
    // as an object.
    if (success)
        success = parseVisionResList(reply, groups);
    if (alive)
        qDebug() << "ZDVisionResource::listResources..." << cmd << success << resTraceBytes(reply);
    if (ok)
        *ok = success;
    return groups;
}

QString ZDVisionResource::modelTooLargeText()
{
    // The limit is shown in whole MiB, rounded down by integer division.
    return translateText(QStringLiteral("#IDS_ModelFile_TooLarge")).arg(kMaxModelBytes / (1024 * 1024));
}

VisionResInfo ZDVisionResource::loadModel(const QString &cmd, const QString &op, const QString &groupUuid,
                                          const QString &name, const QString &uuid, const QString &path,
                                          const QByteArray &data, bool *ok)
{
    VisionResInfo info;
    bool success = false;
    // The size limit is checked first, so an oversized upload fails without contacting the camera.
    // Empty data, group uuid or name also send nothing, while uuid, path and op may be empty.
    if (data.size() > kMaxModelBytes) {
        qWarning() << "ZDVisionResource::loadModel...refused, the model is larger than" << kMaxModelBytes
                   << "bytes:" << data.size();
    } else if (!groupUuid.isEmpty() && !name.isEmpty() && !data.isEmpty()) {
        const QByteArray json = resCmdJson({{"TopLevelNodes-UUID", groupUuid},
                                            {"SecondLevelNodes-Name", name},
                                            {"SecondLevelNodes-UUID", uuid},
                                            {"Path", path},
                                            {"Operator", op}});
        QByteArray block;
        // The JSON descriptor field is named after the command: ModelJsonInfo for AMOLOD and
        // OCRJsonInfo for OSTLOD. Any other command sends only the data field.
        if (cmd == QLatin1String("AMOLOD"))
            appendNamedField(block, QStringLiteral("ModelJsonInfo"), json);
        else if (cmd == QLatin1String("OSTLOD"))
            appendNamedField(block, QStringLiteral("OCRJsonInfo"), json);
        appendNamedField(block, QStringLiteral("data"), data);
        QByteArray reply;
        bool alive = true;
        success = command(cmd, block, kResUploadTimeoutMs, reply, alive);
        if (success) {
            // The reply supplies uuid and path from its ModelJsonInfo field; name and op are taken
            // from the request.
            success = parseModelReply(reply, info);
            info.name = name;
            info.op = op;
        }
        if (!success)
            info = VisionResInfo();
        if (alive)
            qDebug() << "ZDVisionResource::loadModel..." << cmd << json << data.size() << block.size() << success
                     << reply.size();
    }
    if (ok)
        *ok = success;
    return info;
}

VisionResInfo ZDVisionResource::loadTemplate(const QString &op, const QString &groupUuid, const QString &name,
                                             const QByteArray &data, bool *ok)
{
    VisionResInfo info;
    bool success = false;
    if (!groupUuid.isEmpty() && !name.isEmpty() && !data.isEmpty()) {
        // Templates are always announced as BMP images under the BMILOD command.
        const QByteArray json = resCmdJson({{"TopLevelNodes-UUID", groupUuid},
                                            {"SecondLevelNodes-Name", name},
                                            {"ImgType", QStringLiteral("BMP")},
                                            {"Operator", op}});
        QByteArray block;
        appendNamedField(block, QStringLiteral("ImgJsonInfo"), json);
        appendNamedField(block, QStringLiteral("data"), data);
        QByteArray reply;
        bool alive = true;
        success = command(QStringLiteral("BMILOD"), block, kResUploadTimeoutMs, reply, alive);
        QByteArray thumbnail;
        if (success)
            success = readTemplateReply(reply, info, thumbnail);
        if (success && ZDConfig::safeFolderName(info.uuid) != info.uuid) {
            // A uuid that is no plain file name could never be cached or fetched again.
            qWarning() << "ZDVisionResource::loadTemplate...refused uuid" << info.uuid;
            success = false;
        }
        if (success) {
            // The camera holds the template now: a thumbnail that cannot be cached is fetched
            // later like any missing one, never reported as a failed upload.
            const QString file = templateCachePath(info.uuid, true, QString());
            // Cached as uuid@small with no extension, the same name getTemplate writes for
            // thumbnails and delTemplateCache removes.
            if (file.isEmpty() || !writeCacheFile(file, thumbnail))
                qWarning() << "ZDVisionResource::loadTemplate...thumbnail not cached" << info.uuid << file;
            info.name = name;
            info.op = op;
        } else {
            info = VisionResInfo();
        }
        if (alive)
            qDebug() << "BMILOD:" << json << block.size() << success << reply.size();
    }
    if (ok)
        *ok = success;
    return info;
}

bool ZDVisionResource::getTemplate(const QString &groupUuid, const QString &uuid, bool thumbnail,
                                   const QString &type, bool *ok)
{
    qDebug() << "ZDVisionResource::getTemplate..." << QThread::currentThreadId() << groupUuid << uuid << thumbnail;
    bool success = false;
    if (!groupUuid.isEmpty() && !uuid.isEmpty()) {
        const QByteArray payload = resCmdJson(
            {{"TopLevelNodes-UUID", groupUuid}, {"SecondLevelNodes-UUID", uuid}, {"ImgType", type}});
        QByteArray reply;
        bool alive = true;
        // Thumbnails use BMIGTH with the 60 s wait and full images use BMIGOR with 300 s. type
        // only asks the camera for a format and does not name the cache file.
        success = command(thumbnail ? QStringLiteral("BMIGTH") : QStringLiteral("BMIGOR"), payload,
                          thumbnail ? kResListTimeoutMs : kResUploadTimeoutMs, reply, alive);
        if (success) {
            VisionResInfo info;
            // The image is not returned: success means it was written to the cache under the uuid
            // the reply names, e.g. <cacheDir>/templates/u@small for a thumbnail of uuid u.
            success = parseTemplateReply(reply, thumbnail, info);
        }
        if (alive)
            qDebug() << "ZDVisionResource::getTemplate..." << payload << success << reply.size();
    }
    if (ok)
        *ok = success;
    return success;
}

// ---------------------------------------------------------------------------------------------
// Cache

QString ZDVisionResource::templateCachePath(const QString &uuid, bool small, const QString &type) const
{
    // An empty uuid, or a missing init(), gives an empty path, which every caller here treats as
    // no cache.
    if (uuid.isEmpty() || m_cacheDir.isEmpty())
        return QString();
    // The uuid comes from the camera: only a plain file name may name a cache file.
    if (ZDConfig::safeFolderName(uuid) != uuid) {
        qWarning() << "ZDVisionResource::templateCachePath...refused uuid" << uuid;
        return QString();
    }
    const QString folder = QStringLiteral("%1/%2").arg(m_cacheDir, QStringLiteral("templates"));
    // The templates folder is made on first use, even from this const method. It is tested again
    // after mkpath so that only an existing directory is used.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return QString();
    if (!QFileInfo(folder).isDir())
        return QString();
    const QString file = small ? uuid + QStringLiteral("@small") : uuid;
    QString path = QStringLiteral("%1/%2").arg(folder, file);
    if (!type.isEmpty())
        path = QStringLiteral("%1.%2").arg(path, type.toLower());
    return path;
}

QString ZDVisionResource::templateCacheFile(const QString &uuid, bool small, const QString &type) const
{
    const QString path = templateCachePath(uuid, small, type);
    // Returns the path only when that file already exists, else an empty string.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

void ZDVisionResource::delTemplateCache(const QString &uuid)
{
    const QString full = templateCachePath(uuid, false, QString());
    // A refused uuid or a missing cache folder removes nothing, not even the thumbnail.
    if (full.isEmpty()) {
        qWarning() << "ZDVisionResource::delTemplateCache...nothing removed for" << uuid;
        return;
    }
    if (QFile::exists(full) && QFile::remove(full))
        qDebug() << "[delTemplateCache] 1..." << uuid << full;
    // Only names without an extension are removed here: the full image and the @small thumbnail.
    const QString small = templateCachePath(uuid, true, QString());
    if (!small.isEmpty() && QFile::exists(small) && QFile::remove(small))
        qDebug() << "[delTemplateCache] 2..." << uuid << small;
}

bool ZDVisionResource::writeCacheFile(const QString &path, const QByteArray &data) const
{
    // Written whole or not at all: a failed write leaves the previous file or none.
    return ZDFile::replaceWholeFile(path, data);
}

// ---------------------------------------------------------------------------------------------
// JSON form

bool ZDVisionResource::resInfoToJson(const VisionResInfo &info, const QString &groupUuid, QString &json)
{
    // An entry without a uuid has no JSON form. The keys are lowercase and differ from the
    // camera's keys, and group_uuid carries the group alongside the entry.
    if (info.uuid.isEmpty())
        return false;
    const QByteArray bytes = resCmdJson(
        {{"uuid", info.uuid}, {"name", info.name}, {"path", info.path}, {"op", info.op}, {"group_uuid", groupUuid}});
    json = QString::fromUtf8(bytes);
    return true;
}

bool ZDVisionResource::resInfoFromJson(const QString &json, VisionResInfo &info, QString &groupUuid)
{
    const QJsonObject object = parseJsonObject(json.toUtf8());
    // Text that is not a JSON object, or an empty object, fails before any field is read.
    if (object.isEmpty())
        return false;
    jsonString(object, QStringLiteral("uuid"), &info.uuid);
    jsonString(object, QStringLiteral("name"), &info.name);
    jsonString(object, QStringLiteral("path"), &info.path);
    jsonString(object, QStringLiteral("op"), &info.op);
    jsonString(object, QStringLiteral("group_uuid"), &groupUuid);
    // Success needs a non-empty uuid; the other fields may end up empty.
    return !info.uuid.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Reply readers

bool ZDVisionResource::parseVisionResList(const QByteArray &reply, QList<VisionResGroup> &groups) const
{
    const QJsonObject object = parseJsonObject(reply);
    // Even a well-formed empty object fails here, and groups is cleared only after this check.
    if (object.isEmpty()) {
        qDebug() << "ZDVisionResource::parseVisionResList...fail!" << resTraceBytes(reply);
        return false;
    }
    groups.clear();
    const QJsonArray top = jsonArray(object, QStringLiteral("TopLevelNodes"));
    // Order follows the camera's arrays. Groups or items without a UUID are skipped, while a group
    // with no items is kept.
    for (const QJsonValue &topValue : top) {
        const QJsonObject groupObject = topValue.toObject();
        VisionResGroup group;
        group.uuid = resJsonText(groupObject, "UUID");
        if (group.uuid.isEmpty())
            continue;
        group.name = resJsonText(groupObject, "Name");
        const QJsonArray second = jsonArray(groupObject, QStringLiteral("SecondLevelNodes"));
        for (const QJsonValue &itemValue : second) {
            const QJsonObject itemObject = itemValue.toObject();
            VisionResInfo info;
            info.uuid = resJsonText(itemObject, "UUID");
            if (info.uuid.isEmpty())
                continue;
            info.name = resJsonText(itemObject, "Name");
            info.path = resJsonText(itemObject, "Path");
            info.op = resJsonText(itemObject, "Operator");
            group.items.append(info);
        }
        groups.append(group);
    }
    return true;
}

bool ZDVisionResource::parseModelReply(const QByteArray &reply, VisionResInfo &info) const
{
    if (reply.isEmpty())
        return false;
    // A reply lacking the ModelJsonInfo field leaves uuid unset and so fails.
    const QMap<QString, QByteArray> fields = parseNamedFields(reply);
    const auto json = fields.constFind(QStringLiteral("ModelJsonInfo"));
    if (json != fields.constEnd()) {
        jsonStringFromBytes(*json, QStringLiteral("SecondLevelNodes-UUID"), &info.uuid);
        jsonStringFromBytes(*json, QStringLiteral("Path"), &info.path);
    }
    return !info.uuid.isEmpty();
}

bool ZDVisionResource::readTemplateReply(const QByteArray &reply, VisionResInfo &info, QByteArray &image)
{
    if (reply.isEmpty())
        return false;
    const QMap<QString, QByteArray> fields = parseNamedFields(reply);
    const auto json = fields.constFind(QStringLiteral("ImgJsonInfo"));
    const auto data = fields.constFind(QStringLiteral("data"));
    // Both the descriptor and the image field are required, and the image must be non-empty; image
    // is written only on success.
    if (json == fields.constEnd() || data == fields.constEnd())
        return false;
    jsonStringFromBytes(*json, QStringLiteral("SecondLevelNodes-UUID"), &info.uuid);
    jsonStringFromBytes(*json, QStringLiteral("Path"), &info.path);
    if (info.uuid.isEmpty() || data->isEmpty())
        return false;
    image = *data;
    return true;
}

bool ZDVisionResource::parseTemplateReply(const QByteArray &reply, bool small, VisionResInfo &info) const
{
    QByteArray image;
    if (!readTemplateReply(reply, info, image))
        return false;
    // The file is named by the uuid the reply carries, with no extension; a refused uuid or a
    // failed write fails the fetch.
    const QString path = templateCachePath(info.uuid, small, QString());
    if (path.isEmpty() || !writeCacheFile(path, image)) {
        qDebug() << "ZDVisionResource::getTemplate...SaveImage fail!" << path << image.size();
        return false;
    }
    return true;
}
