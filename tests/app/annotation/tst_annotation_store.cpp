// The region store: histories in and out as copies, the graphics files on real disk in a
// temporary project (Python's json as the reader of layout, key order and types), the image
// list and label store of the project, the OCR samples, a project without task directory, and
// loadAll on a worker thread.

#include "RegionHarness.h"

#include "annotation/ROIGraphicsStore.h"
#include "app/training/project/OCRFixture.h"
#include "app/training/project/TrainingFixture.h"
#include "training/project/OCRPicData.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingImageList.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QPointer>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <future>

using namespace regiontest;

namespace {

// Runs the singleton ROIGraphicsStore through its public calls against one temporary project,
// which initTestCase opens once. Before each test, init resets the train type, empties the store
// and deletes the task directory, so no graphics file carries over between tests. The helpers
// build states keyed by ROI type and then node id, flatten states back into region lists, and free
// lists of states. Every history read hands out copies that the test must free with deleteAll. An
// image reaches disk only under its uuid from TrainingImageList, so each test calls addImage
// before saving.
const QString kRoi = QStringLiteral("ROI");
const QString kDetection = QStringLiteral("OBJECT_DETECTION");

// A state of one region list under "ROI" / the detection node; the state owns the regions.
ROIGraphicsMap stateOf(const QList<ZDGraphicsROIBase *> &regions, const QString &roiType = kRoi)
{
    ROIGraphicsMap state;
    // The map holds the raw pointers it is given; the caller frees them with deleteROIGraphicsMap
    // once the store has taken its copies.
    state[roiType][kDetection] = regions;
    return state;
}

ZDGraphicsROIBase *regionFromText(int code, const QString &text)
{
    // The shape code picks the region class; a text the region cannot parse deletes it and yields
    // nullptr, which callers catch with QVERIFY.
    ZDGraphicsROIBase *region = createROIRegion(code);
    if (!region->fromText(nullptr, text)) {
        delete region;
        return nullptr;
    }
    return region;
}

QList<ZDGraphicsROIBase *> regionsOf(const ROIGraphicsMap &state)
{
    // Flattens all ROI types and nodes in the map's iteration order; the list borrows the
    // pointers, so freeing stays with the state.
    QList<ZDGraphicsROIBase *> all;
    for (const auto &nodes : state)
        for (const auto &regions : nodes)
            all << regions;
    return all;
}

void deleteAll(QList<ROIGraphicsMap> &states)
{
    // Frees each state's regions, then empties the list so that no dangling pointer is left in it.
    for (ROIGraphicsMap &state : states)
        deleteROIGraphicsMap(state);
    states.clear();
}

QJsonObject graphicsFile(const QString &name, const QString &shape, const QJsonObject &object)
{
    // The layout the store reads: a fileName key, plus a roiTypeArray holding one "ROI" type with
    // one detection node and one graphic. Tests use it to plant files straight into the task
    // directory.
    return QJsonObject{{"fileName", name},
                       {"roiTypeArray",
                        QJsonArray{QJsonObject{{"roiType", kRoi},
                                               {"nodes", QJsonArray{QJsonObject{{"nodeId", kDetection},
                                                                                {"graphics", QJsonArray{QJsonObject{
                                                                                                 {"shape", shape},
                                                                                                 {"object", object}}}}}}}}}}};
}

} // namespace

// Each slot starts from an empty store and task directory, which init provides; the project and
// the singletons stay open across all slots.
class TestAnnotationStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void graphicsFilePerShape_data();
    void graphicsFilePerShape();
    void historiesAreCopies();
    void emptyStatesAndUnknownImages();
    void twoRoiTypesReadAsTwoStates();
    void laterFileNameWins();
    void loadAllTakesOnlyGraphicsFiles();
    void labelMeShapesWithLabels();
    void loadAllOnWorkerThread_data();
    void loadAllOnWorkerThread();
    void releaseAllFreesLater();
    void noTaskDirectory();
    void ocrSamples();

