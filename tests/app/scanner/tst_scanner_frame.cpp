// The device edit panel, the device card and the scanner editing frame inside a real main window,
// against the simulated scanner (with its log port) on loopback: which frame each mode builds,
// the frame pointers `currentEditDevice` reads across a mode switch and a late deletion, the card's
// lines and picture, the tool bar and its menus, the log levels of a DBGLVL range, every way out
// closing the log port, the log and training windows outliving the frame (one training wizard in
// the program, whichever frame opened it), and one log window per device when the device is
// edited again.
#include "ScannerTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "devicelist/DeviceCardWidget.h"
#include "devicelist/DeviceEditClient.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/QuickSettingsWidget.h"
#include "scanner/RFIDEditFrame.h"
#include "scannerview/BCodeMarkKit.h"
#include "tools/settingcode/BarcodeProgramming.h"
#include "tools/settingcode/MakeBarcodeWidget.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"
#include "tools/devicelog/ZDDeviceLogDisplayDlg.h"
#include "widgets/ComboBoxEx.h"
#include "training/ZDTrainingIndexDlg.h"
#include "training/ZDTrainingMainDlg.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingTaskTypes.h"
#include "widgets/GuiHelpers.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "widgets/LabelEx.h"
#include "TestSupport.h"

#include <QButtonGroup>
#include <QDir>
#include <QImage>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using scannertest::ModalScript;
using scannertest::OpenScanner;

class TstScannerFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelModes_data();
    void panelModes();
    void modeSwitchHandsOverFramePointer();
    void barcodeInfoFieldsOfTheOpenFrame();
    void lateFrameDeletionLeavesNewerFound();
    void lateFrameDeletionLeavesNewerLogPort();
    void deviceCard_data();
    void deviceCard();
    void secondDeviceShowsItsOwnCard();
    void logLevels_data();
    void logLevels();
    void toolBarAndMenus();
    void leavingClosesLogPort();
    void logWindowOnePerDevice();
    void logWindowClosesKeptPort();
    void settingCodesOfHistory();
    void windowsOutliveFrame();
    void trainingEntry();
    void oneWizardAcrossFrames();

private:
    DeviceEditClient *openPanel(const QString &id, const QVariant &mode);
    // The main page logs every device out when it is shown: logs the device in again, as the
    // main page does before it opens the edit panel.
    static bool loginAgain(OpenScanner &d);
    // The frame goes without the main page's path, as after a setting page's reboot command.
    void dropFrame();
    static bool closeNow(QPointer<QWidget> &window);
    QScopedPointer<MainFrame> m_frame;
};

void TstScannerFrame::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerFrame::init()
{
    m_frame.reset(new MainFrame);
}

