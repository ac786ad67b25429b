// The device selection calculator (offscreen) over a catalogue written by the test: modes offered
// per device, usable checks of modes 1 and 3, the mounting height of mode 2, the device count
// and its refusals, what changes of inputs reset, the picture's overlay on a grab, and the mil
// calculator opened from the help button.

#include "CalculatorTestSupport.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "tools/calculators/ZDBarcodeToolMil.h"
#include "tools/calculators/ZDQuickSelectionTool.h"
#include "tools/calculators/ZDQuickSelectionToolDialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

namespace {

// Field angles that give a 200 x 150 field at 300 mm, and a field 4 times narrower than its
// distance for mode 2.
const QByteArray kCatalogue = R"(<?xml version="1.0"?>
<tool>
  <barcodetype>
    <node type="c128" name="Code 128"/><node type="flat" name="Flat"/><node type="none" name="Missing"/>
    <node type="tiny" name="Tiny"/>
  </barcodetype>
  <device name="Fixed" width="1280" focus="6" aperture="2" distance="200" angeldistance="40" image="fixed.png">
    <barcode>
      <node type="c128" value="2" coefficient="0.02"/><node type="flat" value="2" coefficient="0"/>
    </barcode>
    <angleH><distance angle="40"/></angleH>
    <angleV><distance angle="30"/></angleV>
  </device>
  <device name="Liquid" width="1280" LiquidLens="1" min="50" max="2000">
    <barcode>
      <node type="c128" value="1" coefficient="0"/><node type="flat" value="1" coefficient="0"/>
      <node type="tiny" value="0.00002" coefficient="0"/>
    </barcode>
    <angleH><distance angle="36.869898"/></angleH>
    <angleV><distance angle="28.072487"/></angleV>
    <angleViewH><distance angle="28.072487"/></angleViewH>
    <angleViewV><distance angle="28.072487"/></angleViewV>
  </device>
  <device name="Liquid, no vertical angle" LiquidLens="1" min="50" max="2000">
    <barcode><node type="c128" value="1"/></barcode>
    <angleH><distance angle="36.869898"/></angleH>
  </device>
</tool>)";

// Shorthand for translateText on a key written as a C string.
QString tx(const char *key)
{
    return translateText(QLatin1String(key));
}

// Each test builds its own dialog, which reads the catalogue that init writes. picture is the
// setup picture; its text fields and alarm flag are what the overlay draws.
struct Tool
{
    std::unique_ptr<ZDQuickSelectionToolDialog> dialog{new ZDQuickSelectionToolDialog(nullptr)};
    ZDQuickSelectionTool *page = dialog->page();
    SetupLabel *picture = page->findChild<SetupLabel *>(QStringLiteral("label_Image_Setup"));

    template <typename T>
    T *child(const char *name) const
    {
        return page->findChild<T *>(QLatin1String(name));
    }
    QString text(const char *name) const { return child<QLabel>(name)->text(); }
    // isHidden is used because the dialog is never shown, so isVisible would be false for every
    // widget.
    bool shown(const char *name) const { return !page->findChild<QWidget *>(QLatin1String(name))->isHidden(); }
    void setDevice(const QString &name) { child<QComboBox>("comboBox_Device")->setCurrentText(name); }
    void setType(const QString &name) { child<QComboBox>("comboBox_BarcodeType")->setCurrentText(name); }
    // Selects by the mode number held as item data, not by index, since the modes offered differ
    // per device: {1, 3} for Fixed, {1, 2, 3} for Liquid.
    void setMode(int mode)
    {
        auto *box = child<QComboBox>("comboBox_Setup");
        box->setCurrentIndex(box->findData(mode));
    }
    void set(const char *name, int value) { child<QSpinBox>(name)->setValue(value); }
    void setMil(double mils) { child<QDoubleSpinBox>("doubleSpinBox_Mil")->setValue(mils); }
    QList<int> modes() const
    {
        QList<int> out;
        auto *box = child<QComboBox>("comboBox_Setup");
        for (int i = 0; i < box->count(); ++i)
            out << box->itemData(i).toInt();
        return out;
    }
    // Presses compute; the message box that opens, if any, is accepted and its text kept.
    calctest::MessageCatcher calc()
    {
        calctest::MessageCatcher catcher;
        // The catcher is armed before the click because a modal box blocks the click until it is
        // accepted. It is disarmed after, so later boxes are not counted here.
        catcher.arm();
        child<QPushButton>("pushButton_Calc")->click();
        catcher.disarm();
        return catcher;
    }
    // The verdict label holds rich text; the usable text is found inside it.
    bool usableShown() const { return text("label_Result_DeviceOK").contains(tx("#ID_TOOL_QUICK18")); }
};

