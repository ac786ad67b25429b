/*
 * Loads XML description tables from the barcode and RFID setting folders into one shared, lazily
 * created object, and answers lookups on them. init reads the device list, trigger events, command
 * references and symbology names in a fixed order and stops at the first file that fails.
 * Afterwards the other methods only read the filled maps, except getLenCmds and setGetLenValue,
 * which reset and fill the lengths of length-query commands. Model lookups strip the ZDS prefixes
 * and search each category with matchInCategory: an exact key first, then cuts at '-', then a
 * prefix match. Page catalogues and tool layouts are read on demand from their own files and are
 * not kept.
 */
#include "device/ZDDeviceConfigs.h"

#include "ZDXml.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "controls/ZDPropertyReader.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

// The pointer is stored with release order only after construction, so the lock-free acquire load
// in instance sees a fully built object. g_instanceMutex serialises creation so two threads never
// both construct one.
std::atomic<ZDDeviceConfigs *> g_instance{nullptr};
QMutex g_instanceMutex;

// Parses a description file; false when it cannot be read, is not well-formed or has another root.
bool readRoot(const QString &file, const QString &rootName, QDomDocument &doc, QDomElement &root)
{
    QFile f(file);
    // Text mode converts line endings while reading; the file is closed when f leaves scope.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    if (!ZDXml::setContent(doc, &f))
        return false;
    root = doc.documentElement();
    // This is only a tag-name check. For example, a Devices.xml whose root is <Device> returns
    // false, and that stops init.
    return root.tagName() == rootName;
}

// Every descendant element of that name, in document order.
QList<QDomElement> descendants(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> out;
    // elementsByTagName searches the whole subtree, not just direct children, so nested elements
    // of the same name are included as well.
    const QDomNodeList nodes = parent.elementsByTagName(name);
    out.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i)
        out.append(nodes.at(i).toElement());
    return out;
}

// Removes every occurrence of "ZDS-" and "ZDS_", not only a leading one. For example,
// "ZDS-2200-SR" becomes "2200-SR". Models are stored under this key by loadDevices, and lookups
// compare against it.
QString modelKey(const QString &id)
{
    QString key = id;
    key.remove(QStringLiteral("ZDS-"));
    key.remove(QStringLiteral("ZDS_"));
    return key;
}

// Appends the groups in order, recording each new link name as addGroup does.
void appendGroups(_tagZDTriggerInfo &target, const _tagZDTriggerInfo &more)
{
    // Goes through addGroup so the link names are recorded exactly as for groups that loadEvents
    // adds itself.
    for (const _tagZDTriggerGroup &group : more.groups)
        target.addGroup(group);
}

} // namespace

// Double-checked creation: once the pointer is published, the fast path returns without locking.
// parent only takes effect on the call that creates the object; later calls ignore it.
ZDDeviceConfigs *ZDDeviceConfigs::instance(QObject *parent)
{
    ZDDeviceConfigs *configs = g_instance.load(std::memory_order_acquire);
    if (configs)
        return configs;
    QMutexLocker lock(&g_instanceMutex);
    configs = g_instance.load(std::memory_order_relaxed);
    if (!configs) {
        configs = new ZDDeviceConfigs(parent);
        g_instance.store(configs, std::memory_order_release);
    }
    return configs;
}

// Creates the object without a parent if none exists, then runs init. Once init has succeeded,
// later calls return true at once.
bool ZDDeviceConfigs::initInstance()
{
    ZDDeviceConfigs *configs = g_instance.load(std::memory_order_acquire);
    if (!configs) {
        QMutexLocker lock(&g_instanceMutex);
        configs = g_instance.load(std::memory_order_relaxed);
        if (!configs) {
            configs = new ZDDeviceConfigs(nullptr);
            g_instance.store(configs, std::memory_order_release);
        }
    }
    return configs->init();
}

void ZDDeviceConfigs::releaseInstance()
{
    // The pointer is cleared by exchange before the delete, so a later instance call builds a
    // fresh, uninitialised object.
    delete g_instance.exchange(nullptr);
}

