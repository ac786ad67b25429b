#pragma once
// Stand-in for the interface setting-code sheet until the maintenance tools land: it only says
// it is not built.
#include "standin/PendingToolDialog.h"

class SetCodeDialog : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit SetCodeDialog(QWidget *parent = nullptr)
        : PendingToolDialog(QStringLiteral("#IDS_SETUPSetting"), parent)
    {
    }
};
