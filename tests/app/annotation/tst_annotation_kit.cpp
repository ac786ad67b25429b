// The region kit on a real canvas: what each edit announces, in order, with the history it leaves;
// selection with and without Ctrl; the region menu with its Delete and its OCR template action
// (the template planes checked against Python's slices of the sample planes); the exchange with
// the region store; relabelling; and the painting of inherited regions.

#include "CanvasHarness.h"

#include "annotation/ROIGraphicsStore.h"
#include "annotation/ZDGraphicsROIPolygon.h"
#include "annotation/ZDGraphicsROIRect.h"
#include "app/training/project/OCRFixture.h"
#include "app/training/project/TrainingFixture.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "training/project/LabelColors.h"
#include "training/project/OCRItemWidget.h"
#include "training/project/OCRPicData.h"
#include "training/project/ZDAddOCRDialog.h"
#include "../widgets/WidgetTestEnv.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

using namespace canvastest;

namespace {

const QPointF kA1(50, 50), kA2(150, 120);   // region A
const QPointF kAIn(100, 85);                // inside A only
const QPointF kB1(200, 60), kB2(300, 140);  // region B
const QPointF kBIn(250, 100);
const QPointF kC1(230, 200), kC2(120, 100); // region C overlaps A and B, drawn from outside both
const QPointF kEmpty(350, 250);

QRectF rectOf(ZDGraphicsROIBase *region)
{
    auto *rect = qobject_cast<ZDGraphicsROIRect *>(region);
    return rect ? rect->rectItem() : QRectF();
}

// The region of the current list with that id, null when none.
ZDGraphicsROIBase *byId(ZDGraphicsROIKit *kit, const QString &id)
{
    for (ZDGraphicsROIBase *region : kit->currentList())
        if (region->roiUUID() == id)
            return region;
    return nullptr;
}

} // namespace

class TestAnnotationKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void signalTable_data();
    void signalTable();
    void historyCap();
    void pendingRegions_data();
    void pendingRegions();
    void relabelEveryState();

    void ctrlTogglesFirstOnly();
    void ctrlDragMovesNothing();
    void overlappingPress();
    void groupMoveOneState();

    void menuOpensInsideOnly();
    void menuDelete();
    void ocrAddCropsPlanes();
    void ocrAddRefusals_data();
    void ocrAddRefusals();
    void ocrAddCanvasGone();

    void storeExchange();
    void newProjectStartsWithOneState();
    void inheritedRegionsPainted();

private:
    QTemporaryDir m_root;
};

void TestAnnotationKit::initTestCase()
{
    QVERIFY(m_root.isValid());
    widgettest::initEnvironment();
    ZDConfig::instance()->setProgramFolderForTest(QStringLiteral(MORVANE_SOURCE_DATA));
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    LabelColorPalette::instance()->reloadForTest();
}

void TestAnnotationKit::init()
{
    LabelColorList::instance()->clear();
    ROIGraphicsStore::instance()->clear();
    trainingtest::openProject(m_root.path(), QString::fromLatin1(QTest::currentTestFunction()), kDetection);
}

