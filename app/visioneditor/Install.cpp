/*
 * Wires the vision editor into the program at start: a static adapter gives the vision dialogs
 * access to the open edit frame and its live image, the frame is registered as the vision edit
 * frame kind, and the result display settings are handed to the vision view.
 */
#include "visioneditor/Install.h"

#include "devicelist/DeviceListHooks.h"
#include "vision/VisionHooks.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/view/VisionSettings.h"
#include "visionview/VisionViewHooks.h"

namespace {
// The open frame and its live image, for the vision dialogs below.
class EditFrameAccess : public IVisionEditFrameAccess
{
public:
    // The adapter keeps no frame pointer and asks the singleton on every call, so it reflects
    // whichever frame is open at the time.
    bool hasEditFrame() const override { return VisionEditFrame::instance() != nullptr; }
    bool getRealTimeImage(QByteArray &image, QString &type) override
    {
        VisionEditFrame *frame = VisionEditFrame::instance();
        return frame && frame->getRealTimeImage(image, type);
    }
};
} // namespace

void installVisionEditor()
{
    // Static, so the registered pointer stays valid for the whole run and repeated calls register
    // the same object.
    static EditFrameAccess access;
    setVisionEditFrameAccess(&access);
    registerEditFrame(EditFrameKind::Vision,
                      editFrameEntryOf<VisionEditFrame>("VisionEditFrame", QStringLiteral("VisionEdit")));
    setVisionResultSettings(VisionSettings::instance());
}