// Builds the refusal text for a height outside the limits. For example, (224, 223) yields caption,
// "224mm", caption, "223mm", a "\r\n" line break and a closing caption.
QString heightMessage(int h, int limit)
{
    return QStringLiteral("%1:%2mm%3%4mm\r\n%5")
        .arg(tx("#ID_TOOL_QUICK32"))
        .arg(h)
        .arg(tx("#ID_TOOL_QUICK33"))
        .arg(limit)
        .arg(tx("#ID_TOOL_QUICK34"));
}

} // namespace

class TstQuickSelection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void startState();
    void modesOffered();
    void usable_data();
    void usable();
    void mountHeight();
    void deviceCount_data();
    void deviceCount();
    void countRefusalKeepsCount();
    void changesReset();
    void withoutCatalogue_data();
    void withoutCatalogue();
    void overlay_data();
    void overlay();
    void milHelpOpensCalculator();
    void ceilDivision();

private:
    // Holds the catalogue for the whole test case; init rewrites kCatalogue into it before each
    // test, so a broken catalogue written by withoutCatalogue does not carry over.
    QTemporaryDir m_dir;
};

void TstQuickSelection::initTestCase()
{
    widgettest::initEnvironment();
    ZDSettings::instance()->init();
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    QVERIFY(m_dir.isValid());
}

void TstQuickSelection::init()
{
    QVERIFY(calctest::useCatalogue(m_dir, kCatalogue));
}

void TstQuickSelection::cleanupTestCase()
{
    ZDConfig::instance()->setProgramFolderForTest(QString());
}

