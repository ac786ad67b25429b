#pragma once
// A logged-in simulated camera for the resource tests: its model and template trees as given,
// the connection's resource object, and what the camera received.

#include "VisionCameraFixture.h"

#include "vision/ZDVisionResource.h"

namespace restest {

using visiontest::drainResourceTasks;
using visiontest::tinyPackage;

inline zdsim::SimResEntry entry(const QString &uuid, const QString &name, const QString &op = QString())
{
    zdsim::SimResEntry e;
    e.uuid = uuid;
    e.name = name;
    e.path = QStringLiteral("/data/models/") + uuid;
    e.op = op;
    e.bytes = uuid.toUtf8();
    e.thumbnail = "thumb:" + e.bytes;
    return e;
}

inline zdsim::SimResGroup group(const QString &uuid, const QString &name, const QList<zdsim::SimResEntry> &entries = {})
{
    zdsim::SimResGroup g;
    g.uuid = uuid;
    g.name = name;
    g.entries = entries;
    return g;
}

struct ResCamera : visiontest::LoggedInCamera
{
    QPointer<ZDVisionResource> resource;

    bool start(const QString &id, const std::function<void(zdsim::SimVisionCamera &)> &prepare = {},
               const ZDDeviceInfoMap &extra = {})
    {
        if (!startAndLogin(id, prepare, extra))
            return false;
        resource = camera.connector->visionResource();
        return resource != nullptr;
    }
    // The resource codes the camera received, in order.
    QStringList codes() const
    {
        return codesStartingWith({QStringLiteral("AMO"), QStringLiteral("BMI"), QStringLiteral("OSTLOD")});
    }
};

// "group:name[uuid/name/path/op,…]" per group.
inline QString describe(const QList<VisionResGroup> &groups)
{
    QStringList out;
    for (const VisionResGroup &g : groups) {
        QStringList items;
        for (const VisionResInfo &i : g.items)
            items << QStringLiteral("%1/%2/%3/%4").arg(i.uuid, i.name, i.path, i.op);
        out << QStringLiteral("%1:%2[%3]").arg(g.uuid, g.name, items.join(QLatin1Char(',')));
    }
    return out.join(QLatin1Char(';'));
}

} // namespace restest
