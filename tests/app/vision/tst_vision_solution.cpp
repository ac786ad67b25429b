// A camera's solution commands against the simulated camera on loopback, logged in as the
// program logs in (the login makes the solution object and reads the list once): the cache and
// its order, the current solution, creating, renaming, fetching and storing documents, runs and
// tests, and objects deleted while a reply is held back.

#include "VisionCameraFixture.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyInfo.h"
#include "device/ZDDeviceResource.h"
#include "vision/ZDVisionSolution.h"
#include "vision/ZDVisionTools.h"

#include "ZDZip.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Status bytes passed to overrideReply. The rows that use kNakByte expect the command to fail and
// the cache to stay unchanged.
constexpr char kAckByte = 0x06;
constexpr char kNakByte = 0x15;

// The creation time is always one less than `modify`. For example, solution("A", 5) is created at
// 4 and modified at 5, which is the "A:name A:4:5" entry in kThree.
zdsim::SimSolution solution(const QString &id, quint32 modify, const QByteArray &data = QByteArray())
{
    zdsim::SimSolution s;
    s.solId = id;
    s.solName = QStringLiteral("name ") + id;
    s.createTime = modify - 1;
    s.modifyTime = modify;
    s.data = data;
    return s;
}

// "id:name:create:modify" per cached entry, in cache order.
QString describe(const QMultiMap<quint32, SolutionInfo> &cache)
{
    QStringList out;
    for (const SolutionInfo &s : cache)
        out << QStringLiteral("%1:%2:%3:%4").arg(s.solId, s.solName).arg(s.createTime).arg(s.modifyTime);
    return out.join(QLatin1Char(','));
}

// Adds to the logged-in fixture the solution object the connector made at login, held by a
// QPointer so tests can see it vanish when it or its connector is deleted.
struct VisionCamera : visiontest::LoggedInCamera
{
    QPointer<ZDVisionSolution> solution;

    // Logs in, takes the connector's solution object and clears the simulator's received frames.
    // That way codes() shows only what the test itself sends, not the login traffic. Returns false
    // when login fails or the connector has no solution object.
    bool start(const QString &id, const std::function<void(zdsim::SimVisionCamera &)> &prepare,
               const ZDDeviceInfoMap &extra = {})
    {
        if (!startAndLogin(id, prepare, extra))
            return false;
        solution = camera.connector->visionSolution();
        // Without this clear, the SOLLST read during login would appear in every codes() list and
        // break the exact comparisons below.
        camera.sim.device()->clearReceivedFrames();
        return solution != nullptr;
    }
    // The vision codes the camera received since the last clear, in order.
    QStringList codes() const
    {
        return codesStartingWith({QStringLiteral("SOL"), QStringLiteral("RUN"), QStringLiteral("TST")});
    }
};

void threeSolutions(zdsim::SimVisionCamera &c)
{
    c.solutions = {solution(QStringLiteral("A"), 5), solution(QStringLiteral("B"), 3), solution(QStringLiteral("C"), 5)};
    c.currentId = QStringLiteral("B");
}

// Expected cache for threeSolutions. B (modified at 3) comes first. C and A share modification
// time 5, and C, listed after A by the camera, comes before it.
const QString kThree = QStringLiteral("B:name B:2:3,C:name C:4:5,A:name A:4:5");

} // namespace

class TestVisionSolution : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loginReadsTheList();
    void listReplies_data();
    void listReplies();
    void currentSolution();
    void newSolution();
    void newSolutionWithoutId();
    void renameAndDelete();
    void documents();
    void runsAndTests();
    void deletedWhileWaiting_data();
    void deletedWhileWaiting();
    void dataFolderStaysInside();
    void toolKitOfTheCamerasPackage();
};

void TestVisionSolution::initTestCase()
{
    devtest::initDeviceModelTest();
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
}

void TestVisionSolution::loginReadsTheList()
{
    VisionCamera cam;
    QVERIFY(cam.start(QStringLiteral("VIS1"), threeSolutions));
    // The pointer the connector hands out is its own direct child, so deleting the connector takes
    // the solution object with it (see deletedWhileWaiting).
    QCOMPARE(cam.camera.connector->visionSolution().data(),
             cam.camera.connector->findChild<ZDVisionSolution *>(QString(), Qt::FindDirectChildrenOnly));
    // Equal modification times: the later list entry first.
    QCOMPARE(describe(cam.solution->solutions()), kThree);
    QCOMPARE(cam.solution->currentSolutionId(), QStringLiteral("B"));
    QCOMPARE(cam.solution->currentSolutionName(), QStringLiteral("name B"));
    // Frames were cleared after login, and currentSolutionId() without an argument answered from
    // the cached id, so no SOLCUR went out.
    QVERIFY(cam.codes().isEmpty()); // the cached id answered
}

