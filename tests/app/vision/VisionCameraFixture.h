#pragma once
// A simulated vision camera logged in through the real connector, for the vision tests: its
// vision state changed or read under the device's lock, and the codes it received.

#include "DeviceTestFixture.h"

#include "ZDZip.h"
#include "device/ZDDeviceConnector.h"
#include "vision/ResTaskThread.h"
#include "vision/ZDVisionResource.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <functional>
#include <memory>

namespace visiontest {

// The smallest resource package the camera's login accepts.
inline QByteArray tinyPackage()
{
    QByteArray zip;
    const QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")}};
    return ZDZip::compressToMemory(entries, zip) ? zip : QByteArray();
}

// A marker through the resource object's task thread. Its tasks run one at a time in the order
// added and their results reach the GUI thread queued, so once a task added last has reported
// back there, every earlier task has run and its result has been delivered.
inline bool drainResourceTasks(ZDVisionResource *resource, int timeoutMs = zdtest::kHangBoundMs)
{
    class MarkerTask : public ResTaskBase
    {
    public:
        MarkerTask(ZDVisionResource *resource, std::shared_ptr<bool> reached)
            : ResTaskBase(resource, QStringLiteral("marker")), m_reached(std::move(reached))
        {
        }
        bool run() override
        {
            std::shared_ptr<bool> reached = m_reached;
            QMetaObject::invokeMethod(qApp, [reached] { *reached = true; }, Qt::QueuedConnection);
            return true;
        }

    private:
        std::shared_ptr<bool> m_reached;
    };
    if (!resource)
        return false;
    auto reached = std::make_shared<bool>(false);
    resource->addTask(new MarkerTask(resource, reached));
    return QTest::qWaitFor([&] { return *reached; }, timeoutMs);
}

struct LoggedInCamera
{
    devtest::SimCamera camera;

    // Starts the camera (its vision state prepared first) and logs in; false on either failing.
    bool startAndLogin(const QString &id, const std::function<void(zdsim::SimVisionCamera &)> &prepare,
                       const ZDDeviceInfoMap &extra)
    {
        const bool up = camera.start(id, "VISRES01", true, tinyPackage(),
                                     [&](zdsim::SimDeviceModel &m) {
                                         m.identity.vision = true;
                                         if (prepare)
                                             prepare(m.visionCamera);
                                     },
                                     extra);
        return up && camera.login() == 0;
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
    // A marker exchange on the camera's link behind the command model's queue (see
    // devtest::exchangeMarker).
    bool exchangeMarker() { return devtest::exchangeMarker(camera.connector ? camera.connector->deviceCommand() : nullptr); }
    // The codes the camera received that start with one of `prefixes`, in order.
    QStringList codesStartingWith(const QStringList &prefixes) const
    {
        QStringList out;
        for (const QByteArray &p : camera.sim.payloads()) {
            const QString code = QString::fromLatin1(p.mid(1, 6));
            for (const QString &prefix : prefixes)
                if (code.startsWith(prefix)) {
                    out << code;
                    break;
                }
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

} // namespace visiontest
