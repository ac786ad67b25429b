// The mil calculator (offscreen): the five symbologies' rules, each symbology's memory, the
// count input of EAN-13, the sample pictures per language, and the bar and module counts of real
// Code 128 and Code 93 symbols as zint draws them.

#include "CalculatorTestSupport.h"
#include "TestSupport.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "tools/calculators/ZDBarcodeToolMil.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// Each test builds its own dialog with no parent, owned by the unique_ptr, so every symbology's
// remembered inputs start at zero. The page is read from the dialog in its initializer, so dialog
// must stay declared before page.
struct Page
{
    std::unique_ptr<ZDBarcodeToolMilDialog> dialog{new ZDBarcodeToolMilDialog(nullptr)};
    ZDBarcodeToolMil *page = dialog->page();

    // Finds a widget of the page by its object name. The helpers below use the result without a
    // null check, so each name must match the page's form.
    template <typename T>
    T *child(const char *name) const
    {
        return page->findChild<T *>(QLatin1String(name));
    }
    // Picks by the shown text, which goes through the combo's change handling as a user's pick
    // would.
    void select(const QString &name) { child<QComboBox>("comboBox_TYPE_SELECT")->setCurrentText(name); }
    // Sets both spin boxes and then clicks compute, so the label is read only after the
    // calculation. A value outside a spin box's range is clamped before the click; the EAN-13 row
    // with 12345 mm is computed as 9999.
    QString compute(double length, double count)
    {
        child<QDoubleSpinBox>("doubleSpinBox_LEN")->setValue(length);
        child<QDoubleSpinBox>("doubleSpinBox_Number")->setValue(count);
        child<QPushButton>("pushButton_CALC")->click();
        return result();
    }
    // The result label shows six decimals, e.g. "0.000000" before any calculation.
    QString result() const { return child<QLabel>("label_Right_Result")->text(); }
    // The item data of the selected symbology is a pointer to its record. The tests read and write
    // that record directly (result, image, calc), and the page shows what it holds.
    STRU_BARCODE_CALC_MIL *current() const
    {
        return child<QComboBox>("comboBox_TYPE_SELECT")->currentData().value<LPSTRU_BARCODE_CALC_MIL>();
    }
};

// Bars (runs of dark modules) and modules (up to the last dark one) of the first row that zint
// dumps for a symbol; zint prints rows as hex, a last lone digit holding 4 bits.
bool zintCounts(int symbology, const QString &data, int &bars, int &modules)
{
    // zint is asked to dump the symbol for the given symbology and data instead of drawing it.
    QProcess p;
    p.start(QStringLiteral("zint"), {QStringLiteral("-b"), QString::number(symbology), QStringLiteral("--dump"),
                                     QStringLiteral("-d"), data});
    // A run longer than kHangBoundMs, or a nonzero exit, returns false, so the caller reports
    // "zint failed" instead of comparing counts.
    if (!p.waitForFinished(zdtest::kHangBoundMs) || p.exitCode() != 0)
        return false;
    // Only the first dumped row is used; value(0) yields an empty string when there is no output.
    const QString first = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n')).value(0);
    QString bits;
    for (const QString &token : first.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        bits += QStringLiteral("%1").arg(token.toUInt(nullptr, 16), token.size() * 4, 2, QLatin1Char('0'));
    // Light modules after the last dark one are not counted: "11101000" gives 5 modules.
    modules = bits.lastIndexOf(QLatin1Char('1')) + 1;
    bars = 0;
    // A bar is counted at each light-to-dark edge, or at a dark first module: "11101000" gives 2
    // bars.
    for (int i = 0; i < modules; ++i)
        if (bits[i] == QLatin1Char('1') && (i == 0 || bits[i - 1] == QLatin1Char('0')))
            ++bars;
    // A row with no dark module returns false.
    return modules > 0;
}

} // namespace

