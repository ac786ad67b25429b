#pragma once
// Stand-ins for the FTP settings and device log download dialogs until the maintenance tools
// land: they end at once without showing anything.
#include <QDialog>

class FtpSettingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FtpSettingDialog(QWidget *parent = nullptr);
    int exec() override;
};

class ZDDeviceLogUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ZDDeviceLogUpdateDlg(QWidget *parent = nullptr);
    int exec() override;
};
