/*
 * Implements lookup, trigger evaluation, removal and merging over the page, group and item
 * records. A trigger group tests a value map against its links. An item or group is visible only
 * when its own flag is set and its trigger info either has no groups or evaluates to true. Lookups
 * walk pages, groups and items in vector order and return the first match. Removal and the
 * destructors delete owned records, so any pointer held elsewhere to a removed record becomes
 * invalid.
 */
#include "controls/ZDPropertyInfo.h"

#include <QDebug>

// ---- triggers ----

bool _tagZDTriggerGroup::holds(const ZDValueMap &values) const
{
    // The result starts at matchAll, and links whose control is absent from values are skipped. An
    // all-group with no failing present link therefore holds, while an any-group with no
    // satisfying link fails.
    bool result = matchAll;
    for (const _tagZDTriggerLink &link : links) {
        const auto found = values.constFind(link.link);
        if (found == values.constEnd())
            continue;
        // Example: values "1|3" with a current value of "3" give inList true.
        const bool inList = link.values.split(QLatin1Char('|')).contains(found.value().toString());
        // op 0 is met when the value is in the list and op 1 when it is not. A present link with
        // op 2 fails the group in either mode.
        if (matchAll) {
            if ((link.op == 0 && !inList) || (link.op == 1 && inList) || link.op == 2)
                return false;
        } else {
            if (link.op == 2)
                return false;
            // Example: an any-group link with op 0, values "1|2" and a current value of "2"
            // returns true at once.
            if ((link.op == 0 && inList) || (link.op == 1 && !inList))
                return true;
        }
    }
    return result;
}

void _tagZDTriggerInfo::addGroup(const _tagZDTriggerGroup &group)
{
    groups.append(group);
    for (const _tagZDTriggerLink &link : group.links) {
        // linkSet removes duplicate Ids, and linkNames keeps the order in which Ids first appear.
        if (linkSet.contains(link.link))
            continue;
        linkSet.insert(link.link);
        linkNames.append(link.link);
    }
}

bool _tagZDTriggerInfo::evaluate(const ZDValueMap &values) const
{
    // With an empty value map, evaluate returns true whatever the groups are.
    if (values.isEmpty())
        return true;
    for (const _tagZDTriggerGroup &group : groups) {
        if (group.holds(values))
            return true;
    }
    // With no groups but a non-empty map this is false, which is why the isVisible methods test
    // groups.isEmpty() first.
    return false;
}

// ---- items and groups ----

bool _tagZDPropertyItem::setAttribute(const QString &name, const QString &text)
{
    // An empty name is rejected, and an existing name has its value replaced.
    if (name.isEmpty())
        return false;
    attributes.insert(name, QVariant(text));
    return true;
}

bool _tagZDPropertyItem::setChildValue(const QString &name, const QVariantList &list)
{
    if (name.isEmpty())
        return false;
    children.insert(name, list);
    return true;
}

QString _tagZDPropertyItem::displayText(const QString &valueText) const
{
    // Allowed keys are asked on the ranges themselves: a device limit such as
    // 0-4294967295 must not be expanded to answer one lookup.
    const ZDRangeSet allowed = limit.isEmpty() ? ZDRangeSet() : ZDRangeSet::fromLimit(limit);
    // An empty limit gives an empty set, which here means every key is allowed.
    const bool anyAllowed = allowed.isEmpty();
    if (!anyAllowed && !allowed.contains(valueText))
        return valueText; // every option with this key is not allowed

    for (auto it = children.constBegin(); it != children.constEnd(); ++it) {
        // Only child entries keyed StringList are searched. Each option is a ZDFeatureInfo whose
        // key must equal valueText exactly.
        if (!textEquals(it.key(), QStringLiteral("StringList"), true))
            continue;
        const QVariantList options = it.value().toList();
        for (const QVariant &option : options) {
            const ZDFeatureInfo info = option.value<ZDFeatureInfo>();
            if (info.key == valueText)
                return info.value.toString();
        }
        break; // only the first key named StringList
    }
    QVariant shown;
    // Falls back to the stringList text and then to the unchanged value text.
    if (!stringList.isEmpty() && findFeatureInList(stringList, valueText, &shown))
        return shown.toString();
    return valueText;
}

