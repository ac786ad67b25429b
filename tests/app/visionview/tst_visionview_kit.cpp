// The region kit on a real image item: requests and what they leave in the kit, the states that
// refuse, commit rules (count limit, one kind, edits of a mixed list), discarding, the menu, the
// messages, the region document (round trip, id order, duplicates, refused items), saving and
// restoring a node, painting of inherited shapes, and the cursor table.

#include "DeepXml.h"
#include "KitHarness.h"
#include "base/ZDI18nUtil.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cstdlib>

using namespace kittest;

namespace {

// Two rectangles on n1, each written as id#shape#text with items separated by ';'. The ids appear
// out of order, bbb before aaa, which the reading and saved-state tests rely on.
const QString kTwoRects = QStringLiteral(
    "<ROIs><ROI><Node Uuid=\"n1\">bbb#rect#100,100|200,200|0;aaa#rect#300,100|400,200|0</Node></ROI></ROIs>");

} // namespace

// Each slot builds its own image item and kit, so no state carries over between tests.
class TestVisionViewKit : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void refusedStates();
    void drawAndLimit();
    void oneKindRule_data();
    void oneKindRule();
    void editOfMixedListKeepsAll();
    void discardUnfinished();
    void menuRemoval();
    void messages();
    void documentRoundTrip();
    void documentReading_data();
    void documentReading();
    void hoverCreatesRoleEntry();
    void saveAndRestoreNode();
    void inheritedPainting();
    void cursorTable_data();
    void cursorTable();
};

