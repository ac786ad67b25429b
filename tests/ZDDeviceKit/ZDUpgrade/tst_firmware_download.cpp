// The network download engines against the simulated firmware loader on loopback TCP.

#include "tst_firmware_fixtures.h"

#include "LoaderPrompt.h"
#include "SimFirmwareLoader.h"
#include "TestSupport.h"
#include "ZDUpgrade/network/ZDFirmwareDownloadEngine.h"
#include "ZDUpgrade/network/ZDLoaderLink.h"
#include "connection/ZDNetworkAdaptor.h"
#include "firmware/ZDFirmwareImage.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace zdkit;

using namespace fwfix;
using zdsim::SimFirmwareLoader;
using Fault = SimFirmwareLoader::Fault;

using SentBlocks = QList<QPair<QByteArray, int>>;  // file type and size, in sending order
// Registering these types with Qt's meta-type system lets them serve as data-table columns through
// QTest::addColumn and QFETCH; without it the data functions below would not compile.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(SentBlocks)
Q_DECLARE_METATYPE(QList<fwfix::BinEntry>)

namespace {

// A simulated device's loader and the kit's TCP transport connected to it.
struct Rig {
    // The simulated loader listens on a loopback port chosen at start, which is why up() asks it
    // for port() only after start() succeeded.
    zdsim::SimFirmwareLoaderServer device;
    ZDNetworkAdaptor transport;
    // Holds the firmware files that download() writes, so every test case works in its own
    // temporary directory.
    QTemporaryDir dir;
    // Value-initialised so every block, step and percent starts at zero; the engine writes into
    // it, and the tests read it afterwards or, in progressWhileDownloading, while it is being
    // written.
    zdfw::strucUpdateProgress progress{};

    // The order matters: the directory must be usable and the server started before the transport
    // can connect to its port. Short-circuiting stops at the first failure.
    bool up()
    {
        return dir.isValid() && device.start()
               && transport.connectToHost(QStringLiteral("127.0.0.1"), device.port(), false);
    }
    SimFirmwareLoader &loader() { return device.loader(); }

    // A null file writes nothing, so the path does not exist; this is how the "missing file" row
    // reaches the engine. The engine kind is chosen from the file name, as engineByExtension
    // checks, and run() gives the overall success.
    bool download(const QByteArray &file, const QString &name, int frameSize)
    {
        const QString path = dir.filePath(name);
        if (!file.isNull() && !writeFile(path, file))
            return false;
        auto engine = ZDFirmwareDownloadEngine::forFile(path);
        engine->setFile(path);
        engine->setTransport(&transport);
        engine->setProgress(&progress);
        engine->setFrameSize(frameSize);
        return engine->run();
    }
};

// The order of one .bin download as the loader should see it.
QStringList expectedBinEvents(const QList<QPair<QByteArray, int>> &blocks, int frame, bool erase = false)
{
    QStringList events = {QStringLiteral("~upGrade~")};
    for (int i = 0; i < blocks.size(); ++i) {
        if (i > 0)
            events << QStringLiteral("@NextDown");
        const int size = blocks[i].second;
        events << QStringLiteral("!DataLens:%1").arg(size) << QStringLiteral("!FrameSize:%1").arg(frame)
               << QStringLiteral("!Frames:%1").arg((size + frame - 1) / frame)
               << QStringLiteral("!FileType:") + QString::fromLatin1(blocks[i].first) << QStringLiteral(">Start");
        if (erase)
            events << QStringLiteral(">Erase");
        events << QStringLiteral("<data %1>").arg(size);
    }
    events << QStringLiteral("@Exit");
    return events;
}

} // namespace

class tst_FirmwareDownload : public QObject
{
    Q_OBJECT
private slots:
    void binDownload_data();
    void binDownload();
    void nfpDownloadOrder();
    void failureAtEachStep_data();
    void failureAtEachStep();
    void invalidFilesSendNothing_data();
    void invalidFilesSendNothing();
    void progressWhileDownloading();
    void largeFileUsesLargerFrames();
    void engineByExtension();
    void loaderEntryFrames_data();
    void loaderEntryFrames();
};

