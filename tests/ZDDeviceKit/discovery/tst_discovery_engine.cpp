// The discovery engine against simulated network devices. Runs only inside the test network
// (scripts/netns-run.sh), where the broadcasts reach the two test hosts and nothing else.

#include "discovery/ZDBroadcastCommands.h"
#include "discovery/ZDBroadcastDeviceEnum.h"

#include "SimDiscoveryResponder.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <memory>
#include <vector>

using namespace zdkit;

using zdsim::SimDiscoveryResponder;

namespace {

// An engine whose clock the test sets, so alive times need no waiting.
class ManualClockEngine : public ZDBroadcastDeviceEnum
{
public:
    qint64 seconds = 1000;

protected:
    qint64 currentSeconds() const override { return seconds; }
};

// Collects the announcements of an engine, by device id.
struct Announcements
{
    explicit Announcements(ZDBroadcastDeviceEnum *engine)
    {
        QObject::connect(engine, &ZDBroadcastDeviceEnum::deviceUpdated, engine,
                         [this](const QString &id, const ZDDeviceInfoMap &info) {
                             last.insert(id, info);
                             all.append({id, info});
                         });
    }
    QMap<QString, ZDDeviceInfoMap> last;
    QList<QPair<QString, ZDDeviceInfoMap>> all;
};

QByteArray informationReply(const QString &serial, const QString &mac)
{
    return SimDiscoveryResponder::frame(
        0x31, QStringLiteral("Serial Number=%1;MAC Address=%2;Ip Address=203.0.113.11;").arg(serial, mac).toUtf8());
}

// Sends a reply to the engine straight over loopback.
void sendToEngine(const QByteArray &datagram)
{
    QUdpSocket socket;
    QCOMPARE(socket.writeDatagram(datagram, QHostAddress::LocalHost, quint16(ZDBroadcastDeviceEnum::answerPort())),
             qint64(datagram.size()));
}

} // namespace

class TestDiscoveryEngine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void findsManyDevices();
    void repliesKeptWhileOwnerBusy();
    void cordlessBaseAndGroupGate();
    void silentDeviceGoesOffline();
    void offlineAfterAliveTime();
    void pausesAndSearchPeriod();
    void answerPortFallback();
    void broadcastCommands_data();
    void broadcastCommands();

private:
    std::unique_ptr<SimDiscoveryResponder> startResponder()
    {
        auto responder = std::make_unique<SimDiscoveryResponder>();
        if (!responder->start())
            return nullptr;
        return responder;
    }
};

void TestDiscoveryEngine::init()
{
    ZD_REQUIRE_TEST_NETWORK();
}

void TestDiscoveryEngine::findsManyDevices()
{
    auto responder = startResponder();
    QVERIFY(responder);
    responder->addPlainDevices(200);

    ZDBroadcastDeviceEnum engine;
    Announcements seen(&engine);
    QVERIFY(engine.startScan(60000));
    QTRY_COMPARE_WITH_TIMEOUT(seen.last.size(), 200, zdtest::kHangBoundMs);

    // Every copy of the search names the port the engine listens on.
    QVERIFY(responder->requestCount(0x30) >= 2);
    const QByteArray expectedSearch = "Answer Port=" + QByteArray::number(ZDBroadcastDeviceEnum::answerPort()) + ';';
    for (const auto &request : responder->requests())
        QCOMPARE(request.payload, expectedSearch);

    const QString mac = SimDiscoveryResponder::macFor(7);
    QVERIFY(seen.last.contains(mac));
    const ZDDeviceInfoMap info = seen.last.value(mac);
    QCOMPARE(info.value("Serial Number"), QString("SN000007"));
    QCOMPARE(info.value("MAC Address"), mac);
    QCOMPARE(info.value("Ip Address"), QString("198.18.0.7"));
    QCOMPARE(info.value("P Alias"), QString::fromUtf8("Gerät-7"));
    QCOMPARE(engine.storedInfo(mac), info);
}