private:
    // Only a key for the image list and the store; no image file is ever created at this path.
    QString imagePath(const QString &file) const { return m_dir.path() + QStringLiteral("/images/") + file; }
    QString addImage(const QString &file);
    QString taskDir() const { return TrainingContext::instance()->taskDirectory(); }
    // The image's uuid is appended to the task directory as it stands, with no separator added; an
    // image missing from the list gives an empty uuid.
    QString fileOf(const QString &path) const { return taskDir() + TrainingImageList::instance()->uuidOf(path); }
    // QJsonDocument writes the indented form, the same form the store's own files are compared
    // against.
    bool writeFile(const QString &name, const QJsonObject &root)
    {
        return trainingtest::writeBytes(taskDir() + name, QJsonDocument(root).toJson());
    }

    // Removed with its contents when the test object is destroyed, which takes the project with
    // it.
    QTemporaryDir m_dir;
    // Captured once at construction; every slot works on this one instance.
    ROIGraphicsStore *store = ROIGraphicsStore::instance();
};

QString TestAnnotationStore::addImage(const QString &file)
{
    const QString path = imagePath(file);
    // Adds the record only the first time, so a repeated name, as in data rows or across tests,
    // keeps the uuid it already has.
    if (TrainingImageList::instance()->uuidOf(path).isEmpty()) {
        TrainingImageRecord record;
        record.imageFileName = file;
        record.imageFilePath = QFileInfo(path).path();
        record.imageFilePathName = path;
        TrainingImageList::instance()->addImage(record);
    }
    return path;
}

void TestAnnotationStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    trainingtest::openProject(m_dir.path(), QStringLiteral("proj"), kDetection);
}

void TestAnnotationStore::init()
{
    // Set before taskDir() is used below, because some tests switch to OCR_ANNOTATION, which has
    // no task directory of its own.
    TrainingContext::instance()->setTrainType(kDetection);
    store->clear();
    // Removes every graphics file the previous test wrote, so a later loadAll sees only what the
    // current test saved.
    QDir(taskDir()).removeRecursively();
}

void TestAnnotationStore::graphicsFilePerShape_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("text");
    // Each text is the region's own toText form, fractions such as 20.5 included, so the end of
    // the test can compare it with what is read back.
    QTest::newRow("circle") << int(ROIShapeCircle) << "100,100|20.5";
    QTest::newRow("rect") << int(ROIShapeRect) << "10,20|110,70|30";
    QTest::newRow("ring") << int(ROIShapeRing) << "100,100|40|20|0|0";
    QTest::newRow("polygon") << int(ROIShapePolygon) << "0,0|10,0|10,10.25";
    QTest::newRow("line") << int(ROIShapeLine) << "1,2|30,40|12.5";
    QTest::newRow("lines") << int(ROIShapeLines) << "2|1,2|30,4|25|5,60|70,80|25";
    QTest::newRow("pline") << int(ROIShapePLine) << "75,100|125,100|25|10,10|40,50|25";
    QTest::newRow("point") << int(ROIShapePoint) << "-3.5,7";
    QTest::newRow("arc") << int(ROIShapeArc) << "100,100|40|10|0|0";
}

