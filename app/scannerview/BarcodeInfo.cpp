/*
 * Turns the scanner's barcode-information message into a list of ZDBarcodeInfo records, kept as
 * QVariants, and paints them. parse picks the text or the JSON path from the message's first six
 * bytes. The text path matches expressions that are compiled once. The JSON path walks a cJSON
 * tree. Both scale corners by the application pen rates and work out each code's bounds.
 * paintOverlays draws every polygon and then the field lines chosen by BarcodeInfoFields, using a
 * cache of shaped texts; the click point stored by selectAt narrows those lines to the clicked
 * code, and paintOnThumbnail maps the same corners into a smaller rectangle.
 */
#include "scannerview/BarcodeInfo.h"

#include "base/ByteTextFormat.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDSplit.h"
#include "scannerview/BCodeROIShapes.h"
#include "scannerview/BarcodeParse.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QStaticText>

#include <cJSON.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Each fragment is a named group of digits followed by its field letter, for example "1234M".
const QString kC = QStringLiteral("(?<C>\\d+)C");
const QString kX = QStringLiteral("(?<X>\\d+)X");
const QString kD = QStringLiteral("(?<D>\\d+)D");
const QString kA = QStringLiteral("(?<A>\\d+)A");
const QString kQ = QStringLiteral("(?<Q>\\d+)Q");
const QString kN = QStringLiteral("(?<N>\\d+)N");
const QString kM = QStringLiteral("(?<M>\\d+)M");
const QString kS = QStringLiteral("(?<S>\\d+)S");
// Every part of P is optional, so "-12.5P", "3.P" and a bare "P" with an empty capture all match.
const QString kP = QStringLiteral("(?<P>(-?\\d+)?(\\.(\\d+)?)?)P");
const QString kL = QStringLiteral("(?<L>\\d+)L");
const QString kG = QStringLiteral("(?<G>[A-Fa-f0-9]+)G");

// Capture numbers of the named groups of one expression, looked up once (-1: not in it).
struct InfoGroups
{
    // A name's capture number in one expression; the default expression has none of these names,
    // so every number stays -1.
    int M = -1, S = -1, P = -1, G = -1, C = -1, X = -1, D = -1, A = -1, Q = -1;
    int x[4] = {-1, -1, -1, -1}, y[4] = {-1, -1, -1, -1};
    explicit InfoGroups(const QRegularExpression &re = QRegularExpression())
    {
        // namedCaptureGroups has one entry per group, with an empty entry for group 0 and for each
        // unnamed group. A name's index is therefore its capture number, which counts the unnamed
        // groups inside P.
        const QStringList names = re.namedCaptureGroups();
        auto at = [&names](const QString &name) { return int(names.indexOf(name)); };
        M = at(QStringLiteral("M"));
        S = at(QStringLiteral("S"));
        P = at(QStringLiteral("P"));
        G = at(QStringLiteral("G"));
        C = at(QStringLiteral("C"));
        X = at(QStringLiteral("X"));
        D = at(QStringLiteral("D"));
        A = at(QStringLiteral("A"));
        Q = at(QStringLiteral("Q"));
        for (int k = 0; k < 4; ++k) {
            x[k] = at(QStringLiteral("x%1").arg(k + 1));
            y[k] = at(QStringLiteral("y%1").arg(k + 1));
        }
    }
};

struct InfoPatterns
{
    QRegularExpression type2, type3, count, record4, record5;
    InfoGroups groups2, groups3, groups4, groups5;
    InfoPatterns()
    {
        const QString corners = BarcodeInfoParser::cornersPattern();
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        // Types 2 and 3 must match the whole payload, so any extra text rejects the record.
        type2 = QRegularExpression(QLatin1Char('^') + kM + kS + corners + QLatin1Char('$'), ci);
        type3 = QRegularExpression(QLatin1Char('^') + kM + kS + kP + kL + kG + corners + QLatin1Char('$'), ci);
        // Only the start is anchored: the records follow the count.
        count = QRegularExpression(QLatin1Char('^') + kN, ci);
        // The record expressions are unanchored and lack the case-insensitive option; globalMatch
        // uses them to find one record after another and skips any text between records.
        record4 = QRegularExpression(kM + kS + kP + kL + kG + corners);
        record5 = QRegularExpression(kC + kX + kD + kA + kQ + kM + kS + kP + kL + kG + corners);
        for (QRegularExpression *re : {&type2, &type3, &count, &record4, &record5})
            re->optimize();
        groups2 = InfoGroups(type2);
        groups3 = InfoGroups(type3);
        groups4 = InfoGroups(record4);
        groups5 = InfoGroups(record5);
    }
};

