// The advanced settings page and the tools bar inside a real main window, against the simulated
// scanner on loopback: the navigation buttons the device's resource fills, page panels kept and
// rebuilt, IPPOPM reports, search records; the tools bar's buttons, history button and defaults
// menu, the defaults commands, saving to the device, and the import texts and the query filter of
// file codes.
#include "ScannerTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/GuiHelpers.h"
#include "controls/ZDControlBase.h"
#include "devicelist/DeviceEditClient.h"
#include "scanner/AdvancedSettingsWidget.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/BCodePropertyWidget.h"
#include "scanner/BCodeToolsWidget.h"
#include "scanner/SettingsFileCodes.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"
#include "TestSupport.h"

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using scannertest::ModalScript;
using scannertest::OpenScanner;

// Qt Test driver: the test runner calls initTestCase once, then init before and cleanup after
// every other private slot, and each *_data slot fills the rows of the test of the same name.
class TstScannerTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void advancedPageButtons();
    void advancedPageRebuildFreesDescriptions();
    void shippedCalibrationRunsBehindOverlay();
    void toolButtons_data();
    void toolButtons();
    void historyButtonFollows();
    void defaultsMenu_data();
    void defaultsMenu();
    void defaultsCommand_data();
    void defaultsCommand();
    void saveToDevice();
    void saveWarningSecondButton();
    void barGoneDuringSave();
    void exportRemembersFolder();
    void importCheckFailures_data();
    void importCheckFailures();
    void importReportsUnknownCodes();
    void barGoneDuringImport();
    void failCmds_data();
    void failCmds();
    void unknownCmds();
    void queryTakesOnlyCommandCodes_data();
    void queryTakesOnlyCommandCodes();

private:
    // Starts the simulated device, opens its edit panel and hands back the advanced settings page.
    // The returned pointer is owned by the edit frame, so it lives no longer than the current
    // m_frame.
    AdvancedSettingsWidget *openAdvanced(OpenScanner &d, const QString &id, const QStringList &codes = {},
                                         const std::function<void(devtest::SimScanner &)> &prepare = {},
                                         const ZDDeviceInfoMap &extra = {});
    // Rebuilt by init and dropped by cleanup, so each test starts from its own main window.
    QScopedPointer<MainFrame> m_frame;
};

void TstScannerTools::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerTools::init()
{
    m_frame.reset(new MainFrame);
}

