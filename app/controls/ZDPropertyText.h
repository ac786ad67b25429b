#pragma once
// The small text syntaxes that property descriptions carry: option lists ("0:Off|1:On|2-4|x"),
// limits ("1-5|9_0:Auto") and trigger conditions ("Mode=1|2;Type!=0"), the option entry type
// ZDFeatureInfo, and ZDRangeSet, which answers "is this key allowed?" on the ranges themselves.
//
// Ranges come from devices (a device's own "@^" text can say 0-4294967295), so nothing here
// expands an unbounded range: the list functions stop at kMaxExpandedValues values per call,
// and callers that only need membership use ZDRangeSet, which never expands.
// Plain functions and values; any thread.

#include <QMetaType>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

// One option of a choice: the stored value (key) and the text shown for it (value). `name` has
// no producer; it is kept so stored QVariants keep their layout.
struct ZDFeatureInfo
{
    QString name;
    QString key;
    QVariant value;
};
Q_DECLARE_METATYPE(ZDFeatureInfo)

// One condition: the value of control `link` is (op 0) or is not (op 1) one of the '|'-separated
// `values`; op 2 never holds.
struct _tagZDTriggerLink
{
    QString link;
    QString values;
    int op = 0;
};

using ZDLimitPairs = QList<QPair<QVariant, QVariant>>;

// Most values one call of parseFeatureList, parseLimitValues or limitKeys expands ranges into.
constexpr int kMaxExpandedValues = 65536;

// QString equality, case-insensitive on request.
bool textEquals(const QString &a, const QString &b, bool ignoreCase);

// Appends one QVariant(ZDFeatureInfo) per option entry; true when `list` is non-empty after.
// An a-b entry that would take this call past kMaxExpandedValues appends nothing.
bool parseFeatureList(const QString &text, QVariantList &list);
// Finds the first option entry of `text` whose key is `key` without expanding ranges;
// `shown` receives its shown text.
bool findFeatureInList(const QString &text, const QString &key, QVariant *shown);

// Splits "RANGES[_VALUES]" into range pairs (bound texts, untrimmed) and value pairs.
bool parseLimit(const QString &text, ZDLimitPairs &ranges, ZDLimitPairs &values);
// The VALUES half; an a-b entry that would take this call past kMaxExpandedValues appends nothing.
bool parseLimitValues(const QString &text, ZDLimitPairs &pairs);
// Appends every integer the RANGES half allows as decimal text. False, `keys` unchanged, when
// the limit does not parse, a bound is unreadable or the ranges hold more than
// kMaxExpandedValues integers.
bool limitKeys(const QString &limitText, QStringList &keys);

// Appends the conditions of "id=a|b<sep>id!=c"; true when `links` is non-empty after.
bool parseTriggerLinks(const QString &text, QVector<_tagZDTriggerLink> &links, const QString &separator);

// Integer ranges and literal keys, asked for membership without expanding anything. A key is
// in a range when it is the plain decimal text of an integer inside it (no sign on positives,
// no leading zeros or blanks), exactly as the expanded list would hold it.
class ZDRangeSet
{
public:
    // The keys parseFeatureList would give for `text` (ranges kept as ranges).
    static ZDRangeSet fromFeatureList(const QString &text);
    // The keys limitKeys would give for `limitText` without its cap; an unreadable bound (or a
    // limit that does not parse) gives a set with no keys.
    static ZDRangeSet fromLimit(const QString &limitText);

    void addRange(qint64 low, quint64 high);
    void addUnsignedRange(quint64 low, quint64 high);
    void addKey(const QString &key) { m_keys.insert(key); }

    bool contains(const QString &key) const;
    // True when the expansion holds no key: no entry, or every range reversed. Callers treat
    // an empty limit as "no limit".
    bool isEmpty() const;

private:
    struct Range
    {
        __int128 low;
        __int128 high;
    };
    QVector<Range> m_ranges;
    QSet<QString> m_keys;
};
