// The firmware upgrade of one device against simulated network devices on loopback: the checks
// in their order, the suitability question, the job's pre-check, transfer and disconnection, the
// log the poll writes, the results, and the dialog refusing to close while it upgrades
// (offscreen).

#include "FirmwareTestFixture.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "tools/firmware/FirmwareTexts.h"
#include "tools/firmware/FirmwareUpgradeWidget.h"
#include "widgets/NMessageBox.h"
#include "widgets/ToastLabel.h"

#include <QCloseEvent>
#include <QDir>
#include <QScopeGuard>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <optional>

using namespace fwtest;

class TstFirmwareSingle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void upgrade_data();
    void upgrade();
    void portRoad_data();
    void portRoad();
    void closeRefusedWhileUpgrading();
    void cleanupTestCase();

private:
    bool portsFound();   // the serial and USB loaders, found once by the kit's scan
    // Owns the simulated serial and USB devices; created on first use in portsFound and released
    // in cleanupTestCase.
    std::unique_ptr<PortDevices> m_ports;
    // These three point into m_ports and are valid only while it exists.
    zdsim::SimLoaderPty *m_serial = nullptr;
    zdsim::SimLoaderUsb *m_hid = nullptr;
    zdsim::SimLoaderUsb *m_bulk = nullptr;
    // The scan result keyed by device id; portRoad looks up ids by serial number in it.
    QMap<QString, ZDDeviceInfoMap> m_found;
    QTemporaryDir m_dir;
    // Each upgrade row takes the next value, so no two rows share a network device;
    // closeRefusedWhileUpgrading uses 60 on its own.
    int m_nextHost = 10;
};

void TstFirmwareSingle::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(fwtest::initFirmwareTests());
}

void TstFirmwareSingle::upgrade_data()
{
    QTest::addColumn<QString>("file");          // "bin", "nfp", "EFP", "ifp", "" (a path without '.')
    QTest::addColumn<QString>("product");       // the device's product name
    QTest::addColumn<bool>("connected");        // opened as the device list does
    QTest::addColumn<int>("answer");            // the suitability question: -1 none asked, 0 Cancel, 1 OK, 2 OK if asked
    QTest::addColumn<QString>("setUp");         // "", "refuse", "garbage", "noFrame", "nak", "drop", "refusingScript"
    QTest::addColumn<QString>("outcome");       // "ok", "toast:<key>", "fail:<code>", "fail" (any transfer code)
    QTest::newRow(".bin to a suitable device") << "bin" << kProduct << false << -1 << "" << "ok";
    // No '.': no suffix, so no firmware kind the kit could read; refused before any connection.
    QTest::newRow("a path without '.'") << "" << kProduct << false << -1 << ""
                                         << "toast:#IDS_InvalidFirmwareFile";
    // Answer 2 accepts the row whether or not the question is asked, and answers OK if it is.
    QTest::newRow(".nfp, answered OK if asked") << "nfp" << kProduct << false << 2 << "" << "ok";
    // The port library's identity check refuses this simulated device (it answers the CPU query):
    // its code comes back + 200.
    QTest::newRow(".EFP in capitals: manual connection, the port library refuses")
        << "EFP" << kProduct << false << 2 << "" << "fail:217";
    QTest::newRow(".ifp whose script accepts the device") << "ifp" << kProduct << false << -1 << "" << "ok";
    QTest::newRow(".ifp whose script refuses the device") << "ifp" << kProduct << false << -1 << "refusingScript"
                                                          << "fail:5";
    QTest::newRow("unsuitable, Cancel: disconnected, nothing sent") << "bin" << "Other" << false << 0 << "" << "none";
    QTest::newRow("unsuitable, OK: upgraded") << "bin" << "Other" << false << 1 << "" << "ok";
    QTest::newRow("opened connected: no question, disconnected at the end")
        << "bin" << "Other" << true << -1 << "" << "ok";
    QTest::newRow("device refuses the connection") << "bin" << kProduct << false << -1 << "refuse"
                                                   << "toast:#IDS_DeviceUnconnect";
    // An unparsable reply to the pre-check is expected to end with code 603.
    QTest::newRow("pre-check answered with garbage") << "bin" << kProduct << false << -1 << "garbage" << "fail:603";
    // Nothing that is a reply frame: the query fails otherwise ("any other failure").
    QTest::newRow("pre-check answered without a reply frame") << "bin" << kProduct << false << -1 << "noFrame"
                                                              << "fail:600";
    // "fail" without a code accepts any failure code; the log's last two lines are still checked.
    QTest::newRow("data frame not acknowledged") << "bin" << kProduct << false << -1 << "nak" << "fail";
    QTest::newRow("link dropped while programming") << "bin" << kProduct << false << -1 << "drop" << "fail";
}

