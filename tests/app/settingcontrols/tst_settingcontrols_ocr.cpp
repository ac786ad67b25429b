// The AI OCR controls: the SOP configuration dialog over Python-built SOP databases (its result
// read back by Python), the "AIOCR" button control and the "AIOCR_CAO" parameter page against the
// simulated scanner.
#include "GradingOcrFixtures.h"
#include "MainTestEnv.h"
#include "SettingControlsEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "settingcontrols/fields/ZDFieldControls.h"
#include "settingcontrols/ocr/ZDAIOCR.h"
#include "settingcontrols/ocr/ZDAIOCR_SOPCAO.h"
#include "settingcontrols/ocr/ZDSOPCFG.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using gradingtest::decoded;
using gradingtest::ocrFixture;
using scannertest::OpenScanner;

namespace {

// The two property items every device test opens: "SOPCAO" built as the "AIOCR_CAO" parameter page
// and "SOPCFG" built as the "AIOCR" button. Both controls therefore share one panel and one
// simulated device.
const QString kOcrItems = QStringLiteral("<Item Id=\"SOPCAO\" DisplayName=\"OCR\" ControlType=\"AIOCR_CAO\"/>"
                                         "<Item Id=\"SOPCFG\" DisplayName=\"SOP\" ControlType=\"AIOCR\"/>");

// Returns a setup for the simulated scanner that fills "SOPQAO" with the type description,
// "SOPQDB" with the SOP database and "SOPCAO" with the OCR value. A null `types` removes "SOPQAO"
// instead, and any fixture may be passed as `database`, which is how aiocrWithoutDatabase gives
// the device a database that does not decode.
std::function<void(devtest::SimScanner &)> ocrDevice(const char *value, const char *types = "types",
                                                     const char *database = "sopdb")
{
    // The fixtures are read here, before the lambda is built, so the caller's `value` pointer only
    // has to live for this call; ocrEdgeValues passes a pointer into a temporary.
    const QByteArray v = ocrFixture(value).toLatin1();
    const QByteArray t = types ? ocrFixture(types).toLatin1() : QByteArray();
    const QByteArray defaults = ocrFixture("types_defaults").toLatin1();
    const QByteArray db = ocrFixture(database).toLatin1();
    // Captures the byte arrays by value, because the setup runs later inside the fixture's open,
    // after this function's locals are gone.
    return [=](devtest::SimScanner &s) {
        if (!t.isEmpty())
            s.set(QStringLiteral("SOPQAO"), "0", t);
        else
            s.remove(QStringLiteral("SOPQAO"));
        s.set(QStringLiteral("SOPQDB"), "0", db);
        s.set(QStringLiteral("SOPCAO"), v, QByteArray(), defaults);
        // "SOPCFG" starts as an empty value, which is why the button control's value stays "" in
        // aiocrOnDevice until a dialog is accepted.
        s.set(QStringLiteral("SOPCFG"), "");
    };
}

// Adds the menu entry with this text.
bool addFromMenu(ZDSOPCFG *dialog, const QString &text)
{
    // showAddMenu may build no menu at all (at the row limit a toast appears instead), so the
    // pointer is checked before use.
    dialog->showAddMenu();
    if (!dialog->addMenu())
        return false;
    for (QAction *action : dialog->addMenu()->actions()) {
        if (action->text() == text) {
            // Triggering the action adds the row; hiding the menu keeps the popup from staying
            // open into the next call, which shows it again.
            action->trigger();
            dialog->addMenu()->hide();
            return true;
        }
    }
    // No entry carries this text, for example a kind whose "max_repeats" is used up, so the caller
    // gets false.
    dialog->addMenu()->hide();
    return false;
}

// Lists the add menu's entries in their order, or returns an empty list when showAddMenu builds no
// menu; the tests use it to see which SOP kinds can still be added.
QStringList menuTexts(ZDSOPCFG *dialog)
{
    dialog->showAddMenu();
    QStringList texts;
    if (dialog->addMenu()) {
        for (QAction *action : dialog->addMenu()->actions())
            texts << action->text();
        dialog->addMenu()->hide();
    }
    return texts;
}

// Column 0 of a SOP row holds the editable name; the result is null where the cell holds no line
// edit.
QLineEdit *nameEdit(ZDSOPCFG *dialog, int row)
{
    return qobject_cast<QLineEdit *>(dialog->table()->cellWidget(row, 0));
}

// Column 1 shows the row's kind as translated text; a cell without a line edit yields an empty
// string.
QString typeText(ZDSOPCFG *dialog, int row)
{
    auto *edit = qobject_cast<QLineEdit *>(dialog->table()->cellWidget(row, 1));
    return edit ? edit->text() : QString();
}

// Column 2 holds the move-up button, 3 the move-down button and 4 the remove button, as the clicks
// below show. qobject_cast gives null where the cell holds no button, which is how the tests check
// that a move is not offered.
QPushButton *cellButton(ZDSOPCFG *dialog, int row, int column)
{
    return qobject_cast<QPushButton *>(dialog->table()->cellWidget(row, column));
}

} // namespace

