// The parts of the solution editor that need no camera: the step frame with recording pages
// (switching rules, popups, the page's owner and connector), the workflow list with its
// "Workflows" element both ways and its change detection, and the three workflow dialogs with
// their rules for names and trigger ids.

#include "WidgetTestEnv.h"
#include "XmlCompare.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConnector.h"
#include "visioneditor/navigation/EditNavFrame.h"
#include "visioneditor/solution/WorkflowDialogs.h"
#include "visioneditor/solution/WorkflowListWidget.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

// Shared call log that every RecordingPage hook and RecordingFrame::onPageChanged append to.
// init() clears it before each test function, and switching() clears it again after setup, so a
// row's expected string holds only the calls made by the one switch under test, joined by single
// spaces.
QStringList g_log;

// Test page whose navigation hooks each append "<name>.<hook>" to g_log. The two public flags let
// a data row make isValid or canLeave answer false, while enter and leave always succeed.
class RecordingPage : public EditNavPage
{
public:
    RecordingPage(const QString &name, int key, QWidget *parent)
        : EditNavPage(parent)
        , m_name(name)
        , m_key(key)
    {
        // The object name is how tests identify the page: switching() compares
        // currentPage()->objectName(), and the frame logs "changed:" followed by this name.
        setObjectName(name);
    }
    // Returned by isValid; a row sets it false to make this page block any switch that has to pass
    // it.
    bool valid = true;
    // Returned by canLeave; set false so that this page, while current, refuses to be left.
    bool leavable = true;

    // The key switchToPageByKey searches for; switchingNeedsStacks finds key 0 and not key 7.
    int pageKey() const override { return m_key; }
    QString elementName() const override { return m_name; }
    void reserved() override {}
    bool isValid() override
    {
        g_log << m_name + QStringLiteral(".isValid");
        return valid;
    }
    bool enter(const QVariant &) override
    {
        g_log << m_name + QStringLiteral(".enter");
        return true;
    }
    bool canLeave() override
    {
        g_log << m_name + QStringLiteral(".canLeave");
        return leavable;
    }
    bool leave(const QVariant &) override
    {
        g_log << m_name + QStringLiteral(".leave");
        return true;
    }
    // The XML hooks do nothing and report success, because no test here loads or saves through a
    // page.
    bool loadXml(const QString &, const QVariant &) override { return true; }
    bool saveXml(QString &, const QVariant &) override { return true; }

private:
    QString m_name;
    int m_key;
};

// Frame with two nested stacks. The outer popups stack holds an "edit" widget at index 0, and that
// widget contains the page stack, so popup panels sit beside the edit area and index 0 brings the
// pages back. Each test calls setStacks itself, so switchingNeedsStacks can check the frame before
// any stack is set.
class RecordingFrame : public EditNavFrame
{
public:
    RecordingFrame()
    {
        auto *box = new QVBoxLayout(this);
        popups = new QStackedWidget(this);
        box->addWidget(popups);
        auto *editArea = new QWidget;
        editArea->setObjectName(QStringLiteral("edit"));
        auto *inner = new QVBoxLayout(editArea);
        pagesStack = new QStackedWidget(editArea);
        inner->addWidget(pagesStack);
        popups->addWidget(editArea);
    }
    // Logs the page that became current. In the expected logs it always comes last, after the
    // target's enter.
    void onPageChanged(EditNavPage *page) override { g_log << QStringLiteral("changed:") + page->objectName(); }
    QStackedWidget *popups;
    QStackedWidget *pagesStack;
};

// Collects the texts of all ToastLabel children of w in findChildren order. The dialogs report
// validation errors as toasts, so an empty list means no error was shown.
QStringList toastTexts(QWidget *w)
{
    QStringList out;
    for (ToastLabel *t : w->findChildren<ToastLabel *>())
        out << t->text();
    return out;
}

// Resolves an IDS key through translateText, using the "en" table loaded in initTestCase, so
// expected texts come from the translation table rather than being written out in English.
QString ids(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

// Two-workflow fixture. w1 carries content (ROIs, Nodes, Outputs) and NeedFullResult 1; w2 is an
// empty element with NeedFullResult 0. Tests use it to check round trips, to seed rows before a
// second load, and to find rows by uuid.
const char kTwo[] = R"(<Workflows>
 <Workflow Uuid="w1" DisplayName="Old" TriggerId="1" NeedFullResult="1"><ROIs/><Nodes Uuid="n"><Node Uuid="a"/></Nodes><Outputs><Config Id="WorkflowOutputs" Enable="1"/></Outputs></Workflow>
 <Workflow Uuid="w2" DisplayName="Two" TriggerId="2" NeedFullResult="0"/>
</Workflows>)";

} // namespace

class TstVisionEditorWorkflows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { g_log.clear(); }

    void switching_data();
    void switching();
    void switchingNeedsStacks();
    void popups();
    void pageOwnerAndConnector();

    void listLoading_data();
    void listLoading();
    void listWriting();
    void listChanges();
    void listTriggerIdsAndNodes();
    void listSignals();
    void rowGoneWhileDialogOpen();

    void addProposals_data();
    void addProposals();
    void triggerIdTyping_data();
    void triggerIdTyping();
    void addChecks_data();
    void addChecks();
    void singleDigitByReturn();
    void settingsDialog_data();
    void settingsDialog();
    void renameDialog();
    void dialogWindows();
};

