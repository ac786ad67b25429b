// The checks before a firmware download against the simulated device on a pseudo-terminal: the
// query exchange and its reply rules, the probe, the identity and product checks, the board-list
// parser, checkUpdateEFP and the per-block decision (white-box).
#include "DataStream.h"
#include "ModuleSettings.h"
#include "QueryCache.h"
#include "SimPtyDevice.h"
#include "TestSupport.h"
#include "firmware/DeviceChecks.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace zds;
using zdsim::SimDeviceModel;
using zdsim::SimPtyDevice;

namespace {

using ModelChange = std::function<void(SimDeviceModel &)>;

// A device on COM<n> and a handle open on it.
struct Rig {
    // Declared before ds, so it is built first and destroyed last: the handle on the port goes
    // away before the simulated device does.
    SimPtyDevice device;
    DataStream ds;
    // Only builds the device on the given folder and port number; nothing runs until up() is
    // called.
    Rig(const QString &folder, int com) : device(folder, com) {}
    bool up(int com)
    {
        int err = -1;
        // The && skips openCom when the device fails to start. The error code written into err is
        // never looked at: only the bool result decides.
        return device.start() && ds.openCom(unsigned(com), 9600, 8, 0, 0, 0, &err);
    }
};

// Zeroes all width bytes, then copies at most width - 1 characters, so the last byte stays 0 and a
// long text is cut: width 4 and "abcdef" leave "abc" plus a terminator. Every caller passes sizeof
// of a char array.
void setText(char *field, size_t width, const char *text)
{
    std::memset(field, 0, width);
    std::strncpy(field, text, width - 1);
}

// Builds a record whose bytes start with a header of the given kind and hardware name. Everything
// after that header stays zero from the memset.
zdfw::strucKernelInfo recordOfKind(uint32_t kind, const char *hardware)
{
    zdfw::strucKernelInfo record;
    std::memset(&record, 0, sizeof record);
    zdfw::KernelInfoNfp head{};
    head.head.kind = kind;
    setText(head.hardwareName, sizeof head.hardwareName, hardware);
    std::memcpy(record.bytes, &head, sizeof head);
    return record;
}

// Does the same for the expand kind. The product name and both version bounds go into a zeroed
// KernelInfoExpand built on the heap. Then as many bytes as record.bytes holds are copied from it,
// which sets the record's whole byte area.
zdfw::strucKernelInfo expandRecord(const char *productMod, const char *versionMin, const char *versionMax)
{
    zdfw::strucKernelInfo record;
    auto r = std::make_unique<zdfw::KernelInfoExpand>();
    std::memset(r.get(), 0, sizeof *r);
    r->head.kind = zdfw::KindEfpExpand;
    setText(r->productMod, sizeof r->productMod, productMod);
    setText(r->versionMin, sizeof r->versionMin, versionMin);
    setText(r->versionMax, sizeof r->versionMax, versionMax);
    std::memcpy(record.bytes, r.get(), sizeof record.bytes);
    return record;
}

} // namespace

// Registers the std::function type with Qt's meta-type system. QTest::addColumn and QFETCH need
// this to carry a model change per row.
Q_DECLARE_METATYPE(ModelChange)

class TestZddsDeviceChecks : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls initTestCase once. For each test function it runs the _data slot to get the
    // rows and calls init before every row.
    void initTestCase();
    void init();
    void queryReplies_data();
    void queryReplies();
    void probeAnswers_data();
    void probeAnswers();
    void identityCheck_data();
    void identityCheck();
    void productCheck_data();
    void productCheck();
    void boardList_data();
    void boardList();
    void checkUpdateEFP_data();
    void checkUpdateEFP();
    void blockDecision_data();
    void blockDecision();

private:
    // Owns the scratch folder that holds the module folder and the port folder; QTemporaryDir
    // removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_comFolder;
    // Port number. init raises it before every row, so the first row uses 21 and no two rows share
    // a port.
    int m_com = 20;
};

