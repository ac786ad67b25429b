// The property panel on small descriptions: widget tree, groups, separator lines and style
// sheets, tabs and pane rules, page heights, stored values, "Ref" links, visibility (also with
// circular triggers), the value interface, region events, the image view, and no growth of
// widgets or style sheets over repeated calls.

#include "../widgets/WidgetTestEnv.h"
#include "TestControls.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "visionview/VisionImageWidget.h"

#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

using controlstest::LineControl;

namespace {

_tagZDPropertyInfo *describe(const QString &pages)
{
    QDomDocument document;
    const bool ok = document.setContent(QStringLiteral("<Doc><Pages>%1</Pages></Doc>").arg(pages));
    // A parse error gives nullptr, and setProperty(nullptr) clears the panel, as noGrowth shows.
    return ok ? parsePropertyInfo(document, {}) : nullptr;
}

QString item(const QString &id, const QString &more = QString(), const QString &type = QStringLiteral("Test"))
{
    // The Id doubles as DisplayName and more is inserted raw, so it must be well-formed
    // attributes; the default type Test is registered as LineControl in initTestCase.
    return QStringLiteral("<Item Id=\"%1\" DisplayName=\"%1\" ControlType=\"%2\" %3/>").arg(id, type, more);
}

QTabWidget *tabs(ZDPropertyWidget &panel)
{
    return panel.findChild<QTabWidget *>(QStringLiteral("tabWidgetPages"));
}

QWidget *pageContent(ZDPropertyWidget &panel, const QString &pageId)
{
    // Each page sits in a scroll area named pageScrollArea whose widget carries the page Id;
    // nullptr when no page matches.
    for (QScrollArea *area : panel.findChildren<QScrollArea *>(QStringLiteral("pageScrollArea"))) {
        if (area->widget() && area->widget()->objectName() == pageId)
            return area->widget();
    }
    return nullptr;
}

// A form of its own that the field column beside a label cannot hold.
class WideControl : public LineControl
{
public:
    using LineControl::LineControl;
    // Returning true makes the panel place the widget under its label across the row, as wholeRows
    // checks.
    bool wantsWholeRow() const override { return true; }
};

class VisibilityProbePanel : public ZDPropertyWidget
{
public:
    // an override that asks values itself, as derived editors do
    bool isItemVisible(const _tagZDPropertyItem *item) override
    {
        if (!item || !item->visible)
            return false;
        if (item->triggers.groups.isEmpty())
            return true;
        // Unlike the panel's own test, this reads linked values through values(), which asks
        // visibility in turn, so circularTriggers checks that the cycle still ends.
        return item->triggers.evaluate(values(item->triggers.linkNames));
    }
};

} // namespace

class TestControlsPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void widgetTree();
    void hiddenAndEmptyGroups();
    void styleSheets();
    void layoutsByName();
    void maxWidth_data();
    void maxWidth();
    void pageHeight();
    void wholeRows();
    void expandToggle();
    void duplicateIds();
    void tabsAndPaneRule();
    void storedValuesSilently();
    void refLinks_data();
    void refLinks();
    void shownValuesAreNoEdits_data();
    void shownValuesAreNoEdits();
    void shownBoundsAreNoEdits();
    void storedAndVisible();
    void toParams();
    void showLevelEnabledFocus();
    void triggerRebuild();
    void circularTriggers();
    void regionEvents();
    void imageView();
    void noGrowth();
};

void TestControlsPanel::initTestCase()
{
    widgettest::initEnvironment();
    initCoreUiLibrary();
    // Test and Wide are registered with an empty key; ROI, SOI and TOI get their own name as key,
    // and regionEvents expects only these to take region events.
    ZDControlCreator::instance()->registerControl("Test", &createControlOf<LineControl>, &destroyControl, "");
    ZDControlCreator::instance()->registerControl("Wide", &createControlOf<WideControl>, &destroyControl, "");
    for (const char *key : {"ROI", "SOI", "TOI"})
        ZDControlCreator::instance()->registerControl(key, &createControlOf<LineControl>, &destroyControl, key);
}

void TestControlsPanel::widgetTree()
{
    ZDPropertyWidget panel;
    // The panel's object name becomes each control's ID property, next to the page Id (PID) and
    // group Id (GID).
    panel.setObjectName("node1");
    panel.setProperty(describe("<Page Id=\"P\" DisplayName=\"Page\">"
                               "<Group Id=\"A\" DisplayName=\"Alpha\">" + item("a1") + item("a2", "", "NoSuchType") + "</Group>"
                               "<Group Id=\"B\">" + item("b1") + "</Group>"
                               "<Group Id=\"C\" DisplayName=\"Gamma\">" + item("c1") + "</Group></Page>"));
    QCOMPARE(tabs(panel)->count(), 1);
    // Tab text is padded with one space on each side.
    QCOMPARE(tabs(panel)->tabText(0), QStringLiteral(" Page "));
    QCOMPARE(panel.currentPageId(), QStringLiteral("P"));
    QWidget *content = pageContent(panel, "P");
    QVERIFY(content);
    // title row, content, line; content, line; title row, content (no line after the last)
    QStringList names;
    for (int i = 0; i < content->layout()->count(); ++i)
        if (QWidget *w = content->layout()->itemAt(i)->widget())
            names << w->objectName();
    // Untitled B gets no title row; the last group C gets no separator line.
    QCOMPARE(names, (QStringList{"", "A", "_GroupLine_A", "B", "_GroupLine_B", "", "C"}));
    auto *groupA = content->findChild<QWidget *>("A");
    // Each group content widget carries this flag and a GroupContextValue naming its title row and
    // separator line; B's names no title widget.
    QCOMPARE(groupA->property("isGroupContentWidget"), QVariant(true));
    const auto context = groupA->property("groupContextValue").value<GroupContextValue>();
    QVERIFY(context.titleWidget);
    QCOMPARE(context.lineWidget->objectName(), QStringLiteral("_GroupLine_A"));
    // Without a Layout attribute a group uses HLayout.
    QCOMPARE(groupA->layout()->objectName(), QStringLiteral("HLayout"));
    QVERIFY(!content->findChild<QWidget *>("B")->property("groupContextValue").value<GroupContextValue>().titleWidget);
    QVERIFY(panel.control("a1"));
    QVERIFY(!panel.control("a2")); // unknown type: no control, no row
    QCOMPARE(panel.control("a1")->property("ID"), QVariant(QStringLiteral("node1")));
    QCOMPARE(panel.control("a1")->property("PID"), QVariant(QStringLiteral("P")));
    QCOMPARE(panel.control("a1")->property("GID"), QVariant(QStringLiteral("A")));
    QCOMPARE(panel.control("a1")->owner(), &panel);
    // The expected size hint here is 300 × 200.
    QCOMPARE(panel.sizeHint(), QSize(300, 200));
}