// The first replies make the owner's thread busy (the device list builds a row for each):
// the replies arriving meanwhile must wait for it, not overflow the kernel's buffer and be
// heard only at the next search.
void TestDiscoveryEngine::repliesKeptWhileOwnerBusy()
{
    constexpr int kDevices = 3000;
    QThread responderThread;
    responderThread.start();
    auto *responder = new SimDiscoveryResponder;
    responder->moveToThread(&responderThread);
    bool started = false;
    QMetaObject::invokeMethod(
        responder,
        [&] {
            started = responder->start();
            if (started) {
                responder->setReceiveBufferSize(1 << 20);
                responder->addPlainDevices(kDevices);
                responder->setReplySpreadMs(300);
            }
        },
        Qt::BlockingQueuedConnection);
    auto cleanup = qScopeGuard([&] {
        QMetaObject::invokeMethod(responder, [responder] { delete responder; }, Qt::BlockingQueuedConnection);
        responderThread.quit();
        responderThread.wait();
    });
    QVERIFY(started);

    ZDBroadcastDeviceEnum engine;
    Announcements seen(&engine);
    QVERIFY(engine.startScan(60000)); // no second search within the test
    QThread::msleep(2000);            // the owner is busy while every device answers
    QTRY_COMPARE_WITH_TIMEOUT(seen.last.size(), kDevices, zdtest::kHangBoundMs);
}

void TestDiscoveryEngine::cordlessBaseAndGroupGate()
{
    auto responder = startResponder();
    QVERIFY(responder);
    SimDiscoveryResponder::Device base;
    base.kind = SimDiscoveryResponder::Kind::CordlessBase;
    base.mac = "02:00:00:00:0B:01";
    base.serial = "BASE1";
    base.gunSerial = "GUN77";
    base.ip = "203.0.113.50";
    responder->addDevice(base);
    SimDiscoveryResponder::Device member;
    member.kind = SimDiscoveryResponder::Kind::GroupMember;
    member.mac = "02:00:00:00:0C:01";
    member.serial = "GRP1";
    member.ip = "203.0.113.60";
    member.extra = {{"Gr ID", "3"}, {"Gr Name", "Line"}};
    responder->addDevice(member);

    ZDBroadcastDeviceEnum engine;
    Announcements seen(&engine);
    QVERIFY(engine.startScan(60000));
    QTRY_COMPARE_WITH_TIMEOUT(seen.last.size(), 2, zdtest::kHangBoundMs);

    const ZDDeviceInfoMap b = seen.last.value(base.mac);
    QCOMPARE(b.value("sub_DEVICEID"), base.mac + "_GUN77");
    QCOMPARE(b.value("MAC Address"), base.mac);
    QCOMPARE(b.value("Serial Number"), QString("BASE1"));
    QCOMPARE(b.value("Product Name"), QString("SimBase 10"));   // the handheld's values stay under "Gun "
    QCOMPARE(b.value("Gun Product Name"), QString("SimGun 7"));
    QVERIFY(b.contains("Gateway Address"));

    // The member is announced only with its group state, on top of its information reply.
    for (const auto &a : seen.all) {
        if (a.first == member.mac)
            QVERIFY(a.second.contains("Gr En"));
    }
    const ZDDeviceInfoMap m = seen.last.value(member.mac);
    QCOMPARE(m.value("Product Name"), QString("SimScan 500"));
    QCOMPARE(m.value("Gr ID"), QString("3"));
    QCOMPARE(m.value("Gr Name"), QString("Line"));
    QCOMPARE(m.value("Gr En"), QString("1"));
}

