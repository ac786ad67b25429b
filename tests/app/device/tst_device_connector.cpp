// The connection object against the simulated scanner on loopback: connection reports, login and
// logout of scanners and cameras, the send functions, the information text, the routing of the
// device's output and the teardown of a connection whose threads still run; and the blocking
// wait on a temporary thread.

#include "DeviceTestFixture.h"
#include "SimFrames.h"

#include "base/ZDSettings.h"
#include "device/WaitWorker.h"
#include "device/ZDBarcodeConsumerThread.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"
#include "device/ZDDeviceConfigs.h"

#include "ZDDataStreamCodec.h"
#include "ZDZip.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

using devtest::SimScanner;
using zdsim::SimFrames::reply7E01;

namespace {

// Drives ZDDeviceConnector against the simulated scanner from the test fixture, which records the
// frames and payloads it receives, so each test can check both the connector's signals and what
// reached the device. Frames are built by hand: brandFrame puts a fixed six-byte tag, the bytes 0
// and 1, and a big-endian 32-bit payload length before the payload, giving a 12-byte header.
// stxFrame builds the frames for the offline test. initTestCase prepares the settings, the device
// tables and the kit used by every later test. The last two tests cover waitWithWorker, whose show
// and close indication calls IndicationProbe records.
QByteArray brandFrame(const QByteArray &payload)
{
    QByteArray f("QOMRAX");
    f.append(char(0)).append(char(1));
    const quint32 n = quint32(payload.size());
    f.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return f + payload;
}

QByteArray stxFrame(const QByteArray &body)
{
    // The length counts the ten header bytes and is written as eight uppercase hex digits. Worked
    // example: "CUT-ME" has 6 bytes, so the length is 16, written 00000010, and the whole frame is
    // 16 bytes long.
    return QByteArray("\x02\x02", 2) + QByteArray::number(body.size() + 10, 16).rightJustified(8, '0').toUpper()
        + body;
}

// Counts the waiting indication's show and close calls.
struct IndicationProbe
{
    QStringList events;
    IndicationProbe()
    {
        // The callbacks capture this, so the destructor must clear them before the probe goes
        // away.
        setWaitIndication([this](const QString &) { events << "show"; }, [this] { events << "close"; });
    }
    ~IndicationProbe() { setWaitIndication(nullptr, nullptr); }
};

// 0 means not run, 1 means ran on the main thread, 2 means ran on another thread. It is atomic
// because a worker thread writes it while the test thread reads it.
std::atomic<int> g_ranOn{0};
void recordThread(QPointer<ZDDeviceCommand>, QVariant *data)
{
    // The sleep makes the function outlast any early return, so a caller that did not wait would
    // still see 0.
    QThread::msleep(150);
    g_ranOn.store(QThread::currentThread() == qApp->thread() ? 1 : 2);
    *data = 42;
}

} // namespace

// QtTest runs these slots in the order they are declared.
class TestDeviceConnector : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connectReportsOnceAndFiltersOtherIds();
    void scannerLogin();
    void loginWithoutConnection();
    void loginFailsWhenDefaultsParseToNothing();
    void cameraLogin_data();
    void cameraLogin();
    void logoutCodes();
    void sends();
    void simulatedDeviceAnswers_data();
    void simulatedDeviceAnswers();
    void simulatedDeviceRestart();
    void infoText_data();
    void infoText();
    void rawStreamFramesReachListenersWhole();
    void burstLargerThanRingKept();
    void offlineConnectionRoutesByFrameMode();
    void teardownWithRunningThreads();
    void waitWithWorkerRefusals();
    void waitWithWorkerRunsFunctionFirst();
};

void TestDeviceConnector::initTestCase()
{
    // Registered by name so that ZDDeviceInfoMap can travel in queued signals and serve as a
    // column in infoText_data.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    // Order: program settings first, then the device tables, then the kit instance that every
    // connector talks to.
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDDeviceKit::Instance());
}

