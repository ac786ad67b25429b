// The main page's tool dialogs and the network-group editor inside a real main window: the
// single and batch firmware upgrade, the command console, the stand-in tools, and entering and
// leaving group editing with and without unsaved changes (offscreen).
#include "MainTestEnv.h"
#include "TestSupport.h"

#include "base/ZDI18nUtil.h"
#include "devicelist/DeviceListWidget.h"
#include "devicelist/SendCmdDlg.h"
#include "devicelist/groupEditWidget.h"
#include "shell/MainFrame.h"
#include "shell/MainPageClient.h"
#include "shell/USBDeviceManager.h"
#include "tools/firmware/BatchFirmwareUpgradeWidget.h"
#include "tools/firmware/FirmwareUpgradeWidget.h"
#include "widgets/NMessageBox.h"
#include "widgets/ToastLabel.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <functional>

using Map = QMap<QString, QString>;

// Drives a real MainFrame and its MainPageClient through the tool buttons and menu actions. Modal
// dialogs block the click that opens them, so a 10 ms poll timer finds the active modal widget and
// hands it to a one-shot handler. That handler inspects the dialog and must close it so the click
// can return.
class TstMainPageTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void singleUpgrade_data();
    void singleUpgrade();
    void consoleBracketed();
    void batchRefreshAtOnceAndAfter();
    void batchRefusedWhileGroupEditing();
    void pendingTools_data();
    void pendingTools();
    void groupEditingFromButton();
    void leaveGroupEditing_data();
    void leaveGroupEditing();

private:
    // Runs `handle` once on the next modal dialog, which it must close. False when none came.
    void onModal(std::function<void(QWidget *)> handle);
    // Object name of the page shown in the info stack, such as "pageNetGroupEdit" or "pageTips".
    QString currentInfoPage() const;
    // Group editing as the list starts it, then the editor filled with `records`.
    void enterGroupEditing(const QList<Map> &records);
    QString toastText() const;
    // How many times the current connection's link report reaches the page's handler (which
    // starts the automatic login): a disconnection report is sent and the handler's log lines
    // are counted.
    int autoLoginWiring();

    // Owned here and rebuilt in every init(), so no test sees the page state another test left
    // behind.
    QScopedPointer<MainFrame> m_frame;
    // Not owned: it is a child of m_frame and dies with it in cleanup().
    MainPageClient *m_page = nullptr;
    // Runs only while a handler is waiting; the poll is what lets test code run inside a dialog's
    // blocking exec loop.
    QTimer m_modalPoll;
    // Consumed by the first modal the poll sees, then cleared.
    std::function<void(QWidget *)> m_modalHandler;
    // Set just before the handler runs. Tests read it after the click to tell "no dialog came"
    // from "dialog came and was closed".
    bool m_modalHandled = false;
};

namespace {
// The serial matches the "TOOLS1" key the tests pass to OnDeviceClicked along with this map.
const Map kDevice{{"Ip Address", "198.51.100.2"}, {"Serial Number", "TOOLS1"}, {"MAC Address", "00:11:22:33:44:0a"},
                  {"Product Name", "Tools"}, {"Supp Gr", "1"}};

// The argument of the page's group-editing slot.
struct GroupListArg
{
    QList<Map> list;
    // The type string must spell the slot's parameter type as Qt's meta-object records it, or
    // invokeMethod finds no matching slot and returns false. The pointer refers to `list` inside
    // the temporary, which lives until the end of the invokeMethod call expression.
    operator QGenericArgument() const { return QGenericArgument("QList<QMap<QString,QString>>", &list); }
};
GroupListArg groupList(const QList<Map> &list) { return GroupListArg{list}; }

// One editor record with the given serial and MAC. The other fields are fixed, so tests differ
// only in identity and order.
Map groupMember(const char *serial, const char *mac)
{
    return Map{{"Serial Number", serial}, {"MAC Address", mac}, {"Ip Address", "198.51.100.2"}, {"Supp Gr", "1"},
               {"Gr En", "0"}, {"Product Name", "Member"}};
}
} // namespace

