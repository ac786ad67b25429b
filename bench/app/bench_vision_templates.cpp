// Template thumbnails as the template manager shows them: the time until all 50 rows of a group
// show their thumbnails with an empty cache (one GetTemplateTask per row on the camera's resource
// task thread, "BMIGTH") against 50 BMIGTH exchanges sent one after another raw with
// ZDDeviceKit::sendBinaryMessage to the same camera, median of 5, in the same run. Also the time
// to fill the 50 rows from a full cache, and the BMIGTH count after switching groups twice while
// a slow camera (40 ms per thumbnail) has not answered yet. The cameras are bench_simdevice_server
// --camera --templates 50 in processes of their own. Loopback only; run through
// scripts/netns-run.sh.

#include "device/Install.h"
#include "device/ZDDeviceConnector.h"
#include "vision/Install.h"
#include "vision/TemplateManageDlg.h"
#include "vision/ZDVisionResource.h"

#include "BenchCamera.h"
#include "BenchTiming.h"
#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
using namespace benchtiming;

constexpr int kTemplates = 50;

struct Camera
{
    benchcamera::CameraProcess server;
    QString id;
    std::unique_ptr<ZDDeviceConnector> connector; // declared after the server: deleted before it ends
    int reported = 0; // --report lines read

    bool start(const QString &deviceId, const QStringList &extra)
    {
        if (!server.start(QStringList{QStringLiteral("--templates"), QString::number(kTemplates)} + extra))
            return false;
        QProcess &output = server.output();
        QObject::connect(&output, &QProcess::readyReadStandardOutput, [this, &output] {
            while (output.canReadLine())
                reported += output.readLine().startsWith("BMIGTH") ? 1 : 0;
        });
        id = deviceId;
        connector.reset(benchcamera::loginCamera(server.port(), id));
        return connector && connector->visionResource();
    }
    QPointer<ZDVisionResource> resource() const { return connector->visionResource<ZDVisionResource>(); }
    void clearCache() const { QDir(resource()->cacheDir() + QStringLiteral("/templates")).removeRecursively(); }
};

struct Manager
{
    std::unique_ptr<TemplateManageDlg> dlg;
    QListWidget *groups = nullptr;
    QListWidget *rows = nullptr;

    bool open(Camera &cam)
    {
        dlg = std::make_unique<TemplateManageDlg>(QString(), nullptr);
        groups = dlg->findChild<QListWidget *>(QStringLiteral("listGroups"));
        rows = dlg->findChild<QListWidget *>(QStringLiteral("listItems"));
        if (!dlg->init(QPointer<ZDDeviceConnector>(cam.connector.get()), false))
            return false;
        dlg->show();
        return waitSleeping([&] { return groups->count() == 2 && rows->count() == kTemplates; }, 10000);
    }
    void select(int group) { groups->item(group)->setSelected(true); }
    bool allShown() const
    {
        if (rows->count() != kTemplates)
            return false;
        for (TemplateItem *row : rows->findChildren<TemplateItem *>())
            if (!row->hasImage())
                return false;
        return true;
    }
    // From the switch to the group until every row shows its thumbnail.
    double fill()
    {
        select(1);
        const auto start = Clock::now();
        select(0);
        waitSleeping([&] { return allShown(); }, 60000, 1);
        return msSince(start);
    }
};

QByteArray bmigthFrame(int i)
{
    const QByteArray json = QJsonDocument(QJsonObject{{"TopLevelNodes-UUID", "tg1"},
                                                      {"SecondLevelNodes-UUID", QStringLiteral("tpl%1").arg(i)},
                                                      {"ImgType", ""}})
                                .toJson(QJsonDocument::Compact);
    return ZDMakeDataStreamCmd(QByteArray("BMIGTH") + json, Protocol_7E07, true);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    isolateEnvironment(home.path());
    QApplication app(argc, argv);
    quietLogging();
    initDeviceModel();
    installDevice();
    installVision();

    Camera cam;
    if (!cam.start(QStringLiteral("BENCHTPL1"), {})) {
        std::fprintf(stderr, "the camera did not log in\n");
        return 1;
    }
    Manager m;
    cam.clearCache();
    if (!m.open(cam) || !waitSleeping([&] { return m.allShown(); }, 60000)) {
        std::fprintf(stderr, "the template manager did not fill\n");
        return 1;
    }

    std::vector<double> empty, raw, full;
    bool allOk = true;
    const auto timeEmpty = [&] {
        m.select(1);
        cam.clearCache();
        empty.push_back(m.fill());
        allOk = allOk && m.allShown();
    };
    const auto timeRaw = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < kTemplates; ++i) {
            QByteArray reply;
            allOk = allOk && ZDDeviceKit::Instance()->sendBinaryMessage(cam.id, bmigthFrame(i), reply, 60000) == 0;
        }
        raw.push_back(msSince(start));
    };
    alternate(timeEmpty, timeRaw, 5);
    for (int i = 0; i < 5; ++i)
        full.push_back(m.fill());
    const double e = median(empty), r = median(raw);
    std::printf("template thumbnails, %d rows, median of 5\n", kTemplates);
    std::printf("%-44s %10.1f ms\n", "empty cache (tasks, BMIGTH each)", e);
    std::printf("%-44s %10.1f ms\n", "raw BMIGTH exchanges one after another", r);
    std::printf("%-44s %10.3f   (goal: at most 1.3)%s\n", "ratio", r > 0 ? e / r : 0.0,
                allOk ? "" : "  (an exchange failed)");
    std::printf("%-44s %10.1f ms\n", "full cache", median(full));
    m.dlg.reset();

    // A slow camera: two group switches while the thumbnails are on their way.
    Camera slow;
    if (!slow.start(QStringLiteral("BENCHTPL2"), {QStringLiteral("--slow"), QStringLiteral("BMIGTH"),
                                                  QStringLiteral("40"), QStringLiteral("--report"),
                                                  QStringLiteral("BMIGTH")})) {
        std::fprintf(stderr, "the slow camera did not log in\n");
        return 1;
    }
    slow.clearCache();
    Manager s;
    if (!s.open(slow))
        return 1;
    for (int i = 0; i < 2; ++i) {
        s.select(1);
        s.select(0);
    }
    waitSleeping([&] { return s.allShown(); }, 60000);
    waitSleeping([] { return false; }, 500);
    std::printf("%-44s %10d   (goal: %d, one per thumbnail)\n", "BMIGTH after two switches, slow camera",
                slow.reported, kTemplates);
    return 0;
}
