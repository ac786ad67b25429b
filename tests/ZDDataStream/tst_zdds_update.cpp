// Firmware downloads over a serial port: the exports against the simulated loader on a
// pseudo-terminal linked as COM<n> in the test's COM folder. Each case checks the code, what the
// loader received and in which order; the settings rules and the options record are checked
// white-box.
#include "DataStream.h"
#include "ModuleSettings.h"
#include "SimLoaderPty.h"
#include "TestSupport.h"
#include "firmware/LoaderEngine.h"
#include "UpdateTestSupport.h"
#include "tst_firmware_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using zdsim::SimFirmwareLoader;

using namespace updatetest;

// UpdateTestBase supplies the members used here: m_dir, m_comFolder, m_com, writeIni, removeIni,
// download and the image builders such as binTwoBlocks.
class TestZddsUpdate : public QObject, public UpdateTestBase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsRules_data();
    void settingsRules();
    void optionsRecord_data();
    void optionsRecord();

    void downloads_data();
    void downloads();
    void extensionEntry_data();
    void extensionEntry();
    void progressFromAnotherThread();
    // Last: these leave check scripts in the process-wide query cache.
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void closedPort_data();
    void closedPort();
    void twoDownloadsAtOnce();
    void newStyleTakesItsPortsScript();

private:
    std::unique_ptr<zdtest::ScopedEnvironment> answersMustCome();
};

// The folders are set up once for the whole run. nextCase must succeed before each case, and
// cleanup removes the ini so no setting carries over to the next case.
void TestZddsUpdate::initTestCase() { QVERIFY(setUpFolders(40)); }
void TestZddsUpdate::init() { QVERIFY(nextCase()); }
void TestZddsUpdate::cleanup() { removeIni(); }

// For downloads whose every probe, command and query the simulated loader answers: the answers
// must come, so the waits for them get the hang bound instead of 0.5 to 2 s, which a busy machine
// outlasts (a check script's query that times out refuses the blocks it judges). The queries'
// wait is read from the environment while the returned guard lives.
std::unique_ptr<zdtest::ScopedEnvironment> TestZddsUpdate::answersMustCome()
{
    // If the ini write fails, null is returned; every caller QVERIFYs the pointer before
    // downloading.
    const QByteArray bound = QByteArray::number(zdtest::kHangBoundMs);
    if (!writeIni("[main]\nKernelResponseTimeout=" + bound + "\nParamTimeout=" + bound + "\n"))
        return nullptr;
    return std::make_unique<zdtest::ScopedEnvironment>("ZD_QUERY_WAIT_MS", bound);
}

void TestZddsUpdate::settingsRules_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("sleepMs");
    QTest::addColumn<int>("flashSeconds");
    QTest::addColumn<int>("frameSize");
    QTest::addColumn<bool>("defaultFrame");
    // A negative send interval means "no pause" (a wait without limit where a negative sleep is
    // one), as does any value above 200.
    QTest::newRow("defaults") << QByteArray() << 0 << 0 << 512 << true;
    QTest::newRow("interval -1") << QByteArray("FUSendInterval=-1\n") << 0 << 0 << 512 << true;
    QTest::newRow("interval 0") << QByteArray("FUSendInterval=0\n") << 0 << 0 << 512 << true;
    QTest::newRow("interval 5") << QByteArray("FUSendInterval=5\n") << 5 << 0 << 512 << true;
    QTest::newRow("interval 201") << QByteArray("FUSendInterval=201\n") << 0 << 0 << 512 << true;
    // 500 extra flash seconds comes back as 180, and -4 comes back as 0.
    QTest::newRow("flash 500 s") << QByteArray("ExtraFlashSeconds=500\n") << 0 << 180 << 512 << true;
    QTest::newRow("flash -4 s") << QByteArray("ExtraFlashSeconds=-4\n") << 0 << 0 << 512 << true;
    // Any FrameSize key reports a non-default size, even one kept as written. Out of range, 10
    // becomes 32 and 40000 becomes 32747. Without the key, 512 is the default.
    QTest::newRow("frame 10") << QByteArray("FrameSize=10\n") << 0 << 0 << 32 << false;
    QTest::newRow("frame 40000") << QByteArray("FrameSize=40000\n") << 0 << 0 << 32747 << false;
    QTest::newRow("frame 1024") << QByteArray("FrameSize=1024\n") << 0 << 0 << 1024 << false;
}

