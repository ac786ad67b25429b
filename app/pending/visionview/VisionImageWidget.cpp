/*
 * Every image-view operation here does nothing; setNode and editROI always return false.
 */
#include "visionview/VisionImageWidget.h"

bool VisionImageWidget::setNode(const QString &)
{
    return false;
}

bool VisionImageWidget::editROI(const QVariant &)
{
    return false;
}

void VisionImageWidget::setROIEnabled(bool)
{
}

void VisionImageWidget::cancelROIEdit()
{
}

void VisionImageWidget::clearMarks()
{
}
