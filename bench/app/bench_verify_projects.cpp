// The verification project control ("ZDBQ") built from a device's Limit (createWidget), the
// costliest project ranges the codec reads against a Limit of the same size (128 KiB) that names
// one project in a long list of empty ranges ("000|1-0|…|1-0N"), median of 7 builds each,
// alternating, in one run (offscreen). Goal: every one within 2 times of the baseline. The ranges:
//   one project repeated     "0|0|…|0N": project 0 named 65 536 times, the codec's expansion limit
//   three projects repeated  "0-2|0-2|…N": all three named 21 845 times, the rest empty ranges
// Run: scripts/netns-run.sh build/bin/bench_verify_projects

#include "BenchTiming.h"

#include "ZDDataStreamCodec.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/grading/ZDInccqpControlBase.h"

#include <QApplication>
#include <QGridLayout>

#include <cstdio>
#include <vector>

using namespace benchtiming;

namespace {

constexpr int kSize = 128 * 1024;
constexpr int kRounds = 7;

// `head` followed by "|1-0" (a range that holds no value) up to `size` characters with the "N".
QString padded(QString head, int size)
{
    while (head.size() + 4 + 1 <= size)
        head += QStringLiteral("|1-0");
    return head + QLatin1Char('N');
}

QString oneProjectRepeated()
{
    QString text = QStringLiteral("0");
    for (int i = 1; i < ZDMaxExpandedRangeValues; ++i)
        text += QStringLiteral("|0");
    return text + QLatin1Char('N');
}

QString threeProjectsRepeated(int size)
{
    QString text = QStringLiteral("0-2");
    for (int i = 1; i < ZDMaxExpandedRangeValues / 3; ++i)
        text += QStringLiteral("|0-2");
    return padded(text, size);
}

double buildMs(const QString &limit, int &rows)
{
    QWidget parent;
    ZDPropertyWidget owner;
    _tagZDPropertyItem item;
    item.id = QStringLiteral("CQVRFY");
    item.controlType = QStringLiteral("ZDBQ");
    item.limit = limit;
    item.value = QStringLiteral("0N1E4T");
    const auto start = Clock::now();
    {
        ZDInccqpControlBase control(&owner);
        control.init(&item, &parent);
        rows = control.grid() ? control.grid()->rowCount() - 1 : 0;
    }
    return msSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quietLogging();

    const QString baseline = padded(QStringLiteral("000"), kSize);
    struct Case {
        const char *name;
        QString limit;
        int rows = 0;
    };
    std::vector<Case> cases{{"one project repeated", oneProjectRepeated()},
                            {"three projects repeated", threeProjectsRepeated(kSize)}};
    int baseRows = 0;
    bool allWithin = true;
    std::printf("baseline: one project in a long list, %d characters\n", int(baseline.size()));
    for (Case &c : cases) {
        const MedianRatio m = medianRatio([&] { return buildMs(c.limit, c.rows); },
                                          [&] { return buildMs(baseline, baseRows); }, kRounds);
        allWithin = allWithin && m.ratio <= 2;
        std::printf("%-24s %7d chars %d rows  %8.2f ms vs %8.2f ms  ratio %5.2f  (goal <= 2)\n", c.name,
                    int(c.limit.size()), c.rows, m.ms, m.baseMs, m.ratio);
    }
    return baseRows == 1 && allWithin ? 0 : 1;
}
