#pragma once
// Stand-in for the vision result display settings until the vision workflow editor is built:
// the OK and NG colours of verdicts, the result font size and the colour format, with their
// defaults (green, red, 36, "RGB"), settable in place of the editor's settings page. It serves
// the vision view's settings hook (visionview/VisionViewHooks.h), filled by installVisionEditor.
// GUI thread.

#include "visionview/VisionViewHooks.h"

#include <QColor>
#include <QObject>
#include <QString>

class VisionSettings : public QObject, public IVisionResultSettings
{
    Q_OBJECT
public:
    // Made on first use with the defaults.
    static VisionSettings *instance();

    // The OK colour for 0, the NG colour for 1, an invalid colour otherwise.
    QColor judgeColor(int judgement) const override;
    int fontSize() const override { return m_fontSize; }
    QString colorFormat() const { return m_colorFormat; }

    void setOkColor(const QColor &colour) { m_okColor = colour; }
    void setNgColor(const QColor &colour) { m_ngColor = colour; }
    void setFontSize(int size) { m_fontSize = size; }
    void setColorFormat(const QString &format) { m_colorFormat = format; }
    // Back to the defaults.
    void reset();

private:
    VisionSettings() { reset(); }

    QColor m_okColor;
    QColor m_ngColor;
    int m_fontSize = 36;
    QString m_colorFormat;
};