void TestDeviceConnector::connectReportsOnceAndFiltersOtherIds()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("CONN1")));
    ZDDeviceConnector c;
    // The id and info must be set before connecting; the kit's reports are filtered by this id.
    c.setDeviceInfo(scanner.id, scanner.info);
    QSignalSpy connected(&c, &ZDDeviceConnector::deviceConnectChanged);
    QSignalSpy messages(&c, &ZDDeviceConnector::messageReceived);
    QSignalSpy barcodes(&c, &ZDDeviceConnector::barcodeReceived);
    QVERIFY(c.connectDevice(false));
    QTRY_COMPARE(connected.size(), 1);
    QCOMPARE(connected.at(0).at(0).toBool(), true);
    // A scanner connected this way delivers its output as a raw stream.
    QVERIFY(c.isRawStream());

    // A repeated report of the same state, and reports for other devices, reach nobody.
    emit ZDDeviceKit::Instance()->deviceConnectChanged(scanner.id, true);
    emit ZDDeviceKit::Instance()->deviceConnectChanged(QStringLiteral("OTHER"), false);
    emit ZDDeviceKit::Instance()->messageReceived(QStringLiteral("OTHER"), "frame");
    emit ZDDeviceKit::Instance()->barcodeReceived(QStringLiteral("OTHER"), brandFrame("OTHER-CODE"));

    // The kit's pushes for this device are passed on, behind anything the reports above set off:
    // a message comes through the event queue, a barcode through the same stream ring.
    QTRY_COMPARE(scanner.device()->connectionCount(), 1); // pushes go to the connections it has taken
    scanner.device()->pushRunData("CODE-1");
    emit ZDDeviceKit::Instance()->barcodeReceived(scanner.id, brandFrame("OWN-CODE"));
    // Both signals are awaited before any counting, so the exact counts below also show that
    // nothing for OTHER got through.
    QTRY_VERIFY(!messages.isEmpty() && !barcodes.isEmpty());
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.at(0).at(0).toByteArray().contains("CODE-1"));
    QCOMPARE(barcodes.size(), 1);
    QCOMPARE(barcodes.at(0).at(0).toByteArray(), brandFrame("OWN-CODE"));
    // The repeated true report did not add a second connect signal.
    QCOMPARE(connected.size(), 1);
    c.disconnectDevice();
    // Disconnecting produces the second report.
    QTRY_COMPARE(connected.size(), 2);
}

void TestDeviceConnector::scannerLogin()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("LOGIN1")));
    auto c = scanner.connect();
    QVERIFY(c);
    QSignalSpy state(c.get(), &ZDDeviceConnector::deviceStateChanged);
    QCOMPARE(c->state(), DeviceState_LoggedOut);
    // 0 means success here, and it comes with exactly one state change.
    QCOMPARE(c->login(QStringLiteral("user"), QStringLiteral("pw"), false), 0);
    QCOMPARE(c->state(), DeviceState_LoggedIn);
    QCOMPARE(state.size(), 1);
    QCOMPARE(state.at(0).at(0).value<DeviceState>(), DeviceState_LoggedIn);
    const QPointer<ZDDeviceCommand> model = c->deviceCommand();
    QVERIFY(!model->currentTags().isEmpty());
    QVERIFY(!model->rangeTags().isEmpty());
    QVERIFY(!model->defaultTags().isEmpty());
    // Login also starts the model's worker thread.
    QVERIFY(model->workerThread() && model->workerThread()->isRunning());
    // A scanner's login writes nothing to the settings store.
    QVERIFY(!ZDSettings::instance()->value(QStringLiteral("account"), scanner.id).isValid());
}

void TestDeviceConnector::loginWithoutConnection()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("LOGIN2")));
    auto up = scanner.connect();
    QVERIFY(up);
    QSignalSpy down(up.get(), &ZDDeviceConnector::deviceConnectChanged);
    // A second object for the same device that never saw the link come up.
    ZDDeviceConnector late;
    late.setDeviceInfo(scanner.id, scanner.info);
    // This object fails login with -1.
    QCOMPARE(late.login(QString(), QString(), false), -1);
    // ... and the device's kit connection is closed.
    QTRY_COMPARE(down.size(), 1);
    QCOMPARE(down.at(0).at(0).toBool(), false);
    // Nothing reached the device before the object gave up.
    QVERIFY(scanner.payloads().isEmpty());
}