// `override` is a replacement reply body; a null body means the simulator's normal reply unless
// `status` refuses. `numbers` sends the times as JSON numbers, and `withoutCurUsed` drops
// "curUsed" from the list. `ok`, `cache` and `current` are the expected results.
void TestVisionSolution::listReplies_data()
{
    QTest::addColumn<QByteArray>("override");
    QTest::addColumn<char>("status");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<bool>("withoutCurUsed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("current");

    const QByteArray none;
    // listReplies moves the camera's current solution to C first, so a successful list carrying
    // "curUsed" changes the cached id from B to C.
    QTest::newRow("times as texts") << none << kAckByte << false << false << true << kThree << "C";
    QTest::newRow("times as numbers") << none << kAckByte << true << false << true << kThree << "C";
    QTest::newRow("no curUsed keeps the id") << none << kAckByte << false << true << true << kThree << "B";
    // The list empties the cache, and the current id becomes Z even though no entry with that id
    // exists.
    QTest::newRow("empty list") << QByteArray(R"({"list":[],"curUsed":"Z"})") << kAckByte << false << false << true
                                << "" << "Z";
    // Unreadable or missing times read as 0, a missing name is empty, and the number 7 as a name
    // becomes "7". Here x ends up with 0 and 0, and y with 0 and 9, so x sorts first.
    QTest::newRow("odd times") << QByteArray(R"({"list":[{"solId":"x","createTime":"","modifyTime":"abc"},)"
                                             R"({"solId":"y","solName":7,"modifyTime":"9"}],"curUsed":"x"})")
                               << kAckByte << false << false << true << "x::0:0,y:7:0:9" << "x";
    // Every failing row leaves the cache and current id exactly as the login read them: kThree and
    // B.
    QTest::newRow("not JSON") << QByteArray("garbage") << kAckByte << false << false << false << kThree << "B";
    QTest::newRow("empty object") << QByteArray("{}") << kAckByte << false << false << false << kThree << "B";
    QTest::newRow("an array") << QByteArray("[1,2]") << kAckByte << false << false << false << kThree << "B";
    QTest::newRow("NAK") << QByteArray() << kNakByte << false << false << false << kThree << "B";
}

void TestVisionSolution::listReplies()
{
    QFETCH(QByteArray, override);
    QFETCH(char, status);
    QFETCH(bool, numbers);
    QFETCH(bool, withoutCurUsed);
    QFETCH(bool, ok);
    QFETCH(QString, cache);
    QFETCH(QString, current);

    VisionCamera cam;
    QVERIFY(cam.start(QStringLiteral("VIS2"), threeSolutions));
    cam.change([&](zdsim::SimVisionCamera &c) {
        c.currentId = QStringLiteral("C");
        c.timesAsNumbers = numbers;
        c.listWithoutCurUsed = withoutCurUsed;
        // A NAK row has a null body, so the status test is needed to override it as well.
        if (!override.isNull() || status != kAckByte)
            c.overrideReply(QStringLiteral("SOLLST"), override, status, 1);
    });
    QSignalSpy listed(cam.solution.data(), &ZDVisionSolution::solutionListChanged);
    QSignalSpy currentChanged(cam.solution.data(), &ZDVisionSolution::currentSolutionChanged);
    QCOMPARE(cam.solution->updateSolutionList(), ok);
    QCOMPARE(describe(cam.solution->solutions()), cache);
    QCOMPARE(cam.solution->currentSolutionId(), current);
    QCOMPARE(listed.count(), ok ? 1 : 0);
    // Even when the list moves the current id from B to C, no currentSolutionChanged is emitted.
    // Only solutionListChanged fires, and only on success.
    QCOMPARE(currentChanged.count(), 0);
    // refresh gives the list's result.
    cam.change([&](zdsim::SimVisionCamera &c) {
        // Only failing rows are overridden again, so refresh() fails the same way. Passing rows
        // refresh against the simulator's normal reply and still return true.
        if (!ok)
            c.overrideReply(QStringLiteral("SOLLST"), override, status, 1);
    });
    QCOMPARE(cam.solution->refresh(), ok);
}

void TestVisionSolution::currentSolution()
{
    VisionCamera cam;
    QVERIFY(cam.start(QStringLiteral("VIS3"), threeSolutions));
    cam.change([](zdsim::SimVisionCamera &c) { c.currentId = QStringLiteral("A"); });
    // With false the cached B is returned and nothing is sent, although the camera now reports A.
    QCOMPARE(cam.solution->currentSolutionId(false), QStringLiteral("B"));
    QCOMPARE(cam.codes(), QStringList());
    QCOMPARE(cam.solution->currentSolutionId(true), QStringLiteral("A"));
    QCOMPARE(cam.codes(), QStringList{QStringLiteral("SOLCUR")});
    // Without "solId" the old id stays; a refused or unusable reply gives nothing.
    cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("SOLCUR"), R"({"other":1})", kAckByte, 1); });
    QCOMPARE(cam.solution->currentSolutionId(true), QStringLiteral("A"));
    cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("SOLCUR"), "x", kAckByte, 1); });
    QCOMPARE(cam.solution->currentSolutionId(true), QString());
    cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("SOLCUR"), "", kNakByte, 1); });
    QCOMPARE(cam.solution->currentSolutionId(true), QString());
    // The failed reads did not clear the cache: the id A from the last good SOLCUR remains, with
    // its name.
    QCOMPARE(cam.solution->currentSolutionId(false), QStringLiteral("A"));
    QCOMPARE(cam.solution->currentSolutionName(), QStringLiteral("name A"));
}

