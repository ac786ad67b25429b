// The quick settings page's device tools against the simulated scanner on loopback, in a real
// main window with the real worker thread: the three read tests (library, device, trigger), auto
// and point focus with their completion, the self-learning run, and the dialogs behind the tool
// arrows (test settings, focus choice, focus point, self-learning parameters).
#include "ScannerTestEnv.h"
#include "WidgetTestEnv.h"
#include "LibraryRecord.h"
#include "SerialScanner.h"
#include "TestSupport.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ConfigLib.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/QuickSettingsWidget.h"
#include "scanner/quicksettings/QuickSettingsDialogs.h"
#include "scanner/quicksettings/SelfLearningForm.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/BCodeImageWidget.h"
#include "scannerview/ResultOutputTable.h"
#include "scannerview/ResultOutputTestWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/SpinSlider.h"
#include "widgets/ToggleButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

using scannertest::OpenScanner;
using scannertest::SerialScanner;
using zdsim::SimScriptedAnswer;

namespace {

using Prepare = std::function<void(devtest::SimScanner &)>;

QByteArray framed(quint16 type, const QByteArray &payload)
{
    // Assembles the frame as a fixed six-byte tag, the type in two bytes with the high byte first,
    // the payload length in four bytes with the high byte first, and then the payload. For
    // example, type 0xFF01 with a 10-byte payload gives the tag, then 0xFF 0x01, then 0 0 0 10,
    // then the 10 payload bytes.
    QByteArray frame("QOMRAX");
    frame.append(char(type >> 8)).append(char(type & 0xFF));
    const quint32 n = quint32(payload.size());
    // Each char() keeps only the low eight bits of its shift, so a 300-byte payload is written as
    // the bytes 0, 0, 1, 44.
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return frame + payload;
}

// Wraps one barcode in a frame of type 0x1021. The text header is the same on every call; only the
// single record after it carries `data`.
QByteArray resultFrame(const QByteArray &data)
{
    // For data "OK" this body is "Symbology=QR Code;Barcode Data=OK;", which is 34 bytes long.
    QByteArray body = "Symbology=QR Code;Barcode Data=" + data + ';';
    // The record is two fixed bytes, a zero byte, the body length in two bytes with the high byte
    // first, and then the body. The 34-byte body above gets the length bytes 0 and 34.
    QByteArray record = QByteArray("\x10\x21", 2) + '\0' + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
    return framed(0x1021, "Total Barcode Length=1;Total Barcode Data=x;" + record);
}

// A test report of the device and trigger tests; `end` closes a trigger.
QByteArray testReport(bool end)
{
    // The end report has `endFlag` and no list. The other report holds one result entry, so each
    // trigger can be given a read first and its closing report after it.
    const QByteArray json = end ? QByteArray(R"({"CodeQualitySt":{},"endFlag":true})")
                                : QByteArray(R"({"CodeQualitySt":{},"result":true,"list":[{"len":1,"c_q":90,"d_t":5,"code":"41"}]})");
    return framed(0xFF01, json);
}

// Keeps the scripted answer's default reply and only fills in the value. `nak()` is the one helper
// here that changes the reply.
SimScriptedAnswer ack(const QByteArray &value = QByteArray())
{
    SimScriptedAnswer a;
    a.value = value;
    return a;
}

// Carries no value; only the reply kind is set.
SimScriptedAnswer nak()
{
    SimScriptedAnswer a;
    a.reply = SimScriptedAnswer::Reply::Nak;
    return a;
}

// Answers the codes with a plain ACK.
void ackCodes(OpenScanner &d, const QStringList &codes)
{
    // Each script ignores the parameter it is sent, so a write and a query of the same code get
    // the same empty answer.
    for (const QString &code : codes)
        d.scanner.device()->setCodeScript(code, [](const QByteArray &) { return ack(); });
}

// Answers each query with the next value of `values`, the last one from then on.
zdsim::SimCodeScript sequence(QList<QByteArray> values)
{
    // The position lives in a shared_ptr, so every copy of the returned callable moves through the
    // same list. For values {"1","1","0"}, the queries are answered 1, 1, 0, 0 and so on. An empty
    // list makes `values.size() - 1` equal -1, and `value(-1)` then gives an empty answer each
    // time.
    auto at = std::make_shared<int>(0);
    return [values, at](const QByteArray &) {
        const QByteArray v = values.value(qMin(*at, values.size() - 1));
        ++*at;
        return ack(v);
    };
}

// What the device received, without the statistics queries and resets the page adds.
QList<QByteArray> sentCommands(OpenScanner &d)
{
    QList<QByteArray> out;
    // This drops by prefix, so every "@DBGCN…" and "@IMG…" payload goes, while writes that start
    // with "#" are kept.
    for (const QByteArray &p : d.payloads())
        if (!p.startsWith("@DBGCN") && !p.startsWith("@IMG"))
            out << p;
    return out;
}

// Counts exact matches only, so "@TESSEN1" does not count "@TESSEN10" or a frame that carries the
// same text inside a longer payload.
int countPayloads(OpenScanner &d, const QByteArray &payload)
{
    int n = 0;
    for (const QByteArray &p : d.payloads())
        if (p == payload)
            ++n;
    return n;
}

// Gives the device-side receive time of each frame whose payload matches exactly, in the order the
// device keeps them. The spacing test takes the gaps between neighbours from this list.
QList<qint64> frameTimes(OpenScanner &d, const QByteArray &payload)
{
    QList<qint64> times;
    for (const zdsim::CommandFrame &f : d.scanner.device()->receivedFrames())
        if (f.payload == payload)
            times << f.receivedMs;
    return times;
}

// Each index becomes one record named "Lib<index>", with the same fixed settings text on every
// record. `withLibraries` joins them with '|' into the MPCADD value.
QList<QByteArray> libraryRecords(const QList<int> &indices)
{
    QList<QByteArray> records;
    for (int i : indices)
        records << devtest::libraryRecord(i, 3, '1', "Lib" + QByteArray::number(i), -1, -1, "EXPFET300;FOCPOS100;");
    return records;
}

// The returned callable runs on the simulated scanner before the device opens. It sets every code
// in `codes` to "0", loads the library list, and decides whether MPCQL0's third value is "1" or
// "0".
Prepare withLibraries(const QList<int> &indices, bool current, const QStringList &codes)
{
    return [indices, current, codes](devtest::SimScanner &s) {
        for (const QString &c : codes)
            s.set(c, "0");
        if (!indices.isEmpty()) {
            s.set(QStringLiteral("MPCADD"), libraryRecords(indices).join('|'));
            // `current` chooses the third value given to MPCQL0: "1" when there is a current
            // library, "0" when there is not.
            s.set(QStringLiteral("MPCQL0"), "", current ? "1" : "0");
        } else {
            // With no libraries, MPCADD is taken away rather than set to an empty list. MPCQL0 is
            // only touched when `current` is false, so an empty list with `current` true leaves
            // the scanner's own MPCQL0 in place.
            s.remove(QStringLiteral("MPCADD"));
            if (!current)
                s.set(QStringLiteral("MPCQL0"), "", "0");
        }
    };
}

// An invalid QVariant removes the key, so a row can test the path where nothing is stored. The
// store takes (key, value, group) but the removal takes (group, key).
void setTestSetting(const QString &group, const QString &key, const QVariant &value)
{
    if (value.isValid())
        ZDSettings::instance()->setValue(key, value, group);
    else
        ZDSettings::instance()->remove(group, key);
}

// Every toast shown over the widget, visible or not.
QStringList toasts(QWidget *over)
{
    // This collects every ToastLabel child, so a toast that has already faded still counts until
    // it is deleted.
    QStringList out;
    for (ToastLabel *t : over->findChildren<ToastLabel *>())
        out << t->text();
    return out;
}

// Gives an empty string both when the model has no library at `index` and when that library lacks
// `key`, so a missing library reads the same as an unset value.
QString libValue(OpenScanner &d, int index, const QString &key)
{
    ConfigLib *lib = d.model->configLib(index);
    QVariant v;
    return lib && lib->value(key, v) ? v.toString() : QString();
}

// This is the same answer as `ack()`, kept apart for the scripts of the pseudo-terminal device
// that the serial scanner uses.
zdsim::SimScriptedAnswer ptyAck(const QByteArray &value = QByteArray())
{
    zdsim::SimScriptedAnswer a;
    a.value = value;
    return a;
}

} // namespace

// `init` gives each test slot its own shown MainFrame, and `cleanup` tears it down, so no page,
// dialog or toast carries over from one test to the next.
class TstScannerQuickRuns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void libraryTestPayload_data();
    void libraryTestPayload();
    void libraryTestSpacing_data();
    void libraryTestSpacing();
    void libraryTestCounting_data();
    void libraryTestCounting();
    void libraryTestNoRead();
    void stopWhileConnectionDown();
    void removalEndsRun_data();
    void removalEndsRun();
    void deviceTest_data();
    void deviceTest();
    void triggerTest_data();
    void triggerTest();
    void triggerRaceCountsOnce();

    void focusRun_data();
    void focusRun();
    void pointFocusSendsEdgePoint();
    void frameGoesWhileDialogOpen_data();
    void frameGoesWhileDialogOpen();
    void focusCompletion_data();
    void focusCompletion();
    void pointMapping_data();
    void pointMapping();
    void pointDialogIgnoresRightClick();
    void autoFocusDialog_data();
    void autoFocusDialog();

    void learningLibrary_data();
    void learningLibrary();
    void learningRun_data();
    void learningRun();
    void learningImport();

    void learningForm_data();
    void learningForm();
    void learningFormHugeRange();
    void learningFormLibraryGaps();
    void learningFormPartners();
    void learningFormSave_data();
    void learningFormSave();
    void learningFormSaveFromPage();
    void learningFormInitialize();

    void testSettingsDialog_data();
    void testSettingsDialog();
    void testExSettingsDialog();

