// The region property controls: registration, shape buttons (order, grid, icons), the edit
// types, the requests each action posts, the SOI control's fixed rule, single selection, value and
// setWidgetValue (also under a hidden parent), "Enable", and end to end with the real panel and
// image widget: drawing a rectangle through the control, the origin button, and a request whose
// control went with its page before delivery.

#include "../widgets/WidgetTestEnv.h"
#include "KitHarness.h"
#include "controls/ZDControlEvents.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyText.h"
#include "controls/ZDPropertyWidget.h"
#include "visionview/VisionImageWidget.h"
#include "visionview/ZDRegionControls.h"
#include "widgets/ButtonsEx.h"
#include "widgets/MultiSelectComboBox.h"

#include <QBuffer>
#include <QCheckBox>
#include <QGraphicsView>
#include <QGridLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Stands for the property panel: records the posted requests.
class Capture : public QObject
{
public:
    // Takes each ZDROIChangedEvent posted to this object and keeps its payload map and control id,
    // marking the event handled; all other events go to QObject.
    bool event(QEvent *e) override
    {
        if (e->type() == ZDROIChangedEvent::eventType()) {
            auto *roi = static_cast<ZDROIChangedEvent *>(e);
            requests << roi->data.toMap();
            ids << roi->controlId;
            return true;
        }
        return QObject::event(e);
    }
    QList<QVariantMap> take()
    {
        // The controls post their requests instead of sending them, so pending events must be
        // delivered before reading. The ids are not cleared, so ids.last() is always the latest
        // request's id.
        QCoreApplication::sendPostedEvents(this);
        const auto out = requests;
        requests.clear();
        return out;
    }
    QList<QVariantMap> requests;
    QStringList ids;
};

struct ControlFixture
{
    // Builds a property item "r1" of the given control type, converting every attribute value to a
    // string. It adds three inherit options under "stringlist", with keys n2#a, n2#b and n3#c and
    // upper-cased values (N2#A ...). It then creates the control, passing the capture so that
    // posted requests land there, and initialises it inside host.
    ControlFixture(const QString &type, const QVariantMap &attributes, const QVariant &value = QVariant())
    {
        item.id = QStringLiteral("r1");
        item.controlType = type;
        for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
            item.attributes.insert(it.key(), it.value().toString());
        QVariantList options;
        for (const char *key : {"n2#a", "n2#b", "n3#c"}) {
            ZDFeatureInfo info;
            info.key = key;
            info.value = QString::fromLatin1(key).toUpper();
            options << QVariant::fromValue(info);
        }
        item.children.insert(QStringLiteral("stringlist"), options);
        item.value = value;
        control = ZDControlsMnt::instance()->create(type, &capture);
        if (control)
            control->init(&item, &host);
    }
    // Null for any control that is not a ZDROIButton; the SOI and TOI rows never call it.
    ZDROIButton *roi() const { return qobject_cast<ZDROIButton *>(control); }
    // Assumes the control is a region control, which all three registered types are.
    QWidget *shapes() const { return static_cast<ZDRegionControlBase *>(control)->shapeButtons(); }
    QPushButton *button(const QString &name) const { return shapes()->findChild<QPushButton *>(name); }
    QStringList names() const
    {
        QStringList out;
        auto *grid = static_cast<QGridLayout *>(shapes()->layout());
        // Names are read in layout order; the origin button has an empty name.
        for (int i = 0; i < grid->count(); ++i)
            out << grid->itemAt(i)->widget()->objectName();
        return out;
    }
    QCheckBox *option(int row) const
    {
        QListWidget *list = roi()->inheritList()->listWidget();
        // As the tests use it, row 1 holds n2#a, row 2 holds n2#b and row 3 holds n3#c.
        return qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
    }

    QWidget host;
    _tagZDPropertyItem item;
    Capture capture;
    ZDControlBase *control = nullptr;
};

