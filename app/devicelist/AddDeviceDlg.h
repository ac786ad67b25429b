#pragma once
// AddDeviceDlg: adds a network device that discovery did not list, by its IP address and TCP
// port. OK asks the device kit to connect to it and read its identity; the dialog closes as
// accepted only once the kit has put the device into its registry. GUI thread only; OK blocks
// while the kit tries the address (at most its 2 s link wait plus the identity query).

#include "widgets/NDialogEx.h"

class IpEditWidget;
class QLineEdit;

class AddDeviceDlg : public NDialogEx
{
    Q_OBJECT
public:
    // A null parent means the main window.
    explicit AddDeviceDlg(QWidget *parent = nullptr);
    ~AddDeviceDlg() override;

    IpEditWidget *addressEditor() const { return m_addressEditor; }
    QLineEdit *portEditor() const { return m_portEditor; }

    bool onConfirm() override;

private:
    void refuse(const char *textKey);

    IpEditWidget *m_addressEditor = nullptr;
    QLineEdit *m_portEditor = nullptr;
};