void TestZddsUpdate::settingsRules()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, sleepMs);
    QFETCH(int, flashSeconds);
    QFETCH(int, frameSize);
    QFETCH(bool, defaultFrame);
    QVERIFY(writeIni("[main]\n" + ini));
    // read() picks up the ini that writeIni stored just before.
    const zds::EngineSettings s = zds::EngineSettings::read();
    QCOMPARE(s.frameSleepMs(), sleepMs);
    QCOMPARE(s.extraFlashSeconds, flashSeconds);
    bool isDefault = false;
    QCOMPARE(int(s.effectiveFrameSize(&isDefault)), frameSize);
    QCOMPARE(isDefault, defaultFrame);
}

void TestZddsUpdate::optionsRecord_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("code");
    // Each row changes one field of goodOptions and expects checkOptions' result: 0 accepts, 8
    // refuses.
    QTest::newRow("good") << 0 << 0;
    QTest::newRow("flags bit 1 and 2") << 1 << 0;
    QTest::newRow("flags bit 0") << 2 << 8;
    QTest::newRow("wait 60000") << 3 << 0;
    QTest::newRow("wait 60001") << 4 << 8;
    QTest::newRow("size 31") << 5 << 8;
    QTest::newRow("reserved byte set") << 6 << 8;
}

void TestZddsUpdate::optionsRecord()
{
    QFETCH(int, change);
    QFETCH(int, code);
    strucUpdateOptions o = goodOptions();
    switch (change) {
    case 1: o.flags = 6; break;
    case 2: o.flags = 1; break;
    case 3: o.waitLoaderMs = 60000; break;
    case 4: o.waitLoaderMs = 60001; break;
    case 5: o.size = 31; break;
    case 6: o.zero1[19] = 1; break;
    default: break;
    }
    QCOMPARE(zds::checkOptions(&o), code);
    // A null record is always accepted with 0; download cases with optionsCase 0 rely on this.
    QCOMPARE(zds::checkOptions(nullptr), 0);
}

