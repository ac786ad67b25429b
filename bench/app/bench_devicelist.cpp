// Device list: 200, 500 and 2 000 simulated network devices (one zdsim_devices process each)
// discovered by the device list panel, against a bare QListWidget filled from the kit's reports.
// (1) Fill: from the start of the scan until every device is listed, panel against bare list,
// each on a scan of its own. (2) Steady state: one broadcast cycle of recorded reports (each
// device twice, as the two test hosts make it) emitted through the kit's deviceUpdated in the
// GUI thread to the shown panel, then events processed until idle; without a search text and
// with one matching a tenth of the devices; against the bare list fed the same cycle the same
// way (text from name, alias and address, icon from the same picture file, cached). Per-cycle
// time, median of 5. Figures are ratios against the bare list measured in the same run. Last, the
// rows alone: the same devices added to a group of their own, no scan, no network.
// Run inside the test network: scripts/netns-run.sh build/bin/bench_devicelist

#include "TestSupport.h"
#include "ZDDeviceKit.h"
#include "base/ZDConfig.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "devicelist/DeviceListWidget.h"
#include "devicelist/NDeviceGroupItem.h"
#include "devicelist/NDeviceList.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QScrollArea>
#include <QSet>
#include <functional>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 5;
using Report = QPair<QString, ZDDeviceInfoMap>;

void processUntilIdle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The bare list: one item per device id, its text and a cached icon, hidden by the search.
class BareList : public QListWidget
{
public:
    QString search;
    void report(const QString &id, const ZDDeviceInfoMap &info)
    {
        QListWidgetItem *&item = m_items[id];
        if (!item)
            item = new QListWidgetItem(this);
        const QString alias = info.value(QStringLiteral("P Alias"));
        const QString text = info.value(QStringLiteral("Product Name")) + QLatin1Char('\n')
                             + (alias.isEmpty() ? info.value(QStringLiteral("Serial Number")) : alias)
                             + QStringLiteral("(%1)").arg(info.value(QStringLiteral("Ip Address")));
        item->setText(text);
        const QString path = ZDDeviceConfigs::instance()->devicePicture(info.value(QStringLiteral("Product Name")),
                                                                        info.value(QStringLiteral("PRNQRY")));
        auto icon = m_icons.find(path);
        if (icon == m_icons.end())
            icon = m_icons.insert(path, QIcon(path));
        item->setIcon(*icon);
        item->setHidden(!search.isEmpty() && !text.contains(search, Qt::CaseInsensitive));
    }
    int count() const { return m_items.size(); }

private:
    QHash<QString, QListWidgetItem *> m_items;
    QHash<QString, QIcon> m_icons;
};

struct Figures
{
    double rowsAlone = 0;
    double fillPanel = 0, fillBare = 0, cyclePanel = 0, cycleBare = 0, searchPanel = 0, searchBare = 0;
};

