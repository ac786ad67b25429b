// The main page's network side: the network settings dialog of the current device, entering
// and leaving the network-group editor (with the question about unsaved changes), and the blink
// of a device row (one broadcast request, or a short command sequence on its own link).
#include "shell/MainPageClient.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/ChangeNetworkSettingDlg.h"
#include "devicelist/NetGroupDeviceInfo.h"
#include "devicelist/groupEditWidget.h"
#include "shell/USBDeviceManager.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"

#include <QDebug>
#include <QStackedWidget>
#include <QThread>
#include <QVector>

namespace {

// A blink command waits no longer than the command frame's reply time-out.
constexpr int kBlinkReplyTimeoutMs = 4500;
constexpr int kBlinkGapMs = 25;

} // namespace

void MainPageClient::openNetworkSettings()
{
    if (!m_connector)
        return;
    ZDDeviceConnector *c = m_connector;
    QMap<QString, QString> settings;
    if (!c->infoValue(QStringLiteral("Ip Address")).isEmpty()) {
        for (const char *key : {"Serial Number", "MAC Address", "Ip Address", "SubNetmask", "Gateway Address", "Use DHCP"})
            settings.insert(QLatin1String(key), c->infoValue(QLatin1String(key)));
    } else {
        settings.insert(QStringLiteral("Ip Address"), c->infoValue(QStringLiteral("NETLPA")));
        settings.insert(QStringLiteral("SubNetmask"), c->infoValue(QStringLiteral("NETSMK")));
        settings.insert(QStringLiteral("Gateway Address"), c->infoValue(QStringLiteral("NETGIP")));
        settings.insert(QStringLiteral("Use DHCP"), c->infoValue(QStringLiteral("NETDEN")));
        settings.insert(QStringLiteral("usb"), QStringLiteral("1"));
    }
    ChangeNetworkSettingDlg dialog(nullptr);
    dialog.setDeviceInfo(settings, c->deviceId(), c->deviceInfo());
    if (dialog.exec() == 1) {
        showToast(translateText(QStringLiteral("#IDS_SetNetwork_Success")), 3000, 12, -1, -1);
        emit signal_deviceRefresh();
    }
}

void MainPageClient::readyToEditNetGroupSlot(QList<QMap<QString, QString>> device_info_list)
{
    qDebug() << "MainPageClient::readyToEditNetGroupSlot";
    if (m_stackInfo->currentWidget() != m_pageNetGroupEdit)
        m_stackInfo->setCurrentWidget(m_pageNetGroupEdit);
    QVector<NetGroupDeviceInfo> records;
    records.reserve(device_info_list.size());
    for (const QMap<QString, QString> &info : device_info_list)
        records.append(NetGroupDeviceInfo(info));
    m_groupEdit->setDeviceList(records);
    m_groupEdit->refreshGroupTree();
    m_groupEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MainPageClient::finishEditNetGroupSlot()
{
    qDebug() << "MainPageClient::finishEditNetGroupSlot";
    if (m_groupEdit->hasUnsavedChanges()) {
        const int answer = NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                                    translateText(QStringLiteral("#IDS_NetGroupChangedTips")),
                                                    translateText(QStringLiteral("#IDS_Save|Exit")), 350, nullptr);
        if (answer == 1) {
            // The editor stays and reports the outcome of the save itself.
            m_groupEdit->saveNewGroup();
            return;
        }
    }
    emit signal_rebackDeviceListWidget();
    if (m_stackInfo->currentWidget() == m_pageNetGroupEdit)
        m_stackInfo->setCurrentWidget(m_pageTips);
    emit signal_deviceRefresh();
}

void MainPageClient::deviceBlink(QString device_id, QMap<QString, QString> device_infos)
{
    if (device_infos.contains(QStringLiteral("Supp Blink Notify"))) {
        if (device_infos.value(QStringLiteral("Supp Blink Notify")) == QLatin1String("1"))
            ZDDeviceKit::Instance()->blinkNotify(device_infos);
        return;
    }
    USBDeviceManager::instance()->setEnabled(false);
    setCurrentDevice(device_id, device_infos);
    ZDDeviceConnector *c = m_connector;
    // No automatic login while the page connects for the blink.
    const QPointer<ZDDeviceConnector> cut = cutAutoLogin();
    // Each step runs only while the blinked connection is still the page's; a replacement
    // ended its link and turned USB notifications on again.
    auto send = [this, c](const QString &code, const QByteArray &payload, QByteArray *value) {
        QByteArray reply;
        EDataResult result = DataResult_NAK;
        if (!useConnector(c, [&] { result = c->sendCmd(Protocol_7E01, code, reply, payload, nullptr, kBlinkReplyTimeoutMs); }))
            return false;
        if (value)
            *value = reply;
        return result == DataResult_ACK;
    };
    auto pause = [] { QThread::msleep(kBlinkGapMs); };
    bool ok = false;
    if (!useConnector(c, [&] { ok = c->connectDevice(true); }))
        return;
    QByteArray illumination;
    const bool queried = send(QStringLiteral("@ILLSCN"), "*", &illumination);
    qDebug() << "result=" << queried;
    if (m_connector != c)
        return;
    if (queried) {
        send(QStringLiteral("ILLSCN"), "0", nullptr);
        pause();
        send(QStringLiteral("ILLSCN"), "2", nullptr);
        pause();
        send(QStringLiteral("ILLSCN"), illumination, nullptr);
    }
    pause();
    send(QStringLiteral("SCNTRG"), "1", nullptr);
    pause();
    send(QStringLiteral("SCNTRG"), "0", nullptr);
    if (m_connector != c)
        return;
    c->disconnectDeviceEx();
    restoreAutoLogin(cut);
    USBDeviceManager::instance()->setEnabled(true);
    // The buttons and the information shown belong to the selected device: it stays current.
    if (!m_shownId.isEmpty() && device_id != m_shownId)
        setCurrentDevice(m_shownId, m_shownInfo);
}