void TestDeviceConnector::loginFailsWhenDefaultsParseToNothing()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("LOGIN3")));
    // reply7E01 builds the device's reply for "@&"; the payload given here is the one that parses
    // to nothing.
    scanner.device()->setCannedReply("@&", reply7E01("@;"));
    auto c = scanner.connect();
    QVERIFY(c);
    QSignalSpy connected(c.get(), &ZDDeviceConnector::deviceConnectChanged);
    QCOMPARE(c->login(QString(), QString(), false), -2);
    // Login asks "@^" and then "@&", and stops after the failed parse.
    QCOMPARE(scanner.payloads(), (QList<QByteArray>{"@^", "@&"})); // "@*" is not asked
    QTRY_COMPARE(connected.size(), 1);
    // A failed login closes the connection and leaves the state logged out.
    QCOMPARE(c->state(), DeviceState_LoggedOut);
}

void TestDeviceConnector::cameraLogin_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("package");
    QTest::addColumn<int>("expected");
    QTest::newRow("account accepted, package sent") << "804791" << false << true << 0;
    QTest::newRow("account accepted, package refused") << "804791" << false << false << -4;
    QTest::newRow("remember asked: still no password stored") << "804791" << true << false << -4;
    QTest::newRow("account refused") << "wrong" << false << true << -2;
}

void TestDeviceConnector::cameraLogin()
{
    QFETCH(QString, password);
    QFETCH(bool, remember);
    QFETCH(bool, package);
    QFETCH(int, expected);
    SimScanner camera;
    // The info carries "VXI SUPPORT", and isVisionDevice is expected to hold for it below.
    QVERIFY(camera.start(QStringLiteral("CAM1"), {{QStringLiteral("VXI SUPPORT"), QStringLiteral("1")}}));
    QByteArray zip;
    // The resource package is a zip holding a single language file.
    QVERIFY(ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray("<language/>")}}, zip));
    // answersResource decides whether the device sends the package when asked; it drives the
    // package column.
    camera.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        m.answersResource = package;
        m.resourcePackage = zip;
    });
    // The resource folder is removed so no earlier row's unpacked files remain.
    QDir(ZDConfig::instance()->dataPath(QStringLiteral("models")) + QStringLiteral("/SIMRES01")).removeRecursively();
    // A stored password is seeded and the account removed, so the checks below show exactly what
    // login wrote.
    ZDSettings::instance()->setValue(QStringLiteral("password"), QStringLiteral("old"), camera.id);
    ZDSettings::instance()->remove(camera.id, QStringLiteral("account"));
    auto c = camera.connect();
    QVERIFY(c && c->isVisionDevice());
    QSignalSpy connected(c.get(), &ZDDeviceConnector::deviceConnectChanged);

    QCOMPARE(c->login(QStringLiteral("admin"), password, remember), expected);
    if (expected != 0)
        QTRY_COMPARE(connected.size(), 1); // every failure closes the connection

    const QList<zdsim::CommandFrame> frames = camera.device()->receivedFrames();
    // The login frame is looked up by its payload prefix among all frames the device received.
    const auto login = std::find_if(frames.cbegin(), frames.cend(),
                                    [](const zdsim::CommandFrame &f) { return f.payload.startsWith("#USRLGI"); });
    QVERIFY(login != frames.cend());
    QCOMPARE(login->kind, 7);
    // The user name and password travel unescaped inside a JSON object after the "#USRLGI" code.
    QCOMPARE(login->payload, "#USRLGI{\"usrName\":\"admin\",\"usrPwd\":\"" + password.toUtf8() + "\"}");
    ZDSettings *settings = ZDSettings::instance();
    // A refused account stores nothing: the login info stays empty and the seeded password is
    // untouched.
    if (expected == -2) {
        QVERIFY(c->loginInfo().isEmpty());
        QCOMPARE(settings->value(QStringLiteral("password"), camera.id).toString(), QStringLiteral("old"));
        return;
    }
    QCOMPARE(c->loginInfo().value(QStringLiteral("resId")).toString(), QStringLiteral("SIMRES01"));
    QCOMPARE(c->loginInfo().value(QStringLiteral("level")).toInt(), 1);
    QCOMPARE(settings->value(QStringLiteral("account"), camera.id).toString(), QStringLiteral("admin"));
    // After an accepted account, the seeded password is gone from the store whatever remember was,
    // and only the account name is written.
    QVERIFY(!settings->value(QStringLiteral("password"), camera.id).isValid());
    QCOMPARE(c->state(), expected == 0 ? DeviceState_LoggedIn : DeviceState_LoggedOut);
}

