// The main page inside a real main window: its form and tool bar, which action buttons a device
// map offers, selection, and the road from a double-click through connect and login to the edit
// panel against simulated devices on loopback (offscreen).
#include "DeviceTestFixture.h"
#include "MainTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/DeviceEditClient.h"
#include "shell/MainFrame.h"
#include "shell/MainPageClient.h"
#include "shell/USBDeviceManager.h"
#include "shell/ZDLoaclSettingDlg.h"
#include "devicelist/ChangeNetworkSettingDlg.h"
#include "widgets/ToastLabel.h"

#include <QButtonGroup>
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

private:
    void click(const QString &id, const Map &info);
    void doubleClick(const QString &id, const Map &info);
    QString toastText() const;
    QStringList visibleButtons() const;

    QScopedPointer<MainFrame> m_frame;
    MainPageClient *m_page = nullptr;
};

namespace {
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
    m_frame.reset(new MainFrame);
    m_page = m_frame->findChild<MainPageClient *>();
    QVERIFY(m_page);
}

void TstMainPage::cleanup()
{
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    // The newest visible toast.
    QString text;
    for (ToastLabel *toast : m_frame->findChildren<ToastLabel *>())
        if (toast->isVisible())
            text = toast->text();
    return text;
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
    QVERIFY(m_page->findChild<QAction *>(QStringLiteral("menu_local_setting")));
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
    QTRY_VERIFY(!first); // handed to deleteLater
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
    QTest::newRow("double-click") << QString() << 1;
    QTest::newRow("advanced settings") << QStringLiteral("Id_Btn_AdvancedSettings") << 2;
}

void TstMainPage::doubleClickOpensEditor()
{
    QFETCH(QString, button);
    QFETCH(int, mode);
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("MAINPAGE1")));
    click(scanner.id, scanner.info);
    QPointer<ZDDeviceConnector> used = m_page->currentConnector();
    bool overlaySeen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] { overlaySeen = overlaySeen || (m_frame->waitingOverlay() && m_frame->waitingOverlay()->isVisible()); });
    poll.start(5);
    if (button.isEmpty())
        doubleClick(scanner.id, scanner.info);
    else
        m_page->findChild<QPushButton *>(button)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->getCurPanelId(), DeviceEditPanel, 10000);
    poll.stop();
    QVERIFY(overlaySeen);
    auto *editor = m_frame->findChild<DeviceEditClient *>();
    QVERIFY(editor);
    QCOMPARE(editor->deviceId(), scanner.id);
    QCOMPARE(editor->editMode(), mode);
    QCOMPARE(ZDLoginedDevicesManage::instance()->connector(scanner.id).data(), used.data());
    QVERIFY(!USBDeviceManager::instance()->isEnabled());
    QCOMPARE(m_page->pendingEditMode(), 0);
    QVERIFY(scanner.payloads().size() > 0);

    // Back on the main page: every device logged out, a fresh connection for the same device.
    m_frame->showPanel(MainPanel);
    QVERIFY(!ZDLoginedDevicesManage::instance()->connector(scanner.id));
    QTRY_VERIFY(!used);
    QVERIFY(m_page->currentConnector());
    QCOMPARE(m_page->currentConnector()->deviceId(), scanner.id);
    QVERIFY(!m_page->currentConnector()->isConnected());
    QTRY_COMPARE(scanner.device()->connectionCount(), 0);
    QVERIFY(USBDeviceManager::instance()->isEnabled());
}