void TstVisionEditorWorkflows::initTestCase()
{
    widgettest::initEnvironment();
    // Translations must be loaded first, because ids() and the dialogs' button and tip texts
    // depend on them.
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
}

// ---- step frame

void TstVisionEditorWorkflows::switching_data()
{
    // Columns: the page to switch to, whether to force, which page answers isValid false (empty
    // for none), whether A refuses to leave, the expected return value, the expected log, and the
    // page current afterwards.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("invalid");
    QTest::addColumn<bool>("refuseLeave");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("current");

    // Switching to the page that is already current, without force, returns true and calls no hook
    // at all.
    QTest::newRow("first page, current") << "A" << false << "" << false << true << "" << "A";
    // Only the pages before the target are validated, so C being invalid does not matter here. A
    // is asked canLeave, leaves, and then B enters.
    QTest::newRow("second asks only the first")
        << "B" << false << "C" << false << true << "A.isValid A.canLeave A.leave B.enter changed:B" << "B";
    // Reaching C validates A and then B. B fails, so the switch stops before any canLeave, A stays
    // current and the call returns false.
    QTest::newRow("third blocked by the second") << "C" << false << "B" << false << false << "A.isValid B.isValid"
                                                 << "A";
    // Force turns a switch to the current page into a full leave-and-enter cycle on that same
    // page.
    QTest::newRow("current again with force") << "A" << true << "" << false << true
                                              << "A.canLeave A.leave A.enter changed:A" << "A";
    // The pages before B are validated first, then A refuses canLeave, so nothing leaves or
    // enters.
    QTest::newRow("current refuses to be left") << "B" << false << "" << true << false << "A.isValid A.canLeave"
                                                << "A";
    // A page that is not ours: every page asked, then refused without any other call.
    QTest::newRow("page not in the list") << "X" << false << "" << false << false
                                          << "A.isValid B.isValid C.isValid" << "A";
    // Force changes nothing for a page from another frame: the same checks run and the switch is
    // still refused.
    QTest::newRow("page not in the list, forced") << "X" << true << "" << false << false
                                                  << "A.isValid B.isValid C.isValid" << "A";
}

// Adds A, B and C to one frame in that order, and X to a second frame. It applies the row's flags,
// makes one switch, then checks the return value, the log, the current page, and that X still
// belongs to the other frame's page stack.
void TstVisionEditorWorkflows::switching()
{
    QFETCH(QString, target);
    QFETCH(bool, force);
    QFETCH(QString, invalid);
    QFETCH(bool, refuseLeave);
    QFETCH(bool, result);
    QFETCH(QString, log);
    QFETCH(QString, current);

    RecordingFrame frame;
    // Stacks must be set before pages are added; switchingNeedsStacks shows that addPage fails
    // otherwise.
    QVERIFY(frame.setStacks(frame.pagesStack, frame.popups));
    QMap<QString, RecordingPage *> pages;
    int key = 0;
    for (const char *name : {"A", "B", "C"}) {
        // key++ gives A=0, B=1 and C=2. Each page starts parented to the frame, and addPage moves
        // it into the page stack.
        auto *p = new RecordingPage(QString::fromLatin1(name), key++, &frame);
        QVERIFY(frame.addPage(p));
        pages.insert(p->objectName(), p);
    }
    RecordingFrame other;
    auto *foreign = new RecordingPage(QStringLiteral("X"), 9, &other);
    other.setStacks(other.pagesStack, other.popups);
    other.addPage(foreign);
    if (!invalid.isEmpty())
        pages.value(invalid)->valid = false;
    pages.value(QStringLiteral("A"))->leavable = !refuseLeave;
    // The first page added is current without any switch call, so every row starts from A.
    QCOMPARE(frame.currentPage(), pages.value(QStringLiteral("A")));
    // Drops whatever the setup logged, so the log below shows only this switch.
    g_log.clear();

    EditNavPage *to = target == QLatin1String("X") ? foreign : pages.value(target);
    QCOMPARE(frame.switchToPage(to, force), result);
    QCOMPARE(g_log.join(QLatin1Char(' ')), log);
    QCOMPARE(frame.currentPage()->objectName(), current);
    // A refused switch to X must not pull the page out of the other frame's stack.
    QCOMPARE(foreign->parentWidget(), other.pagesStack);
}