void TestAnnotationStore::graphicsFilePerShape()
{
    QFETCH(int, shape);
    QFETCH(QString, text);
    // A path with non-ASCII folders and name: the store key, written as UTF-8.
    const QString name = addImage(QStringLiteral("图片 é/猫 %1.png").arg(shape));
    ZDGraphicsROIBase *region = regionFromText(shape, text);
    QVERIFY(region);
    region->setRoiText(QStringLiteral("标签 \"x\""));
    ROIGraphicsMap state = stateOf({region});
    // Built from the caller's state before the store takes it, so it is the writer's expected
    // output, independent of the store's copies.
    const QJsonObject document = ROIGraphicsStore::graphicsDocument(name, state);
    const QJsonObject regionObject = region->toJson();
    store->setHistory(name, 0, {state});
    deleteROIGraphicsMap(state); // the store keeps copies

    // Writes only this image's file, under its uuid in the task directory.
    store->saveFile(name);
    const QString path = fileOf(name);
    // loadAll takes only names wrapped in braces, as loadAllTakesOnlyGraphicsFiles checks, so the
    // uuid name must start with one.
    QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1Char('{')));
    // An independent parser: comparing its output with the document checks key order, nesting and
    // number types, not only what Qt reads back.
    const QByteArray python = trainingtest::pythonJson(path);
    QVERIFY2(!python.startsWith("ERROR"), python.constData());
    QCOMPARE(QJsonDocument::fromJson(python).object(), document);
    const QByteArray bytes = trainingtest::readBytes(path);
    QVERIFY(bytes.contains(QByteArray("\"fileName\": \"") + name.toUtf8() + '"'));
    // Lines end in LF only, on every platform.
    QVERIFY(!bytes.contains('\r'));
    QCOMPARE(document.value("roiTypeArray").toArray().at(0).toObject().value("nodes").toArray().at(0).toObject()
                 .value("graphics").toArray().at(0).toObject().value("shape").toString(),
             roiShapeName(shape));

    // Reads from disk again; because init emptied the task directory, this row's file is the only
    // one found.
    QVERIFY(store->loadAll());
    QCOMPARE(store->names(), QStringList{name});
    int index = -1;
    QList<ROIGraphicsMap> states;
    // Copies are appended to the list along with the current index; the test owns them and frees
    // them at the end.
    store->history(name, &index, &states);
    QCOMPARE(index, 0);
    QCOMPARE(states.size(), 1);
    const QList<ZDGraphicsROIBase *> read = regionsOf(states.at(0));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0)->roiType(), shape);
    QCOMPARE(read.at(0)->toJson(), regionObject);
    QCOMPARE(read.at(0)->toText(), text);
    deleteAll(states);
}

void TestAnnotationStore::historiesAreCopies()
{
    const QString name = addImage(QStringLiteral("copies.png"));
    ZDGraphicsROIBase *a = regionFromText(ROIShapePoint, QStringLiteral("1,2"));
    ZDGraphicsROIBase *b = regionFromText(ROIShapeRect, QStringLiteral("0,0|10,10"));
    QList<ROIGraphicsMap> given{stateOf({a}), stateOf({b})};
    // Index 1 makes the second state, b's, the current one.
    store->setHistory(name, 1, given);
    // The caller's regions are its own: changing them leaves the store's.
    b->moveBy(nullptr, QPointF(5, 5));
    // Reads after the caller has moved b, so the copy's text shows whether the store shares the
    // region.
    int index = -1;
    QList<ROIGraphicsMap> out;
    store->history(name, &index, &out);
    QCOMPARE(index, 1);
    QCOMPARE(out.size(), 2);
    const ZDGraphicsROIBase *copy = regionsOf(out.at(1)).at(0);
    // Same uuid but a different object: the copy keeps the region's identity.
    QVERIFY(copy != b);
    QCOMPARE(copy->roiUUID(), b->roiUUID());
    QCOMPARE(copy->toText(), QStringLiteral("0,0|10,10"));
    // Out values are appended to; a second call gives fresh copies.
    store->history(name, &index, &out);
    // Two states from the first call and two from the second.
    QCOMPARE(out.size(), 4);
    QVERIFY(regionsOf(out.at(3)).at(0) != copy);
    deleteAll(out);
    deleteAll(given);

    // An image the store does not hold leaves the caller's values alone.
    int untouched = -1;
    // One empty map that must still be alone afterwards, proving that nothing was appended for an
    // unknown name.
    QList<ROIGraphicsMap> sentinel{ROIGraphicsMap()};
    store->history(QStringLiteral("/nowhere.png"), &untouched, &sentinel);
    QCOMPARE(untouched, -1);
    QCOMPARE(sentinel.size(), 1);
    // Removing a name the store does not hold changes nothing, so the real entry stays.
    store->removeImage(QStringLiteral("/nowhere.png"));
    QVERIFY(store->contains(name));
    store->removeImage(name);
    QVERIFY(!store->contains(name));
}

