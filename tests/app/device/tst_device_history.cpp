// Saving and restoring the changed-command history against the simulated scanner on loopback:
// permanent saves that survive a device restart, a refused command and its message, the lone
// interface change, saving after an import, the previous-value rules of a restore, and the reboot
// rule over interface values, "COM Type" and the deferred codes.

#include "DeviceTestFixture.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"

#include <QSignalSpy>
#include <QtTest>

using devtest::SimScanner;

namespace {

// Each test logs into the simulated scanner through LoggedIn, drives the command model in d.model,
// and then checks two things: the model's changed-command list and the frames the simulator
// received or kept after a restart. Frames starting with '@' are permanent saves and frames
// starting with '#' are temporary ones. LoggedIn's start seeds AUTOUR, DLPSET, DLPCLR and INTERF,
// and lets a test choose the interface value and extra device-info entries. initTestCase must run
// first, because it sets up the config, device-config and device-kit singletons that every fixture
// relies on.
struct LoggedIn : devtest::LoggedInScanner
{
    bool start(const QString &id, const QByteArray &interf = "0", const ZDDeviceInfoMap &extra = {})
    {
        return LoggedInScanner::start(
            id, {"TSTAAA", "TSTBBB", "TSTCCC", "DFMSIN", "KBWPOR"},
            [&](SimScanner &s) {
                s.set(QStringLiteral("AUTOUR"), "1");
                s.set(QStringLiteral("DLPSET"), "0000");
                // DLPSET starts at "0000" so that restore() can check that undoing a DLPSET change
                // goes out as a bare DLPCLR frame, which carries no value.
                s.set(QStringLiteral("DLPCLR"), "");
                s.set(QStringLiteral("INTERF"), interf);
            },
            extra);
    }
    // The values the device keeps over a restart.
    QByteArray storedAfterRestart(const QString &code)
    {
        // Restarting drops whatever was only sent temporarily, so the value read here is what a
        // permanent save left. Later reads in the same test also see the restarted device, as
        // saveSurvivesRestart does for TSTBBB.
        scanner.device()->restart();
        return scanner.device()->settingValue(code);
    }
};

// Only the command, the value and the flag are filled; the second and fourth fields stay empty.
// The tests pass flag 1 for a deferred entry.
ChangedCmdInfo change(const QString &cmd, const QVariant &value, int flag = 0)
{
    return {cmd, QString(), value, QVariant(), flag};
}

} // namespace

class TestDeviceHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void saveSurvivesRestart();
    void saveWithRefusedCommand();
    void loneInterfaceChangeStays();
    void saveAfterImport();
    void restore();
    void needsReboot_data();
    void needsReboot();
};

void TestDeviceHistory::initTestCase()
{
    // The map type is registered so that QSignalSpy and queued signals can carry ZDDeviceInfoMap
    // values.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDDeviceKit::Instance());
}

void TestDeviceHistory::saveSurvivesRestart()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("HIS1")));
    QString message;
    // With an empty history the save succeeds without sending a frame.
    QVERIFY(d.model->saveChangedCmds(message, false)); // empty: nothing sent
    QVERIFY(d.scanner.payloads().isEmpty());
    QStringList failed;
    // applyCmds sends both values and records them, so the history holds two entries before the
    // save.
    QVERIFY(d.model->applyCmds({change("TSTAAA", "5"), change("TSTBBB", "6")}, failed));
    QCOMPARE(d.model->changedCmds().size(), 2);
    QSignalSpy changed(d.model.data(), &ZDDeviceCommand::cmdChanged);
    // The received frames are cleared here so that payloads() below holds only the frames of the
    // save.
    d.scanner.device()->clearReceivedFrames();
    QVERIFY(d.model->saveChangedCmds(message, false));
    QVERIFY(d.model->changedCmds().isEmpty());
    QVERIFY(message.isEmpty());
    // One permanent frame, then the re-synchronisation of a save needing no reboot.
    QVERIFY(d.scanner.payloads().first().startsWith('@'));
    QCOMPARE(d.scanner.payloads().at(1), QByteArray("@*"));
    // cmdChanged must fire during the save.
    QVERIFY(!changed.isEmpty());
    // TSTAAA reads 5 only if the save wrote it permanently, because the restart discards temporary
    // values.
    QCOMPARE(d.storedAfterRestart(QStringLiteral("TSTAAA")), QByteArray("5"));
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("TSTBBB")), QByteArray("6"));
}