// Each row describes a second request sent after a first one that set inherit fields, a selection,
// maxCount 7 and attributes. The row says whether the second request is accepted and what the kit
// holds afterwards. Rows that are refused or that name unknown shapes still reset the shape code,
// the limit and the rule.
void TestVisionViewKit::requests_data()
{
    QTest::addColumn<QVariantMap>("req");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("shapeCode");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<bool>("mutex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("inheritCount"); // -1: the earlier inherit fields stay
    QTest::addColumn<bool>("inheritVisible");

    // An empty role or an empty shape is refused, and the shape code falls to 0. "sector" is
    // accepted with code 3, and an unknown name is accepted with code 0.
    QTest::newRow("rect, defaults") << request("ROI", "rect") << true << 2 << 0 << true << QString() << -1 << true;
    QTest::newRow("empty role") << request("", "rect") << false << 0 << 0 << true << QString() << -1 << true;
    QTest::newRow("empty shape") << request("ROI", "") << false << 0 << 0 << true << QString() << -1 << true;
    QTest::newRow("no class: sector") << request("ROI", "sector") << true << 3 << 0 << true << QString() << -1 << true;
    QTest::newRow("unknown name") << request("ROI", "blob") << true << 0 << 0 << true << QString() << -1 << true;
    QTest::newRow("limits and rule")
        << request("ROI", "circle", {{"maxCount", 2}, {"roiMutex", false}, {"roiText", "#Index#"}}) << true << 1 << 2
        << false << QStringLiteral("#Index#") << -1 << true;
    // A request that carries roiInherit replaces the earlier map: two entries, not shown, and the
    // selection is cleared.
    QTest::newRow("inherit replaces")
        << request("ROI", "#", {{"roiInherit", QVariantMap{{"n2#x", "A"}, {"n2#y", "B"}}}}) << true << 0 << 0 << true
        << QString() << 2 << false;
    // Even a refused request takes its roiInherit, leaving an empty map with visibility on.
    QTest::newRow("inherit without role still taken")
        << request("", "", {{"roiInherit", QVariantMap()}, {"inheritVisible", true}}) << false << 0 << 0 << true
        << QString() << 0 << true;
}

void TestVisionViewKit::requests()
{
    QFETCH(QVariantMap, req);
    QFETCH(bool, accepted);
    KitFixture f;
    // an earlier request set the inherit fields
    QVERIFY(f.edit("ROI", "rect", {{"roiInherit", QVariantMap{{"n9#z", "Z"}}}, {"inheritVisible", true},
                                   {"roiSelected", QStringList{"n9#z"}}, {"maxCount", 7}, {"roiAttrs", QVariantMap{{"hasBorder", false}}}}));
    QCOMPARE(f.kit->editROI(req), accepted);
    QTEST(f.kit->currentShapeCode(), "shapeCode");
    QTEST(f.kit->limit(), "maxCount");
    QTEST(f.kit->mutexOn(), "mutex");
    QTEST(f.kit->labelRule(), "text");
    // Attributes are empty in every row, including rows whose request passes no roiAttrs, so the
    // earlier request's attributes never survive.
    QVERIFY(f.kit->attrs().isEmpty());
    QFETCH(int, inheritCount);
    // A row value of -1 means the earlier single entry n9#z is kept together with its one selected
    // id. Otherwise the selection is emptied.
    QCOMPARE(f.kit->inherited().size(), inheritCount < 0 ? 1 : inheritCount);
    QTEST(f.kit->inheritShown(), "inheritVisible");
    QCOMPARE(f.kit->selected().size(), inheritCount < 0 ? 1 : 0);
}

// The kit refuses work step by step: with no workflow, with a workflow but no node, and with a
// node but no request. Each step lifts one refusal.
void TestVisionViewKit::refusedStates()
{
    VisionGraphicsItem item;
    QPixmap pixmap(100, 100);
    pixmap.fill(Qt::white);
    item.setImage(pixmap);
    VisionROIKit *kit = item.roiKit();
    // no workflow
    QVERIFY(!kit->setNode("n1"));
    QVERIFY(!kit->editROI(request("ROI", "rect")));
    QVERIFY(!kit->removeNodeROIs("n1", ""));
    QVERIFY(!kit->restoreNodeState(""));
    QVERIFY(!kit->pressAt(Qt::LeftButton, QPointF(10, 10)));
    // workflow, no node
    QVERIFY(kit->setNodeROIs("wf", QVariant()));
    QVERIFY(!kit->editROI(request("ROI", "rect")));
    QVERIFY(!kit->pressAt(Qt::LeftButton, QPointF(10, 10)));
    // node, no request
    QVERIFY(kit->setNode("n1"));
    QVERIFY(!kit->restoreNodeState("n2"));
    QVERIFY(!kit->pressAt(Qt::LeftButton, QPointF(10, 10)));
    QVERIFY(!kit->hoverAt(QPointF(10, 10)));
    // a "#" request: nothing to draw, so a press is refused (the item pans)
    QVERIFY(kit->editROI(request("ROI", "#")));
    QVERIFY(!kit->pressAt(Qt::LeftButton, QPointF(10, 10)));
    // An accepted "#" request still creates the role entry, which is written as an empty element.
    QVERIFY(kit->toXml().contains("<ROI/>"));
}

// With maxCount 1, a second committed rect replaces the first and gets a new id. Each commit emits
// the node id and the request's changedId "ctl".
void TestVisionViewKit::drawAndLimit()
{
    KitFixture f;
    QSignalSpy changed(f.kit, &VisionROIKit::roiChanged);
    QVERIFY(f.edit("ROI", "rect", {{"maxCount", 1}}));
    f.rect(QRectF(10, 10, 100, 50));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0], (QList<QVariant>{"n1", "ctl"}));
    const QString first = f.list().first()->roiId();
    f.rect(QRectF(200, 200, 80, 80));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(f.list().size(), 1);
    QVERIFY(f.list().first()->roiId() != first);
    // The rect at (200,200) with size 80 x 80 is written as its corners, 200,200|280,280, followed
    // by |0.
    QCOMPARE(f.list().first()->toText(), QStringLiteral("200,200|280,280|0"));
    // a press and release on the shape (no move) is an edit: reported, nothing added
    f.drag(QPointF(240, 240), QPolygonF());
    QCOMPARE(changed.count(), 3);
    QCOMPARE(f.list().size(), 1);
}

// With the rule on, committing a circle removes both rects; with it off, all three shapes remain
// in creation order.
void TestVisionViewKit::oneKindRule_data()
{
    QTest::addColumn<bool>("mutex");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("on") << true << QStringList{"circle"};
    QTest::newRow("off") << false << QStringList{"rect", "rect", "circle"};
}