void TestAnnotationStore::emptyStatesAndUnknownImages()
{
    const QString a = addImage(QStringLiteral("a.png"));
    const QString c = addImage(QStringLiteral("c.png"));
    const QString unknown = imagePath(QStringLiteral("b-not-listed.png"));
    // One state reused by several setHistory calls; the store copies it each time, and it is freed
    // once at the end.
    ROIGraphicsMap state = stateOf({regionFromText(ROIShapePoint, QStringLiteral("1,2"))});
    store->setHistory(a, 0, {state});
    store->saveFile(a);
    QVERIFY(QFileInfo::exists(fileOf(a)));
    const QByteArray before = trainingtest::readBytes(fileOf(a));

    // An empty history writes nothing and deletes nothing.
    store->setHistory(a, 0, {});
    store->saveFile(a);
    QCOMPARE(trainingtest::readBytes(fileOf(a)), before);
    // An empty current state deletes the file.
    store->setHistory(a, 1, {state, ROIGraphicsMap()});
    // Current index 1 points at the empty map, so saving removes the file left by the first save.
    store->saveFile(a);
    QVERIFY(!QFileInfo::exists(fileOf(a)));

    // Saving all goes in name order and stops at the image the list does not know.
    store->setHistory(a, 0, {state});
    store->setHistory(unknown, 0, {state});
    store->setHistory(c, 0, {state});
    // A null name saves all entries in name order: "a.png" is written, "b-not-listed.png" has no
    // uuid and stops the run, and "c.png" is never reached.
    store->saveFile(QString());
    QVERIFY(QFileInfo::exists(fileOf(a)));
    QVERIFY(!QFileInfo::exists(fileOf(c)));
    // Exactly one file, a's, proves that nothing was written for the unknown image.
    QCOMPARE(QDir(taskDir()).entryList(QDir::Files).size(), 1);
    // removeImage deletes the entry and its file.
    store->removeImage(a);
    QVERIFY(!QFileInfo::exists(fileOf(a)));
    deleteROIGraphicsMap(state);
}

void TestAnnotationStore::twoRoiTypesReadAsTwoStates()
{
    // The writer puts a state's roiTypes into one array; the reader makes a state of each.
    const QString name = addImage(QStringLiteral("types.png"));
    // A second type "A" with node "n" is added below, so one state holds two ROI types.
    ROIGraphicsMap state = stateOf({regionFromText(ROIShapePoint, QStringLiteral("1,2"))});
    state[QStringLiteral("A")][QStringLiteral("n")] = {regionFromText(ROIShapePoint, QStringLiteral("3,4"))};
    store->setHistory(name, 0, {state});
    deleteROIGraphicsMap(state);
    store->saveFile(name);
    store->clear();
    // loadFile takes the file name inside the task directory, here the uuid, not the image path.
    QVERIFY(store->loadFile(TrainingImageList::instance()->uuidOf(name)));
    int index = -1;
    QList<ROIGraphicsMap> states;
    store->history(name, &index, &states);
    QCOMPARE(index, 0);
    // One state per ROI type. The reader's first state holds only "A", and index 0 makes it the
    // current one.
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(0).keys(), QStringList{"A"});
    QCOMPARE(regionsOf(states.at(0)).at(0)->toText(), QStringLiteral("3,4"));
    QCOMPARE(states.at(1).keys(), QStringList{kRoi});
    deleteAll(states);
}

void TestAnnotationStore::laterFileNameWins()
{
    // Stack objects serve only to produce JSON, so nothing here needs deleting.
    ZDGraphicsROIPoint one, two;
    QVERIFY(one.fromText(nullptr, QStringLiteral("1,1")));
    QVERIFY(two.fromText(nullptr, QStringLiteral("2,2")));
    QVERIFY(writeFile(QStringLiteral("{first}"), graphicsFile(QStringLiteral("inside"), "point", one.toJson())));
    QVERIFY(writeFile(QStringLiteral("{second}"), graphicsFile(QStringLiteral("inside"), "point", two.toJson())));
    // Both files carry the fileName "inside", so both land under one key.
    QVERIFY(store->loadFile(QStringLiteral("{first}")));
    QVERIFY(store->loadFile(QStringLiteral("{second}")));
    // Keyed by the name inside, the later file replacing the earlier.
    QCOMPARE(store->names(), QStringList{"inside"});
    QCOMPARE(regionsOf(*store->currentState(QStringLiteral("inside"))).at(0)->toText(), QStringLiteral("2,2"));
    // Loading the first file again brings back its region: the last load wins, whatever the file
    // names are.
    QVERIFY(store->loadFile(QStringLiteral("{first}")));
    QCOMPARE(regionsOf(*store->currentState(QStringLiteral("inside"))).at(0)->toText(), QStringLiteral("1,1"));

    // Unusable files leave the store as it was; unknown shapes and missing members are skipped.
    QVERIFY(trainingtest::writeBytes(taskDir() + QStringLiteral("{broken}"), "{\"fileName\": "));
    QVERIFY(writeFile(QStringLiteral("{nolist}"), QJsonObject{{"fileName", "other"}}));
    QVERIFY(!store->loadFile(QStringLiteral("{broken}")));
    QVERIFY(!store->loadFile(QStringLiteral("{nolist}")));
    QVERIFY(!store->loadFile(QStringLiteral("{missing}")));
    // A name with a relative path part is refused.
    QVERIFY(!store->loadFile(QStringLiteral("../proj/{first}")));
    // An unknown shape name: the file still loads and adds its name, but it yields no region.
    QJsonObject odd = graphicsFile(QStringLiteral("odd"), "sector", one.toJson());
    QVERIFY(writeFile(QStringLiteral("{odd}"), odd));
    QVERIFY(store->loadFile(QStringLiteral("{odd}")));
    QVERIFY(regionsOf(*store->currentState(QStringLiteral("odd"))).isEmpty());
    QCOMPARE(store->names(), (QStringList{"inside", "odd"}));
}

