// Decode areas and the synchronous image fetch. A decode area is kept by the device in one of
// several command sets (percentages, pixels, distances from the aiming point, a centre with a
// radius, or a multi-region text); the image view edits it as a rectangle or a region text. The
// image fetch sends one read-back request and splits its reply; only one runs at a time.

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDSplit.h"

#include "base/ZDI18nUtil.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>
#include <QMap>
#include <QPair>
#include <QRect>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int kImageTimeoutMs = 60000;
// A region text lists every region up to the device's count; the count is device data, so it is
// bounded before it is expanded.
constexpr qint64 kMaxRegions = 1024;

using LetterRanges = QMap<QChar, QPair<qint64, qint64>>;

// Builds the single-region text the image view edits: one region, index 0, then left, top, right
// and bottom, so areaText(10, 20, 300, 200) gives "1S0I10L20T300R200B".
QString areaText(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    return QStringLiteral("1S0I%1L%2T%3R%4B").arg(left).arg(top).arg(right).arg(bottom);
}

// "1-4S0-639L..." → S → (1, 4), L → (0, 639); text before the first digit is skipped, a later
// range of a letter replaces an earlier one. A bound too long for 64 bits reads as -1.
LetterRanges parseRangeLetters(const QString &text)
{
    // Each match is a min-max pair followed by one letter; the pattern is compiled once and shared
    // by all calls.
    static const QRegularExpression range(QStringLiteral("(\\d+)-(\\d+)([A-Za-z])"));
    LetterRanges out;
    const int firstDigit = text.indexOf(QRegularExpression(QStringLiteral("\\d")));
    if (firstDigit < 0)
        return out;
    auto it = range.globalMatch(text, firstDigit);
    while (it.hasNext()) {
        const auto m = it.next();
        bool okMin = false, okMax = false;
        const qint64 lo = m.captured(1).toLongLong(&okMin);
        const qint64 hi = m.captured(2).toLongLong(&okMax);
        out.insert(m.captured(3).at(0), {okMin ? lo : -1, okMax ? hi : -1});
    }
    return out;
}

bool within(const LetterRanges &ranges, QChar letter, qint64 v)
{
    // A letter with no range reads as (0, 0), so only the value 0 counts as within it.
    const auto r = ranges.value(letter, {0, 0});
    return r.first <= v && v <= r.second;
}

} // namespace

// Turns the decode area held in the command set chosen by kind into the rectangle text from
// areaText; kind 3 gives a multi-region text instead, and an unknown kind gives an empty string.
QString ZDDeviceCommand::getROIData(int kind) const
{
    const ImageSettings image = imageSettings();
    const qint64 w = image.imageWidth;
    const qint64 h = image.imageHeight;
    auto number = [this](const char *cmd) { return cmdValueString(QLatin1String(cmd)).toLongLong(); };

    switch (kind) {
    case 1: {
        // Kind 1 holds percentages of the image size. Each side is multiplied before dividing so
        // integer division truncates only once: w = 640 and CADLEF = 10 give left 64, h = 480 and
        // CADTOP = 25 give top 120.
        const QVariantMap v = cmdValues({QStringLiteral("CADTOP"), QStringLiteral("CADBOT"), QStringLiteral("CADLEF"),
                                         QStringLiteral("CADRIG")},
                                        nullptr);
        auto pct = [&v](const char *cmd) { return v.value(QLatin1String(cmd)).toString().toLongLong(); };
        return areaText(pct("CADLEF") * w / 100, h * pct("CADTOP") / 100, pct("CADRIG") * w / 100,
                        h * pct("CADBOT") / 100);
    }
    case 5:
        // Kind 5 holds pixel edges, which are passed through unchanged.
        return areaText(number("CADDLF"), number("CADDTP"), number("CADDRG"), number("CADDBT"));
    case 6: {
        const qint64 cx = aimingX();
        const qint64 cy = aimingY();
        // Kind 6 holds distances from the aiming point, clamped to the image: aiming x 320 with
        // CADALF 400 gives left 0, and with CADARG 400 on a 640-wide image gives right 640.
        return areaText(std::max<qint64>(0, cx - number("CADALF")), std::max<qint64>(0, cy - number("CADATP")),
                        std::min<qint64>(w, cx + number("CADARG")), std::min<qint64>(h, cy + number("CADABT")));
    }
    case 2:
    case 4: {
        // Kinds 2 and 4 read a centre from the W and H fields of ACDAUT and a radius from ACDRAN.
        // A missing field gives an empty string. Centre (100, 80) with radius 30 gives 70, 50,
        // 130, 110, and nothing here keeps those edges inside the image.
        const ZDSplit centre(cmdValueString(QStringLiteral("ACDAUT")), 0);
        int x = 0, y = 0;
        if (!centre.intValue(QStringLiteral("W"), x) || !centre.intValue(QStringLiteral("H"), y))
            return QString();
        const qint64 r = number("ACDRAN");
        return areaText(x - r, y - r, x + r, y + r);
    }
    case 3:
        return regionText(w, h);
    default:
        return QString();
    }
}