// Without stacks, adding, switching and showing popups all fail. setStacks needs a page stack but
// accepts a null popup stack; with only the page stack set, pages work while popup calls still
// fail.
void TstVisionEditorWorkflows::switchingNeedsStacks()
{
    RecordingFrame frame;
    auto *page = new RecordingPage(QStringLiteral("A"), 0, &frame);
    QVERIFY(!frame.addPage(page));
    QVERIFY(!frame.switchToPage(page, true));
    QVERIFY(!frame.showPopupPanel(new QWidget(&frame)));
    QVERIFY(!frame.setStacks(nullptr, frame.popups));
    QVERIFY(frame.setStacks(frame.pagesStack, nullptr));
    QVERIFY(frame.addPage(page));
    QVERIFY(!frame.addPage(nullptr));
    // No page has key 7, so this fails. Key 0 is A, already current, and the forced switch
    // succeeds.
    QVERIFY(!frame.switchToPageByKey(7, false));
    QVERIFY(frame.switchToPageByKey(0, true));
    // The popup stack is still null, so showing a panel keeps failing, and removal below fails as
    // well.
    QVERIFY(!frame.showPopupPanel(new QWidget(&frame)));
    QVERIFY(!frame.removePopupPanel(QStringLiteral("x")));
}

// Checks how showPopupPanel adds a named panel to the popup stack and makes it current, refuses
// duplicate, unnamed and null panels, and how find and remove pick the panel added last.
void TstVisionEditorWorkflows::popups()
{
    RecordingFrame frame;
    QVERIFY(frame.setStacks(frame.pagesStack, frame.popups));
    auto *first = new QWidget;
    first->setObjectName(QStringLiteral("Panel"));
    QVERIFY(frame.showPopupPanel(first));
    QCOMPARE(frame.popups->currentWidget(), first);
    // Returns to the edit area at index 0, so the next call has to bring the panel to the front on
    // its own.
    frame.popups->setCurrentIndex(0);

    // The same name again: the existing panel comes back, the new one stays with the caller.
    QWidget second;
    second.setObjectName(QStringLiteral("Panel"));
    QVERIFY(!frame.showPopupPanel(&second));
    QCOMPARE(frame.popups->currentWidget(), first);
    // The count of 2 is the edit area plus first; the second panel was not added.
    QCOMPARE(frame.popups->count(), 2);
    QVERIFY(!second.parentWidget());

    // A panel without an object name is refused, even though it is parented to the frame.
    auto *unnamed = new QWidget(&frame);
    QVERIFY(!frame.showPopupPanel(unnamed));
    QVERIFY(!frame.showPopupPanel(nullptr));

    // Searched from the last added.
    auto *later = new QWidget;
    later->setObjectName(QStringLiteral("Panel"));
    // Added directly to the stack, because showPopupPanel would refuse a second panel named
    // "Panel".
    frame.popups->addWidget(later);
    QCOMPARE(frame.findPopupPanel(QStringLiteral("Panel")), later);
    QVERIFY(!frame.findPopupPanel(QString()));
    QVERIFY(!frame.findPopupPanel(QStringLiteral("none")));

    QVERIFY(!frame.removePopupPanel(QStringLiteral("none")));
    QVERIFY(!frame.removePopupPanel(QString()));
    // Failed removals leave the edit area, first and later in place.
    QCOMPARE(frame.popups->count(), 3);
    // Tracks whether removal destroys the panel and does not merely take it out of the stack.
    QPointer<QWidget> gone(later);
    QVERIFY(frame.removePopupPanel(QStringLiteral("Panel")));
    QCOMPARE(frame.popups->count(), 2);
    // With later gone, the search for the name falls back to first.
    QCOMPARE(frame.findPopupPanel(QStringLiteral("Panel")), first);
    // QTRY_VERIFY spins the event loop while it waits, so a deferred deletion also passes.
    QTRY_VERIFY(!gone);
}

// addPage makes the frame the page's owner. A page under a plain widget has none. setConnector
// takes a live connector and refuses a null one, including a guarded pointer whose object was
// deleted, and each refusal keeps the connector set before.
void TstVisionEditorWorkflows::pageOwnerAndConnector()
{
    RecordingFrame frame;
    frame.setStacks(frame.pagesStack, frame.popups);
    auto *page = new RecordingPage(QStringLiteral("A"), 0, &frame);
    frame.addPage(page);
    // The stack became the parent; the owner is still the frame.
    QCOMPARE(page->parentWidget(), frame.pagesStack);
    QCOMPARE(page->owner(), &frame);
    QWidget plain;
    RecordingPage orphan(QStringLiteral("B"), 1, &plain);
    QVERIFY(!orphan.owner());

    auto *kept = new ZDDeviceConnector;
    auto *dead = new ZDDeviceConnector;
    QPointer<ZDDeviceConnector> deadPointer(dead);
    QVERIFY(page->setConnector(kept));
    delete dead;
    // deadPointer turned null when dead was deleted, so this is a null argument like the one
    // below.
    QVERIFY(!page->setConnector(deadPointer));
    QCOMPARE(page->connector().data(), kept);
    QVERIFY(!page->setConnector(nullptr));
    QCOMPARE(page->connector().data(), kept);
    delete kept;
}

// ---- workflow list