void TestAnnotationStore::loadAllTakesOnlyGraphicsFiles()
{
    ZDGraphicsROIPoint point;
    QVERIFY(point.fromText(nullptr, QStringLiteral("1,1")));
    // Files named without braces, with only one brace, or inside a subfolder are all skipped, even
    // though each holds a valid graphics document.
    for (const QString &name : {QStringLiteral("param"), QStringLiteral("hislabel"), QStringLiteral("{x"),
                                QStringLiteral("x}"), QStringLiteral("imageRoiLabel/{label}"), QStringLiteral("{good}")})
        QVERIFY(writeFile(name, graphicsFile(name, "point", point.toJson())));
    QVERIFY(QDir().mkpath(taskDir() + QStringLiteral("{folder}")));
    QVERIFY(trainingtest::writeBytes(taskDir() + QStringLiteral("{bad}"), "not json"));
    QVERIFY(store->loadAll());
    // The folder named in braces and the non-JSON "{bad}" are skipped as well. The key is the
    // fileName inside the file, which here equals the file name.
    QCOMPARE(store->names(), QStringList{"{good}"});
}

void TestAnnotationStore::labelMeShapesWithLabels()
{
    // An image the store does not hold gives an empty array.
    QCOMPARE(store->toLabelMeShapes(QStringLiteral("/unknown.png")), QJsonArray());
    const QString name = addImage(QStringLiteral("labels.png"));
    ZDGraphicsROIBase *rect = regionFromText(ROIShapeRect, QStringLiteral("0,0|10,20"));
    ZDGraphicsROIBase *point = regionFromText(ROIShapePoint, QStringLiteral("3,4"));
    ROIGraphicsMap state = stateOf({rect, point});
    store->setHistory(name, 0, {state});
    ROILabelEntry entry;
    // The entry is tied to the rectangle by its uuid, so only the rectangle gets a label.
    entry.index = 1;
    entry.uuid = rect->roiUUID();
    entry.label = QStringLiteral("猫");
    // A history with one list, current index 0; it is set after the store has copied the regions,
    // and the lookup goes by uuid, not by object.
    ROILabelStore::instance()->setHistory(name, ROILabelHistory{ROILabelList{entry}}, 0);
    deleteROIGraphicsMap(state);
    const QJsonArray shapes = store->toLabelMeShapes(name);
    QCOMPARE(shapes.size(), 2);
    QCOMPARE(shapes.at(0).toObject().value("label").toString(), QStringLiteral("猫"));
    QCOMPARE(shapes.at(0).toObject().value("shape_type").toString(), QStringLiteral("polygon"));
    // A region without an entry gets an empty string, not null or a missing key, as the isString
    // check below confirms.
    QCOMPARE(shapes.at(1).toObject().value("label").toString(), QString(""));
    QVERIFY(shapes.at(1).toObject().value("label").isString());
    QCOMPARE(shapes.at(1).toObject().value("points").toArray(), (QJsonArray{QJsonArray{3.0, 4.0}}));
}

