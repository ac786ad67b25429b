#pragma once
// The local settings dialog: one row per item of localsetting.xml, read afresh at every
// opening. OK stores every row under its group and key and publishes it as the application
// property "localSetting_<key>". Run it from the heap: it deletes itself when it closes.

#include "shell/ZDLocalControls.h"
#include "widgets/NDialogEx.h"

#include <QList>

class ZDLoaclSettingDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDLoaclSettingDlg(QWidget *parent = nullptr);

    bool onConfirm() override;
    void loadControls();

    // The items of an item list file, in document order; empty when the file cannot be read or
    // parsed or its root is not "Controls".
    static QList<ZDLocalCtrlInfo> readItems(const QString &path);

    const QList<ZDLocalCtrlBase *> &controls() const { return m_controls; }

private:
    QList<ZDLocalCtrlInfo> m_infos;
    QList<ZDLocalCtrlBase *> m_controls;
};
