/*
 * Records the device id and the edit mode; an invalid parameter falls back to
 * BarcodeQuickSettings.
 */
#include "scanner/DeviceEditClient.h"

DeviceEditClient::DeviceEditClient(QWidget *parent)
    : IMainFramePanel(parent)
{
    setObjectName(QStringLiteral("DeviceEditClient"));
}

bool DeviceEditClient::setParam(QString deviceId, QVariant param)
{
    m_deviceId = deviceId;
    m_editMode = param.isValid() ? param.toInt() : int(BarcodeQuickSettings);
    return true;
}