void TestDeviceHistory::saveWithRefusedCommand()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("HIS2")));
    d.model->addChangedCmd(change("TSTAAA", "1"));
    d.model->addChangedCmd(change("TSTBBB", "2"));
    d.model->addChangedCmd(change("TSTCCC", "3"));
    // The simulator refuses TSTBBB while accepting the other two codes of the same save.
    d.scanner.device()->setNakCodes({QStringLiteral("TSTBBB")});
    QString message;
    // One refused code makes the whole save return false. The accepted entries still leave the
    // history, so only TSTBBB remains.
    QVERIFY(!d.model->saveChangedCmds(message, false));
    QCOMPARE(d.model->changedCmds().size(), 1);
    QCOMPARE(d.model->changedCmds().first().cmd, QStringLiteral("TSTBBB"));
    // The expected message is the translated failure text, a space, and then the translated
    // command label followed by ":[TSTBBB]", for example "<fail text> <label>:[TSTBBB]".
    QCOMPARE(message, translateText(QStringLiteral("#IDS_CmdSave_Fail")) + QLatin1Char(' ')
                          + QStringLiteral("%1:[TSTBBB]").arg(translateText(QStringLiteral("#IDS_Cmd"))));
    QVERIFY(!message.startsWith(QLatin1Char('#'))); // the key has its text
}

void TestDeviceHistory::loneInterfaceChangeStays()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("HIS3")));
    // INTERF is the only change in the history.
    d.model->addChangedCmd(change("INTERF", "3"));
    QSignalSpy history(d.model.data(), &ZDDeviceCommand::signal_ChangedCmdsHistoryChange);
    QString message;
    // The save succeeds and sends "@INTERF3", yet the entry stays in the list and no
    // history-change signal fires.
    QVERIFY(d.model->saveChangedCmds(message, false));
    QVERIFY(d.scanner.payloads().contains("@INTERF3"));
    QCOMPARE(d.model->changedCmds().size(), 1);
    QVERIFY(history.isEmpty());
}

void TestDeviceHistory::saveAfterImport()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("HIS4")));
    // As an import leaves it: applied values in the history, a deferred one recorded unsent, and
    // the imported commands (sent temporarily) listed apart.
    QStringList failed;
    // TSTAAA=7 is applied directly and goes into the history.
    QVERIFY(d.model->applyCmds({change("TSTAAA", "7")}, failed));
    // TSTBBB (flag 1) is recorded as deferred and unsent. TSTCCC=9 is recorded with flag 0 and is
    // then overridden by the next line.
    QVERIFY(d.model->applyImportRebootCmds({change("TSTBBB", "8", 1), change("TSTCCC", "9", 0)}, false));
    QVERIFY(d.model->applyCmds({change("TSTCCC", "4")}, failed));
    // This is the imported list, kept apart from the history; the save must empty it as well.
    d.model->setImportedCmds({change("TSTCCC", "4"), change("AUTOUR", "0")});
    QString message;
    QVERIFY(d.model->saveChangedCmds(message, false));
    QVERIFY(d.model->importedCmds().isEmpty());
    QVERIFY(d.model->changedCmds().isEmpty());
    d.scanner.device()->restart();
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("TSTAAA")), QByteArray("7"));
    // The deferred TSTBBB reaches the device permanently, so it still reads 8 after the restart.
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("TSTBBB")), QByteArray("8"));
    // TSTCCC's later value 4 wins over the imported 9.
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("TSTCCC")), QByteArray("4"));
}

void TestDeviceHistory::restore()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("HIS5")));
    QStringList failed;
    QVERIFY(d.model->applyCmds({change("TSTAAA", "5"), change("DFMSIN", "1"), change("DLPSET", "1234")}, failed));
    d.model->addChangedCmd(change("TSTBBB", "2", 1));
    // There are four entries: the three applied values plus the deferred TSTBBB.
    QCOMPARE(d.model->changedCmds().size(), 4);
    QSignalSpy values(d.model.data(), &ZDDeviceCommand::cmdValueChanged);
    d.scanner.device()->clearReceivedFrames();

    // A deferred entry: nothing sent, removed, the device's value reported.
    QString message;
    // Restoring a deferred entry sends nothing, because its value never reached the device.
    QVERIFY(d.model->restoreChangedCmd(QStringLiteral("TSTBBB"), message, true));
    QVERIFY(d.scanner.payloads().isEmpty());
    // The signal carries "0", which is the device's value for TSTBBB.
    QCOMPARE(values.last().at(0).toMap().value(QStringLiteral("TSTBBB")).toByteArray(), QByteArray("0"));

    // DLPSET with "0000" on the device goes back as DLPCLR and is not reported.
    values.clear();
    // The device holds "0000" for DLPSET, so the restore sends "#DLPCLR" and emits no value
    // signal.
    QVERIFY(d.model->restoreChangedCmd(QStringLiteral("DLPSET"), message, false));
    QCOMPARE(d.scanner.payloads(), QList<QByteArray>{"#DLPCLR"});
    QVERIFY(values.isEmpty());

    // All: DFMSIN is not sent; TSTAAA goes back to the device's value.
    d.scanner.device()->clearReceivedFrames();
    // Restoring everything that is left (TSTAAA and DFMSIN) sends only "#TSTAAA0" and empties the
    // history.
    QVERIFY(d.model->restoreChangedCmds(message, false));
    QCOMPARE(d.scanner.payloads(), QList<QByteArray>{"#TSTAAA0"});
    QVERIFY(d.model->changedCmds().isEmpty());
    // Only TSTAAA appears in the last reported value map, since DFMSIN was not sent.
    QCOMPARE(values.last().at(0).toMap().keys(), QStringList{QStringLiteral("TSTAAA")});
}

