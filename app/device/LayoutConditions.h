#pragma once
// Layout rules of the scanner setting pages (models/barcodesetting/LayoutCondition.xml), read
// against the values a device accepts (its "@^" answer):
// - events: named conditions over those values; an item whose "showEvent" attribute names an
//   event is shown only while it holds (an event the file does not define always holds);
// - extend rules: keyed by a control id; when that control reports an extend event and every
//   listed control holds its listed value, other controls of the panel are set.
// One record serves the device loaded last: `load` starts from an empty record each time, and
// event results are computed once per load. Device ranges are tested for membership without
// expanding them (a device may accept 0-4294967295).
// GUI thread only; `instance` creates the record without a lock.

#include "ZDDeviceKitTypes.h"

#include <QList>
#include <QMap>
#include <QString>

class QDomElement;
class ZDPropertyWidget;

using LayoutValueMap = QMap<QString, QString>;

// One "Condition" of an event: the device value of `id` is (or with `negate`, is not) one of
// the '|'-separated `range` values; `enqReturn` when the device gives no usable value.
struct LayoutCondition
{
    QString id;
    QString range;
    bool negate = false;
    bool enqReturn = false;
    bool result = false; // fixed when read
    const LayoutValueMap *values = nullptr;

    void evaluate();
};

// One "Conditions" element: "or" groups make a disjunction, anything else a conjunction.
struct LayoutConditionGroup
{
    ~LayoutConditionGroup();
    LayoutConditionGroup() = default;
    LayoutConditionGroup(const LayoutConditionGroup &) = delete;
    LayoutConditionGroup &operator=(const LayoutConditionGroup &) = delete;

    // -1 until first evaluated, then the cached 0 or 1.
    bool evaluate();

    QString op;
    int result = -1;
    QList<LayoutConditionGroup *> groups;
    QList<LayoutCondition *> conditions;
    const LayoutValueMap *values = nullptr;
};

struct LayoutIdValue
{
    QString id;
    QString value;
    const LayoutValueMap *values = nullptr;
};

// One "Extend" element: the controls that must hold their values, and what to set then.
struct LayoutExtendRule
{
    QList<LayoutIdValue *> conditions;
    QList<LayoutIdValue *> actions;

    ~LayoutExtendRule();
    LayoutExtendRule() = default;
    LayoutExtendRule(const LayoutExtendRule &) = delete;
    LayoutExtendRule &operator=(const LayoutExtendRule &) = delete;
};

class LayoutConditions
{
public:
    static LayoutConditions *instance();
    static void releaseInstance();
    ~LayoutConditions();

    // Reads LayoutCondition.xml against the device's accepted values (tag + sub-tag -> data
    // without its status byte). False when the file is missing, broken or not rooted at
    // "Events"; the record is then empty (every event holds, no extend rule).
    bool load(const DataStreamTagList &values);
    bool isEventEnabled(const QString &eventId);
    // True when no rule has that id; false for a null panel, a rule without conditions, or a
    // condition whose control on the panel holds another value. Else sets the action controls.
    bool applyExtendRule(const QString &extendId, ZDPropertyWidget *panel);

    const LayoutValueMap &valueMap() const { return m_values; }
    bool hasExtendRule(const QString &extendId) const { return m_extends.contains(extendId); }

private:
    LayoutConditions() = default;
    void clear();
    void readGroup(LayoutConditionGroup *group, const QDomElement &element);
    void readExtend(LayoutExtendRule *rule, const QDomElement &element);

    // Nested groups read in one load at the most (a flat file reads one per event).
    static constexpr int kMaxGroupsPerLoad = 10000;

    QMap<QString, LayoutConditionGroup *> m_events;
    LayoutValueMap m_values;
    int m_groupsRead = 0;
    QMap<QString, LayoutExtendRule *> m_extends;
    static LayoutConditions *s_instance;
};
