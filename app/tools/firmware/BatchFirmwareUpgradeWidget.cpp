/*
 * Drives a batch upgrade from the file field to each row's result. Upgrade (or a row's own button)
 * checks the file with checkFirmwareFile. startUpgrade then builds a record and connector per
 * device, stores the record in m_tasks and hands upgradeDevice to a job whose future goes into
 * m_jobs. The job connects, checks the model and the file, transfers, and ends with one
 * signal_UpgradeEnd; that slot waits for the job, writes the row's result and frees the record.
 * Meanwhile onUpgradeTimer copies each connector's state into its row, and when m_tasks empties
 * the timer stops and the controls come back.
 */
#include "tools/firmware/BatchFirmwareUpgradeWidget.h"

#include "tools/firmware/DeviceUpgradeList.h"
#include "tools/firmware/FirmwareHooks.h"
#include "tools/firmware/FirmwarePicker.h"
#include "tools/firmware/FirmwareTexts.h"
#include "tools/firmware/UpgradePool.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// True when the text after the last dot equals efp in any case. For example, fw.EFP gives true,
// a.efp.bak compares bak and gives false, and a path with no dot gives false.
bool batchPathIsEfp(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && path.mid(dot + 1).compare(QLatin1String("efp"), Qt::CaseInsensitive) == 0;
}

} // namespace

BatchFirmwareUpgradeWidget::BatchFirmwareUpgradeWidget(QWidget *parent) : NDialogEx(parent)
{
    setObjectName(QStringLiteral("BatchFirmwareUpgradeWidget"));
    m_kit = ZDDeviceKit::Instance();
    // Each half of the switch is used only if it is set. The watcher's state is saved before it is
    // switched off, and the kit's off-line check is paused; the destructor restores both.
    const UsbWatchSwitch &watch = upgradeUsbWatch();
    if (watch.isEnabled)
        bUsbWatchEnabled = watch.isEnabled();
    if (watch.setEnabled)
        watch.setEnabled(false);
    m_kit->pauseBroadcastDeviceCheckOffLine(true);

    initFrame();
    setStyleSheet(QStringLiteral("font-size:14px;"));
    setFixedSize(800, 600);
    setTitle(translateText(QStringLiteral("#IDS_BatchFirmwareUpgrade")));
    contentWidget->setStyleSheet(GrayButtonStyle);

    m_pathEdit = new QLineEdit(contentWidget);
    m_pathEdit->setObjectName(QStringLiteral("edit_path"));
    m_deviceList = new DeviceUpgradeList(contentWidget);
    m_deviceList->setObjectName(QStringLiteral("list_devices"));
    m_btnFile = new QPushButton(translateText(QStringLiteral("#IDS_SelectFile")), contentWidget);
    m_btnFile->setObjectName(QStringLiteral("btn_file"));
    m_btnUpgrade = new QPushButton(translateText(QStringLiteral("#IDS_UpgradeFirmware")), contentWidget);
    m_btnUpgrade->setObjectName(QStringLiteral("btn_upgrade"));
    m_checkMatch = new QCheckBox(translateText(QStringLiteral("#IDS_MatchDevice")), contentWidget);
    m_checkMatch->setObjectName(QStringLiteral("check_match"));
    m_checkMatch->setChecked(true);
    m_checkSelectAll = new QCheckBox(translateText(QStringLiteral("#IDS_SelectAll")), contentWidget);
    m_checkSelectAll->setObjectName(QStringLiteral("check_selectAll"));
    m_btnRefresh = new QPushButton(translateText(QStringLiteral("#IDS_Refresh")), contentWidget);
    m_btnRefresh->setObjectName(QStringLiteral("btn_Refresh"));

    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    left->setContentsMargins(5, 5, 5, 5);
    left->addWidget(m_pathEdit);
    left->addWidget(m_deviceList);
    auto *right = new QVBoxLayout;
    right->setSpacing(10);
    right->setContentsMargins(5, 5, 5, 5);
    right->addWidget(m_btnFile);
    right->addWidget(m_btnUpgrade);
    right->addWidget(m_checkMatch);
    right->addWidget(m_checkSelectAll);
    right->addWidget(m_btnRefresh);
    right->addStretch();
    auto *row = new QHBoxLayout(contentWidget);
    row->addLayout(left);
    row->addLayout(right);

    // Polls every 100 ms, but only while tasks exist: it is started with the first task and
    // stopped when m_tasks empties.
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(100);
    connect(m_btnFile, &QPushButton::clicked, this, &BatchFirmwareUpgradeWidget::onBtnClickedSelectFile);
    connect(m_btnUpgrade, &QPushButton::clicked, this, &BatchFirmwareUpgradeWidget::onBtnClickedUpgrade);
    connect(m_btnRefresh, &QPushButton::clicked, this, &BatchFirmwareUpgradeWidget::onBtnClickedRefresh);
    connect(m_checkSelectAll, &QCheckBox::clicked, this, &BatchFirmwareUpgradeWidget::onBtnClickedSelectAll);
    connect(m_pollTimer, &QTimer::timeout, this, &BatchFirmwareUpgradeWidget::onUpgradeTimer);
    connect(this, &BatchFirmwareUpgradeWidget::signal_UpgradeEnd, this, &BatchFirmwareUpgradeWidget::slot_UpgradeEnd);
    connect(m_kit, &ZDDeviceKit::deviceUpdated, this, &BatchFirmwareUpgradeWidget::OnDeviceUpdated);
    connect(m_deviceList, &DeviceUpgradeList::signal_deviceUpgrade, this, &BatchFirmwareUpgradeWidget::slot_deviceUpgrade);

    // Asks for the device list only after the constructor has returned, so slots that the creator
    // connects to signal_deviceRefresh afterwards still get this first request.
    QTimer::singleShot(300, this, [this] { emit signal_deviceRefresh(); });
}

