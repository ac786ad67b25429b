// The scanner view's result output, figures as ratios against baselines measured in the same run
// (median of 5 rounds, alternating which runs first):
//  1. BarcodeParse::parse of result messages with 1, 3 and 10 sub-records, grading on (every grade
//     key) and off, against a scan that finds the same markers and splits the same key=value
//     pairs into a QMap with QByteArray::indexOf/split (no record, no signal).
//  2. appendData into a shown table pane (offscreen, 1280 x 800) already holding 30 000 rows, per
//     message and for a burst of 300, against a bare QTableView over a QStandardItemModel with
//     the same 12 columns and header settings given the same cell texts, one removeRow(0) and one
//     appendRow per message, signals blocked and updates off alike. The same for the extended
//     test pane (ten codes a report, against ten appendRow and ten removeRow(0)) and for the text
//     pane against QPlainTextEdit::appendPlainText with a maximum block count of 30 000.
// The machine may be loaded by other builds: run it several times and read the range.

#include "device/ZDDeviceConfigs.h"
#include "scannerview/BarcodeParse.h"
#include "scannerview/ResultOutputNetWidget.h"
#include "scannerview/ResultOutputTestWidget.h"
#include "scannerview/ResultOutputWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Kept odd so the median is a real sample: with 5 rounds it is the third smallest ratio.
constexpr int Rounds = 5;

// Grade-key suffixes, one row per prefix in resultMessage. A row stops at its first nullptr, so a
// graded record carries 13 + 10 + 14 = 37 grade pairs.
const char *const kBenchSuffixes[3][14] = {
    {"cALL", "cDEC", "cSC", "cMOD", "cRM", "cFPD", "cFID", "cVID", "cAN", "cGN", "cUEC", "cPGH", "cPGV", nullptr},
    {"cALL", "cDEC", "cEDGE", "cSC", "cMINR", "cMINE", "cMOD", "cQZ", "cDCE", "cDEF", nullptr, nullptr, nullptr,
     nullptr},
    {"cALL", "cDEC", "cCC", "cCM", "cRM", "cFPD", "cFID", "cVID", "cAN", "cGN", "cUEC", "cPGH", "cPGV", "cMR"}};

// The header is 12 bytes: the six-byte marker, the 16-bit type, then the 32-bit payload length,
// both high byte first. A 100-byte payload of type 0x1021 gets 10 21 00 00 00 64 after the marker.
QByteArray framed(quint16 type, const QByteArray &payload)
{
    QByteArray frame("QOMRAX");
    frame.append(char(type >> 8)).append(char(type & 0xFF));
    const quint32 n = quint32(payload.size());
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return frame + payload;
}

QByteArray resultMessage(int records, bool grades, int seq)
{
    // The total header's length 4 matches the four characters of "ABCD", which baselineParse
    // relies on to skip the total data.
    QByteArray payload("Total Barcode Length=4;Total Barcode Data=ABCD;");
    for (int r = 0; r < records; ++r) {
        QByteArray body = "Barcode Symbology ID=21;Barcode PPM=40;Barcode Time=12;Barcode Length=24;"
                          "Barcode Quality=88;Barcode Score=7;CfgLibId=1;Barcode AI=0;";
        if (grades) {
            const char *prefixes[3] = {"BQ15415_", "BQ15416_", "BQ29158_"};
            for (int s = 0; s < 3; ++s)
                for (int i = 0; i < 14 && kBenchSuffixes[s][i]; ++i)
                    body += QByteArray(prefixes[s]) + kBenchSuffixes[s][i] + "=" + QByteArray::number(i % 5) + ";";
        }
        // Barcode Data goes last, so baselineParse can take everything after it as the value.
        body += "Barcode Data=RESULT-" + QByteArray::number(seq) + "-" + QByteArray::number(r) + "-XXXXXXXX;";
        // Each sub-record is marker bytes 0x10 0x21 0x00 followed by the body length in two bytes,
        // high byte first, then the body.
        payload += QByteArray("\x10\x21\x00", 3) + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
    }
    return framed(0x1021, payload);
}