class TestSettingControlsOcr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void registered();
    void sopRowLimitAndRepeats();
    void sopMoveAndNames();
    void sopResult();
    void sopReadValue();
    void sopOkRefusals();
    void aiocrOnDevice();
    void aiocrWithoutDatabase();
    void ocrPageFilteredAndFilled();
    void ocrTypeSwitch();
    void ocrEditsAndChanged();
    void ocrSetAndRestore();
    void ocrShownNotWritten();
    void ocrEdgeValues_data();
    void ocrEdgeValues();

private:
    // The shared panel fixture, reset by init and cleanup around every test function and finished
    // once by cleanupTestCase.
    settingtest::PageFixture m_fx;
    // The SOP database parsed once from "sopdb"; sopRowLimitAndRepeats and sopOkRefusals build
    // their dialogs over it, while the other dialog tests parse fixtures of their own.
    OCRServiceInfo m_db;
};

void TestSettingControlsOcr::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    // Stops the run at the start if the shared database fixture does not parse, before any dialog
    // test depends on it.
    QVERIFY(m_db.parseSopDatabase(ocrFixture("sopdb")));
}

void TestSettingControlsOcr::init()
{
    m_fx.init();
}

void TestSettingControlsOcr::cleanup()
{
    m_fx.cleanup();
}

void TestSettingControlsOcr::cleanupTestCase()
{
    m_fx.finish();
}

void TestSettingControlsOcr::registered()
{
    // Both control types must be creatable through the registry by key alone, and each reports an
    // empty value type.
    for (const char *key : {"AIOCR", "AIOCR_CAO"}) {
        std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(QString::fromLatin1(key), nullptr));
        QVERIFY2(control, key);
        QVERIFY(ZDControlsMnt::instance()->valueType(QString::fromLatin1(key)).isEmpty());
    }
    // Without a device: the button, and an empty OCR widget whose value stays "".
    QWidget parent;
    _tagZDPropertyItem sop;
    sop.id = QStringLiteral("SOPCFG");
    sop.controlType = QStringLiteral("AIOCR");
    ZDAIOCR button;
    // Here the controls are initialised against a bare parent with no device behind them.
    QVERIFY(button.init(&sop, &parent));
    QVERIFY(button.settingButton());
    _tagZDPropertyItem ocr;
    ocr.id = QStringLiteral("SOPCAO");
    ocr.controlType = QStringLiteral("AIOCR_CAO");
    ZDAIOCR_SOPCAO page;
    QVERIFY(page.init(&ocr, &parent));
    // Without a device there is no parameter description, so the OCR widget holds no property
    // page. A value put in is not kept: the control's value stays empty.
    QVERIFY(!page.ocrWidget()->propertyWidget());
    page.setWidgetValue(ocrFixture("value_date"));
    QCOMPARE(page.value().toString(), QString());
}