bool ZDDeviceConfigs::init()
{
    // A failed init leaves initialised false, so the next call reads every file again into the
    // tables the partial run already filled.
    if (initialised)
        return true;
    const QString barcode = ZDConfig::instance()->barcodeSettingPath();
    const QString rfid = ZDConfig::instance()->rfidSettingPath();
    // A failure ends the chain. For example, a missing Refs.xml in the barcode folder leaves
    // symbologies and every RFID table unread. Events and Refs from both folders go into the same
    // maps, with the RFID entries added after the barcode ones.
    if (!loadDevices(barcode + QStringLiteral("/devices/Devices.xml"))
        || !loadEvents(barcode + QStringLiteral("/Events.xml"))
        || !loadRefs(barcode + QStringLiteral("/Refs.xml"))
        || !loadSymbologies(barcode + QStringLiteral("/Symbologies.xml"))
        || !loadEvents(rfid + QStringLiteral("/Events.xml"))
        || !loadRefs(rfid + QStringLiteral("/Refs.xml")))
        return false;
    initialised = true;
    return true;
}

bool ZDDeviceConfigs::loadDevices(const QString &file)
{
    QDomDocument doc;
    QDomElement root;
    if (!readRoot(file, QStringLiteral("Devices"), doc, root))
        return false;
    if (root.hasAttribute(QStringLiteral("Type")))
        deviceTypeFilter = root.attribute(QStringLiteral("Type")).toInt();
    if (root.hasAttribute(QStringLiteral("Filter")))
        modelFilter = root.attribute(QStringLiteral("Filter")) != QLatin1String("0");
    const QString language = ZDSettings::instance()->language();
    const QString offline = ZDConfig::instance()->offlineBarcodeSettingPath();
    for (const QDomElement &category : descendants(root, QStringLiteral("Category"))) {
        const QString categoryId = category.attribute(QStringLiteral("id"));
        if (categoryId.isEmpty())
            continue;
        QMap<QString, DeviceModelInfo> models;
        for (const QDomElement &device : descendants(category, QStringLiteral("Device"))) {
            DeviceModelInfo info;
            info.id = device.attribute(QStringLiteral("id"));
            if (info.id.isEmpty())
                continue;
            const QString lang = device.attribute(QStringLiteral("lang"));
            // A Device with a lang attribute is kept only when it matches the current interface
            // language. A Device without lang is kept for every language.
            if (!lang.isEmpty() && lang != language)
                continue;
            info.name = device.attribute(QStringLiteral("name"));
            info.icon = device.attribute(QStringLiteral("icon"));
            info.cmpkey = device.attribute(QStringLiteral("cmpkey"));
            const QString xml = device.attribute(QStringLiteral("xml"));
            if (!xml.isEmpty())
                info.xml = offline + QLatin1Char('/') + xml;
            info.hide = device.attribute(QStringLiteral("hide")) == QLatin1String("1");
            const QString set = device.attribute(QStringLiteral("set"));
            if (!set.isEmpty())
                info.set = set;
            // Models are keyed by modelKey, so "ZDS-X" and "ZDS_X" collide and the later one in
            // the file wins.
            models.insert(modelKey(info.id), info);
        }
        // A repeated category id replaces the earlier category's models entirely; the two are not
        // merged.
        categories.insert(categoryId, models);
    }
    return true;
}

