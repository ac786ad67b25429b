/*
 * Reads the selection calculator's XML catalogue into heap records that the catalogue owns, lists
 * them in combo boxes, and evaluates the optics formulas on their numbers. load() clears first,
 * then builds device records (with their angle-range and barcode-parameter children) and
 * barcode-type records in file order. The fill methods store the raw record pointers as item data,
 * so those items stop being valid once clear() or load() runs. The formulas are static, keep no
 * state, and clamp or zero their results instead of failing.
 */
#include "tools/calculators/ZDQuickSelectionXml.h"

#include "ZDXml.h"
#include "base/ZDConfig.h"

#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QIcon>
#include <climits>
#include <cmath>

namespace {

// pi as the formulas have always used it; results must not move with a better constant.
constexpr double kPi = 3.1415926;
// Divisors whose magnitude is at most this make a formula give 0, or make depthTerm give false.
constexpr double kGuard = 1e-5;

// Half of the angle, in radians; for example, 60 degrees gives about 0.5236.
double halfAngle(double degrees)
{
    return degrees * kPi * 0.5 / 180.0;
}

// An absent attribute takes the fallback text; text that is not a number reads as 0.
int intAttribute(const QDomElement &e, const char *name, const char *fallback)
{
    return e.attribute(QLatin1String(name), QLatin1String(fallback)).toInt();
}

double realAttribute(const QDomElement &e, const char *name)
{
    return e.attribute(QLatin1String(name)).toDouble();
}

// Only "distance" children are read, and they are appended in file order; angleFor takes the first
// match, so that order decides overlaps.
void readRanges(const QDomElement &list, QList<STRU_ANGLE_RANGE *> &into)
{
    for (QDomElement d = list.firstChildElement(); !d.isNull(); d = d.nextSiblingElement()) {
        if (d.tagName() != QLatin1String("distance"))
            continue;
        auto *range = new STRU_ANGLE_RANGE;
        range->min = intAttribute(d, "min", "0");
        range->max = intAttribute(d, "max", "0");
        range->angle = realAttribute(d, "angle");
        into.append(range);
    }
}

// The caller owns the returned record. Only the exact text "1" turns LiquidLens on.
STRU_DEVICE_QUICK_INFO *readDevice(const QDomElement &e)
{
    auto *dev = new STRU_DEVICE_QUICK_INFO;
    dev->name = e.attribute(QStringLiteral("name"));
    dev->width = intAttribute(e, "width", "1280");
    dev->height = intAttribute(e, "height", "960");
    dev->focus = realAttribute(e, "focus");
    dev->aperture = realAttribute(e, "aperture");
    dev->distance = realAttribute(e, "distance");
    dev->angeldistance = realAttribute(e, "angeldistance");
    dev->liquidLens = e.attribute(QStringLiteral("LiquidLens"), QStringLiteral("0")) == QLatin1String("1");
    dev->offset = intAttribute(e, "offset", "0");
    dev->image = e.attribute(QStringLiteral("image"));
    dev->min = intAttribute(e, "min", "0");
    dev->max = intAttribute(e, "max", "0");
    // Unknown child tags are skipped. A repeated angleH or barcode element appends to the same
    // list instead of replacing it.
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const QString tag = c.tagName();
        if (tag == QLatin1String("barcode")) {
            for (QDomElement n = c.firstChildElement(); !n.isNull(); n = n.nextSiblingElement()) {
                if (n.tagName() != QLatin1String("node"))
                    continue;
                auto *param = new STRU_BARCODE_PARAM;
                param->type = n.attribute(QStringLiteral("type"));
                param->value = realAttribute(n, "value");
                param->coefficient = realAttribute(n, "coefficient");
                dev->barcodes.append(param);
            }
        } else if (tag == QLatin1String("angleH")) {
            readRanges(c, dev->angleH);
        } else if (tag == QLatin1String("angleV")) {
            readRanges(c, dev->angleV);
        } else if (tag == QLatin1String("angleViewH")) {
            readRanges(c, dev->angleViewH);
        } else if (tag == QLatin1String("angleViewV")) {
            readRanges(c, dev->angleViewV);
        }
    }
    return dev;
}

