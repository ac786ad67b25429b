/*
 * Parses the device's test messages and turns them into table rows and read-rate counters.
 * appendData picks the path. In mode 1 it splits the message into letter-keyed records. A message
 * with the report marker at bytes 6 and 7 is read as a JSON test report from byte 12. Anything
 * else goes to the base pane's appendData. Each path updates m_nTriggers, m_nReads and m_nTimeSum
 * with saturating helpers, then passes a STRUCT_TEST_RESULT to the virtual addTestRow, which the
 * Ex subclass overrides to list every code of a report in wider columns. In mode 4, reads and
 * decode time build up per trigger and reach the totals only at trigger end.
 */
#include "scannerview/ResultOutputTestWidget.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDSplit.h"
#include "scannerview/ResultOutputTable.h"

#include <cJSON.h>

#include <QDebug>
#include <QRegularExpression>
#include <QTableView>

#include <climits>
#include <cmath>
#include <memory>

namespace {

using TestJsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

cJSON *testJsonMember(cJSON *object, const char *key)
{
    // Every lookup goes through here, so a non-object parent (array, string or null) gives nullptr
    // instead of being searched. Keys match case-sensitively.
    return cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, key) : nullptr;
}

// A number member; false (value untouched) when missing or of another type.
bool testJsonNumber(cJSON *object, const char *key, double &value)
{
    cJSON *m = testJsonMember(object, key);
    // cJSON_IsNumber is false for nullptr, so a missing key and a value of the wrong type both
    // return false here.
    if (!cJSON_IsNumber(m) || std::isnan(m->valuedouble))
        return false;
    value = m->valuedouble;
    return true;
}

// A number member as an int, clamped to the int range.
bool testJsonInt(cJSON *object, const char *key, int &value)
{
    double d = 0;
    if (!testJsonNumber(object, key, d))
        return false;
    // Out-of-range values saturate and others truncate toward zero: 3e10 gives INT_MAX and -7.9
    // gives -7.
    value = d >= double(INT_MAX) ? INT_MAX : d <= double(INT_MIN) ? INT_MIN : int(d);
    return true;
}

// true, false or a number (non-zero is true).
bool testJsonBool(cJSON *object, const char *key, bool &value)
{
    cJSON *m = testJsonMember(object, key);
    if (cJSON_IsBool(m)) {
        value = cJSON_IsTrue(m);
        return true;
    }
    if (cJSON_IsNumber(m)) {
        // Any non-zero number counts as true, so 0.5 and -1 both give true.
        value = m->valuedouble != 0;
        return true;
    }
    return false;
}

bool testJsonString(cJSON *object, const char *key, QString &value)
{
    cJSON *m = testJsonMember(object, key);
    // Non-strings and string items with no text leave value unchanged.
    if (!cJSON_IsString(m) || !m->valuestring)
        return false;
    value = QString::fromUtf8(m->valuestring);
    return true;
}

// The integer part of sum + add, held within the int range.
int clampedSum(double sum, double add)
{
    const double total = sum + add;
    // If the total is NaN, for example +inf plus -inf, the counter keeps its current value and NaN
    // is never converted. Otherwise 2147483000 plus 1000 clamps to INT_MAX, and 10 plus -5.7 gives
    // 4.
    if (std::isnan(total))
        return int(sum);
    if (total >= double(INT_MAX))
        return INT_MAX;
    if (total <= double(INT_MIN))
        return INT_MIN;
    return int(total);
}

// A decimal text as a number to add to a counter: digits beyond the 64-bit range count as
// beyond the int range (the sum then clamps); anything else that is not a number adds 0.
double decimalForSum(const QString &text)
{
    bool ok = false;
    // "35" gives 35. "99999999999999999999" fails here but matches the pattern below, giving
    // 1e300, so clampedSum saturates at INT_MAX. "3.5" and "" give 0.
    const qint64 v = text.toLongLong(&ok);
    if (ok)
        return double(v);
    // static, so the pattern is compiled only once.
    static const QRegularExpression digits(QStringLiteral("^\\s*([+-]?)\\d+\\s*$"));
    const QRegularExpressionMatch m = digits.match(text);
    if (!m.hasMatch())
        return 0.0;
    return m.captured(1) == QLatin1String("-") ? -1e300 : 1e300;
}

