#pragma once
// The workflows of the solution being edited, one row each (trigger id badge, icon, name, and
// rename, settings, edit and delete buttons), and the solution document's "Workflows" element
// both ways. The list keeps its state as last loaded or saved, so the page can tell unsaved
// changes; only the list-level attributes are compared, not the workflows' own content. A row's
// uuid is its object name. GUI thread only.

#include "vision/ZDSolutionDocument.h"

#include <QList>
#include <QMap>
#include <QVector>
#include <QWidget>

class PanelWidget;
class QLabel;
class QPushButton;
class WorkflowListWidget;

class WorkflowListItem : public QWidget
{
    Q_OBJECT
public:
    ~WorkflowListItem() override;

    WorkflowInfo workflowInfo() const { return info; }
    void buildLayout();

    QPushButton *renameButton() const { return btnRename; }
    QPushButton *settingsButton() const { return btnSettings; }
    QPushButton *editButton() const { return btnEdit; }
    QPushButton *deleteButton() const { return btnDelete; }
    QLabel *triggerIdLabel() const { return labTriggerId; }
    QLabel *nameLabel() const { return labName; }

signals:
    void edit(QString workflowId);
    void remove(QString workflowId);
    void editChanged(bool changed);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class WorkflowListWidget;
    WorkflowListItem(WorkflowListWidget *owner, QWidget *parent);
    void showInfo();
    void onRename();
    void onSettings();

    QLabel *labTriggerId = nullptr;
    QLabel *labIcon = nullptr;
    QLabel *labName = nullptr;
    QPushButton *btnRename = nullptr;
    QPushButton *btnSettings = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnDelete = nullptr;
    WorkflowInfo info;
    WorkflowListWidget *owner = nullptr;
};

class WorkflowListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WorkflowListWidget(QWidget *parent = nullptr);
    ~WorkflowListWidget() override;

    bool fromXml(const QString &xml);
    bool toXml(QString &xml);
    bool isChanged() const;
    void markSaved();
    bool addWorkflow(const QString &name, const QString &triggerId);
    WorkflowListItem *addItem(const WorkflowInfo &info);
    bool updateWorkflow(const WorkflowInfo &info);
    bool deleteWorkflow(const QString &uuid);
    void clear(bool notify);
    WorkflowListItem *findItem(const QString &uuid) const;
    WorkflowInfo workflowInfo(const QString &uuid) const;
    QMap<QString, QString> triggerIdMap() const;
    QVector<WorkflowInfo> workflowsWithNodes(const QString &uuid) const;
    void refreshLayout();

    const QList<WorkflowListItem *> &rows() const { return items; }
    int count() const { return items.size(); }

signals:
    void editWorkflow(QString workflowId);
    void removeWorkflow(QString workflowId);
    void listChanged();
    void editChanged(bool changed);

private:
    PanelWidget *panel = nullptr;
    QVector<WorkflowInfo> savedWorkflows;
    QList<WorkflowListItem *> items;
};
