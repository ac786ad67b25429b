#pragma once
// Stand-in for the device log download dialog until the maintenance tools land: the not-built
// tool dialog; exec returns 0. While it is open, "LOG_CONN_NO_FRESH" keeps the device list's
// refresh from dropping the log connections; it is cleared when the dialog ends.
#include "standin/PendingToolDialog.h"

class ZDDeviceLogUpdateDlg : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit ZDDeviceLogUpdateDlg(QWidget *parent = nullptr);
    ~ZDDeviceLogUpdateDlg() override;
    void done(int result) override;
};
