#pragma once
// Shows a glyph of one of the program's two icon fonts ("iconfont", "FontAwesome") as the
// text of a button. The font is chosen by the code point.

#include <QFont>
#include <QObject>

class QAbstractButton;

class ZDIconHelper : public QObject
{
    Q_OBJECT
public:
    ZDIconHelper(const QString &fontFile, const QString &fontName, QObject *parent = nullptr);

    static void setIcon(QAbstractButton *button, int glyph, int pixelSize);

    // The family whose font setIcon uses for a code point.
    static QString familyFor(int glyph);

    QFont font() const { return m_font; }

private:
    static void createInstances();

    QFont m_font;
};
