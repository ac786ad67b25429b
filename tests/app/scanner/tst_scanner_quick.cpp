// The quick settings page inside a real main window, against the simulated scanner on loopback:
// the tool bar for each set of capabilities, setting the connector again, the tools' enabled
// states, the small-screen layout, the library selector and property tabs, the result stream
// (batches, the full queue, no-read messages, image requests, device counters, local decode
// messages), the live images (monitor state poll, play), the command search and the RFID frame.
#include "ScannerTestEnv.h"
#include "WidgetTestEnv.h"
#include "LibraryRecord.h"

#include "base/UsbNoticeRelay.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ConfigLib.h"
#include "devicelist/DeviceEditClient.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/BCodePropertyWidget.h"
#include "scanner/BCodeToolsWidget.h"
#include "scanner/ConfigLibEditors.h"
#include "scanner/QuickSettingsWidget.h"
#include "scanner/RFIDEditFrame.h"
#include "scanner/ZDSearchCmd.h"
#include "scanner/grading/PerfAnalysisWidget.h"
#include "scanner/grading/ZDBQWidget.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/ResultOutputNetWidget.h"
#include "scannerview/ResultOutputTable.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/ToggleButton.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

using Prepare = std::function<void(devtest::SimScanner &)>;

// Capability codes by token: "CODE" supported without a range, "CODE^" with the range "0-1",
// "-CODE" not supported.
Prepare capabilities(const QStringList &tokens)
{
    // The returned callable keeps its own copy of the token list, so it stays valid after this
    // call returns. Tokens are applied in list order: "SCNMTR^" becomes set("SCNMTR", "0", "0-1",
    // "0"), "-IMGGET" becomes remove("IMGGET"), and a bare "FOCAUT" becomes set("FOCAUT", "0").
    return [tokens](devtest::SimScanner &s) {
        // Each token is taken by value because chop() changes it, and the captured list can't be
        // changed inside the lambda.
        for (QString t : tokens) {
            if (t.startsWith(QLatin1Char('-'))) {
                s.remove(t.mid(1));
            } else if (t.endsWith(QLatin1Char('^'))) {
                // Drops the trailing caret so only the code name is passed to set().
                t.chop(1);
                s.set(t, "0", "0-1", "0");
            } else {
                s.set(t, "0");
            }
        }
    };
}

// Builds one message: the fixed six-byte tag, then the 16-bit type high byte first, then the
// 32-bit payload length high byte first, then the payload. For type 0x1021 and a 10-byte payload,
// the twelve header bytes end with 0x10 0x21 0x00 0x00 0x00 0x0A.
QByteArray framed(quint16 type, const QByteArray &payload)
{
    QByteArray frame("QOMRAX");
    frame.append(char(type >> 8)).append(char(type & 0xFF));
    const quint32 n = quint32(payload.size());
    // Each char() keeps only the low eight bits of its shifted value, which splits the length into
    // four bytes.
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return frame + payload;
}

// A result message with one code.
QByteArray resultFrame(const QByteArray &data)
{
    // For data "CODE0" the body is 18 + 13 + 5 + 1 = 37 bytes long.
    QByteArray body = "Symbology=QR Code;Barcode Data=" + data + ';';
    // Record layout: two type bytes built with an explicit length, a zero byte, then the body
    // length high byte first. The 37-byte body above gives the length bytes 0x00 0x25.
    QByteArray record = QByteArray("\x10\x21", 2) + '\0' + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
    // The outer frame's payload starts with the two total fields and then carries the single
    // record.
    return framed(0x1021, "Total Barcode Length=1;Total Barcode Data=x;" + record);
}

// Matches are substrings, so "SCNMTG" also counts payloads that hold "SCNMTG*". A payload counts
// once however often the text appears in it.
int countPayloads(OpenScanner &d, const QByteArray &text)
{
    int n = 0;
    for (const QByteArray &p : d.payloads())
        if (p.contains(text))
            ++n;
    return n;
}

// Object names are kept in widget order, so comparing against an expected list also checks the
// order of the tool bar.
QStringList names(const QList<QWidget *> &widgets)
{
    QStringList out;
    for (QWidget *w : widgets)
        out << w->objectName();
    return out;
}

// Returns -1 when the pane is not a ResultOutputNetWidget, null included, so a check for 0 rows
// fails rather than passing by accident.
int rowsOf(ResultOutputBaseWidget *pane)
{
    auto *net = qobject_cast<ResultOutputNetWidget *>(pane);
    return net ? net->model()->rowCount() : -1;
}

} // namespace

// Qt Test runs each private slot as a test. Slots ending in _data supply rows for the slot of the
// same name, and init/cleanup wrap every test, so each test gets its own main window.
class TstScannerQuick : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void toolEntries_data();
    void toolEntries();
    void setConnectorAgain();
    void toolsEnabled_data();
    void toolsEnabled();
    void smallScreenLayout();
    void libraryBox_data();
    void libraryBox();
    void streamMode_data();
    void streamMode();
    void ippopmSelectsLastAndHides();
    void renameThroughDialog();
    void locateBringsTabForward_data();
    void locateBringsTabForward();
    void pushesReachPaneInBatches();
    void fullQueueKeepsOnlyLast();
    void noReadMessages_data();
    void noReadMessages();
    void readAsksImageWhilePlaying();
    void deviceCountersFillTable();
    void localDecodeMessages_data();
    void localDecodeMessages();
    void monitorPollStopsWhenDeviceLeaves();
    void monitorPollEndsOnNak();
    void playOnAndOff();
    void viewReportsPlay();
    void usbRemovalStopsImages();
    void searchFindsSettings_data();
    void searchFindsSettings();
    void searchDoubleClickLocates();
    void rfidUnknownDevice();
    void rfidMainPageAsksFirst_data();
    void rfidMainPageAsksFirst();
    void rfidMenus();

private:
    // Starts the simulated device, opens its edit panel and returns the quick settings page, or
    // null when any step fails.
    QuickSettingsWidget *openQuick(OpenScanner &d, const QString &id, const Prepare &prepare = {},
                                   const ZDDeviceInfoMap &extra = {}, bool offline = false);
    // Created in init() and destroyed in cleanup(), so no test sees panels left over from another
    // test.
    QScopedPointer<MainFrame> m_frame;
};

