#pragma once
// Stand-in for the device selection calculator until the maintenance tools land: it only says it
// is not built.
#include "standin/PendingToolDialog.h"

class ZDQuickSelectionToolDialog : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit ZDQuickSelectionToolDialog(QWidget *parent = nullptr)
        : PendingToolDialog(QStringLiteral("#ID_TOOL_QUICK1"), parent)
    {
    }
};
