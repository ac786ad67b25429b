// The network settings dialog's direct path (a device on USB or a serial port, a settings map
// holding "usb"): the command it sends over a temporary connection and how it reads the reply.
// The device is the simulated scanner over loopback TCP, entered into the kit's registry as a
// discovery reply would, and the simulated scanner on a pseudo-terminal linked as COM<n> in the
// test's COM folder, found by the kit's serial scan as the device list finds it.

#include "ChangeNetworkSettingDlg.h"
#include "DeviceListTestEnv.h"
#include "LoopbackInfo.h"
#include "SimDeviceThread.h"
#include "SimFrames.h"
#include "SimPtyDevice.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/ToggleButton.h"

#include <QSignalSpy>
#include <QtTest>

using namespace devicelisttest;

namespace {

const QString kId = QStringLiteral("SIMUSB0001");
const QString kComId = QStringLiteral("SIMCOM0001:COM12");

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
    void directChangeOverASerialPort_data();
    void directChangeOverASerialPort();

private:
    std::unique_ptr<InstalledMainFrame> m_main;
    FakeMainFrame *m_frame = nullptr;
    std::unique_ptr<zdsim::SimDeviceThread> m_sim;
    std::unique_ptr<zdsim::SimPtyDevice> m_pty;
    ZDDeviceInfoMap m_comInfo;   // what the serial scan reported for kComId
};

void TestDeviceListNetDirect::initTestCase()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    QVERIFY(zdtest::usePrivatePortFolders());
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
    ZDDeviceKit::Instance()->disconnectFromDeviceEx(kComId);
    m_pty.reset();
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

void TestDeviceListNetDirect::directChangeOverASerialPort_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("nakCode");
    QTest::addColumn<bool>("openInTheProgram");   // the main page's own connection is up meanwhile
    QTest::addColumn<bool>("accepted");
    QTest::newRow("DHCP off, acknowledged") << false << QString() << false << true;
    QTest::newRow("DHCP on, acknowledged") << true << QString() << false << true;
    QTest::newRow("gateway NAKed") << false << QStringLiteral("NETGIP") << false << false;
    // The program's connection holds the port: the dialog's own open cannot take it, and the
    // command goes over the device's connection in the kit.
    QTest::newRow("while the device is open in the program") << false << QString() << true << true;
}