bool ZDDeviceConfigs::loadEvents(const QString &file)
{
    QDomDocument doc;
    QDomElement root;
    if (!readRoot(file, QStringLiteral("Event"), doc, root))
        return false;
    // Id may list several commands separated by commas, and each one gets the same trigger groups.
    for (const QDomElement &command : descendants(root, QStringLiteral("Command"))) {
        const QString id = command.attribute(QStringLiteral("Id"));
        if (id.isEmpty())
            continue;
        _tagZDTriggerInfo info;
        // Only direct Triggers children form groups, but the Trigger entries inside each group are
        // found at any depth.
        for (QDomElement child = command.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            if (child.tagName() != QLatin1String("Triggers"))
                continue;
            _tagZDTriggerGroup group;
            // Flag 1 sets matchAll. A missing Flag or any other value leaves it false.
            group.matchAll = child.hasAttribute(QStringLiteral("Flag"))
                             && child.attribute(QStringLiteral("Flag")).toInt() == 1;
            for (const QDomElement &trigger : descendants(child, QStringLiteral("Trigger"))) {
                _tagZDTriggerLink link;
                link.link = trigger.attribute(QStringLiteral("Link"));
                link.values = trigger.text();
                // A missing Flag gives an empty string, which converts to 0.
                link.op = trigger.attribute(QStringLiteral("Flag")).toInt();
                group.links.append(link);
            }
            // Empty groups are dropped, and a command left with no groups is not stored at all.
            if (!group.links.isEmpty())
                info.addGroup(group);
        }
        if (info.groups.isEmpty())
            continue;
        // A command that is already present, from this file or the other folder's Events.xml, gets
        // the new groups appended after its own. Ids are not trimmed, so "A, B" stores under "A"
        // and " B".
        for (const QString &cmd : id.split(QLatin1Char(','))) {
            auto it = events.find(cmd);
            if (it == events.end())
                events.insert(cmd, info);
            else
                appendGroups(it.value(), info);
        }
    }
    return true;
}

bool ZDDeviceConfigs::loadRefs(const QString &file)
{
    QDomDocument doc;
    QDomElement root;
    if (!readRoot(file, QStringLiteral("Command"), doc, root))
        return false;
    // Calls `take` with the id and text of every entry of every section of that name.
    auto eachEntry = [&root](const QString &section, const QString &entry, auto take) {
        for (const QDomElement &s : descendants(root, section))
            for (const QDomElement &e : descendants(s, entry))
                take(e.attribute(QStringLiteral("id")), e.text());
    };
    // Builds a callback that appends each non-empty id to the given member list and ignores the
    // text.
    auto appendTo = [](QStringList &list) {
        return [&list](const QString &id, const QString &) {
            if (!id.isEmpty())
                list.append(id);
        };
    };
    // A Ref needs both an id and text. A later Ref with the same id, including one from the RFID
    // file, replaces the earlier text.
    eachEntry(QStringLiteral("Refs"), QStringLiteral("Ref"), [this](const QString &id, const QString &text) {
        if (!id.isEmpty() && !text.isEmpty())
            refs.insert(id, text);
    });
    // Entries are appended, so an id listed twice, or listed in both folders, appears twice.
    eachEntry(QStringLiteral("EndCmds"), QStringLiteral("Cmd"), appendTo(endCmds));
    eachEntry(QStringLiteral("SyncCmds"), QStringLiteral("Cmd"), appendTo(syncCmds));
    eachEntry(QStringLiteral("SyncExtendData"), QStringLiteral("Cmd"), appendTo(syncExtendData));
    // The text is a comma-separated list of item ids whose MaxLength this command supplies. length
    // starts empty until setGetLenValue fills it.
    eachEntry(QStringLiteral("GetLenCmds"), QStringLiteral("Cmd"), [this](const QString &id, const QString &text) {
        if (!id.isEmpty() && !text.isEmpty())
            lenCmds.insert(id, GetLenCmdInfo{text.split(QLatin1Char(',')), QString()});
    });
    // Only the id matters. It is stored as both key and value so that isRestrictExportCmd can test
    // membership.
    eachEntry(QStringLiteral("RestrictExportCmds"), QStringLiteral("Cmd"), [this](const QString &id, const QString &) {
        if (!id.isEmpty())
            restrictExportCmds.insert(id, id);
    });
    eachEntry(QStringLiteral("ResizeCmds"), QStringLiteral("Cmd"), appendTo(resizeCmds));
    eachEntry(QStringLiteral("Script"), QStringLiteral("Cmd"), [this](const QString &id, const QString &text) {
        QString names = text;
        // Spaces are removed before splitting, so "a, b" gives the names a and b, and text made
        // only of spaces is skipped.
        names.remove(QLatin1Char(' '));
        if (!id.isEmpty() && !names.isEmpty())
            scripts.insert(id, names.split(QLatin1Char(',')));
    });
    return true;
}

