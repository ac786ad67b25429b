// Saving network groups to simulated group members over real sockets: the kit's broadcast scan
// runs as the device list runs it, and every request leaves through both test hosts, so each
// device hears and answers every text twice. Runs only inside the test network.

#include "DeviceListTestEnv.h"
#include "NetGroupFixtures.h"
#include "NetGroupSimMembers.h"
#include "SimDiscoveryResponder.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"
#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/CustomTreeView.h"
#include "devicelist/GroupDeviceBtnsWidget.h"
#include "devicelist/GroupNameBtnsWidget.h"
#include "devicelist/GroupNameModifyDlg.h"
#include "devicelist/NewNetworkGroupDlg.h"
#include "devicelist/groupEditWidget.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace netgrouptest;
using devicelisttest::broadcastMarker;
using devicelisttest::kAnswerWaitMs;
using zdsim::SimDiscoveryResponder;

namespace {

// Returns the text that the translation table gives for `key`, so toasts are compared with the
// same translated text the editor shows.
QString say(const char *key) { return translateText(QLatin1String(key)); }

// Makes records[0] the master of the others under `name`, all marked changed.
void makeGroup(QVector<NetGroupDeviceInfo> &records, const QString &name)
{
    // Needs at least one record. records[0] becomes master (role "1", ID "1") and each later
    // record a slave with role "2" and ID i+1, so three records get IDs 1, 2 and 3. Every slave
    // carries the master's MAC, SN and IP, and the master lists the slaves in record order.
    // allAccept relies on this when it expects device 3 to report ID "3" and master SN snOf(1).
    NetGroupDeviceInfo &head = records[0];
    QVector<NetGroupSlave> slaves;
    for (int i = 1; i < records.size(); ++i) {
        NetGroupDeviceInfo &s = records[i];
        s.setGrEn("1");
        s.setGrRole("2");
        s.setGrID(QString::number(i + 1));
        s.setGrName(name);
        s.setGrMode("1");
        s.setGrMstMAC(head.getMAC());
        s.setGrMstSN(head.getSN());
        s.setGrMstIP(head.getIP());
        s.setChanged(true);
        NetGroupSlave entry;
        entry.setIP(s.getIP());
        entry.setMAC(s.getMAC());
        entry.setSN(s.getSN());
        slaves.append(entry);
    }
    head.setGrEn("1");
    head.setGrRole("1");
    head.setGrID("1");
    head.setGrName(name);
    head.setGrMode("1");
    head.setSlaves(slaves);
    head.setChanged(true);
}

// The group requests the device with `mac` received.
QList<QByteArray> groupRequestsOf(const SimDiscoveryResponder &responder, const QString &mac)
{
    QList<QByteArray> out;
    for (const auto &r : responder.requests()) {
        // Counts only command 0x40 requests whose payload names this MAC followed by ';'. The ';'
        // stops a MAC from matching a longer one that starts with it. Each send is heard through
        // both test hosts, so every count here is twice the number of sends.
        if (r.command == 0x40 && r.payload.contains(("MAC Address=" + mac + ";").toUtf8()))
            out.append(r.payload);
    }
    return out;
}

} // namespace

// QTest runs each private slot as one test, with init before it and cleanup after it, so every
// test starts with a fresh frame, responder and editor.
class TestNetGroupSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void allAccept();
    void refusalStaysUnsaved();
    void silentDeviceFailsOnHundredthTick();
    void lostRequestsResent();
    void nothingToSave();
    void selectedMemberResendsWholeGroup();
    void unsendableTextsNeverLeave();
    void answerForAnotherDeviceIgnored();
    void secondSaveIgnoredAndDestroyDuringSave();
    void operationsReachTheDevices();

