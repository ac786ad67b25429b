// The network settings dialog's direct path (a device on USB or a serial port, a settings map
// holding "usb"): the command it sends over a temporary connection and how it reads the reply.
// Until the port library serves USB and serial ports here, the device is the simulated scanner
// over loopback TCP, entered into the kit's registry as a discovery reply would.

#include "ChangeNetworkSettingDlg.h"
#include "DeviceListTestEnv.h"
#include "LoopbackInfo.h"
#include "SimDeviceThread.h"
#include "SimFrames.h"
#include "WidgetTestEnv.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "widgets/ToggleButton.h"

#include <QtTest>

using namespace devicelisttest;

namespace {

const QString kId = QStringLiteral("SIMUSB0001");

_tagDataStreamSubTag subTag(const char *name, const char *data)
{
    return {QLatin1String(name), QByteArray(data)};
}

} // namespace

class TestDeviceListNetDirect : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void acknowledgedRule_data();
    void acknowledgedRule();
    void directChange_data();
    void directChange();

private:
    std::unique_ptr<InstalledMainFrame> m_main;
    FakeMainFrame *m_frame = nullptr;
    std::unique_ptr<zdsim::SimDeviceThread> m_sim;
};

void TestDeviceListNetDirect::initTestCase()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    widgettest::initEnvironment();
    m_main = std::make_unique<InstalledMainFrame>();
    m_frame = &m_main->frame;
}

void TestDeviceListNetDirect::init()
{
    m_frame->reset();
    m_sim = std::make_unique<zdsim::SimDeviceThread>();
    QVERIFY(m_sim->start());
    const QString folder = ZDConfig::instance()->barcodeSettingPath();
    QVERIFY(m_sim->device()->loadTable(folder + QStringLiteral("/offline/ZDS-H100.xml"),
                                       folder + QStringLiteral("/offLineCfg.xml")));
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    QVERIFY(priv);
    QVERIFY(QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection, Q_ARG(QString, kId),
                                      Q_ARG(ZDDeviceInfoMap, zdtest::loopbackInfo(m_sim->port(), -1, kId))));
}

void TestDeviceListNetDirect::cleanup()
{
    m_sim.reset();
}

void TestDeviceListNetDirect::cleanupTestCase()
{
    m_frame = nullptr;
    m_main.reset();
}

void TestDeviceListNetDirect::acknowledgedRule_data()
{
    QTest::addColumn<DataStreamTagList>("tags");
    QTest::addColumn<bool>("acknowledged");
    const auto net = [](QList<_tagDataStreamSubTag> subs) { return qMakePair(QStringLiteral("NET"), subs); };
    QTest::newRow("no reply tags (did not parse)") << DataStreamTagList() << false;
    QTest::newRow("a tag without sub-tags") << DataStreamTagList{net({})} << false;
    QTest::newRow("one acknowledged") << DataStreamTagList{net({subTag("DEN", "1\x06")})} << true;
    QTest::newRow("all acknowledged")
        << DataStreamTagList{net({subTag("DEN", "0\x06"), subTag("LPA", "10.0.0.2\x06")}),
                             qMakePair(QStringLiteral("GLB"), QList<_tagDataStreamSubTag>{subTag("BEP", "1\x06")})}
        << true;
    QTest::newRow("one NAK among ACKs")
        << DataStreamTagList{net({subTag("DEN", "0\x06"), subTag("LPA", "10.0.0.2\x15"), subTag("SMK", "x\x06")})}
        << false;
    QTest::newRow("ENQ (unknown code)") << DataStreamTagList{net({subTag("XYZ", "\x05")})} << false;
}

void TestDeviceListNetDirect::acknowledgedRule()
{
    QFETCH(DataStreamTagList, tags);
    QFETCH(bool, acknowledged);
    QCOMPARE(ChangeNetworkSettingDlg::directCommandAcknowledged(tags), acknowledged);
}

void TestDeviceListNetDirect::directChange_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("nakCode");
    QTest::addColumn<QByteArray>("cannedReply");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    const QByteArray off = "@NETDEN0,LPA192.168.1.100,SMK255.255.0.0,GIP192.168.1.254";
    QTest::newRow("DHCP on, acknowledged") << true << QString() << QByteArray() << QByteArray("@NETDEN1") << true;
    QTest::newRow("DHCP off, acknowledged") << false << QString() << QByteArray() << off << true;
    QTest::newRow("address NAKed") << false << QStringLiteral("NETLPA") << QByteArray() << off << false;
    // The kit takes this reply (it names the command) but it does not parse: no sub-tag is
    // acknowledged, so nothing confirms the change.
    QTest::newRow("reply does not parse")
        << false << QString() << zdsim::SimFrames::reply7E01("!NETDEN0\x06") << off << false;
    QTest::newRow("sub-tag without status")
        << false << QString() << zdsim::SimFrames::reply7E01("@NETDEN") << off << false;
}

void TestDeviceListNetDirect::directChange()
{
    QFETCH(bool, dhcp);
    QFETCH(QString, nakCode);
    QFETCH(QByteArray, cannedReply);
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    zdsim::SimulatedDevice *device = m_sim->device();
    if (!nakCode.isEmpty())
        device->setNakCodes({nakCode});
    if (!cannedReply.isEmpty())
        device->setCannedReply(payload, cannedReply);

    // What the caller builds for a device without an address: the NET values and "usb".
    const ZDDeviceInfoMap settings{{QStringLiteral("Ip Address"), QStringLiteral("192.168.1.100")},
                                   {QStringLiteral("SubNetmask"), QStringLiteral("255.255.255.0")},
                                   {QStringLiteral("Gateway Address"), QStringLiteral("192.168.1.1")},
                                   {QStringLiteral("Use DHCP"), QStringLiteral("0")},
                                   {QStringLiteral("usb"), QStringLiteral("1")}};
    ChangeNetworkSettingDlg dialog;
    dialog.setDeviceInfo(settings, kId, zdtest::loopbackInfo(m_sim->port(), -1, kId));
    dialog.show();
    if (dhcp) {
        dialog.dhcpToggle()->setChecked(true);
    } else {
        // The address stays, so nothing is pinged.
        dialog.maskEditor()->setText(QStringLiteral("255.255.0.0"));
        dialog.gatewayEditor()->setText(QStringLiteral("192.168.1.254"));
    }
    device->clearReceivedFrames();
    dialog.okButton()->click();

    QList<QByteArray> sent;
    for (const zdsim::CommandFrame &frame : device->receivedFrames()) {
        QCOMPARE(frame.kind, 1);
        sent << frame.payload;
    }
    QVERIFY(sent.contains(payload));
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(m_frame->overlayShown, !accepted);
    if (!accepted)
        QCOMPARE(m_frame->overlayText, translateText(QStringLiteral("#IDS_SetNetworkFail_Tips")));
    if (accepted && !dhcp) {
        QCOMPARE(device->settingValue(QStringLiteral("NETDEN")), QByteArray("0"));
        QCOMPARE(device->settingValue(QStringLiteral("NETSMK")), QByteArray("255.255.0.0"));
        QCOMPARE(device->settingValue(QStringLiteral("NETGIP")), QByteArray("192.168.1.254"));
    }
    if (accepted && dhcp)
        QCOMPARE(device->settingValue(QStringLiteral("NETDEN")), QByteArray("1"));
}

QTEST_MAIN(TestDeviceListNetDirect)
#include "tst_devicelist_netdirect.moc"