// Normalises the ZORIVI region text against the ranges read from its default value, always
// returning a text that declares the maximum region count and lists that many regions.
QString ZDDeviceCommand::regionText(qint64 w, qint64 h) const
{
    QString text = cmdValueString(QStringLiteral("ZORIVI"));
    if (text.isEmpty())
        text = QStringLiteral("1S0I0L0T%1R%2B").arg(w - 1).arg(h - 1);
    const LetterRanges ranges = parseRangeLetters(defaultValueString(QStringLiteral("ZORIVI")));
    const int s = text.indexOf(QLatin1Char('S'));
    if (s < 0)
        return QString();
    // Without ranges there is nothing to check against, so the text is returned as stored.
    if (ranges.isEmpty())
        return text;
    if (!ranges.contains(QLatin1Char('S')))
        return QString();
    const auto count = ranges.value(QLatin1Char('S'));
    if (count.second < 0 || count.second > kMaxRegions) {
        qWarning() << "ZDDeviceCommand::getROIData...region count out of bounds" << count.second;
        return QString();
    }
    const int maximum = int(count.second);
    // The output declares the maximum count from the S range, not the count read from the text.
    QString out = QStringLiteral("%1S").arg(maximum);
    bool countOk = false;
    const qint64 n = text.left(s).toLongLong(&countOk);
    const QString fullFirst = QStringLiteral("0L0T%1R%2B").arg(w - 1).arg(h - 1);
    // A count that is unreadable or outside the S range resets the list: region 0 spans the image
    // and the rest are zero. With maximum 2 and a 640x480 image this gives
    // "2S0I0L0T639R479B1I0L0T0R0B".
    if (!countOk || n < count.first || n > count.second) {
        for (int i = 0; i < maximum; ++i)
            out += QStringLiteral("%1I").arg(i) + (i == 0 ? fullFirst : QStringLiteral("0L0T0R0B"));
        return out;
    }

    static const QRegularExpression region(
        QStringLiteral("(?<index>\\d+)I(?<left>\\d+)L(?<top>\\d+)T(?<right>\\d+)R(?<bottom>\\d+)B"));
    QStringList written;
    bool allZero = true;
    int at = s + 1;
    for (qint64 i = 0; i < n; ++i) {
        // The match is anchored at the end of the previous region, so regions must follow one
        // another with nothing between. The index written in the text is ignored and regions are
        // renumbered from i.
        const auto m = region.match(text, at, QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchoredMatchOption);
        if (!m.hasMatch())
            break; // the regions read so far stand; the rest is padded
        at = m.capturedEnd(0);
        qint64 left = m.captured(QStringLiteral("left")).toLongLong();
        qint64 top = m.captured(QStringLiteral("top")).toLongLong();
        qint64 right = m.captured(QStringLiteral("right")).toLongLong();
        qint64 bottom = m.captured(QStringLiteral("bottom")).toLongLong();
        allZero = allZero && left == 0 && top == 0 && right == 0 && bottom == 0;
        // An out-of-range left or top falls back to its range minimum, while an out-of-range right
        // or bottom goes to the image's far edge.
        if (!within(ranges, QLatin1Char('L'), left))
            left = ranges.value(QLatin1Char('L')).first;
        if (!within(ranges, QLatin1Char('T'), top))
            top = ranges.value(QLatin1Char('T')).first;
        if (!within(ranges, QLatin1Char('R'), right))
            right = w - 1;
        if (!within(ranges, QLatin1Char('B'), bottom))
            bottom = h - 1;
        written << QStringLiteral("%1I%2L%3T%4R%5B").arg(i).arg(left).arg(top).arg(right).arg(bottom);
    }
    // When every region read was all zero, or none was read, region 0 becomes the full image so
    // the device is never left with an empty area.
    if (allZero) {
        if (written.isEmpty())
            written << QString();
        written[0] = QStringLiteral("0I") + fullFirst;
    }
    out += written.join(QString());
    // Missing regions up to the maximum are padded as zero rectangles with their own indices.
    for (int i = written.size(); i < maximum; ++i)
        out += QStringLiteral("%1I0L0T0R0B").arg(i);
    return out;
}