private:
    // Starts the scan and returns the records made from the maps the kit reports.
    QVector<NetGroupDeviceInfo> discover(int count);
    // Discovers `count` devices, makes them one changed group "Dock" in the editor.
    QVector<NetGroupDeviceInfo> editGroupOf(int count);
    bool waitForToast(int ms = kAnswerWaitMs);

    // Records what the editor shows: `waiting`, the `shown` and `closed` counts of the waiting
    // widget, and the toasts.
    std::unique_ptr<OverlayFrame> frame;
    // Simulated group members listening on port 36510. They record every request and keep the
    // group each device accepted in its `extra` map.
    std::unique_ptr<SimDiscoveryResponder> responder;
    // The widget under test. It is destroyed first in cleanup, and
    // secondSaveIgnoredAndDestroyDuringSave destroys it early on purpose.
    std::unique_ptr<groupEditWidget> editor;
};

void TestNetGroupSave::initTestCase()
{
    // Registration lets QSignalSpy store deviceUpdated's map argument and lets
    // value<ZDDeviceInfoMap>() read it back.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    widgettest::initEnvironment();
}

void TestNetGroupSave::init()
{
    // Skips the test outside the test network before any socket is opened.
    ZD_REQUIRE_TEST_NETWORK();
    frame = std::make_unique<OverlayFrame>();
    responder = std::make_unique<SimDiscoveryResponder>();
    // If the responder cannot listen, the test fails before an editor exists, and cleanup only
    // resets what was created.
    QVERIFY(responder->start(36510));
    editor = std::make_unique<groupEditWidget>();
    // A 20 ms tick keeps the hundred-tick timeout short. Tests that measure time or count sends
    // set their own interval before saving.
    editor->setSaveIntervalForTest(20);
}

// The editor goes first, so nothing it owns can send or toast after the scan has stopped, the
// responder has closed or the frame is gone.
void TestNetGroupSave::cleanup()
{
    editor.reset();
    ZDDeviceKit::Instance()->stopDeviceScan(ScanType_All);
    responder.reset();
    frame.reset();
}

// Returns an empty vector if the scan does not start or if any member never reports "Gr En".
// Callers detect this by comparing the size with `count`.
QVector<NetGroupDeviceInfo> TestNetGroupSave::discover(int count)
{
    for (int n = 1; n <= count; ++n)
        responder->addDevice(simGroupMember(n));
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
    if (!kit->startDeviceScan(ScanType_All, 60000))
        return {};
    QMap<QString, ZDDeviceInfoMap> latest;
    // Whether every member answered is checked below, member by member.
    (void)QTest::qWaitFor(
        [&] {
            // Rereads the whole spy on each poll. insert overwrites, so the newest map of each MAC
            // wins.
            for (const QList<QVariant> &args : updated)
                latest.insert(args.at(0).toString(), args.at(1).value<ZDDeviceInfoMap>());
            int ready = 0;
            for (int n = 1; n <= count; ++n)
                ready += latest.value(macOf(n)).contains("Gr En") ? 1 : 0;
            return ready == count;
        },
        kAnswerWaitMs);
    QVector<NetGroupDeviceInfo> records;
    for (int n = 1; n <= count; ++n) {
        if (!latest.value(macOf(n)).contains("Gr En"))
            return {};
        records.append(NetGroupDeviceInfo(latest.value(macOf(n))));
    }
    // Clears the scan's own requests, so a test's request counts see only what the save sent.
    responder->clearRequests();
    return records;
}

QVector<NetGroupDeviceInfo> TestNetGroupSave::editGroupOf(int count)
{
    QVector<NetGroupDeviceInfo> records = discover(count);
    // An incomplete discovery yields an empty vector, which the caller's size check turns into a
    // failure.
    if (records.size() != count)
        return {};
    makeGroup(records, "Dock");
    editor->setDeviceList(records);
    // The tree is built from the list just set, so this call must come after setDeviceList.
    editor->refreshGroupTree();
    return records;
}

// Polls every 5 ms. It returns true only if the save has ended and a toast exists when the loop
// stops, so a toast shown while the save is still running does not pass.
bool TestNetGroupSave::waitForToast(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && (editor->isSaving() || frame->toasts().isEmpty()))
        QTest::qWait(5);
    return !editor->isSaving() && !frame->toasts().isEmpty();
}