private:
    // Returns null when the simulated device fails to start, or when no editing frame exists after
    // the panel switch. Every caller checks the result with QVERIFY before using it.
    QuickSettingsWidget *openQuick(OpenScanner &d, const QString &id, const Prepare &prepare = {});
    // Whether, and waits until, no test, focus or learning run is going on.
    static bool isIdle(QuickSettingsWidget *page);
    // Polls `isIdle` every 10 ms and gives false once `ms` have passed without reaching idle.
    bool waitIdle(QuickSettingsWidget *page, int ms = zdtest::kHangBoundMs);
    // The main window of the current test; `init` creates it and `cleanup` resets it.
    QScopedPointer<MainFrame> m_frame;
};

void TstScannerQuickRuns::initTestCase()
{
    // Runs once before all tests, so the shell setup and metatype registration hold for every
    // MainFrame created later.
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    // Registering STRUCT_BQ by name lets it travel through queued connections; without this, a
    // queued signal that carries it fails at run time.
    qRegisterMetaType<STRUCT_BQ>("STRUCT_BQ");
}

void TstScannerQuickRuns::init()
{
    // Each test gets a new, shown main window, so the panel switches and toasts act on a visible
    // window.
    m_frame.reset(new MainFrame);
    m_frame->show();
}

void TstScannerQuickRuns::cleanup()
{
    // The frame goes back to the main panel before any logout, so the device editing panel is
    // closed while its device is still known.
    if (m_frame)
        m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    // Widgets released with deleteLater during teardown are destroyed here, before the next test
    // builds a new frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QuickSettingsWidget *TstScannerQuickRuns::openQuick(OpenScanner &d, const QString &id, const Prepare &prepare)
{
    // `start` applies `prepare` to the simulated scanner before it connects, so the page reads the
    // prepared values when it opens.
    if (!d.start(id, {}, prepare))
        return nullptr;
    m_frame->showPanel(DeviceEditPanel, id, 1);
    BCodeEditFrame *frame = BCodeEditFrame::instance();
    // Frames from opening the panel are cleared, so the counts and orders each test checks begin
    // with the test's own actions.
    d.scanner.device()->clearReceivedFrames();
    return frame ? qobject_cast<QuickSettingsWidget *>(frame->quickPage()) : nullptr;
}

bool TstScannerQuickRuns::isIdle(QuickSettingsWidget *page)
{
    // A stop request sets the idle flag at once; the completion enables the tools again.
    const std::shared_ptr<QuickToolFlags> flags = page->toolFlags();
    // Requiring the library box to be enabled again means a stop alone, which sets the flags at
    // once, is not mistaken for the end of the run.
    return flags->testIdle && flags->deviceTestIdle && flags->learningIdle && flags->focusTaskIdle
           && page->isFocusIdle() && page->form()->widgetConfigLib->isEnabled();
}

bool TstScannerQuickRuns::waitIdle(QuickSettingsWidget *page, int ms)
{
    // A QDeadlineTimer makes the bound a wall-clock one, however long each isIdle check takes.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (isIdle(page))
            return true;
        QTest::qWait(10);
    }
    return false;
}

// ---- library test

void TstScannerQuickRuns::libraryTestPayload_data()
{
    // `index` is the stored "configLibIndex": 255 selects the current settings, -1 selects every
    // library, and any other value selects that library number. `payload` is the TESLIB command
    // that the device must receive first.
    QTest::addColumn<QList<int>>("libraries");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("current settings") << QList<int>{0, 3} << 255 << QByteArray("@TESLIB0A0B");
    QTest::newRow("every library") << QList<int>{0, 3} << -1 << QByteArray("@TESLIB2A0B");
    QTest::newRow("library 3") << QList<int>{0, 3} << 3 << QByteArray("@TESLIB1A4B");
    // Library 3 is stored but the device only has library 0, so the page falls back to the
    // current-settings payload.
    QTest::newRow("a library that is gone") << QList<int>{0} << 3 << QByteArray("@TESLIB0A0B");
}

void TstScannerQuickRuns::libraryTestPayload()
{
    QFETCH(QList<int>, libraries);
    QFETCH(int, index);
    QFETCH(QByteArray, payload);
    OpenScanner d;
    // The device id includes the library count and index + 1, so each row opens its own simulated
    // device.
    QuickSettingsWidget *page =
        openQuick(d, QStringLiteral("LIBT%1%2").arg(libraries.size()).arg(index + 1),
                  withLibraries(libraries, true, {"TESLIB", "DBGCNT"}));
    QVERIFY(page);
    // TESLIB, TESSEN and DBGCNC get plain ACKs. TESSEN never pushes a result, so the loop keeps
    // triggering until it is stopped.
    ackCodes(d, {"TESLIB", "TESSEN", "DBGCNC"});
    setTestSetting("test", "configLibIndex", index);
    setTestSetting("test", "timeOffset", 100);
    setTestSetting("test", "autoTrigger", 0);
    auto *button = qobject_cast<ToolButtonIconAndArrow *>(page->toolButton(QStringLiteral("Id_Tool_Test")));
    QVERIFY(button);
    // Emitting the signal stands in for a click on the button body rather than its arrow.
    emit button->clickedButton();
    QCOMPARE(button->text(), translateText("#IDS_StopTest"));
    QVERIFY(!page->form()->widgetConfigLib->isEnabled());
    // Waiting for at least two triggers shows that the loop has gone round at least once before
    // the stop.
    QTRY_VERIFY(countPayloads(d, "@TESSEN1") >= 2);
    emit button->clickedButton(); // stop
    // Once the stop is requested, the button stays disabled until the run completes, so a second
    // stop cannot be queued.
    QVERIFY(!button->isEnabled());
    QVERIFY(waitIdle(page));
    QTRY_COMPARE(button->text(), translateText("#IDS_StartTest"));
    QVERIFY(button->isEnabled());
    QVERIFY(page->form()->widgetConfigLib->isEnabled());
    QCOMPARE(d.connector->barcodeFrameMode(), 0);
    const QList<QByteArray> sent = sentCommands(d);
    // The library selection goes first, and only once per run, however many triggers follow.
    QCOMPARE(sent.first(), payload);
    QCOMPARE(sent.count(payload), 1);
    // The last trigger-off comes after the last trigger-on, so the device is not left triggering
    // after the stop.
    QVERIFY(sent.lastIndexOf("@TESSEN0") > sent.lastIndexOf("@TESSEN1"));
    // The counter reset is checked on the unfiltered payloads, because `sentCommands` drops
    // everything that starts with "@DBGCN".
    QTRY_VERIFY(d.payloads().contains("@DBGCNC"));
}

void TstScannerQuickRuns::libraryTestSpacing_data()
{
    // `ortset` is the device's read time-out. `spacing` is the wait between triggers that the page
    // derives from a 300 ms offset.
    QTest::addColumn<QByteArray>("ortset");
    QTest::addColumn<int>("spacing");
    QTest::newRow("read time-out elsewhere") << QByteArray("1000") << 300;
    // When the read time-out equals the 300 ms offset, the page adds 500 ms, which gives 800.
    QTest::newRow("read time-out equal: 500 ms more") << QByteArray("300") << 800;
}

void TstScannerQuickRuns::libraryTestSpacing()
{
    QFETCH(QByteArray, ortset);
    QFETCH(int, spacing);
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("SPACE%1").arg(QString(ortset)), [&](devtest::SimScanner &s) {
        s.set(QStringLiteral("TESLIB"), "0");
        s.set(QStringLiteral("ORTSET"), ortset);
    });
    QVERIFY(page);
    ackCodes(d, {"TESLIB"});
    // Every trigger "1" is answered by a result 20 ms later, so each wait ends with a read rather
    // than a time-out.
    d.scanner.device()->setCodeScript("TESSEN", [](const QByteArray &p) {
        SimScriptedAnswer a = ack();
        if (p == "1")
            a.pushes << qMakePair(20, resultFrame("OK"));
        return a;
    });
    setTestSetting("test", "configLibIndex", 255);
    setTestSetting("test", "timeOffset", 300);
    setTestSetting("test", "autoTrigger", 0);
    // The wait per trigger, which a loaded machine can only lengthen: told apart exactly here,
    // and below as the least gap between the triggers the device took.
    QCOMPARE(QuickSettingsWidget::libraryTestPeriod(300, ortset.toInt()), spacing);
    page->toggleTest();
    QTRY_VERIFY_WITH_TIMEOUT(frameTimes(d, "@TESSEN1").size() >= 4, zdtest::kHangBoundMs);
    page->toggleTest();
    QVERIFY(waitIdle(page));
    const QList<qint64> times = frameTimes(d, "@TESSEN1");
    // Each gap between neighbouring triggers may fall short of the period by at most 30 ms, to
    // allow for timer jitter. With a period of 800, every gap must be at least 770 ms.
    for (int i = 1; i < times.size(); ++i) {
        const qint64 gap = times.at(i) - times.at(i - 1);
        QVERIFY2(gap >= spacing - 30, qPrintable(QString::number(gap)));
    }
}