void TstScannerFrame::cleanup()
{
    if (m_frame)
        m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

DeviceEditClient *TstScannerFrame::openPanel(const QString &id, const QVariant &mode)
{
    m_frame->showPanel(DeviceEditPanel, id, mode);
    return m_frame->findChild<DeviceEditClient *>();
}

bool TstScannerFrame::loginAgain(OpenScanner &d)
{
    // The logged-out connection's link ends first, so the new one is the device's only client;
    // the main page's discovery may have dropped the device from the kit's list meanwhile.
    if (!QTest::qWaitFor([&] { return d.scanner.device()->connectionCount() == 0; }, 5000))
        return false;
    devtest::registerDevice(d.scanner.id, d.scanner.info);
    return !QTest::currentTestFailed() && d.login();
}

void TstScannerFrame::dropFrame()
{
    m_frame->showPanel(MainPanel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TstScannerFrame::closeNow(QPointer<QWidget> &window)
{
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !window;
}

void TstScannerFrame::panelModes_data()
{
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QString>("frameClass"); // empty: no frame
    QTest::addColumn<QString>("kind");       // what currentEditDevice names
    QTest::addColumn<QString>("checked");    // the page button toggled on
    QTest::newRow("invalid: quick settings") << QVariant() << "BCodeEditFrame" << "BCodeEdit" << "Id_Btn_QuickSettings";
    QTest::newRow("1") << QVariant(1) << "BCodeEditFrame" << "BCodeEdit" << "Id_Btn_QuickSettings";
    QTest::newRow("2: advanced settings") << QVariant(2) << "BCodeEditFrame" << "BCodeEdit" << "Id_Btn_AdvancedSettings";
    QTest::newRow("3") << QVariant(3) << "VisionEditFrame" << "VisionEdit" << QString();
    QTest::newRow("4") << QVariant(4) << "RFIDEditFrame" << QString() << QString();
    QTest::newRow("0 builds nothing") << QVariant(0) << QString() << QString() << QString();
    QTest::newRow("5 builds nothing") << QVariant(5) << QString() << QString() << QString();
}

void TstScannerFrame::panelModes()
{
    QFETCH(QVariant, mode);
    QFETCH(QString, frameClass);
    QFETCH(QString, kind);
    QFETCH(QString, checked);
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("MODE%1").arg(mode.isValid() ? mode.toInt() : 9)));
    DeviceEditClient *panel = openPanel(d.scanner.id, mode);
    QVERIFY(panel);
    QCOMPARE(panel->deviceId(), d.scanner.id);
    QCOMPARE(panel->editMode(), mode.isValid() ? mode.toInt() : 1);
    QString found = QStringLiteral("unchanged");
    QPointer<ZDDeviceConnector> current = currentEditDevice(&found);
    if (frameClass.isEmpty()) {
        QVERIFY(!panel->frame());
        QVERIFY(panel->canLeave());
        QVERIFY(!panel->isBusy());
    } else {
        QCOMPARE(panel->frame()->metaObject()->className(), frameClass.toLatin1().constData());
    }
    QCOMPARE(current.data(), kind.isEmpty() ? nullptr : d.connector.data());
    QCOMPARE(found, kind.isEmpty() ? QStringLiteral("unchanged") : kind);
    if (!checked.isEmpty()) {
        auto *frame = qobject_cast<BCodeEditFrame *>(panel->frame());
        QVERIFY(frame->toolBar()->findChild<QAbstractButton *>(checked)->isChecked());
    }
    if (mode == QVariant(1))
        QCOMPARE(qobject_cast<BCodeEditFrame *>(panel->frame())->pageStack()->currentWidget()->metaObject()->className(),
                 "QuickSettingsWidget");
    if (frameClass == QLatin1String("RFIDEditFrame")) {
        auto *rfid = static_cast<RFIDEditFrame *>(panel->frame());
        QCOMPARE(rfid->connector().data(), d.connector.data());
        QVERIFY(rfid->toolBar()->findChild<QAbstractButton *>(QStringLiteral("Id_Btn_MainPage")));
    }
    if (mode == QVariant(1)) {
        // The real page: the device card shows the device, the tool bar has its tools.
        auto *quick = qobject_cast<QuickSettingsWidget *>(qobject_cast<BCodeEditFrame *>(panel->frame())->quickPage());
        QVERIFY(quick);
        QCOMPARE(quick->currentConnector().data(), d.connector.data());
        QVERIFY(!quick->tools().isEmpty());
    }
}

// The scanner view's field dialog lists the IMGCIQ letters of the device the open editing frame
// edits; with no frame open it lists nothing.
void TstScannerFrame::barcodeInfoFieldsOfTheOpenFrame()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("FIELDS1"), {},
                    [](devtest::SimScanner &s) { s.set(QStringLiteral("IMGCIQ"), "ABCDEF", "ABCDEF", "ABCDEF"); }));
    {
        SetBarcodeInfoFieldDlg none;
        QVERIFY(!none.setFields(BarcodeInfoFields()));
    }
    m_frame->showPanel(DeviceEditPanel, d.scanner.id, 2);
    QTRY_VERIFY(BCodeEditFrame::instance());
    SetBarcodeInfoFieldDlg dlg;
    QVERIFY(dlg.setFields(BarcodeInfoFields()));
    QStringList rows;
    for (int i = 0; i < dlg.list()->count(); ++i)
        rows << dlg.rowCheckBox(i)->objectName();
    QCOMPARE(rows, (QStringList{"T", "P", "M", "C", "X", "D"}));
    QVERIFY(dlg.selectAll()->isChecked());
}

