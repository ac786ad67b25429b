// The OCR samples and templates of a camera's "temp.json": the groups document with skipped
// groups and samples, the rectangle test, untrusted sizes and planes, crops and images, and the
// templates with their hash. Python (hashlib, base64, slicing) is the outside check.

#include "OCRFixture.h"

#include "training/project/OCRPicData.h"

#include "support/Oracle.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace ocrtest;

namespace {
// The reader's log line, exactly this text.
void ignoreLog(const QString &text)
{
    // Anchored and escaped, so only a debug message of exactly this text is swallowed, not one
    // that merely contains it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$')));
}
} // namespace

// Covers the samples manager (parseJson, samples, sampleByHashId), single samples (parse, crops,
// toImage) and the templates manager, whose hash and crops are checked against Python output.
class TestTrainingOcr : public QObject
{
    Q_OBJECT

private slots:
    void rectangleTest_data();
    void rectangleTest();
    void groupsDocument();
    void rereadAndBadRoot();
    void refusedSamples_data();
    void refusedSamples();
    void cropsAgainstPython();
    void imagesOwnTheirPixels();
    void templateHashAgainstPython();
    void templatesWrittenBack();
    void templateLookups();
};

void TestTrainingOcr::rectangleTest_data()
{
    QTest::addColumn<QPolygonF>("points");
    QTest::addColumn<bool>("rectangle");
    // Four points count as a rectangle when upright, rotated or all equal; other quadrilaterals
    // and any count other than four do not.
    QTest::newRow("axis-aligned") << poly({{1, 1}, {6, 1}, {6, 4}, {1, 4}}) << true;
    QTest::newRow("45 degree square") << poly({{50, 0}, {100, 50}, {50, 100}, {0, 50}}) << true;
    QTest::newRow("rotated rectangle") << poly({{4, 0}, {10, 6}, {7, 9}, {1, 3}}) << true;
    QTest::newRow("four equal points") << poly({{3, 3}, {3, 3}, {3, 3}, {3, 3}}) << true;
    QTest::newRow("parallelogram") << poly({{0, 0}, {4, 0}, {5, 3}, {1, 3}}) << false;
    QTest::newRow("kite") << poly({{0, 0}, {4, 0}, {4, 4}, {0, 5}}) << false;
    QTest::newRow("three points") << poly({{0, 0}, {4, 0}, {4, 4}}) << false;
    // Five points with the first repeated at the end still fail, as only four points are accepted.
    QTest::newRow("five points") << poly({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}) << false;
}

void TestTrainingOcr::rectangleTest()
{
    QFETCH(QPolygonF, points);
    QFETCH(bool, rectangle);
    QCOMPARE(ocrPointsFormRectangle(points), rectangle);
    // Through a sample: a rectangle reads as "rect" whatever its type says.
    const QByteArray document =
        QJsonDocument(QJsonArray{QJsonObject{{"unprocessed", QJsonArray{sample(8, 8, plane(8, 8), QByteArray(),
                                                                               QJsonArray{shape(points, "polygon", "x")})}}}})
            .toJson();
    QVERIFY(OCRPicDataItemsManager::instance()->parseJson(document));
    const QVector<OCRPicDataItem> samples = OCRPicDataItemsManager::instance()->samples();
    QCOMPARE(samples.size(), 1);
    // The sample's shape type becomes "rect" when the points form a rectangle and stays "polygon"
    // otherwise, and its points are kept unchanged.
    QCOMPARE(samples.at(0).shapes().at(0).shape_type, rectangle ? QStringLiteral("rect") : QStringLiteral("polygon"));
    QCOMPARE(samples.at(0).shapes().at(0).points, points);
}

