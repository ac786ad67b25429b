// A camera's stored models and templates against the simulated camera on loopback: the list
// readers, group and entry commands, the upload blocks as the camera receives them, the template
// cache and its guard against hostile uuids, the JSON form, and a connection deleted while an
// upload waits for a reply that never comes.

#include "ResCameraFixture.h"

#include "base/NamedFieldBlock.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDLoginedDevicesManage.h"
#include "vision/ResTaskThread.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>


using namespace restest;

namespace {

// ACK and NAK status bytes for a simulated reply. listReplies treats kAckByte as the normal case
// and only installs an override when a row gives a body or a different status.
constexpr char kAckByte = 0x06;
constexpr char kNakByte = 0x15;

// Seeds the simulated camera with group g1, which holds two entries, and an empty group g2. The
// expected describe() strings in listReplies and groupsAndEntries come from exactly this layout,
// so changing it means changing those rows too.
void twoModelGroups(zdsim::SimVisionCamera &c)
{
    c.models = {group(QStringLiteral("g1"), QStringLiteral("first"),
                      {entry(QStringLiteral("m1"), QStringLiteral("det_V1"), QStringLiteral("det")),
                       entry(QStringLiteral("m2"), QStringLiteral("ocr_V2"), QStringLiteral("ocr"))}),
                group(QStringLiteral("g2"), QStringLiteral("second"))};
}

// All files under a folder, relative to it.
QStringList filesUnder(const QString &root)
{
    QStringList out;
    // Hidden is included so that dot-files left by a stray write are caught as well, and
    // Subdirectories walks the whole tree under root.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // mid(root.size() + 1) drops the root and the slash after it. For example, root "/d" and
    // "/d/a/b" give "a/b". This expects root to have no trailing slash.
    while (it.hasNext())
        out << it.next().mid(root.size() + 1);
    // Sorting makes two listings comparable no matter what order the iterator visits entries in.
    out.sort();
    return out;
}

// Runs one task on the resource's thread and waits for it to be deleted.
class CallTask : public ResTaskBase
{
public:
    // The resource is held through a QPointer, so a resource deleted before the task runs shows up
    // as null in run() instead of dangling.
    CallTask(QPointer<ZDVisionResource> resource, std::function<bool(ZDVisionResource *)> call)
        : ResTaskBase(std::move(resource), QString()), m_call(std::move(call))
    {
    }
    // The outcome is stored in result before returning, so the test thread can poll it without
    // touching the task object.
    bool run() override
    {
        // If the resource is already gone, the call is skipped and the task counts as failed.
        const bool ok = m_resource && m_call(m_resource.data());
        result->store(ok ? 1 : 0);
        return ok;
    }
    // Shared so the test keeps its own handle once the task is handed to addTask. -1 means not yet
    // finished, 0 failed and 1 succeeded; the tests wait for a value >= 0.
    std::shared_ptr<std::atomic<int>> result = std::make_shared<std::atomic<int>>(-1);

private:
    std::function<bool(ZDVisionResource *)> m_call;
};

} // namespace

// Each *_data slot feeds rows to the slot with the same name, which reads them with QFETCH.
class TestVisionResource : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listReplies_data();
    void listReplies();
    void groupsAndEntries();
    void uploadBlocks_data();
    void uploadBlocks();
    void emptyOrOversizedModelSendsNothing();
    void templates();
    void cachePath_data();
    void cachePath();
    void hostileReplies_data();
    void hostileReplies();
    void readOnlyCache();
    void jsonForm();
    void initFolderKey();
    void deletedDuringUpload_data();
    void deletedDuringUpload();
};

// If initTestCase fails, Qt Test runs none of the other slots. A failed translation load therefore
// stops the whole run.
void TestVisionResource::initTestCase()
{
    devtest::initDeviceModelTest();
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
}

