#pragma once
// Stand-in for the single-device firmware upgrade dialog until the maintenance tools land: the
// not-built tool dialog; exec returns 0. `upgradeStarted` is what callers read after exec (tests
// set it on the open dialog).
#include "standin/PendingToolDialog.h"

#include <QPointer>

class ZDDeviceConnector;

class FirmwareUpgradeWidget : public PendingToolDialog
{
    Q_OBJECT
public:
    FirmwareUpgradeWidget(QPointer<ZDDeviceConnector> connection, bool connected, QWidget *parent = nullptr);
    ~FirmwareUpgradeWidget() override;

    QPointer<ZDDeviceConnector> connection() const { return m_connection; }
    bool isConnected() const { return m_connected; }
    bool upgradeStarted = false;

private:
    QPointer<ZDDeviceConnector> m_connection;
    bool m_connected = false;
};
