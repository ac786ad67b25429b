// Differential fuzzing of ZDRangeSet against the expanded lists: for option lists and limits
// whose expansion holds at most 1 000 values, membership must equal membership in the list
// that parseFeatureList / limitKeys expand. Input: the first line is the list or limit text,
// every further line a key to ask.
#include "controls/ZDPropertyText.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kMaxCompared = 1000;

// Size of an option list's expansion, counted from the entries' own rules, without expanding.
__int128 optionListSize(const QString &text)
{
    __int128 total = 0;
    for (const QString &entry : text.split(QLatin1Char('|'))) {
        if (entry.isEmpty())
            continue;
        const int dash = entry.lastIndexOf(QLatin1Char('-'));
        if (entry.contains(QLatin1Char(':')) || dash < 0) {
            ++total;
            continue;
        }
        const __int128 low = entry.left(dash).toLongLong();
        const __int128 high = entry.mid(dash + 1).toULongLong();
        if (high >= low)
            total += high - low + 1;
    }
    return total;
}

void compare(const ZDRangeSet &set, const QStringList &expanded, const QStringList &asked)
{
    const QSet<QString> members(expanded.begin(), expanded.end());
    if (set.isEmpty() != members.isEmpty())
        std::abort();
    QStringList keys = asked + expanded;
    for (const QString &key : expanded) {
        // the neighbours of every member, and texts that only look like it
        const qlonglong n = key.toLongLong();
        keys << QString::number(n - 1) << QString::number(n + 1) << QLatin1Char('0') + key
             << QLatin1Char('+') + key << QLatin1Char(' ') + key << key + QLatin1Char(' ');
    }
    for (const QString &key : keys) {
        if (set.contains(key) != members.contains(key))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)).split('\n');
    const QString text = lines.first();
    const QStringList asked = lines.mid(1);

    if (optionListSize(text) <= kMaxCompared) {
        QVariantList options;
        parseFeatureList(text, options);
        QStringList keys;
        for (const QVariant &option : options)
            keys << option.value<ZDFeatureInfo>().key;
        compare(ZDRangeSet::fromFeatureList(text), keys, asked);
    }

    QStringList limitList;
    const ZDRangeSet limit = ZDRangeSet::fromLimit(text);
    if (limitKeys(text, limitList)) {
        if (limitList.size() <= kMaxCompared)
            compare(limit, limitList, asked);
    }
    return 0;
}
