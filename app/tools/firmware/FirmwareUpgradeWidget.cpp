/*
 * Implements the single-device upgrade dialog. The file button checks a picked file with the kit's
 * package reader and then fills the path box. The upgrade button checks that path again, connects
 * the device if the opener did not, and hands runUpgrade to the upgrade pool inside a
 * packaged_task whose future is kept in m_job. While the job runs, a 100 ms timer copies the
 * device state into the bar and the log. The job's UpgradeEnd reaches slotUpgradeEnd, which stops
 * the timer, enables the dialog again, waits for the job to return and writes the result.
 */
#include "tools/firmware/FirmwareUpgradeWidget.h"

#include "tools/firmware/FirmwarePicker.h"
#include "tools/firmware/FirmwareTexts.h"
#include "tools/firmware/UpgradePool.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Read-only plain-text box that wraps at the widget's width; it is used for both the log and the
// device info.
QTextEdit *makeUpgradeTextBox(QWidget *parent)
{
    auto *box = new QTextEdit(parent);
    box->setAcceptRichText(false);
    box->setReadOnly(true);
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    return box;
}

// One paragraph of plain text at the end: device texts and log lines are never read as markup.
void appendUpgradeParagraph(QTextEdit *box, const QString &text)
{
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    // No block break is inserted before the first paragraph, so the box never starts with an empty
    // line.
    if (!box->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
}

// The suffix is what follows the last '.' of the whole path; no '.' means no suffix.
bool isEfpPath(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // For example, "fw.v2.EFP" compares "EFP" without regard to case and gives true, while
    // "C:/a.efp/fw" compares "efp/fw" and gives false.
    return dot >= 0 && path.mid(dot + 1).compare(QLatin1String("efp"), Qt::CaseInsensitive) == 0;
}

} // namespace

FirmwareUpgradeWidget::FirmwareUpgradeWidget(QPointer<ZDDeviceConnector> connector, bool bConnected,
                                             QWidget *parent)
    : NDialogEx(parent), m_connector(std::move(connector)), m_connected(bConnected)
{
    setObjectName(QStringLiteral("FirmwareUpgradeWidget"));
    initFrame();
    setFixedSize(500, 500);
    setTitle(translateText(QStringLiteral("#IDS_FirmwareUpgrade")));
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px; color:#000000;"));

    m_pathEdit = new QLineEdit(contentWidget);
    m_pathEdit->setObjectName(QStringLiteral("edit_path"));
    m_logEdit = makeUpgradeTextBox(contentWidget);
    m_logEdit->setObjectName(QStringLiteral("edit_log"));
    m_infoEdit = makeUpgradeTextBox(contentWidget);
    m_infoEdit->setObjectName(QStringLiteral("edit_info"));
    m_btnFile = new QPushButton(translateText(QStringLiteral("#IDS_SelectFile")), contentWidget);
    m_btnFile->setObjectName(QStringLiteral("btn_file"));
    m_btnFile->setStyleSheet(GrayButtonStyle);
    m_btnUpgrade = new QPushButton(translateText(QStringLiteral("#IDS_UpgradeFirmware")), contentWidget);
    m_btnUpgrade->setObjectName(QStringLiteral("btn_upgrade"));
    m_btnUpgrade->setStyleSheet(GrayButtonStyle);
    m_progressBar = new QProgressBar(contentWidget);
    m_progressBar->setObjectName(QStringLiteral("progress_upgrade"));
    // The range 0–1000 matches the clamp in onUpgradeTimer, which turns any reading above 1000
    // into 0.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setStyleSheet(QStringLiteral("QProgressBar { background-color: #ebebeb;}"
                                                "QProgressBar::chunk { background-color: #76c7c0;}"));
    // The bar is visible only between the start in onBtnClickedUpgrade and the end in
    // slotUpgradeEnd.
    m_progressBar->hide();

    auto *left = new QVBoxLayout;
    left->setSpacing(5);
    left->setContentsMargins(5, 5, 5, 5);
    left->addWidget(m_pathEdit);
    left->addWidget(m_logEdit);
    left->addWidget(m_infoEdit);
    auto *right = new QVBoxLayout;
    right->setSpacing(5);
    right->setContentsMargins(5, 5, 5, 5);
    right->addWidget(m_btnFile);
    right->addWidget(m_btnUpgrade);
    right->addStretch();
    auto *row = new QHBoxLayout;
    row->addLayout(left);
    row->addLayout(right);
    auto *main = new QVBoxLayout(contentWidget);
    main->addLayout(row);
    main->addWidget(m_progressBar);

    if (m_connector)
        appendUpgradeParagraph(m_infoEdit, m_connector->infoText());

    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(100);
    connect(m_pollTimer, &QTimer::timeout, this, &FirmwareUpgradeWidget::onUpgradeTimer);
    // runUpgrade emits UpgradeEnd on a pool thread; because the receiver lives in the GUI thread,
    // the slot runs there and can touch widgets.
    connect(this, &FirmwareUpgradeWidget::UpgradeEnd, this, &FirmwareUpgradeWidget::slotUpgradeEnd);
    connect(m_btnFile, &QPushButton::clicked, this, &FirmwareUpgradeWidget::onBtnClickedSelectFile);
    connect(m_btnUpgrade, &QPushButton::clicked, this, &FirmwareUpgradeWidget::onBtnClickedUpgrade);

    // When the opener hands over a connected device, the info box is filled (if there is a
    // connector) but stays hidden.
    if (m_connected)
        m_infoEdit->hide();
}

