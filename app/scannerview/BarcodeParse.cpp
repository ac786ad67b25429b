/*
 * Dispatches each complete scanner message on the big-endian type at bytes 6 and 7. Result and
 * group messages are cut into length-prefixed sub-records; each sub-record is split into key=value
 * fields plus raw barcode data and emitted as one STRUCT_BARCODE_INFO, with grades also sent
 * through onSignalShowBQ in grade mode. m_listRecords and m_mapFields are shared working state:
 * collectResultRecords or scanRecords fills the record list, splitFields refills the field map for
 * one record, and emitRecord reads only that map, so splitFields must run right before each
 * emitRecord. Short-result and barcode-info messages skip the field map and emit directly.
 */
#include "scannerview/BarcodeParse.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"

#include <climits>

namespace {

// Sub-record layout: marker (2), one uninterpreted byte, big-endian payload length (2).
constexpr int kSubRecordHeader = 5;

// Key suffixes that fillGrades appends to the "BQ15415_" prefix; element 0 is the overall grade
// and gates the rest, and the count 13 passed in fillGrades must match this array's length, as for
// the two arrays below.
const char *const kSuffix15415[13] = {"cALL", "cDEC", "cSC",  "cMOD", "cRM",  "cFPD", "cFID",
                                      "cVID", "cAN",  "cGN",  "cUEC", "cPGH", "cPGV"};
const char *const kSuffix15416[10] = {"cALL", "cDEC", "cEDGE", "cSC", "cMINR",
                                      "cMINE", "cMOD", "cQZ",  "cDCE", "cDEF"};
const char *const kSuffix29158[14] = {"cALL", "cDEC", "cCC",  "cCM",  "cRM",  "cFPD", "cFID",
                                      "cVID", "cAN",  "cGN",  "cUEC", "cPGH", "cPGV", "cMR"};

// Reads the byte as 0..255 instead of a possibly negative char, so big-endian pairs combine as
// hi*256+lo; every caller checks the frame size first so pos is in range.
int unsignedByteAt(const QByteArray &bytes, qint64 pos)
{
    return static_cast<unsigned char>(bytes.at(static_cast<int>(pos)));
}

// Bytes up to the first zero byte, as UTF-8.
QString textUpToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    // With no zero byte the whole array is decoded; a leading zero gives an empty string.
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

} // namespace

QString gradeToText(int grade)
{
    if (grade < 0)
        return QStringLiteral("-");
    switch (grade) {
    case 4: return QStringLiteral("A");
    case 3: return QStringLiteral("B");
    case 2: return QStringLiteral("C");
    case 1: return QStringLiteral("D");
    default: return QStringLiteral("F");
    }
}

QString scoreToText(int score)
{
    if (score <= 0)
        return QString();
    // Worked case: 70 passes neither of the first two tests but is under 85, so it is "B"; 54 is
    // "D".
    if (score < 55)
        return QStringLiteral("D");
    if (score < 70)
        return QStringLiteral("C");
    if (score < 85)
        return QStringLiteral("B");
    return QStringLiteral("A");
}

// The markers are built with an explicit length of 2 so the bytes are taken as given; registering
// the metatypes lets both record types travel through queued signal connections.
BarcodeParse::BarcodeParse(QObject *parent)
    : QObject(parent), m_byteResultMarker("\x10\x21", 2), m_byteGroupMarker("\x10\x25", 2)
{
    qRegisterMetaType<STRUCT_BQ>("STRUCT_BQ");
    qRegisterMetaType<STRUCT_BARCODE_INFO>("STRUCT_BARCODE_INFO");
}

BarcodeParse::~BarcodeParse() = default;