void TstScannerFrame::modeSwitchHandsOverFramePointer()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("SWITCH1")));
    DeviceEditClient *panel = openPanel(d.scanner.id, 1);
    QPointer<IPluginWidget> barcode = panel->frame();
    // The same class stays and is opened again.
    panel->changeEditMode(BarcodeAdvancedSettings, d.scanner.id);
    QCOMPARE(panel->frame(), barcode.data());
    // Right after a switch to the vision frame the old scanner frame, deleted later, is no longer found.
    panel->changeEditMode(VisionEdit, d.scanner.id);
    QVERIFY(barcode); // still waiting for its deferred deletion
    QString kind;
    QCOMPARE(currentEditDevice(&kind).data(), d.connector.data());
    QCOMPARE(kind, QStringLiteral("VisionEdit"));
    QVERIFY(!BCodeEditFrame::instance());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!barcode);
    QCOMPARE(VisionEditFrame::instance(), panel->frame());
}

void TstScannerFrame::lateFrameDeletionLeavesNewerFound()
{
    auto *older = new BCodeEditFrame;
    auto *newer = new BCodeEditFrame;
    QCOMPARE(BCodeEditFrame::instance(), newer);
    delete older;
    QCOMPARE(BCodeEditFrame::instance(), newer);
    delete newer;
    QVERIFY(!BCodeEditFrame::instance());
    auto *olderVision = new VisionEditFrame;
    auto *newerVision = new VisionEditFrame;
    delete olderVision;
    QCOMPARE(VisionEditFrame::instance(), newerVision);
    delete newerVision;
    QVERIFY(!VisionEditFrame::instance());
}

// A scanner frame deleted only after a newer frame of the same device took its log port over (the
// newer one found the port open and did not open it again) leaves the port to the newer frame.
void TstScannerFrame::lateFrameDeletionLeavesNewerLogPort()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("LOGLATE1")));
    DeviceEditClient *panel = openPanel(d.scanner.id, BarcodeQuickSettings);
    QPointer<IPluginWidget> older = panel->frame();
    QTRY_COMPARE(d.logPort.port()->connectionCount(), 1);
    panel->changeEditMode(RfidEdit, d.scanner.id);
    panel->changeEditMode(BarcodeQuickSettings, d.scanner.id);
    QVERIFY(older && panel->frame() != older.data()); // the older one waits for its deletion
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!older);
    QVERIFY(ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
    QCOMPARE(d.logPort.port()->connectionCount(), 1);
    // The newer frame closes it when it goes.
    dropFrame();
    QVERIFY(!ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
    QTRY_COMPARE(d.logPort.port()->connectionCount(), 0);
}

void TstScannerFrame::deviceCard_data()
{
    QTest::addColumn<ZDDeviceInfoMap>("info");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("network device")
        << ZDDeviceInfoMap{{"Product Name", "ZDS-H100"}, {"Serial Number", "SN123"}, {"Ip Address", "10.0.0.7"}}
        << QStringList{"ZDS-H100", "SN:SN123", "IP:10.0.0.7"};
    QTest::newRow("COM before IP")
        << ZDDeviceInfoMap{{"Product Name", "P"}, {"Serial Number", "S"}, {"COM", "COM3"}, {"Ip Address", "10.0.0.7"}}
        << QStringList{"P", "SN:S", "COM:COM3"};
    QTest::newRow("no name, no serial") << ZDDeviceInfoMap{} << QStringList{"UNKNOW", "SN:", ""};
}

void TstScannerFrame::deviceCard()
{
    QFETCH(ZDDeviceInfoMap, info);
    QFETCH(QStringList, lines);
    DeviceCardWidget card;
    card.setDevice(nullptr); // an empty card stays empty
    QVERIFY(card.nameLabel()->text().isEmpty());
    ZDDeviceConnector c;
    c.setDeviceInfo(QStringLiteral("CARD"), info);
    card.setDevice(&c);
    QCOMPARE((QStringList{card.nameLabel()->text(), card.serialLabel()->text(), card.portLabel()->text()}), lines);
}

void TstScannerFrame::secondDeviceShowsItsOwnCard()
{
    const QString picture = ZDDeviceConfigs::instance()->devicePicture(QStringLiteral("ZDS-H100"), QString());
    QVERIFY2(!QPixmap(picture).isNull(), qPrintable(picture));
    DeviceCardWidget card;
    ZDDeviceConnector first;
    first.setDeviceInfo(QStringLiteral("FIRST"), {{"Product Name", "ZDS-H100"}, {"Ip Address", "10.0.0.7"}});
    card.setDevice(&first);
    const QImage firstPicture = card.pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!firstPicture.isNull());
    // Another device (an unknown model, shown with the unknown-device picture) without an
    // address: nothing of the first one stays.
    ZDDeviceConnector second;
    second.setDeviceInfo(QStringLiteral("SECOND"), {{"Product Name", "NO-SUCH-MODEL"}});
    card.setDevice(&second);
    const QImage secondPicture = card.pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!secondPicture.isNull());
    QVERIFY(secondPicture != firstPicture);
    QVERIFY(card.portLabel()->text().isEmpty());
    QCOMPARE(card.nameLabel()->text(), QStringLiteral("NO-SUCH-MODEL"));
    // The same device again keeps its address line when the address is gone.
    card.setDevice(&first);
    first.setDeviceInfo(QStringLiteral("FIRST"), {{"Product Name", "ZDS-H100"}});
    card.setDevice(&first);
    QCOMPARE(card.portLabel()->text(), QStringLiteral("IP:10.0.0.7"));
}

