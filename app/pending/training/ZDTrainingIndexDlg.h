#pragma once
// Stand-in for the training start dialog until model training lands: it records the device name
// and ends with the result tests set (100 new project, 101 open project, else nothing).
// GUI thread.
#include "standin/PendingToolDialog.h"

class ZDTrainingIndexDlg : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit ZDTrainingIndexDlg(QWidget *parent = nullptr)
        : PendingToolDialog(QStringLiteral("#ID_TRAINING_INDEX_DLG_TITLE"), parent)
    {
    }
    void setDeviceName(const QString &name) { deviceName = name; }
    // The result the next dialog ends with when its button is pressed.
    static int &nextResult()
    {
        static int result = 0;
        return result;
    }
    bool onConfirm() override
    {
        setResult(nextResult());
        return true;
    }
    void accept() override { done(nextResult()); }
    // Unlike the other stand-ins, it answers with its result.
    int exec() override { return NDialogEx::exec(); }

    QString deviceName;
};
