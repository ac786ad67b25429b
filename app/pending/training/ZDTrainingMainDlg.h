#pragma once
// Stand-in for the training window until model training lands: a top-level window saying so.
// GUI thread.
#include "scanner/StandInDialog.h"

class ZDTrainingMainDlg : public StandInDialog
{
    Q_OBJECT
public:
    explicit ZDTrainingMainDlg(QWidget *parent = nullptr)
        : StandInDialog(QStringLiteral("ZDTrainingMainDlg"), parent)
    {
    }
};
