/*
 * Loads the two editor configuration files from the training settings folder into two process-wide
 * sets, each made on first use through trainingSingleton with its own atomic pointer and mutex.
 * ControlsAttrSet parses "controls.json" into one ControlAttr per valid control, translating
 * captions and checking the keys each kind needs; invalid entries are dropped without notice.
 * PageItemIdSet parses "pagesInfo.json" into (page, ids) pairs. The parse functions take the raw
 * text, so reload only reads the file and hands it on.
 */
#include "training/ControlsConfig.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "training/project/TrainingSingleton.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

// The whole file as UTF-8; empty when it is missing or does not open.
QByteArray readConfigFile(const QString &name)
{
    // No configured folder gives no text, just as a missing file does.
    const QString folder = ZDConfig::instance()->trainingSettingPath();
    if (folder.isEmpty())
        return QByteArray();
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    QTextStream stream(&file);
    // Decoded as UTF-8 whatever the locale, and re-encoded so that parse always gets UTF-8; Text
    // mode converts line endings.
    stream.setCodec("UTF-8");
    return stream.readAll().toUtf8();
}

QString caption(const QString &key)
{
    // Keys are looked up with a '#' prefix: "Epochs" is translated as "#Epochs".
    return translateText(QLatin1Char('#') + key);
}

bool hasAll(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (!o.contains(QLatin1String(key)))
            return false;
    }
    return true;
}

QList<DefaultEntry> defaultEntries(const QJsonValue &value, bool asDouble)
{
    QList<DefaultEntry> out;
    const QJsonObject o = value.toObject();
    // One entry per member, in QJsonObject key order, keyed by task type. Only the int or the
    // double is filled, and a non-number gives 0: {"cls":1,"det":3} gives two int entries.
    for (auto it = o.begin(); it != o.end(); ++it) {
        DefaultEntry entry;
        entry.key = it.key();
        if (asDouble)
            entry.doubleValue = it.value().toDouble();
        else
            entry.intValue = it.value().toInt();
        out.append(entry);
    }
    return out;
}

// False when a member lacks "text" or "value" or the two split into different counts.
bool itemGroups(const QJsonValue &value, QList<ItemGroup> *out)
{
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonObject member = it.value().toObject();
        if (!member.contains(QLatin1String("text")) || !member.contains(QLatin1String("value")))
            return false;
        // The text is split after translation, so the translated caption must have as many '|'
        // parts as the value: "Yes|No" with "1|0" gives ("Yes",1) and ("No",0). Groups appended
        // before a failing member stay in out.
        const QStringList texts = caption(member.value(QLatin1String("text")).toString()).split(QLatin1Char('|'));
        const QStringList values = member.value(QLatin1String("value")).toString().split(QLatin1Char('|'));
        if (texts.size() != values.size())
            return false;
        ItemGroup group;
        group.key = it.key();
        for (int i = 0; i < texts.size(); ++i)
            group.items.append(qMakePair(texts.at(i), values.at(i).toInt(nullptr, 10)));
        out->append(group);
    }
    return true;
}

bool readControl(const QJsonObject &o, ControlAttr *attr)
{
    attr->id = o.value(QLatin1String("Id")).toString();
    attr->controlType = o.value(QLatin1String("ControlType")).toString();
    // A missing required key makes the control invalid, so parse drops it.
    if (attr->controlType == QLatin1String("ComboBox")) {
        if (!hasAll(o, {"ComboBoxItems", "ControlName", "Display", "DefaultValue"}))
            return false;
        attr->controlName = o.value(QLatin1String("ControlName")).toString();
        attr->display = caption(o.value(QLatin1String("Display")).toString());
        attr->defaults = defaultEntries(o.value(QLatin1String("DefaultValue")), false);
        // A combo box whose choices fail to parse is dropped as a whole.
        return itemGroups(o.value(QLatin1String("ComboBoxItems")), &attr->itemGroups);
    }
    if (attr->controlType == QLatin1String("LineEdit")) {
        if (!hasAll(o, {"LineEditType", "ControlName", "Display", "DefaultValue"}))
            return false;
        attr->controlName = o.value(QLatin1String("ControlName")).toString();
        attr->display = caption(o.value(QLatin1String("Display")).toString());
        attr->lineEditType = o.value(QLatin1String("LineEditType")).toString();
        // A LineEdit of any other type passes with no limits and no defaults.
        if (attr->lineEditType == QLatin1String("int")) {
            if (!hasAll(o, {"MaxValue", "MinValue"}))
                return false;
            attr->maxInt = o.value(QLatin1String("MaxValue")).toInt();
            attr->minInt = o.value(QLatin1String("MinValue")).toInt();
            attr->defaults = defaultEntries(o.value(QLatin1String("DefaultValue")), false);
        } else if (attr->lineEditType == QLatin1String("double")) {
            if (!hasAll(o, {"MaxValue", "MinValue", "Precision"}))
                return false;
            attr->maxDouble = o.value(QLatin1String("MaxValue")).toDouble();
            attr->minDouble = o.value(QLatin1String("MinValue")).toDouble();
            attr->precision = o.value(QLatin1String("Precision")).toInt();
            attr->defaults = defaultEntries(o.value(QLatin1String("DefaultValue")), true);
        }
        return true;
    }
    if (attr->controlType == QLatin1String("DataAugmentationParamWidget")) {
        if (!hasAll(o, {"CheckBoxName", "LineEditName", "Display", "DefaultChecked", "DefaultText"}))
            return false;
        attr->checkBoxName = o.value(QLatin1String("CheckBoxName")).toString();
        attr->lineEditName = o.value(QLatin1String("LineEditName")).toString();
        attr->display = caption(o.value(QLatin1String("Display")).toString());
        attr->defaultChecked = o.value(QLatin1String("DefaultChecked")).toBool();
        attr->defaultText = o.value(QLatin1String("DefaultText")).toString();
        return true;
    }
    return false;
}

