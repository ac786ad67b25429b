#include "tools/devicelog/ZDDeviceLogUpdateDlg.h"

#include <QCoreApplication>
#include <QDebug>

ZDDeviceLogUpdateDlg::ZDDeviceLogUpdateDlg(QWidget *parent)
    : QDialog(parent)
{
    // The log download keeps connection logs from refreshing the device list.
    qApp->setProperty("LOG_CONN_NO_FRESH", true);
}

int ZDDeviceLogUpdateDlg::exec()
{
    qInfo() << "ZDDeviceLogUpdateDlg: the device log download is not built yet";
    done(Rejected);
    return Rejected;
}

void ZDDeviceLogUpdateDlg::done(int result)
{
    // Kept set after the dialog ended, the list would never drop the log connections again.
    qApp->setProperty("LOG_CONN_NO_FRESH", false);
    QDialog::done(result);
}

ZDDeviceLogUpdateDlg::~ZDDeviceLogUpdateDlg()
{
    qApp->setProperty("LOG_CONN_NO_FRESH", false);
}