void TstVisionEditorWorkflows::listLoading_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("ok");
    // Rows are written as uuid, name, trigger id and 1 or 0, for example "d:D:4:1".
    QTest::addColumn<QString>("rows"); // uuid:name:trigger:needFull, space separated

    QTest::newRow("no children") << "<Workflows/>" << true << "";
    // A missing NeedFullResult reads as true and "0" as false. "true" also reads as false, so only
    // a missing attribute or "1" gives 1. A missing DisplayName or TriggerId reads as empty.
    QTest::newRow("need full result missing, 0, true, 1")
        << R"(<Workflows><Workflow Uuid="a"/><Workflow Uuid="b" NeedFullResult="0"/>)"
           R"(<Workflow Uuid="c" NeedFullResult="true"/><Workflow Uuid="d" NeedFullResult="1" DisplayName="D" TriggerId="4"/></Workflows>)"
        << true << "a:::1 b:::0 c:::0 d:D:4:1";
    // Workflow elements with no Uuid or an empty one are skipped, and other elements and text are
    // ignored, so only k becomes a row.
    QTest::newRow("without uuid, other children")
        << R"(<Workflows><Workflow DisplayName="x"/><Workflow Uuid=""/><Other Uuid="o"/>text<Workflow Uuid="k"/></Workflows>)"
        << true << "k:::1";
    // Malformed XML, a wrong root and an empty string all fail. The rows column is empty, so a
    // failed load also leaves no rows from the kTwo load before it.
    QTest::newRow("not xml") << "<Workflows>" << false << "";
    QTest::newRow("other root") << R"(<Flows><Workflow Uuid="a"/></Flows>)" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

// Loads kTwo first, so every row also shows what a second load leaves behind. Each row's object
// name must equal its uuid, and after any load the list must report no changes.
void TstVisionEditorWorkflows::listLoading()
{
    QFETCH(QString, xml);
    QFETCH(bool, ok);
    QFETCH(QString, rows);
    WorkflowListWidget list;
    QVERIFY(list.fromXml(QString::fromLatin1(kTwo)));
    QCOMPARE(list.fromXml(xml), ok);
    QStringList got;
    for (WorkflowListItem *item : list.rows()) {
        const WorkflowInfo i = item->workflowInfo();
        QCOMPARE(item->objectName(), i.uuid);
        got << QStringLiteral("%1:%2:%3:%4").arg(i.uuid, i.displayName, i.triggerId).arg(i.needFullResult ? 1 : 0);
    }
    QCOMPARE(got.join(QLatin1Char(' ')), rows);
    QVERIFY(!list.isChanged());
}

// An unedited list writes back XML equal to kTwo in canonical form. Updating a row changes only
// its attributes and keeps the stored child elements. A newly added workflow gets a random
// 8-character alphanumeric uuid, its name exactly as given, NeedFullResult 1 and no children.
void TstVisionEditorWorkflows::listWriting()
{
    WorkflowListWidget list;
    QVERIFY(list.fromXml(QString::fromLatin1(kTwo)));
    QString xml;
    QVERIFY(list.toXml(xml));
    QCOMPARE(xmltest::canonical(xml), xmltest::canonical(QString::fromLatin1(kTwo)));

    // Renamed (the stored element still says "Old"), and one added without being edited.
    WorkflowInfo renamed = list.workflowInfo(QStringLiteral("w1"));
    renamed.displayName = QStringLiteral("New");
    renamed.needFullResult = false;
    QVERIFY(list.updateWorkflow(renamed));
    // The trailing space in the name is kept, as the last comparison shows.
    QVERIFY(list.addWorkflow(QStringLiteral("Fresh "), QStringLiteral("9")));
    QVERIFY(list.toXml(xml));
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    const QDomElement root = doc.documentElement();
    // Three children: the two loaded workflows plus the added one, with no text nodes between
    // them.
    QCOMPARE(root.childNodes().count(), 3);
    const QDomElement first = root.firstChildElement();
    QCOMPARE(first.attribute(QStringLiteral("DisplayName")), QStringLiteral("New"));
    QCOMPARE(first.attribute(QStringLiteral("NeedFullResult")), QStringLiteral("0"));
    QCOMPARE(xmltest::canonical(first.firstChildElement(QStringLiteral("Nodes"))),
             QStringLiteral("Nodes{Uuid=n}[Node{Uuid=a}]"));
    QCOMPARE(xmltest::canonical(first.firstChildElement(QStringLiteral("Outputs"))),
             QStringLiteral("Outputs{}[Config{Enable=1,Id=WorkflowOutputs}]"));
    // The empty ROIs element survives the rewrite as well.
    QVERIFY(!first.firstChildElement(QStringLiteral("ROIs")).isNull());
    const QDomElement added = root.lastChildElement();
    const QString uuid = added.attribute(QStringLiteral("Uuid"));
    QVERIFY(QRegularExpression(QStringLiteral("^[a-zA-Z0-9]{8}$")).match(uuid).hasMatch());
    QCOMPARE(xmltest::canonical(added),
             QStringLiteral("Workflow{DisplayName=Fresh ,NeedFullResult=1,TriggerId=9,Uuid=%1}").arg(uuid));
}

