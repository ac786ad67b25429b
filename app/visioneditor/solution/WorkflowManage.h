#pragma once
// The solution editor's first step (key 0, element "Workflows"): the workflow list under a tool
// bar with new and clear. It adds workflows through the add dialog, asks before deleting and
// clearing, keeps the new button off at the toolkit's "max_workflows", and opens the workflow
// editor as the solution editor's popup panel "WFEditFrame"; an editor's save updates the row and
// saves the whole solution. GUI thread only.

#include "vision/ZDSolutionDocument.h"
#include "visioneditor/navigation/EditNavFrame.h"

#include <QMap>
#include <QVector>

class PushButtonEx;
class QPushButton;
class QStackedWidget;
class WorkflowListWidget;
class WFEditFrame;

struct WorkflowManageUi
{
    QWidget *widget_4 = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QWidget *page = nullptr;
    QWidget *widgetTools = nullptr;
    PushButtonEx *btnAdd = nullptr;
    QPushButton *btnCopy = nullptr;
    QPushButton *btnClear = nullptr;
    WorkflowListWidget *workflowList = nullptr;

    void setupUi(QWidget *form);
};

class WorkflowManage : public EditNavPage
{
    Q_OBJECT
public:
    explicit WorkflowManage(QWidget *parent = nullptr);
    ~WorkflowManage() override;

    int pageKey() const override { return 0; }
    QString elementName() const override { return QStringLiteral("Workflows"); }
    bool setConnector(QPointer<ZDDeviceConnector> connector) override;
    void reserved() override {}
    bool isValid() override;
    bool loadXml(const QString &xml, const QVariant &param) override;
    bool saveXml(QString &xml, const QVariant &param) override;
    bool isChanged() override;
    void changesSaved() override;

    QMap<QString, QString> triggerIdMap() const;
    QVector<WorkflowInfo> workflows() const;
    QString cameraSolutionText() const;

    const WorkflowManageUi &ui() const { return *m_ui; }
    WorkflowListWidget *list() const;

public slots:
    void showWorkflowEdit(QString workflowId);

private slots:
    void on_btnAdd_clicked();
    void on_btnClear_clicked();

private:
    void initUi();
    void confirmDelete(const QString &uuid);
    void checkLimit();
    void onEditFinished(WFEditFrame *editor, int ret);

    WorkflowManageUi *m_ui = nullptr;
};
