/*
 * Parses the option list, limit and trigger syntaxes declared alongside, and answers membership
 * questions on integer ranges. Option entries are read by readOptionEntry (key:shown, a-b range,
 * or a bare key), and limit ranges by readLimitRanges with readUnsignedBounds. Range expansion
 * stops at kMaxExpandedValues values per call, and counts and loop ends use 128-bit integers so
 * that bounds at the 64-bit limits cannot overflow. ZDRangeSet keeps ranges as 128-bit pairs next
 * to literal keys and tests a key by parsing it back to an integer, so it never builds the
 * expanded list. The functions share no state beyond the meta-type registration made at static
 * initialization.
 */
#include "controls/ZDPropertyText.h"

#include "base/ByteTextFormat.h"

#include <QStringList>

// Known to the meta-type system by name, so options travel in QVariantLists by that name too.
static const int s_featureInfoType = qRegisterMetaType<ZDFeatureInfo>("ZDFeatureInfo");

namespace {

// Wide enough for any difference of a signed and an unsigned 64-bit bound.
using Wide = __int128;

// Negative values reaching here always fit qint64 and the others fit quint64, since each range
// starts at a qint64 or quint64 bound and ends at a quint64 bound.
QString wideToText(Wide v)
{
    return v < 0 ? QString::number(qint64(v)) : QString::number(quint64(v));
}

Wide countOf(Wide low, Wide high)
{
    // Gives zero for a reversed range. For example, 3-5 gives 3, and -1 to 18446744073709551615
    // gives 2^64 + 1, which 128 bits can hold.
    return high < low ? 0 : high - low + 1;
}

// One entry of an option list, as parseFeatureList reads it.
struct OptionEntry
{
    bool isRange = false;
    QString key;
    QString shown;
    qint64 low = 0;   // a-b entries: left bound, signed
    quint64 high = 0; // a-b entries: right bound, unsigned
};

OptionEntry readOptionEntry(const QString &entry)
{
    OptionEntry e;
    // ':' is checked before '-', so "-1:Minus" is the key "-1" with shown text "Minus", not a
    // range. Everything after the first ':' is shown text.
    const int colon = entry.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        e.key = entry.left(colon).trimmed();
        e.shown = entry.mid(colon + 1).trimmed();
        return e;
    }
    // Splitting at the last '-' lets a negative left bound through: "-5-3" gives -5 to 3. A lone
    // "-7" gives 0 to 7, because its left text is empty.
    const int dash = entry.lastIndexOf(QLatin1Char('-'));
    if (dash >= 0) {
        e.isRange = true;
        e.low = entry.left(dash).toLongLong(); // unreadable reads as 0
        e.high = entry.mid(dash + 1).toULongLong();
        return e;
    }
    e.key = e.shown = entry.trimmed();
    return e;
}

// The RANGES half of a limit as bound texts: "x" -> (x, x), "a-b" -> (a, b), more parts ignored.
void readLimitRanges(const QString &rangesText, ZDLimitPairs &ranges)
{
    const QStringList entries = rangesText.split(QLatin1Char('|'));
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            continue;
        // Every '-' splits here, so "-5-3" has three parts and is dropped, and "-5" yields an
        // empty low-bound text.
        const QStringList parts = entry.split(QLatin1Char('-'));
        if (parts.size() == 1)
            ranges.append({QVariant(parts[0]), QVariant(parts[0])});
        else if (parts.size() == 2)
            ranges.append({QVariant(parts[0]), QVariant(parts[1])});
    }
}

// Reads range bounds as limitKeys does; false when one is unreadable.
bool readUnsignedBounds(const ZDLimitPairs &ranges, QVector<QPair<quint64, quint64>> &bounds)
{
    for (const auto &range : ranges) {
        bool okLow = false;
        bool okHigh = false;
        const quint64 low = range.first.toString().toULongLong(&okLow);
        const quint64 high = range.second.toString().toULongLong(&okHigh);
        // One unreadable bound fails the whole call, with the earlier pairs already in bounds. For
        // example, "1-5|x" appends (1, 5) and then returns false; both callers discard bounds on
        // false.
        if (!okLow || !okHigh)
            return false;
        bounds.append({low, high});
    }
    return true;
}

} // namespace