void TestDiscoveryEngine::silentDeviceGoesOffline()
{
    // With a clock of our own: a device silent for exactly the alive time is still alive, one
    // second more and the next reply of any device reports it. The receiver may use the engine.
    auto responder = startResponder();
    QVERIFY(responder);
    ManualClockEngine engine;
    Announcements seen(&engine);
    QSignalSpy offline(&engine, &ZDBroadcastDeviceEnum::deviceOffLine);
    QVERIFY(engine.startScan(60000));   // no device answers the searches themselves

    engine.setAliveTime(5);
    QCOMPARE(engine.aliveTime(), 180);
    sendToEngine(informationReply("SA", "M-A"));
    QTRY_VERIFY(seen.last.contains("M-A"));

    engine.seconds += 180;
    sendToEngine(informationReply("SB", "M-B"));
    QTRY_VERIFY(seen.last.contains("M-B"));
    QCOMPARE(offline.count(), 0);

    int refreshedFromReceiver = 0;
    connect(&engine, &ZDBroadcastDeviceEnum::deviceOffLine, &engine, [&] {
        engine.refresh();
        ++refreshedFromReceiver;
    });
    engine.seconds += 1;
    seen.last.remove("M-B");
    sendToEngine(informationReply("SB", "M-B"));
    QTRY_VERIFY(seen.last.contains("M-B"));
    QCOMPARE(offline.count(), 1);
    QCOMPARE(offline.at(0).at(0).toString(), QString("M-A"));
    QCOMPARE(refreshedFromReceiver, 1);
    QVERIFY(engine.storedInfo("M-A").isEmpty());   // the refresh forgot what was heard

    // Offline reports can be paused.
    sendToEngine(informationReply("SA", "M-A"));
    QTRY_VERIFY(!engine.storedInfo("M-A").isEmpty());
    engine.pauseOfflineCheck(true);
    engine.seconds += 500;
    seen.last.remove("M-B");
    sendToEngine(informationReply("SB", "M-B"));
    QTRY_VERIFY(seen.last.contains("M-B"));   // the reply that would have reported M-A
    QCOMPARE(offline.count(), 1);
}

void TestDiscoveryEngine::offlineAfterAliveTime()
{
    // Real time: no reply at all for longer than the alive time; the idle heartbeat finds it.
    auto responder = startResponder();
    QVERIFY(responder);
    responder->addPlainDevices(1, 500);
    const QString mac = SimDiscoveryResponder::macFor(500);

    ZDBroadcastDeviceEnum engine;
    engine.setAliveTime(6);
    Announcements seen(&engine);
    QSignalSpy offline(&engine, &ZDBroadcastDeviceEnum::deviceOffLine);
    QVERIFY(engine.startScan(60000));
    QTRY_VERIFY_WITH_TIMEOUT(seen.last.contains(mac), zdtest::kHangBoundMs);
    responder->setAllSilent(true);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(offline.wait(zdtest::kHangBoundMs));
    QCOMPARE(offline.at(0).at(0).toString(), mac);
    QVERIFY(clock.elapsed() >= 5000);
    QCOMPARE(engine.storedInfo(mac).value("MAC Address"), mac);   // the last information stays
}

void TestDiscoveryEngine::pausesAndSearchPeriod()
{
    auto responder = startResponder();
    QVERIFY(responder);
    responder->addPlainDevices(3);

    ZDBroadcastDeviceEnum engine;
    Announcements seen(&engine);
    QVERIFY(engine.startScan(0));   // one search, no repeats
    QTRY_COMPARE(seen.last.size(), 3);

    // Paused: replies are read and dropped.
    engine.pauseEnum(true);
    seen.all.clear();
    engine.refresh();
    QTRY_VERIFY(responder->requestCount(0x30) >= 4);
    // Paused, the engine shows nothing of the replies it reads on its own receive thread, so no
    // later exchange can mark them read: a bounded wait lets them arrive and be dropped. It bounds
    // no timer of the engine: the replies come within the responder's 5 ms spread and are read as
    // they come, so a loaded machine can only make it miss a fault, never report one.
    QTest::qWait(300);
    QVERIFY(seen.all.isEmpty());
    engine.pauseEnum(false);
    engine.refresh();
    QTRY_COMPARE(seen.all.size() >= 3, true);

    // A search period set later repeats the search.
    const int searches = responder->requestCount(0x30);
    engine.setRefreshTime(1);
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(0x30) >= searches + 4, zdtest::kHangBoundMs);

    // A stopped scan no longer searches.
    engine.stopScan();
    QVERIFY(!engine.isScanning());
    const int afterStop = responder->requestCount(0x30);
    // The search period is a timer, and a stopped engine has no link left to exchange a marker
    // on: its absence is checked after a bounded wait longer than one period.
    QTest::qWait(1300);
    QCOMPARE(responder->requestCount(0x30), afterStop);
}

