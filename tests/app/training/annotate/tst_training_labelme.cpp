// The LabelMe file beside an image: the document we write (checked by Python's json), its name,
// the pairing guard, and the import of labelme's files into graphics and label files.

#include "../project/TrainingFixture.h"

#include "annotation/ROIGraphicsStore.h"
#include "training/LabelMeFile.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"

#include "FileSizeLimit.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace trainingtest;

namespace {
// These are train type strings passed to setTrainType. The detection one is also the nodeId
// expected in an imported graphics file.
const QString kDetection = QStringLiteral("OBJECT_DETECTION");
const QString kClassification = QStringLiteral("IMAGE_CLASSIFICATION");

// An empty object comes back when the text is not a JSON object, so later checks see missing keys
// rather than crash.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Builds a labelme-style document with no embedded picture. imagePath defaults to the a.png that
// importOne creates, so passing another name exercises the pairing guard.
QByteArray labelMeFile(const QJsonArray &shapes, const QString &imagePath = QStringLiteral("a.png"))
{
    QJsonObject root{{"version", "5.1.1"}, {"flags", QJsonObject()}, {"imagePath", imagePath},
                     {"imageData", QJsonValue::Null}, {"shapes", shapes}};
    return QJsonDocument(root).toJson();
}

// An empty type leaves out shape_type entirely, which is how the table builds an untyped shape.
QJsonObject shape(const QString &type, const QJsonArray &points, const QString &label = QStringLiteral("car"))
{
    QJsonObject object{{"label", label}, {"points", points}, {"group_id", QJsonValue::Null}, {"flags", QJsonObject()}};
    if (!type.isEmpty())
        object.insert(QStringLiteral("shape_type"), type);
    return object;
}

// Each pair becomes a two-number [x, y] array, the points form of a labelme shape. The same form
// is used to compare exported points.
QJsonArray pts(std::initializer_list<std::pair<double, double>> list)
{
    QJsonArray array;
    for (const auto &p : list)
        array.append(QJsonArray{p.first, p.second});
    return array;
}
} // namespace

class TestTrainingLabelMe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void documentPerTaskType_data();
    void documentPerTaskType();
    void undecodableImageHasNoSize();
    void names_data();
    void names();
    void importTable_data();
    void importTable();
    void importClassification();
    void importKeepsExistingGraphicsFile();
    void importRefusals();
    void importedRegionsReachTheDocument();
    void importCutShortIsHeld();
    void labelmeReadsOurDetectionFile();

private:
    QString image(const QString &name, const char *format = "PNG");
    QString importOne(const QByteArray &labelMe, bool *ok);

    QTemporaryDir m_dir;
    QString m_images;
};

void TestTrainingLabelMe::initTestCase()
{
    // One detection project serves every test, and the images folder sits inside the same
    // temporary directory.
    QVERIFY(m_dir.isValid());
    openProject(m_dir.path(), QStringLiteral("proj"), kDetection);
    m_images = m_dir.path() + QStringLiteral("/images");
    QDir().mkpath(m_images);
}

void TestTrainingLabelMe::init()
{
    // The stores and the image list are process-wide instances. Each test therefore clears them,
    // restores the detection type and empties the task and image folders, since a graphics file
    // left from an earlier import makes convert refuse.
    TrainingContext::instance()->setTrainType(kDetection);
    ROIGraphicsStore::instance()->clear();
    ROILabelStore::instance()->clear();
    TrainingImageList::instance()->clear();
    QDir(TrainingContext::instance()->taskDirectory()).removeRecursively();
    QDir(m_images).removeRecursively();
    QDir().mkpath(m_images);
}

QString TestTrainingLabelMe::image(const QString &name, const char *format)
{
    const QString path = m_images + QLatin1Char('/') + name;
    // Writes a 40 x 30 picture, the size documentPerTaskType expects as imageWidth and
    // imageHeight.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(path, format);
    return path;
}

void TestTrainingLabelMe::documentPerTaskType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("keys");
    // Every document has the six common keys. Detection and rotated detection add shapes,
    // classification adds imageLabel, and OCR adds neither.
    const QStringList common{"flags", "imageData", "imageHeight", "imagePath", "imageWidth", "version"};
    QTest::newRow("detection") << kDetection << (QStringList(common) << "shapes");
    QTest::newRow("rotated") << QStringLiteral("ROTATED_OBJ_DETECTION") << (QStringList(common) << "shapes");
    QTest::newRow("classification") << kClassification << (QStringList(common) << "imageLabel");
    QTest::newRow("ocr") << QStringLiteral("OCR_ANNOTATION") << common;
}

