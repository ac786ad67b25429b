#pragma once
// The information map a discovery reply would carry for a simulated device on loopback, for
// entering it into the kit's registry.

#include "ZDDeviceKitTypes.h"

namespace zdtest {

inline ZDDeviceInfoMap loopbackInfo(quint16 tcpPort, int logPort = -1, const QString &serial = QStringLiteral("SIM0001"))
{
    ZDDeviceInfoMap info;
    info.insert(QStringLiteral("Ip Address"), QStringLiteral("127.0.0.1"));
    info.insert(QStringLiteral("Serial Number"), serial);
    if (tcpPort)
        info.insert(QStringLiteral("Tcp Port Number"), QString::number(tcpPort));
    if (logPort >= 0)
        info.insert(QStringLiteral("Log Port"), QString::number(logPort));
    return info;
}

} // namespace zdtest