BatchFirmwareUpgradeWidget::~BatchFirmwareUpgradeWidget()
{
    // Normally empty: closing is refused while tasks run. Deleted regardless, the jobs still use
    // their records, so wait for them before freeing anything.
    for (auto &job : m_jobs)
        job.second.wait();
    m_jobs.clear();
    for (_STRU_UPGRADE_INFO *info : qAsConst(m_tasks)) {
        info->connector->disconnectDeviceEx();
        delete info->connector;
        delete info;
    }
    m_tasks.clear();
    // Any records left are freed above, each connector disconnected first; then the watcher goes
    // back to the saved state.
    const UsbWatchSwitch &watch = upgradeUsbWatch();
    if (watch.setEnabled)
        watch.setEnabled(bUsbWatchEnabled);
    m_kit->pauseBroadcastDeviceCheckOffLine(false);
}

// Shows the translated text of a message key over this dialog for 3000 ms.
void BatchFirmwareUpgradeWidget::toast(const QString &key)
{
    ToastLabel::showToast(this, translateText(key), 3000, 12, -1, -1);
}

// Locks the dialog-level controls while tasks run; each row's own button and tick box are hidden
// by beginUpgrade instead.
void BatchFirmwareUpgradeWidget::setControlsEnabled(bool enabled)
{
    m_btnFile->setEnabled(enabled);
    m_btnUpgrade->setEnabled(enabled);
    m_btnRefresh->setEnabled(enabled);
    m_checkSelectAll->setEnabled(enabled);
    m_checkMatch->setEnabled(enabled);
}

// A device whose info has the config-tool entry equal to "1" gets no row update; any other value,
// or no entry, adds or refreshes its row.
void BatchFirmwareUpgradeWidget::OnDeviceUpdated(QString device_id, ZDDeviceInfoMap device_info)
{
    if (device_info.value(QStringLiteral("Is Connected To Configtool")) == QLatin1String("1"))
        return;
    m_deviceList->updateDevice(device_id, device_info);
}

void BatchFirmwareUpgradeWidget::onBtnClickedSelectAll()
{
    m_deviceList->setAllChecked(m_checkSelectAll->isChecked());
}

// Sets bNeedRefresh, empties the list and asks for a new announcement; rows come back one by one
// through OnDeviceUpdated.
void BatchFirmwareUpgradeWidget::onBtnClickedRefresh()
{
    bNeedRefresh = true;
    m_deviceList->clearDevices();
    emit signal_deviceRefresh();
}

// The chosen file's canonical folder is saved as batch_dir before the file is checked, so the next
// pick starts there even when this file is refused. The field takes the path only if getPakInfo
// accepts it; its other outputs are not used.
void BatchFirmwareUpgradeWidget::onBtnClickedSelectFile()
{
    const QString path = FirmwarePicker::instance().pickFile(1);
    if (path.isEmpty())
        return;
    ZDSettings::instance()->setValue(QStringLiteral("batch_dir"), QFileInfo(path).absoluteDir().canonicalPath(),
                                     QStringLiteral("firmware_update"));
    QString model, text2, text3;
    uint value = 0;
    if (m_kit->getPakInfo(path, model, text2, text3, &value))
        m_pathEdit->setText(path);
    else
        toast(QStringLiteral("#IDS_InvalidFirmwareFile"));
}