void TstScannerQuickRuns::libraryTestCounting_data()
{
    // 0 means manual triggering ("@TESSEN1") and 1 means automatic triggering ("@TESSEN2"); the
    // payloads checked below rely on this.
    QTest::addColumn<int>("autoTrigger");
    QTest::newRow("manual trigger: the first message counts") << 0;
    QTest::newRow("automatic trigger: every message counts") << 1;
}

void TstScannerQuickRuns::libraryTestCounting()
{
    QFETCH(int, autoTrigger);
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("COUNTT%1").arg(autoTrigger), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("TESLIB"), "0");
    });
    QVERIFY(page);
    ackCodes(d, {"TESLIB"});
    // Each trigger (manual "1", automatic "2") is answered by two messages at once.
    d.scanner.device()->setCodeScript("TESSEN", [](const QByteArray &p) {
        SimScriptedAnswer a = ack();
        if (p == "1" || p == "2")
            a.pushes << qMakePair(10, resultFrame("A")) << qMakePair(10, resultFrame("B"));
        return a;
    });
    setTestSetting("test", "configLibIndex", 255);
    // A wait per trigger far beyond the hang bound: one trigger, whose wait the read or the stop
    // ends, never its time.
    setTestSetting("test", "timeOffset", 10 * zdtest::kHangBoundMs);
    setTestSetting("test", "autoTrigger", autoTrigger);
    // Queued behind the page's own call for each message: once it has seen both, so has the page.
    QObject arrivals;
    // `arrivals` is the connection's context object, so the lambda is disconnected when the test
    // returns and cannot touch `arrived` after that.
    int arrived = 0;
    connect(d.connector, &ZDDeviceConnector::barcodeReceived, &arrivals, [&arrived] { ++arrived; },
            Qt::QueuedConnection);
    page->toggleTest();
    QTRY_VERIFY_WITH_TIMEOUT(arrived >= 2, zdtest::kHangBoundMs);
    // What the page took goes on in a batch and then in queued calls: a call queued after the
    // batch has gone runs after them.
    QTRY_VERIFY_WITH_TIMEOUT(page->queuedResults() == 0 && !page->consumer()->isActive(), zdtest::kHangBoundMs);
    bool handedOn = false;
    QMetaObject::invokeMethod(page, [&handedOn] { handedOn = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(handedOn, zdtest::kHangBoundMs);
    // The count is taken while the run is still going, so it reflects only the two messages
    // already handed on, not anything that stopping adds.
    const int reads = page->testOutput()->m_nReads;
    page->toggleTest();
    QVERIFY(waitIdle(page));
    // The wait per trigger is far longer than the test runs, so exactly one trigger of the chosen
    // kind must have been sent.
    QCOMPARE(countPayloads(d, autoTrigger ? "@TESSEN2" : "@TESSEN1"), 1);
    QCOMPARE(arrived, 2);
    // Both messages reached the connector in each mode. Only in automatic mode does the second one
    // add a read.
    QCOMPARE(reads, autoTrigger ? 2 : 1);
}

void TstScannerQuickRuns::libraryTestNoRead()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("NOREADT"), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("TESLIB"), "0");
    });
    QVERIFY(page);
    // TESSEN is acknowledged but never pushes a result, so each trigger ends after the 150 ms
    // offset as a no-read.
    ackCodes(d, {"TESLIB", "TESSEN"});
    setTestSetting("test", "configLibIndex", 255);
    setTestSetting("test", "timeOffset", 150);
    setTestSetting("test", "autoTrigger", 0);
    QSignalSpy ng(page, &QuickSettingsWidget::OnSignalAddNG);
    page->toggleTest();
    QTRY_VERIFY(ng.size() >= 2);
    page->toggleTest();
    QVERIFY(waitIdle(page));
    ResultOutputTestWidget *pane = page->testOutput();
    QVERIFY(pane->model()->rowCount() >= 2);
    // Row 0 of the result table is a no-read, shown as "NG".
    QCOMPARE(pane->model()->index(0, 0).data().toString(), QStringLiteral("NG"));
    // Each trigger without a result is switched off before the next.
    const QList<QByteArray> sent = d.payloads();
    const int first = sent.indexOf("@TESSEN1");
    // The trigger-off must directly follow the first trigger, with nothing sent in between.
    QCOMPARE(sent.value(first + 1), QByteArray("@TESSEN0"));
}

void TstScannerQuickRuns::stopWhileConnectionDown()
{
    // The connection drops at the second trigger; the loop's sends fail from then on, and only a
    // stop ends it (a TCP device gets no removal notice).
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("DROPT"), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("TESLIB"), "0");
    });
    QVERIFY(page);
    ackCodes(d, {"TESLIB"});
    // The count is atomic because the test polls it while the simulated device's script updates
    // it.
    auto triggers = std::make_shared<std::atomic<int>>(0);
    d.scanner.device()->setCodeScript("TESSEN", [triggers](const QByteArray &p) {
        SimScriptedAnswer a = ack();
        // Only the second manual trigger drops the link; later calls count up but keep the ACK
        // reply.
        if (p == "1" && ++*triggers == 2)
            a.reply = SimScriptedAnswer::Reply::Drop;
        return a;
    });
    setTestSetting("test", "configLibIndex", 255);
    setTestSetting("test", "timeOffset", 100);
    setTestSetting("test", "autoTrigger", 0);
    QSignalSpy noReads(page, &QuickSettingsWidget::OnSignalAddNG);
    page->toggleTest();
    QTRY_VERIFY_WITH_TIMEOUT(triggers->load() >= 2, zdtest::kHangBoundMs);
    // The link is down (the connection does not reconnect by itself), and the loop goes round
    // with it down: every round without a result is told as a no-read, so two more of them show
    // one whole round that began after the drop.
    QTRY_VERIFY_WITH_TIMEOUT(!d.connector->isConnected(), zdtest::kHangBoundMs);
    const int before = noReads.size();
    QTRY_VERIFY_WITH_TIMEOUT(noReads.size() >= before + 2, zdtest::kHangBoundMs);
    QVERIFY(!d.connector->isConnected());
    // With the link down the run is still not idle, so the test-idle flag alone shows that no
    // failure ended it.
    QVERIFY(!page->toolFlags()->testIdle);
    page->toggleTest();
    QVERIFY(waitIdle(page));
    // Once stopped, the test tool can be used again even though the link stays down.
    QVERIFY(page->toolButton(QStringLiteral("Id_Tool_Test"))->isEnabled());
}

// A run that nothing else would end (no result, a series that never finishes, a trigger that is
// not yet due, a focus or self-learning that never completes) ends at the device's removal.
void TstScannerQuickRuns::removalEndsRun_data()
{
    QTest::addColumn<QString>("run");
    // `times` is how often `running` must have arrived. The trigger test needs it only once,
    // because that single trigger is held open.
    QTest::addColumn<QByteArray>("running"); // what the device has received once the loop runs
    QTest::addColumn<int>("times");
    QTest::newRow("library test") << QStringLiteral("test") << QByteArray("@TESSEN1") << 2;
    QTest::newRow("device test") << QStringLiteral("testEx") << QByteArray("@TESQST*") << 2;
    QTest::newRow("trigger test") << QStringLiteral("trigger") << QByteArray("@SCNITG1") << 1; // open for 10 min
    QTest::newRow("auto focus") << QStringLiteral("focus") << QByteArray("@FOCQAT*") << 2;
    QTest::newRow("self-learning") << QStringLiteral("learning") << QByteArray("@ATLQLS") << 2;
}