void TestDeviceConnector::logoutCodes()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("LOGOUT1")));
    ZDDeviceConnector fresh; // state 2, not connected
    QSignalSpy freshState(&fresh, &ZDDeviceConnector::deviceStateChanged);
    // Logout on a connector that never connected fails and emits no state change.
    QVERIFY(!fresh.logout());
    QCOMPARE(freshState.size(), 0);

    auto c = scanner.connect();
    QVERIFY(c);
    QSignalSpy state(c.get(), &ZDDeviceConnector::deviceStateChanged);
    QVERIFY(!c->logout()); // state 0: not logged in
    QCOMPARE(c->login(QString(), QString(), false), 0);
    QVERIFY(c->logout());
    QCOMPARE(c->state(), DeviceState_LoggedOut);
    // Two changes: one for login and one for logout.
    QCOMPARE(state.size(), 2);
    QCOMPARE(state.at(1).at(0).value<DeviceState>(), DeviceState_LoggedOut);
    // A second logout fails once the state is logged out.
    QVERIFY(!c->logout());
}

void TestDeviceConnector::sends()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("SEND1")));
    // Seeds the simulated EXPTIM value so the reads below have a known answer.
    scanner.set(QStringLiteral("EXPTIM"), "400");
    auto c = scanner.connect();
    QVERIFY(c);

    // sendCmd: the code alone, the value extracted, the kit's code written.
    QByteArray value;
    int error = 99;
    // Without "@" the payload is the code alone, "#EXPTIM". The reply's value is extracted as 400,
    // and error is overwritten from 99 to 0.
    QCOMPARE(c->sendCmd(Protocol_7E01, QStringLiteral("EXPTIM"), value, QByteArray(), &error, 60000), DataResult_ACK);
    QCOMPARE(error, 0);
    QCOMPARE(value, QByteArray("400"));
    QCOMPARE(scanner.payloads().last(), QByteArray("#EXPTIM"));
    // A value is appended to the code, and this sets the simulated value read back below.
    QCOMPARE(c->sendCmd(Protocol_7E01, QStringLiteral("EXPTIM"), value, "500", &error, 60000), DataResult_ACK);
    QCOMPARE(scanner.payloads().last(), QByteArray("#EXPTIM500"));

    // sendCmdTagMap: acknowledged commands only; false when none is.
    QMap<QString, QByteArray> map;
    QVERIFY(c->sendCmdTagMap(Protocol_7E01, QStringLiteral("@EXPTIM*"), map, &error, 60000));
    QCOMPARE(map.value(QStringLiteral("EXPTIM")), QByteArray("500"));
    // From here the device refuses EXPTIM.
    scanner.device()->setNakCodes({QStringLiteral("EXPTIM")});
    QVERIFY(!c->sendCmdTagMap(Protocol_7E01, QStringLiteral("@EXPTIM*"), map, &error, 60000));
    // With the only command refused, the map is cleared. An error of 0 shows the refusal was not a
    // transport failure.
    QVERIFY(map.isEmpty());
    QCOMPARE(error, 0);

    // sendCmdTags: a reply that does not parse still counts, and the list keeps its content.
    DataStreamTagList tags;
    QVERIFY(c->sendCmdTags(Protocol_7E01, QStringLiteral("@*"), tags, &error, 60000));
    QVERIFY(!tags.isEmpty());
    const DataStreamTagList before = tags;
    scanner.device()->setCannedReply("@*", reply7E01("@;"));
    // The unparsable canned reply still counts as success, and the list keeps its earlier entries.
    QVERIFY(c->sendCmdTags(Protocol_7E01, QStringLiteral("@*"), tags, &error, 60000));
    QCOMPARE(tags.size(), before.size());

    // A transport failure: 21 and the kit's code, no reply evaluated.
    c->disconnectDevice();
    QTRY_VERIFY(!c->isConnected());
    // The marker shows the value is left alone when nothing was sent.
    value = "untouched";
    QCOMPARE(c->sendCmd(Protocol_7E01, QStringLiteral("EXPTIM"), value, QByteArray(), &error, 60000), DataResult_NAK);
    QCOMPARE(error, int(SendResult_NoConnection));
    QCOMPARE(value, QByteArray("untouched"));
    QByteArray reply;
    // sendRaw reports the same missing connection through its error code.
    QVERIFY(!c->sendRaw(ZDMakeDataStreamCmd("@*", Protocol_7E01), reply, &error, 1000));
    QCOMPARE(error, int(SendResult_NoConnection));
}