void TstMainPageTools::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    m_modalPoll.setInterval(10);
    // The connection is made once for the whole run. The timer is started per test by onModal and
    // stopped by cleanup().
    connect(&m_modalPoll, &QTimer::timeout, this, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        // Keeps polling until both a modal widget is up and a handler is waiting.
        if (!modal || !m_modalHandler)
            return;
        // Stops the timer before the handler runs, because the handler may spin an event loop
        // (qWaitFor in the batch test) that would otherwise fire the poll again.
        m_modalPoll.stop();
        // The handler is moved out and cleared first, so it runs exactly once. An onModal call
        // made from inside it installs a fresh handler that this line does not wipe.
        auto handler = std::move(m_modalHandler);
        m_modalHandler = nullptr;
        m_modalHandled = true;
        handler(modal);
    });
}

void TstMainPageTools::init()
{
    // The page is looked up among the frame's children rather than held from construction, so it
    // is whatever instance the frame built.
    m_frame.reset(new MainFrame);
    m_page = m_frame->findChild<MainPageClient *>();
    QVERIFY(m_page);
    // These tests select devices themselves; the list's own automatic selection would race them.
    QObject::disconnect(m_page->deviceList(), &DeviceListWidget::deviceClicked, m_page, nullptr);
    m_modalHandled = false;
}

void TstMainPageTools::cleanup()
{
    // Stops a handler left waiting by a test whose dialog never came, so it cannot fire on the
    // next test's dialog.
    m_modalPoll.stop();
    m_modalHandler = nullptr;
    m_frame.reset();
    // Flushes objects queued with deleteLater by the destroyed frame before the next test builds a
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstMainPageTools::onModal(std::function<void(QWidget *)> handle)
{
    m_modalHandled = false;
    m_modalHandler = std::move(handle);
    m_modalPoll.start();
}

QString TstMainPageTools::currentInfoPage() const
{
    // Assumes the stack widget exists and has a current page; if not, this dereferences null.
    return m_page->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetInfo"))->currentWidget()->objectName();
}

void TstMainPageTools::enterGroupEditing(const QList<Map> &records)
{
    // Emitting the page's signal stands in for the list starting group editing. The slot call
    // below then delivers the records the list would send.
    emit m_page->signal_editNetGroup();
    QCOMPARE(currentInfoPage(), QStringLiteral("pageNetGroupEdit"));
    QVERIFY(QMetaObject::invokeMethod(m_page, "readyToEditNetGroupSlot", groupList(records)));
}

QString TstMainPageTools::toastText() const
{
    return maintest::visibleToastText(m_frame.data());
}

namespace {
// A plain pointer, because a QtMessageHandler is a bare function with no place to carry context.
QStringList *g_log = nullptr;
void recordLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    // Outside a count, messages are dropped rather than passed to the previous handler. Install
    // and restore therefore bracket a single emit.
    if (g_log)
        g_log->append(text);
}
} // namespace

int TstMainPageTools::autoLoginWiring()
{
    QStringList lines;
    g_log = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(recordLog);
    // Only handlers called directly during this emit log inside the window. A queued connection
    // would log after the handler is restored and would count as 0.
    emit m_page->currentConnector()->deviceConnectChanged(false);
    qInstallMessageHandler(previous);
    g_log = nullptr;
    // 0 means the handler is not connected to this connector, 1 means it is wired once, and 2
    // would mean a duplicate connection.
    return int(std::count_if(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith(QLatin1String("MainPageClient::OnDeviceConnectChanged..."));
    }));
}

void TstMainPageTools::singleUpgrade_data()
{
    QTest::addColumn<bool>("started");
    QTest::newRow("upgrade started: the list refreshes") << true;
    QTest::newRow("closed without one: no refresh") << false;
}

