#pragma once
// The device clock and stored-record dialog of the scanner editor: a framed dialog holding the
// page ZDSyncWidget in a scroll area. Run modally; the page finds the edited device itself.
// GUI thread.

#include "widgets/NDialogEx.h"

class ZDSyncWidget;

class ZDSyncDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDSyncDlg(QWidget *parent = nullptr);
    ~ZDSyncDlg() override;

    ZDSyncWidget *page() const { return m_page; }

private:
    ZDSyncWidget *m_page = nullptr;
};
