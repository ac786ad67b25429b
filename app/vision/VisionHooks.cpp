/*
 * Stores the one edit-frame access pointer the editor installs and the vision dialogs read.
 */
#include "vision/VisionHooks.h"

namespace {
IVisionEditFrameAccess *s_editFrameAccess = nullptr;
}

void setVisionEditFrameAccess(IVisionEditFrameAccess *access)
{
    s_editFrameAccess = access;
}

IVisionEditFrameAccess *visionEditFrameAccess()
{
    return s_editFrameAccess;
}
