// The main page inside a real main window: its form and tool bar, which action buttons a device
// map offers, selection, and the road from a double-click through connect and login to the edit
// panel against simulated devices on loopback (offscreen).
#include "DeviceTestFixture.h"
#include "MainTestEnv.h"
#include "SimDiscoveryResponder.h"
#include "TestSupport.h"
#include "ZDDataStreamCodec.h"
#include "ZDZip.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "devicelist/groupEditWidget.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/DeviceEditClient.h"
#include "shell/MainFrame.h"
#include "shell/MainPageClient.h"
#include "shell/USBDeviceManager.h"
#include "shell/ZDLoaclSettingDlg.h"
#include "devicelist/ChangeNetworkSettingDlg.h"
#include "devicelist/DeviceListWidget.h"
#include "devicelist/NDeviceGroupItem.h"
#include "devicelist/NDeviceList.h"
#include "widgets/ToastLabel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

using Map = QMap<QString, QString>;

class TstMainPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void actionButtons_data();
    void actionButtons();
    void selection();
    void doubleClickOpensEditor_data();
    void doubleClickOpensEditor();
    void straightBackIn_data();
    void straightBackIn();
    void refusedLoginEndsLikeRefusedConnect();
    void refusedConnect();
    void closeRefusedDuringLogin();
    void replacedDuringLogin();
    void localSettingsFromMenu();
    void networkSettingsMap_data();
    void networkSettingsMap();
    void blinkSequence_data();
    void blinkSequence();
    void clickDuringBlink();
    void blinkByNotifyOpensNoLink_data();
    void blinkByNotifyOpensNoLink();
    void noTextCut_data();
    void noTextCut();

private:
    void newFrame();
    void click(const QString &id, const Map &info);
    void doubleClick(const QString &id, const Map &info);
    QString toastText() const;
    QStringList visibleButtons() const;
    // The list starts its scans a moment after it is built: the start forgets every network
    // device without a link, and the end of its port enumeration shows the hint page again. A
    // test whose devices must stay registered and whose page must stay as it left it starts
    // them once that has passed.
    bool listScanned();

    QScopedPointer<MainFrame> m_frame;
    MainPageClient *m_page = nullptr;
    std::unique_ptr<QSignalSpy> m_enumerationEnds;
};

namespace {
// Records the class of every widget shown while it lives (a poll can miss a short overlay).
struct ShowWatcher : QObject
{
    ShowWatcher() { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            classes << QString::fromLatin1(watched->metaObject()->className());
        return false;
    }
    QStringList classes;
};

const char kPackageTexts[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<language><property id="IDS_MainPkgText">Camera text</property></language>)";

// A simulated camera that knows the built-in account, sends its resource package and has a
// current solution (so the editing frame opens without its empty-solution question).
bool startCamera(devtest::SimScanner &camera, const QString &id)
{
    if (!camera.start(id, {{QStringLiteral("VXI SUPPORT"), QStringLiteral("1")}}))
        return false;
    QByteArray package;
    if (!ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray(kPackageTexts)}}, package))
        return false;
    camera.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        m.account.user = QStringLiteral("qelto");
        m.account.password = QStringLiteral("804791");
        m.account.loginReply = R"({"resId":"MAINRES1","level":1})";
        m.answersResource = true;
        m.resourcePackage = package;
        zdsim::SimSolution solution;
        solution.solId = QStringLiteral("S1");
        solution.solName = QStringLiteral("Main");
        m.visionCamera.solutions << solution;
        m.visionCamera.currentId = solution.solId;
        m.identity.vision = true;
    });
    return true;
}

const QStringList kActionButtons{"Id_Btn_VisionSettings", "Id_Btn_QuickSettings", "Id_Btn_AdvancedSettings",
                                 "Id_Btn_NetworkSettings", "Id_Btn_NetworkGroupEdit", "Id_Btn_FirmwareUpgrade"};
}

void TstMainPage::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstMainPage::init()
{
    ZDSettings::instance()->remove(QStringLiteral("deviceLogin"), QStringLiteral("user"));
    ZDSettings::instance()->remove(QStringLiteral("deviceLogin"), QStringLiteral("password"));
    ZDSettings::instance()->remove(QStringLiteral("DEBUG"), QStringLiteral("barcode"));
    newFrame();
}

void TstMainPage::newFrame()
{
    m_frame.reset();
    m_frame.reset(new MainFrame);
    m_enumerationEnds = std::make_unique<QSignalSpy>(ZDDeviceKit::Instance(), &ZDDeviceKit::serialPortDeviceEnumEnd);
    m_page = m_frame->findChild<MainPageClient *>();
    QVERIFY(m_page);
    // These tests select devices themselves; the list's own automatic selection of the devices
    // it discovers (tested with the list) would race them.
    QObject::disconnect(m_page->deviceList(), &DeviceListWidget::deviceClicked, m_page, nullptr);
}

