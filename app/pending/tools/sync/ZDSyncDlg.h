#pragma once
// Stand-in for the synchronisation dialog until the maintenance tools land. GUI thread.
#include "standin/PendingToolDialog.h"

class ZDSyncDlg : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit ZDSyncDlg(QWidget *parent = nullptr)
        : PendingToolDialog(QStringLiteral("#ID_SYNC1"), parent)
    {
    }
};