void TestVisionViewKit::oneKindRule()
{
    QFETCH(bool, mutex);
    KitFixture f;
    QVERIFY(f.edit("ROI", "rect", {{"roiMutex", mutex}}));
    f.rect(QRectF(10, 10, 50, 50));
    f.rect(QRectF(100, 10, 50, 50));
    QVERIFY(f.edit("ROI", "circle", {{"roiMutex", mutex}}));
    f.circle(QPointF(300, 300), 40);
    QTEST(f.kinds(), "kinds");
}

// Moving one region of a mixed list (made with the rule off) under a request with the rule on
// must not delete the others.
void TestVisionViewKit::editOfMixedListKeepsAll()
{
    // The list mixes kinds because the document is read directly, not drawn under the rule.
    KitFixture f("<ROIs><ROI><Node Uuid=\"n1\">a#rect#10,10|60,60|0;b#circle#300,300|40</Node></ROI></ROIs>");
    QVERIFY(f.edit("ROI", "circle"));
    QSignalSpy changed(f.kit, &VisionROIKit::roiChanged);
    f.drag(QPointF(300, 300), QPolygonF(QVector<QPointF>{QPointF(310, 300), QPointF(320, 300)}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.kinds(), (QStringList{"rect", "circle"}));
    // The drag moves the circle's centre by 20 px, from 300 to 320, and the radius stays 40.
    QCOMPARE(f.list().at(1)->toText(), QStringLiteral("320,300|40"));
    // a new circle still follows the rule
    f.circle(QPointF(500, 100), 30);
    QCOMPARE(f.kinds(), (QStringList{"circle"}));
}

void TestVisionViewKit::discardUnfinished()
{
    KitFixture f;
    QSignalSpy changed(f.kit, &VisionROIKit::roiChanged);
    QVERIFY(f.edit("ROI", "rect"));
    // A 3 x 3 rect is dropped on release, leaving no active shape and no change signal.
    f.rect(QRectF(10, 10, 3, 3)); // too small to stay
    QVERIFY(!f.kit->active());
    QVERIFY(f.list().isEmpty());
    QVERIFY(f.edit("ROI", "polygon"));
    f.drag(QPointF(10, 10), QPolygonF());
    f.drag(QPointF(100, 10), QPolygonF());
    QVERIFY(f.kit->active()); // a polygon keeps collecting points
    // A right press discards the unfinished polygon. The next right press is refused because
    // nothing is active.
    QVERIFY(f.kit->pressAt(Qt::RightButton, QPointF(50, 50)));
    QVERIFY(!f.kit->active());
    QVERIFY(!f.kit->pressAt(Qt::RightButton, QPointF(50, 50)));
    QCOMPARE(changed.count(), 0);
    // finished with a double click
    f.drag(QPointF(10, 10), QPolygonF());
    f.drag(QPointF(100, 10), QPolygonF());
    f.drag(QPointF(100, 100), QPolygonF());
    // Three clicks followed by a double click commit the polygon and emit a single change.
    QVERIFY(f.kit->doubleClickAt(Qt::LeftButton, QPointF(100, 100)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.kinds(), (QStringList{"polygon"}));
    QVERIFY(f.kit->doubleClickAt(Qt::RightButton, QPointF(1, 1)));
}

// The menu is run through the runMenu hook, so the test can inspect it and trigger removal without
// opening a popup.
void TestVisionViewKit::menuRemoval()
{
    KitFixture f("<ROIs><ROI><Node Uuid=\"n1\">a#rect#10,10|60,60|0</Node></ROI></ROIs>");
    QVERIFY(f.edit("ROI", "rect"));
    QSignalSpy changed(f.kit, &VisionROIKit::roiChanged);
    int shown = 0;
    f.kit->runMenu = [&shown](QMenu *menu, const QPoint &) {
        ++shown;
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), translateText("#IDS_Remove"));
        menu->actions().first()->trigger();
    };
    // No menu is shown away from a shape, even though a request is active.
    QVERIFY(!f.kit->menuAt(QPointF(300, 300), QPoint())); // not on a shape
    QCOMPARE(shown, 0);
    f.kit->hoverAt(QPointF(30, 30));
    QVERIFY(f.kit->hovered());
    QVERIFY(f.kit->menuAt(QPointF(30, 30), QPoint()));
    QCOMPARE(shown, 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(f.list().isEmpty());
    QVERIFY(!f.kit->hovered()); // no pointer to the deleted shape
    // Removing the last shape keeps the n1 entry. It is written as a Node without a Uuid, which
    // fromXml then refuses.
    QVERIFY(f.kit->roles().value("ROI").contains("n1"));
    QCOMPARE(f.kit->toXml(), QStringLiteral("<ROIs>\n <ROI>\n  <Node/>\n </ROI>\n</ROIs>\n"));
    VisionRoiDocMap doc;
    QVERIFY(!VisionROIKit::fromXml(f.kit->toXml(), doc));
}

void TestVisionViewKit::messages()
{
    KitFixture f("<ROIs><ROI><Node Uuid=\"n1\">a#rect#10,10|60,60|0;b#rect#200,10|260,60|0</Node></ROI></ROIs>");
    QSignalSpy msg(f.kit, &VisionROIKit::msgNotified);
    QVERIFY(f.edit("ROI", "rect"));
    // The "#" request clears the drawn list and sends one message with the code 2 and the viewport
    // tip text. The second message carries an empty text.
    QVERIFY(f.edit("ROI", "#"));
    QVERIFY(f.list().isEmpty());
    QCOMPARE(msg.count(), 2);
    QCOMPARE(msg[0][0].toInt(), 2);
    QCOMPARE(msg[0][1].toString(), translateText("#IDS_MoveViewPortTips"));
    QCOMPARE(msg[1][1].toString(), QString());
    // Restoring n1 brings back the two rects that the "#" request cleared.
    f.kit->restoreNodeState("n1");
    QCOMPARE(f.list().size(), 2);
    QVERIFY(f.edit("ROI", "rect"));
    msg.clear();
    // hover: into a shape, within it, out to empty space, into another
    QVERIFY(f.kit->hoverAt(QPointF(30, 30)));
    QVERIFY(!f.kit->hoverAt(QPointF(35, 35)));
    QVERIFY(f.kit->hoverAt(QPointF(150, 300)));
    QVERIFY(!f.kit->hoverAt(QPointF(160, 300)));
    QVERIFY(f.kit->hoverAt(QPointF(230, 30)));
    QCOMPARE(msg.count(), 3);
    QCOMPARE(msg[0][0].toInt(), 12);
    QCOMPARE(msg[1][1].toString(), QString());
    // a drag reports the shape's text at each step
    msg.clear();
    // A drag sends code 11 with the moved shape's display text.
    f.drag(QPointF(230, 30), QPolygonF(QVector<QPointF>{QPointF(240, 40)}));
    QCOMPARE(msg.count(), 1);
    QCOMPARE(msg[0][0].toInt(), 11);
    QCOMPARE(msg[0][1].toString(), f.list().at(1)->displayText());
    msg.clear();
    // Cancelling sends {1, ""} and clears the node, after which presses are refused.
    f.kit->cancelROIEdit();
    QCOMPARE(msg.count(), 1);
    QCOMPARE(msg[0], (QList<QVariant>{1, QString()}));
    QVERIFY(f.kit->node().isEmpty());
    QVERIFY(!f.kit->pressAt(Qt::LeftButton, QPointF(30, 30)));
}

void TestVisionViewKit::documentRoundTrip()
{
    KitFixture f;
    QVERIFY(f.edit("ROI", "rect"));
    f.rect(QRectF(10, 10, 100, 50));
    QVERIFY(f.edit("SOI", "circle"));
    f.circle(QPointF(300, 300), 40);
    // The "-" role gets an entry from the hover but is left out of the written document, which has
    // no XML declaration.
    QVERIFY(f.edit("-", "-"));
    f.kit->hoverAt(QPointF(1, 1)); // the "-" role is made, never written
    const QString xml = f.kit->toXml();
    QVERIFY(!xml.contains("<-"));
    QVERIFY(!xml.startsWith("<?xml"));
    // Reading the kit's own output and writing it again gives the same text.
    KitFixture g(xml);
    QCOMPARE(g.kit->toXml(), xml);
    QCOMPARE(g.list("SOI").first()->roiStateValue(), 1);
    QMap<QString, QString> ids;
    QVERIFY(g.kit->nodeROIIds("n1", ids));
    // nodeROIIds maps each id to its shape text, so the 100 x 50 rect at (10,10) reads
    // 10,10|110,60|0. It returns false for a node that has no shapes.
    QCOMPARE(ids.keys(), QStringList{f.list().first()->roiId()});
    QCOMPARE(ids.first(), QStringLiteral("10,10|110,60|0"));
    QVERIFY(!g.kit->nodeROIIds("n2", ids));
    // empty kit: empty text
    KitFixture e;
    // A kit with no roles writes an empty string rather than an empty root element.
    QCOMPARE(e.kit->toXml(), QString());
}

void TestVisionViewKit::documentReading_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("ids"); // of n1's ROI shapes, in list order
    QTest::newRow("ids ordered") << kTwoRects << true << QStringList{"aaa", "bbb"};
    // With a duplicate id the later circle replaces the rect, so one shape with id a remains.
    QTest::newRow("duplicate id: later wins")
        << "<ROIs><ROI><Node Uuid=\"n1\">a#rect#10,10|60,60|0;a#circle#300,300|40</Node></ROI></ROIs>" << true
        << QStringList{"a"};
    // Only c survives: a and b have unreadable text, d has no text, one item is empty, and f has
    // an extra field.
    QTest::newRow("refused items skipped")
        << "<ROIs><ROI><Node Uuid=\"n1\">a#rect#x;b#sector#1;c#rect#1,1|50,50|0;d#e;;f#circle#300,300|40#x</Node></ROI></ROIs>"
        << true << QStringList{"c"};
    // Node elements are found below intermediate elements such as g.
    QTest::newRow("node at depth") << "<ROIs><ROI><g><Node Uuid=\"n1\">a#rect#10,10|60,60|0</Node></g></ROI></ROIs>"
                                   << true << QStringList{"a"};
    QTest::newRow("node without uuid") << "<ROIs><ROI><Node>a#rect#10,10|60,60|0</Node></ROI></ROIs>" << false
                                       << QStringList();
    QTest::newRow("other root") << "<Regions><ROI><Node Uuid=\"n1\">a#rect#10,10|60,60|0</Node></ROI></Regions>"
                                << false << QStringList();
    QTest::newRow("not xml") << "<ROIs><ROI>" << false << QStringList();
    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    for (const int levels : {100000, 1000000})
        QTest::addRow("%d levels", levels)
            << QString::fromLatin1(deepxml::nested(levels, "<ROIs><ROI><Node Uuid=\"n1\">a#rect#10,10|60,60|0</Node>",
                                                   "</ROI></ROIs>", "g"))
            << false << QStringList();
}