bool ZDDeviceCommand::setROIData(int kind, const QVariant &rect)
{
    qDebug() << "ZDDeviceCommand::setROIData..." << kind << rect;
    // A region text goes to the device unchanged, as one ZORIVI change.
    if (kind == 3) {
        const QString text = rect.toString();
        if (text.isEmpty())
            return false;
        _struResultUserDatas ud;
        return setCmdValue({QStringLiteral("ZORIVI"), translateText(QStringLiteral("#IDS_ZORIVI")), text, QVariant(), 0},
                           ud, nullptr);
    }
    // Only kinds 1, 3, 5 and 6 can be written here; any other kind, or a value that is not a
    // rectangle, returns false.
    if ((kind != 1 && kind != 5 && kind != 6) || !rect.canConvert<QRect>())
        return false;
    const QRect r = rect.toRect();
    QVector<ChangedCmdInfo> list;
    // Each value is compared with the current command value, so only edges that differ go into the
    // batch.
    auto addIfChanged = [&](const char *cmd, const char *key, qint64 value) {
        const QString code = QLatin1String(cmd);
        if (cmdValueString(code).toLongLong() == value)
            return;
        qDebug() << "ZDDeviceCommand::setROIData..." << code << "..." << value;
        list.append({code, translateText(QLatin1String(key)), QString::number(value), QVariant(), 0});
    };
    if (kind == 1) {
        addIfChanged("CADTOP", "#IDS_CADTOP", r.top());
        addIfChanged("CADBOT", "#IDS_CADBOT", r.bottom());
        addIfChanged("CADLEF", "#IDS_CADLEF", r.left());
        addIfChanged("CADRIG", "#IDS_CADRIG", r.right());
    } else if (kind == 5) {
        // QRect::bottom() and right() are inclusive: a rectangle at top 100 with height 200 has
        // bottom 299.
        addIfChanged("CADDTP", "#ID_FRDTEXT_CADDTP", r.top());
        addIfChanged("CADDBT", "#ID_FRDTEXT_CADDBT", r.bottom());
        addIfChanged("CADDLF", "#ID_FRDTEXT_CADDLF", r.left());
        addIfChanged("CADDRG", "#ID_FRDTEXT_CADDRG", r.right());
    } else {
        qDebug() << "rcData=" << r;
        // Kind 6 stores distances around the aiming point. Aiming at (320, 240) with a rectangle
        // at left 200, top 100, width 300 and height 200 gives CADALF 120, CADATP 140, CADARG 180
        // and CADABT 60; negative results become 0.
        const qint64 alf = std::max<qint64>(0, qint64(aimingX()) - r.left());
        const qint64 atp = std::max<qint64>(0, qint64(aimingY()) - r.top());
        addIfChanged("CADATP", "#ID_FRDTEXT_CADATP", atp);
        addIfChanged("CADABT", "#ID_FRDTEXT_CADABT", std::max<qint64>(0, r.height() - atp));
        addIfChanged("CADALF", "#ID_FRDTEXT_CADALF", alf);
        addIfChanged("CADARG", "#ID_FRDTEXT_CADARG", std::max<qint64>(0, r.width() - alf));
    }
    // With nothing changed, no command is sent and the call counts as done.
    if (list.isEmpty())
        return true;
    _struResultUserDatas ud;
    // The batch's own answer: a refused or unsent change is not reported as made.
    return setCmdValues(list, ud, nullptr, true);
}

