#pragma once
// The blocks of the regular-expression builder, without widgets: the block value type, the
// catalogue of the builder's buttons, the readable quantifier text, and the parse-back that
// cuts an expression (typically a device's setting value, so any text at all) into blocks.
// Pure functions on strings; callable from any thread once the language is loaded.

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

// One block of an expression: a pattern fragment and, for repeatable blocks, its quantifier.
struct RegExpItem
{
    QString name;           // category shown first in the list
    QString text;           // what the block stands for
    QString pattern;        // the expression fragment
    bool repeatable = true; // takes a quantifier
    bool custom = false;    // pattern typed by the user
    QString quantifier;     // appended after pattern, e.g. "{3}" or "+"
    QString quantifierText; // describeQuantifier(quantifier)

    RegExpItem() = default;
    RegExpItem(const QString &name, const QString &pattern, const QString &text, bool repeatable, bool custom);

    // The block's line in the builder's list.
    QString displayText() const;
    // What the block adds to the expression.
    QString fragment() const { return custom || repeatable ? pattern + quantifier : pattern; }

    bool operator==(const RegExpItem &other) const;
};
Q_DECLARE_METATYPE(RegExpItem)

using RegExpBlockMap = QMap<QString, RegExpItem>;

// One button of the builder's catalogue: its object name, its caption and its block.
struct RegExpCatalogueEntry
{
    QString objectName;
    QString caption;
    RegExpItem item;
};

// The 86 block buttons in catalogue order, captions and names already translated.
QVector<RegExpCatalogueEntry> regExpCatalogue();
// Catalogue blocks keyed by pattern (every entry but the custom one, whose pattern is empty).
RegExpBlockMap regExpPatternBlocks(const QVector<RegExpCatalogueEntry> &catalogue);

// Readable form of a quantifier ("{3}", "3", "+", "2,5", ...), beginning with a space.
QString describeQuantifier(QString quantifier);

// A custom fixed-characters block holding `text` as it stands.
RegExpItem customRegExpBlock(const QString &text);
// The expression of a block sequence: the fragments concatenated, nothing added.
QString joinRegExpBlocks(const QVector<RegExpItem> &blocks);

// Index of the character that closes the opener at `from` (escaped characters do not count),
// or -1.
int findClosing(const QString &text, int from, QChar open, QChar close);
// Tokens of an expression: runs (escapes included), classes, groups, quantifiers and single
// metacharacters. None is empty; together they are the input.
QStringList splitRegExp(const QString &pattern);
// The blocks the parse-back chooses for `pattern`, by the block rules alone.
QVector<RegExpItem> parseRegExpBlocks(const QString &pattern, const RegExpBlockMap &catalogue);
// The blocks that show `pattern` in the builder: those of parseRegExpBlocks when they rebuild the
// input exactly, else one custom block of the whole input (so opening the builder on a text never
// changes it, whatever the text).
QVector<RegExpItem> regExpBlocksFor(const QString &pattern, const RegExpBlockMap &catalogue);