void TstMainPage::cleanup()
{
    m_frame.reset();
    // An enumeration the list started ends here, not in the next test, where its end would pass
    // for that list's own.
    for (QThread *thread : ZDDeviceKit::Instance()->findChildren<QThread *>())
        if (thread->inherits("zdkit::ZDSerialPortDeviceEnum"))
            QVERIFY(thread->wait(zdtest::kHangBoundMs));
    QCoreApplication::sendPostedEvents();
    m_enumerationEnds.reset();
}

bool TstMainPage::listScanned()
{
    return QTest::qWaitFor([this] { return !m_enumerationEnds->isEmpty(); }, zdtest::kHangBoundMs);
}

void TstMainPage::click(const QString &id, const Map &info)
{
    QVERIFY(QMetaObject::invokeMethod(m_page, "OnDeviceClicked", Q_ARG(QString, id), Q_ARG(ZDDeviceInfoMap, info)));
}

void TstMainPage::doubleClick(const QString &id, const Map &info)
{
    QVERIFY(QMetaObject::invokeMethod(m_page, "OnDeviceDClicked", Q_ARG(QString, id), Q_ARG(ZDDeviceInfoMap, info)));
}

QString TstMainPage::toastText() const
{
    return maintest::visibleToastText(m_frame.data());
}

QStringList TstMainPage::visibleButtons() const
{
    QStringList out;
    for (const QString &name : kActionButtons) {
        auto *b = m_page->findChild<QPushButton *>(name);
        if (b && !b->isHidden())
            out << name.mid(7);
    }
    return out;
}