void BarcodeParse::parse(const QByteArray &frame)
{
    if (frame.size() < 8)
        return;
    // For example bytes 0x10 then 0x25 give 4133, which is TypeGroupResult; frames under 8 bytes
    // returned above, so both reads are in range.
    const int type = unsignedByteAt(frame, 6) * 256 + unsignedByteAt(frame, 7);
    switch (type) {
    case TypeResult:
    case TypeResultOld: {
        collectResultRecords(frame);
        // A copy: a receiver may hand the parser the next message before this one is done.
        const QList<QByteArray> records = m_listRecords;
        for (const QByteArray &payload : records) {
            splitFields(payload);
            // false: the owner fields come from this parser's own device identity, not from record
            // fields.
            emitRecord(false);
        }
        break;
    }
    case TypeBarcodeInfo: {
        // The working state is emptied even though nothing is split, so no later emit reuses stale
        // fields; the bytes behind the 12-byte header go out raw with every text field empty.
        m_listRecords.clear();
        m_mapFields.clear();
        STRUCT_BARCODE_INFO info;
        info.byteData = frame.mid(12);
        emit onSignalShowBarcodeInfo(info);
        break;
    }
    case TypeGroupResult: {
        m_listRecords.clear();
        // The payload starts behind the 12-byte header; a marker inside the length field is none.
        scanRecords(frame, m_byteGroupMarker, 12);
        const QList<QByteArray> records = m_listRecords;
        for (const QByteArray &payload : records) {
            splitFields(payload);
            // true: owner serial, MAC, IP and group role are read from the record's own fields.
            emitRecord(true);
        }
        break;
    }
    case TypeShortResult:
        parseShortResult(frame);
        break;
    case TypeClear:
        m_listRecords.clear();
        m_mapFields.clear();
        // The virtual hook runs after the state is cleared, so an override sees empty record and
        // field lists.
        onClearFrame(frame);
        break;
    default:
        break;
    }
}

void BarcodeParse::setConfigLibName(int index, const QString &name)
{
    // An existing name at the same index is replaced.
    m_mapConfigLibNames.insert(index, name);
}

// Replaces the whole map; the current-library label is only retranslated when hasCurrentLib is
// true, otherwise m_strCurrentLib keeps what it held.
void BarcodeParse::setConfigLibNames(const QMap<int, QString> &names, bool hasCurrentLib)
{
    m_mapConfigLibNames = names;
    m_bHasCurrentLib = hasCurrentLib;
    if (hasCurrentLib)
        m_strCurrentLib = translateText(QStringLiteral("#IDS_CurrentConfigLib"));
}

void BarcodeParse::onClearFrame(const QByteArray &frame)
{
    Q_UNUSED(frame)
}

void BarcodeParse::parseShortResult(const QByteArray &frame)
{
    const QByteArray range = frame.mid(8);
    // First and last 0x03 are used, so any 0x03 inside the data stays in the data: range
    // "QR\x03ab\x03c\x0312" gives a=2, b=7, data "ab\x03c" of length 4 and time "12".
    const int a = range.indexOf('\x03');
    const int b = range.lastIndexOf('\x03');
    // Two separators are needed; one alone delimits no data.
    if (a < 0 || a == b)
        return;
    STRUCT_BARCODE_INFO info;
    info.strSymbology = textUpToZero(range.left(a));
    info.byteData = range.mid(a + 1, b - a - 1);
    info.strTime = textUpToZero(range.mid(b + 1));
    info.strLength = QString::number(b - a - 1);
    emit onSignalShowBarcodeInfo(info);
}

