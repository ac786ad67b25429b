#pragma once
// Stand-in for the batch firmware upgrade dialog until the maintenance tools land: it says it is
// not built and offers only its Refresh button ("btnRefresh"), which asks for a device-list
// refresh at once and is remembered for the caller. While it exists the kit's off-line check of
// broadcast devices is paused, as the real dialog does.
//
// GUI thread only.
#include "standin/PendingToolDialog.h"

class QPushButton;

class BatchFirmwareUpgradeWidget : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit BatchFirmwareUpgradeWidget(QWidget *parent = nullptr);
    ~BatchFirmwareUpgradeWidget() override;

    bool refreshed() const { return m_refreshed; }
    bool upgradeRan() const { return m_upgradeRan; }
    void setUpgradeRan(bool ran) { m_upgradeRan = ran; }

signals:
    void signal_deviceRefresh();

private:
    bool m_refreshed = false;
    bool m_upgradeRan = false;
};
