// The data-format control and the restore-defaults button against the simulated scanner opened
// in a real editing frame: a rule built in the dialogs goes out through the editor's change path
// and is stored by a save from the tools bar; the group defaults, on a device page and on a
// library page, and the device's default data formats.
#include "SettingControlsEnv.h"
#include "LibraryRecord.h"

#include "base/ZDI18nUtil.h"
#include "scanner/AdvancedSettingsWidget.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/BCodeToolsWidget.h"
#include "settingcontrols/command/ZDDefaultButton.h"
#include "settingcontrols/dataformat/DataFormatEditDlg.h"
#include "settingcontrols/dataformat/DataFormatLineEdit.h"
#include "settingcontrols/dataformat/DataFormatListDlg.h"
#include "settingcontrols/dataformat/ZDDataFormat.h"

#include <QPushButton>
#include <QTableWidget>
#include <QToolBox>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

// The device's answer to DFMQFA: its four formats with their default entries, in its reply form.
// The command model keeps it in the "@&" list: the formats list of the control.
const QByteArray kDefaultList =
    "Data Format 0:069999999999B3\r\nData Format 1:169999990012F141\r\nData Format 2:\r\nData Format 3:\r\n";
// The two non-empty entries of kDefaultList joined by "|". It is the form the DFMADD control holds
// as its value, and the form that follows "@DFMCAL,ADD" in defaultFormats_data.
const QByteArray kDefaultCanonical = "069999999999B3|169999990012F141";

// Group G1 holds the data-format control with its DEFCMD button DFMDEF. Group G2 holds two plain
// settings with their own DEFCMD button DEFBTN. In groupDefaults only a TSTAAA frame is ever
// expected from DEFBTN, so the G1 commands stay out of its result.
const QString kGroups = QStringLiteral(
    "<Group Id=\"G1\" DisplayName=\"Formats\">"
    "<Item Id=\"DFMADD\" DisplayName=\"Formats\" ControlType=\"DATAFORMAT\"/>"
    "<Item Id=\"DFMDEF\" DisplayName=\"Default formats\" ControlType=\"DEFCMD\"/></Group>"
    "<Group Id=\"G2\" DisplayName=\"Other\">"
    "<Item Id=\"TSTAAA\" DisplayName=\"Plain\" ControlType=\"ComboBox\" StringList=\"0:Off|5:Five\" Default=\"5\"/>"
    "<Item Id=\"TSTBBB\" DisplayName=\"Text\" ControlType=\"LineEdit\" Default=\"x\"/>"
    "<Item Id=\"DEFBTN\" DisplayName=\"Defaults\" ControlType=\"DEFCMD\"/></Group>");

// Seeds the simulated scanner before the page opens. The current formats start empty, DFMQFA
// answers with defaultList, and DFMADD/DFMCAL accept an empty value. TSTAAA takes the caller's
// value with options "0:Off|5:Five" and default "5", and TSTBBB sits at its default "x". Passing
// "5" puts G2 at its defaults; passing "0" leaves one setting changed.
void prepare(devtest::SimScanner &s, const QByteArray &tstaaa, const QByteArray &defaultList)
{
    // An empty current list is why the DFMADD control's value starts empty in ruleReachesDevice.
    s.set(QStringLiteral("DFMQCU"), zdsim::SimDeviceModel::emptyDataFormats());
    s.set(QStringLiteral("DFMQFA"), defaultList);
    s.set(QStringLiteral("DFMADD"), "");
    s.set(QStringLiteral("DFMCAL"), "");
    s.set(QStringLiteral("TSTAAA"), tstaaa, "0:Off|5:Five", "5");
    s.set(QStringLiteral("TSTBBB"), "x", QByteArray(), "x");
    // The buttons' codes: a page keeps only what the device reports.
    s.set(QStringLiteral("DFMDEF"), "");
    s.set(QStringLiteral("DEFBTN"), "");
}

// Returns the first QPushButton found under the control's widget, or nullptr when the control or
// its widget is missing.
QPushButton *pushOf(ZDControlBase *c)
{
    return c && c->widget() ? c->widget()->findChild<QPushButton *>() : nullptr;
}

} // namespace

class TestSettingControlsDataFormatDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void ruleReachesDevice();
    void groupDefaults_data();
    void groupDefaults();
    void libraryDefaults();
    void defaultFormats_data();
    void defaultFormats();

private:
    // Each test opens one page through open(), giving a device name, the group XML and a lambda
    // that seeds the simulator. init and cleanup run around every test, and finish runs once after
    // the last.
    settingtest::PageFixture m_fx;
};