void TestZddsDeviceChecks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Points the module folder at the scratch directory for the whole run.
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    m_comFolder = QDir(m_dir.path()).filePath("com");
    QVERIFY(QDir().mkpath(m_comFolder));
    // The environment variable names the same folder that every Rig hands to its SimPtyDevice.
    qputenv("ZD_COM_DIR", QFile::encodeName(m_comFolder));
}

void TestZddsDeviceChecks::init()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    ++m_com;   // a fresh port for every case
}

void TestZddsDeviceChecks::queryReplies_data()
{
    QTest::addColumn<QByteArray>("first");     // raw reply, or empty: the device model answers
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("timeoutMs");        // of each read
    // A reply that comes gets reads of twice the test's bound, so that load cannot make it late.
    const int replyComes = 2 * zdtest::kHangBoundMs;
    // Two control bytes, then "0000#CPNQRY", 13 bytes in all. The literal is split after \x01
    // because the hex escape would otherwise swallow the 0 digits that follow. A full reply is
    // head + "SimCPU" + 06 ; 03, which is 22 bytes, and the text between echo and trailer is the
    // answer.
    const QByteArray head = QByteArray("\x02\x01" "0000#CPNQRY", 13);
    QTest::newRow("answer") << head + "SimCPU\x06;\x03" << 0 << QByteArray() << true << QByteArray("SimCPU")
                            << replyComes;
    // A trailer byte 15 in place of 06 turns the same reply into no answer, and the text is left
    // empty.
    QTest::newRow("closing 15 ; 03") << head + "SimCPU\x15;\x03" << 0 << QByteArray() << false << QByteArray()
                                     << replyComes;
    // An echo that differs from the request in a single letter, last or first, is not taken as the
    // reply.
    QTest::newRow("echo CPNQRZ") << QByteArray("\x02\x01" "0000#CPNQRZ", 13) + "SimCPU\x06;\x03" << 0 << QByteArray()
                                 << false << QByteArray() << replyComes;
    QTest::newRow("echo DPNQRY") << QByteArray("\x02\x01" "0000#DPNQRY", 13) + "SimCPU\x06;\x03" << 0 << QByteArray()
                                 << false << QByteArray() << replyComes;
    // A reply must begin with 02, even though the request itself begins with 7E.
    QTest::newRow("7E instead of 02") << QByteArray("\x7E\x01" "0000#CPNQRY", 13) + "SimCPU\x06;\x03" << 0
                                      << QByteArray() << false << QByteArray() << replyComes;
    // A single character between echo and trailer still counts as an answer.
    QTest::newRow("one-character answer") << head + "x\x06;\x03" << 0 << QByteArray() << true << QByteArray("x")
                                          << replyComes;
    // A first read of 16 bytes or fewer is overwritten by the second read from the buffer's start.
    // The pause lies 4.5 s past the first read's 500 ms idle gap, longer than a stall of the whole
    // process, and the second read waits far longer than the pause, so the two reads stay apart.
    QTest::newRow("10 bytes, a pause, the rest") << head.left(10) << 5000 << head.mid(10) + "SimCPU\x06;\x03" << false
                                                 << QByteArray() << replyComes;
    // 16 bytes (an empty answer) are no reply: the second read takes the reply that follows.
    QTest::newRow("empty answer: 16 bytes, a pause, a reply") << head + "\x06;\x03" << 5000
                                                              << head + "SimCPU\x06;\x03" << true
                                                              << QByteArray("SimCPU") << replyComes;
    // Nothing is sent: both reads run out their own 1000 ms, whatever the load.
    QTest::newRow("silent") << QByteArray() << 0 << QByteArray() << false << QByteArray() << kQueryTimeoutMs;
}

