#pragma once
// Documents compared as parsed trees: attribute order carries no meaning (and QDom writes it
// differently from run to run), whitespace between elements neither.

#include <QDomDocument>
#include <QStringList>

namespace xmltest {

inline QString canonical(const QDomElement &e)
{
    QStringList attrs;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr a = map.item(i).toAttr();
        attrs << a.name() + QLatin1Char('=') + a.value();
    }
    attrs.sort();
    QString out = e.tagName() + QLatin1Char('{') + attrs.join(QLatin1Char(',')) + QLatin1Char('}');
    QString text;
    QStringList children;
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            children << canonical(n.toElement());
        else if (n.isText() || n.isCDATASection())
            text += n.nodeValue();
    }
    text = text.trimmed();
    if (!text.isEmpty())
        out += QLatin1Char('"') + text + QLatin1Char('"');
    if (!children.isEmpty())
        out += QLatin1Char('[') + children.join(QLatin1Char(' ')) + QLatin1Char(']');
    return out;
}

// The canonical form of a text's root element; "<not xml>" when it does not parse.
inline QString canonical(const QString &xml)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return QStringLiteral("<not xml>");
    return canonical(doc.documentElement());
}

} // namespace xmltest