void TestVisionResource::listReplies_data()
{
    // override is the reply body to substitute, where a null array keeps the camera's own reply.
    // status is the byte sent with it, ok is the expected success flag, and groups is the expected
    // describe() text.
    QTest::addColumn<QByteArray>("override");
    QTest::addColumn<char>("status");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("groups");

    // The layout from twoModelGroups comes back unchanged and in seed order, with g2 listed as an
    // empty group.
    QTest::newRow("camera's trees, order kept")
        << QByteArray() << kAckByte << true
        << "g1:first[m1/det_V1//data/models/m1/det,m2/ocr_V2//data/models/m2/ocr];g2:second[]";
    QTest::newRow("no groups") << QByteArray(R"({"TopLevelNodes": []})") << kAckByte << true << "";
    // A reply without TopLevelNodes fails, while an empty TopLevelNodes array succeeds with no
    // groups.
    QTest::newRow("empty object") << QByteArray("{}") << kAckByte << false << "";
    QTest::newRow("not JSON") << QByteArray("nonsense") << kAckByte << false << "";
    // Groups "x" (no UUID) and "y" (empty UUID) are dropped, and so is entry "n" (no UUID). Entry
    // "i1" is kept with an empty name, group "a" gets empty brackets because its SecondLevelNodes
    // is not an array, and i2 stays before i1 as sent.
    QTest::newRow("missing uuids at both levels")
        << QByteArray(R"({"TopLevelNodes":[{"Name":"x"},{"UUID":"","Name":"y"},)"
                      R"({"UUID":"b","Name":"z","SecondLevelNodes":[{"Name":"n"},{"UUID":"i2","Name":"two"},)"
                      R"({"UUID":"i1"}]},{"UUID":"a","SecondLevelNodes":"none"}]})")
        << kAckByte << true << "b:z[i2/two//,i1///];a:[]";
    QTest::newRow("NAK") << QByteArray() << kNakByte << false << "";
}

void TestVisionResource::listReplies()
{
    QFETCH(QByteArray, override);
    QFETCH(char, status);
    QFETCH(bool, ok);
    QFETCH(QString, groups);

    ResCamera cam;
    QVERIFY(cam.start(QStringLiteral("RES1"), twoModelGroups));
    // The camera is only changed when the row alters the body or the status; otherwise the seeded
    // reply is used.
    if (!override.isNull() || status != kAckByte)
        cam.change([&](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("AMOLST"), override, status, 1); });
    // listed starts as the opposite of the expected value, so the comparison proves listResources
    // actually wrote the flag.
    bool listed = !ok;
    const QList<VisionResGroup> result = cam.resource->listResources(QStringLiteral("AMOLST"), &listed);
    QCOMPARE(listed, ok);
    QCOMPARE(describe(result), groups);
    // The frame carries the code alone.
    QVERIFY(cam.lastPayload(QStringLiteral("AMOLST")).isEmpty());
}

void TestVisionResource::groupsAndEntries()
{
    ResCamera cam;
    QVERIFY(cam.start(QStringLiteral("RES2"), twoModelGroups));
    ZDVisionResource *res = cam.resource.data();

    bool ok = false;
    const VisionResGroup made = res->newGroup(QStringLiteral("AMONGR"), QStringLiteral("new one"), &ok);
    QVERIFY(ok);
    QVERIFY(!made.uuid.isEmpty());
    QCOMPARE(made.name, QStringLiteral("new one"));
    // The new group is really stored on the simulated camera: two seeded groups plus this one.
    QCOMPARE(cam.state().models.size(), 3);

    // An ACK without the group's uuid: the camera's effect stays unknown, the result is empty.
    cam.change([](zdsim::SimVisionCamera &c) {
        c.overrideReply(QStringLiteral("AMONGR"), R"({"TopLevelNodes-Name":"x"})", 0x06, 1);
    });
    const VisionResGroup blank = res->newGroup(QStringLiteral("AMONGR"), QStringLiteral("x"), &ok);
    QVERIFY(!ok);
    QVERIFY(blank.uuid.isEmpty() && blank.name.isEmpty() && blank.items.isEmpty());

    // Deleting m1 succeeds once. The second attempt fails because the entry no longer exists, and
    // the ok flag follows the return value both times.
    QVERIFY(res->deleteResource(QStringLiteral("AMODEL"), QStringLiteral("g1"), QStringLiteral("m1"), &ok));
    QVERIFY(ok);
    QVERIFY(!res->deleteResource(QStringLiteral("AMODEL"), QStringLiteral("g1"), QStringLiteral("m1"), &ok));
    QVERIFY(!ok);
    QVERIFY(res->deleteGroup(QStringLiteral("AMODGR"), made.uuid, &ok));
    // An unknown group is refused. The call passes no ok pointer, so that argument is optional.
    QVERIFY(!res->deleteGroup(QStringLiteral("AMODGR"), QStringLiteral("nope")));
    // Empty arguments send nothing.
    const int before = cam.codes().size();
    QVERIFY(!res->deleteResource(QStringLiteral("AMODEL"), QString(), QStringLiteral("m2")));
    QVERIFY(!res->deleteTemplate(QStringLiteral("g1"), QString()));
    // The command log has not grown, so neither call sent a frame.
    QCOMPARE(cam.codes().size(), before);
    // The final listing shows m1 gone and the group made above deleted, leaving the seed minus m1.
    QCOMPARE(describe(res->listResources(QStringLiteral("AMOLST"))),
             QStringLiteral("g1:first[m2/ocr_V2//data/models/m2/ocr];g2:second[]"));
}