class TstMilCalculator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startState();
    void rules_data();
    void rules();
    void moduleCountZeroKeepsResult();
    void eachSymbologyRemembers();
    void countInputHiddenForEan13();
    void picturesPerLanguage_data();
    void picturesPerLanguage();
    void againstZint_data();
    void againstZint();
};

void TstMilCalculator::initTestCase()
{
    widgettest::initEnvironment();
    ZDSettings::instance()->init();
    // English is set so that the captions compared through translateText are read in the language
    // the page was built with.
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    ZDConfig::instance()->setProgramFolderForTest(QString()); // the shipped pictures
}

void TstMilCalculator::startState()
{
    Page p;
    QCOMPARE(p.dialog->minimumSize(), QSize(800, 600));
    QCOMPARE(p.dialog->windowTitle(), translateText(QStringLiteral("#ID_TOOL_MAIN3")));
    QCOMPARE(p.page->objectName(), QStringLiteral("ZDBarcodeToolMil"));
    auto *list = p.child<QComboBox>("comboBox_TYPE_SELECT");
    // The order is Code 128 first and Data Matrix last; picturesPerLanguage pairs its file names
    // with this same order.
    QCOMPARE(list->count(), 5);
    QCOMPARE(list->itemText(0), QStringLiteral("Code 128"));
    QCOMPARE(list->itemText(4), QStringLiteral("Data Matrix"));
    // Until another symbology is chosen the captions read the general texts.
    QCOMPARE(p.child<QLabel>("label_LEN")->text(), translateText(QStringLiteral("#ID_TOOL_MIL13")) + ':');
    QCOMPARE(p.child<QLabel>("label_Number")->text(), translateText(QStringLiteral("#ID_TOOL_MIL14")) + ':');
    // Every symbology starts with zero inputs and a zero result. The loop ends on Data Matrix, so
    // the caption checked after it belongs to that symbology.
    for (int i = 0; i < list->count(); ++i) {
        list->setCurrentIndex(i);
        QCOMPARE(p.result(), QStringLiteral("0.000000"));
        QCOMPARE(p.child<QDoubleSpinBox>("doubleSpinBox_LEN")->value(), 0.0);
        QCOMPARE(p.child<QDoubleSpinBox>("doubleSpinBox_Number")->value(), 0.0);
    }
    QCOMPARE(p.child<QLabel>("label_LEN")->text(), translateText(QStringLiteral("#ID_TOOL_MIL9")) + ':');
    // The length keeps two decimals up to 9999 mm, and the count takes whole numbers only.
    QCOMPARE(p.child<QDoubleSpinBox>("doubleSpinBox_LEN")->decimals(), 2);
    QCOMPARE(p.child<QDoubleSpinBox>("doubleSpinBox_LEN")->maximum(), 9999.0);
    QCOMPARE(p.child<QDoubleSpinBox>("doubleSpinBox_Number")->decimals(), 0);
    // Checks that the key resolves to a text instead of coming back starting with '#'.
    QVERIFY(!translateText(QStringLiteral("#ID_TOOL_MIL5")).startsWith('#'));
}