// isChanged compares the rows against the state saved by the last load or markSaved. The display
// name and the set of uuids count, the stored XML does not, and deleting an absent uuid returns
// false.
void TstVisionEditorWorkflows::listChanges()
{
    WorkflowListWidget list;
    QVERIFY(list.fromXml(QString::fromLatin1(kTwo)));
    WorkflowInfo w2 = list.workflowInfo(QStringLiteral("w2"));

    // Renamed, and back.
    WorkflowInfo changed = w2;
    changed.displayName = QStringLiteral("Other");
    list.updateWorkflow(changed);
    QVERIFY(list.isChanged());
    list.updateWorkflow(w2);
    QVERIFY(!list.isChanged());

    // Content alone is not compared.
    changed = w2;
    changed.xml = QStringLiteral("<Workflow Uuid=\"w2\"><Nodes/></Workflow>");
    list.updateWorkflow(changed);
    QVERIFY(!list.isChanged());

    // Deleted and added again with the same name and trigger id: a new uuid, so changed.
    QVERIFY(list.deleteWorkflow(QStringLiteral("w2")));
    // The second delete fails because the row is already gone.
    QVERIFY(!list.deleteWorkflow(QStringLiteral("w2")));
    QVERIFY(list.addWorkflow(w2.displayName, w2.triggerId));
    // w1 plus the re-added row; the new row has a fresh uuid, which is why the list counts as
    // changed.
    QCOMPARE(list.count(), 2);
    QVERIFY(list.isChanged());
    list.markSaved();
    QVERIFY(!list.isChanged());

    // Emptied row by row, then filled again: the panel holds only live rows.
    for (WorkflowListItem *row : QList<WorkflowListItem *>(list.rows()))
        QVERIFY(list.deleteWorkflow(row->objectName()));
    // Runs pending deferred deletions of the removed row widgets before adding, so the count below
    // would include any dead row still held by the panel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(list.addWorkflow(QStringLiteral("again"), QStringLiteral("3")));
    QCOMPARE(list.count(), 1);

    // A WorkflowInfo without a uuid is refused by both updateWorkflow and addItem.
    QVERIFY(!list.updateWorkflow(WorkflowInfo()));
    QCOMPARE(list.workflowInfo(QStringLiteral("nope")).uuid, QString());
    // An unknown uuid yields a default WorkflowInfo, and its needFullResult defaults to true,
    // matching a missing attribute at load time.
    QVERIFY(list.workflowInfo(QStringLiteral("nope")).needFullResult);
    QVERIFY(!list.addItem(WorkflowInfo()));
}

// triggerIdMap maps trigger id to display name. A and C share id 1 and C, the later one, wins, so
// the map has 2 entries. workflowsWithNodes with an empty uuid covers all rows, and with a uuid
// covers that row only.
void TstVisionEditorWorkflows::listTriggerIdsAndNodes()
{
    WorkflowListWidget list;
    QVERIFY(list.fromXml(QStringLiteral(
        R"(<Workflows><Workflow Uuid="a" DisplayName="A" TriggerId="1"><Nodes Uuid="na"><Node Uuid="x" Method="vxBlob" DisplayName="B" Index="0"><Property/></Node></Nodes></Workflow>)"
        R"(<Workflow Uuid="b" DisplayName="B" TriggerId="2"/><Workflow Uuid="c" DisplayName="C" TriggerId="1"><Outputs/></Workflow></Workflows>)")));
    const QMap<QString, QString> map = list.triggerIdMap();
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.value(QStringLiteral("1")), QStringLiteral("C"));
    QCOMPARE(map.value(QStringLiteral("2")), QStringLiteral("B"));

    // Only edited workflows with a readable node list; their text is dropped.
    QVector<WorkflowInfo> all = list.workflowsWithNodes(QString());
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.at(0).uuid, QStringLiteral("a"));
    QVERIFY(all.at(0).xml.isEmpty());
    QCOMPARE(all.at(0).nodes.size(), 1);
    QCOMPARE(all.at(0).nodes.at(0).nodes.size(), 1);
    QCOMPARE(list.workflowsWithNodes(QStringLiteral("b")).size(), 0);
    QCOMPARE(list.workflowsWithNodes(QStringLiteral("a")).size(), 1);
}