void tst_FirmwareDownload::binDownload_data()
{
    QTest::addColumn<QList<BinEntry>>("entries");
    QTest::addColumn<int>("frameSize");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<SentBlocks>("sent");

    // In this row the file lists kern before boot, yet the expected order sends boot first, so the
    // engine orders blocks by kind rather than by file position.
    QTest::newRow("boot listed second goes first")
        << QList<BinEntry>{{"kern", randomBytes(5000, 1)}, {"boot", randomBytes(1500, 2)}} << 512 << ""
        << SentBlocks{{"boot", 1500}, {"kern", 5000}};
    QTest::newRow("exact multiple of the frame")
        << QList<BinEntry>{{"appl", randomBytes(4096, 3)}} << 1024 << ""
        << SentBlocks{{"appl", 4096}};
    QTest::newRow("one byte more than a multiple")
        << QList<BinEntry>{{"appl", randomBytes(4097, 4)}} << 1024 << ""
        << SentBlocks{{"appl", 4097}};
    // 0x80000000 is 2147483648; the expected file type shows the address written as an unsigned
    // decimal after the tag.
    QTest::newRow("flash address above 2^31 sent unsigned")
        << QList<BinEntry>{{"flah", randomBytes(900, 5), 0x80000000u}} << 512 << ""
        << SentBlocks{{"flah:2147483648", 900}};
    QTest::newRow("erase before data")
        << QList<BinEntry>{{"boot", randomBytes(700, 6)}, {"kern", randomBytes(800, 7)}} << 512 << "erase"
        << SentBlocks{{"boot", 700}, {"kern", 800}};
    QTest::newRow("'*' while programming, step answered by a frame")
        << QList<BinEntry>{{"boot", randomBytes(700, 8)}, {"kern", randomBytes(800, 9)}} << 512 << "stars"
        << SentBlocks{{"boot", 700}, {"kern", 800}};
    QTest::newRow("reply frames with a wrong CRC-32 accepted")
        << QList<BinEntry>{{"kern", randomBytes(1000, 10)}} << 512 << "wrongcrc"
        << SentBlocks{{"kern", 1000}};
    QTest::newRow("late answers to the loader probe before the first reply")
        << QList<BinEntry>{{"boot", randomBytes(700, 11)}, {"kern", randomBytes(800, 12)}} << 512 << "lateprompts"
        << SentBlocks{{"boot", 700}, {"kern", 800}};
    QTest::newRow("late answers to the loader probe before a data frame's answer")
        << QList<BinEntry>{{"boot", randomBytes(700, 13)}, {"kern", randomBytes(800, 14)}} << 512 << "heldtodata"
        << SentBlocks{{"boot", 700}, {"kern", 800}};
    QTest::newRow("late answers to the loader probe before the end of programming")
        << QList<BinEntry>{{"boot", randomBytes(700, 15)}, {"kern", randomBytes(800, 16)}} << 512 << "heldtoprogrammed"
        << SentBlocks{{"boot", 700}, {"kern", 800}};
}

// Each variant configures the simulated loader before the download; the same checks then hold for
// every row, with an >Erase line expected only in the erase variant.
void tst_FirmwareDownload::binDownload()
{
    QFETCH(QList<BinEntry>, entries);
    QFETCH(int, frameSize);
    QFETCH(QString, variant);
    QFETCH(SentBlocks, sent);

    Rig rig;
    QVERIFY(rig.up());
    if (variant == QLatin1String("erase"))
        rig.loader().setStartAnswer('4', 6, 20);
    if (variant == QLatin1String("stars")) {
        rig.loader().setProgramming(20, 5);
        rig.loader().setStepAnswerAsFrame(true);
    }
    if (variant == QLatin1String("wrongcrc"))
        rig.loader().setWrongReplyCrc(true);
    if (variant == QLatin1String("lateprompts"))
        rig.loader().setLatePrompts(60);
    if (variant == QLatin1String("heldtodata"))
        rig.loader().setHeldPrompts(zdsim::SimFirmwareLoader::HeldPrompts::BeforeDataAck);
    if (variant == QLatin1String("heldtoprogrammed"))
        rig.loader().setHeldPrompts(zdsim::SimFirmwareLoader::HeldPrompts::BeforeProgrammed);

    BinFile bin;
    bin.entries = entries;
    QVERIFY(rig.download(bin.build(), QStringLiteral("fw.bin"), frameSize));

    QCOMPARE(rig.loader().events(), expectedBinEvents(sent, frameSize, variant == QLatin1String("erase")));
    QCOMPARE(rig.loader().violations(), QStringList());
    const auto blocks = rig.loader().blocks();
    QCOMPARE(blocks.size(), sent.size());
    // Blocks are matched by content only, since the sending order is already covered by the event
    // comparison above.
    for (const auto &block : blocks) {
        bool found = false;
        for (const BinEntry &e : entries)
            found = found || block.data == e.data;
        QVERIFY2(found, "a block arrived with other bytes than the file holds");
    }
    // Type bytes in sending order; the last block is the current one, programmed.
    for (int i = 0; i < sent.size(); ++i) {
        // The expected type byte comes from the same tag bytes the row lists, so it stays in step
        // with whatever mapping blockTypeOfTag uses.
        const quint8 expected = quint8(zdfw::blockTypeOfTag(reinterpret_cast<const uint8_t *>(sent[i].first.constData())));
        QCOMPARE(rig.progress.blockType[i], expected);
    }
    // Block indices start at zero, so the last of n blocks is n - 1; the final state is the
    // programming step (3) with the data step (2) at 100 %.
    QCOMPARE(rig.progress.block, sent.size() - 1);
    QCOMPARE(rig.progress.step, 3);
    QCOMPARE(rig.progress.stepPercent[2], 100);
}

