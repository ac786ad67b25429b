/*
 * Lays out the main page as a horizontal row whose centred grey hint stretches to fill the space.
 * setDevicePanel inserts the device list at the left of that row.
 */
#include "shell/MainPageClient.h"

#include "base/ZDI18nUtil.h"

#include <QLabel>
#include <QHBoxLayout>

MainPageClient::MainPageClient(QWidget *parent)
    : IMainFramePanel(parent)
{
    setObjectName(QStringLiteral("MainPageClient"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tips = new QLabel(translateText(QStringLiteral("#IDS_SelectDeviceTips")), this);
    m_tips->setObjectName(QStringLiteral("labSelectDevice"));
    m_tips->setStyleSheet(QStringLiteral("font-size:16px; color:#8c8c8c;"));
    m_tips->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_tips, 1);
}

void MainPageClient::setDevicePanel(QWidget *panel)
{
    // Reparenting makes the page own the panel; the fixed 380-pixel width leaves all spare width
    // to the hint.
    panel->setParent(this);
    panel->setFixedWidth(380);
    // Index 0 places the panel before the hint; the cast relies on the QHBoxLayout set in the
    // constructor.
    static_cast<QHBoxLayout *>(layout())->insertWidget(0, panel);
}

bool MainPageClient::setParam(QString deviceId, QVariant param)
{
    Q_UNUSED(deviceId)
    Q_UNUSED(param)
    return true;
}
