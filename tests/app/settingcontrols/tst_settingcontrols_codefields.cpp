// The letter-coded field controls, the ordered symbology list, the multi-code table and the
// driver-licence fields: on a property page of their own (values given), and on a scanner page
// filled from the simulated scanner opened in a real editing frame (the licence control's limit,
// its changed check against the device and its Clear sequence). Python is the oracle of the
// licence element codes and texts.
#include "SettingControlsEnv.h"

#include "OneItemPage.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/letters/ZDLetterFields.h"
#include "settingcontrols/licence/ZDLicenseCode.h"
#include "settingcontrols/multicode/ZDALLSRLControl.h"
#include "settingcontrols/symbology/ZDAllmscControl.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

using scannertest::OpenScanner;
using settingtest::pageWith;

namespace {

// The look check: with MORVANE_LOOK_DIR set, the widgets the test shows are saved there as PNGs.
void lookGrab(QWidget *w, const QString &name)
{
    // Nothing is saved when the variable is unset or empty, or when no widget is passed.
    const QString dir = qEnvironmentVariable("MORVANE_LOOK_DIR");
    if (!dir.isEmpty() && w)
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The preview expected for a value: each letter becomes "[label]" with the field's label, lines
// are joined by CRLF, and a letter with no field gives "[]".
QString previewOf(const LetterFieldSet &set, const QString &letters)
{
    QStringList lines;
    for (const QChar c : letters)
        lines << QStringLiteral("[%1]").arg(set.fields().value(QString(c)).label);
    return lines.join(QStringLiteral("\r\n"));
}

// Returns the entries' UserRole data in list order, which is the value each entry stands for, not
// the text it shows.
QStringList dataOf(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->data(Qt::UserRole).toString();
    return out;
}

// "e<code>" for an element, "s<code>" for a separator.
QStringList codesOf(const QList<LicenseFieldEntry *> &selection)
{
    QStringList out;
    // Any kind other than 2 counts as an element.
    for (const LicenseFieldEntry *e : selection)
        out << QStringLiteral("%1%2").arg(e->kind == 2 ? 's' : 'e').arg(e->code);
    return out;
}

// Traced with the compose function in the Python script below: "0" for no advanced option, "008"
// for eight bytes, then 5d 00 5e 00, element 07, separator marker 5a with byte 0d, and element 31,
// which is code 49.
const QString kLicenceValue = QStringLiteral("00085d005e00075a0d31"); // first name, CR, family name

// Each command gets its current value and, where given, its allowed range; DLPQSZ's 500 becomes
// the licence control's limit, and DLPCLR answers the Clear button.
void prepareScanner(devtest::SimScanner &s)
{
    s.set("DLPSET", kLicenceValue.toLatin1());
    s.set("DLPQSZ", "500", "500");
    s.set("DLPCLR", "");
    s.set("TDSFNS", "CA", "ABCG");
    s.set("DCIINT", "HA", "ABHIJ");
    s.set("ALLMSC", "21F1F", "1|2|3|5|21|22");
    s.set("ALLSRL", "1ZH1ZI10ZJ30ZK0ZL", "0-10ZH1-1ZI1-40ZJ1-8|20-23ZL");
}

// A click on a check box's indicator: a box that a whole row holds reacts to its indicator and
// text, not to the empty middle of the row.
void clickBox(QCheckBox *box)
{
    // The point is the centre of a square as high as the box at its left edge, where the indicator
    // lies in a left-to-right layout.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

// One item for each command that prepareScanner sets, each bound to the control type under test.
const QString kDeviceItems = QStringLiteral(
    "<Item Id=\"TDSFNS\" DisplayName=\"Fields\" ControlType=\"TDSFNSControl\"/>"
    "<Item Id=\"DCIINT\" DisplayName=\"Output order\" ControlType=\"BARCODEOUTPUTSORT\"/>"
    "<Item Id=\"ALLMSC\" DisplayName=\"Symbology order\" ControlType=\"SDCATRCONTROL\"/>"
    "<Item Id=\"ALLSRL\" DisplayName=\"Multi-code\" ControlType=\"MULTICODESET\"/>"
    "<Item Id=\"DLPSET\" DisplayName=\"Licence\" ControlType=\"LICENSECODE\"/>");

} // namespace

// Each test builds either a standalone page through pageWith, kept in m_page, or a scanner page
// opened through the fixture m_fx with the simulated scanner.
class TestSettingControlsCodeFields : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void letterFields_data();
    void letterFields();
    void letterPreviewOfHA();

    void orderedList_data();
    void orderedList();

    void multiCodeLimits_data();
    void multiCodeLimits();
    void multiCodeComposeAndLoad();
    void multiCodeMoveButtons_data();
    void multiCodeMoveButtons();
    void multiCodeStringField();
    void multiCodeNewRowAndOk_data();
    void multiCodeNewRowAndOk();

    void licenceTablesAgainstPython();
    void licenceParse_data();
    void licenceParse();
    void licenceChooser();
    void licenceOnDevice();
    void licenceClear_data();
    void licenceClear();
    void scannerPageWithAllFive();
    void dataSetPageHoldsAllFive();

private:
    settingtest::PageFixture m_fx;
    // Holds the standalone page a test built, so that its controls outlive the test body until
    // cleanup.
    std::unique_ptr<ZDPropertyWidget> m_page;
};

void TestSettingControlsCodeFields::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    m_fx.init();
}

void TestSettingControlsCodeFields::init()
{
    m_fx.init();
}

void TestSettingControlsCodeFields::cleanup()
{
    // The page is dropped before the fixture is cleaned up, so no test's page carries over into
    // the next test.
    m_page.reset();
    m_fx.cleanup();
}

void TestSettingControlsCodeFields::cleanupTestCase()
{
    m_fx.finish();
}

// ---- letter-coded fields

void TestSettingControlsCodeFields::letterFields_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("setAfter"); // null: none
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("checked");
    // Each case runs for both control types, with the type put before the row name so that names
    // stay unique; for example, with Limit "ABC" and stored "AC", clicking B gives "ACB" and
    // clicking A then gives "CB", while the boxes show "BC" in Limit order.
    for (const QString &type : {QStringLiteral("TDSFNSControl"), QStringLiteral("BARCODEOUTPUTSORT")}) {
        // newRow's result is returned by pointer so that each row can be chained with "*row(...)
        // <<".
        auto row = [&](const char *name) { return &QTest::newRow(qPrintable(type + QLatin1String(": ") + name)); };
        *row("checking B appends it, unchecking A removes it") << type << "ABC" << "AC" << QStringList{"B", "A"} << QString()
                                                               << "CB" << "BC";
        *row("the last one unchecked: the first offered comes back") << type << "ABC" << "B" << QStringList{"B"}
                                                                     << QString() << "A" << "A";
        *row("the first offered is B") << type << "BC" << "C" << QStringList{"C"} << QString() << "B" << "B";
        *row("lower case names no field") << type << "ABC" << "ca" << QStringList() << QString() << "" << "";
        *row("an unknown letter is dropped") << type << "ABC" << "ZA" << QStringList() << QString() << "A" << "A";
        *row("letters outside the Limit are lost") << type << "AB" << "CAB" << QStringList() << QString() << "AB" << "AB";
        *row("a set value replaces what was clicked") << type << "ABC" << "" << QStringList{"A", "C"} << "C" << "C"
                                                      << "C";
        *row("an empty Limit offers nothing") << type << "" << "AB" << QStringList() << QString() << "" << "";
    }
}

