#pragma once
// The firmware upgrade of one device: the user picks a firmware file, the dialog checks it,
// connects the device (unless the opener did), asks when the firmware does not suit the device,
// and runs the transfer as one job of the upgrade pool while a 100 ms poll writes the kit's
// block and stage changes into the log box and its progress into the bar.
//
// Threads: the dialog lives in the GUI thread; the job calls the connector's pre-check, transfer
// and disconnection on a pool thread and reports through the queued `UpgradeEnd`. While a job
// runs the dialog refuses to close (close events, reject and done), so `exec` cannot return, and
// the opener cannot delete the dialog or the connector, before `UpgradeEnd` arrived.

#include "widgets/NDialogEx.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <future>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;
class ZDDeviceConnector;

class FirmwareUpgradeWidget : public NDialogEx
{
    Q_OBJECT
public:
    // `bConnected`: the opener hands a connected device (no connection, no suitability question,
    // no device box). A null parent makes the main window the parent.
    FirmwareUpgradeWidget(QPointer<ZDDeviceConnector> connector, bool bConnected, QWidget *parent = nullptr);
    // Waits for a job still running (only when the dialog is deleted without its exec having
    // ended normally); does not disconnect the device.
    ~FirmwareUpgradeWidget() override;

    // Set by the job once the pre-check passed, just before the transfer; stays true. The opener
    // reads it after exec.
    std::atomic<bool> bUpgradeStarted{false};

    bool isUpgrading() const { return m_upgrading; }
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }

    // Where the poll reads the kit's state (the connector's getUpdateFirmwareState unless set):
    // tests script the kit's answers through it.
    using StateReader = std::function<bool(int *item, int *block, int *stage, int *progress)>;
    void setStateReader(StateReader reader) { m_stateReader = std::move(reader); }

    void done(int result) override;
    void reject() override;

signals:
    void UpgradeEnd(bool bRet, int nError);

public slots:
    void onBtnClickedSelectFile();
    void onBtnClickedUpgrade();
    void slotUpgradeEnd(bool bRet, int nError);

private slots:
    void onUpgradeTimer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void runUpgrade(ZDDeviceConnector *connector, const QString &path);
    void toast(const QString &key);

    QLineEdit *m_pathEdit = nullptr;
    QTextEdit *m_logEdit = nullptr;
    QTextEdit *m_infoEdit = nullptr;
    QPushButton *m_btnFile = nullptr;
    QPushButton *m_btnUpgrade = nullptr;
    QProgressBar *m_progressBar = nullptr;
    int m_progress = 0;
    int m_lastItem = -1;
    int m_lastBlock = -1;
    int m_lastStage = -1;
    QPointer<ZDDeviceConnector> m_connector;
    QTimer *m_pollTimer = nullptr;
    bool m_connected = false;
    bool m_upgrading = false;     // GUI thread: from the start until slotUpgradeEnd
    StateReader m_stateReader;
    std::future<void> m_job;
};
