/*
 * Builds heap-allocated description records from a property description XML document: one
 * _tagZDPropertyInfo holding pages, each page holding groups, each group holding items. The load
 * functions read the file through loadXmlDocument and pass the document to parsePropertyInfo or
 * parsePropertyPages. Both walk pageElements and build each page with parsePropertyPage, which
 * calls parsePropertyGroup for each Group, which calls parsePropertyItem for each Item child.
 * Attributes with a known name fill named fields, and any other attribute is kept in the record's
 * attributes map. Trigger conditions come from a "Triggers" attribute, from "Triggers" child
 * elements, or from both, and all of them land in the same trigger info.
 */
#include "controls/ZDPropertyReader.h"

#include "ZDXml.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"

#include <QDebug>
#include <QFile>

namespace {

const QString kId = QStringLiteral("Id");
const QString kDisplayName = QStringLiteral("DisplayName");
const QString kStyleSheet = QStringLiteral("StyleSheet");
const QString kUserData = QStringLiteral("UserData");
const QString kVisible = QStringLiteral("Visible");
const QString kShowLevel = QStringLiteral("ShowLevel");
const QString kTriggers = QStringLiteral("Triggers");

// Every "Page" below every "Pages" element, in document order (a page below two nested
// "Pages" elements is met twice).
QVector<QDomElement> pageElements(const QDomDocument &document)
{
    QVector<QDomElement> found;
    // The search covers the whole document, so "Pages" elements at any depth count, and
    // elementsByTagName below each one also reaches "Page" elements nested inside other elements.
    const QDomNodeList containers = document.elementsByTagName(QStringLiteral("Pages"));
    for (int i = 0; i < containers.size(); ++i) {
        const QDomNodeList pages = containers.at(i).toElement().elementsByTagName(QStringLiteral("Page"));
        for (int j = 0; j < pages.size(); ++j)
            found.append(pages.at(j).toElement());
    }
    return found;
}

int readLevel(const QString &text)
{
    return text.toInt(); // unreadable gives 0
}

// The "Trigger" elements of a "Triggers" element: one group with one condition each.
void readTriggerElements(const QDomElement &container, _tagZDTriggerInfo &triggers)
{
    // Each "Trigger" child becomes a group of its own, so several of them never share a group.
    // "Link" names the other control, the element text is the '|'-separated value list, and "Flag"
    // is the op; a missing or unreadable Flag reads as 0.
    for (QDomElement e = container.firstChildElement(QStringLiteral("Trigger")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Trigger"))) {
        _tagZDTriggerLink link;
        link.link = e.attribute(QStringLiteral("Link"));
        link.values = e.text();
        link.op = e.attribute(QStringLiteral("Flag")).toInt();
        _tagZDTriggerGroup group;
        group.links.append(link);
        triggers.addGroup(group);
    }
}

void readTriggerAttribute(const QString &text, _tagZDTriggerInfo &triggers)
{
    // The whole attribute text becomes one group with its conditions split on ';', so
    // "Mode=1|2;Type!=0" gives one group with two links. A text with no usable condition adds no
    // group, because parseTriggerLinks returns false for an empty link list.
    _tagZDTriggerGroup group;
    if (parseTriggerLinks(text, group.links, QStringLiteral(";")))
        triggers.addGroup(group);
}

// Every "Param" below `element` with a non-empty "Id", as options; empty when there is none.
QVariantList paramOptions(const QDomElement &element)
{
    QVariantList options;
    // Param elements are found at any depth below the element, not only as direct children. The
    // key is the Id attribute and the shown text is the element text, left untranslated.
    const QDomNodeList params = element.elementsByTagName(QStringLiteral("Param"));
    for (int i = 0; i < params.size(); ++i) {
        const QDomElement param = params.at(i).toElement();
        const QString id = param.attribute(kId);
        if (!id.isEmpty())
            options.append(QVariant::fromValue(ZDFeatureInfo{QString(), id, param.text()}));
    }
    return options;
}

QVariantList stringListOptions(const QDomElement &element)
{
    QVariantList options;
    // Works like paramOptions, but for "String" elements keyed by their UserData attribute, with
    // the shown text passed through translateText. The caller stores this list even when it is
    // empty.
    const QDomNodeList strings = element.elementsByTagName(QStringLiteral("String"));
    for (int i = 0; i < strings.size(); ++i) {
        const QDomElement string = strings.at(i).toElement();
        const QString key = string.attribute(kUserData);
        if (!key.isEmpty())
            options.append(QVariant::fromValue(ZDFeatureInfo{QString(), key, translateText(string.text())}));
    }
    return options;
}

// Calls f(name, value) for every attribute of the element.
template <typename F>
void forEachAttribute(const QDomElement &element, F f)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.size(); ++i) {
        const QDomAttr attr = attributes.item(i).toAttr();
        f(attr.name(), attr.value());
    }
}

} // namespace

