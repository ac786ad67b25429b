// The LED panels without a device (offscreen): the model chosen for a device, the pictures drawn at
// build time, each value rule both ways, clicks on the scaled LED areas with the allowed values,
// select-all, the painted picture and the fallback without pictures.
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyText.h"
#include "settingcontrols/led/LedPanels.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Builds the panel for `type` and `model` through createLedPanel, then runs initPanel, which the
// scaleValue test shows is needed before the panel has a picture size; the unique_ptr owns the
// panel, which choosePanel checks has no parent.
std::unique_ptr<LedBasePanel> makePanel(int type, const QString &model, bool *selectAll = nullptr)
{
    // Stands in when the caller does not care whether select-all is shown, so createLedPanel
    // always gets a flag to write here.
    bool dummy = false;
    std::unique_ptr<LedBasePanel> panel(createLedPanel(type, model, selectAll ? selectAll : &dummy));
    panel->initPanel();
    return panel;
}

// Every value of `keys` allowed.
void allow(LedBasePanel *panel, const QStringList &keys)
{
    // The features cover 0-1023, wider than any key the tests pass, so `keys` alone decides which
    // values the panel accepts; an empty list leaves none, as the last row of baseClicks shows.
    QVariantList features;
    parseFeatureList(QStringLiteral("0-1023"), features);
    panel->setLedOptions(features, keys);
}

// Decimal keys from `from` to `to` inclusive, skipping `except`; for example range(0, 15, {3})
// gives the sixteen keys 0 … 15 without 3, fifteen in all.
QStringList range(int from, int to, const QList<int> &except = {})
{
    QStringList keys;
    for (int i = from; i <= to; ++i)
        if (!except.contains(i))
            keys << QString::number(i);
    return keys;
}

// Lays the panel out at its picture's aspect ratio for `height` (a paint runs the layout).
void layOut(LedBasePanel *panel, int height)
{
    // For the type 0 panel, scaleValue(260) is 187, so the widget becomes 187 × 260; the grab
    // paints once so the areas are scaled before any click or pixel check uses them.
    panel->resize(panel->scaleValue(height), height);
    panel->grab();
}

// Maps rectangle `rect` of an LED's picture areas into widget coordinates and returns its centre,
// so clicks and pixel reads follow the current scaling.
QPoint centreOf(LedBasePanel *panel, int led, int rect = 0)
{
    QRect display;
    panel->scaleRect(panel->ledPictureRects(led).at(rect), display);
    return display.center();
}

// Needs a laid-out panel, since the position comes from the scaled areas.
void click(LedBasePanel *panel, int led, int rect = 0)
{
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, centreOf(panel, led, rect));
}

// One character per LED from index 0, '1' when lit; for example "1010" means LEDs 0 and 2 are on.
QString states(const LedBasePanel *panel, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += panel->ledState(i) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Compares red, green and blue each within `tolerance`, ignoring alpha, so a pixel of a stretched
// picture still matches its source pixel.
bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// A model whose pictures do not exist.
class MissingPicturePanel : public LedBasePanel
{
public:
    // Four LEDs, picture paths that resolve to nothing, and one area per LED inside the 100 × 100
    // picture size the fallback test expects.
    void initPanel() override
    {
        m_ledCount = 4;
        loadPictures(QStringLiteral("led/NoSuchsrc.png"), QStringLiteral("led/NoSuchRed.png"));
        setAreas({10, 10, 30, 20}, {60, 10, 30, 20}, {10, 60, 30, 20}, {60, 60, 30, 20});
    }
};

} // namespace

// Each private slot is one Qt Test case; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestSettingControlsLed : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void choosePanel_data();
    void choosePanel();
    void pictures_data();
    void pictures();
    void baseRule_data();
    void baseRule();
    void bitMaskRule_data();
    void bitMaskRule();
    void ilvashRule_data();
    void ilvashRule();
    void ilvashZeroRepaints();
    void baseClicks_data();
    void baseClicks();
    void baseSelectAll();
    void bitMaskClicks();
    void groupClicks();
    void ilvashCycle();
    void scaleValue();
    void options_data();
    void options();
    void paintsPictures();
    void fallbackWithoutPictures();
};

void TestSettingControlsLed::initTestCase()
{
    // Runs once before every test: the offscreen widget environment and English texts.
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
}