void TstScannerTools::cleanup()
{
    // Leaves the edit panel first, then logs every device out, then destroys the window. The final
    // sendPostedEvents runs pending deleteLater deletions, so objects scheduled for deletion
    // during the test are gone before the next test builds its frame.
    m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

AdvancedSettingsWidget *TstScannerTools::openAdvanced(OpenScanner &d, const QString &id, const QStringList &codes,
                                                      const std::function<void(devtest::SimScanner &)> &prepare,
                                                      const ZDDeviceInfoMap &extra)
{
    // A device that fails to start yields nullptr; every caller wraps the result in QVERIFY.
    if (!d.start(id, codes, prepare, extra))
        return nullptr;
    m_frame->showPanel(DeviceEditPanel, id, 2);
    auto *frame = BCodeEditFrame::instance();
    // Null when no edit frame exists or when its advanced page is not an AdvancedSettingsWidget.
    return frame ? qobject_cast<AdvancedSettingsWidget *>(frame->advancedPage()) : nullptr;
}

void TstScannerTools::advancedPageButtons()
{
    OpenScanner d;
    AdvancedSettingsWidget *page = openAdvanced(d, QStringLiteral("ADV1"), {"PREENA", "IPPOPM"});
    QVERIFY(page);
    // The oracle: the layout entries whose page the device's resource fills.
    QVector<QMap<QString, QString>> entries;
    // The last argument is passed as true; on failure the test stops here rather than comparing
    // against an empty oracle.
    QVERIFY(ZDDeviceConfigs::instance()->loadUILayout(QStringLiteral("AdvancedSettings"), entries, true));
    QStringList expected;
    for (const auto &e : entries) {
        ZDParamTree values;
        // The unique_ptr owns what loadPage returns and frees it at the end of each iteration. A
        // null result means the device's resource leaves that layout page empty.
        std::unique_ptr<_tagZDPropertyInfo> info(d.model->loadPage(e.value("property"), &values));
        if (info)
            expected << e.value("id");
    }
    // At least one layout entry must be missing from the buttons, so the filter is really
    // exercised and not trivially passed.
    QVERIFY(expected.size() < entries.size()); // an entry without a filled page is left out
    QStringList ids;
    for (QAbstractButton *b : page->navButtons())
        ids << b->objectName();
    // Order matters: buttons appear in layout order, and only for filled pages.
    QCOMPARE(ids, expected);
    QVERIFY(!expected.isEmpty());
    // After opening, the first button is checked and the stack shows a CommandPropertyWidget whose
    // objectName is that button's layout id.
    QVERIFY(page->navButtons().first()->isChecked());
    auto *first = qobject_cast<CommandPropertyWidget *>(page->pageStack()->currentWidget());
    QVERIFY(first);
    QCOMPARE(first->objectName(), expected.first());
    // A second click shows the same panel; the same connection rebuilds nothing.
    page->navButtons().first()->click();
    // Identity of the widget pointer, not just its name, proves that neither the repeated click
    // nor handing over the same connector rebuilt the panel.
    QCOMPARE(page->pageStack()->currentWidget(), first);
    QVERIFY(page->setConnector(d.connector, QVariant()));
    QCOMPARE(page->pageStack()->currentWidget(), first);
    // The tools bar and the device card follow the connection.
    QVERIFY(page->toolsBar()->findChild<QPushButton *>(QStringLiteral("Id_Btn_SaveToDevice")));

    // IPPOPM changes on the shown page report the stream mode.
    QSignalSpy stream(page, &AdvancedSettingsWidget::OnSignalConfigLibStreamMode);
    // Invoked by name through the meta-object, so OnPropertyValueChanged must stay a slot or
    // invokable. One change of IPPOPM must emit exactly one stream-mode signal, here carrying
    // false.
    QMetaObject::invokeMethod(page, "OnPropertyValueChanged", Q_ARG(QString, QStringLiteral("IPPOPM")));
    QCOMPARE(stream.size(), 1);
    QCOMPARE(stream.first().first().toBool(), false);
    // A search record for a page with a button shows it; one whose page name ends in ".xml" does not.
    ZDPageItem item;
    item.cmd = QStringLiteral("PREENA");
    // chopped(4) drops the last four characters of the button's propertyId. The second locate
    // appends ".xml" to that name, and in both cases the first panel must remain current.
    item.page = page->navButtons().first()->property("propertyId").toString().chopped(4);
    item.pageId = QStringLiteral("PagePrefixSuffix");
    page->locate(QVariant::fromValue(item));
    QCOMPARE(page->pageStack()->currentWidget(), first);
    item.page += QStringLiteral(".xml");
    page->locate(QVariant::fromValue(item));
    QCOMPARE(page->pageStack()->currentWidget(), first);
}

void TstScannerTools::advancedPageRebuildFreesDescriptions()
{
    // Every rebuild looks at each layout page once and frees it (LeakSanitizer watches).
    OpenScanner d;
    // Opened without extra codes; the simulated scanner's defaults decide which pages get buttons.
    AdvancedSettingsWidget *page = openAdvanced(d, QStringLiteral("ADV2"));
    QVERIFY(page);
    for (int i = 0; i < 50; ++i) {
        ZDDeviceConnector other;
        other.setDeviceInfo(QStringLiteral("OTHER"), {});
        // Alternates a throwaway connector with the real one. Switching back before other is
        // destroyed means the page never holds a connector that has gone out of scope.
        QVERIFY(page->setConnector(&other, QVariant()));
        QVERIFY(page->setConnector(d.connector, QVariant()));
    }
    QVERIFY(!page->navButtons().isEmpty());
    // After 50 rebuild pairs the stack still holds a single panel, so old panels are removed
    // rather than accumulated.
    QCOMPARE(page->pageStack()->count(), 1);
}

// The shipped device control page against the simulated scanner's defaults: its calibration
// button is an asynchronous one, answered only once the run is over.
void TstScannerTools::shippedCalibrationRunsBehindOverlay()
{
    OpenScanner d;
    AdvancedSettingsWidget *page = openAdvanced(d, QStringLiteral("CALRUN1"));
    QVERIFY(page);
    QAbstractButton *nav = nullptr;
    for (QAbstractButton *b : page->navButtons())
        if (b->objectName() == QLatin1String("DeviceControl"))
            nav = b;
    QVERIFY(nav);
    nav->click();
    auto *panel = qobject_cast<CommandPropertyWidget *>(page->pageStack()->currentWidget());
    QVERIFY(panel && panel->control(QStringLiteral("CALRUN")));
    d.scanner.device()->clearReceivedFrames();
    // Presses the first QPushButton inside the CALRUN control. The overlay must already be visible
    // when click returns, before any reply has been handled.
    panel->control(QStringLiteral("CALRUN"))->widget()->findChild<QPushButton *>()->click();
    QVERIFY(m_frame->waitingOverlay() && m_frame->waitingOverlay()->isVisible());
    // The overlay may either be hidden or be destroyed; both count as finished. kHangBoundMs
    // bounds the wait so a hang fails the test instead of blocking it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->waitingOverlay() || !m_frame->waitingOverlay()->isVisible(), zdtest::kHangBoundMs);
    // Exactly one frame went out after the clear: the run command itself, with no reads before or
    // after it.
    QCOMPARE(d.payloads(), (QList<QByteArray>{"@CALRUN1"}));
    QVERIFY(d.model->changedCmds().isEmpty()); // a run, not a setting
}

void TstScannerTools::toolButtons_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QStringList>("visible");
    // Expected names are listed in the order findChildren returns the buttons. An offline device
    // keeps only import, export and search.
    QTest::newRow("real device") << false
                                 << QStringList{"Id_Btn_ImportCfg", "Id_Btn_ExportCfg", "Id_Btn_SendCmd", "Id_Btn_SearchCmd",
                                                "Id_Btn_Default", "Id_Btn_SaveToDevice", "Id_Btn_DeviceLog"};
    QTest::newRow("offline device") << true
                                    << QStringList{"Id_Btn_ImportCfg", "Id_Btn_ExportCfg", "Id_Btn_SearchCmd"};
}

