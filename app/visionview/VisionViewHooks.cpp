/*
 * Holds one process-wide settings pointer and answers judge colour and font size through it; while
 * it is null, green is used for 0, red for 1, an invalid colour for anything else, and 36 for the
 * size.
 */
#include "visionview/VisionViewHooks.h"

namespace {
IVisionResultSettings *s_settings = nullptr;
} // namespace

void setVisionResultSettings(IVisionResultSettings *settings)
{
    s_settings = settings;
}

IVisionResultSettings *visionResultSettings()
{
    return s_settings;
}

QColor visionJudgeColor(int judgement)
{
    if (s_settings)
        return s_settings->judgeColor(judgement);
    switch (judgement) {
    case 0:
        return QColor(Qt::green);
    case 1:
        return QColor(Qt::red);
    default:
        return QColor();
    }
}

int visionFontSize()
{
    return s_settings ? s_settings->fontSize() : 36;
}
