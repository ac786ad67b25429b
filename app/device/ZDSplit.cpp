/*
 * Splits a command text into keys made of letter runs, each taking the characters before it as its
 * value. The values can then be read as integers or ranges. The free functions read min-max texts
 * and hand range lists to the data-stream codec to parse and expand.
 */
#include "device/ZDSplit.h"

#include "ZDDataStreamCodec.h"

ZDSplit::ZDSplit(const QString &text, int hexMode)
    : hexMode(hexMode != 0)
{
    parse(text);
}

// Only ASCII letters can be keys. Digits, signs, separators and every other character belong to
// values.
bool ZDSplit::isDelimiter(QChar c) const
{
    const ushort u = c.unicode();
    const bool lower = u >= 'a' && u <= 'z';
    const bool upper = u >= 'A' && u <= 'Z';
    if (hexMode)
        return (lower && u >= 'g') || (upper && u >= 'G');
    return lower || upper;
}

// A run of letters is one key and takes the characters gathered since the previous key: "12AB3C"
// gives AB → 12 and C → 3. Characters after the last key are dropped. A key with nothing before it
// gets an empty value, and a repeated key keeps its last value.
void ZDSplit::parse(const QString &text)
{
    QString key;
    QString value;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isDelimiter(c)) {
            value.append(c);
            continue;
        }
        key.append(c);
        if (i + 1 == text.size() || !isDelimiter(text.at(i + 1))) {
            values.insert(key, value);
            key.clear();
            value.clear();
        }
    }
}

bool ZDSplit::intValue(const QString &key, int &out) const
{
    const QString v = value(key);
    if (v.isEmpty())
        return false;
    bool ok = false;
    out = v.toInt(&ok);
    return ok;
}

bool ZDSplit::range(const QString &key, int &min, int &max) const
{
    return parseRange(value(key), min, max);
}

bool ZDSplit::rangeValues(const QString &key, QStringList &out) const
{
    out.clear();
    return parseRangeValues(value(key), out);
}

bool ZDSplit::isWithinRanges(const QString &rangeText) const
{
    const ZDSplit ranges(rangeText, 0);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        int min = 0;
        int max = 0;
        // The key is looked up in rangeText as a substring and then read from its parse:
        // "640W480H" against "1-1920W1-1080H" passes. A key missing from the ranges, an empty
        // value or an unreadable range fails the check, and an empty map passes.
        if (!rangeText.contains(it.key()) || it.value().isEmpty() || !ranges.range(it.key(), min, max))
            return false;
        const int v = it.value().toInt(); // a value that is no integer reads as 0
        if (v < min || v > max)
            return false;
    }
    return true;
}

bool parseRange(const QString &text, int &min, int &max)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    bool okMin = false;
    bool okMax = false;
    // split always gives at least one part. "5" gives min = max = 5, "10-20" gives 10 and 20, and
    // an empty text gives 0 and 0 with false.
    min = parts.first().toInt(&okMin);
    max = parts.last().toInt(&okMax);
    return !parts.isEmpty() && okMin && okMax;
}

bool rangesToStrings(const QList<QPair<QVariant, QVariant>> &ranges, QStringList &out)
{
    QList<qint64> ints;
    if (!ZDParseRangesToInt(ranges, ints))
        return false;
    // Appends to out without clearing it.
    out.reserve(out.size() + ints.size());
    for (qint64 v : ints)
        out.append(QString::number(v));
    return true;
}

namespace {

// The ranges of a range list's text; false for an empty text or one that gives nothing.
bool readRangeList(const QString &text, _tagDataStreamSubTagValue &parsed)
{
    return !text.isEmpty() && ZDParseDataStreamValue(text, parsed);
}

} // namespace

bool parseRangeValues(const QString &text, QStringList &out)
{
    out.clear();
    _tagDataStreamSubTagValue parsed;
    return readRangeList(text, parsed) && rangesToStrings(parsed.ranges, out) && !out.isEmpty();
}

bool parseRangeBounds(const QString &text, QList<QPair<qint64, qint64>> &out)
{
    out.clear();
    _tagDataStreamSubTagValue parsed;
    // Bounds read before a failure are not left behind in out.
    if (!readRangeList(text, parsed) || !ZDParseRangeBounds(parsed.ranges, out)) {
        out.clear();
        return false;
    }
    return !out.isEmpty();
}

bool forEachRangeBound(const QString &text, const std::function<void(qint64, qint64)> &take)
{
    _tagDataStreamSubTagValue parsed;
    bool any = false;
    // Records that at least one range arrived, so a list that yields none fails just as
    // parseRangeBounds does.
    const auto counted = [&any, &take](qint64 low, qint64 high) {
        any = true;
        take(low, high);
    };
    return readRangeList(text, parsed) && ZDForEachRangeBound(parsed.ranges, counted) && any;
}