int clampedIncrement(int value)
{
    // Saturates at INT_MAX, so a counter never wraps to a negative value.
    return value == INT_MAX ? value : value + 1;
}

void fillQualityArray(cJSON *standard, const char *const *suffixes, int *grades, int count)
{
    // A missing standard object leaves all its grades as they were, and each missing key leaves
    // its own slot unchanged.
    if (!cJSON_IsObject(standard))
        return;
    for (int i = 0; i < count; ++i)
        testJsonInt(standard, suffixes[i], grades[i]);
}

// Each key's position is the index it fills in the grade array, so "cALL" fills index 0, the slot
// gradeLetter reads.
const char *const kTestSuffix15415[13] = {"cALL", "cDEC", "cSC",  "cMOD", "cRM",  "cFPD", "cFID",
                                          "cVID", "cAN",  "cGN",  "cUEC", "cPGH", "cPGV"};
const char *const kTestSuffix15416[10] = {"cALL", "cDEC", "cEDGE", "cSC", "cMINR",
                                          "cMINE", "cMOD", "cQZ",  "cDCE", "cDEF"};
const char *const kTestSuffix29158[14] = {"cALL", "cDEC", "cCC",  "cCM",  "cRM",  "cFPD", "cFID",
                                          "cVID", "cAN",  "cGN",  "cUEC", "cPGH", "cPGV", "cMR"};

bool fillCodeQuality(cJSON *root, STRUCT_BQ &bq)
{
    // Without this object the whole report is rejected, and readTestReport returns false.
    cJSON *quality = testJsonMember(root, "CodeQualitySt");
    if (!cJSON_IsObject(quality))
        return false;
    // The counts passed must equal the table sizes above (10, 13, 14), or the loop reads past a
    // table.
    fillQualityArray(testJsonMember(quality, "ISO15416"), kTestSuffix15416, bq.nBQ15416, 10);
    fillQualityArray(testJsonMember(quality, "ISO15415"), kTestSuffix15415, bq.nBQ15415, 13);
    fillQualityArray(testJsonMember(quality, "ISO29158"), kTestSuffix29158, bq.nBQ29158, 14);
    return true;
}

TestJsonPtr parseTestJson(const QByteArray &json)
{
    // The bytes are not zero-terminated: parse within their length.
    return TestJsonPtr(cJSON_ParseWithLength(json.constData(), size_t(json.size())), &cJSON_Delete);
}

} // namespace

bool readCodeQuality(const QByteArray &json, STRUCT_BQ &bq)
{
    // The unique_ptr frees the parsed tree on every return path.
    TestJsonPtr root = parseTestJson(json);
    return root && fillCodeQuality(root.get(), bq);
}

