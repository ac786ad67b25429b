// The device catalogue of the selection calculator: reading deviceTool_quick.xml (fixtures in a
// temporary program folder, and the shipped file once), the angle lookup, and the optics formulas
// against an independent Python reckoning of the same formulas.

#include "CalculatorTestSupport.h"
#include "DeepXml.h"
#include "TestSupport.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "tools/calculators/ZDQuickSelectionXml.h"

#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <climits>
#include <cmath>

namespace {

// Type entries from both barcodetype elements are joined in document order. Children that are not
// "node" are skipped. A node without attributes still adds an entry with empty type and name.
const QByteArray kTwoTypes = R"(<?xml version="1.0"?>
<tool>
  <barcodetype><node type="a" name="A"/><node type="b" name="B"/><other type="x"/></barcodetype>
  <comment-like/>
  <barcodetype><node type="c" name="C"/><node/></barcodetype>
</tool>)";

// A device with no attributes shows the defaults, such as a 1280 by 960 image.
const QByteArray kBareDevice = R"(<tool><device/></tool>)";

// Only the exact text "1" turns the liquid lens flag on, as the "true" and "01" rows show.
QByteArray liquidLens(const QString &value)
{
    return QStringLiteral("<tool><device name=\"d\" LiquidLens=\"%1\"/></tool>").arg(value).toUtf8();
}

// The device nested in an unknown element is not loaded. "abc" and "x" read as 0, and the range
// element is skipped. The lower-case angleh element is not read as angleH.
const QByteArray kFullDevice = R"(<tool>
  <unknown><device name="nested, skipped"/></unknown>
  <device name="Full" width="abc" height="1200" focus="6.5" aperture="2.8" distance="200" angeldistance="40"
          LiquidLens="1" offset="15" image="full.png" min="80" max="1500">
    <barcode>
      <node type="c128" value="2" coefficient="0.02"/>
      <node type="qr" value="x"/>
      <node type="c128" value="9" coefficient="9"/>
      <other type="skip"/>
    </barcode>
    <angleH><distance min="0" max="500" angle="40"/><distance min="500" angle="38.5"/><range min="1"/></angleH>
    <angleV><distance angle="30"/></angleV>
    <angleViewH><distance min="0" max="300" angle="46"/></angleViewH>
    <angleViewV/>
    <angleh><distance angle="99"/></angleh>
  </device>
  <device name="Second"/>
</tool>)";

// The formulas as written, reckoned by Python with its own pi and rounding.
const char *kOracle = R"PY(
import math, sys
PI = 3.1415926
MM = 0.0254
def h(a): return a * PI * 0.5 / 180
def R(x): return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)
def res(W, m, v, a):
    c = 2 * v * math.tan(h(a))
    return 0 if abs(c) <= 1e-5 else R(W * m * MM / c)
def K(W, m, ad, s, f, N, k):
    if abs(f) <= 1e-5: return None
    t = 2 * math.tan(h(ad))
    if abs(t) <= 1e-5: return None
    return s * N * k * W * m * MM / t
def near(W, m, ad, s, f, N, k):
    kk = K(W, m, ad, s, f, N, k)
    if kk is None: return 0
    f2 = f * f
    return max(R((s * f2 - kk) / f2), 0)
def far(W, m, ad, s, f, N, k, cap):
    kk = K(W, m, ad, s, f, N, k)
    if kk is None: return 0
    f2 = f * f
    return min(R((kk + s * f2) / f2), int(cap))
def fw(d, a, o): return R(2 * (d + o) * math.tan(h(a)))
def dfw(w, a):
    t = math.tan(h(a))
    if abs(t) <= 1e-5: return 0
    q = abs(w) // 2 * (1 if w >= 0 else -1)
    return R(q / t)
f = {"res": res, "near": near, "far": far, "fw": fw, "dfw": dfw}[sys.argv[1]]
args = [float(x) for x in sys.argv[2:]]
print(f(*args))
)PY";

