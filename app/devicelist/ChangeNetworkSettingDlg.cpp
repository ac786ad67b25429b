/*
 * Edits a device's network settings (DHCP, or a fixed address, mask and gateway) beside a list of
 * this computer's IPv4 addresses. OK checks a fixed address against the local list and with a
 * ping. It then either sends the change through the kit and waits up to 20 s for its
 * network-changed signal, or, when the settings carry the usb key, sends a 7E01 command over a
 * temporary connection and closes on its ACK. setDeviceInfo must run before the dialog is shown,
 * since it fills the editors and the settings that OK sends.
 */
#include "ChangeNetworkSettingDlg.h"

#include "SystemPing.h"
#include "ZDDeviceInfoKeys.h"
#include "ZDDeviceKit.h"
#include "ZDDataStreamCodec.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/GuiHelpers.h"
#include "widgets/IpEditWidget.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"
#include "widgets/ToggleButton.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr QLatin1String kIp = ZDDeviceInfoKey::IpAddress;
const QString kMask = QStringLiteral("SubNetmask");
const QString kGateway = QStringLiteral("Gateway Address");
const QString kDhcp = QStringLiteral("Use DHCP");
constexpr QLatin1String kSerial = ZDDeviceInfoKey::SerialNumber;
constexpr QLatin1String kMac = ZDDeviceInfoKey::MacAddress;
// Its presence in the settings, whatever its value, sends the change as a direct command instead
// of the kit's network request.
const QString kUsb = QStringLiteral("usb");

// How long OK waits for the kit's network-changed signal before it reports failure and enables the
// form again.
constexpr int kReplyWaitMs = 20000;
constexpr int kDirectWaitMs = 60000;

IpEditWidget *makeAddressEditor(QWidget *parent, const char *name, bool hostAddress)
{
    auto *editor = new IpEditWidget(parent);
    editor->setObjectName(QLatin1String(name));
    editor->setFieldHeight(30);
    // Asked for by the address and gateway editors only; the mask editor keeps an unrestricted
    // first field.
    if (hostAddress)
        editor->restrictFirstOctet();
    return editor;
}

} // namespace

ChangeNetworkSettingDlg::ChangeNetworkSettingDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setFixedSize(600, 300);
    setTitle(translateText(QStringLiteral("#IDS_NetworkSettings")));
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px; color:#000000;"));

    auto *columns = new QHBoxLayout(contentWidget);
    columns->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    left->setSpacing(20);
    left->setContentsMargins(12, 6, 12, 0);
    auto *right = new QVBoxLayout;
    right->setSpacing(20);
    right->setContentsMargins(24, 12, 24, 0);
    columns->addLayout(left, 1);
    columns->addLayout(right, 2);

    m_localAddresses = new QListWidget(contentWidget);
    m_localAddresses->setObjectName(QStringLiteral("localAddresses"));
    // Row 0 is this caption, neither selectable nor enabled, which is why onConfirm's clash check
    // starts at row 1.
    auto *header = new QListWidgetItem(translateText(QStringLiteral("#IDS_Local_IP_Address")), m_localAddresses);
    header->setFlags(header->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    for (const QString &address : localAddresses())
        m_localAddresses->addItem(address);
    left->addWidget(m_localAddresses);

    m_dhcpToggle = new ToggleButton(contentWidget);
    m_dhcpToggle->setObjectName(QStringLiteral("dhcpToggle"));
    m_dhcpToggle->setFixedSize(72, 28);
    ToggleButton::applyDefaultStyle(m_dhcpToggle);
    m_dhcpToggle->setText(translateText(QStringLiteral("#IDS_Toggle_Off")),
                          translateText(QStringLiteral("#IDS_Toggle_On")));
    m_addressEditor = makeAddressEditor(contentWidget, "addressEditor", true);
    m_maskEditor = makeAddressEditor(contentWidget, "maskEditor", false);
    m_gatewayEditor = makeAddressEditor(contentWidget, "gatewayEditor", true);
    right->addWidget(createFormRow(QStringLiteral("DHCP"), m_dhcpToggle, 80));
    right->addWidget(createFormRow(translateText(QStringLiteral("#IDS_IPAddress")), m_addressEditor, 80));
    right->addWidget(createFormRow(translateText(QStringLiteral("#IDS_SubNetMask")), m_maskEditor, 80));
    right->addWidget(createFormRow(translateText(QStringLiteral("#IDS_Gateway")), m_gatewayEditor, 80));
    right->addStretch(1);

    setButtonBox(true, true);
    // Greys out OK while setWaiting has disabled it.
    if (auto *footer = findChild<QWidget *>(QStringLiteral("widgetFooter")))
        footer->setStyleSheet(QStringLiteral("QPushButton:disabled{background:#C0C0C0;}"));

    connect(m_dhcpToggle, &ToggleButton::checkedChanged, this, &ChangeNetworkSettingDlg::applyDhcpState);
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(kReplyWaitMs);
    connect(&m_replyTimer, &QTimer::timeout, this, &ChangeNetworkSettingDlg::onReplyTimeout);
    // The kit's signal reaches every open dialog. OnDeviceNetworkChanged keeps only the one for
    // this device's serial number and MAC.
    connect(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceNetworkChanged, this,
            &ChangeNetworkSettingDlg::OnDeviceNetworkChanged);
}