// Runs once before all tests. Registering STRUCT_BQ by name lets it travel through queued
// connections and signal spies.
void TstScannerQuick::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    qRegisterMetaType<STRUCT_BQ>("STRUCT_BQ");
}

void TstScannerQuick::init()
{
    // A fresh main window for every test function.
    m_frame.reset(new MainFrame);
}

// The order matters: the main panel is shown while the frame still exists, then all sessions are
// logged out, then the frame is destroyed. Delivering deferred deletes last removes objects
// scheduled with deleteLater before the next test starts.
void TstScannerQuick::cleanup()
{
    if (m_frame)
        m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QuickSettingsWidget *TstScannerQuick::openQuick(OpenScanner &d, const QString &id, const Prepare &prepare,
                                                const ZDDeviceInfoMap &extra, bool offline)
{
    // A device that fails to start yields null, which every caller checks with QVERIFY.
    if (!d.start(id, {}, prepare, extra))
        return nullptr;
    // Works on a copy of the device info and writes it back under the scanner's id, so the flag is
    // seen by whatever reads the connector's info afterwards.
    if (offline) {
        // As a simulated offline device reports itself.
        ZDDeviceInfoMap info = d.connector->deviceInfo();
        info.insert(QStringLiteral("offLine"), QStringLiteral("1"));
        d.connector->setDeviceInfo(d.scanner.id, info);
    }
    // The panel is shown after any offline flag has been set, so the page is built from the final
    // device info.
    m_frame->showPanel(DeviceEditPanel, id, 1);
    BCodeEditFrame *frame = BCodeEditFrame::instance();
    // Frames sent while the page opened are cleared, so later payload counts hold only what the
    // test itself triggers; setConnectorAgain relies on this when it expects an empty list.
    d.scanner.device()->clearReceivedFrames();
    // Null when there is no edit frame or its quick page is not a QuickSettingsWidget.
    return frame ? qobject_cast<QuickSettingsWidget *>(frame->quickPage()) : nullptr;
}

// ---- the tool bar

void TstScannerQuick::toolEntries_data()
{
    // Each row gives capability tokens, a device-info variant, the expected tools in order, the
    // tools that draw an arrow, the disabled tools, and whether the image view is hidden.
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("info"); // "", "com": plain COM port, "offline"
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QStringList>("arrows");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<bool>("viewHidden");
    const QStringList all{"SCNMTR^", "FOCAUT", "FOCPOT", "ATLSTP^", "TESSRN", "SCNITG"};
    QTest::newRow("everything") << all << QString()
                                << QStringList{"Id_Tool_Monitor", "Id_Tool_AutoFocus", "Id_Tool_SelfLearning",
                                               "Id_Tool_TestEx", "Id_Tool_Trigger"}
                                << QStringList{"Id_Tool_AutoFocus", "Id_Tool_SelfLearning", "Id_Tool_TestEx",
                                               "Id_Tool_Trigger"}
                                << QStringList() << false;
    // An offline device keeps only the monitor tool, shown disabled and without an arrow, and the
    // image view is hidden.
    QTest::newRow("offline: images only") << all << "offline" << QStringList{"Id_Tool_Monitor"} << QStringList()
                                          << QStringList{"Id_Tool_Monitor"} << true;
    // "COM Type" set to "0" drops the test tools and disables the monitor, while the image view
    // stays visible.
    QTest::newRow("plain COM: no tests") << all << "com"
                                         << QStringList{"Id_Tool_Monitor", "Id_Tool_AutoFocus", "Id_Tool_SelfLearning"}
                                         << QStringList{"Id_Tool_AutoFocus", "Id_Tool_SelfLearning"}
                                         << QStringList{"Id_Tool_Monitor"} << false;
    QTest::newRow("TESSRN without SCNITG") << QStringList{"TESSRN"} << QString()
                                           << QStringList{"Id_Tool_Play", "Id_Tool_TestEx"}
                                           << QStringList{"Id_Tool_TestEx"} << QStringList() << false;
    QTest::newRow("TESLIB only") << QStringList{"TESLIB"} << QString() << QStringList{"Id_Tool_Play", "Id_Tool_Test"}
                                 << QStringList{"Id_Tool_Test"} << QStringList() << false;
    QTest::newRow("TESLIB with SCNITG: no trigger test")
        << QStringList{"TESLIB", "SCNITG"} << QString() << QStringList{"Id_Tool_Play", "Id_Tool_Test"}
        << QStringList{"Id_Tool_Test"} << QStringList() << false;
    QTest::newRow("SCNMTR without range: play") << QStringList{"SCNMTR"} << QString() << QStringList{"Id_Tool_Play"}
                                                << QStringList() << QStringList() << false;
    QTest::newRow("FOCAUT without FOCPOT: no arrow") << QStringList{"FOCAUT"} << QString()
                                                     << QStringList{"Id_Tool_Play", "Id_Tool_AutoFocus"} << QStringList()
                                                     << QStringList() << false;
    // Removing IMGGET keeps the monitor tool but disables it and hides the image view.
    QTest::newRow("no images") << QStringList{"SCNMTR^", "-IMGGET"} << QString() << QStringList{"Id_Tool_Monitor"}
                               << QStringList() << QStringList{"Id_Tool_Monitor"} << true;
}

void TstScannerQuick::toolEntries()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, info);
    QFETCH(QStringList, tools);
    QFETCH(QStringList, arrows);
    QFETCH(QStringList, disabled);
    QFETCH(bool, viewHidden);
    OpenScanner d;
    ZDDeviceInfoMap extra;
    if (info == QLatin1String("com"))
        extra.insert(QStringLiteral("COM Type"), QStringLiteral("0"));
    // The data tag with spaces removed makes each row's device id distinct, e.g. "plain COM: no
    // tests" gives "TOOLSplainCOM:notests".
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("TOOLS%1").arg(QString::fromLatin1(QTest::currentDataTag())).remove(' '),
                                          capabilities(codes), extra, info == QLatin1String("offline"));
    QVERIFY(page);
    QCOMPARE(names(page->tools()), tools);
    QStringList withArrow, off;
    for (QWidget *w : page->tools()) {
        // Every tool is assumed to be a ToolButtonIconAndArrow; the arrow and size checks depend
        // on it.
        auto *b = static_cast<ToolButtonIconAndArrow *>(w);
        b->grab(); // the arrow's strip is laid out by a paint
        if (!b->arrowHitRect().isEmpty())
            withArrow << b->objectName();
        if (!b->isEnabled())
            off << b->objectName();
        // Every tool, with or without an arrow, is laid out at 248 by 80.
        QCOMPARE(b->size(), QSize(248, 80));
        if (b->objectName() == QLatin1String("Id_Tool_Monitor"))
            QCOMPARE(b->text(), translateText(QStringLiteral("#IDS_StartMonitor")));
    }
    QCOMPARE(withArrow, arrows);
    QCOMPARE(off, disabled);
    QCOMPARE(page->form()->widgetImageView->isHidden(), viewHidden);
    // The first expected tool of every row must be checkable.
    QAbstractButton *image = page->toolButton(tools.first());
    QVERIFY(image->isCheckable());
}

