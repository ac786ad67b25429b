#pragma once
// Reads the scan settings that the device kit was last asked for, through the meta-object of its
// private object, so program tests can check what they handed to the kit.

#include "ZDDeviceKit.h"

#include <QVariant>

namespace zdtest {

inline QVariant kitSetting(const char *name)
{
    const QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    return priv ? priv->property(name) : QVariant();
}

inline int kitRefreshTime() { return kitSetting("refreshTime").toInt(); }
inline int kitAliveTime() { return kitSetting("aliveTime").toInt(); }
inline bool kitBroadcastEnumPaused() { return kitSetting("broadcastEnumPaused").toBool(); }

} // namespace zdtest
