#pragma once
// Shared by the vision benchmarks: the simulated camera on loopback announced to the kit as a
// found device, connected, logged in with the built-in account and registered, as the tests'
// camera fixture does. GUI thread only.

#include "BenchTiming.h"
#include "LoopbackInfo.h"
#include "SimDeviceThread.h"
#include "ZDDeviceKit.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDLoginedDevicesManage.h"

#include <cstdio>

namespace benchcamera {

// The registered connection of device `id`, or null (with a message) when it does not log in.
inline ZDDeviceConnector *loginCamera(zdsim::SimDeviceThread &sim, const QString &id)
{
    ZDDeviceInfoMap info = zdtest::loopbackInfo(sim.port(), -1, id);
    info.insert(QStringLiteral("VXI SUPPORT"), QStringLiteral("1"));
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection, Q_ARG(QString, id),
                              Q_ARG(ZDDeviceInfoMap, info));
    auto *connector = new ZDDeviceConnector;
    connector->setDeviceInfo(id, info);
    const bool connected = connector->connectDevice(false)
        && benchtiming::waitFor([&] { return connector->isConnected() && sim.device()->connectionCount() > 0; }, 5000);
    if (!connected || connector->login(QStringLiteral("admin"), QStringLiteral("804791"), false) != 0) {
        std::fprintf(stderr, "the simulated camera did not log in\n");
        delete connector;
        return nullptr;
    }
    ZDLoginedDevicesManage::instance()->addDevice(id, connector);
    return connector;
}

} // namespace benchcamera
