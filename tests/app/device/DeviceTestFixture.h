#pragma once
// The simulated scanner for the device model tests: a SimulatedDevice on loopback in its own
// thread, loaded with the offline scanner's table of the shipped data set, entered into the kit's
// registry as a scan-found network device, and a connection object connected to it.

#include "LoopbackInfo.h"
#include "SimDeviceThread.h"

#include "base/ZDConfig.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDLoginedDevicesManage.h"

#include "ZDDeviceKit.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace devtest {

inline QString barcodeFolder() { return ZDConfig::instance()->barcodeSettingPath(); }

// What every device model test needs first: the meta type, the configuration, the description
// tables and the kit.
inline void initDeviceModelTest()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDDeviceKit::Instance());
}

// Enters a device into the kit's registry as a discovery reply would.
inline void registerDevice(const QString &id, const ZDDeviceInfoMap &info)
{
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    QVERIFY(priv);
    QVERIFY(QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection,
                                      Q_ARG(QString, id), Q_ARG(ZDDeviceInfoMap, info)));
}

// The marker of a test that asserts that nothing was sent: a harmless identity query the program
// itself never sends.
inline QString markerCode() { return QStringLiteral("QRYPDN"); }

namespace detail {

// The marker's answer, told to the object that waits for it (gone when the wait gave up).
inline int markerAnswered(bool answered, const QByteArray &, QPointer<QObject> waiting, const QVariant &)
{
    if (!waiting)
        return -1;
    waiting->setProperty("answered", answered);
    waiting->setProperty("done", true);
    return 1;
}

} // namespace detail

// A marker exchange behind everything the program has queued for the device: the GUI thread's
// posted events go first; then an empty job goes behind the worker's waiting jobs, and once it
// has run the query is queued behind its waiting tasks and sent on the same link. The worker
// takes a job and a task in turn, so a query sent from the job itself could pass tasks queued
// before it. Once its answer is back (acknowledged), every frame queued before has reached the
// device and been answered, so a test may assert what did not arrive.
inline bool exchangeMarker(ZDDeviceCommand *model, int timeoutMs = zdtest::kHangBoundMs)
{
    if (!model)
        return false;
    QCoreApplication::sendPostedEvents();
    QObject waiting;
    QPointer<QObject> guarded(&waiting);
    model->addTask([](ZDDeviceCommandPtr) { return QMap<QString, QByteArray>(); },
                   [guarded](ZDDeviceCommandPtr m, QMap<QString, QByteArray>) {
                       if (!guarded)
                           return;
                       if (!m) {
                           guarded->setProperty("done", true);
                           return;
                       }
                       m->queueCmdTextWithCallback(markerCode(), QByteArray(), QLatin1Char('#'), 0,
                                                   detail::markerAnswered, guarded, QVariant(), false);
                   });
    return QTest::qWaitFor([&] { return waiting.property("done").toBool(); }, timeoutMs)
           && waiting.property("answered").toBool();
}

// The same on a connection without a command model (before a login): the GUI thread's posted
// events go first, then the query goes out on the connection's link and its answer is awaited.
inline bool exchangeMarker(ZDDeviceConnector *connector)
{
    if (!connector)
        return false;
    QCoreApplication::sendPostedEvents();
    QByteArray value;
    return connector->sendCmd(Protocol_7E01, markerCode(), value, QByteArray(), nullptr, zdtest::kHangBoundMs) == DataResult_ACK;
}

// The payloads received before the last marker (all of them when there is none).
inline QList<QByteArray> beforeMarker(const QList<QByteArray> &payloads)
{
    for (int i = payloads.size() - 1; i >= 0; --i)
        if (payloads.at(i).mid(1) == markerCode().toLatin1())
            return payloads.mid(0, i);
    return payloads;
}

// Waits, without a fixed sleep, until the device has answered everything the program handed it
// before the call and whatever those answers set off in the program in turn: the first marker
// comes back behind the queued jobs and tasks, and the writes their completions started (and
// events posted meanwhile, delivered first) are then behind the second. After it an absence ("nothing more
// written") can be asserted. False when a marker was not answered within the bound.
inline bool settleDevice(ZDDeviceCommand *model, int timeoutMs = zdtest::kHangBoundMs)
{
    return exchangeMarker(model, timeoutMs) && exchangeMarker(model, timeoutMs);
}

struct SimScanner
{
    zdsim::SimDeviceThread sim;
    QString id;
    ZDDeviceInfoMap info;

    zdsim::SimulatedDevice *device() const { return sim.device(); }

    // Starts the device on its table and registers it under `deviceId`.
    bool start(const QString &deviceId, const ZDDeviceInfoMap &extra = {})
    {
        if (!sim.start())
            return false;
        if (!sim.device()->loadTable(barcodeFolder() + QStringLiteral("/offline/ZDS-H100.xml"),
                                     barcodeFolder() + QStringLiteral("/offLineCfg.xml")))
            return false;
        id = deviceId;
        info = zdtest::loopbackInfo(sim.port(), -1, deviceId);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            info.insert(it.key(), it.value());
        registerDevice(id, info);
        return true;
    }

