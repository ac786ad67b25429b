/*
 * Registers the vision login handler and the tool-kit factory. At login the connector's solution
 * object is fetched or made and initialised first. Only if that succeeds is the resource object
 * fetched or made and initialised.
 */
#include "vision/Install.h"

#include "device/DeviceHooks.h"
#include "device/ZDDeviceConnector.h"
#include "vision/ZDNodeData.h"
#include "vision/ZDVisionResource.h"
#include "vision/ZDVisionSolution.h"
#include "vision/ZDVisionTools.h"

namespace {

// The connection's own object of type T, made at its first login.
template <typename T>
T *visionObject(ZDDeviceConnector *connector)
{
    // The first direct child of type T is reused, so a second login does not make a second object.
    T *object = connector->findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
    return object ? object : new T(QPointer<ZDDeviceConnector>(connector), connector);
}

bool visionLogin(ZDDeviceConnector *connector)
{
    registerNodeDataType();
    ZDVisionSolution *solution = visionObject<ZDVisionSolution>(connector);
    connector->setVisionSolution(solution);
    // A failed solution init returns before any resource object is made or set.
    if (!solution->init())
        return false;
    ZDVisionResource *resource = visionObject<ZDVisionResource>(connector);
    connector->setVisionResource(resource);
    return resource->init();
}

IVisionToolKit *makeToolKit(QPointer<ZDDeviceResource> resource, QObject *parent)
{
    return new ZDVisionTools(std::move(resource), parent);
}

} // namespace

void installVision()
{
    setVisionLoginHandler(&visionLogin);
    setVisionToolKitFactory(&makeToolKit);
}