void TestVisionSolution::newSolution()
{
    VisionCamera cam;
    QVERIFY(cam.start(QStringLiteral("VIS4"), {}));
    QVERIFY(cam.solution->solutions().isEmpty());
    QSignalSpy currentChanged(cam.solution.data(), &ZDVisionSolution::currentSolutionChanged);
    QVERIFY(cam.solution->newSolution(QStringLiteral("Erste Lösung")));
    // With no current solution, creation sends SOLNEW, re-reads the list, and then makes the new
    // id (sol1 from the simulator) current with SOLUSE.
    QCOMPARE(cam.codes(), (QStringList{"SOLNEW", "SOLLST", "SOLUSE"}));
    QCOMPARE(cam.lastPayload(QStringLiteral("SOLNEW")), QString(R"({"solName":"Erste Lösung"})").toUtf8());
    QCOMPARE(cam.lastPayload(QStringLiteral("SOLUSE")), QByteArray(R"({"solId":"sol1"})"));
    QCOMPARE(currentChanged.count(), 1);
    QCOMPARE(cam.solution->currentSolutionId(), QStringLiteral("sol1"));
    QCOMPARE(cam.state().currentId, QStringLiteral("sol1"));
    QCOMPARE(cam.solution->currentSolutionName(), QStringLiteral("Erste Lösung"));

    // With a current solution the new one is only listed.
    cam.camera.sim.device()->clearReceivedFrames();
    QVERIFY(cam.solution->newSolution(QStringLiteral("second")));
    // A current solution already exists, so the second creation is listed but not made current: no
    // SOLUSE.
    QCOMPARE(cam.codes(), (QStringList{"SOLNEW", "SOLLST"}));
    QCOMPARE(cam.solution->solutions().size(), 2);
}

void TestVisionSolution::newSolutionWithoutId()
{
    VisionCamera cam;
    QVERIFY(cam.start(QStringLiteral("VIS5"), {}));
    // The camera makes the solution but does not say its id: false, and the list shows it.
    cam.change([](zdsim::SimVisionCamera &c) {
        zdsim::SimSolution s = solution(QStringLiteral("made"), 9);
        c.solutions.append(s);
        // The camera gains "made" while its SOLNEW reply "{}" carries no id. newSolution returns
        // false, yet the re-read list still brings "made" into the cache.
        c.overrideReply(QStringLiteral("SOLNEW"), "{}", kAckByte, 1);
    });
    QVERIFY(!cam.solution->newSolution(QStringLiteral("x")));
    QCOMPARE(cam.codes(), (QStringList{"SOLNEW", "SOLLST"}));
    QCOMPARE(cam.solution->solutionInfo(QStringLiteral("made")).solName, QStringLiteral("name made"));
    // A refused creation lists nothing.
    cam.camera.sim.device()->clearReceivedFrames();
    cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("SOLNEW"), "", kNakByte, 1); });
    QVERIFY(!cam.solution->newSolution(QStringLiteral("y")));
    // A refused SOLNEW stops there: no SOLLST follows.
    QCOMPARE(cam.codes(), QStringList{QStringLiteral("SOLNEW")});
}

