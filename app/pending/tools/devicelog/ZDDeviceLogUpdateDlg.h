#pragma once
// Stand-in for the device log download dialog until the maintenance tools land: it ends at
// once without showing anything. While it is open, "LOG_CONN_NO_FRESH" keeps the device list's
// refresh from dropping the log connections; it is cleared when the dialog ends.
#include <QDialog>

class ZDDeviceLogUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ZDDeviceLogUpdateDlg(QWidget *parent = nullptr);
    ~ZDDeviceLogUpdateDlg() override;
    int exec() override;
    void done(int result) override;
};