void TstMainPage::construction()
{
    auto *info = m_page->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetInfo"));
    QVERIFY(info);
    QCOMPARE(info->currentWidget()->objectName(), QStringLiteral("pageTips"));
    QStringList pages;
    for (int i = 0; i < info->count(); ++i)
        pages << info->widget(i)->objectName();
    QCOMPARE(pages, (QStringList{"pageTips", "pageNetGroupEdit", "pageDeviceInfo"}));
    // The action buttons in their row order; only the firmware upgrade shows at start.
    QStringList order;
    for (QPushButton *b : m_page->findChild<QWidget *>(QStringLiteral("widgetDeviceTools"))->findChildren<QPushButton *>())
        order << b->objectName();
    QCOMPARE(order, kActionButtons);
    QCOMPARE(visibleButtons(), QStringList{"FirmwareUpgrade"});

    auto *home = m_page->findChild<QToolButton *>(QStringLiteral("Id_Btn_MainPage"));
    QVERIFY(home && home->isChecked());
    home->click();
    QVERIFY(home->isChecked());
    for (const char *name : {"Id_Btn_Settings", "Id_Btn_Tools"}) {
        auto *b = m_page->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY(b && b->menu());
        QCOMPARE(b->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(home->group(), b->group());
    }
    QStringList tools;
    for (QToolButton *b : m_page->findChild<QWidget *>(QStringLiteral("stackToolbar"))->findChildren<QToolButton *>())
        tools << b->objectName();
    QCOMPARE(tools, (QStringList{"Id_Btn_MainPage", "Id_Btn_Settings", "Id_Btn_Tools", "Id_Btn_BatchSetting", "Id_Btn_SETUP"}));
    QStringList actions;
    for (const char *name : {"Id_Btn_Settings", "Id_Btn_Tools"})
        for (QAction *a : m_page->findChild<QToolButton *>(QLatin1String(name))->menu()->actions())
            actions << a->objectName();
    QCOMPARE(actions, (QStringList{"menu_local_setting", "menu_ftp", "menu_pActQuickSelectiontool", "menu_log_update",
                                   "menu_cmd"}));
    QCOMPARE(m_page->groupEditor()->parentWidget()->objectName(), QStringLiteral("pageNetGroupEdit"));
    QVERIFY(m_page->canLeave());
    QVERIFY(!m_page->isBusy());
}

void TstMainPage::actionButtons_data()
{
    QTest::addColumn<Map>("info");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QStringList>("visible");
    const QStringList barcodeNet{"QuickSettings", "AdvancedSettings", "NetworkSettings", "FirmwareUpgrade"};
    QTest::newRow("offline demo") << Map{{"offLine", "1"}, {"Supp Gr", "1"}} << false
                                  << QStringList{"QuickSettings", "AdvancedSettings"};
    QTest::newRow("network scanner") << Map{} << false << barcodeNet;
    QTest::newRow("camera") << Map{{"VXI SUPPORT", "1"}} << false
                            << QStringList{"VisionSettings", "NetworkSettings", "FirmwareUpgrade"};
    QTest::newRow("camera, debug barcode") << Map{{"VXI SUPPORT", "1"}} << true
                                           << QStringList{"VisionSettings", "QuickSettings", "AdvancedSettings",
                                                          "NetworkSettings", "FirmwareUpgrade"};
    QTest::newRow("USB without NET keys") << Map{{"Device Type", "1"}, {"NETDEN", "1"}} << false
                                          << QStringList{"QuickSettings", "AdvancedSettings", "FirmwareUpgrade"};
    QTest::newRow("USB with NET keys")
        << Map{{"Device Type", "1"}, {"NETDEN", "1"}, {"NETLPA", "1"}, {"NETSMK", "1"}, {"NETGIP", "1"}} << false
        << barcodeNet;
    QTest::newRow("groups 1") << Map{{"Supp Gr", "1"}} << false
                              << QStringList{"QuickSettings", "AdvancedSettings", "NetworkSettings",
                                             "NetworkGroupEdit", "FirmwareUpgrade"};
    QTest::newRow("groups x") << Map{{"Supp Gr", "x"}} << false << barcodeNet;
    QTest::newRow("online 0") << Map{{"Online", "0"}, {"Supp Gr", "1"}} << false << QStringList{};
    QTest::newRow("online not a number") << Map{{"Online", "x"}} << false << QStringList{};
    QTest::newRow("online 1") << Map{{"Online", "1"}} << false << barcodeNet;
}

void TstMainPage::actionButtons()
{
    QFETCH(Map, info);
    QFETCH(bool, debug);
    QFETCH(QStringList, visible);
    if (debug)
        ZDSettings::instance()->setValue(QStringLiteral("barcode"), QStringLiteral("1"), QStringLiteral("DEBUG"));
    click(QStringLiteral("DEV1"), info);
    QCOMPARE(m_page->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetInfo"))->currentWidget()->objectName(),
             QStringLiteral("pageDeviceInfo"));
    QCOMPARE(visibleButtons(), visible);
}

void TstMainPage::selection()
{
    const Map info{{"IP", "198.51.100.1"}};
    click(QStringLiteral("A"), info);
    QPointer<ZDDeviceConnector> first = m_page->currentConnector();
    QVERIFY(first);
    click(QStringLiteral("A"), info);
    QCOMPARE(m_page->currentConnector(), first.data());
    click(QStringLiteral("B"), info);
    QVERIFY(m_page->currentConnector() != first.data());
    QCOMPARE(m_page->currentConnector()->deviceId(), QStringLiteral("B"));
    QTRY_VERIFY_WITH_TIMEOUT(!first, zdtest::kHangBoundMs); // handed to deleteLater
    // Updates reach only the same device.
    const Map newer{{"IP", "198.51.100.1"}, {"Product Name", "New"}};
    QVERIFY(QMetaObject::invokeMethod(m_page, "OnDeviceUpdated", Q_ARG(QString, QStringLiteral("A")),
                                      Q_ARG(ZDDeviceInfoMap, newer)));
    QVERIFY(!m_page->currentConnector()->deviceInfo().contains(QStringLiteral("Product Name")));
    QVERIFY(QMetaObject::invokeMethod(m_page, "OnDeviceUpdated", Q_ARG(QString, QStringLiteral("B")),
                                      Q_ARG(ZDDeviceInfoMap, newer)));
    QCOMPARE(m_page->currentConnector()->deviceInfo().value(QStringLiteral("Product Name")), QStringLiteral("New"));
    // A device list change brings the hint back.
    QVERIFY(QMetaObject::invokeMethod(m_page, "OnDeviceListChanged"));
    QCOMPARE(m_page->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetInfo"))->currentWidget()->objectName(),
             QStringLiteral("pageTips"));
}

void TstMainPage::doubleClickOpensEditor_data()
{
    QTest::addColumn<QString>("button"); // empty: a double-click
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("kind"); // the simulated scanner or camera, or a demo device of the list
    QTest::newRow("double-click") << QString() << 1 << "scanner";
    QTest::newRow("advanced settings") << QStringLiteral("Id_Btn_AdvancedSettings") << 2 << "scanner";
    QTest::newRow("offline demo device") << QString() << 1 << "offline";
    QTest::newRow("camera, built-in account accepted") << QString() << 3 << "camera";
}

void TstMainPage::doubleClickOpensEditor()
{
    QFETCH(QString, button);
    QFETCH(int, mode);
    QFETCH(QString, kind);
    const bool offline = kind == QLatin1String("offline");
    QVERIFY(listScanned());
    devtest::SimScanner scanner;
    if (kind == QLatin1String("camera")) {
        QVERIFY(startCamera(scanner, QStringLiteral("MAINCAM2")));
    } else {
        QVERIFY(scanner.start(QStringLiteral("MAINPAGE1")));
    }
    if (offline) {
        const QMap<QString, DeviceModelInfo> models = ZDDeviceConfigs::instance()->categories.value(QStringLiteral("HandScan"));
        QVERIFY(!models.isEmpty());
        scanner.id = QStringLiteral("offLine_") + models.first().name;
        scanner.info = Map{{"offLine", "1"}, {"offLine_xml", models.first().xml}, {"Product Name", models.first().name}};
    }
    click(scanner.id, scanner.info);
    QPointer<ZDDeviceConnector> used = m_page->currentConnector();
    ShowWatcher shown;
    if (button.isEmpty())
        doubleClick(scanner.id, scanner.info);
    else
        m_page->findChild<QPushButton *>(button)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->getCurPanelId(), DeviceEditPanel, zdtest::kHangBoundMs);
    QVERIFY(shown.classes.contains(QStringLiteral("WaittingWidget")));
    auto *editor = m_frame->findChild<DeviceEditClient *>();
    QVERIFY(editor);
    QCOMPARE(editor->deviceId(), scanner.id);
    QCOMPARE(editor->editMode(), mode);
    QCOMPARE(ZDLoginedDevicesManage::instance()->connector(scanner.id).data(), used.data());
    QVERIFY(!USBDeviceManager::instance()->isEnabled());
    QCOMPARE(m_page->pendingEditMode(), 0);
    QCOMPARE(scanner.payloads().isEmpty(), offline);

    // Back on the main page: every device logged out, a fresh connection for the same device.
    m_frame->showPanel(MainPanel);
    QVERIFY(!ZDLoginedDevicesManage::instance()->connector(scanner.id));
    QTRY_VERIFY_WITH_TIMEOUT(!used, zdtest::kHangBoundMs);
    QVERIFY(m_page->currentConnector());
    QCOMPARE(m_page->currentConnector()->deviceId(), scanner.id);
    QVERIFY(!m_page->currentConnector()->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(scanner.device()->connectionCount(), 0, zdtest::kHangBoundMs);
    QVERIFY(USBDeviceManager::instance()->isEnabled());
}

void TstMainPage::straightBackIn_data()
{
    QTest::addColumn<bool>("camera");
    QTest::newRow("scanner") << false;
    QTest::newRow("camera") << true;
}

// Back on the main page (every device logged out, the old connection objects deleted later) and
// at once, before the event loop ran, the same device opened again, a few times over: the old
// objects go while the new login waits for the device, or after it, and their end must leave the
// new link up (a camera's object closed the link it found open, which was the new one by then).
void TstMainPage::straightBackIn()
{
    QFETCH(bool, camera);
    QVERIFY(listScanned());
    devtest::SimScanner device;
    if (camera)
        QVERIFY(startCamera(device, QStringLiteral("MAINCAM3")));
    else
        QVERIFY(device.start(QStringLiteral("MAINPAGE3")));
    click(device.id, device.info);
    QPointer<ZDDeviceConnector> previous;
    for (int round = 0; round < 3; ++round) {
        devtest::registerDevice(device.id, device.info); // the list's scans drop devices without a link
        doubleClick(device.id, device.info);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->getCurPanelId(), DeviceEditPanel, zdtest::kHangBoundMs);
        QCOMPARE(toastText(), QString());
        const QPointer<ZDDeviceConnector> now = ZDLoginedDevicesManage::instance()->connector(device.id);
        QVERIFY(now);
        QTRY_VERIFY_WITH_TIMEOUT(!previous, zdtest::kHangBoundMs); // deleted from the event loop: during the login's waits or after them
        QVERIFY2(now->isConnected(), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(devtest::exchangeMarker(now.data()));
        m_frame->showPanel(MainPanel);
        previous = now;
    }
}

namespace {
// Collects every log line written while it lives.
struct LogCapture
{
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    LogCapture() { lines().clear(); previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { lines().append(text); }
    QtMessageHandler previous = nullptr;
};
} // namespace

void TstMainPage::refusedLoginEndsLikeRefusedConnect()
{
    QVERIFY(listScanned());
    devtest::SimScanner camera;
    QVERIFY(camera.start(QStringLiteral("MAINCAM1"), {{QStringLiteral("VXI SUPPORT"), QStringLiteral("1")}}));
    ZDSettings::instance()->setValue(QStringLiteral("user"), QStringLiteral("fieldadmin"), QStringLiteral("deviceLogin"));
    ZDSettings::instance()->setValue(QStringLiteral("password"), QStringLiteral("s3cr3t-x"), QStringLiteral("deviceLogin"));
    LogCapture log;
    click(camera.id, camera.info);
    int modeDuringLogin = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] { if (m_page->isBusy()) modeDuringLogin = m_page->pendingEditMode(); });
    poll.start(5);
    doubleClick(camera.id, camera.info);
    QTRY_VERIFY_WITH_TIMEOUT(!toastText().isEmpty(), zdtest::kHangBoundMs);
    poll.stop();
    QCOMPARE(modeDuringLogin, 3); // a camera opens the vision editor
    // The refused connection is closed and stays closed (no reconnecting).
    QVERIFY(!m_page->currentConnector()->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(camera.device()->connectionCount(), 0, zdtest::kHangBoundMs);
    // Nothing is left to reconnect (the socket's reconnection timer goes with the connection):
    // the kit holds no connection for the camera.
    QByteArray noReply;
    QCOMPARE(ZDDeviceKit::Instance()->sendBinaryMessage(
                 camera.id, ZDMakeDataStreamCmd(devtest::markerCode().toLatin1(), Protocol_7E01), noReply, 1000),
             int(SendResult_NoConnection));
    for (const QString &line : LogCapture::lines())
        QVERIFY2(!line.contains(QLatin1String("s3cr3t-x")) && !line.contains(QLatin1String("fieldadmin")), qPrintable(line));
    // The connector's own code, printed as it comes.
    QCOMPARE(toastText(), translateText(QStringLiteral("#IDS_DeviceConnectFail_Errcode")).arg(-2));
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
    QCOMPARE(m_page->pendingEditMode(), 0);
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QVERIFY(!m_page->isBusy());
    // The account of the settings file went to the device as it is.
    bool sent = false;
    for (const QByteArray &p : camera.payloads()) {
        sent = sent || p == "#USRLGI{\"usrName\":\"fieldadmin\",\"usrPwd\":\"s3cr3t-x\"}";
    }
    QVERIFY(sent);
    // A later connection report (a tool connecting the device) starts no login.
    const int frames = camera.payloads().size();
    devtest::registerDevice(camera.id, camera.info); // the list's scans may have dropped it meanwhile
    QVERIFY(m_page->currentConnector()->connectDevice(true));
    QTRY_VERIFY_WITH_TIMEOUT(m_page->currentConnector()->isConnected(), zdtest::kHangBoundMs);
    QVERIFY(devtest::exchangeMarker(m_page->currentConnector()));
    QCOMPARE(devtest::beforeMarker(camera.payloads()).size(), frames);
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
    m_page->currentConnector()->disconnectDeviceEx();
    QTRY_COMPARE_WITH_TIMEOUT(camera.device()->connectionCount(), 0, zdtest::kHangBoundMs);
}

void TstMainPage::refusedConnect()
{
    click(QStringLiteral("BUSY1"), Map{{"IP", "127.0.0.1"}, {"Is Connected To Configtool", "1"}});
    doubleClick(QStringLiteral("BUSY1"), Map{});
    QCOMPARE(toastText(), translateText(QStringLiteral("#IDS_DeviceUnconnect")));
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QCOMPARE(m_page->pendingEditMode(), 0);
}

void TstMainPage::closeRefusedDuringLogin()
{
    QVERIFY(listScanned());
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("MAINSLOW1")));
    // Slow enough for the 5 ms poll to see the login running, short enough that the whole
    // synchronisation stays far inside the kit's time-outs on a loaded machine.
    scanner.device()->setLateReplyMs(20);
    scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::LateReply);
    click(scanner.id, scanner.info);
    bool busySeen = false;
    bool leaveRefused = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (m_page->isBusy()) {
            // The list re-selecting the same row meanwhile must not cancel the editor.
            if (!busySeen)
                click(scanner.id, scanner.info);
            busySeen = true;
            leaveRefused = leaveRefused || !m_frame->canCurrentPanelLeave();
        }
    });
    poll.start(5);
    doubleClick(scanner.id, scanner.info);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->getCurPanelId(), DeviceEditPanel, zdtest::kHangBoundMs);
    poll.stop();
    QVERIFY(busySeen);
    QVERIFY(leaveRefused);
    QVERIFY(!m_page->isBusy());
    QVERIFY(m_page->canLeave());
}