void TestSettingControlsDataFormatDevice::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TestSettingControlsDataFormatDevice::init()
{
    m_fx.init();
}

void TestSettingControlsDataFormatDevice::cleanup()
{
    m_fx.cleanup();
}

void TestSettingControlsDataFormatDevice::cleanupTestCase()
{
    m_fx.finish();
}

// Built in the dialogs: DFMCAL, then DFMADD with the canonical list; a save stores both in one
// frame.
void TestSettingControlsDataFormatDevice::ruleReachesDevice()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("DFR1"), kGroups,
                      [](devtest::SimScanner &s) { prepare(s, "5", kDefaultList); }));
    // The control is looked up by its item id. formatsText holds the DFMQFA reply exactly as the
    // device sent it, while the value is empty because DFMQCU was seeded with no formats.
    auto *control = qobject_cast<ZDDataFormat *>(m_fx.control(QStringLiteral("DFMADD")));
    QVERIFY(control);
    QCOMPARE(control->formatsText(), QString::fromLatin1(kDefaultList));
    QVERIFY(control->value().toString().isEmpty());

    int rows = -1;
    // whenModal handlers must be registered before the click that opens the dialog. The
    // edit-dialog handler is therefore set up inside the list handler, before Add is pressed.
    widgettest::whenModal<DataFormatListDlg>([&](DataFormatListDlg *list) {
        widgettest::whenModal<DataFormatEditDlg>([](DataFormatEditDlg *edit) {
            edit->show();
            // Builds the rule in two additions: the F1 tile with the character 41 gives "F141",
            // then the B3 tile, which needs no parameter, appends "B3".
            edit->toolBox()->findChild<QPushButton *>(QStringLiteral("F1"))->click();
            edit->commandEditor()->paramEdits().first()->appendChar(QStringLiteral("41"));
            edit->commandEditor()->addButton()->click();
            edit->toolBox()->findChild<QPushButton *>(QStringLiteral("B3"))->click();
            edit->commandEditor()->addButton()->click();
            edit->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        list->addButton()->click();
        // The row count is read after the edit dialog has been accepted and before the list dialog
        // closes. One row means the new entry was appended.
        rows = list->table()->rowCount();
        list->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    pushOf(control)->click();
    QCOMPARE(rows, 1);
    // A new entry's prefix "069999999999" followed by the rule from the dialogs, F141 then B3.
    QCOMPARE(control->value().toString(), QStringLiteral("069999999999F141B3"));
    // The editor's change path sends DFMCAL and DFMADD as two separate "#" frames. It leaves one
    // pending change in the model, and the simulated device's current list reflects it.
    QTRY_COMPARE(d.payloads(), (QList<QByteArray>{"#DFMCAL", "#DFMADD069999999999F141B3"}));
    QTRY_COMPARE(d.model->changedCmds().size(), 1);
    QTRY_VERIFY(d.scanner.device()->settingValue(QStringLiteral("DFMQCU")).startsWith("Data Format 0:069999999999F141B3\r\n"));

    // Saved from the tools bar of the frame's advanced page: one frame clears and adds, stored.
    BCodeEditFrame *frame = BCodeEditFrame::instance();
    QVERIFY(frame && frame->switchPage(BCodeEditFrame::AdvancedPage));
    auto *advanced = qobject_cast<AdvancedSettingsWidget *>(frame->advancedPage());
    QVERIFY(advanced && advanced->toolsBar());
    auto *save = advanced->toolsBar()->findChild<QPushButton *>(QStringLiteral("Id_Btn_SaveToDevice"));
    QVERIFY(save);
    // Dropping earlier frames makes the first payload after the click belong to the save.
    d.scanner.device()->clearReceivedFrames();
    save->click();
    QTRY_COMPARE(scannertest::toastText(m_fx.frame.data()), translateText(QStringLiteral("#IDS_SaveChangedCmds_Success")));
    QVERIFY(!d.payloads().isEmpty());
    // The save merges the clear and the add into one "@" frame, with ",ADD" joining the second
    // command.
    QCOMPARE(d.payloads().first(), QByteArray("@DFMCAL,ADD069999999999F141B3"));
    // A successful save empties the model's pending changes.
    QVERIFY(d.model->changedCmds().isEmpty());
    // After a restart the new format is still reported, which shows the save stored it rather than
    // only applying it.
    d.scanner.device()->restart();
    QVERIFY(d.scanner.device()->settingValue(QStringLiteral("DFMQCU")).startsWith("Data Format 0:069999999999F141B3\r\n"));
}

void TestSettingControlsDataFormatDevice::groupDefaults_data()
{
    QTest::addColumn<QByteArray>("tstaaa");
    QTest::addColumn<QList<QByteArray>>("sent");
    // At the defaults the button sends nothing; with TSTAAA at "0" it sends only the default back.
    QTest::newRow("at the defaults: nothing") << QByteArray("5") << QList<QByteArray>{};
    QTest::newRow("one changed") << QByteArray("0") << QList<QByteArray>{"#TSTAAA5"};
}

void TestSettingControlsDataFormatDevice::groupDefaults()
{
    QFETCH(QByteArray, tstaaa);
    QFETCH(QList<QByteArray>, sent);
    OpenScanner d;
    // The first character of the data tag gives each row its own device name, so the two rows open
    // separate pages.
    QVERIFY(m_fx.open(d, QStringLiteral("DEF%1").arg(QTest::currentDataTag()[0]), kGroups,
                      [&](devtest::SimScanner &s) { prepare(s, tstaaa, kDefaultList); }));
    pushOf(m_fx.control(QStringLiteral("DEFBTN")))->click();
    // An empty expectation cannot be proved with QTRY, which would pass at once. Instead a marker
    // exchange is awaited, and the frames sent before it must be none.
    if (sent.isEmpty()) {
        QVERIFY(devtest::exchangeMarker(d.model));
        QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>());
        return;
    }
    QTRY_COMPARE(d.payloads(), sent);
    QTRY_COMPARE(d.model->changedCmds().size(), 1);
    // After the default goes out, the TSTAAA control shows "5" as well.
    QTRY_COMPARE(m_fx.control(QStringLiteral("TSTAAA"))->value().toString(), QStringLiteral("5"));
}

// On a library page: a setting the library holds goes into it (one MPCADD) and its control shows
// the default when the result comes; another goes to the device as a temporary setting.
void TestSettingControlsDataFormatDevice::libraryDefaults()
{
    const QString items = QStringLiteral(
        "<Item Id=\"EXPFET\" DisplayName=\"Exposure\" ControlType=\"LineEdit\" Default=\"200\"/>"
        "<Item Id=\"TSTAAA\" DisplayName=\"Plain\" ControlType=\"ComboBox\" StringList=\"0:Off|5:Five\" Default=\"5\"/>"
        "<Item Id=\"DEFBTN\" DisplayName=\"Defaults\" ControlType=\"DEFCMD\"/>");
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("DEFLIB"), items,
                      [](devtest::SimScanner &s) {
                          prepare(s, "0", kDefaultList);
                          // EXPFET is at "300" on the device, with "200" as its default.
                          s.set(QStringLiteral("EXPFET"), "300", QByteArray(), "200");
                          s.set(QStringLiteral("MPCQL0"), "", "0");
                          QList<QByteArray> records;
                          // Records 0 and 1 both hold EXPFET (at 300), so EXPFET is a library
                          // setting on this page. TSTAAA appears in neither record.
                          for (int i : {0, 1})
                              records << devtest::libraryRecord(i, 3, '1', "Lib" + QByteArray::number(i), -1, -1,
                                                                "EXPFET300;IPPGAM0;");
                          s.set(QStringLiteral("MPCADD"), records.join('|'));
                      },
                      1));
    ZDControlBase *exposure = m_fx.control(QStringLiteral("EXPFET"));
    QVERIFY(exposure);
    QCOMPARE(exposure->value().toString(), QStringLiteral("300"));
    pushOf(m_fx.control(QStringLiteral("DEFBTN")))->click();
    // The first frame's leading character is skipped by mid(1), so only the MPCADD command is
    // checked. The second frame is TSTAAA's temporary default.
    QTRY_COMPARE(d.payloads().size(), 2);
    QVERIFY2(d.payloads().at(0).mid(1).startsWith("MPCADD"), d.payloads().at(0).constData());
    QCOMPARE(d.payloads().at(1), QByteArray("#TSTAAA5"));
    // Only record 1 changes, to 200; record 0 keeps 300.
    QTRY_COMPARE(scannertest::deviceValues(d, QStringLiteral("EXPFET")), (QMap<int, QString>{{0, "300"}, {1, "200"}}));
    QTRY_COMPARE(exposure->value().toString(), QStringLiteral("200"));
    // The device's own EXPFET stays at 300, because the default went into the library record and
    // not to the setting.
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("EXPFET")), QByteArray("300"));
    // The control shows the library's default without reporting a change: no second record.
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(devtest::beforeMarker(d.payloads()).size(), 2);
}