void TstScannerTools::toolButtons()
{
    QFETCH(bool, offline);
    QFETCH(QStringList, visible);
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("TOOLS%1").arg(offline)));
    if (offline) {
        ZDDeviceInfoMap info = d.scanner.info;
        // Copies the device info, marks it offLine "1" and applies it again to the same connector
        // before the bar is built, so the bar sees the offline state from the start.
        info.insert(QStringLiteral("offLine"), QStringLiteral("1"));
        d.connector->setDeviceInfo(d.scanner.id, info);
    }
    // The device log is connected first, so the log button's visibility depends only on the
    // offline flag.
    ZDDeviceLogConnectManager::instance()->connectDevice(d.scanner.id);
    BCodeToolsWidget bar;
    // A null model is rejected with false; the real model is then accepted.
    QVERIFY(!bar.setDeviceCommand(nullptr));
    QVERIFY(bar.setDeviceCommand(d.model));
    QStringList shown;
    for (QPushButton *b : bar.findChildren<QPushButton *>())
        if (!b->isHidden())
            shown << b->objectName();
    QCOMPARE(shown, visible);
    // Dropping the log connection here keeps it from outliving the test.
    ZDDeviceLogConnectManager::instance()->disconnectDevice(d.scanner.id);
}

void TstScannerTools::historyButtonFollows()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("HISTBTN"), {"TSTAAA"}));
    BCodeToolsWidget bar;
    QVERIFY(bar.setDeviceCommand(d.model));
    QVERIFY(bar.setDeviceCommand(d.model)); // a rebuild connects the new button only
    auto *history = bar.findChild<QPushButton *>(QStringLiteral("Id_Btn_ConfigHistory"));
    // With no changed commands the history button is hidden. It appears once applyCmds records the
    // TSTAAA change and hides again once restoreChangedCmds clears it.
    QVERIFY(history->isHidden());
    QStringList failed;
    QVERIFY(d.model->applyCmds({scannertest::change("TSTAAA", "5")}, failed));
    QVERIFY(!history->isHidden());
    QString report;
    QVERIFY(d.model->restoreChangedCmds(report, true));
    QVERIFY(history->isHidden());
}