void TstFirmwareSingle::upgrade()
{
    QFETCH(QString, file);
    QFETCH(QString, product);
    QFETCH(bool, connected);
    QFETCH(int, answer);
    QFETCH(QString, setUp);
    QFETCH(QString, outcome);
    // A loader that never acknowledges a frame is waited out.
    std::optional<OwnAnswerWaits> ownWaits;
    if (setUp == QLatin1String("nak"))
        ownWaits.emplace();

    NetDevice device;
    // For example, the first row gets "SINGLE10" and the next one "SINGLE11".
    const QString id = QStringLiteral("SINGLE%1").arg(m_nextHost);
    // The last argument is false only for the "refuse" row, which expects the connection to be
    // turned down.
    QVERIFY(device.start(id, m_nextHost++, product, QString(), setUp != QLatin1String("refuse")));
    // A transfer that succeeds ends only once the dialog's poll has logged it running.
    const bool held = device.server && outcome == QLatin1String("ok");
    // Loader settings apply only when the device has a server.
    if (device.server) {
        device.loader().setProgramming(20, 10);
        // Holds the end of programming only for rows expected to succeed, so the poll has time to
        // write the log.
        device.loader().holdProgrammingEnd(held);
        if (setUp == QLatin1String("garbage"))
            device.loader().setGarbageReplies(zdsim::SimFirmwareLoader::Garbage::Unparsable);
        else if (setUp == QLatin1String("noFrame"))
            device.loader().setGarbageReplies(zdsim::SimFirmwareLoader::Garbage::Unframed);
        else if (setUp == QLatin1String("nak"))
            device.loader().setFault(zdsim::SimFirmwareLoader::Fault::DataNoAck, 1, 3);
        else if (setUp == QLatin1String("drop"))
            device.loader().setFault(zdsim::SimFirmwareLoader::Fault::ProgramDisconnect, 0);
    }
    // Collects the pieces written into the firmware file; the device's received hash is compared
    // with their hash.
    QList<QByteArray> parts;
    // A path without '.' is typed relative to the current folder (the temporary folder's own path
    // may hold one).
    const QString cwd = QDir::currentPath();
    if (file.isEmpty())
        QVERIFY(QDir::setCurrent(m_dir.path()));
    // Puts the previous folder back even when a QVERIFY below returns early.
    auto restoreCwd = qScopeGuard([&] { QDir::setCurrent(cwd); });
    // With no suffix the path is the bare id, relative to the current folder; otherwise it is, for
    // example, "SINGLE10.bin" in the temporary folder.
    const QString path = file.isEmpty() ? id : m_dir.filePath(QStringLiteral("%1.%2").arg(id, file));
    if (file == QLatin1String("bin") || file.isEmpty()) {
        QVERIFY(writeBin(path, &parts));
    } else if (file == QLatin1String("ifp")) {
        // Sets up the loader for the .ifp package before the file is written.
        askForPackage(device.loader(), true);
        QVERIFY(writeIfp(path, setUp != QLatin1String("refusingScript"), &parts));
    } else if (file == QLatin1String("EFP")) {
        QVERIFY(fwfix::writeFile(path, fwfix::sampleEfp()));
    } else {
        QVERIFY(fwfix::writeFile(path, fwfix::sampleNfp()));
    }

    // Created on the heap and deleted only at the end, after the dialog that holds a QPointer to
    // it is gone.
    auto *connector = new ZDDeviceConnector(nullptr);
    connector->setDeviceInfo(id, device.info);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    // Connected rows connect first, as the device list does; the dialog must still disconnect at
    // the end.
    if (connected)
        QVERIFY(connector->connectDevice(false));
    {
        FirmwareUpgradeWidget dialog(QPointer<ZDDeviceConnector>(connector), connected, nullptr);
        // A check that fails while the device is held lets it end, before the dialog waits for its job.
        const auto letEnd = qScopeGuard([&] {
            if (device.server)
                device.loader().holdProgrammingEnd(false);
        });
        // The information field is hidden exactly when the dialog opens already connected.
        QCOMPARE(dialog.findChild<QTextEdit *>(QStringLiteral("edit_info"))->isHidden(), connected);
        dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
        bool asked = false;
        // Answers any message box: OK for answers of 1 or more, Cancel otherwise. It also records
        // that a box was shown.
        QPointer<QTimer> question = widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
            asked = true;
            box->done(answer >= 1 ? 1 : 0);
        });
        QSignalSpy ended(&dialog, &FirmwareUpgradeWidget::UpgradeEnd);
        dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
        // Deletes the watcher so it cannot answer a box shown later.
        delete question.data();
        if (answer != 2)
            QCOMPARE(asked, answer >= 0);
        auto *log = dialog.findChild<QTextEdit *>(QStringLiteral("edit_log"));
        // Rows that never start: the dialog stays idle with an empty log, shows the toast if one
        // is expected, and the device received no blocks.
        if (outcome == QLatin1String("none") || outcome.startsWith(QLatin1String("toast:"))) {
            QVERIFY(!dialog.isUpgrading());
            if (outcome.startsWith(QLatin1String("toast:"))) {
                auto *toast = dialog.findChild<ToastLabel *>();
                QVERIFY(toast);
                QCOMPARE(toast->text(), translateText(outcome.mid(6)));
            }
            QVERIFY(log->toPlainText().isEmpty());
            QVERIFY(!dialog.bUpgradeStarted);
            if (device.server)
                QVERIFY(device.loader().blocks().isEmpty());
        } else {
            QVERIFY(dialog.isUpgrading());
            QVERIFY(!dialog.isEnabled());
            QVERIFY(!dialog.findChild<QProgressBar *>()->isHidden());
            // Waits until the poll has logged something, then lets the held transfer finish.
            if (held) {
                QVERIFY(QTest::qWaitFor([log] { return !log->toPlainText().isEmpty(); }, zdtest::kHangBoundMs));
                device.loader().holdProgrammingEnd(false);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), zdtest::kHangBoundMs);
            QVERIFY(dialog.isEnabled());
            QVERIFY(dialog.findChild<QProgressBar *>()->isHidden());
            QCOMPARE(ended.size(), 1);
            // Splits the log the same way as pollLog in the dialog tests, dropping blank entries.
            QStringList lines = log->toPlainText().replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
            lines.removeAll(QString());
            if (outcome == QLatin1String("ok")) {
                QVERIFY(dialog.bUpgradeStarted);
                QVERIFY2(ended.first().at(0).toBool(), qPrintable(QString::number(ended.first().at(1).toInt())));
                // A success ends with the success line and its warm-start line.
                QCOMPARE(lines.mid(lines.size() - 2),
                         (QStringList{translateText(QStringLiteral("#IDS_UpgradeSuccess")),
                                      translateText(QStringLiteral("#IDS_UpgradeSuccess_Warm"))}));
                // Before the result: headings and tab-indented stage lines only.
                QVERIFY2(lines.size() > 2, qPrintable(lines.join('|')));
                // The log's first line must be a block heading, not a tab-indented stage line.
                QVERIFY(lines.first().startsWith(QLatin1Char('\t')) == false);
                // Every line before the result is either a heading for blocks 0 to 5 or a tab
                // followed by the text of stages 0 to 3.
                for (const QString &line : lines.mid(0, lines.size() - 2)) {
                    bool known = false;
                    for (int b = 0; b <= 5 && !known; ++b)
                        known = line == upgradeBlockText(b);
                    for (int s = 0; s <= 3 && !known; ++s)
                        known = line == QLatin1Char('\t') + upgradeStageText(s);
                    QVERIFY2(known, qPrintable(line));
                }
                // For .nfp the hash is not compared; the device only has to have received blocks.
                if (file != QLatin1String("nfp"))
                    QCOMPARE(device.receivedHash(), hashOf(parts));
                else
                    QVERIFY(!device.loader().blocks().isEmpty());
                // The loader recorded no protocol violations during the transfer.
                QCOMPARE(device.loader().violations(), QStringList());
            } else {
                // A failure ends with the error's text for the reported code and then the general
                // failure line.
                QCOMPARE(ended.first().at(0).toBool(), false);
                const int code = ended.first().at(1).toInt();
                if (outcome.startsWith(QLatin1String("fail:")))
                    QCOMPARE(code, outcome.mid(5).toInt());
                QCOMPARE(lines.mid(lines.size() - 2),
                         (QStringList{upgradeErrorText(code), translateText(QStringLiteral("#IDS_UpgradeFail"))}));
            }
        }
    }
    QVERIFY(!kit->isConnected(id));   // disconnected in every case
    delete connector;
}