void TestNetGroupSave::allAccept()
{
    const QVector<NetGroupDeviceInfo> records = editGroupOf(3);
    QCOMPARE(records.size(), 3);
    QVERIFY(editor->hasUnsavedChanges());
    editor->saveNewGroup();
    // saveNewGroup shows the waiting widget at once, before any answer arrives.
    QVERIFY(frame->waiting);
    QVERIFY(waitForToast());
    QCOMPARE(frame->toasts(), QStringList{say("#IDS_SaveGroup_Success")});
    QCOMPARE(frame->shown, 1);
    QCOMPARE(frame->closed, 1);
    QVERIFY(!editor->hasUnsavedChanges());
    for (const NetGroupDeviceInfo &r : editor->deviceList()) {
        QVERIFY(!r.isChanged());
        // Save state 1 marks an accepted record. refusalStaysUnsaved shows 2 for a refused one and
        // silentDeviceFailsOnHundredthTick shows 0 for one that never answered.
        QCOMPARE(r.getSaveState(), 1);
        // Every request the device got holds exactly its text's items and the answer port.
        const QList<QByteArray> payloads = groupRequestsOf(*responder, r.getMAC());
        // At least one send, heard twice.
        QVERIFY(payloads.size() >= 2);
        const QByteArray text = r.groupString().toUtf8();
        for (const QByteArray &p : payloads) {
            QVERIFY2(p.startsWith(text), p.constData());
            // Whatever follows the device's own text must be exactly one "Answer Port=<1 to 5
            // digits>;" item.
            QVERIFY2(QRegularExpression("^Answer Port=\\d{1,5};$").match(QString::fromUtf8(p.mid(text.size()))).hasMatch(),
                     p.constData());
        }
    }
    // The devices report their new group at the next search; ranged keys keep their range.
    QCOMPARE(responder->device(macOf(1)).extra.value("Gr slave"),
             QStringLiteral("<%1,%2,%3>,<%4,%5,%6>").arg(ipOf(2), macOf(2), snOf(2), ipOf(3), macOf(3), snOf(3)));
    // The mode keeps the "<0-2>" range it was discovered with, not just the new value.
    QCOMPARE(responder->device(macOf(3)).extra.value("Gr mode"), QStringLiteral("1<0-2>"));
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
    // A broadcast refresh makes the devices answer again. The check looks for device 3's new role,
    // ID, name, master SN, and "2" from getGrModeHigh.
    QVERIFY(kit->refreshDeviceScan(ScanType_Broadcast));
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (const QList<QVariant> &args : updated) {
                                     const auto map = args.at(1).value<ZDDeviceInfoMap>();
                                     const NetGroupDeviceInfo seen(map);
                                     if (seen.getMAC() == macOf(3) && seen.getGrRole() == "2"
                                         && seen.getGrID() == "3" && seen.getGrName() == "Dock"
                                         && seen.getGrMstSN() == snOf(1) && seen.getGrModeHigh() == "2")
                                         return true;
                                 }
                                 return false;
                             }()),
                             kAnswerWaitMs);
}

void TestNetGroupSave::refusalStaysUnsaved()
{
    const QVector<NetGroupDeviceInfo> records = editGroupOf(3);
    QCOMPARE(records.size(), 3);
    // Device 2 refuses every group request it answers.
    responder->findDevice(macOf(2))->groupResult = 0;
    editor->saveNewGroup();
    QVERIFY(waitForToast());
    QCOMPARE(frame->toasts(), QStringList{say("#IDS_SaveGroup_Fail")});
    QCOMPARE(frame->closed, 1);
    QVERIFY(editor->hasUnsavedChanges());
    for (const NetGroupDeviceInfo &r : editor->deviceList()) {
        const bool refused = r.getMAC() == macOf(2);
        // Only the refused record stays changed, with save state 2. The accepted ones get state 1.
        QCOMPARE(r.isChanged(), refused);
        QCOMPARE(r.getSaveState(), refused ? 2 : 1);
    }
    // The refused device kept its old group; the next save sends it alone, and it takes it now.
    QCOMPARE(responder->device(macOf(2)).extra.value("Gr En"), QStringLiteral("0"));
    responder->findDevice(macOf(2))->groupResult = 1;
    responder->clearRequests();
    // The second save sends only the record still marked changed, so device 1 receives nothing.
    editor->saveNewGroup();
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isSaving(), kAnswerWaitMs);
    QVERIFY(groupRequestsOf(*responder, macOf(1)).isEmpty());
    QVERIFY(!groupRequestsOf(*responder, macOf(2)).isEmpty());
    QVERIFY(!editor->hasUnsavedChanges());
    // The second save showed and closed its own waiting widget.
    QCOMPARE(frame->closed, 2);
}