void TestTrainingLabelMe::documentPerTaskType()
{
    QFETCH(QString, type);
    QFETCH(QStringList, keys);
    TrainingContext::instance()->setTrainType(type);
    // A name with two dots checks that imagePath keeps the full file name, not just the part
    // before the first dot.
    const QString path = image(QStringLiteral("car.front.jpg"), "JPEG");
    const QByteArray text = TrainingContext::instance()->labelMeDocument(path);
    const QString written = m_dir.path() + QStringLiteral("/doc.json");
    QVERIFY(writeBytes(written, text));
    // The document is checked by Python's json through the fixture. Output starting with ERROR
    // means it failed to parse, and that output is shown as the failure message.
    const QByteArray python = pythonJson(written);
    QVERIFY2(!python.startsWith("ERROR"), python.constData());
    const QJsonObject object = parse(python);
    QStringList sorted = keys;
    sorted.sort();
    // object.keys() comes back sorted, hence the sorted expected list.
    QCOMPARE(object.keys(), sorted);
    QVERIFY(object.value("imageData").isNull());
    QCOMPARE(object.value("version").toString(), QStringLiteral("1.11.001"));
    QCOMPARE(object.value("imagePath").toString(), QStringLiteral("car.front.jpg"));
    QCOMPARE(object.value("imageWidth").toInt(), 40);
    QCOMPARE(object.value("imageHeight").toInt(), 30);
    if (keys.contains("shapes"))
        QCOMPARE(object.value("shapes").toArray(), QJsonArray());
    if (keys.contains("imageLabel"))
        QCOMPARE(object.value("imageLabel").toString(), QString());
    // An empty image path yields an empty document.
    QVERIFY(TrainingContext::instance()->labelMeDocument(QString()).isEmpty());
}

void TestTrainingLabelMe::undecodableImageHasNoSize()
{
    const QString path = m_images + QStringLiteral("/broken.png");
    QVERIFY(writeBytes(path, "not a picture"));
    const QJsonObject object = parse(TrainingContext::instance()->labelMeDocument(path));
    // When the image can't be decoded, the size keys are left out rather than written as zero,
    // while imagePath is still the file name.
    QVERIFY(!object.contains("imageWidth"));
    QVERIFY(!object.contains("imageHeight"));
    QCOMPARE(object.value("imagePath").toString(), QStringLiteral("broken.png"));
}

void TestTrainingLabelMe::names_data()
{
    QTest::addColumn<QString>("imagePath");
    QTest::addColumn<QString>("labelMe");
    QTest::addColumn<QString>("namedInFile");
    QTest::addColumn<bool>("belongs");
    // filePathFor replaces only the last extension with .json, so a.b.png pairs with a.b.json.
    // belongsTo accepts the image's own file name, also as the last part of a Windows path, or a
    // document that names no other image.
    QTest::newRow("two dots") << "/d/a.b.png" << "/d/a.b.json" << "a.b.png" << true;
    QTest::newRow("upper-case extension") << "/d/photo.JPG" << "/d/photo.json" << "photo.JPG" << true;
    // a.jpg and a.png share a.json: each refuses the other's, in either direction.
    QTest::newRow("a.png beside a.jpg's file") << "/d/a.png" << "/d/a.json" << "a.jpg" << false;
    QTest::newRow("a.jpg beside a.png's file") << "/d/a.jpg" << "/d/a.json" << "a.png" << false;
    QTest::newRow("another image, upper case") << "/d/a.jpg" << "/d/a.json" << "A.PNG" << false;
    QTest::newRow("another folder's image") << "/d/a.png" << "/d/a.json" << "../e/b.bmp" << false;
    QTest::newRow("windows path of the same file") << "/d/a.png" << "/d/a.json" << "C:\\x\\a.png" << true;
    // An absent imagePath is accepted, because the document then names no other image.
    QTest::newRow("no imagePath") << "/d/a.png" << "/d/a.json" << "" << true;
    // Older labelme, picture embedded in "imageData": "imagePath" names the JSON file itself.
    QTest::newRow("self-naming file") << "/d/x.jpg" << "/d/x.json" << "x.json" << true;
    // "x" has no extension and is taken as naming no image, so it does not count as another
    // image's file.
    QTest::newRow("no image named") << "/d/x.jpg" << "/d/x.json" << "x" << true;
}