void TestDeviceConnector::simulatedDeviceAnswers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("spin box within limits") << "SPNTST" << QByteArray("50") << 6 << QByteArray("50");
    QTest::newRow("spin box beyond") << "SPNTST" << QByteArray("123") << 21 << QByteArray("123");
    QTest::newRow("combo box, listed range") << "CMBTST" << QByteArray("6") << 6 << QByteArray("6");
    QTest::newRow("combo box, unlisted") << "CMBTST" << QByteArray("4") << 21 << QByteArray("4");
    QTest::newRow("combo box, option key") << "CMBTST" << QByteArray("1") << 6 << QByteArray("1");
    // "^" asks for the accepted values and gets back the setting's range text.
    QTest::newRow("accepted values") << "CMBTST" << QByteArray("^") << 6 << QByteArray("0:Off|1:On|5-7");
    // "&" asks for the default.
    QTest::newRow("default") << "CMBTST" << QByteArray("&") << 6 << QByteArray("0");
    // DFMQFA answers with its current value whatever is sent.
    QTest::newRow("query-only echoes") << "DFMQFA" << QByteArray("xyz") << 6 << QByteArray("Data Format 0:;");
    // The unknown code's returned value is not compared.
    QTest::newRow("unknown code") << "ZZZZZZ" << QByteArray("*") << 5 << QByteArray();
}

void TestDeviceConnector::simulatedDeviceAnswers()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, payload);
    QFETCH(int, result);
    QFETCH(QByteArray, value);
    SimScanner scanner;
    // The data tag goes into the device id, so rows do not share a device.
    QVERIFY(scanner.start(QStringLiteral("SIMANS_%1").arg(QTest::currentDataTag())));
    scanner.device()->changeModel([](zdsim::SimDeviceModel &m) {
        zdsim::SimSetting spin("10", "10", "0-100");
        spin.controlType = QStringLiteral("SpinBox");
        spin.minimum = "0";
        spin.maximum = "100";
        m.settings.insert(QStringLiteral("SPNTST"), spin);
        zdsim::SimSetting combo("0", "0", "0:Off|1:On|5-7");
        combo.controlType = QStringLiteral("ComboBox");
        m.settings.insert(QStringLiteral("CMBTST"), combo);
        // Gives DFMQFA the current value that the query-only row expects back.
        m.settings[QStringLiteral("DFMQFA")].current = "Data Format 0:;";
    });
    auto c = scanner.connect();
    QVERIFY(c);
    QByteArray got;
    // The code is sent with "@" in front, and a null error pointer is passed.
    QCOMPARE(int(c->sendCmd(Protocol_7E01, QLatin1Char('@') + code, got, payload, nullptr, 60000)), result);
    if (result != 5)
        QCOMPARE(got, value);
}

