#pragma once
// What the device log dialog tests share: a simulated log port served by its own thread (a
// caller blocked in a log read or a switch is still answered), beside a simulated command port,
// entered into the kit's registry as a discovery reply would and into the log registry as the
// device list does.

#include "LoopbackInfo.h"
#include "SimDeviceThread.h"
#include "SimLogPort.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"

#include <QThread>
#include <QtTest>

#include <memory>

namespace logtest {

inline bool initLogTests()
{
    widgettest::initEnvironment();
    // The simulated devices share the machine with the download: a loaded machine may hold them
    // back for longer than the kit's 2 s of silence that ends a stored-log query.
    qputenv("ZD_LOG_SILENCE_MS", QByteArray::number(zdtest::kHangBoundMs));
    ZDSettings::instance()->init();
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    return ZDDeviceConfigs::initInstance() && ZDDeviceKit::Instance();
}

inline bool registerInKit(const QString &id, const ZDDeviceInfoMap &info)
{
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    return priv && QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection,
                                             Q_ARG(QString, id), Q_ARG(ZDDeviceInfoMap, info));
}

// "QOMRAX" 10 35, the payload length, the payload.
inline QByteArray frame(const QByteArray &payload)
{
    return zdsim::SimLogPort::logFrame(payload);
}

inline QByteArray line(int n, int level = 2)
{
    return "Log Lvl=" + QByteArray::number(level) + ";Log Data=line " + QByteArray::number(n) + "\n;";
}

class LogPortThread
{
public:
    LogPortThread() : m_port(new zdsim::SimLogPort)
    {
        m_port->moveToThread(&m_thread);
        m_thread.start();
    }
    ~LogPortThread()
    {
        QMetaObject::invokeMethod(m_port, [this] { delete m_port; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait(10000);
    }
    bool listen()
    {
        bool ok = false;
        QMetaObject::invokeMethod(m_port, [&] { ok = m_port->listen(); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    zdsim::SimLogPort *operator->() const { return m_port; }
    zdsim::SimLogPort *port() const { return m_port; }

private:
    QThread m_thread;
    zdsim::SimLogPort *m_port;
};

// One device with a log port. `withCommand` also serves and opens its command connection, as the
// editor holds it while the live view is open.
struct LogDevice
{
    LogPortThread log;
    std::unique_ptr<zdsim::SimDeviceThread> command;
    QString id;
    ZDDeviceInfoMap info;

    bool start(const QString &deviceId, bool withCommand, const QString &product = QStringLiteral("ZDS-H100"))
    {
        id = deviceId;
        if (!log.listen())
            return false;
        quint16 commandPort = 1; // a log connection needs the entry, not the port
        if (withCommand) {
            command = std::make_unique<zdsim::SimDeviceThread>();
            if (!command->start())
                return false;
            commandPort = command->port();
        }
        info = zdtest::loopbackInfo(commandPort, log->port(), deviceId + QStringLiteral("-SN"));
        info.insert(QStringLiteral("Product Name"), product);
        if (!registerInKit(id, info))
            return false;
        ZDDeviceLogConnectManager::instance()->updateDevice(id, info);
        if (withCommand && !ZDDeviceKit::Instance()->connectToDevice(id, ConnectType_Network, true))
            return false;
        return true;
    }
    bool openLogPort() { return ZDDeviceLogConnectManager::instance()->connectDevice(id); }
    ~LogDevice()
    {
        ZDDeviceLogConnectManager::instance()->disconnectDevice(id);
        ZDDeviceKit::Instance()->disconnectFromDeviceEx(id, DevicePort_Log);
        ZDDeviceKit::Instance()->disconnectFromDeviceEx(id);
    }
};

} // namespace logtest