void TestAnnotationStore::loadAllOnWorkerThread_data()
{
    QTest::addColumn<int>("images");
    QTest::newRow("a few files, read one by one") << 3;
    // 200 images let loadAll take whatever path it uses for large directories, while 3 keep to the
    // small case.
    QTest::newRow("files enough to be parsed side by side") << 200;
}

void TestAnnotationStore::loadAllOnWorkerThread()
{
    QFETCH(int, images);
    QStringList names;
    for (int i = 0; i < images; ++i) {
        const QString name = addImage(QStringLiteral("thread %1.png").arg(i));
        // The third vertex's y value, i + 10, makes each image's file different, so a file whose
        // regions went under another name would fail the check below.
        ROIGraphicsMap state = stateOf({regionFromText(ROIShapePolygon, QStringLiteral("0,0|10,0|10,%1").arg(i + 10)),
                                        regionFromText(ROIShapeLines, QStringLiteral("1|1,2|3,4|25"))});
        store->setHistory(name, 0, {state});
        deleteROIGraphicsMap(state);
        names << name;
    }
    // Writes all images' files, then empties the store so that only disk is left to read.
    store->saveFile(QString());
    store->clear();

    // The project-open worker reads while the GUI thread waits. The hand-over is a std::future,
    // an ordering the thread sanitizer sees (Qt's own waits are futexes it cannot see).
    std::promise<bool> done;
    std::future<bool> loaded = done.get_future();
    // The lambda captures by reference; the unique_ptr deletes the QThread only after the wait
    // below.
    std::unique_ptr<QThread> worker(QThread::create([&] { done.set_value(store->loadAll()); }));
    worker->start();
    // Waits on the future rather than the thread, bounded at 60 seconds so a hang fails instead of
    // blocking.
    QCOMPARE(loaded.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    QVERIFY(loaded.get());
    QVERIFY(worker->wait(60000));
    // The store lists names in sorted order, so the expected list is sorted to match.
    names.sort();
    QCOMPARE(store->names(), names);
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        // For example, "thread 12.png" has base name "thread 12", whose second part 12 gives the
        // expected vertex y value 22.
        const QList<ZDGraphicsROIBase *> current = regionsOf(*store->currentState(name));
        QCOMPARE(current.size(), 2);
        // Each file's own regions, whichever thread parsed it.
        QCOMPARE(current.at(0)->toText(), QStringLiteral("0,0|10,0|10,%1").arg(QFileInfo(name).completeBaseName().section(' ', 1).toInt() + 10));
        // Regions parsed on the worker must end up belonging to the test's thread, or later use
        // from the GUI thread would cross threads.
        for (const ZDGraphicsROIBase *region : current)
            QCOMPARE(region->thread(), QThread::currentThread());
        int index = -1;
        QList<ROIGraphicsMap> states;
        store->history(name, &index, &states);
        QCOMPARE(regionsOf(states.at(0)).size(), 2);
        QCOMPARE(regionsOf(states.at(0)).at(0)->thread(), QThread::currentThread());
        deleteAll(states);
    }
    store->clear();
}

