/*
 * Gives each annotation label a display colour. A palette, read once from the XML file in the
 * training settings folder, hands out the colours. The project's label list records which label
 * holds which colour and stores that as JSON in the project folder. labelColorFor is the entry
 * point: it returns a recorded colour, or takes the next free one and records it. load marks every
 * stored colour as taken in the palette so that new labels avoid it, and releaseUnusedLabelColors
 * and renameLabelColor give colours back through the palette's use counts.
 */
#include "LabelColors.h"

#include "TrainingContext.h"
#include "TrainingProjectFile.h"
#include "TrainingSingleton.h"

#include "base/ZDConfig.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace {

QString paletteFilePath()
{
    return ZDConfig::instance()->trainingSettingPath() + QStringLiteral("/labelcolor.xml");
}

} // namespace

LabelColorPalette *LabelColorPalette::instance()
{
    static QAtomicPointer<LabelColorPalette> slot;
    static QMutex lock;
    return trainingSingleton(slot, lock, [] {
        auto *palette = new LabelColorPalette;
        palette->m_colors = readFile(paletteFilePath());
        return palette;
    });
}

void LabelColorPalette::reloadForTest()
{
    m_colors = readFile(paletteFilePath());
}

QList<PaletteColor> LabelColorPalette::readFile(const QString &path)
{
    QList<PaletteColor> colors;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "label colours: cannot read" << path;
        return colors;
    }
    QXmlStreamReader xml(&file);
    PaletteColor current;
    // Desc and RGB fill the current entry, which is appended at each closing Color. It is not
    // cleared between entries, so a Color lacking one of them repeats the previous entry's value.
    // After a parse error, the entries read before it are kept.
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("Desc"))
                current.desc = xml.readElementText();
            else if (xml.name() == QLatin1String("RGB"))
                current.rgb = xml.readElementText();
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("Color")) {
            colors.append(current);
        }
    }
    if (xml.hasError())
        qDebug() << "label colours:" << path << "stops at line" << xml.lineNumber() << xml.errorString();
    return colors;
}

QString LabelColorPalette::nextColor()
{
    if (m_colors.isEmpty())
        return QString();
    bool anyFree = false;
    for (const PaletteColor &color : qAsConst(m_colors))
        anyFree = anyFree || !color.inUse;
    // When every colour is taken, all are freed again and the first palette colour is handed out
    // once more. For example, with three colours all in use, a fourth label gets the first colour
    // and its use count rises by one.
    if (!anyFree) {
        for (PaletteColor &color : m_colors)
            color.inUse = false;
    }
    for (PaletteColor &color : m_colors) {
        if (!color.inUse) {
            color.inUse = true;
            ++color.useCount;
            return color.rgb;
        }
    }
    return QString();
}

// Lowers the use count of the first entry with that text and frees it at zero, then returns the
// new count; an unknown colour returns 0.
int LabelColorPalette::releaseColor(const QString &rgb)
{
    for (PaletteColor &color : m_colors) {
        if (color.rgb == rgb) {
            --color.useCount;
            if (color.useCount == 0)
                color.inUse = false;
            return color.useCount;
        }
    }
    return 0;
}

// Marks the colour taken without counting a use.
void LabelColorPalette::markInUse(const QString &rgb)
{
    for (PaletteColor &color : m_colors) {
        if (color.rgb == rgb) {
            color.inUse = true;
            return;
        }
    }
}

LabelColorList *LabelColorList::instance()
{
    static QAtomicPointer<LabelColorList> slot;
    static QMutex lock;
    return trainingSingleton(slot, lock, [] { return new LabelColorList; });
}

QString LabelColorList::filePath() const
{
    // The folder path and the file name are joined with no separator in between.
    return TrainingContext::instance()->projectFolder() + QStringLiteral("labelColorList");
}

bool LabelColorList::load()
{
    bool opened = false;
    const QJsonArray array = trainingfile::readJson(filePath(), &opened).array();
    if (!opened)
        return false;
    LabelColorPalette *palette = LabelColorPalette::instance();
    // Entries are appended to what the list already holds, and values that are not objects are
    // skipped.
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        LabelColor color{object.value(QLatin1String("text")).toString(), object.value(QLatin1String("rgb")).toString()};
        palette->markInUse(color.rgb);
        m_colors.append(color);
    }
    return true;
}

bool LabelColorList::save()
{
    QJsonArray array;
    for (const LabelColor &color : qAsConst(m_colors)) {
        QJsonObject object;
        object.insert(QStringLiteral("text"), color.text);
        object.insert(QStringLiteral("rgb"), color.rgb);
        array.append(object);
    }
    const QString path = filePath();
    // The write's outcome goes to noteStoreWrite together with a callback that repeats this save
    // through the instance.
    return trainingfile::noteStoreWrite(path, trainingfile::writeJson(path, QJsonDocument(array)), QString(), QString(),
                                        [] { return LabelColorList::instance()->save(); });
}

int LabelColorList::indexOf(const QString &text) const
{
    for (int i = 0; i < m_colors.size(); ++i) {
        if (m_colors.at(i).text == text)
            return i;
    }
    return -1;
}

QString labelColorFor(const QString &label)
{
    // An empty label gets fixed green and is not recorded.
    if (label.isEmpty())
        return QStringLiteral("#00FF00");
    LabelColorList *list = LabelColorList::instance();
    const int index = list->indexOf(label);
    if (index >= 0)
        return list->rgbAt(index);
    // With an empty palette, the label is recorded with an empty colour.
    const QString rgb = LabelColorPalette::instance()->nextColor();
    list->append(LabelColor{label, rgb});
    return rgb;
}

void renameLabelColor(const QString &oldLabel, const QString &newLabel)
{
    // The old label's colour is freed only when its count falls to zero, so the new label may get
    // a different colour.
    releaseUnusedLabelColors(QSet<QString>{oldLabel});
    labelColorFor(newLabel);
}

void releaseUnusedLabelColors(const QSet<QString> &labels)
{
    LabelColorList *list = LabelColorList::instance();
    for (const QString &label : labels) {
        const int index = list->indexOf(label);
        if (index < 0)
            continue;
        // The entry is dropped only when no use of its colour is left. Each label's index is
        // looked up afresh, so a removal does not shift a later lookup.
        if (LabelColorPalette::instance()->releaseColor(list->rgbAt(index)) == 0)
            list->removeAt(index);
    }
}