void TstQuickSelection::startState()
{
    Tool t;
    QCOMPARE(t.dialog->minimumSize(), QSize(840, 740));
    QCOMPARE(t.dialog->windowTitle(), tx("#ID_TOOL_QUICK1"));
    QCOMPARE(t.page->objectName(), QStringLiteral("ZDQuickSelectionTool"));
    // The catalogue gives three devices and four barcode types, including "Missing", which no
    // device lists, and "Tiny", which only Liquid lists.
    QCOMPARE(t.child<QComboBox>("comboBox_Device")->count(), 3);
    QCOMPARE(t.child<QComboBox>("comboBox_BarcodeType")->count(), 4);
    QCOMPARE(t.child<QDoubleSpinBox>("doubleSpinBox_Mil")->value(), 10.0);
    QCOMPARE(t.child<QDoubleSpinBox>("doubleSpinBox_Mil")->maximum(), 999999.0);
    QCOMPARE(t.child<QSpinBox>("spinBox_BarcodeMaxLen")->value(), 5);
    QCOMPARE(t.child<QSpinBox>("spinBox_SetupHeight")->value(), 300);
    QCOMPARE(t.child<QSpinBox>("spinBox_WidthN")->value(), 300);
    QCOMPARE(t.child<QSpinBox>("spinBox_Width_M")->value(), 400);
    QCOMPARE(t.child<QSpinBox>("spinBox_Width_M")->maximum(), 999999);
    // Fixed has no LiquidLens attribute and is offered modes 1 and 3 only.
    QCOMPARE(t.modes(), (QList<int>{1, 3}));
    QCOMPARE(t.child<QComboBox>("comboBox_Setup")->currentData().toInt(), 1);
    QCOMPARE(t.text("label_Step2"), QStringLiteral("  ") + tx("#ID_TOOL_STEP") + '2');
    QCOMPARE(t.text("label_Result_Cap_DeviceOK"), tx("#ID_TOOL_QUICK35") + ':');
    QCOMPARE(t.text("label_Result_DeviceCnt"), QStringLiteral("/"));
    // Mode 1 of a fixed-focus device: height only, depth rows shown.
    QVERIFY(t.shown("spinBox_SetupHeight"));
    QVERIFY(!t.shown("spinBox_WidthN"));
    QVERIFY(!t.shown("spinBox_BarcodeMaxLen"));
    QVERIFY(t.shown("label_Result_NEAR"));
    QVERIFY(!t.shown("label_Result_DeviceCnt"));
    // The depth range of the fixed focus device for 10 mils.
    QCOMPARE(t.page->nearFocus(), 101);
    QCOMPARE(t.page->farFocus(), 223);
    QCOMPARE(t.picture->rangeText, tx("#ID_RANGE") + QStringLiteral("[101,223]"));
    QCOMPARE(t.child<QSpinBox>("spinBox_SetupHeight")->toolTip(), t.picture->rangeText);
    QCOMPARE(t.picture->size(), QSize(273, 300));
    QVERIFY(!t.picture->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(t.child<QPushButton>("pushButton_Mil")->width(), 30);
    QVERIFY(!t.child<QPushButton>("pushButton_Mil")->icon().pixmap(16, 16).isNull());
    // The fixture names a picture that is not there: the device picture stays empty.
    QVERIFY(t.child<QLabel>("label_Image_Device")->pixmap(Qt::ReturnByValue).isNull());
}

void TstQuickSelection::modesOffered()
{
    Tool t;
    // Liquid adds mode 2 and hides the depth rows, while mode 1 stays selected.
    t.setDevice(QStringLiteral("Liquid"));
    QCOMPARE(t.modes(), (QList<int>{1, 2, 3}));
    QCOMPARE(t.child<QComboBox>("comboBox_Setup")->currentData().toInt(), 1); // kept
    QVERIFY(!t.shown("label_Result_NEAR"));
    t.setMode(2);
    QVERIFY(t.shown("spinBox_WidthN") && t.shown("spinBox_Width_M"));
    QVERIFY(!t.shown("spinBox_SetupHeight"));
    QVERIFY(t.shown("label_Result_INSTALL_HEIGHT"));
    QCOMPARE(t.text("label_Result_Cap_DeviceOK"), tx("#ID_TOOL_QUICK36") + ':');
    // Mode 2 is missing on a fixed-focus device: the last mode is taken.
    t.setDevice(QStringLiteral("Fixed"));
    QCOMPARE(t.modes(), (QList<int>{1, 3}));
    QCOMPARE(t.child<QComboBox>("comboBox_Setup")->currentData().toInt(), 3);
    QVERIFY(t.shown("spinBox_BarcodeMaxLen") && t.shown("label_Result_DeviceCnt"));
    QCOMPARE(t.text("label_Result_Cap_DeviceOK"), tx("#ID_TOOL_QUICK13") + ':');
    QVERIFY(t.shown("label_Result_NEAR"));
}

void TstQuickSelection::usable_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("mode");
    // The near and far limits depend on device, type and mils, so the sentinels are resolved after
    // those are set; shift then moves the height off the limit.
    QTest::addColumn<int>("height"); // -1: the near limit, -2: the far limit
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("message"); // empty: no message box
    const QString depth = tx("#ID_TOOL_QUICK30");
    QTest::newRow("mode 1 at near limit") << "Fixed" << "Code 128" << 1 << -1 << 0 << true << "";
    QTest::newRow("mode 1 at far limit") << "Fixed" << "Code 128" << 1 << -2 << 0 << true << "";
    // Below the near limit, the message still quotes the far limit: 100 with 223.
    QTest::newRow("mode 1 below near quotes far") << "Fixed" << "Code 128" << 1 << -1 << -1 << false
                                                  << heightMessage(100, 223);
    QTest::newRow("mode 1 above far") << "Fixed" << "Code 128" << 1 << -2 << 1 << false << heightMessage(224, 223);
    // Mode 3 needs the height strictly between the limits. Either limit is refused with the depth
    // message, while one above the near limit is accepted.
    QTest::newRow("mode 3 at near limit") << "Fixed" << "Code 128" << 3 << -1 << 0 << false << depth;
    QTest::newRow("mode 3 at far limit") << "Fixed" << "Code 128" << 3 << -2 << 0 << false << depth;
    QTest::newRow("mode 3 inside") << "Fixed" << "Code 128" << 3 << -1 << 1 << true << "";
    // Flat has a coefficient of 0, so near and far are both 200: mode 1 accepts 200, and mode 3
    // refuses it.
    QTest::newRow("mode 1 equal limits") << "Fixed" << "Flat" << 1 << 200 << 0 << true << "";
    QTest::newRow("mode 3 equal limits") << "Fixed" << "Flat" << 3 << 200 << 0 << false << depth;
    // With no entry for the type, both limits are 0 and height 0 is refused with 0 quoted.
    QTest::newRow("mode 1 no entry for the type") << "Fixed" << "Missing" << 1 << 0 << 0 << false
                                                  << heightMessage(0, 0);
    // At 10 mils, Liquid resolves up to 488 mm, and mode 1 also refuses below the min of 50.
    QTest::newRow("mode 1 liquid at range end") << "Liquid" << "Code 128" << 1 << 488 << 0 << true << "";
    QTest::newRow("mode 1 liquid beyond") << "Liquid" << "Code 128" << 1 << 489 << 0 << false << heightMessage(489, 488);
    QTest::newRow("mode 1 liquid below min") << "Liquid" << "Code 128" << 1 << 49 << 0 << false
                                             << heightMessage(49, 488);
    // Mode 3 takes no lower bound from min: a height of 2 is accepted.
    QTest::newRow("mode 3 liquid ignores min") << "Liquid" << "Code 128" << 3 << 2 << 0 << true << "";
    QTest::newRow("mode 3 liquid beyond") << "Liquid" << "Code 128" << 3 << 489 << 0 << false << heightMessage(489, 488);
    // Tiny's small value at 999999 mils puts the resolution limit past the int range, so the range
    // ends at the device's max of 2000.
    QTest::newRow("mode 1 resolution beyond int") << "Liquid" << "Tiny" << 1 << 2000 << 0 << true << "";
}