void TstScannerTools::defaultsMenu_data()
{
    QTest::addColumn<QStringList>("supported");
    QTest::addColumn<QStringList>("menu"); // "-": a separator
    // Expected menu: the present INCF* codes first, a separator after the last of them, then the
    // rest in their fixed order. With none of the INCF* codes present no separator is expected;
    // for example FACDEF and CUSSAV give just those two entries.
    QTest::newRow("all") << QStringList{"INCFMC", "INCFCM", "INCFOT", "FACDEF", "CUSDEF", "CUSSAV"}
                         << QStringList{"INCFMC", "INCFCM", "INCFOT", "-", "FACDEF", "CUSDEF", "CUSSAV"};
    QTest::newRow("no INCFOT: the separator follows INCFCM") << QStringList{"INCFMC", "INCFCM", "FACDEF"}
                                                             << QStringList{"INCFMC", "INCFCM", "-", "FACDEF"};
    QTest::newRow("none of the three: no separator") << QStringList{"FACDEF", "CUSSAV"} << QStringList{"FACDEF", "CUSSAV"};
}

void TstScannerTools::defaultsMenu()
{
    QFETCH(QStringList, supported);
    QFETCH(QStringList, menu);
    OpenScanner d;
    // The simulated scanner knows all six; the row's device lacks the others.
    QVERIFY(d.start(QStringLiteral("DEFMENU%1").arg(QTest::currentDataTag()[0]), {}, [&](devtest::SimScanner &s) {
        // The prepare callback runs before the device is up. It removes each of the six codes the
        // row does not list, so the menu is built from exactly the row's codes.
        for (const char *code : {"INCFMC", "INCFCM", "INCFOT", "FACDEF", "CUSDEF", "CUSSAV"})
            if (!supported.contains(QLatin1String(code)))
                s.remove(QLatin1String(code));
    }));
    BCodeToolsWidget bar;
    QVERIFY(bar.setDeviceCommand(d.model));
    QStringList got;
    for (QAction *a : bar.defaultsMenu()->actions())
        got << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(got, menu);
}

void TstScannerTools::defaultsCommand_data()
{
    QTest::addColumn<QString>("code");
    // ModalScript receives the row's button as the answer to the confirmation; an empty string
    // gives it no answers at all.
    QTest::addColumn<QString>("button");   // pressed in the confirmation; empty: none is asked
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("backToList");
    // Worked row: FACDEF with IDD_OK sends "@FACDEF", returns to the device list with the default
    // error toast, and closes the log connection. With IDD_CANCEL nothing goes out and the edit
    // panel stays. CUSSAV asks nothing, is sent, stays on the page and shows the custom-save
    // toast.
    QTest::newRow("FACDEF confirmed") << "FACDEF" << "IDD_OK" << true << true;
    QTest::newRow("FACDEF cancelled") << "FACDEF" << "IDD_CANCEL" << false << false;
    QTest::newRow("CUSSAV asks nothing, stays") << "CUSSAV" << QString() << true << false;
}