// Fetches one image with a single read-back request. img gets the image bytes and ext gets the
// command name, the reply payload, '#' and the size part.
bool ZDDeviceCommand::getImage(QByteArray &img, QByteArray &ext, bool trigger)
{
    // Copying the connector into a QPointer lets the call see if it has been deleted.
    QPointer<ZDDeviceConnector> connector = m_connector;
    if (!connector)
        return false;
    // A job on the worker and the GUI thread can both ask: one fetch at a time.
    bool idle = true;
    // The flag is true while idle; a second caller finds it false and returns at once without
    // waiting.
    if (!m_imageFetchIdle.compare_exchange_strong(idle, false)) {
        qDebug() << "ZDDeviceCommand::getImage...Lost.....";
        return false;
    }
    const ImageSettings s = imageSettings();
    QString name, parameters;
    // Trigger mode uses IMGTGT with the trigger T value. Otherwise a T value of "255" selects
    // IMGBGT, which carries only F, and every other T value selects IMGGET.
    if (trigger) {
        name = QStringLiteral("IMGTGT");
        parameters = QStringLiteral("%1T%2R%3F").arg(s.triggerT, s.getR, s.getF);
    } else if (s.getT == QLatin1String("255")) {
        name = QStringLiteral("IMGBGT");
        parameters = QStringLiteral("%1F").arg(s.getF);
    } else {
        name = QStringLiteral("IMGGET");
        parameters = QStringLiteral("%1T%2R%3F").arg(s.getT, s.getR, s.getF);
    }
    if (s.getF == QLatin1String("2") && !s.getQ.isEmpty())
        parameters += QStringLiteral("%1Q").arg(s.getQ);
    if (s.getT == QLatin1String("3") && !s.getI.isEmpty())
        parameters += QStringLiteral("%1I").arg(s.getI);

    const QByteArray frame = ZDMakeDataStreamCmd((QLatin1Char('@') + name + parameters).toUtf8(), Protocol_7E01, true);
    QPointer<ZDDeviceCommand> self = this;
    QByteArray reply;
    const bool sent = connector->sendRaw(frame, reply, nullptr, kImageTimeoutMs);
    if (!self)
        return false; // the model went away during the send
    // Both outputs are cleared even when the send failed, so stale data from an earlier fetch
    // never remains.
    img.clear();
    ext.clear();
    if (sent) {
        QString code;
        QByteArray payload;
        QByteArray sizePart, image;
        // Decoding the sent frame recovers its command code, which is then used to pick the
        // matching extended data out of the reply.
        if (ZDCheckDataStreamCmd(frame, code, payload)
            && ZDGetDataStreamExtendData(reply, code.toLatin1(), payload, sizePart, image)) {
            img = image;
            ext = name.toLatin1() + payload + '#' + sizePart;
        }
    }
    // The flag is reset before returning so the next fetch can run. The result reports only
    // whether the send succeeded, so img can be empty even when true is returned.
    m_imageFetchIdle.store(true);
    return sent;
}