void TestVisionResource::uploadBlocks_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("field");
    // Each upload command carries its JSON under a different field name, and the test checks that
    // name.
    QTest::newRow("model") << "AMOLOD" << "ModelJsonInfo";
    QTest::newRow("OCR model") << "OSTLOD" << "OCRJsonInfo";
}

void TestVisionResource::uploadBlocks()
{
    QFETCH(QString, cmd);
    QFETCH(QString, field);
    ResCamera cam;
    QVERIFY(cam.start(QStringLiteral("RES3"), twoModelGroups));
    QByteArray data(300 * 1024, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 9));

    bool ok = false;
    VisionResInfo info;
    // loadModel runs inside a CallTask on the resource's thread. The test thread only polls the
    // shared result, while listResources and the delete calls are made directly.
    auto *task = new CallTask(cam.resource, [&](ZDVisionResource *r) {
        info = r->loadModel(cmd, QStringLiteral("det"), QStringLiteral("g2"), QStringLiteral("net_V3"),
                            QStringLiteral("given"), QStringLiteral("/pc/path.zip"), data, &ok);
        return ok;
    });
    auto result = task->result;
    cam.resource->addTask(task);
    // QTRY keeps the event loop turning while it waits, bounded by kHangBoundMs.
    QTRY_VERIFY_WITH_TIMEOUT(result->load() >= 0, zdtest::kHangBoundMs);
    QVERIFY(ok);
    const zdsim::SimVisionCamera state = cam.state();
    // Group g2 (index 1) was empty in the seed, so its single entry must be this upload.
    QCOMPARE(state.models.at(1).entries.size(), 1);
    const zdsim::SimResEntry stored = state.models.at(1).entries.at(0);
    // uuid and path are compared with what the camera stored, not with the arguments passed to
    // loadModel.
    QCOMPARE(info.uuid, stored.uuid);
    QCOMPARE(info.path, stored.path);
    QCOMPARE(info.name, QStringLiteral("net_V3"));
    QCOMPARE(info.op, QStringLiteral("det"));

    QCOMPARE(state.uploads.size(), 1);
    QCOMPARE(state.uploads.at(0).first, cmd);
    // The upload payload is a named-field block with exactly two fields, the command's JSON field
    // and "data".
    const QMap<QByteArray, QByteArray> fields = zdsim::SimVisionCamera::readNamedFields(state.uploads.at(0).second);
    QCOMPARE(fields.keys(), (QList<QByteArray>{field.toLatin1(), "data"}));
    QCOMPARE(fields.value("data"), data);
    const QJsonObject json = QJsonDocument::fromJson(fields.value(field.toLatin1())).object();
    // Exactly five keys appear, so nothing extra is sent. "det" ends up under Operator and the PC
    // path under Path.
    QCOMPARE(json.size(), 5);
    QCOMPARE(json.value("TopLevelNodes-UUID").toString(), QStringLiteral("g2"));
    QCOMPARE(json.value("SecondLevelNodes-Name").toString(), QStringLiteral("net_V3"));
    QCOMPARE(json.value("SecondLevelNodes-UUID").toString(), QStringLiteral("given"));
    QCOMPARE(json.value("Path").toString(), QStringLiteral("/pc/path.zip"));
    QCOMPARE(json.value("Operator").toString(), QStringLiteral("det"));
}