// Each row: what was on the canvas before (steps), one action, the kit's signals it caused in
// order, and the history and count it leaves.
void TestAnnotationKit::signalTable_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("signalNames");
    QTest::addColumn<int>("states");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("lastCount");
    QTest::addColumn<int>("regions");

    const QStringList complete{"scrollToROILabel", "roiChanged", "showMarkIcon", "addImageROILabel"};
    QTest::newRow("completing a region") << "" << "draw" << complete << 2 << 1 << 1 << 1;
    QTest::newRow("editing by a move") << "draw" << "move"
                                       << QStringList{"scrollToROILabel", "roiChanged", "showMarkIcon"} << 3 << 2 << 1 << 1;
    QTest::newRow("undo with count change") << "draw" << "undo" << QStringList{"showMarkIcon", "backwardROILabel"} << 2
                                            << 0 << 0 << 0;
    QTest::newRow("undo without count change") << "draw move" << "undo" << QStringList{"showMarkIcon"} << 3 << 1 << 1 << 1;
    QTest::newRow("redo with count change") << "draw undo" << "redo" << QStringList{"showMarkIcon", "forwardROILabel"}
                                            << 2 << 1 << 1 << 1;
    QTest::newRow("redo without count change") << "draw move undo" << "redo" << QStringList{"showMarkIcon"} << 3 << 2
                                               << 1 << 1;
    QTest::newRow("undo at the first state") << "" << "undo" << QStringList{} << 1 << 0 << 0 << 0;
    QTest::newRow("redo at the last state") << "draw" << "redo" << QStringList{} << 2 << 1 << 1 << 1;
    QTest::newRow("delete a selection") << "draw select" << "delete"
                                        << QStringList{"showMarkIcon", "removeImageROILabels"} << 4 << 3 << 0 << 0;
    QTest::newRow("delete with nothing selected") << "draw" << "delete" << QStringList{} << 2 << 1 << 1 << 1;
    QTest::newRow("duplicate") << "draw select" << "duplicate" << QStringList{"roiChanged", "addImageROILabels"} << 4
                               << 3 << 2 << 2;
    QTest::newRow("duplicate with nothing selected") << "draw" << "duplicate" << QStringList{} << 2 << 1 << 1 << 1;
    QTest::newRow("clean all") << "draw" << "clean" << QStringList{"showMarkIcon", "cleanAllROILabel"} << 3 << 2 << 0 << 0;
    QTest::newRow("clean all when empty") << "" << "clean" << QStringList{} << 1 << 0 << 0 << 0;
    QTest::newRow("maxCount 1: the second replaces the first")
        << "max1 draw" << "draw2" << QStringList{"scrollToROILabel", "roiChanged", "showMarkIcon"} << 3 << 2 << 1 << 1;
    QTest::newRow("maxCount 0: no limit") << "draw" << "draw2" << complete << 3 << 2 << 2 << 2;
    QTest::newRow("remove by id") << "draw" << "remove" << QStringList{"showMarkIcon", "roiChanged"} << 3 << 2 << 0 << 0;
    QTest::newRow("remove an unknown id") << "draw" << "removeUnknown" << QStringList{"showMarkIcon", "roiChanged"} << 3
                                          << 2 << 1 << 1;
}

void TestAnnotationKit::signalTable()
{
    QFETCH(QString, before);
    QFETCH(QString, action);
    Canvas canvas;
    ZDGraphicsROIKit *kit = canvas.kit();
    auto run = [&](const QString &step) {
        if (step == "draw") {
            canvas.drawRect(kA1, kA2);
        } else if (step == "draw2") {
            canvas.drawRect(kB1, kB2);
        } else if (step == "move") {
            canvas.drag(kAIn, kAIn + QPointF(20, 10));
        } else if (step == "select") {
            canvas.click(kAIn);
        } else if (step == "undo") {
            emit canvas.widget.backwardOper();
        } else if (step == "redo") {
            emit canvas.widget.forwardOper();
        } else if (step == "delete") {
            canvas.key(QEvent::KeyPress, Qt::Key_Delete);
        } else if (step == "duplicate") {
            QTest::keyClick(canvas.widget.imageView(), Qt::Key_C, Qt::ControlModifier);
        } else if (step == "clean") {
            emit canvas.widget.cleanAllROI();
        } else if (step == "max1") {
            canvas.widget.setROIParams(params(QStringLiteral("rect"), 1));
        } else if (step == "remove") {
            canvas.widget.removeROI(kit->currentList().value(0)->roiUUID());
        } else if (step == "removeUnknown") {
            canvas.widget.removeROI(QStringLiteral("nosuch"));
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    };
    QVERIFY(QTest::qWaitForWindowActive(&canvas.host));
    for (const QString &step : before.split(' ', Qt::SkipEmptyParts))
        run(step);
    SignalLog log(kit);
    run(action);
    QTEST(log.names, "signalNames");
    QTEST(kit->historySize(), "states");
    QTEST(kit->historyIndex(), "index");
    QTEST(kit->lastCount(), "lastCount");
    QTEST(kit->roiCount(), "regions");
    // The history's current state always equals what is shown.
    QCOMPARE(kit->historyStates().at(kit->historyIndex()).value("ROI").value(kDetection).size(), kit->roiCount());
}

void TestAnnotationKit::historyCap()
{
    Canvas canvas;
    ZDGraphicsROIKit *kit = canvas.kit();
    ZDGraphicsROIBase *region = canvas.drawRect(kA1, kA2);
    QVERIFY(region);
    const QString id = region->roiUUID();
    for (int i = 0; i < 59; ++i) // with the drawing: 60 edits
        canvas.click(kAIn);
    QCOMPARE(kit->currentList().value(0)->roiUUID(), id);
    QCOMPARE(kit->historySize(), 51);
    QCOMPARE(kit->historyIndex(), 50);
    int undone = 0;
    while (kit->historyIndex() > 0) {
        emit canvas.widget.backwardOper();
        ++undone;
    }
    QCOMPARE(undone, 50);
}

// A right press abandons a region being drawn; a release leaves a polygon or line to go on, and
// drops a circle that is no circle yet.
void TestAnnotationKit::pendingRegions_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("rightPress");
    QTest::addColumn<bool>("stillActive");
    QTest::newRow("polygon after two clicks") << "polygon" << false << true;
    QTest::newRow("line after one click") << "line" << false << true;
    QTest::newRow("circle clicked in place") << "circle" << false << false;
    QTest::newRow("polygon abandoned by a right press") << "polygon" << true << false;
}

