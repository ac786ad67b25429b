#pragma once
// The condition set editor of a condition node: its compare operations and logic operations as
// two lists of rows with delete buttons; new operations come from CompareOpEditDlg and
// LogicOpEditDlg. Operations are only added and deleted, never changed in place. The editor has
// no OK: whatever the lists hold when it closes is what getData hands back. GUI thread only.

#include "visioneditor/nodes/WFNodeCondition.h"
#include "widgets/NDialogEx.h"

#include <QVariantList>
#include <QWidget>

class ComboBoxEx;
class QAbstractButton;
class PushButtonEx;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QValidator;
class VxKitInputEdit;

// Most rows each list can reach through its add button.
constexpr int kMaxConditionRows = 10;
// Longest operation name.
constexpr int kMaxConditionNameLength = 15;

class ConditionEditDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ConditionEditDlg(QWidget *parent = nullptr);
    ~ConditionEditDlg() override;

    // `candidates`: ZDFeatureInfo entries {type, id, display text} of the outputs to compare.
    void setData(const QVariantList &candidates, const QList<CompareOp> &compares, const QList<LogicOp> &logics);
    // The operations of the rows, in row order. Always true.
    bool getData(QList<CompareOp> &compares, QList<LogicOp> &logics) const;

    void addCompareItem(const CompareOp &op);
    void addLogicItem(const LogicOp &op);

    PushButtonEx *compareAddButton() const { return m_compareAdd; }
    PushButtonEx *logicAddButton() const { return m_logicAdd; }
    QListWidget *compareList() const { return m_compareList; }
    QListWidget *logicList() const { return m_logicList; }

public slots:
    void OnAddCompareClicked();
    void OnAddLogicClicked();
    void OnDeleteCompareItem(const QListWidgetItem *item);
    void OnDeleteLogicItem(const QListWidgetItem *item);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QVariantList m_candidates;
    PushButtonEx *m_compareAdd = nullptr;
    QListWidget *m_compareList = nullptr;
    PushButtonEx *m_logicAdd = nullptr;
    QListWidget *m_logicList = nullptr;
};

class CompareOpEditDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit CompareOpEditDlg(QWidget *parent = nullptr);
    ~CompareOpEditDlg() override;

    void setCandidates(const QVariantList &candidates);
    // Clears `edit` and offers it `candidates` with the binding kinds (space separated, e.g.
    // "DEPENDENCY FIXED"; "FIXED" adds the typed-constant entry).
    static void setupInputEdit(VxKitInputEdit *edit, const QString &kinds, const QVariantList &candidates);
    CompareOp result() const;
    bool onConfirm() override;

    QLineEdit *nameEdit() const { return m_name; }
    VxKitInputEdit *leftEdit() const { return m_left; }
    VxKitInputEdit *rightEdit() const { return m_right; }
    ComboBoxEx *operatorBox() const { return m_operator; }

public slots:
    void OnEditorSelectChanged(const QString &id, const QString &text, const QString &type);

private:
    QLineEdit *m_name = nullptr;
    VxKitInputEdit *m_left = nullptr;
    VxKitInputEdit *m_right = nullptr;
    ComboBoxEx *m_operator = nullptr;
    QVariantList m_candidates;
};

// A row of the compare or logic list: its name, its text with the operator in red, and a delete
// button that reports the row's list item.
class OperationRow : public QWidget
{
    Q_OBJECT
public:
    explicit OperationRow(QWidget *parent = nullptr);

    void setListItem(QListWidgetItem *item) { m_item = item; }
    QListWidgetItem *listItem() const { return m_item; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *contentLabel() const { return m_content; }
    QAbstractButton *deleteButton() const { return m_delete; }

signals:
    void deleteItem(const QListWidgetItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Name and text of the row; the text is rich text and also the tool tip.
    void showTexts(const QString &name, const QString &content);

private:
    QLabel *m_name = nullptr;
    QLabel *m_content = nullptr;
    QAbstractButton *m_delete = nullptr;
    QListWidgetItem *m_item = nullptr;
};

class CompareOpItem : public OperationRow
{
    Q_OBJECT
public:
    explicit CompareOpItem(QWidget *parent = nullptr);
    ~CompareOpItem() override;

    void setData(const QVariantList &candidates, const CompareOp &op);
    CompareOp data() const { return m_op; }

private:
    CompareOp m_op;
};

class LogicOpEditDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit LogicOpEditDlg(QWidget *parent = nullptr);
    ~LogicOpEditDlg() override;

    void setCandidates(const QList<CompareOp> &compares, const QList<LogicOp> &logics);
    // A new operation of what the dialog shows (a fresh id).
    LogicOp result() const;
    bool onConfirm() override;

    QLineEdit *nameEdit() const { return m_name; }
    ComboBoxEx *operatorBox() const { return m_operator; }
    QListWidget *candidateList() const { return m_list; }

private:
    QLineEdit *m_name = nullptr;
    ComboBoxEx *m_operator = nullptr;
    QListWidget *m_list = nullptr;
};

class LogicOpItem : public OperationRow
{
    Q_OBJECT
public:
    explicit LogicOpItem(QWidget *parent = nullptr);
    ~LogicOpItem() override;

    void setData(const QList<CompareOp> &compares, const QList<LogicOp> &logics, const LogicOp &op);
    LogicOp data() const { return m_op; }

private:
    LogicOp m_op;
};
