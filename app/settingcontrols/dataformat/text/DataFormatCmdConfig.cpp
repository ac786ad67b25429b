/*
 * Loads the rule-command catalogue from the compiled-in XML with a streaming reader. load walks
 * classification elements, dfReadFunction fills each function and dfReadParam each lineedit
 * parameter. Names, descriptions and notes are translated as they are read, and elements with
 * other names are skipped whole. Lookups by group name or command code scan the loaded groups in
 * order, and the first match wins.
 */
#include "DataFormatCmdConfig.h"

#include "base/ZDI18nUtil.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

const char kDfCatalogue[] = ":/res/xml/dataformattools.xml";

// Reads the text of the current element; a reader error leaves what was read.
QString dfElementText(QXmlStreamReader &xml)
{
    // Nested child elements are skipped, so only the element's direct text is kept. The reader is
    // left on the element's end, so the caller's next readNext moves past it.
    return xml.readElementText(QXmlStreamReader::SkipChildElements);
}

DataFormatParamInfo dfReadParam(QXmlStreamReader &xml)
{
    DataFormatParamInfo p;
    // Ends at the lineedit end element, at end of input or at a reader error. On error the partly
    // filled parameter is returned and dfReadFunction discards it by checking hasError.
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("lineedit"))
            break;
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("note"))
            p.note = translateText(dfElementText(xml));
        else if (name == QLatin1String("type"))
            p.type = dfElementText(xml);
        else if (name == QLatin1String("length"))
            p.length = dfElementText(xml);
        else if (name == QLatin1String("max"))
            p.max = dfElementText(xml);
        else
            xml.skipCurrentElement();
    }
    return p;
}

// Appends the function when its end element is reached; a reader error drops it.
void dfReadFunction(QXmlStreamReader &xml, DataFormatClassification &group)
{
    DataFormatFunction f;
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        // A function is appended only here. Running out of input or hitting an error returns
        // without appending it.
        if (xml.isEndElement() && xml.name() == QLatin1String("function")) {
            group.functions << f;
            return;
        }
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("cmd"))
            f.cmd = dfElementText(xml);
        else if (name == QLatin1String("name"))
            f.name = translateText(dfElementText(xml));
        else if (name == QLatin1String("description"))
            f.description = translateText(dfElementText(xml));
        else if (name == QLatin1String("lineedit")) {
            const DataFormatParamInfo p = dfReadParam(xml);
            if (!xml.hasError())
                f.params << p;
        } else
            xml.skipCurrentElement();
    }
}

} // namespace

// The catalogue's resource group is linked as a static archive: its registration runs on demand.
static void dfInitCatalogueResource()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this file-scope helper.
    Q_INIT_RESOURCE(morvane_dataformat);
}

DataFormatCmdConfig::DataFormatCmdConfig(QObject *parent)
    : QObject(parent)
{
    // The resource must be registered before load, or the ":/" path does not exist and the
    // catalogue stays empty.
    dfInitCatalogueResource();
    load(QString::fromLatin1(kDfCatalogue));
}

void DataFormatCmdConfig::load(const QString &path)
{
    // Cleared first, so a failed open leaves the catalogue empty and a second load never
    // accumulates groups.
    m_classifications.clear();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QXmlStreamReader xml(file.readAll());
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("classification"))
            continue;
        DataFormatClassification group;
        // A group is kept only when its end element was reached. An error inside a group drops
        // that group, while complete earlier groups stay.
        bool closed = false;
        while (!xml.atEnd() && !xml.hasError()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("classification")) {
                closed = true;
                break;
            }
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("classification_name"))
                group.name = translateText(dfElementText(xml));
            else if (xml.name() == QLatin1String("function"))
                dfReadFunction(xml, group);
            else
                xml.skipCurrentElement();
        }
        if (closed)
            m_classifications << group;
    }
}

QStringList DataFormatCmdConfig::classificationNames() const
{
    QStringList names;
    for (const DataFormatClassification &c : m_classifications)
        names << c.name;
    return names;
}

// Stops after the first group with that name, so the functions of later groups with the same name
// are never returned.
QList<QPair<QString, QString>> DataFormatCmdConfig::functions(const QString &classificationName) const
{
    QList<QPair<QString, QString>> out;
    for (const DataFormatClassification &c : m_classifications) {
        if (c.name != classificationName)
            continue;
        for (const DataFormatFunction &f : c.functions)
            out << qMakePair(f.cmd, f.name);
        break;
    }
    return out;
}

// Exact, case-sensitive match. The pointer refers into m_classifications and is invalidated by the
// next load.
const DataFormatFunction *DataFormatCmdConfig::find(const QString &code) const
{
    for (const DataFormatClassification &c : m_classifications)
        for (const DataFormatFunction &f : c.functions)
            if (f.cmd == code)
                return &f;
    return nullptr;
}

QString DataFormatCmdConfig::commandName(const QString &code) const
{
    const DataFormatFunction *f = find(code);
    return f ? f->name : QString();
}

QString DataFormatCmdConfig::commandDescription(const QString &code) const
{
    const DataFormatFunction *f = find(code);
    return f ? f->description : QString();
}

QList<DataFormatParamInfo> DataFormatCmdConfig::paramInfos(const QString &code) const
{
    const DataFormatFunction *f = find(code);
    return f ? f->params : QList<DataFormatParamInfo>();
}