void TestSettingControlsLed::choosePanel_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("leds");
    // A model containing "trovikb" picks the A panel even with type 7, which alone gives the
    // Ilvash panel; in these rows a known model name wins over the type, and type 9 or no type
    // falls back to the model, then to the default panel.
    QTest::newRow("trovikb whatever the type") << 7 << "zd trovikb 20" << "LedTrovikAPanel" << true << 120 << QSize(500, 285) << 4;
    QTest::newRow("trovika") << -1 << "trovika" << "LedTrovikAPanel" << true << 120 << QSize(500, 285) << 4;
    QTest::newRow("trovikc") << 0 << "trovikc-s" << "LedTrovikCPanel" << true << 120 << QSize(500, 288) << 4;
    QTest::newRow("pembrel") << 1 << "pembrel" << "LedTrovikCPanel" << true << 120 << QSize(500, 288) << 4;
    QTest::newRow("trovike") << 3 << "trovike" << "LedTrovikEPanel" << true << 260 << QSize(500, 508) << 4;
    QTest::newRow("type 0") << 0 << "x" << "LedTrovikD_0Panel" << true << 260 << QSize(500, 693) << 4;
    QTest::newRow("type 1") << 1 << "x" << "LedTrovikD_1Panel" << true << 260 << QSize(500, 685) << 10;
    QTest::newRow("type 2") << 2 << "x" << "LedTrovikD_2Panel" << true << 260 << QSize(500, 693) << 4;
    QTest::newRow("type 3") << 3 << "x" << "LedOradin_3Panel" << true << 140 << QSize(500, 331) << 4;
    QTest::newRow("type 4") << 4 << "x" << "LedOradin_4Panel" << true << 140 << QSize(500, 331) << 4;
    QTest::newRow("type 5") << 5 << "x" << "LedTrovikFPanel" << true << 260 << QSize(500, 558) << 4;
    QTest::newRow("type 6") << 6 << "x" << "LedTrovikFRedPanel" << true << 260 << QSize(500, 558) << 4;
    // The only row whose panel hides select-all.
    QTest::newRow("type 7: no select-all") << 7 << "x" << "LedIlvashPanel" << false << 260 << QSize(400, 551) << 4;
    QTest::newRow("type 9, quorst") << 9 << "quorst 5" << "LedTrovikD_2Panel" << true << 260 << QSize(500, 693) << 4;
    QTest::newRow("no type, trovikd") << -1 << "trovikd" << "LedTrovikD_2Panel" << true << 260 << QSize(500, 693) << 4;
    QTest::newRow("no type, unknown") << -1 << "simscanner x1" << "LedDefaultPanel" << true << 140 << QSize(500, 331) << 4;
    // Model matching is case-sensitive: "TrovikB" is not recognised and gives the default panel.
    QTest::newRow("case-sensitive") << -1 << "TrovikB" << "LedDefaultPanel" << true << 140 << QSize(500, 331) << 4;
}

void TestSettingControlsLed::choosePanel()
{
    QFETCH(int, type);
    QFETCH(QString, model);
    QFETCH(QString, className);
    QFETCH(bool, selectAll);
    QFETCH(int, height);
    QFETCH(QSize, picture);
    QFETCH(int, leds);
    // Starts at the opposite of the expected flag, so the compare proves the factory wrote it.
    bool shown = !selectAll;
    std::unique_ptr<LedBasePanel> panel = makePanel(type, model, &shown);
    QCOMPARE(QString::fromLatin1(panel->metaObject()->className()), className);
    QCOMPARE(shown, selectAll);
    QVERIFY(!panel->parent());
    // The panel's own layout height, also used by layOut in the click tests.
    QCOMPARE(panel->panelHeight(), height);
    QCOMPARE(panel->pictureSize(), picture);
    QCOMPARE(panel->ledCount(), leds);
}

void TestSettingControlsLed::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    const QList<QPair<const char *, QSize>> list = {
        {"TrovikAsrc", {500, 285}},    {"TrovikARed", {500, 285}},    {"TrovikCsrc", {500, 288}},
        {"TrovikCRed", {500, 299}},    {"TrovikEsrc", {500, 508}},    {"TrovikERed", {500, 508}},
        {"TrovikDsrc_1", {500, 693}},  {"TrovikDRed_1", {500, 693}},  {"TrovikDsrc_2", {500, 693}},
        {"TrovikDRed_2", {500, 693}},  {"Oradin_white0", {500, 331}}, {"Oradin_white1", {500, 331}},
        {"Oradin_red0", {500, 331}},   {"Oradin_red1", {500, 331}},   {"Trovikfsrc", {500, 558}},
        {"Trovikfwhite", {500, 558}},  {"TrovikfRed", {500, 558}},    {"TrovikDsrc", {500, 685}},
        {"TrovikDRed", {500, 685}},    {"Ilvashsrc", {400, 551}},     {"IlvashRed", {400, 551}},
        {"IlvashBlue", {400, 551}}};
    for (const auto &p : list)
        QTest::newRow(p.first) << QString::fromLatin1(p.first) << p.second;
}

