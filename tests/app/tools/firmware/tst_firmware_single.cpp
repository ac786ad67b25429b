// The firmware upgrade of one device against simulated network devices on loopback: the checks
// in their order, the suitability question, the job's pre-check, transfer and disconnection, the
// log the poll writes, the results, and the dialog refusing to close while it upgrades
// (offscreen).

#include "FirmwareTestFixture.h"
#include "SimLoaderPty.h"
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
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace fwtest;

class TstFirmwareSingle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void upgrade_data();
    void upgrade();
    void serialRoad_data();
    void serialRoad();
    void closeRefusedWhileUpgrading();
    void cleanupTestCase();

private:
    std::unique_ptr<zdsim::SimLoaderPty> m_pty;   // found once by the kit's serial scan
    QString m_serialId;
    ZDDeviceInfoMap m_serialInfo;
    QTemporaryDir m_dir;
    int m_nextHost = 10;
};

void TstFirmwareSingle::initTestCase()
{
    QVERIFY(m_dir.isValid());
    widgettest::initEnvironment();
    ZDSettings::instance()->init();
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDDeviceKit::Instance());
}

void TstFirmwareSingle::upgrade_data()
{
    QTest::addColumn<QString>("file");          // "bin", "nfp"
    QTest::addColumn<QString>("product");       // the device's product name
    QTest::addColumn<bool>("connected");        // opened as the device list does
    QTest::addColumn<int>("answer");            // the suitability question: -1 none asked, 0 Cancel, 1 OK, 2 OK if asked
    QTest::addColumn<QString>("setUp");         // "", "refuse", "garbage", "nak", "drop"
    QTest::addColumn<QString>("outcome");       // "ok", "toast:<key>", "fail:<code>", "fail" (any transfer code)
    QTest::newRow(".bin to a suitable device") << "bin" << kProduct << false << -1 << "" << "ok";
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
    // The kit counts a system query answered with no reply frame as "any other failure".
    QTest::newRow("pre-check answered with garbage") << "bin" << kProduct << false << -1 << "garbage" << "fail:600";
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

    NetDevice device;
    const QString id = QStringLiteral("SINGLE%1").arg(m_nextHost);
    QVERIFY(device.start(id, m_nextHost++, product, QString(), setUp != QLatin1String("refuse")));
    if (device.server) {
        device.loader().setProgramming(20, 10);   // polls see the transfer running
        if (setUp == QLatin1String("garbage"))
            device.loader().setGarbageReplies(true);
        else if (setUp == QLatin1String("nak"))
            device.loader().setFault(zdsim::SimFirmwareLoader::Fault::DataNoAck, 1, 3);
        else if (setUp == QLatin1String("drop"))
            device.loader().setFault(zdsim::SimFirmwareLoader::Fault::ProgramDisconnect, 0);
    }
    QList<QByteArray> parts;
    const QString path = m_dir.filePath(QStringLiteral("%1.%2").arg(id, file));
    if (file == QLatin1String("bin")) {
        QVERIFY(writeBin(path, &parts));
    } else if (file == QLatin1String("ifp")) {
        device.loader().changeModel([](zdsim::SimDeviceModel &model) {
            model.settings.insert(QStringLiteral("IFPCHK"), {"1", "", ""});
        });
        // The package's check script accepts a device that reports the simulated scanner.
        const QByteArray accepts = setUp == QLatin1String("refusingScript") ? "false" : "true";
        const QByteArray script = "function CheckUpGrade(qrysys, basqsy, ifpchk, cfg)\n"
                                  "  if " + accepts + " and string.find(qrysys, 'SimScanner', 1, true) then return 0 end\n"
                                  "  return 5\n"
                                  "end\n";
        const QString binPath = m_dir.filePath(id + QStringLiteral("-inner.bin"));
        QVERIFY(writeBin(binPath, &parts));
        QFile inner(binPath);
        QVERIFY(inner.open(QIODevice::ReadOnly));
        QVERIFY(fwfix::writeZip(path, {{"upgrade.lua", script}, {"cfg.json", "{\"v\":1}"}, {"firmware.bin", inner.readAll()}}));
    } else if (file == QLatin1String("EFP")) {
        QVERIFY(fwfix::writeFile(path, fwfix::sampleEfp()));
    } else {
        QVERIFY(fwfix::writeFile(path, fwfix::sampleNfp()));
    }

    auto *connector = new ZDDeviceConnector(nullptr);
    connector->setDeviceInfo(id, device.info);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    if (connected)
        QVERIFY(connector->connectDevice(false));
    {
        FirmwareUpgradeWidget dialog(QPointer<ZDDeviceConnector>(connector), connected, nullptr);
        QCOMPARE(dialog.findChild<QTextEdit *>(QStringLiteral("edit_info"))->isHidden(), connected);
        dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
        bool asked = false;
        QPointer<QTimer> question = widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
            asked = true;
            box->done(answer >= 1 ? 1 : 0);
        });
        QSignalSpy ended(&dialog, &FirmwareUpgradeWidget::UpgradeEnd);
        dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
        delete question.data();
        if (answer != 2)
            QCOMPARE(asked, answer >= 0);
        auto *log = dialog.findChild<QTextEdit *>(QStringLiteral("edit_log"));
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
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), 60000);
            QVERIFY(dialog.isEnabled());
            QVERIFY(dialog.findChild<QProgressBar *>()->isHidden());
            QCOMPARE(ended.size(), 1);
            QStringList lines = log->toPlainText().replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
            lines.removeAll(QString());
            if (outcome == QLatin1String("ok")) {
                QVERIFY(dialog.bUpgradeStarted);
                QVERIFY2(ended.first().at(0).toBool(), qPrintable(QString::number(ended.first().at(1).toInt())));
                QCOMPARE(lines.mid(lines.size() - 2),
                         (QStringList{translateText(QStringLiteral("#IDS_UpgradeSuccess")),
                                      translateText(QStringLiteral("#IDS_UpgradeSuccess_Warm"))}));
                // Before the result: headings and tab-indented stage lines only.
                QVERIFY2(lines.size() > 2, qPrintable(lines.join('|')));
                QVERIFY(lines.first().startsWith(QLatin1Char('\t')) == false);
                for (const QString &line : lines.mid(0, lines.size() - 2)) {
                    bool known = false;
                    for (int b = 0; b <= 5 && !known; ++b)
                        known = line == upgradeBlockText(b);
                    for (int s = 0; s <= 3 && !known; ++s)
                        known = line == QLatin1Char('\t') + upgradeStageText(s);
                    QVERIFY2(known, qPrintable(line));
                }
                if (file == QLatin1String("bin") || file == QLatin1String("ifp"))
                    QCOMPARE(device.receivedHash(), hashOf(parts));
                else
                    QVERIFY(!device.loader().blocks().isEmpty());
                QCOMPARE(device.loader().violations(), QStringList());
            } else {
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
    m_pty.reset();
}

