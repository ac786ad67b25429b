#pragma once
// Property descriptions as a tree of plain records: a description holds pages, a page groups,
// a group items (one item per setting). Read from XML by ZDPropertyReader.h, shown by the
// property panel, edited by the command model. Each record owns its children (raw pointers,
// deleted with it); controls keep non-owning pointers to their items.
// Id comparisons are exact; an empty Id argument finds nothing, an empty page or group Id
// argument means "any". Not thread-safe: GUI thread, or one thread per description.

#include "controls/ZDPropertyText.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>

using ZDValueMap = QMap<QString, QVariant>;

// Conditions of one trigger group; `matchAll` true: every condition must hold, false: one is
// enough.
struct _tagZDTriggerGroup
{
    bool matchAll = false;
    QVector<_tagZDTriggerLink> links;

    bool holds(const ZDValueMap &values) const;
};

// Visibility conditions of a group or an item: true when any group holds.
struct _tagZDTriggerInfo
{
    QList<_tagZDTriggerGroup> groups;
    QSet<QString> linkSet;  // every control Id some condition names
    QStringList linkNames;  // the same, in order of first appearance

    void addGroup(const _tagZDTriggerGroup &group);
    bool evaluate(const ZDValueMap &values) const;
};

struct _tagZDPropertyItem
{
    QString id;
    QString displayName;
    QString controlType;
    QString returnType;
    QString stringList;     // option list syntax
    QString stringListHide; // keys to hide, like the RANGES half of a limit
    QString flags;          // "Unstore": value not stored
    QString toolTip;
    QString userData;
    QString limit;          // limit syntax
    ZDValueMap attributes;  // every other attribute, as text
    ZDValueMap children;    // child elements by name
    _tagZDTriggerInfo triggers;
    int showLevel = 1;
    bool visible = true;
    QVariant defaultValue;
    QVariant value;         // stored value: the reference for "changed"
    int reboot = 0;

    QVariant attribute(const QString &name) const { return attributes.value(name); }
    bool setAttribute(const QString &name, const QString &text);
    bool setChildValue(const QString &name, const QVariantList &list);
    // The text to show for a stored value: the shown text of its option when that option is
    // allowed by the limit, else the value text.
    QString displayText(const QString &valueText) const;
    QStringList triggerLinks() const { return triggers.linkNames; }
    bool isVisible(const ZDValueMap &values) const;
};

struct _tagZDPropertyGroup
{
    _tagZDPropertyGroup() = default;
    ~_tagZDPropertyGroup();
    Q_DISABLE_COPY(_tagZDPropertyGroup)

    QString id;
    QString displayName;
    QVector<_tagZDPropertyItem *> items; // owned
    ZDValueMap attributes;
    ZDValueMap children;                 // text of other child elements
    _tagZDTriggerInfo triggers;
    int showLevel = 1;
    bool visible = true;
    bool expand = true;
    bool expandSet = false;
    QString layout; // "VLayout", "FLayout" or "HLayout"
    QString styleSheet;
    QString userData;
    bool subPropertyWidget = false;

    QStringList triggerLinks() const { return triggers.linkNames; }
    bool isVisible(const ZDValueMap &values) const;
    // Deletes the items whose Id is in `ids` or, only with `ids` empty, whose control type is
    // in `controlTypes`; returns their Ids.
    QStringList removeItems(const QStringList &ids, const QStringList &controlTypes);
};

struct _tagZDPropertyPage
{
    _tagZDPropertyPage() = default;
    ~_tagZDPropertyPage();
    Q_DISABLE_COPY(_tagZDPropertyPage)

    QString id;
    QString displayName;
    QVector<_tagZDPropertyGroup *> groups; // owned
    ZDValueMap attributes;                 // e.g. "MaxWidth"
    QString styleSheet;
    QString userData;

    _tagZDPropertyItem *findItem(const QString &itemId, const QString &groupId = QString()) const;
    QVector<_tagZDPropertyItem *> findItemsByControlType(const QString &controlType,
                                                         const QString &groupId = QString()) const;
    bool hasTriggerLink(const QString &controlId) const;
};

struct _tagZDPropertyInfo
{
    _tagZDPropertyInfo() = default;
    ~_tagZDPropertyInfo();
    Q_DISABLE_COPY(_tagZDPropertyInfo)

    QString method;
    QVector<_tagZDPropertyPage *> pages; // owned
    QStringList buttons;

    _tagZDPropertyPage *findPage(const QString &pageId) const;
    _tagZDPropertyGroup *findGroup(const QString &groupId, const QString &pageId = QString()) const;
    _tagZDPropertyGroup *findGroupInPage(const QString &pageId, const QString &groupId) const;
    _tagZDPropertyItem *findItem(const QString &itemId, const QString &groupId = QString(),
                                 const QString &pageId = QString()) const;
    QVector<_tagZDPropertyItem *> findItemsByControlType(const QString &controlType,
                                                         const QString &groupId = QString(),
                                                         const QString &pageId = QString()) const;
    _tagZDPropertyPage *findPageOfItem(const QString &itemId) const;
    bool allItemsIn(const QStringList &ids) const;

    // Takes ownership of the pages.
    bool appendPages(const QVector<_tagZDPropertyPage *> &newPages);
    // Pages with a known Id hand their groups to the existing page and stay in `newPages`
    // (the caller's to delete); pages with a new Id move into the description.
    bool mergePages(QVector<_tagZDPropertyPage *> &newPages);
    QStringList removeItems(const QStringList &ids, const QStringList &controlTypes);
};

// Delete a range of records with their contents.
void deletePages(QVector<_tagZDPropertyPage *> &pages);
void deleteItems(QVector<_tagZDPropertyItem *> &items);