void TestSettingControlsLed::pictures()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    // The image is read from the :/res/led resources while a LedDefaultPanel exists; a missing
    // resource yields a null QImage, whose size fails the compare.
    LedDefaultPanel registersPictures;
    QCOMPARE(QImage(QStringLiteral(":/res/led/%1.png").arg(name)).size(), size);
}

// (mask − 1) mod 16 both ways; a number outside 0 … 15 leaves the states.
void TestSettingControlsLed::baseRule_data()
{
    // Worked rows: "0111" is mask 2 + 4 + 8 = 14, so value 13; "1111" is 15 − 1 = 14; "0000" is
    // mask 0, and (0 − 1) mod 16 gives 15.
    QTest::addColumn<QString>("leds");
    QTest::addColumn<int>("value");
    QTest::newRow("LED 0 alone") << "1000" << 0;
    QTest::newRow("LED 1 alone") << "0100" << 1;
    QTest::newRow("LEDs 0 and 1") << "1100" << 2;
    QTest::newRow("LEDs 1 to 3") << "0111" << 13;
    QTest::newRow("all") << "1111" << 14;
    QTest::newRow("none: 15, not -1") << "0000" << 15;
}

void TestSettingControlsLed::baseRule()
{
    QFETCH(QString, leds);
    QFETCH(int, value);
    std::unique_ptr<LedBasePanel> panel = makePanel(-1, QStringLiteral("trovikc"));
    // Sets the states directly and checks the value read back from them.
    panel->setLedStates(leds[0] == '1', leds[1] == '1', leds[2] == '1', leds[3] == '1');
    QCOMPARE(panel->value(), value);
    // Resets to 1010 (value 4) first, so the next compare proves setValue changed the states.
    panel->setLedStates(true, false, true, false);
    panel->setValue(value);
    QCOMPARE(states(panel.get(), 4), leds);
    // Each of these lies outside 0 … 15 and must leave the states just set.
    for (int outside : {16, -1, 255}) {
        panel->setValue(outside);
        QCOMPARE(states(panel.get(), 4), leds);
    }
}

void TestSettingControlsLed::bitMaskRule_data()
{
    // Bit i of the value lights LED i; for example 5 = 101b lights LEDs 0 and 2, and 768 = 256 +
    // 512 lights LEDs 8 and 9 of the ten.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("leds");
    QTest::newRow("D_0: 5") << 0 << 5 << "1010";
    QTest::newRow("D_0: 0") << 0 << 0 << "0000";
    QTest::newRow("Oradin: 15") << 3 << 15 << "1111";
    // 17 = 10001b; the four-LED panel keeps only bit 0, so LED 0 alone.
    QTest::newRow("D_0: bits past the LEDs dropped") << 0 << 17 << "1000";
    QTest::newRow("D_1: 768") << 1 << 768 << "0000000011";
    QTest::newRow("D_1: 255") << 1 << 255 << "1111111100";
}

void TestSettingControlsLed::bitMaskRule()
{
    QFETCH(int, type);
    QFETCH(int, value);
    QFETCH(QString, leds);
    std::unique_ptr<LedBasePanel> panel = makePanel(type, QStringLiteral("x"));
    panel->setValue(value);
    QCOMPARE(states(panel.get(), leds.size()), leds);
    // The value reads back masked to the LED count; for 17 on four LEDs, 17 & 15 = 1.
    QCOMPARE(panel->value(), value & ((1 << leds.size()) - 1));
}

// Bits applied in order, each later one overriding; LEDs 0 and 2 share one colour.
void TestSettingControlsLed::ilvashRule_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("leds");
    QTest::addColumn<bool>("blue");
    QTest::addColumn<int>("readBack");
    QTest::newRow("18: LEDs 0 and 2 red") << 18 << "1010" << false << 18;
    QTest::newRow("9: LEDs 0 and 2 blue") << 9 << "1010" << true << 9;
    QTest::newRow("1: LED 0 blue") << 1 << "1000" << true << 1;
    QTest::newRow("4: LED 1 alone") << 4 << "0100" << false << 4;
    // 36 = 32 + 4: LED 1 is lit first, then the bit for LED 3 turns it off again, leaving only LED
    // 3 and a read-back of 32.
    QTest::newRow("36: LED 3 overrides") << 36 << "0001" << false << 32;
    QTest::newRow("0: all off") << 0 << "0000" << false << 0;
}

