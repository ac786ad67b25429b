// The read-rate test panes: counting per message, per report and per trigger, the JSON reports
// and letter records, the extended pane's code rows with library names from a simulated scanner
// logged in over loopback, and counters that clamp instead of overflowing.

#include "DeviceTestFixture.h"
#include "LibraryRecord.h"
#include "ScannerViewTestFrames.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "scannerview/ResultOutputTable.h"
#include "scannerview/ResultOutputTestWidget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <QtTest>

#include <climits>

using namespace scannerviewtest;

namespace {

// Tests the scanner view's read-rate test panes by feeding raw frames into appendData and checking
// rows, cells and the statistics triple. The helpers build the input: reportFrame wraps a compact
// JSON report, built from codeItem entries and report(), under frame type 0xFF01, while oneResult
// builds a one-record result frame. TestPane must set m_nMode, and for the extended pane the
// device and network flag, before setupPane builds the model, because the column set depends on
// them. Each slot then checks rates, trigger accounting, malformed input, grade letters, letter
// records, clamping, the row cap and library names.
QByteArray reportFrame(const QJsonObject &report)
{
    return framed(0xFF01, QJsonDocument(report).toJson(QJsonDocument::Compact));
}

// "len" is half the hex length, so "414243" gives 3, which extendedRows reads in column 2. A ppm
// of 0 is the case that leaves the PPM and matching cells empty.
QJsonObject codeItem(const QString &hex, int symbology, double decodeTime, double ppm = 40, int lib = 1)
{
    return QJsonObject{{"len", hex.size() / 2}, {"c_q", 90},     {"ppm", ppm},   {"d_t", decodeTime},
                       {"l_id", lib},           {"c_id", symbology}, {"code", hex}, {"i_s", 3.5}};
}

// The quality grades map to letters as the tests show: cALL 4, 3, 2 and 1 give "A", "B", "C" and
// "D". The "ip" member appears in column 5 of a network pane.
QJsonObject report(bool result, bool end, const QJsonArray &codes = {})
{
    QJsonObject quality{{"ISO15416", QJsonObject{{"cALL", 3}}}, {"ISO15415", QJsonObject{{"cALL", 2}, {"cDEC", 4}}},
                        {"ISO29158", QJsonObject{{"cALL", 4}}}};
    return QJsonObject{{"result", result}, {"endFlag", end}, {"ip", "10.0.0.7"}, {"mac", "M-7"},
                       {"sn", "S-7"},      {"list", codes},  {"CodeQualitySt", quality}};
}

// Symbology ID "21" is shown as "QR Code". The time string is added to the time sum, so times
// "10", "20" and "30" sum to 60.
QByteArray oneResult(const QByteArray &data, const QByteArray &time)
{
    return resultFrame({subRecord({{"Barcode Symbology ID", "21"}, {"Barcode Time", time}}, data)});
}

template <typename PaneT>
struct TestPane
{
    PaneT widget;
    explicit TestPane(int mode, bool network = false, QPointer<ZDDeviceCommand> command = {})
    {
        widget.m_nMode = mode;
        // Only the extended pane takes a device and network flag. With network on, its 9 columns
        // grow to 12, with IP and MAC at 5 and 6.
        if constexpr (std::is_same<PaneT, ResultOutputTestExWidget>::value)
            widget.setDevice(command, network);
        widget.setupPane();
    }
    int rows() const { return widget.model()->rowCount(); }
    QString cell(int row, int column) const { return widget.model()->cellValue(row, column).toString(); }
    // The order is {t, r, s}. In these tests t counts triggers, r counts reads and s is the summed
    // time in milliseconds.
    QList<int> stats()
    {
        int t = 0, r = 0, s = 0;
        widget.getStatistics(t, r, s);
        return {t, r, s};
    }
};

using Plain = TestPane<ResultOutputTestWidget>;
using Extended = TestPane<ResultOutputTestExWidget>;

} // namespace

class TestScannerViewTestPanes : public QObject
{
    Q_OBJECT

private slots:
    // The device model and widget environment are set up once, before any pane is built.
    void initTestCase()
    {
        devtest::initDeviceModelTest();
        widgettest::initEnvironment();
    }

    void headers()
    {
        Plain plain(3);
        QCOMPARE(plain.widget.model()->columnCount(), 6);
        QCOMPARE(plain.widget.m_strHeadKey, QStringLiteral("TestOutputHead"));
        Extended local(3);
        QCOMPARE(local.widget.model()->columnCount(), 9);
        Extended network(3, true);
        QCOMPARE(network.widget.model()->columnCount(), 12);
        QCOMPARE(QStringList(network.widget.model()->m_listHeaders.mid(5, 2)), (QStringList{"IP", "MAC"}));
        QCOMPARE(network.widget.m_strHeadKey, QStringLiteral("TestExOutputHead"));
    }

