#pragma once
// Stand-in for the settings comparison until it is built: a dialog saying so. GUI thread.
#include "scanner/StandInDialog.h"

class CompareWidget : public StandInDialog
{
    Q_OBJECT
public:
    explicit CompareWidget(QWidget *parent = nullptr)
        : StandInDialog(QStringLiteral("CompareWidget"), parent)
    {
    }
};