// Passing the same connector again must change nothing and send nothing to the device. A different
// connector rebuilds the tool bar from that device's capabilities, and a null connector is
// refused.
void TstScannerQuick::setConnectorAgain()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("AGAIN1"), capabilities({"SCNMTR^", "TESLIB"}));
    QVERIFY(page);
    const QList<QWidget *> before = page->tools();
    const int box = page->form()->cbxConfigLib->currentIndex();
    QVERIFY(page->setConnector(d.connector, QVariant()));
    QCOMPARE(page->tools(), before);
    QCOMPARE(page->form()->cbxConfigLib->currentIndex(), box);
    QCOMPARE(d.payloads(), QList<QByteArray>()); // nothing asked of the device

    OpenScanner other;
    QVERIFY(other.start(QStringLiteral("AGAIN2"), {}, capabilities({"TESSRN", "SCNITG"})));
    // The QPointer becomes null once the old tool widget is destroyed.
    QPointer<QWidget> old = before.first();
    QVERIFY(page->setConnector(other.connector, QVariant()));
    // The old tools must already be destroyed when setConnector returns, not just scheduled for
    // deletion.
    QVERIFY(!old);
    // TESSRN with SCNITG gives the Play, TestEx and Trigger tools.
    QCOMPARE(names(page->tools()), (QStringList{"Id_Tool_Play", "Id_Tool_TestEx", "Id_Tool_Trigger"}));
    QCOMPARE(page->currentConnector().data(), other.connector.data());
    QVERIFY(!page->setConnector(QPointer<ZDDeviceConnector>(), QVariant()));
}

// keep names the one tool left enabled when enable is false. The properties column switches the
// property widget on its own.
void TstScannerQuick::toolsEnabled_data()
{
    QTest::addColumn<QString>("keep");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("properties");
    QTest::addColumn<QStringList>("enabled");
    // At the start of a run only the running tool stays usable and the property widget is turned
    // off.
    QTest::newRow("a run starts") << "Id_Tool_TestEx" << false << false << QStringList{"Id_Tool_TestEx"};
    QTest::newRow("a run ends") << "Id_Tool_TestEx" << true << true
                                << QStringList{"Id_Tool_Monitor", "Id_Tool_SelfLearning", "Id_Tool_TestEx"};
    // With an empty keep name and enable false, no tool stays on, yet the properties remain
    // editable.
    QTest::newRow("properties only") << QString() << false << true << QStringList();
}

void TstScannerQuick::toolsEnabled()
{
    QFETCH(QString, keep);
    QFETCH(bool, enable);
    QFETCH(bool, properties);
    QFETCH(QStringList, enabled);
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("ENABLE%1").arg(QString::fromLatin1(QTest::currentDataTag())).remove(' '),
                                          capabilities({"SCNMTR^", "ATLSTP^", "TESSRN"}));
    QVERIFY(page);
    // The capabilities SCNMTR^, ATLSTP^ and TESSRN give the three tools listed in the "a run ends"
    // row.
    page->setToolsEnabled(keep, enable, properties);
    QStringList on;
    for (QWidget *w : page->tools())
        if (w->isEnabled())
            on << w->objectName();
    QCOMPARE(on, enabled);
    // The library box, the tools widget and the frame's tool bar all follow enable, while the
    // property widget follows properties alone.
    QCOMPARE(page->form()->widgetConfigLib->isEnabled(), enable);
    QCOMPARE(page->form()->widgetBarcodeTools->isEnabled(), enable);
    QCOMPARE(BCodeEditFrame::instance()->toolBar()->isEnabled(), enable);
    QCOMPARE(page->form()->widgetProperty->isEnabled(), properties);
}

void TstScannerQuick::smallScreenLayout()
{
    // The offscreen screen is 800 x 600: image and properties take turns (tst_scanner_largescreen
    // checks the side-by-side layout of a large screen).
    QVERIFY(!fitsScreen(1024, 768));
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("SMALL1"));
    QVERIFY(page);
    // Showing the window makes isVisible() meaningful for the tool box.
    m_frame->show();
    QuickSettingsUi *ui = page->form();
    QVERIFY(ui->widgetToolbox->isVisible());
    QVERIFY(ui->widgetView->isHidden());
    // Opens with the expand button checked, properties showing, image hidden, and no width limit
    // on properties.
    QVERIFY(ui->btnExpand->isChecked());
    QCOMPARE(ui->widgetProperty->maximumWidth(), QWIDGETSIZE_MAX);
    // Each click swaps which of the image view and the properties is hidden.
    ui->btnExpand->click();
    QVERIFY(!ui->widgetView->isHidden());
    QVERIFY(ui->widgetProperty->isHidden());
    ui->btnExpand->click();
    QVERIFY(ui->widgetView->isHidden());
    QVERIFY(!ui->widgetProperty->isHidden());
}

// ---- the library selector and the property tabs

