/*
 * Converts a parameter tree to and from XML and JSON text. The tree holds pages keyed by Id, which
 * hold groups keyed by Id, which hold ZDParamValue entries keyed by parameter Id. The file also
 * finds and sets single parameters in the tree and moves values between it and a
 * _tagZDPropertyInfo description. Writing drops pages and groups left empty and leaves out default
 * types, so a type of "int" reads back as empty. The readers insert into the tree they are given
 * without clearing it; the XML reader returns false only for text that does not parse or has no
 * Property root.
 */
#include "controls/ZDParamTree.h"

#include "ZDXml.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Element and attribute names shared by the XML and JSON forms; in JSON, "Param" is the key that
// holds the value.
const QString kProperty = QStringLiteral("Property");
const QString kPage = QStringLiteral("Page");
const QString kGroup = QStringLiteral("Group");
const QString kParam = QStringLiteral("Param");
const QString kId = QStringLiteral("Id");
const QString kType = QStringLiteral("Type");
const QString kFlags = QStringLiteral("Flags");

// Direct child elements named exactly `name`.
template <typename F>
void forEachChild(const QDomElement &parent, const QString &name, F f)
{
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        f(e);
}

} // namespace

bool isDefaultParamType(const QString &type)
{
    // Types treated as default are not written out, so they read back as an empty type.
    return type.isEmpty() || type == QLatin1String("string") || type == QLatin1String("int")
           || type == QLatin1String("float") || type == QLatin1String("double");
}

bool paramsToXml(const ZDParamTree &tree, QString &xml)
{
    QDomDocument document;
    QDomElement root = document.createElement(kProperty);
    for (auto page = tree.cbegin(); page != tree.cend(); ++page) {
        QDomElement pageElement = document.createElement(kPage);
        for (auto group = page->cbegin(); group != page->cend(); ++group) {
            QDomElement groupElement = document.createElement(kGroup);
            for (auto param = group->cbegin(); param != group->cend(); ++param) {
                const ZDParamValue &p = param.value();
                QDomElement paramElement = document.createElement(kParam);
                paramElement.setAttribute(kId, param.key());
                if (!isDefaultParamType(p.type))
                    paramElement.setAttribute(kType, p.type);
                if (!p.flags.isEmpty())
                    paramElement.setAttribute(kFlags, p.flags);
                // A value with no string conversion is written as empty text, which reads back as
                // an empty string, not as an invalid value.
                const QString text = p.value.canConvert<QString>() ? p.value.toString() : QString();
                paramElement.appendChild(document.createTextNode(text));
                groupElement.appendChild(paramElement);
            }
            // The Id is set only once the children are known, so a group with no parameters is
            // neither written nor given an Id; pages below follow the same rule.
            if (groupElement.hasChildNodes()) {
                groupElement.setAttribute(kId, group.key());
                pageElement.appendChild(groupElement);
            }
        }
        if (pageElement.hasChildNodes()) {
            pageElement.setAttribute(kId, page.key());
            root.appendChild(pageElement);
        }
    }
    document.appendChild(root);
    // Indents one space per level, e.g. Property, then Page Id="p", then Group Id="g", then Param
    // Id="x" holding 5, each on its own line.
    xml = document.toString(1);
    return true;
}

bool paramsFromXml(const QString &xml, ZDParamTree &tree)
{
    QDomDocument document;
    if (!ZDXml::setContent(document, xml))
        return false;
    const QDomElement root = document.documentElement();
    if (root.tagName() != kProperty)
        return false;
    forEachChild(root, kPage, [&](const QDomElement &pageElement) {
        ZDParamGroups groups;
        forEachChild(pageElement, kGroup, [&](const QDomElement &groupElement) {
            ZDParamMap params;
            forEachChild(groupElement, kParam, [&](const QDomElement &paramElement) {
                const QString id = paramElement.attribute(kId);
                // Parameters without an Id are skipped, and every value read comes back as a
                // QString, whatever its Type.
                if (id.isEmpty())
                    return;
                ZDParamValue v;
                v.value = QVariant(paramElement.text());
                v.type = paramElement.attribute(kType);
                v.flags = paramElement.attribute(kFlags);
                params.insert(id, v);
            });
            // A group or page that ends up empty is not inserted; a missing Id attribute gives the
            // empty key.
            if (!params.isEmpty())
                groups.insert(groupElement.attribute(kId), params);
        });
        if (!groups.isEmpty())
            tree.insert(pageElement.attribute(kId), groups);
    });
    return true;
}