FirmwareUpgradeWidget::~FirmwareUpgradeWidget()
{
    // Only reached early when the dialog is deleted without exec: the job still uses this object.
    if (m_job.valid())
        m_job.wait();
}

void FirmwareUpgradeWidget::toast(const QString &key)
{
    ToastLabel::showToast(this, translateText(key), 3000, 12, -1, -1);
}

void FirmwareUpgradeWidget::onBtnClickedSelectFile()
{
    // Mode 0 starts in the folder stored under "firmware_update"/"dir", the same setting written
    // below.
    const QString path = FirmwarePicker::instance().pickFile(0);
    if (path.isEmpty())
        return;
    // Remembered before the check, so that the next choice starts there even for a bad file.
    ZDSettings::instance()->setValue(QStringLiteral("dir"), QFileInfo(path).absoluteDir().canonicalPath(),
                                     QStringLiteral("firmware_update"));
    QString model, text2, text3;
    uint value = 0;
    // getPakInfo serves only as a validity check here: its outputs are discarded, and the path box
    // changes only for a file it accepts.
    if (ZDDeviceKit::Instance()->getPakInfo(path, model, text2, text3, &value))
        m_pathEdit->setText(path);
    else
        toast(QStringLiteral("#IDS_InvalidFirmwareFile"));
}

void FirmwareUpgradeWidget::onBtnClickedUpgrade()
{
    // The whole dialog is disabled during a job, but this slot is public and can still be called
    // directly.
    if (m_upgrading)
        return;
    const QString path = m_pathEdit->text();
    if (path.isEmpty()) {
        toast(QStringLiteral("#IDS_FileIsEmpty_Tips"));
        return;
    }
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    // An ifp file must be extracted first; any other file goes straight to getPakInfo, whose model
    // feeds the suitability check below.
    if (kit->isIfp(path) && !kit->extractIfpFile(path)) {
        toast(QStringLiteral("#IDS_InvalidFirmwareFile"));
        return;
    }
    QString model, text2, text3;
    uint value = 0;
    if (!kit->getPakInfo(path, model, text2, text3, &value)) {
        toast(QStringLiteral("#IDS_InvalidFirmwareFile"));
        return;
    }
    if (!m_connector)
        return;
    // A manual connection is used only for a network device with an .efp file; every other case
    // uses connectDevice(false).
    const bool manual = m_connector->isNetworkDevice() && isEfpPath(path);
    // With bConnected, both the connection and the suitability question are skipped.
    if (!m_connected) {
        const bool linked = manual ? m_connector->connectManualDevice() : m_connector->connectDevice(false);
        if (!linked) {
            toast(QStringLiteral("#IDS_DeviceUnconnect"));
            return;
        }
        const QString name = m_connector->productName();
        const QString alt = m_connector->infoValue(QStringLiteral("PRNQRY"));
        if (!ZDDeviceConfigs::instance()->isCompatibleModel(model, name, alt)) {
            const int answer = NMessageBox::showMessage(translateText(QStringLiteral("#IDS_FirmwareUpgrade")),
                                                        translateText(QStringLiteral("#IDS_UpgradeUnmatch_Tips")),
                                                        translateText(QStringLiteral("#IDS_OK|Cancel")), 350, nullptr);
            // The question ran an event loop: the connector may have gone meanwhile.
            if (answer != 1 || !m_connector) {
                // This runs only when the dialog connected the device itself, so only its own
                // connection is dropped.
                if (m_connector)
                    m_connector->disconnectDeviceEx();
                return;
            }
        }
    }

    // setEnabled(false) disables every child widget, so neither button can be pressed until
    // slotUpgradeEnd enables them again.
    m_pollTimer->start();
    m_progress = 0;
    m_progressBar->setValue(0);
    m_progressBar->show();
    setEnabled(false);
    m_upgrading = true;
    // The job uses the connector without a check: it outlives the job because the dialog refuses
    // to close until UpgradeEnd, and both openers keep the connector until exec returned (the main
    // page's connection bracket, the console ignoring a lost link while the dialog runs).
    ZDDeviceConnector *connector = m_connector.data();
    // packaged_task can only be moved, so it is held in a shared_ptr that the copyable
    // std::function for the pool can capture. m_job is its future, which the destructor and
    // slotUpgradeEnd wait on.
    auto job = std::make_shared<std::packaged_task<void()>>([this, connector, path] { runUpgrade(connector, path); });
    m_job = job->get_future();
    startUpgradeJob([job] { (*job)(); });
}