void TestZddsUpdate::downloads_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("selector");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("optionsCase");   // 0 none, 1 no rate change, 2 flag bit 0, 3 wait 60 001
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("fault");         // SimFirmwareLoader::Fault
    QTest::addColumn<char>("startAnswer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("fileTypes");   // of the blocks programmed, in order
    QTest::addColumn<QStringList>("mustSee");     // events that must appear, in this order ("-x": x never)
    QTest::addColumn<QString>("lastEvent");

    // The two blocks are announced as boot with 3000 bytes and kern with 5000 bytes, as the events
    // in the first row show.
    const QByteArray bin = binTwoBlocks();
    const QByteArray nfp = nfpWithExtension(1);
    const int none = int(SimFirmwareLoader::Fault::None);
    // mode1 and mode2 occupy the top two bits of the mask, so 30 | mode2 keeps the selection 30
    // and only adds the mode.
    const int mode1 = int(1u << 30), mode2 = int(2u << 30);
    // Frames:6 is 3000 bytes in 512-byte frames rounded up: five full frames plus one of 440
    // bytes.
    QTest::newRow(".bin, mask 30") << bin << 2 << 30 << 0 << QByteArray() << none << '0' << 0
                                   << QStringList{"boot", "kern"}
                                   << QStringList{"~upGrade~", "#COMM:115200,8,0,1", "<rate check>", "!DataLens:3000",
                                                  "!FileType:boot", "!FrameSize:512", "!Frames:6", ">Start",
                                                  "<data 3000>", "@NextDown", "!DataLens:5000", "<data 5000>"}
                                   << "@Exit";
    // Mask 4 programs only kern, while mask 30 programs both. The next row shows that mask 0
    // counts as all.
    QTest::newRow(".bin, mask 4") << bin << 2 << 4 << 0 << QByteArray() << none << '0' << 0 << QStringList{"kern"}
                                  << QStringList{"~upGrade~", "!DataLens:5000"} << "@Exit";
    QTest::newRow(".bin, mask 0 is all") << bin << 2 << 0 << 1 << QByteArray() << none << '0' << 0
                                         << QStringList{"boot", "kern"} << QStringList{"~upGrade~", "!DataLens:3000"}
                                         << "@Exit";
    // A .pak is entered with "~upDate~" instead of "~upGrade~", and it ends on the last data frame
    // rather than on "@Exit".
    QTest::newRow(".pak: no boot block") << pakThreeBlocks() << 1 << 30 << 1 << QByteArray() << none << '0' << 0
                                         << QStringList{"kern", "flah"}
                                         << QStringList{"~upDate~", "!DataLens:3400", "!FileType:kern",
                                                        "!DataLens:900", "!FileType:flah"}
                                         << "<data 900>";
    // The local group is entered with "~upGrade~", and after its "@Exit" the extension block is
    // entered separately with "~upBlock~".
    QTest::newRow(".nfp, both groups") << nfp << 4 << 30 << 1 << QByteArray() << none << '0' << 0
                                       << QStringList{"kern", "appl", "flah:2415919104"}
                                       << QStringList{"~upGrade~", "@NextDown", "@Exit", "~upBlock~",
                                                      "!FileType:flah:2415919104"}
                                       << "@Exit";
    QTest::newRow(".nfp, mode 2: local only") << nfp << 4 << (30 | mode2) << 1 << QByteArray() << none << '0' << 0
                                              << QStringList{"kern", "appl"} << QStringList{"~upGrade~", "@NextDown"}
                                              << "@Exit";
    QTest::newRow(".nfp, mode 1: extension only") << nfp << 4 << mode1 << 1 << QByteArray() << none << '0' << 0
                                                  << QStringList{"flah:2415919104"} << QStringList{"~upBlock~"}
                                                  << "@Exit";
    QTest::newRow("new-style .efp, mode 2") << efpNewStyle(2, true) << kEfpFile << 30 << 1 << QByteArray() << none
                                            << '0' << 0
                                            << QStringList{"kern", "flah:2415923200", "flah:2415927296"}
                                            << QStringList{"~upGrade~", "!FileType:kern", "@Exit", "~upBlock~",
                                                           "!FileType:flah:2415923200", "@NextBlock",
                                                           "!FileType:flah:2415927296"}
                                            << "@Exit";
    // In mode 3 no "@NextDown" is sent between the two local blocks, and the download ends on the
    // last data frame.
    QTest::newRow("new-style .efp, mode 3: nothing between or after")
        << efpNewStyle(3, false) << kEfpFile << 30 << 1 << QByteArray() << none << '0' << 0
        << QStringList{"kern", "appl"} << QStringList{"~upGrade~", "<data 2100>", "-@NextDown", "!DataLens:900"}
        << "<data 900>";
    fwfix::EfpFile otherProduct;
    otherProduct.local = {{"kern", fwfix::randomBytes(1000, 28)}};
    QTest::newRow("new-style .efp of another product") << otherProduct.build() << kEfpFile << 30 << 1 << QByteArray()
                                                       << none << '0' << 17 << QStringList() << QStringList()
                                                       << QString();
    QTest::newRow("expand-style .efp: the blocks the board needs")
        << efpExpandStyle() << kEfpFile << 30 << 1 << QByteArray() << none << '0' << 0 << QStringList{"skern", "sappl"}
        << QStringList{"~upDate~", "!FileType:skern", "<data 1900>", "-@NextDown", "!FileType:sappl", "<data 1300>"}
        << "@Exit";
    // A refused options record returns 8, and the loader hears nothing.
    QTest::newRow("options flag bit 0: nothing sent") << bin << 2 << 30 << 2 << QByteArray() << none << '0' << 8
                                                      << QStringList() << QStringList() << QString();
    QTest::newRow("options wait 60 001: nothing sent") << bin << 2 << 30 << 3 << QByteArray() << none << '0' << 8
                                                       << QStringList() << QStringList() << QString();
    QTest::newRow("mask of mode 2 without types") << bin << 2 << mode2 << 0 << QByteArray() << none << '0' << 8
                                                  << QStringList() << QStringList() << QString();
    // Answering '4' to ">Start" makes the engine re-announce 256-byte frames and send ">Erase".
    // 5000 / 256 = 19.5, rounded up to 20 frames.
    QTest::newRow("start '4' re-announces 256-byte frames")
        << bin << 2 << 4 << 1 << QByteArray() << none << '4' << 0 << QStringList{"kern"}
        << QStringList{"!FrameSize:512", ">Start", "!FrameSize:256", "!Frames:20", ">Erase", "<data 5000>"} << "@Exit";
    QTest::newRow("start '3' waits for the erase") << bin << 2 << 4 << 1 << QByteArray() << none << '3' << 0
                                                   << QStringList{"kern"}
                                                   << QStringList{">Start", "!FrameSize:256", ">Erase", "<data 5000>"}
                                                   << "@Exit";
    // A 10-byte setting is sent as 32. 5000 / 32 = 156.25 becomes 157 frames.
    QTest::newRow("frame size 10 is 32") << bin << 2 << 4 << 1 << QByteArray("FrameSize=10\n") << none << '0' << 0
                                         << QStringList{"kern"} << QStringList{"!FrameSize:32", "!Frames:157"}
                                         << "@Exit";
    QTest::newRow("frame size 40000 is 32747") << bin << 2 << 4 << 1 << QByteArray("FrameSize=40000\n") << none << '0'
                                               << 0 << QStringList{"kern"} << QStringList{"!FrameSize:32747"}
                                               << "@Exit";
    // The send-interval rows only require that all 5000 bytes arrived under the given pause.
    QTest::newRow("send interval -1") << bin << 2 << 4 << 1 << QByteArray("FUSendInterval=-1\n") << none << '0' << 0
                                      << QStringList{"kern"} << QStringList{"<data 5000>"} << "@Exit";
    QTest::newRow("send interval 5") << bin << 2 << 4 << 1 << QByteArray("FUSendInterval=5\n") << none << '0' << 0
                                     << QStringList{"kern"} << QStringList{"<data 5000>"} << "@Exit";
    // A refused rate change is only logged: the download goes on at the rate it had.
    QTest::newRow("rate change refused") << bin << 2 << 4 << 0 << QByteArray()
                                         << int(SimFirmwareLoader::Fault::RefuseRate) << '0' << 0 << QStringList{"kern"}
                                         << QStringList{"#COMM:115200,8,0,1", "-<rate check>", "<data 5000>"}
                                         << "@Exit";
    QTest::newRow("DataLens refused") << bin << 2 << 4 << 1 << QByteArray()
                                      << int(SimFirmwareLoader::Fault::RefuseDataLens) << '0' << 11 << QStringList()
                                      << QStringList{"!DataLens:5000"} << "@Exit";
    QTest::newRow("FileType refused") << bin << 2 << 4 << 1 << QByteArray()
                                      << int(SimFirmwareLoader::Fault::RefuseFileType) << '0' << 11 << QStringList()
                                      << QStringList{"!FileType:kern"} << "@Exit";
    QTest::newRow("Start refused") << bin << 2 << 4 << 1 << QByteArray() << int(SimFirmwareLoader::Fault::RefuseStart)
                                   << '0' << 11 << QStringList() << QStringList{">Start"} << "@Exit";
    QTest::newRow("Erase refused") << bin << 2 << 4 << 1 << QByteArray() << int(SimFirmwareLoader::Fault::RefuseErase)
                                   << '4' << 11 << QStringList() << QStringList{">Erase"} << "@Exit";
    QTest::newRow("data frame answered wrongly") << bin << 2 << 4 << 1 << QByteArray()
                                                 << int(SimFirmwareLoader::Fault::DataBadAck) << '0' << 11
                                                 << QStringList() << QStringList{">Start"} << "@Exit";
    // Silence ends each bounded wait: the wait for the loader (4 s here) and a frame's '*' (4 s).
    QTest::newRow("loader never answers '?'") << bin << 2 << 4 << 1 << QByteArray()
                                              << int(SimFirmwareLoader::Fault::NoLoaderPrompt) << '0' << 11
                                              << QStringList() << QStringList{"~upGrade~", "-!DataLens:5000"}
                                              << "@Exit";
    QTest::newRow("data frame not answered") << bin << 2 << 4 << 1 << QByteArray()
                                             << int(SimFirmwareLoader::Fault::DataNoAck) << '0' << 11 << QStringList()
                                             << QStringList{">Start", "-<data 5000>"} << "@Exit";
    QTest::newRow("programming error") << bin << 2 << 4 << 1 << QByteArray()
                                       << int(SimFirmwareLoader::Fault::ProgramFail) << '0' << 13 << QStringList()
                                       << QStringList{"<data 5000>"} << "@Exit";
}

