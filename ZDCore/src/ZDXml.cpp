#include "ZDXml.h"

#include <QByteArray>
#include <QDebug>
#include <QDomDocument>
#include <QIODevice>
#include <QXmlStreamReader>

namespace ZDXml {

namespace {

Check countDepth(QXmlStreamReader &reader, int maxDepth, QString *error)
{
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > maxDepth) {
                if (error)
                    *error = QStringLiteral("nested deeper than %1 levels (line %2)").arg(maxDepth).arg(reader.lineNumber());
                return Check::TooDeep;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("line %1, column %2: %3")
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(reader.errorString());
        return Check::NotWellFormed;
    }
    return Check::Ok;
}

template<typename Text>
bool parse(QDomDocument &doc, const Text &xml, QString *error, int maxDepth)
{
    QString reason;
    const Check check = checkDepth(xml, maxDepth, &reason);
    if (check != Check::Ok) {
        // Readers that stay silent on a broken text still leave a trace of a hostile one.
        if (check == Check::TooDeep)
            qWarning() << "ZDXml::setContent...refused a document" << reason;
        doc = QDomDocument();
        if (error)
            *error = reason;
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (doc.setContent(xml, false, &message, &line, &column))
        return true;
    if (error)
        *error = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
    return false;
}

} // namespace

Check checkDepth(const QByteArray &xml, int maxDepth, QString *error)
{
    QXmlStreamReader reader(xml);
    return countDepth(reader, maxDepth, error);
}

Check checkDepth(const QString &xml, int maxDepth, QString *error)
{
    QXmlStreamReader reader(xml);
    return countDepth(reader, maxDepth, error);
}

bool setContent(QDomDocument &doc, const QByteArray &xml, QString *error, int maxDepth)
{
    return parse(doc, xml, error, maxDepth);
}

bool setContent(QDomDocument &doc, const QString &xml, QString *error, int maxDepth)
{
    return parse(doc, xml, error, maxDepth);
}

bool setContent(QDomDocument &doc, QIODevice *device, QString *error, int maxDepth)
{
    if (!device || !device->isReadable()) {
        doc = QDomDocument();
        if (error)
            *error = QStringLiteral("not open for reading");
        return false;
    }
    return parse(doc, device->readAll(), error, maxDepth);
}

} // namespace ZDXml