void TstFirmwareSingle::cleanupTestCase()
{
    m_ports.reset();
}

// Builds the simulated ports and scans only on the first call. Later calls return the stored
// result, and an empty result counts as not found.
bool TstFirmwareSingle::portsFound()
{
    if (m_ports)
        return !m_found.isEmpty();
    m_ports = std::make_unique<PortDevices>();
    m_serial = m_ports->addSerial(14, "SERFW");
    m_hid = m_ports->addUsb(zdsim::SimLoaderUsb::Hid, QStringLiteral("1-4"), "HIDFW");
    m_bulk = m_ports->addUsb(zdsim::SimLoaderUsb::Bulk, QStringLiteral("1-5"), "BULKFW");
    // Any device that could not be made ends the search with false before a scan.
    if (!m_ports->isValid() || !m_serial || !m_hid || !m_bulk)
        return false;
    m_found = PortDevices::scan();
    return !m_found.isEmpty();
}

void TstFirmwareSingle::portRoad_data()
{
    QTest::addColumn<QString>("device");   // "serial", "hid", "bulk"
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("connected");
    QTest::newRow("serial .bin, opened connected as the console's port mode does") << "serial" << "bin" << true;
    QTest::newRow("serial .bin, found by the scan, the dialog connects") << "serial" << "bin" << false;
    QTest::newRow("serial .ifp, installed by the kit over the port") << "serial" << "ifp" << false;
    // The simulated pty device does not restart after a .pak as a device does: it stays in its
    // loader, so this row comes last for it.
    QTest::newRow("serial .pak") << "serial" << "pak" << false;
    QTest::newRow("HID .bin") << "hid" << "bin" << false;
    QTest::newRow("bulk .bin") << "bulk" << "bin" << false;
}