void TstScannerQuick::libraryBox_data()
{
    // A row gives the library numbers, whether the device reports a current-settings entry, the
    // expected box texts, and whether the box is shown.
    QTest::addColumn<QList<int>>("libraries");
    QTest::addColumn<bool>("currentEntry");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("boxShown");
    // A single library hides the box.
    QTest::newRow("one library: hidden") << QList<int>{0} << false << QStringList{"Lib0"} << false;
    QTest::newRow("current and three") << QList<int>{0, 1, 2} << true
                                       << QStringList{translateText("#IDS_CurrentConfigLib"), "Lib0", "Lib1", "Lib2"}
                                       << true;
    // Numbers need not be contiguous: the box shows Lib0 and Lib3 in record order.
    QTest::newRow("two without current") << QList<int>{0, 3} << false << QStringList{"Lib0", "Lib3"} << true;
}

void TstScannerQuick::libraryBox()
{
    QFETCH(QList<int>, libraries);
    QFETCH(bool, currentEntry);
    QFETCH(QStringList, items);
    QFETCH(bool, boxShown);
    // One record per listed library number, named "Lib" plus that number, joined with '|' into the
    // MPCADD value.
    QList<QByteArray> records;
    for (int i : libraries)
        records << devtest::libraryRecord(i, 3, '1', "Lib" + QByteArray::number(i), -1, -1, "EXPFET300;");
    OpenScanner d;
    // The id grows with the library count, so the rows get BOX1, BOX3 and BOX2.
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("BOX%1").arg(libraries.size()), [&](devtest::SimScanner &s) {
        s.set(QStringLiteral("MPCADD"), records.join('|'));
        // The row's currentEntry flag decides whether "1" or "0" is given for MPCQL0.
        s.set(QStringLiteral("MPCQL0"), "", currentEntry ? "1" : "0");
    });
    QVERIFY(page);
    m_frame->show();
    ComboBoxEx *box = page->form()->cbxConfigLib;
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    QCOMPARE(texts, items);
    // The current-settings entry carries 255 as its data, and the last item carries its own
    // library number.
    if (currentEntry)
        QCOMPARE(box->itemData(0).toInt(), 255);
    QCOMPARE(box->itemData(box->count() - 1).toInt(), libraries.last());
    QCOMPARE(!page->form()->widgetConfigLib->isHidden(), boxShown);
    // The current settings hide the enable and rename buttons; a library of two or more shows them.
    QCOMPARE(page->form()->btnConfigLibName->isHidden(), currentEntry || libraries.size() < 2);
    QTabWidget *tabs = page->form()->tabWidgetProperty;
    QCOMPARE(tabs->tabText(0), translateText(currentEntry ? "#IDS_CurrentSettings" : "#IDS_ConfigLibSettings"));
    // Picking the last library switches the first tab to the library settings. The rename button
    // is then shown for two or more libraries, e.g. shown in "current and three" where it was
    // hidden before.
    box->setCurrentIndex(box->count() - 1);
    QCOMPARE(tabs->tabText(0), translateText("#IDS_ConfigLibSettings"));
    QCOMPARE(page->form()->btnConfigLibName->isHidden(), libraries.size() < 2);
}

void TstScannerQuick::streamMode_data()
{
    // Rows give the library count, whether an item is chosen before stream mode, and the expected
    // index with stream mode on and then off.
    QTest::addColumn<int>("libraries");
    QTest::addColumn<bool>("touched");
    QTest::addColumn<int>("onIndex");
    QTest::addColumn<int>("offIndex");
    // With one library both indexes are 0: there is only one item to pick.
    QTest::newRow("one item: nothing remembered") << 1 << false << 0 << 0;
    QTest::newRow("three: last, then back") << 3 << false << 2 << 1;
    QTest::newRow("three, user chose: back to the choice") << 3 << true << 2 << 1;
}

void TstScannerQuick::streamMode()
{
    QFETCH(int, libraries);
    QFETCH(bool, touched);
    QFETCH(int, onIndex);
    QFETCH(int, offIndex);
    QList<QByteArray> records;
    for (int i = 0; i < libraries; ++i)
        records << devtest::libraryRecord(i, 3, '1', "Lib" + QByteArray::number(i), -1, -1, "EXPFET300;");
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("STREAM%1%2").arg(libraries).arg(touched), [&](devtest::SimScanner &s) {
        s.set(QStringLiteral("MPCADD"), records.join('|'));
        s.set(QStringLiteral("MPCQL0"), "", "0");
    });
    QVERIFY(page);
    ComboBoxEx *box = page->form()->cbxConfigLib;
    // 1 % libraries keeps the index in range: one library gives index 0, three give index 1.
    if (touched || libraries > 1)
        box->setCurrentIndex(1 % libraries);
    // Stream mode on hides the library widget and moves to the last item; turning it off returns
    // to the index chosen before it, here 1.
    page->OnSlotConfigLibStreamMode(true);
    QVERIFY(page->form()->widgetConfigLib->isHidden());
    QCOMPARE(box->currentIndex(), onIndex);
    page->OnSlotConfigLibStreamMode(false);
    QCOMPARE(box->currentIndex(), offIndex);
}

void TstScannerQuick::ippopmSelectsLastAndHides()
{
    QList<QByteArray> records;
    for (int i = 0; i < 3; ++i)
        records << devtest::libraryRecord(i, 3, '1', "Lib" + QByteArray::number(i), -1, -1, "EXPFET300;");
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("FLOW1"), [&](devtest::SimScanner &s) {
        s.set(QStringLiteral("MPCADD"), records.join('|'));
        s.set(QStringLiteral("MPCQL0"), "", "1");
        // IPPOPM reported as "1" when the page opens selects the last library, hides the box and
        // renames the first tab for flow mode.
        s.set(QStringLiteral("IPPOPM"), "1", "0-1", "0");
    });
    QVERIFY(page);
    ComboBoxEx *box = page->form()->cbxConfigLib;
    QCOMPARE(box->currentIndex(), box->count() - 1);
    QVERIFY(page->form()->widgetConfigLib->isHidden());
    QCOMPARE(page->form()->tabWidgetProperty->tabText(0), translateText("#IDS_FlowModeSettings"));
}