void TestDeviceConnector::simulatedDeviceRestart()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("SIMRESTART")));
    scanner.set(QStringLiteral("EXPTIM"), "400");
    scanner.set(QStringLiteral("GLBVOL"), "2");
    auto c = scanner.connect();
    QVERIFY(c);
    QByteArray value;
    // EXPTIM goes without "@" and GLBVOL with it. After the restart only the "@" change is
    // expected to survive.
    QCOMPARE(c->sendCmd(Protocol_7E01, QStringLiteral("EXPTIM"), value, "500", nullptr, 60000), DataResult_ACK);
    QCOMPARE(c->sendCmd(Protocol_7E01, QStringLiteral("@GLBVOL"), value, "3", nullptr, 60000), DataResult_ACK);
    QCOMPARE(scanner.device()->settingValue(QStringLiteral("EXPTIM")), QByteArray("500"));
    QSignalSpy connected(c.get(), &ZDDeviceConnector::deviceConnectChanged);
    scanner.device()->restart();
    QTRY_COMPARE(connected.size(), 1); // the connection drops
    QCOMPARE(scanner.device()->settingValue(QStringLiteral("EXPTIM")), QByteArray("400"));
    QCOMPARE(scanner.device()->settingValue(QStringLiteral("GLBVOL")), QByteArray("3"));
    const QList<zdsim::CommandFrame> frames = scanner.device()->receivedFrames();
    // Only the two sends were recorded, with positive timestamps that do not go backwards.
    QCOMPARE(frames.size(), 2);
    QVERIFY(frames.at(1).receivedMs >= frames.at(0).receivedMs && frames.at(0).receivedMs > 0);
}

void TestDeviceConnector::infoText_data()
{
    QTest::addColumn<ZDDeviceInfoMap>("info");
    QTest::addColumn<QString>("expected");
    // Decoder Version is empty and must produce no line. The lines come in a fixed order: product
    // name, serial, OEM serial, then IP.
    const ZDDeviceInfoMap net{{"Product Name", "X1"}, {"Serial Number", "S1"}, {"Ip Address", "10.0.0.5"},
                              {"Decoder Version", ""}, {"OEM Serial Number", "O1"}};
    const QString netText = "IDS_ProductName:X1\r\nIDS_SerialNumber:S1\r\nOEM IDS_SerialNumber:O1\r\nIP:10.0.0.5\r\n";
    QTest::newRow("network, no status") << net << netText;
    ZDDeviceInfoMap offline = net;
    // " 0" with a leading space still counts as offline and puts the status line first.
    offline.insert("Online", " 0");
    QTest::newRow("network, offline") << offline << "IDS_ProductStatus:IDS_ProductOffline\r\n" + netText;
    ZDDeviceInfoMap online = net;
    online.insert("Online", "1");
    QTest::newRow("network, online: no status line") << online << netText;
    ZDDeviceInfoMap base = net;
    // The base fields add a product name and serial pair after the network lines; the gun name
    // itself adds no line of its own.
    base.insert("Gun Product Name", "G");
    base.insert("Base Product Name", "B1");
    base.insert("Base Serial Number", "BS");
    QTest::newRow("cordless base")
        << base << netText + "IDS_ProductName:B1\r\nIDS_SerialNumber:BS\r\n";
    // For a serial device, the AllInfos keys are turned into IDS_ keys, and the COM port gets its
    // own line.
    QTest::newRow("serial device")
        << ZDDeviceInfoMap{{"Device Type", "COM Device"}, {"AllInfos", "Product Name:P\r\n"}, {"COM", "3"}}
        << "IDS_ProductName:P\r\nIDS_COMPort3\r\n";
    // A device added by address shows its AllInfos lines followed by its IP.
    QTest::newRow("added by address")
        << ZDDeviceInfoMap{{"ManuallyAddIPDevice", "1"}, {"AllInfos", "Firmware Version:2\r\n"}, {"Ip Address", "1.2.3.4"}}
        << "IDS_FirmwareVersion:2\r\nIP:1.2.3.4\r\n";
}