void TestTrainingLabelMe::names()
{
    QFETCH(QString, imagePath);
    QFETCH(QString, labelMe);
    QFETCH(QString, namedInFile);
    QFETCH(bool, belongs);
    QCOMPARE(labelme::filePathFor(imagePath), labelMe);
    QJsonObject document{{"version", "5.1.1"}};
    if (!namedInFile.isEmpty())
        document.insert("imagePath", namedInFile);
    QCOMPARE(labelme::belongsTo(document, imagePath), belongs);
}

QString TestTrainingLabelMe::importOne(const QByteArray &labelMe, bool *ok)
{
    // Writes a.png and its LabelMe file, registers the image and converts it. The record's uuid
    // read after addImage names both the graphics file in the task directory and the label file in
    // the label directory.
    const QString path = image(QStringLiteral("a.png"));
    writeBytes(labelme::filePathFor(path), labelMe);
    TrainingImageRecord record;
    record.imageFileName = QStringLiteral("a.png");
    record.imageFilePath = m_images;
    record.imageFilePathName = path;
    TrainingImageList::instance()->addImage(record);
    *ok = LabelMeJsonToProjectJson::convert(path, record.uuid);
    return record.uuid;
}

void TestTrainingLabelMe::importTable_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QStringList>("shapes"); // shape names in the graphics file
    QTest::addColumn<QStringList>("labels"); // "index:label" in the label file
    QTest::addColumn<QList<double>>("rect"); // x, y, w, h of the first rectangle

    // The rectangle (10,20)-(30,50) becomes x 10, y 20, w 20, h 30. Labels are numbered from 1 in
    // shape order.
    QTest::newRow("rectangle and polygon")
        << labelMeFile({shape("rectangle", pts({{10, 20}, {30, 50}}), "car"),
                        shape("polygon", pts({{1, 1}, {5, 1}, {3, 4}}), "sign")})
        << true << QStringList{"rect", "polygon"} << QStringList{"1:car", "2:sign"} << QList<double>{10, 20, 20, 30};
    // Only rectangles and polygons are taken, and circle, line, point and a shape without
    // shape_type are skipped. So a, b and c get the indices 1, 2 and 3, and the first rectangle is
    // (0,0)-(4,4).
    QTest::newRow("others skipped, indices count accepted shapes")
        << labelMeFile({shape("circle", pts({{1, 1}, {5, 5}})), shape("rectangle", pts({{0, 0}, {4, 4}}), "a"),
                        shape("", pts({{0, 0}, {9, 9}}), "untyped"), shape("line", pts({{1, 1}, {2, 2}})),
                        shape("polygon", pts({{0, 0}, {2, 0}, {1, 1}}), "b"), shape("point", pts({{3, 3}})),
                        shape("rectangle", pts({{5, 5}, {6, 7}}), "c")})
        << true << QStringList{"rect", "polygon", "rect"} << QStringList{"1:a", "2:b", "3:c"}
        << QList<double>{0, 0, 4, 4};
    // Corners given bottom-right first give the same box as the first row.
    QTest::newRow("reversed rectangle normalised")
        << labelMeFile({shape("rectangle", pts({{30, 50}, {10, 20}}))}) << true << QStringList{"rect"}
        << QStringList{"1:car"} << QList<double>{10, 20, 20, 30};
    // A one-point rectangle spans from the origin to that point: (8,6) gives 0, 0, 8, 6.
    QTest::newRow("one-point rectangle") << labelMeFile({shape("rectangle", pts({{8, 6}}))}) << true
                                         << QStringList{"rect"} << QStringList{"1:car"} << QList<double>{0, 0, 8, 6};
    // An import that accepts no shape counts as a failure.
    QTest::newRow("only circle, line, point")
        << labelMeFile({shape("circle", pts({{1, 1}, {5, 5}})), shape("line", pts({{1, 1}, {2, 2}})),
                        shape("point", pts({{3, 3}}))})
        << false << QStringList() << QStringList() << QList<double>();
    QTest::newRow("no shapes") << labelMeFile(QJsonArray()) << false << QStringList() << QStringList()
                               << QList<double>();
    QTest::newRow("no JSON") << QByteArray("{ not json") << false << QStringList() << QStringList()
                             << QList<double>();
    // imagePath a.jpg names an image other than a.png, so the pairing guard refuses the file.
    QTest::newRow("foreign imagePath") << labelMeFile({shape("rectangle", pts({{0, 0}, {4, 4}}))}, "a.jpg") << false
                                       << QStringList() << QStringList() << QList<double>();
    QTest::newRow("self-naming imagePath") << labelMeFile({shape("rectangle", pts({{0, 0}, {4, 4}}))}, "a.json")
                                           << true << QStringList{"rect"} << QStringList{"1:car"}
                                           << QList<double>{0, 0, 4, 4};
}