void TestAnnotationStore::releaseAllFreesLater()
{
    const QString a = addImage(QStringLiteral("release a.png"));
    const QString b = addImage(QStringLiteral("release b.png"));
    ROIGraphicsMap one = stateOf({regionFromText(ROIShapeRect, QStringLiteral("1,1|20,20|0")),
                                  regionFromText(ROIShapeCircle, QStringLiteral("50,50|5"))});
    ROIGraphicsMap two = stateOf({regionFromText(ROIShapePoint, QStringLiteral("7,7"))});
    // Image a has two states and image b one, so two entries are pending for release.
    store->setHistory(a, 1, {one, two});
    store->setHistory(b, 0, {one});
    deleteROIGraphicsMap(one);
    deleteROIGraphicsMap(two);
    store->saveFile(QString());
    const QString file = TrainingContext::instance()->taskDirectory() + TrainingImageList::instance()->uuidOf(a);
    auto readFile = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray saved = readFile(file);
    QVERIFY(!saved.isEmpty());
    // QPointer becomes null when the region is destroyed, so it shows when the deferred free has
    // really happened.
    QPointer<ZDGraphicsROIBase> held = regionsOf(*store->currentState(b)).value(0);
    QVERIFY(held);

    // The store is empty at once; the regions of both images go with the next turns of the
    // event loop, and the graphics files stay as they were.
    store->releaseAll();
    QVERIFY(store->names().isEmpty());
    // One pending release per image.
    QCOMPARE(store->releasePending(), 2);
    QVERIFY(held);
    // QTRY_COMPARE runs the event loop until the count reaches zero, which is what frees the
    // regions.
    QTRY_COMPARE(store->releasePending(), 0);
    QVERIFY(!held);
    QCOMPARE(readFile(file), saved);

    // The label store the same way: empty at once, the lists freed later.
    ROILabelStore *labels = ROILabelStore::instance();
    labels->clear();
    // Labels for both images, so that two label lists are left pending below.
    labels->setHistory(a, {{ROILabelEntry{1, QStringLiteral("r1"), QStringLiteral("cat")}}}, 0);
    labels->setHistory(b, {{ROILabelEntry{1, QStringLiteral("r2"), QStringLiteral("dog")}}}, 0);
    labels->releaseAll();
    QCOMPARE(labels->labelOf(a, QStringLiteral("r1")), QString());
    int index = 0;
    ROILabelHistory history;
    // The history is gone at once: the index is set to -1.
    labels->history(b, index, history);
    QCOMPARE(index, -1);
    QCOMPARE(labels->releasePending(), 2);
    QTRY_COMPARE(labels->releasePending(), 0);

    // Off the GUI thread it is clear(): freed before it returns.
    ROIGraphicsMap three = stateOf({regionFromText(ROIShapeRect, QStringLiteral("2,2|30,30|0"))});
    store->setHistory(a, 0, {three});
    deleteROIGraphicsMap(three);
    held = regionsOf(*store->currentState(a)).value(0);
    // A std::future again, so the thread sanitizer sees the worker's writes ordered before the reads.
    std::promise<void> released;
    std::future<void> done = released.get_future();
    // On a worker thread, releaseAll frees everything before it returns, with nothing deferred to
    // an event loop.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        ROIGraphicsStore::instance()->releaseAll();
        released.set_value();
    }));
    worker->start();
    QCOMPARE(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    QVERIFY(worker->wait(60000));
    QVERIFY(store->names().isEmpty());
    // Nothing is left pending, and the held region is already gone.
    QCOMPARE(store->releasePending(), 0);
    QVERIFY(!held);
}

void TestAnnotationStore::noTaskDirectory()
{
    // OCR annotation has no task directory: "the task directory followed by the uuid" would be a
    // file of the working folder. Nothing there is read, written or deleted.
    const QString name = addImage(QStringLiteral("ocr.png"));
    const QString uuid = TrainingImageList::instance()->uuidOf(name);
    const QString work = m_dir.path() + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(work));
    // The current directory is changed to work for the test and put back at the end.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work));
    ZDGraphicsROIPoint point;
    QVERIFY(point.fromText(nullptr, QStringLiteral("1,1")));
    const QByteArray planted = QJsonDocument(graphicsFile(QStringLiteral("planted"), "point", point.toJson())).toJson();
    // A planted file named after the uuid, which a bare uuid path would hit.
    QVERIFY(trainingtest::writeBytes(work + QLatin1Char('/') + uuid, planted));

    // Switching to OCR_ANNOTATION removes the task directory for every call below.
    TrainingContext::instance()->setTrainType(QStringLiteral("OCR_ANNOTATION"));
    QVERIFY(store->loadAll());
    QVERIFY(store->names().isEmpty());
    // loadAll reports success yet finds nothing, and loadFile of the uuid fails.
    QVERIFY(!store->loadFile(uuid));
    ROIGraphicsMap state = stateOf({regionFromText(ROIShapePoint, QStringLiteral("5,5"))});
    store->setHistory(name, 0, {state});
    store->saveFile(name);
    store->saveFile(QString());
    store->removeImage(name);
    deleteROIGraphicsMap(state);
    // The planted file keeps its bytes, and no other entry appears in work.
    QCOMPARE(trainingtest::readBytes(work + QLatin1Char('/') + uuid), planted);
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{uuid});
    QVERIFY(QDir::setCurrent(previous));
}

