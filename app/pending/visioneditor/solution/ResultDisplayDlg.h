#pragma once
// Stand-in for the result display chooser until it is built: records what `setData` gave it,
// `exec` returns at once rejected, and `visibleIds` gives the list a test sets (or the one given).
// GUI thread.

#include "device/ZDDeviceConnector.h"
#include "vision/ZDSolutionDocument.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class ResultDisplayDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ResultDisplayDlg(QWidget *parent = nullptr)
        : QDialog(parent)
    {
        last() = this;
    }
    ~ResultDisplayDlg() override
    {
        if (last() == this)
            last() = nullptr;
    }
    // The dialog made last while it exists (tests).
    static ResultDisplayDlg *&last()
    {
        static ResultDisplayDlg *dlg = nullptr;
        return dlg;
    }

    void setData(QPointer<ZDDeviceConnector> connector, const QVector<WorkflowInfo> &workflows,
                 const QStringList &visible)
    {
        m_connector = connector;
        m_workflows = workflows;
        m_visible = visible;
    }
    QVector<WorkflowInfo> workflows() const { return m_workflows; }
    QStringList visibleIds() const { return m_visible; }
    void setVisibleIds(const QStringList &ids) { m_visible = ids; }

    int exec() override { return QDialog::Rejected; }

private:
    QPointer<ZDDeviceConnector> m_connector;
    QVector<WorkflowInfo> m_workflows;
    QStringList m_visible;
};