void TestTrainingLabelMe::importTable()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, imported);
    QFETCH(QStringList, shapes);
    QFETCH(QStringList, labels);
    QFETCH(QList<double>, rect);
    bool ok = false;
    const QString uuid = importOne(file, &ok);
    QCOMPARE(ok, imported);
    const QString graphicsPath = TrainingContext::instance()->taskDirectory() + uuid;
    const QString labelPath = TrainingContext::instance()->labelDirectory() + uuid;
    // A refused import must leave neither a graphics file nor a label file behind.
    if (!imported) {
        QVERIFY(!QFileInfo::exists(graphicsPath));
        QVERIFY(!QFileInfo::exists(labelPath));
        return;
    }
    // Both written files are read back through Python's json too, so they must be plain JSON.
    const QByteArray graphicsJson = pythonJson(graphicsPath);
    QVERIFY2(!graphicsJson.startsWith("ERROR"), graphicsJson.constData());
    const QJsonObject graphics = parse(graphicsJson);
    QCOMPARE(graphics.value("fileName").toString(), m_images + QStringLiteral("/a.png"));
    // The graphics file holds an ROI type whose first node is named after the train type. That
    // node's graphics list has one entry per accepted shape.
    const QJsonObject type = graphics.value("roiTypeArray").toArray().at(0).toObject();
    QCOMPARE(type.value("roiType").toString(), QStringLiteral("ROI"));
    const QJsonObject node = type.value("nodes").toArray().at(0).toObject();
    QCOMPARE(node.value("nodeId").toString(), kDetection);
    QStringList shapeNames;
    QStringList regionIds;
    const QJsonArray list = node.value("graphics").toArray();
    for (const QJsonValue &graphic : list) {
        shapeNames << graphic.toObject().value("shape").toString();
        const QJsonObject object = graphic.toObject().value("object").toObject();
        regionIds << object.value("roiUUID").toString();
        // Each region gets a six-character alphanumeric roiUUID and a non-empty border colour.
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{6}$").match(regionIds.last()).hasMatch());
        QVERIFY(!object.value("borderColor").toString().isEmpty());
    }
    QCOMPARE(shapeNames, shapes);
    const QJsonObject first = list.at(0).toObject().value("object").toObject();
    QCOMPARE((QList<double>{first.value("rectItemX").toDouble(), first.value("rectItemY").toDouble(),
                            first.value("rectItemW").toDouble(), first.value("rectItemH").toDouble()}),
             rect);

    const QByteArray labelJson = pythonJson(labelPath);
    QVERIFY2(!labelJson.startsWith("ERROR"), labelJson.constData());
    const QJsonObject labelFile = parse(labelJson);
    QCOMPARE(labelFile.value("image").toString(), m_images + QStringLiteral("/a.png"));
    QStringList got;
    const QJsonArray info = labelFile.value("info").toArray();
    // The label file's info entries follow the graphics order, and each entry's uuid must equal
    // the roiUUID of the graphic at the same position. That match is what ties a label to its
    // region.
    for (int i = 0; i < info.size(); ++i) {
        const QJsonObject entry = info.at(i).toObject();
        got << QString::number(entry.value("index").toInt()) + ':' + entry.value("label").toString();
        QCOMPARE(entry.value("uuid").toString(), regionIds.at(i));
    }
    QCOMPARE(got, labels);
}