void TestZddsDeviceChecks::queryReplies()
{
    QFETCH(QByteArray, first);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, second);
    QFETCH(bool, answered);
    QFETCH(QByteArray, answer);
    QFETCH(int, timeoutMs);
    Rig rig(m_comFolder, m_com);
    // The model stays quiet, so every byte the handle reads comes from the feeder thread below.
    rig.device.setAnswering(false);
    QVERIFY(rig.up(m_com));
    std::thread feeder([&] {
        // Waits for the request's first byte, up to the test's bound, so no reply byte is sent
        // before query has started writing.
        rig.device.waitReceived(1, zdtest::kHangBoundMs);
        rig.device.send(first);
        // The silent row sends an empty first array and no second one; the other rows send their
        // second part only after the pause.
        if (!second.isEmpty()) {
            QThread::msleep(ulong(pauseMs));
            rig.device.send(second);
        }
    });
    // Pre-filled to show that query clears the text whenever it returns false instead of leaving
    // old contents: every unanswered row expects an empty text.
    std::string text = "stale";
    const bool got = query(rig.ds, "CPNQRY", text, timeoutMs);
    // Joined before any QCOMPARE. A failing compare returns from the slot, and destroying a
    // still-joinable std::thread calls std::terminate.
    feeder.join();
    QCOMPARE(got, answered);
    QCOMPARE(QByteArray::fromStdString(text), answer);
    // The request goes out once as 7E 01 0000#CPNQRY ; 03, 15 bytes; a retry would show up here as
    // extra bytes.
    QCOMPARE(rig.device.received(), QByteArray("\x7E\x01" "0000#CPNQRY;\x03", 15));
}

void TestZddsDeviceChecks::probeAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("application");
    QTest::addColumn<int>("timeoutMs");
    // An answer that comes ends a wait of twice the test's bound well within the bound; silence
    // runs out the probe's own 500 ms.
    QTest::newRow("'!' application") << QByteArray("!") << true << 2 * zdtest::kHangBoundMs;
    QTest::newRow("'<' loader") << QByteArray("<") << false << 2 * zdtest::kHangBoundMs;
    QTest::newRow("silent") << QByteArray() << false << kProbeTimeoutMs;
}

void TestZddsDeviceChecks::probeAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, application);
    QFETCH(int, timeoutMs);
    Rig rig(m_comFolder, m_com);
    // The silent row sets an empty answer, so the model sends nothing back to the probe.
    rig.device.changeModel([&](SimDeviceModel &m) { m.identity.probeAnswer = answer; });
    QVERIFY(rig.up(m_com));
    // Times the whole probe. Even rows whose timeout is twice the bound must end within the bound,
    // which holds only if probe returns as soon as the answer byte arrives.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(probe(rig.ds, timeoutMs), application);
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    // The probe sends a single '?' and nothing more.
    QCOMPARE(rig.device.received(), QByteArray("?"));
}

// recordOfKind always names hardware HW-ID-7, so rows set the printer query to HW-ID-7 to match
// and to HW-ID-8 to differ. The kind column is the record header's raw value.
void TestZddsDeviceChecks::identityCheck_data()
{
    QTest::addColumn<ModelChange>("change");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("CPNQRY answered: 17") << ModelChange([](SimDeviceModel &m) { m.identity.cpuName = "CPU-1"; }) << 2u
                                         << 17;
    QTest::newRow("PRNQRY is the hardware name: go on")
        << ModelChange([](SimDeviceModel &m) { m.identity.printerQuery = "HW-ID-7"; }) << 3u << 0;
    // With a different product the result depends on INTERF*: 18 when it is answered, 11 when the
    // model stays silent to it.
    QTest::newRow("other product, INTERF* answered: 18")
        << ModelChange([](SimDeviceModel &m) { m.identity.printerQuery = "HW-ID-8"; }) << 2u << 18;
    QTest::newRow("other product, INTERF* silent: 11") << ModelChange([](SimDeviceModel &m) {
        m.identity.printerQuery = "HW-ID-8";
        m.identity.answersInterf = false;
    }) << 2u << 11;
    // A probe reply other than '!' fails kind 1 with 18 but lets kind 2 go on.
    QTest::newRow("no '!', .pak: 18") << ModelChange([](SimDeviceModel &m) { m.identity.probeAnswer = "<"; }) << 1u
                                      << 18;
    QTest::newRow("no '!', .bin: go on") << ModelChange([](SimDeviceModel &m) { m.identity.probeAnswer = ""; }) << 2u
                                         << 0;
}