// Shows the list, so row geometry and the rows' buttons can be checked. It then drives the edit,
// delete, rename and settings buttons and counts listChanged and editChanged along the way.
void TstVisionEditorWorkflows::listSignals()
{
    WorkflowListWidget list;
    list.resize(420, 500);
    list.show();
    QSignalSpy listChanged(&list, &WorkflowListWidget::listChanged);
    QSignalSpy editChanged(&list, &WorkflowListWidget::editChanged);
    QSignalSpy edit(&list, &WorkflowListWidget::editWorkflow);
    QSignalSpy remove(&list, &WorkflowListWidget::removeWorkflow);
    QVERIFY(list.fromXml(QString::fromLatin1(kTwo)));
    QCOMPARE(listChanged.count(), 2); // one per row made
    QCOMPARE(editChanged.count(), 0);
    WorkflowListItem *row = list.findItem(QStringLiteral("w2"));
    QVERIFY(row);
    // Geometry is only settled once the row is shown, so this waits for visibility before checking
    // sizes.
    QTRY_VERIFY(row->isVisible());
    QCOMPARE(row->height(), 72);
    QCOMPARE(row->triggerIdLabel()->text(), QStringLiteral("2"));
    QCOMPARE(row->nameLabel()->text(), QStringLiteral("Two"));
    QCOMPARE(row->editButton()->size(), QSize(16, 16));
    QCOMPARE(row->deleteButton()->toolTip(), ids("#IDS_DeleteWorkflow"));
    row->editButton()->click();
    row->deleteButton()->click();
    // value(0).value(0) is the first argument of the first emission: the row's uuid.
    QCOMPARE(edit.value(0).value(0).toString(), QStringLiteral("w2"));
    QCOMPARE(remove.value(0).value(0).toString(), QStringLiteral("w2"));

    // Rename through the row's dialog: the name as typed, including a leading space.
    widgettest::whenModal<RenameWFDlg>([](RenameWFDlg *dlg) {
        // The rename dialog opens with an empty field, not prefilled with the current name.
        QVERIFY(dlg->nameField()->text().isEmpty());
        dlg->nameField()->setText(QStringLiteral(" One"));
        dlg->okButton()->click();
    });
    row->renameButton()->click();
    QCOMPARE(row->nameLabel()->text(), QStringLiteral(" One"));
    QCOMPARE(list.workflowInfo(QStringLiteral("w2")).displayName, QStringLiteral(" One"));
    // Only an accepted dialog raises editChanged; the cancelled settings dialog below leaves the
    // count unchanged.
    QCOMPARE(editChanged.count(), 1);

    // Settings: cancelled changes nothing; accepted writes into the row.
    widgettest::whenModal<ChangeWFSettingDlg>([](ChangeWFSettingDlg *dlg) {
        dlg->triggerIdField()->setText(QStringLiteral("33"));
        dlg->cancelButton()->click();
    });
    row->settingsButton()->click();
    QCOMPARE(list.workflowInfo(QStringLiteral("w2")).triggerId, QStringLiteral("2"));
    widgettest::whenModal<ChangeWFSettingDlg>([](ChangeWFSettingDlg *dlg) {
        // The dialog shows the name set by the rename, so it reads the row's current info.
        QCOMPARE(dlg->nameLabel()->text(), QStringLiteral(" One"));
        dlg->triggerIdField()->setText(QStringLiteral("33"));
        dlg->needFullResultBox()->setChecked(true);
        dlg->okButton()->click();
    });
    row->settingsButton()->click();
    QCOMPARE(row->triggerIdLabel()->text(), QStringLiteral("33"));
    QVERIFY(list.workflowInfo(QStringLiteral("w2")).needFullResult);
    QCOMPARE(editChanged.count(), 2);
    QVERIFY(list.isChanged());

    list.clear(false);
    QCOMPARE(list.count(), 0);
    // clear(false) removes all rows without emitting anything.
    QCOMPARE(listChanged.count(), 2);
    list.addWorkflow(QStringLiteral("n"), QStringLiteral("1"));
    list.clear(true);
    // Adding one row and clearing with true together raise each of the two counts by two.
    QCOMPARE(listChanged.count(), 4);
    QCOMPARE(editChanged.count(), 4);
}

// The callback clears the list and then accepts, so the dialog finishes after its row was deleted.
// Neither dialog may change anything or emit editChanged.
void TstVisionEditorWorkflows::rowGoneWhileDialogOpen()
{
    // The list is cleared while a row's dialog is open: accepting it must not touch the row.
    WorkflowListWidget list;
    QVERIFY(list.fromXml(QString::fromLatin1(kTwo)));
    QSignalSpy editChanged(&list, &WorkflowListWidget::editChanged);
    widgettest::whenModal<ChangeWFSettingDlg>([&list](ChangeWFSettingDlg *dlg) {
        list.clear(false);
        dlg->triggerIdField()->setText(QStringLiteral("44"));
        dlg->okButton()->click();
    });
    list.findItem(QStringLiteral("w2"))->settingsButton()->click();
    QCOMPARE(list.count(), 0);
    widgettest::whenModal<RenameWFDlg>([&list](RenameWFDlg *dlg) {
        list.clear(false);
        dlg->nameField()->setText(QStringLiteral("gone"));
        dlg->okButton()->click();
    });
    // Loads again, because the first dialog's clear emptied the list. The rename callback
    // registered above runs when the rename button below opens its dialog.
    QVERIFY(list.fromXml(QString::fromLatin1(kTwo)));
    list.findItem(QStringLiteral("w1"))->renameButton()->click();
    QCOMPARE(list.count(), 0);
    QCOMPARE(editChanged.count(), 0);
}

// ---- dialogs

void TstVisionEditorWorkflows::addProposals_data()
{
    // setTriggerIdMap fills the field with the smallest trigger id from 1 to 99 that is not in
    // use, and leaves it empty when all are taken.
    QTest::addColumn<QStringList>("used");
    QTest::addColumn<QString>("proposed");
    QStringList all;
    for (int i = 1; i <= 99; ++i)
        all << QString::number(i);
    QTest::newRow("none") << QStringList() << "1";
    QTest::newRow("1 2 4") << QStringList{"1", "2", "4"} << "3";
    QTest::newRow("all 99") << all << "";
}