void TstMainPageTools::singleUpgrade()
{
    QFETCH(bool, started);
    // Called directly because init() cut the list's own click wiring. This makes the TOOLS1
    // connector current.
    QVERIFY(QMetaObject::invokeMethod(m_page, "OnDeviceClicked", Q_ARG(QString, QStringLiteral("TOOLS1")),
                                      Q_ARG(ZDDeviceInfoMap, kDevice)));
    // A QPointer, so that if the connector is destroyed during the dialog, data() becomes null and
    // the comparison below fails instead of matching a dangling address.
    QPointer<ZDDeviceConnector> current = m_page->currentConnector();
    QSignalSpy refreshed(m_page, &MainPageClient::signal_deviceRefresh);
    // Starts opposite to the expected values, so the asserts fail if the handler never ran.
    bool usbDuring = true;
    int wiredDuring = -1;
    QPointer<ZDDeviceConnector> given;
    onModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<FirmwareUpgradeWidget *>(modal);
        QVERIFY(dialog);
        given = dialog->connector();
        usbDuring = USBDeviceManager::instance()->isEnabled();
        wiredDuring = autoLoginWiring();
        // The real dialog, idle: its job sets this flag once a transfer began (the upgrade itself
        // runs against simulated devices in tests/app/tools/firmware).
        dialog->bUpgradeStarted = started;
        dialog->reject();
    });
    // Returns only after the handler has rejected the dialog. Everything checked below describes
    // the state after it closed.
    m_page->findChild<QPushButton *>(QStringLiteral("Id_Btn_FirmwareUpgrade"))->click();
    QVERIFY(m_modalHandled);
    QCOMPARE(given.data(), current.data());
    QVERIFY(!usbDuring);
    // During the dialog the auto-login handler is detached (0 lines); afterwards it is reattached
    // exactly once.
    QCOMPARE(wiredDuring, 0);
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    // The refresh depends on the flag the handler set: true gives one signal, false gives none.
    QCOMPARE(refreshed.size(), started ? 1 : 0);
    QCOMPARE(autoLoginWiring(), 1); // wired again, once
}

void TstMainPageTools::consoleBracketed()
{
    QVERIFY(QMetaObject::invokeMethod(m_page, "OnDeviceClicked", Q_ARG(QString, QStringLiteral("TOOLS1")),
                                      Q_ARG(ZDDeviceInfoMap, kDevice)));
    bool usbDuring = true;
    int wiredDuring = -1;
    bool withoutDevice = false;
    onModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<SendCmdDlg *>(modal);
        QVERIFY(dialog);
        // The console opens with no connection even though a device was just selected.
        withoutDevice = !dialog->connection();
        usbDuring = USBDeviceManager::instance()->isEnabled();
        wiredDuring = autoLoginWiring();
        dialog->reject();
    });
    m_page->findChild<QAction *>(QStringLiteral("menu_cmd"))->trigger();
    QVERIFY(m_modalHandled);
    QVERIFY(withoutDevice);
    QVERIFY(!usbDuring);
    QCOMPARE(wiredDuring, 0);
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QCOMPARE(autoLoginWiring(), 1);
}

void TstMainPageTools::batchRefreshAtOnceAndAfter()
{
    QSignalSpy refreshed(m_page, &MainPageClient::signal_deviceRefresh);
    int atOnce = -1;
    bool usbDuring = true;
    onModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<BatchFirmwareUpgradeWidget *>(modal);
        QVERIFY(dialog);
        usbDuring = USBDeviceManager::instance()->isEnabled();
        // The dialog asks for fresh announcements 300 ms after it opened, and at its Refresh.
        QVERIFY(QTest::qWaitFor([&] { return refreshed.size() == 1; }, zdtest::kHangBoundMs));
        dialog->findChild<QPushButton *>(QStringLiteral("btn_Refresh"))->click();
        // Refresh emits synchronously: the timed signal plus the click gives 2.
        atOnce = refreshed.size();
        dialog->reject();
    });
    m_page->findChild<QToolButton *>(QStringLiteral("Id_Btn_BatchSetting"))->click();
    QVERIFY(m_modalHandled);
    QCOMPARE(atOnce, 2);
    QCOMPARE(refreshed.size(), 3);   // and once more after it closed: Refresh was used
    QVERIFY(!usbDuring);
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    // Closed again: the button opens the dialog once more.
    onModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    m_page->findChild<QToolButton *>(QStringLiteral("Id_Btn_BatchSetting"))->click();
    QVERIFY(m_modalHandled);
}