void TestSettingControlsCodeFields::letterFields()
{
    QFETCH(QString, type);
    QFETCH(QString, limit);
    QFETCH(QString, stored);
    QFETCH(QStringList, clicks);
    QFETCH(QString, setAfter);
    QFETCH(QString, value);
    QFETCH(QString, checked);
    // pageWith builds a page with one item of the given type and attributes, Id "X", holding the
    // stored value.
    m_page = pageWith(type, QStringLiteral("Limit=\"%1\"").arg(limit), stored);
    QVERIFY(m_page);
    ZDControlBase *control = m_page->control(QStringLiteral("X"));
    QVERIFY(control);
    const LetterFieldSet *set = nullptr;
    // The field set is reached through whichever of the two bases the control casts to; if neither
    // matches, set stays null and the check below fails.
    if (auto *tds = qobject_cast<ZDTDSFNSControlBase *>(control))
        set = &tds->fieldSet();
    else if (auto *dci = qobject_cast<ZDDciintControlBase *>(control))
        set = &dci->fieldSet();
    QVERIFY(set);
    // Each click must give exactly one report on the page, as the count after the loop checks.
    QSignalSpy reports(m_page.get(), &ZDPropertyWidget::valueChanged);
    for (const QString &letter : clicks) {
        // The check boxes are named by their letters.
        auto *box = control->widget()->findChild<QCheckBox *>(letter);
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton);
    }
    QCOMPARE(reports.count(), clicks.size());
    if (!setAfter.isNull())
        control->setWidgetValue(setAfter);
    QCOMPARE(control->value().toString(), value);
    QString shown;
    // Every box must stand for a letter of the Limit, and the checked letters are joined in child
    // order, which is why "CB" shows as "BC".
    for (QCheckBox *box : control->widget()->findChildren<QCheckBox *>()) {
        QVERIFY(limit.contains(box->objectName()));
        if (box->isChecked())
            shown += box->objectName();
    }
    QCOMPARE(shown, checked);
    // The preview follows the value's letter order, not the boxes' order.
    QCOMPARE(set->preview->text(), previewOf(*set, value));
}

void TestSettingControlsCodeFields::letterPreviewOfHA()
{
    // The stored "HA" puts H first, so the first preview line is H's label.
    m_page = pageWith(QStringLiteral("BARCODEOUTPUTSORT"), QStringLiteral("Limit=\"AH\""), QStringLiteral("HA"));
    QVERIFY(m_page);
    auto *control = qobject_cast<ZDDciintControlBase *>(m_page->control(QStringLiteral("X")));
    QVERIFY(control);
    // H's label is fixed text, while A's label comes through translation.
    QCOMPARE(control->fieldSet().preview->text(),
             QStringLiteral("[ISO/IEC 15416]\r\n[%1]").arg(translateText(QStringLiteral("#IDS_Dciint_A"))));
    // If the translation were missing, both sides of the comparison above would carry the raw key
    // and it would still pass; this line rules that out.
    QVERIFY(!translateText(QStringLiteral("#IDS_Dciint_A")).startsWith(QLatin1Char('#')));
}

// ---- ordered symbology list

void TestSettingControlsCodeFields::orderedList_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<int>("reports");
    // An action is "verb:row"; the verb "offered" takes a symbology value instead of a row, and an
    // empty action does nothing, so the row shows the stored state.
    QTest::newRow("shown as stored") << "1-5" << "3F1F" << "" << "3F1F" << QStringList{"3", "1"} << QStringList{"2", "4", "5"} << 0;
    QTest::newRow("double click on an offered one") << "1-5" << "3F1F" << "offered:4" << "3F1F4F"
                                                    << QStringList{"3", "1", "4"} << QStringList{"2", "5"} << 1;
    QTest::newRow("top entry up") << "1-5" << "3F1F" << "up:0" << "3F1F" << QStringList{"3", "1"} << QStringList{"2", "4", "5"} << 0;
    QTest::newRow("bottom entry down") << "1-5" << "3F1F" << "down:1" << "3F1F" << QStringList{"3", "1"}
                                       << QStringList{"2", "4", "5"} << 0;
    QTest::newRow("second entry up") << "1-5" << "3F1F" << "up:1" << "1F3F" << QStringList{"1", "3"} << QStringList{"2", "4", "5"} << 1;
    QTest::newRow("clear brings all back in order") << "5|1|3" << "3F1F" << "clear" << "" << QStringList()
                                                    << QStringList{"5", "1", "3"} << 1;
    QTest::newRow("no trailing F") << "1-5" << "12" << "" << "12" << QStringList{"12"} << QStringList{"1", "2", "3", "4", "5"} << 0;
    // "12" has no trailing F, so it shows as a single entry; adding offered row 0, symbology 1,
    // writes "12F1F".
    QTest::newRow("no trailing F, next change writes it") << "1-5" << "12" << "add:0" << "12F1F" << QStringList{"12", "1"}
                                                          << QStringList{"2", "3", "4", "5"} << 1;
    QTest::newRow("a repeated entry") << "1-5" << "5F5F" << "" << "5F5F" << QStringList{"5", "5"} << QStringList{"1", "2", "3", "4"} << 0;
    // "0FF2F" shows no entries, so removing at row 0 changes nothing in the lists, yet the value
    // is rewritten as empty and reported once.
    QTest::newRow("zero and empty parts are not shown, then dropped")
        << "1-5" << "0FF2F" << "remove:0" << "" << QStringList() << QStringList{"1", "2", "3", "4", "5"} << 1;
    QTest::newRow("malformed Limit offers nothing") << "x-" << "2F" << "" << "2F" << QStringList{"2"} << QStringList() << 0;
}

