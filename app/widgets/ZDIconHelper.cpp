/*
 * Two helpers, one per icon font, are made on the first setIcon and kept for the whole process;
 * each constructor registers its font file only when the family is not yet known. setIcon picks a
 * helper by code point, sets that helper's shared font on the button and writes the code point as
 * the button's text.
 */
#include "widgets/ZDIconHelper.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontDatabase>

namespace {
const char IconFontFile[] = ":/libcore_res/font/iconfont.ttf";
const char IconFontName[] = "iconfont";
const char AwesomeFontFile[] = ":/libcore_res/font/fontawesome-webfont.ttf";
const char AwesomeFontName[] = "FontAwesome";

// Both live for the whole process.
ZDIconHelper *iconFontHelper = nullptr;
ZDIconHelper *awesomeFontHelper = nullptr;

bool usesIconFont(int glyph)
{
    // Example: 0xE600 falls in the first range, 0xE501 does not, and 0xF015 goes to FontAwesome.
    return (glyph > 0xE501 && glyph < 0xE793) || (glyph >= 0xE8D6 && glyph <= 0xEA5C);
}
} // namespace

ZDIconHelper::ZDIconHelper(const QString &fontFile, const QString &fontName, QObject *parent)
    : QObject(parent)
{
    QFontDatabase database;
    if (!database.families().contains(fontName)) {
        const int id = QFontDatabase::addApplicationFont(fontFile);
        if (QFontDatabase::applicationFontFamilies(id).isEmpty())
            qDebug() << QStringLiteral("load %1 error").arg(fontName);
    }
    // If the family is still missing, m_font stays a default QFont and the glyph is drawn in it.
    if (QFontDatabase().families().contains(fontName)) {
        m_font = QFont(fontName);
        m_font.setHintingPreference(QFont::PreferNoHinting);
    }
}

void ZDIconHelper::createInstances()
{
    static bool created = false;
    if (created)
        return;
    created = true;
    iconFontHelper = new ZDIconHelper(QString::fromLatin1(IconFontFile), QString::fromLatin1(IconFontName));
    awesomeFontHelper = new ZDIconHelper(QString::fromLatin1(AwesomeFontFile), QString::fromLatin1(AwesomeFontName));
}

QString ZDIconHelper::familyFor(int glyph)
{
    return QString::fromLatin1(usesIconFont(glyph) ? IconFontName : AwesomeFontName);
}

void ZDIconHelper::setIcon(QAbstractButton *button, int glyph, int pixelSize)
{
    createInstances();
    if (!button)
        return;
    ZDIconHelper *helper = usesIconFont(glyph) ? iconFontHelper : awesomeFontHelper;
    if (pixelSize > 0)
        helper->m_font.setPixelSize(pixelSize);
    button->setFont(helper->m_font);
    const char32_t codePoint = char32_t(glyph);
    button->setText(QString::fromUcs4(&codePoint, 1));
}