void TestVisionSolution::renameAndDelete()
{
    VisionCamera cam;
    QVERIFY(cam.start(QStringLiteral("VIS6"), threeSolutions));
    QSignalSpy renamed(cam.solution.data(), &ZDVisionSolution::solutionInfoChanged);
    // Renaming updates the cached entry in place and emits solutionInfoChanged with the id as its
    // first argument, without re-reading the list.
    QVERIFY(cam.solution->renameSolution(QStringLiteral("C"), QStringLiteral("new C")));
    QCOMPARE(cam.lastPayload(QStringLiteral("SOLRNM")), QByteArray(R"({"solId":"C","solName":"new C"})"));
    QCOMPARE(cam.solution->solutionInfo(QStringLiteral("C")).solName, QStringLiteral("new C"));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).toString(), QStringLiteral("C"));
    QCOMPARE(cam.codes(), QStringList{QStringLiteral("SOLRNM")}); // no list

    // Known to the camera, not cached: true, nothing emitted. Unknown to the camera: false.
    cam.change([](zdsim::SimVisionCamera &c) { c.solutions.append(solution(QStringLiteral("D"), 7)); });
    // D exists only on the camera, so the rename succeeds but nothing is emitted. solutionInfo for
    // an id not in the cache returns an entry with an empty solId.
    QVERIFY(cam.solution->renameSolution(QStringLiteral("D"), QStringLiteral("d")));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(cam.solution->solutionInfo(QStringLiteral("D")).solId, QString());
    QVERIFY(!cam.solution->renameSolution(QStringLiteral("nope"), QStringLiteral("n")));

    cam.camera.sim.device()->clearReceivedFrames();
    // Deleting sends SOLDEL and re-reads the list. The new cache keeps the camera's "new C" and
    // adds D as "d" at 6 and 7, after the two entries modified at 5.
    QVERIFY(cam.solution->deleteSolution(QStringLiteral("B")));
    QCOMPARE(cam.codes(), (QStringList{"SOLDEL", "SOLLST"}));
    QCOMPARE(describe(cam.solution->solutions()), QStringLiteral("C:new C:4:5,A:name A:4:5,D:d:6:7"));
    // B is already gone from the camera, so a second delete fails.
    QVERIFY(!cam.solution->deleteSolution(QStringLiteral("B")));
}

void TestVisionSolution::documents()
{
    VisionCamera cam;
    QVERIFY(cam.start(QStringLiteral("VIS7"), [](zdsim::SimVisionCamera &c) {
        threeSolutions(c);
        c.solutions[0].data = QString("<Solution ZDVision=\"1.0\" Name=\"ä\"/>").toUtf8();
    }));
    // The stored UTF-8 bytes come back as the same text, "ä" included. An empty id or an unknown
    // id gives an empty string.
    QCOMPARE(cam.solution->solutionData(QStringLiteral("A")), QStringLiteral("<Solution ZDVision=\"1.0\" Name=\"ä\"/>"));
    QCOMPARE(cam.solution->solutionData(QString()), QString());
    QCOMPARE(cam.solution->solutionData(QStringLiteral("unknown")), QString());
    cam.change([](zdsim::SimVisionCamera &c) {
        c.overrideReply(QStringLiteral("SOLDAT"),
                        zdsim::SimVisionCamera::namedFields({{"solId", "B"}, {"solData", "<Solution/>"}}), kAckByte, 1);
    });
    // A reply that names solution B when A was asked for is rejected with an empty string.
    QCOMPARE(cam.solution->solutionData(QStringLiteral("A")), QString()); // another solution's document

    // Saving: the block as the camera received it, read with the simulator's own reader.
    QSignalSpy saved(cam.solution.data(), &ZDVisionSolution::solutionDataChanged);
    const QString doc = QStringLiteral("<Solution ZDVision=\"1.0\">\n <Workflows/>\n</Solution>\n");
    cam.camera.sim.device()->clearReceivedFrames();
    // An empty document or an empty id fails before anything is sent, as the empty codes() list
    // checks.
    QVERIFY(!cam.solution->saveSolution(QStringLiteral("B"), QString()));
    QVERIFY(!cam.solution->saveSolution(QString(), doc));
    QCOMPARE(cam.codes(), QStringList());
    QVERIFY(cam.solution->saveSolution(QStringLiteral("B"), doc));
    // The SOLSAV payload must match the simulator's own namedFields encoding of the id and the
    // UTF-8 document.
    QCOMPARE(cam.lastPayload(QStringLiteral("SOLSAV")),
             zdsim::SimVisionCamera::namedFields({{"solId", "B"}, {"solData", doc.toUtf8()}}));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(1).toString(), doc);
    // After a successful save the next fetch returns the saved document, and an unknown id fails
    // without a second solutionDataChanged.
    QCOMPARE(cam.solution->solutionData(QStringLiteral("B")), doc);
    QVERIFY(!cam.solution->saveSolution(QStringLiteral("unknown"), doc));
    QCOMPARE(saved.count(), 1);
}