void TestSettingControlsCodeFields::orderedList()
{
    QFETCH(QString, limit);
    QFETCH(QString, stored);
    QFETCH(QString, action);
    QFETCH(QString, value);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, offered);
    QFETCH(int, reports);
    m_page = pageWith(QStringLiteral("SDCATRCONTROL"), QStringLiteral("Limit=\"%1\"").arg(limit), stored);
    QVERIFY(m_page);
    auto *control = qobject_cast<ZDAllmscControlBase *>(m_page->control(QStringLiteral("X")));
    QVERIFY(control);
    ALLMSCForm *form = control->form();
    QSignalSpy spy(m_page.get(), &ZDPropertyWidget::valueChanged);
    const QString verb = action.section(QLatin1Char(':'), 0, 0);
    // For "clear" and for the empty action there is no number after a colon, so row reads as 0 and
    // is not used.
    const int row = action.section(QLatin1Char(':'), 1).toInt();
    if (verb == QLatin1String("offered")) {
        // The offered item is found by the display name that the device configs give the symbology
        // value.
        QListWidgetItem *item = form->listWidgetBarcodeType->findItems(ZDDeviceConfigs::instance()->symbologyName(
                                                                           action.section(QLatin1Char(':'), 1)),
                                                                       Qt::MatchExactly)
                                    .value(0);
        QVERIFY(item);
        // The signal is emitted directly, so the control's double-click handler runs without a
        // mouse position being needed.
        emit form->listWidgetBarcodeType->itemDoubleClicked(item);
    } else if (verb == QLatin1String("up") || verb == QLatin1String("down")) {
        form->listWidgetSet->setCurrentRow(row);
        (verb == QLatin1String("up") ? form->btnMoveUp : form->btnMoveDown)->click();
        // After a move the current row follows the entry, clamped at the ends; for example, "up"
        // on row 0 stays at row 0 and the value is not reported.
        QCOMPARE(form->listWidgetSet->currentRow(), verb == QLatin1String("up") ? qMax(row - 1, 0)
                                                                               : qMin(row + 1, form->listWidgetSet->count() - 1));
    } else if (verb == QLatin1String("clear")) {
        form->btnClearAll->click();
    } else if (verb == QLatin1String("add")) {
        form->listWidgetBarcodeType->setCurrentRow(row);
        form->btnAdd->click();
    } else if (verb == QLatin1String("remove")) {
        form->listWidgetSet->setCurrentRow(row);
        form->btnDel->click();
    }
    QCOMPARE(control->value().toString(), value);
    QCOMPARE(dataOf(form->listWidgetSet), chosen);
    QCOMPARE(dataOf(form->listWidgetBarcodeType), offered);
    QCOMPARE(spy.count(), reports);
    // Names from the symbology table; a value it lacks is "Unknown".
    for (int i = 0; i < form->listWidgetSet->count(); ++i) {
        const int v = form->listWidgetSet->item(i)->data(Qt::UserRole).toInt();
        // An entry's text is the symbology table's name for its value, or "Unknown" when the table
        // lacks it.
        const QString expected = ZDDeviceConfigs::instance()->symbologies.contains(v)
            ? ZDDeviceConfigs::instance()->symbologies.value(v).name
            : QStringLiteral("Unknown");
        QCOMPARE(form->listWidgetSet->item(i)->text(), expected);
    }
    // These two fix known names apart from the table: 3 is EAN-8 and 12 is Unknown.
    if (chosen.contains(QStringLiteral("3")))
        QCOMPARE(form->listWidgetSet->item(chosen.indexOf(QStringLiteral("3")))->text(), QStringLiteral("EAN-8"));
    if (chosen.contains(QStringLiteral("12")))
        QCOMPARE(form->listWidgetSet->item(0)->text(), QStringLiteral("Unknown"));
    // The buttons follow the lists.
    const int r = form->listWidgetSet->currentRow();
    const int n = form->listWidgetSet->count();
    // Up needs a current row below the top, Down needs one above the bottom, Clear needs any
    // entry, and Add needs a current offered item.
    QCOMPARE(form->btnClearAll->isEnabled(), n > 0);
    QCOMPARE(form->btnMoveUp->isEnabled(), r > 0 && r < n);
    QCOMPARE(form->btnMoveDown->isEnabled(), r >= 0 && r < n - 1);
    QCOMPARE(form->btnAdd->isEnabled(), form->listWidgetBarcodeType->currentItem() != nullptr);
}

// ---- multi-code table

void TestSettingControlsCodeFields::multiCodeLimits_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<int>("indexMin");
    QTest::addColumn<int>("lengthMin");
    QTest::addColumn<int>("lengthMax");
    QTest::addColumn<QList<int>>("allowed");
    // The ZH range gives the row limit as max minus min, the ZI minimum gives the first index, ZJ
    // gives the length range, and the ZL part's values and ranges give the allowed symbologies, so
    // "1-3|21" gives 1, 2, 3 and 21.
    QTest::newRow("ZH 0-10: ten rows") << "0-10ZH1-1ZI4-20ZJ1-3|21ZL" << 10 << 1 << 4 << 20 << QList<int>{1, 2, 3, 21};
    QTest::newRow("ZH 1-10: nine rows (max less min)") << "1-10ZH0-5ZI1-48ZJ" << 9 << 0 << 1 << 48 << QList<int>();
    QTest::newRow("no ZH: never a row") << "1-48ZJ5ZL" << 0 << 0 << 1 << 48 << QList<int>{5};
}

void TestSettingControlsCodeFields::multiCodeLimits()
{
    QFETCH(QString, limit);
    QFETCH(int, maxRows);
    QFETCH(int, indexMin);
    QFETCH(int, lengthMin);
    QFETCH(int, lengthMax);
    QFETCH(QList<int>, allowed);
    ALLSRL dlg;
    dlg.parseLimits(limit);
    QCOMPARE(dlg.maxRows, maxRows);
    QCOMPARE(dlg.indexMin, indexMin);
    QCOMPARE(dlg.lengthMin, lengthMin);
    QCOMPARE(dlg.lengthMax, lengthMax);
    QCOMPARE(dlg.allowed.keys(), allowed);
    dlg.initialise();
    // Two clicks more than the limit allows show that the table stops at maxRows rows.
    for (int i = 0; i < maxRows + 2; ++i)
        dlg.btnAdd->click();
    QCOMPARE(dlg.rows.size(), maxRows);
    QCOMPARE(dlg.table()->rowCount(), maxRows);
}