void TestControlsPanel::hiddenAndEmptyGroups()
{
    ZDPropertyWidget panel;
    // Group A holds only a hidden item and one of an unregistered type, so nothing of it is built.
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"A\" DisplayName=\"Alpha\">" + item("a1", "Visible=\"0\"")
                               + item("a2", "", "NoSuchType") + "</Group><Group Id=\"B\">" + item("b1") + "</Group></Page>"));
    // Deferred deletes are flushed so widgets dropped while building are gone from the layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *content = pageContent(panel, "P");
    QStringList names;
    for (int i = 0; i < content->layout()->count(); ++i)
        if (QWidget *w = content->layout()->itemAt(i)->widget())
            names << w->objectName();
    QCOMPARE(names, QStringList{"B"}); // group A: no title, no line
}

void TestControlsPanel::styleSheets()
{
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\">"
                               "<Group Id=\"T\" DisplayName=\"T\" StyleSheet=\"color:red;|border:1px;|padding:2px;\">"
                               + item("t1", "StyleSheet=\"margin:1px;|margin:2px;\"") + "</Group>"
                               "<Group Id=\"N\" StyleSheet=\"color:red;|border:1px;\">" + item("n1") + "</Group>"
                               "<Group Id=\"V\" Layout=\"VLayout\">" + item("v1") + "</Group></Page>"));
    const QString baseLabel = "font-size:14px; min-height:28px; color:#1f1f1f;";
    // A group StyleSheet splits on "|": the first part goes to the title (color:red), the second
    // to labels (border:1px), the third to widgets (padding:2px); an item's own parts follow for
    // its label (margin:1px) and widget (margin:2px).
    QCOMPARE(panel.control("t1")->label()->styleSheet(),
             ".QLabel{" + baseLabel + "border:1px;max-width:300px;margin:1px;}");
    QCOMPARE(panel.control("t1")->widget()->styleSheet(), QStringLiteral("font-size:14px; color:#1f1f1f;padding:2px;margin:2px;"));
    // Group N's two parts leave its label with the base style and max-width only.
    QCOMPARE(panel.control("n1")->label()->styleSheet(), ".QLabel{" + baseLabel + "max-width:300px;}");
    // In a VLayout group the label keeps the base style without the .QLabel wrapper or max-width.
    QCOMPARE(panel.control("v1")->label()->styleSheet(), baseLabel);
    QWidget *content = pageContent(panel, "P");
    QLabel *title = nullptr;
    for (QLabel *l : content->findChildren<QLabel *>())
        if (l->text() == "T")
            title = l;
    QVERIFY(title);
    // The title's base style is followed by the group's first part.
    QCOMPARE(title->styleSheet(), QStringLiteral("font-size:14px; font-weight:bold; color:#000000;color:red;"));
}

void TestControlsPanel::layoutsByName()
{
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"F\" Layout=\"FLayout\">" + item("f1") + "</Group>"
                               "<Group Id=\"f\" Layout=\"flayout\">" + item("f2") + item("f3", "Layout=\"VLayout\"") + "</Group>"
                               "<Group Id=\"V\" Layout=\"VLayout\">" + item("", "") + item("v2") + "</Group></Page>"));
    QWidget *content = pageContent(panel, "P");
    // Only the exact name FLayout gives a QFormLayout; "flayout" falls back to HLayout.
    QCOMPARE(content->findChild<QWidget *>("F")->layout()->objectName(), QStringLiteral("FLayout"));
    QVERIFY(qobject_cast<QFormLayout *>(content->findChild<QWidget *>("F")->layout()));
    QCOMPARE(content->findChild<QWidget *>("f")->layout()->objectName(), QStringLiteral("HLayout"));
    // Labels in horizontal rows get a minimum width of 200, those in form rows a 150-pixel width
    // in their style sheet.
    QCOMPARE(panel.control("f2")->label()->minimumWidth(), 200); // label width in horizontal rows
    QCOMPARE(panel.control("f1")->label()->styleSheet().contains("width:150px;"), true);
    // a VLayout item without display name has no label placed
    QVERIFY(!panel.control("")->label()->parentWidget());
    QVERIFY(panel.control("v2")->label()->parentWidget());
}

void TestControlsPanel::maxWidth_data()
{
    QTest::addColumn<QString>("pageMaxWidth");
    QTest::addColumn<int>("panelMax");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("centred");
    // A page MaxWidth caps and centres the content; a panel maximum other than -1 wins even when
    // larger; with neither, width is unbounded and the area keeps its default alignment.
    QTest::newRow("page 500") << "MaxWidth=\"500\"" << -1 << 500 << true;
    QTest::newRow("panel wins") << "MaxWidth=\"300\"" << 600 << 600 << true;
    QTest::newRow("none") << "" << -1 << QWIDGETSIZE_MAX << false;
}