void TestVisionSolution::runsAndTests()
{
    VisionCamera cam;
    QVERIFY(cam.start(QStringLiteral("VIS8"), threeSolutions));
    // An unknown mode or an empty test text sends nothing.
    QVERIFY(!cam.solution->runSolution(0, QString()));
    QVERIFY(!cam.solution->runSolution(4, QStringLiteral("t")));
    QVERIFY(!cam.solution->testSolution(2, QString()));
    QVERIFY(!cam.solution->testSolution(-1, QStringLiteral("x")));
    QCOMPARE(cam.codes(), QStringList());

    // The reply comes after 100 ms: the call still lasts 500 ms.
    cam.camera.sim.device()->setFrameDelays({100});
    QElapsedTimer clock;
    clock.start();
    QVERIFY(cam.solution->runSolution(3, QString()));
    QVERIFY2(clock.elapsed() >= 500, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(cam.lastPayload(QStringLiteral("RUNSTP")), QByteArray());
    QVERIFY(cam.solution->runSolution(1, QStringLiteral("trig")));
    QCOMPARE(cam.lastPayload(QStringLiteral("RUNONE")), QByteArray(R"({"triggerId":"trig"})"));
    QVERIFY(cam.solution->runSolution(2, QString()));
    // The test document is sent as raw UTF-8, not wrapped in JSON like the run trigger.
    QVERIFY(cam.solution->testSolution(1, QStringLiteral("<Solution ä/>")));
    QCOMPARE(cam.lastPayload(QStringLiteral("TSTONE")), QString("<Solution ä/>").toUtf8());
    cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("TSTSTX"), "", kNakByte, 1); });
    clock.restart();
    // A refused TSTSTX returns false but still takes at least 500 ms.
    QVERIFY(!cam.solution->testSolution(2, QStringLiteral("x")));
    QVERIFY(clock.elapsed() >= 500);
    QVERIFY(cam.solution->testSolution(3, QStringLiteral("x")));
    // Run modes 3, 1 and 2 map to RUNSTP, RUNONE and RUNSTX. Test modes 1, 2 and 3 map to TSTONE,
    // TSTSTX and TSTSTP.
    QCOMPARE(cam.codes(), (QStringList{"RUNSTP", "RUNONE", "RUNSTX", "TSTONE", "TSTSTX", "TSTSTP"}));
}

void TestVisionSolution::deletedWhileWaiting_data()
{
    // Either the solution object itself is deleted, or the connector that owns it.
    QTest::addColumn<bool>("connectorToo");
    QTest::newRow("solution object") << false;
    QTest::newRow("connection object") << true;
}

