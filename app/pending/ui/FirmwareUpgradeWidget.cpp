/*
 * Builds the single-device firmware upgrade dialog, keeping the guarded connection pointer and the
 * connected flag for callers; the object name lets findChild locate it.
 */
#include "ui/FirmwareUpgradeWidget.h"

#include "device/ZDDeviceConnector.h"

FirmwareUpgradeWidget::FirmwareUpgradeWidget(QPointer<ZDDeviceConnector> connection, bool connected,
                                             QWidget *parent)
    : PendingToolDialog(QStringLiteral("#IDS_FirmwareUpgrade"), parent), m_connection(connection),
      m_connected(connected)
{
    setObjectName(QStringLiteral("FirmwareUpgradeWidget"));
}

FirmwareUpgradeWidget::~FirmwareUpgradeWidget() = default;
