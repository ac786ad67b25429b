// The device dialogs against the device kit and the simulated device over real sockets: adding
// a device by address (loopback TCP, a silent test host, a discovered address), the alias dialog
// (local store, and device-held aliases over the broadcast channel) and the network settings
// dialog (local address list, address checks with the real ping, broadcast answers).
// Tests that broadcast or reach a test host run only inside the test network.
// The program needs that network namespace to itself: its simulated devices answer broadcasts on
// UDP 36510, where every copy's devices would answer every copy's dialogs. CTest runs it apart
// from every other test on that port (RESOURCE_LOCK udp36510); started by hand beside another
// copy, it stops at once and says why.

#include "AddDeviceDlg.h"
#include "ChangeNetworkSettingDlg.h"
#include "DeviceAliasEditDlg.h"
#include "DeviceListTestEnv.h"
#include "SimDeviceThread.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"
#include "base/ZDDeviceAlias.h"
#include "base/ZDI18nUtil.h"
#include "widgets/ToggleButton.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QListWidget>
#include <QtTest>

using namespace devicelisttest;
using zdsim::SimDiscoveryResponder;

namespace {

QString textOf(const char *key)
{
    return translateText(QLatin1String(key));
}

const QString kMac = SimDiscoveryResponder::macFor(1);
const QString kSerial = QStringLiteral("SN000001");

} // namespace

class TestDeviceListDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void addDeviceRefusesInput_data();
    void addDeviceRefusesInput();
    void addDevicePortEditor();
    void addDeviceOverLoopback();
    void addDeviceSilentHost();
    void addDeviceKnownAddress();

    void aliasLocal_data();
    void aliasLocal();
    void aliasEditorLimits();
    void aliasDeviceHeldAccepted();
    void aliasDeviceHeldAnswers_data();
    void aliasDeviceHeldAnswers();
    void aliasRequestNotSent();

    void networkLocalList();
    void networkSkipRule_data();
    void networkSkipRule();
    void networkToggle();
    void networkAddressChecks_data();
    void networkAddressChecks();
    void networkDhcpOnSendsCallerAddresses();
    void networkBroadcastAnswers_data();
    void networkBroadcastAnswers();
    void networkNewAddressInNextSearch();
    void networkRequestNotSent();

private:
    // A responder with two plain devices, discovery running, device 1 announced.
    bool startDevices(SimDiscoveryResponder &responder, ZDDeviceInfoMap *info);
    ZDDeviceInfoMap networkSettings(const ZDDeviceInfoMap &info) const;
    // Rows and their use for the broadcast answer tests: how the device answers, and whether
    // the dialog must accept or time out (then with its controls enabled again).
    void answerRows();
    void applyAnswerMode(SimDiscoveryResponder &responder);
    // How long the dialog waits for its answer in a row: a row that is answered gets the hang
    // bound, so that a loaded machine cannot make it wait out; a row that waits out its
    // time-out, a short one.
    static int replyWaitMs();
    void checkWaitEnd(QDialog *dialog, const QList<QWidget *> &controls);

    std::unique_ptr<InstalledMainFrame> m_main;
    FakeMainFrame *m_frame = nullptr;
};

void TestDeviceListDialogs::initTestCase()
{
    QString why;
    QVERIFY2(zdtest::holdNamespaceLock(QStringLiteral("udp36510"), &why), qPrintable(why));
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    widgettest::initEnvironment();
    m_main = std::make_unique<InstalledMainFrame>();
    m_frame = &m_main->frame;
}

void TestDeviceListDialogs::init()
{
    m_frame->reset();
}

void TestDeviceListDialogs::cleanup()
{
    ZDDeviceKit::Instance()->stopDeviceScan(ScanType_All);
    // Forgets devices added by address, so each test starts with an empty registry.
    ZDDeviceKit::Instance()->refreshDeviceScan(ScanType_SerialUsb);
}

void TestDeviceListDialogs::cleanupTestCase()
{
    m_frame = nullptr;
    m_main.reset();
}

