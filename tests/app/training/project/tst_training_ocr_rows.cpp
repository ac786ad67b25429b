// The OCR template rows and the new-template dialog: editing a row relabels its template and the
// canvas region it came from, a "newImage" row touches nothing, the dialog accepts on Enter with
// any text, and the image part scales down with nearest pixels without growing past its box.

#include "OCRFixture.h"

#include "training/project/OCRItemWidget.h"
#include "training/project/OCRPicData.h"
#include "training/project/ZDAddOCRDialog.h"
#include "../../widgets/WidgetTestEnv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QtTest>

namespace {

// Two templates of the package: one cut on the canvas (region "reg001"), one from the camera.
void loadTemplets()
{
    // Templates A (4 by 2) and B (3 by 3), each with two planes from ocrtest::plane; parseJson
    // must succeed before the manager's list is read back.
    const QJsonArray list{ocrtest::templet("A", 4, 2, ocrtest::plane(4, 2, 1), ocrtest::plane(4, 2, 2)),
                          ocrtest::templet("B", 3, 3, ocrtest::plane(3, 3, 3), ocrtest::plane(3, 3, 4))};
    QVERIFY(OCRTempletsItemsManager::instance()->parseJson(QJsonDocument(list).toJson()));
    QVector<OCRTempletItem> items = OCRTempletsItemsManager::instance()->templets();
    QCOMPARE(items.size(), 2);
    // The first parsed item is taken to be A, since the data rows expect region "reg001" for A and
    // none for B. Removing it and adding it back with the region id is how it gets one; B is left
    // without a region.
    OCRTempletItem cut = items.at(0);
    OCRTempletsItemsManager::instance()->removeTemplet(cut.uuid());
    cut.setRoiUUID(QStringLiteral("reg001"));
    OCRTempletsItemsManager::instance()->addTemplet(cut);
}

// Linear search by label; with no match it returns a default-constructed item, so a missing label
// fails at a later comparison.
OCRTempletItem templetLabelled(const QString &label)
{
    for (const OCRTempletItem &t : OCRTempletsItemsManager::instance()->templets())
        if (t.label() == label)
            return t;
    return OCRTempletItem();
}

// Checkerboard in two colours: blue where x + y is even and red where it is odd, so (0,0) is blue
// and (1,0) red. A scale that picks nearest pixels can keep only these two colours; any blend
// would add a third.
QImage twoColourImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

} // namespace

class TestTrainingOcrRows : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test function, so the widgets below have their environment.
    void initTestCase() { widgettest::initEnvironment(); }
    void editRelabels_data();
    void editRelabels();
    void rowShowsTemplate();
    void imageScaling_data();
    void imageScaling();
    void dialogAcceptsOnEnter_data();
    void dialogAcceptsOnEnter();
};

void TestTrainingOcrRows::editRelabels_data()
{
    QTest::addColumn<QString>("label");      // the template the row shows
    QTest::addColumn<bool>("newImage");      // the dialog's row
    QTest::addColumn<QStringList>("emitted"); // setROIGraphicsText's region ids
    // A has region "reg001", so its edit emits one relabel. B has no region and emits none. The
    // "newImage" row emits none and leaves A's label as it was.
    QTest::newRow("template cut on the canvas") << "A" << false << QStringList{"reg001"};
    QTest::newRow("template from the camera") << "B" << false << QStringList{};
    QTest::newRow("new template row") << "A" << true << QStringList{};
}

void TestTrainingOcrRows::editRelabels()
{
    QFETCH(QString, label);
    QFETCH(bool, newImage);
    QFETCH(QStringList, emitted);
    loadTemplets();
    const OCRTempletItem item = templetLabelled(label);
    OCRItemWidget row(item, item.imageWidth(), item.imageHeight(), item.label());
    // The object name selects the case the expectations depend on: "newImage" for the dialog's
    // row, otherwise the template's uuid.
    row.setObjectName(newImage ? QStringLiteral("newImage") : item.uuid());
    // The spy is made before the edit so that every emission the edit causes is recorded.
    QSignalSpy relabelled(&row, &OCRItemWidget::setROIGraphicsText);
    // QLineEdit::setText emits textChanged but not textEdited, so the row reacts here to a change
    // made in code, with no key typed.
    row.lineEdit()->setText(QStringLiteral("X9"));
    QStringList ids;
    // Each emission carries the region id first and the new text second; the ids are gathered in
    // order for one comparison.
    for (const QList<QVariant> &args : relabelled) {
        ids << args.at(0).toString();
        QCOMPARE(args.at(1).toString(), QStringLiteral("X9"));
    }
    QCOMPARE(ids, emitted);
    // Read back by uuid: the label is "X9" unless the row was the dialog's, which keeps the
    // original label.
    const OCRTempletItem after = OCRTempletsItemsManager::instance()->templetByUuid(item.uuid());
    QCOMPARE(after.label(), newImage ? label : QStringLiteral("X9"));
    // The row's own text follows the edit in every case.
    QCOMPARE(row.text(), QStringLiteral("X9"));
}