void TstMainPageTools::batchRefusedWhileGroupEditing()
{
    // An empty record list is enough to put the page in group-editing mode.
    enterGroupEditing({});
    onModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    m_page->findChild<QToolButton *>(QStringLiteral("Id_Btn_BatchSetting"))->click();
    // A dialog opened in the click would have been handled within it; one it posted opens now.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!m_modalHandled);
    // The refusal is shown as a toast, not a dialog, with the translated tip text.
    QCOMPARE(toastText(), translateText(QStringLiteral("#IDS_Disable_BatchSetting_Tips")));
}

void TstMainPageTools::pendingTools_data()
{
    QTest::addColumn<QString>("trigger"); // a tool-bar button or a menu action
    QTest::addColumn<QString>("dialogClass");
    // The page marks the application with this property while the log dialog is open.
    QTest::addColumn<bool>("holdsLogConnections"); // "LOG_CONN_NO_FRESH" while it is open
    QTest::addColumn<bool>("notBuilt");            // a stand-in that says so
    QTest::newRow("setting codes") << QStringLiteral("Id_Btn_SETUP") << QStringLiteral("SetCodeDialog") << false << false;
    QTest::newRow("quick selection") << QStringLiteral("menu_pActQuickSelectiontool")
                                     << QStringLiteral("ZDQuickSelectionToolDialog") << false << false;
    QTest::newRow("device log") << QStringLiteral("menu_log_update") << QStringLiteral("ZDDeviceLogUpdateDlg") << true << false;
}

void TstMainPageTools::pendingTools()
{
    QFETCH(QString, trigger);
    QFETCH(QString, dialogClass);
    QFETCH(bool, holdsLogConnections);
    QFETCH(bool, notBuilt);
    QString opened;
    QString says;
    bool held = false;
    onModal([&](QWidget *modal) {
        opened = QString::fromLatin1(modal->metaObject()->className());
        // Read while the dialog is still open, because the property is checked again after it
        // closes.
        held = qApp->property("LOG_CONN_NO_FRESH").toBool();
        if (auto *label = modal->findChild<QLabel *>(QStringLiteral("labNotBuilt")))
            says = label->text();
        qobject_cast<QDialog *>(modal)->accept();
    });
    // The same column names either a tool button or a menu action; the button is tried first.
    if (auto *button = m_page->findChild<QToolButton *>(trigger))
        button->click();
    else
        m_page->findChild<QAction *>(trigger)->trigger();
    QCOMPARE(opened, dialogClass);
    if (notBuilt) {
        QCOMPARE(says, translateText(QStringLiteral("#IDS_ToolNotBuilt")));
        QVERIFY(!says.startsWith(QLatin1Char('#')));
    }
    QCOMPARE(held, holdsLogConnections);
    QVERIFY(!qApp->property("LOG_CONN_NO_FRESH").toBool()); // the hold ends with the dialog
}

