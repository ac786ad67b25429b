/*
 * Keeps the two installed hooks in file-local statics; each setter replaces the previous one, and
 * each getter returns null until a setter has run.
 */
#include "device/DeviceHooks.h"

namespace {
VisionToolKitFactory s_toolKitFactory = nullptr;
VisionLoginHandler s_loginHandler = nullptr;
} // namespace

void setVisionToolKitFactory(VisionToolKitFactory factory)
{
    s_toolKitFactory = factory;
}

VisionToolKitFactory visionToolKitFactory()
{
    return s_toolKitFactory;
}

void setVisionLoginHandler(VisionLoginHandler handler)
{
    s_loginHandler = handler;
}

VisionLoginHandler visionLoginHandler()
{
    return s_loginHandler;
}