void TstVisionEditorWorkflows::addProposals()
{
    QFETCH(QStringList, used);
    QFETCH(QString, proposed);
    QMap<QString, QString> map;
    for (const QString &id : used)
        map.insert(id, QStringLiteral("W") + id);
    AddWFDlg dlg;
    dlg.setTriggerIdMap(map);
    QCOMPARE(dlg.triggerIdField()->text(), proposed);
    if (!proposed.isEmpty())
        return;
    dlg.nameField()->setText(QStringLiteral("Z"));
    // With every id used the field is empty, so confirming raises the empty-id tip.
    QVERIFY(!dlg.onConfirm());
    QCOMPARE(toastTexts(&dlg).value(0), ids("#IDS_WorkflowTriggerId_EmptyTips"));
    // 57 is taken as well. The toast from the earlier failure stays, so there are now two.
    dlg.triggerIdField()->setText(QStringLiteral("57"));
    QVERIFY(!dlg.onConfirm());
    QCOMPARE(toastTexts(&dlg).size(), 2);
    QVERIFY(toastTexts(&dlg).contains(ids("#IDS_WorkflowTriggerId_ExistTips")));
}

// The trigger id field accepts only 1 to 99 without a leading zero. A lone "0" is dropped, "05"
// loses its 0, the third digit of "100" is refused, and letters are dropped. Both dialogs behave
// the same way.
void TstVisionEditorWorkflows::triggerIdTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << "0" << "";
    QTest::newRow("05") << "05" << "5";
    QTest::newRow("100") << "100" << "10";
    QTest::newRow("5") << "5" << "5";
    QTest::newRow("99") << "99" << "99";
    QTest::newRow("a1") << "a1" << "1";
}

void TstVisionEditorWorkflows::triggerIdTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    AddWFDlg add;
    add.triggerIdField()->clear();
    QTest::keyClicks(add.triggerIdField(), typed);
    QCOMPARE(add.triggerIdField()->text(), shown);
    ChangeWFSettingDlg settings;
    settings.triggerIdField()->clear();
    QTest::keyClicks(settings.triggerIdField(), typed);
    QCOMPARE(settings.triggerIdField()->text(), shown);
}

// Each row fills the add dialog, clicks OK, and expects either acceptance or exactly one tip.
// Names are checked against the values of the trigger id map (Foo and Bar), ignoring trailing
// spaces, and ids are checked against its keys.
void TstVisionEditorWorkflows::addChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("triggerId");
    QTest::addColumn<QString>("tip"); // empty: accepted

    QTest::newRow("no name") << "" << "3" << "#IDS_WorkflowName_EmptyTips";
    QTest::newRow("no trigger id") << "N" << "" << "#IDS_WorkflowTriggerId_EmptyTips";
    QTest::newRow("name of another") << "Foo" << "3" << "#IDS_WorkflowName_Exist_Tips";
    QTest::newRow("same but trailing spaces") << "Foo  " << "3" << "#IDS_WorkflowName_Exist_Tips";
    QTest::newRow("used trigger id") << "N" << "1" << "#IDS_WorkflowTriggerId_ExistTips";
    QTest::newRow("single digit") << "N" << "5" << "";
    QTest::newRow("name with inner space") << "N N" << "12" << "";
}

void TstVisionEditorWorkflows::addChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, triggerId);
    QFETCH(QString, tip);
    AddWFDlg dlg;
    // The map goes from trigger id to workflow name, the same shape triggerIdMap builds.
    dlg.setTriggerIdMap({{QStringLiteral("1"), QStringLiteral("Foo")}, {QStringLiteral("2"), QStringLiteral("Bar")}});
    dlg.nameField()->setText(name);
    dlg.triggerIdField()->setText(triggerId);
    dlg.show();
    dlg.okButton()->click();
    if (tip.isEmpty()) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(toastTexts(&dlg).isEmpty());
        QString n, t;
        // values hands back the name and the trigger id exactly as typed.
        QVERIFY(dlg.values(&n, &t));
        QCOMPARE(n, name);
        QCOMPARE(t, triggerId);
    } else {
        // After a failed check the dialog stays open, with result Rejected and a single toast.
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // The tip column holds the IDS key, converted to Latin-1 for ids().
        QCOMPARE(toastTexts(&dlg), QStringList{ids(tip.toLatin1().constData())});
    }
}

