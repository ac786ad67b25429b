/*
 * Declares the chooser's pieces and how they fit. ResultDisplayData is the record a row carries.
 * ResultDisplayWidget and its label subclasses render a row and own its arrow animation.
 * ResultDisplayTree builds rows and keeps check states in step, and ResultDisplayDlg fills the
 * tree and reports the chosen ids. setData copies the record into the widget's public fields and
 * data() rebuilds it from them, so a row's type and flags are read back from its widget, not from
 * the tree item.
 */
#pragma once
// The result display chooser: a two-level check tree of the solution's workflows and their nodes
// in which the user picks the nodes whose results the image view draws. The rows are widgets
// (label, expand arrow) over a QTreeWidget whose column 1 holds the check boxes; checking keeps
// parents and children consistent (tri-state). GUI thread only.

#include "device/ZDDeviceConnector.h"
#include "vision/ZDSolutionDocument.h"
#include "widgets/NDialogEx.h"

#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>
#include <QVariant>
#include <QVector>

class ComboBoxEx;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;

// The defaults (checkable, not expandable) are also what itemData returns for a row that has no
// widget.
struct ResultDisplayData
{
    QString type; // "WORKFLOW" or "NODE"
    QString id;
    QString text;
    QVariant value;
    bool checkable = true;
    bool expandable = false;
};
// Lets the record travel in a QVariant.
Q_DECLARE_METATYPE(ResultDisplayData)

class ResultDisplayWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int rotation READ rotation WRITE setRotation)
public:
    explicit ResultDisplayWidget(QWidget *parent = nullptr);

    virtual void setLevel(int level);
    virtual void setData(const ResultDisplayData &data);

    ResultDisplayData data() const { return {type, id, text, value, checkable, expandable}; }
    int rotation() const { return m_rotation; }
    void setRotation(int degrees);
    QPropertyAnimation *animation() const { return m_animation; }
    int indent() const { return m_indent; }
    int level() const { return m_level; }

    // Public copies of the last record given to setData, read by the tree's slots.
    QString type;
    QString id;
    QString text;
    QVariant value;
    bool checkable = true;
    bool expandable = false;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The arrow's angle in degrees, animated between 0 (collapsed) and 90 (expanded).
    int m_rotation = 0;
    // Child of the widget. Present only while the row is expandable.
    QPropertyAnimation *m_animation = nullptr;
    // Left offset in pixels for the label, derived from the level and expandable.
    int m_indent = 0;
    int m_level = 0;
};

// A row with a label after the indent; the group and item rows differ only in their item flags.
class ResultDisplayLabelRow : public ResultDisplayWidget
{
    Q_OBJECT
public:
    explicit ResultDisplayLabelRow(QWidget *parent = nullptr);
    void setLevel(int level) override;
    void setData(const ResultDisplayData &data) override;
    QLabel *label() const { return m_label; }

private:
    QHBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr;
};

class ResultDisplayGroup : public ResultDisplayLabelRow
{
    Q_OBJECT
public:
    using ResultDisplayLabelRow::ResultDisplayLabelRow;
};

class ResultDisplayItem : public ResultDisplayLabelRow
{
    Q_OBJECT
public:
    using ResultDisplayLabelRow::ResultDisplayLabelRow;
};

class ResultDisplayTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ResultDisplayTree(QWidget *parent = nullptr);

    QTreeWidgetItem *addGroup(const ResultDisplayData &data, QTreeWidgetItem *parent);
    QTreeWidgetItem *addItem(const ResultDisplayData &data, QTreeWidgetItem *parent);
    QList<QTreeWidgetItem *> checkedItems(const QString &type) const;
    ResultDisplayData itemData(QTreeWidgetItem *item) const;
    ResultDisplayWidget *rowWidget(QTreeWidgetItem *item) const;

public slots:
    void onItemExpanded(QTreeWidgetItem *item);
    void onItemCollapsed(QTreeWidgetItem *item);
    void onItemClicked(QTreeWidgetItem *item, int column);
    void onItemDoubleClicked(QTreeWidgetItem *item, int column);
    void onItemChanged(QTreeWidgetItem *item, int column);

private:
    // Shared by addGroup and addItem. group chooses the flags, the child indicator and the row
    // class.
    QTreeWidgetItem *addRow(const ResultDisplayData &data, QTreeWidgetItem *parent, bool group);
    // Called for a changed leaf. Recomputes each checkable ancestor from its children's states.
    void updateAncestors(QTreeWidgetItem *item);
    bool isCheckable(QTreeWidgetItem *item) const;
};

class ResultDisplayDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ResultDisplayDlg(QWidget *parent = nullptr);
    ~ResultDisplayDlg() override;

    void setData(QPointer<ZDDeviceConnector> connector, const QVector<WorkflowInfo> &workflows,
                 const QStringList &visibleIds);
    bool onConfirm() override;
    QStringList visibleIds() const { return m_visibleIds; }
    QMap<QString, QString> selectedNodes() const;
    ResultDisplayTree *tree() const { return m_tree; }

private:
    void addNode(const ZDNodeData &node, QTreeWidgetItem *workflowRow);

    QStringList m_visibleIds;
    ComboBoxEx *m_cbxResultImage = nullptr;
    ResultDisplayTree *m_tree = nullptr;
    QPointer<ZDDeviceConnector> m_connector;
};
