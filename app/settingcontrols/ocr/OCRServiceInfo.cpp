/*
 * Reads and writes the JSON texts that describe a device's AI OCR service, each carried as Base64.
 * OCRTypeConfig turns one type's "user_config" into a tree of parameter nodes and a map from
 * parameter Id to value text, and turns them back into a value text. SOPGroup and SOPEntry hold
 * the SOP database's named groups. OCRServiceInfo fills both kinds of record from the device texts
 * and keeps the lookups the pages use. These are the type numbers, parameter ranges and SOP
 * entries.
 */
#include "settingcontrols/ocr/OCRServiceInfo.h"

#include "base/ZDI18nUtil.h"
#include "settingcontrols/grading/GradingValue.h"

#include "settingcontrols/grading/JsonHandle.h"

#include <cmath>

namespace {

QString ocrUtf8(const char *text)
{
    // A null C string reads as empty text, so a member without a name or string never dereferences
    // null.
    return QString::fromUtf8(text ? text : "");
}

QString ocrMemberName(const cJSON *item)
{
    return ocrUtf8(item->string);
}

// A string member's text; empty when it is absent or holds no string.
QString ocrStringMember(const cJSON *object, const char *name)
{
    const cJSON *m = cJSON_GetObjectItem(object, name);
    return cJSON_IsString(m) ? ocrUtf8(m->valuestring) : QString();
}

// Numbers are cut to their integer part, so 3.9 gives "3" and -2.7 gives "-2". Adding 0.0 turns
// the -0.0 from trunc(-0.5) into +0.0, so the text is "0" and not "-0". NaN and infinities give
// "0".
QString ocrLeafText(const cJSON *item)
{
    if (cJSON_IsString(item))
        return ocrUtf8(item->valuestring);
    const double d = item->valuedouble;
    return std::isfinite(d) ? QString::number(std::trunc(d) + 0.0, 'f', 0) : QStringLiteral("0");
}

// Each OCR type name is paired with the number the type selector uses. parseOcrTypes joins these
// numbers into the selector's range, and ocrTypeNumber and ocrTypeName convert in both directions.
const char *const kTypeTable[][2] = {
    {"machine_readable_document", "0"}, {"date", "1"}, {"general", "2"},
    {"singence", "3"},                  {"hukou_registration", "4"}, {"checkMICR", "5"},
};

// Mirrors the node tree into `object`: each group becomes a nested object, filled recursively. A
// leaf is written only when `values` holds its Id, so parameters the page does not show are left
// out.
void ocrWriteNodes(cJSON *object, const QList<OCRParamNode> &nodes, const QMap<QString, QString> &values,
                const QMap<QString, QString> &returnTypes)
{
    for (const OCRParamNode &node : nodes) {
        const QByteArray key = node.key.toUtf8();
        if (node.type == OCRObject) {
            cJSON *sub = cJSON_CreateObject();
            if (!sub)
                continue;
            cJSON_AddItemToObject(object, key.constData(), sub);
            ocrWriteNodes(sub, node.children, values, returnTypes);
            continue;
        }
        const auto value = values.constFind(node.id);
        if (value == values.cend())
            continue;
        const auto type = returnTypes.constFind(node.id);
        // A leaf with no known return type is always written as a string, even when it was read as
        // a number.
        const bool number =
            type != returnTypes.cend() && (*type == QLatin1String("int") || node.type == OCRNumber);
        cJSON *item = number ? cJSON_CreateNumber(integerPartOf(*value)) : cJSON_CreateString(value->toUtf8().constData());
        if (item)
            cJSON_AddItemToObject(object, key.constData(), item);
    }
}

} // namespace

QByteArray decodeOcrBase64(const QString &text)
{
    return QByteArray::fromBase64(text.toLocal8Bit());
}

// ---- OCRTypeConfig

bool OCRTypeConfig::parseJson(cJSON *object, bool fromValue)
{
    // `name` is only set after this check, so a non-object leaves the record untouched.
    if (!cJSON_IsObject(object))
        return false;
    name = ocrStringMember(object, fromValue ? "ocrtype" : "type_name");
    const cJSON *config = cJSON_GetObjectItem(object, "user_config");
    if (!cJSON_IsObject(config))
        return false;
    // Only one level of nesting is read. Top-level strings and numbers become leaves; objects
    // become groups of their string and number members. Arrays, booleans and deeper objects are
    // skipped. Example: type "date" with {"lang":"en","roi":{"x":3}} gives Ids "date_lang" = "en"
    // and "date_roi_x" = "3".
    for (const cJSON *m = config->child; m; m = m->next) {
        const QString key = ocrMemberName(m);
        if (cJSON_IsString(m) || cJSON_IsNumber(m)) {
            const QString id = name + QLatin1Char('_') + key;
            tree.append(OCRParamNode{cJSON_IsNumber(m) ? OCRNumber : OCRString, key, id, {}});
            values.insert(id, ocrLeafText(m));
        } else if (cJSON_IsObject(m)) {
            OCRParamNode group{OCRObject, key, QString(), {}};
            for (const cJSON *leaf = m->child; leaf; leaf = leaf->next) {
                if (!cJSON_IsString(leaf) && !cJSON_IsNumber(leaf))
                    continue;
                const QString id = name + QLatin1Char('_') + key + QLatin1Char('_') + ocrMemberName(leaf);
                group.children.append(OCRParamNode{cJSON_IsNumber(leaf) ? OCRNumber : OCRString, ocrMemberName(leaf), id, {}});
                values.insert(id, ocrLeafText(leaf));
            }
            tree.append(group);
        }
    }
    return true;
}