void TestAnnotationStore::ocrSamples()
{
    using namespace ocrtest;
    // Sample one holds four shapes: an axis-aligned polygon "AB", a slanted one "CD", a line and
    // an empty polygon. The last two are expected to yield no region.
    const QJsonArray shapes{shape(poly({{1, 1}, {6, 1}, {6, 4}, {1, 4}}), "polygon", "AB"),
                            shape(poly({{0, 0}, {4, 0}, {5, 3}, {1, 3}}), "polygon", "CD"),
                            shape(poly({{0, 0}, {4, 0}}), "line", "skipped"),
                            shape(QPolygonF(), "polygon", "no points")};
    const QJsonArray groups{QJsonObject{{"unprocessed", QJsonArray{sample(8, 6, plane(8, 6), QByteArray(), shapes),
                                                                   sample(4, 4, plane(4, 4), QByteArray())}}}};
    // Two samples in one "unprocessed" group; the second has no shapes.
    QVERIFY(OCRPicDataItemsManager::instance()->parseJson(QJsonDocument(groups).toJson()));
    const QVector<OCRPicDataItem> samples = OCRPicDataItemsManager::instance()->samples();
    QCOMPARE(samples.size(), 2);

    // An entry from before, which loadOCRSamples must drop, since names lists only the samples'
    // hashids.
    store->setHistory(QStringLiteral("/old.png"), 0, {});
    TrainingContext::instance()->setTrainType(QStringLiteral("OCR_ANNOTATION"));
    // Builds one state per sample, under ROI type "ROI" and node "OCR_ANNOTATION", from the parsed
    // samples rather than from disk.
    QVERIFY(store->loadOCRSamples());
    QStringList expected{samples.at(0).hashid(), samples.at(1).hashid()};
    expected.sort();
    QCOMPARE(store->names(), expected);
    for (const OCRPicDataItem &sample : samples) {
        int index = -1;
        QList<ROIGraphicsMap> states;
        store->history(sample.hashid(), &index, &states);
        QCOMPARE(index, 0);
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.at(0).keys(), QStringList{kRoi});
        QCOMPARE(states.at(0).value(kRoi).keys(), QStringList{"OCR_ANNOTATION"});
        deleteAll(states);
    }
    const QList<ZDGraphicsROIBase *> regions = regionsOf(*store->currentState(samples.at(0).hashid()));
    QCOMPARE(regions.size(), 2);
    // The axis-aligned "AB" polygon becomes a rectangle: x runs from 1 to 6 and y from 1 to 4,
    // giving QRectF(1, 1, 5, 3).
    const auto *rect = qobject_cast<const ZDGraphicsROIRect *>(regions.at(0));
    QVERIFY(rect);
    QCOMPARE(rect->rectItem(), QRectF(1, 1, 5, 3));
    QCOMPARE(rect->roiText(), QStringLiteral("AB"));
    QCOMPARE(rect->borderColor(), QStringLiteral("#FFFF00"));
    QCOMPARE(rect->textPen().color(), QColor(Qt::yellow));
    // "CD" is slanted, so it stays a polygon with its four points and starts at its first vertex.
    const auto *polygon = qobject_cast<const ZDGraphicsROIPolygon *>(regions.at(1));
    QVERIFY(polygon);
    QCOMPARE(polygon->polygon(), poly({{0, 0}, {4, 0}, {5, 3}, {1, 3}}));
    QVERIFY(polygon->isValid());
    QCOMPARE(polygon->startPoint(), QPointF(0, 0));
    // The sample without shapes still gets a state, but an empty one.
    QVERIFY(regionsOf(*store->currentState(samples.at(1).hashid())).isEmpty());
    // Nothing of it is written.
    QVERIFY(QDir(TrainingContext::instance()->projectFolder()).entryList(QDir::Files).isEmpty());
}

// QTEST_MAIN supplies the application object and its event loop, which QTRY_COMPARE and the
// deferred release depend on.
QTEST_MAIN(TestAnnotationStore)
#include "tst_annotation_store.moc"