void TestVisionResource::emptyOrOversizedModelSendsNothing()
{
    ResCamera cam;
    QVERIFY(cam.start(QStringLiteral("RES4"), twoModelGroups));
    bool ok = true;
    // Empty data is refused: ok turns false even though it started true, and the result carries no
    // uuid.
    const VisionResInfo none = cam.resource->loadModel(QStringLiteral("AMOLOD"), QString(), QStringLiteral("g1"),
                                                       QStringLiteral("m"), QString(), QString(), QByteArray(), &ok);
    QVERIFY(!ok);
    QVERIFY(none.uuid.isEmpty());
    // Above the cap: refused before anything is built or sent (the size only, no bytes are held).
    QByteArray huge;
    // kMaxModelBytes + 1 is the smallest size over the cap.
    huge.resize(int(ZDVisionResource::kMaxModelBytes + 1));
    ok = true;
    cam.resource->loadModel(QStringLiteral("AMOLOD"), QString(), QStringLiteral("g1"), QStringLiteral("m"), QString(),
                            QString(), huge, &ok);
    QVERIFY(!ok);
    // Neither an upload nor even the AMOLOD code reached the camera.
    QVERIFY(cam.state().uploads.isEmpty());
    QVERIFY(!cam.codes().contains(QStringLiteral("AMOLOD")));
}

void TestVisionResource::templates()
{
    ResCamera cam;
    QVERIFY(cam.start(QStringLiteral("RES5"), [](zdsim::SimVisionCamera &c) {
        c.templates = {group(QStringLiteral("t1"), QStringLiteral("marks"))};
    }));
    ZDVisionResource *res = cam.resource.data();
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(2000, 'p');
    bool ok = false;
    VisionResInfo info;
    auto *task = new CallTask(cam.resource, [&](ZDVisionResource *r) {
        info = r->loadTemplate(QStringLiteral("match"), QStringLiteral("t1"), QStringLiteral("logo"), png, &ok);
        return ok;
    });
    auto result = task->result;
    res->addTask(task);
    QTRY_VERIFY_WITH_TIMEOUT(result->load() >= 0, zdtest::kHangBoundMs);
    QVERIFY(ok);
    QCOMPARE(info.name, QStringLiteral("logo"));
    QCOMPARE(info.op, QStringLiteral("match"));
    const zdsim::SimVisionCamera state = cam.state();
    const zdsim::SimResEntry stored = state.templates.at(0).entries.at(0);
    QCOMPARE(info.uuid, stored.uuid);
    const QMap<QByteArray, QByteArray> fields = zdsim::SimVisionCamera::readNamedFields(state.uploads.at(0).second);
    // Always "BMP", whatever the bytes are.
    QCOMPARE(QJsonDocument::fromJson(fields.value("ImgJsonInfo")).object().value("ImgType").toString(),
             QStringLiteral("BMP"));
    QCOMPARE(fields.value("data"), png);

    // The upload's reply image is the thumbnail.
    const QString small = res->templateCacheFile(info.uuid, true, QString());
    // The thumbnail is cached under the file name "<uuid>@small".
    QVERIFY(small.endsWith(QLatin1Char('/') + info.uuid + QStringLiteral("@small")));
    QFile smallFile(small);
    QVERIFY(smallFile.open(QIODevice::ReadOnly));
    QCOMPARE(smallFile.readAll(), stored.thumbnail);
    QFile::remove(small);

    // BMIGTH writes "<uuid>@small", BMIGOR "<uuid>"; both ask with an empty image type.
    QVERIFY(res->getTemplate(QStringLiteral("t1"), info.uuid, true, QString()));
    QCOMPARE(QJsonDocument::fromJson(cam.lastPayload(QStringLiteral("BMIGTH"))).object().value("ImgType").toString(),
             QString());
    QVERIFY(res->getTemplate(QStringLiteral("t1"), info.uuid, false, QString(), &ok));
    QVERIFY(ok);
    QFile full(res->templateCacheFile(info.uuid, false, QString()));
    QVERIFY(full.open(QIODevice::ReadOnly));
    QCOMPARE(full.readAll(), png);
    // After both fetches, both cache files exist.
    QVERIFY(!res->templateCacheFile(info.uuid, true, QString()).isEmpty());
    // The last two commands sent were the thumbnail fetch and then the full-image fetch, in call
    // order.
    QCOMPARE(cam.codes().mid(cam.codes().size() - 2), (QStringList{"BMIGTH", "BMIGOR"}));

    // Deleted on the camera: both cache files go; a refused delete keeps them.
    QVERIFY(!res->deleteTemplate(QStringLiteral("t1"), QStringLiteral("unknown")));
    QVERIFY(res->deleteTemplate(QStringLiteral("t1"), info.uuid));
    // templateCacheFile returns empty once the file is gone. templateCachePath, shown in
    // cachePath, returns the path whether or not the file exists.
    QVERIFY(res->templateCacheFile(info.uuid, false, QString()).isEmpty());
    QVERIFY(res->templateCacheFile(info.uuid, true, QString()).isEmpty());
}

