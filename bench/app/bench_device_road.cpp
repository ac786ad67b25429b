// The road of one setting change, against its bare parts, in one run against one simulated
// scanner on loopback (run through scripts/netns-run.sh):
// (1) a drop-down entry picked on the panel until cmdValueChanged reaches the GUI thread, p50 and
//     p99 over 200 changes, against one raw round trip of the same '#' frame through
//     ZDDeviceKit::sendBinaryMessage (goal: change p50 within 2 times the raw p50);
// (2) loadPage of the twelve data-set pages filled against a device list of 2 000 more commands,
//     against loadPropertyInfo of the same files (goal: within 2 times); median of 5 runs each.

#include "BenchTiming.h"
#include "RoadFixture.h"

#include "controls/ZDPropertyReader.h"
#include "device/LayoutConditions.h"

#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"

#include <QApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using benchtiming::Clock;
using benchtiming::msSince;
using benchtiming::percentile;
using benchtiming::waitFor;

// Six-letter codes that no page names: 200 tags of 10 sub-tags.
QString generatedCode(int i)
{
    return QStringLiteral("Q%1%2%3XX").arg(QChar('A' + i / 100 % 20)).arg(QChar('A' + i / 10 % 10)).arg(QChar('A' + i % 10));
}

int commandCount(const DataStreamTagList &tags)
{
    int n = 0;
    for (const auto &tag : tags)
        n += tag.second.size();
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("ZD_DATA_PATH", home.path().toUtf8() + "/data");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QTemporaryDir folder;
    if (!road::startProgram(folder.path())) {
        std::fprintf(stderr, "bench_device_road: the setting folder cannot be read\n");
        return 1;
    }

    int status = 0;
    {
        devtest::LoggedInScanner s;
        const bool started = s.start(QStringLiteral("BENCHROAD"), {}, [](devtest::SimScanner &sim) {
            road::prepareScanner(sim);
            for (int i = 0; i < 2000; ++i)
                sim.set(generatedCode(i), "1", "0-9", "0");
        });
        if (!started) {
            std::fprintf(stderr, "bench_device_road: the simulated scanner did not log in\n");
            return 1;
        }
        std::printf("device lists: %d current commands\n", commandCount(s.model->currentTags()));
        LayoutConditions::instance()->load(s.model->rangeTags());

        // (1) The change road against the raw round trip.
        ZDParamTree values;
        ZDPropertyWidget panel;
        panel.setProperty(s.model->loadPage(road::pageName(), &values), values);
        panel.show();
        road::EditorStandIn editor(&panel, s.model);
        QComboBox *combo = road::comboOf(panel, road::settingCode());
        int reported = 0;
        QObject::connect(s.model.data(), &ZDDeviceCommand::cmdValueChanged, &panel,
                         [&](QVariantMap, bool) { ++reported; });
        // The two alternate, so both see the same load of the machine.
        const QByteArray frame = ZDMakeDataStreamCmd("#" + road::settingCode().toLatin1() + "1", Protocol_7E01);
        std::vector<double> change, raw;
        for (int i = 0; combo && i < 200; ++i) {
            const int before = reported;
            auto start = Clock::now();
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            if (!waitFor([&] { return reported > before; }, 5000))
                break;
            change.push_back(msSince(start));
            QByteArray reply;
            start = Clock::now();
            if (ZDDeviceKit::Instance()->sendBinaryMessage(s.scanner.id, frame, reply, 5000, DevicePort_Command) != 0)
                break;
            raw.push_back(msSince(start));
        }
        if (change.size() != 200 || raw.size() != 200) {
            std::fprintf(stderr, "bench_device_road: %zu changes, %zu raw round trips of 200\n", change.size(),
                         raw.size());
            status = 1;
        }
        const double changeP50 = percentile(change, 0.5), rawP50 = percentile(raw, 0.5);
        std::printf("change (pick -> cmdValueChanged): p50 %.3f ms, p99 %.3f ms\n", changeP50,
                    percentile(change, 0.99));
        std::printf("raw round trip of the same frame:  p50 %.3f ms, p99 %.3f ms\n", rawP50, percentile(raw, 0.99));
        std::printf("ratio change p50 / raw p50: %.2f (goal <= 2.00)\n", rawP50 > 0 ? changeP50 / rawP50 : 0.0);

        // (2) The twelve pages filled against the bare reader.
        std::vector<double> filled, bare;
        const QString pages = ZDConfig::instance()->barcodeSettingPath() + QStringLiteral("/pages/");
        // "--runs N" repeats the page loads N times (for a profiler); the median is the same.
        const int runsAt = QCoreApplication::arguments().indexOf(QStringLiteral("--runs"));
        const int runs = runsAt > 0 ? std::max(5, QCoreApplication::arguments().value(runsAt + 1).toInt()) : 5;
        // Each sample is 20 passes over the twelve pages, so one scheduler hiccup weighs little.
        constexpr int kPasses = 20;
        for (int run = 0; run < runs; ++run) {
            auto start = Clock::now();
            for (int pass = 0; pass < kPasses; ++pass) {
                for (const QString &page : ZDDeviceCommand::catalogPages()) {
                    ZDParamTree tree;
                    delete s.model->loadPage(page, &tree);
                }
            }
            filled.push_back(msSince(start) / kPasses);
            start = Clock::now();
            for (int pass = 0; pass < kPasses; ++pass)
                for (const QString &page : ZDDeviceCommand::catalogPages())
                    delete loadPropertyInfo(pages + page + QStringLiteral(".xml"));
            bare.push_back(msSince(start) / kPasses);
        }
        const double filledMs = percentile(filled, 0.5), bareMs = percentile(bare, 0.5);
        std::printf("twelve pages: loadPage filled %.3f ms, loadPropertyInfo %.3f ms (per pass, median of %d)\n", filledMs,
                    bareMs, runs);
        std::printf("ratio filled / bare: %.2f (goal <= 2.00)\n", bareMs > 0 ? filledMs / bareMs : 0.0);
    }
    road::stopProgram();
    return status;
}