// DFMDEF: the device's default list goes back with DFMCAL (",ADD" + list when not empty) and
// becomes the DFMADD control's value; a refusal of either command stops there.
void TestSettingControlsDataFormatDevice::defaultFormats_data()
{
    // "nak" lists the codes the device refuses. "value" is the control's expected value after the
    // click; "keep" means it stays at the starting value "069999999999F141".
    QTest::addColumn<QByteArray>("defaultList");
    QTest::addColumn<QStringList>("nak");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QString>("value");
    // A non-empty default list is sent back as one "@" frame: DFMCAL, then ",ADD" with the
    // canonical list, which also becomes the value.
    QTest::newRow("non-empty list") << kDefaultList << QStringList()
                                    << QList<QByteArray>{"#DFMQFA", "@DFMCAL,ADD" + kDefaultCanonical}
                                    << QString::fromLatin1(kDefaultCanonical);
    // With an empty default list only DFMCAL goes out, and the value becomes empty.
    QTest::newRow("empty list") << zdsim::SimDeviceModel::emptyDataFormats() << QStringList()
                                << QList<QByteArray>{"#DFMQFA", "@DFMCAL"} << QString();
    // When the query is refused, nothing follows it.
    QTest::newRow("DFMQFA refused") << kDefaultList << QStringList{"DFMQFA"} << QList<QByteArray>{"#DFMQFA"} << "keep";
    QTest::newRow("both refused") << kDefaultList << QStringList{"DFMCAL", "DFMADD"}
                                  << QList<QByteArray>{"#DFMQFA", "@DFMCAL,ADD" + kDefaultCanonical} << "keep";
    // Each command of the frame by its own status: the list did not replace the device's.
    QTest::newRow("DFMCAL refused, DFMADD taken") << kDefaultList << QStringList{"DFMCAL"}
                                                  << QList<QByteArray>{"#DFMQFA", "@DFMCAL,ADD" + kDefaultCanonical}
                                                  << "keep";
    QTest::newRow("DFMCAL taken, DFMADD refused") << kDefaultList << QStringList{"DFMADD"}
                                                  << QList<QByteArray>{"#DFMQFA", "@DFMCAL,ADD" + kDefaultCanonical}
                                                  << "keep";
    // Even with no ADD part, a refused DFMCAL leaves the value unchanged.
    QTest::newRow("empty list, DFMCAL refused") << zdsim::SimDeviceModel::emptyDataFormats() << QStringList{"DFMCAL"}
                                                << QList<QByteArray>{"#DFMQFA", "@DFMCAL"} << "keep";
}