void TestVisionResource::cachePath_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("small");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("tail"); // empty: no path

    // A valid uuid maps to <cacheDir>/templates/<uuid>. The thumbnail adds "@small" and a type is
    // lower-cased into an extension, so "BMP" becomes ".bmp".
    QTest::newRow("plain") << "abc-1" << false << "" << "/templates/abc-1";
    QTest::newRow("thumbnail") << "abc-1" << true << "" << "/templates/abc-1@small";
    QTest::newRow("type lower-cased") << "abc-1" << false << "BMP" << "/templates/abc-1.bmp";
    // An empty uuid, a "..", or any slash or backslash gives no path, so a uuid can never leave
    // the templates folder.
    QTest::newRow("empty uuid") << "" << false << "" << "";
    QTest::newRow("parent step") << "../x" << false << "" << "";
    QTest::newRow("sub-folder") << "a/b" << true << "" << "";
    QTest::newRow("dot-dot") << ".." << false << "" << "";
    QTest::newRow("backslash") << "a\\b" << false << "" << "";
}

void TestVisionResource::cachePath()
{
    QFETCH(QString, uuid);
    QFETCH(bool, small);
    QFETCH(QString, type);
    QFETCH(QString, tail);
    ResCamera cam;
    QVERIFY(cam.start(QStringLiteral("RES6")));
    const QString path = cam.resource->templateCachePath(uuid, small, type);
    if (tail.isEmpty()) {
        QVERIFY2(path.isEmpty(), qPrintable(path));
        return;
    }
    QCOMPARE(path, cam.resource->cacheDir() + tail);
    // Asking for a valid path also creates the templates folder.
    QVERIFY(QFileInfo(cam.resource->cacheDir() + QStringLiteral("/templates")).isDir());
}

void TestVisionResource::hostileReplies_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");

    // Builds a reply the way the camera frames one: ImgJsonInfo first, then data.
    auto block = [](const QByteArray &json, const QByteArray &data) {
        QByteArray b;
        appendNamedField(b, QStringLiteral("ImgJsonInfo"), json);
        appendNamedField(b, QStringLiteral("data"), data);
        return b;
    };
    // evil and deep try to climb out of the templates folder through the uuid. fine is a valid
    // uuid, so the rows that use it fail only because of missing or empty data.
    const QByteArray evil = R"({"SecondLevelNodes-UUID":"../evil","Path":"/x"})";
    const QByteArray deep = R"({"SecondLevelNodes-UUID":"../../outside","Path":"/x"})";
    const QByteArray fine = R"({"SecondLevelNodes-UUID":"good","Path":"/x"})";
    QTest::newRow("upload, ../evil") << "BMILOD" << block(evil, "img") << false;
    QTest::newRow("thumbnail, ../../outside") << "BMIGTH" << block(deep, "img") << false;
    QTest::newRow("full image, ../evil") << "BMIGOR" << block(evil, "img") << false;
    QTest::newRow("empty data") << "BMIGTH" << block(fine, QByteArray()) << false;
    QByteArray jsonOnly;
    appendNamedField(jsonOnly, QStringLiteral("ImgJsonInfo"), fine);
    QTest::newRow("no data field") << "BMIGOR" << jsonOnly << false;
    // A plain JSON body instead of a named-field block.
    QTest::newRow("not a block") << "BMIGTH" << QByteArray("{\"x\":1}") << false;
    QTest::newRow("missing uuid") << "BMILOD" << block(R"({"Path":"/x"})", "img") << false;
}

