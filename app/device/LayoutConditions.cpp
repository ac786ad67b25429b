/*
 * Builds the layout rules from the values the device reports and from LayoutCondition.xml:
 * condition groups keyed by Event id and extend rules keyed by Extend id. Every condition, group
 * and id-value pair points into m_values, so they live only until the next clear. Conditions are
 * evaluated once while loading. Before load, both isEventEnabled and applyExtendRule find no rule
 * and answer true.
 */
#include "device/LayoutConditions.h"

#include "ZDXml.h"
#include "base/ZDConfig.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyText.h"
#include "controls/ZDPropertyWidget.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>

LayoutConditions *LayoutConditions::s_instance = nullptr;

namespace {

// Returns every matching element at any depth below element, in document order, not only its
// direct children.
QList<QDomElement> descendants(const QDomElement &element, const QString &tag)
{
    QList<QDomElement> out;
    const QDomNodeList nodes = element.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i)
        out.append(nodes.at(i).toElement());
    return out;
}

} // namespace

// A missing command or an empty range set gives enqReturn. Otherwise the result is true when any
// '|'-separated Range entry is in the device's set, inverted by negate. Example: Range "A|B" with
// B accepted gives true, and with Not="1" false.
void LayoutCondition::evaluate()
{
    if (!values || !values->contains(id)) {
        result = enqReturn;
        return;
    }
    // The device's own range text: tested for membership, never expanded.
    const ZDRangeSet accepted = ZDRangeSet::fromFeatureList(values->value(id));
    if (accepted.isEmpty()) {
        result = enqReturn;
        return;
    }
    bool found = false;
    for (const QString &wanted : range.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (accepted.contains(wanted)) {
            found = true;
            break;
        }
    }
    result = negate ? !found : found;
}

LayoutConditionGroup::~LayoutConditionGroup()
{
    qDeleteAll(groups);
    qDeleteAll(conditions);
}

// A result other than -1 is reused, which holds because condition results are fixed at load. "or"
// starts from false and ORs, while any other operator starts from true and ANDs. Every child is
// evaluated, so an empty "or" group is false and other empty groups are true.
bool LayoutConditionGroup::evaluate()
{
    if (result != -1)
        return result == 1;
    const bool any = op == QLatin1String("or");
    bool acc = !any;
    for (LayoutConditionGroup *group : qAsConst(groups)) {
        const bool r = group->evaluate();
        acc = any ? (acc || r) : (acc && r);
    }
    for (const LayoutCondition *condition : qAsConst(conditions))
        acc = any ? (acc || condition->result) : (acc && condition->result);
    result = acc ? 1 : 0;
    return acc;
}

LayoutExtendRule::~LayoutExtendRule()
{
    qDeleteAll(conditions);
    qDeleteAll(actions);
}

// Made at the first call; after releaseInstance the next call makes a new, empty one.
LayoutConditions *LayoutConditions::instance()
{
    if (!s_instance)
        s_instance = new LayoutConditions;
    return s_instance;
}

void LayoutConditions::releaseInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

LayoutConditions::~LayoutConditions()
{
    clear();
}

void LayoutConditions::clear()
{
    // The rules point into m_values, so they are deleted before the values are cleared.
    qDeleteAll(m_extends);
    qDeleteAll(m_events);
    m_extends.clear();
    m_events.clear();
    m_values.clear();
}

bool LayoutConditions::load(const DataStreamTagList &values)
{
    clear();
    m_groupsRead = 0;
    for (const auto &tag : values) {
        for (const _tagDataStreamSubTag &sub : tag.second) {
            // The key is the tag name plus the sub-tag name, and the value drops the data's last
            // byte. Example: tag "ABC", sub "DEF" with 3 bytes of data gives key "ABCDEF" with the
            // first two bytes as text.
            if (sub.data.size() > 1)
                m_values.insert(tag.first + sub.name, QString::fromUtf8(sub.data.left(sub.data.size() - 1)));
        }
    }

    QFile file(ZDConfig::instance()->barcodeSettingPath() + QStringLiteral("/LayoutCondition.xml"));
    // A missing or unreadable file returns false, with the device values loaded and no rules.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QDomDocument doc;
    if (!ZDXml::setContent(doc, &file))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("Events"))
        return false;

    for (const QDomElement &event : descendants(root, QStringLiteral("Event"))) {
        const QString id = event.attribute(QStringLiteral("Id"));
        if (id.isEmpty() || !event.hasChildNodes())
            continue;
        auto *group = new LayoutConditionGroup;
        group->values = &m_values;
        // A first child that is no element (a comment) gives an empty group, which holds.
        const QDomElement first = event.firstChild().toElement();
        if (!first.isNull())
            readGroup(group, first);
        // For a repeated Id, the later Event replaces the earlier one, which is deleted.
        delete m_events.value(id, nullptr);
        m_events.insert(id, group);
    }

    for (const QDomElement &extend : descendants(root, QStringLiteral("Extend"))) {
        const QString id = extend.attribute(QStringLiteral("Id"));
        if (id.isEmpty() || !extend.hasChildNodes())
            continue;
        auto *rule = new LayoutExtendRule;
        readExtend(rule, extend);
        // Only pairs naming reported commands remain, and a rule left empty is dropped, so
        // applyExtendRule answers true for that id.
        if (rule->actions.isEmpty() && rule->conditions.isEmpty()) {
            delete rule;
            continue;
        }
        delete m_extends.value(id, nullptr);
        m_extends.insert(id, rule);
    }
    return true;
}