// Each result is mils per module: length in mm / (modules × 0.0254). For Code 128, 25 bars count
// 90 modules: 20 / (90 × 0.0254) = 8.748906. For Code 93, 25 bars count 74 modules, giving
// 10.640562. EAN-13 has no count input: 37.29 / (95 × 0.0254) = 15.453792. QR Code and Data Matrix
// take the count as modules: 25 / (25 × 0.0254) = 39.370079.
void TstMilCalculator::rules_data()
{
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("result");
    QTest::newRow("Code 128") << "Code 128" << 20.0 << 25.0 << "8.748906";
    QTest::newRow("Code 93") << "Code 93" << 20.0 << 25.0 << "10.640562";
    QTest::newRow("EAN-13") << "EAN-13" << 37.29 << 0.0 << "15.453792";
    QTest::newRow("QR Code") << "QR Code" << 25.0 << 25.0 << "39.370079";
    QTest::newRow("Data Matrix") << "Data Matrix" << 10.0 << 20.0 << "19.685039";
    // A zero bar count or a zero length shows 0.000000.
    QTest::newRow("Code 128, no bars") << "Code 128" << 20.0 << 0.0 << "0.000000";
    QTest::newRow("Code 93, no bars") << "Code 93" << 20.0 << 0.0 << "0.000000";
    // One Code 128 bar counts 2 modules: 1 / (2 × 0.0254) = 19.685039.
    QTest::newRow("Code 128, one bar") << "Code 128" << 1.0 << 1.0 << "19.685039";
    QTest::newRow("length 0") << "QR Code" << 0.0 << 21.0 << "0.000000";
    QTest::newRow("largest inputs") << "Code 128" << 9999.0 << 9999.0 << "10.737782";
    // The spin box clamps 12345 to 9999, and 9999 / (95 × 0.0254) = 4143.804393.
    QTest::newRow("EAN-13, length above the range") << "EAN-13" << 12345.0 << 0.0 << "4143.804393";
}

void TstMilCalculator::rules()
{
    QFETCH(QString, symbology);
    QFETCH(double, length);
    QFETCH(double, count);
    QFETCH(QString, result);
    Page p;
    p.select(symbology);
    QCOMPARE(p.compute(length, count), result);
}

void TstMilCalculator::moduleCountZeroKeepsResult()
{
    // With a count of 0, the label keeps the earlier 39.370079 although the length is now 50.
    Page p;
    p.select(QStringLiteral("QR Code"));
    QCOMPARE(p.compute(25, 25), QStringLiteral("39.370079"));
    QCOMPARE(p.compute(50, 0), QStringLiteral("39.370079"));
    // calc is a pointer to a ZDBarcodeToolMil member that takes the record. Bound to the page with
    // ->*, it returns false for a zero count.
    QVERIFY(!(p.page->*(p.current()->calc))(p.current()));
}

void TstMilCalculator::eachSymbologyRemembers()
{
    // Code 128 is selected at start. Switching away shows the other symbology's own zeroed record,
    // and switching back restores Code 128's inputs, result and captions.
    Page p;
    QCOMPARE(p.compute(20, 25), QStringLiteral("8.748906"));
    p.select(QStringLiteral("QR Code"));
    QCOMPARE(p.result(), QStringLiteral("0.000000"));
    QCOMPARE(p.child<QDoubleSpinBox>("doubleSpinBox_LEN")->value(), 0.0);
    QCOMPARE(p.compute(25, 25), QStringLiteral("39.370079"));
    p.select(QStringLiteral("Code 128"));
    QCOMPARE(p.result(), QStringLiteral("8.748906"));
    QCOMPARE(p.child<QDoubleSpinBox>("doubleSpinBox_LEN")->value(), 20.0);
    QCOMPARE(p.child<QDoubleSpinBox>("doubleSpinBox_Number")->value(), 25.0);
    QCOMPARE(p.child<QLabel>("label_LEN")->text(), translateText(QStringLiteral("#ID_TOOL_MIL2")) + ':');
    QCOMPARE(p.child<QLabel>("label_Right_Type")->text(), translateText(QStringLiteral("#ID_TOOL_MIL1")));
}

void TstMilCalculator::countInputHiddenForEan13()
{
    Page p;
    // isHidden is used instead of isVisible because the dialog is never shown: isVisible would be
    // false for every widget, while isHidden reports only explicit hiding.
    QVERIFY(!p.child<QDoubleSpinBox>("doubleSpinBox_Number")->isHidden());
    p.select(QStringLiteral("EAN-13"));
    QVERIFY(p.child<QDoubleSpinBox>("doubleSpinBox_Number")->isHidden());
    QVERIFY(p.child<QLabel>("label_Number")->isHidden());
    p.select(QStringLiteral("Data Matrix"));
    QVERIFY(!p.child<QDoubleSpinBox>("doubleSpinBox_Number")->isHidden());
    // For Data Matrix, the type label joins two texts with "\r\n".
    QCOMPARE(p.child<QLabel>("label_Right_Type")->text(),
             translateText(QStringLiteral("#ID_TOOL_MIL7")) + "\r\n" + translateText(QStringLiteral("#ID_TOOL_MIL11")));
}