void TstMainPageTools::groupEditingFromButton()
{
    QVERIFY(QMetaObject::invokeMethod(m_page, "OnDeviceClicked", Q_ARG(QString, QStringLiteral("TOOLS1")),
                                      Q_ARG(ZDDeviceInfoMap, kDevice)));
    QSignalSpy listed(m_page->deviceList(), &DeviceListWidget::readyToEditNetGroup);
    m_page->findChild<QPushButton *>(QStringLiteral("Id_Btn_NetworkGroupEdit"))->click();
    // One click makes the list emit its records once and switches the info stack to the editor.
    QCOMPARE(listed.size(), 1);
    QCOMPARE(currentInfoPage(), QStringLiteral("pageNetGroupEdit"));
    // The editor receives as many records as the list emitted.
    QCOMPARE(m_page->groupEditor()->deviceList().size(), listed.first().at(0).value<QList<ZDDeviceInfoMap>>().size());
    // The records follow the list's order.
    QVERIFY(QMetaObject::invokeMethod(
        m_page, "readyToEditNetGroupSlot",
        groupList({groupMember("GB", "00:11:22:33:44:0b"), groupMember("GA", "00:11:22:33:44:0c")})));
    QStringList order;
    for (const NetGroupDeviceInfo &r : m_page->groupEditor()->deviceList())
        order << r.getSN();
    // "GB" was sent before "GA" and stays first, so the editor keeps the list's order rather than
    // sorting by serial.
    QCOMPARE(order, (QStringList{"GB", "GA"}));
    QCOMPARE(m_page->groupEditor()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

void TstMainPageTools::leaveGroupEditing_data()
{
    QTest::addColumn<bool>("changed");
    // The answer is passed to done() as the dialog's result code.
    QTest::addColumn<int>("answer"); // 1 Save, 0 Exit; -1 no question expected
    QTest::addColumn<bool>("stays");
    QTest::newRow("no changes: no question") << false << -1 << false;
    QTest::newRow("changes, save: the editor stays and saves") << true << 1 << true;
    QTest::newRow("changes, exit: back to the tips") << true << 0 << false;
}

void TstMainPageTools::leaveGroupEditing()
{
    QFETCH(bool, changed);
    QFETCH(int, answer);
    QFETCH(bool, stays);
    if (answer == 1)
        ZD_REQUIRE_TEST_NETWORK(); // the save broadcasts the group texts to the test hosts
    enterGroupEditing({groupMember("GA", "00:11:22:33:44:0c")});
    groupEditWidget *editor = m_page->groupEditor();
    if (changed) {
        QVector<NetGroupDeviceInfo> records = editor->deviceList();
        // Works on a copy: the change reaches the editor only through setDeviceList, which is how
        // it sees unsaved changes.
        records[0].setChanged(true);
        editor->setDeviceList(records);
    }
    // Spies are created after entering, so they count only what leaving does.
    QSignalSpy back(m_page, &MainPageClient::signal_rebackDeviceListWidget);
    QSignalSpy refreshed(m_page, &MainPageClient::signal_deviceRefresh);
    QString question;
    onModal([&](QWidget *modal) {
        auto *box = qobject_cast<NMessageBox *>(modal);
        QVERIFY(box);
        for (QLabel *label : box->findChildren<QLabel *>())
            question += label->text();
        box->done(answer);
    });
    // Emitted as the list would when editing ends; the question, if any, is asked inside this
    // emit.
    emit m_page->deviceList()->finishEditNetGroup();
    QCOMPARE(m_modalHandled, answer >= 0);
    if (answer >= 0)
        QVERIFY(question.contains(translateText(QStringLiteral("#IDS_NetGroupChangedTips"))));
    QCOMPARE(currentInfoPage(), stays ? QStringLiteral("pageNetGroupEdit") : QStringLiteral("pageTips"));
    QCOMPARE(back.size(), stays ? 0 : 1);
    // Leaving goes back to the list and refreshes it once; staying does neither.
    QCOMPARE(refreshed.size(), stays ? 0 : 1);
    if (stays)
        QVERIFY(editor->isSaving());
}

// Builds the application object the widgets need and runs every private slot as a test.
QTEST_MAIN(TstMainPageTools)
#include "tst_mainpage_tools.moc"