void TestAnnotationKit::pendingRegions()
{
    QFETCH(QString, shape);
    QFETCH(bool, rightPress);
    QFETCH(bool, stillActive);
    Canvas canvas;
    canvas.widget.setROIParams(params(shape));
    canvas.click(QPointF(100, 100));
    if (shape == "polygon")
        canvas.click(QPointF(160, 100));
    if (rightPress) {
        canvas.press(QPointF(130, 150), Qt::RightButton);
        canvas.release(QPointF(130, 150), Qt::RightButton);
    }
    QCOMPARE(canvas.kit()->activeROI() != nullptr, stillActive);
    QCOMPARE(canvas.kit()->roiCount(), 0);
    QCOMPARE(canvas.kit()->historySize(), 1);
    if (shape == "polygon" && !rightPress) {
        // The polygon goes on and is completed by a double click.
        SignalLog log(canvas.kit());
        canvas.doubleClick(QPointF(130, 160));
        QCOMPARE(canvas.kit()->roiCount(), 1);
        QVERIFY(log.names.contains("addImageROILabel"));
        QCOMPARE(canvas.kit()->historySize(), 2);
    }
}

void TestAnnotationKit::relabelEveryState()
{
    Canvas canvas;
    ZDGraphicsROIKit *kit = canvas.kit();
    const QString id = canvas.drawRect(kA1, kA2)->roiUUID();
    canvas.drag(kAIn, kAIn + QPointF(10, 0));
    emit canvas.widget.setROIGraphicsText(id, QStringLiteral("cat"));
    QCOMPARE(kit->historySize(), 3); // no state added
    const QString colour = labelColorFor(QStringLiteral("cat"));
    QVERIFY(!colour.isEmpty());
    QCOMPARE(byId(kit, id)->roiText(), QStringLiteral("cat"));
    QCOMPARE(byId(kit, id)->borderColor(), colour);
    emit canvas.widget.backwardOper();
    QCOMPARE(byId(kit, id)->roiText(), QStringLiteral("cat"));
    QCOMPARE(byId(kit, id)->borderColor(), colour);
    emit canvas.widget.forwardOper();
    QCOMPARE(byId(kit, id)->roiText(), QStringLiteral("cat"));

    // An unknown id changes nothing and announces nothing.
    SignalLog log(kit);
    emit canvas.widget.setROIGraphicsText(QStringLiteral("nosuch"), QStringLiteral("dog"));
    QVERIFY(log.names.isEmpty());
    QCOMPARE(byId(kit, id)->roiText(), QStringLiteral("cat"));
    QCOMPARE(kit->historySize(), 3);
}