void TestControlsPanel::maxWidth()
{
    QFETCH(QString, pageMaxWidth);
    QFETCH(int, panelMax);
    ZDPropertyWidget panel;
    panel.setPageMaxWidth(panelMax);
    panel.setProperty(describe("<Page Id=\"P\" " + pageMaxWidth + "><Group Id=\"G\">" + item("x") + "</Group></Page>"));
    QTEST(pageContent(panel, "P")->maximumWidth(), "width");
    // Content, viewport, scroll area: hence two parentWidget steps.
    auto *area = qobject_cast<QScrollArea *>(pageContent(panel, "P")->parentWidget()->parentWidget());
    QVERIFY(area);
    QTEST(area->alignment() == Qt::AlignHCenter, "centred");
}

void TestControlsPanel::pageHeight()
{
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"C\" DisplayName=\"Closed\" Expand=\"0\">" + item("c1") + "</Group>"
                               "<Group Id=\"E\" DisplayName=\"Empty\">" + item("e1", "Visible=\"0\"") + "</Group></Page>"));
    // The closed group counts only its 38-pixel title row, the page adds 20, and the group with
    // only hidden items adds nothing.
    QCOMPARE(panel.pageHeight("P"), 38 + 20); // one row of title, the empty group counts nothing
    // Without an argument the current page P is measured; an unknown page gives 0.
    QCOMPARE(panel.pageHeight(), 58);
    QCOMPARE(panel.pageHeight("nope"), 0);
    panel.setNoIndent(true);
    // setNoIndent drops the 20, leaving 38.
    QCOMPARE(panel.pageHeight("P"), 38);
    panel.findPage("P")->groups[0]->expand = true;
    const int row = qMax(panel.control("c1")->label()->sizeHint().height(), panel.control("c1")->widget()->sizeHint().height());
    // Once expanded, the group adds its taller of label and widget sizeHint plus 10, with noIndent
    // still on.
    QCOMPARE(panel.pageHeight("P"), 38 + row + 10);
}

// A control that wants the whole row stands under its label across the row, in horizontal rows
// and form rows alike, after every rebuild; on a panel narrower than it needs the page scrolls
// sideways. Pages without one keep their rows beside their labels and never scroll sideways.
void TestControlsPanel::wholeRows()
{
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"H\">" + item("h1") + item("w1", "MinWidth=\"500\"", "Wide")
                               + "</Group><Group Id=\"F\" Layout=\"FLayout\">" + item("f1") + item("w2", "", "Wide")
                               + "</Group></Page><Page Id=\"Q\"><Group Id=\"G\">" + item("q1") + "</Group></Page>"));
    panel.resize(300, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    for (int build = 0; build < 2; ++build) {
        QVERIFY(panel.rebuildPage("P")); // the first right after the page was shown
        QCoreApplication::processEvents();
        QWidget *h1 = panel.control("h1")->widget();
        QWidget *w1 = panel.control("w1")->widget();
        QWidget *w1Label = panel.control("w1")->label();
        QVERIFY(w1->isVisible() && w1Label->isVisible());
        const QPoint labelAt = w1Label->mapTo(&panel, QPoint(0, 0));
        const QPoint widgetAt = w1->mapTo(&panel, QPoint(0, 0));
        QVERIFY2(widgetAt.y() >= labelAt.y() + w1Label->height(), "under its label");
        QCOMPARE(widgetAt.x(), labelAt.x());
        QCOMPARE(w1->width(), 500); // not squeezed into the 300 pixels
        // h1 stays beside its label, to its right.
        QVERIFY(h1->mapTo(&panel, QPoint(0, 0)).x() > panel.control("h1")->label()->mapTo(&panel, QPoint(0, 0)).x());
        auto *form = qobject_cast<QFormLayout *>(pageContent(panel, "P")->findChild<QWidget *>("F")->layout());
        QVERIFY(form);
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(panel.control("w2")->widget(), &row, &role);
        // In the form group the wide control's widget and label both span the row, while f1 stays
        // in the field column.
        QCOMPARE(role, QFormLayout::SpanningRole);
        form->getWidgetPosition(panel.control("w2")->label(), &row, &role);
        QCOMPARE(role, QFormLayout::SpanningRole);
        form->getWidgetPosition(panel.control("f1")->widget(), &row, &role);
        QCOMPARE(role, QFormLayout::FieldRole);
        auto *area = qobject_cast<QScrollArea *>(pageContent(panel, "P")->parentWidget()->parentWidget());
        // The 500-pixel widget on a 300-pixel panel makes the page scroll sideways.
        QVERIFY(area->horizontalScrollBar()->maximum() > 0);
    }
    auto *plain = qobject_cast<QScrollArea *>(pageContent(panel, "Q")->parentWidget()->parentWidget());
    // Page Q keeps sideways scrolling off and ignores width hints, so its content follows the
    // panel's width.
    QCOMPARE(plain->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(pageContent(panel, "Q")->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    // in the page's height, the label's row and the widget's row one after the other
    ZDControlBase *w1 = panel.control("w1");
    ZDControlBase *h1 = panel.control("h1");
    ZDControlBase *f1 = panel.control("f1");
    ZDControlBase *w2 = panel.control("w2");
    auto rowOf = [](ZDControlBase *c) { return qMax(c->label()->sizeHint().height(), c->widget()->sizeHint().height()); };
    auto wholeOf = [](ZDControlBase *c) { return c->label()->sizeHint().height() + 10 + c->widget()->sizeHint().height(); };
    // Four rows with three 10-pixel gaps plus 20: h1 and f1 as single rows, w1 and w2 each as
    // label, 10, widget.
    QCOMPARE(panel.pageHeight("P"), rowOf(h1) + wholeOf(w1) + rowOf(f1) + wholeOf(w2) + 3 * 10 + 20);
    // rebuilt without them, the page fits the panel again
    for (_tagZDPropertyGroup *group : panel.findPage("P")->groups)
        for (_tagZDPropertyItem *i : group->items)
            i->visible = i->controlType != QLatin1String("Wide");
    QVERIFY(panel.rebuildPage("P"));
    auto *area = qobject_cast<QScrollArea *>(pageContent(panel, "P")->parentWidget()->parentWidget());
    QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // With both wide items hidden and the page rebuilt, the plain settings return.
    QCOMPARE(pageContent(panel, "P")->minimumWidth(), 0);
}

void TestControlsPanel::expandToggle()
{
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"X\" DisplayName=\"X\" Expand=\"1\">" + item("x") + "</Group>"
                               "<Group Id=\"N\" DisplayName=\"N\">" + item("n") + "</Group></Page>"));
    QWidget *content = pageContent(panel, "P");
    const QList<QToolButton *> buttons = content->findChildren<QToolButton *>();
    QCOMPARE(buttons.size(), 1); // only the group that gave Expand
    QWidget *group = content->findChild<QWidget *>("X");
    QVERIFY(!group->isHidden());
    // The click hides the content and clears the group's expand flag, which the rebuild reads
    // back.
    buttons[0]->click();
    QVERIFY(group->isHidden());
    QVERIFY(!panel.findPage("P")->groups[0]->expand);
    QVERIFY(panel.rebuildPage("P")); // the state survives a rebuild
    QVERIFY(content->findChild<QWidget *>("X")->isHidden());
    // An unknown page Id gives false.
    QVERIFY(!panel.rebuildPage("nope"));
}