// Runs the script with python3 -c. Each argument is written with 17 significant digits, so the
// doubles reach Python unchanged. LLONG_MIN marks a timeout or a nonzero exit. The result is read
// as a 64-bit value because Python's integers can pass the int range.
qint64 oracle(const QString &formula, const QList<double> &args)
{
    QStringList argv{QStringLiteral("-c"), QString::fromLatin1(kOracle), formula};
    for (double a : args)
        argv << QString::number(a, 'g', 17);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), argv);
    if (!p.waitForFinished(zdtest::kHangBoundMs) || p.exitCode() != 0)
        return LLONG_MIN;
    return p.readAllStandardOutput().trimmed().toLongLong();
}

// Whole-number parameters are cut to int before the call, just as R() in the script truncates
// nothing. Any other formula name falls through to distanceForWidth.
int ours(const QString &formula, const QList<double> &a)
{
    if (formula == QLatin1String("res"))
        return ZDQuickSelectionXml::resolutionDistance(int(a[0]), a[1], a[2], a[3]);
    if (formula == QLatin1String("near"))
        return ZDQuickSelectionXml::nearFocusLimit(int(a[0]), a[1], a[2], a[3], a[4], a[5], a[6]);
    if (formula == QLatin1String("far"))
        return ZDQuickSelectionXml::farFocusLimit(int(a[0]), a[1], a[2], a[3], a[4], a[5], a[6], int(a[7]));
    if (formula == QLatin1String("fw"))
        return ZDQuickSelectionXml::fieldWidth(int(a[0]), a[1], int(a[2]));
    return ZDQuickSelectionXml::distanceForWidth(int(a[0]), a[1]);
}

} // namespace

class TstCalculatorCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loader_data();
    void loader();
    void deviceFields();
    void refusedFiles_data();
    void refusedFiles();
    void combosCarryRecords();
    void angleLookup_data();
    void angleLookup();
    void formulas_data();
    void formulas();
    void roundingHalvesAwayFromZero();
    void shippedCatalogue();

private:
    // One temporary folder serves as the program folder. Each test rewrites the catalogue in it.
    QTemporaryDir m_dir;
};

void TstCalculatorCatalogue::initTestCase()
{
    widgettest::initEnvironment();
    QVERIFY(m_dir.isValid());
}

void TstCalculatorCatalogue::cleanupTestCase()
{
    // Restores the shipped program folder for anything that runs after these tests.
    ZDConfig::instance()->setProgramFolderForTest(QString());
}

void TstCalculatorCatalogue::loader_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("types"); // "type=name"
    QTest::addColumn<bool>("firstLiquid");
    // The root element must be "tool" in lower case. "Tool" fails to load and yields no records.
    QTest::newRow("root Tool") << QByteArray("<Tool><device name=\"x\"/></Tool>") << false << QStringList()
                               << QStringList() << false;
    QTest::newRow("two barcodetype elements") << kTwoTypes << true << QStringList()
                                              << QStringList{"a=A", "b=B", "c=C", "="} << false;
    QTest::newRow("device without attributes") << kBareDevice << true << QStringList{""} << QStringList() << false;
    QTest::newRow("LiquidLens true") << liquidLens("true") << true << QStringList{"d"} << QStringList() << false;
    QTest::newRow("LiquidLens 01") << liquidLens("01") << true << QStringList{"d"} << QStringList() << false;
    QTest::newRow("LiquidLens 1") << liquidLens("1") << true << QStringList{"d"} << QStringList() << true;
    QTest::newRow("unknown elements skipped") << kFullDevice << true << QStringList{"Full", "Second"}
                                              << QStringList() << true;
    QTest::newRow("empty tool") << QByteArray("<tool/>") << true << QStringList() << QStringList() << false;
}

void TstCalculatorCatalogue::loader()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, loaded);
    QFETCH(QStringList, devices);
    QFETCH(QStringList, types);
    QFETCH(bool, firstLiquid);
    QVERIFY(calctest::useCatalogue(m_dir, xml));
    ZDQuickSelectionXml catalogue;
    QCOMPARE(catalogue.load(), loaded);
    QStringList names;
    for (const STRU_DEVICE_QUICK_INFO *d : catalogue.deviceList())
        names << d->name;
    QCOMPARE(names, devices);
    QStringList got;
    for (const STRU_BARCODE_TYPE_INFO *t : catalogue.barcodeTypeList())
        got << t->type + QLatin1Char('=') + t->name;
    QCOMPARE(got, types);
    if (!devices.isEmpty())
        QCOMPARE(catalogue.deviceList().first()->liquidLens, firstLiquid);
    // Loading again starts from an empty catalogue.
    QCOMPARE(catalogue.load(), loaded);
    QCOMPARE(catalogue.deviceList().size(), devices.size());
}