bool _tagZDPropertyItem::isVisible(const ZDValueMap &values) const
{
    if (!visible)
        return false;
    return triggers.groups.isEmpty() || triggers.evaluate(values);
}

_tagZDPropertyGroup::~_tagZDPropertyGroup()
{
    deleteItems(items);
}

bool _tagZDPropertyGroup::isVisible(const ZDValueMap &values) const
{
    if (!visible)
        return false;
    return triggers.groups.isEmpty() || triggers.evaluate(values);
}

QStringList _tagZDPropertyGroup::removeItems(const QStringList &ids, const QStringList &controlTypes)
{
    QStringList removed;
    for (int i = 0; i < items.size();) {
        _tagZDPropertyItem *item = items[i];
        // A non-empty ids list takes precedence and controlTypes is ignored.
        const bool match = ids.isEmpty() ? controlTypes.contains(item->controlType) : ids.contains(item->id);
        if (!match) {
            // The index advances only past a kept item, because remove(i) shifts the next item
            // into slot i.
            ++i;
            continue;
        }
        removed.append(item->id);
        items.remove(i);
        delete item;
    }
    return removed;
}

// ---- pages ----

_tagZDPropertyPage::~_tagZDPropertyPage()
{
    // Deleting a group also deletes its items through the group's destructor.
    for (_tagZDPropertyGroup *group : qAsConst(groups))
        delete group;
    groups.clear();
}

_tagZDPropertyItem *_tagZDPropertyPage::findItem(const QString &itemId, const QString &groupId) const
{
    // Returns the first match in group order; an empty groupId searches every group.
    if (itemId.isEmpty())
        return nullptr;
    for (const _tagZDPropertyGroup *group : groups) {
        if (!groupId.isEmpty() && group->id != groupId)
            continue;
        for (_tagZDPropertyItem *item : group->items) {
            if (item->id == itemId)
                return item;
        }
    }
    return nullptr;
}

QVector<_tagZDPropertyItem *> _tagZDPropertyPage::findItemsByControlType(const QString &controlType,
                                                                         const QString &groupId) const
{
    QVector<_tagZDPropertyItem *> found;
    if (controlType.isEmpty())
        return found;
    for (const _tagZDPropertyGroup *group : groups) {
        if (!groupId.isEmpty() && group->id != groupId)
            continue;
        for (_tagZDPropertyItem *item : group->items) {
            if (item->controlType == controlType)
                found.append(item);
        }
    }
    return found;
}

bool _tagZDPropertyPage::hasTriggerLink(const QString &controlId) const
{
    if (controlId.isEmpty())
        return false;
    for (const _tagZDPropertyGroup *group : groups) {
        if (group->triggers.linkSet.contains(controlId))
            return true;
        for (const _tagZDPropertyItem *item : group->items) {
            if (item->triggers.linkSet.contains(controlId))
                return true;
        }
    }
    return false;
}

// ---- descriptions ----

_tagZDPropertyInfo::~_tagZDPropertyInfo()
{
    // Writes a debug line each time a description is destroyed.
    qDebug() << "_tagZDPropertyInfo::~_tagZDPropertyInfo()...";
    deletePages(pages);
}

_tagZDPropertyPage *_tagZDPropertyInfo::findPage(const QString &pageId) const
{
    if (pageId.isEmpty())
        return nullptr;
    for (_tagZDPropertyPage *page : pages) {
        if (page->id == pageId)
            return page;
    }
    return nullptr;
}

_tagZDPropertyGroup *_tagZDPropertyInfo::findGroup(const QString &groupId, const QString &pageId) const
{
    if (groupId.isEmpty())
        return nullptr;
    for (const _tagZDPropertyPage *page : pages) {
        if (!pageId.isEmpty() && page->id != pageId)
            continue;
        for (_tagZDPropertyGroup *group : page->groups) {
            if (group->id == groupId)
                return group;
        }
    }
    return nullptr;
}

