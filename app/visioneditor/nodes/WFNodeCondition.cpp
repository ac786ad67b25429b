/*
 * Builds the condition row, whose title is its numbered display text inside the shared container
 * layout. Compare and logic operations are held in memory, and conditionSet and setConditionSet
 * exchange them together with the owner uuid. toXml serializes them to JSON in the node's own
 * "conditions" parameter and then writes the branch children. onSetPropertyValues takes the node's
 * uuid as owner and parses the stored JSON back.
 */
#include "visioneditor/nodes/WFNodeCondition.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

WFNodeCondition::WFNodeCondition(QListWidget *list) : WFNode(list)
{
    m_title = new QLabel(m_content);
    m_title->setObjectName(QStringLiteral("labTitle"));
    buildContainerContent(m_title);
}

ConditionSet WFNodeCondition::conditionSet() const
{
    return ConditionSet{m_ownerUuid, m_compares, m_logics};
}

void WFNodeCondition::setConditionSet(const ConditionSet &set)
{
    m_ownerUuid = set.ownerUuid;
    m_compares = set.compares;
    m_logics = set.logics;
}

// An empty list leaves its key out, so two empty lists give "{}". The dep_ids are joined with "|",
// so ["a","b"] becomes "a|b".
QString WFNodeCondition::toConditionJson(const QList<CompareOp> &compares, const QList<LogicOp> &logics)
{
    // QJsonObject keeps its keys sorted, which is the order the camera's reader expects.
    QJsonObject top;
    if (!compares.isEmpty()) {
        QJsonArray list;
        for (const CompareOp &c : compares)
            list.append(QJsonObject{{QStringLiteral("id"), c.id},
                                    {QStringLiteral("name"), c.name},
                                    {QStringLiteral("type"), c.type},
                                    {QStringLiteral("left_dep_value"), c.left_dep_value},
                                    {QStringLiteral("op"), c.op},
                                    {QStringLiteral("right_dep_type"), c.right_dep_type},
                                    {QStringLiteral("right_dep_value"), c.right_dep_value}});
        top.insert(QStringLiteral("conditions"), list);
    }
    if (!logics.isEmpty()) {
        QJsonArray list;
        for (const LogicOp &l : logics)
            list.append(QJsonObject{{QStringLiteral("id"), l.id},
                                    {QStringLiteral("name"), l.name},
                                    {QStringLiteral("op"), l.op},
                                    {QStringLiteral("dep_ids"), l.dep_ids.join(QLatin1Char('|'))}});
        top.insert(QStringLiteral("logics"), list);
    }
    return QString::fromUtf8(QJsonDocument(top).toJson(QJsonDocument::Compact));
}

bool WFNodeCondition::fromConditionJson(const QString &text, QList<CompareOp> &compares, QList<LogicOp> &logics)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject top = doc.object();
    // The lists are cleared only once the text has parsed as an object. A missing key leaves its
    // list empty, and a non-object array entry gives an operation whose fields are all empty.
    compares.clear();
    logics.clear();
    auto str = [](const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); };
    if (top.contains(QStringLiteral("conditions"))) {
        const QJsonArray list = top.value(QStringLiteral("conditions")).toArray();
        for (const QJsonValue &v : list) {
            const QJsonObject o = v.toObject();
            compares << CompareOp{str(o, "id"), str(o, "name"), str(o, "type"), str(o, "left_dep_value"),
                                  str(o, "op"), str(o, "right_dep_type"), str(o, "right_dep_value")};
        }
    }
    if (top.contains(QStringLiteral("logics"))) {
        const QJsonArray list = top.value(QStringLiteral("logics")).toArray();
        for (const QJsonValue &v : list) {
            const QJsonObject o = v.toObject();
            logics << LogicOp{str(o, "id"), str(o, "name"), str(o, "op"),
                              str(o, "dep_ids").split(QLatin1Char('|'), Qt::KeepEmptyParts)};
        }
    }
    return true;
}

void WFNodeCondition::refresh()
{
    m_title->setText(displayText(true));
    update();
}

QDomElement WFNodeCondition::toXml(QDomDocument &doc, int &index, const ZDNodeData &stopAt, bool &stopped)
{
    // The condition writes a "Node" element, while its branches write "Nodes".
    QDomElement element = createNodeElement(doc, index, QStringLiteral("Node"));
    storeConditionsJson(toConditionJson(m_compares, m_logics));
    appendOwnProperties(element);
    // Branches without content are left out, and the loop stops once the stop node has been
    // written inside one of them.
    for (WFNode *branch : qAsConst(m_children)) {
        const QDomElement child = branch->toXml(doc, index, stopAt, stopped);
        if (child.hasChildNodes())
            element.appendChild(child);
        if (stopped)
            break;
    }
    return element;
}

int WFNodeCondition::operations() const
{
    return WFNode::operations() | WFNodeOpDelete;
}

void WFNodeCondition::onSetPropertyValues()
{
    // The owner follows the node's current uuid, the prefix of its branches' condition ids, even
    // when no JSON is stored.
    m_ownerUuid = uuid();
    QString text;
    if (conditionsJson(text))
        fromConditionJson(text, m_compares, m_logics);
}