bool ZDDeviceConfigs::loadSymbologies(const QString &file)
{
    QDomDocument doc;
    QDomElement root;
    if (!readRoot(file, QStringLiteral("setting"), doc, root))
        return false;
    for (const QDomElement &section : descendants(root, QStringLiteral("Symbologies"))) {
        for (const QDomElement &node : descendants(section, QStringLiteral("node"))) {
            const QString name = node.attribute(QStringLiteral("name"));
            const QString value = node.attribute(QStringLiteral("value"));
            if (name.isEmpty() || value.isEmpty())
                continue;
            // value becomes the integer key, and a non-numeric value becomes 0. A missing type
            // defaults to "1", which is2DSymbology treats as not 2D.
            symbologies.insert(value.toInt(), SymbologyInfo{node.attribute(QStringLiteral("type"), QStringLiteral("1")), name});
        }
    }
    return true;
}

// Unlike modelKey, this also removes a bare "ZDS" and then drops the last '-' and everything after
// it. For example, "ZDS-2200-SR" becomes "2200-SR" and then "2200", while "2200" stays "2200".
QString ZDDeviceConfigs::normalizeModel(const QString &model)
{
    QString m = model;
    m.remove(QStringLiteral("ZDS-"));
    m.remove(QStringLiteral("ZDS_"));
    m.remove(QStringLiteral("ZDS"));
    const int dash = m.lastIndexOf(QLatin1Char('-'));
    if (dash >= 0)
        m.truncate(dash);
    return m;
}

const DeviceModelInfo *ZDDeviceConfigs::matchInCategory(const QMap<QString, DeviceModelInfo> &models,
                                                        const QString &m, CutRule rule) const
{
    auto exact = models.constFind(m);
    if (exact != models.constEnd())
        return &exact.value();
    // RepeatFromRight cuts one '-' segment at a time from the right and retries, so "A-B-C" tries
    // "A-B" and then "A". OnceAtFirst tries only the part before the first '-', here "A".
    if (rule == CutRule::RepeatFromRight) {
        QString t = m;
        for (int dash = t.lastIndexOf(QLatin1Char('-')); dash >= 0; dash = t.lastIndexOf(QLatin1Char('-'))) {
            t.truncate(dash);
            auto it = models.constFind(t);
            if (it != models.constEnd())
                return &it.value();
        }
    } else {
        const int dash = m.indexOf(QLatin1Char('-'));
        if (dash >= 0) {
            auto it = models.constFind(m.left(dash));
            if (it != models.constEnd())
                return &it.value();
        }
    }
    // As a last resort, in key order, this returns the first model whose stripped id begins m,
    // ignoring case. For example, m "2200SR" matches the id "ZDS-2200".
    for (auto it = models.constBegin(); it != models.constEnd(); ++it) {
        if (m.startsWith(modelKey(it.value().id), Qt::CaseInsensitive))
            return &it.value();
    }
    return nullptr;
}

QString ZDDeviceConfigs::devicePictureOf(const QString &model) const
{
    const QString m = modelKey(model);
    // Categories are tried in key order, and the first category with any match decides. If that
    // match's picture file is missing, the result is empty and no later category is tried.
    for (auto c = categories.constBegin(); c != categories.constEnd(); ++c) {
        if (const DeviceModelInfo *info = matchInCategory(c.value(), m, CutRule::RepeatFromRight)) {
            const QString path = QStringLiteral("%1/devices/%2").arg(ZDConfig::instance()->barcodeSettingPath(),
                                                                     c.key() + QLatin1Char('/') + info->icon);
            return QFileInfo::exists(path) ? path : QString();
        }
    }
    return QString();
}

QString ZDDeviceConfigs::devicePicture(const QString &model, const QString &alt) const
{
    // The alternative name is tried first, and the model name is used only when the alternative
    // yields no existing picture.
    if (!alt.isEmpty()) {
        const QString path = devicePictureOf(alt);
        if (!path.isEmpty())
            return path;
    }
    const QString path = devicePictureOf(model);
    if (!path.isEmpty())
        return path;
    return QStringLiteral("%1/devices/ZDS_UnknowDevice.png").arg(ZDConfig::instance()->barcodeSettingPath());
}