void TstCalculatorCatalogue::deviceFields()
{
    QVERIFY(calctest::useCatalogue(m_dir, kBareDevice));
    ZDQuickSelectionXml catalogue;
    QVERIFY(catalogue.load());
    const STRU_DEVICE_QUICK_INFO *bare = catalogue.deviceList().first();
    QCOMPARE(bare->width, 1280);
    QCOMPARE(bare->height, 960);
    QCOMPARE(bare->min, 0);
    QCOMPARE(bare->max, 0);
    QCOMPARE(bare->focus, 0.0);
    QVERIFY(!bare->liquidLens);
    QVERIFY(bare->angleH.isEmpty() && bare->barcodes.isEmpty());

    QVERIFY(calctest::useCatalogue(m_dir, kFullDevice));
    QVERIFY(catalogue.load());
    const STRU_DEVICE_QUICK_INFO *d = catalogue.deviceList().first();
    QCOMPARE(d->width, 0); // "abc" is not a number
    QCOMPARE(d->height, 1200);
    QCOMPARE(d->focus, 6.5);
    QCOMPARE(d->aperture, 2.8);
    QCOMPARE(d->distance, 200.0);
    QCOMPARE(d->angeldistance, 40.0);
    QCOMPARE(d->offset, 15);
    QCOMPARE(d->image, QStringLiteral("full.png"));
    QCOMPARE(d->min, 80);
    QCOMPARE(d->max, 1500);
    // No attribute sets clampedDistance, so it stays 0.
    QCOMPARE(d->clampedDistance, 0);
    QCOMPARE(d->barcodes.size(), 3);
    QCOMPARE(d->barcodes.at(1)->value, 0.0); // "x"
    QCOMPARE(d->barcodes.at(1)->coefficient, 0.0);
    // Two entries, because the range element inside angleH is skipped.
    QCOMPARE(d->angleH.size(), 2);
    QCOMPARE(d->angleH.at(1)->max, 0);
    QCOMPARE(d->angleH.at(1)->angle, 38.5);
    QCOMPARE(d->angleV.size(), 1);
    QCOMPARE(d->angleV.first()->min, 0);
    QCOMPARE(d->angleViewH.size(), 1);
    QVERIFY(d->angleViewV.isEmpty());
    double value = -1, coefficient = -1;
    // The first c128 entry supplies both values.
    QVERIFY(d->barcodeParams(QStringLiteral("c128"), value, coefficient)); // the first entry wins
    QCOMPARE(value, 2.0);
    QCOMPARE(coefficient, 0.02);
    value = coefficient = -1;
    // The type lookup is case-sensitive. On a miss it returns false and leaves both outputs
    // untouched.
    QVERIFY(!d->barcodeParams(QStringLiteral("C128"), value, coefficient));
    QCOMPARE(value, -1.0);
    QCOMPARE(coefficient, -1.0);
}

void TstCalculatorCatalogue::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("xml");
    // A null text makes useCatalogue delete the file. The empty row writes a zero-length file
    // instead.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("malformed") << QByteArray("<tool><device name=\"x\"></tool>");
    QTest::newRow("not xml") << QByteArray("\x00\xff\x01garbage", 10);
    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    for (const int levels : {100000, 1000000})
        QTest::addRow("%d levels", levels) << deepxml::nested(levels, "<tool>", "</tool>", "device");
}

void TstCalculatorCatalogue::refusedFiles()
{
    QFETCH(QByteArray, xml);
    // A catalogue that had records empties on a failed load.
    QVERIFY(calctest::useCatalogue(m_dir, kFullDevice));
    ZDQuickSelectionXml catalogue;
    QVERIFY(catalogue.load());
    QVERIFY(calctest::useCatalogue(m_dir, xml));
    QVERIFY(!catalogue.load());
    QVERIFY(catalogue.deviceList().isEmpty());
    QVERIFY(catalogue.barcodeTypeList().isEmpty());
    QComboBox box;
    catalogue.fillDeviceCombo(&box);
    // With no records, filling a combo adds nothing.
    QCOMPARE(box.count(), 0);
}

