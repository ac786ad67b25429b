// Firmware through the kit: pre-check and download of plain files and packages over a network
// connection, the frame size taken from the device's "DLL" value, and the progress the program
// polls while the download runs in one of its threads.

#include "tst_firmware_fixtures.h"

#include "SimFirmwareLoader.h"
#include "ZDDeviceKit.h"
#include "ZDUpgrade/ZDFirmwarePackageStore.h"
#include "kit/ZDDeviceKitPrivate.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace zdkit;

using namespace fwfix;

// Each data-driven slot runs once per row of its _data slot, and every file is written under
// m_dir.
class tst_FirmwareKit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void downloadThroughKit_data();
    void downloadThroughKit();
    void pakInfoOfEveryKind_data();
    void pakInfoOfEveryKind();
    void pakInfoOfPackages();
    void pakTextByExtension_data();
    void pakTextByExtension();

private:
    // Holds the firmware files the tests write; its contents are removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void tst_FirmwareKit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Registers the map type under its name so that it can travel in queued signals and QVariants.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
}

void tst_FirmwareKit::downloadThroughKit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("dll");
    QTest::addColumn<int>("frameSize");
    // The rows expect the frame size to follow the device's DLL value: no value gives 512 bytes, 1
    // gives 1024 and 4 gives 4096.
    QTest::newRow(".bin, no DLL value") << "fw.bin" << 0 << 512;
    QTest::newRow(".nfp, DLL 1") << "fw.nfp" << 1 << 1024;
    QTest::newRow(".ifp with a .bin, DLL 4") << "pkg.ifp" << 4 << 4096;
}

void tst_FirmwareKit::downloadThroughKit()
{
    QFETCH(QString, name);
    QFETCH(int, dll);
    QFETCH(int, frameSize);

    zdsim::SimFirmwareLoaderServer device;
    device.setDll(dll);
    device.loader().setProgramming(30, 5);
    QVERIFY(device.start());
    const bool package = name.endsWith(QLatin1String(".ifp"));
    // For a package, the simulated device reports IFPCHK as "1", the value the package's script
    // tests.
    device.loader().changeModel([&](zdsim::SimDeviceModel &model) {
        if (package)
            model.settings.insert(QStringLiteral("IFPCHK"), {"1", "", ""});
    });

    BinFile bin;
    bin.entries = {{"boot", randomBytes(20000, 41)}, {"kern", randomBytes(60000, 42)}};
    const QString path = m_dir.filePath(name);
    if (package) {
        // CheckUpGrade returns 0 only when qrysys contains SimScanner, found as plain text because
        // the fourth argument of string.find is true, and ifpchk is '1'. Otherwise it returns 640,
        // which would fail the pre-check that is expected to return 0.
        const QByteArray script = "function CheckUpGrade(qrysys, basqsy, ifpchk, cfg)\n"
                                  "  if string.find(qrysys, 'SimScanner', 1, true) and ifpchk == '1' then return 0 end\n"
                                  "  return 640\n"
                                  "end\n";
        // A package is a zip of the script, a configuration and a firmware file, here the same
        // .bin image that the plain .bin row uses.
        QVERIFY(writeZip(path, {{"upgrade.lua", script}, {"cfg.json", "{\"v\":1}"}, {"firmware.bin", bin.build()}}));
    } else {
        QVERIFY(writeFile(path, name.endsWith(QLatin1String(".nfp")) ? sampleNfp() : bin.build()));
    }

    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("FWKIT");
    ZDDeviceInfoMap info = device.deviceInfo();
    info.insert(QStringLiteral("Serial Number"), id);
    // Announces the device to the kit as a broadcast update would, so the id is known when
    // connectToDevice looks it up.
    kit.OnBroadcastDeviceUpdated(id, info);
    QVERIFY(kit.connectToDevice(id, ConnectType_Network, false, DevicePort_Command));

    // The pre-check returns 0 on every row; for a package it runs the package's script against the
    // device.
    QCOMPARE(kit.checkUpdateFirmwareInfo(id, path), 0);
    if (package) {
        bool sentConfig = false;
        // The configuration must appear inside a device command as "IFPCFG" followed by the hex of
        // cfg.json.
        for (const QByteArray &command : device.loader().deviceCommands())
            sentConfig = sentConfig || command.contains("IFPCFG" + QByteArray("{\"v\":1}").toHex());
        QVERIFY2(sentConfig, "the package's configuration was not sent");
    }
    // Clears the loader's records so that the block and event checks below see only the download.
    device.loader().clear();

    // The program runs the download in a thread of its own and polls the progress meanwhile.
    std::atomic<bool> done{false};
    // ok is written by the worker and read only after join, which orders the write before the
    // read. done is atomic because it is read while the worker runs.
    bool ok = false;
    std::thread worker([&] {
        ok = kit.updateFirmwareFile(id, path, 0, nullptr);
        done = true;
    });
    bool sawProgress = false;
    int lastBlock = 0;
    // Polls until the worker finishes. A poll may find no state, so only polls that return true
    // are checked.
    while (!done) {
        int block = 0, type = 0, step = 0, progress = 0;
        if (kit.getUpdateFirmwareState(id, block, type, step, progress)) {
            sawProgress = true;
            // Across polls the block number never goes back, the step stays within 0..3 and the
            // progress within 0..1000.
            QVERIFY(block >= lastBlock);
            QVERIFY(step >= 0 && step <= 3);
            QVERIFY(progress >= 0 && progress <= 1000);
            lastBlock = block;
        }
        QThread::msleep(1);
    }
    worker.join();
    QVERIFY(ok);
    QVERIFY(sawProgress);
    int block = 0, type = 0, step = 0, progress = 0;
    // Once the download has returned, the state query reports false.
    QVERIFY(!kit.getUpdateFirmwareState(id, block, type, step, progress));  // over

    const auto blocks = device.loader().blocks();
    QVERIFY(!blocks.isEmpty());
    // Every block sent uses the frame size derived from the DLL value.
    for (const auto &b : blocks)
        QCOMPARE(b.frameSize, quint32(frameSize));
    // The loader's last event must be @Exit, and the next line requires that it recorded no
    // protocol violations.
    QCOMPARE(device.loader().events().last(), QStringLiteral("@Exit"));
    QCOMPARE(device.loader().violations(), QStringList());
    // Discards the extracted package so that a later row does not find it as the current one.
    if (package)
        ZDFirmwarePackageStore::instance().discard(path);
    kit.disconnectFromDeviceEx(id, DevicePort_Command);
}