// MaxCount 3 shows up as "maxCount" 3 in every request, and "#Index#" is the text an ROI request
// carries. The shapes include the origin button, which selects no shape.
const QVariantMap kRoiAttrs{{"ShapeType", "origin|rect|circle"}, {"MaxCount", "3"}, {"Mutex", "0"},
                            {"Text", "#Index#"}, {"hasBorder", "0"}};

_tagZDPropertyInfo *describe(const QString &pages)
{
    QDomDocument document;
    // Wraps the page XML in the Doc and Pages elements the reader expects; yields null when the
    // XML does not parse.
    const bool ok = document.setContent(QStringLiteral("<Doc><Pages>%1</Pages></Doc>").arg(pages));
    return ok ? parsePropertyInfo(document, {}) : nullptr;
}

QByteArray png(int w, int h)
{
    // A plain white image encoded as PNG bytes, in the form setImageData takes.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestVisionViewRegionControls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void registered();
    void shapeButtons_data();
    void shapeButtons();
    void editTypes_data();
    void editTypes();
    void requests_data();
    void requests();
    void soiIgnoresMutexAndText();
    void singleSelection_data();
    void singleSelection();
    void values_data();
    void values();
    void valueUnderHiddenParent();
    void enableAttribute();
    void endToEnd();
    void controlGoneBeforeDelivery();
};

void TestVisionViewRegionControls::initTestCase()
{
    // Run once, before any control is created.
    widgettest::initEnvironment();
    initCoreUiLibrary();
}

void TestVisionViewRegionControls::registered()
{
    for (const char *key : {"ROI", "SOI", "TOI"}) {
        // Each type reports its own name as the value type, and each can be created without a
        // parent as a region control.
        QCOMPARE(ZDControlsMnt::instance()->valueType(key), QString::fromLatin1(key));
        std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(key, nullptr));
        QVERIFY(qobject_cast<ZDRegionControlBase *>(control.get()));
    }
    // Posting to a null receiver fails.
    QVERIFY(!postRegionEditRequest(nullptr, "x", "ROI", "rect", 0, true, "", QVariant(), QVariant(), {}, false));
}