void TstScannerFrame::logLevels_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QStringList>("levels");
    QTest::newRow("ranges and singles") << "0-2|4|7-7" << QStringList{"0", "1", "2", "4", "7"};
    QTest::newRow("example") << "1-3|5" << QStringList{"1", "2", "3", "5"};
    QTest::newRow("empty: one empty level") << "" << QStringList{""};
    QTest::newRow("descending adds nothing") << "5-3" << QStringList();
    QTest::newRow("not a number counts as 0") << "x-1" << QStringList{"0", "1"};
    QTest::newRow("two billion levels add nothing") << "0-2000000000|9" << QStringList{"9"};
    QStringList top;
    for (qint64 v = 2147483600; v <= 2147483647; ++v)
        top << QString::number(v);
    QTest::newRow("top of int, no wrap") << "2147483600-2147483647" << top;
}

void TstScannerFrame::logLevels()
{
    QFETCH(QString, range);
    QFETCH(QStringList, levels);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(BCodeEditFrame::expandLogLevels(range), levels);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
}

void TstScannerFrame::toolBarAndMenus()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("TOOLBAR1"), {}, {}, {{"Product Name", "ZDS-H100"}})); // it reports WLSBAT
    qApp->setProperty("Training_DevPNameList", QStringList{d.connector->infoValue(QStringLiteral("Product Name"))});
    DeviceEditClient *panel = openPanel(d.scanner.id, 1);
    auto *frame = qobject_cast<BCodeEditFrame *>(panel->frame());
    QVERIFY(frame);
    QStringList order;
    for (QAbstractButton *b : frame->toolBar()->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
        order << b->objectName();
    order.removeAll(QStringLiteral("Id_Btn_ConfigLibSettings")); // only with configuration libraries
    QCOMPARE(order, (QStringList{"Id_Btn_MainPage", "Id_Btn_Settings", "Id_Btn_Tools", "Id_Btn_QuickSettings",
                                 "Id_Btn_AdvancedSettings"}));
    auto actions = [frame](const char *button) {
        QStringList names;
        for (QAction *a : frame->toolBar()->findChild<QToolButton *>(QString::fromLatin1(button))->menu()->actions())
            names << a->objectName();
        return names;
    };
    QCOMPARE(actions("Id_Btn_Settings"), (QStringList{"menu_local_setting", "menu_ftp"}));
    QCOMPARE(actions("Id_Btn_Tools"), (QStringList{"menu_barcode", "menu_compare", "menu_training", "menu_sync"}));
    // Another product name and no WLSBAT: neither entry. The tool bar is rebuilt on setParam.
    qApp->setProperty("Training_DevPNameList", QStringList{"other"});
    d.scanner.remove(QStringLiteral("WLSBAT"));
    QVERIFY(d.model->syncSettings(true));
    frame->setParam(d.scanner.id, QVariant());
    QCOMPARE(actions("Id_Btn_Tools"), (QStringList{"menu_barcode", "menu_compare"}));
    QCOMPARE(frame->toolBar()->findChildren<QButtonGroup *>().size(), 1);
    qApp->setProperty("Training_DevPNameList", QVariant());
}

