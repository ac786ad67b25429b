#pragma once
// Stand-in for the synchronisation dialog until the maintenance tools land. GUI thread.
#include "scanner/StandInDialog.h"

class ZDSyncDlg : public StandInDialog
{
    Q_OBJECT
public:
    explicit ZDSyncDlg(QWidget *parent = nullptr)
        : StandInDialog(QStringLiteral("ZDSyncDlg"), parent)
    {
    }
};
