#pragma once
// The batch firmware upgrade: lists the devices the kit announces, lets the user tick them and
// upgrades each ticked device (or one row's device through its own button) with one firmware
// file, each as a job of the upgrade pool with a connector of its own. A 100 ms poll shows every
// running task's block and stage in its row; the end of a task writes its result there.
//
// While the dialog exists the USB watcher is off and the kit's off-line check paused (saved by
// the constructor, restored by the destructor), so devices that restart during their upgrade
// keep their rows.
//
// Threads: the dialog, the task map, the rows and the controls belong to the GUI thread. A job
// touches only its record's connector and the read-only fields of its record, and reports through
// the queued `signal_UpgradeEnd`. The dialog refuses to close (close events, reject and done)
// while any task runs, so records, rows and connectors outlive their jobs.

#include "widgets/NDialogEx.h"

#include "ZDDeviceKit.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <future>
#include <map>

class DeviceUpgradeItem;
class DeviceUpgradeList;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;
class ZDDeviceConnector;

// One running task, owned by the dialog from startUpgrade until its slot_UpgradeEnd.
struct _STRU_UPGRADE_INFO
{
    DeviceUpgradeItem *item = nullptr;        // the device's row; not owned
    ZDDeviceConnector *connector = nullptr;   // owned; disconnected and deleted at the end
    QString device_id;
    QString model;                            // the model the firmware is built for
    int progress = 0;
    int lastItem = -1;
    int lastBlock = -1;
    int lastStage = -1;
    bool match = true;                        // the Match-device box when the task started
};

class BatchFirmwareUpgradeWidget : public NDialogEx
{
    Q_OBJECT
public:
    explicit BatchFirmwareUpgradeWidget(QWidget *parent = nullptr);
    ~BatchFirmwareUpgradeWidget() override;

    // Set by Refresh and by a job just before its transfer; the main page reads it after exec.
    std::atomic<bool> bNeedRefresh{false};

    DeviceUpgradeList *deviceList() const { return m_deviceList; }
    bool isBusy() const { return !m_tasks.isEmpty(); }
    QStringList runningTasks() const { return m_tasks.keys(); }

    bool checkFirmwareFile(const QString &file, QString &model);
    bool startUpgrade(const QString &id, const QString &file, const QString &model);

    void done(int result) override;
    void reject() override;

signals:
    void signal_UpgradeEnd(QString device_id, bool bRet, int nError);
    void signal_deviceRefresh();

public slots:
    void onBtnClickedSelectFile();
    void onBtnClickedUpgrade();
    void onBtnClickedRefresh();
    void onBtnClickedSelectAll();
    void OnDeviceUpdated(QString device_id, ZDDeviceInfoMap device_info);
    void slot_deviceUpgrade(QString device_id);
    void slot_UpgradeEnd(QString device_id, bool bRet, int nError);

private slots:
    void onUpgradeTimer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void upgradeDevice(_STRU_UPGRADE_INFO *info, const QString &file);
    void setControlsEnabled(bool enabled);
    void toast(const QString &key);

    QLineEdit *m_pathEdit = nullptr;
    DeviceUpgradeList *m_deviceList = nullptr;
    QPushButton *m_btnFile = nullptr;
    QPushButton *m_btnUpgrade = nullptr;
    QPushButton *m_btnRefresh = nullptr;
    QCheckBox *m_checkSelectAll = nullptr;
    QCheckBox *m_checkMatch = nullptr;
    QTimer *m_pollTimer = nullptr;
    ZDDeviceKit *m_kit = nullptr;
    QMap<QString, _STRU_UPGRADE_INFO *> m_tasks;
    bool bUsbWatchEnabled = true;
    std::map<QString, std::future<void>> m_jobs;   // GUI thread; a task's job until its end ran
};