void TstScannerFrame::leavingClosesLogPort()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("LEAVE1"), {"TSTAAA"}));
    DeviceEditClient *panel = openPanel(d.scanner.id, 1);
    auto *frame = qobject_cast<BCodeEditFrame *>(panel->frame());
    QVERIFY(ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
    QTRY_COMPARE(d.logPort.port()->connectionCount(), 1);
    frame->OnSignalBtnDeviceLogClicked();
    QPointer<QWidget> log = frame->logDialog();
    QVERIFY(log);

    // A pending change: the list comes; Cancel keeps frame, log port and log window.
    d.model->addChangedCmd(scannertest::change("TSTAAA", "5"));
    auto *home = frame->toolBar()->findChild<QAbstractButton *>(QStringLiteral("Id_Btn_MainPage"));
    {
        ModalScript script({QStringLiteral("IDS_Cancel")});
        home->click();
        QCOMPARE(script.seen, QStringList{"list:TSTAAA"});
    }
    QCOMPARE(m_frame->getCurPanelId(), DeviceEditPanel);
    QVERIFY(log && log->isVisible());
    QVERIFY(ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));

    // Save: the change is stored, the log window stopped and closed, the log port closed.
    {
        ModalScript script({QStringLiteral("IDS_Save")});
        home->click();
        QVERIFY(script.finished());
    }
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
    QVERIFY(!ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
    QTRY_COMPARE(d.logPort.port()->connectionCount(), 0);
    QTRY_VERIFY(!log);
    d.scanner.device()->restart();
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("TSTAAA")), QByteArray("5"));
}

// A log window that outlives its frame (left without the main page's path, as after the reboot
// command of a setting page) keeps its stream: the frame leaves the log port to it. Editing the
// device again gives no second window, which would share its log connection and end its receive
// when it closed: the new frame's log button brings it to the front and takes it as its own.
void TstScannerFrame::logWindowOnePerDevice()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("LOGONE1")));
    auto *first = qobject_cast<BCodeEditFrame *>(openPanel(d.scanner.id, 1)->frame());
    first->OnSignalBtnDeviceLogClicked();
    QPointer<ZDDeviceLogDisplayDlg> log = qobject_cast<ZDDeviceLogDisplayDlg *>(first->logDialog());
    QVERIFY(log);
    QTRY_VERIFY_WITH_TIMEOUT(log->isStreaming() && d.logPort.port()->streaming(), 10000);
    auto logLine = [&](const QByteArray &text) {
        d.logPort.port()->queueStream(zdsim::SimLogPort::logFrame("Log Lvl=2;Log Data=" + text + "\n;"));
        QTRY_VERIFY_WITH_TIMEOUT(log && !log->logRecords().isEmpty() && log->logRecords().last().data == QLatin1String(text), 10000);
    };

    dropFrame();
    QVERIFY(log && log->isStreaming());
    QVERIFY(ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
    logLine("after the frame");

    QVERIFY(loginAgain(d));
    auto *second = qobject_cast<BCodeEditFrame *>(openPanel(d.scanner.id, 1)->frame());
    QVERIFY(second && second != first);
    second->OnSignalBtnDeviceLogClicked();
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                           [](QWidget *w) { return qobject_cast<ZDDeviceLogDisplayDlg *>(w); }),
             1);
    QCOMPARE(second->logDialog(), log.data());
    QCOMPARE(d.logPort.port()->connectionCount(), 1);
    logLine("in the second frame");

    // Leaving the new frame closes the window, as its own, and the log port.
    second->toolBar()->findChild<QAbstractButton *>(QStringLiteral("Id_Btn_MainPage"))->click();
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!log);
    QVERIFY(!ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
    QTRY_COMPARE(d.logPort.port()->connectionCount(), 0);
}