// Ctrl toggles only the first region in list order that holds the point; the second press on it
// deselects it; the ids come in scrollToROILabels.
void TestAnnotationKit::ctrlTogglesFirstOnly()
{
    Canvas canvas;
    ZDGraphicsROIKit *kit = canvas.kit();
    ZDGraphicsROIBase *a = canvas.drawRect(kA1, kA2);
    ZDGraphicsROIBase *c = canvas.drawRect(kC1, kC2);
    const QPointF both(135, 110); // inside A and C
    QSignalSpy ids(kit, &ZDGraphicsROIKit::scrollToROILabels);
    canvas.ctrlDown();
    QVERIFY(kit->isMultiSelect());
    canvas.click(both);
    QVERIFY(a->isSelected());
    QVERIFY(!c->isSelected());
    QCOMPARE(ids.takeFirst().at(0).toStringList(), QStringList{a->roiUUID()});
    canvas.click(QPointF(200, 180)); // C only
    QVERIFY(c->isSelected());
    canvas.click(both);
    QVERIFY(!a->isSelected());
    QVERIFY(c->isSelected());
    QCOMPARE(ids.last().at(0).toStringList(), QStringList());
    canvas.click(kEmpty);
    QCOMPARE(ids.last().at(0).toStringList(), QStringList());
    canvas.ctrlUp();
    QVERIFY(!kit->isMultiSelect());
    QVERIFY(!kit->isPressed());
}

// Under Ctrl a drag moves nothing and records nothing, and the release ends the press; a later
// plain drag moves the region by its own distance only.
void TestAnnotationKit::ctrlDragMovesNothing()
{
    Canvas canvas;
    ZDGraphicsROIKit *kit = canvas.kit();
    ZDGraphicsROIBase *a = canvas.drawRect(kA1, kA2);
    ZDGraphicsROIBase *b = canvas.drawRect(kB1, kB2);
    const QRectF ra = rectOf(a), rb = rectOf(b);
    canvas.click(kAIn); // A selected
    const int states = kit->historySize();

    canvas.ctrlDown();
    canvas.drag(kBIn, kBIn + QPointF(30, 20));                  // toggles B on, moves nothing
    canvas.drag(kA1 + QPointF(0.5, 0.5), kA1 + QPointF(-20, 0)); // a corner of A: still no resize
    canvas.ctrlUp();
    QCOMPARE(rectOf(a), ra);
    QCOMPARE(rectOf(b), rb);
    QCOMPARE(kit->historySize(), states);
    QVERIFY(!kit->isPressed());
    QVERIFY(b->isSelected());

    // A plain drag on B alone afterwards moves it by the drag, not by where an old press was.
    canvas.click(kEmpty);
    canvas.drag(kBIn, kBIn + QPointF(10, 5));
    QCOMPARE(rectOf(b), rb.translated(10, 5));
    QCOMPARE(rectOf(a), ra);
    QCOMPARE(kit->historySize(), states + 1);
}

// A plain press where regions overlap picks the last hit region; a selected one hit wins.
void TestAnnotationKit::overlappingPress()
{
    Canvas canvas;
    ZDGraphicsROIBase *a = canvas.drawRect(kA1, kA2);
    ZDGraphicsROIBase *c = canvas.drawRect(kC1, kC2);
    const QPointF both(135, 110);
    QSignalSpy chosen(canvas.kit(), &ZDGraphicsROIKit::scrollToROILabel);
    canvas.click(both);
    QVERIFY(c->isSelected());
    QVERIFY(!a->isSelected());
    QCOMPARE(chosen.last().at(0).toString(), c->roiUUID());
    canvas.click(QPointF(60, 60)); // A only
    QVERIFY(a->isSelected());
    canvas.click(both);
    QVERIFY(a->isSelected());
    QVERIFY(!c->isSelected());
    QCOMPARE(chosen.last().at(0).toString(), a->roiUUID());
    // Nowhere, with no shape to draw: none chosen, and the image pans.
    canvas.widget.setROIParams(params(QStringLiteral("nothing")));
    canvas.click(kEmpty);
    QCOMPARE(chosen.last().at(0).toString(), QString());
    QVERIFY(!a->isSelected());
}