void TestVisionViewKit::documentReading()
{
    QFETCH(QString, xml);
    QFETCH(bool, ok);
    QFETCH(QStringList, ids);
    VisionGraphicsItem item;
    QPixmap pixmap(640, 480);
    pixmap.fill(Qt::white);
    item.setImage(pixmap);
    // The workflow name is stored even when reading the document fails.
    QCOMPARE(item.roiKit()->setNodeROIs("wf", xml), ok);
    QCOMPARE(item.roiKit()->workflow(), QStringLiteral("wf"));
    QStringList got;
    for (VisionROIBase *s : item.roiKit()->roles().value("ROI").value("n1"))
        got << s->roiId();
    QCOMPARE(got, ids);
}

// A hover alone creates the SOI entry, which is then written as an empty element.
void TestVisionViewKit::hoverCreatesRoleEntry()
{
    KitFixture f;
    QVERIFY(f.edit("SOI", "polygon"));
    f.kit->hoverAt(QPointF(10, 10));
    QCOMPARE(f.kit->toXml(), QStringLiteral("<ROIs>\n <SOI/>\n</ROIs>\n"));
}

void TestVisionViewKit::saveAndRestoreNode()
{
    KitFixture f(kTwoRects);
    // The saved state lists the shapes by id, aaa before bbb, whatever order the document used.
    QCOMPARE(f.kit->savedNodeState().value("ROI"),
             QStringLiteral("aaa#rect#300,100|400,200|0;bbb#rect#100,100|200,200|0"));
    QVERIFY(f.edit("ROI", "rect", {{"roiMutex", false}}));
    f.rect(QRectF(10, 300, 50, 50));
    // The drag starts inside bbb, so it edits bbb and adds nothing. The restore then undoes both
    // the new rect and the move.
    f.drag(QPointF(150, 150), QPolygonF(QVector<QPointF>{QPointF(160, 150)}));
    QCOMPARE(f.list().size(), 3);
    QVERIFY(f.kit->restoreNodeState("n1"));
    QCOMPARE(f.kit->itemsText("ROI", "n1"), f.kit->savedNodeState().value("ROI"));
    QVERIFY(!f.kit->restoreNodeState("n2"));
}