const InfoPatterns &infoPatterns()
{
    // Built on first use; a function-local static is initialised only once, even if several
    // threads reach it.
    static const InfoPatterns patterns;
    return patterns;
}

int clampedInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(qBound<double>(std::numeric_limits<int>::min(), std::trunc(v), std::numeric_limits<int>::max()));
}

// A corner coordinate: below 0 becomes 0, then scaled by the pen rate and truncated.
int cornerCoordinate(const QString &text, double rate)
{
    // Text that is not a number counts as 0. With rate 0.5, "120" gives 60 and "-5" gives 0; a
    // missing rate property makes every corner 0.
    bool ok = false;
    double v = text.toDouble(&ok);
    if (!ok || v < 0)
        v = 0;
    return clampedInt(v * rate);
}

// With no corners the bounds are left unchanged. QRect(QPoint, QPoint) includes both ends, so x
// from 10 to 40 gives left 10, right 40 and width 31.
void setBounds(ZDBarcodeInfo *info, int count)
{
    if (count <= 0)
        return;
    int minX = info->corners[0].x(), maxX = minX, minY = info->corners[0].y(), maxY = minY;
    for (int k = 1; k < count; ++k) {
        minX = qMin(minX, info->corners[k].x());
        maxX = qMax(maxX, info->corners[k].x());
        minY = qMin(minY, info->corners[k].y());
        maxY = qMax(maxY, info->corners[k].y());
    }
    info->bounds = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

// Corner k is read from groups x(k+1) and y(k+1). The message sends them in the order 1, 2, 4, 3,
// so reading by name stores them in perimeter order for drawing.
void readCorners(const QRegularExpressionMatch &m, const InfoGroups &g, ZDBarcodeInfo *info)
{
    const double wr = appRate("penWidthRate");
    const double hr = appRate("penHeighRate");
    for (int k = 0; k < 4; ++k)
        info->corners[k] = QPoint(cornerCoordinate(m.captured(g.x[k]), wr), cornerCoordinate(m.captured(g.y[k]), hr));
    info->cornerCount = 4;
    setBounds(info, 4);
}

QString symbologyText(const QString &id)
{
    // Without a device-configuration instance every symbology reads "Unknown".
    ZDDeviceConfigs *configs = ZDDeviceConfigs::instance();
    return configs ? configs->symbologyName(id) : QStringLiteral("Unknown");
}

QString ppmText(const QString &text)
{
    // The value divided by 16, with two decimals: "40" gives "2.50", and text that is not a number
    // gives "0.00".
    return QString::number(text.toDouble() * 0.0625, 'f', 2);
}

QString qualityText(const QString &text)
{
    // Only a positive number goes through scoreToText, capped at INT_MAX; "0", negatives and other
    // text are shown as sent.
    bool ok = false;
    const qlonglong q = text.toLongLong(&ok);
    if (ok && q > 0)
        return scoreToText(int(qMin<qlonglong>(q, std::numeric_limits<int>::max())));
    return text;
}

void fillCommon(const QRegularExpressionMatch &m, const InfoGroups &g, ZDBarcodeInfo *info, bool withCode)
{
    info->time = BarcodeInfoParser::timeText(m.captured(g.M).toLongLong());
    info->symbology = symbologyText(m.captured(g.S));
    // Type 2 has no P or G groups, so ppm and content stay empty for it.
    if (withCode) {
        info->ppm = ppmText(m.captured(g.P));
        info->content = hexToUtf8Text(m.captured(g.G));
    }
    readCorners(m, g, info);
}

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The record a list entry holds, without copying it; every entry is one (parse appends only those).
const ZDBarcodeInfo &infoOf(const QVariant &v)
{
    // Any other variant gets a static default record, so the returned reference is always valid.
    static const ZDBarcodeInfo none;
    return v.userType() == qMetaTypeId<ZDBarcodeInfo>() ? *static_cast<const ZDBarcodeInfo *>(v.constData()) : none;
}

} // namespace