void TstScannerTools::defaultsCommand()
{
    QFETCH(QString, code);
    QFETCH(QString, button);
    QFETCH(bool, sent);
    QFETCH(bool, backToList);
    OpenScanner d;
    AdvancedSettingsWidget *page = openAdvanced(d, QStringLiteral("DEF%1").arg(QTest::currentDataTag()[9]), {code});
    QVERIFY(page);
    // Checked up front so that the later check of a closed log connection after FACDEF is
    // meaningful.
    QVERIFY(ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
    d.scanner.device()->clearReceivedFrames();
    QAction *action = page->toolsBar()->defaultsMenu()->findChild<QAction *>(code);
    if (!action) // actions are children of the menu only when it made them
        for (QAction *a : page->toolsBar()->defaultsMenu()->actions())
            if (a->objectName() == code)
                action = a;
    QVERIFY(action);
    ModalScript script(button.isEmpty() ? QStringList() : QStringList{button});
    action->trigger();
    // Every scripted answer must have been used, and no dialog may be left unanswered.
    QVERIFY(script.finished());
    if (sent)
        QTRY_VERIFY(d.payloads().contains(QByteArray("@") + code.toLatin1()));
    else {
        // Completing a marker exchange and finding nothing before the marker shows that no frame
        // was sent after the clear.
        QVERIFY(devtest::exchangeMarker(d.model));
        QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>());
    }
    if (backToList) {
        QTRY_COMPARE(m_frame->getCurPanelId(), MainPanel);
        QCOMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#ID_FRDTEXT_DEFAULT_ERROR_RETURN")));
        QVERIFY(!ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
        // The log port's connection count must also fall to zero, not just the manager's flag.
        QTRY_COMPARE(d.logPort.port()->connectionCount(), 0);
    } else {
        QVERIFY(devtest::exchangeMarker(d.model));
        QCOMPARE(m_frame->getCurPanelId(), DeviceEditPanel);
    }
    if (code == QLatin1String("CUSSAV"))
        QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#ID_CUSTOM_SAVE_OK")));
}

void TstScannerTools::saveToDevice()
{
    OpenScanner d;
    AdvancedSettingsWidget *page = openAdvanced(d, QStringLiteral("SAVEDEV"), {"TSTAAA"});
    QVERIFY(page);
    auto *save = page->toolsBar()->findChild<QPushButton *>(QStringLiteral("Id_Btn_SaveToDevice"));
    // With no pending changes a click does nothing: no overlay and no traffic are expected.
    save->click(); // nothing pending: nothing happens
    QVERIFY(!m_frame->waitingOverlay() || !m_frame->waitingOverlay()->isVisible());
    d.model->addChangedCmd(scannertest::change("TSTAAA", "5"));
    save->click();
    QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_SaveChangedCmds_Success")));
    QVERIFY(!m_frame->waitingOverlay() || !m_frame->waitingOverlay()->isVisible());
    QVERIFY(d.model->changedCmds().isEmpty());
    // Restarting the simulated device and then reading TSTAAA shows the value was saved, not
    // merely set for the session.
    d.scanner.device()->restart();
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("TSTAAA")), QByteArray("5"));
    QCOMPARE(m_frame->getCurPanelId(), DeviceEditPanel); // no restart expected: the page stays
}

void TstScannerTools::saveWarningSecondButton()
{
    OpenScanner d;
    // INTERF is set to "3" before start. With that value a KBWPOR change makes needsReboot return
    // true, which is the precondition for the warning dialog.
    AdvancedSettingsWidget *page = openAdvanced(d, QStringLiteral("SAVEWARN"), {"KBWPOR"},
                                                [](devtest::SimScanner &s) { s.set(QStringLiteral("INTERF"), "3"); });
    QVERIFY(page);
    d.model->addChangedCmd({QStringLiteral("KBWPOR"), QString(), QByteArray("1"), QVariant(), 1});
    QString warning;
    QVERIFY(d.model->needsReboot(warning));
    d.scanner.device()->clearReceivedFrames();
    ModalScript script({QStringLiteral("IDD_CANCEL")});
    page->toolsBar()->findChild<QPushButton *>(QStringLiteral("Id_Btn_SaveToDevice"))->click();
    // Exactly one dialog appears, and pressing IDD_CANCEL aborts the save. Nothing is sent and the
    // change stays pending.
    QCOMPARE(script.seen.size(), 1);
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>());
    QCOMPARE(d.model->changedCmds().size(), 1);
}