void TestNetGroupSave::silentDeviceFailsOnHundredthTick()
{
    const QVector<NetGroupDeviceInfo> records = editGroupOf(2);
    QCOMPARE(records.size(), 2);
    // Device 2 never answers, so only the hundredth tick can end the save.
    responder->setSilent(macOf(2), true);
    editor->setSaveIntervalForTest(100);   // the program's own interval
    QElapsedTimer clock;
    clock.start();
    editor->saveNewGroup();
    QVERIFY(waitForToast());
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(frame->toasts(), QStringList{say("#IDS_SaveGroup_Fail")});
    QCOMPARE(frame->shown, 1);
    QCOMPARE(frame->closed, 1);
    // A hundred ticks take that long at least (a coarse timer may fire 5 % early); the count of
    // sends below shows it was the hundredth.
    QVERIFY2(elapsed >= 9500, qPrintable(QString::number(elapsed)));
    QVERIFY(broadcastMarker(*responder, 2));   // behind the last copies
    // 101 sends of every text, each heard through both test hosts.
    QCOMPARE(groupRequestsOf(*responder, macOf(1)).size(), 202);
    QCOMPARE(groupRequestsOf(*responder, macOf(2)).size(), 202);
    QVERIFY(editor->deviceList().at(1).isChanged());
    // Save state 0 marks a device that never answered.
    QCOMPARE(editor->deviceList().at(1).getSaveState(), 0);
    QVERIFY(!editor->deviceList().at(0).isChanged());
}

void TestNetGroupSave::lostRequestsResent()
{
    const QVector<NetGroupDeviceInfo> records = editGroupOf(2);
    QCOMPARE(records.size(), 2);
    // Device 2 drops the two copies of the first send and answers the next ones.
    responder->findDevice(macOf(2))->ignoreGroupRequests = 2;   // both copies of the first send
    editor->setSaveIntervalForTest(300);
    editor->saveNewGroup();
    QVERIFY(waitForToast());
    QCOMPARE(frame->toasts(), QStringList{say("#IDS_SaveGroup_Success")});
    QVERIFY(broadcastMarker(*responder, 2));
    // 4 = the two ignored copies + the two copies of the second send. Device 2 hears nothing after
    // answering, so its text stopped once it was accepted.
    QCOMPARE(groupRequestsOf(*responder, macOf(2)).size(), 4);
    QCOMPARE(responder->device(macOf(2)).extra.value("Gr Role"), QStringLiteral("2"));
}

void TestNetGroupSave::nothingToSave()
{
    QVector<NetGroupDeviceInfo> records = discover(2);
    QCOMPARE(records.size(), 2);
    editor->setDeviceList(records);
    editor->refreshGroupTree();
    // No record is marked changed, so the save ends at once with the "nothing" toast and no
    // waiting widget.
    editor->saveNewGroup();
    QVERIFY(!editor->isSaving());
    QCOMPARE(frame->toasts(), QStringList{say("#IDS_SaveConfig_Nothing")});
    QCOMPARE(frame->shown, 0);
    // Once the marker has been heard, any group request sent before it would already have been
    // counted.
    QVERIFY(broadcastMarker(*responder));
    QCOMPARE(responder->requestCount(0x40), 0);
}