void TestSettingControlsCodeFields::multiCodeComposeAndLoad()
{
    ALLSRL dlg;
    // The ZI minimum 1 numbers the rows from 1, and the ZJ range 1-40 takes the lengths 10 and 4.
    dlg.parseLimits(QStringLiteral("0-10ZH1-1ZI1-40ZJ1-8ZL"));
    dlg.initialise();
    dlg.btnAdd->click();
    dlg.btnAdd->click();
    QTableWidget *t = dlg.table();
    // Row 0: all symbologies, length 10, "0"; row 1: EAN-8 (3), length 4, ",".
    static_cast<QSpinBox *>(t->cellWidget(0, 1))->setValue(10);
    auto *type1 = static_cast<QComboBox *>(t->cellWidget(1, 0));
    type1->setCurrentIndex(type1->findText(QStringLiteral("EAN-8")));
    static_cast<QSpinBox *>(t->cellWidget(1, 1))->setValue(4);
    static_cast<QLineEdit *>(t->cellWidget(1, 2))->clear();
    QTest::keyClicks(static_cast<QLineEdit *>(t->cellWidget(1, 2)), QStringLiteral(","));
    // Row 0 was added as 999 (not offered): the box shows "All Symbologies" and the row keeps 999
    // until an entry is picked.
    auto *type0 = static_cast<QComboBox *>(t->cellWidget(0, 0));
    QCOMPARE(type0->currentText(), QStringLiteral("All Symbologies"));
    QCOMPARE(dlg.rows.at(0)->symbology, 999);
    // Setting index 0 while 0 is already current emits no change, so the box moves to 1 and back
    // to make the row take symbology 0.
    type0->setCurrentIndex(1);
    type0->setCurrentIndex(0);
    QCOMPARE(dlg.rows.at(0)->symbology, 0);
    dlg.composeValue();
    // "2ZH" is the row count; each row follows as index ZI, length ZJ, hex string ZK and symbology
    // ZL, with "30" and "2c" being the hex bytes of "0" and ",".
    const QString composed = QStringLiteral("2ZH1ZI10ZJ30ZK0ZL2ZI4ZJ2cZK3ZL");
    QCOMPARE(dlg.value, composed);

    ALLSRL again;
    // The value must be set before initialise, which builds the rows from it.
    again.value = composed;
    again.parseLimits(QStringLiteral("0-10ZH1-1ZI1-40ZJ1-8ZL"));
    again.initialise();
    QCOMPARE(again.rows.size(), 2);
    QCOMPARE(again.rows.at(1)->symbology, 3);
    QCOMPARE(again.rows.at(1)->length, 4);
    QCOMPARE(again.rows.at(1)->string, QStringLiteral("2c"));
    QCOMPARE(static_cast<QLineEdit *>(again.table()->cellWidget(1, 2))->text(), QStringLiteral(","));
    QCOMPARE(static_cast<QComboBox *>(again.table()->cellWidget(1, 0))->currentText(), QStringLiteral("EAN-8"));
    again.composeValue();
    QCOMPARE(again.value, composed);
    // Swapping the two rows moves every cell along.
    again.swapRows(0, 1);
    QCOMPARE(static_cast<QLineEdit *>(again.table()->cellWidget(0, 2))->text(), QStringLiteral(","));
    QCOMPARE(static_cast<QSpinBox *>(again.table()->cellWidget(0, 1))->value(), 4);
    again.composeValue();
    QCOMPARE(again.value, QStringLiteral("2ZH1ZI4ZJ2cZK3ZL2ZI10ZJ30ZK0ZL"));
    // A part without ZJ or ZK reads as length 0 and an empty string.
    const QList<MultiCodeRow> bare = ALLSRL::readRows(QStringLiteral("1ZH1ZI5ZL"));
    QCOMPARE(bare.size(), 1);
    QCOMPARE(bare.at(0).symbology, 5);
    QCOMPARE(bare.at(0).length, 0);
    QCOMPARE(bare.at(0).string, QString());
    // Hex pairs turn back into characters up to the first zero byte, so "41004200" gives just "A".
    QCOMPARE(hexToText(QStringLiteral("41004200")), QStringLiteral("A"));
}

void TestSettingControlsCodeFields::multiCodeMoveButtons_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("ups");   // per row: 1 with an Up button
    QTest::addColumn<QString>("downs"); // per row: 1 with a Down button
    QTest::newRow("one row: neither") << 1 << "0" << "0";
    QTest::newRow("two rows") << 2 << "01" << "10";
    QTest::newRow("three rows: the middle has both") << 3 << "011" << "110";
}

void TestSettingControlsCodeFields::multiCodeMoveButtons()
{
    QFETCH(int, rows);
    QFETCH(QString, ups);
    QFETCH(QString, downs);
    ALLSRL dlg;
    // Row i gets index i, length i + 1, string byte "3i" and symbology 1; for two rows this gives
    // "2ZH0ZI1ZJ30ZK1ZL1ZI2ZJ31ZK1ZL".
    QString value = QStringLiteral("%1ZH").arg(rows);
    for (int i = 0; i < rows; ++i)
        value += QStringLiteral("%1ZI%2ZJ3%1ZK1ZL").arg(i).arg(i + 1);
    dlg.value = value;
    dlg.parseLimits(QStringLiteral("0-10ZH0-0ZI1-40ZJ1-8ZL"));
    dlg.initialise();
    QCOMPARE(dlg.rows.size(), rows);
    QString shownUps;
    QString shownDowns;
    for (int r = 0; r < rows; ++r) {
        // Column 3 holds the Up button and column 4 the Down button; a cell without one gives a
        // null cast and counts as 0.
        shownUps += qobject_cast<QPushButton *>(dlg.table()->cellWidget(r, 3)) ? '1' : '0';
        shownDowns += qobject_cast<QPushButton *>(dlg.table()->cellWidget(r, 4)) ? '1' : '0';
    }
    QCOMPARE(shownUps, ups);
    QCOMPARE(shownDowns, downs);
    // The first row's Down button moves it; then removing the (new) first row keeps the buttons right.
    if (rows >= 2) {
        // Down on row 0 swaps lengths 1 and 2, so the first row then has length 2; the Delete
        // button in column 5 then removes that row, and the row with length 1 becomes first.
        static_cast<QPushButton *>(dlg.table()->cellWidget(0, 4))->click();
        QCOMPARE(dlg.rows.at(0)->length, 2);
        QCOMPARE(static_cast<QSpinBox *>(dlg.table()->cellWidget(0, 1))->value(), 2);
        static_cast<QPushButton *>(dlg.table()->cellWidget(0, 5))->click();
        QCOMPARE(dlg.rows.size(), rows - 1);
        QCOMPARE(dlg.rows.at(0)->length, 1);
        QVERIFY(!qobject_cast<QPushButton *>(dlg.table()->cellWidget(0, 3)));
        // After the removal, the new first row must lose its Up button and the new last row its
        // Down button.
        QVERIFY(!qobject_cast<QPushButton *>(dlg.table()->cellWidget(rows - 2, 4)));
    }
}