void TestControlsPanel::duplicateIds()
{
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("x") + "</Group></Page>"
                               "<Page Id=\"Q\"><Group Id=\"G\">" + item("x") + "</Group></Page>"));
    const _tagZDPropertyInfo *info = panel.propertyInfo();
    // controlOfItem looks up by item, so the two x controls are told apart although control and
    // controlMap return different ones.
    ZDControlBase *onP = panel.controlOfItem(info->pages[0]->groups[0]->items[0]);
    ZDControlBase *onQ = panel.controlOfItem(info->pages[1]->groups[0]->items[0]);
    QVERIFY(onP && onQ && onP != onQ);
    QCOMPARE(panel.control("x"), onQ);          // newest
    QCOMPARE(panel.controlMap().value("x"), onP); // oldest
    // controlsOfType counts both.
    QCOMPARE(panel.controlsOfType("Test").size(), 2);
}

void TestControlsPanel::tabsAndPaneRule()
{
    ZDPropertyWidget panel;
    QSignalSpy pages(&panel, &ZDPropertyWidget::currentPageChanged);
    panel.setProperty(describe("<Page Id=\"P\" DisplayName=\"P\"><Group Id=\"G\">" + item("mode") + "</Group></Page>"
                               "<Page Id=\"Q\" DisplayName=\"Q\"><Group Id=\"H\" Triggers=\"mode=1\">" + item("q") + "</Group></Page>"));
    QTabWidget *tw = tabs(panel);
    QCOMPARE(tw->count(), 1); // Q hidden: mode is empty
    // With one tab the pane has no border; with two it gets a 1-pixel top border.
    QVERIFY(tw->styleSheet().endsWith("QTabWidget:pane {border:none;}"));
    panel.setValue("mode", "1", true);
    // refreshPages evaluates the page triggers again after the value change.
    panel.refreshPages();
    QCOMPARE(tw->count(), 2);
    QVERIFY(tw->styleSheet().endsWith("border-width:1px 0px 0px 0px;}"));
    tw->setCurrentIndex(1);
    // currentPageChanged carries the page Id first.
    QCOMPARE(pages.last().first().toString(), QStringLiteral("Q"));
    panel.refreshPages();
    QCOMPARE(panel.currentPageId(), QStringLiteral("Q")); // kept
    panel.setValue("mode", "0", true);
    panel.refreshPages();
    QCOMPARE(panel.currentPageId(), QStringLiteral("P")); // fell back to the first tab
    panel.setTabBarAutoHide(false);
    panel.refreshPages();
    // With auto-hide off the bar stays, so the border returns even with one tab.
    QVERIFY(tw->styleSheet().endsWith("border-width:1px 0px 0px 0px;}"));
    panel.useUnderlineTabStyle();
    QVERIFY(tw->tabBar()->styleSheet().startsWith("QTabBar::tab {background-color:transparent;"));
    panel.useUnderlineTabStyleLarge();
    // After the large style the bar's sheet holds a second QTabBar::tab block after the first,
    // both ending in color:#0c3484.
    QVERIFY(tw->tabBar()->styleSheet().contains("color:#0c3484;}QTabBar::tab {background-color"));
    QVERIFY(tw->tabBar()->styleSheet().endsWith("color:#0c3484;}"));
}