_tagZDPropertyGroup *_tagZDPropertyInfo::findGroupInPage(const QString &pageId, const QString &groupId) const
{
    // Unlike findGroup, an empty pageId finds no page here, so the result is null.
    const _tagZDPropertyPage *page = findPage(pageId);
    if (!page || groupId.isEmpty())
        return nullptr;
    for (_tagZDPropertyGroup *group : page->groups) {
        if (group->id == groupId)
            return group;
    }
    return nullptr;
}

_tagZDPropertyItem *_tagZDPropertyInfo::findItem(const QString &itemId, const QString &groupId,
                                                 const QString &pageId) const
{
    for (const _tagZDPropertyPage *page : pages) {
        if (!pageId.isEmpty() && page->id != pageId)
            continue;
        // An empty itemId returns null from page->findItem, so it never matches.
        if (_tagZDPropertyItem *item = page->findItem(itemId, groupId))
            return item;
    }
    return nullptr;
}

QVector<_tagZDPropertyItem *> _tagZDPropertyInfo::findItemsByControlType(const QString &controlType,
                                                                         const QString &groupId,
                                                                         const QString &pageId) const
{
    QVector<_tagZDPropertyItem *> found;
    for (const _tagZDPropertyPage *page : pages) {
        if (!pageId.isEmpty() && page->id != pageId)
            continue;
        found += page->findItemsByControlType(controlType, groupId);
    }
    return found;
}

_tagZDPropertyPage *_tagZDPropertyInfo::findPageOfItem(const QString &itemId) const
{
    for (_tagZDPropertyPage *page : pages) {
        // Searches every group of each page and returns the first page that contains the Id.
        if (page->findItem(itemId))
            return page;
    }
    return nullptr;
}

bool _tagZDPropertyInfo::allItemsIn(const QStringList &ids) const
{
    // An empty description gives true. Extra Ids in the list don't matter; one item missing from
    // it gives false.
    for (const _tagZDPropertyPage *page : pages) {
        for (const _tagZDPropertyGroup *group : page->groups) {
            for (const _tagZDPropertyItem *item : group->items) {
                if (!ids.contains(item->id))
                    return false;
            }
        }
    }
    return true;
}

bool _tagZDPropertyInfo::appendPages(const QVector<_tagZDPropertyPage *> &newPages)
{
    // Always returns true. No Id is checked, so a duplicate page Id can be added and findPage then
    // returns the earlier page.
    pages += newPages;
    return true;
}

bool _tagZDPropertyInfo::mergePages(QVector<_tagZDPropertyPage *> &newPages)
{
    QVector<_tagZDPropertyPage *> taken;
    // Walks backward so remove(i) never shifts unvisited entries, and prepend keeps the original
    // order. Example: [A new, B known, C new] gives taken [A, C] and leaves newPages as [B] with
    // no groups.
    for (int i = newPages.size() - 1; i >= 0; --i) {
        _tagZDPropertyPage *page = newPages[i];
        // Only pages already in the description are matched, so two new pages with the same Id
        // both move in.
        if (_tagZDPropertyPage *existing = findPage(page->id)) {
            // The groups are appended after the existing ones and now belong to that page;
            // clearing them keeps B's destructor from deleting them.
            existing->groups += page->groups;
            page->groups.clear();
            continue;
        }
        taken.prepend(page);
        newPages.remove(i);
    }
    pages += taken;
    return true;
}

QStringList _tagZDPropertyInfo::removeItems(const QStringList &ids, const QStringList &controlTypes)
{
    QStringList removed;
    for (_tagZDPropertyPage *page : qAsConst(pages)) {
        for (_tagZDPropertyGroup *group : qAsConst(page->groups))
            removed += group->removeItems(ids, controlTypes);
    }
    return removed;
}

void deletePages(QVector<_tagZDPropertyPage *> &pages)
{
    // The vector is cleared after deleting so it holds no pointers to deleted pages.
    for (_tagZDPropertyPage *page : qAsConst(pages))
        delete page;
    pages.clear();
}

void deleteItems(QVector<_tagZDPropertyItem *> &items)
{
    for (_tagZDPropertyItem *item : qAsConst(items))
        delete item;
    items.clear();
}