void TstMainPage::refusedLoginEndsLikeRefusedConnect()
{
    devtest::SimScanner camera;
    QVERIFY(camera.start(QStringLiteral("MAINCAM1"), {{QStringLiteral("VXI SUPPORT"), QStringLiteral("1")}}));
    ZDSettings::instance()->setValue(QStringLiteral("user"), QStringLiteral("fieldadmin"), QStringLiteral("deviceLogin"));
    ZDSettings::instance()->setValue(QStringLiteral("password"), QStringLiteral("s3cr3t-x"), QStringLiteral("deviceLogin"));
    click(camera.id, camera.info);
    doubleClick(camera.id, camera.info);
    QTRY_VERIFY_WITH_TIMEOUT(!toastText().isEmpty(), 20000);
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
    QVERIFY(m_page->currentConnector()->connectDevice(true));
    QTRY_VERIFY(m_page->currentConnector()->isConnected());
    QTest::qWait(200);
    QCOMPARE(camera.payloads().size(), frames);
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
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
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("MAINSLOW1")));
    // Slow enough for the 5 ms poll to see the login running, short enough that the whole
    // synchronisation stays far inside the kit's time-outs on a loaded machine.
    scanner.device()->setLateReplyMs(20);
    click(scanner.id, scanner.info);
    bool busySeen = false;
    bool leaveRefused = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (m_page->isBusy()) {
            busySeen = true;
            leaveRefused = leaveRefused || !m_frame->canCurrentPanelLeave();
        }
    });
    poll.start(5);
    doubleClick(scanner.id, scanner.info);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->getCurPanelId(), DeviceEditPanel, 15000);
    poll.stop();
    QVERIFY(busySeen);
    QVERIFY(leaveRefused);
    QVERIFY(!m_page->isBusy());
    QVERIFY(m_page->canLeave());
}

void TstMainPage::replacedDuringLogin()
{
    devtest::SimScanner slow;
    QVERIFY(slow.start(QStringLiteral("MAINSLOW2")));
    slow.device()->setLateReplyMs(60);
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
    QTRY_VERIFY_WITH_TIMEOUT(!replaced, 15000);
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
    QCOMPARE(m_page->currentConnector()->deviceId(), QStringLiteral("OTHER"));
    QVERIFY(!ZDLoginedDevicesManage::instance()->connector(slow.id));
    QVERIFY(!m_page->isBusy());
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QTRY_COMPARE(slow.device()->connectionCount(), 0);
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
    QTRY_COMPARE(scanner.device()->connectionCount(), 0);
    QCOMPARE(m_page->currentConnector()->deviceId(), QStringLiteral("SHOWN"));
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
}

void TstMainPage::clickDuringBlink()
{
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("MAINBLINK3")));
    scanner.set(QStringLiteral("ILLSCN"), "1");
    scanner.set(QStringLiteral("SCNTRG"), "0");
    scanner.device()->setLateReplyMs(60);
    QPointer<ZDDeviceConnector> blinking;
    const Map other{{"IP", "198.51.100.2"}, {"Product Name", "Other"}};
    // The user clicks another row while the blink waits for its first reply.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (!scanner.device()->receivedFrames().isEmpty()) {
            poll.stop();
            blinking = m_page->currentConnector();
            click(QStringLiteral("OTHER"), other);
        }
    });
    poll.start(5);
    QVERIFY(QMetaObject::invokeMethod(m_page, "deviceBlink", Q_ARG(QString, scanner.id),
                                      QGenericArgument("QMap<QString,QString>", &scanner.info)));
    QVERIFY(blinking);
    QTRY_VERIFY(!blinking);
    QCOMPARE(m_page->currentConnector()->deviceId(), QStringLiteral("OTHER"));
    QCOMPARE(m_page->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetInfo"))->currentWidget()->objectName(),
             QStringLiteral("pageDeviceInfo"));
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QTRY_COMPARE(scanner.device()->connectionCount(), 0);
    // The blink stopped with its link: no trigger pulse went out.
    for (const QByteArray &p : scanner.payloads())
        QVERIFY2(!p.startsWith("#SCNTRG"), p.constData());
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
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("MAINBLINK2")));
    Map info = scanner.info;
    info.insert(QStringLiteral("Supp Blink Notify"), notify);
    QVERIFY(QMetaObject::invokeMethod(m_page, "deviceBlink", Q_ARG(QString, scanner.id),
                                      QGenericArgument("QMap<QString,QString>", &info)));
    QTest::qWait(100);
    QCOMPARE(scanner.device()->connectionCount(), 0);
    QVERIFY(scanner.payloads().isEmpty());
    QVERIFY(!m_page->currentConnector());
}

QTEST_MAIN(TstMainPage)
#include "tst_mainpage.moc"
