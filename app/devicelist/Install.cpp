/*
 * Gives the control hooks a view of the device being edited. Each call looks up currentEditDevice
 * and its command model again, so nothing is cached between calls. installDeviceList registers one
 * function-local static instance, so the pointer passed to setEditedDevice stays valid for the
 * rest of the program.
 */
#include "devicelist/Install.h"

#include "controls/ZDControlHooks.h"
#include "device/SelfLearning.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"

namespace {

class CurrentEditedDevice : public IEditedDevice
{
public:
    bool isEditing() const override
    {
        const QPointer<ZDDeviceConnector> connector = currentEditDevice();
        return connector && connector->deviceCommand();
    }

    bool needsRestart() const override
    {
        const QPointer<ZDDeviceConnector> connector = currentEditDevice();
        ZDDeviceCommand *model = connector ? connector->deviceCommand().data() : nullptr;
        QString reason; // not shown: the box says only that the device must restart first
        // Only whether a reboot is needed counts; the reason text filled in here is dropped.
        return model && model->needsReboot(reason);
    }

    int runSelfLearning(const QString &itemId) override
    {
        const QPointer<ZDDeviceConnector> connector = currentEditDevice();
        const QPointer<ZDDeviceCommand> model = connector ? connector->deviceCommand() : QPointer<ZDDeviceCommand>();
        // A null connector also gives a null model, and both are passed on unchecked.
        return ::runSelfLearning(connector, model, itemId);
    }
};

} // namespace

void installDeviceList()
{
    static CurrentEditedDevice device;
    setEditedDevice(&device);
}
