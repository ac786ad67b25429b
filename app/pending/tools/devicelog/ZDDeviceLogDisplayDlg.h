#pragma once
// Stand-in for the device log window until the maintenance tools land: a window without parent
// for one device that records the log levels it was given and whether its log was stopped.
// GUI thread.
#include "standin/PendingToolDialog.h"

#include <QStringList>

class ZDDeviceLogDisplayDlg : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit ZDDeviceLogDisplayDlg(const QString &deviceId, QWidget *parent = nullptr)
        : PendingToolDialog(QStringLiteral("#ID_GRPNAME_DBGLVL"), parent)
        , deviceId(deviceId)
    {
    }
    void setLogLevels(const QStringList &levels) { logLevels = levels; }
    void stopLog() { logStopped = true; }

    QString deviceId;
    QStringList logLevels;
    bool logStopped = false;
};