void TstMilCalculator::picturesPerLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("folder");
    QTest::newRow("zh_cn") << "zh_cn" << "cn";
    QTest::newRow("en") << "en" << "en";
}

void TstMilCalculator::picturesPerLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, folder);
    // The language is read when the page is built. It is set back to English right after, while
    // the page keeps the pictures it chose.
    ZDSettings::instance()->setLanguage(language);
    Page p;
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    // Pictures are looked up under barcodeSettingPath + "/tool/" + a folder per language; zh_cn
    // maps to "cn".
    const QString base = ZDConfig::instance()->barcodeSettingPath() + QStringLiteral("/tool/") + folder + '/';
    const QStringList files{"Code 128.png", "Code93.png", "EAN13.png", "QR.png", "DM.png"};
    auto *list = p.child<QComboBox>("comboBox_TYPE_SELECT");
    for (int i = 0; i < list->count(); ++i) {
        list->setCurrentIndex(i);
        QCOMPARE(p.current()->image, base + files[i]);
        QVERIFY(!p.child<QLabel>("label_Right_Image")->pixmap(Qt::ReturnByValue).isNull());
    }
    // A missing picture shows none.
    p.current()->image = base + QStringLiteral("missing.png");
    p.page->showResult(p.current());
    QVERIFY(p.child<QLabel>("label_Right_Image")->pixmap(Qt::ReturnByValue).isNull());
}

void TstMilCalculator::againstZint_data()
{
    QTest::addColumn<int>("symbology");
    // The Code 93 rule counts one module more than zint's last dark module; the Code 128 rule
    // counts none.
    QTest::addColumn<int>("extraModules"); // what the calculator's rule counts beyond zint's symbol
    QTest::addColumn<QString>("data");
    for (const char *data : {"A", "AB12", "MORVANE-2026", "0123456789ABCDEFGHIJ"}) {
        QTest::addRow("Code 128 %s", data) << 20 << 0 << QString::fromLatin1(data);
        QTest::addRow("Code 93 %s", data) << 25 << 1 << QString::fromLatin1(data);
    }
}

void TstMilCalculator::againstZint()
{
    QFETCH(int, symbology);
    QFETCH(int, extraModules);
    QFETCH(QString, data);
    int bars = 0, modules = 0;
    QVERIFY2(zintCounts(symbology, data, bars, modules), "zint failed");
    if (symbology == 20)
        QCOMPARE((bars - 1) * 11 / 3 + 2, modules); // 3k + 4 bars, 11k + 13 modules
    else
        QCOMPARE((bars - 1) * 9 / 3 + 2, modules + 1); // 3c + 1 bars, 9c + 1 modules
    Page p;
    p.select(symbology == 20 ? QStringLiteral("Code 128") : QStringLiteral("Code 93"));
    for (double mils : {10.0, 13.0}) {
        // The length as the two-decimal input holds it.
        const double length = std::round(modules * mils * 0.0254 * 100.0) / 100.0;
        p.compute(length, bars);
        // The expected value uses the rounded length, so rounding is not counted as error: 29.72 /
        // (90 × 0.0254) = 13.000875.
        const double expected = length / ((modules + extraModules) * 0.0254);
        // The stored double is compared within 1e-6 instead of the six-decimal label text.
        QVERIFY2(std::fabs(p.current()->result - expected) < 1e-6,
                 qPrintable(QStringLiteral("%1 bars, %2 modules: %3 against %4")
                                .arg(bars).arg(modules).arg(p.current()->result, 0, 'f', 9).arg(expected, 0, 'f', 9)));
    }
}

QTEST_MAIN(TstMilCalculator)
#include "tst_mil_calculator.moc"
