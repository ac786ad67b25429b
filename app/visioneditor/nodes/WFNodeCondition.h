#pragma once
// The condition node: a set of compare operations (an earlier node's output against another
// output or a constant) and logic operations joining them, kept in memory and stored as JSON in
// the node's own "conditions" parameter whenever the workflow is written. Its children are
// branch nodes. GUI thread.

#include "visioneditor/nodes/WFNode.h"

#include <QList>

class QLabel;

struct CompareOp
{
    QString id;
    QString name;
    QString type;
    QString left_dep_value;
    QString op;
    QString right_dep_type;
    QString right_dep_value;
};

struct LogicOp
{
    QString id;
    QString name;
    QString op;
    QStringList dep_ids;
};

struct ConditionSet
{
    QString ownerUuid;
    QList<CompareOp> compares;
    QList<LogicOp> logics;
};

class WFNodeCondition : public WFNode
{
    Q_OBJECT
public:
    explicit WFNodeCondition(QListWidget *list);

    ConditionSet conditionSet() const;
    void setConditionSet(const ConditionSet &set);

    static QString toConditionJson(const QList<CompareOp> &compares, const QList<LogicOp> &logics);
    // False, lists untouched, when the text is no JSON object.
    static bool fromConditionJson(const QString &text, QList<CompareOp> &compares, QList<LogicOp> &logics);

    int nodeKind() const override { return 1; }
    void refresh() override;
    QDomElement toXml(QDomDocument &doc, int &index, const ZDNodeData &stopAt, bool &stopped) override;
    int operations() const override;
    void onSetPropertyValues() override;

    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title = nullptr;
    QString m_ownerUuid;
    QList<CompareOp> m_compares;
    QList<LogicOp> m_logics;
};