void TstScannerTools::barGoneDuringSave()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("SAVEGONE"), {"TSTAAA"}));
    // Heap-allocated with no parent, so it can be deleted in the middle of the save.
    auto *bar = new BCodeToolsWidget;
    QVERIFY(bar->setDeviceCommand(d.model));
    d.model->addChangedCmd(scannertest::change("TSTAAA", "5"));
    // Each reply arrives 300 ms late, so the save is still running when the bar is deleted.
    d.scanner.device()->setLateReplyMs(300);
    d.scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::LateReply);
    bar->findChild<QPushButton *>(QStringLiteral("Id_Btn_SaveToDevice"))->click();
    QVERIFY(m_frame->waitingOverlay() && m_frame->waitingOverlay()->isVisible());
    delete bar;
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->waitingOverlay() || !m_frame->waitingOverlay()->isVisible(), zdtest::kHangBoundMs);
    // Deleting the bar must neither strand the overlay nor abandon the save; the pending change
    // still ends up cleared.
    QTRY_VERIFY(d.model->changedCmds().isEmpty());
}

namespace {

using scannertest::answerFileDialogs;
using scannertest::writeFile;

// Finds a tool bar button by objectName; returns null if the bar has no such button.
QPushButton *toolButton(AdvancedSettingsWidget *page, const char *name)
{
    return page->toolsBar()->findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

void TstScannerTools::exportRemembersFolder()
{
    OpenScanner d;
    AdvancedSettingsWidget *page = openAdvanced(d, QStringLiteral("EXPORT1"), {"TSTAAA"});
    QVERIFY(page);
    QTemporaryDir dir;
    // Clears any remembered export folder, so the first dialog must open in the home folder.
    ZDSettings::instance()->remove(QStringLiteral("EXPORT"), QStringLiteral("folder"));
    QString startedIn;
    // Makes the next file dialog answer with this path and record the folder the dialog opened in.
    answerFileDialogs(dir.filePath(QStringLiteral("settings.xml")), &startedIn);
    toolButton(page, "Id_Btn_ExportCfg")->click();
    QCOMPARE(startedIn, QDir::homePath()); // nothing remembered: the home folder
    QCOMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_ExportConfig_Success")));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("settings.xml"))));
    // Compared in canonical form, with symlinks resolved, because that is the form the stored
    // setting must match.
    const QString remembered = QFileInfo(dir.path()).canonicalFilePath();
    QCOMPARE(ZDSettings::instance()->value(QStringLiteral("folder"), QStringLiteral("EXPORT")).toString(), remembered);
    // An export that cannot be written says so, naming the file, and remembers nothing new.
    answerFileDialogs(dir.filePath(QStringLiteral("missing/sub/settings.xml")), &startedIn);
    toolButton(page, "Id_Btn_ExportCfg")->click();
    QCOMPARE(startedIn, remembered);
    QCOMPARE(scannertest::toastText(m_frame.data()),
             fileFailureText(QStringLiteral("#IDS_ExportConfig_Failed"), dir.filePath(QStringLiteral("missing/sub/settings.xml"))));
    QCOMPARE(ZDSettings::instance()->value(QStringLiteral("folder"), QStringLiteral("EXPORT")).toString(), remembered);
    // Restores the standard file dialog calls so scripted answers do not reach later tests.
    fileDialogCalls() = FileDialogCalls::standard();
}

void TstScannerTools::importCheckFailures_data()
{
    // A null array means the file is never written, so opening it fails.
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::newRow("1: cannot open") << QByteArray();
    QTest::newRow("2: not XML") << QByteArray("<Morvane DeviceType=\"x\"><Command");
    QTest::newRow("3: another root") << QByteArray("<?xml version=\"1.0\"?><Other/>");
}

void TstScannerTools::importCheckFailures()
{
    QFETCH(QByteArray, content);
    OpenScanner d;
    // The row tag's first character ('1', '2' or '3') keeps each row's device id distinct.
    AdvancedSettingsWidget *page = openAdvanced(d, QStringLiteral("IMPCHK%1").arg(QTest::currentDataTag()[0]));
    QVERIFY(page);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xml"));
    if (!content.isNull())
        QVERIFY(writeFile(path, content));
    QString startedIn;
    answerFileDialogs(path, &startedIn);
    d.scanner.device()->clearReceivedFrames();
    toolButton(page, "Id_Btn_ImportCfg")->click();
    // Every check failure gives the same ImportFail toast, shows no overlay and sends nothing to
    // the device.
    QCOMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_ImportFail")));
    QVERIFY(!m_frame->waitingOverlay() || !m_frame->waitingOverlay()->isVisible());
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>());
    fileDialogCalls() = FileDialogCalls::standard();
}

void TstScannerTools::importReportsUnknownCodes()
{
    OpenScanner d;
    AdvancedSettingsWidget *page = openAdvanced(d, QStringLiteral("IMPORT1"), {"PREENA"});
    QVERIFY(page);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xml"));
    // Three codes: PREENA is supported, "INTERF0;X" hides a ';' inside a code name, and ZZZQQQ is
    // unknown to the device. DeviceType takes the connector's product name.
    const QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Morvane DeviceType=\""
                            + d.connector->productName().toUtf8()
                            + "\">\n  <Command CommandName=\"PREENA\" Value=\"1\"/>\n"
                              "  <Command CommandName=\"INTERF0;X\" Value=\"1\"/>\n"
                              "  <Command CommandName=\"ZZZQQQ\" Value=\"1\"/>\n</Morvane>\n";
    QVERIFY(writeFile(path, file));
    QString startedIn;
    answerFileDialogs(path, &startedIn);
    d.scanner.device()->clearReceivedFrames();
    ModalScript script({QStringLiteral("IDD_OK"), QStringLiteral("IDD_OK")});
    toolButton(page, "Id_Btn_ImportCfg")->click();
    // Ends when either both dialogs have been answered or a toast has appeared, whichever comes
    // first.
    QTRY_VERIFY(script.finished() || !scannertest::toastText(m_frame.data()).isEmpty());
    QTRY_VERIFY(!m_frame->waitingOverlay() || !m_frame->waitingOverlay()->isVisible());
    QVERIFY(!script.seen.isEmpty());
    // The unrecognised codes: the one the device rated and the one that never went into a query.
    QVERIFY2(script.seen.first().contains(QStringLiteral("INTERF0;X")), qPrintable(script.seen.first()));
    QVERIFY(script.seen.first().contains(QStringLiteral("ZZZQQQ")));
    const QList<QByteArray> payloads = d.payloads();
    for (const QByteArray &payload : payloads)
        QVERIFY2(!payload.contains("INTERF0"), payload.constData());
    QVERIFY(std::any_of(payloads.cbegin(), payloads.cend(),
                        [](const QByteArray &p) { return p.startsWith("@ZZZQQQ^"); })); // the device was asked
    fileDialogCalls() = FileDialogCalls::standard();
}

void TstScannerTools::barGoneDuringImport()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("IMPGONE"), {"PREENA"}));
    auto *bar = new BCodeToolsWidget;
    QVERIFY(bar->setDeviceCommand(d.model));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xml"));
    QVERIFY(writeFile(path, "<?xml version=\"1.0\"?><Morvane DeviceType=\"" + d.connector->productName().toUtf8()
                                + "\"><Command CommandName=\"PREENA\" Value=\"1\"/></Morvane>"));
    QString startedIn;
    answerFileDialogs(path, &startedIn);
    // Late replies keep the import running while the bar is deleted; the overlay must still be
    // gone within the hang bound.
    d.scanner.device()->setLateReplyMs(300);
    d.scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::LateReply);
    bar->findChild<QPushButton *>(QStringLiteral("Id_Btn_ImportCfg"))->click();
    QVERIFY(m_frame->waitingOverlay() && m_frame->waitingOverlay()->isVisible());
    delete bar;
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->waitingOverlay() || !m_frame->waitingOverlay()->isVisible(), zdtest::kHangBoundMs);
    fileDialogCalls() = FileDialogCalls::standard();
}