void TstFirmwareSingle::portRoad()
{
    QFETCH(QString, device);
    QFETCH(QString, file);
    QFETCH(bool, connected);
    ZD_REQUIRE_TEMP_COM_DIR();
    QVERIFY2(portsFound(), "the scan found no serial or USB device");
    // Picks the loader of the row's device; its serial number below matches the one given when the
    // device was added.
    zdsim::SimFirmwareLoader &loader = device == QLatin1String("serial") ? m_serial->loader()
                                       : device == QLatin1String("hid")  ? m_hid->loader()
                                                                         : m_bulk->loader();
    const QByteArray serial = device == QLatin1String("serial") ? "SERFW" : device == QLatin1String("hid") ? "HIDFW" : "BULKFW";
    // Finds the scanned id by serial number; on failure the message lists every id found.
    const QString id = PortDevices::idOf(m_found, serial);
    QVERIFY2(!id.isEmpty(), qPrintable(QStringList(m_found.keys()).join(QLatin1Char(' '))));
    // Clears the blocks the loader received in earlier rows, so only this row's transfer is
    // checked.
    loader.clear();
    QList<QByteArray> parts;
    const QString path = m_dir.filePath(QStringLiteral("%1.%2").arg(device, file));
    if (file == QLatin1String("bin"))
        QVERIFY(writeBin(path, &parts, 20000));
    else if (file == QLatin1String("ifp"))
        QVERIFY(writeIfp(path, true, &parts));
    else
        QVERIFY(fwfix::writeFile(path, fwfix::samplePak()));
    askForPackage(loader, file == QLatin1String("ifp"));

    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    ZDDeviceConnector connector(nullptr);
    connector.setDeviceInfo(id, m_found.value(id));
    QVERIFY(!connector.isNetworkDevice());
    if (connected)
        QVERIFY(connector.connectDevice(false));
    {
        FirmwareUpgradeWidget dialog(QPointer<ZDDeviceConnector>(&connector), connected, nullptr);
        dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
        // Answers OK to any question, so port devices are upgraded even when they are not judged
        // suitable.
        QPointer<QTimer> question = widgettest::whenModal<NMessageBox>([](NMessageBox *box) { box->done(1); });
        QSignalSpy ended(&dialog, &FirmwareUpgradeWidget::UpgradeEnd);
        dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
        delete question.data();
        QVERIFY(dialog.isUpgrading());
        // Allows up to 120 seconds for the upgrade to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), 120000);
        QCOMPARE(ended.size(), 1);
        QVERIFY2(ended.first().at(0).toBool(), qPrintable(QString::number(ended.first().at(1).toInt())));
        QVERIFY(dialog.bUpgradeStarted);
        // Only the last line is compared, so no '\r' handling is needed here.
        QStringList lines = dialog.findChild<QTextEdit *>(QStringLiteral("edit_log"))->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.last(), translateText(QStringLiteral("#IDS_UpgradeSuccess_Warm")));
    }
    askForPackage(loader, false);
    // For .pak the loader only has to have received blocks; other files must match the written
    // pieces' hash.
    if (file == QLatin1String("pak"))
        QVERIFY(!loader.blocks().isEmpty());
    else
        QCOMPARE(receivedHash(loader), hashOf(parts));
    QCOMPARE(loader.violations(), QStringList());
    // The dialog disconnected the device in every row, whether or not it was opened connected.
    QVERIFY(!kit->isConnected(id));
}