void TstScannerQuickRuns::removalEndsRun()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    QFETCH(QString, run);
    QFETCH(QByteArray, running);
    QFETCH(int, times);
    // The device id is built from the run name, so each row uses its own serial device.
    const QString id = QStringLiteral("SERIAL") + run.toUpper();
    SerialScanner d;
    QVERIFY(d.start(id, 61, [](zdsim::SimDeviceModel &m) {
        // These settings are made writable and supported on the simulated model, so the page
        // treats each tool as available.
        for (const char *code : {"TESLIB", "TESSRN", "SCNITG", "FOCAUT"}) {
            zdsim::SimSetting &s = m.settings[QString::fromLatin1(code)];
            s.current = "0";
            s.queryOnly = false;
            s.notSupported = false;
        }
        // ATLSTP gets a current value, an allowed range and a default, and the self-learning start
        // reads its parameters from these.
        zdsim::SimSetting &learning = m.settings[QStringLiteral("ATLSTP")];
        learning.current = "1AA";
        learning.allowed = "0-1AA";
        learning.defaultValue = "0AA";
        learning.queryOnly = false;
        learning.notSupported = false;
    }));
    zdsim::SimPtyDevice *device = d.pty.get();
    // Plain ACKs for the commands that start and stop the runs, so nothing is refused.
    for (const char *code : {"TESLIB", "TESSEN", "TESSRN", "FOCAUT", "ATLSTP", "ATLSOP", "DBGCNC"})
        device->setCodeScript(QString::fromLatin1(code), [](const QByteArray &) { return ptyAck(); });
    // The series query always gives "1", so the device test never sees the end of its series.
    device->setCodeScript(QStringLiteral("TESQST"), [](const QByteArray &) { return ptyAck("1"); });
    // Each trigger answers 600000 as its time-out (ten minutes, as the row says), so the trigger
    // test cannot end within the test.
    device->setCodeScript(QStringLiteral("SCNITG"), [](const QByteArray &) { return ptyAck("600000"); });
    // The focus state stays "1", and self-learning reports progress 10 with status "0", so neither
    // finishes by itself.
    device->setCodeScript(QStringLiteral("FOCQAT"), [](const QByteArray &) { return ptyAck("1"); });
    device->setCodeScript(QStringLiteral("ATLQPR"), [](const QByteArray &) { return ptyAck("10"); });
    device->setCodeScript(QStringLiteral("ATLQLS"), [](const QByteArray &) { return ptyAck("0"); });
    setTestSetting("test", "configLibIndex", 255);
    setTestSetting("test", "timeOffset", 100);
    setTestSetting("test", "autoTrigger", 0);
    // A stored count of 0 means no limit, so the trigger and device tests cannot end by reaching a
    // count.
    setTestSetting("TestTrigger", "NumberOfTimes", 0);
    setTestSetting("TestEx", "NumberOfTimes", 0);

    m_frame->showPanel(DeviceEditPanel, id, 1);
    auto *page = BCodeEditFrame::instance() ? qobject_cast<QuickSettingsWidget *>(BCodeEditFrame::instance()->quickPage())
                                            : nullptr;
    QVERIFY(page);
    // Received frames are cleared here, so that counting `running` only sees frames from the run
    // started below.
    device->clearReceived();
    if (run == QLatin1String("test"))
        page->toggleTest();
    else if (run == QLatin1String("testEx"))
        page->toggleTestEx();
    else if (run == QLatin1String("trigger"))
        page->toggleTriggerTest();
    else if (run == QLatin1String("focus"))
        page->startAutoFocus();
    else
        emit qobject_cast<ToolButtonIconAndArrow *>(page->toolButton(QStringLiteral("Id_Tool_SelfLearning")))->clickedButton();
    QTRY_VERIFY_WITH_TIMEOUT(device->received().count(running) >= times, zdtest::kHangBoundMs);
    // Running: the loop has gone round (the trigger test holds its one trigger for ten minutes),
    // and none of these runs ends by itself, so nothing needs waiting out before the removal.
    QVERIFY(!isIdle(page));

    // The device vanishes first, and then the connector is told of the removal, the same order in
    // which a real unplug would arrive.
    device->vanish();
    d.connector->dbtDeviceArrival(false, true, d.devicePath);
    QVERIFY(d.connector->isDeviceRemove());
    // Removal must end whichever run is going, including the focus and self-learning runs that the
    // test never stops.
    QVERIFY(waitIdle(page));
}

// ---- device test

void TstScannerQuickRuns::deviceTest_data()
{
    QTest::addColumn<QList<int>>("libraries");
    // `select` is the item chosen in the library box, and -1 leaves the box as it is.
    QTest::addColumn<int>("select"); // box item
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArray>("payload");
    // With no stored count, the series length defaults to 3000.
    QTest::newRow("current settings, no stored count")
        << QList<int>{0, 3} << 0 << QVariant() << false << QByteArray("@TESSRN1A0B3000C");
    // Box item 2 is library 3 when a current library exists, so the command names library 4 (the
    // number plus one) and five reads.
    QTest::newRow("library 3, five reads") << QList<int>{0, 3} << 2 << QVariant(5) << false
                                           << QByteArray("@TESSRN0A4B5C");
    // TESSRN is NAKed, yet the command still carries the stored count 7.
    QTest::newRow("refused") << QList<int>() << -1 << QVariant(7) << true << QByteArray("@TESSRN1A0B7C");
}

void TstScannerQuickRuns::deviceTest()
{
    QFETCH(QList<int>, libraries);
    QFETCH(int, select);
    QFETCH(QVariant, count);
    QFETCH(bool, refused);
    QFETCH(QByteArray, payload);
    OpenScanner d;
    // The device id includes the box item and the refusal flag, so each row opens its own device.
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("DEVT%1%2").arg(select + 1).arg(refused),
                                          withLibraries(libraries, true, {"TESSRN"}));
    QVERIFY(page);
    if (select >= 0)
        page->form()->cbxConfigLib->setCurrentIndex(select);
    d.scanner.device()->clearReceivedFrames();
    // The start of the series is ACKed or NAKed depending on the row.
    d.scanner.device()->setCodeScript("TESSRN", [refused](const QByteArray &) { return refused ? nak() : ack(); });
    ackCodes(d, {"TESSEN"});
    // The series: two results, then the device reports its end.
    d.scanner.device()->setCodeScript("TESQST", sequence({"1", "1", "0"}));
    setTestSetting("TestEx", "NumberOfTimes", count);
    auto *button = qobject_cast<ToolButtonIconAndArrow *>(page->toolButton(QStringLiteral("Id_Tool_TestEx")));
    QVERIFY(button);
    emit button->clickedButton();
    // No stop is clicked: the run must end by itself, either from the "0" series state or from the
    // refusal.
    QVERIFY(waitIdle(page));
    QCOMPARE(button->text(), translateText("#IDS_StartDebug"));
    QVERIFY(button->isEnabled());
    QCOMPARE(d.connector->barcodeFrameMode(), 0);
    QTRY_VERIFY(d.payloads().contains("@DBGCNC")); // the completion zeroes the counters, also after a refusal
    const QList<QByteArray> sent = sentCommands(d);
    QCOMPARE(sent.first(), payload);
    if (refused) {
        // After a refusal only the start and the trigger-off are sent, with no series queries.
        QCOMPARE(sent, (QList<QByteArray>{payload, "@TESSEN0"}));
        return;
    }
    // One query for each of the three scripted states; the "0" ends the polling.
    QCOMPARE(sent.count("@TESQST*"), 3);
    // The trigger follows straight after the series start.
    QCOMPARE(sent.value(1), QByteArray("@TESSEN1"));
    QCOMPARE(sent.last(), QByteArray("@TESSEN0"));
}

// ---- trigger test

void TstScannerQuickRuns::triggerTest_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("reports"); // the device closes each trigger
    // In each row `count` is the stored NumberOfTimes, and 0 runs until stopped.
    QTest::newRow("three triggers") << 3 << true;
    QTest::newRow("time-outs close the triggers") << 3 << false;
    QTest::newRow("no limit: until stopped") << 0 << true;
}

void TstScannerQuickRuns::triggerTest()
{
    QFETCH(int, count);
    QFETCH(bool, reports);
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("TRIG%1%2").arg(count).arg(reports),
                                          [](devtest::SimScanner &s) { s.set(QStringLiteral("SCNITG"), "0"); });
    QVERIFY(page);
    // The reply is the trigger's own time-out: -1950 leaves 50 ms of the 2 s grace.
    d.scanner.device()->setCodeScript("SCNITG", [reports](const QByteArray &p) {
        SimScriptedAnswer a = ack(p == "1" ? QByteArray("-1950") : QByteArray());
        if (p == "1" && reports)
            a.pushes << qMakePair(5, testReport(false)) << qMakePair(10, testReport(true));
        return a;
    });
    setTestSetting("TestTrigger", "NumberOfTimes", count);
    QSignalSpy timeouts(page, &QuickSettingsWidget::OnSignalTestTriggerTimeOut);
    page->toggleTriggerTest();
    if (count == 0) {
        // Six or more triggers with no limit set show that the series keeps going until it is
        // stopped.
        QTRY_VERIFY(countPayloads(d, "@SCNITG1") > 5);
        page->toggleTriggerTest();
    }
    QVERIFY(waitIdle(page));
    const int triggers = countPayloads(d, "@SCNITG1");
    // With a limit, exactly that many triggers are sent.
    if (count > 0)
        QCOMPARE(triggers, count);
    QCOMPARE(page->toolFlags()->triggerCount.load(), count > 0 ? count : page->toolFlags()->triggerCount.load());
    // The counted triggers never exceed the triggers sent.
    QVERIFY(page->toolFlags()->triggerCount.load() <= triggers);
    // Whatever ends the series, the trigger is switched off last.
    QCOMPARE(sentCommands(d).last(), QByteArray("@SCNITG0"));
    if (!reports)
        QCOMPARE(timeouts.size(), count);
    QVERIFY(page->toolButton(QStringLiteral("Id_Tool_Trigger"))->isEnabled());
}

void TstScannerQuickRuns::triggerRaceCountsOnce()
{
    // End reports arrive within 5 ms either side of each trigger's time-out: a trigger closed by
    // both sides at once still counts once, so the series sends every one of its triggers.
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("RACE1"),
                                          [](devtest::SimScanner &s) { s.set(QStringLiteral("SCNITG"), "0"); });
    QVERIFY(page);
    auto turn = std::make_shared<std::atomic<int>>(0);
    d.scanner.device()->setCodeScript("SCNITG", [turn](const QByteArray &p) {
        SimScriptedAnswer a = ack(p == "1" ? QByteArray("-1980") : QByteArray());
        if (p == "1")
            a.pushes << qMakePair(20 + (turn->fetch_add(1) % 3 - 1) * 5, testReport(true));
        return a;
    });
    const int n = 200;
    setTestSetting("TestTrigger", "NumberOfTimes", n);
    page->toggleTriggerTest();
    // 200 triggers at roughly 20 ms each need far longer than the usual hang bound, hence the 60 s
    // limit.
    QVERIFY(waitIdle(page, 60000));
    QCOMPARE(countPayloads(d, "@SCNITG1"), n);
    // Any trigger counted twice would end the series early, with fewer than 200 triggers sent.
    QCOMPARE(page->toolFlags()->triggerCount.load(), n);
}

