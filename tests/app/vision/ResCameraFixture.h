#pragma once
// A logged-in simulated camera for the resource tests: its model and template trees as given,
// the connection's resource object, and what the camera received.

#include "DeviceTestFixture.h"

#include "ZDZip.h"
#include "device/ZDDeviceConnector.h"
#include "vision/ZDVisionResource.h"

namespace restest {

inline QByteArray tinyPackage()
{
    QByteArray zip;
    const QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")}};
    return ZDZip::compressToMemory(entries, zip) ? zip : QByteArray();
}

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

struct ResCamera
{
    devtest::SimCamera camera;
    QPointer<ZDVisionResource> resource;

    bool start(const QString &id, const std::function<void(zdsim::SimVisionCamera &)> &prepare = {},
               const ZDDeviceInfoMap &extra = {})
    {
        const bool up = camera.start(id, "VISRES01", true, tinyPackage(),
                                     [&](zdsim::SimDeviceModel &m) {
                                         m.identity.vision = true;
                                         if (prepare)
                                             prepare(m.visionCamera);
                                     },
                                     extra);
        if (!up || camera.login() != 0)
            return false;
        resource = camera.connector->visionResource();
        return resource != nullptr;
    }
    void change(const std::function<void(zdsim::SimVisionCamera &)> &f)
    {
        camera.sim.device()->changeModel([&](zdsim::SimDeviceModel &m) { f(m.visionCamera); });
    }
    zdsim::SimVisionCamera state() const
    {
        zdsim::SimVisionCamera copy;
        camera.sim.device()->changeModel([&](zdsim::SimDeviceModel &m) { copy = m.visionCamera; });
        return copy;
    }
    // The resource codes the camera received, in order.
    QStringList codes() const
    {
        QStringList out;
        for (const QByteArray &p : camera.sim.payloads()) {
            const QString code = QString::fromLatin1(p.mid(1, 6));
            if (code.startsWith(QLatin1String("AMO")) || code.startsWith(QLatin1String("BMI"))
                || code == QLatin1String("OSTLOD"))
                out << code;
        }
        return out;
    }
    // The payload after the code of the last frame with that code.
    QByteArray lastPayload(const QString &code) const
    {
        QByteArray out;
        for (const QByteArray &p : camera.sim.payloads())
            if (p.mid(1, 6) == code.toLatin1())
                out = p.mid(7);
        return out;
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