void TestDeviceHistory::needsReboot_data()
{
    // interf is the device's INTERF value at start. comType, when not empty, is added to the
    // device info as "COM Type". Each deferred item is "code=value". key is the message expected
    // when a reboot is needed, or empty when none is.
    QTest::addColumn<QByteArray>("interf");
    QTest::addColumn<QString>("comType");
    QTest::addColumn<QStringList>("deferred"); // code=value
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("key");
    // A deferred INTERF change needs a reboot unless the device is offline, as the next row shows.
    QTest::newRow("deferred INTERF") << QByteArray("0") << "" << QStringList{"INTERF=3"} << false
                                     << "#IDS_InterfChange_Reboot";
    QTest::newRow("offline device") << QByteArray("0") << "" << QStringList{"INTERF=3"} << true << "";
    // With AUTOUR=0 deferred, the outcome depends on the interface and "COM Type" pair. For
    // example, interface 0 needs a reboot with COM Type 1 but not with COM Type 0, and interface 2
    // needs one with COM Type 0.
    QTest::newRow("0, COM Type 1, AUTOUR 0") << QByteArray("0") << "1" << QStringList{"AUTOUR=0"} << false
                                             << "#IDS_InterfChange_Reboot";
    QTest::newRow("0, COM Type 0") << QByteArray("0") << "0" << QStringList{"AUTOUR=0"} << false << "";
    QTest::newRow("2, COM Type 0, AUTOUR 0") << QByteArray("2") << "0" << QStringList{"AUTOUR=0"} << false
                                             << "#IDS_InterfChange_Reboot";
    QTest::newRow("6, COM Type 1") << QByteArray("6") << "1" << QStringList{"AUTOUR=0"} << false << "";
    // A deferred KBWPOR change on interface 3 gives the keyboard message instead of the interface
    // message.
    QTest::newRow("3, KBWPOR") << QByteArray("3") << "" << QStringList{"KBWPOR=1"} << false
                               << "#IDS_KbwChange_Reboot";
    QTest::newRow("19, COM Type 0, AUTOUR 0") << QByteArray("19") << "0" << QStringList{"AUTOUR=0"} << false
                                              << "#IDS_InterfChange_Reboot";
    QTest::newRow("5") << QByteArray("5") << "1" << QStringList{"AUTOUR=0"} << false << "";
    // Without a deferred AUTOUR entry the same interface 0 / COM Type 1 setup needs no reboot.
    QTest::newRow("AUTOUR not deferred") << QByteArray("0") << "1" << QStringList{} << false << "";
}

void TestDeviceHistory::needsReboot()
{
    QFETCH(QByteArray, interf);
    QFETCH(QString, comType);
    QFETCH(QStringList, deferred);
    QFETCH(bool, offline);
    QFETCH(QString, key);
    ZDDeviceInfoMap extra;
    if (!comType.isEmpty())
        extra.insert(QStringLiteral("COM Type"), comType);
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("HISR"), interf, extra));
    // The device info is sent again with "offLine" set to "1", which must put the connector into
    // the offline state before needsReboot is asked.
    if (offline) {
        ZDDeviceInfoMap info = d.scanner.info;
        info.insert(QStringLiteral("offLine"), QStringLiteral("1"));
        d.connector->setDeviceInfo(d.scanner.id, info);
        QVERIFY(d.connector->isOffline());
    }
    // Each "code=value" item becomes a deferred entry (flag 1); the value is converted to UTF-8
    // bytes.
    for (const QString &item : deferred) {
        const QStringList kv = item.split(QLatin1Char('='));
        d.model->addChangedCmd(change(kv.at(0), kv.at(1).toUtf8(), 1));
    }
    // The message is preset so the test can confirm needsReboot leaves it unchanged when no reboot
    // is needed.
    QString message = QStringLiteral("untouched");
    QCOMPARE(d.model->needsReboot(message), !key.isEmpty());
    QCOMPARE(message, key.isEmpty() ? QStringLiteral("untouched") : translateText(key));
}

QTEST_MAIN(TestDeviceHistory)
#include "tst_device_history.moc"
