#pragma once
// Stand-in for the settings comparison until it is built: a dialog saying so. GUI thread.
#include "ui/PendingToolDialog.h"

class CompareWidget : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit CompareWidget(QWidget *parent = nullptr)
        : PendingToolDialog(QStringLiteral("#IDS_CompareConfig"), parent)
    {
    }
};
