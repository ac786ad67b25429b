#pragma once
// ChangeNetworkSettingDlg: changes a device's IP settings (DHCP, or a static address, mask and
// gateway). Beside the form it lists the PC's own IPv4 addresses; a device address equal to one
// of them, or a changed address that answers a ping, is refused. A network device gets the change
// by a broadcast request through the device kit and the dialog waits (bounded) for its answer; a
// device on USB or a serial port (a settings map holding "usb") gets it over a temporary
// connection, and succeeds only when the reply acknowledges every one of its (at least one)
// sub-tags. GUI thread only; OK blocks for the ping check (at most 200 ms) and, on the direct
// path, for the command exchange (bounded by the kit's reply time-outs).

#include "ZDDeviceKitTypes.h"
#include "widgets/NDialogEx.h"

#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QTimer>

class IpEditWidget;
class QListWidget;
class ToggleButton;

class ChangeNetworkSettingDlg : public NDialogEx
{
    Q_OBJECT
public:
    // A null parent means the main window.
    explicit ChangeNetworkSettingDlg(QWidget *parent = nullptr);
    ~ChangeNetworkSettingDlg() override;

    // Keeps the three maps, fills the editors from "Ip Address", "SubNetmask", "Gateway Address"
    // and the toggle from "Use DHCP".
    void setDeviceInfo(const ZDDeviceInfoMap &settings, const QString &deviceId, const ZDDeviceInfoMap &deviceInfo);
    // The settings as last written by OK.
    ZDDeviceInfoMap settings() const { return m_settings; }

    // The addresses one interface adds to the local list: none when its type is undetermined or
    // virtual, when its name or human-readable name contains "aTrust" (case-sensitive), or when it
    // is not both up and running; else each IPv4 entry other than 127.0.0.1 that has a broadcast
    // address.
    static QStringList listedAddresses(const QString &name, const QString &humanReadableName,
                                       QNetworkInterface::InterfaceType type, QNetworkInterface::InterfaceFlags flags,
                                       const QList<QNetworkAddressEntry> &entries);
    // The same over the PC's interfaces, in the system's order.
    static QStringList localAddresses();
    // True when the reply holds at least one sub-tag and every sub-tag is an acknowledgement.
    static bool directCommandAcknowledged(const DataStreamTagList &tags);

    ToggleButton *dhcpToggle() const { return m_dhcpToggle; }
    IpEditWidget *addressEditor() const { return m_addressEditor; }
    IpEditWidget *maskEditor() const { return m_maskEditor; }
    IpEditWidget *gatewayEditor() const { return m_gatewayEditor; }
    QListWidget *localAddressList() const { return m_localAddresses; }
    // Tests only: the wait for the device's answer (20 000 ms otherwise).
    void setReplyTimeoutForTest(int ms) { m_replyTimer.setInterval(ms); }
    // Tests only: the wait for the ping of a changed address (200 ms otherwise).
    void setPingWaitForTest(int ms) { m_pingWaitMs = ms; }

    bool onConfirm() override;

public slots:
    void OnDeviceNetworkChanged(QString device_sn, QString device_mac, int result);

private:
    void applyDhcpState(bool dhcpOn);
    void setWaiting(bool waiting);
    void onReplyTimeout();
    void toast(const char *textKey);
    bool addressInUse(const QString &address);
    bool changeDirectly();
    QString directCommand() const;

    ZDDeviceInfoMap m_settings;
    QString m_deviceId;
    ZDDeviceInfoMap m_deviceInfo;
    QString m_shownAddress;
    ToggleButton *m_dhcpToggle = nullptr;
    IpEditWidget *m_addressEditor = nullptr;
    IpEditWidget *m_maskEditor = nullptr;
    IpEditWidget *m_gatewayEditor = nullptr;
    QListWidget *m_localAddresses = nullptr;
    QTimer m_replyTimer;
    int m_pingWaitMs = 200;
};