void TestZddsUpdate::downloads()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    QFETCH(QByteArray, image);
    QFETCH(int, selector);
    QFETCH(int, mask);
    QFETCH(int, optionsCase);
    QFETCH(QByteArray, ini);
    QFETCH(int, fault);
    QFETCH(char, startAnswer);
    QFETCH(int, code);
    QFETCH(QStringList, fileTypes);
    QFETCH(QStringList, mustSee);
    QFETCH(QString, lastEvent);

    // KernelResponseTimeout=300 comes first, and a row's own ini lines follow in the same [main]
    // section.
    QVERIFY(writeIni("[main]\nKernelResponseTimeout=300\n" + ini));
    strucUpdateOptions options = goodOptions();
    // This 4000 ms loader wait is what the "loader never answers" row runs out. Only optionsCase 3
    // replaces it, with the value that checkOptions refuses.
    options.waitLoaderMs = 4000;
    if (optionsCase == 1)
        options.flags = 2;
    if (optionsCase == 2)
        options.flags = 1;
    if (optionsCase == 3)
        options.waitLoaderMs = 60001;

    zdsim::SimLoaderPty device(m_comFolder, m_com);
    SimFirmwareLoader &loader = device.loader();
    loader.setFault(SimFirmwareLoader::Fault(fault), -1);
    loader.setStartAnswer(startAnswer, 3, 5);
    loader.setStepAnswerAsFrame(true);
    loader.changeModel([](zdsim::SimDeviceModel &model) { model.identity.mainBoards = kMainBoards; });
    // With optionsCase 0, no options record is passed at all, rather than goodOptions.
    QCOMPARE(download(device, image, selector, mask, optionsCase ? &options : nullptr), code);

    QStringList programmed;
    for (const SimFirmwareLoader::Block &b : loader.blocks())
        programmed << QString::fromLatin1(b.fileType);
    QCOMPARE(programmed, fileTypes);
    const QStringList events = loader.events();
    // Each positive entry is searched from just past the previous match, so entries must appear in
    // that order, with other events allowed in between. An entry starting with '-' is checked
    // against the whole list, wherever it falls. Example: {"~upGrade~", "!DataLens:3000"} passes
    // for "~upGrade~ | #COMM:115200,8,0,1 | !DataLens:3000".
    int at = 0;
    for (const QString &e : mustSee) {
        if (e.startsWith('-')) {
            QVERIFY2(!events.contains(e.mid(1)), qPrintable(e.mid(1) + " sent: " + events.join(" | ")));
            continue;
        }
        at = events.indexOf(e, at);
        QVERIFY2(at >= 0, qPrintable(e + " missing or out of order in: " + events.join(" | ")));
        ++at;
    }
    if (lastEvent.isEmpty())
        // Nothing reached the loader; a refused options record or mask sent no byte at all.
        QVERIFY2(events.isEmpty() && (code != 8 || loader.bytesReceived() == 0), qPrintable(events.join(" | ")));
    else
        QCOMPARE(events.last(), lastEvent);
    // The simulated loader's recorded protocol violations must be empty in every row, including
    // the failing ones.
    QCOMPARE(loader.violations(), QStringList());
}