bool ZDDeviceConfigs::findDeviceModel(const QString &model, DeviceModelInfo &out) const
{
    const QString m = modelKey(model);
    for (auto c = categories.constBegin(); c != categories.constEnd(); ++c) {
        // On no match, out is left untouched.
        if (const DeviceModelInfo *info = matchInCategory(c.value(), m, CutRule::OnceAtFirst)) {
            out = *info;
            return true;
        }
    }
    return false;
}

bool ZDDeviceConfigs::isCompatibleModel(const QString &firmwareModel, const QString &deviceModel,
                                        const QString &queriedModel) const
{
    if (firmwareModel.isEmpty())
        return false;
    // Equal names, or names that are equal after normalizeModel on both sides, are compatible
    // without consulting the tables.
    if (firmwareModel == deviceModel || normalizeModel(deviceModel) == normalizeModel(firmwareModel))
        return true;
    DeviceModelInfo info;
    const QString queried = normalizeModel(queriedModel);
    QString cmpkey;
    // The cmpkey comes from the queried model when one is given and found; otherwise it comes from
    // the device model. queried is already normalized, so its lookup uses the name without its
    // last '-' part.
    if (!queried.isEmpty() && findDeviceModel(queried, info))
        cmpkey = info.cmpkey;
    else if (findDeviceModel(deviceModel, info))
        cmpkey = info.cmpkey;
    if (cmpkey.isEmpty())
        return false;
    // Each '|' part is normalized and compared with firmwareModel as given. For example, cmpkey
    // "ZDS-3300-X|4400" accepts firmware "3300" or "4400".
    for (const QString &part : cmpkey.split(QLatin1Char('|'))) {
        if (!part.isEmpty() && normalizeModel(part) == firmwareModel)
            return true;
    }
    return false;
}

bool ZDDeviceConfigs::isDeviceAllowed(const QString &productName, const QString &visionSupport) const
{
    const bool vision = visionSupport == QLatin1String("1");
    // Only "1" counts as vision support.
    if ((deviceTypeFilter == 1 && vision) || (deviceTypeFilter == 2 && !vision))
        return false;
    if (!modelFilter)
        return true;
    // A name without the ZDS- prefix is also tried with it, ignoring case. For example, "2200"
    // matches the ids "2200" or "ZDS-2200", but not "ZDS_2200". The hide flag is not consulted.
    const QString alt = productName.startsWith(QLatin1String("ZDS-"), Qt::CaseInsensitive)
                            ? QString() : QStringLiteral("ZDS-") + productName;
    for (const auto &models : categories) {
        for (const DeviceModelInfo &info : models) {
            if (info.id.compare(productName, Qt::CaseInsensitive) == 0
                || (!alt.isEmpty() && info.id.compare(alt, Qt::CaseInsensitive) == 0))
                return true;
        }
    }
    return false;
}

bool ZDDeviceConfigs::applyToPropertyInfo(_tagZDPropertyInfo *info) const
{
    // Returns false and changes nothing until init has fully succeeded, or when info is null.
    if (!initialised || !info)
        return false;
    for (_tagZDPropertyPage *page : info->pages) {
        for (_tagZDPropertyGroup *group : page->groups) {
            auto groupEvent = events.constFind(group->id);
            if (groupEvent != events.constEnd())
                group->triggers = groupEvent.value();
            for (_tagZDPropertyItem *item : group->items) {
                auto itemEvent = events.constFind(item->id);
                if (itemEvent != events.constEnd())
                    item->triggers = itemEvent.value();
                const QString ref = refs.value(item->id);
                if (!ref.isEmpty())
                    item->setAttribute(QStringLiteral("Ref"), ref);
                // lenCmds are scanned in key order, and the first command listing the item
                // decides. Its length is applied if it has been read already. Later commands
                // listing the same item are not consulted, even when the first one has no length
                // yet.
                for (const GetLenCmdInfo &len : lenCmds) {
                    if (!len.itemIds.contains(item->id))
                        continue;
                    if (!len.length.isEmpty())
                        item->setAttribute(QStringLiteral("MaxLength"), len.length);
                    break;
                }
            }
        }
    }
    return true;
}

