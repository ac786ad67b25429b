#pragma once
// Stand-in for a vision camera's resource object (models, templates) until the vision subsystem
// lands: created and initialised with the solution object at a camera's first login. GUI thread.

#include <QObject>
#include <QPointer>

class ZDDeviceConnector;

class ZDVisionResource : public QObject
{
    Q_OBJECT
public:
    ZDVisionResource(QPointer<ZDDeviceConnector> connector, QObject *parent);
    // Nothing to set up yet.
    bool init() { return true; }

private:
    QPointer<ZDDeviceConnector> m_connector;
};