void TestTrainingLabelMe::importClassification()
{
    // A classification file with imageLabel sets that image's label in the image list, a file
    // without imageLabel is refused, and OCR refuses even a rectangle. init() is called by hand
    // between the cases because the framework runs it only before each test.
    TrainingContext::instance()->setTrainType(kClassification);
    bool ok = false;
    QJsonObject withLabel{{"imagePath", "a.png"}, {"imageLabel", QStringLiteral("猫")}, {"shapes", QJsonArray()}};
    importOne(QJsonDocument(withLabel).toJson(), &ok);
    QVERIFY(ok);
    QCOMPARE(TrainingImageList::instance()->imageLabelOf(m_images + QStringLiteral("/a.png")), QStringLiteral("猫"));
    init();
    TrainingContext::instance()->setTrainType(kClassification);
    importOne(labelMeFile(QJsonArray()), &ok);
    QVERIFY(!ok);
    init();
    TrainingContext::instance()->setTrainType(QStringLiteral("OCR_ANNOTATION"));
    importOne(labelMeFile({shape("rectangle", pts({{0, 0}, {4, 4}}))}), &ok);
    QVERIFY(!ok);
}

void TestTrainingLabelMe::importKeepsExistingGraphicsFile()
{
    const QString path = image(QStringLiteral("a.png"));
    writeBytes(labelme::filePathFor(path), labelMeFile({shape("rectangle", pts({{0, 0}, {4, 4}}))}));
    TrainingImageRecord record;
    record.imageFilePathName = path;
    TrainingImageList::instance()->addImage(record);
    const QString graphicsPath = TrainingContext::instance()->taskDirectory() + record.uuid;
    QVERIFY(writeBytes(graphicsPath, "ours"));
    // An existing graphics file for the image makes convert refuse. That file keeps its content
    // and no label file is made.
    QVERIFY(!LabelMeJsonToProjectJson::convert(path, record.uuid));
    QCOMPARE(readBytes(graphicsPath), QByteArray("ours"));
    QVERIFY(!QFileInfo::exists(TrainingContext::instance()->labelDirectory() + record.uuid));
}