// One atomic pointer and one mutex per set, handed to trainingSingleton.
QAtomicPointer<ControlsAttrSet> g_controls;
QMutex g_controlsLock;
QAtomicPointer<PageItemIdSet> g_pages;
QMutex g_pagesLock;

} // namespace

ControlsAttrSet *ControlsAttrSet::instance()
{
    // The set loads its file once, when it is made.
    return trainingSingleton(g_controls, g_controlsLock, [] {
        auto *set = new ControlsAttrSet;
        set->reload();
        return set;
    });
}

ControlAttr ControlsAttrSet::attr(const QString &id) const
{
    // Linear search; when an id appears twice, only the first control is found.
    for (const ControlAttr &a : m_attrs) {
        if (a.id == id)
            return a;
    }
    return ControlAttr();
}

QList<ControlAttr> ControlsAttrSet::parse(const QByteArray &utf8)
{
    const QJsonDocument document = QJsonDocument::fromJson(utf8);
    qDebug() << "isnull =" << document.isNull() << " isarray =" << document.isArray();
    QList<ControlAttr> out;
    // Text that is not a JSON array gives an empty array, and so no controls.
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        // Elements lacking Id or ControlType are skipped before their kind is read.
        if (!o.contains(QLatin1String("Id")) || !o.contains(QLatin1String("ControlType")))
            continue;
        ControlAttr attr;
        if (readControl(o, &attr))
            out.append(attr);
    }
    return out;
}

void ControlsAttrSet::reload()
{
    // Cleared first, so a missing or empty file leaves nothing from an earlier load.
    m_attrs.clear();
    const QByteArray text = readConfigFile(QStringLiteral("controls.json"));
    if (text.isEmpty())
        return;
    qDebug().noquote() << "jsonString=" + QString::fromUtf8(text);
    m_attrs = parse(text);
}

PageItemIdSet *PageItemIdSet::instance()
{
    return trainingSingleton(g_pages, g_pagesLock, [] {
        auto *set = new PageItemIdSet;
        set->reload();
        return set;
    });
}

QStringList PageItemIdSet::itemIds(const QString &page) const
{
    for (const auto &entry : m_pages) {
        if (entry.first == page)
            return entry.second;
    }
    return QStringList();
}

QList<QPair<QString, QStringList>> PageItemIdSet::parse(const QByteArray &utf8)
{
    QList<QPair<QString, QStringList>> out;
    const QJsonArray array = QJsonDocument::fromJson(utf8).array();
    // Every object becomes a page, even one without "page" (empty name) or "id" (no ids); ids that
    // are not strings are skipped.
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        QStringList ids;
        for (const QJsonValue &id : o.value(QLatin1String("id")).toArray()) {
            if (id.isString())
                ids << id.toString();
        }
        out.append(qMakePair(o.value(QLatin1String("page")).toString(), ids));
    }
    return out;
}

void PageItemIdSet::reload()
{
    // A missing file gives empty text, which parses to no pages.
    m_pages = parse(readConfigFile(QStringLiteral("pagesInfo.json")));
}
