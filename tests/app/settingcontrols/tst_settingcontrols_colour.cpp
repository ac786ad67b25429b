// The colour range control on a property page: values in and out, rows added, edited and
// deleted with their reports to the page, and the range dialog's sliders. Offscreen.
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/colour/ZDColorRange.h"
#include "widgets/DoubleSlider.h"

#include <QAbstractButton>
#include <QDomDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A count before '|' and that many ':'-separated parts of six comma-separated numbers each;
// values() reads kTwo back unchanged, and kThree is put first so every case starts from three
// rows.
const QString kTwo = QStringLiteral("2|80,100,100,150,100,150:0,10,50,255,50,255");
const QString kThree = QStringLiteral("3|1,2,3,4,5,6:10,20,30,40,50,60:100,110,120,130,140,150");

// One page with one ColorRange item, shown in a property widget.
struct ColourPage
{
    // The panel owns the built control, and control() looks it up again by Id on each call instead
    // of keeping a pointer.
    ZDPropertyWidget panel;
    ColourPage()
    {
        QDomDocument doc;
        // A single page, group and ColorRange item with Id COLRNG, so panel.control("COLRNG") and
        // the valueChanged argument in deleteRows both use that Id.
        doc.setContent(QStringLiteral("<Root><Pages><Page Id=\"P1\" DisplayName=\"Colours\"><Group Id=\"G1\" "
                                      "DisplayName=\"Ranges\"><Item Id=\"COLRNG\" DisplayName=\"Ranges\" "
                                      "ControlType=\"ColorRange\"/></Group></Page></Pages></Root>"));
        panel.setProperty(parsePropertyInfo(doc, {}));
    }
    // Null when the item is missing or is not a ZDColorRange; values() checks this before any
    // other use.
    ZDColorRange *control() const { return qobject_cast<ZDColorRange *>(panel.control(QStringLiteral("COLRNG"))); }
    // As the framework puts values in: silently.
    void put(const QVariant &value)
    {
        // Silence is switched off again afterwards, because the clicks in later tests must report
        // to the page.
        control()->setSilent(true);
        control()->setWidgetValue(value);
        control()->setSilent(false);
    }
};

} // namespace

class TestSettingControlsColour : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void registered();
    void values_data();
    void values();
    void silentPutReportsNothing();
    void deleteRows();
    void addWithDefaults();
    void editRow();
    void rowText();
};

void TestSettingControlsColour::initTestCase()
{
    // The environment is set up before any widget exists; English is loaded so that label texts
    // such as "H:[80 - 100]" compare as written.
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
}

void TestSettingControlsColour::registered()
{
    // Created with no parent, so the unique_ptr is its only owner and deletes it at the end of the
    // test.
    std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(QStringLiteral("ColorRange"), nullptr));
    QVERIFY(qobject_cast<ZDColorRange *>(control.get()));
    // An empty value type is expected for ColorRange from the control registry.
    QVERIFY(ZDControlsMnt::instance()->valueType(QStringLiteral("ColorRange")).isEmpty());
}

void TestSettingControlsColour::values_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("two ranges") << kTwo << 2 << kTwo;
    // The count says 3 but only two parts follow, so the whole value is rejected: no rows and an
    // empty read-back.
    QTest::newRow("count does not match") << "3|80,100,100,150,100,150:0,10,50,255,50,255" << 0 << "";
    QTest::newRow("bare range") << "80,100,100,150,100,150" << 0 << "";
    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("not a number") << "x|1,2,3,4,5,6" << 0 << "";
    // A part without six numbers still makes a row, with empty labels and an empty part.
    QTest::newRow("short part") << "2|1,2,3:1,2,3,4,5,6" << 2 << "2|:1,2,3,4,5,6";
}

void TestSettingControlsColour::values()
{
    QFETCH(QString, value);
    QFETCH(int, rows);
    QFETCH(QString, readBack);
    ColourPage page;
    QVERIFY(page.control());
    // A fresh control reads back an empty string before anything is put in.
    QCOMPARE(page.control()->value(), QVariant(QString()));
    // kThree is put first, so a rejected value must also clear the three earlier rows; rows 0
    // proves that rather than an untouched initial state.
    page.put(kThree);
    page.put(value);
    QCOMPARE(page.control()->rows().size(), rows);
    QCOMPARE(page.control()->value().toString(), readBack);
    // An invalid value changes nothing.
    page.put(QVariant());
    QCOMPARE(page.control()->value().toString(), readBack);
}

void TestSettingControlsColour::silentPutReportsNothing()
{
    ColourPage page;
    page.put(kThree);
    // The spy starts only after the first put, so any count it sees comes from the second silent
    // put.
    QSignalSpy changed(&page.panel, &ZDPropertyWidget::valueChanged);
    page.put(kTwo);
    QCOMPARE(page.control()->rows().size(), 2);
    QCOMPARE(changed.count(), 0);
}