// A file the kit judges to be ifp is extracted before getPakInfo reads it. model receives the
// firmware's model for each task's compatibility check. On failure a toast is shown and false is
// returned, so callers only need to return.
bool BatchFirmwareUpgradeWidget::checkFirmwareFile(const QString &file, QString &model)
{
    if (m_kit->isIfp(file) && !m_kit->extractIfpFile(file)) {
        toast(QStringLiteral("#IDS_InvalidFirmwareFile"));
        return false;
    }
    QString text2, text3;
    uint value = 0;
    if (!m_kit->getPakInfo(file, model, text2, text3, &value)) {
        toast(QStringLiteral("#IDS_InvalidFirmwareFile"));
        return false;
    }
    return true;
}

// Checks run in this order: empty path, valid file, at least one ticked device. Only then are the
// controls locked and one task started per id.
void BatchFirmwareUpgradeWidget::onBtnClickedUpgrade()
{
    const QString path = m_pathEdit->text();
    if (path.isEmpty()) {
        toast(QStringLiteral("#IDS_FileIsEmpty_Tips"));
        return;
    }
    QString model;
    if (!checkFirmwareFile(path, model))
        return;
    // Only rows with a visible, ticked box are returned, so rows already being upgraded are left
    // out.
    const QStringList ids = m_deviceList->checkedDevices();
    if (ids.isEmpty()) {
        toast(QStringLiteral("#IDS_SelectUpgradeDevice_Tips"));
        return;
    }
    setControlsEnabled(false);
    for (const QString &id : ids)
        startUpgrade(id, path, model);
    m_pollTimer->start();
}

// A row's Upgrade button uses the same file check but needs no tick, and it ignores an id already
// in m_tasks. The timer is started only if it is not yet running, since other tasks may already be
// polling.
void BatchFirmwareUpgradeWidget::slot_deviceUpgrade(QString device_id)
{
    const QString path = m_pathEdit->text();
    QString model;
    if (!checkFirmwareFile(path, model))
        return;
    if (m_tasks.contains(device_id))
        return;
    setControlsEnabled(false);
    startUpgrade(device_id, path, model);
    if (!m_pollTimer->isActive())
        m_pollTimer->start();
}

// Returns false with no side effects when the id has no row. match is read now, so unticking Match
// later does not change a running task.
bool BatchFirmwareUpgradeWidget::startUpgrade(const QString &id, const QString &file, const QString &model)
{
    DeviceUpgradeItem *item = m_deviceList->findItem(id);
    if (!item)
        return false;
    auto *info = new _STRU_UPGRADE_INFO;
    info->item = item;
    info->device_id = id;
    info->model = model;
    info->match = m_checkMatch->isChecked();
    info->connector = new ZDDeviceConnector(nullptr);
    info->connector->setDeviceInfo(id, item->info());
    item->beginUpgrade();
    m_tasks.insert(id, info);
    // The record and its connector stay until slot_UpgradeEnd for this id ran (closing is
    // refused meanwhile), so the job uses them without a check.
    auto job = std::make_shared<std::packaged_task<void()>>([this, info, file] { upgradeDevice(info, file); });
    m_jobs[id] = job->get_future();
    startUpgradeJob([job] { (*job)(); });
    return true;
}

// Runs on the job's thread. Every path ends in exactly one signal_UpgradeEnd for this id, which is
// what releases the record. The connector is disconnected before that signal, except when the link
// was never made.
void BatchFirmwareUpgradeWidget::upgradeDevice(_STRU_UPGRADE_INFO *info, const QString &file)
{
    ZDDeviceConnector *connector = info->connector;
    const QString id = info->device_id;
    // A network device given an efp file is linked through connectManualDevice; every other case
    // goes through connectDevice(false).
    const bool manual = connector->isNetworkDevice() && batchPathIsEfp(file);
    const bool linked = manual ? connector->connectManualDevice() : connector->connectDevice(false);
    if (!linked) {
        // 609 is the fixed code sent when the link fails; upgradeErrorText turns the number into
        // the row's message.
        emit signal_UpgradeEnd(id, false, 609);
        return;
    }
    // With Match ticked, isCompatibleModel compares the firmware's model with the product name and
    // the PRNQRY value the device reports. If they do not fit, the task ends with code 5.
    if (info->match) {
        const QString name = connector->productName();
        const QString alt = connector->infoValue(QStringLiteral("PRNQRY"));
        if (!ZDDeviceConfigs::instance()->isCompatibleModel(info->model, name, alt)) {
            connector->disconnectDeviceEx();
            emit signal_UpgradeEnd(id, false, 5);
            return;
        }
    }
    // A non-zero check result ends the task with that same code, before the transfer starts.
    const int code = connector->checkUpdateFirmwareInfo(file);
    if (code != 0) {
        connector->disconnectDeviceEx();
        emit signal_UpgradeEnd(id, false, code);
        return;
    }
    // Set only once all checks have passed, so a task that fails its checks does not ask the main
    // page to refresh.
    bNeedRefresh = true;
    uint error = 0;
    const bool ok = connector->updateFirmwareFile(file, 0, &error);
    connector->disconnectDeviceEx();
    emit signal_UpgradeEnd(id, ok, ok ? 0 : int(error));
}