// A row shows its template's plane; a plane too short for the size shows no image.
void TestTrainingOcrRows::rowShowsTemplate()
{
    loadTemplets();
    const OCRTempletItem item = templetLabelled(QStringLiteral("B"));
    // The row is given 3 by 3, the size of B's plane, so the image is shown at that size.
    OCRItemWidget row(item, 3, 3, item.label());
    const QImage shown = row.imageWidget()->label()->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(3, 3));
    // Pixel (1,0) is byte 1 of the plane read row by row. The uchar cast keeps bytes above 127
    // from turning negative before the grey value is compared.
    QCOMPARE(qGray(shown.pixel(1, 0)), int(uchar(ocrtest::plane(3, 3, 3).at(1))));
    QCOMPARE(row.text(), QStringLiteral("B"));
    row.setChecked(true);
    QVERIFY(row.isChecked());

    // A plane made for 3 by 2 is shorter than the 3 by 3 the row is given, so the row is expected
    // to show no pixmap.
    OCRTempletItem shortPlane = item;
    shortPlane.setImageData(ocrtest::plane(3, 2, 3));
    OCRItemWidget empty(shortPlane, 3, 3, QString());
    QVERIFY(empty.imageWidget()->label()->pixmap(Qt::ReturnByValue).isNull());
}

void TestTrainingOcrRows::imageScaling_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<QSize>("shown");
    // Scaling keeps the aspect ratio and uses the smaller factor. 200x100 into 50x50 uses 0.25 and
    // gives 50x25. 60x240 into 100x80 uses min(1.67, 0.33) and gives 20x80. A 40.9 by 60.7 box is
    // cut to 40 by 60 (rounding would give 41), so the square image fits at 40x40.
    QTest::newRow("wider than its box") << QSize(200, 100) << QSizeF(50, 50) << QSize(50, 25);
    QTest::newRow("taller than its box") << QSize(60, 240) << QSizeF(100, 80) << QSize(20, 80);
    QTest::newRow("its own size") << QSize(31, 17) << QSizeF(31, 17) << QSize(31, 17);
    QTest::newRow("fractional box truncated") << QSize(100, 100) << QSizeF(40.9, 60.7) << QSize(40, 40);
}

void TestTrainingOcrRows::imageScaling()
{
    QFETCH(QSize, image);
    QFETCH(QSizeF, box);
    ImageItemWidget widget(twoColourImage(image.width(), image.height()), box.width(), box.height());
    const QImage shown = widget.label()->pixmap(Qt::ReturnByValue).toImage();
    // QTEST compares the size against the row's "shown" column.
    QTEST(shown.size(), "shown");
    QCOMPARE(widget.label()->alignment(), Qt::AlignCenter);
    // Nearest pixels: only the two colours of the source, no blend.
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            colours.insert(shown.pixel(x, y) | 0xff000000);
    // At most two colours, and at least one of them from the source: a smooth scale would mix red
    // and blue into new values.
    QVERIFY(colours.size() <= 2);
    QVERIFY(colours.contains(qRgb(255, 0, 0)) || colours.contains(qRgb(0, 0, 255)));
}

void TestTrainingOcrRows::dialogAcceptsOnEnter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    // Both the keypad Enter and Return accept the dialog, and an empty line is accepted too.
    QTest::newRow("Enter with an empty line") << "" << int(Qt::Key_Enter);
    QTest::newRow("Return after typing") << "7Q" << int(Qt::Key_Return);
}

void TestTrainingOcrRows::dialogAcceptsOnEnter()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    loadTemplets();
    // The templates are taken before the dialog opens, to show afterwards that accepting it added
    // or relabelled none.
    const QVector<OCRTempletItem> before = OCRTempletsItemsManager::instance()->templets();
    ZDAddOCRDialog dialog(twoColourImage(30, 12));
    // The dialog's row carries the "newImage" name, which editRelabels shows leaves the templates
    // alone.
    QCOMPARE(dialog.row()->objectName(), QStringLiteral("newImage"));
    // isVisibleTo checks that the checkbox is hidden relative to the dialog, even before the
    // dialog is shown.
    QVERIFY(!dialog.row()->checkBox()->isVisibleTo(&dialog));
    QVERIFY(dialog.minimumWidth() >= 500);
    // exec below blocks while the dialog is modal, so the keys are sent from this handler once the
    // dialog is showing.
    widgettest::whenModal<ZDAddOCRDialog>([&](ZDAddOCRDialog *shown) {
        QTest::keyClicks(shown->row()->lineEdit(), typed);
        QTest::keyClick(shown->row()->lineEdit(), Qt::Key(key));
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.text(), typed);
    // The 30 by 12 image keeps its own size in the dialog's row.
    QCOMPARE(dialog.row()->imageWidget()->label()->pixmap(Qt::ReturnByValue).size(), QSize(30, 12));
    const QVector<OCRTempletItem> after = OCRTempletsItemsManager::instance()->templets();
    // Same count and the same labels in order: accepting the dialog changed no template.
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(after.at(i).label(), before.at(i).label());
}

// QTEST_MAIN makes a QApplication, which the widgets need.
QTEST_MAIN(TestTrainingOcrRows)
#include "tst_training_ocr_rows.moc"