// Each deletion reports at once; a removed row no longer counts, though it is deleted later.
void TestSettingControlsColour::deleteRows()
{
    ColourPage page;
    page.put(kThree);
    QSignalSpy changed(&page.panel, &ZDPropertyWidget::valueChanged);
    // Deleting the middle row of kThree leaves its first and third parts, and the count before '|'
    // drops to 2.
    page.control()->rows().at(1)->deleteButton()->click();
    QCOMPARE(changed.count(), 1);
    // The first argument of valueChanged is the item Id.
    QCOMPARE(changed.first().first().toString(), QStringLiteral("COLRNG"));
    QCOMPARE(page.control()->value().toString(), QStringLiteral("2|1,2,3,4,5,6:100,110,120,130,140,150"));
    // The removed row no longer counts, so index 0 now addresses the first remaining row both
    // times.
    page.control()->rows().at(0)->deleteButton()->click();
    page.control()->rows().at(0)->deleteButton()->click();
    QCOMPARE(changed.count(), 3);
    // With no rows left the value is an empty string, not a zero count.
    QCOMPARE(page.control()->value(), QVariant(QString()));
    // The removed rows are deleted only later; rows() is expected to be empty once the deferred
    // deletes have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(page.control()->rows().isEmpty());
}

// Add opens the dialog with the default range; OK appends it and reports once, Cancel nothing.
void TestSettingControlsColour::addWithDefaults()
{
    ColourPage page;
    page.put(kTwo);
    QSignalSpy changed(&page.panel, &ZDPropertyWidget::valueChanged);
    QStringList labels;
    // The handler has to be registered before the click, because the dialog runs modally and the
    // click returns only after it closes.
    widgettest::whenModal<ColorRangeEditDlg>([&](ColorRangeEditDlg *dialog) {
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1Char('H')) || label->text().startsWith(QLatin1Char('V')))
                labels << label->text();
        dialog->okButton()->click();
    });
    // OK appends the dialog's range as a fourth part after kTwo's two, and the count becomes 3.
    page.control()->addButton()->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(page.control()->value().toString(),
             QStringLiteral("3|80,100,100,150,100,150:0,10,50,255,50,255:80,100,100,150,100,150"));
    QCOMPARE(labels, (QStringList{"H:[80 - 100]", "V:[100 - 150]"}));
    widgettest::whenModal<ColorRangeEditDlg>([](ColorRangeEditDlg *dialog) { dialog->cancelButton()->click(); });
    page.control()->addButton()->click();
    // Cancel leaves the count of reports at 1 and the rows at 3.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(page.control()->rows().size(), 3);
}

// The sliders' positions are written cut to integers (99.7 as 99); Cancel keeps the row.
void TestSettingControlsColour::editRow()
{
    ColourPage page;
    page.put(kTwo);
    QSignalSpy changed(&page.panel, &ZDPropertyWidget::valueChanged);
    widgettest::whenModal<ColorRangeEditDlg>([](ColorRangeEditDlg *dialog) {
        // The dialog opens with the edited row's part, here kTwo's second one.
        QCOMPARE(dialog->rangeText, QStringLiteral("0,10,50,255,50,255"));
        // Slider 0 sets the first two numbers (5.5 and 99.7 become 5 and 99), slider 2 the last
        // two (0 and 254.99 become 0 and 254); slider 1 is untouched and keeps 50,255.
        dialog->slider(0)->setValue(5.5, 99.7);
        dialog->slider(2)->setValue(0, 254.99);
        dialog->okButton()->click();
    });
    page.control()->rows().at(1)->editButton()->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(page.control()->value().toString(), QStringLiteral("2|80,100,100,150,100,150:5,99,50,255,0,254"));
    // The hue label shows the row's first two numbers, 5-99.
    QCOMPARE(page.control()->rows().at(1)->hueLabel()->text(), QStringLiteral("<font color=#0c3484><b>H</b></font>:5-99"));
    widgettest::whenModal<ColorRangeEditDlg>([](ColorRangeEditDlg *dialog) {
        // A slider moved and then cancelled changes neither the value nor the report count.
        dialog->slider(0)->setValue(1, 2);
        dialog->cancelButton()->click();
    });
    page.control()->rows().at(1)->editButton()->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(page.control()->value().toString(), QStringLiteral("2|80,100,100,150,100,150:5,99,50,255,0,254"));
}

void TestSettingControlsColour::rowText()
{
    ColorRangeItem row;
    row.setText(QStringLiteral("1,2,3,4,5,6"));
    // A text without six numbers is ignored here, and the row keeps its earlier six-number text.
    row.setText(QStringLiteral("1,2,3"));
    QCOMPARE(row.text(), QStringLiteral("1,2,3,4,5,6"));
    // The label is built from the row's first two numbers, 1 and 2.
    QCOMPARE(row.hueLabel()->text(), QStringLiteral("<font color=#0c3484><b>H</b></font>:1-2"));
}

QTEST_MAIN(TestSettingControlsColour)
#include "tst_settingcontrols_colour.moc"