// ---- focus

void TstScannerQuickRuns::focusRun_data()
{
    QTest::addColumn<bool>("started");
    // `states` are the answers to the focus state queries, in order.
    QTest::addColumn<QList<QByteArray>>("states");
    QTest::addColumn<QString>("toast");
    QTest::newRow("counts down to 0") << true << QList<QByteArray>{"2", "1", "0"}
                                      << translateText("#IDS_AutoFocusParams") + "321";
    QTest::newRow("refused") << false << QList<QByteArray>{"0"} << translateText("#IDS_AutoFocus_Failed");
    QTest::newRow("a state that is no number") << true << QList<QByteArray>{"1", "x"}
                                               << translateText("#IDS_AutoFocus_Failed");
}

void TstScannerQuickRuns::focusRun()
{
    QFETCH(bool, started);
    QFETCH(QList<QByteArray>, states);
    QFETCH(QString, toast);
    OpenScanner d;
    // The device id is the data tag with its spaces removed, so each row opens its own device.
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("FOCUS%1").arg(QTest::currentDataTag()).remove(' '),
                                          [](devtest::SimScanner &s) {
                                              s.set(QStringLiteral("FOCAUT"), "0");
                                              s.set(QStringLiteral("FOCPOS"), "100");
                                          });
    QVERIFY(page);
    d.scanner.device()->setCodeScript("FOCAUT", [started](const QByteArray &) { return started ? ack() : nak(); });
    d.scanner.device()->setCodeScript("FOCQAT", sequence(states));
    // A query ("*") reads back 321, and a write gets its own value echoed.
    d.scanner.device()->setCodeScript("FOCPOS", [](const QByteArray &p) { return ack(p == "*" ? "321" : p); });
    page->startAutoFocus();
    // Right after the start the page is busy focusing; the run then ends by itself.
    QVERIFY(!page->isFocusIdle());
    QVERIFY(waitIdle(page));
    QTRY_COMPARE(scannertest::toastText(page), toast);
    QCOMPARE(d.payloads().first(), QByteArray("@FOCAUT1"));
    if (started)
        QCOMPARE(d.payloads().count("@FOCQAT*"), states.size());
}

void TstScannerQuickRuns::frameGoesWhileDialogOpen_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("test settings") << "test settings";
    QTest::newRow("trigger test settings") << "trigger test settings";
    QTest::newRow("focus choice") << "focus choice";
    QTest::newRow("focus point") << "focus point";
}

// The editing frame goes while one of the page's dialogs is open (the panel switch a device's
// disconnect makes, from inside the dialog's event loop): the dialog closes with it, and
// nothing of the page is touched afterwards.
void TstScannerQuickRuns::frameGoesWhileDialogOpen()
{
    QFETCH(QString, dialog);
    // The counter persists across rows, so each row opens a device with an id that no earlier row
    // used.
    static int run = 0;
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("GONE%1").arg(++run), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("FOCAUT"), "0");
        s.set(QStringLiteral("FOCPOT"), "0");
        // IMGGWH supplies the 1920 x 1280 image size that the point focus dialog needs.
        s.set(QStringLiteral("IMGGWH"), "1920W1280H", "1920W1280H", "1920W1280H");
    });
    QVERIFY(page);
    // The QPointer becomes null once the page is deleted; the check below relies on this.
    const QPointer<QuickSettingsWidget> alive(page);
    widgettest::ModalDrop seen;
    // The action runs once a modal dialog is showing. It switches panels and flushes deferred
    // deletes, so the editing frame and its page are destroyed while the dialog's event loop is
    // still running.
    widgettest::dropWhileModal(
        [this] {
            m_frame->showPanel(MainPanel);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        QString(), &seen);
    if (dialog == QLatin1String("test settings"))
        page->openTestSettings();
    else if (dialog == QLatin1String("trigger test settings"))
        page->openTestExSettings(QStringLiteral("TestTrigger"));
    else if (dialog == QLatin1String("focus choice"))
        page->openFocusSettings();
    else
        page->startPointFocus();
    // Exactly one dialog appeared, the page is gone, and the dialog was closed along with it.
    QCOMPARE(seen.dialogs, 1);
    QVERIFY(!alive);
    QVERIFY(seen.closed);
}

void TstScannerQuickRuns::pointFocusSendsEdgePoint()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("POINT1"), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("FOCAUT"), "0");
        s.set(QStringLiteral("FOCPOT"), "0");
        s.set(QStringLiteral("IMGGWH"), "1920W1280H", "1920W1280H", "1920W1280H");
    });
    QVERIFY(page);
    // FOCPOT is ACKed, and the focus state is "0" from the first query onwards, so the point run
    // finishes straight away.
    ackCodes(d, {"FOCPOT"});
    d.scanner.device()->setCodeScript("FOCQAT", sequence({"0"}));
    // Every FOCPOS exchange answers "55", which is the position written back afterwards.
    d.scanner.device()->setCodeScript("FOCPOS", [](const QByteArray &) { return ack("55"); });
    const ImageSettings size = d.model->imageSettings();
    QVERIFY(size.imageWidth > 0 && size.imageHeight > 0);
    // The image shown is 192 x 128, a tenth of the device image, so the dialog must scale clicks
    // up to 1920 x 1280.
    QImage shown(192, 128, QImage::Format_RGB32);
    shown.fill(Qt::gray);
    page->form()->widgetImageView->privatePart()->imageWidget()->setImage(shown);
    // A click on the right margin of the dialog, beyond the image.
    widgettest::whenModal<SelectPointFocusDlg>([](SelectPointFocusDlg *dialog) {
        dialog->resize(600, 200); // the view of the small offscreen screen is hidden
        dialog->grab();           // lays the image out: 300 x 200 from x 150
        // The image is 300 x 200 wide from x 150, so x 599 lies right of it and maps to the last
        // column, 1919. y 100 is the middle of 200 and maps to 640.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(599, 100));
    });
    page->startPointFocus();
    QVERIFY(waitIdle(page));
    QCOMPARE(size.imageWidth, 1920);
    // The point command is the first thing sent.
    QCOMPARE(d.payloads().first(), QByteArray("@FOCPOT1919X640Y"));
    // The found position is written to the current settings after the run went idle;
    // wait for it so it does not land among the frames of the cancelled run. The setting
    // panels follow it without writing it a second time.
    QTRY_VERIFY(d.payloads().contains("#FOCPOS55"));
    QVERIFY(devtest::exchangeMarker(d.model));
    // The position is written exactly once, even though the setting panels follow it.
    QCOMPARE(d.payloads().count("#FOCPOS55"), 1);

    // Closing the dialog cancels.
    d.scanner.device()->clearReceivedFrames();
    // Rejecting the dialog must cancel before anything is sent.
    widgettest::whenModal<SelectPointFocusDlg>([](SelectPointFocusDlg *dialog) { dialog->reject(); });
    page->startPointFocus();
    // The page is idle again at once, with the cancellation toast and no FOC command of any kind.
    QVERIFY(page->isFocusIdle());
    QCOMPARE(scannertest::toastText(page), translateText("#IDS_CancelOperation"));
    QVERIFY(!d.payloads().join(' ').contains("FOC"));
}

void TstScannerQuickRuns::focusCompletion_data()
{
    QTest::addColumn<bool>("current");  // the device has a current library
    QTest::addColumn<int>("select");    // box item
    // `check` is the stored choice: 1 writes only the selected item, and 0 writes every library.
    QTest::addColumn<int>("check");     // "FOCPOS"/"check"
    QTest::addColumn<bool>("device");   // the device's current settings get FOCPOS
    QTest::addColumn<QList<int>>("libs"); // libraries that get the position
    QTest::newRow("current settings") << true << 0 << 1 << true << QList<int>();
    QTest::newRow("current settings, every library") << true << 0 << 0 << true << QList<int>{0, 2, 5};
    QTest::newRow("library 2 with a current library") << true << 2 << 1 << true << QList<int>{2};
    // Without a current library, the box has no current-settings item, so item 1 is library 2.
    QTest::newRow("library 2 without a current library") << false << 1 << 1 << false << QList<int>{2};
    QTest::newRow("library 2, every library") << false << 1 << 0 << false << QList<int>{0, 2, 5};
}

void TstScannerQuickRuns::focusCompletion()
{
    QFETCH(bool, current);
    QFETCH(int, select);
    QFETCH(int, check);
    QFETCH(bool, device);
    QFETCH(QList<int>, libs);
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("FOCDONE%1%2%3").arg(current).arg(select).arg(check),
                                          withLibraries({0, 2, 5}, current, {"FOCAUT", "FOCPOS"}));
    QVERIFY(page);
    page->form()->cbxConfigLib->setCurrentIndex(select);
    d.scanner.device()->clearReceivedFrames();
    // The stored choice is written before completion, because `focusFinished` reads it.
    setTestSetting("FOCPOS", "check", check);
    // The completion is called directly, without a focus run, with a success result and position
    // 77.
    page->focusFinished(d.model, {{QStringLiteral("result"), "1"}, {QStringLiteral("FOCPOS"), "77"}});
    QVERIFY(page->isFocusIdle());
    QList<int> got;
    // Collects the libraries whose stored FOCPOS became 77.
    for (int i : {0, 2, 5})
        if (libValue(d, i, QStringLiteral("FOCPOS")) == QLatin1String("77"))
            got << i;
    QCOMPARE(got, libs);
    bool sentToDevice = false;
    for (const QByteArray &p : d.payloads())
        sentToDevice = sentToDevice || (p.contains("FOCPOS77") && !p.contains("MPCADD"));
    // The current settings get the value only when a current library exists. For example, "library
    // 2 without a current library" writes library 2 alone and leaves the device untouched.
    QCOMPARE(sentToDevice, device);
    QCOMPARE(scannertest::toastText(page), translateText("#IDS_AutoFocusParams") + "77");
}