bool readTestReport(const QByteArray &json, STRUCT_TEST_RESULT &record)
{
    TestJsonPtr root = parseTestJson(json);
    if (!root || !cJSON_IsObject(root.get()))
        return false;
    // bq is filled on its own, so record.struBQ is only overwritten once the quality object is
    // known to exist.
    STRUCT_BQ bq;
    if (!fillCodeQuality(root.get(), bq))
        return false;
    record.struBQ = bq;
    cJSON *r = root.get();
    // A missing key leaves the record's default: false for the flags and "/" for the texts.
    testJsonBool(r, "result", record.bResult);
    testJsonBool(r, "endFlag", record.bEnd);
    testJsonString(r, "ip", record.strIp);
    testJsonString(r, "mac", record.strMac);
    testJsonString(r, "sn", record.strSn);
    cJSON *list = testJsonMember(r, "list");
    // A report with no list is still accepted, with no codes.
    if (!cJSON_IsArray(list))
        return true;
    ZDDeviceConfigs *configs = ZDDeviceConfigs::instance();
    cJSON *item = nullptr;
    cJSON_ArrayForEach(item, list)
    {
        STRUCT_TEST_CODE code;
        // Items lacking either len or c_q are skipped. Non-object items fail here too, because
        // member lookup gives nullptr.
        if (!testJsonInt(item, "len", code.nLength) || !testJsonInt(item, "c_q", code.nScore))
            continue;
        double ppm = 0;
        const bool hasPpm = testJsonNumber(item, "ppm", ppm);
        // The raw ppm is scaled by 0.0625, so 40 becomes "2.50". A missing or non-positive ppm
        // leaves strPPM empty.
        if (hasPpm && ppm > 0)
            code.strPPM = QString::number(ppm * 0.0625, 'f', 2);
        double decodeTime = 0;
        // record.dTime ends up holding the last item's d_t, or 0 when that value was not positive.
        // A value of 7.5 shows as "7.50ms".
        if (testJsonNumber(item, "d_t", decodeTime)) {
            if (decodeTime > 0) {
                code.strTime = QStringLiteral("%1ms").arg(decodeTime, 0, 'f', 2);
                record.dTime = decodeTime;
            } else {
                record.dTime = 0;
            }
        }
        double matchLevel = 0;
        // The matching level is only shown when the same item has a positive ppm.
        if (testJsonNumber(item, "i_s", matchLevel) && hasPpm && ppm > 0)
            code.strMatchLevel = QString::number(matchLevel, 'f', 2);
        testJsonInt(item, "l_id", code.nLibId);
        int symbologyId = 0;
        // Without c_id, strSymbologyId stays empty and symbologyName is still asked for the empty
        // id.
        if (testJsonInt(item, "c_id", symbologyId))
            code.strSymbologyId = QString::number(symbologyId);
        code.strSymbology = configs->symbologyName(code.strSymbologyId);
        int ai = 0;
        if (testJsonInt(item, "ai", ai))
            code.strAI = QString::number(ai);
        QString hex;
        if (testJsonString(item, "code", hex))
            code.strData = decodeDeviceBytes(QByteArray::fromHex(hex.toLatin1()), false);
        record.listCodes.append(code);
    }
    return true;
}

// ---- ResultOutputTestWidget ----

ResultOutputTestWidget::ResultOutputTestWidget(QWidget *parent) : ResultOutputNetWidget(parent)
{
    m_strHeadKey = QStringLiteral("TestOutputHead");
}

ResultOutputTestWidget::~ResultOutputTestWidget() = default;

QString ResultOutputTestWidget::rateText() const
{
    // 3 reads in 4 triggers gives "75.00%". With no triggers it gives "0.00%" instead of dividing
    // by zero.
    const double rate = m_nTriggers > 0 ? double(m_nReads) * 100.0 / double(m_nTriggers) : 0.0;
    return QStringLiteral("%1%").arg(rate, 0, 'f', 2);
}

QString ResultOutputTestWidget::gradeLetter(const QString &symbologyId, const STRUCT_BQ &bq) const
{
    // Non-2D codes use the first ISO15416 grade. 2D codes use ISO29158 or ISO15415, chosen by the
    // parser flag. A negative grade gives an empty text.
    int grade = bq.nBQ15416[0];
    if (ZDDeviceConfigs::instance()->is2DSymbology(symbologyId))
        grade = m_parser.m_bBQ29158 ? bq.nBQ29158[0] : bq.nBQ15415[0];
    return grade >= 0 ? gradeToText(grade) : QString();
}

void ResultOutputTestWidget::appendData(const QByteArray &message, bool flag)
{
    // Cleared for each message, so addRow counts at most one read and one trigger while this
    // message is handled.
    m_bFrameCounted = false;
    if (m_nMode == 1) {
        appendLetterRecords(message);
        return;
    }
    // Outside mode 1, a message too short to hold the marker bytes is dropped and never reaches
    // the base pane.
    if (message.size() < 8)
        return;
    if (static_cast<unsigned char>(message.at(6)) == 0xFF && static_cast<unsigned char>(message.at(7)) == 0x01) {
        appendTestReport(message);
        return;
    }
    ResultOutputNetWidget::appendData(message, flag);
}

void ResultOutputTestWidget::clearResults()
{
    ResultOutputNetWidget::clearResults();
    m_nTimeSum = 0;
    m_nReads = 0;
    m_nTriggers = 0;
}