void TestControlsPanel::storedValuesSilently()
{
    ZDPropertyWidget panel;
    QSignalSpy changed(&panel, &ZDPropertyWidget::valueChanged);
    ZDParamTree values;
    values["P"]["G"].insert("a", ZDParamValue{QStringLiteral("old"), "", "", false});
    // The second insert under "a" is the value read back, new.
    values["P"]["G"].insert("a", ZDParamValue{QStringLiteral("new"), "", "", false});
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("a") + "</Group></Page>"), values);
    QCoreApplication::processEvents();
    QCOMPARE(panel.value("a"), QVariant(QStringLiteral("new")));
    // Stored values go in without valueChanged, even after events are processed.
    QCOMPARE(changed.count(), 0);
    // a real change reports through the signal
    static_cast<LineControl *>(panel.control("a"))->setValue(QStringLiteral("x"));
    QCOMPARE(changed.count(), 1);
    // The signal's first argument is the item Id.
    QCOMPARE(changed.first().first().toString(), QStringLiteral("a"));
}

void TestControlsPanel::refLinks_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QVariant>("expected");
    // Ref reads attribute:source:mode. Unequal on Maximum takes source 10 minus 1, 9, on minimum
    // plus 1, 11, in any case; without a mode or for another attribute the text 10 passes through;
    // one part or an unknown source applies nothing.
    QTest::newRow("Maximum Unequal") << "Maximum:src:Unequal" << "Maximum" << QVariant(9);
    QTest::newRow("minimum unequal") << "minimum:src:unequal" << "minimum" << QVariant(11);
    QTest::newRow("no third part") << "Maximum:src" << "Maximum" << QVariant(QStringLiteral("10"));
    QTest::newRow("other attribute") << "Step:src:Unequal" << "Step" << QVariant(QStringLiteral("10"));
    QTest::newRow("one part") << "Maximum" << "Maximum" << QVariant();
    QTest::newRow("unknown source") << "Maximum:none" << "Maximum" << QVariant();
}

void TestControlsPanel::refLinks()
{
    QFETCH(QString, ref);
    QFETCH(QString, attribute);
    QFETCH(QVariant, expected);
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("src", "Default=\"10\"") + item("d1", "Ref=\"" + ref + "\"")
                               + item("d2", "Ref=\"" + ref + "\"") + "</Group></Page>"));
    for (const char *id : {"d1", "d2"}) {
        auto *linked = static_cast<LineControl *>(panel.control(id));
        QCOMPARE(linked->attributesSet.value(attribute), expected); // applied at setProperty
        // Cleared so the later compare sees only what the source change sets.
        linked->attributesSet.clear();
    }
    if (!expected.isValid())
        return;
    static_cast<LineControl *>(panel.control("src"))->setValue(QStringLiteral("20"));
    // After src becomes 20 the Unequal rows give 19 or 21 and the others the text 20; the int
    // check picks between them.
    const QVariant after = expected.type() == QVariant::Int ? QVariant(expected.toInt() + 10) : QVariant(QStringLiteral("20"));
    QCOMPARE(static_cast<LineControl *>(panel.control("d1"))->attributesSet.value(attribute), after);
    QCOMPARE(static_cast<LineControl *>(panel.control("d2"))->attributesSet.value(attribute), after);
}

// A value the program puts in is shown, not edited: the panel's value interface reports nothing
// for it, a restore and a value put in for the listeners (showAndReport) report it once as shown
// (nothing when it was shown already), and a rule's change once as an edit, whatever the
// control's widget signals while it takes the value.
void TestControlsPanel::shownValuesAreNoEdits_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("more");   // attributes of the item
    QTest::addColumn<QString>("stored"); // the item's stored value
    QTest::addColumn<QString>("shown");  // another value the widget takes
    QTest::addColumn<QString>("rule");   // a third one
    QTest::newRow("spin box") << "SpinBox" << "Limit=\"0-100\"" << "10" << "20" << "30";
    QTest::newRow("double spin box") << "DoubleSpinBox" << "Limit=\"0-100\"" << "1.5" << "2.5" << "3.5";
    QTest::newRow("slider") << "Slider" << "Minimum=\"0\" Maximum=\"100\"" << "10" << "20" << "30";
    QTest::newRow("spin slider") << "SpinSlider" << "Minimum=\"0\" Maximum=\"100\"" << "10" << "20" << "30";
    QTest::newRow("state slider") << "StateSlider" << "StringList=\"0:Low|1:Mid|2:High\"" << "0" << "2" << "1";
    QTest::newRow("combo box") << "ComboBox" << "StringList=\"0:Off|1:On|2:Two\"" << "0" << "2" << "1";
    QTest::newRow("radio") << "Radio" << "StringList=\"0:Zero|1:One|2:Two\"" << "0" << "2" << "1";
    QTest::newRow("toggle button") << "ToggleButton" << "StringList=\"0:Off|1:On\"" << "0" << "1" << "1";
    QTest::newRow("range box") << "RangeBox" << "Minimum=\"0\" Maximum=\"100\"" << "1|5" << "2|6" << "3|7";
    QTest::newRow("line edit (posts)") << "LineEdit" << "" << "ab" << "cd" << "ef";
    QTest::newRow("text edit (posts)") << "TextEdit" << "" << "ab" << "cd" << "ef";
    QTest::newRow("address") << "Ipv4" << "" << "198.51.100.1" << "198.51.100.2" << "198.51.100.3";
    QTest::newRow("point") << "Point" << "" << "1,2" << "3,4" << "5,6";
    QTest::newRow("line") << "Line" << "" << "1,2|3,4" << "5,6|7,8" << "9,10|11,12";
}