bool TestDeviceListDialogs::startDevices(SimDiscoveryResponder &responder, ZDDeviceInfoMap *info)
{
    if (!responder.start())
        return false;
    responder.addPlainDevices(2);
    *info = discover(kMac);
    return !info->isEmpty();
}

ZDDeviceInfoMap TestDeviceListDialogs::networkSettings(const ZDDeviceInfoMap &info) const
{
    ZDDeviceInfoMap settings;
    for (const char *key : {"Serial Number", "MAC Address", "Ip Address", "SubNetmask", "Gateway Address", "Use DHCP"})
        settings.insert(QLatin1String(key), info.value(QLatin1String(key)));
    return settings;
}

// The answer modes both broadcast dialogs are driven with, one row each.
void TestDeviceListDialogs::answerRows()
{
    QTest::addColumn<int>("settingResult");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("otherMac");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepting answer") << 0 << false << false << true;
    QTest::newRow("refusing answer still accepts") << 1 << false << false << true;
    QTest::newRow("silent device times out") << 0 << true << false << false;
    QTest::newRow("answer under another MAC is ignored") << 0 << false << true << false;
}

void TestDeviceListDialogs::applyAnswerMode(SimDiscoveryResponder &responder)
{
    QFETCH(int, settingResult);
    QFETCH(bool, silent);
    QFETCH(bool, otherMac);
    SimDiscoveryResponder::Device *device = responder.findDevice(kMac);
    QVERIFY(device);
    device->settingResult = settingResult;
    device->silent = silent;
    if (otherMac)
        device->answerMac = SimDiscoveryResponder::macFor(2);
}

int TestDeviceListDialogs::replyWaitMs()
{
    QFETCH(bool, accepted);
    return accepted ? zdtest::kHangBoundMs : 1500;
}

void TestDeviceListDialogs::checkWaitEnd(QDialog *dialog, const QList<QWidget *> &controls)
{
    QFETCH(bool, accepted);
    if (accepted) {
        QTRY_COMPARE_WITH_TIMEOUT(dialog->result(), int(QDialog::Accepted), kAnswerWaitMs);
        QVERIFY(!m_frame->overlayShown);
        // Answered within its wait: a late answer would accept too, after a failure shown.
        QVERIFY(toastTexts(dialog).isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->overlayShown, kAnswerWaitMs);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(dialog->isVisible());
    QCOMPARE(toastTexts(dialog), QStringList{textOf("#IDS_SetNetworkFail_Tips")});
    for (QWidget *control : controls)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
}

// ---- adding a device by address

void TestDeviceListDialogs::addDeviceRefusesInput_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("toast");
    QTest::newRow("empty octet") << "127.0..1" << "36520" << textOf("#IDS_InvalidIP_Tips");
    QTest::newRow("empty octet before a wrong port") << "127..0.1" << "0" << textOf("#IDS_InvalidIP_Tips");
    QTest::newRow("empty port") << "127.0.0.1" << "" << textOf("#IDS_InvalidPort_Tips");
    QTest::newRow("port 0") << "127.0.0.1" << "0" << textOf("#IDS_InvalidPort_Tips");
}

void TestDeviceListDialogs::addDeviceRefusesInput()
{
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, toast);
    AddDeviceDlg dialog;
    QSignalSpy updated(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceUpdated);
    setOctets(dialog.addressEditor(), address);
    dialog.portEditor()->setText(port);
    QCOMPARE(dialog.portEditor()->text(), port); // the editor takes 0 and nothing
    dialog.show();
    dialog.okButton()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(toastTexts(&dialog), QStringList{toast});
    QCOMPARE(updated.count(), 0);
}

void TestDeviceListDialogs::addDevicePortEditor()
{
    AddDeviceDlg dialog;
    QCOMPARE(dialog.portEditor()->text(), QStringLiteral("36520"));
    for (const char *typed : {"65536", "065", "-1", "6a"}) {
        dialog.portEditor()->clear();
        QTest::keyClicks(dialog.portEditor(), QLatin1String(typed));
        QVERIFY2(dialog.portEditor()->text() != QLatin1String(typed), typed);
    }
    dialog.portEditor()->clear();
    QTest::keyClicks(dialog.portEditor(), QStringLiteral("65535"));
    QCOMPARE(dialog.portEditor()->text(), QStringLiteral("65535"));
}

