#pragma once
// Base of the tool dialogs the program opens but does not build yet: a modal frame with the
// tool's title, one line saying the tool is not built, and an OK button. `exec` always returns 0
// (nothing was done), so callers take their "cancelled" path.
//
// GUI thread only.
#include "widgets/NDialogEx.h"

class PendingToolDialog : public NDialogEx
{
    Q_OBJECT
public:
    // `titleKey` is a text key such as "#IDS_FirmwareUpgrade".
    explicit PendingToolDialog(const QString &titleKey, QWidget *parent = nullptr);
    ~PendingToolDialog() override;

    int exec() override;
};
