#pragma once
// Stand-in for the device edit panel until the device editors land: panel 1, which takes the
// device id and edit mode and hosts nothing yet.
#include "base/IPluginWidget.h"

class DeviceEditClient : public IMainFramePanel
{
    Q_OBJECT
public:
    explicit DeviceEditClient(QWidget *parent = nullptr);

    MainFramePanel panelId() const override { return DeviceEditPanel; }
    bool setParam(QString deviceId, QVariant param) override;

    QString deviceId() const { return m_deviceId; }
    int editMode() const { return m_editMode; }

private:
    QString m_deviceId;
    int m_editMode = BarcodeQuickSettings;
};
