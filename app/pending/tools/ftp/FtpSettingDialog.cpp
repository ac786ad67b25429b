/*
 * Its exec only logs a notice and returns Rejected, showing nothing.
 */
#include "tools/ftp/FtpSettingDialog.h"

#include <QDebug>

FtpSettingDialog::FtpSettingDialog(QWidget *parent)
    : QDialog(parent)
{
}

int FtpSettingDialog::exec()
{
    qInfo() << "FtpSettingDialog: the FTP settings dialog is not built yet";
    return Rejected;
}
