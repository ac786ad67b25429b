#pragma once
// Stand-in for the solution manager until it is built: exec shows nothing and returns at once;
// checkCurrentSolutionChanged reports whether the camera's current solution differs from the one
// seen at exec (so a test that changes it meanwhile sees the editor reload). GUI thread.

#include "device/ZDDeviceConnector.h"
#include "vision/ZDVisionSolution.h"

#include <QDialog>
#include <QPointer>

class SolutionManageDlg : public QDialog
{
public:
    explicit SolutionManageDlg(QWidget *parent = nullptr)
        : QDialog(parent)
    {
    }

    using QDialog::exec;
    void exec(QPointer<ZDDeviceConnector> connector)
    {
        if (!connector || !connector->visionSolution())
            return;
        m_solution = connector->visionSolution();
        m_seenId = m_solution->currentSolutionId();
        ++execCount();
    }
    bool checkCurrentSolutionChanged(QString &currentId)
    {
        if (!m_solution)
            return false;
        const QString seen = m_seenId;
        currentId = m_solution->currentSolutionId(true);
        return currentId != seen;
    }
    // How many times a manager was run (tests).
    static int &execCount()
    {
        static int count = 0;
        return count;
    }

private:
    QPointer<ZDVisionSolution> m_solution;
    QString m_seenId;
};
