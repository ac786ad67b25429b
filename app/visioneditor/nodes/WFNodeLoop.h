#pragma once
// The loop node: its body repeats until a count, a time or a condition (an operation of a
// condition node directly in the body) stops it; the setting is stored as JSON in its own
// "conditions" parameter. LoopEditDlg edits the setting and has no OK: closing keeps what it
// shows. GUI thread.

#include "visioneditor/nodes/WFNode.h"
#include "visioneditor/nodes/WFNodeCondition.h"
#include "widgets/NDialogEx.h"

class QLabel;
class QSpinBox;
class ComboBoxEx;

struct LoopSetting
{
    int counter = 0;
    int timer = 0;
    QString condition; // empty, "NULL" or "<condition uuid>#<operation id>"
};

class WFNodeLoop : public WFNode
{
    Q_OBJECT
public:
    explicit WFNodeLoop(QListWidget *list);

    void loopData(QList<ConditionSet> &candidates, LoopSetting &setting) const;
    LoopSetting loopSetting() const { return m_setting; }
    void setLoopSetting(const LoopSetting &setting);

    static QString toLoopJson(const LoopSetting &setting);
    // False, setting untouched, when the text is no JSON object.
    static bool fromLoopJson(const QString &text, LoopSetting &setting);

    int nodeKind() const override { return 3; }
    void refresh() override;
    QDomElement toXml(QDomDocument &doc, int &index, const ZDNodeData &stopAt, bool &stopped) override;
    int operations() const override;
    void onSetPropertyValues() override;

    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title = nullptr;
    LoopSetting m_setting;
};

class LoopEditDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit LoopEditDlg(QWidget *parent = nullptr);
    ~LoopEditDlg() override;

    void setData(const QList<ConditionSet> &candidates, const LoopSetting &setting);
    bool result(LoopSetting &setting) const;

    QSpinBox *counterBox() const { return m_counter; }
    QSpinBox *timerBox() const { return m_timer; }
    ComboBoxEx *conditionBox() const { return m_condition; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QSpinBox *m_counter = nullptr;
    QSpinBox *m_timer = nullptr;
    ComboBoxEx *m_condition = nullptr;
};