// K of the depth formulas; false when a guard applies.
bool depthTerm(int width, double mil, double angeldistance, double distance, double focus, double aperture,
               double coefficient, double &k)
{
    // The callers divide by focus squared, so a focus near zero is refused here first.
    if (std::fabs(focus) <= kGuard)
        return false;
    // The field width per unit of distance at angeldistance; near zero it would blow up k.
    const double t = 2.0 * std::tan(halfAngle(angeldistance));
    if (std::fabs(t) <= kGuard)
        return false;
    k = distance * aperture * coefficient * width * mil * ZDQuickSelectionXml::kMmPerMil / t;
    return true;
}

} // namespace

// The record owns every range and barcode entry, so copying is deleted to avoid a double delete.
STRU_DEVICE_QUICK_INFO::~STRU_DEVICE_QUICK_INFO()
{
    qDeleteAll(angleH);
    qDeleteAll(angleV);
    qDeleteAll(angleViewH);
    qDeleteAll(angleViewV);
    qDeleteAll(barcodes);
}

bool STRU_DEVICE_QUICK_INFO::angleFor(const QList<STRU_ANGLE_RANGE *> &list, int key, double &angle)
{
    if (list.isEmpty())
        return false;
    if (list.size() == 1) {
        angle = list.first()->angle;
        return false;
    }
    for (const STRU_ANGLE_RANGE *r : list) {
        // An entry with max 0 matches any key, even below its min. Example: ranges [0,500) at 40
        // and [500,0) at 30 with key 700 skip the first entry and give 30. Placed first, a max-0
        // entry hides every later one.
        if ((r->min <= key && key < r->max) || r->max == 0) {
            angle = r->angle;
            return true;
        }
    }
    return false;
}

bool STRU_DEVICE_QUICK_INFO::barcodeParams(const QString &type, double &value, double &coefficient) const
{
    for (const STRU_BARCODE_PARAM *p : barcodes) {
        if (p->type == type) {
            value = p->value;
            coefficient = p->coefficient;
            return true;
        }
    }
    return false;
}

ZDQuickSelectionXml::ZDQuickSelectionXml()
{
    // Registers the pointer types by name so they can be carried across queued signal connections.
    qRegisterMetaType<LP_STRU_DEVICE_QUICK_INFO>("LP_STRU_DEVICE_QUICK_INFO");
    qRegisterMetaType<LP_STRU_BARCODE_TYPE_INFO>("LP_STRU_BARCODE_TYPE_INFO");
}

ZDQuickSelectionXml::~ZDQuickSelectionXml()
{
    clear();
}

// Deletes the records that the combo items still point at.
void ZDQuickSelectionXml::clear()
{
    qDeleteAll(devices);
    devices.clear();
    qDeleteAll(barcodeTypes);
    barcodeTypes.clear();
}

QString ZDQuickSelectionXml::filePath()
{
    return QStringLiteral("%1/tool/deviceTool_quick.xml").arg(ZDConfig::instance()->barcodeSettingPath());
}

bool ZDQuickSelectionXml::load()
{
    // Clears before reading, so every failed load leaves the catalogue empty.
    clear();
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QDomDocument doc;
    const bool parsed = ZDXml::setContent(doc, &file);
    // The file is closed whether or not parsing succeeded.
    file.close();
    if (!parsed)
        return false;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("tool"))
        return false;
    // Other root children are ignored, and several barcodetype elements add up.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("device")) {
            devices.append(readDevice(e));
        } else if (e.tagName() == QLatin1String("barcodetype")) {
            for (QDomElement n = e.firstChildElement(); !n.isNull(); n = n.nextSiblingElement()) {
                if (n.tagName() != QLatin1String("node"))
                    continue;
                auto *info = new STRU_BARCODE_TYPE_INFO;
                info->type = n.attribute(QStringLiteral("type"));
                info->name = n.attribute(QStringLiteral("name"));
                barcodeTypes.append(info);
            }
        }
    }
    return true;
}