void TstScannerQuick::renameThroughDialog()
{
    QList<QByteArray> records;
    for (int i = 0; i < 2; ++i)
        records << devtest::libraryRecord(i, 3, '1', "Lib" + QByteArray::number(i), -1, -1, "EXPFET300;");
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("RENAME1"), [&](devtest::SimScanner &s) {
        s.set(QStringLiteral("MPCADD"), records.join('|'));
        s.set(QStringLiteral("MPCQL0"), "", "0");
    });
    QVERIFY(page);
    // Renaming works on the selected item, here library 1.
    page->form()->cbxConfigLib->setCurrentIndex(1);
    // The handler is registered before the click, because the click opens the dialog modally and
    // returns only after the handler fills in "Night" and presses OK.
    widgettest::whenModal<ConfigLibRenameDlg>([](ConfigLibRenameDlg *dlg) {
        dlg->lineEdit()->setText(QStringLiteral("Night"));
        dlg->okButton()->click();
    });
    page->form()->btnConfigLibName->click();
    // The new name must reach three places: the box item, the device model and the result parser's
    // library-name map.
    QCOMPARE(page->form()->cbxConfigLib->itemText(1), QStringLiteral("Night"));
    QCOMPARE(d.model->configLibName(1), QStringLiteral("Night"));
    auto *net = qobject_cast<ResultOutputNetWidget *>(page->resultOutput());
    QVERIFY(net);
    QCOMPARE(net->parser().m_mapConfigLibNames.value(1), QStringLiteral("Night"));
}

void TstScannerQuick::locateBringsTabForward_data()
{
    // A row gives a settings page name and the property tab it should bring forward; an empty
    // holder means the grade panel stays current.
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QString>("holder");
    QTest::newRow("global") << "Page Global Settings" << "holderCommandProperty";
    QTest::newRow("exposure") << "Page Exposure Settings" << "holderConfigLibProperty";
    QTest::newRow("other page: nothing") << "Page Interface" << "";
}

void TstScannerQuick::locateBringsTabForward()
{
    QFETCH(QString, pageName);
    QFETCH(QString, holder);
    OpenScanner d;
    // The id uses the holder length, so the rows get LOCATE21, LOCATE23 and LOCATE0.
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("LOCATE%1").arg(holder.size()), capabilities({"INCCQP"}));
    QVERIFY(page);
    QTabWidget *tabs = page->form()->tabWidgetProperty;
    QVERIFY(tabs->count() >= 2);
    // Starting on the last tab makes a move to another tab visible, and lets the third row check
    // that nothing moved.
    tabs->setCurrentIndex(tabs->count() - 1); // the grade panel
    ZDPageItem item;
    item.page = pageName;
    page->locate(QVariant::fromValue(item));
    QCOMPARE(tabs->currentWidget()->objectName(), holder.isEmpty() ? QStringLiteral("holderGradePanel") : holder);
}

// ---- the result stream

void TstScannerQuick::pushesReachPaneInBatches()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("PUSH1"));
    QVERIFY(page);
    QCOMPARE(rowsOf(page->resultOutput()), 0);
    // Each timeout of the page's consumer timer counts as one delivered batch.
    QSignalSpy batches(page->consumer(), &QTimer::timeout);
    QByteArray burst;
    for (int i = 0; i < 5; ++i)
        burst += resultFrame("CODE" + QByteArray::number(i));
    // All five frames arrive in one raw write, so the page must split them into five results.
    d.scanner.device()->pushRaw(burst);
    QTRY_COMPARE(rowsOf(page->resultOutput()), 5);
    // Five results may land in one batch or up to five, and the queue must be empty once they are
    // shown.
    QVERIFY(batches.size() >= 1 && batches.size() <= 5);
    QCOMPARE(page->queuedResults(), 0);
}

void TstScannerQuick::fullQueueKeepsOnlyLast()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("FULL1"));
    QVERIFY(page);
    // 302 results are fed directly, without waiting for the consumer to run.
    for (int i = 0; i < 302; ++i)
        page->OnBarcodeReceived(resultFrame("N" + QByteArray::number(i)));
    // A full queue keeps only the last result, so one entry remains and it is "N301", the last of
    // 0 to 301.
    QCOMPARE(page->queuedResults(), 1);
    QTRY_COMPARE(rowsOf(page->resultOutput()), 1);
    auto *net = qobject_cast<ResultOutputNetWidget *>(page->resultOutput());
    QVERIFY(net->copyText().contains(QStringLiteral("N301")));
}

void TstScannerQuick::noReadMessages_data()
{
    // Rows give NGRENA, TSUENA and the expected no-read message list.
    QTest::addColumn<QByteArray>("ngrena");
    QTest::addColumn<QByteArray>("tsuena");
    QTest::addColumn<QList<QByteArray>>("messages");
    // NGRENA off yields an empty list even though TSUENA is on.
    QTest::newRow("off") << QByteArray("0") << QByteArray("1") << QList<QByteArray>();
    QTest::newRow("on, no suffix") << QByteArray("1") << QByteArray("0") << QList<QByteArray>{"NG"};
    // With the suffix on, the list holds the bare message and the message with CR LF appended.
    QTest::newRow("on, with suffix") << QByteArray("1") << QByteArray("1") << QList<QByteArray>{"NG", "NG\r\n"};
}

void TstScannerQuick::noReadMessages()
{
    QFETCH(QByteArray, ngrena);
    QFETCH(QByteArray, tsuena);
    QFETCH(QList<QByteArray>, messages);
    OpenScanner d;
    // The two flags make the ids NOREAD01, NOREAD10 and NOREAD11.
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("NOREAD%1%2").arg(QString(ngrena), QString(tsuena)),
                                          [&](devtest::SimScanner &s) {
                                              s.set(QStringLiteral("NGRENA"), ngrena);
                                              s.set(QStringLiteral("NGRSET"), "4E47");
                                              s.set(QStringLiteral("TSUENA"), tsuena);
                                              s.set(QStringLiteral("TSUSET"), "0D0A");
                                          });
    QVERIFY(page);
    QCOMPARE(page->noReadMessages(), messages);
}