void TestSettingControlsLed::ilvashRule()
{
    QFETCH(int, value);
    QFETCH(QString, leds);
    QFETCH(bool, blue);
    QFETCH(int, readBack);
    std::unique_ptr<LedBasePanel> panel = makePanel(7, QStringLiteral("x"));
    auto *ilvash = qobject_cast<LedIlvashPanel *>(panel.get());
    QVERIFY(ilvash);
    // A nonzero starting value, so each row proves the new value replaces the old state rather
    // than adding to it.
    panel->setValue(33);
    panel->setValue(value);
    QCOMPARE(states(panel.get(), 4), leds);
    QCOMPARE(ilvash->isBlue(), blue);
    QCOMPARE(panel->value(), readBack);
}

// The value 0 the control puts in repaints like every other, so no lit LED stays on screen.
void TestSettingControlsLed::ilvashZeroRepaints()
{
    std::unique_ptr<LedBasePanel> panel = makePanel(7, QStringLiteral("x"));
    panel->resize(panel->scaleValue(260), 260);
    // Shown and exposed so that later repaints arrive as real paint events.
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    panel->setValue(18);
    // Delivers the paint for value 18 before counting starts.
    QCoreApplication::processEvents();
    int paints = 0;
    struct Counter : QObject
    {
        int *count;
        explicit Counter(int *c) : count(c) {}
        // Counts paint events and returns false, so the panel still paints normally.
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    panel->installEventFilter(&counter);
    panel->setValue(0);
    // Polls while processing events until a paint arrives after setValue(0).
    QTRY_VERIFY(paints > 0);
    const QImage shot = panel->grab().toImage();
    const QImage base(QStringLiteral(":/res/led/Ilvashsrc.png"));
    // LED 0 must show the base picture again: the shot is read at the scaled centre, the picture
    // at the unscaled one.
    QVERIFY(near(shot.pixelColor(centreOf(panel.get(), 0)), base.pixelColor(panel->ledPictureRects(0).first().center())));
    // Detaches the filter before the local counter object goes out of scope.
    panel->removeEventFilter(&counter);
}

// A click toggles the LED when the resulting value is allowed; otherwise nothing, not even a report.
void TestSettingControlsLed::baseClicks_data()
{
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("reports");
    // From value 15 (all off), clicking LED 2 gives mask 4 and value 3, with one report of 3.
    QTest::newRow("3 allowed") << range(0, 15) << 3 << 1;
    QTest::newRow("3 not allowed") << range(0, 15, {3}) << 15 << 0;
    QTest::newRow("nothing allowed") << QStringList{} << 15 << 0;
}

void TestSettingControlsLed::baseClicks()
{
    QFETCH(QStringList, allowed);
    QFETCH(int, value);
    QFETCH(int, reports);
    // An unknown model gives the default panel, which follows the (mask − 1) mod 16 rule.
    std::unique_ptr<LedBasePanel> panel = makePanel(-1, QStringLiteral("unknown"));
    allow(panel.get(), allowed);
    layOut(panel.get(), panel->panelHeight());
    // Set before the spy is created; the later counts show that setValue itself never reports.
    panel->setValue(15);
    QSignalSpy changed(panel.get(), &LedBasePanel::signal_change);
    click(panel.get(), 2);
    QCOMPARE(panel->value(), value);
    QCOMPARE(changed.count(), reports);
    if (reports)
        QCOMPARE(changed.first().first().toInt(), value);
    // Beside every area: nothing.
    QTest::mouseClick(panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QCOMPARE(changed.count(), reports);
}

void TestSettingControlsLed::baseSelectAll()
{
    std::unique_ptr<LedBasePanel> panel = makePanel(-1, QStringLiteral("trovika"));
    // Everything but 15 is allowed, so all off cannot be reached.
    allow(panel.get(), range(0, 14));
    QSignalSpy changed(panel.get(), &LedBasePanel::signal_change);
    panel->setValue(15);
    // Lights all four LEDs: mask 15, value 14, one report.
    panel->selectAll(true);
    QCOMPARE(panel->value(), 14);
    QVERIFY(panel->isAllSelected());
    QCOMPARE(changed.count(), 1);
    // Already all on: no change and no second report.
    panel->selectAll(true);
    QCOMPARE(changed.count(), 1);
    // All off is not accepted here: LED 0 stays on.
    panel->selectAll(false);
    QCOMPARE(states(panel.get(), 4), QStringLiteral("1000"));
    QCOMPARE(panel->value(), 0);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!panel->isAllSelected());
}

// The bit-mask panels check clicks against the allowed values; select-all does not.
void TestSettingControlsLed::bitMaskClicks()
{
    // Type 0 gives a four-LED bit-mask panel.
    std::unique_ptr<LedBasePanel> panel = makePanel(0, QStringLiteral("x"));
    allow(panel.get(), {QStringLiteral("1"), QStringLiteral("3")});
    layOut(panel.get(), 260);
    QSignalSpy changed(panel.get(), &LedBasePanel::signal_change);
    // From 0: LED 0 gives 1 and LED 1 gives 3, both allowed and reported; LED 2 would give 7.
    click(panel.get(), 0);
    click(panel.get(), 1);
    click(panel.get(), 2); // 7 not allowed
    QCOMPARE(panel->value(), 3);
    QCOMPARE(changed.count(), 2);
    // Value 0 is not among the allowed 1 and 3, yet select-all still applies it and reports.
    panel->selectAll(false);
    QCOMPARE(panel->value(), 0);
    QCOMPARE(changed.count(), 3);
}

// Ten LEDs: the outer eight and the inner two exclude each other; no check of allowed values.
void TestSettingControlsLed::groupClicks()
{
    std::unique_ptr<LedBasePanel> panel = makePanel(1, QStringLiteral("x"));
    layOut(panel.get(), 260);
    QSignalSpy changed(panel.get(), &LedBasePanel::signal_change);
    // The eight outer LEDs lit, which counts as all selected; setValue adds no report.
    panel->setValue(255);
    QVERIFY(panel->isAllSelected());
    // Clicking inner LED 8, through its second rectangle, clears the outer eight: 256 alone.
    click(panel.get(), 8, 1);
    QCOMPARE(panel->value(), 256);
    QCOMPARE(changed.last().first().toInt(), 256);
    // Adding LED 9 gives 256 + 512 = 768, and both inner LEDs lit also count as all selected.
    click(panel.get(), 9);
    QCOMPARE(panel->value(), 768);
    QVERIFY(panel->isAllSelected());
    // An outer LED clears the inner two, so value 16 is LED 4 alone.
    click(panel.get(), 4, 1); // the small second rectangle of LED 4
    QCOMPARE(panel->value(), 16);
    panel->selectAll(true);
    QCOMPARE(panel->value(), 255);
    // Three clicks and one select-all make four reports.
    QCOMPARE(changed.count(), 4);
}

// LED 0 cycles off, red, blue, off; every click reports, also beside every group.
void TestSettingControlsLed::ilvashCycle()
{
    std::unique_ptr<LedBasePanel> panel = makePanel(7, QStringLiteral("x"));
    layOut(panel.get(), 260);
    QSignalSpy changed(panel.get(), &LedBasePanel::signal_change);
    for (int i = 0; i < 3; ++i)
        click(panel.get(), 0, 1);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.at(0).first().toInt(), 2);
    QCOMPARE(changed.at(1).first().toInt(), 1);
    QCOMPARE(changed.at(2).first().toInt(), 0);
    click(panel.get(), 2);
    // LED 3 clears the earlier LED 2, as in the ilvashRule row for 36, so 32 remains.
    click(panel.get(), 3, 1);
    QCOMPARE(panel->value(), 32);
    // A click beside every area still reports the current value, 32, making six reports.
    QTest::mouseClick(panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QCOMPARE(changed.count(), 6);
    QCOMPARE(changed.last().first().toInt(), 32);
}

void TestSettingControlsLed::scaleValue()
{
    // Passes no select-all flag, which createLedPanel accepts for type 0.
    std::unique_ptr<LedBasePanel> panel(createLedPanel(0, QStringLiteral("x"), nullptr));
    // Before initPanel there is no picture, and the height comes back unchanged.
    QCOMPARE(panel->scaleValue(260), 260);
    panel->initPanel();
    // With the 500 × 693 picture: 260 × 500 / 693 ≈ 187.6, read back as 187.
    QCOMPARE(panel->scaleValue(260), 187);
}

// The allowed values: the option keys the limit allows, asked on its ranges; an empty limit is
// the host's choice.
void TestSettingControlsLed::options_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("emptyAllowsAll");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("wide range") << "0-15" << "0-4294967295" << false << range(0, 15);
    // Of the keys 1, 2, 4 and 8, only 2 and 4 lie within 2-5.
    QTest::newRow("part") << "1:A|2:B|4:C|8:D" << "2-5" << false << QStringList{"2", "4"};
    QTest::newRow("empty limit: none") << "1:A|2:B" << "" << false << QStringList{};
    // The flag alone decides an empty limit: no keys, or every key.
    QTest::newRow("empty limit: all") << "1:A|2:B" << "" << true << QStringList{"1", "2"};
    QTest::newRow("unreadable limit: none") << "1:A|2:B" << "x-y" << false << QStringList{};
}