void ZDQuickSelectionXml::fillDeviceCombo(QComboBox *box) const
{
    if (!box)
        return;
    // The box is not emptied first, so filling it twice lists every device twice.
    for (STRU_DEVICE_QUICK_INFO *dev : devices)
        box->addItem(QIcon(), dev->name, QVariant::fromValue<LP_STRU_DEVICE_QUICK_INFO>(dev));
    box->setCurrentIndex(0);
}

void ZDQuickSelectionXml::fillBarcodeTypeCombo(QComboBox *box) const
{
    if (!box)
        return;
    for (STRU_BARCODE_TYPE_INFO *info : barcodeTypes)
        box->addItem(QIcon(), info->name, QVariant::fromValue<LP_STRU_BARCODE_TYPE_INFO>(info));
    box->setCurrentIndex(0);
}

int ZDQuickSelectionXml::roundToInt(double x)
{
    // The limits are checked while the value is still a double, because casting an out-of-range
    // double to int is undefined. Example: 2.5 gives 3 and -2.5 gives -3.
    if (std::isnan(x))
        return 0;
    const double r = std::round(x); // halves away from zero
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

// Example: width 1280, 10 mil, value 2, angle 90: c is about 4, and 1280·10·0.0254 = 325.12, which
// gives 81.28 and rounds to 81.
int ZDQuickSelectionXml::resolutionDistance(int width, double mil, double value, double angle)
{
    const double c = 2.0 * value * std::tan(halfAngle(angle));
    if (std::fabs(c) <= kGuard)
        return 0;
    return roundToInt(width * mil * kMmPerMil / c);
}

int ZDQuickSelectionXml::nearFocusLimit(int width, double mil, double angeldistance, double distance, double focus,
                                        double aperture, double coefficient)
{
    double k = 0.0;
    // Near limit = distance − k/focus², floored at 0. Example: distance 300, focus 10, k 2000
    // gives 300 − 20 = 280.
    if (!depthTerm(width, mil, angeldistance, distance, focus, aperture, coefficient, k))
        return 0;
    const double f2 = focus * focus;
    return qMax(0, roundToInt((distance * f2 - k) / f2));
}

int ZDQuickSelectionXml::farFocusLimit(int width, double mil, double angeldistance, double distance, double focus,
                                       double aperture, double coefficient, int cap)
{
    double k = 0.0;
    // Far limit = distance + k/focus², capped at cap. With the same numbers it gives 320, unless
    // cap is lower.
    if (!depthTerm(width, mil, angeldistance, distance, focus, aperture, coefficient, k))
        return 0;
    const double f2 = focus * focus;
    return qMin(cap, roundToInt((k + distance * f2) / f2));
}

int ZDQuickSelectionXml::fieldWidth(int distance, double angle, int offset)
{
    // The sum in 64 bits: a catalogue offset near the int limit must not overflow.
    const qint64 at = static_cast<qint64>(distance) + offset;
    // Example: distance 500, angle 90, offset 0 gives 2·500·tan(45°), about 1000.
    return roundToInt(2.0 * static_cast<double>(at) * std::tan(halfAngle(angle)));
}

int ZDQuickSelectionXml::distanceForWidth(int fieldWidth, double angle)
{
    const double t = std::tan(halfAngle(angle));
    if (std::fabs(t) <= kGuard)
        return 0;
    // Integer halving drops the odd millimetre: a width of 1001 uses 500, so at 90 degrees the
    // result is 500.
    const int q = fieldWidth / 2;
    return roundToInt(q / t);
}