// ---- fields ----

int BarcodeInfoFields::position(QChar letter)
{
    // Case-sensitive; no letter maps to position 5.
    switch (letter.unicode()) {
    case 'C': return 0;
    case 'X': return 1;
    case 'D': return 2;
    case 'A': return 3;
    case 'Q': return 4;
    case 'M': return 6;
    case 'T': return 7;
    case 'P': return 8;
    case 'G': return 9;
    default: return -1;
    }
}

bool BarcodeInfoFields::isOn(QChar letter) const
{
    // Unknown letters read as off, and set ignores them.
    const int at = position(letter);
    return at >= 0 && flags[at];
}

void BarcodeInfoFields::set(QChar letter, bool on)
{
    const int at = position(letter);
    if (at >= 0)
        flags[at] = on;
}

void BarcodeInfoFields::clearAll()
{
    for (bool &flag : flags)
        flag = false;
}

QString BarcodeInfoFields::drawOrder()
{
    // The same order as the lines table in paintOverlays.
    return QStringLiteral("TPMCXDAQG");
}

// ---- parser ----

BarcodeInfoParser::BarcodeInfoParser()
{
    // Registers the type by name once per process, when the first parser is built.
    static const int registered = qRegisterMetaType<ZDBarcodeInfo>("ZDBarcodeInfo");
    Q_UNUSED(registered);
}

QString BarcodeInfoParser::cornersPattern()
{
    return QStringLiteral("(?<x1>-?\\d+)W(?<y1>-?\\d+)H\\|(?<x2>-?\\d+)W(?<y2>-?\\d+)H\\|(?<x4>-?\\d+)W(?<y4>-?\\d+)H\\|"
                          "(?<x3>-?\\d+)W(?<y3>-?\\d+)H");
}

QString BarcodeInfoParser::timeText(qint64 micros)
{
    // 850 gives "0.850ms" and 12500 gives "12.50ms"; zero or negative gives an empty text, which
    // drawField then skips.
    if (micros < 1)
        return QString();
    return QStringLiteral("%1ms").arg(double(micros) / 1000.0, 0, 'f', micros < 1000 ? 3 : 2);
}

void BarcodeInfoParser::parse(const QVariant &data)
{
    // Cleared first, so a message that fails anywhere below leaves no records and no selection.
    m_infos.clear();
    m_selected = false;
    const QByteArray bytes = data.toByteArray();
    const int hash = bytes.indexOf('#');
    if (hash < 0)
        return;
    const QByteArray payload = bytes.mid(hash + 1);
    if (payload.isEmpty())
        return;
    // The command is the first six bytes; the parameters are whatever lies between it and the
    // first '#'. A '#' inside the first six bytes leaves no parameters.
    const QByteArray command = bytes.left(6);
    if (command == "IMGTGT") {
        const QByteArray params = hash > 6 ? bytes.mid(6, hash - 6) : QByteArray();
        int type = 0;
        // Without a T value nothing is parsed; unknown commands are ignored as well.
        if (!ZDSplit(QString::fromLatin1(params)).intValue(QStringLiteral("T"), type))
            return;
        parseText(type, QString::fromLatin1(payload));
    } else if (command == "IMGJGT") {
        parseJson(payload);
    }
}

void BarcodeInfoParser::parseText(int type, const QString &payload)
{
    const InfoPatterns &p = infoPatterns();
    // Types 2 and 3 hold exactly one code; only type 3 carries ppm and content.
    if (type == 2 || type == 3) {
        const QRegularExpressionMatch m = (type == 2 ? p.type2 : p.type3).match(payload);
        if (!m.hasMatch())
            return;
        ZDBarcodeInfo info;
        fillCommon(m, type == 2 ? p.groups2 : p.groups3, &info, type == 3);
        m_infos.append(QVariant::fromValue(info));
        return;
    }
    if (type != 4 && type != 5)
        return;
    const QRegularExpressionMatch head = p.count.match(payload);
    if (!head.hasMatch())
        return;
    // N must be at least 1: all zeros means none (a count longer than a number still counts).
    const QString n = head.captured(QStringLiteral("N"));
    if (n.count(QLatin1Char('0')) == n.size())
        return;
    const QRegularExpression &record = type == 4 ? p.record4 : p.record5;
    const InfoGroups &g = type == 4 ? p.groups4 : p.groups5;
    // Matching starts right after the count. The number of records comes from how many matches
    // follow; N's value sets no limit.
    QRegularExpressionMatchIterator it = record.globalMatch(payload, head.capturedEnd());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        ZDBarcodeInfo info;
        fillCommon(m, g, &info, true);
        // Type 5 adds five grading fields; all but quality are kept as raw text.
        if (type == 5) {
            info.contrast = m.captured(g.C);
            info.signal = m.captured(g.X);
            info.definition = m.captured(g.D);
            info.defaced = m.captured(g.A);
            info.quality = qualityText(m.captured(g.Q));
        }
        m_infos.append(QVariant::fromValue(info));
    }
}

