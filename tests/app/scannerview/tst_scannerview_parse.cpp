// The result message parser against frames written by fixtures/make_frames.py from the message
// layout, with the symbology names of the shipped data set.

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "scannerview/BarcodeParse.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Returns an empty array when the fixture file cannot be opened. Invalid JSON also yields an empty
// array. initTestCase fails the run in either case, so fixtureFrames never runs on an empty data
// set.
QJsonArray loadFrames()
{
    QFile file(QStringLiteral(SCANNERVIEW_FIXTURES "/frames.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Maps a fixture key to the matching text field of a parsed record. Fixture files name the fields,
// so the keys must match the member names exactly.
QString fieldOf(const STRUCT_BARCODE_INFO &info, const QString &name)
{
    if (name == QLatin1String("byteData"))
        return QString::fromUtf8(info.byteData.constData(), info.byteData.size()); // zero bytes too
    const QMap<QString, QString> fields{
        {QStringLiteral("strLength"), info.strLength},       {QStringLiteral("strSymbology"), info.strSymbology},
        {QStringLiteral("strSymbologyId"), info.strSymbologyId}, {QStringLiteral("strAI"), info.strAI},
        {QStringLiteral("strPPM"), info.strPPM},             {QStringLiteral("strTime"), info.strTime},
        {QStringLiteral("strQuality"), info.strQuality},     {QStringLiteral("strScore"), info.strScore},
        {QStringLiteral("strOwnerSN"), info.strOwnerSN},     {QStringLiteral("strOwnerMAC"), info.strOwnerMAC},
        {QStringLiteral("strOwnerIP"), info.strOwnerIP},     {QStringLiteral("strGrRole"), info.strGrRole},
        {QStringLiteral("strConfigLib"), info.strConfigLib}};
    // An unknown key gives a marker text rather than an empty string. A misspelt fixture key
    // therefore fails the compare instead of matching an empty field.
    return fields.value(name, QStringLiteral("<no such field>"));
}

// An unknown array name gives an empty list. A fixture entry under such a name only passes if it
// lists no grades.
QList<int> gradesOf(const STRUCT_BQ &bq, const QString &name)
{
    QList<int> out;
    if (name == QLatin1String("nBQ15415"))
        out = QList<int>(std::begin(bq.nBQ15415), std::end(bq.nBQ15415));
    else if (name == QLatin1String("nBQ15416"))
        out = QList<int>(std::begin(bq.nBQ15416), std::end(bq.nBQ15416));
    else if (name == QLatin1String("nBQ29158"))
        out = QList<int>(std::begin(bq.nBQ29158), std::end(bq.nBQ29158));
    return out;
}

QList<int> jsonInts(const QJsonValue &value)
{
    QList<int> out;
    for (const QJsonValue &v : value.toArray())
        out << v.toInt();
    return out;
}

// Everything the parser emits, in order: "info" or "grade" per signal.
struct Recorder : QObject
{
    QStringList order;
    QList<STRUCT_BARCODE_INFO> infos;
    QList<STRUCT_BQ> grades;
    void attach(BarcodeParse &parser)
    {
        connect(&parser, &BarcodeParse::onSignalShowBarcodeInfo, this, [this](STRUCT_BARCODE_INFO &info) {
            order << QStringLiteral("info");
            infos << info;
        });
        connect(&parser, &BarcodeParse::onSignalShowBQ, this, [this](STRUCT_BQ bq) {
            order << QStringLiteral("grade");
            grades << bq;
        });
    }
};

// Overrides the clear-frame hook to keep each frame it receives, so a test can see exactly what
// reached it.
class ClearRecordingParser : public BarcodeParse
{
public:
    QList<QByteArray> cleared;

protected:
    void onClearFrame(const QByteArray &frame) override { cleared << frame; }
};

// Gives the parser owner identity and library names before parsing. Fixtures can then expect the
// owner fields and library names of every record.
void setOwner(BarcodeParse &parser)
{
    parser.m_strOwnIp = QStringLiteral("10.0.0.5");
    parser.m_strOwnMac = QStringLiteral("AA-BB-CC-00-11-22");
    parser.m_strOwnSn = QStringLiteral("SN-OWN-1");
    parser.setConfigLibNames({{1, QStringLiteral("LibB")}}, true);
}

} // namespace

class TestScannerViewParse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(ZDDeviceConfigs::initInstance());
        QCOMPARE(ZDDeviceConfigs::instance()->symbologyName(QStringLiteral("21")), QStringLiteral("QR Code"));
        QVERIFY(!loadFrames().isEmpty());
    }

    void fixtureFrames_data()
    {
        QTest::addColumn<QJsonObject>("fixture");
        for (const QJsonValue &v : loadFrames())
            QTest::newRow(qPrintable(v.toObject().value(QStringLiteral("name")).toString())) << v.toObject();
    }

    // Every record's listed fields; grading on gives info then grade per record, in order; all of
    // it before parse returns.
    void fixtureFrames()
    {
        QFETCH(QJsonObject, fixture);
        BarcodeParse parser;
        setOwner(parser);
        // Both switches come from the fixture, so one frame set covers grading on and off.
        parser.m_bGradeBQ = fixture.value(QStringLiteral("gradeBQ")).toBool();
        parser.m_bBQ29158 = fixture.value(QStringLiteral("bq29158")).toBool();
        Recorder recorder;
        recorder.attach(parser);
        const QByteArray frame = QByteArray::fromHex(fixture.value(QStringLiteral("frame")).toString().toLatin1());
        parser.parse(frame);
        // Grade records follow result and group records only.
        const int type = frame.size() < 8 ? 0 : quint8(frame.at(6)) * 256 + quint8(frame.at(7));
        const bool graded = parser.m_bGradeBQ && (type == 0x1021 || type == 0x0821 || type == 0x1025);

        const QJsonArray expected = fixture.value(QStringLiteral("records")).toArray();
        QCOMPARE(recorder.infos.size(), expected.size());
        QStringList order;
        for (int i = 0; i < expected.size(); ++i) {
            order << QStringLiteral("info");
            const QJsonObject want = expected.at(i).toObject();
            for (auto it = want.begin(); it != want.end(); ++it) {
                if (it.key() == QLatin1String("grades")) {
                    const QJsonObject g = it.value().toObject();
                    for (auto k = g.begin(); k != g.end(); ++k)
                        QCOMPARE(gradesOf(recorder.infos.at(i).struBQ, k.key()), jsonInts(k.value()));
                    continue;
                }
                QString value = it.value().toString();
                // "@current" in a fixture stands for the translated current-library text, which
                // depends on the loaded language.
                if (value == QLatin1String("@current"))
                    value = translateText(QStringLiteral("#IDS_CurrentConfigLib"));
                QCOMPARE(fieldOf(recorder.infos.at(i), it.key()), value);
            }
            if (graded)
                order << QStringLiteral("grade");
        }
        QCOMPARE(recorder.order, order);
        // Each grade signal must carry the same grades as the record it follows.
        for (int i = 0; i < recorder.grades.size(); ++i)
            QVERIFY(recorder.grades.at(i) == recorder.infos.at(i).struBQ);
        // The parser stays usable: the next message is read as usual.
        recorder.infos.clear();
        // This expects the first fixture frame to yield exactly one record.
        parser.parse(QByteArray::fromHex(loadFrames().first().toObject().value(QStringLiteral("frame")).toString().toLatin1()));
        QCOMPARE(recorder.infos.size(), 1);
    }

    void clearFrameReachesTheHook()
    {
        ClearRecordingParser parser;
        Recorder recorder;
        recorder.attach(parser);
        // The record list and field map are filled first, so the test can show that the clear
        // frame empties them.
        parser.m_listRecords << "left";
        parser.m_mapFields.insert(QStringLiteral("k"), "v");
        const QByteArray clear = QByteArray("QOMRAX\xFF\x01\x00\x00\x00\x02{}", 14);
        parser.parse(clear);
        QCOMPARE(parser.cleared, QList<QByteArray>{clear});
        QVERIFY(parser.m_listRecords.isEmpty());
        QVERIFY(parser.m_mapFields.isEmpty());
        QVERIFY(recorder.order.isEmpty());
    }

    void libraryNames()
    {
        BarcodeParse parser;
        // Without a current-configuration entry the text keeps its value.
        parser.m_strCurrentLib = QStringLiteral("kept");
        // With false and no current-configuration entry, m_strCurrentLib must stay as set. It then
        // stands in for the ids that find no name.
        parser.setConfigLibNames({{0, QStringLiteral("First")}}, false);
        QCOMPARE(parser.m_strCurrentLib, QStringLiteral("kept"));
        parser.setConfigLibName(4, QStringLiteral("Fifth"));
        Recorder recorder;
        recorder.attach(parser);
        // Builds a frame of type 0x1021: the six header letters and the type, then a four-byte
        // length whose last byte holds the payload size. The payload is the totals followed by the
        // record body, which is preceded by three fixed bytes and a two-byte size. Payloads must
        // stay under 256 bytes for these single length bytes.
        const auto frameWithLib = [](const QByteArray &lib) {
            const QByteArray body = "CfgLibId=" + lib + ";Barcode Data=D;";
            QByteArray payload = "Total Barcode Length=1;Total Barcode Data=D;";
            payload += QByteArray("\x10\x21\x00", 3) + char(0) + char(body.size()) + body;
            QByteArray frame("QOMRAX\x10\x21", 8);
            frame += QByteArray("\x00\x00\x00", 3) + char(payload.size());
            return frame + payload;
        };
        for (const QByteArray lib : {"1", "5", "3", "x", "0", "-2147483648", "99999999999"})
            parser.parse(frameWithLib(lib));
        QStringList libs;
        for (const STRUCT_BARCODE_INFO &info : recorder.infos)
            libs << info.strConfigLib;
        // Ids look one-based: "1" finds index 0 and "5" finds index 4. "3" has no entry and keeps
        // its digits, and so does the over-long "99999999999". "x", "0" and the lowest int give
        // the current-library text.
        QCOMPARE(libs, (QStringList{"First", "Fifth", "3", "kept", "kept", "kept", "99999999999"}));
    }

    void gradeAndScoreTexts_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("score");
        // -1 is the unset value: its grade text is "-" and its score text is empty, as it is for
        // 0. Grades 1 to 4 read D to A and anything else reads F. Scores run D from 1 to 54, C
        // from 55, B from 70 and A from 85.
        QTest::newRow("-1") << -1 << "-" << "";
        QTest::newRow("0") << 0 << "F" << "";
        QTest::newRow("1") << 1 << "D" << "D";
        QTest::newRow("2") << 2 << "C" << "D";
        QTest::newRow("3") << 3 << "B" << "D";
        QTest::newRow("4") << 4 << "A" << "D";
        QTest::newRow("5") << 5 << "F" << "D";
        QTest::newRow("54") << 54 << "F" << "D";
        QTest::newRow("55") << 55 << "F" << "C";
        QTest::newRow("69") << 69 << "F" << "C";
        QTest::newRow("70") << 70 << "F" << "B";
        QTest::newRow("84") << 84 << "F" << "B";
        QTest::newRow("85") << 85 << "F" << "A";
    }
    void gradeAndScoreTexts()
    {
        QFETCH(int, value);
        QFETCH(QString, grade);
        QFETCH(QString, score);
        QCOMPARE(gradeToText(value), grade);
        QCOMPARE(scoreToText(value), score);
    }

    // A default grade record is all -1, and the metatype copies it whole.
    void gradeRecordMetaType()
    {
        STRUCT_BQ bq;
        QCOMPARE(gradesOf(bq, QStringLiteral("nBQ29158")), QVector<int>(14, -1).toList());
        // Changing one element makes the copy check below cover the whole array, not just a
        // default record.
        bq.nBQ15415[12] = 3;
        BarcodeParse parser; // registers the types
        QVERIFY(QMetaType::type("STRUCT_BQ") != QMetaType::UnknownType);
        const QVariant v = QVariant::fromValue(bq);
        QVERIFY(v.value<STRUCT_BQ>() == bq);
        void *made = QMetaType::create(QMetaType::type("STRUCT_BQ"));
        // A record made through the metatype must equal a default one, with all grades -1.
        QVERIFY(*static_cast<STRUCT_BQ *>(made) == STRUCT_BQ());
        QMetaType::destroy(QMetaType::type("STRUCT_BQ"), made);
    }
};

QTEST_GUILESS_MAIN(TestScannerViewParse)
#include "tst_scannerview_parse.moc"