void TstMainPage::replacedDuringLogin()
{
    QVERIFY(listScanned());
    devtest::SimScanner slow;
    QVERIFY(slow.start(QStringLiteral("MAINSLOW2")));
    slow.device()->setLateReplyMs(60);
    slow.device()->setFailure(zdsim::SimulatedDevice::Failure::LateReply);
    const Map other{{"IP", "198.51.100.2"}, {"Product Name", "Other"}};
    click(slow.id, slow.info);
    QPointer<ZDDeviceConnector> replaced = m_page->currentConnector();
    // An off-line report makes the list select another device while the login runs.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (m_page->isBusy()) {
            poll.stop();
            click(QStringLiteral("OTHER"), other);
        }
    });
    poll.start(5);
    doubleClick(slow.id, slow.info);
    QTRY_VERIFY_WITH_TIMEOUT(!replaced, zdtest::kHangBoundMs);
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
    QCOMPARE(m_page->currentConnector()->deviceId(), QStringLiteral("OTHER"));
    QVERIFY(!ZDLoginedDevicesManage::instance()->connector(slow.id));
    QVERIFY(!m_page->isBusy());
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(slow.device()->connectionCount(), 0, zdtest::kHangBoundMs);
    QCOMPARE(toastText(), QString());
}

void TstMainPage::localSettingsFromMenu()
{
    QString opened;
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (qobject_cast<ZDLoaclSettingDlg *>(modal))
            opened = modal->metaObject()->className();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    m_page->findChild<QAction *>(QStringLiteral("menu_local_setting"))->trigger();
    QCOMPARE(opened, QStringLiteral("ZDLoaclSettingDlg"));
}