void TstQuickSelection::usable()
{
    QFETCH(QString, device);
    QFETCH(QString, type);
    QFETCH(int, mode);
    QFETCH(int, height);
    QFETCH(int, shift);
    QFETCH(bool, usable);
    QFETCH(QString, message);
    Tool t;
    t.setDevice(device);
    t.setType(type);
    t.setMode(mode);
    t.set("spinBox_BarcodeMaxLen", 0);
    if (type == QLatin1String("Tiny"))
        t.setMil(999999);
    // -1 and -2 are replaced by the limits computed for this device, type and mode, and shift is
    // added.
    const int h = (height == -1 ? t.page->nearFocus() : height == -2 ? t.page->farFocus() : height) + shift;
    t.set("spinBox_SetupHeight", h);
    const calctest::MessageCatcher box = t.calc();
    QCOMPARE(t.usableShown(), usable);
    // A refusal colours the verdict red in its rich text.
    QCOMPARE(t.text("label_Result_DeviceOK").contains(QStringLiteral("#ff0000")), !usable);
    QCOMPARE(t.picture->alarm, !usable);
    // One message box is expected exactly when the row names a message.
    QCOMPARE(box.count, message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QVERIFY2(box.text.contains(message), qPrintable(box.text));
    if (mode == 1) {
        // In mode 1 the picture's horizontal text mirrors the field width label.
        QCOMPARE(t.picture->horizontalText, t.text("label_Result_horizontal"));
        QVERIFY(t.text("label_Result_horizontal") != QLatin1String("/"));
    }
    if (type == QLatin1String("Tiny")) // the resolution limit beyond the int range: the range's max
        QCOMPARE(t.picture->rangeText, tx("#ID_RANGE") + QStringLiteral("[50,2000]"));
}

void TstQuickSelection::mountHeight()
{
    // For an area of 600 × 400 in mode 2, the mounting height needed is 1200 mm. At 14.61 mils,
    // Liquid resolves only up to 950 mm, so the picture reads "1200 > 950", raises the alarm and
    // hides the field rows.
    Tool t;
    t.setDevice(QStringLiteral("Liquid"));
    t.setMode(2);
    t.set("spinBox_WidthN", 600);
    t.set("spinBox_Width_M", 400);
    t.setMil(14.61);
    calctest::MessageCatcher box = t.calc();
    QCOMPARE(t.text("label_Result_INSTALL_HEIGHT"), QStringLiteral("950"));
    QCOMPARE(t.picture->topText, QStringLiteral("1200 > 950"));
    QVERIFY(t.picture->alarm);
    QVERIFY(!t.shown("label_Result_horizontal") && !t.shown("label_Result_Cap_vertical"));
    QCOMPARE(t.text("label_Result_Cap_INSTALL_HEIGHT"), tx("#ID_TOOL_QUICK37") + ':');
    QVERIFY(!t.usableShown());
    QCOMPARE(box.count, 1);
    QVERIFY2(box.text.contains(QStringLiteral("%1:950mm,%2:1200mm.\r\n%3")
                                   .arg(tx("#ID_TOOL_QUICK37"), tx("#ID_TOOL_QUICK29"), tx("#ID_TOOL_QUICK30"))),
             qPrintable(box.text));

    // At 30 mils, 1200 mm fits, and the field at that height reads 600 × 600, since both view
    // angles are equal.
    t.setMil(30); // resolvable up to 1951 mm
    box = t.calc();
    QCOMPARE(box.count, 0);
    QCOMPARE(t.text("label_Result_INSTALL_HEIGHT"), QStringLiteral("1200"));
    QCOMPARE(t.picture->topText, QStringLiteral("1200"));
    QVERIFY(!t.picture->alarm);
    QVERIFY(t.shown("label_Result_horizontal"));
    QCOMPARE(t.text("label_Result_horizontal"), QStringLiteral("600"));
    QCOMPARE(t.text("label_Result_vertical"), QStringLiteral("600"));
    QCOMPARE(t.text("label_Result_Cap_INSTALL_HEIGHT"), tx("#ID_TOOL_QUICK38") + ':');
    QVERIFY(t.usableShown());
}

void TstQuickSelection::deviceCount_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("areaN");
    QTest::addColumn<int>("areaS");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("count"); // empty: refused
    // Liquid's field at 300 mm is 200 × 150, and each side is shortened by the barcode length: 180
    // × 130. As mounted, ceil(500/180) × ceil(300/130) = 3 × 3 = 9; turned, ceil(500/130) ×
    // ceil(300/180) = 4 × 2 = 8. The smaller count, 8, is shown.
    QTest::newRow("turned is better") << "Liquid" << 300 << 500 << 300 << 20 << "8";
    // A 150 × 100 area fits in one 180 × 130 field.
    QTest::newRow("inside one field") << "Liquid" << 300 << 150 << 100 << 20 << "1";
    // Zero area width gives a count of 0, since ceilDiv(0, n) is 0.
    QTest::newRow("area width 0") << "Liquid" << 300 << 0 << 300 << 20 << "0";
    // A 200 mm side less a 200 mm barcode leaves nothing, so the count is refused; 180 against the
    // 150 side is refused too.
    QTest::newRow("field equal to barcode") << "Liquid" << 300 << 500 << 100 << 200 << "";
    QTest::newRow("field shorter than barcode") << "Liquid" << 300 << 500 << 100 << 180 << "";
    // Without a vertical angle the vertical field is 0, and with length 0 it is still refused.
    QTest::newRow("field 0, barcode 0") << "Liquid, no vertical angle" << 300 << 500 << 300 << 0 << "";
    // At 2 mm the field is tiny, and the count is capped at INT_MAX instead of overflowing.
    QTest::newRow("count beyond int") << "Liquid" << 2 << 999999 << 999999 << 0 << "2147483647";
    // At 999999 mm the field is about 666666 mm wide, shorter than the 999999 mm barcode, so the
    // count is refused.
    QTest::newRow("largest area") << "Liquid" << 999999 << 999999 << 999999 << 999999 << "";
}

