#pragma once
// What the vision dialogs need of the workflow editor above them: whether a vision edit frame
// is open, and that frame's live camera image, which the template manager offers as a template.
// The editor fills this from its install function. Unfilled (a test set-up), no frame is open.
// GUI thread only.

#include <QByteArray>
#include <QString>

class IVisionEditFrameAccess
{
public:
    virtual ~IVisionEditFrameAccess() = default;
    // Whether a vision edit frame is open.
    virtual bool hasEditFrame() const = 0;
    // The open frame's live image ("RUNQTR"); waits in a local event loop. False when no frame
    // is open, it has no connection or no image came.
    virtual bool getRealTimeImage(QByteArray &image, QString &type) = 0;
};

// Not owned; null: no frame.
void setVisionEditFrameAccess(IVisionEditFrameAccess *access);
IVisionEditFrameAccess *visionEditFrameAccess();