// Child lookups go over all descendants, so a condition of a nested group also counts in every
// enclosing group: the shipped file keeps its groups flat.
void LayoutConditions::readGroup(LayoutConditionGroup *group, const QDomElement &element)
{
    // Lower-cased, so that "OR" also means or.
    group->op = element.attribute(QStringLiteral("Operator")).toLower();
    for (const QDomElement &sub : descendants(element, QStringLiteral("Conditions"))) {
        // Every enclosing group reads a nested group again, so n nested groups make 2^n: a
        // deeply nested file would never finish loading. Past the bound the rest is left out.
        if (++m_groupsRead > kMaxGroupsPerLoad) {
            // Warns once per load, at the first group past the bound.
            if (m_groupsRead == kMaxGroupsPerLoad + 1)
                qWarning() << "LayoutConditions: more than" << kMaxGroupsPerLoad
                           << "condition groups, the rest are ignored";
            break;
        }
        auto *child = new LayoutConditionGroup;
        child->values = &m_values;
        readGroup(child, sub);
        group->groups.append(child);
    }
    for (const QDomElement &e : descendants(element, QStringLiteral("Condition"))) {
        auto *condition = new LayoutCondition;
        condition->id = e.attribute(QStringLiteral("Id"));
        condition->range = e.attribute(QStringLiteral("Range"));
        condition->negate = e.attribute(QStringLiteral("Not")) == QLatin1String("1");
        condition->enqReturn = e.attribute(QStringLiteral("ENQReturn")) == QLatin1String("1");
        condition->values = &m_values;
        // Evaluated once here; m_values changes only in load, so the result holds until the next
        // load.
        condition->evaluate();
        group->conditions.append(condition);
    }
}

// Pairs whose command the device does not report are dropped.
void LayoutConditions::readExtend(LayoutExtendRule *rule, const QDomElement &element)
{
    auto collect = [this](const QDomElement &parent, const QString &listTag, const QString &tag,
                          QList<LayoutIdValue *> &out) {
        // As in readGroup, a list nested in another list of the same tag is read again,
        // duplicating its pairs.
        for (const QDomElement &list : descendants(parent, listTag)) {
            for (const QDomElement &e : descendants(list, tag)) {
                const QString id = e.attribute(QStringLiteral("Id"));
                if (m_values.contains(id))
                    out.append(new LayoutIdValue{id, e.attribute(QStringLiteral("Value")), &m_values});
            }
        }
    };
    collect(element, QStringLiteral("Conditions"), QStringLiteral("Condition"), rule->conditions);
    collect(element, QStringLiteral("Actions"), QStringLiteral("Action"), rule->actions);
}

bool LayoutConditions::isEventEnabled(const QString &eventId)
{
    LayoutConditionGroup *group = m_events.value(eventId, nullptr);
    // An Event id without a group counts as enabled.
    return !group || group->evaluate();
}

// Every condition the panel can read must equal its Value as text, or nothing is set; a condition
// the panel cannot read does not block. Then each action sets its Value on the control with its
// id, if the panel has one.
bool LayoutConditions::applyExtendRule(const QString &extendId, ZDPropertyWidget *panel)
{
    const LayoutExtendRule *rule = m_extends.value(extendId, nullptr);
    if (!rule)
        return true;
    // A rule whose conditions all name commands the device lacks must not fire.
    if (!panel || rule->conditions.isEmpty())
        return false;
    for (const LayoutIdValue *condition : rule->conditions) {
        QVariant current;
        if (panel->readValue(condition->id, current) && current.toString() != condition->value)
            return false;
    }
    for (const LayoutIdValue *action : rule->actions) {
        if (ZDControlBase *control = panel->control(action->id))
            control->setValue(QVariant(action->value), true);
    }
    return true;
}