    void set(const QString &code, const QByteArray &current, const QByteArray &allowed = QByteArray(),
             const QByteArray &defaultValue = QByteArray())
    {
        sim.device()->changeModel([&](zdsim::SimDeviceModel &m) {
            zdsim::SimSetting &s = m.settings[code];
            s.current = current;
            s.allowed = allowed;
            s.defaultValue = defaultValue;
            s.queryOnly = false;
            s.notSupported = false;
            s.controlType.clear();
        });
    }

    void remove(const QString &code)
    {
        sim.device()->changeModel([&](zdsim::SimDeviceModel &m) { m.settings.remove(code); });
    }

    // The payloads the device received, in order.
    QList<QByteArray> payloads() const
    {
        QList<QByteArray> out;
        for (const auto &f : sim.device()->receivedFrames())
            out << f.payload;
        return out;
    }

    // A connection object for the device, connected: the kit reported the link up and the device
    // has taken the connection. The client sees the link up as soon as the handshake is done,
    // which can be before the device's thread has accepted it; bytes the device pushes before
    // that go to no one.
    std::unique_ptr<ZDDeviceConnector> connect()
    {
        auto c = std::make_unique<ZDDeviceConnector>();
        c->setDeviceInfo(id, info);
        if (!c->connectDevice(false))
            return nullptr;
        const bool up = QTest::qWaitFor([&] { return c->isConnected() && device()->connectionCount() > 0; }, zdtest::kHangBoundMs);
        return up ? std::move(c) : nullptr;
    }
};

// A logged-in simulated scanner whose table also holds the given test settings (value "0"), with
// the received frames cleared after the login.
struct LoggedInScanner
{
    SimScanner scanner;
    std::unique_ptr<ZDDeviceConnector> connector;
    QPointer<ZDDeviceCommand> model;

    bool start(const QString &id, const QStringList &zeroCodes,
               const std::function<void(SimScanner &)> &prepare = {}, const ZDDeviceInfoMap &extra = {})
    {
        if (!scanner.start(id, extra))
            return false;
        for (const QString &code : zeroCodes)
            scanner.set(code, "0");
        if (prepare)
            prepare(scanner);
        connector = scanner.connect();
        if (!connector || connector->login(QStringLiteral("u"), QStringLiteral("p"), false) != 0)
            return false;
        model = connector->deviceCommand();
        scanner.device()->clearReceivedFrames();
        return model && model->workerThread();
    }
    QList<QByteArray> payloads() const { return scanner.payloads(); }
};

// A simulated vision camera (the scanner's table, vision support in its information) with the
// account's reply and its resource package as given, and a connection object connected to it.
struct SimCamera
{
    SimScanner sim;
    std::unique_ptr<ZDDeviceConnector> connector;

    // `prepare` changes the device's model further; `extra` adds to its information.
    bool start(const QString &id, const QByteArray &resId, bool answers, const QByteArray &package,
               const std::function<void(zdsim::SimDeviceModel &)> &prepare = {}, ZDDeviceInfoMap extra = {})
    {
        extra.insert(QStringLiteral("VXI SUPPORT"), QStringLiteral("1"));
        if (!sim.start(id, extra))
            return false;
        sim.device()->changeModel([&](zdsim::SimDeviceModel &m) {
            m.account.loginReply = resId.isNull() ? QByteArray(R"({"level":1})")
                                                  : R"({"resId":")" + resId + R"(","level":1})";
            m.answersResource = answers;
            m.resourcePackage = package;
            if (prepare)
                prepare(m);
        });
        connector = sim.connect();
        return connector != nullptr;
    }
    int login() { return connector->login(QStringLiteral("admin"), QStringLiteral("804791"), false); }
    // Starts a vision camera whose one stored solution, "S1" named `name` with the document
    // `solution`, is its current one, logs in and hands the connection object to the registry of
    // logged-in devices, which owns it from then on (as a login from the device list does). The
    // connection object, or null when the start or the login failed.
    ZDDeviceConnector *openWithCurrentSolution(const QString &id, const QByteArray &resId, const QByteArray &package,
                                               const QByteArray &solution = QByteArray(),
                                               const QString &name = QStringLiteral("Alpha"))
    {
        const bool up = start(id, resId, true, package, [&](zdsim::SimDeviceModel &m) {
            m.identity.vision = true;
            zdsim::SimSolution s;
            s.solId = QStringLiteral("S1");
            s.solName = name;
            s.data = solution;
            m.visionCamera.solutions << s;
            m.visionCamera.currentId = s.solId;
        });
        if (!up || login() != 0)
            return nullptr;
        ZDDeviceConnector *registered = connector.release();
        ZDLoginedDevicesManage::instance()->addDevice(id, registered);
        return registered;
    }
    int resdatCount() const
    {
        int n = 0;
        for (const QByteArray &p : sim.payloads())
            n += p.contains("RESDAT") ? 1 : 0;
        return n;
    }
};

// The payloads without the marker queries: what the program itself sent around them.
inline QList<QByteArray> withoutMarkers(const QList<QByteArray> &payloads)
{
    QList<QByteArray> out;
    for (const QByteArray &p : payloads)
        if (p.mid(1) != markerCode().toLatin1())
            out << p;
    return out;
}

} // namespace devtest