void TestVisionViewKit::inheritedPainting()
{
    // n2 owns two rectangles; n1 shows one selected, one only when the options show it.
    KitFixture f("<ROIs><ROI><Node Uuid=\"n2\">s#rect#10,10|100,100;u#rect#200,10|290,100</Node></ROI></ROIs>");
    // Paints the kit onto a fresh white image and returns the colour of the pixel at p.
    auto paintAndProbe = [&f](const QPointF &p) {
        QImage image(640, 480, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        f.kit->paint(&painter);
        painter.end();
        return QColor(image.pixel(p.toPoint()));
    };
    const QPointF selectedEdge(10, 50), otherEdge(200, 50);
    QCOMPARE(paintAndProbe(selectedEdge), QColor(Qt::white)); // not inherited: not drawn
    QVariantMap inherit{{"n2#s", "S"}, {"n2#u", "U"}};
    QVERIFY(f.edit("ROI", "#", {{"roiInherit", inherit}, {"roiSelected", QStringList{"n2#s"}}}));
    const QColor selected = paintAndProbe(selectedEdge);
    QVERIFY(selected != QColor(Qt::white));
    // The selected inherited rect is drawn in a colour whose channels differ. The unselected one
    // stays hidden until inheritVisible is set, and is then drawn grey with channels within 8 of
    // each other.
    QCOMPARE(selected.red() == selected.green() && selected.green() == selected.blue(), false); // state colour
    QCOMPARE(paintAndProbe(otherEdge), QColor(Qt::white));                                      // hidden
    QVERIFY(f.edit("ROI", "#", {{"roiInherit", inherit}, {"roiSelected", QStringList{"n2#s"}}, {"inheritVisible", true}}));
    const QColor grey = paintAndProbe(otherEdge);
    QVERIFY(grey != QColor(Qt::white));
    QVERIFY(std::abs(grey.red() - grey.green()) <= 8 && std::abs(grey.green() - grey.blue()) <= 8); // grey
    // the inherit state is put back after painting
    QCOMPARE(f.list("ROI", "n2").at(1)->inheritStateValue(), 0);
}

// The probe points lie on the corners, edges and inside of the rect from (100,100) to (300,200),
// plus one polygon vertex.
void TestVisionViewKit::cursorTable_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("cursor");
    const QString rect = "<ROIs><ROI><Node Uuid=\"n1\">a#rect#100,100|300,200|0</Node></ROI></ROIs>";
    QTest::newRow("none") << rect << QPointF(500, 400) << int(Qt::ArrowCursor);
    QTest::newRow("body") << rect << QPointF(200, 150) << int(Qt::SizeAllCursor);
    QTest::newRow("top left") << rect << QPointF(100, 100) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top right") << rect << QPointF(300, 100) << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << rect << QPointF(100, 150) << int(Qt::SizeHorCursor);
    QTest::newRow("bottom") << rect << QPointF(200, 200) << int(Qt::SizeVerCursor);
    QTest::newRow("vertex") << "<ROIs><ROI><Node Uuid=\"n1\">a#polygon#10,10|100,10|100,100</Node></ROI></ROIs>"
                            << QPointF(100, 10) << int(Qt::CrossCursor);
}

void TestVisionViewKit::cursorTable()
{
    QFETCH(QString, doc);
    QFETCH(QPointF, at);
    KitFixture f(doc);
    // A request is sent first, since a hover is refused when a node has no request.
    QVERIFY(f.edit("ROI", "rect", {{"roiMutex", false}}));
    f.kit->hoverAt(at);
    QTEST(int(f.item.cursor().shape()), "cursor");
}

QTEST_MAIN(TestVisionViewKit)
#include "tst_visionview_kit.moc"
