#pragma once
// Stand-in for the camera's device settings dialog until it is built: it records the connector
// and its exec returns Rejected without showing anything. GUI thread.

#include "device/ZDDeviceConnector.h"

#include <QDialog>
#include <QPointer>

class DeviceSettingsDlg : public QDialog
{
public:
    explicit DeviceSettingsDlg(QWidget *parent = nullptr)
        : QDialog(parent)
    {
    }
    void setConnector(QPointer<ZDDeviceConnector> connector) { m_connector = connector; }
    int exec() override
    {
        ++execCount();
        return Rejected;
    }
    static int &execCount()
    {
        static int count = 0;
        return count;
    }

private:
    QPointer<ZDDeviceConnector> m_connector;
};