void TestVisionViewRegionControls::shapeButtons_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariantMap>("attrs");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QPoint>>("cells"); // (row, column) of each button
    // The button order is fixed whatever order ShapeType lists, so "circle|rect" gives rect then
    // circle. The key "shapetype" and the value "ALL" match regardless of case. With RowCount 2
    // the six buttons fill two columns over three rows.
    QTest::newRow("circle|rect") << "ROI" << QVariantMap{{"ShapeType", "circle|rect"}, {"EditType", "0"}}
                                 << QStringList{"rect", "circle"} << QList<QPoint>{{0, 0}, {0, 1}};
    QTest::newRow("ALL, RowCount 2")
        << "ROI" << QVariantMap{{"shapetype", "ALL"}, {"RowCount", "2"}, {"EditType", "0"}}
        << QStringList{"", "rect", "circle", "ring", "polygon", "line"}
        << QList<QPoint>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    // With no ShapeType, an ROI shows the origin, rect, circle and polygon buttons in one row.
    QTest::newRow("default ROI, unknown names ignored")
        << "ROI" << QVariantMap{{"EditType", "0"}} << QStringList{"", "rect", "circle", "polygon"}
        << QList<QPoint>{{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    // A repeated name gives one button. "blob" and the capitalised "Rect" give none, so only ring
    // is left.
    QTest::newRow("repeats and unknown") << "SOI" << QVariantMap{{"ShapeType", "blob|ring|ring|Rect"}}
                                         << QStringList{"ring"} << QList<QPoint>{{0, 0}};
    // Even with "all", the SOI offers no origin or line buttons.
    QTest::newRow("SOI all") << "SOI" << QVariantMap{{"ShapeType", "all"}}
                             << QStringList{"rect", "circle", "ring", "polygon"}
                             << QList<QPoint>{{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    QTest::newRow("SOI default") << "SOI" << QVariantMap() << QStringList{"polygon"} << QList<QPoint>{{0, 0}};
    // The defaults are polygon for SOI and rect for TOI; RowCount 0 still lays out one row.
    QTest::newRow("TOI default") << "TOI" << QVariantMap{{"RowCount", "0"}} << QStringList{"rect"}
                                 << QList<QPoint>{{0, 0}};
}

void TestVisionViewRegionControls::shapeButtons()
{
    QFETCH(QString, type);
    QFETCH(QVariantMap, attrs);
    QFETCH(QStringList, names);
    QFETCH(QList<QPoint>, cells);
    ControlFixture f(type, attrs);
    QVERIFY(f.control);
    QCOMPARE(f.names(), names);
    auto *grid = static_cast<QGridLayout *>(f.shapes()->layout());
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, rs, cs;
        grid->getItemPosition(i, &row, &column, &rs, &cs);
        QCOMPARE(QPoint(row, column), cells.at(i));
        auto *button = qobject_cast<PushButtonEx *>(grid->itemAt(i)->widget());
        // Every shape button is a checkable PushButtonEx, 24x24, with 20x20 icons.
        QVERIFY(button && button->isCheckable());
        QCOMPARE(button->size(), QSize(24, 24));
        QCOMPARE(button->iconSize(), QSize(20, 20));
        if (button->objectName() == "rect") {
            // Icons come from the Qt resource path, the hover icon has its own file, and the
            // tooltip is the translated shape name.
            QCOMPARE(button->normalIcon, QStringLiteral(":/res/images/roi_rectangle.svg"));
            QCOMPARE(button->hoverIcon, QStringLiteral(":/res/images/roi_rectangle_hover.svg"));
            QVERIFY(QFile::exists(button->normalIcon));
            QCOMPARE(button->toolTip(), translateText("#IDS_Rect"));
        }
        // The origin button has no icon.
        if (button->objectName().isEmpty())
            QVERIFY(button->normalIcon.isEmpty());
    }
}

void TestVisionViewRegionControls::editTypes_data()
{
    QTest::addColumn<QString>("editType");
    QTest::addColumn<bool>("shapes");
    QTest::addColumn<bool>("inherit");
    QTest::addColumn<bool>("radios");
    // EditType -1 shows the shape buttons, the inherit row and the Draw/Inherit radios. 0 shows
    // only the shape buttons, 1 only the inherit row, and 2 neither.
    QTest::newRow("both") << "-1" << true << true << true;
    QTest::newRow("shape buttons") << "0" << true << false << false;
    QTest::newRow("inherit row") << "1" << false << true << false;
    QTest::newRow("neither") << "2" << false << false << false;
}

void TestVisionViewRegionControls::editTypes()
{
    QFETCH(QString, editType);
    ControlFixture f("ROI", {{"EditType", editType}});
    ZDROIButton *roi = f.roi();
    QVERIFY(roi->widget());
    QTEST(roi->shapeButtons() != nullptr, "shapes");
    QTEST(roi->inheritRow() != nullptr, "inherit");
    QTEST(roi->drawChoice() != nullptr, "radios");
    if (roi->drawChoice()) {
        // With the radios the widget is 65 pixels high. With no value, Draw is chosen, and the
        // three options are listed with none selected.
        QCOMPARE(roi->widget()->height(), 65);
        QVERIFY(roi->drawChoice()->isChecked()); // no value: Draw
        QCOMPARE(roi->inheritList()->itemTexts().size(), 3);
        QVERIFY(roi->inheritList()->selectedNames().isEmpty());
    }
}

void TestVisionViewRegionControls::requests_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("roiType");
    QTest::addColumn<QString>("roiShape");
    QTest::addColumn<bool>("roiMutex");
    QTest::addColumn<QString>("roiText");
    QTest::addColumn<int>("attrCount");
    QTest::addColumn<int>("inheritCount"); // -1: no "roiInherit" nor "inheritVisible"
    QTest::addColumn<bool>("inheritVisible");
    QTest::addColumn<QStringList>("selected"); // {"<absent>"}: no "roiSelected"
    const QStringList absent{"<absent>"};
    // Unchecking posts "-" as both type and shape, while the origin button and the Inherit mode
    // post "#" as the shape. Draw with no button checked posts an empty shape. ROI requests carry
    // the inherit map filled (3 entries) only in Inherit mode. SOI and TOI requests carry mutex
    // true, empty text and no inherit or selection keys.
    QTest::newRow("ROI checked") << "ROI" << "check circle" << "ROI" << "circle" << false << "#Index#" << 1 << 0
                                 << false << QStringList();
    QTest::newRow("ROI unchecked") << "ROI" << "uncheck circle" << "-" << "-" << false << "#Index#" << 1 << 0 << false
                                   << QStringList();
    QTest::newRow("ROI origin") << "ROI" << "check " << "ROI" << "#" << false << "#Index#" << 1 << 0 << false
                                << QStringList();
    QTest::newRow("ROI Draw chosen") << "ROI" << "draw" << "ROI" << "rect" << false << "#Index#" << 1 << 0 << false
                                     << QStringList();
    QTest::newRow("ROI Draw, none checked") << "ROI" << "draw none" << "ROI" << "" << false << "#Index#" << 1 << 0
                                            << false << QStringList();
    QTest::newRow("ROI Inherit chosen") << "ROI" << "inherit" << "ROI" << "#" << false << "#Index#" << 1 << 3 << false
                                        << QStringList{"n2#a"};
    QTest::newRow("ROI selection changed") << "ROI" << "select" << "ROI" << "#" << false << "#Index#" << 1 << 3 << false
                                           << QStringList{"n2#a", "n3#c"};
    QTest::newRow("ROI options toggled") << "ROI" << "options" << "ROI" << "#" << false << "#Index#" << 1 << 3 << true
                                         << QStringList{"n2#a"};
    QTest::newRow("SOI checked") << "SOI" << "check polygon" << "SOI" << "polygon" << true << "" << 0 << -1 << false
                                 << absent;
    QTest::newRow("SOI unchecked") << "SOI" << "uncheck polygon" << "-" << "-" << true << "" << 0 << -1 << false
                                   << absent;
    QTest::newRow("TOI checked") << "TOI" << "check rect" << "TOI" << "rect" << true << "" << 0 << -1 << false << absent;
}

void TestVisionViewRegionControls::requests()
{
    QFETCH(QString, type);
    QFETCH(QString, action);
    // ROI starts with the value "n2#a", so that option is already selected when Inherit becomes
    // active.
    ControlFixture f(type, type == "ROI" ? kRoiAttrs : QVariantMap{{"MaxCount", "3"}}, type == "ROI" ? "n2#a" : "");
    ZDROIButton *roi = f.roi();
    if (action.startsWith("check ")) {
        f.button(action.mid(6))->click();
    } else if (action.startsWith("uncheck ")) {
        // The first click checks the button; its request is thrown away so that only the
        // unchecking request remains.
        f.button(action.mid(8))->click();
        f.capture.take();
        f.button(action.mid(8))->click();
    } else if (action == "draw" || action == "draw none") {
        // Leaves Draw for Inherit and comes back, discarding the Inherit request; going back to
        // Draw must show the shape buttons again.
        if (action == "draw")
            f.button("rect")->click();
        roi->inheritChoice()->click();
        f.capture.take();
        roi->drawChoice()->click();
        QVERIFY(roi->shapeButtons()->isVisibleTo(roi->widget()));
    } else if (action == "inherit") {
        roi->drawChoice()->click();
        f.capture.take();
        roi->inheritChoice()->click();
        // Inherit mode hides the shape buttons inside the control's widget.
        QVERIFY(!roi->shapeButtons()->isVisibleTo(roi->widget()));
    } else if (action == "select") {
        // Row 3 is n3#c, added to the n2#a the control started with.
        f.option(3)->setChecked(true);
    } else if (action == "options") {
        roi->options()->click();
        // Toggling the options changes the tooltip to the hide text, and the request carries
        // inheritVisible true.
        QCOMPARE(roi->options()->toolTip(), translateText("#IDS_Hide_Options"));
    }
    const QList<QVariantMap> posted = f.capture.take();
    // Every action in the table posts exactly one request.
    QCOMPARE(posted.size(), 1);
    const QVariantMap r = posted.first();
    // Both the event's control id and the payload's changedId equal the item id "r1".
    QCOMPARE(f.capture.ids.last(), QStringLiteral("r1"));
    QCOMPARE(r.value("changedId").toString(), QStringLiteral("r1"));
    QCOMPARE(r.value("maxCount"), QVariant(3));
    QTEST(r.value("roiType").toString(), "roiType");
    QTEST(r.value("roiShape").toString(), "roiShape");
    QTEST(r.value("roiMutex").toBool(), "roiMutex");
    QTEST(r.value("roiText").toString(), "roiText");
    QTEST(r.value("roiAttrs").toMap().size(), "attrCount");
    QFETCH(int, inheritCount);
    QCOMPARE(r.contains("roiInherit"), inheritCount >= 0);
    QCOMPARE(r.contains("inheritVisible"), inheritCount >= 0);
    if (inheritCount >= 0) {
        QCOMPARE(r.value("roiInherit").toMap().size(), inheritCount);
        QTEST(r.value("inheritVisible").toBool(), "inheritVisible");
    }
    QFETCH(QStringList, selected);
    if (selected == QStringList{"<absent>"})
        QVERIFY(!r.contains("roiSelected"));
    else
        QCOMPARE(r.value("roiSelected").toStringList(), selected);
    if (inheritCount == 3)
        QCOMPARE(r.value("roiInherit").toMap().value("n2#b").toString(), QStringLiteral("N2#B"));
    if (action.startsWith("check "))
        QVERIFY(f.button(action.mid(6))->isChecked());
}

void TestVisionViewRegionControls::soiIgnoresMutexAndText()
{
    ControlFixture f("SOI", {{"Mutex", "0"}, {"Text", "#Uuid#"}});
    auto *soi = qobject_cast<ZDSOIButton *>(f.control);
    // SOI keeps the Mutex and Text attributes it was given, yet its request always carries mutex
    // true and an empty text.
    QCOMPARE(soi->mutexValue(), false);
    QCOMPARE(soi->textValue(), QStringLiteral("#Uuid#"));
    f.button("polygon")->click();
    const QVariantMap r = f.capture.take().first();
    QCOMPARE(r.value("roiMutex").toBool(), true);
    QCOMPARE(r.value("roiText").toString(), QString());
}

void TestVisionViewRegionControls::singleSelection_data()
{
    QTest::addColumn<QString>("maxCount");
    QTest::addColumn<QStringList>("selected");
    // With MaxCount 1, checking n2#b drops n2#a; with MaxCount 2 both stay selected.
    QTest::newRow("MaxCount 1") << "1" << QStringList{"n2#b"};
    QTest::newRow("MaxCount 2") << "2" << QStringList{"n2#a", "n2#b"};
}

void TestVisionViewRegionControls::singleSelection()
{
    QFETCH(QString, maxCount);
    ControlFixture f("ROI", {{"MaxCount", maxCount}, {"EditType", "1"}});
    f.option(1)->setChecked(true);
    f.option(2)->setChecked(true);
    QTEST(f.roi()->inheritList()->selectedNames(), "selected");
}

void TestVisionViewRegionControls::values_data()
{
    QTest::addColumn<QString>("editType");
    QTest::addColumn<QVariant>("set");
    QTest::addColumn<bool>("inheritMode");
    QTest::addColumn<QVariant>("value");
    // In Draw mode the value is an empty string. "|" and "" count as no selection. "n2#a||n3#c"
    // switches to Inherit and drops the empty part, giving "n2#a|n3#c". With the inherit row only,
    // no value stays an invalid QVariant. With shape buttons only, the value is always an empty
    // string.
    QTest::newRow("no value: Draw") << "-1" << QVariant() << false << QVariant(QString());
    QTest::newRow("bar only") << "-1" << QVariant("|") << false << QVariant(QString());
    QTest::newRow("empty text") << "-1" << QVariant("") << false << QVariant(QString());
    QTest::newRow("a||b") << "-1" << QVariant("n2#a||n3#c") << true << QVariant("n2#a|n3#c");
    QTest::newRow("inherit row only, none") << "1" << QVariant() << false << QVariant();
    QTest::newRow("inherit row only, one") << "1" << QVariant("n2#b") << false << QVariant("n2#b");
    QTest::newRow("shapes only") << "0" << QVariant("n2#b") << false << QVariant(QString());
}

void TestVisionViewRegionControls::values()
{
    QFETCH(QString, editType);
    QFETCH(QVariant, set);
    ControlFixture f("ROI", {{"EditType", editType}});
    f.roi()->setWidgetValue(set);
    QCOMPARE(f.capture.take().size(), 0); // showing a value posts nothing
    QFETCH(bool, inheritMode);
    // Only controls with the radios have an Inherit choice to check.
    if (f.roi()->inheritChoice())
        QCOMPARE(f.roi()->inheritChoice()->isChecked(), inheritMode);
    QTEST(f.roi()->value(), "value");
}

// A page collected while its panel is hidden keeps the inherited selection.
void TestVisionViewRegionControls::valueUnderHiddenParent()
{
    ControlFixture f("ROI", {}, "n2#a|n2#b");
    // The inherit row is hidden along with its parent, but the value is still read from the
    // selection rather than from what is visible.
    f.host.hide();
    QVERIFY(!f.roi()->inheritRow()->isVisible());
    QCOMPARE(f.roi()->value(), QVariant("n2#a|n2#b"));
    f.host.show();
    QCOMPARE(f.roi()->value(), QVariant("n2#a|n2#b"));
    ControlFixture none("TOI", {});
    // A TOI with no value reports an empty string.
    QCOMPARE(none.control->value(), QVariant(QString()));
}

void TestVisionViewRegionControls::enableAttribute()
{
    ControlFixture f("ROI", kRoiAttrs);
    f.button("circle")->click();
    // "Enable" true keeps the checked button. "Enabled", another name, is ignored, and the string
    // "false" for "Enable" unchecks it.
    f.control->setAttribute("Enable", true);
    QVERIFY(f.button("circle")->isChecked());
    f.control->setAttribute("Enabled", false);
    QVERIFY(f.button("circle")->isChecked());
    f.control->setAttribute("Enable", QVariant("false"));
    QVERIFY(!f.button("circle")->isChecked());
    // Clears the requests made so far, so the check below sees only what refreshState posts, which
    // must be nothing.
    f.capture.take();
    f.control->refreshState();
    QVERIFY(f.capture.take().isEmpty());
}

void TestVisionViewRegionControls::endToEnd()
{
    // The widget is shown and exposed so that scene-to-viewport mapping and the mouse events work
    // on a laid-out view.
    VisionImageWidget view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setImageData(png(400, 300), {});
    // Installing an empty region set for node "wf" must succeed before the panel can edit.
    QVERIFY(view.setNodeROIs("wf", QVariant()));
    ZDPropertyWidget panel;
    panel.setObjectName("n1");
    panel.setImageView(&view);
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\"><Item Id=\"roi\" DisplayName=\"Region\" ControlType=\"ROI\" "
                               "ShapeType=\"origin|rect\" EditType=\"0\"/><Item Id=\"soi\" DisplayName=\"S\" "
                               "ControlType=\"SOI\"/></Group></Page>"));
    auto *control = static_cast<ZDRegionControlBase *>(panel.control("roi"));
    auto *soi = static_cast<ZDRegionControlBase *>(panel.control("soi"));
    QVERIFY(control && soi);
    // The panel handles each request only when the events are processed. When the ROI control
    // takes over, the panel unchecks the SOI polygon, and the kit's role becomes "ROI".
    soi->shapeButtons()->findChild<QPushButton *>("polygon")->click();
    QCoreApplication::processEvents();
    control->shapeButtons()->findChild<QPushButton *>("rect")->click();
    QCoreApplication::processEvents();
    QVERIFY(!soi->shapeButtons()->findChild<QPushButton *>("polygon")->isChecked()); // released by the panel
    QCOMPARE(view.graphicsItem()->roiKit()->role(), QStringLiteral("ROI"));

    QSignalSpy changed(&view, &IImageView::roiChanged);
    QGraphicsView *gv = view.graphicsView();
    VisionGraphicsItem *item = view.graphicsItem();
    // Maps an image-item point through the scene to viewport coordinates, so the drag can be
    // written in image pixels.
    auto at = [&](QPointF p) { return gv->mapFromScene(item->mapToScene(p)); };
    QWidget *vp = gv->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at(QPointF(50, 40)));
    for (const QPointF p : {QPointF(100, 80), QPointF(150, 120)}) {
        // Each move event reports the left button as held, which is what a drag looks like to the
        // view.
        QMouseEvent move(QEvent::MouseMove, at(p), vp->mapToGlobal(at(p)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at(QPointF(150, 120)));
    // One drag emits roiChanged once, carrying the panel name "n1" and the item id "roi".
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0], (QList<QVariant>{"n1", "roi"}));
    QString xml;
    QVERIFY(view.roiXml(xml));
    // The drawn rectangle is stored with its corners (50, 40) and (150, 120), followed by "|0".
    QVERIFY2(xml.contains("#rect#50,40|150,120|0"), qPrintable(xml));

    // The origin button removes the rectangle from the stored regions without a further roiChanged
    // signal.
    control->shapeButtons()->findChild<QPushButton *>(QString())->click(); // the origin button
    QCoreApplication::processEvents();
    QVERIFY(view.roiXml(xml));
    QVERIFY2(!xml.contains("#rect#"), qPrintable(xml));
    QCOMPARE(changed.count(), 1);
}