// Limit 2: Add shows the toast at two rows and opens again after a removal; "max_repeats" 1
// leaves the menu once used and comes back when its row goes; 0 repeats freely.
void TestSettingControlsOcr::sopRowLimitAndRepeats()
{
    const QString date = translateText(QStringLiteral("#sop_date"));
    const QString text = translateText(QStringLiteral("#sop_text"));
    const QString verify = translateText(QStringLiteral("#sop_verify"));
    ZDSOPCFG dialog(&m_db, QString());
    dialog.show();
    // With nothing added, the menu offers all three kinds of the database, in this order.
    QCOMPARE(menuTexts(&dialog), (QStringList{date, text, verify}));
    QVERIFY(addFromMenu(&dialog, date));
    // The date kind leaves the menu once used, because its "max_repeats" is 1, while text and
    // verify stay.
    QCOMPARE(menuTexts(&dialog), (QStringList{text, verify}));
    QVERIFY(addFromMenu(&dialog, text));
    // Two rows reach this database's limit of 2.
    QCOMPARE(dialog.table()->rowCount(), 2);
    // The old menu is deleted so that a null addMenu() after the click shows that the click built
    // no new one and showed the limit's toast instead.
    delete dialog.addMenu();
    dialog.addButton()->click();
    QVERIFY(!dialog.addMenu());
    QCOMPARE(maintest::visibleToastText(&dialog), translateText(QStringLiteral("#ID_CFG_AIOCR_ERROR1")));
    // Removing the date row frees a row under the limit and the date kind's only repeat, so the
    // menu offers all three kinds again.
    cellButton(&dialog, 0, 4)->click(); // the date row
    QCOMPARE(dialog.table()->rowCount(), 1);
    QCOMPARE(dialog.count(QStringLiteral("sop_date")), 0);
    QCOMPARE(menuTexts(&dialog), (QStringList{date, text, verify}));

    // A database with a limit of 3 in which the text kind repeats freely: three text rows go in
    // and the count reaches 3.
    OCRServiceInfo wide;
    QVERIFY(wide.parseSopDatabase(ocrFixture("sopdb_limit3")));
    ZDSOPCFG free(&wide, QString());
    for (int i = 0; i < 3; ++i)
        QVERIFY(addFromMenu(&free, text));
    QCOMPARE(free.count(QStringLiteral("sop_text")), 3);
    QCOMPARE(free.table()->rowCount(), 3);
}

// Move buttons only where a move is possible; swaps keep names with their rows; names up to
// 127 bytes of UTF-8.
void TestSettingControlsOcr::sopMoveAndNames()
{
    OCRServiceInfo wide;
    QVERIFY(wide.parseSopDatabase(ocrFixture("sopdb_limit9")));
    const QString text = translateText(QStringLiteral("#sop_text"));
    ZDSOPCFG dialog(&wide, QString());
    dialog.show();
    QVERIFY(addFromMenu(&dialog, text));
    // A single row can move nowhere, so it gets neither button.
    QVERIFY(!cellButton(&dialog, 0, 2) && !cellButton(&dialog, 0, 3));
    QVERIFY(addFromMenu(&dialog, text));
    QVERIFY(addFromMenu(&dialog, translateText(QStringLiteral("#sop_verify"))));
    // With three rows, the first has only move-down, the last has only move-up and the middle row
    // has both.
    QVERIFY(!cellButton(&dialog, 0, 2) && cellButton(&dialog, 0, 3));
    QVERIFY(cellButton(&dialog, 1, 2) && cellButton(&dialog, 1, 3));
    QVERIFY(cellButton(&dialog, 2, 2) && !cellButton(&dialog, 2, 3));
    nameEdit(&dialog, 0)->setText(QStringLiteral("one"));
    nameEdit(&dialog, 2)->setText(QStringLiteral("three"));
    // Row 3 does not exist, so swapRows refuses.
    QVERIFY(!dialog.swapRows(0, 3));
    // Moving row 2 up swaps it with row 1. The name "three" and the verify kind move with it, both
    // in the widgets and in rows().
    cellButton(&dialog, 2, 2)->click();
    QCOMPARE(nameEdit(&dialog, 1)->text(), QStringLiteral("three"));
    QCOMPARE(typeText(&dialog, 1), translateText(QStringLiteral("#sop_verify")));
    QCOMPARE(dialog.rows().at(1)->userName, QStringLiteral("three"));
    // The row moved down keeps the name a new row is given, its kind's translated text, because it
    // was never renamed.
    QCOMPARE(nameEdit(&dialog, 2)->text(), text);
    // Moving row 0 down then puts "three" first and "one" second.
    cellButton(&dialog, 0, 3)->click();
    QCOMPARE(dialog.rows().at(0)->userName, QStringLiteral("three"));
    QCOMPARE(dialog.rows().at(1)->userName, QStringLiteral("one"));
    gradingtest::lookGrab(&dialog, QStringLiteral("sop_dialog"));

    // 63 × "é" and "a" are 127 bytes: taken; 64 × "é" are 128: the previous name comes back.
    const QString fits = QString(63, QChar(0xE9)) + QLatin1Char('a');
    // A name that fits is stored in the row's userName at once, without pressing OK.
    nameEdit(&dialog, 0)->setText(fits);
    QCOMPARE(dialog.rows().at(0)->userName, fits);
    // The 128-byte name is refused: the edit and the row both go back to the last accepted name.
    nameEdit(&dialog, 0)->setText(QString(64, QChar(0xE9)));
    QCOMPARE(nameEdit(&dialog, 0)->text(), fits);
    QCOMPARE(dialog.rows().at(0)->userName, fits);
}