void TstCalculatorCatalogue::combosCarryRecords()
{
    ZDQuickSelectionXml catalogue;
    // Devices split around a barcodetype element are still both loaded, in document order.
    QVERIFY(calctest::useCatalogue(m_dir, R"(<tool><device name="D1"/><barcodetype><node type="t" name="T1"/>
        <node type="u" name="T2"/></barcodetype><device name="D2"/></tool>)"));
    QVERIFY(catalogue.load());
    QComboBox devices, types;
    devices.addItem(QStringLiteral("before")); // appended after what the box holds, index 0 selected
    catalogue.fillDeviceCombo(&devices);
    catalogue.fillBarcodeTypeCombo(&types);
    QCOMPARE(devices.count(), 3);
    QCOMPARE(devices.currentIndex(), 0);
    // Each item carries a pointer to the catalogue's own record, so comparing pointers proves the
    // combo holds those records.
    QCOMPARE(devices.itemData(1).value<LP_STRU_DEVICE_QUICK_INFO>(), catalogue.deviceList().at(0));
    QCOMPARE(devices.itemData(2).value<LP_STRU_DEVICE_QUICK_INFO>(), catalogue.deviceList().at(1));
    QCOMPARE(devices.itemText(2), QStringLiteral("D2"));
    QCOMPARE(types.count(), 2);
    QCOMPARE(types.currentData().value<LP_STRU_BARCODE_TYPE_INFO>(), catalogue.barcodeTypeList().at(0));
    QCOMPARE(types.itemText(1), QStringLiteral("T2"));
    // Both pointer types must be registered with the meta-type system for QVariant to hold them.
    QVERIFY(QMetaType::type("LP_STRU_DEVICE_QUICK_INFO") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("LP_STRU_BARCODE_TYPE_INFO") != QMetaType::UnknownType);
}

void TstCalculatorCatalogue::angleLookup_data()
{
    // Each row's table is flat (min, max, angle) triples. An entry covers min up to but not
    // including max. An entry with min and max both 0 matches any key, and the first match in list
    // order wins. A lone entry writes its angle even when the key falls outside it and false is
    // returned.
    QTest::addColumn<QList<double>>("table"); // min, max, angle triples
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("angle"); // -1: untouched
    QTest::newRow("empty list") << QList<double>() << 10 << false << -1.0;
    QTest::newRow("one entry, key outside") << QList<double>{0, 100, 33} << 700 << false << 33.0;
    QTest::newRow("catch-all before range") << QList<double>{0, 500, 40, 0, 0, 30, 500, 900, 20} << 700 << true << 30.0;
    QTest::newRow("first range") << QList<double>{0, 500, 40, 0, 0, 30, 500, 900, 20} << 499 << true << 40.0;
    QTest::newRow("key equal to max") << QList<double>{0, 500, 40, 500, 900, 20} << 500 << true << 20.0;
    QTest::newRow("key equal to min") << QList<double>{100, 500, 40, 500, 900, 20} << 100 << true << 40.0;
    QTest::newRow("nothing matches") << QList<double>{0, 500, 40, 500, 900, 20} << 900 << false << -1.0;
}

void TstCalculatorCatalogue::angleLookup()
{
    QFETCH(QList<double>, table);
    QFETCH(int, key);
    QFETCH(bool, found);
    QFETCH(double, angle);
    QList<STRU_ANGLE_RANGE *> list;
    // Builds one record per complete triple and ignores any leftover values.
    for (int i = 0; i + 2 < table.size(); i += 3)
        list.append(new STRU_ANGLE_RANGE{int(table[i]), int(table[i + 1]), table[i + 2]});
    double got = -1.0;
    QCOMPARE(STRU_DEVICE_QUICK_INFO::angleFor(list, key, got), found);
    QCOMPARE(got, angle);
    // The list owns its records, so they are freed here.
    qDeleteAll(list);
}

void TstCalculatorCatalogue::formulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QList<double>>("args");
    // INT_MIN + 1 marks rows where only the Python reckoning is compared.
    QTest::addColumn<int>("expected"); // INT_MIN + 1: only the oracle decides
    const int any = INT_MIN + 1;
    // resolutionDistance (width, mil, value, angle)
    QTest::newRow("res example") << "res" << QList<double>{1280, 10, 2, 40} << 223;
    QTest::newRow("res 2d") << "res" << QList<double>{1920, 15, 3, 24} << any;
    QTest::newRow("res tiny mil") << "res" << QList<double>{1280, 0.01, 2, 40} << 0;
    QTest::newRow("res value 0 guard") << "res" << QList<double>{1280, 10, 0, 40} << 0;
    QTest::newRow("res angle 0 guard") << "res" << QList<double>{1280, 10, 2, 0} << 0;
    QTest::newRow("res negative angle") << "res" << QList<double>{1280, 10, 2, -40} << -223;
    QTest::newRow("res saturates") << "res" << QList<double>{1280, 999999, 1e-5, 62} << INT_MAX;
    QTest::newRow("res saturates low") << "res" << QList<double>{1280, 999999, -1e-5, 62} << INT_MIN;
    // nearFocusLimit (width, mil, angeldistance, distance, focus, aperture, coefficient)
    QTest::newRow("near") << "near" << QList<double>{1280, 10, 40, 200, 6, 2, 0.02} << 101;
    QTest::newRow("near other") << "near" << QList<double>{1920, 13, 24, 500, 12, 2.8, 0.012} << any;
    QTest::newRow("near focus guard") << "near" << QList<double>{1280, 10, 40, 200, 1e-5, 2, 0.02} << 0;
    QTest::newRow("near angle guard") << "near" << QList<double>{1280, 10, 0, 200, 6, 2, 0.02} << 0;
    QTest::newRow("near never negative") << "near" << QList<double>{1280, 50, 40, 200, 6, 2, 0.02} << 0;
    // With coefficient 0, K is 0, so both limits fall back to the distance 200.
    QTest::newRow("near no coefficient") << "near" << QList<double>{1280, 10, 40, 200, 6, 2, 0} << 200;
    QTest::newRow("near huge") << "near" << QList<double>{1280, 10, 40, 1e12, 6, 2, 0} << INT_MAX;
    // farFocusLimit (..., cap)
    QTest::newRow("far capped") << "far" << QList<double>{1280, 10, 40, 200, 6, 2, 0.02, 223} << 223;
    QTest::newRow("far under cap") << "far" << QList<double>{1280, 10, 40, 200, 6, 2, 0.02, 5000} << 299;
    QTest::newRow("far focus guard") << "far" << QList<double>{1280, 10, 40, 200, 0, 2, 0.02, 223} << 0;
    QTest::newRow("far angle guard") << "far" << QList<double>{1280, 10, 360, 200, 6, 2, 0.02, 223} << any;
    QTest::newRow("far cap 0") << "far" << QList<double>{1280, 10, 40, 200, 6, 2, 0.02, 0} << 0;
    QTest::newRow("far saturates") << "far" << QList<double>{1280, 999999, 40, 200, 6, 2, 1e6, INT_MAX} << INT_MAX;
    // fieldWidth (distance, angle, offset): no guard
    QTest::newRow("fw") << "fw" << QList<double>{300, 40, 0} << any;
    QTest::newRow("fw offset") << "fw" << QList<double>{300, 38.5, 15} << any;
    // A zero angle gives a zero tangent, so the width is 0 whatever the distance and offset.
    QTest::newRow("fw angle 0") << "fw" << QList<double>{300, 0, 15} << 0;
    QTest::newRow("fw negative") << "fw" << QList<double>{-50, 30, 10} << any;
    QTest::newRow("fw near 180") << "fw" << QList<double>{999999, 179.9999, 0} << INT_MAX;
    QTest::newRow("fw near -180") << "fw" << QList<double>{999999, -179.9999, 0} << INT_MIN;
    QTest::newRow("fw offset at int limit") << "fw" << QList<double>{999999, 1, 2147483647} << any;
    // distanceForWidth (width, angle): integer halving
    QTest::newRow("dfw odd") << "dfw" << QList<double>{301, 90} << 150;
    QTest::newRow("dfw even") << "dfw" << QList<double>{300, 90} << 150;
    QTest::newRow("dfw negative odd") << "dfw" << QList<double>{-301, 90} << -150;
    // A 0.001-degree angle gives a tangent below 1e-5, so the guard returns 0.
    QTest::newRow("dfw angle guard") << "dfw" << QList<double>{300, 0.001} << 0;
    QTest::newRow("dfw 1200") << "dfw" << QList<double>{600, 28.0725} << any;
    QTest::newRow("dfw saturates") << "dfw" << QList<double>{999999, 0.0012} << INT_MAX;
}

