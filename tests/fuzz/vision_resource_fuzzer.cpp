// Replies of the camera's resource commands are outside input: the list reader, the model
// reply and the reading half of the template reply on one input must never crash or hang, and
// what they read must be what the rules allow (no entry without a uuid).
#include "vision/ZDVisionResource.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    static ZDVisionResource resource{QPointer<ZDDeviceConnector>(), nullptr};
    const QByteArray reply(reinterpret_cast<const char *>(data), int(size));

    QList<VisionResGroup> groups;
    if (resource.parseVisionResList(reply, groups)) {
        for (const VisionResGroup &g : groups) {
            if (g.uuid.isEmpty())
                std::abort();
            for (const VisionResInfo &i : g.items)
                if (i.uuid.isEmpty())
                    std::abort();
        }
    } else if (!groups.isEmpty()) {
        std::abort();
    }
    VisionResInfo model;
    if (resource.parseModelReply(reply, model) && model.uuid.isEmpty())
        std::abort();
    VisionResInfo tmpl;
    QByteArray image;
    if (ZDVisionResource::readTemplateReply(reply, tmpl, image) && (tmpl.uuid.isEmpty() || image.isEmpty()))
        std::abort();
    // Before init there is no cache folder: no uuid, hostile or not, names a file.
    if (!resource.templateCachePath(tmpl.uuid, true, QString()).isEmpty())
        std::abort();
    return 0;
}