void TestControlsPanel::shownValuesAreNoEdits()
{
    QFETCH(QString, type);
    QFETCH(QString, more);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, rule);
    ZDPropertyWidget panel;
    ZDParamTree values;
    values["P"]["G"].insert("x", ZDParamValue{stored, "", "", false});
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("x", more, type) + "</Group></Page>"), values);
    ZDControlBase *c = panel.control("x");
    QVERIFY(c);
    // setStoredValue fixes the value that restoreValue goes back to.
    c->setStoredValue(stored);
    QList<bool> reports; // one entry per valueChanged: whether it reported a shown value
    // Each report records whether the control was showing a value when the signal came.
    connect(&panel, &ZDPropertyWidget::valueChanged, &panel, [&] { reports << c->isShowingValue(); });
    auto settle = [] { QCoreApplication::sendPostedEvents(); }; // line and text edits post

    // setValue with false puts shown in without any report, yet the control counts as changed from
    // its stored value.
    QVERIFY(panel.setValue("x", shown, false));
    settle();
    QCOMPARE(c->value().toString(), shown);
    QCOMPARE(reports, QList<bool>());
    QVERIFY(c->isChanged());

    // restoreValue(true) goes back to stored and reports once, as shown.
    c->restoreValue(true);
    settle();
    QCOMPARE(c->value().toString(), stored);
    QCOMPARE(reports, QList<bool>{true});

    reports.clear();
    c->showAndReport(shown);
    settle();
    QCOMPARE(c->value().toString(), shown);
    QCOMPARE(reports, QList<bool>{true});
    // The same value again is no change and adds no report.
    c->showAndReport(shown);
    settle();
    QCOMPARE(reports, QList<bool>{true});
    c->restoreValue(false);
    settle();
    QCOMPARE(c->value().toString(), stored);

    reports.clear();
    // setValue(rule, true) reports once as an edit, and the control no longer counts as showing.
    c->setValue(rule, true);
    settle();
    QCOMPARE(c->value().toString(), rule);
    QCOMPARE(reports, QList<bool>{false});
    QVERIFY(!c->isShowingValue());
}

// A "Ref" bound that moves a spin box's value is shown when the page is built or when the source
// shows a value; only the user's edit of the source makes the moved value an edit.
void TestControlsPanel::shownBoundsAreNoEdits()
{
    ZDPropertyWidget panel;
    ZDParamTree values;
    values["P"]["G"].insert("src", ZDParamValue{QStringLiteral("50"), "", "", false});
    values["P"]["G"].insert("dst", ZDParamValue{QStringLiteral("80"), "", "", false});
    QSignalSpy changed(&panel, &ZDPropertyWidget::valueChanged);
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("src", "Limit=\"0-100\"", "SpinBox")
                               + item("dst", "Limit=\"0-100\" Ref=\"Maximum:src\"", "SpinBox") + "</Group></Page>"),
                      values);
    ZDControlBase *src = panel.control("src");
    ZDControlBase *dst = panel.control("dst");
    // dst's stored 80 is held at src's 50 by Ref Maximum:src, with no signal.
    QCOMPARE(dst->value().toString(), QStringLiteral("50")); // held below its bound
    QCOMPARE(changed.count(), 0);

    // The source shows a device's value and reports it as shown: the moved bound is shown too.
    src->setStoredValue(QStringLiteral("40"));
    src->restoreValue(true);
    // Restoring src to 40 as shown moves dst to 40 with a single report, from src.
    QCOMPARE(dst->value().toString(), QStringLiteral("40"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("src"));

    // The user's edit of the source moves the bound as an edit.
    changed.clear();
    QTest::keyClick(static_cast<QSpinBox *>(src->widget()), Qt::Key_Down);
    // Key Down takes src from 40 to 39, which moves dst to 39; both report, source first.
    QCOMPARE(dst->value().toString(), QStringLiteral("39"));
    QStringList ids;
    for (const QList<QVariant> &signal : changed)
        ids << signal.first().toString();
    QCOMPARE(ids, (QStringList{"src", "dst"}));
}

void TestControlsPanel::storedAndVisible()
{
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("u", "Flags=\"unSTORE\"") + item("p", "", "Panel")
                               + item("pl", "", "Test") + item("h", "Visible=\"0\"") + "</Group>"
                               "<Group Id=\"I\" Visible=\"0\" Triggers=\"u=1\">" + item("i") + "</Group></Page>"));
    const _tagZDPropertyGroup *g = panel.propertyInfo()->pages[0]->groups[0];
    // Flags match in any case, so unSTORE makes u unstored; the Panel type is not stored either,
    // while a lower-case "panel" controlType is, so that comparison keeps case.
    QVERIFY(!panel.isItemStored(g->items[0]));
    QVERIFY(!panel.isItemStored(g->items[1]));
    _tagZDPropertyItem panelLower;
    panelLower.controlType = "panel";
    QVERIFY(panel.isItemStored(&panelLower));
    // A null item counts as not stored.
    QVERIFY(!panel.isItemStored(nullptr));
    panel.setValue("u", "1", true);
    QVERIFY(!panel.isGroupVisible(panel.propertyInfo()->pages[0]->groups[1])); // Visible="0" wins
    const QMap<QString, QVariant> v = panel.values({"u", "h", "nope"});
    // values leaves out the hidden h and the unknown nope but keeps the unstored u.
    QCOMPARE(v.keys(), QStringList{"u"});
    for (const char *id : {"u", "pl", "h"})
        static_cast<LineControl *>(panel.control(id))->setValue(QStringLiteral("changed"));
    QList<ZDControlBase *> changed = panel.changedControls();
    // Of the three set, only pl counts as changed: u is unstored and h hidden.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0]->id(), QStringLiteral("pl"));
    QVariant out;
    QVERIFY(panel.readValue("pl", out));
    QVERIFY(!panel.readValue("nope", out));
    QVERIFY(!panel.setValue("nope", 1, true));
    QCOMPARE(panel.controlsWithAttribute("Flags").size(), 0); // flags are a field, not an attribute
}