void TstVisionEditorWorkflows::singleDigitByReturn()
{
    // The validator leaves a single digit intermediate; Return still reaches OK.
    AddWFDlg dlg;
    dlg.setTriggerIdMap({});
    dlg.nameField()->setText(QStringLiteral("N"));
    dlg.triggerIdField()->setText(QStringLiteral("5"));
    // setText bypasses the validator, and a single digit counts as intermediate. QLineEdit emits
    // returnPressed only for acceptable input, so acceptance here cannot come from that signal.
    QVERIFY(!dlg.triggerIdField()->hasAcceptableInput());
    dlg.show();
    // Waits until the dialog is on screen, so the key event is delivered to a visible window.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.triggerIdField()->setFocus();
    QTest::keyClick(dlg.triggerIdField(), Qt::Key_Return);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

// Starts from a workflow with trigger id 2 and the flag off, then tries another id and flag value.
void TstVisionEditorWorkflows::settingsDialog_data()
{
    QTest::addColumn<QString>("triggerId");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("tip");
    QTest::newRow("unchanged") << "2" << false << "";
    QTest::newRow("free id, flag on") << "7" << true << "";
    QTest::newRow("id of another") << "1" << true << "#IDS_WorkflowTriggerId_ExistTips";
    QTest::newRow("empty") << "" << true << "#IDS_WorkflowTriggerId_EmptyTips";
}

void TstVisionEditorWorkflows::settingsDialog()
{
    QFETCH(QString, triggerId);
    QFETCH(bool, full);
    QFETCH(QString, tip);
    WorkflowInfo record;
    record.uuid = QStringLiteral("u");
    record.displayName = QStringLiteral("Mine");
    record.triggerId = QStringLiteral("2");
    record.needFullResult = false;
    ChangeWFSettingDlg dlg;
    // The map lists the record's own id 2 as "Mine", yet the "unchanged" row passes, so the
    // workflow's own id is not counted as taken.
    dlg.setWorkflow(&record, {{QStringLiteral("1"), QStringLiteral("Other")}, {QStringLiteral("2"), QStringLiteral("Mine")}});
    QCOMPARE(dlg.nameLabel()->text(), QStringLiteral("Mine"));
    QCOMPARE(dlg.triggerIdField()->text(), QStringLiteral("2"));
    QVERIFY(!dlg.needFullResultBox()->isChecked());
    dlg.triggerIdField()->setText(triggerId);
    dlg.needFullResultBox()->setChecked(full);
    // onConfirm writes the id and flag into the record only on success; after a failure the record
    // keeps 2 and false.
    const bool ok = dlg.onConfirm();
    QCOMPARE(ok, tip.isEmpty());
    if (ok) {
        QCOMPARE(record.triggerId, triggerId);
        QCOMPARE(record.needFullResult, full);
    } else {
        QCOMPARE(record.triggerId, QStringLiteral("2"));
        QVERIFY(!record.needFullResult);
        QCOMPARE(toastTexts(&dlg), QStringList{ids(tip.toLatin1().constData())});
    }
}

void TstVisionEditorWorkflows::renameDialog()
{
    RenameWFDlg dlg;
    // The field is empty, so confirming fails with the empty-name tip.
    QCOMPARE(dlg.nameField()->maxLength(), 10);
    QVERIFY(!dlg.onConfirm());
    QCOMPARE(toastTexts(&dlg), QStringList{ids("#IDS_WorkflowName_EmptyTips")});
    QTest::keyClicks(dlg.nameField(), QStringLiteral(" spaced name long"));
    // maxLength 10 keeps the leading space, "spaced" (6 characters), a space and "na". Unlike the
    // add dialog, the leading space stays.
    QCOMPARE(dlg.newName(), QStringLiteral(" spaced na"));
    QVERIFY(dlg.onConfirm());
}

// All three dialogs share the NDialogEx base. Each must be a plain dialog window, not a popup,
// with a translated OK button and a fixed size.
void TstVisionEditorWorkflows::dialogWindows()
{
    AddWFDlg add;
    ChangeWFSettingDlg settings;
    RenameWFDlg rename;
    // Qt::Popup includes the Window bit that Qt::Dialog also carries, so that bit is masked out to
    // test only what marks a popup.
    const Qt::WindowFlags popupBit = Qt::WindowFlags(Qt::Popup) & ~Qt::WindowFlags(Qt::Window);
    for (NDialogEx *dlg : {static_cast<NDialogEx *>(&add), static_cast<NDialogEx *>(&settings),
                           static_cast<NDialogEx *>(&rename)}) {
        QVERIFY(!(dlg->windowFlags() & popupBit));
        QCOMPARE(dlg->windowType(), Qt::Dialog);
        QVERIFY(dlg->okButton());
        QCOMPARE(dlg->okButton()->text(), ids("#IDS_OK"));
    }
    QCOMPARE(add.size(), QSize(400, 210));
    QCOMPARE(settings.size(), QSize(400, 250));
    QCOMPARE(rename.size(), QSize(350, 160));
    QCOMPARE(add.windowTitle(), ids("#IDS_NewWorkflow"));
    QCOMPARE(add.nameField()->maxLength(), 10);
    // No leading space in a new name.
    QTest::keyClicks(add.nameField(), QStringLiteral(" A"));
    // The add dialog drops the leading space, whereas the rename dialog keeps it.
    QCOMPARE(add.nameField()->text(), QStringLiteral("A"));
}

// Creates the application the widget tests need. The moc include is required because the Q_OBJECT
// test class is declared in this .cpp file.
QTEST_MAIN(TstVisionEditorWorkflows)
#include "tst_visioneditor_workflows.moc"
