/*
 * Keeps the device list's hooks in process-wide storage: editing-frame entries in a map keyed by
 * kind, the firmware dialog runner and the log-device registry, each read back exactly as last
 * set.
 */
#include "devicelist/DeviceListHooks.h"

#include <map>

namespace {
std::map<EditFrameKind, EditFrameEntry> &editFrames()
{
    static std::map<EditFrameKind, EditFrameEntry> frames;
    return frames;
}
FirmwareDialogRunner s_firmwareRunner = nullptr;
LogDeviceRegistry s_logDevices;
} // namespace

void registerEditFrame(EditFrameKind kind, const EditFrameEntry &entry)
{
    editFrames()[kind] = entry;
}

const EditFrameEntry *editFrameEntry(EditFrameKind kind)
{
    const auto it = editFrames().find(kind);
    // The pointer refers to the map's own node, which stays valid across later registrations;
    // registering the same kind again overwrites the entry it points to.
    return it == editFrames().end() ? nullptr : &it->second;
}


void setFirmwareDialogRunner(FirmwareDialogRunner runner)
{
    s_firmwareRunner = runner;
}

FirmwareDialogRunner firmwareDialogRunner()
{
    return s_firmwareRunner;
}

void setLogDeviceRegistry(const LogDeviceRegistry &registry)
{
    s_logDevices = registry;
}

const LogDeviceRegistry &logDeviceRegistry()
{
    return s_logDevices;
}