void TestControlsPanel::toParams()
{
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("a", "ReturnType=\"int\"") + item("u", "Flags=\"Unstore\"")
                               + "</Group><Group Id=\"E\"/><Group Id=\"H\" Visible=\"0\">" + item("h") + "</Group></Page>"
                               "<Page Id=\"Q\"><Group Id=\"X\" Visible=\"0\">" + item("x") + "</Group></Page>"));
    panel.setValue("a", "5", true);
    // With false every page and group appears, hidden ones and the empty E included, but the
    // unstored u does not.
    const ZDParamTree all = panel.toParams(false);
    QCOMPARE(all.keys(), (QStringList{"P", "Q"}));
    QCOMPARE(all["P"].keys(), (QStringList{"E", "G", "H"}));
    QCOMPARE(all["P"]["G"].keys(), QStringList{"a"});
    // ReturnType becomes the param type; the value keeps its text 5.
    QCOMPARE(all["P"]["G"].value("a").type, QStringLiteral("int"));
    QCOMPARE(all["P"]["G"].value("a").value, QVariant(QStringLiteral("5")));
    const ZDParamTree shown = panel.toParams(true);
    // With true, hidden group H goes, and so does page Q, whose only group is hidden.
    QCOMPARE(shown.keys(), QStringList{"P"});
    QCOMPARE(shown["P"].keys(), (QStringList{"E", "G"}));
}

void TestControlsPanel::showLevelEnabledFocus()
{
    ZDPropertyWidget panel;
    panel.resize(400, 300);
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("lo") + item("hi", "ShowLevel=\"3\"") + "</Group></Page>"
                               "<Page Id=\"Q\"><Group Id=\"H\">" + item("q") + "</Group></Page>"));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QWidget *hi = panel.control("hi")->widget();
    // An item with ShowLevel 3 starts hidden.
    QVERIFY(hi->isHidden());
    panel.setShowLevel(1); // unchanged: nothing
    QVERIFY(hi->isHidden());
    panel.setShowLevel(3);
    // Level 3 shows both widget and label; level 2 hides them again.
    QVERIFY(!hi->isHidden());
    QVERIFY(!panel.control("hi")->label()->isHidden());
    panel.setShowLevel(2);
    QVERIFY(hi->isHidden());

    // setControlsEnabled reaches controls on every page, Q included.
    panel.setControlsEnabled(false);
    QVERIFY(!panel.control("lo")->widget()->isEnabled());
    panel.setControlsEnabled(true);
    QVERIFY(panel.control("q")->widget()->isEnabled());

    panel.focusControl("Q", "q");
    QCOMPARE(panel.currentPageId(), QStringLiteral("Q"));
    // Focus moves through the event loop, so QTRY_COMPARE waits for it.
    QTRY_COMPARE(QApplication::focusWidget(), panel.control("q")->widget());
    // An unknown page leaves the current page as it is.
    panel.focusControl("nope", "lo");
    QCOMPARE(panel.currentPageId(), QStringLiteral("Q"));
}

void TestControlsPanel::triggerRebuild()
{
    ZDPropertyWidget panel;
    // pageCreated counts the rebuilds of the page.
    QSignalSpy created(&panel, &ZDPropertyWidget::pageCreated);
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"S\">" + item("src", "Default=\"0\"") + item("other") + "</Group>"
                               "<Group Id=\"D\" DisplayName=\"Dep\" Triggers=\"src=1\">" + item("dep") + "</Group></Page>"));
    QWidget *content = pageContent(panel, "P");
    // Group D waits on src=1 and is not built while src is 0.
    QVERIFY(!content->findChild<QWidget *>("D"));
    created.clear();
    static_cast<LineControl *>(panel.control("other"))->setValue(QStringLiteral("x"));
    QCOMPARE(created.count(), 0); // nothing names "other": no rebuild
    static_cast<LineControl *>(panel.control("src"))->setValue(QStringLiteral("1"));
    // src appears in D's trigger, so its change rebuilds the page once and places dep in group D.
    QCOMPARE(created.count(), 1);
    QVERIFY(content->findChild<QWidget *>("D"));
    QCOMPARE(panel.control("dep")->widget()->parentWidget()->objectName(), QStringLiteral("D"));
    static_cast<LineControl *>(panel.control("src"))->setValue(QStringLiteral("0"));
    // Deferred deletes are flushed so the removed group widget is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!content->findChild<QWidget *>("D"));
    QVERIFY(!panel.control("dep")->widget()->parentWidget()); // kept alive, not placed
}

void TestControlsPanel::circularTriggers()
{
    const QString circular = "<Page Id=\"P\"><Group Id=\"G\">" + item("self", "Default=\"1\" Triggers=\"self=1\"")
                             + item("a", "Default=\"1\" Triggers=\"b=1\"") + item("b", "Default=\"1\" Triggers=\"a=1\"")
                             + "</Group><Group Id=\"H\" Triggers=\"a=1\">" + item("c") + "</Group></Page>";
    for (int round = 0; round < 2; ++round) {
        // Round 0 uses the panel's own visibility test, round 1 the override that goes through
        // values().
        std::unique_ptr<ZDPropertyWidget> panel(round == 0 ? new ZDPropertyWidget : new VisibilityProbePanel);
        panel->setProperty(describe(circular));
        const _tagZDPropertyGroup *g = panel->propertyInfo()->pages[0]->groups[0];
        // tested on its own value: shown while it is 1
        QVERIFY(panel->isItemVisible(g->items[0]));
        QVERIFY(panel->isItemVisible(g->items[1]));
        // Group H waits on a=1 and is shown while a is 1.
        QVERIFY(panel->isGroupVisible(panel->propertyInfo()->pages[0]->groups[1]));
        static_cast<LineControl *>(panel->control("self"))->setValue(QStringLiteral("0"));
        QVERIFY(!panel->isItemVisible(g->items[0]));
        static_cast<LineControl *>(panel->control("a"))->setValue(QStringLiteral("0"));
        // b names a (0): hidden; a names b, which while a is asked is tested on a alone
        QVERIFY(!panel->isItemVisible(g->items[2]));
        QVERIFY(panel->isItemVisible(g->items[1]));
        // Rebuilding with the cycle in place still returns true.
        QVERIFY(panel->rebuildPage("P"));
        // inside values, an Id being asked is left out of its own nested test: "self" is then
        // tested on an empty map (shown), "b" on a's value 0 (hidden)
        QCOMPARE(panel->values({"a", "b", "self"}).keys(), (QStringList{"a", "self"}));
    }
}

