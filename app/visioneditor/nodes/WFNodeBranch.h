#pragma once
// The branch node under a condition node ("IF", "ELSE IF", "ELSE" as its display name) naming
// one operation of the condition's set, stored as JSON in its own "conditions" parameter; its
// children are the body. AddBranchNodeDlg makes the record of a new branch. GUI thread.

#include "visioneditor/nodes/WFNode.h"
#include "visioneditor/nodes/WFNodeCondition.h"
#include "widgets/NDialogEx.h"

class QLabel;
class QListWidget;
class ComboBoxEx;

struct BranchCondition
{
    QString id;   // "<condition uuid>#<operation id>"; empty for ELSE
    QString name;
};

class WFNodeBranch : public WFNode
{
    Q_OBJECT
public:
    explicit WFNodeBranch(QListWidget *list);

    BranchCondition condition() const { return m_condition; }
    void setCondition(const BranchCondition &condition);

    static QString toBranchJson(const BranchCondition &condition);
    // False, condition untouched, when the text is no JSON object.
    static bool fromBranchJson(const QString &text, BranchCondition &condition);

    int nodeKind() const override { return 2; }
    void refresh() override;
    QDomElement toXml(QDomDocument &doc, int &index, const ZDNodeData &stopAt, bool &stopped) override;
    int operations() const override { return WFNodeOpDelete; }
    void onSetPropertyValues() override;

    QLabel *titleLabel() const { return m_title; }
    QLabel *conditionLabel() const { return m_conditionLabel; }

private:
    QLabel *m_title = nullptr;
    QLabel *m_conditionLabel = nullptr;
    BranchCondition m_condition;
};

class AddBranchNodeDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit AddBranchNodeDlg(QWidget *parent = nullptr);
    ~AddBranchNodeDlg() override;

    void setData(const ConditionSet &set, bool firstBranch);
    bool onConfirm() override;
    bool result(ZDToolNode &tool, BranchCondition &condition) const;

    ComboBoxEx *kindBox() const { return m_kind; }
    QListWidget *operationList() const { return m_operations; }

private:
    ComboBoxEx *m_kind = nullptr;
    QListWidget *m_operations = nullptr;
};