void TstScannerTools::failCmds_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("text");
    // joinFailCmds joins the codes without separators and breaks lines before the 4th and the 9th
    // code. Six codes give 3 + 3 on two lines; nine give 3, then 5, then 1. An empty list gives an
    // empty string.
    QTest::newRow("six: a line feed before the 4th") << QStringList{"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD", "EEEEEE", "FFFFFF"}
                                                     << "AAAAAABBBBBBCCCCCC\nDDDDDDEEEEEEFFFFFF";
    QTest::newRow("nine: and before the 9th") << QStringList{"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}
                                              << "A1A2A3\nA4A5A6A7A8\nA9";
    QTest::newRow("none") << QStringList() << QString();
}

void TstScannerTools::failCmds()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, text);
    QCOMPARE(SettingsFileCodes::joinFailCmds(codes), text);
}

void TstScannerTools::unknownCmds()
{
    // ENQ (0x05) and ACK (0x06) close each sub-value in the reply.
    const QByteArray enq(1, char(5));
    const QByteArray ack(1, char(6));
    DataStreamTagList reply;
    reply.append({QStringLiteral("AAA"), {{QStringLiteral("BBB"), "^" + enq}, {QStringLiteral("CCC"), "1" + ack}}});
    reply.append({QStringLiteral("DDD"), {{QStringLiteral("EEE"), enq}, {QStringLiteral("FFF"), enq}, {QStringLiteral("GGG"), enq}}});
    int count = 0;
    // Each sub-value ending in ENQ counts as unknown and is written as tag plus sub-name: BBB,
    // EEE, FFF and GGG, but not CCC, which ends in ACK. Entries are separated by commas, with a
    // line feed after the third entry. The count is 4.
    QCOMPARE(SettingsFileCodes::joinUnknownCmds(reply, &count), QStringLiteral("AAABBB,DDDEEE,DDDFFF\n,DDDGGG"));
    QCOMPARE(count, 4);
    // An empty reply gives an empty string and resets the count to 0, overwriting the 4 left by
    // the previous call.
    QCOMPARE(SettingsFileCodes::joinUnknownCmds({}, &count), QString());
    QCOMPARE(count, 0);
}