void TestDeviceListDialogs::addDeviceOverLoopback()
{
    // A closed port: the kit cannot connect.
    const zdtest::RefusingPort refusing;
    QVERIFY(refusing.port());
    const QString closedPort = QString::number(refusing.port());
    {
        AddDeviceDlg dialog;
        dialog.addressEditor()->setText(QStringLiteral("127.0.0.1"));
        dialog.portEditor()->setText(closedPort);
        dialog.show();
        dialog.okButton()->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(toastTexts(&dialog), QStringList{textOf("#IDS_DeviceUnconnect")});
    }

    // The simulated device's command port, through the modal dialog as the list opens it.
    zdsim::SimDeviceThread device;
    QVERIFY(device.start());
    zdsim::SimIdentity identity;
    identity.serialNumber = "BYADDRESS7";
    device.device()->setIdentity(identity);
    QSignalSpy updated(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceUpdated);
    AddDeviceDlg dialog;
    QTimer::singleShot(kAnswerWaitMs, &dialog, &QDialog::reject); // never hangs the test
    widgettest::whenModal<AddDeviceDlg>([&](AddDeviceDlg *modal) {
        modal->addressEditor()->setText(QStringLiteral("127.0.0.1"));
        modal->portEditor()->setText(QString::number(device.port()));
        modal->okButton()->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // Only this device's announcements count: a serial pass left by the previous test may still end.
    QList<QList<QVariant>> ours;
    for (const QList<QVariant> &args : qAsConst(updated))
        if (args.at(0).toString() == QLatin1String("BYADDRESS7"))
            ours.append(args);
    QCOMPARE(ours.count(), 1);
    const ZDDeviceInfoMap info = ours.at(0).at(1).value<ZDDeviceInfoMap>();
    QCOMPARE(info.value(QStringLiteral("ManuallyAddIPDevice")), QStringLiteral("1"));
    QCOMPARE(info.value(QStringLiteral("Ip Address")), QStringLiteral("127.0.0.1"));
}

void TestDeviceListDialogs::addDeviceSilentHost()
{
    ZD_REQUIRE_TEST_NETWORK();
    AddDeviceDlg dialog;
    dialog.addressEditor()->setText(QStringLiteral("198.51.100.77"));
    dialog.show();
    QElapsedTimer clock;
    clock.start();
    dialog.okButton()->click();
    // The link attempt ends with the kit's 2 000 ms wait or an earlier "host unreachable", not
    // the system's own connect time-out of over two minutes.
    QVERIFY2(clock.elapsed() < kAnswerWaitMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(dialog.isVisible());
    QCOMPARE(toastTexts(&dialog), QStringList{textOf("#IDS_DeviceUnconnect")});
}

void TestDeviceListDialogs::addDeviceKnownAddress()
{
    ZD_REQUIRE_TEST_NETWORK();
    SimDiscoveryResponder responder;
    ZDDeviceInfoMap info;
    QVERIFY(startDevices(responder, &info));
    QSignalSpy updated(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceUpdated);
    AddDeviceDlg dialog;
    dialog.addressEditor()->setText(info.value(QStringLiteral("Ip Address")));
    dialog.show();
    dialog.okButton()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(toastTexts(&dialog), QStringList{textOf("#IDS_DeviceExist_Tips")});
    for (const QList<QVariant> &args : updated)
        QVERIFY(args.at(1).value<ZDDeviceInfoMap>().value(QStringLiteral("ManuallyAddIPDevice")).isEmpty());
}

// ---- alias

void TestDeviceListDialogs::aliasLocal_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("another device's alias") << "Dock 2" << false;
    QTest::newRow("its own alias") << "Dock 1" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("new, with separators") << "a;b=c" << true; // a local alias keeps every character
}

void TestDeviceListDialogs::aliasLocal()
{
    QFETCH(QString, alias);
    QFETCH(bool, accepted);
    ZDDeviceAlias::instance()->setAlias(QStringLiteral("LOCAL-1"), QStringLiteral("Dock 1"));
    ZDDeviceAlias::instance()->setAlias(QStringLiteral("LOCAL-2"), QStringLiteral("Dock 2"));
    DeviceAliasEditDlg dialog;
    QCOMPARE(dialog.parentWidget(), m_frame);
    ZDDeviceInfoMap info{{QStringLiteral("Serial Number"), QStringLiteral("LOCAL-1")},
                         {QStringLiteral("L Alias"), QStringLiteral("Dock 1")}};
    dialog.setDeviceInfo(info);
    QVERIFY(!dialog.isDeviceHeld());
    QCOMPARE(dialog.aliasText(), QStringLiteral("Dock 1"));
    dialog.aliasEditor()->setText(alias);
    QCOMPARE(dialog.aliasText(), alias);
    dialog.show();
    dialog.okButton()->click();
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(toastTexts(&dialog), accepted ? QStringList() : QStringList{textOf("#IDS_AliasIsExist_Tips")});
    QVERIFY(!m_frame->overlayShown);
}

void TestDeviceListDialogs::aliasEditorLimits()
{
    DeviceAliasEditDlg dialog;
    dialog.show();
    // At most 18 characters, in either kind.
    dialog.setDeviceInfo({{QStringLiteral("Serial Number"), QStringLiteral("S")}});
    QTest::keyClicks(dialog.aliasEditor(), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    QCOMPARE(dialog.aliasText(), QStringLiteral("abcdefghijklmnopqr"));
    dialog.aliasEditor()->clear();
    QTest::keyClicks(dialog.aliasEditor(), QStringLiteral("a;b=c"));
    QCOMPARE(dialog.aliasText(), QStringLiteral("a;b=c"));

    // Device-held (an empty "P Alias" still counts): ';' and '=' are neither typed nor pasted.
    dialog.setDeviceInfo({{QStringLiteral("Serial Number"), QStringLiteral("S")},
                          {QStringLiteral("P Alias"), QString()},
                          {QStringLiteral("L Alias"), QStringLiteral("local")}});
    QVERIFY(dialog.isDeviceHeld());
    QCOMPARE(dialog.aliasText(), QString());
    QTest::keyClicks(dialog.aliasEditor(), QStringLiteral("a;b=c"));
    QCOMPARE(dialog.aliasText(), QStringLiteral("abc"));
    QApplication::clipboard()->setText(QStringLiteral("x;Answer Port=1"));
    dialog.aliasEditor()->paste();
    QCOMPARE(dialog.aliasText(), QStringLiteral("abc"));
    QApplication::clipboard()->setText(QStringLiteral("-d"));
    dialog.aliasEditor()->paste();
    QCOMPARE(dialog.aliasText(), QStringLiteral("abc-d"));
}

void TestDeviceListDialogs::aliasDeviceHeldAccepted()
{
    ZD_REQUIRE_TEST_NETWORK();
    SimDiscoveryResponder responder;
    ZDDeviceInfoMap info;
    QVERIFY(startDevices(responder, &info));
    QVERIFY(info.contains(QStringLiteral("P Alias")));
    DeviceAliasEditDlg dialog;
    dialog.setDeviceInfo(info);
    dialog.aliasEditor()->setText(QStringLiteral("Line 4"));
    dialog.show();
    responder.clearRequests();
    dialog.okButton()->click();
    // Waiting: overlay up, editor and OK off.
    QCOMPARE(m_frame->overlayText, textOf("#IDS_DeviceAliasChanging"));
    QVERIFY(!dialog.aliasEditor()->isEnabled());
    QVERIFY(!dialog.okButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), kAnswerWaitMs);
    QVERIFY(!m_frame->overlayShown);
    QVERIFY(dialog.aliasEditor()->isEnabled());
    const QList<QByteArray> sent = payloads(responder, 0x60);
    QVERIFY(!sent.isEmpty());
    QVERIFY2(sent.first().startsWith("Serial Number=" + kSerial.toUtf8() + ";MAC Address=" + kMac.toUtf8()
                                     + ";P Alias=Line 4;Answer Port="),
             sent.first().constData());
    QCOMPARE(responder.device(kMac).alias, QStringLiteral("Line 4"));
}

void TestDeviceListDialogs::aliasDeviceHeldAnswers_data()
{
    answerRows();
}

void TestDeviceListDialogs::aliasDeviceHeldAnswers()
{
    ZD_REQUIRE_TEST_NETWORK();
    SimDiscoveryResponder responder;
    ZDDeviceInfoMap info;
    QVERIFY(startDevices(responder, &info));
    applyAnswerMode(responder);
    DeviceAliasEditDlg dialog;
    dialog.setReplyTimeoutForTest(replyWaitMs());
    dialog.setDeviceInfo(info);
    dialog.aliasEditor()->setText(QStringLiteral("Gate"));
    dialog.show();
    dialog.okButton()->click();
    QVERIFY(m_frame->overlayShown);
    checkWaitEnd(&dialog, {dialog.aliasEditor(), dialog.okButton()});
    QVERIFY(!payloads(responder, 0x60).isEmpty());
}

void TestDeviceListDialogs::aliasRequestNotSent()
{
    // The kit refuses a value the request cannot carry; with the validator this takes a
    // programmatic text, as a caller's stored alias could be.
    DeviceAliasEditDlg dialog;
    dialog.setDeviceInfo({{QStringLiteral("Serial Number"), kSerial},
                          {QStringLiteral("MAC Address"), kMac},
                          {QStringLiteral("P Alias"), QStringLiteral("x")}});
    dialog.aliasEditor()->setText(QStringLiteral("a;b"));
    dialog.show();
    dialog.okButton()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(toastTexts(&dialog), QStringList{textOf("#IDS_SetNetworkFail_Tips")});
    QVERIFY(!m_frame->overlayShown);
    QVERIFY(dialog.okButton()->isEnabled());
}

// ---- network settings

void TestDeviceListDialogs::networkLocalList()
{
    ZD_REQUIRE_TEST_NETWORK();
    ChangeNetworkSettingDlg dialog;
    QListWidget *list = dialog.localAddressList();
    QVERIFY(list->count() >= 1);
    QCOMPARE(list->item(0)->text(), textOf("#IDS_Local_IP_Address"));
    QVERIFY(!(list->item(0)->flags() & Qt::ItemIsSelectable));
    QVERIFY(!(list->item(0)->flags() & Qt::ItemIsEnabled));
    QStringList addresses;
    for (int row = 1; row < list->count(); ++row)
        addresses << list->item(row)->text();
    addresses.sort();
    QCOMPARE(addresses, QStringList({"198.51.100.1", "198.51.100.2"}));
}

void TestDeviceListDialogs::networkSkipRule_data()
{
    using NI = QNetworkInterface;
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("humanName");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("expected");
    const int upRunning = int(NI::IsUp | NI::IsRunning | NI::CanBroadcast);
    const QStringList both{"198.51.100.9", "192.0.2.5"};
    QTest::newRow("ethernet") << "eth0" << "eth0" << int(NI::Ethernet) << upRunning << both;
    QTest::newRow("wifi") << "wlan0" << "Wi-Fi" << int(NI::Wifi) << upRunning << both;
    QTest::newRow("unknown type") << "x0" << "x0" << int(NI::Unknown) << upRunning << QStringList();
    QTest::newRow("virtual type") << "tun0" << "tun0" << int(NI::Virtual) << upRunning << QStringList();
    QTest::newRow("up, not running") << "eth1" << "eth1" << int(NI::Ethernet) << int(NI::IsUp) << QStringList();
    QTest::newRow("running, not up") << "eth1" << "eth1" << int(NI::Ethernet) << int(NI::IsRunning) << QStringList();
    QTest::newRow("name holds aTrust") << "vaTrust0" << "eth" << int(NI::Ethernet) << upRunning << QStringList();
    QTest::newRow("human name holds aTrust") << "eth2" << "aTrust VPN" << int(NI::Ethernet) << upRunning << QStringList();
    QTest::newRow("atrust in other case is listed") << "atrust0" << "ATRUST" << int(NI::Ethernet) << upRunning << both;
    QTest::newRow("loopback keeps no 127.0.0.1") << "lo" << "lo" << int(NI::Loopback) << upRunning << both;
}

void TestDeviceListDialogs::networkSkipRule()
{
    QFETCH(QString, name);
    QFETCH(QString, humanName);
    QFETCH(int, type);
    QFETCH(int, flags);
    QFETCH(QStringList, expected);
    auto entry = [](const char *ip, const char *broadcast) {
        QNetworkAddressEntry e;
        e.setIp(QHostAddress(QLatin1String(ip)));
        e.setPrefixLength(24);
        if (broadcast)
            e.setBroadcast(QHostAddress(QLatin1String(broadcast)));
        return e;
    };
    const QList<QNetworkAddressEntry> entries{entry("198.51.100.9", "198.51.100.255"),
                                              entry("127.0.0.1", "127.255.255.255"),
                                              entry("203.0.113.4", nullptr), // no broadcast address
                                              entry("2001:db8::1", nullptr),
                                              entry("192.0.2.5", "192.0.2.255")};
    QCOMPARE(ChangeNetworkSettingDlg::listedAddresses(name, humanName, QNetworkInterface::InterfaceType(type),
                                                      QNetworkInterface::InterfaceFlags(flags), entries),
             expected);
}

void TestDeviceListDialogs::networkToggle()
{
    ChangeNetworkSettingDlg dialog;
    dialog.setDeviceInfo({{QStringLiteral("Ip Address"), QStringLiteral("198.18.0.1")},
                          {QStringLiteral("SubNetmask"), QStringLiteral("255.255.255.0")},
                          {QStringLiteral("Gateway Address"), QStringLiteral("198.18.0.254")},
                          {QStringLiteral("Use DHCP"), QStringLiteral("1")}},
                         QStringLiteral("id"), {});
    dialog.show();
    QVERIFY(dialog.dhcpToggle()->isChecked());
    auto octetsEnabled = [](IpEditWidget *editor) {
        bool all = true;
        for (QLineEdit *field : editor->findChildren<QLineEdit *>())
            all = all && field->isEnabled();
        return all;
    };
    for (IpEditWidget *editor : {dialog.addressEditor(), dialog.maskEditor(), dialog.gatewayEditor()})
        QVERIFY(!octetsEnabled(editor));
    QCOMPARE(dialog.addressEditor()->text(), QStringLiteral("198.18.0.1"));
    QTest::mouseClick(dialog.dhcpToggle(), Qt::LeftButton);
    QVERIFY(!dialog.dhcpToggle()->isChecked());
    for (IpEditWidget *editor : {dialog.addressEditor(), dialog.maskEditor(), dialog.gatewayEditor()})
        QVERIFY(octetsEnabled(editor));
    QTest::mouseClick(dialog.dhcpToggle(), Qt::LeftButton);
    for (IpEditWidget *editor : {dialog.addressEditor(), dialog.maskEditor(), dialog.gatewayEditor()})
        QVERIFY(!octetsEnabled(editor));

    // The mask editor takes a first octet of 0 or above 223; the host-address editors do not.
    QTest::mouseClick(dialog.dhcpToggle(), Qt::LeftButton);
    dialog.maskEditor()->setText(QStringLiteral("255.255.255.0"));
    QCOMPARE(dialog.maskEditor()->text(), QStringLiteral("255.255.255.0"));
    QLineEdit *gatewayFirst = dialog.gatewayEditor()->findChildren<QLineEdit *>().first();
    gatewayFirst->clear();
    QTest::keyClicks(gatewayFirst, QStringLiteral("255"));
    QVERIFY(gatewayFirst->text() != QLatin1String("255"));
}

void TestDeviceListDialogs::networkAddressChecks_data()
{
    QTest::addColumn<QString>("shown");   // the device's address when the dialog opens
    QTest::addColumn<QString>("typed");   // the address typed before OK
    QTest::addColumn<QString>("toast");   // empty: the request goes out
    QTest::newRow("empty octet") << "198.18.0.1" << "198.18..1" << textOf("#IDS_NetworkFormat_Error");
    QTest::newRow("a local address") << "198.18.0.1" << "198.51.100.2" << textOf("#ID_TEXT_IP_ERROR");
    QTest::newRow("local even when unchanged") << "198.51.100.1" << "198.51.100.1" << textOf("#ID_TEXT_IP_ERROR");
    QTest::newRow("changed and answering") << "198.18.0.1" << "127.0.0.5" << textOf("#ID_TEXT_IP_ERROR");
    QTest::newRow("changed and silent") << "198.18.0.1" << "198.51.100.77" << QString();
    // Pinged, it would answer (and refuse): the request going out shows it was not.
    QTest::newRow("unchanged would answer, not pinged") << "127.0.0.5" << "127.0.0.5" << QString();
}

// What the address check decides; how long the ping may block the dialog is a figure of the
// device dialogs benchmark (bench_device_dialogs), the kill of a hanging ping a case of tst_ping.
void TestDeviceListDialogs::networkAddressChecks()
{
    ZD_REQUIRE_TEST_NETWORK();
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, toast);
    SimDiscoveryResponder responder;
    ZDDeviceInfoMap info;
    QVERIFY(startDevices(responder, &info));
    ZDDeviceInfoMap settings = networkSettings(info);
    settings.insert(QStringLiteral("Ip Address"), shown);
    ChangeNetworkSettingDlg dialog;
    // Every row that sends waits for the device's answer.
    dialog.setReplyTimeoutForTest(zdtest::kHangBoundMs);
    // The answering address gets as long as a ping needs to start and answer under load; a
    // silent one waits out the program's own wait.
    if (typed == QLatin1String("127.0.0.5"))
        dialog.setPingWaitForTest(kAnswerWaitMs);
    dialog.setDeviceInfo(settings, kMac, info);
    setOctets(dialog.addressEditor(), typed);
    dialog.show();
    responder.clearRequests();
    dialog.okButton()->click();
    if (!toast.isEmpty()) {
        QCOMPARE(toastTexts(&dialog), QStringList{toast});
        QVERIFY(!m_frame->overlayShown);
        QVERIFY(broadcastMarker(responder));
        QVERIFY(payloads(responder, 0x10).isEmpty());
        return;
    }
    QVERIFY(toastTexts(&dialog).isEmpty());
    QCOMPARE(m_frame->overlayText, textOf("#IDS_NetworkSetting"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), kAnswerWaitMs);
    QVERIFY(toastTexts(&dialog).isEmpty());
    QVERIFY(payloads(responder, 0x10).first().contains("Device IP Address=" + typed.toUtf8() + ";"));
}

void TestDeviceListDialogs::networkDhcpOnSendsCallerAddresses()
{
    ZD_REQUIRE_TEST_NETWORK();
    SimDiscoveryResponder responder;
    ZDDeviceInfoMap info;
    QVERIFY(startDevices(responder, &info));
    ZDDeviceInfoMap settings = networkSettings(info);
    settings.insert(QStringLiteral("Ip Address"), QStringLiteral("198.51.100.2")); // local: would be refused
    ChangeNetworkSettingDlg dialog;
    dialog.setDeviceInfo(settings, kMac, info);
    dialog.show();
    QTest::mouseClick(dialog.dhcpToggle(), Qt::LeftButton);
    QVERIFY(dialog.dhcpToggle()->isChecked());
    setOctets(dialog.maskEditor(), QStringLiteral("255..0.0")); // not looked at with DHCP on
    responder.clearRequests();
    dialog.okButton()->click();
    QVERIFY(toastTexts(&dialog).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), kAnswerWaitMs);
    const QByteArray sent = payloads(responder, 0x10).value(0);
    QVERIFY2(sent.startsWith("Serial Number=" + kSerial.toUtf8() + ";MAC Address=" + kMac.toUtf8()
                             + ";Device Use DHCP=1;Device IP Address=198.51.100.2;Device SubNetmask="
                             + info.value(QStringLiteral("SubNetmask")).toUtf8() + ";Device Gateway Address="
                             + info.value(QStringLiteral("Gateway Address")).toUtf8() + ";Answer Port="),
             sent.constData());
    QCOMPARE(dialog.settings().value(QStringLiteral("Use DHCP")), QStringLiteral("1"));
}