void ResultOutputTestWidget::buildHeaders()
{
    m_listHeaders.clear();
    // This column order matches the setCell indices 0 to 5 in addTestRow.
    for (const char *key : {"#IDS_ReadResult", "#IDS_BarCode_Content", "#IDS_CodeSystem", "#IDS_CurrentReadRate",
                            "#IDS_DecodeTime_ms"})
        m_listHeaders << translateText(QString::fromLatin1(key));
    m_listHeaders << translateText(m_parser.m_bGradeBQ ? QStringLiteral("#IDS_EngravingQuality")
                                                       : QStringLiteral("#IDS_BarCode_Quality"));
}

void ResultOutputTestWidget::addRow(STRUCT_BARCODE_INFO &info)
{
    // In mode 2 a no-read message adds neither a row nor a count.
    if (m_nMode == 2 && isNoReadMessage(info.byteData)) {
        m_bLastWasRead = false;
        return;
    }
    if (!m_bFrameCounted) {
        m_nReads = clampedIncrement(m_nReads);
        m_nTriggers = clampedIncrement(m_nTriggers);
        m_bFrameCounted = true;
        // strTime is added as a decimal. Text that is not a number adds 0.
        m_nTimeSum = clampedSum(m_nTimeSum, decimalForSum(info.strTime));
    }
    STRUCT_TEST_RESULT record;
    record.bResult = true;
    record.strData = decodeDeviceBytes(info.byteData, false);
    record.strSymbology = info.strSymbology;
    record.strSymbologyId = info.strSymbologyId;
    record.strTime = info.strTime;
    record.strQuality = info.strQuality;
    record.struBQ = info.struBQ;
    // The rate is taken after counting, so this row includes its own read.
    record.strReadRate = rateText();
    addTestRow(record);
    if (m_parser.m_bGradeBQ)
        emit onSignalShowBQ(record.struBQ);
}

void ResultOutputTestWidget::endTrigger()
{
    // Only mode 4 counts at trigger end: one trigger, plus one read and the average time when any
    // code was read. With 2 reads totalling 25, integer division adds 12.
    if (m_nMode == 4) {
        m_nTriggers = clampedIncrement(m_nTriggers);
        m_bTriggerEnded = true;
        if (m_nTriggerReads > 0) {
            m_nReads = clampedIncrement(m_nReads);
            m_nTimeSum = clampedSum(m_nTimeSum, double(m_nTriggerTime / m_nTriggerReads));
        }
    }
    // The per-trigger totals are cleared in every mode, so the next trigger starts from zero.
    m_nTriggerReads = 0;
    m_nTriggerTime = 0;
}

void ResultOutputTestWidget::appendTestReport(const QByteArray &message)
{
    STRUCT_TEST_RESULT record;
    // The JSON starts at byte 12. A report that does not parse changes nothing.
    if (!readTestReport(message.mid(12), record))
        return;
    // An end report closes the trigger and adds no row.
    if (record.bEnd) {
        endTrigger();
        return;
    }
    m_bTriggerEnded = false;
    if (m_nMode == 4) {
        if (record.bResult) {
            m_nTriggerReads = clampedIncrement(m_nTriggerReads);
            m_nTriggerTime = clampedSum(m_nTriggerTime, record.dTime);
        }
    } else {
        m_nTriggers = clampedIncrement(m_nTriggers);
        if (record.bResult) {
            m_nReads = clampedIncrement(m_nReads);
            m_nTimeSum = clampedSum(m_nTimeSum, record.dTime);
        }
    }
    // Failed reports get a row too. On this path the record's rate text stays "/".
    addTestRow(record);
    if (m_parser.m_bGradeBQ)
        emit onSignalShowBQ(record.struBQ);
}