void TstScannerTools::queryTakesOnlyCommandCodes_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rejected");
    // Accepted codes are six characters of uppercase letters and digits, each written as the code
    // plus "^;" after a leading "@". In the second row "INTERF0;X" is rejected and only
    // "@ABCDEF^;" remains.
    QTest::newRow("two codes") << QStringList{"ABCDEF", "GH12KL"} << "@ABCDEF^;GH12KL^;" << QStringList();
    QTest::newRow("a command hidden in a code") << QStringList{"INTERF0;X", "ABCDEF"} << "@ABCDEF^;"
                                                << QStringList{"INTERF0;X"};
    // Length 3 or 7, a space, '@' or a non-ASCII letter each get a code rejected. When every code
    // is rejected the query is a null string.
    QTest::newRow("short, long, spaces, punctuation, non-ASCII")
        << QStringList{"ABC", "ABCDEFG", "AB DEF", "AB@DEF", "ABCDE\u00c9"} << QString()
        << QStringList{"ABC", "ABCDEFG", "AB DEF", "AB@DEF", "ABCDE\u00c9"};
}

void TstScannerTools::queryTakesOnlyCommandCodes()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, query);
    QFETCH(QStringList, rejected);
    QStringList out;
    // out receives the rejected codes in input order.
    QCOMPARE(SettingsFileCodes::unknownCmdsQuery(codes, &out), query);
    QCOMPARE(out, rejected);
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TstScannerTools)
#include "tst_scanner_tools.moc"