void TestZddsDeviceChecks::identityCheck()
{
    QFETCH(ModelChange, change);
    QFETCH(uint, kind);
    QFETCH(int, code);
    Rig rig(m_comFolder, m_com);
    rig.device.changeModel(change);
    QVERIFY(rig.up(m_com));
    // 0 means go on; any other value is the result code the row names.
    QCOMPARE(zds::identityCheck(rig.ds, recordOfKind(kind, "HW-ID-7")), code);
}

void TestZddsDeviceChecks::productCheck_data()
{
    QTest::addColumn<QByteArray>("product");   // PRNQRY, empty: not answered
    QTest::addColumn<QByteArray>("cpu");       // CPNQRY
    QTest::addColumn<QByteArray>("productMod");
    QTest::addColumn<QByteArray>("cpuMod");
    QTest::addColumn<bool>("passes");
    // Passes only when both answers equal the record's fields exactly. "P1x" against "P1" fails,
    // so there is no prefix match, and two empty answers against two empty fields pass.
    QTest::newRow("both equal") << QByteArray("P1") << QByteArray("C1") << QByteArray("P1") << QByteArray("C1") << true;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << true;
    QTest::newRow("product differs") << QByteArray("P2") << QByteArray("C1") << QByteArray("P1") << QByteArray("C1")
                                     << false;
    QTest::newRow("longer answer") << QByteArray("P1x") << QByteArray("C1") << QByteArray("P1") << QByteArray("C1")
                                   << false;
    // An unanswered CPU query against a set cpuMod fails, even though the product matches.
    QTest::newRow("CPU not answered") << QByteArray("P1") << QByteArray() << QByteArray("P1") << QByteArray("C1")
                                      << false;
}

void TestZddsDeviceChecks::productCheck()
{
    QFETCH(QByteArray, product);
    QFETCH(QByteArray, cpu);
    QFETCH(QByteArray, productMod);
    QFETCH(QByteArray, cpuMod);
    QFETCH(bool, passes);
    Rig rig(m_comFolder, m_com);
    rig.device.changeModel([&](SimDeviceModel &m) {
        m.identity.printerQuery = product;
        m.identity.cpuName = cpu;
    });
    QVERIFY(rig.up(m_com));
    zdfw::strucKernelInfo record;
    // The record is zeroed, and only the KernelInfoEfp header with kind KindEfpNew and the two
    // names is laid over its start.
    std::memset(&record, 0, sizeof record);
    zdfw::KernelInfoEfp efp{};
    efp.head.kind = zdfw::KindEfpNew;
    setText(efp.productMod, sizeof efp.productMod, productMod.constData());
    setText(efp.cpuMod, sizeof efp.cpuMod, cpuMod.constData());
    std::memcpy(record.bytes, &efp, sizeof efp);
    QCOMPARE(zds::productCheck(rig.ds, record), passes);
}