void TestDiscoveryEngine::answerPortFallback()
{
    const int first = ZDBroadcastDeviceEnum::kFirstAnswerPort;
    QCOMPARE(ZDBroadcastDeviceEnum::answerPort(), first);
    auto responder = startResponder();
    QVERIFY(responder);
    responder->addPlainDevices(2);

    // Another program holds 36511: the engine takes 36513 and says so in its search.
    auto holder = std::make_unique<QUdpSocket>();
    QVERIFY(holder->bind(QHostAddress::AnyIPv4, quint16(first), QUdpSocket::DontShareAddress));
    {
        ZDBroadcastDeviceEnum engine;
        Announcements seen(&engine);
        QVERIFY(engine.startScan(60000));
        QCOMPARE(ZDBroadcastDeviceEnum::answerPort(), first + 2);
        QTRY_COMPARE(seen.last.size(), 2);
        QCOMPARE(responder->requests().first().payload, QByteArray("Answer Port=36513;"));

        // The port that was bound is kept between scans.
        engine.stopScan();
        holder.reset();
        QVERIFY(engine.startScan(60000));
        QCOMPARE(ZDBroadcastDeviceEnum::answerPort(), first + 2);
        engine.stopScan();
    }

    // Every port of the range taken: the start fails, and the next one searches from 36511.
    std::vector<std::unique_ptr<QUdpSocket>> holders;
    for (int port = first; port <= ZDBroadcastDeviceEnum::kLastAnswerPort; port += 2) {
        holders.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(holders.back()->bind(QHostAddress::AnyIPv4, quint16(port), QUdpSocket::DontShareAddress));
    }
    ZDBroadcastDeviceEnum engine;
    QVERIFY(!engine.startScan(60000));
    QVERIFY(!engine.isScanning());
    QCOMPARE(ZDBroadcastDeviceEnum::answerPort(), first);
    holders.clear();
    QVERIFY(engine.startScan(60000));
    QCOMPARE(ZDBroadcastDeviceEnum::answerPort(), first);
}

using Command = int (*)(ZDBroadcastDeviceEnum *, const ZDDeviceInfoMap &);
Q_DECLARE_METATYPE(Command)

namespace {
int groupCommand(ZDBroadcastDeviceEnum *engine, const ZDDeviceInfoMap &info)
{
    return ZDBroadcastCommands::setDeviceNetworkGroup(engine, info.value("items"));
}
} // namespace

void TestDiscoveryEngine::broadcastCommands_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<ZDDeviceInfoMap>("info");
    QTest::addColumn<int>("requestCode");
    QTest::addColumn<int>("expectedResult");   // of the call
    QTest::addColumn<QByteArray>("answerSignal");
    QTest::addColumn<bool>("resultAsRet");
    QTest::addColumn<int>("deviceResult");

    const QString mac = SimDiscoveryResponder::macFor(1);
    const ZDDeviceInfoMap device{{"Serial Number", "SN000001"}, {"MAC Address", mac}};
    auto with = [&device](const QString &k, const QString &v) {
        ZDDeviceInfoMap m = device;
        m.insert(k, v);
        return m;
    };
    const QByteArray network = SIGNAL(deviceNetworkChanged(QString, QString, int));
    const QByteArray alias = SIGNAL(deviceAliasChanged(QString, QString, int));
    const QByteArray group = SIGNAL(deviceNetworkGroup(QString, QString, int));

    QTest::newRow("blink") << Command(ZDBroadcastCommands::blinkNotify) << device << 0x50 << 0 << QByteArray()
                           << false << 0;
    QTest::newRow("alias") << Command(ZDBroadcastCommands::changeDeviceAlias)
                           << with("L Alias", QString::fromUtf8("Stühle-Ærø")) << 0x60 << 0 << alias << false << 0;
    QTest::newRow("alias result as Ret") << Command(ZDBroadcastCommands::changeDeviceAlias) << with("L Alias", "x")
                                         << 0x60 << 0 << alias << true << 3;
    ZDDeviceInfoMap net = with("Ip Address", "203.0.113.99");
    net.insert("Use DHCP", "0");
    net.insert("SubNetmask", "255.0.0.0");
    net.insert("Gateway Address", "203.0.113.1");
    QTest::newRow("network") << Command(ZDBroadcastCommands::changeDeviceNetwork) << net << 0x10 << 0 << network
                             << false << 0;
    QTest::newRow("network refused by the device") << Command(ZDBroadcastCommands::changeDeviceNetwork) << net
                                                   << 0x10 << 0 << network << false << 7;
    QTest::newRow("group") << Command(groupCommand)
                           << ZDDeviceInfoMap{{"items", QString("Serial Number=SN000001;MAC Address=%1;Gr ID=5;").arg(mac)}}
                           << 0x40 << 0 << group << false << 1;

    QTest::newRow("alias with ';'") << Command(ZDBroadcastCommands::changeDeviceAlias)
                                    << with("L Alias", "a;Device IP Address=1.2.3.4") << 0x60 << -1 << QByteArray()
                                    << false << 0;
    QTest::newRow("blink with ';'") << Command(ZDBroadcastCommands::blinkNotify)
                                    << with("Serial Number", "SN000001;Blink Status=0") << 0x50 << -1 << QByteArray()
                                    << false << 0;
    net.insert("SubNetmask", "255.0.0.0;Device IP Address=1.2.3.4");
    QTest::newRow("network with ';'") << Command(ZDBroadcastCommands::changeDeviceNetwork) << net << 0x10 << -1
                                      << QByteArray() << false << 0;
    QTest::newRow("group with an answer port")
        << Command(groupCommand)
        << ZDDeviceInfoMap{{"items", QString("Serial Number=SN000001;MAC Address=%1;Answer Port=9;").arg(mac)}} << 0x40
        << -1 << QByteArray() << false << 0;
}