void BarcodeParse::collectResultRecords(const QByteArray &frame)
{
    m_listRecords.clear();
    // The offsets 21 and 19 below skip the key text plus one separator byte: "Total Barcode
    // Length" has 20 characters and "Total Barcode Data" 18.
    const int a = frame.indexOf("Total Barcode Length");
    const int b = frame.indexOf("Total Barcode Data");
    if (a < 0 || b < 0)
        return;
    const qint64 lengthStart = qint64(a) + 21;
    const qint64 dataStart = qint64(b) + 19;
    if (lengthStart > frame.size())
        return;
    const int semicolon = frame.indexOf(';', static_cast<int>(lengthStart));
    // The ';' ending the length must not lie past where the data begins, otherwise the number
    // would run into the data key.
    if (semicolon < 0 || semicolon > dataStart)
        return;
    bool ok = false;
    const qint64 total = frame.mid(static_cast<int>(lengthStart), semicolon - static_cast<int>(lengthStart))
                             .toLongLong(&ok, 10);
    // A failed conversion or negative total leaves the record list empty, so nothing is emitted.
    if (!ok || total < 0)
        return;
    // 64 bits: a huge total must not wrap into a search from somewhere inside the frame.
    const qint64 start = dataStart + total + 1;
    if (start >= frame.size())
        return;
    scanRecords(frame, m_byteResultMarker, start);
}

void BarcodeParse::scanRecords(const QByteArray &frame, const QByteArray &marker, qint64 start)
{
    const qint64 size = frame.size();
    if (start >= size)
        return;
    // Each marker hit is a header: marker at p, one skipped byte, big-endian length at p+3..p+4,
    // payload from p+5.
    qint64 p = frame.indexOf(marker, static_cast<int>(start));
    while (p >= 0) {
        // At least one byte must follow the header, so reading p+4 is in range; a header ending
        // exactly at the frame end is dropped.
        if (p + kSubRecordHeader >= size)
            return;
        // For example length bytes 0x01 0x2C give 300.
        const qint64 length = unsignedByteAt(frame, p + 3) * 256 + unsignedByteAt(frame, p + 4);
        // A record running past the end drops itself and everything behind it.
        if (p + kSubRecordHeader + length > size)
            return;
        m_listRecords.append(frame.mid(static_cast<int>(p + kSubRecordHeader), static_cast<int>(length)));
        const qint64 next = p + kSubRecordHeader + length;
        if (next >= size)
            return;
        // The search resumes behind the payload, so marker bytes inside a payload are never taken
        // as a header.
        p = frame.indexOf(marker, static_cast<int>(next));
    }
}

void BarcodeParse::splitFields(const QByteArray &payload)
{
    m_mapFields.clear();
    static const QByteArray dataKey("Barcode Data");
    const int pos = payload.indexOf(dataKey);
    if (pos < 0)
        return;
    // Key, one separator byte, the data, one final byte that is not data.
    const int dataStart = pos + dataKey.size() + 1;
    const int dataEnd = payload.size() - 1;
    m_mapFields.insert(QStringLiteral("Barcode Data"),
                       dataEnd > dataStart ? payload.mid(dataStart, dataEnd - dataStart) : QByteArray());
    // Only text before the data key is split, so ';' or '=' in the data cannot create fields;
    // pieces with no '=' or several are skipped, and a repeated key keeps its last value.
    const QList<QByteArray> pieces = payload.left(pos).split(';');
    for (const QByteArray &piece : pieces) {
        const QList<QByteArray> parts = piece.split('=');
        if (parts.size() != 2)
            continue;
        m_mapFields.insert(QString::fromUtf8(parts.at(0)), parts.at(1));
    }
}

QString BarcodeParse::fieldText(const QString &key) const
{
    const auto it = m_mapFields.constFind(key);
    // A missing key gives an empty string; a stored value is cut at its first zero byte.
    return it == m_mapFields.constEnd() ? QString() : textUpToZero(it.value());
}

void BarcodeParse::fillGrades(STRUCT_BQ &bq) const
{
    // A missing overall key sets only element 0 to -1 and leaves the others as they were; an
    // overall -1 also stops; otherwise each later element is its field as an int, -1 when absent
    // and 0 when not a number.
    const auto fill = [this](const QString &prefix, const char *const *suffixes, int *grades, int count) {
        const QString overallKey = prefix + QLatin1String(suffixes[0]);
        if (!m_mapFields.contains(overallKey)) {
            grades[0] = -1;
            return;
        }
        grades[0] = fieldText(overallKey).toInt();
        if (grades[0] == -1)
            return;
        for (int i = 1; i < count; ++i) {
            const QString key = prefix + QLatin1String(suffixes[i]);
            grades[i] = m_mapFields.contains(key) ? fieldText(key).toInt() : -1;
        }
    };
    fill(QStringLiteral("BQ15415_"), kSuffix15415, bq.nBQ15415, 13);
    fill(QStringLiteral("BQ15416_"), kSuffix15416, bq.nBQ15416, 10);
    fill(QStringLiteral("BQ29158_"), kSuffix29158, bq.nBQ29158, 14);
}