// An .nfp package sends its local blocks under ~upDate~, separated by @NextBlock, and its extended
// blocks under a separate ~upBlock~ entry.
void tst_FirmwareDownload::nfpDownloadOrder()
{
    Rig rig;
    QVERIFY(rig.up());
    NfpFile nfp;
    nfp.local = {{"kern", randomBytes(2500, 3)}, {"appl", randomBytes(1800, 4)}};
    nfp.extend = {{"exfl", randomBytes(1500, 5), 0x90000000u}};
    QVERIFY(rig.download(nfp.build(), QStringLiteral("package.NFP"), 512));

    const QStringList events = rig.loader().events();
    // Parameter lines and >Start are dropped so the comparison checks only the structure; their
    // values are covered by the .bin tests.
    QStringList outline;  // entries, steps, file types and data only
    for (const QString &e : events)
        if (!e.startsWith(QLatin1String("!DataLens")) && !e.startsWith(QLatin1String("!Frame")) && e != QLatin1String(">Start"))
            outline << e;
    // The extended entry tagged exfl arrives at the loader as file type flah with its address:
    // 0x90000000 is 2415919104.
    QCOMPARE(outline, (QStringList{"~upDate~", "!FileType:kern", "<data 2500>", "@NextBlock", "!FileType:appl",
                                   "<data 1800>", "~upBlock~", "!FileType:flah:2415919104", "<data 1500>", "@Exit"}));
    QCOMPARE(rig.loader().violations(), QStringList());
    const auto blocks = rig.loader().blocks();
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks[0].data, nfp.local[0].data);
    QCOMPARE(blocks[1].data, nfp.local[1].data);
    QCOMPARE(blocks[2].data, nfp.extend[0].data);
    // Three blocks were sent, so the progress ends on index 2.
    QCOMPARE(rig.progress.block, 2);
}

// block and frame say where the loader injects the fault, exitSent says whether @Exit must be the
// last event, and failedStep is the progress step the engine must report. From the rows, step 0 is
// entry and the loader prompt, 1 the block parameters and start or erase, 2 the data frames, and 3
// programming and moving to the next block.
void tst_FirmwareDownload::failureAtEachStep_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("exitSent");
    QTest::addColumn<int>("failedStep");

    // A refused entry means the loader never reached a state that takes @Exit, so only the entry
    // itself appears in the log.
    QTest::newRow("~upGrade~ refused") << "bin" << Fault::EntryNoAck << 0 << 0 << false << 0;
    QTest::newRow("~upDate~ refused") << "nfp" << Fault::EntryNoAck << 0 << 0 << false << 0;
    QTest::newRow("no '<'") << "bin" << Fault::NoLoaderPrompt << 0 << 0 << true << 0;
    QTest::newRow("DataLens refused") << "bin" << Fault::RefuseDataLens << 0 << 0 << true << 1;
    QTest::newRow("FrameSize refused") << "bin" << Fault::RefuseFrameSize << 0 << 0 << true << 1;
    QTest::newRow("Frames refused") << "nfp" << Fault::RefuseFrames << 0 << 0 << true << 1;
    QTest::newRow("FileType refused, second block") << "bin" << Fault::RefuseFileType << 1 << 0 << true << 1;
    QTest::newRow(">Start refused") << "nfp" << Fault::RefuseStart << 0 << 0 << true << 1;
    QTest::newRow(">Erase refused") << "bin" << Fault::RefuseErase << 0 << 0 << true << 1;
    QTest::newRow("erase never ends") << "bin" << Fault::EraseStalls << 0 << 0 << true << 1;
    QTest::newRow("no '*' for a frame") << "bin" << Fault::DataNoAck << 0 << 2 << true << 2;
    QTest::newRow("wrong answer to a frame") << "nfp" << Fault::DataBadAck << 2 << 0 << true << 2;
    QTest::newRow("programming fails") << "bin" << Fault::ProgramFail << 1 << 0 << true << 3;
    QTest::newRow("@NextDown unanswered") << "bin" << Fault::StepNoAck << 1 << 0 << true << 3;
    QTest::newRow("@NextBlock unanswered") << "nfp" << Fault::StepNoAck << 1 << 0 << true << 3;
    // With the link gone, @Exit cannot reach the loader, so none is expected.
    QTest::newRow("link lost while programming") << "bin" << Fault::ProgramDisconnect << 0 << 0 << false << 3;
}