bool paramsToJson(const ZDParamTree &tree, QJsonObject &json)
{
    for (auto page = tree.cbegin(); page != tree.cend(); ++page) {
        QJsonObject pageObject;
        for (auto group = page->cbegin(); group != page->cend(); ++group) {
            QJsonArray params;
            for (auto param = group->cbegin(); param != group->cend(); ++param) {
                const ZDParamValue &p = param.value();
                // only text values travel as JSON; the callers rely on the others staying out
                if (p.value.userType() != QMetaType::QString)
                    continue;
                // The result looks like {"p": {"g": [{"Id": "x", "Flags": "r", "Param": "5"}]}}:
                // pages are objects and groups are arrays of entries.
                QJsonObject entry{{kId, param.key()}};
                if (!isDefaultParamType(p.type))
                    entry.insert(kType, p.type);
                if (!p.flags.isEmpty())
                    entry.insert(kFlags, p.flags);
                entry.insert(kParam, p.value.toString());
                params.append(entry);
            }
            if (!params.isEmpty())
                pageObject.insert(group.key(), params);
        }
        if (!pageObject.isEmpty())
            json.insert(page.key(), pageObject);
    }
    return true;
}

bool paramsToJsonText(const ZDParamTree &tree, QString &text)
{
    QJsonObject json;
    paramsToJson(tree, json);
    // toJson gives UTF-8 bytes, which are decoded back to a QString; an empty tree gives "{}".
    text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    return true;
}

bool paramsFromJson(const QJsonObject &json, ZDParamTree &tree)
{
    for (auto page = json.constBegin(); page != json.constEnd(); ++page) {
        // A page that is not an object, or a group that is not an array, reads as empty and is
        // skipped.
        const QJsonObject pageObject = page.value().toObject();
        ZDParamGroups groups;
        for (auto group = pageObject.constBegin(); group != pageObject.constEnd(); ++group) {
            const QJsonArray array = group.value().toArray();
            ZDParamMap params;
            for (const QJsonValue &element : array) {
                const QJsonObject entry = element.toObject();
                const QString id = entry.value(kId).toString();
                if (id.isEmpty())
                    continue;
                ZDParamValue v;
                if (entry.contains(kType))
                    v.type = entry.value(kType).toString();
                if (entry.contains(kFlags))
                    v.flags = entry.value(kFlags).toString();
                // null reads as an invalid value (Qt 5.15 would give a valid null pointer)
                const QJsonValue param = entry.value(kParam);
                if (entry.contains(kParam) && !param.isNull())
                    v.value = param.toVariant();
                params.insert(id, v);
            }
            if (!params.isEmpty())
                groups.insert(group.key(), params);
        }
        if (!groups.isEmpty())
            tree.insert(page.key(), groups);
    }
    return true;
}

bool findParam(const ZDParamTree &tree, const QString &paramId, ZDParamValue &out, const QString &groupId,
               const QString &pageId)
{
    // the group of `groups` that holds paramId under the rules of one page
    auto findInPage = [&](const ZDParamGroups &groups) -> const ZDParamMap * {
        // With a group Id, only that group is checked, and it must hold paramId.
        if (!groupId.isEmpty()) {
            const auto group = groups.constFind(groupId);
            return group != groups.cend() && group->contains(paramId) ? &group.value() : nullptr;
        }
        for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
            if (group->contains(paramId))
                return &group.value();
        }
        return nullptr;
    };
    const ZDParamMap *params = nullptr;
    // With a page Id, only that page is searched; otherwise pages are tried in the tree's
    // iteration order and the first match wins.
    if (!pageId.isEmpty()) {
        const auto page = tree.constFind(pageId);
        if (page != tree.cend())
            params = findInPage(page.value());
    } else {
        for (auto page = tree.cbegin(); page != tree.cend() && !params; ++page)
            params = findInPage(page.value());
    }
    if (!params)
        return false;
    // Returns true with out set even when the value found is invalid.
    out = params->value(paramId);
    return true;
}

