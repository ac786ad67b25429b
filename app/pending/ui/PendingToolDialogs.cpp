/*
 * Each dialog's exec logs that the dialog is not built and returns Rejected without showing
 * anything.
 */
#include "PendingToolDialogs.h"

#include <QCoreApplication>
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

// Constructing this dialog sets the application-wide property LOG_CONN_NO_FRESH to true, and
// nothing in this class sets it back.
ZDDeviceLogUpdateDlg::ZDDeviceLogUpdateDlg(QWidget *parent)
    : QDialog(parent)
{
    // The log download keeps connection logs from refreshing the device list.
    qApp->setProperty("LOG_CONN_NO_FRESH", true);
}

int ZDDeviceLogUpdateDlg::exec()
{
    qInfo() << "ZDDeviceLogUpdateDlg: the device log download is not built yet";
    return Rejected;
}