ChangeNetworkSettingDlg::~ChangeNetworkSettingDlg()
{
    // A waiting dialog left over from a send or from a failed direct change closes together with
    // this dialog.
    closeWaitingDlg();
    qDebug() << "ChangeNetworkSettingDlg::~ChangeNetworkSettingDlg()...";
}

QStringList ChangeNetworkSettingDlg::listedAddresses(const QString &name, const QString &humanReadableName,
                                                     QNetworkInterface::InterfaceType type,
                                                     QNetworkInterface::InterfaceFlags flags,
                                                     const QList<QNetworkAddressEntry> &entries)
{
    QStringList out;
    // Nothing is listed for interfaces of unknown or virtual type, for those whose name or
    // readable name contains the fixed VPN name (case-sensitive), or for those that are not both
    // up and running.
    if (type == QNetworkInterface::Unknown || type == QNetworkInterface::Virtual)
        return out;
    const QString vpnName = QStringLiteral("aTrust");
    if (name.contains(vpnName, Qt::CaseSensitive) || humanReadableName.contains(vpnName, Qt::CaseSensitive))
        return out;
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
        return out;
    for (const QNetworkAddressEntry &entry : entries) {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip == QHostAddress(QHostAddress::LocalHost)
            || entry.broadcast().isNull())
            continue;
        out << ip.toString();
    }
    return out;
}

QStringList ChangeNetworkSettingDlg::localAddresses()
{
    QStringList out;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nic : interfaces)
        out << listedAddresses(nic.name(), nic.humanReadableName(), nic.type(), nic.flags(), nic.addressEntries());
    return out;
}

void ChangeNetworkSettingDlg::setDeviceInfo(const ZDDeviceInfoMap &settings, const QString &deviceId,
                                            const ZDDeviceInfoMap &deviceInfo)
{
    m_settings = settings;
    m_deviceId = deviceId;
    m_deviceInfo = deviceInfo;
    m_addressEditor->setText(settings.value(kIp));
    m_maskEditor->setText(settings.value(kMask));
    m_gatewayEditor->setText(settings.value(kGateway));
    // Only the text "1" turns DHCP on; a missing or any other value leaves it off.
    const bool dhcpOn = settings.value(kDhcp) == QLatin1String("1");
    m_dhcpToggle->setChecked(dhcpOn);
    applyDhcpState(dhcpOn);
    // Kept so that OK pings only an address that differs from the one shown at the start.
    m_shownAddress = m_addressEditor->text();
    m_addressEditor->setFocus();
}

void ChangeNetworkSettingDlg::applyDhcpState(bool dhcpOn)
{
    for (IpEditWidget *editor : {m_addressEditor, m_maskEditor, m_gatewayEditor})
        editor->setEditEnabled(!dhcpOn);
    if (!dhcpOn)
        m_addressEditor->setFocus();
}

void ChangeNetworkSettingDlg::setWaiting(bool waiting)
{
    m_dhcpToggle->setEnabled(!waiting);
    for (IpEditWidget *editor : {m_addressEditor, m_maskEditor, m_gatewayEditor})
        editor->setEnabled(!waiting);
    if (QAbstractButton *ok = okButton())
        ok->setEnabled(!waiting);
}

void ChangeNetworkSettingDlg::toast(const char *textKey)
{
    ToastLabel::showToast(this, translateText(QLatin1String(textKey)), 3000, 12);
}

bool ChangeNetworkSettingDlg::addressInUse(const QString &address)
{
    // Blocks the GUI thread for up to m_pingWaitMs. Any reply means another host already holds the
    // address.
    const zdping::PingReply reply = zdping::pingAddress(address, m_pingWaitMs);
    qDebug().noquote() << "ChangeNetworkSettingDlg::pingAddress..." << address << reply.output;
    return reply.replied;
}