bool setParam(ZDParamTree &tree, const QString &paramId, const ZDParamValue &value, const QString &groupId,
              const QString &pageId, bool replace)
{
    // where paramId is now: page -> the greatest group Id of that page holding it
    QMap<QString, QString> places;
    for (auto page = tree.cbegin(); page != tree.cend(); ++page) {
        for (auto group = page->cbegin(); group != page->cend(); ++group) {
            if (group->contains(paramId))
                places.insert(page.key(), group.key());
        }
    }
    QString page = pageId;
    QString group = groupId;
    if (!places.isEmpty()) {
        // A missing page or group is filled in from where the parameter already is. A page alone
        // takes that page's group from places, which is empty, and so gives false, when the
        // parameter is not on that page. A group alone takes the first page whose recorded group
        // has that Id. With neither, the first page in places and its group are used. When both
        // are given, they are used as they are.
        if (!page.isEmpty() && group.isEmpty()) {
            group = places.value(page);
        } else if (page.isEmpty() && !group.isEmpty()) {
            for (auto it = places.cbegin(); it != places.cend(); ++it) {
                if (it.value() == group) {
                    page = it.key();
                    break;
                }
            }
        } else if (page.isEmpty() && group.isEmpty()) {
            page = places.firstKey();
            group = places.first();
        }
    }
    if (page.isEmpty() || group.isEmpty())
        return false;
    // operator[] creates the page and the group when they are missing, so with both Ids given a
    // new parameter can land in a new group.
    ZDParamMap &params = tree[page][group];
    // With replace, the existing entries for paramId are removed before the insert.
    if (replace)
        params.remove(paramId);
    params.insert(paramId, value);
    return true;
}

ZDParamTree paramsFromPropertyInfo(const _tagZDPropertyInfo *info, bool visibleOnly)
{
    ZDParamTree tree;
    if (!info)
        return tree;
    ZDValueMap values;
    // The effective value of every item on every page, its value or else its default, so a
    // visibility rule can look at any item.
    for (const _tagZDPropertyPage *page : info->pages) {
        for (const _tagZDPropertyGroup *group : page->groups) {
            for (const _tagZDPropertyItem *item : group->items)
                values.insert(item->id, item->value.isValid() ? item->value : item->defaultValue);
        }
    }
    for (const _tagZDPropertyPage *page : info->pages) {
        ZDParamGroups groups;
        for (const _tagZDPropertyGroup *group : page->groups) {
            // A hidden group is skipped with all its items. A visible group whose items are all
            // hidden is still inserted, empty, and so is a page with no groups.
            if (visibleOnly && !group->isVisible(values))
                continue;
            ZDParamMap params;
            for (const _tagZDPropertyItem *item : group->items) {
                if (visibleOnly && !item->isVisible(values))
                    continue;
                // The item's own value goes in, not its default, so it can be invalid.
                params.insert(item->id, ZDParamValue{item->value, item->returnType, item->flags, false});
            }
            groups.insert(group->id, params);
        }
        tree.insert(page->id, groups);
    }
    return tree;
}

bool applyParamsToPropertyInfo(_tagZDPropertyInfo *info, const ZDParamTree &tree)
{
    if (!info)
        return false;
    // An empty tree changes nothing and still gives true.
    if (tree.isEmpty())
        return true;
    for (_tagZDPropertyPage *page : qAsConst(info->pages)) {
        const auto treePage = tree.constFind(page->id);
        if (treePage == tree.cend())
            continue;
        for (_tagZDPropertyGroup *group : qAsConst(page->groups)) {
            const auto treeGroup = treePage->constFind(group->id);
            if (treeGroup == treePage->cend())
                continue;
            for (_tagZDPropertyItem *item : qAsConst(group->items)) {
                // Only items whose page, group and Id all match take a value from the tree; all
                // others keep theirs.
                const auto param = treeGroup->constFind(item->id);
                if (param != treeGroup->cend())
                    item->value = param->value; // the first found is the one inserted last
            }
        }
    }
    return true;
}