void TestSettingControlsCodeFields::multiCodeStringField()
{
    ALLSRL dlg;
    // The ZK bytes "41" show in the field as "A".
    dlg.value = QStringLiteral("1ZH1ZI10ZJ41ZK0ZL");
    dlg.parseLimits(QStringLiteral("0-10ZH1-1ZI1-40ZJ"));
    dlg.initialise();
    dlg.show();
    auto *edit = static_cast<QLineEdit *>(dlg.table()->cellWidget(0, 2));
    QCOMPARE(edit->text(), QStringLiteral("A"));
    edit->clear();
    QCOMPARE(dlg.rows.at(0)->string, QString());
    dlg.composeValue();
    QCOMPARE(dlg.value, QStringLiteral("1ZH1ZI10ZJZK0ZL")); // ZJ directly followed by ZK

    // A character beyond Latin-1 can neither be typed nor pasted: the field would show it while
    // the value held '?'.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u4E2D"));
    QApplication::sendEvent(edit, &typed);
    QCOMPARE(edit->text(), QString());
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u4E2D"));
    QApplication::sendEvent(edit, &composed);
    QCOMPARE(edit->text(), QString());
    QApplication::clipboard()->setText(QStringLiteral("\u4E2D"));
    edit->paste();
    QCOMPARE(edit->text(), QString());
    QCOMPARE(dlg.rows.at(0)->string, QString());
    // Latin-1 still goes in, as its own byte.
    QKeyEvent latin1(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u00E9"));
    QApplication::sendEvent(edit, &latin1);
    // U+00E9 is stored as its single Latin-1 byte, written as the hex "e9".
    QCOMPARE(dlg.rows.at(0)->string, QStringLiteral("e9"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral(","));
    QCOMPARE(dlg.rows.at(0)->string, QStringLiteral("2c"));
}

void TestSettingControlsCodeFields::multiCodeNewRowAndOk_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("addRow");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("reports");
    const QString one = QStringLiteral("1ZH1ZI10ZJ30ZK0ZL");
    QTest::newRow("OK on an unchanged table: no report") << one << "btnOK" << false << one << 0;
    // The new row is numbered 2, starts at the ZJ minimum 4 and symbology 999, and the count
    // becomes 2ZH.
    QTest::newRow("OK with a new row: reported") << one << "btnOK" << true << "2ZH1ZI10ZJ30ZK0ZL2ZI4ZJ30ZK999ZL" << 1;
    QTest::newRow("Cancel discards the new row") << one << "btnCancel" << true << one << 0;
    // A stored value without ZH loads no rows, so OK writes "0ZH", which differs from the stored
    // value and is reported once.
    QTest::newRow("a value without ZH: OK gives 0ZH") << "garbage" << "btnOK" << false << "0ZH" << 1;
}

void TestSettingControlsCodeFields::multiCodeNewRowAndOk()
{
    QFETCH(QString, stored);
    QFETCH(QString, button);
    QFETCH(bool, addRow);
    QFETCH(QString, value);
    QFETCH(int, reports);
    m_page = pageWith(QStringLiteral("MULTICODESET"), QStringLiteral("Limit=\"0-10ZH1-1ZI4-20ZJ1-8ZL\""), stored);
    QVERIFY(m_page);
    auto *control = qobject_cast<ZDALLSRLControl *>(m_page->control(QStringLiteral("X")));
    QVERIFY(control);
    QCOMPARE(control->value().toString(), stored);
    QSignalSpy spy(m_page.get(), &ZDPropertyWidget::valueChanged);
    bool opened = false;
    // The handler must be registered before the button is clicked, because the dialog runs modally
    // and the click returns only after it closes.
    widgettest::whenModal<ALLSRL>([&](ALLSRL *dlg) {
        opened = true;
        if (addRow) {
            dlg->btnAdd->click();
            // A new row starts at the "ZJ" minimum length, shown as it is stored.
            QCOMPARE(dlg->rows.last()->length, 4);
            QCOMPARE(static_cast<QSpinBox *>(dlg->table()->cellWidget(dlg->rows.size() - 1, 1))->value(), 4);
            lookGrab(dlg, QStringLiteral("multicode_dialog"));
        }
        dlg->findChild<QPushButton *>(button)->click();
    });
    control->settingButton()->click();
    QVERIFY(opened);
    QCOMPARE(control->value().toString(), value);
    QCOMPARE(spy.count(), reports);
    // A control counts as changed only when its value differs from the stored one.
    QCOMPARE(control->isChanged(control->value()), value != stored);
}

// ---- driver-licence fields

void TestSettingControlsCodeFields::licenceTablesAgainstPython()
{
    ZDLicenseCode code;
    code.buildFieldTables();
    QCOMPARE(code.firstList().size(), 34);
    QCOMPARE(code.secondList().size(), 20);
    // The separator list has one entry for each byte value from 0 to 255.
    QCOMPARE(code.separators().size(), 256);
    QJsonArray elements;
    // Each element goes to Python as a pair of its display text and its code, taken from both
    // lists.
    for (const auto *list : {&code.firstList(), &code.secondList()})
        for (const LicenseFieldEntry &e : *list)
            elements.append(QJsonArray{e.displayText(), int(e.code)});
    QJsonArray separators;
    for (const LicenseFieldEntry &e : code.separators())
        separators.append(e.displayText());
    QByteArray firstName;
    QByteArray familyName;
    for (const LicenseFieldEntry &e : code.firstList()) {
        if (e.displayText().startsWith(QLatin1String("(DAC)")))
            firstName = QByteArray::number(e.code);
        if (e.displayText().startsWith(QLatin1String("(DCS)")))
            familyName = QByteArray::number(e.code);
    }
    // These match the script's numbering from 5 in sorted identifier order, which gives DAC 7 and
    // DCS 49.
    QCOMPARE(firstName, QByteArray("7"));
    QCOMPARE(familyName, QByteArray("49"));

    // Python reads the identifiers off the texts, numbers them 5.. in sorted order, writes the
    // separator texts with C formats and composes the two examples.
    const char *script = R"PY(
import json, sys
data = json.load(sys.stdin)
ids = sorted(t[1:4] for t, _ in data["elements"])
codes = {i: n + 5 for n, i in enumerate(ids)}
bad = [t for t, c in data["elements"] if codes[t[1:4]] != c]
names = ("NUL SOH STX ETX EOT ENQ ACK BEL BS HT LF VT FF CR S0 SI DLE DC1 DC2 DC3 DC4 NAK SYN ETB CAN EM "
         "SUB ESC FS GS RS US SPACE").split()
seps = ["[%02X %s]" % (i, names[i]) if i <= 0x20 else ("[%2x  %c]" % (i, i) if i <= 0x7E else "[%2x   ]" % i)
        for i in range(256)]
def compose(adv, ext, entries):
    b = bytes([0x5D, adv, 0x5E, ext]) + bytes(entries)
    return ("1" if adv else "0") + "%03d" % len(b) + b.hex()
dashed = [t for t, _ in data["elements"] if " \u2013 " in t]
print(json.dumps({"bad": bad, "count": len(set(ids)), "sepsEqual": seps == data["separators"],
                  "dashed": len(dashed), "empty": compose(0, 0, []),
                  "example": compose(0, 0, [codes["DAC"], 0x5A, 0x0D, codes["DCS"]])}))
)PY";
    QProcess py;
    // The script is passed inline with -c, and the element and separator data go to it on stdin.
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    QVERIFY(py.waitForStarted(zdtest::kHangBoundMs));
    py.write(QJsonDocument(QJsonObject{{"elements", elements}, {"separators", separators}}).toJson());
    // Closing the write channel gives json.load its end of input; without it the script would wait
    // on stdin until the bound ran out.
    py.closeWriteChannel();
    QVERIFY(py.waitForFinished(zdtest::kHangBoundMs));
    QCOMPARE(py.exitCode(), 0);
    const QJsonObject out = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    QCOMPARE(out.value("bad").toArray().size(), 0);
    // 54 distinct identifiers match the 34 plus 20 entries, so no two elements share an
    // identifier.
    QCOMPARE(out.value("count").toInt(), 54);
    QVERIFY(out.value("sepsEqual").toBool());
    QCOMPARE(out.value("dashed").toInt(), 9);
    QCOMPARE(out.value("empty").toString(), ZDLicenseCode::emptyComposition());
    // With no entries: "0", then "004" for the four option bytes, then 5d 00 5e 00.
    QCOMPARE(out.value("empty").toString(), QStringLiteral("00045d005e00"));
    QCOMPARE(out.value("example").toString(), kLicenceValue);
    QCOMPARE(code.separators().at(0x0E).displayText(), QStringLiteral("[0E S0]"));
    // Element 0 of the first list is DAC, code 7, separator 0x0D gives "5a0d", and element 25 is
    // DCS, code 49; together they rebuild the example value.
    QList<LicenseFieldEntry *> example{const_cast<LicenseFieldEntry *>(&code.firstList().at(0)),
                                       const_cast<LicenseFieldEntry *>(&code.separators().at(0x0D)),
                                       const_cast<LicenseFieldEntry *>(&code.firstList().at(25))};
    QCOMPARE(ZDLicenseCode::compose(example, false, false), kLicenceValue);
}

