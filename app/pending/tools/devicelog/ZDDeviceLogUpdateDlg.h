#pragma once
// Stand-in for the device log download dialog until the maintenance tools land: it ends at
// once without showing anything.
#include <QDialog>

class ZDDeviceLogUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ZDDeviceLogUpdateDlg(QWidget *parent = nullptr);
    int exec() override;
};