void TstQuickSelection::deviceCount()
{
    QFETCH(QString, device);
    QFETCH(int, height);
    QFETCH(int, areaN);
    QFETCH(int, areaS);
    QFETCH(int, length);
    QFETCH(QString, count);
    Tool t;
    t.setDevice(device);
    t.setMode(3);
    t.setMil(999999); // every height resolvable: no message box
    t.set("spinBox_SetupHeight", height);
    t.set("spinBox_WidthN", areaN);
    t.set("spinBox_Width_M", areaS);
    t.set("spinBox_BarcodeMaxLen", length);
    const calctest::MessageCatcher box = t.calc();
    QCOMPARE(box.count, 0);
    // A refusal shows "/" and clears the overlay texts, but the depth range text stays.
    if (count.isEmpty()) {
        QCOMPARE(t.text("label_Result_DeviceCnt"), QStringLiteral("/"));
        QVERIFY(t.picture->topText.isEmpty() && t.picture->horizontalText.isEmpty());
        QVERIFY(t.picture->verticalText.isEmpty());
        QVERIFY(!t.picture->rangeText.isEmpty());
        return;
    }
    QCOMPARE(t.text("label_Result_DeviceCnt"), count);
    QVERIFY(t.shown("label_Result_DeviceCnt"));
    QCOMPARE(t.picture->topText, QString::number(height));
    // Only at 300 mm do the field sides read 200 × 150.
    if (height == 300) {
        QCOMPARE(t.picture->horizontalText, QStringLiteral("200"));
        QCOMPARE(t.picture->verticalText, QStringLiteral("150"));
    }
}