void TestDeviceListDialogs::networkBroadcastAnswers_data()
{
    answerRows();
}

void TestDeviceListDialogs::networkBroadcastAnswers()
{
    ZD_REQUIRE_TEST_NETWORK();
    SimDiscoveryResponder responder;
    ZDDeviceInfoMap info;
    QVERIFY(startDevices(responder, &info));
    applyAnswerMode(responder);
    ChangeNetworkSettingDlg dialog;
    dialog.setReplyTimeoutForTest(replyWaitMs());
    dialog.setDeviceInfo(networkSettings(info), kMac, info);
    setOctets(dialog.maskEditor(), QStringLiteral("255.255.0.0")); // address kept: no ping
    dialog.show();
    dialog.okButton()->click();
    QCOMPARE(m_frame->overlayText, textOf("#IDS_NetworkSetting"));
    QVERIFY(!dialog.okButton()->isEnabled());
    QVERIFY(!dialog.dhcpToggle()->isEnabled());
    QVERIFY(!dialog.addressEditor()->isEnabled());
    checkWaitEnd(&dialog, {dialog.okButton(), dialog.dhcpToggle(), dialog.addressEditor(), dialog.maskEditor(),
                           dialog.gatewayEditor()});
}

void TestDeviceListDialogs::networkNewAddressInNextSearch()
{
    ZD_REQUIRE_TEST_NETWORK();
    SimDiscoveryResponder responder;
    ZDDeviceInfoMap info;
    QVERIFY(startDevices(responder, &info));
    ChangeNetworkSettingDlg dialog;
    dialog.setDeviceInfo(networkSettings(info), kMac, info);
    dialog.addressEditor()->setText(QStringLiteral("198.18.7.7")); // changed, silent: pinged, free
    dialog.show();
    dialog.okButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), kAnswerWaitMs);
    QCOMPARE(discover(kMac).value(QStringLiteral("Ip Address")), QStringLiteral("198.18.7.7"));
}