void TstScannerQuickRuns::pointMapping_data()
{
    QTest::addColumn<QRect>("drawn");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QPoint>("point");
    // The drawn image sits at (100, 50) with size 960 x 640, so each screen pixel covers two image
    // pixels.
    const QRect drawn(100, 50, 960, 640); // a 1920 x 1280 image at half size
    // (580 - 100) x 2 = 960 and (370 - 50) x 2 = 640.
    QTest::newRow("inside") << drawn << QPoint(580, 370) << QPoint(960, 640);
    // Clicks left of or above the image clamp to 0.
    QTest::newRow("left margin") << drawn << QPoint(10, 370) << QPoint(0, 640);
    QTest::newRow("top margin") << drawn << QPoint(580, 0) << QPoint(960, 0);
    // x 1060 maps to 1920, which is one past the last column, so it clamps to 1919. The bottom
    // edge clamps in the same way, to 1279.
    QTest::newRow("right edge") << drawn << QPoint(1060, 370) << QPoint(1919, 640);
    QTest::newRow("right margin") << drawn << QPoint(1150, 370) << QPoint(1919, 640);
    QTest::newRow("bottom edge") << drawn << QPoint(580, 690) << QPoint(960, 1279);
    // An empty drawn rectangle maps any click to (0, 0).
    QTest::newRow("empty image rectangle") << QRect() << QPoint(580, 370) << QPoint(0, 0);
}

void TstScannerQuickRuns::pointMapping()
{
    QFETCH(QRect, drawn);
    QFETCH(QPoint, click);
    QFETCH(QPoint, point);
    // `imagePoint` is a static function, so it is checked without any dialog.
    QCOMPARE(SelectPointFocusDlg::imagePoint(drawn, 1920, 1280, click), point);
}

void TstScannerQuickRuns::pointDialogIgnoresRightClick()
{
    QPixmap image(192, 128);
    image.fill(Qt::gray);
    // Built without a parent and opened directly, so no page or device is involved.
    SelectPointFocusDlg dialog(1920, 1280, image, nullptr);
    dialog.resize(400, 400);
    widgettest::whenModal<SelectPointFocusDlg>([](SelectPointFocusDlg *d) {
        d->grab();
        // The right click must leave the dialog open; only the following left click ends it with a
        // selection.
        QTest::mouseClick(d, Qt::RightButton, {}, QPoint(200, 200));
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(200, 399)); // bottom black margin
    });
    QCOMPARE(dialog.exec(), SelectPointFocusDlg::kResultSelected);
    // 400 x 400 shows the image 400 x 266 from y 67: the bottom margin is the last row.
    QCOMPARE(dialog.imageRect(), QRect(0, 67, 400, 266));
    // x 200 is the middle of the 400-wide image and gives 960; the bottom-margin click clamps to
    // the last row, 1279.
    QCOMPARE(dialog.selectedPoint(), QPoint(960, 1279));
}

void TstScannerQuickRuns::autoFocusDialog_data()
{
    QTest::addColumn<bool>("adjustable");
    QTest::addColumn<QString>("button");
    // `result` is the exec code of each button, and `check` is the value then stored under FOCPOS.
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("check");
    QTest::newRow("auto, box left checked") << true << "btnAutoFocus" << 10 << 1;
    QTest::newRow("point, not adjustable") << false << "btnPointFocus" << 11 << 0;
}

void TstScannerQuickRuns::autoFocusDialog()
{
    QFETCH(bool, adjustable);
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(int, check);
    // The stored choice is removed, so the dialog shows its default.
    setTestSetting("FOCPOS", "check", QVariant());
    AutoFocusSettingDlg dialog;
    dialog.initContent(adjustable);
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkAlternateFocus"));
    QVERIFY(box);
    // When the focus is not adjustable, the box is hidden.
    QCOMPARE(box->isHidden(), !adjustable);
    QCOMPARE(box->isChecked(), adjustable); // the default "1"
    widgettest::whenModal<AutoFocusSettingDlg>([button](AutoFocusSettingDlg *d) {
        d->findChild<QPushButton *>(button)->click();
    });
    QCOMPARE(dialog.exec(), result);
    // The non-adjustable row stores "0", even though the box was never shown.
    QCOMPARE(ZDSettings::instance()->value("check", "FOCPOS").toString(), QString::number(check));
}

// ---- self-learning

void TstScannerQuickRuns::learningLibrary_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<int>("library");
    QTest::addColumn<QString>("result");
    // A string without AM is returned unchanged.
    QTest::newRow("no AM") << "1AA0AD" << 4 << "1AA0AD";
    // The number before AM is replaced by the given value: 5 becomes 4.
    QTest::newRow("library 3: 5 becomes 4") << "1AA5AM0AN" << 4 << "1AA4AM0AN";
    QTest::newRow("current settings: 0") << "1AA12AM" << 0 << "1AA0AM";
    // An AM with no number before it gets the value inserted in front of it.
    QTest::newRow("AM first") << "AM1AA" << 4 << "4AM1AA";
    QTest::newRow("a letter before AM") << "1AAAM" << 6 << "1AA6AM";
}

void TstScannerQuickRuns::learningLibrary()
{
    QFETCH(QString, params);
    QFETCH(int, library);
    QFETCH(QString, result);
    QCOMPARE(QuickSettingsWidget::learningParamsWithLibrary(params, library), result);
}

void TstScannerQuickRuns::learningRun_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QList<QByteArray>>("statuses");
    QTest::addColumn<QByteArray>("counts"); // ATLQLP
    QTest::addColumn<bool>("stopEarly");
    QTest::addColumn<QString>("toast");
    // The toast expected in each row is built from the same translations the page uses.
    const QString failed = translateText("#IDS_SelfLearning_Failed");
    // The simulated scanner has configuration libraries: the message names the one tuned.
    QTest::newRow("success") << true << QList<QByteArray>{"0", "0", "2"} << QByteArray("1A1B") << false
                             << translateText("#IDS_SelfLearning_Success_Result")
                                    .arg(translateText("#IDS_CurrentConfigLib"));
    // ATLQLP "3A5B" gives a toast whose first argument is 5 and whose second is 3.
    QTest::newRow("status 1, 5 and 3") << true << QList<QByteArray>{"1"} << QByteArray("3A5B") << false
                                       << translateText("#IDS_SelfLearningError_Tips").arg(5).arg(3);
    QTest::newRow("status 1, none") << true << QList<QByteArray>{"1"} << QByteArray("0A0B") << false << failed;
    // Equal counts on both sides of ATLQLP give the failure toast, the same as when both are zero.
    QTest::newRow("status 1, all found") << true << QList<QByteArray>{"1"} << QByteArray("4A4B") << false << failed;
    QTest::newRow("status 3") << true << QList<QByteArray>{"3"} << QByteArray("0A0B") << false
                              << translateText("#IDS_SelfLearning_UnsupportMultiArea");
    QTest::newRow("refused start") << false << QList<QByteArray>{"2"} << QByteArray() << false << failed;
    QTest::newRow("stopped in the first second") << true << QList<QByteArray>{"0"} << QByteArray() << true
                                                 << translateText("#IDS_SelfLearning_Stop");
}

void TstScannerQuickRuns::learningRun()
{
    QFETCH(bool, started);
    QFETCH(QList<QByteArray>, statuses);
    QFETCH(QByteArray, counts);
    QFETCH(bool, stopEarly);
    QFETCH(QString, toast);
    OpenScanner d;
    // The device id is the data tag without spaces and commas, so each row opens its own device.
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("LEARN%1").arg(QTest::currentDataTag()).remove(' ').remove(','),
                                          [](devtest::SimScanner &s) {
                                              s.set(QStringLiteral("ATLSTP"), "1AA", "0-1AA", "0AA");
                                              s.set(QStringLiteral("ATLQPR"), "0");
                                          });
    QVERIFY(page);
    d.scanner.device()->setCodeScript("ATLSTP", [started](const QByteArray &) { return started ? ack() : nak(); });
    // Progress reads 30 and then 60 from then on.
    d.scanner.device()->setCodeScript("ATLQPR", sequence({"30", "60"}));
    d.scanner.device()->setCodeScript("ATLQLS", sequence(statuses));
    d.scanner.device()->setCodeScript("ATLQLP", [counts](const QByteArray &) { return ack(counts); });
    ackCodes(d, {"ATLSOP"});
    QSignalSpy progress(page, &QuickSettingsWidget::OnSignalSelfLearningProgress);
    auto *button = qobject_cast<ToolButtonIconAndArrow *>(page->toolButton(QStringLiteral("Id_Tool_SelfLearning")));
    QVERIFY(button);
    emit button->clickedButton();
    QCOMPARE(button->text(), translateText("#IDS_StopLearning"));
    if (stopEarly) {
        // The stop is clicked only after the start command has arrived, so the run has begun on
        // the device.
        QTRY_VERIFY(d.payloads().contains("@ATLSTP1AA"));
        emit button->clickedButton();
    }
    QVERIFY(waitIdle(page));
    // Waits until at least one toast has appeared, because the toast may come after the page is
    // idle.
    QTRY_VERIFY(!toasts(page).isEmpty());
    QCOMPARE(toasts(page).last(), toast);
    QCOMPARE(button->text(), translateText("#IDS_StartLearning"));
    QVERIFY(button->isEnabled());
    QVERIFY(page->form()->progressBar_SelfLearning->isHidden());
    const QList<QByteArray> sent = d.payloads();
    QVERIFY(sent.contains("@ATLSTP1AA"));
    // The stop command is sent only to a run that the device accepted.
    QCOMPARE(sent.contains("@ATLSOP"), started);
    if (stopEarly)
        QVERIFY(!sent.contains("@ATLQLS"));
    // The counts are queried only when a started run ends with a status other than "2". The
    // "status 3" row queries them; the success row, which ends with "2", does not.
    QCOMPARE(sent.contains("@ATLQLP"), started && !stopEarly && statuses.last() != "2");
    if (started && !stopEarly) {
        QVERIFY(progress.size() >= 3);
        // Progress begins at 0, shows the first query's 30, and ends at 100 when the run succeeds.
        QCOMPARE(progress.first().at(0).toInt(), 0);
        QCOMPARE(progress.at(1).at(0).toInt(), 30);
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QCOMPARE(page->form()->progressBar_SelfLearning->value(), 100);
    }
}

