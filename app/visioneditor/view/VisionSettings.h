#pragma once
// The display settings of vision images, read once from the settings store (group
// "VISIONIMAGE"): the colours of OK and NG verdicts, the font size of the result marks and the
// colour format of the pixel read-out. One object for the process, made on first use and never
// deleted; it serves the vision view's settings hook (visionview/VisionViewHooks.h), filled by
// installVisionEditor. GUI thread.

#include "visionview/VisionViewHooks.h"

#include <QColor>
#include <QObject>
#include <QString>

class VisionSettings : public QObject, public IVisionResultSettings
{
    Q_OBJECT
public:
    static VisionSettings *instance();

    // The OK colour for 0, the NG colour for 1, an invalid colour otherwise.
    QColor judgeColor(int judgement) const override;
    int fontSize() const override { return m_fontSize; }
    QString colorFormat() const { return m_colorFormat; }

    // Reads the settings (defaults where absent).
    void load();
    // For tests that look at other values: set one, or go back to what the settings say.
    void setOkColor(const QColor &colour) { m_okColor = colour; }
    void setNgColor(const QColor &colour) { m_ngColor = colour; }
    void setFontSize(int size) { m_fontSize = size; }
    void setColorFormat(const QString &format) { m_colorFormat = format; }
    void reset() { load(); }

signals:
    void optionChanged(int option);
    void okTextChanged(QString text);
    void ngTextChanged(QString text);
    void colorChanged(int which);
    void fontSizeChanged(int size);

private:
    VisionSettings() = default;

    QColor m_okColor = Qt::green;
    QColor m_ngColor = Qt::red;
    int m_fontSize = 36;
    QString m_colorFormat = QStringLiteral("RGB");
};