void TestTrainingOcr::groupsDocument()
{
    OCRPicDataItemsManager *manager = OCRPicDataItemsManager::instance();
    // Two debug lines are expected: one for a sample that fails to parse and one for a group
    // without "unprocessed".
    ignoreLog(QStringLiteral("OCRPicDataItem初始化失败，跳过"));
    ignoreLog(QStringLiteral("未找到unprocessed数组，跳过当前元素"));
    QVERIFY(manager->parseJson(ocrtest::groupsDocument()));
    const QVector<OCRPicDataItem> samples = manager->samples();
    QCOMPARE(samples.size(), 2);
    // The group without "unprocessed" does not count: the third group is group 1.
    QCOMPARE(samples.at(0).groupIndex(), 0);
    QCOMPARE(samples.at(1).groupIndex(), 1);
    const OCRPicDataItem &first = samples.at(0);
    QCOMPARE(first.imageWidth(), 8.0);
    // One byte per pixel, so a line is as long as the width (8) and the format is Grayscale8.
    QCOMPARE(first.bytesPerLine(), 8);
    QCOMPARE(first.imageChannels(), 1);
    QCOMPARE(first.imageData(), plane(8, 6, 1));
    QCOMPARE(first.imageBinData(), plane(8, 6, 2));
    QCOMPARE(first.format(), int(QImage::Format_Grayscale8));
    // 38 characters starting with '{'; rereadAndBadRoot shows it changes on each read of the same
    // document.
    QCOMPARE(first.hashid().size(), 38);
    QVERIFY(first.hashid().startsWith(QLatin1Char('{')));
    const QVector<OCRPicDataShape> shapes = first.shapes();
    QCOMPARE(shapes.size(), 3);
    QCOMPARE(shapes.at(0).shape_type, QStringLiteral("rect"));
    QCOMPARE(shapes.at(1).shape_type, QStringLiteral("rect"));
    // A label holding a double quote keeps it.
    QCOMPARE(shapes.at(1).label, QStringLiteral("C\"D"));
    QCOMPARE(shapes.at(2).shape_type, QStringLiteral("polygon"));
    QCOMPARE(shapes.at(2).label, QStringLiteral("喂"));
    QVERIFY(samples.at(1).shapes().isEmpty());
    QVERIFY(samples.at(1).imageBinData().isEmpty());
    QCOMPARE(manager->sampleByHashId(first.hashid()).imageData(), first.imageData());
    // A hash that matches no sample gives a default item: no hash, no pixels, no shapes.
    const OCRPicDataItem none = manager->sampleByHashId(QStringLiteral("{nothing}"));
    QVERIFY(none.hashid().isEmpty() && none.imageData().isEmpty() && none.shapes().isEmpty());
}

void TestTrainingOcr::rereadAndBadRoot()
{
    OCRPicDataItemsManager *manager = OCRPicDataItemsManager::instance();
    QVERIFY(manager->parseJson(ocrtest::groupsDocument()));
    const QString firstHash = manager->samples().at(0).hashid();
    QVERIFY(manager->parseJson(ocrtest::groupsDocument()));
    const QString secondHash = manager->samples().at(0).hashid();
    // Reading the same document again gives the first sample a new hashid.
    QVERIFY(firstHash != secondHash);
    // Not an array, not JSON: false, the list stays.
    ignoreLog(QStringLiteral("JSON解析失败或不是数组格式"));
    // A root object is refused even when it holds "unprocessed"; only an array root is read.
    QVERIFY(!manager->parseJson(QJsonDocument(QJsonObject{{"unprocessed", QJsonArray()}}).toJson()));
    ignoreLog(QStringLiteral("JSON解析失败或不是数组格式"));
    QVERIFY(!manager->parseJson("[{"));
    // After both refusals the two samples from the last successful read are still there, with the
    // same hash.
    QCOMPARE(manager->samples().size(), 2);
    QCOMPARE(manager->samples().at(0).hashid(), secondHash);
    // Elements that are no objects are skipped, the empty array accepted.
    QVERIFY(manager->parseJson("[1, \"x\", null]"));
    QVERIFY(manager->samples().isEmpty());

    OCRTempletsItemsManager *templets = OCRTempletsItemsManager::instance();
    QVERIFY(templets->parseJson(QJsonDocument(QJsonArray{templet("a", 2, 1, "ab", "")}).toJson()));
    // An object root with "templates" is refused and the one template read before stays.
    QVERIFY(!templets->parseJson("{\"templates\": []}"));
    QCOMPARE(templets->templets().size(), 1);
}