void TestSettingControlsLed::options()
{
    QFETCH(QString, options);
    QFETCH(QString, limit);
    QFETCH(bool, emptyAllowsAll);
    QFETCH(QStringList, keys);
    // allowedLedKeys is checked on its own, before the panel's handling of options.
    QCOMPARE(allowedLedKeys(options, limit, emptyAllowsAll), keys);
    // The panel keeps the first text of a key, and no key beyond an int.
    QVariantList features;
    // A duplicate key 1, a key above the int range, and a key that is not a number.
    parseFeatureList(QStringLiteral("1:One|1:Again|4294967296:Big|x:Word"), features);
    LedDefaultPanel panel;
    panel.setLedOptions(features, {QStringLiteral("1"), QStringLiteral("4294967296"), QStringLiteral("x")});
    // Only key 1 survives, with its first text "One".
    QCOMPARE(panel.allowedValues(), (QMap<int, QString>{{1, QStringLiteral("One")}}));
}

// A lit area shows the lit picture, an unlit one the base picture, stretched to the widget.
void TestSettingControlsLed::paintsPictures()
{
    std::unique_ptr<LedBasePanel> panel = makePanel(0, QStringLiteral("x"));
    layOut(panel.get(), 260);
    // The bit-mask rule lights LEDs 0 and 2 for 5.
    panel->setValue(5);
    const QImage shot = panel->grab().toImage();
    const QImage base(QStringLiteral(":/res/led/TrovikDsrc_1.png"));
    const QImage lit(QStringLiteral(":/res/led/TrovikDRed_1.png"));
    for (int led = 0; led < 4; ++led) {
        const QPoint at = panel->ledPictureRects(led).first().center();
        // Lit LEDs must match the lit picture, unlit ones the base picture, both read at the
        // unscaled area centre.
        const QColor expected = (led == 0 || led == 2) ? lit.pixelColor(at) : base.pixelColor(at);
        QVERIFY2(near(shot.pixelColor(centreOf(panel.get(), led)), expected), qPrintable(QString::number(led)));
    }
    // The two pictures differ at LED 0, so the loop above really tells lit from unlit.
    QVERIFY(!near(lit.pixelColor(panel->ledPictureRects(0).first().center()),
                  base.pixelColor(panel->ledPictureRects(0).first().center())));
}