void BarcodeInfoParser::parseJson(const QByteArray &payload)
{
    // Eight bytes of header come first; a payload of no more holds no JSON.
    if (payload.size() <= 8)
        return;
    const QByteArray json = payload.mid(8);
    // The length is passed, so the bytes need no NUL terminator; JsonPtr frees the tree on every
    // return below.
    JsonPtr root(cJSON_ParseWithLength(json.constData(), size_t(json.size())), &cJSON_Delete);
    if (!root || !cJSON_IsObject(root.get()))
        return;
    const cJSON *learn = cJSON_GetObjectItemCaseSensitive(root.get(), "LearnPara");
    if (!cJSON_IsObject(learn))
        return;
    const double wr = appRate("penWidthRate");
    const double hr = appRate("penHeighRate");
    const cJSON *decode = cJSON_GetObjectItemCaseSensitive(learn, "decodePara");
    const cJSON *codes = cJSON_IsObject(decode) ? cJSON_GetObjectItemCaseSensitive(decode, "codePara") : nullptr;
    // A missing or malformed codePara gives no code records, but the gyroscope object is still
    // read.
    if (cJSON_IsArray(codes)) {
        const cJSON *code = nullptr;
        cJSON_ArrayForEach(code, codes)
        {
            ZDBarcodeInfo info;
            const cJSON *id = cJSON_GetObjectItemCaseSensitive(code, "codeID");
            if (cJSON_IsNumber(id))
                info.symbology = symbologyText(QString::number(clampedInt(id->valuedouble)));
            const cJSON *content = cJSON_GetObjectItemCaseSensitive(code, "content");
            if (cJSON_IsString(content) && content->valuestring)
                info.content = hexToUtf8Text(QString::fromUtf8(content->valuestring));
            const cJSON *pose = cJSON_GetObjectItemCaseSensitive(code, "pose");
            int corners = 0;
            if (cJSON_IsArray(pose)) {
                const cJSON *point = nullptr;
                cJSON_ArrayForEach(point, pose)
                {
                    // At most four corners are kept. A point without numeric x and y is skipped
                    // and takes no slot.
                    if (corners >= 4)
                        break;
                    const cJSON *x = cJSON_GetObjectItemCaseSensitive(point, "x");
                    const cJSON *y = cJSON_GetObjectItemCaseSensitive(point, "y");
                    if (!cJSON_IsNumber(x) || !cJSON_IsNumber(y))
                        continue;
                    // As on the text path, negatives become 0 before scaling and truncation.
                    info.corners[corners++] =
                        QPoint(clampedInt(qMax(0.0, x->valuedouble) * wr), clampedInt(qMax(0.0, y->valuedouble) * hr));
                }
            }
            info.cornerCount = corners;
            // With fewer than four corners, bounds stays a default QRect, so that code's field
            // lines start near the top left.
            if (corners == 4)
                setBounds(&info, 4);
            m_infos.append(QVariant::fromValue(info));
        }
    }
    const cJSON *gyro = cJSON_GetObjectItemCaseSensitive(root.get(), "gyroscope");
    if (cJSON_IsObject(gyro)) {
        ZDBarcodeInfo info;
        info.isGyroscope = true;
        // Pairs each JSON key with the flag and value it fills in the record.
        const struct
        {
            const char *key;
            bool *has;
            float *value;
        } axes[] = {{"x", &info.hasX, &info.x}, {"y", &info.hasY, &info.y}, {"z", &info.hasZ, &info.z}};
        bool any = false;
        for (const auto &axis : axes) {
            const cJSON *v = cJSON_GetObjectItemCaseSensitive(gyro, axis.key);
            if (cJSON_IsNumber(v)) {
                *axis.has = true;
                *axis.value = float(v->valuedouble);
                any = true;
            }
        }
        // A gyroscope object with no numeric axis adds no record.
        if (any)
            m_infos.append(QVariant::fromValue(info));
    }
}