void TestTrainingOcr::refusedSamples_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("whole") << sample(4, 3, plane(4, 3), plane(4, 3)) << true;
    QTest::newRow("longer planes") << sample(4, 3, plane(5, 3), plane(5, 3)) << true;
    // 4.9 x 3.5 is accepted with a 4 x 3 plane; refusedSamples shows the image comes out 4 x 3.
    QTest::newRow("fractional size") << sample(4.9, 3.5, plane(4, 3), QByteArray()) << true;
    QTest::newRow("no bin plane") << sample(4, 3, plane(4, 3), QByteArray()) << true;
    QTest::newRow("empty bin plane") << sample(4, 3, plane(4, 3), QByteArray("")) << true;
    // 11 bytes where 4 x 3 needs 12, so the sample is refused.
    QTest::newRow("image plane short") << sample(4, 3, plane(4, 3).left(11), plane(4, 3)) << false;
    QTest::newRow("bin plane short") << sample(4, 3, plane(4, 3), plane(4, 3).left(11)) << false;
    QTest::newRow("width 0") << sample(0, 3, plane(4, 3), QByteArray()) << false;
    // 0.5 is refused like 0.
    QTest::newRow("width 0.5") << sample(0.5, 3, plane(4, 3), QByteArray()) << false;
    QTest::newRow("negative height") << sample(4, -3, plane(4, 3), QByteArray()) << false;
    QTest::newRow("NaN width") << sample(std::nan(""), 3, plane(4, 3), QByteArray()) << false;
    QTest::newRow("infinite height") << sample(4, HUGE_VAL, plane(4, 3), QByteArray()) << false;
    // 2^31 does not fit an int.
    QTest::newRow("height 2^31") << sample(1, 2147483648.0, plane(4, 3), QByteArray()) << false;
    // Each side fits an int, but the pair is refused along with the 12-byte plane.
    QTest::newRow("2^31-1 x 2^31-1") << sample(2147483647.0, 2147483647.0, plane(4, 3), QByteArray()) << false;
    QJsonObject text = sample(4, 3, plane(4, 3), QByteArray());
    text.insert("image_width", "4");
    QTest::newRow("width a string") << text << false;
    QJsonObject noData = sample(4, 3, plane(4, 3), QByteArray());
    noData.remove("image_data");
    QTest::newRow("no image_data") << noData << false;
}

void TestTrainingOcr::refusedSamples()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, accepted);
    OCRPicDataItem item;
    // Parsing the object directly gives the expected verdict before the manager is tried.
    QCOMPARE(item.parse(object), accepted);
    if (!accepted) {
        // The manager skips it with its log and keeps the others.
        const QJsonObject good = sample(2, 2, plane(2, 2), QByteArray());
        ignoreLog(QStringLiteral("OCRPicDataItem初始化失败，跳过"));
        QVERIFY(OCRPicDataItemsManager::instance()->parseJson(
            QJsonDocument(QJsonArray{QJsonObject{{"unprocessed", QJsonArray{object, good}}}}).toJson()));
        QCOMPARE(OCRPicDataItemsManager::instance()->samples().size(), 1);
        return;
    }
    // Every accepted row shows as a 4 x 3 Grayscale8 image.
    const QImage image = item.toImage();
    QCOMPARE(image.size(), QSize(4, 3));
    QCOMPARE(image.format(), QImage::Format_Grayscale8);
    // Image row 2 must match the first 4 bytes at offset 2 * bytesPerLine of the data.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(image.constScanLine(2)), 4),
             item.imageData().mid(2 * item.bytesPerLine(), 4));
    // An absent (or empty) second plane crops to nothing; the first crops whole.
    QCOMPARE(item.cropImageData(QRect(0, 0, 4, 3)).size(), 12);
    QCOMPARE(item.cropImageBinData(QRect(0, 0, 4, 3)).isEmpty(), item.imageBinData().isEmpty());
}