bool ZDDeviceConfigs::refText(const QString &cmd, QString &out) const
{
    auto it = refs.constFind(cmd);
    if (it == refs.constEnd())
        return false;
    out = it.value();
    return true;
}

QStringList ZDDeviceConfigs::getLenCmds()
{
    // After the clear, applyToPropertyInfo sets no MaxLength until setGetLenValue stores new
    // lengths.
    for (GetLenCmdInfo &len : lenCmds)
        len.length.clear();
    return lenCmds.keys();
}

bool ZDDeviceConfigs::setGetLenValue(const QString &cmd, const QString &value)
{
    auto it = lenCmds.find(cmd);
    // An unknown command stores nothing and returns false.
    if (it == lenCmds.end())
        return false;
    it.value().length = value;
    return true;
}

QString ZDDeviceConfigs::symbologyName(const QString &id) const
{
    // A non-numeric id converts to 0, so it looks up the symbology stored under 0.
    auto it = symbologies.constFind(id.toInt());
    return it == symbologies.constEnd() ? QStringLiteral("Unknown") : it.value().name;
}

bool ZDDeviceConfigs::is2DSymbology(const QString &id) const
{
    auto it = symbologies.constFind(id.toInt());
    // A symbology counts as 2D only when it is found and its type is exactly "2"; an unknown id
    // gives false.
    return it != symbologies.constEnd() && it.value().type == QLatin1String("2");
}

bool ZDDeviceConfigs::loadPageCmds(const QString &page, QMap<QString, ZDPageItem> &cmds,
                                   QMap<QString, ZDPageItem> &exportableCmds) const
{
    const QString file = QStringLiteral("%1/pages/%2.xml").arg(ZDConfig::instance()->barcodeSettingPath(), page);
    // The loaded page is deleted here after the walk.
    _tagZDPropertyInfo *info = loadPropertyInfo(file);
    if (!info)
        return false;
    for (const _tagZDPropertyPage *p : info->pages) {
        for (const _tagZDPropertyGroup *group : p->groups) {
            for (const _tagZDPropertyItem *item : group->items) {
                // Only items whose id is exactly six characters are catalogued.
                if (item->id.size() != 6)
                    continue;
                const ZDPageItem record{item->id, item->displayName, item->stringList, item->controlType,
                                        item->reboot, page, p->id, 0};
                // The mere presence of an Exportable attribute sorts the item. A repeated id
                // replaces the earlier record in its map.
                if (item->attributes.contains(QStringLiteral("Exportable")))
                    exportableCmds.insert(item->id, record);
                else
                    cmds.insert(item->id, record);
            }
        }
    }
    delete info;
    return true;
}

bool ZDDeviceConfigs::loadUILayout(const QString &section, QVector<QMap<QString, QString>> &out,
                                   bool barcode) const
{
    // barcode selects which setting folder's UILayout.xml is read.
    const QString folder = barcode ? ZDConfig::instance()->barcodeSettingPath()
                                   : ZDConfig::instance()->rfidSettingPath();
    QDomDocument doc;
    QDomElement root;
    if (!readRoot(folder + QStringLiteral("/UILayout.xml"), QStringLiteral("Layout"), doc, root))
        return false;
    for (const QDomElement &s : descendants(root, section)) {
        for (const QDomElement &tool : descendants(s, QStringLiteral("Tool"))) {
            const QString id = tool.attribute(QStringLiteral("id"));
            if (id.isEmpty())
                continue;
            QMap<QString, QString> entry;
            entry.insert(QStringLiteral("id"), id);
            if (tool.hasAttribute(QStringLiteral("text")))
                entry.insert(QStringLiteral("text"), translateText(tool.attribute(QStringLiteral("text")), QString()));
            for (const QString &key : {QStringLiteral("icon"), QStringLiteral("property")}) {
                if (tool.hasAttribute(key))
                    entry.insert(key, tool.attribute(key));
            }
            out.append(entry);
        }
    }
    // Returns true only when out holds at least one entry, and that count includes entries the
    // caller put in beforehand.
    return !out.isEmpty();
}