bool OCRTypeConfig::fromValueText(const QString &text)
{
    const CJsonPtr root = parseJsonBytes(decodeOcrBase64(text));
    // An undecodable text fails here before parseJson runs, leaving name, values and tree empty.
    return root && parseJson(root.get(), true);
}

QString OCRTypeConfig::toValueText(const QMap<QString, QString> &values, const QMap<QString, QString> &returnTypes,
                                   const QString &typeName) const
{
    // The root owns "ocrtype" and "user_config" only once they are added. Until then each must be
    // deleted by hand when the other could not be made.
    const CJsonPtr root(cJSON_CreateObject());
    if (!root)
        return QString();
    cJSON *type = cJSON_CreateString(typeName.toUtf8().constData());
    cJSON *config = cJSON_CreateObject();
    if (!type || !config) {
        cJSON_Delete(type);
        cJSON_Delete(config);
        return QString();
    }
    cJSON_AddItemToObject(root.get(), "ocrtype", type);
    cJSON_AddItemToObject(root.get(), "user_config", config);
    ocrWriteNodes(config, tree, values, returnTypes);
    const QByteArray text = printJsonCompact(root.get());
    // Base64 output is pure ASCII, so Latin-1 conversion keeps it unchanged. A failed print gives
    // an empty value text.
    return text.isEmpty() ? QString() : QString::fromLatin1(text.toBase64());
}

// ---- SOP database

SOPGroup::~SOPGroup()
{
    qDeleteAll(entries);
}

bool SOPGroup::parseJson(cJSON *root, cJSON *globalConfig)
{
    // The group's name picks its member in the root. An array contributes one entry per element,
    // and any other value is read as a single entry.
    cJSON *member = cJSON_GetObjectItem(root, name.toUtf8().constData());
    if (!member)
        return false;
    QList<cJSON *> items;
    if (cJSON_IsArray(member)) {
        for (cJSON *e = member->child; e; e = e->next)
            items << e;
    } else {
        items << member;
    }
    for (cJSON *item : items) {
        auto *entry = new SOPEntry;
        entry->name = ocrStringMember(item, "name");
        entry->data = ocrStringMember(item, "data");
        // "data" is itself a JSON text. Its "ServiceUnits" give the unit key that findSopEntry can
        // match.
        if (const CJsonPtr data = parseJsonBytes(entry->data.toUtf8()))
            entry->unitKey = sopUnitKey(cJSON_GetObjectItem(data.get(), "ServiceUnits"));
        const cJSON *editable = cJSON_GetObjectItem(item, "editable");
        if (cJSON_IsArray(editable)) {
            for (const cJSON *e = editable->child; e; e = e->next)
                if (cJSON_IsString(e))
                    entry->editable << ocrUtf8(e->valuestring);
        }
        entry->customAttrEditable = entry->editable.contains(QStringLiteral("customAttrJson"));
        // Entries without a name are still kept, but they get no display name, repeat limit or
        // global data.
        if (!entry->name.isEmpty()) {
            entry->displayName = translateText(QLatin1Char('#') + entry->name);
            const cJSON *repeats = cJSON_GetObjectItem(item, "max_repeats");
            if (cJSON_IsNumber(repeats))
                entry->maxRepeats = repeats->valueint;
            if (cJSON_IsObject(globalConfig)) {
                const cJSON *global = cJSON_GetObjectItem(globalConfig, entry->name.toUtf8().constData());
                if (global)
                    entry->globalData = ocrStringMember(global, "data");
            }
        }
        entries.append(entry);
    }
    return true;
}

// Example: units named "B", "A" and "B", each with "customAttrJson", give "A\nB". Units without
// that member are skipped.
QString sopUnitKey(cJSON *units)
{
    if (!cJSON_IsArray(units))
        return QString();
    QStringList names;
    for (const cJSON *u = units->child; u; u = u->next) {
        if (!cJSON_IsObject(u) || !cJSON_GetObjectItem(u, "customAttrJson"))
            continue;
        const QString n = ocrStringMember(u, "name");
        if (!names.contains(n))
            names << n;
    }
    names.sort();
    return names.join(QLatin1Char('\n'));
}

