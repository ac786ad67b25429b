// The image marks and their factory: colours by status, creation by type name, the text area,
// JSON "info" against plain text for both text marks, painting into a QImage (word wrap, the
// cross with its circle), and the factory's life with initCoreUiLibrary / uninitCoreUiLibrary.

#include "../widgets/WidgetTestEnv.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDMarks.h"

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The rows of the image that hold any non-white pixel: first and last, or (-1, -1).
QPair<int, int> inkRows(const QImage &image)
{
    // -1 marks "no ink yet" for both ends; each row stops scanning at its first non-white pixel.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != Qt::white) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

QImage paintMark(ZDMarkBase *mark, QSize size)
{
    // A white RGB32 image lets inkRows treat every non-white pixel as drawn by the mark.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    mark->paint(&painter);
    return image;
}

} // namespace

class TestControlsMarks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        initCoreUiLibrary();
    }

    void colorByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QColor>("colour");
        // Status 1 is red and 2 green; every other value, 0, 3 or -1, falls back to yellow.
        QTest::newRow("failed") << 1 << QColor(Qt::red);
        QTest::newRow("passed") << 2 << QColor(Qt::green);
        QTest::newRow("none") << 0 << QColor(Qt::yellow);
        QTest::newRow("3") << 3 << QColor(Qt::yellow);
        QTest::newRow("-1") << -1 << QColor(Qt::yellow);
    }
    void colorByStatus()
    {
        QFETCH(int, status);
        ZDMarkBase mark;
        mark.setStatus(status);
        QTEST(mark.color(), "colour");
    }

    void factory()
    {
        QObject parent;
        // create takes type name, object name, status and parent; status 2 gives green as in
        // colorByStatus, and parent deletes the marks made here.
        ZDMarkBase *mark = ZDMarksMnt::instance()->create("text", "m1", 2, &parent);
        QVERIFY(qobject_cast<ZDMarkText *>(mark));
        QVERIFY(!qobject_cast<ZDMarkString *>(mark));
        QCOMPARE(mark->objectName(), QStringLiteral("m1"));
        QCOMPARE(mark->color(), QColor(Qt::green));
        QCOMPARE(mark->parent(), &parent);
        QCOMPARE(ZDMarksMnt::instance()->create("string", "s", 0, &parent)->metaObject()->className(),
                 "ZDMarkString");
        QVERIFY(!ZDMarksMnt::instance()->create("circle", "c", 0, &parent)); // not registered here
        // An empty type name or one in another case returns null.
        QVERIFY(!ZDMarksMnt::instance()->create(QString(), "n", 0, &parent));
        QVERIFY(!ZDMarksMnt::instance()->create("Text", "n", 0, &parent)); // case-sensitive

        // Registering under an empty name is refused; registering "text" again returns true but
        // leaves the first creator in place, so create still builds a ZDMarkText.
        QVERIFY(!ZDMarkCreator::instance()->registerMark(QString(), &createMarkOf<ZDMarkText>, &destroyMark));
        QVERIFY(ZDMarkCreator::instance()->registerMark("text", &createMarkOf<ZDMarkString>, &destroyMark));
        QCOMPARE(ZDMarksMnt::instance()->create("text", "again", 0, &parent)->metaObject()->className(),
                 "ZDMarkText"); // the first registration stays
    }

    void textArea()
    {
        ZDMarkText mark;
        // Before setData the option is 16 and the flags right and top; the first setData turns the
        // option to 36 and sets isUpdated.
        QCOMPARE(mark.textOption(), 16);
        QCOMPARE(mark.textFlags(), int(Qt::AlignRight | Qt::AlignTop));
        QVERIFY(!mark.isUpdated());
        mark.setData(QRectF(0, 0, 100, 50), QVariant());
        // The text area is the data rect inset by 10 on each side: 100 × 50 at the origin gives
        // (10, 10, 80, 30).
        QCOMPARE(mark.textRect(), QRectF(10, 10, 80, 30));
        QCOMPARE(mark.textOption(), 36);
        QVERIFY(mark.isUpdated());
        mark.setData(QRectF(5, 5, 10, 10), QVariant());
        QVERIFY(mark.textRect().isEmpty()); // below 20 pixels, as drawn by the views
    }

    void dataText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<QString>("text");
        const QVariant json(QByteArray(R"({"info":"OK"})"));
        const QVariant plain(QByteArray("OK"));
        // A text mark takes only the "info" member of a JSON object, turning a number 12 into
        // "12"; plain bytes or a missing member give empty text.
        QTest::newRow("text, JSON") << "text" << json << "OK";
        QTest::newRow("text, plain") << "text" << plain << "";
        QTest::newRow("text, JSON without info") << "text" << QVariant(QByteArray(R"({"x":1})")) << "";
        QTest::newRow("text, JSON number") << "text" << QVariant(QByteArray(R"({"info":12})")) << "12";
        // A string mark shows the same "info" member but falls back to the raw text for plain
        // bytes, a QString or JSON that fails to parse; a well-formed JSON array still gives empty
        // text.
        QTest::newRow("string, JSON") << "string" << json << "OK";
        QTest::newRow("string, plain") << "string" << plain << "OK";
        QTest::newRow("string, plain text") << "string" << QVariant(QStringLiteral("Grüße")) << "Grüße";
        QTest::newRow("string, JSON array") << "string" << QVariant(QByteArray("[1,2]")) << "";
        QTest::newRow("string, broken JSON") << "string" << QVariant(QByteArray(R"({"info":)")) << R"({"info":)";
    }
    void dataText()
    {
        QFETCH(QString, type);
        QFETCH(QVariant, data);
        // The mark has no parent, so unique_ptr owns it; the cast succeeds for both type names, so
        // a string mark is a ZDMarkText too.
        std::unique_ptr<ZDMarkBase> mark(ZDMarksMnt::instance()->create(type, "m", 0, nullptr));
        auto *text = qobject_cast<ZDMarkText *>(mark.get());
        QVERIFY(text);
        text->setData(QRectF(0, 0, 100, 50), data);
        QTEST(text->text(), "text");
    }

    // A text wider than the area wraps onto further lines; a short one stays on one.
    void paintWrapsLongText()
    {
        ZDMarkString mark;
        QVERIFY(inkRows(paintMark(&mark, QSize(200, 400))).first < 0); // no text: nothing drawn
        mark.setData(QRectF(0, 0, 200, 400), QByteArray("OK"));
        const auto shortRows = inkRows(paintMark(&mark, QSize(200, 400)));
        // Ink starting at row 10 or lower matches the 10-pixel inset of the text area.
        QVERIFY(shortRows.first >= 10);
        mark.setData(QRectF(0, 0, 200, 400), QByteArray("many short words that never fit on one single line of text"));
        const auto longRows = inkRows(paintMark(&mark, QSize(200, 400)));
        QVERIFY(longRows.first >= 10);
        // A wrapped text spans more than twice the rows of the one-line text, which a single line
        // could not.
        QVERIFY2(longRows.second - longRows.first > 2 * (shortRows.second - shortRows.first + 1),
                 qPrintable(QStringLiteral("%1-%2 against %3-%4")
                                .arg(longRows.first).arg(longRows.second).arg(shortRows.first).arg(shortRows.second)));
        mark.setData(QRectF(0, 0, 30, 30), QByteArray("low")); // below 35 pixels: font kept, no warning
        paintMark(&mark, QSize(40, 40));
    }

    void crosses()
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            drawCircleWithCross(&painter, QPointF(10.7, 10.7), 0);
            drawCircleWithCross(&painter, QPointF(28, 28), 6);
            // coordinates out of range draw nothing sensible but must not trap
            drawCircleWithCross(&painter, QPointF(1e300, std::numeric_limits<double>::quiet_NaN()), 1);
        }
        // The arms reach 4 pixels from the centre after truncation: 10.7 becomes 10, giving ink at
        // 6 and 14 and none at 15.
        QCOMPARE(image.pixelColor(6, 10), QColor(Qt::black)); // 10.7 - 4 truncated
        QCOMPARE(image.pixelColor(14, 10), QColor(Qt::black));
        QCOMPARE(image.pixelColor(10, 6), QColor(Qt::black));
        QCOMPARE(image.pixelColor(15, 10), QColor(Qt::white));
        QCOMPARE(image.pixelColor(28, 28), QColor(Qt::black));
        // With radius 6 around (28, 28) the circle passes through x 34 while x 33 on the same row
        // stays white, so the arms end before the circle.
        QCOMPARE(image.pixelColor(34, 28), QColor(Qt::black)); // on the circle
        QCOMPARE(image.pixelColor(33, 28), QColor(Qt::white));
    }

    // Teardown deletes both mark singletons; the next start registers the built-in marks again.
    void teardown()
    {
        uninitCoreUiLibrary();
        // After uninit, create returns null and the creator lists no types.
        QVERIFY(!ZDMarksMnt::instance()->create("text", "t", 0, nullptr));
        QVERIFY(ZDMarkCreator::instance()->types().isEmpty());
        initCoreUiLibrary();
        // types() comes back as string, then text.
        QCOMPARE(ZDMarkCreator::instance()->types(), (QStringList{"string", "text"}));
    }
};

QTEST_MAIN(TestControlsMarks)
#include "tst_controls_marks.moc"