// Two rows of one SOP: two elements numbered 0 and 1 with their own names, each SOP's global
// member added; a SOP whose data holds no "sopID" keeps none.
void TestSettingControlsOcr::sopResult()
{
    OCRServiceInfo wide;
    QVERIFY(wide.parseSopDatabase(ocrFixture("sopdb_limit9")));
    // Opened with the value "old" so that the test can see OK replace it.
    ZDSOPCFG dialog(&wide, QStringLiteral("old"));
    dialog.show();
    QVERIFY(addFromMenu(&dialog, translateText(QStringLiteral("#sop_text"))));
    QVERIFY(addFromMenu(&dialog, translateText(QStringLiteral("#sop_text"))));
    QVERIFY(addFromMenu(&dialog, translateText(QStringLiteral("#sop_date"))));
    nameEdit(&dialog, 0)->setText(QStringLiteral("first"));
    nameEdit(&dialog, 1)->setText(QStringLiteral("zweite"));
    nameEdit(&dialog, 2)->setText(QStringLiteral("日期"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // OK accepts once, and the result is a new encoded value; decoded turns it back into JSON text
    // for the checks below.
    dialog.okButtonOfForm()->click();
    QCOMPARE(accepted.count(), 1);
    QVERIFY(dialog.result() != QLatin1String("old"));
    const QString json = decoded(dialog.result());
    // The global settings appear once under "globalConfig", outside the elements.
    QVERIFY2(json.contains(QStringLiteral(R"("globalConfig":{"dateGlobal":{"century":20},"textGlobal":{"lang":"en"}})")),
             qPrintable(json));
    // sopID follows row order across kinds: the two text rows get 0 and 1 and the date row gets 2,
    // each with its own sopName.
    QVERIFY2(json.contains(QStringLiteral(R"({"ServiceUnits":[{"customAttrJson":{},"name":"ocr"}],"kind":"sop_text","sopID":0,"sopName":"first"})")),
             qPrintable(json));
    QVERIFY2(json.contains(QStringLiteral(R"("kind":"sop_text","sopID":1,"sopName":"zweite"})")), qPrintable(json));
    QVERIFY2(json.contains(QStringLiteral(R"("kind":"sop_date","sopID":2,"sopName":"日期"})")), qPrintable(json));
    // The written value carries the version number 1.
    QVERIFY(json.contains(QStringLiteral(R"("version":1)")));
}

// Rows read from a value: elements without a "customAttrJson" unit give none, a row found
// through one line of its key keeps that line and is written back, and the rows count against
// "max_repeats".
void TestSettingControlsOcr::sopReadValue()
{
    OCRServiceInfo wide;
    QVERIFY(wide.parseSopDatabase(ocrFixture("sopdb_limit9")));
    // "value_rows" is a stored value whose three elements come back as rows, in their order, with
    // their names and kinds.
    ZDSOPCFG dialog(&wide, ocrFixture("value_rows"));
    dialog.show();
    QCOMPARE(dialog.table()->rowCount(), 3);
    QCOMPARE(nameEdit(&dialog, 0)->text(), QStringLiteral("first"));
    QCOMPARE(typeText(&dialog, 0), translateText(QStringLiteral("#sop_text")));
    QCOMPARE(typeText(&dialog, 1), translateText(QStringLiteral("#sop_date")));
    // Row 2's key is the single line "ocr" it was matched through, and its kind reads as text.
    QCOMPARE(dialog.rows().at(2)->key, QStringLiteral("ocr"));
    QCOMPARE(typeText(&dialog, 2), translateText(QStringLiteral("#sop_text")));
    // The date row that was read in uses the date kind's one repeat, so the menu no longer offers
    // that kind.
    QCOMPARE(dialog.count(QStringLiteral("sop_date")), 1);
    QVERIFY(!menuTexts(&dialog).contains(translateText(QStringLiteral("#sop_date"))));
    dialog.okButtonOfForm()->click();
    const QString json = decoded(dialog.result());
    // All three rows are written back, each with a sopID.
    QCOMPARE(json.count(QStringLiteral("\"sopID\"")), 3);
    QVERIFY2(json.contains(QStringLiteral(R"("sopID":2,"sopName":"by-line")")), qPrintable(json));

    // A value that does not decode opens an empty table.
    ZDSOPCFG empty(&wide, QStringLiteral("%%%"));
    // The table is checked without showing the dialog; the undecodable value simply yields no
    // rows.
    QCOMPARE(empty.table()->rowCount(), 0);
}

void TestSettingControlsOcr::sopOkRefusals()
{
    ZDSOPCFG dialog(&m_db, QStringLiteral("old"));
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // OK with no rows is refused with the ERROR2 toast.
    dialog.okButtonOfForm()->click();
    QCOMPARE(maintest::visibleToastText(&dialog), translateText(QStringLiteral("#ID_CFG_AIOCR_ERROR2")));
    QVERIFY(addFromMenu(&dialog, translateText(QStringLiteral("#sop_text"))));
    // A row whose name has been emptied makes OK refuse with ERROR3.
    nameEdit(&dialog, 0)->clear();
    dialog.okButtonOfForm()->click();
    QCOMPARE(maintest::visibleToastText(&dialog), translateText(QStringLiteral("#ID_CFG_AIOCR_ERROR3")));
    // After both refusals, accepted has not fired and the dialog is still open.
    QCOMPARE(accepted.count(), 0);
    QVERIFY(dialog.isVisible());

    // A configuration body that does not parse: OK accepts and the old value stays.
    OCRServiceInfo bad;
    // A database whose configuration body does not parse, though the database itself does.
    QVERIFY(bad.parseSopDatabase(ocrFixture("sopdb_badbody")));
    ZDSOPCFG broken(&bad, QStringLiteral("old"));
    broken.show();
    QVERIFY(addFromMenu(&broken, translateText(QStringLiteral("#sop_text"))));
    QSignalSpy brokenAccepted(&broken, &QDialog::accepted);
    // Here OK does accept, but the result stays the value the dialog was opened with.
    broken.okButtonOfForm()->click();
    QCOMPARE(brokenAccepted.count(), 1);
    QCOMPARE(broken.result(), QStringLiteral("old"));
}

// The button opens the dialog over the device's database; OK with a new text reports it and the
// page sends it; Cancel and an unchanged OK report nothing.
void TestSettingControlsOcr::aiocrOnDevice()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("OCR1"), kOcrItems, ocrDevice("value_date")));
    // The button control is looked up by its item id and must have built its setting button.
    auto *control = qobject_cast<ZDAIOCR *>(m_fx.control(QStringLiteral("SOPCFG")));
    QVERIFY(control && control->settingButton());
    // The device's SOP database yields two SOP groups.
    QCOMPARE(control->sopInfo().sopGroups.size(), 2);
    QSignalSpy reported(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);

    // The handler is installed before the click that opens the modal dialog; this one cancels it.
    widgettest::whenModal<ZDSOPCFG>([](ZDSOPCFG *dialog) { dialog->cancelButtonOfForm()->click(); });
    control->settingButton()->click();
    // Cancel reports nothing, and the value stays the empty one the device started with.
    QCOMPARE(reported.count(), 0);
    QCOMPARE(control->value().toString(), QString());

    widgettest::whenModal<ZDSOPCFG>([](ZDSOPCFG *dialog) {
        addFromMenu(dialog, translateText(QStringLiteral("#sop_text")));
        nameEdit(dialog, 0)->setText(QStringLiteral("job"));
        dialog->okButtonOfForm()->click();
    });
    control->settingButton()->click();
    // OK with a new row reports one change.
    QCOMPARE(reported.count(), 1);
    const QString value = control->value().toString();
    QVERIFY(decoded(value).contains(QStringLiteral(R"("sopID":0,"sopName":"job")")));
    // The encoded value is sent to the device prefixed with "#SOPCFG"; QTRY_COMPARE waits because
    // the write arrives later.
    QTRY_COMPARE(d.payloads(), QList<QByteArray>{"#SOPCFG" + value.toLatin1()});

    // The same rows again: the result equals the value, nothing is reported.
    widgettest::whenModal<ZDSOPCFG>([](ZDSOPCFG *dialog) { dialog->okButtonOfForm()->click(); });
    // OK with the same rows gives a result equal to the current value, so the report count stays
    // at 1.
    control->settingButton()->click();
    QCOMPARE(reported.count(), 1);
    // The control also does not count as changed against its item's value.
    QVERIFY(!control->isChanged(control->item()->value));
}