void tst_FirmwareKit::pakInfoOfEveryKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("hardware");
    QTest::addColumn<QString>("version");
    // For .pak and .pk2, the kit reports the hardware string as the product too.
    QTest::newRow(".pak") << "p.pak" << samplePak() << "PAK-HW-1" << "PAK-HW-1" << "P3.2.1";
    QTest::newRow(".pk2") << "p.pk2" << samplePak(true) << "PAK-HW-1" << "PAK-HW-1" << "P3.2.1";
    QTest::newRow(".efp new style") << "n.efp" << sampleEfp() << "SimProduct" << "SIM-HW-2" << "N1.0.7";
    QTest::newRow(".efp expand style") << "x.efp" << sampleExpand() << "SimBase" << "SIM-HW-5" << "E5.0.1";
}

void tst_FirmwareKit::pakInfoOfEveryKind()
{
    // The kit reads these kinds through the port library beside it.
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, product);
    QFETCH(QString, hardware);
    QFETCH(QString, version);
    const QString path = m_dir.filePath(name);
    QVERIFY(writeFile(path, file));
    QString p, h, v;
    // error starts at 99 so that the check below proves it was set to 0.
    uint error = 99;
    QVERIFY(ZDDeviceKit::Instance()->getPakInfo(path, p, h, v, &error));
    QCOMPARE(error, 0u);
    QCOMPARE(p, product);
    QCOMPARE(h, hardware);
    QCOMPARE(v, version);
    // A file one byte short is refused with error 9.
    QVERIFY(writeFile(path, file.left(file.size() - 1)));
    QVERIFY(!ZDDeviceKit::Instance()->getPakInfo(path, p, h, v, &error));
    QCOMPARE(error, 9u);
}