void TstScannerQuickRuns::learningImport()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("IMPORTL"), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("ATLSTP"), "1AA", "0-1AA", "0AA");
        s.set(QStringLiteral("ATLPAS"), "0AA3AN");
    });
    QVERIFY(page);
    // The learning parameters start from ATLSTP's current value.
    QCOMPARE(page->learningParameters(), QStringLiteral("1AA"));
    // Importing an unrelated code leaves the learning parameters as they were.
    page->onSlotImportResultSpecialCmds({QStringLiteral("MPCADD")});
    QCOMPARE(page->learningParameters(), QStringLiteral("1AA"));
    page->onSlotImportResultSpecialCmds({QStringLiteral("ATLPAS")});
    // An ATLPAS import takes over its value.
    QCOMPARE(page->learningParameters(), QStringLiteral("0AA3AN"));
}

// ---- self-learning form

void TstScannerQuickRuns::learningForm_data()
{
    // `ranges` holds one "min-max" followed by a key for each row, and `composed` is what the form
    // writes.
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("composed");
    QTest::newRow("mode and form only: keys in order") << "0-2AN0-1AA" << "2AN1AA" << QStringList{"AN", "AA"}
                                                       << "1AA2AN";
    QTest::newRow("static hides the motion rows, still sent")
        << "0-1AA1-50AB0-9AC" << "0AA7AB3AC" << QStringList{"AA"} << "0AA7AB3AC";
    QTest::newRow("dynamic shows them") << "0-1AA1-50AB0-9AC" << "1AA7AB3AC" << QStringList{"AA", "AB", "AC"}
                                        << "1AA7AB3AC";
    // AB's 99 is clamped to its maximum of 50, both on screen and in the written value.
    QTest::newRow("above the maximum: shown clamped") << "0-1AA1-50AB" << "1AA99AB" << QStringList{"AA", "AB"}
                                                      << "1AA50AB";
    QTest::newRow("manual exposure rows") << "0-1AE1-100AF1-100AG" << "1AE5AF9AG" << QStringList{"AE", "AF", "AG"}
                                          << "1AE5AF9AG";
    // The range "-5-5AB" is not understood, so AB gets no row and is dropped from the value.
    QTest::newRow("a negative minimum is no range") << "-5-5AB0-1AA" << "1AA3AB" << QStringList{"AA"} << "1AA";
    // With no value given, each key is written with its control's initial value, 0.
    QTest::newRow("missing key: the control's value") << "0-1AJ0-2AO" << "" << QStringList{"AJ", "AO"} << "0AJ0AO";
    QTest::newRow("AM without libraries") << "0-3AM" << "2AM" << QStringList{"AM"} << "2AM";
}

void TstScannerQuickRuns::learningForm()
{
    QFETCH(QString, ranges);
    QFETCH(QString, value);
    QFETCH(QStringList, shown);
    QFETCH(QString, composed);
    OpenScanner d;
    // The id is the data tag without spaces, colons and commas; `withLibraries` with nothing
    // removes the library list.
    QVERIFY(d.start(QStringLiteral("FORM%1").arg(QTest::currentDataTag()).remove(' ').remove(':').remove(','), {},
                    withLibraries({}, false, {})));
    // The last argument false builds the form without a Save button, as `learningFormInitialize`
    // checks.
    SelfLearningForm form(d.model, value, QString(), ranges, false);
    QStringList visible;
    for (SelfLearningRow *r : form.rows())
        if (r->visible && !r->control->isHidden())
            visible << r->code;
    QCOMPARE(visible, shown);
    QCOMPARE(form.composeValue(), composed);
    // Even a form with one row is at least 160 pixels high.
    QVERIFY(form.height() >= 160);
}

void TstScannerQuickRuns::learningFormHugeRange()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("FORMHUGE"), {}, withLibraries({}, false, {})));
    QElapsedTimer clock;
    clock.start();
    // A range reaching 2147483647 must not fill the list item by item.
    SelfLearningForm form(d.model, "5AM", QString(), "0-2147483647AM", false);
    // The bound shows that building the form stays fast.
    QVERIFY(clock.elapsed() < zdtest::kHangBoundMs);
    auto *combo = qobject_cast<QComboBox *>(form.row("AM")->control);
    // The list is capped at kMaxRangeItems items, numbered from 0, so item 1023 holds 1023.
    QCOMPARE(combo->count(), SelfLearningForm::kMaxRangeItems);
    QCOMPARE(combo->itemData(1023).toInt(), 1023);
    QCOMPARE(form.composeValue(), QStringLiteral("5AM"));

    // The mode row offers only the modes inside its range.
    SelfLearningForm modes(d.model, "", QString(), "1-7AN", false);
    auto *mode = qobject_cast<QComboBox *>(modes.row("AN")->control);
    // The range 1-7 leaves two known modes, the first with data 1.
    QCOMPARE(mode->count(), 2);
    QCOMPARE(mode->itemData(0).toInt(), 1);
    QCOMPARE(mode->itemText(1), translateText("#IDS_Indepth"));
}

void TstScannerQuickRuns::learningFormLibraryGaps()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("FORMGAPS"), {}, withLibraries({0, 2, 5}, true, {})));
    // The libraries 0, 2 and 5 exist, and the current one is among them.
    SelfLearningForm form(d.model, "1AA6AM", QString(), "0-1AA0-9AM", false);
    SelfLearningRow *am = form.row("AM");
    QVERIFY(am->present);
    // The AM row exists, but its control stays hidden.
    QVERIFY(am->control->isHidden());
    auto *combo = qobject_cast<QComboBox *>(am->control);
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i) + '=' + combo->itemData(i).toString();
    // The current settings are stored as 0 and library n as n + 1, so "6AM" selects library 5.
    QCOMPARE(texts, (QStringList{translateText("#IDS_CurrentConfigLib") + "=0", "0=1", "2=3", "5=6"}));
    QCOMPARE(form.composeValue(), QStringLiteral("1AA6AM"));
}

void TstScannerQuickRuns::learningFormPartners()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("FORMPART")));
    // Both exposure bounds exist, and AE is in the manual mode that shows them.
    SelfLearningForm form(d.model, "1AE10AF20AG", QString(), "0-1AE1-100AF1-100AG0-1AA0-2AD0-2AO", false);
    form.show();
    auto *minExposure = qobject_cast<SpinBoxFocusOut *>(form.row("AF")->control);
    auto *maxExposure = qobject_cast<SpinBoxFocusOut *>(form.row("AG")->control);
    QVERIFY(minExposure && maxExposure);
    QCOMPARE(minExposure->objectName(), QStringLiteral("SelfLearningFormspinbox"));
    // A minimum of 50 above the maximum of 20 is pulled back to 20 when the spin box loses focus.
    minExposure->setValue(50);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(minExposure, &out);
    QCOMPARE(minExposure->value(), 20);
    // A maximum of 5 below the minimum of 20 is raised to 20 in the same way.
    maxExposure->setValue(5);
    QCoreApplication::sendEvent(maxExposure, &out);
    QCOMPARE(maxExposure->value(), 20);
    // Switching to automatic hides the bounds: 2 x 38 pixels lower.
    const int tall = form.height();
    qobject_cast<QComboBox *>(form.row("AE")->control)->setCurrentIndex(0);
    // Each hidden row takes 38 pixels off the form's height.
    QCOMPARE(form.height(), tall - 2 * 38);
}

void TstScannerQuickRuns::learningFormSave_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ACK") << true;
    QTest::newRow("NAK") << false;
}