void TestTrainingLabelMe::importRefusals()
{
    // Larger than 64 MiB: refused without being parsed (the size decides, the content is valid JSON).
    const QString path = image(QStringLiteral("a.png"));
    QFile file(labelme::filePathFor(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray head = labelMeFile({shape("rectangle", pts({{0, 0}, {4, 4}}))});
    file.write(head.left(head.size() - 2));
    // The file is made one byte longer than labelme::MaxFileSize.
    QVERIFY(file.resize(labelme::MaxFileSize + 1));
    file.seek(labelme::MaxFileSize - 1);
    file.write("}");
    file.close();
    TrainingImageRecord record;
    record.imageFilePathName = path;
    TrainingImageList::instance()->addImage(record);
    // ignoreMessage also makes the test fail if the size warning is not logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("larger than 64 MiB"));
    QVERIFY(!LabelMeJsonToProjectJson::convert(path, record.uuid));
    QVERIFY(!QFileInfo::exists(TrainingContext::instance()->taskDirectory() + record.uuid));
}

void TestTrainingLabelMe::importedRegionsReachTheDocument()
{
    bool ok = false;
    const QString uuid =
        importOne(labelMeFile({shape("rectangle", pts({{30, 25}, {10, 5}}), "car"),
                               shape("polygon", pts({{1, 1}, {9, 1}, {5, 8}}), "sign")}),
                  &ok);
    QVERIFY(ok);
    // The converted files are loaded into both stores before labelMeDocument is asked for the
    // image's document.
    QVERIFY(ROIGraphicsStore::instance()->loadFile(uuid));
    QVERIFY(ROILabelStore::instance()->loadLabelFile(uuid));
    const QString path = m_images + QStringLiteral("/a.png");
    const QJsonArray shapes = parse(TrainingContext::instance()->labelMeDocument(path)).value("shapes").toArray();
    QCOMPARE(shapes.size(), 2);
    // A rectangle goes out as its four corners (the store writes rectangles as polygons).
    QCOMPARE(shapes.at(0).toObject().value("shape_type").toString(), QStringLiteral("polygon"));
    QCOMPARE(shapes.at(0).toObject().value("label").toString(), QStringLiteral("car"));
    // The reversed rectangle (30,25)-(10,5) comes out as the corners (10,5), (30,5), (30,25),
    // (10,25), starting at the top left.
    QCOMPARE(shapes.at(0).toObject().value("points").toArray(), pts({{10, 5}, {30, 5}, {30, 25}, {10, 25}}));
    QCOMPARE(shapes.at(1).toObject().value("shape_type").toString(), QStringLiteral("polygon"));
    QCOMPARE(shapes.at(1).toObject().value("label").toString(), QStringLiteral("sign"));
}

// An import cut short (a full disk) holds what it made of the LabelMe file, named by the image,
// and writes both files once there is room.
void TestTrainingLabelMe::importCutShortIsHeld()
{
    // Held store names from earlier tests are forgotten first, so the list checked below holds
    // only this import's.
    trainingfile::forgetStoreFailures();
    const QString path = image(QStringLiteral("a.png"));
    QVERIFY(writeBytes(labelme::filePathFor(path), labelMeFile({shape("rectangle", pts({{0, 0}, {4, 4}}), "car")})));
    TrainingImageRecord record;
    record.imageFilePathName = path;
    TrainingImageList::instance()->addImage(record);
    {
        // FileSizeLimit(64) caps writes only within this block. Leaving the block lifts the cap
        // before the held files are written.
        FileSizeLimit limit(64);
        QVERIFY(!LabelMeJsonToProjectJson::convert(path, record.uuid));
    }
    const QString graphicsPath = TrainingContext::instance()->taskDirectory() + record.uuid;
    const QString labelPath = TrainingContext::instance()->labelDirectory() + record.uuid;
    QVERIFY(!QFileInfo::exists(graphicsPath));
    // Nothing reached disk, and the held import is listed under the image's file name rather than
    // its uuid.
    QCOMPARE(trainingfile::unwrittenStoreNames(), QStringList{QStringLiteral("a.png")});

    // With room again both held files are written: the graphics file loads, and the label file
    // carries the label car.
    QVERIFY(trainingfile::writeUnwrittenStoreFiles());
    QVERIFY(ROIGraphicsStore::instance()->loadFile(record.uuid));
    const QByteArray labels = pythonJson(labelPath);
    QVERIFY2(labels.contains("\"car\""), labels.constData());
}

void TestTrainingLabelMe::labelmeReadsOurDetectionFile()
{
    // Debian's labelme as the reader of a detection file we write.
    const oracle::Result probe = oracle::run(oracle::python(), {"-c", "import labelme"}, {}, 60000);
    // A missing labelme makes this test fail, not skip, so it never passes without it.
    if (probe.exitCode != 0)
        QFAIL("labelme is not installed (scripts/install-deps.sh installs it)");
    bool ok = false;
    importOne(labelMeFile({shape("rectangle", pts({{30, 25}, {10, 5}}), "car"),
                           shape("polygon", pts({{1, 1}, {9, 1}, {5, 8}}), "sign")}),
              &ok);
    QVERIFY(ok);
    // The uuid is looked up in the list by image path. Both stores are then loaded so the document
    // carries the imported regions.
    const QString uuid = TrainingImageList::instance()->uuidOf(m_images + QStringLiteral("/a.png"));
    QVERIFY(ROIGraphicsStore::instance()->loadFile(uuid));
    QVERIFY(ROILabelStore::instance()->loadLabelFile(uuid));
    const QString path = m_images + QStringLiteral("/a.png");
    const QString file = labelme::filePathFor(path);
    // The imported LabelMe file beside the image is overwritten with our own document, which
    // labelme's LabelFile then reads.
    QVERIFY(writeBytes(file, TrainingContext::instance()->labelMeDocument(path)));
    const char *script = R"(
import sys
from labelme.label_file import LabelFile
f = LabelFile(sys.argv[1])
print(len(f.shapes), ",".join(s["shape_type"] + ":" + s["label"] for s in f.shapes), f.imagePath)
)";
    const oracle::Result r = oracle::run(oracle::python(), {"-c", script, file}, {}, 120000);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // The script prints the shape count, each shape as type:label, and imagePath. Both shapes must
    // read back as polygons, and imagePath as the bare file name.
    QCOMPARE(r.out.trimmed(), QByteArray("2 polygon:car,polygon:sign a.png"));
}

QTEST_MAIN(TestTrainingLabelMe)
#include "tst_training_labelme.moc"