void TestControlsPanel::regionEvents()
{
    ZDPropertyWidget panel;
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("r1", "", "ROI") + item("s1", "", "SOI")
                               + item("u1", "Flags=\"Unstore\"", "TOI") + "</Group></Page>"
                               "<Page Id=\"Q\"><Group Id=\"H\">" + item("t1", "", "TOI") + item("x", "", "Test") + "</Group></Page>"));
    auto *sender = static_cast<LineControl *>(panel.control("r1"));
    // A region event from r1 disables the other stored region controls on every page (s1, and t1
    // on page Q), but not the sender, the unstored u1 or the non-region x.
    auto *event = new ZDROIChangedEvent("r1", sender);
    event->data = QVariantMap{{"changedId", "r1"}};
    QCoreApplication::postEvent(&panel, event);
    QCoreApplication::processEvents();
    QVERIFY(!sender->attributesSet.contains("Enable"));
    for (const char *id : {"s1", "t1"})
        QCOMPARE(static_cast<LineControl *>(panel.control(id))->attributesSet.value("Enable"), QVariant(false));
    QVERIFY(!static_cast<LineControl *>(panel.control("u1"))->attributesSet.contains("Enable")); // not stored
    QVERIFY(!static_cast<LineControl *>(panel.control("x"))->attributesSet.contains("Enable"));

    QSignalSpy custom(&panel, &ZDPropertyWidget::customChanged);
    // customChanged carries the name at index 1 and the data map at index 2.
    sender->notifyCustomChanged("ButtonClicked", QVariantMap{{"id", "r1"}}, true);
    QCOMPARE(custom.count(), 1);
    QCOMPARE(custom[0][1].toString(), QStringLiteral("ButtonClicked"));
    QCOMPARE(custom[0][2].toMap().value("id"), QVariant(QStringLiteral("r1")));
    sender->notifyExtend("r1"); // passed to the layout rules, which have none
    auto *orphan = new ZDValueChangedEvent("r1", nullptr);
    QCoreApplication::postEvent(&panel, orphan); // no sender: dropped
    // The spy is attached before events are processed, so a report from the orphan event would be
    // counted.
    QSignalSpy changed(&panel, &ZDPropertyWidget::valueChanged);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
}

void TestControlsPanel::imageView()
{
    ZDPropertyWidget panel;
    auto view = std::make_unique<VisionImageWidget>();
    panel.setImageView(view.get());
    QCOMPARE(panel.imageView(), view.get());
    // Setting the same view again is accepted.
    panel.setImageView(view.get());
    panel.setProperty(describe("<Page Id=\"P\"><Group Id=\"G\">" + item("a") + "</Group></Page>"));
    panel.setControlsEnabled(false);
    // The click arrives while controls are disabled; the test only requires that it passes.
    emit view->mouseClickEvent(QPointF(1, 2));
    emit view->closed();
    // The view's closed signal clears the panel's pointer.
    QVERIFY(!panel.imageView());
    panel.setImageView(view.get());
    // nullptr clears it as well.
    panel.setImageView(nullptr);
    QVERIFY(!panel.imageView());
}

void TestControlsPanel::noGrowth()
{
    ZDPropertyWidget panel;
    const QString text = "<Page Id=\"P\" DisplayName=\"P\"><Group Id=\"S\">" + item("src", "Default=\"0\"") + "</Group>"
                         "<Group Id=\"D\" DisplayName=\"Dep\" Triggers=\"src=1\">" + item("dep") + item("hidden", "Visible=\"0\"")
                         + "</Group></Page><Page Id=\"Q\" DisplayName=\"Q\"><Group Id=\"H\" Triggers=\"src=1\">" + item("q")
                         + "</Group></Page>";
    int level = -1;
    // Each round replaces the description and rebuilds page P twice through src; the widget count
    // after the first round is the baseline.
    for (int i = 0; i < 50; ++i) {
        panel.setProperty(describe(text));
        static_cast<LineControl *>(panel.control("src"))->setValue(QStringLiteral("1"));
        static_cast<LineControl *>(panel.control("src"))->setValue(QStringLiteral("0"));
        // Flushing deferred deletes each round keeps widgets awaiting deletion out of the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i == 0)
            level = QApplication::allWidgets().size();
    }
    QCOMPARE(QApplication::allWidgets().size(), level);

    panel.setValue("src", "1", true);
    panel.refreshPages();
    const int length = tabs(panel)->styleSheet().size();
    for (int i = 0; i < 100; ++i)
        panel.refreshPages();
    // Repeated refreshes must not lengthen the tab widget's sheet.
    QCOMPARE(tabs(panel)->styleSheet().size(), length);
    // setProperty(nullptr) removes every tab and the description.
    panel.setProperty(nullptr);
    QCOMPARE(tabs(panel)->count(), 0);
    QVERIFY(!panel.propertyInfo());
}

QTEST_MAIN(TestControlsPanel)
#include "tst_controls_panel.moc"