// Look check: with MORVANE_GRAB_DIR set (run by hand under xvfb-run with QT_QPA_PLATFORM=xcb), the
// dialog is saved mid-transfer as firmware_single.png in the program's style sheet.
static void grabForLookCheck(QWidget &dialog)
{
    // Without the variable the look check does nothing.
    const QString dir = QString::fromLocal8Bit(qgetenv("MORVANE_GRAB_DIR"));
    if (dir.isEmpty())
        return;
    QFile sheet(QStringLiteral(":/qss/wsdefault.css"));
    // Applies the program's style sheet to the whole application before grabbing, when the
    // resource opens.
    if (sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    QTest::qWait(300);   // a few polls into the log
    QDir().mkpath(dir);
    // Creates the folder if needed and writes the grabbed dialog into it.
    dialog.grab().save(QDir(dir).filePath(QStringLiteral("firmware_single.png")));
}

void TstFirmwareSingle::closeRefusedWhileUpgrading()
{
    NetDevice device;
    const QString id = QStringLiteral("CLOSE1");
    // Uses host 60, away from the values that m_nextHost gives.
    QVERIFY(device.start(id, 60));
    device.loader().setProgramming(60, 10);
    // The device is done only once the close was refused, however late the check runs.
    device.loader().holdProgrammingEnd(true);
    const QString path = m_dir.filePath(QStringLiteral("close.bin"));
    QVERIFY(writeBin(path));
    ZDDeviceConnector connector(nullptr);
    connector.setDeviceInfo(id, device.info);
    // Made without a connection, so the click must connect before the held transfer starts.
    FirmwareUpgradeWidget dialog(QPointer<ZDDeviceConnector>(&connector), false, nullptr);
    dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
    bool ended = false;
    bool refusedWhileRunning = false;
    // Once the upgrade ends, the dialog is rejected on the next event-loop pass, which ends exec.
    connect(&dialog, &FirmwareUpgradeWidget::UpgradeEnd, this, [&] {
        ended = true;
        QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });   // idle again: closes
    });
    // Clicks only after exec has started, so the upgrade runs inside the dialog's own loop.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
        // About 200 ms into the transfer, a close event, reject and done are each tried; the
        // dialog must stay visible, still upgrading, and with the close event not accepted. Only
        // then is programming let finish.
        QTimer::singleShot(200, &dialog, [&] {
            grabForLookCheck(dialog);
            QCloseEvent close;
            QApplication::sendEvent(&dialog, &close);
            dialog.reject();
            dialog.done(QDialog::Accepted);
            refusedWhileRunning = dialog.isVisible() && dialog.isUpgrading() && !close.isAccepted();
            device.loader().holdProgrammingEnd(false);
        });
    });
    // Blocks until the reject after UpgradeEnd closes the dialog.
    dialog.exec();
    QVERIFY(refusedWhileRunning);
    QVERIFY(ended);
    QVERIFY(dialog.bUpgradeStarted);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstFirmwareSingle)
#include "tst_firmware_single.moc"