void TstQuickSelection::countRefusalKeepsCount()
{
    Tool t;
    t.setDevice(QStringLiteral("Liquid"));
    t.setMode(3);
    t.set("spinBox_WidthN", 500);
    t.set("spinBox_Width_M", 300);
    t.set("spinBox_BarcodeMaxLen", 20);
    QCOMPARE(t.calc().count, 0);
    QCOMPARE(t.text("label_Result_DeviceCnt"), QStringLiteral("8"));
    // The alarm is raised by hand, so the check below shows that a refused count clears it.
    t.picture->alarm = true;
    t.set("spinBox_BarcodeMaxLen", 200); // the horizontal field is exactly as long
    QCOMPARE(t.calc().count, 0);
    QCOMPARE(t.text("label_Result_DeviceCnt"), QStringLiteral("8"));
    QVERIFY(t.picture->topText.isEmpty() && t.picture->horizontalText.isEmpty() && t.picture->verticalText.isEmpty());
    QVERIFY(!t.picture->alarm);
}

void TstQuickSelection::changesReset()
{
    Tool t;
    t.set("spinBox_SetupHeight", 150);
    QCOMPARE(t.calc().count, 0);
    const QString fov = t.text("label_Result_horizontal");
    QVERIFY(fov != QLatin1String("/"));
    // After computing at 150 mm, the Fixed record holds 223, the far limit at 10 mils.
    const int clamped = t.page->deviceCatalogue().deviceList().first()->clampedDistance;
    QCOMPARE(clamped, 223);
    // An emptied mil field recomputes nothing.
    auto *milEdit = t.child<QDoubleSpinBox>("doubleSpinBox_Mil")->findChild<QLineEdit *>();
    milEdit->clear();
    QCOMPARE(t.text("label_Result_horizontal"), fov);
    QVERIFY(t.usableShown());
    // Any other edit recomputes the range and resets the results.
    milEdit->setText(QStringLiteral("12"));
    QCOMPARE(t.text("label_Result_horizontal"), QStringLiteral("/"));
    // A reset verdict reads a black "/".
    QCOMPARE(t.text("label_Result_DeviceOK"), QStringLiteral("<font color='#000000'>/</font>"));
    QCOMPARE(t.text("label_Result_FAR"), QString::number(t.page->farFocus()));
    QVERIFY(t.page->deviceCatalogue().deviceList().first()->clampedDistance != clamped);
    // A change of barcode type resets as well; a change of mode only the verdict.
    QCOMPARE(t.calc().count, 0);
    t.setType(QStringLiteral("Flat"));
    QCOMPARE(t.text("label_Result_horizontal"), QStringLiteral("/"));
    // Flat's coefficient of 0 gives the range [200, 200].
    QCOMPARE(t.picture->rangeText, tx("#ID_RANGE") + QStringLiteral("[200,200]"));
    t.set("spinBox_SetupHeight", 200);
    t.calc();
    // A mode change clears the verdict but keeps the field width.
    t.setMode(3);
    QCOMPARE(t.text("label_Result_DeviceOK"), QStringLiteral("<font color='#000000'>/</font>"));
    QVERIFY(t.text("label_Result_horizontal") != QLatin1String("/"));
}