QString BarcodeParse::configLibText(const QString &number) const
{
    bool ok = false;
    // Field values count from 1 and the map from 0: "3" looks up index 2, and if unnamed shows "3"
    // as is; "1" with no name at index 0 gives n=0, and empty or non-numeric text gives -1, both
    // falling to the current-library label.
    qint64 n = number.toLongLong(&ok);
    n = ok ? n - 1 : -1;
    // The range check keeps the narrowing to int exact for huge values.
    if (n >= INT_MIN && n <= INT_MAX) {
        const auto it = m_mapConfigLibNames.constFind(static_cast<int>(n));
        if (it != m_mapConfigLibNames.constEnd())
            return it.value();
    }
    if (n > 0)
        return number;
    return m_strCurrentLib;
}

void BarcodeParse::emitRecord(bool group)
{
    STRUCT_BARCODE_INFO info;
    // Grades are filled first because the quality letter below may read them.
    fillGrades(info.struBQ);
    ZDDeviceConfigs *configs = ZDDeviceConfigs::instance();
    info.strSymbologyId = fieldText(QStringLiteral("Barcode Symbology ID"));
    info.strSymbology = configs->symbologyName(info.strSymbologyId);
    const QString ppm = fieldText(QStringLiteral("Barcode PPM"));
    if (!ppm.isEmpty() && ppm != QLatin1String("0"))
        info.strPPM = QString::number(ppm.toFloat() * 0.0625, 'f', 2);
    info.strAI = fieldText(QStringLiteral("Barcode AI"));
    info.strConfigLib = configLibText(fieldText(QStringLiteral("CfgLibId")));
    info.strTime = fieldText(QStringLiteral("Barcode Time"));
    info.strLength = fieldText(QStringLiteral("Barcode Length"));
    info.strScore = fieldText(QStringLiteral("Barcode Score"));
    info.byteData = m_mapFields.value(QStringLiteral("Barcode Data"));
    if (m_bGradeBQ) {
        // 1D symbologies use the 15416 overall grade, 2D ones the 29158 or 15415 set as m_bBQ29158
        // chooses; a negative grade leaves quality empty.
        int grade = info.struBQ.nBQ15416[0];
        if (configs->is2DSymbology(info.strSymbologyId))
            grade = m_bBQ29158 ? info.struBQ.nBQ29158[0] : info.struBQ.nBQ15415[0];
        if (grade >= 0)
            info.strQuality = gradeToText(grade);
    } else {
        // A missing or non-numeric quality field gives 0 and thus an empty quality.
        info.strQuality = scoreToText(fieldText(QStringLiteral("Barcode Quality")).toInt());
    }
    if (group) {
        info.strOwnerSN = fieldText(QStringLiteral("Owner SN"));
        info.strOwnerMAC = fieldText(QStringLiteral("Owner MAC"));
        info.strOwnerIP = fieldText(QStringLiteral("Owner IP"));
        info.strGrRole = fieldText(QStringLiteral("Gr Role"));
    } else {
        info.strOwnerSN = m_strOwnSn;
        info.strOwnerMAC = m_strOwnMac;
        info.strOwnerIP = m_strOwnIp;
    }
    emit onSignalShowBarcodeInfo(info);
    // Grades go out after the record, as a separate copy.
    if (m_bGradeBQ)
        emit onSignalShowBQ(STRUCT_BQ(info.struBQ));
}