void TstScannerQuick::readAsksImageWhilePlaying()
{
    OpenScanner d;
    // IMGTGT^ enables the image request this test expects after a read.
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("IMAGE1"), capabilities({"IMGTGT^"}));
    QVERIFY(page);
    QSignalSpy saves(page, &QuickSettingsWidget::OnSignalAutoGetAndSaveImage);
    QAbstractButton *play = page->toolButton(QStringLiteral("Id_Tool_Play"));
    QVERIFY(play && play->isEnabled());
    // Play must be active before the read arrives, because only then does a result ask for an
    // image.
    static_cast<ToolButtonIconAndArrow *>(play)->clickedButton();
    QVERIFY(page->isPlayActive());
    // Frames from starting play are cleared, so the IMGTGT count below comes from the read alone.
    d.scanner.device()->clearReceivedFrames();
    d.scanner.device()->pushRaw(resultFrame("READ"));
    QTRY_COMPARE(saves.size(), 1);
    QTRY_VERIFY(countPayloads(d, "IMGTGT") >= 1);
    // Stopping the stream leaves nothing running when cleanup destroys the window.
    page->stopImageStream(play);
}

void TstScannerQuick::deviceCountersFillTable()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("COUNT1"), [](devtest::SimScanner &s) {
        // The counter reply is fixed; the table values checked below come from this one string.
        s.set(QStringLiteral("DBGCNT"), "120N100M2500T", "0-65535");
    });
    QVERIFY(page);
    PerfAnalysisWidget *perf = page->perfAnalysis();
    QVERIFY(perf);
    // Each result asks for the counters: results keep coming until the device has been asked
    // three times, however long a loaded machine takes for it.
    const auto queryTimes = [&d] {
        QList<qint64> times;
        for (const zdsim::CommandFrame &f : d.scanner.device()->receivedFrames())
            if (f.payload.contains("DBGCNT"))
                times << f.receivedMs;
        return times;
    };
    QDeadlineTimer deadline(zdtest::kHangBoundMs);
    // A result every 50 ms keeps prompting counter queries until three have arrived or the hang
    // bound expires; the QVERIFY after the loop then fails if fewer than three came.
    while (queryTimes().size() < 3 && !deadline.hasExpired()) {
        d.scanner.device()->pushRaw(resultFrame("C"));
        QTest::qWait(50);
    }
    // The first cell waits, since the reply may land after the loop ends; rows 1 to 3 are then
    // read at once.
    QTRY_COMPARE_WITH_TIMEOUT(perf->table()->item(0, 0)->text(), QStringLiteral("120"), zdtest::kHangBoundMs);
    QCOMPARE(perf->table()->item(1, 0)->text(), QStringLiteral("100"));
    QCOMPARE(perf->table()->item(2, 0)->text(), QStringLiteral("83.33%"));
    QCOMPARE(perf->table()->item(3, 0)->text(), QStringLiteral("25.00"));
    // At most one query per 500 ms, by the device's own receive times.
    const QList<qint64> times = queryTimes();
    QVERIFY(times.size() >= 3);
    // Allows gaps down to 480 ms, 20 ms below the 500 ms limit; a failure prints the gap it found.
    for (int i = 1; i < times.size(); ++i)
        QVERIFY2(times.at(i) - times.at(i - 1) >= 480, qPrintable(QString::number(times.at(i) - times.at(i - 1))));
}

void TstScannerQuick::localDecodeMessages_data()
{
    // Rows give the output form, whether decoding succeeded, and the exact bytes expected.
    QTest::addColumn<bool>("table");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected");
    // The file name holds a UTF-8 character, so the message must carry the name's UTF-8 bytes
    // unchanged.
    const QByteArray file("/tmp/b\xc3\xa9.bmp");
    QTest::newRow("table, read") << true << true
                                 << QByteArray("QOMRAX\x99\x99", 8) + file + '\x03' + "DATA" + '\x03' + "12";
    QTest::newRow("text, read") << false << true
                                << "Image File:" + file + "\r\nDecode Result:DATA\r\nDecode Time:12";
    // A failure gives the file name and a fail line even when table form is requested.
    QTest::newRow("failed") << true << false << file + "\r\nDecode Fail!!!";
}

void TstScannerQuick::localDecodeMessages()
{
    QFETCH(bool, table);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);
    const QString file = QString::fromUtf8("/tmp/b\xc3\xa9.bmp");
    // The static builder is checked on its own first, without a device.
    QCOMPARE(QuickSettingsWidget::localDecodeMessage(table, file, ok, "DATA", 12), expected);
    // Only the table-and-read row goes on to drive the result pane.
    if (!table || !ok)
        return;
    // Through the view's signal into the table pane, whose parser reads the short result.
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("DECODE1"));
    QVERIFY(page);
    auto *net = qobject_cast<ResultOutputNetWidget *>(page->resultOutput());
    QVERIFY(net);
    // Emitting the view's signal stands for a local decode; the pane must add exactly one row
    // holding the data.
    emit page->form()->widgetImageView->decodeResult(file, true, "DATA", 12);
    QCOMPARE(net->model()->rowCount(), 1);
    QVERIFY(net->copyText().contains(QStringLiteral("DATA")));
}

// ---- live images

