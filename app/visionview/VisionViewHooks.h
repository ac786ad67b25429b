#pragma once
// What the vision view needs of the floors above it. The result marks take the OK and NG
// colours and the label font size from the vision result display settings, which the workflow
// editor owns (VisionSettings); it fills this hook from its install function. Unfilled (a test
// set-up), the marks use the settings' defaults: green, red and 36. GUI thread only.

#include <QColor>

class IVisionResultSettings
{
public:
    virtual ~IVisionResultSettings() = default;
    // The OK colour for 0, the NG colour for 1, an invalid colour otherwise.
    virtual QColor judgeColor(int judgement) const = 0;
    virtual int fontSize() const = 0;
};

// Not owned; null goes back to the defaults.
void setVisionResultSettings(IVisionResultSettings *settings);
IVisionResultSettings *visionResultSettings();

// Through the hook, or the defaults while it is unset.
QColor visionJudgeColor(int judgement);
int visionFontSize();