void TestZddsDeviceChecks::boardList_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("boards");   // "name version blocks(type:number:name) sub-items codes"
    // Fields are name, version, a third field not shown in the output, the block list, sub-items
    // and codes. Each block is prefix+tag-number: kern gives type 2 with number 1, flah type 3
    // with number 2, and the prefix xx is kept as the name. Sub-item 0 is unflagged and 1 is
    // flagged; codes parse as hex, so 1A2B shows as 1a2b+.
    QTest::newRow("the documented line")
        << QByteArray("MB,V1.20.03,ABCD,xxkern-1|xxflah-2,1|0,1A2B\r\n")
        << QStringList{"MB V1.20.03 2:1:xx,3:2:xx 1+,0- 1a2b+"};
    // Only lines ended by CR LF are read.
    QTest::newRow("without CR LF: not read") << QByteArray("MB,V1,ABCD,kern,1|0,1A2B") << QStringList();
    // The first line has too few fields and yields no board. With 4 commas, fields four and five
    // are both block lists: appl gives type 4 and boot type 1. A block without '-' has number 0,
    // and one without a prefix has an empty name.
    QTest::newRow("3 commas: skipped") << QByteArray("MB,V1,ABCD,kern\r\nSB,V2,X,appl,boot\r\n")
                                       << QStringList{"SB V2 4:0:,1:0: "};
    // The block list in field five is appended after field four's, so sflah-3 becomes 3:3:s. Codes
    // 0 and 2 show that a zero value is unflagged.
    QTest::newRow("6 commas: list B, sub-items, codes")
        << QByteArray("MB,V1,AB,kern,sflah-3,a|b|0,0|2\r\n") << QStringList{"MB V1 2:0:,3:3:s a+,b+,0- 0-,2+"};
    // With 7 commas no sub-items or codes are kept, and x yields no block.
    QTest::newRow("7 commas: the rest ignored") << QByteArray("MB,V1,AB,kern,x,y,z,w\r\n") << QStringList{"MB V1 2:0: "};
    // ab-1 has no four-letter tag, which ends the first list, so the appl after it is dropped; the
    // next field's appl still gives 4:0:.
    QTest::newRow("short name ends the list") << QByteArray("MB,V1,AB,kern|ab-1|appl,appl\r\n")
                                              << QStringList{"MB V1 2:0:,4:0: "};
    QTest::newRow("unknown tag keeps its bytes") << QByteArray("MB,V1,AB,xyzw-2,\r\n")
                                                 << QStringList{"MB V1 2004515192:2: "};
    // Counting without CR LF, 17 characters of fields plus 494 x make 511, and the line is read;
    // plus 495 make 512, and the whole line is skipped.
    QTest::newRow("511 characters read, 512 skipped")
        << QByteArray("MB,V1,AB,kern,,,," + QByteArray(494, 'x') + "\r\nMB,V2,AB,kern,,,," + QByteArray(495, 'x')
                      + "\r\n")
        << QStringList{"MB V1 2:0: "};
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void TestZddsDeviceChecks::boardList()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, boards);
    QStringList seen;
    // Each board is rendered in the column's format, so a whole row compares as one string list.
    for (const Board &board : parseBoardList(text.toStdString())) {
        QStringList blocks, subItems, codes;
        for (const BoardBlock &b : board.blocks)
            blocks << QStringLiteral("%1:%2:%3").arg(b.type).arg(b.number).arg(QString::fromStdString(b.name));
        for (const BoardFlagged &s : board.subItems)
            subItems << QString::fromStdString(s.text) + (s.flagged ? "+" : "-");
        for (const BoardFlagged &c : board.codes)
            codes << QString::number(c.code, 16) + (c.flagged ? "+" : "-");
        QString line = QString::fromStdString(board.name + " " + board.version) + " " + blocks.join(',');
        // The two trailing groups appear only when either is non-empty; otherwise a single
        // trailing space remains, as in "MB V1 2:0: ".
        if (!subItems.isEmpty() || !codes.isEmpty())
            line += " " + subItems.join(',') + " " + codes.join(',');
        else
            line += " ";
        seen << line;
    }
    QCOMPARE(seen, boards);
}

