#include "shell/MainPageClient.h"

#include "base/ZDI18nUtil.h"

#include <QLabel>
#include <QVBoxLayout>

MainPageClient::MainPageClient(QWidget *parent)
    : IMainFramePanel(parent)
{
    setObjectName(QStringLiteral("MainPageClient"));
    auto *layout = new QVBoxLayout(this);
    m_tips = new QLabel(translateText(QStringLiteral("#IDS_SelectDeviceTips")), this);
    m_tips->setObjectName(QStringLiteral("labSelectDevice"));
    m_tips->setStyleSheet(QStringLiteral("font-size:16px; color:#8c8c8c;"));
    m_tips->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_tips);
}

bool MainPageClient::setParam(QString deviceId, QVariant param)
{
    Q_UNUSED(deviceId)
    Q_UNUSED(param)
    return true;
}