void TestTrainingOcr::cropsAgainstPython()
{
    const QByteArray data = plane(7, 5, 11);
    OCRPicDataItem item;
    QVERIFY(item.parse(sample(7, 5, data, plane(7, 5, 12))));
    // The Python script crops the base64 plane row by row for each "x,y,w,h" and prints '-' for an
    // empty box or one not wholly inside the 7 x 5 plane.
    static const char *const script = R"(
import base64, sys
plane = base64.b64decode(sys.argv[1]); stride = int(sys.argv[2]); rows = int(sys.argv[3])
for box in sys.argv[4:]:
    x, y, w, h = map(int, box.split(","))
    if w < 1 or h < 1 or x < 0 or y < 0 or x + w > stride or y + h > rows:
        print('-'); continue
    print(base64.b64encode(b''.join(plane[r * stride + x:r * stride + x + w] for r in range(y, y + h))).decode() or '-')
)";
    // E.g. QRect(2, 1, 3, 2) takes bytes 9-11 and 16-18 of the 7-wide plane; (5,0,3,1) passes the
    // right edge, (0,4,1,2) the bottom, and (3,3,0,1) is empty.
    const QList<QRect> rects{QRect(0, 0, 7, 5), QRect(2, 1, 3, 2), QRect(6, 4, 1, 1), QRect(0, 3, 7, 2),
                             QRect(5, 0, 3, 1), QRect(0, 4, 1, 2), QRect(-1, 0, 2, 2), QRect(0, -1, 1, 1),
                             QRect(3, 3, 0, 1),
                             // Right edge at the int limit: left + width is out of int range, so a
                             // bound check in int arithmetic would wrap and let it through. Built
                             // from its corners, as QRect(x, y, w, h) would overflow itself.
                             QRect(QPoint(2147483000, 0), QPoint(std::numeric_limits<int>::max(), 0))};
    // Arguments: the script, the base64 plane, stride 7, rows 5, then one box per rect.
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(script), QString::fromLatin1(data.toBase64()),
                     QStringLiteral("7"), QStringLiteral("5")};
    for (const QRect &r : rects)
        args << QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    const oracle::Result r = oracle::run(oracle::python(), args, {}, 60000);
    QCOMPARE(r.exitCode, 0);
    // One output line per rect, in the same order.
    const QList<QByteArray> expected = r.out.trimmed().split('\n');
    QCOMPARE(expected.size(), rects.size());
    for (int i = 0; i < rects.size(); ++i) {
        const QByteArray crop = item.cropImageData(rects.at(i));
        // An empty crop is written as '-' to match the script's output.
        QCOMPARE(crop.isEmpty() ? QByteArray("-") : crop.toBase64(), expected.at(i));
        // Both planes are 7 x 5, so the second plane's crop must be the same size as the first,
        // empty included.
        QCOMPARE(item.cropImageBinData(rects.at(i)).size(), crop.size());
    }
}

void TestTrainingOcr::imagesOwnTheirPixels()
{
    QImage image;
    QByteArray pixels;
    {
        OCRPicDataItem item;
        QVERIFY(item.parse(sample(6, 4, plane(6, 4, 9), QByteArray())));
        pixels = item.imageData();
        image = item.toImage();
        // The image's pixels are not the bytes of the QByteArray the item handed out.
        QVERIFY(image.constBits() != reinterpret_cast<const uchar *>(pixels.constData()));
    }
    // With the item destroyed and the copy detached, the rows read below can only come from the
    // image's own pixel buffer.
    pixels.detach();
    for (int y = 0; y < 4; ++y)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)), 6), plane(6, 4, 9).mid(y * 6, 6));
    // A default item has no pixels and gives a null image.
    QVERIFY(OCRPicDataItem().toImage().isNull());
}

void TestTrainingOcr::templateHashAgainstPython()
{
    OCRTempletItem item;
    item.setLabel(QStringLiteral("a\"b 字"));
    item.setImageWidth(640);
    item.setImageHeight(12.5);
    item.setImageData(plane(3, 2, 5));
    item.setImageBinData(plane(3, 2, 6));
    item.computeHashId();
    // The script builds the hashed text: label unescaped, sizes in %g form (640 and 12.5), both
    // planes in base64 and a trailing comma, then prints the SHA-256 hex of its UTF-8.
    static const char *const script = R"(
import base64, hashlib, sys
label, w, h, data, binary = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
text = '"label":"%s","image_width":%s,"image_height":%s,"image_data":"%s","image_bin_data":"%s",' % (
    label, '%g' % w, '%g' % h, data, binary)
print(hashlib.sha256(text.encode('utf-8')).hexdigest())
)";
    const oracle::Result r = oracle::run(oracle::python(),
                                         {QStringLiteral("-c"), QString::fromLatin1(script), item.label(),
                                          QStringLiteral("640"), QStringLiteral("12.5"),
                                          QString::fromLatin1(item.imageData().toBase64()),
                                          QString::fromLatin1(item.imageBinData().toBase64())},
                                         {}, 60000);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(item.hashid(), QString::fromLatin1(r.out.trimmed()));
    // The same %g form in the item's own hash text: 640 with no decimal point.
    QVERIFY(item.hashText().contains(QStringLiteral("\"image_width\":640,\"image_height\":12.5,")));
}

