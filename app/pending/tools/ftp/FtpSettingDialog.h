#pragma once
// Stand-in for the FTP settings dialog until the maintenance tools land: it ends at once
// without showing anything.
#include <QDialog>

class FtpSettingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FtpSettingDialog(QWidget *parent = nullptr);
    int exec() override;
};