void tst_FirmwareDownload::failureAtEachStep()
{
    QFETCH(QString, kind);
    QFETCH(Fault, fault);
    QFETCH(int, block);
    QFETCH(int, frame);
    QFETCH(bool, exitSent);
    QFETCH(int, failedStep);

    Rig rig;
    QVERIFY(rig.up());
    rig.loader().setFault(fault, block, frame);
    // The erase faults can only happen if the loader asks for an erase, which this start answer
    // enables, as in binDownload's erase variant.
    if (fault == Fault::RefuseErase || fault == Fault::EraseStalls)
        rig.loader().setStartAnswer('4', 3, 10);

    QElapsedTimer timer;
    timer.start();
    const bool ok = kind == QLatin1String("bin") ? rig.download(sampleBin(), QStringLiteral("fw.bin"), 512)
                                                 : rig.download(sampleNfp(), QStringLiteral("fw.nfp"), 512);
    QVERIFY2(!ok, "a failed download was reported as success");
    // Guards against the engine waiting out long timeouts: every fault here must be noticed well
    // within the test's hang bound.
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, "a failure took too long to notice");

    const QStringList events = rig.loader().events();
    QVERIFY(!events.isEmpty());
    if (exitSent)
        QCOMPARE(events.last(), QStringLiteral("@Exit"));
    else
        QVERIFY2(!events.contains(QStringLiteral("@Exit")), qPrintable(events.join(' ')));
    if (fault == Fault::EntryNoAck)
        QCOMPARE(events.size(), 1);
    // The step the engine was in when it gave up, as listed in the row's failedStep column.
    QCOMPARE(rig.progress.step, failedStep);
    // A failed data or programming step ends at 100 %; a refused step command changes nothing.
    if (failedStep >= 2 && fault != Fault::StepNoAck)
        QCOMPARE(rig.progress.stepPercent[failedStep], 100);
    QCOMPARE(rig.loader().violations(), QStringList());
}

// Every row must be rejected before anything is written to the transport.
void tst_FirmwareDownload::invalidFilesSendNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");

    QTest::newRow("399 bytes") << randomBytes(399, 1) << "small.bin";
    QTest::newRow("missing file") << QByteArray() << "missing.bin";
    QByteArray badCrc = sampleBin();
    // XOR with 0x10 flips a single bit of byte 100, enough to break the file's CRC-32 without
    // changing its size.
    badCrc[100] = char(badCrc[100] ^ 0x10);
    QTest::newRow(".bin with a wrong CRC-32") << badCrc << "crc.bin";
    BinFile bin;
    bin.entries = {{"kern", randomBytes(2000, 2)}};
    // An offset of 1000000 points far past the end of a file holding only 2000 bytes of data.
    bin.entries[0].offsetOverride = 1000000;
    QTest::newRow(".bin block beyond the file") << bin.build() << "beyond.bin";
    bin.entries[0].offsetOverride = -1;
    bin.entries[0].byte13 = 7;
    QTest::newRow(".bin without a recognised block") << bin.build() << "none.bin";
    QByteArray badNfp = sampleNfp();
    badNfp[300] = char(badNfp[300] + 1);
    QTest::newRow(".nfp with a wrong header") << badNfp << "bad.nfp";
    // The .nfp engine is chosen by the name alone, so it must reject content it does not
    // recognise.
    QTest::newRow(".bin data named .nfp") << sampleBin() << "wrongkind.nfp";
}

void tst_FirmwareDownload::invalidFilesSendNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    Rig rig;
    QVERIFY(rig.up());
    QVERIFY(!rig.download(file, name, 512));
    // 0 means the loader counted no byte before the test's own prompt, so the engine sent nothing
    // at all.
    QCOMPARE(fwtest::receivedBeforePrompt(rig.loader(), rig.transport), 0);
}