// Runs on a pool thread. It disconnects the device after a failed pre-check and also after the
// transfer, even when the opener had connected it, and it emits exactly one UpgradeEnd. A nonzero
// pre-check code is passed on as the error.
void FirmwareUpgradeWidget::runUpgrade(ZDDeviceConnector *connector, const QString &path)
{
    const int code = connector->checkUpdateFirmwareInfo(path);
    if (code != 0) {
        connector->disconnectDeviceEx();
        emit UpgradeEnd(false, code);
        return;
    }
    bUpgradeStarted = true;
    uint error = 0;
    const bool ok = connector->updateFirmwareFile(path, 0, &error);
    connector->disconnectDeviceEx();
    // Success reports 0; a failure reports the kit's error number cast to int, which
    // upgradeErrorText turns into text.
    emit UpgradeEnd(ok, ok ? 0 : int(error));
}

void FirmwareUpgradeWidget::onUpgradeTimer()
{
    // With neither a connector nor a test reader there is nothing to poll.
    if (!m_connector && !m_stateReader)
        return;
    int item = 0, block = 0, stage = 0;
    const bool running = m_stateReader ? m_stateReader(&item, &block, &stage, &m_progress)
                                       : m_connector->getUpdateFirmwareState(&item, &block, &stage, &m_progress);
    // m_progress itself is reset to 0, so the bar never gets a value above its maximum of 1000.
    if (m_progress > 1000)
        m_progress = 0;
    m_progressBar->setValue(m_progress);
    // A poll that reports the device as not running updates only the bar; the remembered item,
    // block and stage stay as they were.
    if (!running)
        return;
    // Example: the remembered values start at -1. The first poll (item 0, block 1, stage 0) writes
    // the block heading and then the stage line. A poll with (0, 1, 2) writes only the tab and the
    // stage. The same values again write nothing.
    if (item != m_lastItem || stage != m_lastStage) {
        QString text;
        if (block != m_lastBlock)
            text = upgradeBlockText(block) + QStringLiteral("\r\n");
        text += QLatin1Char('\t') + upgradeStageText(stage);
        appendUpgradeParagraph(m_logEdit, text);
    }
    m_lastItem = item;
    m_lastBlock = block;
    m_lastStage = stage;
}

void FirmwareUpgradeWidget::slotUpgradeEnd(bool bRet, int nError)
{
    m_progressBar->hide();
    m_pollTimer->stop();
    setEnabled(true);
    m_upgrading = false;
    // The future becomes ready only when the task returns, which follows just after its emit.
    if (m_job.valid())
        m_job.wait();   // the job emitted its last signal; only its return is left
    if (bRet) {
        appendUpgradeParagraph(m_logEdit, translateText(QStringLiteral("#IDS_UpgradeSuccess")) + QStringLiteral("\r\n"));
        appendUpgradeParagraph(m_logEdit, translateText(QStringLiteral("#IDS_UpgradeSuccess_Warm")));
    } else {
        appendUpgradeParagraph(m_logEdit, upgradeErrorText(nError) + QStringLiteral("\r\n"));
        appendUpgradeParagraph(m_logEdit, translateText(QStringLiteral("#IDS_UpgradeFail")));
    }
}

void FirmwareUpgradeWidget::closeEvent(QCloseEvent *event)
{
    // Refusing here, and also in done and reject, keeps exec from returning while the job still
    // uses this object and the connector.
    if (m_upgrading) {
        event->ignore();
        return;
    }
    NDialogEx::closeEvent(event);
}

void FirmwareUpgradeWidget::done(int result)
{
    if (m_upgrading)
        return;
    NDialogEx::done(result);
}

void FirmwareUpgradeWidget::reject()
{
    if (m_upgrading)
        return;
    NDialogEx::reject();
}
