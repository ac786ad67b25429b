#pragma once
// Stand-in for the solution editor until it is built: the frame beside the vision image. It
// records the connector it is given (setConnector returns true), keeps the process-wide pointer
// (set by the constructor, cleared by the destructor while it names this one), and holds a text
// that stands for the open workflow editor's camera node (cameraSolutionText), empty until a
// test sets it. deviceResource is the recorded connector's resource package (null without one).
// GUI thread.

#include "device/ZDDeviceConnector.h"
#include "device/ZDDeviceResource.h"

#include <QPointer>
#include <QWidget>

class SolutionEditFrame : public QWidget
{
public:
    explicit SolutionEditFrame(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("SolutionEditFrame"));
        slot() = this;
    }
    ~SolutionEditFrame() override
    {
        if (slot() == this)
            slot() = nullptr;
    }
    static SolutionEditFrame *instance() { return slot(); }

    bool setConnector(QPointer<ZDDeviceConnector> connector)
    {
        m_connector = connector;
        ++m_loads;
        return true;
    }
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }
    QPointer<ZDDeviceResource> deviceResource() const
    {
        return m_connector ? m_connector->deviceResource() : QPointer<ZDDeviceResource>();
    }
    int loadCount() const { return m_loads; }

    // The one-node solution text of the camera node of the open workflow editor; empty: none.
    QString cameraSolutionText() const { return m_cameraText; }
    void setCameraSolutionText(const QString &text) { m_cameraText = text; }

private:
    static SolutionEditFrame *&slot()
    {
        static SolutionEditFrame *frame = nullptr;
        return frame;
    }
    QPointer<ZDDeviceConnector> m_connector;
    QString m_cameraText;
    int m_loads = 0;
};