bool textEquals(const QString &a, const QString &b, bool ignoreCase)
{
    return a.compare(b, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

bool parseFeatureList(const QString &text, QVariantList &list)
{
    // Counts what this call appended, plain entries included. After 10 plain entries, a range of
    // 65530 values (10 + 65530 > 65536) is skipped whole, while a later, smaller range may still
    // fit.
    Wide appended = 0;
    const QStringList entries = text.split(QLatin1Char('|'));
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            continue;
        const OptionEntry e = readOptionEntry(entry);
        if (!e.isRange) {
            list.append(QVariant::fromValue(ZDFeatureInfo{QString(), e.key, e.shown}));
            ++appended;
            continue;
        }
        const Wide count = countOf(e.low, e.high);
        if (appended + count > kMaxExpandedValues)
            continue;
        // The loop end is computed in 128 bits, so a high of 18446744073709551615 stops the loop
        // instead of wrapping.
        for (Wide v = e.low; v < Wide(e.low) + count; ++v) {
            const QString number = wideToText(v);
            list.append(QVariant::fromValue(ZDFeatureInfo{QString(), number, number}));
        }
        appended += count;
    }
    // Entries the caller had already put in count too, so a non-empty list gives true even when
    // text added nothing.
    return !list.isEmpty();
}

bool findFeatureInList(const QString &text, const QString &key, QVariant *shown)
{
    const QStringList entries = text.split(QLatin1Char('|'));
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            continue;
        const OptionEntry e = readOptionEntry(entry);
        bool match = false;
        if (e.isRange) {
            // A one-range set tests the key without expanding it, using the same plain-decimal
            // rule, so "007" is not found in 0-10. There is no cap here, so a key inside a range
            // that parseFeatureList would skip is still found.
            ZDRangeSet one;
            one.addRange(e.low, e.high);
            match = one.contains(key);
        } else {
            // This is an exact, case-sensitive match, and the first matching entry wins.
            match = e.key == key;
        }
        if (match) {
            if (shown)
                *shown = e.isRange ? key : e.shown;
            return true;
        }
    }
    return false;
}

bool parseLimit(const QString &text, ZDLimitPairs &ranges, ZDLimitPairs &values)
{
    if (text.isEmpty())
        return false;
    const int rangesBefore = ranges.size();
    const int valuesBefore = values.size();
    const QStringList parts = text.split(QLatin1Char('_'));
    readLimitRanges(parts[0], ranges);
    if (parts.size() > 1)
        parseLimitValues(parts[1], values);
    // True only when this call added something, so "_" or "x-y-z" gives false. Parts after the
    // second '_' are ignored.
    return ranges.size() > rangesBefore || values.size() > valuesBefore;
}

bool parseLimitValues(const QString &text, ZDLimitPairs &pairs)
{
    const int before = pairs.size();
    const QStringList entries = text.split(QLatin1Char('|'));
    // A single ':' anywhere switches every entry to key:value reading. In that mode a-b entries
    // are not expanded, an entry without ':' is kept only when isAllDigits accepts it, and "a:b:c"
    // keeps a and b.
    if (text.contains(QLatin1Char(':'))) {
        for (const QString &entry : entries) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            if (parts.size() >= 2)
                pairs.append({QVariant(parts[0]), QVariant(parts[1])});
            else if (isAllDigits(entry))
                pairs.append({QVariant(entry), QVariant(entry)});
        }
        return pairs.size() > before;
    }
    qint64 appended = 0;
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            continue;
        const QStringList parts = entry.split(QLatin1Char('-'));
        if (parts.size() == 1) {
            pairs.append({QVariant(entry), QVariant(entry)});
            ++appended;
        } else if (parts.size() == 2) {
            // int bounds, counted in 64 bits so INT_MAX as upper bound ends the loop
            const qint64 low = parts[0].toInt();
            const qint64 high = parts[1].toInt();
            // For example, "3-5" appends the int QVariants 3, 4 and 5 as both key and value and
            // counts 3 toward the cap, while a single entry stays text. Unreadable or out-of-int
            // bounds read as 0.
            const qint64 count = high < low ? 0 : high - low + 1;
            if (appended + count > kMaxExpandedValues)
                continue;
            for (qint64 v = low; v <= high; ++v)
                pairs.append({QVariant(int(v)), QVariant(int(v))});
            appended += count;
        }
    }
    return pairs.size() > before;
}