void TestSettingControlsCodeFields::licenceParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<bool>("extract");
    QTest::newRow("empty composition") << "00045d005e00" << QStringList() << false << false;
    QTest::newRow("the example") << kLicenceValue << QStringList{"e7", "s13", "e49"} << false << false;
    // Upper-case hex digits are read like lower-case ones, and the option byte 01 after 5D and
    // after 5E sets each box.
    QTest::newRow("both options set, upper-case digits") << "10045D015E01" << QStringList() << true << true;
    QTest::newRow("an option byte other than 1 clears it") << "10045d025e01" << QStringList() << false << true;
    QTest::newRow("0x5B group skipped") << "0011" "075b0102030405060708" "31" << QStringList{"e7", "e49"} << false << false;
    QTest::newRow("0x5B only at a round's start") << "0014" "5d005e00" "5b0102030405" << QStringList{"e5"} << false << false;
    QTest::newRow("0x5C group skipped") << "0010" "5c3032aabb" "07" << QStringList{"e7"} << false << false;
    QTest::newRow("a separator of a marker's code") << "0004" "5a5d07" << QStringList{"s93", "e7"} << false << false;
    QTest::newRow("unknown codes dropped") << "0005" "0703ff3b31" << QStringList{"e7", "e49"} << false << false;
    QTest::newRow("separator cut short") << "0003" "075a" << QStringList{"e7"} << false << false;
    QTest::newRow("0x5B group cut short") << "0005" "075b0102" << QStringList{"e7"} << false << false;
    QTest::newRow("0x5C count beyond the data") << "0005" "075c3939" << QStringList{"e7"} << false << false;
    QTest::newRow("option group cut short") << "0003" "075d" << QStringList{"e7"} << false << false;
    // An odd-length text gives no bytes at all, so nothing is chosen and both options end up
    // cleared.
    QTest::newRow("odd length reads nothing") << "10035d015e0" << QStringList() << false << false;
    QTest::newRow("only the header") << "0000" << QStringList() << false << false;
    // Digits go on past f, so "g" reads as 16 and the byte "0g" is 0 * 16 + 16, element 16.
    QTest::newRow("letters beyond f count on") << "0002" "0g" << QStringList{"e16"} << false << false;
}

void TestSettingControlsCodeFields::licenceParse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, selection);
    QFETCH(bool, advanced);
    QFETCH(bool, extract);
    m_page = pageWith(QStringLiteral("LICENSECODE"), QString(), kLicenceValue);
    QVERIFY(m_page);
    auto *control = qobject_cast<ZDLicenseCode *>(m_page->control(QStringLiteral("X")));
    QVERIFY(control);
    // The stored example starts the control with three chosen entries.
    QCOMPARE(control->chosenList()->count(), 3);
    // Both boxes are checked first, so the rows that expect false show that the parse clears them.
    control->advancedBox()->setChecked(true);
    control->extractBox()->setChecked(true);
    control->setWidgetValue(text);
    QCOMPARE(codesOf(control->selection()), selection);
    QCOMPARE(control->advancedBox()->isChecked(), advanced);
    QCOMPARE(control->extractBox()->isChecked(), extract);
    QCOMPARE(control->chosenList()->count(), selection.size());
    // The value is what was read, composed again: unknown codes and skipped groups are gone.
    QCOMPARE(control->value().toString(), ZDLicenseCode::compose(control->selection(), advanced, extract));
}