void TestSettingControlsOcr::aiocrWithoutDatabase()
{
    OpenScanner d;
    // No type description (nullptr) and a "database" fixture that is an OCR value rather than a
    // SOP database.
    QVERIFY(m_fx.open(d, QStringLiteral("OCR2"), kOcrItems, ocrDevice("value_date", nullptr, "value_date")));
    // No SOP database that decodes, no OCR description: neither control is built.
    QVERIFY(!m_fx.control(QStringLiteral("SOPCFG")) || !m_fx.control(QStringLiteral("SOPCFG"))->widget());
    QVERIFY(!m_fx.control(QStringLiteral("SOPCAO")) || !m_fx.control(QStringLiteral("SOPCAO"))->widget());
}

// Only described parameters stay (the machine-readable group goes); limits, defaults and tool tips.
void TestSettingControlsOcr::ocrPageFilteredAndFilled()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("OCR3"), kOcrItems, ocrDevice("value_date")));
    auto *control = qobject_cast<ZDAIOCR_SOPCAO *>(m_fx.control(QStringLiteral("SOPCAO")));
    // The device described the OCR parameters, so this time the property page exists.
    QVERIFY(control && control->ocrWidget()->propertyWidget());
    OCRPropertyWidget *page = control->ocrWidget()->propertyWidget();
    const _tagZDPropertyInfo *info = page->propertyInfo();
    // The machine-readable parameter and its "OCRMrz" group are filtered out of the page.
    QVERIFY(!info->findItem(QStringLiteral("machine_readable_document_lines")));
    QVERIFY(!info->findGroup(QStringLiteral("OCRMrz")));
    // ocrtype offers the types 1 and 2 and starts at 1, the date type that "value_date" holds.
    QCOMPARE(info->findItem(QStringLiteral("ocrtype"))->limit, QStringLiteral("1|2"));
    QCOMPARE(info->findItem(QStringLiteral("ocrtype"))->value.toString(), QStringLiteral("1"));
    const _tagZDPropertyItem *format = info->findItem(QStringLiteral("date_format"));
    QCOMPARE(format->value.toString(), QStringLiteral("2"));
    // The tool tip gives the id, then the display name in brackets, then the default, here
    // dd/MM/yyyy for the stored value 2.
    QCOMPARE(format->toolTip, QStringLiteral("SOPCAO(%1)  %2:dd/MM/yyyy")
                                  .arg(format->displayName, translateText(QStringLiteral("#IDS_DefaultValue"))));
    const _tagZDPropertyItem *length = info->findItem(QStringLiteral("general_max_len"));
    // The limit keeps its "_x" suffix, while the tool tip shows only the range 1-64 and the
    // default 16.
    QCOMPARE(length->limit, QStringLiteral("1-64_x"));
    QVERIFY(length->toolTip.contains(QStringLiteral("%1:1-64  %2:16")
                                         .arg(translateText(QStringLiteral("#IDS_Range")),
                                              translateText(QStringLiteral("#IDS_DefaultValue")))));
    // The date type's parameters show, the general ones wait for their type.
    QVERIFY(page->control(QStringLiteral("date_region_x")));
    QCOMPARE(page->control(QStringLiteral("date_region_x"))->value().toString(), QStringLiteral("10"));
    // While the date type is selected, a general parameter is either not built or hidden.
    QVERIFY(!page->control(QStringLiteral("general_language")) || !page->control(QStringLiteral("general_language"))->widget()->isVisible());
    // The device's value put in by the page is the control's value.
    QCOMPARE(decoded(control->value().toString()), decoded(ocrFixture("value_date")));
    // Filling the page from the device does not count as a change.
    QVERIFY(!control->isChanged());
}

