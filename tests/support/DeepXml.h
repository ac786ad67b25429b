#pragma once
// Documents nested far deeper than any reader takes, for the tests of the readers that refuse
// them before building a DOM (Qt 5's DOM builds and frees its tree one call per level, so 10^5
// levels overflow an 8 MiB stack).

#include <QByteArray>
#include <QtTest>

namespace deepxml {

// prefix, `levels` nested elements <tag>…</tag>, suffix.
inline QByteArray nested(int levels, const QByteArray &prefix = {}, const QByteArray &suffix = {},
                         const QByteArray &tag = "a")
{
    const QByteArray open = '<' + tag + '>';
    const QByteArray close = "</" + tag + '>';
    QByteArray xml;
    xml.reserve(prefix.size() + levels * (open.size() + close.size()) + suffix.size());
    xml += prefix;
    for (int i = 0; i < levels; ++i)
        xml += open;
    for (int i = 0; i < levels; ++i)
        xml += close;
    xml += suffix;
    return xml;
}

// A data column "levels" with the rows 10^5 and 10^6.
inline void levelRows()
{
    QTest::addColumn<int>("levels");
    QTest::newRow("10^5 levels") << 100000;
    QTest::newRow("10^6 levels") << 1000000;
}

} // namespace deepxml