// ---- OCRServiceInfo

OCRServiceInfo::OCRServiceInfo()
{
    // Fills the name-to-number map before any parse, so lookups work even when no type text
    // decodes.
    for (const auto &row : kTypeTable)
        typeNumbers.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
}

OCRServiceInfo::~OCRServiceInfo()
{
    qDeleteAll(types);
    qDeleteAll(sopGroups);
}

// Each type's parameter values also go into the shared maps. paramValues later serves as each
// parameter's value range, and paramTypeNumbers ties each parameter to its type's number.
bool OCRServiceInfo::parseOcrTypes(const QString &text)
{
    const CJsonPtr root = parseJsonBytes(decodeOcrBase64(text));
    if (!root)
        return false;
    const cJSON *list = cJSON_GetObjectItem(root.get(), "ocrtype");
    if (!cJSON_IsArray(list))
        return false;
    QStringList numbers;
    for (cJSON *element = list->child; element; element = element->next) {
        auto *type = new OCRTypeConfig;
        // Parsing stops at the first element that is not a type object with a "user_config"
        // object.
        if (!type->parseJson(element, false)) {
            delete type;
            return false;
        }
        types.append(type);
        const auto number = typeNumbers.constFind(type->name);
        if (number != typeNumbers.cend())
            numbers << *number;
        for (auto it = type->values.cbegin(); it != type->values.cend(); ++it) {
            paramValues.insert(it.key(), it.value());
            if (number != typeNumbers.cend())
                paramTypeNumbers.insert(it.key(), *number);
        }
    }
    // The selector's range lists the numbers of the types found that the table knows, joined by
    // "|". Types "date" then "general" give "1|2".
    paramValues.insert(typeKey, numbers.join(QLatin1Char('|')));
    return true;
}

bool OCRServiceInfo::parseSopDatabase(const QString &text)
{
    const CJsonPtr root = parseJsonBytes(decodeOcrBase64(text));
    if (!root)
        return false;
    // "cfg_body" is read without global data. "sopGroup" entries take theirs from "globalConfig".
    // Either group missing fails the whole database.
    auto *body = new SOPGroup(QStringLiteral("cfg_body"));
    if (!body->parseJson(root.get(), nullptr)) {
        delete body;
        return false;
    }
    sopGroups.append(body);
    cJSON *global = cJSON_GetObjectItem(root.get(), "globalConfig");
    auto *sops = new SOPGroup(QStringLiteral("sopGroup"));
    if (!sops->parseJson(root.get(), global)) {
        delete sops;
        return false;
    }
    sopGroups.append(sops);
    const cJSON *limit = cJSON_GetObjectItem(root.get(), "sopGroup_max_items");
    if (cJSON_IsNumber(limit))
        sopRowLimit = limit->valueint;
    return true;
}

QString OCRServiceInfo::ocrTypeNumber(const QString &name) const
{
    // A name not in the table maps to "0".
    return typeNumbers.value(name, QStringLiteral("0"));
}

QString OCRServiceInfo::ocrTypeName(const QString &number) const
{
    // A number not in the table gives an empty name, which findOcrType then fails to match.
    for (auto it = typeNumbers.cbegin(); it != typeNumbers.cend(); ++it)
        if (it.value() == number)
            return it.key();
    return QString();
}

OCRTypeConfig *OCRServiceInfo::findOcrType(const QString &name) const
{
    for (OCRTypeConfig *type : types)
        if (type->name == name)
            return type;
    return nullptr;
}

// Groups are searched in the order parsed, "cfg_body" then "sopGroup". A key equal to a group's
// name returns that group's first entry. Otherwise an entry matches by name or unit key. A group
// with no entries is skipped, even when its name matches.
SOPEntry *OCRServiceInfo::findSopEntry(const QString &key) const
{
    for (const SOPGroup *group : sopGroups) {
        if (group->entries.isEmpty())
            continue;
        if (group->name == key)
            return group->entries.first();
        for (SOPEntry *entry : group->entries)
            if (entry->name == key || entry->unitKey == key)
                return entry;
    }
    return nullptr;
}

// Only the Id-to-value maps are compared. Since each Id begins with the type name, a change of
// type still shows as a difference when the parameters differ.
bool sameOcrValue(const QString &a, const QString &b)
{
    OCRTypeConfig ca;
    OCRTypeConfig cb;
    ca.fromValueText(a);
    cb.fromValueText(b);
    return ca.values == cb.values;
}