void TestDeviceListNetDirect::directChangeOverASerialPort()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    QFETCH(bool, dhcp);
    QFETCH(QString, nakCode);
    QFETCH(bool, openInTheProgram);
    QFETCH(bool, accepted);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    if (!m_pty) {
        // One scanner behind COM12, found once by the kit's serial scan; its network values come
        // back as the NET entries the main page builds the settings map from.
        m_pty = std::make_unique<zdsim::SimPtyDevice>(QString::fromLocal8Bit(qgetenv("ZD_COM_DIR")), 12);
        QVERIFY(m_pty->start());
        m_pty->setLine(115200, false);
        const QString folder = ZDConfig::instance()->barcodeSettingPath();
        bool loaded = false;
        m_pty->changeModel([&](zdsim::SimDeviceModel &model) {
            loaded = model.loadTable(folder + QStringLiteral("/offline/ZDS-H100.xml"),
                                     folder + QStringLiteral("/offLineCfg.xml"));
            model.identity.serialNumber = "SIMCOM0001";
            model.identity.hasNetwork = true;
            model.identity.netDen = "0";
            model.identity.netLpa = "192.168.1.100";
            model.identity.netSmk = "255.255.255.0";
            model.identity.netGip = "192.168.1.1";
        });
        QVERIFY(loaded);
        QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
        QSignalSpy ended(kit, &ZDDeviceKit::serialPortDeviceEnumEnd);
        QVERIFY(kit->startDeviceScan(ScanType_SerialUsb, 0));
        QVERIFY(ended.wait(60000));
        for (const QList<QVariant> &args : qAsConst(updated))
            if (args.at(0).toString() == kComId)
                m_comInfo = args.at(1).value<ZDDeviceInfoMap>();
        QCOMPARE(m_comInfo.value(QStringLiteral("Device Type")), QStringLiteral("SerialPort Device"));
        QCOMPARE(m_comInfo.value(QStringLiteral("NETLPA")), QStringLiteral("192.168.1.100"));
    }
    m_pty->changeModel([&](zdsim::SimDeviceModel &model) {
        model.nakCodes = nakCode.isEmpty() ? QStringList() : QStringList{nakCode};
        for (const char *code : {"NETDEN", "NETLPA", "NETSMK", "NETGIP"})
            model.settings[QLatin1String(code)].current.clear();
    });
    QVERIFY(!m_comInfo.contains(QStringLiteral("Ip Address")));

    // The main page's own connection, as when the user opened the dialog on the selected device.
    std::unique_ptr<ZDDeviceConnector> mainConnection;
    if (openInTheProgram) {
        mainConnection = std::make_unique<ZDDeviceConnector>();
        mainConnection->setDeviceInfo(kComId, m_comInfo);
        QVERIFY(mainConnection->connectDevice(true));
    }

    // What the main page builds for a device without an address: the NET values and "usb".
    const ZDDeviceInfoMap settings{{QStringLiteral("Ip Address"), m_comInfo.value(QStringLiteral("NETLPA"))},
                                   {QStringLiteral("SubNetmask"), m_comInfo.value(QStringLiteral("NETSMK"))},
                                   {QStringLiteral("Gateway Address"), m_comInfo.value(QStringLiteral("NETGIP"))},
                                   {QStringLiteral("Use DHCP"), m_comInfo.value(QStringLiteral("NETDEN"))},
                                   {QStringLiteral("usb"), QStringLiteral("1")}};
    ChangeNetworkSettingDlg dialog;
    dialog.setDeviceInfo(settings, kComId, m_comInfo);
    dialog.show();
    if (dhcp) {
        dialog.dhcpToggle()->setChecked(true);
    } else {
        dialog.maskEditor()->setText(QStringLiteral("255.255.0.0"));
        dialog.gatewayEditor()->setText(QStringLiteral("192.168.1.254"));
    }
    m_pty->clearReceived();
    dialog.okButton()->click();

    const QByteArray payload = dhcp ? QByteArray("@NETDEN1")
                                    : QByteArray("@NETDEN0,LPA192.168.1.100,SMK255.255.0.0,GIP192.168.1.254");
    QVERIFY(m_pty->received().contains(payload));
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(m_frame->overlayShown, !accepted);
    if (!accepted)
        QCOMPARE(m_frame->overlayText, translateText(QStringLiteral("#IDS_SetNetworkFail_Tips")));
    QMap<QString, QByteArray> stored;
    m_pty->changeModel([&](zdsim::SimDeviceModel &model) {
        for (const char *code : {"NETDEN", "NETSMK", "NETGIP"})
            stored.insert(QLatin1String(code), model.settings.value(QLatin1String(code)).current);
    });
    if (accepted)
        QCOMPARE(stored.value(QStringLiteral("NETDEN")), dhcp ? QByteArray("1") : QByteArray("0"));
    if (accepted && !dhcp) {
        QCOMPARE(stored.value(QStringLiteral("NETSMK")), QByteArray("255.255.0.0"));
        QCOMPARE(stored.value(QStringLiteral("NETGIP")), QByteArray("192.168.1.254"));
    }

    // The kit keeps one connection per device: the dialog's disconnect ends the program's too
    // (the main page refreshes its list after an accepted change). The port is free at once and
    // opens again.
    QVERIFY(!kit->isConnected(kComId));
    ZDDeviceConnector again;
    again.setDeviceInfo(kComId, m_comInfo);
    QVERIFY(again.connectDevice(true));
    QByteArray value;
    QCOMPARE(again.sendCmd(Protocol_7E01, QStringLiteral("QRYPSN"), value, QByteArray(), nullptr, 3000), DataResult_ACK);
    QVERIFY(value.contains("SIMCOM0001"));
    again.disconnectDeviceEx();
}

QTEST_MAIN(TestDeviceListNetDirect)
#include "tst_devicelist_netdirect.moc"
