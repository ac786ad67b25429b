// Free functions over command codes, tag lists, reply data and the value grammar.

#include "ZDDataStreamCodec.h"
#include "ZDDataStreamInternal.h"

#include <QHash>
#include <QRegularExpression>

// Concatenates the two parts and drops one leading '@' or '#' marker, so ("#IMG", "GET") gives
// "IMGGET". Only the first character is checked, and a marker inside the sub-tag stays.
QString JoinDataStreamCmd(const QString &tag, const QString &subTag)
{
    QString code = tag + subTag;
    if (code.startsWith(QLatin1Char('@')) || code.startsWith(QLatin1Char('#')))
        code.remove(0, 1);
    return code;
}

// Splits at the first occurrence of the separator, and only the value is trimmed: "a = b" with "="
// gives key "a " and value "b". The empty-separator test matters because Qt finds an empty string
// at position 0.
bool SplitKeyValue(const QString &text, QString &key, QString &value, QString separator, bool trim)
{
    const int at = text.indexOf(separator);
    if (separator.isEmpty() || at < 0)
        return false;
    key = text.left(at);
    value = text.mid(at + separator.size());
    if (trim)
        value = value.trimmed();
    return true;
}

// The joined code must be exactly six characters: the first three name the tag and the last three
// the sub-tag. Every pair with that tag name is searched, so when a name repeats, the last pair
// holding the sub-tag decides the result. The protocol argument is not used here.
EDataResult ZDGetDataStreamResult(const DataStreamTagList &tags, const QString &tag, QByteArray &data,
                                  const QString &subTag, EDataProtocol)
{
    const QString code = JoinDataStreamCmd(tag, subTag);
    if (code.size() != 6)
        return DataResult_NAK;
    const QString tagName = code.left(3);
    const QString subName = code.right(3);
    EDataResult result = DataResult_NAK;
    for (const auto &pair : tags) {
        if (pair.first != tagName)
            continue;
        for (const _tagDataStreamSubTag &sub : pair.second) {
            if (sub.name == subName) {
                result = ZDParseDataStreamResult(sub.data, data);
                break;
            }
        }
    }
    return result;
}

// Works on the raw reply bytes. It takes the first occurrence of the tag bytes anywhere in the
// reply, then the first occurrence of the sub-tag bytes after it. The data runs from there to the
// end marker. For example, "...#DEVVER1.2\x06;\x03" with "DEVVER" yields "1.2\x06", which parses
// as ACK with data "1.2".
EDataResult ZDGetDataStreamResult(const QByteArray &reply, const QString &tag, QByteArray &data,
                                  const QString &subTag, EDataProtocol protocol)
{
    const QString code = JoinDataStreamCmd(tag, subTag);
    if (code.size() != 6)
        return DataResult_NAK;
    const QByteArray tagBytes = code.left(3).toUtf8();
    const QByteArray subBytes = code.right(3).toUtf8();
    const int tagAt = reply.indexOf(tagBytes);
    if (tagAt < 0)
        return DataResult_NAK;
    const int subAt = reply.indexOf(subBytes, tagAt + tagBytes.size());
    if (subAt < 0)
        return DataResult_NAK;
    const int dataAt = subAt + subBytes.size();
    int dataEnd = -1;
    // Kind 7E01 may hold several commands, so its data stops at the first end marker after it.
    // Other kinds count only when the reply itself ends with the marker, and their data then runs
    // to the reply's last two bytes.
    if (protocol == Protocol_7E01) {
        dataEnd = reply.indexOf(";\x03", dataAt);
    } else if (reply.endsWith(";\x03")) {
        dataEnd = reply.size() - 2;
    }
    // This also catches dataEnd == -1, when no end marker was found.
    if (dataEnd < dataAt)
        return DataResult_NAK;
    return ZDParseDataStreamResult(reply.mid(dataAt, dataEnd - dataAt), data);
}

// Only ACK data is parsed. The protocol passed is ignored by the list overload.
bool ZDGetDataStreamValue(const DataStreamTagList &tags, const QString &tag, const QString &subTag,
                          _tagDataStreamSubTagValue &value)
{
    QByteArray data;
    if (ZDGetDataStreamResult(tags, tag, data, subTag, Protocol_7E01) != DataResult_ACK)
        return false;
    return ZDParseDataStreamValue(QString::fromUtf8(data), value);
}

bool ZDGetDataStreamValue(const QMap<QString, QByteArray> &map, const QString &key, QByteArray &out)
{
    const auto it = map.constFind(key);
    if (it == map.cend())
        return false;
    out = it.value();
    return true;
}