void TstMainPage::networkSettingsMap_data()
{
    QTest::addColumn<Map>("info");
    QTest::addColumn<Map>("expected");
    QTest::newRow("network device")
        << Map{{"Ip Address", "198.51.100.1"}, {"SubNetmask", "255.255.255.0"}, {"Gateway Address", "198.51.100.254"},
               {"Use DHCP", "0"}, {"MAC Address", "00:11:22:33:44:55"}, {"Serial Number", "S1"}, {"Product Name", "P"}}
        << Map{{"Ip Address", "198.51.100.1"}, {"SubNetmask", "255.255.255.0"}, {"Gateway Address", "198.51.100.254"},
               {"Use DHCP", "0"}, {"MAC Address", "00:11:22:33:44:55"}, {"Serial Number", "S1"}};
    QTest::newRow("USB device with NET keys")
        << Map{{"Device Type", "1"}, {"NETLPA", "198.51.100.9"}, {"NETSMK", "255.255.0.0"}, {"NETGIP", "198.51.100.1"},
               {"NETDEN", "1"}}
        << Map{{"Ip Address", "198.51.100.9"}, {"SubNetmask", "255.255.0.0"}, {"Gateway Address", "198.51.100.1"},
               {"Use DHCP", "1"}, {"usb", "1"}};
}

