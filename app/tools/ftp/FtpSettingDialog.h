#pragma once
// The FTP settings dialog: port, account and root folder of the FTP server, and how received
// files are pruned (by age or by count). OK saves into software.ini group "ftp" only when
// port, user, password and folder are filled in; Cancel saves nothing. The dialog deletes
// itself when closed; the caller restarts the server when the settings changed. GUI thread.

#include "widgets/NDialogEx.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

class FtpSettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FtpSettingWidget(QWidget *parent = nullptr);

    // False (with a toast, nothing written) when a required field is empty.
    bool saveSettings();

    // The folder offered when none is stored: "<data root>/ftp".
    static QString defaultFolder();

public slots:
    void dirBtnOnClicked();

private:
    void loadSettings();

    QLineEdit *m_portLineEdit;
    QLineEdit *m_userLineEdit;
    QLineEdit *m_pwdLineEdit;
    QPushButton *m_dirBtn;
    QLineEdit *m_dirLineEdit;
    QComboBox *m_strategyComboBox;
    QComboBox *m_saveDateComboBox;
    QLineEdit *m_saveMaxCountLineEdit;
};

class FtpSettingDialog : public NDialogEx
{
    Q_OBJECT
public:
    explicit FtpSettingDialog(QWidget *parent = nullptr);

    FtpSettingWidget *page() const { return m_page; }
    bool onConfirm() override;

private:
    FtpSettingWidget *m_page;
};
