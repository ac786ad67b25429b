#pragma once
// Stand-in for a vision camera's solution object until the vision subsystem lands: the connection
// object creates it at a camera's first login and initialises it. GUI thread.

#include <QObject>
#include <QPointer>

class ZDDeviceConnector;

class ZDVisionSolution : public QObject
{
    Q_OBJECT
public:
    ZDVisionSolution(QPointer<ZDDeviceConnector> connector, QObject *parent);
    // Nothing to set up yet.
    bool init() { return true; }

private:
    QPointer<ZDDeviceConnector> m_connector;
};