void ResultOutputTestWidget::appendLetterRecords(const QByteArray &message)
{
    // Everything up to and including the first 'N' is skipped, and the rest is split on 'G'. Empty
    // pieces from doubled or trailing 'G's are removed, so "…N<a>GG<b>G" yields two records.
    const int n = message.indexOf('N');
    if (n < 0)
        return;
    QList<QByteArray> pieces = message.mid(n + 1).split('G');
    pieces.removeAll(QByteArray());
    if (pieces.isEmpty())
        return;
    // One read and one trigger per message, however many records it holds, and all its rows share
    // the same rate text.
    m_nReads = clampedIncrement(m_nReads);
    m_nTriggers = clampedIncrement(m_nTriggers);
    const QString rate = rateText();
    ZDDeviceConfigs *configs = ZDDeviceConfigs::instance();
    QString lastTime;
    for (const QByteArray &piece : qAsConst(pieces)) {
        // Each piece gets its 'G' back before ZDSplit reads it; the keys read below are M, S, G, J
        // and Q.
        const ZDSplit split(QString::fromLatin1(piece + 'G'), 1);
        STRUCT_TEST_RESULT record;
        record.bResult = true;
        record.strTime = split.value(QStringLiteral("M"));
        record.strSymbologyId = split.value(QStringLiteral("S"));
        record.strSymbology = configs->symbologyName(record.strSymbologyId);
        record.strData = decodeDeviceBytes(QByteArray::fromHex(split.value(QStringLiteral("G")).toLatin1()), false);
        record.strReadRate = rate;
        STRUCT_BQ bq;
        // The J field is hex-encoded JSON. When it is missing or does not parse, struBQ keeps its
        // default.
        if (readCodeQuality(QByteArray::fromHex(split.value(QStringLiteral("J")).toLatin1()), bq))
            record.struBQ = bq;
        if (m_parser.m_bGradeBQ)
            record.strQuality = gradeLetter(record.strSymbologyId, record.struBQ);
        else
            record.strQuality = scoreToText(split.value(QStringLiteral("Q")).toInt());
        lastTime = record.strTime;
        addTestRow(record);
    }
    // Only the last record's M value is added, once per message.
    m_nTimeSum = clampedSum(m_nTimeSum, decimalForSum(lastTime));
}

void ResultOutputTestWidget::addTestRow(STRUCT_TEST_RESULT &record)
{
    // Without a model nothing is shown, and m_bLastWasRead is left as it was.
    if (!m_model)
        return;
    // Signals are blocked and updates turned off while the row is built, so the view redraws once.
    // blockSignals returns the earlier state, which is restored at the end.
    const bool blocked = m_tableView->blockSignals(true);
    m_tableView->setUpdatesEnabled(false);
    makeRoomFor(1);
    const int row = m_model->rowCount();
    m_model->insertRows(row, 1);
    setCell(row, 0, record.bResult ? QStringLiteral("OK") : QStringLiteral("NG"));
    m_bLastWasRead = record.bResult;
    setCell(row, 1, record.strData);
    setCell(row, 2, record.strSymbology);
    setCell(row, 3, record.strReadRate);
    setCell(row, 4, record.strTime);
    // When grading is on, the letter is worked out again from struBQ, and strQuality is not used.
    setCell(row, 5, m_parser.m_bGradeBQ ? gradeLetter(record.strSymbologyId, record.struBQ) : record.strQuality);
    scheduleScroll();
    m_tableView->setUpdatesEnabled(true);
    m_tableView->blockSignals(blocked);
}

void ResultOutputTestWidget::finishTrigger()
{
    endTrigger();
}

void ResultOutputTestWidget::addNG()
{
    // Counts a trigger with no read, which lowers the rate. The row shows NG, with "/" in the text
    // columns.
    m_nTriggers = clampedIncrement(m_nTriggers);
    STRUCT_TEST_RESULT record;
    record.bResult = false;
    record.strReadRate = rateText();
    addTestRow(record);
}

void ResultOutputTestWidget::getStatistics(int &triggers, int &reads, int &timeSum)
{
    // Only the totals are copied; the mode 4 per-trigger values still building up are not
    // included.
    triggers = m_nTriggers;
    reads = m_nReads;
    timeSum = m_nTimeSum;
}

void ResultOutputTestWidget::resetStatistics()
{
    // Unlike clearResults, this leaves the rows in place.
    m_nTriggers = 0;
    m_nReads = 0;
    m_nTimeSum = 0;
}

// ---- ResultOutputTestExWidget ----

ResultOutputTestExWidget::ResultOutputTestExWidget(QWidget *parent) : ResultOutputTestWidget(parent)
{
    m_strHeadKey = QStringLiteral("TestExOutputHead");
}

ResultOutputTestExWidget::~ResultOutputTestExWidget() = default;

