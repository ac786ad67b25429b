/*
 * Keeps the vision display settings in one object made on first call, loaded before it is
 * returned, and maps verdicts to their colours.
 */
#include "visioneditor/view/VisionSettings.h"

#include "base/ZDSettings.h"

VisionSettings *VisionSettings::instance()
{
    // A function-local static is initialised once, so load runs only once.
    static VisionSettings *settings = [] {
        auto *s = new VisionSettings; // lives as long as the program
        s->load();
        return s;
    }();
    return settings;
}

QColor VisionSettings::judgeColor(int judgement) const
{
    switch (judgement) {
    case 0:
        return m_okColor;
    case 1:
        return m_ngColor;
    default:
        // Any other verdict, e.g. 2 or -1, gets an invalid QColor.
        return QColor();
    }
}

void VisionSettings::load()
{
    const QString group = QStringLiteral("VISIONIMAGE");
    ZDSettings *settings = ZDSettings::instance();
    // A stored string QColor cannot parse gives an invalid colour, not the default.
    m_okColor = QColor(settings->value(QStringLiteral("okColor"), group, QStringLiteral("#00FF00")).toString());
    m_ngColor = QColor(settings->value(QStringLiteral("ngColor"), group, QStringLiteral("#FF0000")).toString());
    m_fontSize = settings->value(QStringLiteral("fontsize"), group, 36).toInt();
    m_colorFormat = settings->value(QStringLiteral("colorFormat"), group, QStringLiteral("RGB")).toString();
}