void TestVisionResource::hostileReplies()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    ResCamera cam;
    QVERIFY(cam.start(QStringLiteral("RES7"), [](zdsim::SimVisionCamera &c) {
        c.templates = {group(QStringLiteral("t1"), QStringLiteral("marks"), {entry(QStringLiteral("e1"), "one")})};
    }));
    const QString root = ZDConfig::instance()->dataRoot();
    // Snapshot of every file before the hostile reply, compared with the listing afterwards.
    const QStringList before = filesUnder(root);
    cam.change([&](zdsim::SimVisionCamera &c) { c.overrideReply(code, reply, 0x06, 1); });
    bool result = !ok;
    // BMILOD is an upload, so it runs through CallTask like the other uploads. The fetch codes
    // call getTemplate directly, with small chosen from the code.
    if (code == QLatin1String("BMILOD")) {
        auto *task = new CallTask(cam.resource, [&](ZDVisionResource *r) {
            r->loadTemplate(QString(), QStringLiteral("t1"), QStringLiteral("n"), "bytes", &result);
            return result;
        });
        auto done = task->result;
        cam.resource->addTask(task);
        QTRY_VERIFY_WITH_TIMEOUT(done->load() >= 0, zdtest::kHangBoundMs);
    } else {
        result = cam.resource->getTemplate(QStringLiteral("t1"), QStringLiteral("e1"), code == "BMIGTH", QString());
    }
    QCOMPARE(result, ok);
    // Nothing written anywhere under the data root, the cache folder aside (created empty).
    QStringList after = filesUnder(root);
    // Drops empty entries from the listing before comparing.
    after.removeAll(QString());
    QStringList created;
    // Log files are ignored, since logging may write during the call.
    for (const QString &f : after)
        if (!before.contains(f) && !f.endsWith(QLatin1String(".log")))
            created << f;
    QVERIFY2(created.isEmpty(), qPrintable(created.join(QLatin1Char(' '))));
    // "templates/../evil" would resolve to <cacheDir>/evil, so that exact target is also checked
    // to be absent.
    QVERIFY(!QFileInfo::exists(cam.resource->cacheDir() + QStringLiteral("/evil")));
}

void TestVisionResource::readOnlyCache()
{
    // A thumbnail that cannot be written: its path is taken by a folder (which stops root too,
    // unlike file permissions). The camera's first template gets the uuid "tpl-1".
    ResCamera cam;
    QVERIFY(cam.start(QStringLiteral("RES8"), [](zdsim::SimVisionCamera &c) {
        c.templates = {group(QStringLiteral("t1"), QStringLiteral("marks"))};
    }));
    const QString folder = cam.resource->cacheDir() + QStringLiteral("/templates");
    // mkpath creates a directory named "tpl-1@small", so no file can be written under that name.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/tpl-1@small")));
    bool loaded = false;
    VisionResInfo info;
    auto *task = new CallTask(cam.resource, [&](ZDVisionResource *r) {
        info = r->loadTemplate(QString(), QStringLiteral("t1"), QStringLiteral("n"), "image", &loaded);
        return loaded;
    });
    auto done = task->result;
    cam.resource->addTask(task);
    QTRY_VERIFY_WITH_TIMEOUT(done->load() >= 0, zdtest::kHangBoundMs);
    // The camera holds it: the upload counts, only the thumbnail is missing.
    QVERIFY(loaded);
    QCOMPARE(info.uuid, QStringLiteral("tpl-1"));
    // Fetching it cannot cache it either, so that fails; no torn or temporary file is left.
    QVERIFY(!cam.resource->getTemplate(QStringLiteral("t1"), info.uuid, true, QString()));
    // Only the blocking folder is present; the failed write left no file.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The full-size image still caches.
    QVERIFY(cam.resource->getTemplate(QStringLiteral("t1"), info.uuid, false, QString()));
    // The full image, cached as plain "tpl-1", is the only file.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"tpl-1"});
}

void TestVisionResource::jsonForm()
{
    // The name holds a non-ASCII letter and quotes, so escaping is exercised in both directions.
    const VisionResInfo in{QStringLiteral("u-1"), QStringLiteral("näme \"q\""), QStringLiteral("/p"),
                           QStringLiteral("det")};
    QString json;
    QVERIFY(ZDVisionResource::resInfoToJson(in, QStringLiteral("g-9"), json));
    // The JSON is written on a single line.
    QVERIFY(!json.contains(QLatin1Char('\n')));
    VisionResInfo out;
    QString groupUuid;
    QVERIFY(ZDVisionResource::resInfoFromJson(json, out, groupUuid));
    QCOMPARE(out.uuid, in.uuid);
    QCOMPARE(out.name, in.name);
    QCOMPARE(out.path, in.path);
    QCOMPARE(out.op, in.op);
    QCOMPARE(groupUuid, QStringLiteral("g-9"));

    // An all-empty info with no group is refused.
    QVERIFY(!ZDVisionResource::resInfoToJson(VisionResInfo(), QString(), json));
    VisionResInfo kept{QStringLiteral("old"), QStringLiteral("n"), QString(), QString()};
    // Unparsable text returns false.
    QVERIFY(!ZDVisionResource::resInfoFromJson(QStringLiteral("not json"), kept, groupUuid));
    // An object with only "name" still succeeds and overwrites just that field.
    QVERIFY(ZDVisionResource::resInfoFromJson(QStringLiteral(R"({"name":"x"})"), kept, groupUuid));
    QCOMPARE(kept.name, QStringLiteral("x")); // a missing key leaves the field as it was
    QCOMPARE(kept.uuid, QStringLiteral("old"));
}