void TestDeviceListDialogs::networkRequestNotSent()
{
    // A caller's value the request cannot carry (kept as given with DHCP on): the kit sends
    // nothing, and the dialog says so and stays usable.
    ChangeNetworkSettingDlg dialog;
    ZDDeviceInfoMap settings{{QStringLiteral("Serial Number"), kSerial},
                             {QStringLiteral("MAC Address"), kMac},
                             {QStringLiteral("Ip Address"), QStringLiteral("198.18.0.1")},
                             {QStringLiteral("SubNetmask"), QStringLiteral("255.255.255.0")},
                             {QStringLiteral("Gateway Address"), QStringLiteral("198.18.0.254;x=1")},
                             {QStringLiteral("Use DHCP"), QStringLiteral("1")}};
    dialog.setDeviceInfo(settings, kMac, {});
    dialog.show();
    dialog.okButton()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(toastTexts(&dialog), QStringList{textOf("#IDS_SetNetworkFail_Tips")});
    QVERIFY(!m_frame->overlayShown);
    QVERIFY(dialog.okButton()->isEnabled());

    // A USB or serial device needs the device model's temporary connection: reported as failed.
    closeToasts(&dialog);
    settings.insert(QStringLiteral("usb"), QStringLiteral("1"));
    dialog.setDeviceInfo(settings, QStringLiteral("USB-1"), {});
    dialog.okButton()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(m_frame->overlayText, textOf("#IDS_SetNetworkFail_Tips"));
}

QTEST_MAIN(TestDeviceListDialogs)
#include "tst_devicelist_dialogs.moc"
