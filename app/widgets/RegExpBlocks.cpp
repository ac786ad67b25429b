/*
 * Builds the block model of the regular-expression builder: the catalogue of button blocks, the
 * wording for quantifiers, and the parse-back from text to blocks. splitRegExp cuts the text into
 * tokens, using findClosing for bracketed parts. parseInto turns those tokens into blocks,
 * recursing into unquantified groups and matching runs against the pattern-keyed map from
 * regExpPatternBlocks. regExpBlocksFor keeps that result only when joinRegExpBlocks reproduces the
 * input exactly; otherwise it returns one custom block. All wording comes from translateText.
 */
#include "widgets/RegExpBlocks.h"

#include "base/ZDI18nUtil.h"

namespace {

// translateText on a key (a name that member functions cannot take for QObject::tr).
QString ids(const char *key)
{
    return translateText(QLatin1String(key));
}

RegExpItem structureBlock(const char *nameKey, const QString &pattern)
{
    // Structure blocks are neither repeatable nor custom, so fragment() never appends a quantifier
    // and displayText() shows them quoted; the pattern doubles as the text.
    return RegExpItem(ids(nameKey), pattern, pattern, false, false);
}

// Groups nested deeper than the engine itself accepts (PCRE2's default limit is 250) stay one
// block, so a hostile text cannot exhaust the stack.
constexpr int MaxGroupDepth = 250;

bool isQuantifierToken(const QString &token)
{
    // Only the first character decides; splitRegExp emits '*', '+' and '?' as single tokens and a
    // closed '{' as one whole braced token.
    if (token.isEmpty())
        return false;
    const QChar c = token.at(0);
    return c == QLatin1Char('{') || c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?');
}

// True when the character at `at` is escaped by an odd run of backslashes before it.
bool isEscaped(const QString &text, int at)
{
    // Counts the backslashes directly before `at`, e.g. in `a\.` the dot has one (escaped), while
    // in `a\\.` it has two (not escaped).
    int backslashes = 0;
    for (int i = at - 1; i >= 0 && text.at(i) == QLatin1Char('\\'); --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

void attachQuantifier(RegExpItem &item, const QString &quantifier)
{
    // The wording is stored next to the quantifier so that displayText need not recompute it.
    item.quantifier = quantifier;
    item.quantifierText = describeQuantifier(quantifier);
}

void parseInto(const QString &pattern, const RegExpBlockMap &catalogue, int depth, QVector<RegExpItem> &out)
{
    // A token counts as quantified when the next token is a quantifier; every branch that uses it
    // consumes that token with ++i, so it is not parsed again.
    const QStringList tokens = splitRegExp(pattern);
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &t = tokens.at(i);
        const bool quantified = i + 1 < tokens.size() && isQuantifierToken(tokens.at(i + 1));
        // splitRegExp always emits '|' as a token of its own, and here it becomes the OR structure
        // block.
        if (t.startsWith(QLatin1Char('|'))) {
            out.append(structureBlock("#IDS_REGEXP_OR", QStringLiteral("|")));
            continue;
        }
        if (t.startsWith(QLatin1Char('('))) {
            // A quantifier applies to the whole group, which start, content and end blocks could
            // not express, so a quantified group stays one custom block carrying it; reaching
            // MaxGroupDepth does the same and bounds the recursion.
            if (quantified || depth >= MaxGroupDepth) {
                RegExpItem block = customRegExpBlock(t);
                if (quantified)
                    attachQuantifier(block, tokens.at(++i));
                out.append(block);
                continue;
            }
            out.append(structureBlock("#IDS_REGEXP_GROUP_START", QStringLiteral("(")));
            // Strips the outer parentheses, e.g. '(ab)' recurses on 'ab'. An unclosed run such as
            // '(ab' also starts with '(' and yields '(a)' here, which the round-trip check in
            // regExpBlocksFor detects.
            parseInto(t.mid(1, t.size() - 2), catalogue, depth + 1, out);
            out.append(structureBlock("#IDS_REGEXP_GROUP_END", QStringLiteral(")")));
            continue;
        }
        // A token equal to a catalogue pattern keeps its catalogue block only when it is
        // quantified; unquantified it becomes a custom block with the same pattern, so its
        // fragment is unchanged.
        const auto known = catalogue.constFind(t);
        if (known != catalogue.cend()) {
            if (quantified) {
                RegExpItem block = known.value();
                attachQuantifier(block, tokens.at(++i));
                out.append(block);
            } else {
                out.append(customRegExpBlock(t));
            }
            continue;
        }
        // The shortest tail that is a catalogue block; a tail never starts inside an escape.
        int split = -1;
        // The tail is split off so that a following quantifier attaches only to it, as the engine
        // applies it, e.g. 'ab+' with 'b' in the catalogue gives custom 'a', then 'b' with '+'.
        // For `a\.` the tail '.' at n = 2 is rejected as escaped, and n = 1 finds `\.`.
        for (int n = t.size() - 1; n >= 1; --n) {
            if (!isEscaped(t, n) && catalogue.contains(t.mid(n))) {
                split = n;
                break;
            }
        }
        // A following quantifier is left alone here and becomes its own block on the next pass, so
        // the join still reproduces the text.
        if (split < 0) {
            out.append(customRegExpBlock(t));
            continue;
        }
        // The head before the tail stays one unquantified custom block.
        out.append(customRegExpBlock(t.left(split)));
        RegExpItem tail = catalogue.value(t.mid(split));
        if (quantified)
            attachQuantifier(tail, tokens.at(++i));
        out.append(tail);
    }
}

} // namespace

RegExpItem::RegExpItem(const QString &name, const QString &pattern, const QString &text, bool repeatable, bool custom)
    : name(name)
    , text(text.isEmpty() ? pattern : text)
    , pattern(pattern)
    , repeatable(repeatable)
    , custom(custom)
{
}

QString RegExpItem::displayText() const
{
    // Has three forms. Structure blocks show the name and the quoted text. Blocks with
    // one-character text add the quantifier wording after the quote, e.g. the fixed block 'A' with
    // '{3}' ends in " 'A' x 3 " and then the plural word. Blocks with longer text, such as the
    // two-space text of the class buttons, drop the quotes.
    const QString quoted = name + QStringLiteral(" '") + text + QLatin1Char('\'');
    if (!custom && !repeatable)
        return quoted;
    if (text.size() == 1)
        return quoted + quantifierText;
    return name + QLatin1Char(' ') + text + quantifierText;
}

bool RegExpItem::operator==(const RegExpItem &other) const
{
    // Every field is compared, the quantifier included, so one catalogue block with two different
    // repetitions gives two unequal items.
    return name == other.name && text == other.text && pattern == other.pattern && repeatable == other.repeatable
        && custom == other.custom && quantifier == other.quantifier && quantifierText == other.quantifierText;
}

QVector<RegExpCatalogueEntry> regExpCatalogue()
{
    QVector<RegExpCatalogueEntry> entries;
    // The text of the class buttons is two spaces, so displayText shows the translated caption
    // followed by the quantifier, without quotes.
    const struct
    {
        const char *object;
        const char *key;
        const char *pattern;
    } classes[] = {
        {"pushButton_digit", "#IDS_REGEXP_DIGIT", "[0-9]"},
        {"pushButton_upper", "#IDS_REGEXP_UPPER", "[A-Z]"},
        {"pushButton_lower", "#IDS_REGEXP_LOWER", "[a-z]"},
        {"pushButton_upper_lower", "#IDS_REGEXP_UPPER_LOWER", "[A-Za-z]"},
        {"pushButton_any", "#IDS_REGEXP_ANY", "."},
        {"pushButton_digit_upper", "#IDS_REGEXP_DIGIT_UPPER", "[0-9A-Z]"},
        {"pushButton_digit_lower", "#IDS_REGEXP_DIGIT_LOWER", "[0-9a-z]"},
        {"pushButton_digit_upper_lower", "#IDS_REGEXP_DIGIT_UPPER_LOWER", "[0-9A-Za-z]"},
    };
    for (const auto &c : classes) {
        const QString caption = ids(c.key);
        entries.append({QLatin1String(c.object), caption,
                        RegExpItem(caption, QLatin1String(c.pattern), QStringLiteral("  "), true, false)});
    }

    const QString fixed = ids("#IDS_REGEXP_FIXED");
    // All fixed blocks share the translated FIXED name; only the caption, the pattern and the text
    // vary.
    auto addFixed = [&](const QString &object, const QString &caption, const QString &pattern, const QString &text) {
        entries.append({object, caption, RegExpItem(fixed, pattern, text, true, false)});
    };
    const QString alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Each of the 62 digits and letters is its own caption, pattern and text, and names its
    // button.
    for (const QChar c : alphabet)
        addFixed(QStringLiteral("pushButton_") + c, c, c, c);
    // The space pattern is backslash-escaped, and its caption and its text are both the translated
    // word.
    addFixed(QStringLiteral("pushButton_spac"), ids("#IDS_REGEXP_SPAC"), QStringLiteral("\\ "), ids("#IDS_REGEXP_SPAC"));
    const QStringList specials = {QStringLiteral("_"),    QStringLiteral("-"), QStringLiteral("."),
                                  QStringLiteral("/"),    QStringLiteral("\\"), QStringLiteral("<"),
                                  QStringLiteral(">"),    QStringLiteral("*"), QStringLiteral("#"),
                                  QStringLiteral("+"),    QString(QChar(0x00A5))};
    // Paired with `specials` index by index, and the loop below relies on both lists having the
    // same length; several entries are backslash-escaped so that the block matches its character
    // literally.
    const QStringList specialPatterns = {QStringLiteral("_"),    QStringLiteral("\\-"), QStringLiteral("\\."),
                                         QStringLiteral("/"),    QStringLiteral("\\\\"), QStringLiteral("<"),
                                         QStringLiteral(">"),    QStringLiteral("\\*"), QStringLiteral("\\#"),
                                         QStringLiteral("\\+"),  QString(QChar(0x00A5))};
    // Buttons special_1 to special_11 pass the pattern as the text too, so the list shows the
    // escaped form.
    for (int i = 0; i < specials.size(); ++i)
        addFixed(QStringLiteral("pushButton_special_%1").arg(i + 1), specials.at(i), specialPatterns.at(i),
                 specialPatterns.at(i));
    // An empty pattern keeps this block out of regExpPatternBlocks.
    entries.append({QStringLiteral("pushButton_special_12"), ids("#IDS_Custom"),
                    RegExpItem(ids("#IDS_REGEXP_CUSTOM_FIXED_CHAR"), QString(), QString(), true, true)});

    entries.append({QStringLiteral("pushButton_structure_1"), QStringLiteral("("),
                    structureBlock("#IDS_REGEXP_GROUP_START", QStringLiteral("("))});
    entries.append({QStringLiteral("pushButton_structure_2"), QStringLiteral("|"),
                    structureBlock("#IDS_REGEXP_OR", QStringLiteral("|"))});
    entries.append({QStringLiteral("pushButton_structure_3"), QStringLiteral(")"),
                    structureBlock("#IDS_REGEXP_GROUP_END", QStringLiteral(")"))});
    return entries;
}

RegExpBlockMap regExpPatternBlocks(const QVector<RegExpCatalogueEntry> &catalogue)
{
    RegExpBlockMap blocks;
    for (const RegExpCatalogueEntry &entry : catalogue) {
        // Keyed by pattern through QMap::insert, so if two entries had the same pattern, the later
        // one would replace the earlier.
        if (!entry.item.pattern.isEmpty())
            blocks.insert(entry.item.pattern, entry.item);
    }
    return blocks;
}

QString describeQuantifier(QString q)
{
    if (q.isEmpty())
        return QString();
    // Accepts both braced and bare forms, so '{2,5}' and '2,5' give the same wording.
    if (q.startsWith(QLatin1Char('{'))) {
        q = q.mid(1);
        q.chop(1);
    }
    const QString timer = ids("#IDS_REGEXP_TIMER");
    const QString timers = ids("#IDS_REGEXP_TIMERS");
    // 1, 2 and 3 are matched as strings first, e.g. '3' gives ' x 3 ' followed by the plural word.
    if (q == QLatin1String("1"))
        return QStringLiteral(" x 1 %1").arg(timer);
    if (q == QLatin1String("2") || q == QLatin1String("3"))
        return QStringLiteral(" x %1 %2").arg(q, timers);
    if (q == QLatin1String("+"))
        return QStringLiteral(" x %1").arg(ids("#IDS_REGEXP_ONE_OR_MORE"));
    if (q == QLatin1String("*"))
        return QStringLiteral(" x %1").arg(ids("#IDS_REGEXP_ZERO_OR_MORE"));
    if (q == QLatin1String("?"))
        return QStringLiteral(" x %1").arg(ids("#IDS_REGEXP_ZERO_OR_ONE"));

    // What remains is 'n', ',m', 'n,' or 'n,m'. For example, '5' gives ' x 5' with the plural, '0'
    // takes the singular since n <= 1, and a non-number reads as 0 through toInt.
    const int comma = q.indexOf(QLatin1Char(','));
    if (comma < 0) {
        const int n = q.toInt();
        return QStringLiteral(" x %1 %2").arg(n).arg(n <= 1 ? timer : timers);
    }
    // ',5' gives ' x 0', the word for 'to', 5 and the plural, while ',1' and ',0' collapse to a
    // single count.
    if (comma == 0) {
        const int m = q.mid(1).toInt();
        if (m > 1)
            return QStringLiteral(" x 0 %1 %2 %3").arg(ids("#IDS_REGEXP_TO")).arg(m).arg(timers);
        return QStringLiteral(" x %1 %2").arg(m).arg(timer);
    }
    // '2,' means at least 2; any other form with a comma is n to m, e.g. '2,5'.
    if (comma == q.size() - 1)
        return QStringLiteral(" x %1 %2 %3").arg(ids("#IDS_REGEXP_ATLEAST"), q.left(comma), timers);
    return QStringLiteral(" x %1 %2 %3 %4").arg(q.left(comma), ids("#IDS_REGEXP_TO"), q.mid(comma + 1), timers);
}

RegExpItem customRegExpBlock(const QString &text)
{
    // Custom and repeatable, so fragment() appends any quantifier, and displayText quotes the text
    // only when it is one character long.
    return RegExpItem(ids("#IDS_REGEXP_CUSTOM_FIXED_CHAR"), text, text, true, true);
}

QString joinRegExpBlocks(const QVector<RegExpItem> &blocks)
{
    QString expression;
    for (const RegExpItem &block : blocks)
        expression += block.fragment();
    return expression;
}

int findClosing(const QString &text, int from, QChar open, QChar close)
{
    // Nesting depth counts from `from`, so the opener there takes it to 1 and its matching closer
    // brings it back to 0, e.g. '(a(b))' from 0 returns 5. A character right after a backslash is
    // skipped.
    int depth = 0;
    QChar previous;
    for (int i = qMax(0, from); i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (previous != QLatin1Char('\\')) {
            if (c == open) {
                ++depth;
            } else if (c == close) {
                if (--depth == 0)
                    return i;
            }
        }
        previous = c;
    }
    return -1;
}

QStringList splitRegExp(const QString &pattern)
{
    QStringList tokens;
    QString run;
    // Ends the current literal run; empty runs are dropped, which keeps every token non-empty.
    auto flush = [&]() {
        if (!run.isEmpty())
            tokens.append(run);
        run.clear();
    };
    // A bracketed token from i to its closer, or the opener starting a new run.
    auto bracketed = [&](int &i, QChar open, QChar close) {
        flush();
        const int j = findClosing(pattern, i, open, close);
        // Without a closer, the opener starts a literal run that the following characters join, so
        // no character is lost.
        if (j < 0) {
            run = open;
            return;
        }
        tokens.append(pattern.mid(i, j - i + 1));
        // Jumps to the closer, and the loop's ++i resumes after it.
        i = j;
    };
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Keeps an escape pair in one run so that `\(` or `\.` is never taken as a metacharacter;
        // a lone trailing backslash falls to the final branch.
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            run += c;
            run += pattern.at(++i);
        } else if (c == QLatin1Char('[')) {
            bracketed(i, QLatin1Char('['), QLatin1Char(']'));
        } else if (c == QLatin1Char('(')) {
            bracketed(i, QLatin1Char('('), QLatin1Char(')'));
        } else if (c == QLatin1Char('{')) {
            bracketed(i, QLatin1Char('{'), QLatin1Char('}'));
        } else if (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?') || c == QLatin1Char('.')
                   || c == QLatin1Char('^') || c == QLatin1Char('$') || c == QLatin1Char('|')) {
            // Single metacharacters end the run and stand alone, e.g. 'ab+' gives 'ab' and '+'.
            flush();
            tokens.append(QString(c));
        } else {
            run += c;
        }
    }
    flush();
    return tokens;
}

QVector<RegExpItem> parseRegExpBlocks(const QString &pattern, const RegExpBlockMap &catalogue)
{
    QVector<RegExpItem> blocks;
    // Starts at depth 0, and each nested group adds one.
    parseInto(pattern, catalogue, 0, blocks);
    return blocks;
}

QVector<RegExpItem> regExpBlocksFor(const QString &pattern, const RegExpBlockMap &catalogue)
{
    QVector<RegExpItem> blocks = parseRegExpBlocks(pattern, catalogue);
    // For example, '(ab' rebuilds as '(a)', which differs from the input, so the whole text
    // becomes one custom block.
    if (joinRegExpBlocks(blocks) == pattern)
        return blocks;
    // Unbalanced groups and parentheses inside classes: the block rules would change the text.
    return {customRegExpBlock(pattern)};
}