bool loadXmlDocument(const QString &file, QDomDocument &document)
{
    QFile f(file);
    // A missing or unopenable file returns false without a warning. Only a parse failure is
    // logged, together with the parser's error text.
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    QString error;
    const bool ok = ZDXml::setContent(document, &f, &error);
    f.close();
    if (!ok)
        qWarning() << "loadXmlDocument...cannot read" << file << error;
    return ok;
}

_tagZDPropertyInfo *loadPropertyInfo(const QString &file, const QStringList &pageIds)
{
    QDomDocument document;
    // parsePropertyInfo never returns null, so null here means only that the file did not load.
    if (!loadXmlDocument(file, document))
        return nullptr;
    return parsePropertyInfo(document, pageIds);
}

QList<QPair<QString, _tagZDPropertyInfo *>> loadPropertyPages(const QString &file)
{
    QDomDocument document;
    if (!loadXmlDocument(file, document))
        return {};
    return parsePropertyPages(document);
}

_tagZDPropertyInfo *parsePropertyInfo(const QDomDocument &document, const QStringList &pageIds)
{
    auto *info = new _tagZDPropertyInfo;
    info->method = document.documentElement().attribute(QStringLiteral("Method"));
    for (const QDomElement &element : pageElements(document)) {
        // An empty pageIds keeps every page. Kept pages stay in document order, not in the order
        // of pageIds, and an Id listed twice does not duplicate a page.
        if (!pageIds.isEmpty() && !pageIds.contains(element.attribute(kId)))
            continue;
        info->pages.append(parsePropertyPage(element));
    }
    const QDomNodeList buttons = document.elementsByTagName(QStringLiteral("Buttons"));
    // Every "Buttons" element in the document is read, and each non-empty one replaces the list
    // before it, so the last non-empty one wins. For example, "OK|Cancel" gives two buttons.
    for (int i = 0; i < buttons.size(); ++i) {
        const QString text = buttons.at(i).toElement().text();
        if (!text.isEmpty())
            info->buttons = text.split(QLatin1Char('|'));
    }
    return info;
}

QList<QPair<QString, _tagZDPropertyInfo *>> parsePropertyPages(const QDomDocument &document)
{
    QList<QPair<QString, _tagZDPropertyInfo *>> result;
    for (const QDomElement &element : pageElements(document)) {
        // Each page gets its own info, so every pair holds exactly one page. The root's Method and
        // the Buttons elements are not read on this path, and pages that share an Id give separate
        // pairs with that Id.
        auto *info = new _tagZDPropertyInfo;
        _tagZDPropertyPage *page = parsePropertyPage(element);
        info->pages.append(page);
        result.append({page->id, info});
    }
    return result;
}

_tagZDPropertyPage *parsePropertyPage(const QDomElement &element)
{
    auto *page = new _tagZDPropertyPage;
    forEachAttribute(element, [page](const QString &name, const QString &value) {
        if (name == kId)
            page->id = value;
        else if (name == kDisplayName)
            page->displayName = value;
        else if (name == kStyleSheet)
            page->styleSheet = value;
        else if (name == kUserData)
            page->userData = value;
        else
            page->attributes.insert(name, value);
    });
    // Group elements at any depth below the page are collected, in document order.
    const QDomNodeList groups = element.elementsByTagName(QStringLiteral("Group"));
    for (int i = 0; i < groups.size(); ++i)
        page->groups.append(parsePropertyGroup(groups.at(i).toElement()));
    return page;
}