// A log window that outlived its frame closes the log port when it closes, unless a frame of the
// same device holds the port by then.
void TstScannerFrame::logWindowClosesKeptPort()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("LOGKEEP1")));
    auto *frame = qobject_cast<BCodeEditFrame *>(openPanel(d.scanner.id, 1)->frame());
    frame->OnSignalBtnDeviceLogClicked();
    QPointer<QWidget> log = frame->logDialog();
    QTRY_COMPARE(d.logPort.port()->connectionCount(), 1);

    dropFrame();
    QVERIFY(log);
    QVERIFY(ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));

    // A frame of the same device is open (its log button not pressed): the port is its own now.
    QVERIFY(loginAgain(d));
    openPanel(d.scanner.id, 1);
    QVERIFY(closeNow(log));
    QVERIFY(ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));

    // A window of that frame outlives it too; with no frame of the device left, it closes the port.
    auto *again = qobject_cast<BCodeEditFrame *>(m_frame->findChild<DeviceEditClient *>()->frame());
    again->OnSignalBtnDeviceLogClicked();
    log = again->logDialog();
    dropFrame();
    QVERIFY(log && ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
    QVERIFY(closeNow(log));
    QVERIFY(!ZDDeviceLogConnectManager::instance()->isConnected(d.scanner.id));
    QTRY_COMPARE(d.logPort.port()->connectionCount(), 0);
}

void TstScannerFrame::settingCodesOfHistory()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("CODES1")));
    DeviceEditClient *panel = openPanel(d.scanner.id, 1);
    auto *frame = qobject_cast<BCodeEditFrame *>(panel->frame());
    d.model->addChangedCmd(scannertest::change("LUAADD", QByteArray("print(1)")));
    d.model->addChangedCmd(scannertest::change("ILLPOS", QByteArray("2")));
    QList<QPair<QString, QByteArray>> chunks;
    QVERIFY(d.model->buildLuaCmds(d.model->changedCmds().first(), chunks, false));
    // Each record is handed over as its command and value; the sheet (type 5 at first) holds them
    // combined, separated by ";".
    QStringList expected;
    for (const auto &c : chunks)
        expected << c.first + QString::fromLatin1(c.second.indexOf('\0') < 0 ? c.second : c.second.left(c.second.indexOf('\0')));
    expected << QStringLiteral("ILLPOS2");
    QStringList got;
    QStringList onSheet;
    QString product;
    widgettest::whenModal<BarcodeProgramming>([&](BarcodeProgramming *sheet) {
        got = sheet->commandList();
        product = sheet->product();
        for (const SheetCode &code : sheet->sheetWidget()->sheetCodes())
            onSheet += code.content.mid(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        sheet->reject();
    });
    frame->openSettingCodes();
    QCOMPARE(got, expected);
    QCOMPARE(onSheet, expected);
    QVERIFY(!product.isEmpty());
}

void TstScannerFrame::windowsOutliveFrame()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("OUTLIVE1"), {}, {}, {{"Product Name", "ZDS-H100"}}));
    d.scanner.set(QStringLiteral("DBGLVL"), "1", "1-3|5");
    QVERIFY(d.model->syncSettings(true));
    DeviceEditClient *panel = openPanel(d.scanner.id, 1);
    auto *frame = qobject_cast<BCodeEditFrame *>(panel->frame());
    frame->OnSignalBtnDeviceLogClicked();
    frame->OnSignalBtnDeviceLogClicked(); // at most one
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(), [](QWidget *w) { return qobject_cast<ZDDeviceLogDisplayDlg *>(w); }), 1);
    QPointer<ZDDeviceLogDisplayDlg> log = qobject_cast<ZDDeviceLogDisplayDlg *>(frame->logDialog());
    // The filter offers "all" and the names of the device's levels 1, 2, 3 and 5.
    QStringList offered;
    for (int i = 0; i < log->levelFilter()->count(); ++i)
        offered << log->levelFilter()->itemText(i);
    const QStringList names = translateText(QStringLiteral("#ID_STLIST_DBGLVL")).split(QLatin1Char('|'));
    QCOMPARE(offered, (QStringList{translateText(QStringLiteral("#IDS_All")), names.at(1).section(QLatin1Char(':'), 1),
                                   names.at(2).section(QLatin1Char(':'), 1), names.at(3).section(QLatin1Char(':'), 1),
                                   names.at(5).section(QLatin1Char(':'), 1)}));

    // A new project in a temporary folder: the entry dialog ends with 100.
    QTemporaryDir projects;
    QString named;
    widgettest::whenModal<ZDTrainingIndexDlg>([&](ZDTrainingIndexDlg *index) {
        named = index->deviceName();
        index->projectNameEdit()->setText(QStringLiteral("outlive"));
        index->projectPathEdit()->setText(projects.path());
        index->newButton()->click();
    });
    frame->OnMenuActionTriggered_Training();
    QCOMPARE(named, QStringLiteral("ZDS-H100"));
    QPointer<QWidget> training = frame->trainingWindow();
    QVERIFY(training && training->isVisible());

    // The frame goes first; the windows stay, and closing them later touches no frame.
    dropFrame();
    QVERIFY(!BCodeEditFrame::instance());
    QVERIFY(log && training);
    log->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!log);
    QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    QVERIFY(!training);
}