// Runs on the GUI thread. Progress is written for every task. The status line changes only while
// getUpdateFirmwareState reports the task running, and only when its item or stage changed.
void BatchFirmwareUpgradeWidget::onUpgradeTimer()
{
    const QMap<QString, _STRU_UPGRADE_INFO *> snapshot = m_tasks;
    for (_STRU_UPGRADE_INFO *info : snapshot) {
        int item = 0, block = 0, stage = 0;
        const bool running = info->connector->getUpdateFirmwareState(&item, &block, &stage, &info->progress);
        // A value above the bar's maximum of 1000 is shown as 0; for example, 1200 becomes 0.
        if (info->progress > 1000)
            info->progress = 0;
        info->item->setProgress(info->progress);
        if (!running)
            continue;
        if (item != info->lastItem || stage != info->lastStage) {
            // The block heading is added only when the block changed. For example, a first poll
            // with block 2 and stage 3 gives the block text, a space and the stage text; a later
            // poll with block 2 and stage 4 gives only a space and the stage text.
            const QString heading = block != info->lastBlock ? upgradeBlockText(block) : QString();
            info->item->setStatus(heading + QLatin1Char(' ') + upgradeStageText(stage), true);
        }
        info->lastItem = item;
        info->lastBlock = block;
        info->lastStage = stage;
    }
}

// Arrives on the GUI thread, queued from the job. The record is taken out before the message is
// built, so the serial loop below sees only the other tasks still running.
void BatchFirmwareUpgradeWidget::slot_UpgradeEnd(QString device_id, bool bRet, int nError)
{
    auto job = m_jobs.find(device_id);
    if (job != m_jobs.end()) {
        job->second.wait();   // the job emitted its last signal; only its return is left
        m_jobs.erase(job);
    }
    if (_STRU_UPGRADE_INFO *info = m_tasks.take(device_id)) {
        QString message;
        if (bRet) {
            message = translateText(QStringLiteral("#IDS_DeviceUpgrade_Success"));
        } else {
            // Two rows with one serial number are one device reached through two interfaces.
            const QString serial = info->item->serialNumber();
            bool twice = false;
            // An empty serial number never counts as a duplicate.
            if (!serial.isEmpty()) {
                for (const _STRU_UPGRADE_INFO *other : qAsConst(m_tasks))
                    twice = twice || other->item->serialNumber() == serial;
            }
            message = translateText(QStringLiteral("#IDS_DeviceUpgrade_Fail"))
                      + (twice ? translateText(QStringLiteral("#IDS_DeviceHasDiffUpgradeInterfaces"))
                               : upgradeErrorText(nError));
        }
        info->item->setStatus(message, bRet);
        info->item->endUpgrade();
        // Disconnecting here covers every way the job ended, including the failed-link path where
        // the job did not disconnect.
        info->connector->disconnectDeviceEx();
        delete info->connector;
        delete info;
    }
    // Only the last task to end stops the polling and unlocks the controls.
    if (m_tasks.isEmpty()) {
        m_pollTimer->stop();
        setControlsEnabled(true);
    }
}

// Close events are ignored while tasks run; done and reject below likewise return without closing.
void BatchFirmwareUpgradeWidget::closeEvent(QCloseEvent *event)
{
    if (!m_tasks.isEmpty()) {
        event->ignore();
        return;
    }
    NDialogEx::closeEvent(event);
}

void BatchFirmwareUpgradeWidget::done(int result)
{
    if (!m_tasks.isEmpty())
        return;
    NDialogEx::done(result);
}

void BatchFirmwareUpgradeWidget::reject()
{
    if (!m_tasks.isEmpty())
        return;
    NDialogEx::reject();
}