void TestZddsDeviceChecks::checkUpdateEFP_data()
{
    QTest::addColumn<ModelChange>("change");
    QTest::addColumn<QByteArray>("productMod");
    QTest::addColumn<QByteArray>("versionMin");
    QTest::addColumn<QByteArray>("versionMax");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<int>("baseBoards");
    QTest::addColumn<int>("mainBoards");
    // Each list holds one board: the main board at V1.20.03, the base board at V2.00.00.
    const QByteArray main = "MB,V1.20.03,ABCD,skern-1,1,1A2B\r\n";
    const QByteArray base = "BB,V2.00.00,ABCD,bappl,0,0\r\n";
    // Without a base list, the product is checked against PRNQRY and the main board's version
    // against the bounds: V1.20.03 lies between V1.00.00 and V1.99.99.
    QTest::newRow("no base, product equal") << ModelChange([=](SimDeviceModel &m) {
        m.identity.mainBoards = main;
        m.identity.printerQuery = "SimScan";
    }) << QByteArray("SimScan") << QByteArray("V1.00.00") << QByteArray("V1.99.99") << true << false << 0 << 1;
    QTest::newRow("no base, product differs") << ModelChange([=](SimDeviceModel &m) {
        m.identity.mainBoards = main;
        m.identity.printerQuery = "Other";
    }) << QByteArray("SimScan") << QByteArray() << QByteArray() << false << false << 0 << 1;
    QTest::newRow("no base, PRNQRY silent, productMod set") << ModelChange([=](SimDeviceModel &m) {
        m.identity.mainBoards = main;
        m.identity.printerQuery = "";
    }) << QByteArray("SimScan") << QByteArray() << QByteArray() << false << false << 0 << 1;
    // V1.20.03 is below V1.30.00 and above V1.19.99, so either bound alone fails the check.
    QTest::newRow("version below versionMin") << ModelChange([=](SimDeviceModel &m) {
        m.identity.mainBoards = main;
        m.identity.printerQuery = "SimScan";
    }) << QByteArray("SimScan") << QByteArray("V1.30.00") << QByteArray() << false << false << 0 << 1;
    QTest::newRow("version above versionMax (8 characters)") << ModelChange([=](SimDeviceModel &m) {
        m.identity.mainBoards = main;
        m.identity.printerQuery = "SimScan";
    }) << QByteArray("SimScan") << QByteArray() << QByteArray("V1.19.99") << false << false << 0 << 1;
    // Neither board list is answered: the check fails and both lists stay empty.
    QTest::newRow("neither BPIQRY nor HPIQRY") << ModelChange([](SimDeviceModel &m) { m.identity.printerQuery = "S"; })
                                               << QByteArray("S") << QByteArray() << QByteArray() << false << false << 0
                                               << 0;
    // An answered base list sets the extension mark, in passing and failing rows alike.
    QTest::newRow("base without main list") << ModelChange([=](SimDeviceModel &m) {
        m.identity.hasBase = true;
        m.identity.baseBoards = base;
    }) << QByteArray("SimScan") << QByteArray("V2.00.00") << QByteArray() << true << true << 1 << 0;
    // With both a base and a main list, the product is compared with BRNQRY while PRNQRY stays
    // empty.
    QTest::newRow("base, main, BRNQRY equal") << ModelChange([=](SimDeviceModel &m) {
        m.identity.hasBase = true;
        m.identity.baseBoards = base;
        m.identity.mainBoards = main;
        m.identity.printerQuery = "";
        m.identity.baseProductQuery = "SimBase";
    }) << QByteArray("SimBase") << QByteArray() << QByteArray() << true << true << 1 << 1;
    QTest::newRow("base, main, BRNQRY differs") << ModelChange([=](SimDeviceModel &m) {
        m.identity.hasBase = true;
        m.identity.baseBoards = base;
        m.identity.mainBoards = main;
        m.identity.printerQuery = "";
        m.identity.baseProductQuery = "Other";
    }) << QByteArray("SimBase") << QByteArray() << QByteArray() << false << true << 1 << 1;
    // The base is reported but its list query goes unanswered. The check fails and the mark is
    // still set, and the main list is not read even though the model has one.
    QTest::newRow("base, BPIQRY silent") << ModelChange([=](SimDeviceModel &m) {
        m.identity.hasBase = true;
        m.identity.mainBoards = main;
    }) << QByteArray() << QByteArray() << QByteArray() << false << true << 0 << 0;
}