bool limitKeys(const QString &limitText, QStringList &keys)
{
    ZDLimitPairs ranges;
    ZDLimitPairs values;
    if (!parseLimit(limitText, ranges, values))
        return false;
    QVector<QPair<quint64, quint64>> bounds;
    if (!readUnsignedBounds(ranges, bounds))
        return false;
    // The total is checked before anything is appended, so keys is untouched on failure. For
    // example, "0-4294967295" counts 4294967296 values and returns false.
    Wide total = 0;
    for (const auto &b : bounds)
        total += countOf(b.first, b.second);
    if (total > kMaxExpandedValues)
        return false;
    for (const auto &b : bounds) {
        for (Wide v = b.first; v <= Wide(b.second); ++v)
            keys.append(wideToText(v));
    }
    return true;
}

bool parseTriggerLinks(const QString &text, QVector<_tagZDTriggerLink> &links, const QString &separator)
{
    const QStringList parts = text.split(separator);
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        _tagZDTriggerLink link;
        // '!=' is looked for first, since its '=' would also match the second branch. "Type!=0"
        // gives Type, "0", op 1, and "Mode=1|2" gives Mode, "1|2", op 0. Parts with neither sign,
        // or with an empty name such as "=1", are skipped.
        const int notEqual = part.indexOf(QLatin1String("!="));
        const int equal = part.indexOf(QLatin1Char('='));
        if (notEqual >= 0) {
            link.link = part.left(notEqual).trimmed();
            link.values = part.mid(notEqual + 2).trimmed();
            link.op = 1;
        } else if (equal >= 0) {
            link.link = part.left(equal).trimmed();
            link.values = part.mid(equal + 1).trimmed();
            link.op = 0;
        } else {
            continue;
        }
        if (link.link.isEmpty())
            continue;
        links.append(link);
    }
    return !links.isEmpty();
}

ZDRangeSet ZDRangeSet::fromFeatureList(const QString &text)
{
    ZDRangeSet set;
    const QStringList entries = text.split(QLatin1Char('|'));
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            continue;
        const OptionEntry e = readOptionEntry(entry);
        if (e.isRange)
            set.addRange(e.low, e.high);
        else
            set.addKey(e.key);
    }
    return set;
}

ZDRangeSet ZDRangeSet::fromLimit(const QString &limitText)
{
    ZDRangeSet set;
    ZDLimitPairs ranges;
    // Takes the text before the first '_', the same part parseLimit treats as ranges. An empty
    // limit gives an empty set, which callers read as no limit.
    readLimitRanges(limitText.section(QLatin1Char('_'), 0, 0), ranges);
    QVector<QPair<quint64, quint64>> bounds;
    if (!readUnsignedBounds(ranges, bounds))
        return set;
    for (const auto &b : bounds)
        set.addUnsignedRange(b.first, b.second);
    return set;
}

void ZDRangeSet::addRange(qint64 low, quint64 high)
{
    // Widening to 128 bits keeps a negative low and a high above the qint64 maximum comparable.
    m_ranges.append({Wide(low), Wide(high)});
}

void ZDRangeSet::addUnsignedRange(quint64 low, quint64 high)
{
    m_ranges.append({Wide(low), Wide(high)});
}

bool ZDRangeSet::contains(const QString &key) const
{
    if (m_keys.contains(key))
        return true;
    if (m_ranges.isEmpty() || key.isEmpty())
        return false;
    bool ok = false;
    Wide n = 0;
    // A leading '-' selects the signed parse, so values down to the qint64 minimum can be read.
    // Any other text uses the unsigned parse, which reaches the quint64 maximum.
    if (key.startsWith(QLatin1Char('-')))
        n = key.toLongLong(&ok);
    else
        n = key.toULongLong(&ok);
    // only the text the expansion itself would write: no '+', blanks or leading zeros, no "-0"
    if (!ok || wideToText(n) != key)
        return false;
    for (const Range &r : m_ranges) {
        if (r.low <= n && n <= r.high)
            return true;
    }
    return false;
}

bool ZDRangeSet::isEmpty() const
{
    if (!m_keys.isEmpty())
        return false;
    for (const Range &r : m_ranges) {
        // A reversed range holds nothing, matching countOf, which gives 0 for it.
        if (r.low <= r.high)
            return false;
    }
    return true;
}
