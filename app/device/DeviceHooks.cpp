#include "device/DeviceHooks.h"

#include <atomic>

namespace {
VisionToolKitFactory s_toolKitFactory = nullptr;
VisionLoginHandler s_loginHandler = nullptr;
// Read on the command worker too.
std::atomic<DataFormatListReader> s_dataFormatReader{nullptr};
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

void setDataFormatListReader(DataFormatListReader reader)
{
    s_dataFormatReader.store(reader);
}

DataFormatListReader dataFormatListReader()
{
    return s_dataFormatReader.load();
}