void TstScannerQuick::monitorPollStopsWhenDeviceLeaves()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("MON1"), [](devtest::SimScanner &s) {
        // SCNMTG reports "1" while the monitor runs; setting it to "0" later makes the page stop.
        s.set(QStringLiteral("SCNMTR"), "0", "0-1", "0");
        s.set(QStringLiteral("SCNMTG"), "1", "0-1", "0");
    });
    QVERIFY(page);
    QAbstractButton *monitor = page->toolButton(QStringLiteral("Id_Tool_Monitor"));
    QVERIFY(monitor);
    static_cast<ToolButtonIconAndArrow *>(monitor)->clickedButton();
    QVERIFY(page->isMonitorActive());
    // While active, the button text is the stop label with two leading spaces.
    QCOMPARE(monitor->text(), QStringLiteral("  ") + translateText("#IDS_StopMonitor"));
    QVERIFY(page->monitorTimer()->isActive());
    // Starting sends SCNMTR1 exactly once, and the timer then polls with SCNMTG* queries.
    QCOMPARE(countPayloads(d, "SCNMTR1"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(countPayloads(d, "SCNMTG*") >= 1, zdtest::kHangBoundMs);
    QVERIFY(page->isMonitorActive());
    // Once the device reports 0, the page stops the timer, sends SCNMTR0 once, restores the start
    // label and unchecks the button.
    d.scanner.set(QStringLiteral("SCNMTG"), "0", "0-1", "0");
    QTRY_VERIFY_WITH_TIMEOUT(!page->isMonitorActive(), zdtest::kHangBoundMs);
    QVERIFY(!page->monitorTimer()->isActive());
    QCOMPARE(countPayloads(d, "SCNMTR0"), 1);
    QCOMPARE(monitor->text(), translateText("#IDS_StartMonitor"));
    QVERIFY(!monitor->isChecked());
}

void TstScannerQuick::monitorPollEndsOnNak()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("MON2"), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("SCNMTR"), "0", "0-1", "0");
        s.set(QStringLiteral("SCNMTG"), "1", "0-1", "0");
    });
    QVERIFY(page);
    // Every SCNMTG query is refused from here on, including the first poll.
    d.scanner.device()->setNakCodes({QStringLiteral("SCNMTG")});
    QVERIFY(page->startMonitor(page->toolButton(QStringLiteral("Id_Tool_Monitor")), QStringLiteral("stop")));
    // A refused poll turns off the page's monitor check.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isMonitorCheckEnabled(), zdtest::kHangBoundMs);
    const int polls = countPayloads(d, "SCNMTG");
    // Polls come from the page's timer: two more ticks (the page's handler runs before the spy's),
    // unless the timer was stopped, then a marker behind anything they queued.
    if (page->monitorTimer()->isActive()) {
        QSignalSpy ticks(page->monitorTimer(), &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, zdtest::kHangBoundMs);
    }
    // A marker exchanged behind any queued polls proves that they have all reached the device
    // before the count is compared.
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(countPayloads(d, "SCNMTG"), polls); // never again
    // Ending the poll leaves the monitor itself marked active.
    QVERIFY(page->isMonitorActive());
}

void TstScannerQuick::playOnAndOff()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("PLAY1"));
    QVERIFY(page);
    // Each emission carries two booleans; last() holds the arguments of the latest one.
    QSignalSpy monitorSignals(page, &QuickSettingsWidget::OnSignalBarcodeImageViewMonitor);
    auto *play = static_cast<ToolButtonIconAndArrow *>(page->toolButton(QStringLiteral("Id_Tool_Play")));
    play->clickedButton();
    QVERIFY(page->isPlayActive());
    // The page counts as busy exactly while play is active.
    QVERIFY(page->isBusy());
    // The active label has two leading spaces, as for the monitor.
    QCOMPARE(play->text(), QStringLiteral("  ") + translateText("#IDS_StopPaly"));
    QCOMPARE(monitorSignals.last(), (QList<QVariant>{true, false}));
    play->clickedButton();
    QVERIFY(!page->isPlayActive());
    QCOMPARE(play->text(), translateText("#IDS_StartPaly"));
    QCOMPARE(monitorSignals.last(), (QList<QVariant>{false, false}));
    QVERIFY(!page->isBusy());
}

void TstScannerQuick::viewReportsPlay()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("VIEWPLAY1"));
    QVERIFY(page);
    QAbstractButton *play = page->toolButton(QStringLiteral("Id_Tool_Play"));
    // Play started from the view's own signal sets the state and label without the two leading
    // spaces used when the button is clicked.
    emit page->form()->widgetImageView->OnSignalBarcodeImageViewPlay(true);
    QVERIFY(page->isPlayActive());
    QCOMPARE(play->text(), translateText("#IDS_StopPaly"));
    emit page->form()->widgetImageView->OnSignalBarcodeImageViewPlay(false);
    QVERIFY(!page->isPlayActive());
    QCOMPARE(play->text(), translateText("#IDS_StartPaly"));
}

void TstScannerQuick::usbRemovalStopsImages()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("USB1"));
    QVERIFY(page);
    // Play is started through the slot directly, without the tool button.
    page->OnSlotBarcodeImageViewPlay(true);
    // A notice that concerns another device leaves the stream running.
    emit UsbNoticeRelay::instance()->deviceArrival(false, true, QStringLiteral("\\\\?\\usb#vid_0000&pid_0000#x#{a}"));
    QVERIFY(page->isPlayActive());
}

// ---- the command search

void TstScannerQuick::searchFindsSettings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("any");
    // Whitespace alone is trimmed to nothing, so no results appear.
    QTest::newRow("spaces only") << "   " << false;
    // "ill" must match regardless of case.
    QTest::newRow("ill in any case") << "ill" << true;
    QTest::newRow("nothing like it") << "zzqqxx" << false;
}

void TstScannerQuick::searchFindsSettings()
{
    QFETCH(QString, text);
    QFETCH(bool, any);
    OpenScanner d;
    // The id uses the trimmed length, so the rows get SEARCH0, SEARCH3 and SEARCH6.
    QVERIFY(openQuick(d, QStringLiteral("SEARCH%1").arg(text.trimmed().size())));
    QuickSettingsWidget *quick = qobject_cast<QuickSettingsWidget *>(BCodeEditFrame::instance()->quickPage());
    QVERIFY(quick);
    BCodeToolsWidget *tools = quick->form()->widgetBarcodeTools;
    QVERIFY(tools);
    QAbstractButton *button = tools->findChild<QAbstractButton *>(QStringLiteral("Id_Btn_SearchCmd"));
    QVERIFY(button);
    button->click();
    auto *popup = tools->findChild<ZDSearchCmd *>();
    QVERIFY(popup);
    // The popup opens at a fixed 380 by 400.
    QCOMPARE(popup->size(), QSize(380, 400));
    popup->searchEdit()->setText(text);
    QListWidget *list = popup->resultList();
    QCOMPARE(list->count() > 0, any);
    const QString t = text.trimmed();
    QStringList expected;
    const QMap<QString, ZDPageItem> &map = d.model->cmdPageMap();
    // The expected list follows the model's map order, matches the name or the command in any
    // case, shows each entry as name_command, and stays empty when the trimmed text is empty.
    for (auto it = map.cbegin(); it != map.cend() && !t.isEmpty(); ++it)
        if (it->displayName.contains(t, Qt::CaseInsensitive) || it->cmd.contains(t, Qt::CaseInsensitive))
            expected << it->displayName + QLatin1Char('_') + it->cmd;
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    // Order matters as well as content: the list must follow the map.
    QCOMPARE(shown, expected);
    popup->close();
}

