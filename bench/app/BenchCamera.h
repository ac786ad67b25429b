#pragma once
// Shared by the vision benchmarks: the simulated camera announced to the kit as a found device,
// connected, logged in with the built-in account and registered, as the tests' camera fixture
// does; the camera either in a thread of the benchmark or in a process of its own
// (bench_simdevice_server), whose memory and processor time then stay out of the figures. GUI
// thread only.

#include "BenchTiming.h"
#include "LoopbackInfo.h"
#include "SimDeviceThread.h"
#include "ZDDeviceKit.h"
#include "base/ZDConfig.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDLoginedDevicesManage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <cstdio>
#include <functional>

namespace benchcamera {

// The registered connection of device `id` on loopback `port`, or null (with a message) when it
// does not log in. `reached`, when given, tells that the device saw the connection.
inline ZDDeviceConnector *loginCamera(quint16 port, const QString &id, const std::function<bool()> &reached = {})
{
    ZDDeviceInfoMap info = zdtest::loopbackInfo(port, -1, id);
    info.insert(QStringLiteral("VXI SUPPORT"), QStringLiteral("1"));
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection, Q_ARG(QString, id),
                              Q_ARG(ZDDeviceInfoMap, info));
    auto *connector = new ZDDeviceConnector;
    connector->setDeviceInfo(id, info);
    const bool connected = connector->connectDevice(false)
        && benchtiming::waitFor([&] { return connector->isConnected() && (!reached || reached()); }, 5000);
    if (!connected || connector->login(QStringLiteral("admin"), QStringLiteral("804791"), false) != 0) {
        std::fprintf(stderr, "the simulated camera did not log in\n");
        delete connector;
        return nullptr;
    }
    ZDLoginedDevicesManage::instance()->addDevice(id, connector);
    return connector;
}

inline ZDDeviceConnector *loginCamera(zdsim::SimDeviceThread &sim, const QString &id)
{
    return loginCamera(sim.port(), id, [&sim] { return sim.device()->connectionCount() > 0; });
}

// bench_simdevice_server beside the benchmark, started with --camera and `arguments`; it ends
// when this goes.
class CameraProcess
{
public:
    bool start(const QStringList &arguments)
    {
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_simdevice_server"),
                       QStringList{QStringLiteral("--camera")} + arguments);
        if (!m_server.waitForStarted(5000) || !m_server.waitForReadyRead(10000)) {
            std::fprintf(stderr, "bench_simdevice_server did not start\n");
            return false;
        }
        m_port = quint16(m_server.readLine().trimmed().toUInt());
        return m_port != 0;
    }
    // A camera with a current solution: its files written under `dir` (the resource package's
    // language file, `packageFiles` by their paths in the package, and the document `solution`),
    // then started with the barcode models' settings table, that package, the login answer
    // `loginReply` and the solution "S1" ("Bench").
    bool startWithSolution(const QString &dir, const QString &loginReply, const QByteArray &solution,
                           QMap<QString, QByteArray> packageFiles = {})
    {
        const auto writeFile = [&dir](const QString &name, const QByteArray &bytes) {
            const QString path = QDir(dir).filePath(name);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        packageFiles.insert(QStringLiteral("i18n/en.xml"), "<?xml version=\"1.0\"?><language/>");
        for (auto it = packageFiles.cbegin(); it != packageFiles.cend(); ++it)
            if (!writeFile(QStringLiteral("package/") + it.key(), it.value()))
                return false;
        if (!writeFile(QStringLiteral("solution.xml"), solution))
            return false;
        return start({QStringLiteral("--models"), ZDConfig::instance()->barcodeSettingPath(), QStringLiteral("--package"),
                      QDir(dir).filePath(QStringLiteral("package")), QStringLiteral("--login-reply"), loginReply,
                      QStringLiteral("--solution"), QStringLiteral("S1"), QStringLiteral("Bench"),
                      QDir(dir).filePath(QStringLiteral("solution.xml"))});
    }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_server.processId(); }
    // The server's output after its port line (the lines its --report asks for).
    QProcess &output() { return m_server; }
    // The camera sends `bytes` to its connections as they stand.
    void push(const QByteArray &bytes)
    {
        m_server.write("push " + QByteArray::number(bytes.size()) + '\n');
        m_server.write(bytes);
        m_server.waitForBytesWritten(5000);
    }
    // The last pushed bytes `count` times more, one every `ms` ms, on the camera's own timer.
    void repeat(int count, int ms)
    {
        m_server.write("repeat " + QByteArray::number(count) + ' ' + QByteArray::number(ms) + '\n');
        m_server.waitForBytesWritten(5000);
    }
    ~CameraProcess()
    {
        m_server.closeWriteChannel();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }

private:
    QProcess m_server;
    quint16 m_port = 0;
};

} // namespace benchcamera