void TstMainPage::networkSettingsMap()
{
    QFETCH(Map, info);
    QFETCH(Map, expected);
    click(QStringLiteral("NETDEV"), info);
    Map received;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<ChangeNetworkSettingDlg *>(QApplication::activeModalWidget())) {
            received = dialog->settings();
            dialog->reject();
        }
    });
    QSignalSpy refreshed(m_page, &MainPageClient::signal_deviceRefresh);
    m_page->findChild<QPushButton *>(QStringLiteral("Id_Btn_NetworkSettings"))->click();
    QCOMPARE(received, expected);
    // Cancelled: no success toast and no refresh.
    QCOMPARE(refreshed.size(), 0);
    QCOMPARE(toastText(), QString());
}

void TstMainPage::blinkSequence_data()
{
    QTest::addColumn<bool>("nakQuery");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::newRow("query answered: illumination cycled and restored")
        << false
        << QList<QByteArray>{"@ILLSCN*", "#ILLSCN0", "#ILLSCN2", "#ILLSCN1", "#SCNTRG1", "#SCNTRG0"};
    QTest::newRow("query refused: the trigger pulse still runs")
        << true << QList<QByteArray>{"@ILLSCN*", "#SCNTRG1", "#SCNTRG0"};
}

void TstMainPage::blinkSequence()
{
    QFETCH(bool, nakQuery);
    QFETCH(QList<QByteArray>, expected);
    QVERIFY(listScanned());
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("MAINBLINK1")));
    scanner.set(QStringLiteral("ILLSCN"), "1");
    scanner.set(QStringLiteral("SCNTRG"), "0");
    if (nakQuery)
        scanner.device()->setNakCodes({QStringLiteral("ILLSCN")});
    // Another device is shown; the blink must leave it current.
    const Map shown{{"IP", "198.51.100.2"}, {"Product Name", "Shown"}};
    click(QStringLiteral("SHOWN"), shown);
    QVERIFY(QMetaObject::invokeMethod(m_page, "deviceBlink", Q_ARG(QString, scanner.id),
                                      QGenericArgument("QMap<QString,QString>", &scanner.info)));
    QCOMPARE(scanner.payloads(), expected);
    const QList<zdsim::CommandFrame> frames = scanner.device()->receivedFrames();
    for (int i = 2; i < frames.size(); ++i)
        QVERIFY2(frames.at(i).receivedMs - frames.at(i - 1).receivedMs >= 20, frames.at(i).payload.constData());
    QTRY_COMPARE_WITH_TIMEOUT(scanner.device()->connectionCount(), 0, zdtest::kHangBoundMs);
    QCOMPARE(m_page->currentConnector()->deviceId(), QStringLiteral("SHOWN"));
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
}