void TestTrainingOcr::templatesWrittenBack()
{
    OCRTempletsItemsManager *manager = OCRTempletsItemsManager::instance();
    // Declares 10 x 10 but carries a 5-byte plane.
    const QJsonObject shortPlane = templet(QStringLiteral("short"), 10, 10, plane(5, 1), QByteArray());
    QJsonObject withHash = templet(QStringLiteral("old"), 3, 2, plane(3, 2), plane(3, 2, 1));
    withHash.insert("hashid", "stale");
    // The object without sizes and the number 5 are dropped, leaving two templates.
    const QJsonArray input{shortPlane, withHash, QJsonObject{{"label", "no sizes"}}, 5};
    QVERIFY(manager->parseJson(QJsonDocument(input).toJson()));
    QVector<OCRTempletItem> templets = manager->templets();
    QCOMPARE(templets.size(), 2);
    // The short template stays, shows nothing and goes back unchanged.
    QVERIFY(templets.at(0).toImage().isNull());
    QVERIFY(templets.at(0).hashid().isEmpty());
    // A hashid present in the input is kept as read, not recomputed.
    QCOMPARE(templets.at(1).hashid(), QStringLiteral("stale"));
    QCOMPARE(templets.at(1).toImage().size(), QSize(3, 2));

    manager->setTempletLabel(templets.at(1).uuid(), QStringLiteral("new"));
    // Relabelling does not recompute the stored hash.
    QCOMPARE(manager->templets().at(1).hashid(), QStringLiteral("stale"));
    const QJsonDocument written = QJsonDocument::fromJson(manager->toJson());
    // The written document is an object whose only key is "templates".
    QCOMPARE(written.object().keys(), QStringList{"templates"});
    const QJsonArray out = written.object().value("templates").toArray();
    QCOMPARE(out.size(), 2);
    // Every written template has exactly these six keys; QJsonObject lists keys sorted.
    const QStringList six{"hashid", "image_bin_data", "image_data", "image_height", "image_width", "label"};
    for (const QJsonValue &value : out)
        QCOMPARE(value.toObject().keys(), six);
    // The short template's fields go back exactly as read.
    for (const char *key : {"label", "image_width", "image_height", "image_data", "image_bin_data"})
        QCOMPARE(out.at(0).toObject().value(key), shortPlane.value(key));
    OCRTempletItem relabelled = manager->templets().at(1);
    relabelled.computeHashId();
    // The written hash is that of the relabelled template, not the stale one kept in memory.
    QCOMPARE(out.at(1).toObject().value("hashid").toString(), relabelled.hashid());
    QCOMPARE(out.at(1).toObject().value("label").toString(), QStringLiteral("new"));
    // Written with indentation, read back as the same templates.
    QVERIFY(manager->toJson().contains("\n    \"templates\": [\n"));

    OCRTempletItem added;
    added.setLabel(QStringLiteral("cut"));
    added.setImageWidth(2);
    added.setImageHeight(1);
    added.setBytesPerLine(2);
    added.setImageData("xy");
    added.setRoiUUID(QStringLiteral("abc123"));
    // addTemplet gives the template a hash; 64 characters is the length of a SHA-256 hex digest.
    manager->addTemplet(added);
    templets = manager->templets();
    QCOMPARE(templets.size(), 3);
    QCOMPARE(templets.at(2).hashid().size(), 64);
    QCOMPARE(templets.at(2).roiUUID(), QStringLiteral("abc123"));
    manager->removeTemplet(templets.at(0).uuid());
    // An unknown uuid removes nothing: 3 minus the one removed leaves 2.
    manager->removeTemplet(QStringLiteral("{none}"));
    QCOMPARE(manager->templets().size(), 2);
    // After the first template is removed, the relabelled one moves to the front.
    QCOMPARE(manager->templets().at(0).label(), QStringLiteral("new"));
}

void TestTrainingOcr::templateLookups()
{
    OCRTempletsItemsManager *manager = OCRTempletsItemsManager::instance();
    QVERIFY(manager->parseJson(QJsonDocument(QJsonArray{templet("a", 2, 1, "ab", "cd")}).toJson()));
    const QString uuid = manager->templets().at(0).uuid();
    QCOMPARE(manager->templetByUuid(uuid).label(), QStringLiteral("a"));
    // A miss gives a default template with a uuid that is neither the one asked for nor the stored
    // one.
    const OCRTempletItem miss = manager->templetByUuid(QStringLiteral("{missing}"));
    QVERIFY(miss.uuid() != QStringLiteral("{missing}"));
    QVERIFY(miss.uuid() != uuid);
    QVERIFY(miss.label().isEmpty() && miss.imageData().isEmpty());
    // Reading again gives the camera's templates new uuids.
    QVERIFY(manager->parseJson(QJsonDocument(QJsonArray{templet("a", 2, 1, "ab", "cd")}).toJson()));
    QVERIFY(manager->templets().at(0).uuid() != uuid);
}

// Runs with a full application object.
QTEST_MAIN(TestTrainingOcr)
#include "tst_training_ocr.moc"