void TstCalculatorCatalogue::formulas()
{
    QFETCH(QString, formula);
    QFETCH(QList<double>, args);
    QFETCH(int, expected);
    const qint64 fromPython = oracle(formula, args);
    QVERIFY2(fromPython != LLONG_MIN, "python3 oracle failed");
    // Results beyond the int range stop at its limits.
    const int bounded = int(qBound<qint64>(INT_MIN, fromPython, INT_MAX));
    const int got = ours(formula, args);
    QCOMPARE(got, bounded);
    // Rows with a fixed value must also match it exactly, which checks the script itself.
    if (expected != INT_MIN + 1)
        QCOMPARE(got, expected);
}

void TstCalculatorCatalogue::roundingHalvesAwayFromZero()
{
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
    QCOMPARE(ZDQuickSelectionXml::roundToInt(2.5), 3);
    QCOMPARE(ZDQuickSelectionXml::roundToInt(2.49), 2);
    QCOMPARE(ZDQuickSelectionXml::roundToInt(-0.7), -1);
    QCOMPARE(ZDQuickSelectionXml::roundToInt(-2.5), -3);
    // Out-of-range values saturate at the int limits.
    QCOMPARE(ZDQuickSelectionXml::roundToInt(1e300), INT_MAX);
    QCOMPARE(ZDQuickSelectionXml::roundToInt(-1e300), INT_MIN);
    // NaN gives 0.
    QCOMPARE(ZDQuickSelectionXml::roundToInt(std::nan("")), 0);
    QCOMPARE(ZDQuickSelectionXml::roundToInt(2147483647.4), INT_MAX);
}