void TestSettingControlsDataFormatDevice::defaultFormats()
{
    QFETCH(QByteArray, defaultList);
    QFETCH(QStringList, nak);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QString, value);
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("DFD%1").arg(QTest::currentDataTag()[0]), kGroups,
                      [&](devtest::SimScanner &s) {
                          prepare(s, "5", defaultList);
                          // Replaces the empty current list from prepare, so the control starts
                          // with one entry whose rule is F141.
                          s.set(QStringLiteral("DFMQCU"), "Data Format 0:069999999999F141\r\nData Format 1:\r\n");
                      }));
    auto *control = qobject_cast<ZDDataFormat *>(m_fx.control(QStringLiteral("DFMADD")));
    QCOMPARE(control->value().toString(), QStringLiteral("069999999999F141"));
    if (!nak.isEmpty())
        d.scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) { m.nakCodes += nak; });
    pushOf(m_fx.control(QStringLiteral("DFMDEF")))->click();
    // Compared right after the click, without waiting for more frames.
    QCOMPARE(d.payloads(), sent);
    QCOMPARE(control->value().toString(), value == QLatin1String("keep") ? QStringLiteral("069999999999F141") : value);
    // The device list is checked only when nothing was refused. An empty default list leaves
    // format 0 empty; otherwise format 0 holds the first default entry.
    if (nak.isEmpty())
        QTRY_VERIFY(d.scanner.device()->settingValue(QStringLiteral("DFMQCU")).startsWith(
            value.isEmpty() ? QByteArray("Data Format 0:\r\n") : QByteArray("Data Format 0:069999999999B3\r\n")));
}

QTEST_MAIN(TestSettingControlsDataFormatDevice)
#include "tst_settingcontrols_dataformat_device.moc"