void TestDiscoveryEngine::broadcastCommands()
{
    QFETCH(Command, command);
    QFETCH(ZDDeviceInfoMap, info);
    QFETCH(int, requestCode);
    QFETCH(int, expectedResult);
    QFETCH(QByteArray, answerSignal);
    QFETCH(bool, resultAsRet);
    QFETCH(int, deviceResult);

    auto responder = startResponder();
    QVERIFY(responder);
    responder->addPlainDevices(3);
    const QString mac = SimDiscoveryResponder::macFor(1);
    responder->findDevice(mac)->resultAsRet = resultAsRet;
    responder->findDevice(mac)->settingResult = deviceResult;
    responder->findDevice(mac)->groupResult = deviceResult;

    ZDBroadcastDeviceEnum engine;
    Announcements seen(&engine);
    QVERIFY(engine.startScan(60000));
    QTRY_COMPARE(seen.last.size(), 3);

    std::unique_ptr<QSignalSpy> answer;
    if (!answerSignal.isEmpty())
        answer = std::make_unique<QSignalSpy>(&engine, answerSignal.constData());
    QCOMPARE(command(&engine, info), expectedResult);

    if (expectedResult != 0) {
        // Refused before anything was sent: a search sent after it goes out on the same socket,
        // so once the devices hear it, nothing else left before it.
        const int searches = responder->requestCount(0x30);
        engine.refresh();
        QTRY_VERIFY(responder->requestCount(0x30) > searches);
        QCOMPARE(responder->requestCount(quint8(requestCode)), 0);
        return;
    }
    QTRY_VERIFY(responder->requestCount(quint8(requestCode)) >= 1);
    if (requestCode == 0x50) {
        QTRY_VERIFY(responder->device(mac).blinkCount >= 1);
        return;
    }
    QTRY_VERIFY(answer->count() >= 1);
    QCOMPARE(answer->at(0).at(0).toString(), QString("SN000001"));
    QCOMPARE(answer->at(0).at(1).toString(), mac);
    QCOMPARE(answer->at(0).at(2).toInt(), deviceResult);
    if (requestCode == 0x60 && deviceResult == 0) {
        // The new alias arrives whole, bytes counted right, and comes back in the next search.
        QCOMPARE(responder->device(mac).alias, info.value("L Alias"));
        seen.last.clear();
        engine.refresh();
        QTRY_VERIFY(seen.last.contains(mac));
        QCOMPARE(seen.last.value(mac).value("P Alias"), info.value("L Alias"));
    }
}

QTEST_GUILESS_MAIN(TestDiscoveryEngine)
#include "tst_discovery_engine.moc"