// A three-character code asks only for the tag. A longer code also needs a sub-tag named by
// characters 3 to 5, so "DEV" needs just tag DEV, while "DEVVER" also needs sub-tag VER under it.
bool ZDCheckTagsExists(const DataStreamTagList &tags, const QString &tag, const QString &subTag)
{
    const QString code = JoinDataStreamCmd(tag, subTag);
    if (code.size() < 3)
        return false;
    const QString tagName = code.left(3);
    const QString subName = code.size() < 4 ? QString() : code.mid(3, 3);
    for (const auto &pair : tags) {
        if (pair.first != tagName)
            continue;
        if (subName.isEmpty())
            return true;
        for (const _tagDataStreamSubTag &sub : pair.second)
            if (sub.name == subName)
                return true;
    }
    return false;
}

namespace {

// Position of the first entry of each name: a device's full list holds thousands of commands,
// and comparing every new one against every held one would be quadratic.
template<typename List, typename NameOf>
QHash<QString, int> firstPositions(const List &list, NameOf nameOf)
{
    // The list is walked backwards so that an earlier entry overwrites a later one of the same
    // name, leaving the first position. For [A, B, A] this gives A→0 and B→1.
    QHash<QString, int> at;
    at.reserve(list.size());
    for (int i = list.size() - 1; i >= 0; --i)
        at.insert(nameOf(list.at(i)), i);
    return at;
}

} // namespace

// Tags absent from current go whole into missing. For tags that are present, missing gets only the
// absent sub-tags and changed gets the sub-tags whose data differs, carrying the new data. With
// `update`, current is rewritten in place. The result is true when nothing was missing, and false
// for empty input. When a name repeats in current, only its first entry is compared.
bool ZDCompareTags(const DataStreamTagList &newTags, DataStreamTagList &current, DataStreamTagList &changed,
                   DataStreamTagList &missing, bool update)
{
    if (newTags.isEmpty())
        return false;
    bool nothingMissing = true;
    const QHash<QString, int> tagAt =
        firstPositions(current, [](const QPair<QString, QList<_tagDataStreamSubTag>> &p) { return p.first; });
    for (const auto &newPair : newTags) {
        const int found = tagAt.value(newPair.first, -1);
        if (found < 0) {
            missing.append(newPair);
            nothingMissing = false;
            continue;
        }
        // current never grows or shrinks in this loop, so the positions computed before it stay
        // valid.
        QList<_tagDataStreamSubTag> &currentSubs = current[found].second;
        const QHash<QString, int> subAt =
            firstPositions(currentSubs, [](const _tagDataStreamSubTag &sub) { return sub.name; });
        QList<_tagDataStreamSubTag> changedSubs;
        QList<_tagDataStreamSubTag> missingSubs;
        for (const _tagDataStreamSubTag &newSub : newPair.second) {
            const int match = subAt.value(newSub.name, -1);
            if (match < 0) {
                missingSubs.append(newSub);
            } else if (currentSubs.at(match).data != newSub.data) {
                if (update)
                    currentSubs[match].data = newSub.data;
                changedSubs.append(newSub);
            }
        }
        if (!missingSubs.isEmpty()) {
            missing.append({newPair.first, missingSubs});
            nothingMissing = false;
        }
        if (!changedSubs.isEmpty())
            changed.append({newPair.first, changedSubs});
    }
    return nothingMissing;
}

// Stores data only when it ends in 0x06, and keeps that byte in the stored data. The first sub-tag
// with the name is overwritten; otherwise the sub-tag is appended to the first tag with the name,
// or a new tag is appended at the end.
bool ZDUpdateTags(DataStreamTagList &tags, const QString &tag, const QByteArray &data, const QString &subTag)
{
    if (!ZDCheckDataACK(data))
        return false;
    const QString code = JoinDataStreamCmd(tag, subTag);
    const QString tagName = code.left(3);
    const QString subName = code.mid(3, 3);
    if (tagName.size() != 3 || subName.size() != 3)
        return false;
    for (auto &pair : tags) {
        if (pair.first != tagName)
            continue;
        for (_tagDataStreamSubTag &sub : pair.second) {
            if (sub.name == subName) {
                sub.data = data;
                return true;
            }
        }
        pair.second.append({subName, data});
        return true;
    }
    tags.append({tagName, {{subName, data}}});
    return true;
}

// The frame must parse as a command batch. code and data are written only when an image command
// with a payload is found, and are left as they were otherwise. codes, when given, receives every
// listed code.
bool ZDCheckDataStreamCmd(const QByteArray &frame, QString &code, QByteArray &data, QStringList *codes)
{
    const ZDDataStreamParser parser(frame, DataType_Command);
    if (!parser.isValid())
        return false;
    ZDDataStreamParser::hasSpecialCmd(parser.getSubTagDatas(QString()), code, data);
    if (codes)
        *codes = parser.getAllCmds();
    return true;
}