void TestVisionResource::initFolderKey()
{
    ResCamera cam;
    // With an empty serial number the folder is named after the device id, with ':' replaced by
    // '_': "VIS:12" becomes "VIS_12".
    QVERIFY(cam.start(QStringLiteral("VIS:12"), {}, {{QStringLiteral("Serial Number"), QString()}}));
    const QString devices = QDir::cleanPath(ZDConfig::instance()->dataPath(QStringLiteral("devices")));
    QCOMPARE(cam.resource->cacheDir(), devices + QStringLiteral("/VIS_12"));
    // The folder is created when the resource starts.
    QVERIFY(QFileInfo(cam.resource->cacheDir()).isDir());

    ResCamera named;
    QVERIFY(named.start(QStringLiteral("RES9"), {}, {{QStringLiteral("Serial Number"), QStringLiteral("SN-77")}}));
    // A non-empty serial number takes precedence over the device id.
    QCOMPARE(named.resource->cacheDir(), devices + QStringLiteral("/SN-77"));
}

void TestVisionResource::deletedDuringUpload_data()
{
    QTest::addColumn<bool>("registry");
    // The connector is either deleted directly or torn down through the logged-in device registry.
    QTest::newRow("connector deleted") << false;
    QTest::newRow("registry's teardown") << true;
}

void TestVisionResource::deletedDuringUpload()
{
    QFETCH(bool, registry);
    ResCamera cam;
    QVERIFY(cam.start(registry ? QStringLiteral("RES11") : QStringLiteral("RES10"), twoModelGroups));
    // The camera never answers AMOLOD, so the upload sits waiting until its connection goes away.
    cam.change([](zdsim::SimVisionCamera &c) { c.neverAnswer(QStringLiteral("AMOLOD")); });
    // Set inside the task, to confirm it started before the teardown.
    std::atomic<int> started{0};
    bool ok = true;
    auto *task = new CallTask(cam.resource, [&](ZDVisionResource *r) {
        started = 1;
        r->loadModel(QStringLiteral("AMOLOD"), QString(), QStringLiteral("g1"), QStringLiteral("m"), QString(),
                     QString(), QByteArray(64 * 1024, 'm'), &ok);
        return ok;
    });
    auto result = task->result;
    cam.resource->addTask(task);
    // Once the camera has recorded the upload, the task is inside loadModel's wait rather than
    // still queued.
    QTRY_VERIFY_WITH_TIMEOUT(!cam.state().uploads.isEmpty(), zdtest::kHangBoundMs);
    QCOMPARE(started.load(), 1);

    QElapsedTimer clock;
    clock.start();
    if (registry) {
        // The registry logs out first: that frame queues behind the upload and waits out its own
        // 60 s bound; then it disconnects, and the deferred deletion must be quick.
        ZDDeviceConnector *connector = cam.camera.connector.release();
        QPointer<ZDDeviceConnector> guard(connector);
        ZDLoginedDevicesManage::instance()->addDevice(connector->deviceId(), connector);
        ZDLoginedDevicesManage::instance()->disconnectAllDevices();
        // That one bound, not a second one after it nor the upload's five minutes: within the
        // bound and the hang bound, which a second 60 s wait cannot be.
        QVERIFY2(clock.elapsed() < 60000 + zdtest::kHangBoundMs, qPrintable(QString::number(clock.elapsed())));
        // Restarted so the next bound measures only the deferred deletion.
        clock.restart();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), zdtest::kHangBoundMs);
    } else {
        // Deletes the connector directly while the upload is still waiting for its reply.
        cam.camera.connector.reset();
    }
    // The upload is cut short, not left to its five-minute bound.
    QVERIFY2(clock.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(clock.elapsed())));
    // The resource is gone together with its connection.
    QVERIFY(cam.resource.isNull());
    // The task ran to its end and reported failure.
    QCOMPARE(result->load(), 0);
    QVERIFY(!ok);
}

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestVisionResource)
#include "tst_vision_resource.moc"
