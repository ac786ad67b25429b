#pragma once
// Stand-in for the vision image view until its subsystem lands: the image view a property panel
// works with (controls/IImageView.h), each operation doing nothing (no image item, so false).
// GUI thread.

#include "controls/IImageView.h"

class VisionImageWidget : public IImageView
{
    Q_OBJECT
public:
    using IImageView::IImageView;

    bool setNode(const QString &nodeId) override;
    bool editROI(const QVariant &params) override;
    void setROIEnabled(bool enabled) override;
    void cancelROIEdit() override;
    void clearMarks() override;
};