void TstCalculatorCatalogue::shippedCatalogue()
{
    // An empty program folder falls back to the shipped files, so this reads the real catalogue.
    ZDConfig::instance()->setProgramFolderForTest(QString());
    ZDQuickSelectionXml catalogue;
    QVERIFY(catalogue.load());
    QVERIFY(catalogue.deviceList().size() >= 3);
    QStringList types;
    for (const STRU_BARCODE_TYPE_INFO *t : catalogue.barcodeTypeList())
        types << t->type;
    const QString folder = ZDConfig::instance()->barcodeSettingPath() + QStringLiteral("/tool/");
    int liquid = 0;
    int fixed = 0;
    for (const STRU_DEVICE_QUICK_INFO *d : catalogue.deviceList()) {
        // Every device image must load from the tool folder.
        QVERIFY2(!QPixmap(folder + d->image).isNull(), qPrintable(d->image));
        for (const STRU_BARCODE_PARAM *b : d->barcodes)
            QVERIFY2(types.contains(b->type), qPrintable(d->name + QLatin1Char(' ') + b->type));
        (d->liquidLens ? liquid : fixed) += 1;
    }
    // The shipped file needs at least one liquid-lens device and two fixed-focus ones.
    QVERIFY(liquid >= 1);
    QVERIFY(fixed >= 2);
    // Both language folders must hold an image for each listed symbology.
    for (const char *lang : {"cn", "en"})
        for (const char *file : {"Code 128.png", "Code93.png", "EAN13.png", "QR.png", "DM.png"})
            QVERIFY2(QFileInfo::exists(folder + QLatin1String(lang) + QLatin1Char('/') + QLatin1String(file)), file);
}

QTEST_MAIN(TstCalculatorCatalogue)
#include "tst_calculator_catalogue.moc"