void TestVisionSolution::deletedWhileWaiting()
{
    QFETCH(bool, connectorToo);
    VisionCamera cam;
    QVERIFY(cam.start(QStringLiteral("VIS9"), threeSolutions));
    QSignalSpy listed(cam.solution.data(), &ZDVisionSolution::solutionListChanged);
    ZDVisionSolution *raw = cam.solution.data();
    QObject test;
    // The lambda runs while updateSolutionList waits for the SOLLST reply, so the deletion happens
    // in the middle of the call made below.
    zdsim::actInsideWaitFor(cam.camera.sim.device(), "SOLLST", &test, [&] {
        if (connectorToo)
            cam.camera.connector.reset();
        else
            delete cam.solution.data();
    });
    // `raw` is taken before the call because cam.solution goes null during it. The call must
    // return false and must not emit solutionListChanged after its object is gone.
    QVERIFY(!raw->updateSolutionList());
    // Null in both rows, so resetting the connector also destroyed the solution object it owned.
    QVERIFY(cam.solution.isNull());
    QCOMPARE(listed.count(), 0);
    QCOMPARE(cam.camera.connector == nullptr, connectorToo);
}

void TestVisionSolution::dataFolderStaysInside()
{
    VisionCamera cam;
    // The serial number contains "../" to try to leave the devices data folder.
    QVERIFY(cam.start(QStringLiteral("VIS10"), {}, {{QStringLiteral("Serial Number"), QStringLiteral("../x")}}));
    const QString devices = QDir::cleanPath(ZDConfig::instance()->dataPath(QStringLiteral("devices")));
    const QString folder = QDir::cleanPath(cam.solution->dataFolder());
    // The trailing slash makes a sibling folder whose name merely starts with "devices" fail the
    // check.
    QVERIFY2(folder.startsWith(devices + QLatin1Char('/')), qPrintable(folder));
    // The folder must be a direct child of the devices folder and must exist.
    QCOMPARE(QFileInfo(folder).dir().absolutePath(), QFileInfo(devices).absoluteFilePath());
    QVERIFY(QFileInfo(folder).isDir());
}

void TestVisionSolution::toolKitOfTheCamerasPackage()
{
    // The camera's RESDAT package is the fixture package: its camera page is filled from the device.
    QList<QPair<QString, QByteArray>> entries;
    // Zips every file under the fixture package with paths relative to the root; the +1 drops the
    // separating slash.
    const QString root = QStringLiteral(VISION_FIXTURES "/package");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        entries.append({path.mid(root.size() + 1), f.readAll()});
    }
    QByteArray zip;
    QVERIFY(ZDZip::compressToMemory(entries, zip));
    devtest::SimCamera camera;
    QVERIFY(camera.start(QStringLiteral("VIS11"), "VISPKG01", true, zip, [](zdsim::SimDeviceModel &m) {
        m.identity.vision = true;
        m.settings[QStringLiteral("EXPTIM")] = zdsim::SimSetting("120", "100", "0-1000");
    }));
    // login() returns 0 on success.
    QCOMPARE(camera.login(), 0);
    const QPointer<ZDDeviceResource> resource = camera.connector->deviceResource();
    QVERIFY(resource);
    auto *tools = qobject_cast<ZDVisionTools *>(resource->visionTools().data());
    QVERIFY(tools);
    // The tools read their package from the same directory the resource was unpacked into.
    QCOMPARE(tools->packageDir(), resource->resourceDir());
    // The fixture toolkit sets max_solutions to 4.
    QCOMPARE(tools->toolkitSettings().value(QStringLiteral("max_solutions")), QStringLiteral("4"));
    // cameraSettingsPage hands back a page the caller owns, and the unique_ptr deletes it.
    std::unique_ptr<_tagZDPropertyInfo> page(tools->cameraSettingsPage());
    QVERIFY(page);
    QCOMPARE(page->pages.at(0)->displayName, QStringLiteral("Basic settings"));
    const _tagZDPropertyItem *exposure = page->findItem(QStringLiteral("EXPTIM"));
    QVERIFY(exposure);
    // The exposure item shows the device's EXPTIM value, 120, which is how the check confirms the
    // page is filled from the device.
    QCOMPARE(exposure->value.toString(), QStringLiteral("120"));
    // The command model's tool pages come from the package's common folder.
    ZDParamTree values;
    // loadToolPage also returns an owned page, built from the package's common folder.
    std::unique_ptr<_tagZDPropertyInfo> common(camera.connector->deviceCommand()->loadToolPage(QStringLiteral("Camera Settings"), &values));
    QVERIFY(common);
}

QTEST_MAIN(TestVisionSolution)
#include "tst_vision_solution.moc"