// The grammar is "ranges_values". Ranges are '|'-separated, each "n" or "low-high"; values are
// '|'-separated "key:text" pairs. For example, "1-3|7_0:off|1:on" gives ranges (1,3),(7,7) and
// values (0,off),(1,on). Results are appended to `value`, which is not cleared.
bool ZDParseDataStreamValue(const QString &text, _tagDataStreamSubTagValue &value)
{
    if (text.isEmpty())
        return false;
    // Pieces are read as references into the text: a device's list of tens of thousands of
    // ranges makes a string only for each bound it keeps.
    const QVector<QStringRef> parts = text.splitRef(QLatin1Char('_'));
    for (const QStringRef &item : parts[0].split(QLatin1Char('|'))) {
        if (item.isEmpty())
            continue;
        const int dash = item.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            const QString bound = item.toString();
            value.ranges.append({bound, bound});
        } else if (item.indexOf(QLatin1Char('-'), dash + 1) < 0) {
            value.ranges.append({item.left(dash).toString(), item.mid(dash + 1).toString()});
        }
    }
    if (parts.size() > 1) {
        for (const QString &item : parts[1].toString().split(QLatin1Char('|'))) {
            const QStringList pair = item.split(QLatin1Char(':'));
            if (pair.size() == 2)
                value.values.append({pair[0], pair[1]});
        }
    }
    // The test looks at `value` as a whole, so entries it held before the call also count.
    return !value.ranges.isEmpty() || !value.values.isEmpty();
}

namespace {

// Each range of a device's list that holds values, in order, handed to `take` (low, high) once
// read and counted against the expansion limit: the bounds come from a device, so a wide range
// or many ranges cannot exhaust memory. False at the first range that does not read or passes
// the limit (the ranges before it were handed over); a range whose upper bound is below its
// lower holds none.
template<typename Take>
bool forEachRange(const QList<QPair<QVariant, QVariant>> &ranges, Take take)
{
    quint64 expanded = 0;
    for (const auto &range : ranges) {
        bool lowOk = false;
        bool highOk = false;
        const QString lowText = range.first.toString();
        const QString highText = range.second.toString();
        const qint64 low = qint64(lowText.toULongLong(&lowOk));
        // A single value holds the same text twice: it is read once.
        const bool single = highText == lowText;
        const qint64 high = single ? low : qint64(highText.toULongLong(&highOk));
        if (single)
            highOk = lowOk;
        // QString accepts a sign where an unsigned bound has none.
        if (!lowOk || !highOk || lowText.startsWith(QLatin1Char('-')) || highText.startsWith(QLatin1Char('-')))
            return false;
        if (high < low)
            continue;
        // Checking count against the space left below the limit keeps `expanded + count` from
        // overflowing.
        const quint64 count = quint64(high) - quint64(low) + 1;  // 0 when the range spans all of qint64
        if (count == 0 || count > quint64(ZDMaxExpandedRangeValues) - expanded)
            return false;
        expanded += count;
        take(low, high);
    }
    return true;
}

} // namespace

// Ranges ("1","3") and ("7","7") give 1, 2, 3, 7. On failure, the values of the ranges before the
// failing one stay appended.
bool ZDParseRangesToInt(const QList<QPair<QVariant, QVariant>> &ranges, QList<qint64> &values)
{
    return forEachRange(ranges, [&values](qint64 low, qint64 high) {
        // The loop stops on v == high rather than testing v <= high, so a range ending at the
        // largest qint64 does not overflow.
        for (qint64 v = low;; ++v) {
            values.append(v);
            if (v == high)
                break;
        }
    });
}

// Keeps only the bounds, but every range still counts against the expansion limit.
bool ZDParseRangeBounds(const QList<QPair<QVariant, QVariant>> &ranges, QList<QPair<qint64, qint64>> &bounds)
{
    return forEachRange(ranges, [&bounds](qint64 low, qint64 high) { bounds.append({low, high}); });
}

bool ZDForEachRangeBound(const QList<QPair<QVariant, QVariant>> &ranges, const std::function<void(qint64, qint64)> &take)
{
    return forEachRange(ranges, take);
}

// Builds one pattern with a named group per key, each followed by the key itself. For keys [A, B]
// the pattern is "(?<A>[^A-F]+)A(?<B>[^A-F]+)B", so "12A34B" gives A="12" and B="34". Keys go into
// the pattern unescaped. The match is not anchored and ignores case, so lowercase a to f are
// excluded from values too.
bool ZDSplitValues(const QString &text, const QList<QString> &keys, QList<QPair<QString, QString>> &out)
{
    if (text.isEmpty() || keys.isEmpty())
        return false;
    QString pattern;
    for (const QString &key : keys)
        pattern += QStringLiteral("(?<%1>[^A-F]+)%2").arg(key, key);
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return false;
    for (const QString &key : keys)
        out.append({key, match.captured(key)});
    // out is appended to, so this check holds only when out came in empty.
    return out.size() == keys.size();
}