void TestZddsDeviceChecks::checkUpdateEFP()
{
    QFETCH(ModelChange, change);
    QFETCH(QByteArray, productMod);
    QFETCH(QByteArray, versionMin);
    QFETCH(QByteArray, versionMax);
    QFETCH(bool, passes);
    QFETCH(bool, mark);
    QFETCH(int, baseBoards);
    QFETCH(int, mainBoards);
    Rig rig(m_comFolder, m_com);
    rig.device.changeModel([&](SimDeviceModel &m) {
        m.identity.checkScript = "66756E6374696F6E"; // "function", fetched on success
        // Applied after the script, so a row's change would win over the default set here.
        change(m);
    });
    QVERIFY(rig.up(m_com));
    FirmwareCheckContext context;
    context.mainList.resize(3);   // left from an earlier check: emptied first
    const auto record = expandRecord(productMod.constData(), versionMin.constData(), versionMax.constData());
    QCOMPARE(zds::checkUpdateEFP(context, rig.ds, record), passes);
    QCOMPARE(context.extensionMark, mark);
    QCOMPARE(int(context.baseList.size()), baseBoards);
    QCOMPARE(int(context.mainList.size()), mainBoards);
    // FWULUA is fetched only on a pass, and then stored both in the context's answers and in
    // QueryCache.
    QCOMPARE(context.answers.count("FWULUA"), size_t(passes ? 1 : 0));
    if (passes) {
        QCOMPARE(context.answers.at("FWULUA"), std::string("function"));
        QueryCache::Entry cached;
        QVERIFY(QueryCache::find("FWULUA", &cached));
        QCOMPARE(cached.answer, std::string("function"));
    }
}

void TestZddsDeviceChecks::blockDecision_data()
{
    QTest::addColumn<QByteArray>("mainList");
    QTest::addColumn<QByteArray>("name");        // prefix + tag
    QTest::addColumn<uint>("number");
    QTest::addColumn<QByteArray>("boardName");
    QTest::addColumn<QByteArray>("subName");
    QTest::addColumn<uint>("hwCode");
    QTest::addColumn<QByteArray>("boardMin");
    QTest::addColumn<QByteArray>("mainMin");
    QTest::addColumn<bool>("needed");
    // One main board: kern at index 0 and flah number 2 at index 1, sub-items 1 flagged and 0
    // unflagged, and a single flagged code 1A2B.
    const QByteArray mb = "MB,V1.20.03,ABCD,xxkern-1|xxflah-2,1|0,1A2B\r\n";
    // A kern block is needed only when neither the sub-item nor the hardware code matches the
    // board's entries at the block's index; either match makes it not needed.
    QTest::newRow("kern: sub-item and code differ") << mb << QByteArray("skern") << 0u << QByteArray("MB")
                                                    << QByteArray("9") << 0x9999u << QByteArray() << QByteArray()
                                                    << true;
    QTest::newRow("kern: same sub-item") << mb << QByteArray("skern") << 0u << QByteArray("MB") << QByteArray("1")
                                         << 0x9999u << QByteArray() << QByteArray() << false;
    QTest::newRow("kern: same code") << mb << QByteArray("skern") << 0u << QByteArray("MB") << QByteArray()
                                     << 0x1A2Bu << QByteArray() << QByteArray() << false;
    // flah-2 sits at index 1, where sub-item 0 is unflagged and there is no code, so nothing
    // matches and the block is needed.
    QTest::newRow("flah 2: sub-item 0 unflagged, no code at index 1") << mb << QByteArray("sflah") << 2u
                                                                      << QByteArray("MB") << QByteArray("0") << 0u
                                                                      << QByteArray() << QByteArray() << true;
    // Looking for flah number 5, the search meets flah-2 and the list ends: not needed. When a
    // block of another type follows, as aappl does, it is needed.
    QTest::newRow("flah 5: another flash met, then nothing") << mb << QByteArray("sflah") << 5u << QByteArray("MB")
                                                             << QByteArray() << 0u << QByteArray() << QByteArray()
                                                             << false;
    QTest::newRow("flah 5: another flash, then another type")
        << QByteArray("MB,V1,AB,aflah-1|aappl,\r\n") << QByteArray("sflah") << 5u << QByteArray("MB") << QByteArray()
        << 0u << QByteArray() << QByteArray() << true;
    // A different board name gives not needed, and so do a boardVersionMin V1.30 or a
    // mainVersionMin V2 above the board's V1.20.03.
    QTest::newRow("other board name") << mb << QByteArray("skern") << 0u << QByteArray("XB") << QByteArray() << 0u
                                      << QByteArray() << QByteArray() << false;
    QTest::newRow("board below boardVersionMin") << mb << QByteArray("skern") << 0u << QByteArray("MB")
                                                 << QByteArray() << 0u << QByteArray("V1.30") << QByteArray() << false;
    QTest::newRow("main below mainVersionMin") << mb << QByteArray("skern") << 0u << QByteArray("MB") << QByteArray()
                                               << 0u << QByteArray() << QByteArray("V2") << false;
    // Prefix b searches the base list, which is empty here; prefix x gives not needed.
    QTest::newRow("prefix b looks in the base list") << mb << QByteArray("bkern") << 0u << QByteArray("MB")
                                                     << QByteArray() << 0u << QByteArray() << QByteArray() << false;
    QTest::newRow("prefix x: not needed") << mb << QByteArray("xkern") << 0u << QByteArray("MB") << QByteArray() << 0u
                                          << QByteArray() << QByteArray() << false;
    // The first MB has no kern block; the second board with the same name supplies it and decides.
    QTest::newRow("second board decides") << QByteArray("MB,V1,AB,appl,\r\nMB,V1,AB,kern,\r\n") << QByteArray("skern")
                                          << 0u << QByteArray("MB") << QByteArray() << 0u << QByteArray()
                                          << QByteArray() << true;
}