void TstMainPage::clickDuringBlink()
{
    QVERIFY(listScanned());
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("MAINBLINK3")));
    scanner.set(QStringLiteral("ILLSCN"), "1");
    scanner.set(QStringLiteral("SCNTRG"), "0");
    scanner.device()->setLateReplyMs(60);
    scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::LateReply);
    QPointer<ZDDeviceConnector> blinking;
    devtest::SimScanner other;
    QVERIFY(other.start(QStringLiteral("MAINOTHER1")));
    // The user clicks another row while the blink waits for its first reply.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (!scanner.device()->receivedFrames().isEmpty()) {
            poll.stop();
            blinking = m_page->currentConnector();
            click(other.id, other.info);
        }
    });
    poll.start(5);
    QVERIFY(QMetaObject::invokeMethod(m_page, "deviceBlink", Q_ARG(QString, scanner.id),
                                      QGenericArgument("QMap<QString,QString>", &scanner.info)));
    QVERIFY(blinking);
    QTRY_VERIFY_WITH_TIMEOUT(!blinking, zdtest::kHangBoundMs);
    QCOMPARE(m_page->currentConnector()->deviceId(), other.id);
    QCOMPARE(m_page->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetInfo"))->currentWidget()->objectName(),
             QStringLiteral("pageDeviceInfo"));
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(scanner.device()->connectionCount(), 0, zdtest::kHangBoundMs);
    // The blink stopped with its link: no trigger pulse went out.
    for (const QByteArray &p : scanner.payloads())
        QVERIFY2(!p.startsWith("#SCNTRG"), p.constData());

    // The clicked device's connection is wired once: its connection report logs in once.
    QSignalSpy states(m_page->currentConnector(), &ZDDeviceConnector::deviceStateChanged);
    doubleClick(other.id, other.info);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->getCurPanelId(), DeviceEditPanel, zdtest::kHangBoundMs);
    // A second wiring would log in again on the same report, posted with the first: it runs
    // before the marker goes out.
    QVERIFY(devtest::exchangeMarker(m_page->currentConnector()));
    int logins = 0;
    for (const QList<QVariant> &args : states)
        logins += args.at(0).value<DeviceState>() == DeviceState_LoggedIn;
    QCOMPARE(logins, 1);

    // The hidden list re-selecting another row leaves the editor's connection to the registry.
    QPointer<ZDDeviceConnector> editing = ZDLoginedDevicesManage::instance()->connector(other.id);
    QVERIFY(editing);
    click(QStringLiteral("ELSEWHERE"), Map{{"IP", "198.51.100.2"}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editing);
    QCOMPARE(ZDLoginedDevicesManage::instance()->connector(other.id).data(), editing.data());
}

void TstMainPage::blinkByNotifyOpensNoLink_data()
{
    QTest::addColumn<QString>("notify");
    QTest::newRow("notify 1: a datagram") << QStringLiteral("1");
    QTest::newRow("notify 0: nothing") << QStringLiteral("0");
}