namespace {

// A field's text as laid out once, with its advance. Each live frame brings the same labels and
// mostly the same values: shaping them again at every paint was a fifth of a frame's time.
struct ShapedText
{
    QStaticText text;
    int advance = 0;
};

// The shaped texts of one font (GUI thread only). Bounded: values such as decode times change.
const ShapedText &shapedText(const QFont &font, const QString &text)
{
    // One font at a time: a font change or more than 1024 entries empties the whole cache, which
    // keeps its size bounded.
    static QFont cachedFont;
    static QHash<QString, ShapedText> cache;
    if (font != cachedFont || cache.size() > 1024) {
        cache.clear();
        cachedFont = font;
    }
    auto it = cache.find(text);
    if (it == cache.end()) {
        ShapedText shaped;
        shaped.text.setText(text);
        // Device text is never markup.
        shaped.text.setTextFormat(Qt::PlainText);
        shaped.text.setPerformanceHint(QStaticText::AggressiveCaching);
        // The advance is measured once, with the font the cache was built for.
        shaped.advance = QFontMetrics(font).horizontalAdvance(text);
        it = cache.insert(text, shaped);
    }
    return it.value();
}

// Draws the text with its baseline's left end at `baseline`, as QPainter::drawText(QPoint, ...).
void drawShaped(QPainter *painter, const QPoint &baseline, const ShapedText &shaped)
{
    // drawStaticText places the text's top left, so the font's ascent is taken off the baseline.
    painter->drawStaticText(QPointF(baseline.x(), baseline.y() - QFontMetricsF(painter->font()).ascent()),
                            shaped.text);
}

} // namespace

bool BarcodeInfoParser::drawField(QPainter *painter, int x, int y, const QString &label, const QString &value,
                                  bool hidden)
{
    // An empty label or value draws nothing and returns false, so the caller does not move down a
    // line.
    if (label.isEmpty() || value.isEmpty())
        return false;
    // A hidden field keeps its line but is fully transparent: nothing to paint.
    if (hidden)
        return true;
    const QPen saved = painter->pen();
    const QFont font = painter->font();
    // The "Label : " head is drawn in red and the value in blue right after the head's advance;
    // both use the caller's pen width, and the caller's pen is put back afterwards.
    const ShapedText &head = shapedText(font, QStringLiteral("%1 : ").arg(label));
    QPen red(QColor(255, 0, 0, 255), saved.widthF());
    painter->setPen(red);
    drawShaped(painter, QPoint(x, y), head);
    const int headAdvance = head.advance;
    QPen blue(QColor(0, 0, 255, 255), saved.widthF());
    painter->setPen(blue);
    drawShaped(painter, QPoint(x + headAdvance, y), shapedText(font, value));
    painter->setPen(saved);
    return true;
}