void TestZddsDeviceChecks::blockDecision()
{
    QFETCH(QByteArray, mainList);
    QFETCH(QByteArray, name);
    QFETCH(uint, number);
    QFETCH(QByteArray, boardName);
    QFETCH(QByteArray, subName);
    QFETCH(uint, hwCode);
    QFETCH(QByteArray, boardMin);
    QFETCH(QByteArray, mainMin);
    QFETCH(bool, needed);
    FirmwareCheckContext context;
    context.mainList = parseBoardList(mainList.toStdString());
    zdfw::KernelExpandEntry entry{};
    // The last four characters are the tag and the rest is the prefix: skern gives prefix s and
    // tag kern.
    const QByteArray tag = name.right(4);
    // Uses the same type numbers the parser produces: kern 2, flah 3, appl 4, anything else 1.
    entry.type = tag == "kern" ? 2u : tag == "flah" ? 3u : tag == "appl" ? 4u : 1u;
    entry.number = number;
    setText(entry.prefix, sizeof entry.prefix, name.left(name.size() - 4).constData());
    setText(entry.boardName, sizeof entry.boardName, boardName.constData());
    setText(entry.subName, sizeof entry.subName, subName.constData());
    setText(entry.boardVersionMin, sizeof entry.boardVersionMin, boardMin.constData());
    setText(entry.mainVersionMin, sizeof entry.mainVersionMin, mainMin.constData());
    entry.hwCode = hwCode;
    // With flags E001 and no extend flag, the block falls in group 1 and the mark stays unset.
    std::memcpy(entry.flags, "E001", 4);
    const BlockDecision decision = checkUpdateEFP2Block(context, entry);
    QCOMPARE(decision.needed, needed);
    QCOMPARE(decision.group, 1);
    QVERIFY(!context.extensionMark);
    // The same context is reused. Setting extendFlag and flags B001 together moves the block to
    // group 2 and sets the context's extension mark.
    entry.extendFlag = 1;
    std::memcpy(entry.flags, "B001", 4);
    QCOMPARE(checkUpdateEFP2Block(context, entry).group, 2);
    QVERIFY(context.extensionMark);
}

// Generates a main() with a QCoreApplication and no GUI, which runs every private slot.
QTEST_GUILESS_MAIN(TestZddsDeviceChecks)
#include "tst_zdds_device_checks.moc"