void TestDeviceConnector::infoText()
{
    QFETCH(ZDDeviceInfoMap, info);
    QFETCH(QString, expected);
    // The connector is never connected; infoText depends only on the info map given here.
    ZDDeviceConnector c;
    c.setDeviceInfo(QStringLiteral("INFO"), info);
    QCOMPARE(c.infoText(), expected);
}

void TestDeviceConnector::rawStreamFramesReachListenersWhole()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("RAW1")));
    auto c = scanner.connect();
    QVERIFY(c && c->isRawStream());
    QSignalSpy barcodes(c.get(), &ZDDeviceConnector::barcodeReceived);
    const QByteArray one = brandFrame("FIRST-CODE");
    // The 3000-byte payload is long enough that the chunked push below cuts it across several
    // writes.
    const QByteArray two = brandFrame(QByteArray(3000, 'x'));
    // The push is split into chunks, so frames arrive cut at arbitrary points and the listener
    // must still receive each frame whole.
    scanner.device()->setChunking(5, 700, 2);
    scanner.device()->pushRaw(one + two);
    QTRY_COMPARE(barcodes.size(), 2);
    QCOMPARE(barcodes.at(0).at(0).toByteArray(), one);
    QCOMPARE(barcodes.at(1).at(0).toByteArray(), two);
}

// A scanner sending its stored records at once reaches the connector in chunks of megabytes:
// more than the stream ring holds. Every frame must still come out, in order.
void TestDeviceConnector::burstLargerThanRingKept()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("BURST1")));
    auto c = scanner.connect();
    QVERIFY(c && c->isRawStream());
    QSignalSpy barcodes(c.get(), &ZDDeviceConnector::barcodeReceived);
    QByteArray burst;
    constexpr int kFrames = 800; // about 3.2 MB
    for (int i = 0; i < kFrames; ++i)
        burst += brandFrame(QByteArray::number(i).rightJustified(8, '0') + QByteArray(4000, 'r'));
    // The burst is over three times the ring capacity, so the ring must be emptied and refilled
    // several times.
    QVERIFY(burst.size() > 3 * int(ZDBarcodeConsumerThread::kRingCapacity));
    // Emitted straight from the kit, so the whole burst arrives as one chunk.
    emit ZDDeviceKit::Instance()->barcodeReceived(scanner.id, burst);
    QTRY_COMPARE_WITH_TIMEOUT(barcodes.size(), kFrames, 20000);
    // The first, second, middle and last frames are sampled to show that order was kept.
    for (int i : {0, 1, kFrames / 2, kFrames - 1})
        QCOMPARE(barcodes.at(i).at(0).toByteArray().mid(12, 8), QByteArray::number(i).rightJustified(8, '0'));
}

void TestDeviceConnector::offlineConnectionRoutesByFrameMode()
{
    ZDDeviceConnector c;
    // An offline info with an offline_xml path; such a connection does not deliver a raw stream.
    c.setDeviceInfo(QStringLiteral("OFF1"), {{QStringLiteral("offLine"), QStringLiteral("1")},
                                            {QStringLiteral("offLine_xml"),
                                             devtest::barcodeFolder() + QStringLiteral("/offline/ZDS-H100.xml")}});
    c.connectDevice(false);
    QVERIFY(!c.isRawStream());
    QSignalSpy barcodes(&c, &ZDDeviceConnector::barcodeReceived);
    // The slot is called directly; in the default mode the bytes pass on unchanged within the same
    // call.
    c.OnBarcodeReceived(QStringLiteral("OFF1"), "plain");
    QCOMPARE(barcodes.size(), 1); // passed on at once
    QCOMPARE(barcodes.at(0).at(0).toByteArray(), QByteArray("plain"));

    // In frame mode 1, bytes are held until a whole STX frame has arrived.
    c.setBarcodeFrameMode(1);
    const QByteArray frame = stxFrame("CUT-ME");
    // Seven bytes cut the frame inside its length field.
    c.OnBarcodeReceived(QStringLiteral("OFF1"), frame.left(7));
    c.OnBarcodeReceived(QStringLiteral("OFF1"), frame.mid(7) + "noise");
    // Only the complete frame is emitted; the trailing noise does not reach the listener.
    QTRY_COMPARE(barcodes.size(), 2);
    QCOMPARE(barcodes.at(1).at(0).toByteArray(), frame);
    c.disconnectDeviceEx();
}