_tagZDPropertyGroup *parsePropertyGroup(const QDomElement &element)
{
    auto *group = new _tagZDPropertyGroup;
    forEachAttribute(element, [group](const QString &name, const QString &value) {
        // Flags are read strictly: Visible hides the group only on the exact text "0", Expand is
        // on only for "1", and SubPropertyWidget is on only for "true". Any other text counts as
        // the opposite.
        if (name == kId)
            group->id = value;
        else if (name == kDisplayName)
            group->displayName = value;
        else if (name == kVisible)
            group->visible = value != QLatin1String("0");
        else if (name == kShowLevel)
            group->showLevel = readLevel(value);
        else if (name == QLatin1String("Expand")) {
            // expandSet records that the attribute was present at all. The widget shows an expand
            // button only when it is set, while expand alone decides whether the group's content
            // starts hidden.
            group->expand = value == QLatin1String("1");
            group->expandSet = true;
        } else if (name == QLatin1String("Layout"))
            group->layout = value;
        else if (name == kStyleSheet)
            group->styleSheet = value;
        else if (name == kTriggers)
            readTriggerAttribute(value, group->triggers);
        else if (name == kUserData)
            group->userData = value;
        else if (name == QLatin1String("SubPropertyWidget"))
            group->subPropertyWidget = value == QLatin1String("true");
        else
            group->attributes.insert(name, value);
    });
    // Only direct children are walked here. An Item without ControlType is dropped, a Triggers
    // child adds groups next to any from the Triggers attribute, and any other child is stored as
    // text under its tag name.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        if (name == QLatin1String("Item")) {
            if (_tagZDPropertyItem *item = parsePropertyItem(child))
                group->items.append(item);
        } else if (name == kTriggers) {
            readTriggerElements(child, group->triggers);
        } else {
            group->children.insert(name, child.text());
        }
    }
    return group;
}

_tagZDPropertyItem *parsePropertyItem(const QDomElement &element)
{
    // Without a ControlType no control can be made, so no record is built and parsePropertyGroup
    // skips the item.
    if (element.attribute(QStringLiteral("ControlType")).isEmpty())
        return nullptr;
    auto *item = new _tagZDPropertyItem;
    // Default fills both defaultValue and value with the same text QVariant, so a new item starts
    // at its default. Visible and ShowLevel follow the same rules as for groups.
    forEachAttribute(element, [item](const QString &name, const QString &value) {
        if (name == kId)
            item->id = value;
        else if (name == kDisplayName)
            item->displayName = value;
        else if (name == QLatin1String("ControlType"))
            item->controlType = value;
        else if (name == QLatin1String("ReturnType"))
            item->returnType = value;
        else if (name == QLatin1String("StringList"))
            item->stringList = value;
        else if (name == QLatin1String("StringListHide"))
            item->stringListHide = value;
        else if (name == QLatin1String("Limit"))
            item->limit = value;
        else if (name == QLatin1String("Default"))
            item->defaultValue = item->value = QVariant(value);
        else if (name == QLatin1String("Flags"))
            item->flags = value;
        else if (name == QLatin1String("ToolTip"))
            item->toolTip = value;
        else if (name == kTriggers)
            readTriggerAttribute(value, item->triggers);
        else if (name == kUserData)
            item->userData = value;
        else if (name == kVisible)
            item->visible = value != QLatin1String("0");
        else if (name == kShowLevel)
            item->showLevel = readLevel(value);
        else if (name == QLatin1String("Reboot")) {
            // Reboot is parsed into reboot and is also kept in the attributes map, so readers of
            // either one see it.
            item->reboot = value.toInt();
            item->attributes.insert(name, value);
        } else
            item->attributes.insert(name, value);
    });
    // This runs after the attribute loop, so a ReturnType attribute wins wherever it appears.
    // Without one, the factory's value type for this control type is used.
    if (item->returnType.isEmpty())
        item->returnType = ZDControlsMnt::instance()->valueType(item->controlType);

    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        if (name == QLatin1String("StringList")) {
            item->children.insert(name, stringListOptions(child));
        } else if (name == kTriggers) {
            readTriggerElements(child, item->triggers);
        } else {
            // A StringList child (separate from the StringList attribute) gives translated
            // options. Any other child becomes options when it holds Param elements with an Id,
            // and otherwise is stored as its plain text.
            const QVariantList options = paramOptions(child);
            if (options.isEmpty())
                item->children.insert(name, child.text());
            else
                item->children.insert(name, options);
        }
    }
    return item;
}