// Without pictures: grey, lit areas filled red, unlit ones outlined in black.
void TestSettingControlsLed::fallbackWithoutPictures()
{
    MissingPicturePanel panel;
    panel.initPanel();
    // With no picture loaded, the picture size falls back to 100 × 100.
    QCOMPARE(panel.pictureSize(), QSize(100, 100));
    // Twice the picture size, so each area is drawn at double scale.
    panel.resize(200, 200);
    panel.setLedStates(true, false, false, true);
    const QImage shot = panel.grab().toImage();
    // Below the lower row of areas: only the grey background.
    QCOMPARE(shot.pixelColor(100, 190), QColor(240, 240, 240));
    QCOMPARE(shot.pixelColor(centreOf(&panel, 0)), QColor(255, 0, 0));
    QCOMPARE(shot.pixelColor(centreOf(&panel, 3)), QColor(255, 0, 0));
    QRect unlit;
    panel.scaleRect(panel.ledPictureRects(1).first(), unlit);
    // An unlit area keeps the background inside, with a black outline on its edge.
    QCOMPARE(shot.pixelColor(unlit.center()), QColor(240, 240, 240));
    QCOMPARE(shot.pixelColor(unlit.left(), unlit.center().y()), QColor(0, 0, 0));
}

// Creates the application and runs every slot of the test object; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestSettingControlsLed)
#include "tst_settingcontrols_led.moc"