// The baseline: the same markers found and the same pairs split, nothing built or emitted.
int baselineParse(const QByteArray &frame)
{
    int fields = 0;
    // The first "\x10\x21" in the frame is the header's type bytes, so the search for sub-records
    // has to start past the total data. "Total Barcode Length" plus '=' is 21 characters, and
    // "Total Barcode Data=" is 19. With n = 4 the start is b + 19 + 4 + 1, which skips "ABCD;".
    const int b = frame.indexOf("Total Barcode Data");
    const int semi = frame.indexOf(';', frame.indexOf("Total Barcode Length") + 21);
    const int n = frame.mid(frame.indexOf("Total Barcode Length") + 21, semi - frame.indexOf("Total Barcode Length") - 21).toInt();
    int p = frame.indexOf("\x10\x21", b + 19 + n + 1);
    while (p >= 0 && p + 5 < frame.size()) {
        // The length is read back from bytes 3 and 4 after the marker, in the same order
        // resultMessage wrote them. The body starts 5 bytes after the marker.
        const int len = quint8(frame.at(p + 3)) * 256 + quint8(frame.at(p + 4));
        const QByteArray payload = frame.mid(p + 5, len);
        const int data = payload.indexOf("Barcode Data");
        QMap<QByteArray, QByteArray> map;
        // "Barcode Data=" is 13 characters, and size - data - 14 also drops the trailing ';'. This
        // gives "RESULT-0-0-XXXXXXXX" from "Barcode Data=RESULT-0-0-XXXXXXXX;".
        map.insert("Barcode Data", payload.mid(data + 13, payload.size() - data - 14));
        // The empty piece after the last ';' splits into one part and is skipped, as is any piece
        // without exactly one '='.
        for (const QByteArray &piece : payload.left(data).split(';')) {
            const QList<QByteArray> kv = piece.split('=');
            if (kv.size() == 2)
                map.insert(kv.at(0), kv.at(1));
        }
        // The field count is returned and summed into baseFields, so the baseline's work has a
        // use.
        fields += map.size();
        // The next marker is searched for past this body, so marker bytes inside a body cannot be
        // found again.
        p = frame.indexOf("\x10\x21", p + 5 + len);
    }
    return fields;
}

// Takes its argument by value, so the caller's vector stays unsorted. The middle index is size /
// 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median ratio of a over b over the rounds, both timed in ms, alternating which goes first.
double ratio(const std::function<double()> &a, const std::function<double()> &b)
{
    std::vector<double> ra;
    for (int round = 0; round < Rounds; ++round) {
        double ta = 0, tb = 0;
        // Odd rounds run b first, so any advantage of running first or second is split between the
        // two sides over the rounds.
        if (round % 2) {
            tb = b();
            ta = a();
        } else {
            ta = a();
            tb = b();
        }
        // tb is clamped to 1e-6 ms, so a zero-length baseline cannot divide by zero. For example,
        // ta = 3 and tb = 1.5 give 2.0.
        ra.push_back(ta / std::max(tb, 1e-6));
    }
    return median(ra);
}

double timeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    // nsecsElapsed divided by 1e6 keeps sub-millisecond resolution in the milliseconds returned.
    return t.nsecsElapsed() / 1e6;
}

QStringList cellsOf(int i)
{
    // Twelve texts for the twelve columns. Only the second depends on i, in the same form as
    // resultMessage's Barcode Data with record 0.
    return {"QR Code", QStringLiteral("RESULT-%1-0-XXXXXXXX").arg(i), "24", "2.50", "7", "", "", "", "A", "12", "lib", "0"};
}