void TstScannerQuickRuns::learningFormSave()
{
    QFETCH(bool, accepted);
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("FORMSAVE%1").arg(accepted), {}, [](devtest::SimScanner &s) {
        s.set(QStringLiteral("ATLPAS"), "0AA");
    }));
    // An ACK echoes the value that was written; otherwise the save is NAKed.
    d.scanner.device()->setCodeScript("ATLPAS", [accepted](const QByteArray &p) { return accepted ? ack(p) : nak(); });
    // A pending, unsaved change to ATLPAS; a successful save must clear it.
    d.model->addChangedCmd(scannertest::change(QStringLiteral("ATLPAS"), QByteArray("1AA")));
    // With the last argument true, the form has a Save button.
    SelfLearningForm form(d.model, "1AA", QString(), "0-1AA", true);
    bool stayedOpen = false;
    // Clicks Save, then checks whether the form is still open, and rejects it if so, so that exec
    // returns in both cases.
    widgettest::whenModal<SelfLearningForm>([&stayedOpen](SelfLearningForm *f) {
        f->findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
        stayedOpen = f->isVisible();
        if (stayedOpen)
            f->reject();
    });
    const int result = form.exec();
    // The save command is sent whether or not it is accepted.
    QCOMPARE(d.payloads().last(), QByteArray("@ATLPAS1AA"));
    if (accepted) {
        QCOMPARE(result, SelfLearningForm::kResultSaved);
        QVERIFY(!stayedOpen);
        // The form closes at once: the success is told over the main window, not over the form.
        QCOMPARE(toasts(&form), QStringList());
        QCOMPARE(toasts(m_frame.data()), QStringList{translateText("#IDS_Save_Success")});
        QCOMPARE(form.currentValue(), QStringLiteral("1AA"));
        // After an ACK, the model's current value follows the save.
        QCOMPARE(d.model->currentValueString(QStringLiteral("ATLPAS")), QStringLiteral("1AA"));
        for (const ChangedCmdInfo &c : d.model->changedCmds())
            QVERIFY(c.cmd != QLatin1String("ATLPAS"));
    } else {
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(stayedOpen);
        QCOMPARE(toasts(&form), QStringList{translateText("#IDS_Save_Failed")});
        // After a NAK, the model keeps the old value and the failure is shown over the form
        // itself.
        QCOMPARE(d.model->currentValueString(QStringLiteral("ATLPAS")), QStringLiteral("0AA"));
    }
}

// Saved from the quick settings page's arrow, as the user does: the page closes the form and
// deletes it at once, and the success must still be seen after that.
void TstScannerQuickRuns::learningFormSaveFromPage()
{
    OpenScanner d;
    QuickSettingsWidget *page = openQuick(d, QStringLiteral("LEARNSAVEPAGE"), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("ATLSTP"), "1AA", "0-1AA", "0AA");
        s.set(QStringLiteral("ATLPAS"), "1AA", "0-1AA", "0AA");
    });
    QVERIFY(page);
    // Every ATLPAS write is ACKed with its own value.
    d.scanner.device()->setCodeScript("ATLPAS", [](const QByteArray &p) { return ack(p); });
    auto *button = qobject_cast<ToolButtonIconAndArrow *>(page->toolButton(QStringLiteral("Id_Tool_SelfLearning")));
    QVERIFY(button);
    QPointer<SelfLearningForm> shown;
    bool saveOffered = false;
    // If no Save button were offered, the form would be rejected, so that exec still returns.
    widgettest::whenModal<SelfLearningForm>([&](SelfLearningForm *f) {
        shown = f;
        auto *save = f->findChild<QPushButton *>(QStringLiteral("btnSave"));
        saveOffered = save != nullptr;
        if (save)
            save->click();
        else
            f->reject();
    });
    // The arrow, not the button body, opens the parameter form.
    emit button->triggeredArrow();
    QVERIFY(saveOffered);
    QVERIFY(!shown); // the form is gone
    QVERIFY(d.payloads().last().startsWith("@ATLPAS"));
    QCOMPARE(toasts(m_frame.data()), QStringList{translateText("#IDS_Save_Success")});
}

void TstScannerQuickRuns::learningFormInitialize()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("FORMINIT")));
    // The third argument, "0AA3AB", is what Initialize restores.
    SelfLearningForm form(d.model, "1AA7AB", "0AA3AB", "0-1AA1-50AB", false);
    QCOMPARE(form.composeValue(), QStringLiteral("1AA7AB"));
    widgettest::whenModal<SelfLearningForm>([](SelfLearningForm *f) {
        // Initialize first, then Start, so the values the form returns are the restored ones.
        f->findChild<QPushButton *>(QStringLiteral("btnInitialize"))->click();
        f->findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
    });
    QCOMPARE(form.exec(), SelfLearningForm::kResultStart);
    QCOMPARE(form.currentValue(), QStringLiteral("0AA3AB"));
    // This form was built without a Save button.
    QVERIFY(!form.findChild<QPushButton *>(QStringLiteral("btnSave")));
}

// ---- test settings

void TstScannerQuickRuns::testSettingsDialog_data()
{
    QTest::addColumn<QList<int>>("libraries");
    QTest::addColumn<bool>("current");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    // `selected` is the box item shown, and `saved` is the configLibIndex stored after OK.
    QTest::addColumn<int>("saved");
    const QString cur = translateText("#IDS_CurrentConfigLib");
    const QString loop = translateText("#IDS_LoopConfigLib_ExcludCurrent");
    QTest::newRow("no libraries, no current one: empty, OK stores 0")
        << QList<int>() << false << QVariant() << QStringList() << -1 << 0;
    QTest::newRow("stored library") << QList<int>{0, 2} << true << QVariant(2) << QStringList{cur, "Lib0", "Lib2", loop}
                                    << 2 << 2;
    QTest::newRow("a library that is gone: the first item") << QList<int>{0, 2} << true << QVariant(7)
                                                            << QStringList{cur, "Lib0", "Lib2", loop} << 0 << 255;
    QTest::newRow("every library") << QList<int>{0, 2} << false << QVariant(-1) << QStringList{"Lib0", "Lib2", loop}
                                   << 2 << -1;
}

void TstScannerQuickRuns::testSettingsDialog()
{
    QFETCH(QList<int>, libraries);
    QFETCH(bool, current);
    QFETCH(QVariant, stored);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    QFETCH(int, saved);
    OpenScanner d;
    // The device id includes the library count and the stored index + 1, so each row opens its own
    // device.
    QVERIFY(d.start(QStringLiteral("TSET%1%2").arg(libraries.size()).arg(stored.toInt() + 1), {},
                    withLibraries(libraries, current, {})));
    setTestSetting("test", "configLibIndex", stored);
    setTestSetting("test", "timeOffset", 1500);
    setTestSetting("test", "autoTrigger", 1);
    TestSettingsDlg dialog(d.model, nullptr);
    TestSettingsForm *form = dialog.form();
    QStringList texts;
    for (int i = 0; i < form->comboBox_ConfigLib->count(); ++i)
        texts << form->comboBox_ConfigLib->itemText(i);
    QCOMPARE(texts, items);
    QCOMPARE(form->comboBox_ConfigLib->currentIndex(), selected);
    QCOMPARE(form->spinBox_TimeOffset->value(), 1500);
    QVERIFY(form->checkBox_AutoTrigger->isChecked());
    // The NG-image box is hidden, yet OK still stores "0" for it.
    QVERIFY(form->checkBox_SaveNGImage->isHidden());
    widgettest::whenModal<TestSettingsDlg>([](TestSettingsDlg *dlg) {
        dlg->form()->checkBox_AutoTrigger->setChecked(false);
        dlg->okButton()->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // Integers in the file, read back unchanged by the next dialog.
    ZDSettings *settings = ZDSettings::instance();
    QCOMPARE(settings->value("configLibIndex", "test").toString(), QString::number(saved));
    QCOMPARE(settings->value("autoTrigger", "test").toString(), QStringLiteral("0"));
    QCOMPARE(settings->value("SaveNgImage", "test").toString(), QStringLiteral("0"));
    QCOMPARE(settings->value("timeOffset", "test").toString(), QStringLiteral("1500"));
    TestSettingsDlg again(d.model, nullptr);
    // A second dialog reads back what the first one stored.
    QCOMPARE(again.form()->comboBox_ConfigLib->currentIndex(), selected);
    QVERIFY(!again.form()->checkBox_AutoTrigger->isChecked());
}

void TstScannerQuickRuns::testExSettingsDialog()
{
    // Nothing is stored, so the dialog shows its default count of 3000.
    setTestSetting("TestTrigger", "NumberOfTimes", QVariant());
    TestExSettingsDlg dialog(QStringLiteral("TestTrigger"), nullptr);
    SpinBoxEx *spin = dialog.form()->spinBox_NumberOfTimes;
    QCOMPARE(spin->value(), 3000);
    QCOMPARE(spin->maximum(), 1000000);
    // Typing above the maximum is replaced by the maximum.
    spin->findChild<QLineEdit *>()->selectAll();
    // Typing past the maximum of 1000000 leaves the maximum in the box.
    QTest::keyClicks(spin, "2000000");
    QCOMPARE(spin->value(), 1000000);
    widgettest::whenModal<TestExSettingsDlg>([](TestExSettingsDlg *dlg) { dlg->cancelButton()->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // Cancel stores nothing, not even the value typed above.
    QVERIFY(!ZDSettings::instance()->value("NumberOfTimes", "TestTrigger").isValid());
    widgettest::whenModal<TestExSettingsDlg>([](TestExSettingsDlg *dlg) {
        dlg->form()->spinBox_NumberOfTimes->setValue(12);
        dlg->okButton()->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // OK stores the count as an integer.
    QCOMPARE(ZDSettings::instance()->value("NumberOfTimes", "TestTrigger").toString(), QStringLiteral("12"));
}

QTEST_MAIN(TstScannerQuickRuns)
#include "tst_scanner_quickruns.moc"
