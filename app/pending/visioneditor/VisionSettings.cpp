/*
 * Makes one settings object on first use, maps verdict codes to colours, and restores the
 * defaults.
 */
#include "visioneditor/VisionSettings.h"

VisionSettings *VisionSettings::instance()
{
    static VisionSettings *settings = new VisionSettings; // lives as long as the program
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
        // Any other code, such as 2 or -1, gives an invalid QColor.
        return QColor();
    }
}

void VisionSettings::reset()
{
    m_okColor = QColor(Qt::green);
    m_ngColor = QColor(Qt::red);
    m_fontSize = 36;
    m_colorFormat = QStringLiteral("RGB");
}