// The page is rebuilt between the post and its delivery: the request is dropped.
void TestVisionViewRegionControls::controlGoneBeforeDelivery()
{
    VisionImageWidget view;
    view.setImageData(png(400, 300), {});
    QVERIFY(view.setNodeROIs("wf", QVariant()));
    ZDPropertyWidget panel;
    panel.setObjectName("n1");
    panel.setImageView(&view);
    const QString page = "<Page Id=\"P\"><Group Id=\"G\"><Item Id=\"roi\" DisplayName=\"R\" ControlType=\"ROI\" "
                         "EditType=\"0\"/></Group></Page>";
    panel.setProperty(describe(page));
    // The click posts a request, and then the page is rebuilt. Flushing deferred deletes destroys
    // the old control before processEvents delivers the request, which is then dropped and leaves
    // the role empty.
    static_cast<ZDRegionControlBase *>(panel.control("roi"))->shapeButtons()->findChild<QPushButton *>("rect")->click();
    panel.setProperty(describe(page));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QVERIFY(view.graphicsItem()->roiKit()->role().isEmpty());
    // a request of the current control still goes through
    static_cast<ZDRegionControlBase *>(panel.control("roi"))->shapeButtons()->findChild<QPushButton *>("rect")->click();
    QCoreApplication::processEvents();
    QCOMPARE(view.graphicsItem()->roiKit()->role(), QStringLiteral("ROI"));
}

QTEST_MAIN(TestVisionViewRegionControls)
#include "tst_visionview_regioncontrols.moc"
