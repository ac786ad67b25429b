/*
 * Builds the catalogue of image pre-processing methods from a device limit text and turns stored
 * chain values into readable text. load runs once and fills the name lists and methods the other
 * members read. It reads the ZI and ZS ranges, bounds the slot count, and creates one owned
 * STRU_PREIMAGE_METHOD per distinct id of the ZF ranges, up to kMaxMethods, each with the level
 * list found under its two-letter code. methodName and levelName turn ids and levels into names,
 * extending the name list for unnamed ids, and describeValue splits a value into steps with
 * parsePreImageValue.
 */
#include "PreImageMethodTable.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDSplit.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <limits>

namespace {

// The method names of the ids the device's catalogue names, by id.
const char *const kPreImageMethodKeys[] = {
    "ID_PRE_PRO_NONE",      "ID_PRE_PRO_ORIIMG",   "ID_PRE_PRO_GAUSSBLUR",  "ID_PRE_PRO_MEANBLUR",
    "ID_PRE_PRO_CONTRASTSTRETCH", "ID_PRE_PRO_ENHANCE", "ID_PRE_PRO_HISTEQUAL", "ID_PRE_PRO_LIGHTEQUAL",
    "ID_PRE_PRO_OPEN",      "ID_PRE_PRO_CLOSE",    "ID_PRE_PRO_MIDBLUR",    "ID_PRE_PRO_BILATERALFILT",
    "ID_PRE_PRO_DEMOVEBLUR", "ID_PRE_PRO_gamma",   "ID_IPPSET10",           "ID_IPPSET11",
    "ID_IPPSET12",
};

// A list value as its decimal text reads back with toInt: 0 beyond the range of int.
int decimalInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max() ? int(value) : 0;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

int preImageMethodMetaType()
{
    // The function-local static registers the type on the first call only, and later calls return
    // the same id.
    static const int id = qRegisterMetaType<STRU_PREIMAGE_METHOD *>("STRU_PREIMAGE_METHOD*");
    return id;
}

int preMethodDataMetaType()
{
    static const int id = qRegisterMetaType<STRU_PRE_METHOD_DATA>("STRU_PRE_METHOD_DATA");
    return id;
}

QString preImageMethodCode(int id)
{
    // Two letters, from the quotient and remainder of id by 26: id 3 gives AD, and id 27 gives BB.
    return QString(QChar(ushort('A' + id / 26))) + QChar(ushort('A' + id % 26));
}

bool parsePreImageValue(const QString &value, int &number, QStringList &methodIds, QStringList &levels)
{
    const int zi = value.indexOf(QLatin1String("ZI"));
    if (zi < 0)
        return false;
    // number is the text before ZI; a missing ZI, or no ZS after it, makes the value unreadable.
    number = value.left(zi).toInt();
    const int zs = value.indexOf(QLatin1String("ZS"), zi);
    if (zs < 0)
        return false;
    const QString rest = value.mid(zs + 2);
    // From the end: each "ZF" marks a step that starts after the nearest letter before it.
    QStringList steps;
    int end = rest.size();
    while (end > 0) {
        const int zf = rest.lastIndexOf(QLatin1String("ZF"), end - 1);
        if (zf < 0)
            break;
        int start = zf;
        while (start > 0 && !isAsciiLetter(rest.at(start - 1)))
            --start;
        steps.prepend(rest.mid(start, end - start));
        end = start;
    }
    // Each step splits at its ZF into an id and a level with its last two characters dropped. For
    // rest 2ZF5AB7ZF3CD, the scan finds the steps 2ZF5AB and 7ZF3CD, which give ids 2 and 7 with
    // levels 5 and 3.
    for (const QString &step : steps) {
        const int at = step.indexOf(QLatin1String("ZF"));
        methodIds << step.left(at);
        const QString after = step.mid(at + 2);
        levels << (after.size() < 2 ? after : after.left(after.size() - 2));
    }
    return true;
}

PreImageMethodTable::PreImageMethodTable() = default;

PreImageMethodTable::~PreImageMethodTable()
{
    qDeleteAll(m_methods);
}

void PreImageMethodTable::load(const QString &limit)
{
    if (m_loaded)
        return;
    // The index is the level: 3, 5, 7 and 9 have translated names, and the others show their
    // number.
    m_levelNames = QStringList{QStringLiteral("0"),
                               QStringLiteral("1"),
                               QStringLiteral("2"),
                               translateKey(QStringLiteral("ID_IMAGE_LOW")),
                               QStringLiteral("4"),
                               translateKey(QStringLiteral("ID_IMAGE_MIDDLE")),
                               QStringLiteral("6"),
                               translateKey(QStringLiteral("ID_IMAGE_HIGH")),
                               QStringLiteral("8"),
                               translateKey(QStringLiteral("ID_IMAGE_HIGHEST1"))};
    m_methodNames.clear();
    for (const char *key : kPreImageMethodKeys)
        m_methodNames << translateKey(QString::fromLatin1(key));

    const ZDSplit split(limit, 0);
    split.range(QStringLiteral("ZI"), m_ziMin, m_ziMax);
    split.range(QStringLiteral("ZS"), m_zsMin, m_zsMax);
    // A device range can state any count; a chain never has more than kMaxSlots steps.
    const qint64 count = qint64(m_zsMax) - qint64(m_zsMin) + 1;
    m_slotCount = int(qBound<qint64>(0, count, kMaxSlots));
    if (count > kMaxSlots)
        qDebug() << "PreImageMethodTable::load...slots" << count << "bounded to" << kMaxSlots;

    // Each code's level list is read once however many ids name it (ids far beyond the codes
    // wrap around to the same letters); only its first and last level are kept.
    QHash<QString, QPair<int, int>> levelsByCode;
    QSet<int> seen;
    int repeated = 0;
    const auto addMethod = [&](int id) {
        if (seen.contains(id)) {
            ++repeated;
            return;
        }
        seen.insert(id);
        auto *method = new STRU_PREIMAGE_METHOD;
        method->id = id;
        const QString code = id >= 0 ? preImageMethodCode(id) : QString();
        const QString levels = code.isEmpty() ? QString() : split.value(code);
        // An empty or "0" level list leaves the method without level text.
        if (!levels.isEmpty() && levels != QLatin1String("0")) {
            method->levelText = levels;
            auto known = levelsByCode.constFind(code);
            if (known == levelsByCode.constEnd()) {
                QList<QPair<qint64, qint64>> ranges;
                QPair<int, int> firstLast{0, 0};
                if (parseRangeBounds(levels, ranges))
                    firstLast = {decimalInt(ranges.first().first), decimalInt(ranges.last().second)};
                known = levelsByCode.insert(code, firstLast);
            }
            method->minLevel = known->first;
            method->maxLevel = known->second;
        }
        method->name = methodName(id);
        m_methods << method;
    };
    QList<QPair<qint64, qint64>> idRanges;
    parseRangeBounds(split.value(QStringLiteral("ZF")), idRanges);
    // The ranges hold at most the codec's expansion limit of ids in all.
    bool bounded = false;
    for (const auto &range : qAsConst(idRanges)) {
        // Ids run from each range's low end to its high end inclusive. bounded is checked before
        // each add, so once kMaxMethods methods exist, no further id is added in any range.
        // Repeated ids add nothing and do not count toward the bound.
        for (qint64 id = range.first; !bounded; ++id) {
            bounded = m_methods.size() == kMaxMethods;
            if (!bounded)
                addMethod(decimalInt(id));
            if (id == range.second)
                break;
        }
    }
    if (repeated > 0)
        qDebug() << "PreImageMethodTable::load...repeated method ids dropped" << repeated;
    if (bounded)
        qDebug() << "PreImageMethodTable::load...methods bounded to" << kMaxMethods;
    m_loaded = true;
}

QString PreImageMethodTable::levelName(int level) const
{
    // Level 5 gives the translated ID_IMAGE_MIDDLE text; level 12 gives "12".
    return level >= 0 && level < m_levelNames.size() ? m_levelNames.at(level) : QString::number(level);
}

QList<int> PreImageMethodTable::levelsOf(const STRU_PREIMAGE_METHOD &method)
{
    QList<int> levels;
    QSet<int> seen;
    // Ranges are expanded in order with repeats dropped: ranges 1 to 3 and 2 to 5 give 1, 2, 3, 4,
    // 5.
    forEachRangeBound(method.levelText, [&](qint64 low, qint64 high) {
        for (qint64 v = low;; ++v) {
            const int level = decimalInt(v);
            if (!seen.contains(level)) {
                seen.insert(level);
                levels << level;
            }
            if (v == high)
                break;
        }
    });
    return levels;
}

QString PreImageMethodTable::methodName(int id)
{
    if (id < 0)
        return QString();
    if (id < m_methodNames.size())
        return m_methodNames.at(id);
    // Unnamed ids get the ID_IPPSET13 text followed by the id; with 17 names, id 19 appends the
    // names of 17, 18 and 19 and returns the last.
    const QString prefix = translateKey(QStringLiteral("ID_IPPSET13"));
    // Only ids a code can name grow the list: a device's id never sizes it beyond that.
    if (id > kMaxNamedMethodId)
        return prefix + QString::number(id);
    while (m_methodNames.size() <= id)
        m_methodNames << prefix + QString::number(m_methodNames.size());
    return m_methodNames.at(id);
}

QString PreImageMethodTable::describeValue(const QString &value)
{
    int number = 0;
    QStringList ids, levels;
    // A value that does not parse, or that has more steps than kMaxSlots, is returned unchanged.
    if (!parsePreImageValue(value, number, ids, levels) || ids.size() > kMaxSlots)
        return value;
    QString text;
    for (int i = 0; i < ids.size(); ++i) {
        // A first step of id 0 is shown as id 1, and a later step of 0 or 1 ends the text. Ids 0,
        // 4, 1 with levels 0, 5, 0 give methodName(1), then methodName(4) followed by levelName(5)
        // in brackets, and stop there.
        int id = ids.at(i).toInt();
        if (i == 0 && id == 0)
            id = 1;
        else if (i > 0 && (id == 0 || id == 1))
            break;
        if (i > 0)
            text += QLatin1Char(',');
        text += methodName(id);
        const int level = levels.at(i).toInt();
        if (level != 0)
            text += QLatin1Char('(') + levelName(level) + QLatin1Char(')');
    }
    return text;
}