// The download runs on a worker thread while this thread polls the shared progress the way a GUI
// would. The two 150000-byte blocks give 293 frames each at 512 bytes, enough time to see the
// steps change.
void tst_FirmwareDownload::progressWhileDownloading()
{
    Rig rig;
    QVERIFY(rig.up());
    rig.loader().setProgramming(30, 10);
    BinFile bin;
    bin.entries = {{"boot", randomBytes(150000, 1)}, {"kern", randomBytes(150000, 2)}};
    const QByteArray file = bin.build();

    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = rig.download(file, QStringLiteral("fw.bin"), 512);
        done = true;
    });
    // Poll as the GUI thread does: (block, step) never goes back, the data percent only rises.
    QList<QPair<int, int>> seen;
    int lastDataPercent = -1;
    bool percentFell = false;
    while (!done) {
        const int block = zdfw::progressLoad(rig.progress.block);
        const int step = zdfw::progressLoad(rig.progress.step);
        const int percent = zdfw::progressLoad(rig.progress.stepPercent[step]);
        // A new (block, step) pair resets the data percent, so a fresh block starting from a low
        // percent does not count as a fall.
        if (seen.isEmpty() || seen.last() != qMakePair(block, step)) {
            seen.append(qMakePair(block, step));
            lastDataPercent = -1;
        }
        if (step == 2) {
            percentFell = percentFell || percent < lastDataPercent;
            lastDataPercent = percent;
        }
        QThread::usleep(200);
    }
    worker.join();
    QVERIFY(ok);
    QVERIFY(!percentFell);
    // QPair compares block first, then step, so strictly rising pairs mean the progress never went
    // back and no pair was seen twice.
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY2(seen[i] > seen[i - 1], "progress went back");
    QVERIFY(seen.contains(qMakePair(0, 2)));
    QVERIFY(seen.contains(qMakePair(1, 3)));
    // The type bytes follow the sending order: boot is recorded as 1 and kern as 2.
    QCOMPARE(rig.progress.blockType[0], quint8(1));
    QCOMPARE(rig.progress.blockType[1], quint8(2));
    QVERIFY(rig.progress.stepPercent[3] > 0 && rig.progress.stepPercent[3] <= 90);
}

// A block of 10 MiB + 1 bytes makes the engine use 1024-byte frames instead of the 512 asked for;
// the count is the ceiling of 10485761 / 1024, which is 10241.
void tst_FirmwareDownload::largeFileUsesLargerFrames()
{
    Rig rig;
    QVERIFY(rig.up());
    rig.loader().setProgramming(0);
    BinFile bin;
    bin.entries = {{"appl", randomBytes(10 * 1024 * 1024 + 1, 9)}};
    QVERIFY(rig.download(bin.build(), QStringLiteral("big.bin"), 512));
    const auto blocks = rig.loader().blocks();
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0].frameSize, 1024u);
    QCOMPARE(blocks[0].frames, 10u * 1024 + 1);
    QCOMPARE(blocks[0].data, bin.entries[0].data);
}

// The engine kind is checked with a dynamic_cast on the returned object: the .NFP suffix counts in
// upper case, while a directory named .nfp or a .bin2 suffix selects the .bin engine.
void tst_FirmwareDownload::engineByExtension()
{
    auto isNfp = [](const QString &path) {
        return dynamic_cast<ZDNfpFirmwareDownload *>(ZDFirmwareDownloadEngine::forFile(path).get()) != nullptr;
    };
    QVERIFY(isNfp(QStringLiteral("/x/pkg.NFP")));
    QVERIFY(!isNfp(QStringLiteral("/x.nfp/firmware")));  // no extension: the .bin engine
    QVERIFY(!isNfp(QStringLiteral("/x/fw.bin2")));
}

// Each row pairs an entry kind with the exact bytes its frame must have on the wire.
void tst_FirmwareDownload::loaderEntryFrames_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("~upGrade~") << int(ZDLoaderLink::Entry::UpGrade)
                               << QByteArray::fromHex("7E0000097E757047726164657EA6");
    QTest::newRow("~upDate~") << int(ZDLoaderLink::Entry::UpDate) << QByteArray::fromHex("7E0000087E7570446174657EC6");
    QTest::newRow("~upBlock~") << int(ZDLoaderLink::Entry::UpBlock)
                               << QByteArray::fromHex("7E0000097E7570426C6F636B7EBA");
}

void tst_FirmwareDownload::loaderEntryFrames()
{
    QFETCH(int, entry);
    QFETCH(QByteArray, bytes);
    // Comparing hex strings shows a readable difference when a byte does not match.
    QCOMPARE(ZDLoaderLink::entryFrame(ZDLoaderLink::Entry(entry)).toHex(), bytes.toHex());
}

// Runs the tests without a GUI application object; the .moc include is needed because the Q_OBJECT
// test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_FirmwareDownload)
#include "tst_firmware_download.moc"