void TestZddsUpdate::extensionEntry_data()
{
    QTest::addColumn<int>("upBlockRate");   // "~upBlock~" heard only at this rate (0 any)
    QTest::addColumn<int>("retries");       // ">Start" answered '2' and that many ">Retry" refused
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("afterRate");    // flag at offset 53
    QTest::addColumn<bool>("pressSeen");    // flag at offset 52 seen while the download ran
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("kernelMs");      // "KernelResponseTimeout"
    // The loader answers every byte and command here, so the waits for them get the hang bound;
    // only the "~upBlock~" sent at the unheard rate is waited out, once: 10 s, many stalls long.
    QTest::newRow("~upBlock~ heard after a rate change") << 115200 << -1 << 0 << true << false << 0 << 10000;
    QTest::newRow("reset button awaited") << 0 << 300 << 0 << false << true << 0 << zdtest::kHangBoundMs;
    QTest::newRow("reset button never pressed") << 0 << 0 << 11 << false << true
                                                << int(SimFirmwareLoader::Fault::RetryNeverReady)
                                                << zdtest::kHangBoundMs;
}

void TestZddsUpdate::extensionEntry()
{
    // The extension block of an .nfp alone (mode 1): entered with "~upBlock~".
    ZD_REQUIRE_TEMP_COM_DIR();
    QFETCH(int, upBlockRate);
    QFETCH(int, retries);
    QFETCH(int, code);
    QFETCH(bool, afterRate);
    QFETCH(bool, pressSeen);
    QFETCH(int, fault);
    QFETCH(int, kernelMs);
    // A ">Retry" answer that came after ParamTimeout would end the reset-button wait early.
    QVERIFY(writeIni(QByteArray("[main]\nKernelResponseTimeout=") + QByteArray::number(kernelMs)
                     + "\nParamTimeout=" + QByteArray::number(zdtest::kHangBoundMs) + "\n"));
    zdsim::SimLoaderPty device(m_comFolder, m_com);
    device.loader().setUpBlockRate(quint32(upBlockRate));
    device.loader().setFault(SimFirmwareLoader::Fault(fault), -1);
    // Answering ">Start" with '2' and refusing that many ">Retry" commands is what makes the
    // engine raise pressReset while it waits.
    if (retries >= 0) {
        device.loader().setStartAnswer('2');
        device.loader().setRetries(retries);
    }
    strucUpdateProgress progress;
    std::memset(&progress, 0, sizeof progress);
    std::atomic<bool> done{false}, pressed{false};
    std::thread poller([&] {
        while (!done.load()) {
            if (zdfw::progressLoad(progress.pressReset))
                pressed = true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    QElapsedTimer timer;
    timer.start();
    // Selector 4 with only mode bit 1 downloads the .nfp's extension block alone.
    const int result = download(device, nfpWithExtension(1), 4, int(1u << 30), nullptr, &progress);
    done = true;
    poller.join();
    QCOMPARE(result, code);
    QCOMPARE(bool(zdfw::progressLoad(progress.upBlockAfterBaud)), afterRate);
    QCOMPARE(pressed.load(), pressSeen);
    QCOMPARE(int(zdfw::progressLoad(progress.pressReset)), 0);
    QCOMPARE(device.loader().blocks().size(), code == 0 ? 1 : 0);
    QCOMPARE(device.loader().violations(), QStringList());
    if (retries >= 0)
        QVERIFY(device.loader().events().contains(">Retry"));
    // Only the failing row reaches this check: it must take at least 10 s, yet end within 10 s
    // plus the hang bound.
    if (code)
        QVERIFY(timer.elapsed() >= 10000 && timer.elapsed() < 10000 + zdtest::kHangBoundMs);
}

void TestZddsUpdate::progressFromAnotherThread()
{
    // Another thread polls the record while the download writes it (run under TSan too).
    ZD_REQUIRE_TEMP_COM_DIR();
    QVERIFY(writeIni("[main]\nFUSendInterval=1\n"));
    zdsim::SimLoaderPty device(m_comFolder, m_com);
    device.loader().setStepAnswerAsFrame(true);
    strucUpdateProgress progress;
    std::memset(&progress, 0, sizeof progress);
    // Both flags start at 1, so the zero checks at the end show that the download cleared them on
    // entry.
    progress.pressReset = progress.upBlockAfterBaud = 1;   // cleared on entry
    std::atomic<bool> done{false};
    // Only the poller writes these two values, and the test reads them only after join, so no lock
    // is needed.
    int maxStep = -1, maxData = -1;
    std::thread poller([&] {
        while (!done.load()) {
            maxStep = std::max(maxStep, int(zdfw::progressLoad(progress.step)));
            maxData = std::max(maxData, int(zdfw::progressLoad(progress.stepPercent[2])));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    strucUpdateOptions options = goodOptions();
    options.flags = 2;
    const int code = download(device, binTwoBlocks(), 2, 30, &options, &progress);
    done = true;
    poller.join();
    QCOMPARE(code, 0);
    // The poller must have seen the step reach 3 and stepPercent[2] reach 100. The last block
    // index is 1, and the block types are 1 and 2, for the image's two blocks.
    QCOMPARE(maxStep, 3);
    QCOMPARE(maxData, 100);
    QCOMPARE(int(zdfw::progressLoad(progress.block)), 1);
    QCOMPARE(int(progress.blockType[0]), 1);
    QCOMPARE(int(progress.blockType[1]), 2);
    QCOMPARE(int(progress.pressReset), 0);
    QCOMPARE(int(progress.upBlockAfterBaud), 0);
}

void TestZddsUpdate::refusedBeforeSending_data()
{
    QTest::addColumn<bool>("pak");
    QTest::addColumn<QByteArray>("script");   // the device's check script, or empty
    QTest::addColumn<QByteArray>("cpu");      // its answer to CPNQRY, or empty
    QTest::addColumn<int>("code");
    // A script that refuses every block gives 14, a named CPU gives 17, and a .pak of another
    // product gives 18.
    QTest::newRow("script refuses every block") << false << QByteArray("function FirmwareValidation() return 0 end")
                                                << QByteArray() << 14;
    // A device without a script of its own would get the one cached from the row above.
    const QByteArray pass = "function FirmwareValidation() return 1 end";
    QTest::newRow("identity: CPU named") << false << pass << QByteArray("SimCPU") << 17;
    QTest::newRow("identity: .pak of another product") << true << pass << QByteArray() << 18;
}

void TestZddsUpdate::refusedBeforeSending()
{
    // Through the file export with the identity check: refused before the loader hears a byte.
    ZD_REQUIRE_TEMP_COM_DIR();
    QFETCH(bool, pak);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, cpu);
    QFETCH(int, code);
    zdsim::SimLoaderPty device(m_comFolder, m_com);
    device.loader().changeModel([&](zdsim::SimDeviceModel &model) {
        // The device model holds its check script hex-encoded.
        model.identity.checkScript = script.toHex();
        model.identity.cpuName = cpu;
    });
    QVERIFY(device.start());
    const QString path = QDir(m_dir.path()).filePath(pak ? "refused.pak" : "refused.bin");
    QVERIFY(fwfix::writeFile(path, pak ? pakThreeBlocks() : binTwoBlocks()));
    DataStream ds;
    int err = -1;
    QVERIFY(ds.openCom(unsigned(m_com), 9600, 8, 0, 0, 0, &err));
    int result = -1;
    // The export itself returns 0, and the refusal code is returned through result.
    QCOMPARE(zdds_update_firmware_file_1(&ds, reinterpret_cast<const char16_t *>(path.utf16()), 1, 30, nullptr,
                                         nullptr, &result),
             0);
    QCOMPARE(result, code);
    QCOMPARE(device.loader().events(), QStringList());
    QVERIFY(device.loader().blocks().isEmpty());
    ds.close();
}

void TestZddsUpdate::closedPort_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("withCheck");
    QTest::addColumn<int>("code");
    // The file is read before the port is looked at.
    QTest::newRow("missing file") << false << false << 15;
    QTest::newRow("missing file, identity check asked") << false << true << 15;
    QTest::newRow("existing file") << true << false << 3;
    QTest::newRow("existing file, identity check asked") << true << true << 3;
}

void TestZddsUpdate::closedPort()
{
    // A port that was open and is closed again: nothing reaches the device either way.
    ZD_REQUIRE_TEMP_COM_DIR();
    QFETCH(bool, fileExists);
    QFETCH(bool, withCheck);
    QFETCH(int, code);
    zdsim::SimLoaderPty device(m_comFolder, m_com);
    QVERIFY(device.start());
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("closed%1.bin").arg(m_com));
    if (fileExists)
        QVERIFY(fwfix::writeFile(path, binTwoBlocks()));
    DataStream ds;
    int err = -1;
    QVERIFY(ds.openCom(unsigned(m_com), 9600, 8, 0, 0, 0, &err));
    // The stream was opened and then closed, so the export gets a DataStream that is no longer
    // open.
    ds.close();
    device.loader().clear();
    const auto *wide = reinterpret_cast<const char16_t *>(path.utf16());
    int result = -1;
    // The _1 export takes an extra argument, 1 here, which is how the identity check is asked for.
    const int ok = withCheck ? zdds_update_firmware_file_1(&ds, wide, 1, 30, nullptr, nullptr, &result)
                             : zdds_update_firmware_file(&ds, wide, 30, nullptr, nullptr, &result);
    QCOMPARE(ok, 0);
    QCOMPARE(result, code);
    QCOMPARE(device.loader().bytesReceived(), qint64(0));
}

void TestZddsUpdate::twoDownloadsAtOnce()
{
    // Two devices, two scripts, two threads: each block is judged by its own device's script.
    ZD_REQUIRE_TEMP_COM_DIR();
    const auto answers = answersMustCome();
    QVERIFY(answers);
    // Two fresh COM numbers keep these devices apart from any port used earlier in the run.
    const int comA = ++m_com, comB = ++m_com;
    zdsim::SimLoaderPty a(m_comFolder, comA), b(m_comFolder, comB);
    // Device a's script returns 0, refusing the block, for type 1, so only kern is programmed
    // there. Device b refuses type 2, so only boot is programmed. Each result depends on which
    // device's script judged the block.
    a.loader().changeModel([](zdsim::SimDeviceModel &model) {
        model.identity.checkScript = QByteArray("function FirmwareValidation(t) return t == 1 and 0 or 1 end").toHex();
    });
    b.loader().changeModel([](zdsim::SimDeviceModel &model) {
        model.identity.checkScript = QByteArray("function FirmwareValidation(t) return t == 2 and 0 or 1 end").toHex();
    });
    for (auto *device : {&a, &b})
        device->loader().setStepAnswerAsFrame(true);
    QVERIFY(a.start() && b.start());
    const QByteArray bin = binTwoBlocks();
    // The code stays -1 if the port fails to open, which then fails the comparison with 0.
    auto run = [&](int com, int *code) {
        DataStream ds;
        int err = -1;
        *code = -1;
        if (!ds.openCom(unsigned(com), 9600, 8, 0, 0, 0, &err))
            return;
        zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(bin.constData()), bin.size(), 2, 30, nullptr,
                                  nullptr, code);
        ds.close();
    };
    int codeA = -1, codeB = -1;
    std::thread first(run, comA, &codeA), second(run, comB, &codeB);
    first.join();
    second.join();
    QCOMPARE(codeA, 0);
    QCOMPARE(codeB, 0);
    QCOMPARE(a.loader().blocks().size(), 1);
    QCOMPARE(a.loader().blocks().at(0).fileType, QByteArray("kern"));
    QCOMPARE(b.loader().blocks().size(), 1);
    QCOMPARE(b.loader().blocks().at(0).fileType, QByteArray("boot"));
}

void TestZddsUpdate::newStyleTakesItsPortsScript()
{
    // A new-style package fetches no script: each of two downloads side by side takes the one its
    // own port last received (fetched by an earlier download and since changed on the device);
    // a port that never received one has none, whatever other ports received.
    ZD_REQUIRE_TEMP_COM_DIR();
    auto answers = answersMustCome();
    QVERIFY(answers);
    // Three fresh COM numbers: a and b receive scripts in the first round, while c never does.
    const int comA = ++m_com, comB = ++m_com, comC = ++m_com;
    zdsim::SimLoaderPty a(m_comFolder, comA), b(m_comFolder, comB), c(m_comFolder, comC);
    const auto script = [](int refusedType) {
        return QByteArray("function FirmwareValidation(t) return t == " + QByteArray::number(refusedType)
                          + " and 0 or 1 end")
            .toHex();
    };
    // a refuses type 2 (kern) and b refuses type 4 (appl); c's model has no script set.
    a.loader().changeModel([&](zdsim::SimDeviceModel &model) { model.identity.checkScript = script(2); });
    b.loader().changeModel([&](zdsim::SimDeviceModel &model) { model.identity.checkScript = script(4); });
    for (auto *device : {&a, &b, &c})
        device->loader().setStepAnswerAsFrame(true);
    QVERIFY(a.start() && b.start() && c.start());
    const QByteArray bin = binTwoBlocks();
    const QByteArray efp = efpNewStyle(3, false);   // a kernel (2) and an application (4)
    const QString path = QDir(m_dir.path()).filePath("perport.efp");
    QVERIFY(fwfix::writeFile(path, efp));
    strucUpdateOptions options = goodOptions();
    options.flags = 2;
    auto run = [&](int com, bool package, int *code) {
        DataStream ds;
        int err = -1;
        *code = -1;
        if (!ds.openCom(unsigned(com), 9600, 8, 0, 0, 0, &err))
            return;
        if (package)
            zdds_update_firmware_file(&ds, reinterpret_cast<const char16_t *>(path.utf16()), 30, nullptr, &options,
                                      code);
        else
            zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(bin.constData()), bin.size(), 2, 30,
                                      nullptr, &options, code);
        ds.close();
    };
    int codeA = -1, codeB = -1, codeC = -1;
    // These sequential .bin downloads make each port receive its device's script. They still
    // return 0 even where a block is refused.
    run(comA, false, &codeA);
    run(comB, false, &codeB);
    QCOMPARE(codeA, 0);
    QCOMPARE(codeB, 0);
    for (auto *device : {&a, &b}) {
        // Both devices now carry a script that refuses neither package type. Their events are
        // cleared, so the checks below see only the package downloads.
        device->loader().changeModel([&](zdsim::SimDeviceModel &model) { model.identity.checkScript = script(0); });
        device->loader().clear();
    }
    // The package downloads ask for what these loaders do not answer, as they must: from here the
    // queries keep their 1 s wait.
    answers.reset();
    std::thread first(run, comA, true, &codeA), second(run, comB, true, &codeB);
    first.join();
    second.join();
    run(comC, true, &codeC);
    QCOMPARE(codeA, 0);
    QCOMPARE(codeB, 0);
    QCOMPARE(codeC, 0);
    const auto programmed = [](zdsim::SimLoaderPty &device) {
        QStringList types;
        for (const SimFirmwareLoader::Block &block : device.loader().blocks())
            types << QString::fromLatin1(block.fileType);
        return types;
    };
    QCOMPARE(programmed(a), QStringList{"appl"});
    QCOMPARE(programmed(b), QStringList{"kern"});
    QCOMPARE(programmed(c), (QStringList{"kern", "appl"}));
}

QTEST_GUILESS_MAIN(TestZddsUpdate)
#include "tst_zdds_update.moc"