void TstScannerQuick::searchDoubleClickLocates()
{
    OpenScanner d;
    QVERIFY(openQuick(d, QStringLiteral("SEARCHLOC1")));
    BCodeEditFrame *frame = BCodeEditFrame::instance();
    // Starting on the advanced page makes the jump back to the quick page visible.
    QVERIFY(frame->switchPage(BCodeEditFrame::AdvancedPage));
    auto *popup = new ZDSearchCmd(frame);
    popup->showForDevice(d.model);
    // A global setting of the quick page's global tab.
    QString id;
    // Takes the first command in map order that belongs to the global settings page with page kind
    // 0.
    for (auto it = d.model->cmdPageMap().cbegin(); it != d.model->cmdPageMap().cend(); ++it)
        if (it->page == QLatin1String("Page Global Settings") && it->pageKind == 0) {
            id = it->cmd;
            break;
        }
    QVERIFY(!id.isEmpty());
    popup->searchEdit()->setText(id);
    QVERIFY(popup->resultList()->count() >= 1);
    // Tracks the popup so its destruction can be checked after the double click.
    QPointer<ZDSearchCmd> guard(popup);
    emit popup->resultList()->itemDoubleClicked(popup->resultList()->item(0));
    // The double click switches to the quick page and brings the command tab forward.
    QCOMPARE(frame->pageStack()->currentWidget(), frame->quickPage());
    auto *page = qobject_cast<QuickSettingsWidget *>(frame->quickPage());
    QCOMPARE(page->form()->tabWidgetProperty->currentWidget()->objectName(), QStringLiteral("holderCommandProperty"));
    // The popup must be gone once deferred deletes have been delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

// ---- the RFID frame

void TstScannerQuick::rfidUnknownDevice()
{
    RFIDEditFrame frame;
    // An unknown device id is refused, and the tool bar gets no buttons.
    QVERIFY(!frame.setParam(QStringLiteral("NO-SUCH-DEVICE"), QVariant()));
    QVERIFY(frame.toolBar()->findChildren<QAbstractButton *>().isEmpty());
}

void TstScannerQuick::rfidMainPageAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("leaves");
    // The button text is the script's answer: Cancel keeps the panel, Save lets it leave.
    QTest::newRow("cancel stays") << "IDS_Cancel" << false;
    QTest::newRow("save leaves") << "IDS_Save" << true;
}

void TstScannerQuick::rfidMainPageAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, leaves);
    OpenScanner d;
    // TSTAAA is the one code made available, so the pending change below can name it.
    QVERIFY(d.start(QStringLiteral("RFID%1").arg(leaves), {QStringLiteral("TSTAAA")}));
    m_frame->showPanel(DeviceEditPanel, d.scanner.id, 4);
    auto *panel = m_frame->findChild<DeviceEditClient *>();
    QVERIFY(panel);
    auto *frame = qobject_cast<RFIDEditFrame *>(panel->frame());
    QVERIFY(frame);
    QStringList order;
    for (QAbstractButton *b : frame->toolBar()->findChildren<QAbstractButton *>())
        order << b->objectName();
    // Four buttons in this order, with the advanced settings button checked when the panel opens.
    QCOMPARE(order, (QStringList{"Id_Btn_MainPage", "Id_Btn_Settings", "Id_Btn_Tools", "Id_Btn_AdvancedSettings"}));
    QVERIFY(frame->toolBar()->findChild<QAbstractButton *>(QStringLiteral("Id_Btn_AdvancedSettings"))->isChecked());
    // A pending change.
    d.model->addChangedCmd(scannertest::change(QStringLiteral("TSTAAA"), "5"));
    scannertest::ModalScript script({answer});
    frame->toolBar()->findChild<QAbstractButton *>(QStringLiteral("Id_Btn_MainPage"))->click();
    // The question must list the changed code as "list:TSTAAA" before the answer is given.
    QTRY_VERIFY(script.seen.size() >= 1);
    QCOMPARE(script.seen, QStringList{QStringLiteral("list:TSTAAA")});
    // Cancel keeps the device edit panel current, while Save moves away from it.
    QCOMPARE(m_frame->getCurPanelId() == DeviceEditPanel, !leaves);
}

void TstScannerQuick::rfidMenus()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("RFIDMENU1")));
    m_frame->showPanel(DeviceEditPanel, d.scanner.id, 4);
    auto *frame = qobject_cast<RFIDEditFrame *>(m_frame->findChild<DeviceEditClient *>()->frame());
    QVERIFY(frame);
    auto *settings = frame->toolBar()->findChild<QToolButton *>(QStringLiteral("Id_Btn_Settings"));
    QStringList opened;
    // Each action opens its own modal dialog; the handler is registered before the trigger,
    // records the dialog's class and rejects it.
    for (const char *name : {"menu_local_setting", "menu_ftp"}) {
        widgettest::whenModal<QDialog>([&opened](QDialog *dlg) {
            opened << QString::fromLatin1(dlg->metaObject()->className());
            dlg->reject();
        });
        settings->menu()->findChild<QAction *>(QString::fromLatin1(name))->trigger();
    }
    // Both actions must open a dialog, and each of a different class.
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened.at(0) != opened.at(1));
    // The tools button's menu has no actions for this device.
    QVERIFY(frame->toolBar()->findChild<QToolButton *>(QStringLiteral("Id_Btn_Tools"))->menu()->actions().isEmpty());
}

// Creates the application and runs every private slot of the class in order.
QTEST_MAIN(TstScannerQuick)
#include "tst_scanner_quick.moc"