void TestSettingControlsCodeFields::licenceChooser()
{
    m_page = pageWith(QStringLiteral("LICENSECODE"), QStringLiteral("MaxLength=\"500\""), QStringLiteral("0000"));
    QVERIFY(m_page);
    auto *control = qobject_cast<ZDLicenseCode *>(m_page->control(QStringLiteral("X")));
    QVERIFY(control);
    // MaxLength sets the limit.
    QCOMPARE(control->limit(), 500);
    // The stored "0000" shows as the empty composition.
    QCOMPARE(control->value().toString(), ZDLicenseCode::emptyComposition());
    QCOMPARE(control->chosenList()->count(), 0);
    // No device open: the item's stored "0000" is the reference.
    QVERIFY(!control->isChanged(control->value()));
    QVERIFY(control->isChanged(kLicenceValue));

    QSignalSpy spy(m_page.get(), &ZDPropertyWidget::valueChanged);
    bool opened = false;
    widgettest::whenModal<LicenseCodeInfoDlg>([&](LicenseCodeInfoDlg *dlg) {
        opened = true;
        QListWidget *first = dlg->listWidgetData1;
        QListWidgetItem *dac = first->item(0);
        // Three clicks on one item: remembered, forgotten, remembered.
        const QRect r = first->visualItemRect(dac);
        QTest::mouseClick(first->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(dlg->remembered(first), dac);
        QTest::mouseClick(first->viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY(!dlg->remembered(first));
        QVERIFY(!dac->isSelected());
        QTest::mouseClick(first->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(dlg->remembered(first), dac);
        // At the limit 500: 4 + 2 * (4 + n) <= 500 lets 244 bytes of fields in.
        auto *add = dlg->findChild<QPushButton *>(QStringLiteral("btnAdd"));
        for (int i = 0; i < 250; ++i)
            add->click();
        QCOMPARE(dlg->listWidgetSet->count(), 244);
        // 244 elements and 4 option bytes make 248 bytes, which is 496 hex characters, plus 4
        // header characters, giving exactly 500.
        QCOMPARE(ZDLicenseCode::compose(dlg->chosen(), false, false).size(), 500);
        QCOMPARE(maintest::visibleToastText(dlg), translateText(QStringLiteral("#IDS_AddDataFormatField_Max_Error")));
        // A separator takes two bytes: with one element fewer it does not fit either.
        dlg->listWidgetSet->setCurrentRow(0);
        dlg->findChild<QPushButton *>(QStringLiteral("btnDel"))->click();
        const QRect s = dlg->listWidgetSep->visualItemRect(dlg->listWidgetSep->item(0x0D));
        // Clicking the remembered element once more forgets it, so the next add takes the
        // separator instead.
        QTest::mouseClick(first->viewport(), Qt::LeftButton, {}, r.center()); // forget the element
        // The list is scrolled so that item 0x0D's rectangle lies in the viewport before it is
        // clicked.
        dlg->listWidgetSep->scrollToItem(dlg->listWidgetSep->item(0x0D));
        QTest::mouseClick(dlg->listWidgetSep->viewport(), Qt::LeftButton, {},
                          dlg->listWidgetSep->visualItemRect(dlg->listWidgetSep->item(0x0D)).center());
        Q_UNUSED(s)
        add->click();
        // With 243 elements the value has 498 characters, and a two-byte separator would add 4
        // more, making 502, so the add is refused.
        QCOMPARE(dlg->listWidgetSet->count(), 243);
        lookGrab(dlg, QStringLiteral("licence_chooser"));
        // Keep three: the others go.
        while (dlg->listWidgetSet->count() > 3) {
            dlg->listWidgetSet->setCurrentRow(3);
            dlg->findChild<QPushButton *>(QStringLiteral("btnDel"))->click();
        }
        dlg->findChild<QPushButton *>(QStringLiteral("btnConfirm"))->click();
    });
    control->infoButton()->click();
    QVERIFY(opened);
    QCOMPARE(codesOf(control->selection()), (QStringList{"e7", "e7", "e7"}));
    // Three DAC bytes of 07 after the four option bytes make 7 bytes.
    QCOMPARE(control->value().toString(), QStringLiteral("00075d005e00070707"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(control->chosenList()->count(), 3);

    // A limit of 0 refuses every add.
    control->setLimit(0);
    widgettest::whenModal<LicenseCodeInfoDlg>([&](LicenseCodeInfoDlg *dlg) {
        QTest::mouseClick(dlg->listWidgetData2->viewport(), Qt::LeftButton, {},
                          dlg->listWidgetData2->visualItemRect(dlg->listWidgetData2->item(0)).center());
        dlg->findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        QCOMPARE(dlg->listWidgetSet->count(), 3);
        dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    // With the limit at 0 the add is refused, and Cancel leaves the three entries with no new
    // report.
    control->infoButton()->click();
    QCOMPARE(control->chosenList()->count(), 3);
    QCOMPARE(spy.count(), 1);
}

void TestSettingControlsCodeFields::licenceOnDevice()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("LICDEV1"), kDeviceItems, [](devtest::SimScanner &s) {
        prepareScanner(s);
        // DLPSET is set again after prepareScanner, so the device holds "0000" rather than the
        // example.
        s.set("DLPSET", "0000");
    }));
    auto *control = qobject_cast<ZDLicenseCode *>(m_fx.control(QStringLiteral("DLPSET")));
    QVERIFY(control);
    QCOMPARE(control->limit(), 500); // the device's DLPQSZ
    QCOMPARE(control->value().toString(), ZDLicenseCode::emptyComposition());
    QVERIFY(!control->isChanged(control->value())); // the device's "0000"
    QVERIFY(control->isChanged(kLicenceValue));

    // True while the command model holds a pending DLPSET change.
    auto hasLicenceChange = [&] {
        for (const ChangedCmdInfo &c : d.model->changedCmds())
            if (c.cmd == QLatin1String("DLPSET"))
                return true;
        return false;
    };
    clickBox(control->advancedBox());
    // Checking the advanced box sets the first option byte, which gives "1" in the header and 5d
    // 01.
    QCOMPARE(control->value().toString(), QStringLiteral("10045d015e00"));
    QTRY_VERIFY(hasLicenceChange());
    // Back to nothing chosen while the device holds "0000": the change is dropped, not reported.
    QSignalSpy spy(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);
    // Unchecking it gives the empty composition again, which matches the device's "0000", so the
    // pending change goes away without a report.
    clickBox(control->advancedBox());
    QCOMPARE(control->value().toString(), ZDLicenseCode::emptyComposition());
    QVERIFY(!hasLicenceChange());
    QCOMPARE(spy.count(), 0);
}

void TestSettingControlsCodeFields::licenceClear_data()
{
    QTest::addColumn<QString>("nak");
    QTest::newRow("both acknowledged") << "";
    QTest::newRow("DLPCLR refused") << "DLPCLR";
    QTest::newRow("read-back refused") << "DLPSET";
}

void TestSettingControlsCodeFields::licenceClear()
{
    QFETCH(QString, nak);
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("LICCLR1"), kDeviceItems, prepareScanner));
    auto *control = qobject_cast<ZDLicenseCode *>(m_fx.control(QStringLiteral("DLPSET")));
    QVERIFY(control);
    QCOMPARE(control->chosenList()->count(), 3);
    clickBox(control->extractBox());
    const QString edited = control->value().toString();
    // The extract box sets the byte after 5e to 01, and the three entries stay as they were.
    QCOMPARE(edited, QStringLiteral("00085d005e01075a0d31"));
    auto hasLicenceChange = [&] {
        for (const ChangedCmdInfo &c : d.model->changedCmds())
            if (c.cmd == QLatin1String("DLPSET"))
                return true;
        return false;
    };
    QTRY_VERIFY(hasLicenceChange());
    // Frames sent so far are dropped, so payloads holds only what Clear sends.
    d.scanner.device()->clearReceivedFrames();
    if (!nak.isEmpty())
        d.scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) { m.nakCodes = QStringList{nak}; });
    QSignalSpy spy(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);

    control->clearButton()->click();

    QCOMPARE(spy.count(), 0);
    if (nak.isEmpty()) {
        // Clear sends DLPCLR and then reads DLPSET back with a query, without reporting a change
        // to the page.
        QCOMPARE(d.payloads(), (QList<QByteArray>{"@DLPCLR", "@DLPSET*"}));
        QCOMPARE(control->value().toString(), QStringLiteral("0000"));
        QCOMPARE(control->chosenList()->count(), 0);
        QVERIFY(!control->extractBox()->isChecked());
        QVERIFY(!hasLicenceChange());
        QCOMPARE(d.model->currentValueString(QStringLiteral("DLPSET")), QStringLiteral("0000"));
        QVERIFY(!control->isChanged(control->value()));
    } else {
        QCOMPARE(d.payloads().first(), QByteArray("@DLPCLR"));
        // When DLPCLR is refused the read-back is never sent, so only one frame goes out.
        QCOMPARE(d.payloads().size(), nak == QLatin1String("DLPCLR") ? 1 : 2);
        QCOMPARE(scannertest::toastText(m_fx.frame.data()), translateText(QStringLiteral("#IDS_SaveChangedCmds_Failed_2")));
        // After any refusal the control keeps the edited value and its three entries, and the
        // change stays pending.
        QCOMPARE(control->value().toString(), edited);
        QCOMPARE(control->chosenList()->count(), 3);
        QVERIFY(hasLicenceChange());
    }
}