void TstQuickSelection::withoutCatalogue_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Of these catalogues, only the last lists a device ("x"), and none lists barcode types.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("malformed") << QByteArray("<tool><device>");
    QTest::newRow("root Tool") << QByteArray("<Tool/>");
    QTest::newRow("devices without types") << QByteArray("<tool><device name=\"x\"/></tool>");
}

void TstQuickSelection::withoutCatalogue()
{
    QFETCH(QByteArray, xml);
    QVERIFY(calctest::useCatalogue(m_dir, xml));
    Tool t;
    const bool devices = t.child<QComboBox>("comboBox_Device")->count() > 0;
    QCOMPARE(t.child<QComboBox>("comboBox_BarcodeType")->count(), 0);
    // Modes are offered only when some device is listed.
    QCOMPARE(t.modes().isEmpty(), !devices);
    QCOMPARE(t.calc().count, 0);
    QCOMPARE(t.text("label_Result_horizontal"), QStringLiteral("/"));
    QCOMPARE(t.text("label_Result_DeviceCnt"), QStringLiteral("/"));
    QVERIFY(!t.text("label_Result_DeviceOK").contains(tx("#ID_TOOL_QUICK18")));
    QVERIFY(!t.text("label_Result_DeviceOK").contains(tx("#ID_TOOL_QUICK19")));
    QVERIFY(t.picture->rangeText.isEmpty());
}

void TstQuickSelection::overlay_data()
{
    QTest::addColumn<bool>("alarm");
    QTest::newRow("alarm") << true;
    QTest::newRow("no alarm") << false;
}

