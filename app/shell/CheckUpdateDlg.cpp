/*
 * Runs an update check that starts as soon as the dialog is built. The updater's three signals
 * then move the dialog from checking to downloading to offering the install button. A check result
 * of 1 starts the download at once and turns Close into Cancel. Progress values reveal the bar,
 * and a download finishing with code 1 reveals the install button; every other result only changes
 * the status text. Close accepts the dialog whatever its caption reads.
 */
#include "shell/CheckUpdateDlg.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDUpdater.h"
#include "widgets/NMessageBox.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// The updater is a child of the dialog, so it goes with the dialog when a caller's stack copy
// leaves scope.
CheckUpdateDlg::CheckUpdateDlg(QWidget *parent)
    : NDialogEx(parent), m_updater(new ZDUpdater(this))
{
    initFrame();
    setFixedSize(480, 190);
    setTitle(translateText(QStringLiteral("#IDS_CheckUpgrade")));

    contentWidget->setStyleSheet(QStringLiteral("font-size:14px;"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(20);
    layout->setAlignment(Qt::AlignTop);

    m_status = new QLabel(translateText(QStringLiteral("#IDS_UpgradeChecking")), contentWidget);
    m_status->setObjectName(QStringLiteral("labStatus"));
    m_status->setFixedHeight(30);
    m_status->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold;"));
    layout->addWidget(m_status);

    m_progress = new QProgressBar(contentWidget);
    m_progress->setFixedHeight(20);
    m_progress->hide();
    layout->addWidget(m_progress);
    layout->addStretch(1);

    auto *buttonRow = new QWidget(contentWidget);
    buttonRow->setFixedHeight(32);
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));

    m_install = new QPushButton(translateText(QStringLiteral("#IDS_RebootToUpgrade")), buttonRow);
    m_install->setObjectName(QStringLiteral("IDD_OK"));
    m_install->setFixedHeight(32);
    // The minimum width is measured with a bold copy of the button font (weight 75) plus 10
    // pixels, so the translated text fits when it is drawn bold, whatever its length.
    QFont bold = m_install->font();
    bold.setWeight(75);
    m_install->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(m_install->text()) + 10);
    // Stays hidden until a download finishes with code 1.
    m_install->hide();
    buttons->addWidget(m_install);

    m_close = new QPushButton(translateText(QStringLiteral("#IDS_Close")), buttonRow);
    m_close->setObjectName(QStringLiteral("IDD_CLOSE"));
    m_close->setFixedSize(80, 32);
    buttons->addWidget(m_close);
    layout->addWidget(buttonRow);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_install, &QPushButton::clicked, this, &CheckUpdateDlg::onInstallClicked);
    connect(m_updater, &ZDUpdater::checkForUpdateResult, this, &CheckUpdateDlg::OnCheckForUpdateResult);
    connect(m_updater, &ZDUpdater::downloadProgressChanged, this, &CheckUpdateDlg::OnDownloadProgressChanged);
    connect(m_updater, &ZDUpdater::downloadFinished, this, &CheckUpdateDlg::OnDownloadFinished);
    // The check starts only after every connection is made, so a result emitted straight away
    // still reaches the slots.
    m_updater->checkForUpdate();
}

CheckUpdateDlg::~CheckUpdateDlg()
{
    qDebug() << "CheckUpdateDlg::~CheckUpdateDlg()...";
}

void CheckUpdateDlg::OnCheckForUpdateResult(int result)
{
    // 1 means an update is offered, and its download starts without asking. 0 means already
    // current. Any other value is reported as a failed check, and Close keeps its caption.
    if (result == 1) {
        m_close->setText(translateText(QStringLiteral("#IDS_Cancel")));
        m_updater->downloadInstaller();
    } else if (result == 0) {
        m_status->setText(translateText(QStringLiteral("#IDS_AlreadyLatestVersion")));
        m_close->setText(translateText(QStringLiteral("#IDS_OK")));
    } else {
        m_status->setText(translateText(QStringLiteral("#IDS_UpgradeChecking_Failed")));
    }
}

void CheckUpdateDlg::OnDownloadProgressChanged(int percentage)
{
    m_status->setText(translateText(QStringLiteral("#IDS_LatestVersionDownloading")));
    m_progress->setValue(percentage);
    if (percentage >= 50) {
        // Past the middle the bar's fill lies under the text.
        QPalette palette = m_progress->palette();
        palette.setColor(QPalette::All, QPalette::Text, Qt::white);
        m_progress->setPalette(palette);
    }
    // The bar stays hidden until the first progress value arrives.
    if (m_progress->isHidden())
        m_progress->show();
}

void CheckUpdateDlg::OnDownloadFinished(int error)
{
    // Only code 1 counts as success. The install button appears only then, so a failed download
    // leaves the close button as the only way on.
    if (error == 1) {
        m_status->setText(translateText(QStringLiteral("#IDS_UpdatePkgDownload_Success")));
        m_install->show();
    } else {
        m_status->setText(translateText(QStringLiteral("#IDS_UpdatePkgDownload_Failed")));
    }
}

void CheckUpdateDlg::onInstallClicked()
{
    // Declined: the user kept the program; the dialog stays, the install can be asked again.
    if (m_updater->installUpdate() == ZDUpdater::Install::Failed) {
        // Only the Failed outcome raises a message box, 350 wide and without a parent window.
        NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                 translateText(QStringLiteral("#IDS_AppUpgrade_Failed")),
                                 translateText(QStringLiteral("#IDS_OK|")), 350, nullptr);
    }
}