void TstFirmwareSingle::serialRoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("connected");
    QTest::newRow(".bin, opened connected as the console's port mode does") << "bin" << true;
    QTest::newRow(".bin, found by the scan, the dialog connects") << "bin" << false;
    QTest::newRow(".pak, found by the scan, the dialog connects") << "pak" << false;
}

void TstFirmwareSingle::serialRoad()
{
    QFETCH(QString, file);
    QFETCH(bool, connected);
    ZD_REQUIRE_TEMP_COM_DIR();
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    if (!m_pty) {
        m_pty = std::make_unique<zdsim::SimLoaderPty>(QString::fromLocal8Bit(qgetenv("ZD_COM_DIR")), 14);
        QVERIFY(m_pty->start());
        QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
        QSignalSpy ended(kit, &ZDDeviceKit::serialPortDeviceEnumEnd);
        QVERIFY(kit->startDeviceScan(ScanType_SerialUsb, 0));
        QVERIFY(ended.wait(60000));
        for (const QList<QVariant> &args : qAsConst(updated)) {
            const ZDDeviceInfoMap info = args.at(1).value<ZDDeviceInfoMap>();
            if (info.contains(QStringLiteral("Device Type"))) {
                m_serialId = args.at(0).toString();
                m_serialInfo = info;
            }
        }
        QVERIFY2(!m_serialId.isEmpty(), "the scan found no serial device");
    }
    m_pty->loader().clear();
    QList<QByteArray> parts;
    const QString path = m_dir.filePath(QStringLiteral("serial.") + file);
    if (file == QLatin1String("bin"))
        QVERIFY(writeBin(path, &parts, 20000));
    else
        QVERIFY(fwfix::writeFile(path, fwfix::samplePak()));

    ZDDeviceConnector connector(nullptr);
    connector.setDeviceInfo(m_serialId, m_serialInfo);
    QVERIFY(!connector.isNetworkDevice());
    if (connected)
        QVERIFY(connector.connectDevice(false));
    {
        FirmwareUpgradeWidget dialog(QPointer<ZDDeviceConnector>(&connector), connected, nullptr);
        dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
        QPointer<QTimer> question = widgettest::whenModal<NMessageBox>([](NMessageBox *box) { box->done(1); });
        QSignalSpy ended(&dialog, &FirmwareUpgradeWidget::UpgradeEnd);
        dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
        delete question.data();
        QVERIFY(dialog.isUpgrading());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), 120000);
        QCOMPARE(ended.size(), 1);
        QVERIFY2(ended.first().at(0).toBool(), qPrintable(QString::number(ended.first().at(1).toInt())));
        QVERIFY(dialog.bUpgradeStarted);
    }
    if (file == QLatin1String("bin"))
        QCOMPARE(receivedHash(m_pty->loader()), hashOf(parts));
    else
        QVERIFY(!m_pty->loader().blocks().isEmpty());
    QCOMPARE(m_pty->loader().violations(), QStringList());
    QVERIFY(!kit->isConnected(m_serialId));
}

void TstFirmwareSingle::closeRefusedWhileUpgrading()
{
    NetDevice device;
    const QString id = QStringLiteral("CLOSE1");
    QVERIFY(device.start(id, 60));
    device.loader().setProgramming(60, 10);
    const QString path = m_dir.filePath(QStringLiteral("close.bin"));
    QVERIFY(writeBin(path));
    ZDDeviceConnector connector(nullptr);
    connector.setDeviceInfo(id, device.info);
    FirmwareUpgradeWidget dialog(QPointer<ZDDeviceConnector>(&connector), false, nullptr);
    dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
    bool ended = false;
    bool refusedWhileRunning = false;
    connect(&dialog, &FirmwareUpgradeWidget::UpgradeEnd, this, [&] {
        ended = true;
        QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });   // idle again: closes
    });
    QTimer::singleShot(0, &dialog, [&] {
        dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
        QTimer::singleShot(200, &dialog, [&] {
            QCloseEvent close;
            QApplication::sendEvent(&dialog, &close);
            dialog.reject();
            dialog.done(QDialog::Accepted);
            refusedWhileRunning = dialog.isVisible() && dialog.isUpgrading() && !close.isAccepted();
        });
    });
    dialog.exec();
    QVERIFY(refusedWhileRunning);
    QVERIFY(ended);
    QVERIFY(dialog.bUpgradeStarted);
}

QTEST_MAIN(TstFirmwareSingle)
#include "tst_firmware_single.moc"