void TestDeviceConnector::teardownWithRunningThreads()
{
    // Each idle wait of the stream reader and the command worker outlasts the hang bound three
    // times: only the wake of a stop ends them within it, not the next look at the stop flag.
    ZDBarcodeConsumerThread::setIdleWaitMs(3ul * zdtest::kHangBoundMs);
    ZDDeviceCommandThread::setMaxIdleWaitMs(3ll * zdtest::kHangBoundMs);
    // The guard restores the default waits even when a check fails early.
    const auto restore = qScopeGuard([] {
        ZDBarcodeConsumerThread::setIdleWaitMs(0);
        ZDDeviceCommandThread::setMaxIdleWaitMs(0);
    });
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("DOWN1")));
    auto c = scanner.connect();
    QVERIFY(c);
    // Login starts the command worker whose teardown is measured below.
    QCOMPARE(c->login(QString(), QString(), false), 0);
    QSignalSpy barcodes(c.get(), &ZDDeviceConnector::barcodeReceived);
    scanner.device()->pushRaw(brandFrame("X"));
    QTRY_COMPARE_WITH_TIMEOUT(barcodes.size(), 1, zdtest::kHangBoundMs); // the stream thread runs
    // A QPointer turns null when the thread object is deleted, which the last check relies on.
    QPointer<ZDDeviceCommandThread> worker = c->deviceCommand()->workerThread();
    QVERIFY(worker && worker->isRunning());
    c->disconnectDevice();
    QElapsedTimer timer;
    timer.start();
    // Destroying the connector must stop and delete both threads within the hang bound.
    c.reset();
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!worker);
}

void TestDeviceConnector::waitWithWorkerRefusals()
{
    IndicationProbe probe;
    ZDDeviceConnector c;
    QPointer<ZDDeviceCommand> model = c.deviceCommand();
    // A null function is refused with -1.
    QCOMPARE(waitWithWorker(QString(), nullptr, model, QVariant()), -1);
    // A null model is refused with -1 as well.
    QCOMPARE(waitWithWorker(QString(), &recordThread, QPointer<ZDDeviceCommand>(), QVariant()), -1);
    // A refused call never shows the indication.
    QVERIFY(probe.events.isEmpty());
}

void TestDeviceConnector::waitWithWorkerRunsFunctionFirst()
{
    IndicationProbe probe;
    ZDDeviceConnector c;
    g_ranOn.store(0);
    // 0 is returned only after the function has run.
    QCOMPARE(waitWithWorker(QString(), &recordThread, c.deviceCommand(), QVariant()), 0);
    QCOMPARE(g_ranOn.load(), 2); // it ran, on another thread, before the call returned
    QCOMPARE(probe.events, (QStringList{"show", "close"}));
    // The model's own stop goes the same way: its worker ends and is gone.
    QVERIFY(c.deviceCommand()->start(false, true));
    QVERIFY(c.deviceCommand()->workerThread()->isRunning());
    probe.events.clear();
    // Stopping the worker shows and closes the indication once, like waitWithWorker.
    QVERIFY(c.deviceCommand()->stopThread());
    QVERIFY(!c.deviceCommand()->workerThread());
    QCOMPARE(probe.events, (QStringList{"show", "close"}));
    // With no worker left, stopThread still succeeds and shows nothing.
    QVERIFY(c.deviceCommand()->stopThread()); // nothing left to stop
    QCOMPARE(probe.events.size(), 2);
}

QTEST_MAIN(TestDeviceConnector)
#include "tst_device_connector.moc"
