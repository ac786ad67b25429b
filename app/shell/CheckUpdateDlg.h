#pragma once
// The "check for updates" dialog: checks at once, downloads an offered package with a progress
// bar and, once it is verified, offers to start the updater.

#include "widgets/NDialogEx.h"

class QLabel;
class QProgressBar;
class QPushButton;
class ZDUpdater;

class CheckUpdateDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit CheckUpdateDlg(QWidget *parent = nullptr);
    ~CheckUpdateDlg() override;

    // For tests and the title bar's owner.
    ZDUpdater *updater() const { return m_updater; }

private slots:
    void OnCheckForUpdateResult(int result);
    void OnDownloadProgressChanged(int percentage);
    void OnDownloadFinished(int error);
    void onInstallClicked();

private:
    ZDUpdater *m_updater = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_close = nullptr;
};