// The bare table of the same look, filled to the cap.
struct BareTable
{
    // The model starts with no rows and 12 columns.
    QStandardItemModel model{0, 12};
    QTableView view;
    BareTable()
    {
        QStringList headers;
        for (int c = 0; c < 12; ++c)
            headers << QStringLiteral("Column %1").arg(c);
        model.setHorizontalHeaderLabels(headers);
        view.setModel(&model);
        // Minimum section width 150, row height 35 and word wrap are the look the comparison is
        // meant to match.
        view.horizontalHeader()->setMinimumSectionSize(150);
        view.verticalHeader()->setDefaultSectionSize(35);
        view.setWordWrap(true);
        view.resize(1280, 800);
        view.show();
        // The fill appends without removing, so later appends that remove first hold the table at
        // 30 000 rows.
        for (int i = 0; i < 30000; ++i)
            append(cellsOf(i), 1, false);
        // Lets the show and first layout finish before any timing starts.
        QCoreApplication::processEvents();
    }
    void append(const QStringList &cells, int rows, bool removeFirst)
    {
        // blockSignals returns the previous state, which is restored at the end. Updates stay off
        // for the whole batch.
        const bool blocked = view.blockSignals(true);
        view.setUpdatesEnabled(false);
        for (int r = 0; r < rows; ++r) {
            // Removing row 0 before each append keeps the row count fixed, as a capped pane does.
            if (removeFirst)
                model.removeRow(0);
            QList<QStandardItem *> items;
            for (const QString &c : cells)
                items << new QStandardItem(c);
            model.appendRow(items);
        }
        view.setUpdatesEnabled(true);
        view.blockSignals(blocked);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Uses offscreen unless the caller already chose a platform.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Debug and info logging and the message handler are silenced, so only results are printed and
    // log output does not add to the timings.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Initialized before any parser or pane is built.
    ZDDeviceConfigs::initInstance();

    std::printf("1. BarcodeParse::parse against the indexOf/split baseline (ratio, median of %d)\n", Rounds);
    for (bool grades : {false, true}) {
        for (int records : {1, 3, 10}) {
            std::vector<QByteArray> frames;
            // 64 distinct frames are cycled, so successive parses see different sequence numbers.
            for (int i = 0; i < 64; ++i)
                frames.push_back(resultMessage(records, grades, i));
            // The repetitions shrink as the records grow: 20000, 6666 and 2000. Each timing
            // therefore parses about 20 000 sub-records.
            const int reps = 20000 / records;
            BarcodeParse parser;
            parser.m_bGradeBQ = grades;
            int seen = 0;
            // The signal goes to a connected slot during timing. seen counts the emissions.
            QObject::connect(&parser, &BarcodeParse::onSignalShowBarcodeInfo, [&](STRUCT_BARCODE_INFO &) { ++seen; });
            int baseFields = 0;
            const double r = ratio(
                [&] { return timeMs([&] { for (int i = 0; i < reps; ++i) parser.parse(frames[size_t(i) % frames.size()]); }); },
                [&] { return timeMs([&] { for (int i = 0; i < reps; ++i) baseFields += baselineParse(frames[size_t(i) % frames.size()]); }); });
            std::printf("   %2d sub-records, grading %-3s: %.2f  (goal within 4)\n", records, grades ? "on" : "off", r);
        }
    }

    std::printf("2. appendData into a shown pane holding 30 000 rows against a bare QTableView/QStandardItemModel\n");
    {
        ResultOutputNetWidget pane;
        pane.setupPane();
        pane.resize(1280, 800);
        pane.show();
        for (int i = 0; i < 30000; ++i)
            pane.appendData(resultMessage(1, false, i), true);
        QCoreApplication::processEvents();
        BareTable bare;
        std::vector<QByteArray> msgs;
        // Sequence numbers from 40000 keep these messages distinct from the prefill's.
        for (int i = 0; i < 300; ++i)
            msgs.push_back(resultMessage(1, false, 40000 + i));
        // k is shared by both sides and all rounds, so each call takes the next message or cell
        // text.
        int k = 0;
        const double single = ratio(
            [&] { return timeMs([&] { for (int i = 0; i < 50; ++i) { pane.appendData(msgs[size_t(k++) % 300], true); QCoreApplication::processEvents(); } }); },
            [&] { return timeMs([&] { for (int i = 0; i < 50; ++i) { bare.append(cellsOf(k++), 1, true); QCoreApplication::processEvents(); } }); });
        const double burst = ratio(
            [&] { return timeMs([&] { for (const QByteArray &m : msgs) pane.appendData(m, true); QCoreApplication::processEvents(); }); },
            [&] { return timeMs([&] { for (int i = 0; i < 300; ++i) bare.append(cellsOf(i), 1, true); QCoreApplication::processEvents(); }); });
        std::printf("   table pane, one message at a time: %.2f; burst of 300: %.2f  (goal within 2)\n", single, burst);
    }
    {
        ResultOutputTestExWidget pane;
        pane.m_nMode = 3;
        pane.setDevice({}, true);
        // The mode and device are set before setupPane.
        pane.setupPane();
        pane.resize(1280, 800);
        pane.show();
        QJsonArray codes;
        // Ten identical codes are framed with type 0xFF01 as compact JSON.
        for (int c = 0; c < 10; ++c)
            codes << QJsonObject{{"len", 8}, {"c_q", 90}, {"ppm", 40}, {"d_t", 12}, {"l_id", 1}, {"c_id", 21},
                                 {"code", "4142434445464748"}, {"i_s", 3.5}};
        const QByteArray report = framed(0xFF01, QJsonDocument(QJsonObject{{"result", true}, {"list", codes},
                                                                           {"CodeQualitySt", QJsonObject{}}})
                                                      .toJson(QJsonDocument::Compact));
        // 3000 reports of ten codes each fill the pane with 30 000 rows.
        for (int i = 0; i < 3000; ++i)
            pane.appendData(report, true);
        QCoreApplication::processEvents();
        BareTable bare;
        const double burst = ratio(
            [&] { return timeMs([&] { for (int i = 0; i < 300; ++i) pane.appendData(report, true); QCoreApplication::processEvents(); }); },
            [&] { return timeMs([&] { for (int i = 0; i < 300; ++i) bare.append(cellsOf(i), 10, true); QCoreApplication::processEvents(); }); });
        std::printf("   extended test pane, burst of 300 ten-code reports: %.2f  (goal within 2)\n", burst);
    }
    {
        ResultOutputWidget pane;
        pane.resize(1280, 800);
        pane.show();
        QPlainTextEdit plain;
        // Once 30 000 blocks are reached, the oldest block is dropped on each append, the cap the
        // text pane is compared against.
        plain.setMaximumBlockCount(30000);
        plain.resize(1280, 800);
        plain.show();
        // Both sides are filled with the same 30 000 lines before timing.
        for (int i = 0; i < 30000; ++i) {
            const QByteArray line = "RESULT-" + QByteArray::number(i) + "-XXXXXXXXXXXXXXXX";
            pane.appendData(line, true);
            plain.appendPlainText(QString::fromUtf8(line));
        }
        QCoreApplication::processEvents();
        const double burst = ratio(
            [&] { return timeMs([&] { for (int i = 0; i < 300; ++i) pane.appendData("RESULT-NEXT-XXXXXXXXXXXXXXXX", true); QCoreApplication::processEvents(); }); },
            [&] { return timeMs([&] { for (int i = 0; i < 300; ++i) plain.appendPlainText(QStringLiteral("RESULT-NEXT-XXXXXXXXXXXXXXXX")); QCoreApplication::processEvents(); }); });
        std::printf("   text pane, burst of 300 lines: %.2f  (goal within 2)\n", burst);
    }
    return 0;
}