// The "Training" entry: 102 opens nothing, 100 and 101 open one top-level, non-modal wizard, no
// entry dialog while it is open or without a device connection, and quitting deletes it.
void TstScannerFrame::trainingEntry()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("TRAIN1"), {}, {}, {{"Product Name", "ZDS-H100"}}));
    DeviceEditClient *panel = openPanel(d.scanner.id, 1);
    auto *frame = qobject_cast<BCodeEditFrame *>(panel->frame());
    QVERIFY(frame);
    QTemporaryDir projects;

    // The OCR button: 102, no window.
    widgettest::whenModal<ZDTrainingIndexDlg>([](ZDTrainingIndexDlg *index) {
        index->trainTypeBox()->setCurrentIndex(TrainingTaskTypes::instance()->ids().indexOf(QStringLiteral("OCR_ANNOTATION")));
        index->ocrButton()->click();
    });
    frame->OnMenuActionTriggered_Training();
    QVERIFY(!frame->trainingWindow());
    QVERIFY(!ZDTrainingMainDlg::isOpen());

    // A new project: 100, the wizard top-level and non-modal.
    widgettest::whenModal<ZDTrainingIndexDlg>([&](ZDTrainingIndexDlg *index) {
        index->projectNameEdit()->setText(QStringLiteral("entry"));
        index->projectPathEdit()->setText(projects.path());
        index->newButton()->click();
    });
    frame->OnMenuActionTriggered_Training();
    QPointer<QWidget> wizard = frame->trainingWindow();
    QVERIFY(wizard && wizard->isVisible() && wizard->isWindow() && !wizard->parentWidget());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(ZDTrainingMainDlg::isOpen());

    // While it is open the entry shows no dialog. The entry runs its dialog in exec(): one that
    // opened was answered by the poll before the call returned, so no wait is needed after it.
    bool asked = false;
    QPointer<QTimer> poll = widgettest::whenModal<ZDTrainingIndexDlg>([&](ZDTrainingIndexDlg *index) {
        asked = true;
        index->reject();
    });
    frame->OnMenuActionTriggered_Training();
    delete poll;
    QVERIFY(!asked);
    QCOMPARE(frame->trainingWindow(), wizard.data());

    // Closed by its close button, the wizard is gone; opening the project gives 101.
    QVERIFY(QMetaObject::invokeMethod(wizard, "onBtnMenu_Close_Clicked"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!wizard && !frame->trainingWindow());
    const FileDialogCalls saved = fileDialogCalls();
    fileDialogCalls().existingDirectory = [&](QWidget *, const QString &, const QString &) {
        return projects.path() + QStringLiteral("/entry");
    };
    widgettest::whenModal<ZDTrainingIndexDlg>([](ZDTrainingIndexDlg *index) { index->openButton()->click(); });
    frame->OnMenuActionTriggered_Training();
    fileDialogCalls() = saved;
    wizard = frame->trainingWindow();
    QVERIFY(wizard && wizard->isVisible());

    QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    QVERIFY(!wizard);
    QVERIFY(!ZDTrainingMainDlg::isOpen());

    // Without a device connection the entry shows nothing (in exec(), as above).
    QVERIFY(!frame->setParam(QStringLiteral("no such device"), QVariant()));
    asked = false;
    poll = widgettest::whenModal<ZDTrainingIndexDlg>([&](ZDTrainingIndexDlg *index) {
        asked = true;
        index->reject();
    });
    frame->OnMenuActionTriggered_Training();
    delete poll;
    QVERIFY(!asked && !frame->trainingWindow());
}