void TestSettingControlsOcr::ocrTypeSwitch()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("OCR4"), kOcrItems, ocrDevice("value_date")));
    auto *control = qobject_cast<ZDAIOCR_SOPCAO *>(m_fx.control(QStringLiteral("SOPCAO")));
    QVERIFY(control && control->ocrWidget()->propertyWidget());
    OCRPropertyWidget *page = control->ocrWidget()->propertyWidget();
    QSignalSpy emitted(control->ocrWidget(), &OCRWidget::valueChanged);
    // Switching ocrtype to 2 emits a single valueChanged.
    page->control(QStringLiteral("ocrtype"))->setValue(QStringLiteral("2"));
    QCOMPARE(emitted.count(), 1);
    const QMap<QString, QString> shown = page->valueMap();
    // The page now holds the general type's parameters and has dropped the date ones.
    QVERIFY(shown.contains("general_language"));
    QVERIFY(!shown.contains("date_format"));
    const QString json = decoded(control->value().toString());
    // The value written for type 2 names the type "general", holds a filter with max_len, and
    // carries no region parameter of the date type.
    QVERIFY2(json.startsWith(QStringLiteral(R"({"ocrtype":"general","user_config":{"filter":{)")), qPrintable(json));
    QVERIFY2(json.contains(QStringLiteral(R"("max_len":)")) && !json.contains(QStringLiteral("region")), qPrintable(json));
    // The new value reaches the device once, prefixed with "#SOPCAO".
    QTRY_COMPARE(d.payloads().size(), 1);
    QCOMPARE(d.payloads().first(), "#SOPCAO" + control->value().toString().toLatin1());
    gradingtest::lookGrab(m_fx.panel.get(), QStringLiteral("ocr_general"), QSize(700, 700));
}