bool runSize(int n, Figures &out)
{
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zdsim_devices"),
              {QString::number(n), QStringLiteral("--spread"), QString::number(std::max(20, n / 2))});
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_devicelist: zdsim_devices did not start\n");
        return false;
    }
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    std::vector<Report> recorded;
    QMetaObject::Connection recorder = QObject::connect(
        kit, &ZDDeviceKit::deviceUpdated, [&recorded](const QString &id, const ZDDeviceInfoMap &info) {
            recorded.push_back({id, info});
        });

    // (1) Fill through the panel (it starts its scan 300 ms after construction).
    auto panel = std::make_unique<DeviceListWidget>();
    panel->resize(400, 800);
    panel->show();
    QElapsedTimer timer;
    timer.start();
    NDeviceGroupItem *network = panel->allDeviceList()->findGroup(DeviceListGroups::network);
    if (!waitFor([&] { return network->rows().size() >= n; }, 60000)) {
        std::fprintf(stderr, "bench_devicelist: the panel listed %d of %d devices\n", int(network->rows().size()), n);
        return false;
    }
    out.fillPanel = timer.elapsed() - 300;
    // Let one more full cycle arrive, so the recording holds each device twice.
    const size_t before = recorded.size();
    waitFor([&] { return recorded.size() >= before + size_t(2 * n); }, 20000);
    kit->stopDeviceScan(ScanType_All);
    QObject::disconnect(recorder);
    processUntilIdle();

    // The last cycle: the final 2n reports, a tenth of the devices renamed to be found by a search.
    std::vector<Report> cycle(recorded.end() - std::min<size_t>(recorded.size(), size_t(2 * n)), recorded.end());
    QSet<QString> marked;
    for (Report &r : cycle) {
        const int number = r.second.value(QStringLiteral("Serial Number")).mid(2).toInt();
        if (number % 10 == 0) {
            r.second.insert(QStringLiteral("Product Name"), QStringLiteral("SimScan 500 tenth"));
            marked.insert(r.first);
        }
    }

    BareList bare;
    bare.resize(400, 800);
    bare.show();
    // Fill of the bare list on a scan of its own.
    QMetaObject::Connection feed = QObject::connect(kit, &ZDDeviceKit::deviceUpdated, &bare,
                                                    [&bare](const QString &id, const ZDDeviceInfoMap &info) {
                                                        bare.report(id, info);
                                                    });
    timer.restart();
    kit->startDeviceScan(ScanType_All, 3000);
    if (!waitFor([&] { return bare.count() >= n; }, 60000)) {
        std::fprintf(stderr, "bench_devicelist: the bare list got %d of %d devices\n", bare.count(), n);
        return false;
    }
    out.fillBare = timer.elapsed();
    kit->stopDeviceScan(ScanType_All);
    QObject::disconnect(feed);
    processUntilIdle();

    auto timeCycles = [&](const std::function<void(const Report &)> &feedOne) {
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            for (const Report &r : cycle)
                feedOne(r);
            processUntilIdle();
            runs.push_back(t.nsecsElapsed() / 1e6);
        }
        return median(runs);
    };
    auto toPanel = [kit](const Report &r) { emit kit->deviceUpdated(r.first, r.second); };
    auto toBare = [&bare](const Report &r) { bare.report(r.first, r.second); };
    // Reports reach the panel through the kit's signal; the bare list is called directly.
    out.cyclePanel = timeCycles(toPanel);
    out.cycleBare = timeCycles(toBare);
    panel->searchBox()->setText(QStringLiteral("tenth"));
    bare.search = QStringLiteral("tenth");
    processUntilIdle();
    out.searchPanel = timeCycles(toPanel);
    out.searchBare = timeCycles(toBare);

    // The rows alone: one report per device added to a shown group of its own, no scan, no
    // network; what the panel's fill costs beyond the arrival of the reports.
    {
        QScrollArea area;
        auto *group = new NDeviceGroupItem(QStringLiteral("bench"), QStringLiteral("bench"), nullptr);
        area.setWidget(group);
        area.setWidgetResizable(true);
        area.resize(400, 800);
        area.show();
        processUntilIdle();
        QSet<QString> added;
        QElapsedTimer t;
        t.start();
        for (const Report &r : cycle) {
            if (!added.contains(r.first)) {
                added.insert(r.first);
                group->addDevice(r.first, r.second);
            }
        }
        processUntilIdle();
        out.rowsAlone = t.nsecsElapsed() / 1e6;
    }

    panel.reset();
    sim.closeWriteChannel();
    if (!sim.waitForFinished(5000))
        sim.kill();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString why;
    if (!zdtest::insideTestNetwork(&why)) {
        std::fprintf(stderr, "bench_devicelist: run it inside scripts/netns-run.sh (%s)\n", qPrintable(why));
        return 2;
    }
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDSettings::instance()->init();
    initWidgetResources();
    ZDDeviceConfigs::initInstance();
    app.setProperty("localSetting_netDevFreshTimes", 3);
    app.setProperty("localSetting_deviceAliveTimes", 120);

    std::printf("device list: panel against a bare QListWidget, same reports, median of %d\n", kRuns);
    std::printf("%6s %12s %12s %7s | %12s %12s %7s | %12s %12s %7s\n", "N", "fill panel", "fill bare", "ratio",
                "cycle panel", "cycle bare", "ratio", "search panel", "search bare", "ratio");
    // Sizes may be given on the command line (the growth line needs 200 and 2000).
    QList<int> sizes{200, 500, 2000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.append(qBound(1, QByteArray(argv[i]).toInt(), 20000));
    }
    QMap<int, Figures> all;
    for (int n : sizes) {
        Figures f;
        if (!runSize(n, f))
            return 1;
        all.insert(n, f);
        std::printf("%6d %10.0fms %10.0fms %7.2f | %10.2fms %10.2fms %7.2f | %10.2fms %10.2fms %7.2f\n", n, f.fillPanel,
                    f.fillBare, f.fillPanel / f.fillBare, f.cyclePanel, f.cycleBare, f.cyclePanel / f.cycleBare,
                    f.searchPanel, f.searchBare, f.searchPanel / f.searchBare);
        std::fflush(stdout);
    }
    // The bare fill follows the devices' answers (spread over N/2 ms); the panel's fill is what its
    // rows cost to build, which the line below measures without any network.
    std::printf("fill: the panel's rows built alone from one report each, without scan or network\n");
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        std::printf("%6d rows alone %8.0f ms (%.2f ms a row, %3.0f%% of the panel's fill); panel fill less the rows %6.0f ms\n",
                    it.key(), it->rowsAlone, it->rowsAlone / it.key(), 100.0 * it->rowsAlone / it->fillPanel,
                    std::max(0.0, it->fillPanel - it->rowsAlone));
    if (!all.contains(200) || !all.contains(2000))
        return 0;
    const Figures &small = all.value(200);
    const Figures &large = all.value(2000);
    std::printf("growth 200 -> 2000 devices (10x): panel cycle %.1fx, bare cycle %.1fx; with search: panel %.1fx, bare %.1fx\n",
                large.cyclePanel / small.cyclePanel, large.cycleBare / small.cycleBare,
                large.searchPanel / small.searchPanel, large.searchBare / small.searchBare);
    return 0;
}