void TstMainPage::blinkByNotifyOpensNoLink()
{
    QFETCH(QString, notify);
    ZD_REQUIRE_TEST_NETWORK(); // the request is a broadcast on the test hosts
    zdsim::SimDiscoveryResponder responder;
    QVERIFY(responder.start());
    zdsim::SimDiscoveryResponder::Device listed;
    listed.mac = zdsim::SimDiscoveryResponder::macFor(7);
    listed.serial = QStringLiteral("MAINBLINK2");
    listed.ip = QLatin1String(zdtest::testHostB());
    responder.addDevice(listed);
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("MAINBLINK2")));
    Map info = scanner.info;
    info.insert(QStringLiteral("Supp Blink Notify"), notify);
    info.insert(QStringLiteral("MAC Address"), listed.mac);
    info.insert(QStringLiteral("Serial Number"), listed.serial);
    // The kit sends broadcast commands only once a broadcast scan runs, and the page starts its
    // scan on a timer: a blink request for a device nobody has shows when it does.
    const Map marker{{QStringLiteral("Serial Number"), QStringLiteral("MARKER")},
                     {QStringLiteral("MAC Address"), zdsim::SimDiscoveryResponder::macFor(99)}};
    QTRY_COMPARE_WITH_TIMEOUT(ZDDeviceKit::Instance()->blinkNotify(marker), 0, zdtest::kHangBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(responder.requestCount(0x50) > 0, zdtest::kHangBoundMs);
    responder.clearRequests();
    QVERIFY(QMetaObject::invokeMethod(m_page, "deviceBlink", Q_ARG(QString, scanner.id),
                                      QGenericArgument("QMap<QString,QString>", &info)));
    if (notify == QLatin1String("1")) {
        QTRY_VERIFY_WITH_TIMEOUT(responder.device(listed.mac).blinkCount > 0, zdtest::kHangBoundMs);
        // One request, copied once per sending interface at most.
        QSet<QString> senders;
        for (const zdsim::SimDiscoveryResponder::Request &r : responder.requests()) {
            // A copy of the readiness marker from the second interface may come late.
            if (r.command != 0x50 || r.payload.contains("Serial Number=MARKER;"))
                continue;
            QVERIFY(r.payload.contains("Serial Number=MAINBLINK2;"));
            QVERIFY2(!senders.contains(r.from.toString()), qPrintable(r.from.toString()));
            senders.insert(r.from.toString());
        }
    } else {
        // A blink request for a device nobody has, on the same socket: once the devices hear it,
        // nothing went out before it.
        QCOMPARE(ZDDeviceKit::Instance()->blinkNotify(marker), 0);
        QTRY_VERIFY_WITH_TIMEOUT(responder.requestCount(0x50) > 0, zdtest::kHangBoundMs);
        for (const zdsim::SimDiscoveryResponder::Request &r : responder.requests())
            QVERIFY(r.command != 0x50 || r.payload.contains("Serial Number=MARKER;"));
    }
    QCOMPARE(scanner.device()->connectionCount(), 0);
    QVERIFY(scanner.payloads().isEmpty());
    // The list may have selected the listed device meanwhile; nothing was connected.
    QVERIFY(!m_page->currentConnector() || !m_page->currentConnector()->isConnected());
}

namespace {
// The shown buttons and labels under `root` that are narrower than their text needs as their
// style draws it (padding, border and font of the style sheets included): their text is cut.
// A label that wraps its words is left out (it grows in height).
QStringList cutTexts(const QWidget *root)
{
    QStringList cut;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        QString text;
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap())
            text = label->text();
        if (text.isEmpty() || !w->isVisible())
            continue;
        const int needed = w->sizeHint().width();
        if (w->width() < needed)
            cut << QStringLiteral("%1 \"%2\" (%3 px, needs %4)").arg(w->objectName(), text).arg(w->width()).arg(needed);
    }
    return cut;
}
} // namespace

void TstMainPage::noTextCut_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << QStringLiteral("zh_cn");
    QTest::newRow("English") << QStringLiteral("en");
}

// The main window at its first size (what it takes on a 1920 x 1080 screen) in each language: the
// main page with a listed device, its information pane, and the editing panel of a scanner.
void TstMainPage::noTextCut()
{
    QFETCH(QString, language);
    ZD_REQUIRE_TEST_NETWORK(); // the main page's list broadcasts its searches
    QVERIFY(ZDSettings::instance()->setLanguage(language));
    const auto english = qScopeGuard([] { ZDSettings::instance()->setLanguage(QStringLiteral("en")); });
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("MAINTEXTS")));

    newFrame();
    m_frame->resize(1400, 900);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.data()));
    QCOMPARE(m_frame->size(), QSize(1400, 900));
    // A network device as the kit reports it: its row shows the alias and blink buttons.
    emit ZDDeviceKit::Instance()->deviceUpdated(
        QStringLiteral("net-texts"), Map{{"Product Name", "SimScan 500"}, {"Serial Number", "NETTEXTS"},
                                         {"Ip Address", "198.18.0.7"}, {"Supp Blink Notify", "1"}});
    NDeviceGroupItem *network = m_page->deviceList()->allDeviceList()->findGroup(DeviceListGroups::network);
    QVERIFY(network && network->findItem(QStringLiteral("net-texts"), true));
    QCoreApplication::processEvents();
    QStringList cut = cutTexts(m_frame.data());
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("main page: ") + cut.join(QStringLiteral("; "))));

    click(scanner.id, scanner.info);
    QCoreApplication::processEvents();
    cut = cutTexts(m_frame.data());
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("information pane: ") + cut.join(QStringLiteral("; "))));

    devtest::registerDevice(scanner.id, scanner.info); // the list's scans drop devices without a link
    doubleClick(scanner.id, scanner.info);
    QTRY_VERIFY2_WITH_TIMEOUT(m_frame->getCurPanelId() == DeviceEditPanel, qPrintable(toastText()), zdtest::kHangBoundMs);
    QCoreApplication::processEvents();
    cut = cutTexts(m_frame.data());
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("editing panel: ") + cut.join(QStringLiteral("; "))));
    m_frame->showPanel(MainPanel);
}

QTEST_MAIN(TstMainPage)
#include "tst_mainpage.moc"