// A change and its undo emit twice; a date moves its linked date's bound; the changed test.
void TestSettingControlsOcr::ocrEditsAndChanged()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("OCR5"), kOcrItems, ocrDevice("value_date")));
    auto *control = qobject_cast<ZDAIOCR_SOPCAO *>(m_fx.control(QStringLiteral("SOPCAO")));
    QVERIFY(control && control->ocrWidget()->propertyWidget());
    OCRPropertyWidget *page = control->ocrWidget()->propertyWidget();
    QSignalSpy emitted(control->ocrWidget(), &OCRWidget::valueChanged);
    page->control(QStringLiteral("date_region_x"))->setValue(QStringLiteral("11"));
    // A single edit marks the control as changed.
    QVERIFY(control->isChanged());
    page->control(QStringLiteral("date_region_x"))->setValue(QStringLiteral("10"));
    QCOMPARE(emitted.count(), 2);
    // Setting the parameter back to 10 clears the changed state, although each of the two edits
    // emitted.
    QVERIFY(!control->isChanged());
    QCOMPARE(decoded(control->value().toString()), decoded(ocrFixture("value_date")));

    // The minimum and maximum date controls are linked, so each one bounds the other's editor.
    auto *from = qobject_cast<ZDDate *>(page->control(QStringLiteral("date_min_date")));
    auto *to = qobject_cast<ZDDate *>(page->control(QStringLiteral("date_max_date")));
    QVERIFY(from && to);
    // Setting 2022-03-01 as the start makes it the minimum date of the end editor.
    from->setValue(QStringLiteral("20220301"));
    QCOMPARE(to->edit()->minimumDate(), QDate(2022, 3, 1));
    to->setValue(QStringLiteral("20240615"));
    QCOMPARE(from->edit()->maximumDate(), QDate(2024, 6, 15));
    // The two date edits add two emissions to the earlier two.
    QCOMPARE(emitted.count(), 4);
}

// Putting a value in leaves parameters it does not name; restoring returns them to defaults.
void TestSettingControlsOcr::ocrSetAndRestore()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("OCR6"), kOcrItems, ocrDevice("value_date")));
    auto *control = qobject_cast<ZDAIOCR_SOPCAO *>(m_fx.control(QStringLiteral("SOPCAO")));
    QVERIFY(control && control->ocrWidget()->propertyWidget());
    OCRPropertyWidget *page = control->ocrWidget()->propertyWidget();
    // date_format is set to 0 before the spy starts, so the test can see what the partial value
    // does to it.
    page->control(QStringLiteral("date_format"))->setValue(QStringLiteral("0"));
    QSignalSpy emitted(control->ocrWidget(), &OCRWidget::valueChanged);
    control->setWidgetValue(ocrFixture("value_date_part"));
    // Putting a value in is silent: nothing is emitted.
    QCOMPARE(emitted.count(), 0);
    // date_format shows 2 again, while date_region_x, which the partial value does not name, keeps
    // 10.
    QCOMPARE(page->control(QStringLiteral("date_format"))->value().toString(), QStringLiteral("2"));
    QCOMPARE(page->control(QStringLiteral("date_region_x"))->value().toString(), QStringLiteral("10"));

    control->setStoredValue(ocrFixture("value_date_part"));
    // Restoring from the stored partial value sends the parameters it does not name back to their
    // defaults, such as date_region_x 0 and date_max_date 20301231.
    control->restoreValue(true);
    QCOMPARE(page->control(QStringLiteral("date_format"))->value().toString(), QStringLiteral("2"));
    QCOMPARE(page->control(QStringLiteral("date_region_x"))->value().toString(), QStringLiteral("0"));
    QCOMPARE(page->control(QStringLiteral("date_max_date"))->value().toString(), QStringLiteral("20301231"));
    // The restore reaches the parameter's item value as well, not only its widget.
    QCOMPARE(page->control(QStringLiteral("date_region_x"))->item()->value.toString(), QStringLiteral("0"));
}

