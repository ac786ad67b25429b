#pragma once
// Stand-in for the workflow editor until it is built: the popup panel the workflow page opens
// over the solution editor. It records what `setWorkflow` gave it, gives the record back from
// `workflow()` with the element text a test sets (`setWorkflowXml`), announces the end of an
// edit with `editFinished(int)` (a test emits it through `finish`), and holds the camera node's
// one-node solution text a test sets. GUI thread.

#include "device/ZDDeviceConnector.h"
#include "vision/ZDSolutionDocument.h"

#include <QPointer>
#include <QWidget>

class WFEditFrame : public QWidget
{
    Q_OBJECT
public:
    explicit WFEditFrame(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        ++liveCount();
    }
    ~WFEditFrame() override { --liveCount(); }

    // How many editors exist now (tests).
    static int &liveCount()
    {
        static int count = 0;
        return count;
    }

    void setWorkflow(QPointer<ZDDeviceConnector> connector, const WorkflowInfo &info)
    {
        m_connector = connector;
        m_workflow = info;
        ++m_setCount;
    }
    WorkflowInfo workflow() const { return m_workflow; }
    QPointer<ZDDeviceConnector> boundConnector() const { return m_connector; }
    int setWorkflowCount() const { return m_setCount; }
    void setWorkflowXml(const QString &xml) { m_workflow.xml = xml; }

    QString cameraSolutionText() const { return m_cameraText; }
    void setCameraSolutionText(const QString &text) { m_cameraText = text; }

    void finish(int ret) { emit editFinished(ret); }

signals:
    void editFinished(int ret);

private:
    QPointer<ZDDeviceConnector> m_connector;
    WorkflowInfo m_workflow;
    QString m_cameraText;
    int m_setCount = 0;
};