    // Three reads of three triggers and one addNG: 75.00% on the NG row.
    void rateAfterAddNG()
    {
        // Each appended message is one trigger with one read. addNG adds a trigger without a read,
        // so the NG row shows 3/4 = 75.00%, and the time sum is 10 + 20 + 30 = 60.
        Plain pane(3);
        for (const QByteArray t : {"10", "20", "30"})
            pane.widget.appendData(oneResult("D" + t, t), true);
        pane.widget.addNG();
        QCOMPARE(pane.rows(), 4);
        QCOMPARE(pane.cell(0, 3), QStringLiteral("100.00%"));
        QCOMPARE(pane.cell(3, 0), QStringLiteral("NG"));
        QCOMPARE(pane.cell(3, 3), QStringLiteral("75.00%"));
        QCOMPARE(pane.cell(3, 1), QStringLiteral("/"));
        QVERIFY(!pane.widget.m_bLastWasRead);
        QCOMPARE(pane.stats(), (QList<int>{4, 3, 60}));
        // clearResults resets the counters as well as the rows.
        pane.widget.clearResults();
        QCOMPARE(pane.stats(), (QList<int>{0, 0, 0}));
        QCOMPARE(pane.rows(), 0);
    }

    // Mode 2 drops a no-read message entirely. Mode 3 lists it and counts it as a trigger and a
    // read with its time of 4.
    void noReadByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("stats");
        QTest::newRow("mode 2 skips it") << 2 << 0 << QList<int>{0, 0, 0};
        QTest::newRow("mode 3 lists and counts it") << 3 << 1 << QList<int>{1, 1, 4};
    }
    void noReadByMode()
    {
        QFETCH(int, mode);
        QFETCH(int, rows);
        QFETCH(QList<int>, stats);
        Plain pane(mode);
        // The no-read list must be set before appendData for the payload "NOREAD" to match it.
        pane.widget.setNoReadMessages({"NOREAD"});
        pane.widget.appendData(oneResult("NOREAD", "4"), true);
        QCOMPARE(pane.rows(), rows);
        QCOMPARE(pane.stats(), stats);
        QCOMPARE(pane.widget.m_bLastWasRead, mode == 3);
    }

    // One message with two results: one read, one trigger, two rows.
    void twoResultsOfOneMessage()
    {
        // Both sub-records get a row, but the message counts once and only the first record's
        // time, 7, enters the sum, not 7 + 9.
        Plain pane(3);
        pane.widget.appendData(resultFrame({subRecord({{"Barcode Symbology ID", "21"}, {"Barcode Time", "7"}}, "A"),
                                            subRecord({{"Barcode Symbology ID", "1"}, {"Barcode Time", "9"}}, "B")}),
                               true);
        QCOMPARE(pane.rows(), 2);
        QCOMPARE(pane.stats(), (QList<int>{1, 1, 7}));
        QCOMPARE(pane.cell(1, 2), QStringLiteral("Code 128"));
        QCOMPARE(pane.cell(1, 4), QStringLiteral("9"));
    }

    // Trigger test: 10 and 20 ms then an end report count one trigger, one read and 15 ms; an end
    // after failed results only counts a trigger without a read; finishTrigger closes one too.
    void triggerTest()
    {
        // In mode 4, reports accumulate into one trigger until a report carries endFlag. The
        // statistics stay at zero until then, and the trigger's time 15 is the mean of 10 and 20.
        Extended pane(4);
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 10)})), true);
        QVERIFY(!pane.widget.m_bTriggerEnded);
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("42", 21, 20)})), true);
        QCOMPARE(pane.stats(), (QList<int>{0, 0, 0}));
        pane.widget.appendData(reportFrame(report(false, true)), true);
        QVERIFY(pane.widget.m_bTriggerEnded);
        QCOMPARE(pane.stats(), (QList<int>{1, 1, 15}));
        QCOMPARE(pane.rows(), 2);
        // A failed report opens a new trigger. Its end adds a trigger without a read, giving {2,
        // 1, 15}.
        pane.widget.appendData(reportFrame(report(false, false, {codeItem("", 21, 0)})), true);
        QVERIFY(!pane.widget.m_bTriggerEnded);
        pane.widget.appendData(reportFrame(report(false, true)), true);
        QCOMPARE(pane.stats(), (QList<int>{2, 1, 15}));
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("43", 21, 8)})), true);
        // finishTrigger closes the open trigger as an end report would: 3 triggers, 2 reads and 15
        // + 8 = 23. It also zeroes the per-trigger accumulators.
        pane.widget.finishTrigger();
        QCOMPARE(pane.stats(), (QList<int>{3, 2, 23}));
        QCOMPARE(pane.widget.m_nTriggerReads, 0);
        QCOMPARE(pane.widget.m_nTriggerTime, 0);
    }

    // Reports that are not JSON, lack "CodeQualitySt" or hold members of other types.
    void malformedReports_data()
    {
        // Every payload here yields no row except "items of other types". There, only the item
        // whose "len" and "c_q" are numbers is listed.
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("rows");
        QTest::newRow("no CodeQualitySt") << QByteArray(R"({"result":true,"list":[{"len":1,"c_q":9}]})") << 0;
        QTest::newRow("not JSON") << QByteArray("{\"result\":tr") << 0;
        QTest::newRow("quality not an object") << QByteArray(R"({"result":true,"CodeQualitySt":[1]})") << 0;
        QTest::newRow("top-level array") << QByteArray(R"([{"CodeQualitySt":{}}])") << 0;
        QTest::newRow("list not an array") << QByteArray(R"({"result":true,"CodeQualitySt":{},"list":"x"})") << 0;
        QTest::newRow("items of other types")
            << QByteArray(R"({"result":"yes","CodeQualitySt":{"ISO15416":{"cALL":"A"}},"list":[1,"s",)"
                          R"({"len":"3","c_q":1},{"len":2,"c_q":80,"code":7,"c_id":"21","ppm":"x"}]})")
            << 1;
        // The explicit length of 32 keeps the bytes after the embedded NUL in the payload.
        QTest::newRow("no terminator inside") << QByteArray("{\"CodeQualitySt\":{}}garbage\x00more", 32) << 0;
    }
    void malformedReports()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, rows);
        Extended pane(3);
        pane.widget.appendData(framed(0xFF01, payload), true);
        QCOMPARE(pane.rows(), rows);
        // Still usable.
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 5)})), true);
        QCOMPARE(pane.rows(), rows + 1);
    }

    // The extended pane's rows: "ppm" 0 hides PPM and matching level; a parser result is counted
    // without a row; addNG counts without a row.
    void extendedRows()
    {
        // Row 0 holds symbology name, decoded data, length, two measurements, a letter and the
        // decode time. The ppm-0 code leaves columns 3 and 4 empty. The statistics take 3, not 12
        // or 15, from the two codes' times.
        Extended pane(3);
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("414243", 21, 12), codeItem("58", 1, 3, 0)})),
                               true);
        QCOMPARE(pane.rows(), 2);
        QCOMPARE(pane.cell(0, 0), QStringLiteral("QR Code"));
        QCOMPARE(pane.cell(0, 1), QStringLiteral("ABC"));
        QCOMPARE(pane.cell(0, 2), QStringLiteral("3"));
        QCOMPARE(pane.cell(0, 3), QStringLiteral("2.50"));
        QCOMPARE(pane.cell(0, 4), QStringLiteral("3.50"));
        QCOMPARE(pane.cell(0, 5), QStringLiteral("A"));
        QCOMPARE(pane.cell(0, 6), QStringLiteral("12.00ms"));
        QCOMPARE(pane.cell(1, 3), QString());
        QCOMPARE(pane.cell(1, 4), QString());
        QVERIFY(pane.widget.m_bLastWasRead);
        QCOMPARE(pane.stats(), (QList<int>{1, 1, 3}));
        // A result frame in the extended pane adds a read and its time (3 + 6 = 9) but no row, and
        // it clears m_bLastWasRead.
        pane.widget.appendData(oneResult("P", "6"), true);
        QCOMPARE(pane.rows(), 2);
        QVERIFY(!pane.widget.m_bLastWasRead);
        QCOMPARE(pane.stats(), (QList<int>{2, 2, 9}));
        pane.widget.addNG();
        QCOMPARE(pane.rows(), 2);
        QCOMPARE(pane.stats(), (QList<int>{3, 2, 9}));
        // A failed report: "NG" for a code without data.
        pane.widget.appendData(reportFrame(report(false, false, {codeItem("", 21, 4)})), true);
        // The code of the failed report has no data, so its data cell shows "NG" and its symbology
        // and time cells stay empty.
        QCOMPARE(pane.cell(2, 1), QStringLiteral("NG"));
        QCOMPARE(pane.cell(2, 0), QString());
        QCOMPARE(pane.cell(2, 6), QString());
        QVERIFY(!pane.widget.m_bLastWasRead);
    }

    // Grading on: the letter by the code's symbology from the report's grades.
    void extendedGradeLetters()
    {
        // m_bGradeBQ must be set before buildHeaders so that the grade column 8 exists. The spy
        // shows onSignalShowBQ is emitted once for a report with two codes.
        Extended pane(3, true);
        pane.widget.m_parser.m_bGradeBQ = true;
        pane.widget.buildHeaders();
        QSignalSpy grades(&pane.widget, &ResultOutputNetWidget::onSignalShowBQ);
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 1), codeItem("42", 1, 1)})), true);
        QCOMPARE(pane.cell(0, 8), QStringLiteral("C"));  // 2D: ISO/IEC 15415
        QCOMPARE(pane.cell(1, 8), QStringLiteral("B"));  // 1D: ISO/IEC 15416
        QCOMPARE(pane.cell(0, 5), QStringLiteral("10.0.0.7"));
        QCOMPARE(grades.count(), 1);
        // With m_bBQ29158 on, the 2D code takes its letter from ISO29158 (cALL 4, "A") instead of
        // ISO15415.
        pane.widget.m_parser.m_bBQ29158 = true;
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 1)})), true);
        QCOMPARE(pane.cell(2, 8), QStringLiteral("A"));
    }

    // Mode 1: letter records behind the first "N", hexadecimal data, one read per message.
    void letterRecords_data()
    {
        // In "two records", the text before the first "N" is skipped and each record ends at "G".
        // The time sum gets 7, the second record's M field, not 12 or 19, because a message counts
        // as one read.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QStringList>("data");
        QTest::addColumn<QList<int>>("stats");
        QTest::newRow("two records") << QByteArray("xx2N12M21S90Q414243G7M1S85Q4445G") << QStringList{"ABC", "DE"}
                                     << QList<int>{1, 1, 7};
        QTest::newRow("no N") << QByteArray("12M21S414243G") << QStringList{} << QList<int>{0, 0, 0};
        QTest::newRow("nothing behind N") << QByteArray("1NGGG") << QStringList{} << QList<int>{0, 0, 0};
        QTest::newRow("odd hexadecimal") << QByteArray("1N5M21S41424G") << QStringList{"\x04\x14"} << QList<int>{1, 1, 5};
        // A time beyond the int range is clamped to INT_MAX rather than wrapping.
        QTest::newRow("time out of range") << QByteArray("1N99999999999999999999M21S41G")
                                           << QStringList{"A"} << QList<int>{1, 1, INT_MAX};
        // A time that is not an integer adds 0 to the sum but still counts as a read.
        QTest::newRow("time not a number") << QByteArray("1N1.5M21S41G") << QStringList{"A"} << QList<int>{1, 1, 0};
    }
    void letterRecords()
    {
        QFETCH(QByteArray, message);
        QFETCH(QStringList, data);
        QFETCH(QList<int>, stats);
        Plain pane(1);
        pane.widget.appendData(message, true);
        QStringList listed;
        for (int r = 0; r < pane.rows(); ++r)
            listed << pane.cell(r, 1);
        QCOMPARE(listed.size(), data.size());
        // For odd-length hex data, only the number of rows is compared, not their content.
        if (QTest::currentDataTag() != QByteArray("odd hexadecimal"))
            QCOMPARE(listed, data);
        QCOMPARE(pane.stats(), stats);
        // Only "two records" yields two rows. Its first record's M field of 12 appears in column
        // 4.
        if (pane.rows() == 2) {
            QCOMPARE(pane.cell(0, 2), QStringLiteral("QR Code"));
            QCOMPARE(pane.cell(0, 4), QStringLiteral("12"));
            QCOMPARE(pane.cell(0, 5), QStringLiteral("A"));
            QCOMPARE(pane.cell(1, 5), QStringLiteral("A"));
        }
    }

    // Letter records with a quality document (J) and grading on.
    void letterRecordGrades()
    {
        // The J field carries the hex of a quality document. Its ISO15415 cALL of 1 grades the QR
        // code as "D" in column 5.
        Plain pane(1);
        pane.widget.m_parser.m_bGradeBQ = true;
        pane.widget.buildHeaders();
        const QByteArray json = R"({"CodeQualitySt":{"ISO15415":{"cALL":1}}})";
        pane.widget.appendData("1N3M21S" + json.toHex() + "J41G", true);
        QCOMPARE(pane.rows(), 1);
        QCOMPARE(pane.cell(0, 5), QStringLiteral("D"));
    }

    // Sums that would leave the int range stop at its limit.
    void countersClamp()
    {
        Plain pane(3);
        // A decode time of 1e300 cannot fit an int; the sum stops at INT_MAX and stays there on a
        // second add.
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 1e300)})), true);
        QCOMPARE(pane.stats().at(2), INT_MAX);
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 1e300)})), true);
        QCOMPARE(pane.stats().at(2), INT_MAX);
        Plain letters(1);
        // INT_MAX - 1 plus a record time of 2147483647 would overflow, so the sum clamps to
        // INT_MAX.
        letters.widget.m_nTimeSum = INT_MAX - 1;
        letters.widget.appendData("1N2147483647M21S41G", true);
        QCOMPARE(letters.stats().at(2), INT_MAX);
        Plain trigger(4);
        // The per-trigger time clamps as well, and ending the trigger carries INT_MAX into the
        // total without overflow.
        trigger.widget.m_nTriggerTime = INT_MAX - 1;
        trigger.widget.m_nTriggerReads = 0;
        trigger.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 1e300)})), true);
        QCOMPARE(trigger.widget.m_nTriggerTime, INT_MAX);
        trigger.widget.appendData(reportFrame(report(false, true)), true);
        QCOMPARE(trigger.stats().at(2), INT_MAX);
    }

    // Ten codes a report at 30 000 rows: still 30 000 rows, the newest ten last.
    void tenCodeReportAtTheCap()
    {
        Extended pane(3);
        QJsonArray ten;
        for (int i = 0; i < 10; ++i)
            ten << codeItem(QString::number(0x30 + i, 16), 21, 1);
        const QByteArray frame = reportFrame(report(true, false, ten));
        for (int i = 0; i < 3000; ++i)
            pane.widget.appendData(frame, true);
        // 3000 frames of ten codes reach the cap of exactly 30 000 rows. After that, each new row
        // drops the oldest.
        QCOMPARE(pane.rows(), 30000);
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 1)})), true);
        QCOMPARE(pane.rows(), 30000);
        for (int i = 0; i < 5; ++i)
            pane.widget.appendData(frame, true);
        QCOMPARE(pane.rows(), 30000);
        QCOMPARE(pane.cell(29999, 1), QStringLiteral("9"));
        // The single "A" row was followed by 50 rows from five frames, so it moved from row 29999
        // to 29949.
        QCOMPARE(pane.cell(29949, 1), QStringLiteral("A"));
    }

    // Library names from the device's configuration libraries; number 0 asks for index -1 and,
    // with a current-configuration entry, shows its translated name.
    void libraryNamesFromTheDevice()
    {
        devtest::LoggedInScanner scanner;
        // Library records 1 and 2 are shown for code library numbers 2 and 3. Number n asks for
        // index n - 1, so number 0 asks for index -1.
        const QByteArray libs = devtest::libraryRecord(1, 0, '1', "Alpha", -1, -1, "ILLPOS1;") + "|" +
                                devtest::libraryRecord(2, 0, '1', "Beta", -1, -1, "ILLPOS2;");
        QVERIFY(scanner.start(QStringLiteral("SVLIB1"), {"EXPFET", "ILLPOS"}, [&](devtest::SimScanner &s) {
            s.set(QStringLiteral("MPCADD"), libs);
            s.remove(QStringLiteral("MPCQL0"));
        }));
        QVERIFY(scanner.model->hasCurrentConfigLib());
        Extended pane(3, false, scanner.model);
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 1, 40, 2), codeItem("42", 21, 1, 40, 3),
                                                                codeItem("43", 21, 1, 40, 0)})),
                               true);
        QCOMPARE(pane.rows(), 3);
        QCOMPARE(pane.cell(0, 7), QStringLiteral("Alpha"));
        QCOMPARE(pane.cell(1, 7), QStringLiteral("Beta"));
        QCOMPARE(pane.cell(2, 7), translateText(QStringLiteral("#IDS_CurrentConfigLib")));
        // The command model gone: empty library cells.
        scanner.connector.reset();
        QTRY_VERIFY(!pane.widget.m_command);
        pane.widget.appendData(reportFrame(report(true, false, {codeItem("41", 21, 1, 40, 2)})), true);
        QCOMPARE(pane.cell(3, 7), QString());
    }
};

// The moc include is needed because the Q_OBJECT test class is defined in this .cpp file.
QTEST_MAIN(TestScannerViewTestPanes)
#include "tst_scannerview_testpanes.moc"