// A value map the command model applies unsilenced (a copy, an import) and a restore both put
// the parameters in, which the page reports as changes: the control reports each value once, as
// shown, and nothing is written to the device.
void TestSettingControlsOcr::ocrShownNotWritten()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("OCR7"), kOcrItems, ocrDevice("value_date")));
    auto *control = qobject_cast<ZDAIOCR_SOPCAO *>(m_fx.control(QStringLiteral("SOPCAO")));
    QVERIFY(control && control->ocrWidget()->propertyWidget());
    QList<bool> reportsShown;
    connect(m_fx.panel.get(), &ZDPropertyWidget::valueChanged, control,
            [&](const QString &id) { reportsShown << (id == QLatin1String("SOPCAO") && control->isShowingValue()); });
    // The false argument is the unsilenced form, as used for a copy or an import; the control
    // takes "value_general" and reports it once.
    emit d.model->cmdValueChanged({{QStringLiteral("SOPCAO"), ocrFixture("value_general")}}, false);
    QCOMPARE(reportsShown, QList<bool>{true});
    QCOMPARE(decoded(control->value().toString()), decoded(ocrFixture("value_general")));
    // Restoring goes back to the device's "value_date" and is reported a second time, again while
    // showing.
    control->restoreValue(true);
    QCOMPARE(reportsShown, (QList<bool>{true, true}));
    QCOMPARE(decoded(control->value().toString()), decoded(ocrFixture("value_date")));
    ZDControlBase *x = control->ocrWidget()->propertyWidget()->control(QStringLiteral("date_region_x"));
    QVERIFY(x);
    QCOMPARE(x->value().toString(), QStringLiteral("10"));
    // The value already equals the restored one, so the list stays at two reports.
    control->restoreValue(true); // nothing differs: no report
    QCOMPARE(reportsShown.size(), 2);
    // After the device settles it has received no write: shown values are reported but never sent.
    QVERIFY(devtest::settleDevice(d.model));
    QCOMPARE(d.scanner.device()->receivedWrites(), (QMap<QString, QList<QByteArray>>()));
}

void TestSettingControlsOcr::ocrEdgeValues_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("put");
    QTest::addColumn<QString>("typeShown");
    // No type "0" is described: no value.
    QTest::newRow("type outside the table selects 0") << "value_outside" << "" << "0";
    // Empty text leaves the device's type 1 and its value untouched.
    QTest::newRow("empty text changes nothing") << "value_date" << "" << "1";
    // "%%%" does not decode, so it changes nothing either.
    QTest::newRow("undecodable text changes nothing") << "value_date" << "%%%" << "1";
}

void TestSettingControlsOcr::ocrEdgeValues()
{
    QFETCH(QString, current);
    QFETCH(QString, put);
    QFETCH(QString, typeShown);
    OpenScanner d;
    // ocrDevice reads the fixture during the call, so the pointer into the temporary byte array
    // lasts long enough.
    QVERIFY(m_fx.open(d, QStringLiteral("OCR7"), kOcrItems, ocrDevice(current.toLatin1().constData())));
    auto *control = qobject_cast<ZDAIOCR_SOPCAO *>(m_fx.control(QStringLiteral("SOPCAO")));
    QVERIFY(control && control->ocrWidget()->propertyWidget());
    OCRPropertyWidget *page = control->ocrWidget()->propertyWidget();
    QSignalSpy emitted(control->ocrWidget(), &OCRWidget::valueChanged);
    // The page's map and the control's value are taken before the put; the put must leave both
    // unchanged and emit nothing.
    const QMap<QString, QString> before = page->valueMap();
    const QString value = control->value().toString();
    control->setWidgetValue(put);
    QCOMPARE(page->valueMap(), before);
    QCOMPARE(control->value().toString(), value);
    QCOMPARE(emitted.count(), 0);
    QCOMPARE(page->propertyInfo()->findItem(QStringLiteral("ocrtype"))->value.toString(), typeShown);
    // With type 0 the control starts with no value at all.
    if (typeShown == QLatin1String("0"))
        QCOMPARE(value, QString());
}

QTEST_MAIN(TestSettingControlsOcr)
#include "tst_settingcontrols_ocr.moc"