// The wizard outlives the frame that opened it: the Training entry of a later frame (the same
// device, the scanner editor left and entered again) shows no project dialog while it is open and
// brings it to the front; a second project opened over the process-wide stores would empty the
// first's, and its close write an empty "imagelist" over the project's.
void TstScannerFrame::oneWizardAcrossFrames()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("TRAIN2"), {}, {}, {{"Product Name", "ZDS-H100"}}));
    QPointer<BCodeEditFrame> frameA = qobject_cast<BCodeEditFrame *>(openPanel(d.scanner.id, BarcodeQuickSettings)->frame());
    QVERIFY(frameA);
    QTemporaryDir projects;
    widgettest::whenModal<ZDTrainingIndexDlg>([&](ZDTrainingIndexDlg *index) {
        index->projectNameEdit()->setText(QStringLiteral("across"));
        index->projectPathEdit()->setText(projects.path());
        index->newButton()->click();
    });
    frameA->OnMenuActionTriggered_Training();
    QPointer<ZDTrainingMainDlg> wizard = ZDTrainingMainDlg::openWindow();
    QVERIFY(wizard && wizard == frameA->trainingWindow());
    // Two images in the project, as the image tree adds them.
    const QString project = TrainingContext::instance()->projectFolder();
    QStringList images;
    for (const char *file : {"one.png", "two.png"}) {
        TrainingImageRecord record;
        record.imageFilePath = projects.path() + QStringLiteral("/images");
        record.imageFileName = QString::fromLatin1(file);
        record.imageFilePathName = record.imageFilePath + QLatin1Char('/') + record.imageFileName;
        QDir().mkpath(record.imageFilePath);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QVERIFY(picture.save(record.imageFilePathName));
        TrainingImageList::instance()->addImage(record);
        images << record.imageFilePathName;
    }
    TrainingImageList::instance()->save();
    const auto listed = [&] {
        QFile file(project + QStringLiteral("imagelist"));
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return std::all_of(images.cbegin(), images.cend(), [&](const QString &i) { return text.contains(i.toUtf8()); });
    };
    QVERIFY(listed());

    // Frame A goes (the main page logs the device out), the wizard stays; the device is logged in
    // again at once and opened in frame B.
    dropFrame();
    QVERIFY(!frameA && wizard);
    QVERIFY(loginAgain(d));
    auto *frameB = qobject_cast<BCodeEditFrame *>(openPanel(d.scanner.id, BarcodeQuickSettings)->frame());
    QVERIFY(frameB && frameB->connector() == d.connector);
    wizard->showMinimized();

    // Training on frame B: no project dialog (exec would have run it before the entry returned;
    // the script would open the same project again), the open wizard brought back.
    bool asked = false;
    QPointer<QTimer> poll = widgettest::whenModal<ZDTrainingIndexDlg>([&](ZDTrainingIndexDlg *index) {
        asked = true;
        fileDialogCalls().existingDirectory = [&](QWidget *, const QString &, const QString &) { return project; };
        index->openButton()->click();
    });
    const FileDialogCalls saved = fileDialogCalls();
    frameB->OnMenuActionTriggered_Training();
    fileDialogCalls() = saved;
    delete poll;
    QVERIFY(!asked);
    QVERIFY(!frameB->trainingWindow());
    QCOMPARE(ZDTrainingMainDlg::openWindow(), wizard.data());
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(), [](QWidget *w) { return qobject_cast<ZDTrainingMainDlg *>(w); }), 1);
    QVERIFY(wizard->isVisible() && !wizard->isMinimized());
    QCOMPARE(TrainingImageList::instance()->size(), 2);

    // Its close saves the project's list with every image it held.
    QVERIFY(QMetaObject::invokeMethod(wizard, "onBtnMenu_Close_Clicked"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!wizard && !ZDTrainingMainDlg::isOpen());
    QVERIFY(listed());
}

QTEST_MAIN(TstScannerFrame)
#include "tst_scanner_frame.moc"