void TstQuickSelection::overlay()
{
    QFETCH(bool, alarm);
    Tool t;
    SetupLabel *label = t.picture;
    // Every overlay text is set to "8888" so each has enough coloured pixels to count.
    label->horizontalText = QStringLiteral("8888");
    label->verticalText = QStringLiteral("8888");
    label->topText = QStringLiteral("8888");
    label->rangeText = QStringLiteral("8888");
    label->alarm = alarm;
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(273, 300));
    // Returns the number of matching pixels in the area, clipped to the image, and the rightmost
    // matching x, or -1 if there is none.
    auto count = [&](const QRect &area, auto isColour) {
        int n = 0;
        int right = -1;
        for (int y = qMax(0, area.top()); y <= qMin(image.height() - 1, area.bottom()); ++y)
            for (int x = qMax(0, area.left()); x <= qMin(image.width() - 1, area.right()); ++x)
                if (isColour(QColor(image.pixel(x, y)))) {
                    ++n;
                    right = qMax(right, x);
                }
        return qMakePair(n, right);
    };
    // A colour counts as blue, red or green when that channel is above 150 and the other two are
    // below 110.
    auto blue = [](const QColor &c) { return c.blue() > 150 && c.red() < 110 && c.green() < 110; };
    auto red = [](const QColor &c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; };
    auto green = [](const QColor &c) { return c.green() > 150 && c.red() < 110 && c.blue() < 110; };
    // Texts are drawn from their base line up.
    QVERIFY(count(QRect(139, 285, 60, 15), blue).first > 10);   // horizontal
    QCOMPARE(count(QRect(100, 270, 38, 30), blue).first, 0);
    QVERIFY(count(QRect(8, 205, 50, 15), blue).first > 10);     // vertical
    QCOMPARE(count(QRect(8, 221, 50, 10), blue).first, 0);
    const auto top = count(QRect(150, 38, 123, 17), blue);      // top, right-aligned
    QVERIFY(top.first > 10);
    // The right-aligned top text ends 10 to 14 px inside the 273 px wide picture.
    QVERIFY2(top.second <= 273 - 10 && top.second >= 273 - 14, qPrintable(QString::number(top.second)));
    // The range text is red under the alarm and green otherwise, and the other colour must not
    // appear there.
    const auto wrong = count(QRect(150, 78, 100, 15), alarm ? green : red);
    const auto range = count(QRect(150, 78, 100, 15), alarm ? red : green);
    QVERIFY(range.first > 10);
    QCOMPARE(wrong.first, 0);
    // Without texts the picture has none of these colours.
    label->horizontalText.clear();
    label->verticalText.clear();
    label->topText.clear();
    label->rangeText.clear();
    const QImage plain = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int coloured = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QColor c(plain.pixel(x, y));
            coloured += blue(c) || red(c) || green(c);
        }
    QCOMPARE(coloured, 0);
}

void TstQuickSelection::milHelpOpensCalculator()
{
    Tool t;
    t.set("spinBox_SetupHeight", 150);
    t.calc();
    const QString before = t.text("label_Result_horizontal");
    QString title;
    // The handler is set before the click because the mil dialog runs modally, so the click
    // returns only after the handler rejects it.
    widgettest::whenModal<ZDBarcodeToolMilDialog>([&](ZDBarcodeToolMilDialog *dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    t.child<QPushButton>("pushButton_Mil")->click();
    QCOMPARE(title, tx("#ID_TOOL_MAIN3"));
    // Rejecting the mil dialog leaves the results and the 10 mil value as they were.
    QCOMPARE(t.text("label_Result_horizontal"), before);
    QCOMPARE(t.child<QDoubleSpinBox>("doubleSpinBox_Mil")->value(), 10.0);
}

void TstQuickSelection::ceilDivision()
{
    // A zero divisor gives 1, and INT_MIN / -1 gives INT_MAX instead of overflowing.
    QCOMPARE(ceilDiv(0, 0), 1);
    QCOMPARE(ceilDiv(5, 0), 1);
    QCOMPARE(ceilDiv(0, 7), 0);
    QCOMPARE(ceilDiv(14, 7), 2);
    QCOMPARE(ceilDiv(15, 7), 3);
    QCOMPARE(ceilDiv(INT_MIN, -1), INT_MAX);
    int count = -1;
    // Area 500 × 300, field 200 × 150, barcode 20: the same case as the "turned is better" row.
    QVERIFY(ZDQuickSelectionTool::deviceCount(500, 300, 200, 150, 20, count));
    QCOMPARE(count, 8); // as mounted 3 x 3, turned 4 x 2
    // A 150 mm barcode leaves nothing of the 150 mm side, so the count is refused.
    QVERIFY(!ZDQuickSelectionTool::deviceCount(500, 300, 200, 150, 150, count));
    // A negative field side is refused.
    QVERIFY(!ZDQuickSelectionTool::deviceCount(500, 300, -10, 150, 0, count));
}

QTEST_MAIN(TstQuickSelection)
#include "tst_quick_selection.moc"