void BarcodeInfoParser::paintOverlays(QPainter *painter)
{
    // Every polygon is drawn first with the painter's own pen and brush, so the text lines come
    // out on top of them.
    if (!painter || m_infos.isEmpty())
        return;
    const int h = painter->fontMetrics().height();
    for (const QVariant &v : qAsConst(m_infos)) {
        const ZDBarcodeInfo &info = infoOf(v);
        if (info.isGyroscope || info.cornerCount <= 0)
            continue;
        painter->drawPolygon(info.corners, qMin(info.cornerCount, 4), Qt::OddEvenFill);
    }
    // The more-than-20 rule applies only while nothing is selected.
    const bool many = m_infos.size() > 20;
    for (const QVariant &v : qAsConst(m_infos)) {
        const ZDBarcodeInfo &info = infoOf(v);
        if (info.isGyroscope) {
            painter->save();
            // Each axis shows two decimals, or "-" when the message did not include it.
            auto axis = [](bool has, float value) { return has ? QString::number(double(value), 'f', 2) : QStringLiteral("-"); };
            drawField(painter, 0, 0, QStringLiteral("Gyroscope"),
                      QStringLiteral(" x:%1 y:%2 z:%3").arg(axis(info.hasX, info.x), axis(info.hasY, info.y), axis(info.hasZ, info.z)),
                      false);
            painter->restore();
            continue;
        }
        bool hidden;
        // After a click on a code, only the codes whose polygon contains the click point show
        // their lines.
        if (m_selected) {
            const QPolygonF polygon(QVector<QPointF>(info.corners, info.corners + qBound(0, info.cornerCount, 4)));
            hidden = !polygon.containsPoint(m_clickPoint, Qt::OddEvenFill);
        } else {
            hidden = many;
        }
        // Hidden lines are drawn fully transparent: nothing reaches the picture, so skip them.
        if (hidden)
            continue;
        painter->save();
        const int x = info.bounds.left();
        // The first line sits one font height below the bounds' bottom, and each line drawn moves
        // the next one down by that height.
        int y = info.bounds.bottom() + h;
        const struct
        {
            QChar letter;
            const char *label;
            const QString *value;
        } lines[] = {
            {QLatin1Char('T'), "Type", &info.symbology}, {QLatin1Char('P'), "PPM", &info.ppm},
            {QLatin1Char('M'), "Time", &info.time},      {QLatin1Char('C'), "Contrast", &info.contrast},
            {QLatin1Char('X'), "Signal", &info.signal},  {QLatin1Char('D'), "Definition", &info.definition},
            {QLatin1Char('A'), "Defaced", &info.defaced}, {QLatin1Char('Q'), "Quality", &info.quality},
            {QLatin1Char('G'), "Code", &info.content},
        };
        for (const auto &line : lines) {
            // Lines for fields that are switched off and empty values are skipped without using up
            // a line.
            if (!m_fields.isOn(line.letter) || line.value->isEmpty())
                continue;
            if (drawField(painter, x, y, QString::fromLatin1(line.label), *line.value, false))
                y += h;
        }
        painter->restore();
    }
}

void BarcodeInfoParser::selectAt(const QPointF &p)
{
    // The point is stored even on a miss, but paintOverlays reads it only while m_selected is
    // true.
    m_clickPoint = p;
    m_selected = false;
    for (const QVariant &v : qAsConst(m_infos)) {
        const ZDBarcodeInfo &info = infoOf(v);
        if (info.isGyroscope)
            continue;
        // Uses the odd-even rule on at most four corners; an empty polygon contains no point.
        const QPolygonF polygon(QVector<QPointF>(info.corners, info.corners + qBound(0, info.cornerCount, 4)));
        if (polygon.containsPoint(p, Qt::OddEvenFill)) {
            m_selected = true;
            return;
        }
    }
}

void BarcodeInfoParser::paintOnThumbnail(QPainter *painter, const QRect &target, int imageWidth, int imageHeight)
{
    // A zero image size would divide by zero, so nothing is drawn.
    if (!painter || imageWidth == 0 || imageHeight == 0)
        return;
    auto map = [&](const QPoint &p) {
        // The product is computed in 64 bits so it cannot overflow. Corner x 1000 in a 2000-wide
        // image, with a 200-wide target at left 10, maps to 1000*200/2000+10 = 110.
        const qint64 x = qint64(p.x()) * target.width() / imageWidth + target.left();
        const qint64 y = qint64(p.y()) * target.height() / imageHeight + target.top();
        return QPoint(int(qBound<qint64>(std::numeric_limits<int>::min(), x, std::numeric_limits<int>::max())),
                      int(qBound<qint64>(std::numeric_limits<int>::min(), y, std::numeric_limits<int>::max())));
    };
    for (const QVariant &v : qAsConst(m_infos)) {
        const ZDBarcodeInfo &info = infoOf(v);
        if (info.isGyroscope)
            continue;
        // Repeats the first corner at the end so the polyline closes the outline.
        const QPoint outline[5] = {map(info.corners[0]), map(info.corners[1]), map(info.corners[2]),
                                   map(info.corners[3]), map(info.corners[0])};
        painter->drawPolyline(outline, 5);
    }
}
