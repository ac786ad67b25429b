#include "tools/devicelog/ZDDeviceLogUpdateDlg.h"

#include <QCoreApplication>

ZDDeviceLogUpdateDlg::ZDDeviceLogUpdateDlg(QWidget *parent)
    : PendingToolDialog(QStringLiteral("#IDS_Log_Update"), parent)
{
    // The log download keeps connection logs from refreshing the device list.
    qApp->setProperty("LOG_CONN_NO_FRESH", true);
}

void ZDDeviceLogUpdateDlg::done(int result)
{
    // Kept set after the dialog ended, the list would never drop the log connections again.
    qApp->setProperty("LOG_CONN_NO_FRESH", false);
    PendingToolDialog::done(result);
}

ZDDeviceLogUpdateDlg::~ZDDeviceLogUpdateDlg()
{
    qApp->setProperty("LOG_CONN_NO_FRESH", false);
}