void TestNetGroupSave::selectedMemberResendsWholeGroup()
{
    QVector<NetGroupDeviceInfo> records = discover(4);
    QCOMPARE(records.size(), 4);
    records.removeLast();            // device 4 stays ungrouped and unsent
    makeGroup(records, "Dock");
    // The snapshot says offline, but the device still answers, so the save must not skip it.
    records[2].setOnline(false);     // off line in the snapshot, answering in fact
    for (NetGroupDeviceInfo &r : records)
        r.setChanged(false);
    records.append(NetGroupDeviceInfo(ungroupedRecord(4)));
    editor->setDeviceList(records);
    editor->refreshGroupTree();
    // Selecting device 2 of the unchanged group makes the save send the whole group, as the loop
    // below checks for devices 1 to 3.
    editor->reselectDevice(records.at(1));
    QVERIFY(editor->selectedRow());
    editor->saveNewGroup();
    QVERIFY(waitForToast());
    QCOMPARE(frame->toasts(), QStringList{say("#IDS_SaveGroup_Success")});
    for (int n = 1; n <= 3; ++n)
        QVERIFY2(!groupRequestsOf(*responder, macOf(n)).isEmpty(), qPrintable(macOf(n)));
    // Device 4 is in the list but in no group, so it receives nothing.
    QVERIFY(groupRequestsOf(*responder, macOf(4)).isEmpty());
    QCOMPARE(responder->device(macOf(3)).extra.value("Gr Mst SN"), snOf(1));
}

void TestNetGroupSave::unsendableTextsNeverLeave()
{
    QVector<NetGroupDeviceInfo> records = discover(2);
    QCOMPARE(records.size(), 2);
    // The name puts a ";Gr En=0" item into every text. No such text may leave, so the save fails
    // without a single 0x40 request.
    makeGroup(records, ";Gr En=0");
    editor->setDeviceList(records);
    editor->refreshGroupTree();
    // The first tick, not the hundredth: at a tick of a second that one comes no sooner than 95 s,
    // beyond the toast's wait, whatever the load.
    editor->setSaveIntervalForTest(1000);
    editor->saveNewGroup();
    QVERIFY(waitForToast());
    QCOMPARE(frame->toasts(), QStringList{say("#IDS_SaveGroup_Fail")});
    QVERIFY(broadcastMarker(*responder));
    QCOMPARE(responder->requestCount(0x40), 0);
    for (const NetGroupDeviceInfo &r : editor->deviceList()) {
        QVERIFY(r.isChanged());
        // Save state 2 also marks a text that was never sent.
        QCOMPARE(r.getSaveState(), 2);
    }
    QVERIFY(editor->hasUnsavedChanges());
    // Device 1 keeps its discovered "Gr En" of "0".
    QCOMPARE(responder->device(macOf(1)).extra.value("Gr En"), QStringLiteral("0"));
}

void TestNetGroupSave::answerForAnotherDeviceIgnored()
{
    const QVector<NetGroupDeviceInfo> records = editGroupOf(2);
    QCOMPARE(records.size(), 2);
    responder->setAllSilent(true);
    editor->saveNewGroup();
    // An accepting answer naming device 1's serial number under another MAC address.
    emit ZDDeviceKit::Instance()->deviceNetworkGroup(snOf(1), macOf(9), 1);
    emit ZDDeviceKit::Instance()->deviceNetworkGroup(snOf(9), macOf(1), 1);
    // A send heard after the marker comes from a tick after those answers: that tick went on.
    QVERIFY(broadcastMarker(*responder, 2));
    const int sent = responder->requestCount(0x40);
    // A send after the marker proves that the tick went on after both answers.
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(0x40) > sent, kAnswerWaitMs);
    QVERIFY(editor->isSaving());
    // Device 1 is still unanswered and changed, so neither crossed answer was taken as its own.
    QCOMPARE(editor->deviceList().at(0).getSaveState(), 0);
    QVERIFY(editor->deviceList().at(0).isChanged());
    // Once the devices answer again, the same save ends with success.
    responder->setAllSilent(false);
    QVERIFY(waitForToast());
    QCOMPARE(frame->toasts(), QStringList{say("#IDS_SaveGroup_Success")});
}