void TestSettingControlsCodeFields::scannerPageWithAllFive()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("FIVE1"), kDeviceItems, prepareScanner));
    auto *tds = qobject_cast<ZDTDSFNSControlBase *>(m_fx.control(QStringLiteral("TDSFNS")));
    auto *dci = qobject_cast<ZDDciintControlBase *>(m_fx.control(QStringLiteral("DCIINT")));
    auto *allmsc = qobject_cast<ZDAllmscControlBase *>(m_fx.control(QStringLiteral("ALLMSC")));
    auto *allsrl = qobject_cast<ZDALLSRLControl *>(m_fx.control(QStringLiteral("ALLSRL")));
    auto *licence = qobject_cast<ZDLicenseCode *>(m_fx.control(QStringLiteral("DLPSET")));
    QVERIFY(tds && dci && allmsc && allsrl && licence);
    // The panel is made tall enough for all five controls to show in the look grab.
    m_fx.panel->resize(800, 1400);
    lookGrab(m_fx.panel.get(), QStringLiteral("scanner_page"));
    // The device's values and ranges.
    QCOMPARE(tds->value().toString(), QStringLiteral("CA"));
    // The allowed "ABCG" gives one box for each of its four letters.
    QCOMPARE(tds->widget()->findChildren<QCheckBox *>().size(), 4);
    QCOMPARE(dci->value().toString(), QStringLiteral("HA"));
    QCOMPARE(allmsc->value().toString(), QStringLiteral("21F1F"));
    // The allowed 1, 2, 3, 5, 21 and 22, less the chosen 21 and 1, leave these four on offer.
    QCOMPARE(dataOf(allmsc->form()->listWidgetBarcodeType), (QStringList{"2", "3", "5", "22"}));
    QCOMPARE(allsrl->value().toString(), QStringLiteral("1ZH1ZI10ZJ30ZK0ZL"));
    QCOMPARE(licence->chosenList()->count(), 3);

    // A click becomes the item's change in the command model.
    d.scanner.device()->clearReceivedFrames();
    QTest::mouseClick(tds->widget()->findChild<QCheckBox *>(QStringLiteral("B")), Qt::LeftButton);
    // Checking B appends it after the device's "CA".
    QCOMPARE(tds->value().toString(), QStringLiteral("CAB"));
    QTRY_VERIFY([&] {
        for (const ChangedCmdInfo &c : d.model->changedCmds())
            if (c.cmd == QLatin1String("TDSFNS") && c.value.toString() == QLatin1String("CAB"))
                return true;
        return false;
    }());
}

void TestSettingControlsCodeFields::dataSetPageHoldsAllFive()
{
    // The shipped page and the simulated scanner's own table, without any test setting.
    OpenScanner d;
    // Here the device is started without test settings, and the panel loads the shipped "Page
    // Other" from the device's own model rather than from the fixture.
    QVERIFY(d.start(QStringLiteral("FIVE2")));
    m_fx.frame->showPanel(DeviceEditPanel, d.scanner.id, 1);
    CommandPropertyWidget panel;
    QVERIFY(panel.loadPropertyPage(d.model, QStringLiteral("Page Other")));
    panel.show();
    for (const char *type : {"TDSFNSControl", "BARCODEOUTPUTSORT", "SDCATRCONTROL", "MULTICODESET", "LICENSECODE"})
        QCOMPARE(panel.controlsOfType(QLatin1String(type)).size(), 1);
    auto *licence = qobject_cast<ZDLicenseCode *>(panel.control(QStringLiteral("DLPSET")));
    QVERIFY(licence);
    QCOMPARE(licence->limit(), 500);
    QCOMPARE(licence->value().toString(), ZDLicenseCode::emptyComposition()); // the device's "0000"
    QVERIFY(!licence->isChanged(licence->value()));
    auto *tds = qobject_cast<ZDTDSFNSControlBase *>(panel.control(QStringLiteral("TDSFNS")));
    QVERIFY(tds);
    // The simulated scanner's own TDSFNS value is "A", and its range gives seven boxes.
    QCOMPARE(tds->value().toString(), QStringLiteral("A"));
    QCOMPARE(tds->widget()->findChildren<QCheckBox *>().size(), 7);
}

QTEST_MAIN(TestSettingControlsCodeFields)
#include "tst_settingcontrols_codefields.moc"
