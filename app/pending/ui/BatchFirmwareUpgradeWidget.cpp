/*
 * Pauses the kit's off-line check of broadcast devices for as long as the dialog exists, and adds
 * a Refresh button that marks the dialog refreshed and emits signal_deviceRefresh at once.
 */
#include "ui/BatchFirmwareUpgradeWidget.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"

#include <QLayout>
#include <QPushButton>

BatchFirmwareUpgradeWidget::BatchFirmwareUpgradeWidget(QWidget *parent)
    : PendingToolDialog(QStringLiteral("#IDS_BatchSetting"), parent)
{
    ZDDeviceKit::Instance()->pauseBroadcastDeviceCheckOffLine(true);
    auto *refresh = new QPushButton(translateText(QStringLiteral("#IDS_DeviceListFresh")), contentWidget);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    contentWidget->layout()->addWidget(refresh);
    connect(refresh, &QPushButton::clicked, this, [this] {
        m_refreshed = true;
        emit signal_deviceRefresh();
    });
}

BatchFirmwareUpgradeWidget::~BatchFirmwareUpgradeWidget()
{
    // Resumes the check paused in the constructor; without this it stays paused after the dialog
    // is gone.
    ZDDeviceKit::Instance()->pauseBroadcastDeviceCheckOffLine(false);
}