void TestNetGroupSave::secondSaveIgnoredAndDestroyDuringSave()
{
    const QVector<NetGroupDeviceInfo> records = editGroupOf(2);
    QCOMPARE(records.size(), 2);
    responder->setAllSilent(true);
    editor->saveNewGroup();
    QVERIFY(broadcastMarker(*responder, 2));
    const int requests = responder->requestCount(0x40);
    // The second call is ignored. The shown count stays at 1 and only one timer keeps sending.
    editor->saveNewGroup();   // ignored: no second timer, no second waiting widget
    QCOMPARE(frame->shown, 1);
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(0x40) > requests, kAnswerWaitMs);
    QVERIFY(editor->isSaving());
    editor.reset();   // during the save
    // Destroying the editor closes its waiting widget and clears `waiting`.
    QCOMPARE(frame->closed, 1);
    QVERIFY(!frame->waiting);
    // Only the editor's timer or an answer could toast: the timer went with the editor, and the
    // devices are silent. What was posted meanwhile is delivered before the check.
    QCoreApplication::sendPostedEvents();
    QVERIFY(frame->toasts().isEmpty());
}

void TestNetGroupSave::operationsReachTheDevices()
{
    // Three ungrouped devices become a group, then every operation is saved and read back from
    // the devices' own replies; the device list hears exactly the ungrouped devices each time.
    QVector<NetGroupDeviceInfo> records = discover(3);
    QCOMPARE(records.size(), 3);
    // The window is sized and shown so that tree rows have geometry for visualRect clicks.
    editor->resize(1000, 700);
    editor->setDeviceList(records);
    editor->refreshGroupTree();
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QList<QMap<QString, QString>> heard;
    // Keeps only the latest ungrouped list the editor emits.
    connect(editor.get(), &groupEditWidget::refreshUngroupDevList, this,
            [&](const QList<QMap<QString, QString>> &maps) { heard = maps; });
    // Serial numbers of the heard maps whose "Gr En" is "0", in the order heard.
    auto ungroupedHeard = [&] {
        QStringList out;
        for (const auto &m : qAsConst(heard)) {
            if (m.value("Gr En") == "0")
                out.append(m.value("Serial Number"));
        }
        return out;
    };
    // Each save starts from zero counts and must end with nothing left unsaved.
    auto save = [&] {
        frame->shown = frame->closed = 0;
        editor->saveNewGroup();
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isSaving(), kAnswerWaitMs);
        QVERIFY(!editor->hasUnsavedChanges());
    };
    // The group values device n accepted, as the responder now holds them.
    auto group = [&](int n) { return responder->device(macOf(n)).extra; };
    // `g` is the group row, and `m` is a member row under it, or -1 for the group row itself. The
    // click inside the row selects it first. Then `pick` gets the button from the row's index
    // widget. The posted deferred deletions run afterwards, so widgets replaced by this click are
    // gone before the next lookup.
    auto clickButton = [&](int g, int m, auto pick) {
        const QModelIndex gi = editor->treeModel()->index(g, 0);
        const QModelIndex index = m < 0 ? gi : editor->treeModel()->index(m, 0, gi);
        const QPoint at = editor->treeView()->visualRect(index).topLeft() + QPoint(2, 4);
        QTest::mouseClick(editor->treeView()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QWidget *row = editor->treeView()->indexWidget(index);
        QPushButton *button = pick(row);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Wraps a getter of the member row widget into a picker for clickButton. The next line does
    // the same for the group row widget.
    auto member = [](auto get) { return [get](QWidget *w) { return (qobject_cast<GroupDeviceBtnsWidget *>(w)->*get)(); }; };
    auto groupButton = [](auto get) { return [get](QWidget *w) { return (qobject_cast<GroupNameBtnsWidget *>(w)->*get)(); }; };

    // Answers the new-group dialog: checks item 0, types "Dock" and confirms.
    widgettest::whenModal<NewNetworkGroupDlg>([](NewNetworkGroupDlg *d) {
        d->widget()->treeModel()->item(0)->setCheckState(Qt::Checked);
        QTest::keyClicks(d->widget()->nameEdit(), "Dock");
        d->widget()->confirmButton()->click();
    });
    editor->findChild<QPushButton *>("NewNetworkGroup")->click();
    // After the dialog, no device is heard as ungrouped, so all three joined.
    QCOMPARE(ungroupedHeard(), QStringList());
    save();
    // Device 1 is master, with slaves 2 and 3 in discovery order, and with IDs 2 and 3.
    QCOMPARE(group(1).value("Gr Role"), QStringLiteral("1"));
    QCOMPARE(group(1).value("Gr slave"),
             QStringLiteral("<%1,%2,%3>,<%4,%5,%6>").arg(ipOf(2), macOf(2), snOf(2), ipOf(3), macOf(3), snOf(3)));
    QCOMPARE(group(2).value("Gr ID"), QStringLiteral("2"));
    QCOMPARE(group(3).value("Gr ID"), QStringLiteral("3"));
    QCOMPARE(group(3).value("Gr Mst SN"), snOf(1));

    // The devices' next replies carry the group.
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
    QVERIFY(kit->refreshDeviceScan(ScanType_Broadcast));
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (const QList<QVariant> &args : updated) {
                                     const NetGroupDeviceInfo seen(args.at(1).value<ZDDeviceInfoMap>());
                                     if (seen.getMAC() == macOf(1) && seen.getGrRole() == "1" && seen.getSlaves().size() == 2)
                                         return true;
                                 }
                                 return false;
                             }()),
                             kAnswerWaitMs);

    // Row 2 of group 0 is device 3. After it becomes master, device 1 takes ID "3" and device 2
    // names device 3's SN as its master.
    clickButton(0, 2, member(&GroupDeviceBtnsWidget::getMasterButton));   // device 3 becomes master
    save();
    QCOMPARE(group(3).value("Gr Role"), QStringLiteral("1"));
    QCOMPARE(group(1).value("Gr ID"), QStringLiteral("3"));
    QCOMPARE(group(2).value("Gr Mst SN"), snOf(3));

    // Row 2 is now device 1 (ID "3"). Moving it up swaps it with device 2, giving device 1 "2" and
    // device 2 "3".
    clickButton(0, 2, member(&GroupDeviceBtnsWidget::getUpButton));   // device 1 ("3") moves up
    save();
    QCOMPARE(group(1).value("Gr ID"), QStringLiteral("2"));
    QCOMPARE(group(2).value("Gr ID"), QStringLiteral("3"));

    widgettest::whenModal<GroupNameModifyDlg>([](GroupNameModifyDlg *d) {
        d->widget()->lineEdit()->setText("Hall");
        d->widget()->okButton()->click();
    });
    // The rename button sits on the group row. It opens the dialog answered above.
    clickButton(0, -1, groupButton(&GroupNameBtnsWidget::getRenameButton));
    save();
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(group(n).value("Gr Name"), QStringLiteral("Hall"));

    // Row 2 is now device 2 (ID "3"). Removing it makes its serial the only one heard as
    // ungrouped.
    clickButton(0, 2, member(&GroupDeviceBtnsWidget::getRemoveButton));   // the slave numbered 3
    QCOMPARE(ungroupedHeard(), QStringList{snOf(2)});
    save();
    QCOMPARE(group(2).value("Gr En"), QStringLiteral("0"));
    // The master's slave list now holds device 1 alone.
    QCOMPARE(group(3).value("Gr slave"), QStringLiteral("<%1,%2,%3>").arg(ipOf(1), macOf(1), snOf(1)));

    // Removing the group puts all three devices back in the ungrouped list.
    clickButton(0, -1, groupButton(&GroupNameBtnsWidget::getRemoveButton));
    QCOMPARE(ungroupedHeard().size(), 3);
    save();
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(group(n).value("Gr En"), QStringLiteral("0"));
}

// QTEST_MAIN creates the application object and runs every private slot in order.
QTEST_MAIN(TestNetGroupSave)
#include "tst_netgroup_save.moc"