// Three selected regions dragged together: one state, and saving writes the moved positions.
void TestAnnotationKit::groupMoveOneState()
{
    Canvas canvas;
    ZDGraphicsROIKit *kit = canvas.kit();
    QList<ZDGraphicsROIBase *> regions{canvas.drawRect(QPointF(20, 20), QPointF(80, 80)),
                                       canvas.drawRect(QPointF(120, 20), QPointF(180, 80)),
                                       canvas.drawRect(QPointF(220, 20), QPointF(280, 80))};
    QList<QRectF> before;
    for (ZDGraphicsROIBase *r : regions)
        before << rectOf(r);
    canvas.ctrlDown();
    canvas.click(QPointF(50, 50));
    canvas.click(QPointF(150, 50));
    canvas.click(QPointF(250, 50));
    canvas.ctrlUp();
    const int states = kit->historySize();
    SignalLog log(kit);
    canvas.drag(QPointF(150, 50), QPointF(170, 90));
    QCOMPARE(kit->historySize(), states + 1);
    QCOMPARE(log.names, QStringList({"roiChanged", "roiChanged", "roiChanged"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rectOf(regions.at(i)), before.at(i).translated(20, 40));

    canvas.widget.saveROIs();
    const ROIGraphicsMap *saved = ROIGraphicsStore::instance()->currentState(QStringLiteral("A"));
    QVERIFY(saved);
    const QList<ZDGraphicsROIBase *> stored = saved->value("ROI").value(kDetection);
    QCOMPARE(stored.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rectOf(stored.at(i)), before.at(i).translated(20, 40));
}

void TestAnnotationKit::menuOpensInsideOnly()
{
    {
        Canvas canvas;
        canvas.drawRect(kA1, kA2);
        QCOMPARE(canvas.contextMenu(kEmpty, QString()), QStringList());
        QCOMPARE(canvas.contextMenu(kAIn, QString()), QStringList{translateText("#IDS_Delete")});
        QCOMPARE(canvas.kit()->roiCount(), 1);
    }
    TrainingContext::instance()->setTrainType(kOcr);
    Canvas canvas(kOcr);
    canvas.drawRect(kA1, kA2);
    QCOMPARE(canvas.contextMenu(kAIn, QString()),
             QStringList({translateText("#IDS_Add"), translateText("#IDS_Delete")}));
}

void TestAnnotationKit::menuDelete()
{
    Canvas canvas;
    ZDGraphicsROIKit *kit = canvas.kit();
    const QString keep = canvas.drawRect(kB1, kB2)->roiUUID();
    const QString gone = canvas.drawRect(kA1, kA2)->roiUUID();
    QSignalSpy removed(kit, &ZDGraphicsROIKit::removeImageROILabel);
    SignalLog log(kit);
    canvas.contextMenu(kAIn, translateText("#IDS_Delete"));
    QCOMPARE(log.names, QStringList({"showMarkIcon", "removeImageROILabel", "roiChanged"}));
    QCOMPARE(removed.at(0).at(0).toString(), gone);
    QCOMPARE(kit->roiCount(), 1);
    QCOMPARE(kit->currentList().at(0)->roiUUID(), keep);
    QCOMPARE(kit->historySize(), 4);
    emit canvas.widget.backwardOper();
    QCOMPARE(kit->roiCount(), 2);
}

namespace {

// An OCR sample of 400 x 300 whose planes are the fixture's byte patterns, and
// a canvas of the OCR annotation showing its first plane.
struct OcrCanvas
{
    OcrCanvas()
    {
        TrainingContext::instance()->setTrainType(kOcr);
        data = ocrtest::plane(400, 300, 1);
        bin = ocrtest::plane(400, 300, 2);
        const QJsonObject sample = ocrtest::sample(400, 300, data, bin);
        const QJsonArray groups{QJsonObject{{"unprocessed", QJsonArray{sample}}}};
        OCRPicDataItemsManager::instance()->parseJson(QJsonDocument(groups).toJson());
        OCRTempletsItemsManager::instance()->parseJson("[]");
        const OCRPicDataItem item = OCRPicDataItemsManager::instance()->samples().value(0);
        canvas.reset(new Canvas(kOcr, item.hashid(), item.toImage()));
        hashid = item.hashid();
    }
    QByteArray data, bin;
    QString hashid;
    std::unique_ptr<Canvas> canvas;
};

// Python's slice of a width-400 plane: rows top … top+h-1, columns left … left+w-1.
QByteArray pythonCrop(const QByteArray &plane, const QRect &r)
{
    const QString script = QStringLiteral(
        "import sys\n"
        "d=sys.stdin.buffer.read();l,t,w,h=map(int,sys.argv[1:5])\n"
        "sys.stdout.buffer.write(b''.join(d[(t+y)*400+l:(t+y)*400+l+w] for y in range(h)))\n");
    const oracle::Result result =
        oracle::run(oracle::python(), {"-c", script, QString::number(r.left()), QString::number(r.top()),
                                       QString::number(r.width()), QString::number(r.height())},
                    plane, 60000);
    return result.exitCode == 0 ? result.out : QByteArray("python failed: " + result.err);
}

} // namespace

// Add on a drawn rectangle: the dialog shows the cut, the template holds the planes cut to the
// rectangle as drawn, the region takes the text, and showOCRTemplet names the template.
void TestAnnotationKit::ocrAddCropsPlanes()
{
    OcrCanvas ocr;
    Canvas &canvas = *ocr.canvas;
    ZDGraphicsROIBase *region = canvas.drawRect(QPointF(40, 30), QPointF(101, 70));
    QVERIFY(region);
    QCOMPARE(rectOf(region), QRectF(40, 30, 61, 40));
    QSignalSpy shown(canvas.kit(), &ZDGraphicsROIKit::showOCRTemplet);
    QSize dialogImage;
    widgettest::whenModal<ZDAddOCRDialog>([&](ZDAddOCRDialog *dialog) {
        dialogImage = dialog->row()->imageWidget()->label()->pixmap(Qt::ReturnByValue).size();
        QTest::keyClicks(dialog->row()->lineEdit(), QStringLiteral("AB1"));
        QCOMPARE(OCRTempletsItemsManager::instance()->templets().size(), 0);
        QTest::keyClick(dialog->row()->lineEdit(), Qt::Key_Return);
    });
    canvas.contextMenu(QPointF(70, 50), translateText("#IDS_Add"));
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(dialogImage, QSize(61, 40));
    const QVector<OCRTempletItem> templets = OCRTempletsItemsManager::instance()->templets();
    QCOMPARE(templets.size(), 1);
    const OCRTempletItem t = templets.at(0);
    QCOMPARE(shown.at(0).at(0).toString(), t.uuid());
    QCOMPARE(t.label(), QStringLiteral("AB1"));
    QCOMPARE(t.roiUUID(), region->roiUUID());
    QCOMPARE(t.imageWidth(), 61.0);
    QCOMPARE(t.imageHeight(), 40.0);
    QCOMPARE(t.bytesPerLine(), 61);
    QCOMPARE(t.format(), int(QImage::Format_Grayscale8));
    QCOMPARE(t.imageData(), pythonCrop(ocr.data, QRect(40, 30, 61, 40)));
    QCOMPARE(t.imageBinData(), pythonCrop(ocr.bin, QRect(40, 30, 61, 40)));
    QCOMPARE(region->roiText(), QStringLiteral("AB1"));
}

// A rectangle dragged past the right and bottom edges ends on them and is accepted; one that
// cannot lie in the image and a polygon make no template and open no dialog.
void TestAnnotationKit::ocrAddRefusals_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QRect>("templateRect"); // empty: no template
    QTest::newRow("rectangle on the right and bottom edges") << "rect" << QRect(330, 250, 70, 50);
    QTest::newRow("rectangle outside the image") << "outside" << QRect();
    QTest::newRow("polygon") << "polygon" << QRect();
}

void TestAnnotationKit::ocrAddRefusals()
{
    QFETCH(QString, shape);
    QFETCH(QRect, templateRect);
    OcrCanvas ocr;
    Canvas &canvas = *ocr.canvas;
    QPointF inside;
    if (shape == "rect") {
        canvas.drawRect(QPointF(330, 250), QPointF(410, 320)); // the drag leaves the image
        QCOMPARE(rectOf(canvas.kit()->currentList().value(0)), QRectF(330, 250, 70, 50));
        inside = QPointF(360, 280);
    } else if (shape == "outside") {
        // A rectangle the page loaded from elsewhere that reaches beyond the image.
        auto *rect = new ZDGraphicsROIRect;
        rect->setFromPoints(ocrtest::poly({{350, 260}, {450, 260}, {450, 330}, {350, 330}}));
        ROIGraphicsMap state;
        state["ROI"][kOcr] << rect;
        ROIGraphicsStore::instance()->setHistory(ocr.hashid, 0, {state});
        deleteROIGraphicsMap(state);
        canvas.widget.loadROIs();
        inside = QPointF(380, 280);
    } else {
        canvas.widget.setROIParams(params(QStringLiteral("polygon")));
        canvas.click(QPointF(100, 100));
        canvas.click(QPointF(200, 100));
        canvas.doubleClick(QPointF(150, 200));
        inside = QPointF(150, 130);
    }
    QCOMPARE(canvas.kit()->roiCount(), 1);
    bool opened = false;
    QTimer *poll = widgettest::whenModal<ZDAddOCRDialog>([&](ZDAddOCRDialog *dialog) {
        opened = true;
        dialog->accept();
    });
    QSignalSpy shown(canvas.kit(), &ZDGraphicsROIKit::showOCRTemplet);
    const QStringList offered = canvas.contextMenu(inside, translateText("#IDS_Add"));
    QCOMPARE(offered.size(), 2);
    if (templateRect.isEmpty()) {
        // The Add action ran inside the menu, before contextMenu returned (see there): a dialog
        // it opened would have been answered by now.
        delete poll;
        QVERIFY(!opened);
        QCOMPARE(shown.size(), 0);
        QCOMPARE(OCRTempletsItemsManager::instance()->templets().size(), 0);
        return;
    }
    QTRY_COMPARE(shown.size(), 1);
    QVERIFY(opened);
    const OCRTempletItem t = OCRTempletsItemsManager::instance()->templets().value(0);
    QCOMPARE(QSize(int(t.imageWidth()), int(t.imageHeight())), templateRect.size());
    QCOMPARE(t.imageData(), pythonCrop(ocr.data, templateRect));
    QCOMPARE(t.imageData().size(), templateRect.width() * templateRect.height());
}

// The canvas, and its region kit with it, may go while the dialog is open: the dialog closes and
// no template is made for a region that is gone.
void TestAnnotationKit::ocrAddCanvasGone()
{
    OcrCanvas ocr;
    QVERIFY(ocr.canvas->drawRect(QPointF(40, 30), QPointF(101, 70)));
    const QPointer<ZDGraphicsROIKit> kit(ocr.canvas->kit());
    widgettest::ModalDrop seen;
    widgettest::dropWhileModal([&] { ocr.canvas.reset(); }, QString(), &seen);
    Canvas *canvas = ocr.canvas.get();
    // Nothing of the canvas is touched after the menu's event, inside which it goes.
    canvas->contextMenu(QPointF(70, 50), translateText("#IDS_Add"));
    QVERIFY(!kit);
    QCOMPARE(seen.dialogs, 1);
    QVERIFY(seen.closed);
    QCOMPARE(OCRTempletsItemsManager::instance()->templets().size(), 0);
}

// Regions drawn on image A survive a visit to image B with their undo steps.
void TestAnnotationKit::storeExchange()
{
    Canvas canvas;
    ZDGraphicsROIKit *kit = canvas.kit();
    canvas.drawRect(kA1, kA2);
    canvas.drawRect(kB1, kB2);
    canvas.widget.saveROIs();
    canvas.widget.setFileName(QStringLiteral("B"));
    canvas.widget.loadROIs();
    QCOMPARE(kit->roiCount(), 0);
    QCOMPARE(kit->historySize(), 1);
    QCOMPARE(kit->shapeName(), QStringLiteral("#"));
    // The last tool keeps drawing after a load.
    canvas.drawRect(kC1, kC2);
    QCOMPARE(kit->roiCount(), 1);
    canvas.widget.saveROIs();

    canvas.widget.setFileName(QStringLiteral("A"));
    canvas.widget.loadROIs();
    QCOMPARE(kit->roiCount(), 2);
    QCOMPARE(kit->lastCount(), 2);
    QCOMPARE(kit->historySize(), 3);
    QSignalSpy back(kit, &ZDGraphicsROIKit::backwardROILabel);
    emit canvas.widget.backwardOper();
    QCOMPARE(kit->roiCount(), 1);
    QCOMPARE(back.size(), 1);
}

void TestAnnotationKit::newProjectStartsWithOneState()
{
    TrainingContext *context = TrainingContext::instance();
    context->writeProjectFile();
    QVERIFY(context->isNewProject());
    {
        ZDImageViewWidget widget;
        QCOMPARE(widget.imageItem()->roiKit()->historySize(), 1);
        QCOMPARE(widget.imageItem()->roiKit()->historyIndex(), 0);
    }
    QVERIFY(context->readProjectFile(context->projectFolder()));
    QVERIFY(!context->isNewProject());
    ZDImageViewWidget widget;
    QCOMPARE(widget.imageItem()->roiKit()->historySize(), 0);
    QCOMPARE(widget.imageItem()->roiKit()->historyIndex(), -1);
}

// Regions of another node are painted only when listed: grey (state 1) while inheritVisible,
// in their own colour when also in roiSelected (state 2), never with handles.
void TestAnnotationKit::inheritedRegionsPainted()
{
    Canvas canvas;
    ZDGraphicsROIKit *kit = canvas.kit();
    auto *rect = new ZDGraphicsROIRect;
    rect->setFromPoints(ocrtest::poly({{20, 20}, {120, 20}, {120, 100}, {20, 100}}));
    // The ordinary widths, whichever mode an earlier test left them in.
    ZDGraphicsROIBase::resetPenWidths();
    rect->applyPenWidths();
    ROIGraphicsMap state;
    state["ROI"]["OTHER"] << rect;
    ROIGraphicsStore::instance()->setHistory(QStringLiteral("A"), 0, {state});
    const QString key = QStringLiteral("OTHER#") + rect->roiUUID();
    deleteROIGraphicsMap(state);
    canvas.widget.loadROIs();
    QCOMPARE(kit->roiCount(), 1);

    auto render = [&](const QVariantMap &extra) {
        QVariantMap p = params(QStringLiteral("rect"));
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            p.insert(it.key(), it.value());
        kit->setROIParams(p);
        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        kit->paint(&painter);
        return image.pixel(20, 60); // on the left border
    };
    const QVariantMap listed{{key, true}};
    QCOMPARE(render({{"roiInherit", QVariantMap{}}}), qRgb(255, 255, 255));
    QCOMPARE(render({{"roiInherit", listed}, {"inheritVisible", false}}), qRgb(255, 255, 255));
    QCOMPARE(QColor(render({{"roiInherit", listed}, {"inheritVisible", true}})), QColor(Qt::gray));
    QCOMPARE(QColor(render({{"roiInherit", listed}, {"roiSelected", QStringList{key}}})), QColor(Qt::green));
    QCOMPARE(kit->regionMap().value("ROI").value("OTHER").at(0)->roiState(), 0);
}

QTEST_MAIN(TestAnnotationKit)
#include "tst_annotation_kit.moc"