bool ChangeNetworkSettingDlg::onConfirm()
{
    const bool dhcpOn = m_dhcpToggle->isChecked();
    if (!dhcpOn) {
        // Only a fixed address is checked and copied in. With DHCP on, the settings keep the
        // address, mask and gateway they arrived with.
        if (!m_addressEditor->isComplete() || !m_maskEditor->isComplete() || !m_gatewayEditor->isComplete()) {
            toast("#IDS_NetworkFormat_Error");
            return false;
        }
        const QString address = m_addressEditor->text();
        // The settings take the edited values before the checks below, so a refused OK still
        // leaves them in m_settings.
        m_settings.insert(kIp, address);
        m_settings.insert(kMask, m_maskEditor->text());
        m_settings.insert(kGateway, m_gatewayEditor->text());
        // A fixed address equal to one of this computer's listed addresses is refused without a
        // ping.
        for (int row = 1; row < m_localAddresses->count(); ++row) {
            if (m_localAddresses->item(row)->text() == address) {
                toast("#ID_TEXT_IP_ERROR");
                return false;
            }
        }
        if (address != m_shownAddress && addressInUse(address)) {
            toast("#ID_TEXT_IP_ERROR");
            return false;
        }
    }
    m_settings.insert(kDhcp, dhcpOn ? QStringLiteral("1") : QStringLiteral("0"));

    // changeDirectly's answer becomes onConfirm's, and it is true only when the device
    // acknowledged.
    if (m_settings.contains(kUsb))
        return changeDirectly();

    const int result = ZDDeviceKit::Instance()->changeDeviceNetwork(m_settings);
    qDebug() << "ChangeNetworkSettingDlg::onConfirm..." << m_settings << result;
    // 0 means the request went out. The dialog then stays open with its form disabled until
    // OnDeviceNetworkChanged accepts it or onReplyTimeout gives up.
    if (result == 0) {
        showWaitingDlg(translateText(QStringLiteral("#IDS_NetworkSetting")));
        m_replyTimer.start();
        setWaiting(true);
    } else {
        // Not sent (no discovery running, or a value the request cannot carry): say so rather
        // than leave OK looking dead.
        toast("#IDS_SetNetworkFail_Tips");
    }
    // Always false on this path, because closing is left to OnDeviceNetworkChanged.
    return false;
}

bool ChangeNetworkSettingDlg::directCommandAcknowledged(const DataStreamTagList &tags)
{
    // A reply that does not parse leaves the list empty: that is no confirmation.
    int subTags = 0;
    // Every sub-tag of every tag must parse as an ACK; a single sub-tag that does not fails the
    // whole reply.
    for (const auto &tag : tags) {
        for (const _tagDataStreamSubTag &sub : tag.second) {
            QByteArray value;
            if (ZDParseDataStreamResult(sub.data, value, Protocol_7E01) != DataResult_ACK)
                return false;
            ++subTags;
        }
    }
    return subTags > 0;
}

QString ChangeNetworkSettingDlg::directCommand() const
{
    if (m_settings.value(kDhcp) == QLatin1String("1"))
        return QStringLiteral("@NETDEN1");
    return QStringLiteral("@NETDEN0,LPA%1,SMK%2,GIP%3")
        .arg(m_settings.value(kIp), m_settings.value(kMask), m_settings.value(kGateway));
}

bool ChangeNetworkSettingDlg::changeDirectly()
{
    // A temporary connection of its own: the device may not be open in the program. The kit
    // keeps one connection per device, so the disconnect below ends a connection the program
    // held as well; the main page refreshes its list after an accepted change.
    auto connector = std::make_unique<ZDDeviceConnector>();
    connector->setDeviceInfo(m_deviceId, m_deviceInfo);
    connector->connectDevice(true);
    const QString command = directCommand();
    DataStreamTagList tags;
    int error = 0;
    // The kit bounds a 7E01 reply by the connection's own reply time-out; 60 000 ms bounds the
    // rest of the exchange.
    const bool sent = connector->sendCmdTags(Protocol_7E01, command, tags, &error, kDirectWaitMs);
    // The link is closed and the object destroyed before the reply is judged, on success and
    // failure alike.
    connector->disconnectDeviceEx();
    connector.reset();

    const bool ok = sent && directCommandAcknowledged(tags);
    qDebug() << "ChangeNetworkSettingDlg::changeDirectly..." << m_deviceId << command << sent << error << ok;
    if (ok)
        return true;
    // On failure the waiting dialog shows the failure text and OK returns false, which leaves the
    // form open for another try.
    showWaitingDlg(translateText(QStringLiteral("#IDS_SetNetworkFail_Tips")));
    return false;
}

void ChangeNetworkSettingDlg::OnDeviceNetworkChanged(QString device_sn, QString device_mac, int result)
{
    // Only the reply for this device counts, matched by both the serial number and the MAC from
    // the settings.
    if (device_sn != m_settings.value(kSerial) || device_mac != m_settings.value(kMac))
        return;
    qDebug() << "ChangeNetworkSettingDlg::OnDeviceNetworkChanged..." << device_sn << device_mac << result;
    closeWaitingDlg();
    m_replyTimer.stop();
    setWaiting(false);
    // result is only logged; any matching signal closes the dialog as accepted.
    accept();
}

void ChangeNetworkSettingDlg::onReplyTimeout()
{
    qDebug() << "ChangeNetworkSettingDlg::onReplyTimeout..." << m_settings.value(kSerial);
    closeWaitingDlg();
    // With no reply after 20 s, the form is enabled again and the dialog stays open.
    toast("#IDS_SetNetworkFail_Tips");
    m_replyTimer.stop();
    setWaiting(false);
}
