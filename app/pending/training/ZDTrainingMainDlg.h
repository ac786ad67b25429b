#pragma once
// Stand-in for the training window until model training lands: a top-level window saying so.
// GUI thread.
#include "standin/PendingToolDialog.h"

class ZDTrainingMainDlg : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit ZDTrainingMainDlg(QWidget *parent = nullptr)
        : PendingToolDialog(QStringLiteral("#ID_TRAINING_INDEX_DLG_TITLE"), parent)
    {
    }
};