void tst_FirmwareKit::pakInfoOfPackages()
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    const QString path = m_dir.filePath(QStringLiteral("info.ifp"));
    QVERIFY(writeZip(path, {{"upgrade.lua", "function CheckUpGrade() return 0 end"}, {"cfg.json", "{}"},
                            {"firmware.efp", sampleEfp()}}));
    // Not the current package: true, the outputs as they were.
    QString p = QStringLiteral("p0"), h = QStringLiteral("h0"), v = QStringLiteral("v0");
    uint error = 77;
    // A package that was not extracted is not the current one. The call returns true but writes
    // neither the texts nor error, as the preset values show.
    QVERIFY(kit->getPakInfo(path, p, h, v, &error));
    QCOMPARE(QStringList({p, h, v}), QStringList({"p0", "h0", "v0"}));
    QCOMPARE(error, 77u);
    // The current package: the texts of its firmware file, through the port library.
    QVERIFY(kit->extractIfpFile(path));
    QVERIFY(kit->getPakInfo(path, p, h, v, &error));
    QCOMPARE(QStringList({p, h, v}), QStringList({"SimProduct", "SIM-HW-2", "N1.0.7"}));
    QString text = QStringLiteral("unchanged");
    // The text form refuses an .ifp path and leaves its output unchanged.
    QVERIFY(!kit->getPakInfo(path, text));
    QCOMPARE(text, QStringLiteral("unchanged"));
    // Discards the package so that later tests do not see it as current.
    ZDFirmwarePackageStore::instance().discard(path);
}

void tst_FirmwareKit::pakTextByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("text");
    // Each line of the expected text is a name and a value ended by CR LF, and the leading spaces
    // belong to the expected text.
    QTest::newRow(".pak") << "t.pak" << samplePak() << true
                          << " firmwareVersion: P3.2.1\r\n hardwareVersion: PAK-HW-1\r\n decoderVersion: D7\r\n";
    QTest::newRow(".nfp") << "t.nfp" << sampleNfp() << true
                          << " version: N1.0.7\r\n hardwareName: SIM-HW-2\r\n date: 2026-11-30\r\ndevicetype: 77\r\n"
                             " extend_blocks: 1\r\n local_blocks: 2\r\n";
    QTest::newRow(".efp new style") << "t.efp" << sampleEfp() << true
                                    << " version: N1.0.7\r\n hardwareName: SIM-HW-2\r\n date: 2026-11-30\r\n"
                                       "CPUMod: SimCPU-9\r\nproductMod: SimProduct\r\n extend_blocks: 1\r\n local_blocks: 1\r\n";
    // An expand-style package under ".efp" is described with its own offsets.
    QTest::newRow(".efp expand style") << "x.efp" << sampleExpand() << true
                                       << " version: E5.0.1\r\n hardwareName: SIM-HW-5\r\n date: 2026-12-02\r\n"
                                          "CPUMod: SimCPU-5\r\nproductMod: SimBase\r\n blocksNum: 2\r\n";
    // Extensions the port library refuses: the rows from a zeroed record.
    QTest::newRow(".pak2") << "t.pak2" << samplePak() << false
                           << " firmwareVersion: \r\n hardwareVersion: \r\n decoderVersion: \r\n";
    // .pak2 and .efp2 return false yet still write their kind's rows, with empty values and a zero
    // count.
    QTest::newRow(".efp2") << "t.efp2" << sampleExpand() << false
                           << " version: \r\n hardwareName: \r\n date: \r\nCPUMod: \r\nproductMod: \r\n blocksNum: 0\r\n";
    // An unknown extension returns false and leaves the output untouched.
    QTest::newRow("other extension") << "t.txt" << samplePak() << false << "unchanged";
}

void tst_FirmwareKit::pakTextByExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(bool, read);
    QFETCH(QString, text);
    const QString path = m_dir.filePath(name);
    QVERIFY(writeFile(path, file));
    // The sentinel shows whether the call wrote the output at all.
    QString out = QStringLiteral("unchanged");
    QCOMPARE(ZDDeviceKit::Instance()->getPakInfo(path, out), read);
    QCOMPARE(out, text);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_FirmwareKit)
#include "tst_firmware_kit.moc"
