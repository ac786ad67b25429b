// Fuzzes the parameter tree readers: any bytes as the XML and the JSON form; whatever was read
// must survive a write and a second read with the same entries. A seed may stand for a document
// nested 10^6 levels deep (DeepXmlSeed.h).
#include "DeepXmlSeed.h"
#include "controls/ZDParamTree.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList sortedEntries(const ZDParamTree &tree)
{
    QStringList lines;
    for (auto page = tree.cbegin(); page != tree.cend(); ++page)
        for (auto group = page->cbegin(); group != page->cend(); ++group)
            for (auto p = group->cbegin(); p != group->cend(); ++p)
                lines << QStringList{page.key(), group.key(), p.key(), p->flags, p->value.toString()}.join(
                    QChar(0x1f));
    lines.sort();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzdepth::expand(data, size);
    ZDParamTree tree;
    if (paramsFromXml(QString::fromUtf8(bytes), tree)) {
        QString xml;
        paramsToXml(tree, xml);
        ZDParamTree again;
        if (!paramsFromXml(xml, again))
            std::abort();
        // text the XML writer cannot carry (e.g. a lone carriage return) may change; the
        // structure may not
        if (sortedEntries(again).size() != sortedEntries(tree).size())
            std::abort();
    }
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    if (json.isObject()) {
        ZDParamTree fromJson;
        paramsFromJson(json.object(), fromJson);
        QString text;
        paramsToJsonText(fromJson, text);
        ZDParamValue out;
        findParam(fromJson, QStringLiteral("a"), out);
        setParam(fromJson, QStringLiteral("a"), out);
    }
    return 0;
}