void ResultOutputTestExWidget::setDevice(QPointer<ZDDeviceCommand> command, bool networkDevice)
{
    // As a QPointer, a deleted command reads as null, which addTestRow checks before asking it for
    // library names.
    m_command = command;
    m_bNetworkDevice = networkDevice;
}

void ResultOutputTestExWidget::buildHeaders()
{
    m_listHeaders.clear();
    // This order matches addTestRow. Columns 0 to 4 come first, then IP, MAC and serial at 5 to 7
    // on network devices only, then quality and three more.
    for (const char *key : {"#IDS_Type", "#IDS_Data", "#IDS_Length", "PPM", "#IDS_MatchingLevel"})
        m_listHeaders << translateText(QString::fromLatin1(key));
    if (m_bNetworkDevice)
        m_listHeaders << QStringLiteral("IP") << QStringLiteral("MAC") << translateText(QStringLiteral("#IDS_SerialNumber"));
    m_listHeaders << translateText(m_parser.m_bGradeBQ ? QStringLiteral("#IDS_EngravingQuality")
                                                       : QStringLiteral("#IDS_BarCode_Quality"));
    for (const char *key : {"#IDS_DecodeTime_ms", "#IDS_ConfigLib", "#IDS_AIPosition"})
        m_listHeaders << translateText(QString::fromLatin1(key));
}

void ResultOutputTestExWidget::addTestRow(STRUCT_TEST_RESULT &record)
{
    if (!m_model)
        return;
    const bool blocked = m_tableView->blockSignals(true);
    m_tableView->setUpdatesEnabled(false);
    // The quality column is 8 with the network columns and 5 without; time, library and AI follow
    // at +1 to +3.
    const int quality = m_bNetworkDevice ? 8 : 5;
    // Several codes per report: drop as many of the oldest rows as keep the table at the cap.
    makeRoomFor(record.listCodes.size());
    for (const STRUCT_TEST_CODE &code : qAsConst(record.listCodes)) {
        const int row = m_model->rowCount();
        m_model->insertRows(row, 1);
        // On success the row shows type, data and length. A failure with data shows data and
        // length, leaving type empty. A failure without data shows "NG" in the data column.
        if (record.bResult) {
            setCell(row, 0, code.strSymbology);
            setCell(row, 1, code.strData);
            setCell(row, 2, QString::number(code.nLength));
        } else if (!code.strData.isEmpty()) {
            setCell(row, 1, code.strData);
            setCell(row, 2, QString::number(code.nLength));
        } else {
            setCell(row, 1, QStringLiteral("NG"));
        }
        setCell(row, 3, code.strPPM);
        setCell(row, 4, code.strMatchLevel);
        if (m_bNetworkDevice) {
            setCell(row, 5, record.strIp);
            setCell(row, 6, record.strMac);
            setCell(row, 7, record.strSn);
        }
        if (m_parser.m_bGradeBQ)
            setCell(row, quality, gradeLetter(code.strSymbologyId, record.struBQ));
        else
            setCell(row, quality, code.nScore > 0 ? scoreToText(code.nScore) : QString());
        // Decode time is only shown for successful reports that carried a time.
        setCell(row, quality + 1, record.bResult && !code.strTime.isEmpty() ? code.strTime : QString());
        QString library;
        if (m_command) {
            // l_id is one-based: 1 maps to index 0 and the default -1 to -2. INT_MIN is kept as
            // is, so subtracting cannot overflow.
            const int index = code.nLibId == INT_MIN ? INT_MIN : code.nLibId - 1;
            library = m_command->configLibName(index);
            // With no name for that index, the row names the current config library when the
            // device reports one.
            if (library.isEmpty() && m_command->hasCurrentConfigLib())
                library = translateText(QStringLiteral("#IDS_CurrentConfigLib"));
        }
        setCell(row, quality + 2, library);
        setCell(row, quality + 3, code.strAI);
    }
    scheduleScroll();
    m_tableView->setUpdatesEnabled(true);
    m_tableView->blockSignals(blocked);
    // A report counts as a read only if it succeeded and listed at least one code.
    m_bLastWasRead = record.bResult && !record.listCodes.isEmpty();
}
