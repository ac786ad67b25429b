// The pre-processing method table's load of a device's Limit (PreImageMethodTable::load), the
// costliest definitions the format allows against a one-method definition of the same size
// (about 130 KB each), median of 7 loads each, alternating, in one run. Goal: every one within 2
// times of the baseline. The definitions:
//   one id repeated  one method id listed 65 000 times, its code naming 65 536 levels
//   wrapped ids      1 261 ids whose codes wrap around to the same letters, one long level list
//   every code       65 536 ids, each of the 676 codes naming a level list of 65 000 levels
//   long id list     the ids 0 to 675 over and over, each code with a short level list
//   many keys        26 000 distinct four-letter keys of one digit each
// Run: scripts/netns-run.sh build/bin/bench_preimage_table

#include "BenchTiming.h"

#include "settingcontrols/preimage/PreImageMethodTable.h"

#include <QCoreApplication>

#include <cstdio>
#include <limits>
#include <vector>

using namespace benchtiming;

namespace {

constexpr int kSize = 130 * 1024;
constexpr int kRounds = 7;

// "1|1|…|1" up to `size` characters.
QString ones(int size)
{
    QString text = QStringLiteral("1");
    while (text.size() + 2 <= size)
        text += QStringLiteral("|1");
    return text;
}

// The same-size definition of one method: method 1 with one long level list.
QString oneMethod(int size)
{
    return QStringLiteral("1-4ZS1ZF") + ones(size - 10) + QStringLiteral("AB");
}

// The codes that are the definition's own keys (ZF, ZI, ZS) name no level list.
bool ownKey(int id)
{
    const QString code = preImageMethodCode(id);
    return code == QLatin1String("ZF") || code == QLatin1String("ZI") || code == QLatin1String("ZS");
}

// 65 000 ids (the codec's limit is 65 536), the rest of the size spent on the ZI range.
QString oneIdRepeated(int size)
{
    const QString ids = ones(2 * 65000 - 1) + QStringLiteral("ZF0-65535AB1-4ZS");
    return QString(size - ids.size() - 2, QLatin1Char('0')) + QStringLiteral("ZI") + ids;
}

QString wrappedIds(int size)
{
    QString ids = QStringLiteral("1");
    for (qint64 id = 1 + 1703936; id <= std::numeric_limits<int>::max(); id += 1703936)
        ids += QLatin1Char('|') + QString::number(id);
    ids += QStringLiteral("ZF");
    return ids + ones(size - ids.size() - 8) + QStringLiteral("AB1-4ZS");
}

QString everyCode(int size)
{
    QString text = QStringLiteral("0-65535ZF1-4ZS");
    const int each = (size - text.size()) / (PreImageMethodTable::kMaxNamedMethodId + 1) - 2;
    const QString levels = QStringLiteral("0-64000|") + ones(each - 8);
    for (int id = 0; id <= PreImageMethodTable::kMaxNamedMethodId; ++id)
        text += ownKey(id) ? QString() : levels + preImageMethodCode(id);
    return text;
}

QString longIdList(int size)
{
    QString text = QStringLiteral("1-4ZS");
    for (int id = 0; id <= PreImageMethodTable::kMaxNamedMethodId; ++id)
        text += ownKey(id) ? QString() : QStringLiteral("3-9") + preImageMethodCode(id);
    QString ids;
    for (int id = 0; ids.size() + text.size() + 8 < size; id = (id + 1) % (PreImageMethodTable::kMaxNamedMethodId + 1))
        ids += QString::number(id) + QLatin1Char('|');
    return ids + QStringLiteral("0ZF") + text;
}

// As many distinct keys as fit: the split's map grows with each.
QString manyKeys(int size)
{
    QString text = QStringLiteral("0-675ZF1-4ZS");
    for (int i = 0; text.size() + 6 <= size; ++i) {
        text += QLatin1Char('1');
        for (int n = i, letters = 0; letters < 4; n /= 26, ++letters)
            text += QChar(ushort('A' + n % 26));
    }
    return text;
}

double loadMs(const QString &definition, int &methods)
{
    const auto start = Clock::now();
    PreImageMethodTable table;
    table.load(definition);
    methods = table.methods().size();
    return msSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    quietLogging();

    const QString baseline = oneMethod(kSize);
    struct Case {
        const char *name;
        QString definition;
        int methods = 0;
    };
    std::vector<Case> cases{{"one id repeated", oneIdRepeated(kSize)},
                            {"wrapped ids", wrappedIds(kSize)},
                            {"every code", everyCode(kSize)},
                            {"long id list", longIdList(kSize)},
                            {"many keys", manyKeys(kSize)}};
    int baseMethods = 0;
    bool allWithin = true;
    std::printf("baseline: one method, %d characters\n", int(baseline.size()));
    for (Case &c : cases) {
        const MedianRatio m = medianRatio([&] { return loadMs(c.definition, c.methods); },
                                          [&] { return loadMs(baseline, baseMethods); }, kRounds);
        allWithin = allWithin && m.ratio <= 2;
        std::printf("%-16s %7d chars %4d methods  %8.2f ms vs %8.2f ms  ratio %5.2f  (goal <= 2)\n", c.name,
                    int(c.definition.size()), c.methods, m.ms, m.baseMs, m.ratio);
    }
    return baseMethods == 1 && allWithin ? 0 : 1;
}
