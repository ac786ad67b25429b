// The batch firmware upgrade against simulated network devices on loopback addresses of their
// own: rows as the kit announces them, every way a task ends (upgraded, connection refused,
// garbage pre-check, unsuitable, one device reached twice), the poll, the close refusal while
// tasks run, a row's own button, Match-device off, and the watcher and off-line check restored
// (offscreen; also run under the thread sanitizer).

#include "FirmwareTestFixture.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "tools/firmware/BatchFirmwareUpgradeWidget.h"
#include "tools/firmware/DeviceUpgradeList.h"
#include "tools/firmware/FirmwareHooks.h"
#include "tools/firmware/FirmwareTexts.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace fwtest;

class TstFirmwareBatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsFromTheKit();
    void batchEndToEnd();
    void rowButtonAndMatchOff();
    void twoHidRowsInTurn();
    void cleanupTestCase();

private:
    bool portsFound();   // a serial and two HID loaders, found once by the kit's scan
    std::unique_ptr<PortDevices> m_ports;
    zdsim::SimLoaderPty *m_serial = nullptr;
    zdsim::SimLoaderUsb *m_hidA = nullptr;
    zdsim::SimLoaderUsb *m_hidB = nullptr;
    QMap<QString, ZDDeviceInfoMap> m_found;
    QString statusOf(BatchFirmwareUpgradeWidget &dialog, const QString &id) const;
    QTemporaryDir m_dir;
    bool m_usbWatch = true;
    QList<bool> m_usbCalls;
};

void TstFirmwareBatch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(fwtest::initFirmwareTests());
    setUpgradeUsbWatch({[this] { return m_usbWatch; }, [this](bool on) {
                            m_usbWatch = on;
                            m_usbCalls.append(on);
                        }});
}

void TstFirmwareBatch::cleanupTestCase()
{
    m_ports.reset();
}

bool TstFirmwareBatch::portsFound()
{
    if (m_ports)
        return !m_found.isEmpty();
    m_ports = std::make_unique<PortDevices>();
    m_serial = m_ports->addSerial(15, "SERBATCH");
    m_hidA = m_ports->addUsb(zdsim::SimLoaderUsb::Hid, QStringLiteral("1-4"), "HIDA");
    m_hidB = m_ports->addUsb(zdsim::SimLoaderUsb::Hid, QStringLiteral("1-5"), "HIDB");
    if (!m_ports->isValid() || !m_serial || !m_hidA || !m_hidB)
        return false;
    m_found = PortDevices::scan();
    return !m_found.isEmpty();
}

QString TstFirmwareBatch::statusOf(BatchFirmwareUpgradeWidget &dialog, const QString &id) const
{
    DeviceUpgradeItem *row = dialog.deviceList()->findItem(id);
    return row ? row->findChild<QLabel *>(QStringLiteral("label_status"))->text() : QStringLiteral("<no row>");
}

void TstFirmwareBatch::rowsFromTheKit()
{
    m_usbCalls.clear();
    {
        BatchFirmwareUpgradeWidget dialog;
        QCOMPARE(m_usbCalls, QList<bool>{false});
        QSignalSpy refresh(&dialog, &BatchFirmwareUpgradeWidget::signal_deviceRefresh);
        QVERIFY(refresh.wait(zdtest::kHangBoundMs));   // 300 ms after construction
        ZDDeviceInfoMap held{{"Ip Address", "127.0.0.3"}, {"Is Connected To Configtool", "1"}};
        ZDDeviceInfoMap free{{"Ip Address", "127.0.0.4"}, {"Is Connected To Configtool", "0"}};
        emit ZDDeviceKit::Instance()->deviceUpdated(QStringLiteral("HELD"), held);
        emit ZDDeviceKit::Instance()->deviceUpdated(QStringLiteral("FREE"), free);
        QVERIFY(!dialog.deviceList()->findItem(QStringLiteral("HELD")));
        QVERIFY(dialog.deviceList()->findItem(QStringLiteral("FREE")));
        // Select all survives Refresh: rows announced afterwards come ticked.
        dialog.findChild<QCheckBox *>(QStringLiteral("check_selectAll"))->click();
        dialog.findChild<QPushButton *>(QStringLiteral("btn_Refresh"))->click();
        QCOMPARE(refresh.size(), 2);
        QVERIFY(dialog.bNeedRefresh);
        QVERIFY(!dialog.deviceList()->findItem(QStringLiteral("FREE")));
        emit ZDDeviceKit::Instance()->deviceUpdated(QStringLiteral("FREE"), free);
        QCOMPARE(dialog.deviceList()->checkedDevices(), QStringList{QStringLiteral("FREE")});
        // Nothing to send: the checks refuse before any task.
        dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
        QCOMPARE(dialog.findChild<ToastLabel *>()->text(), translateText(QStringLiteral("#IDS_FileIsEmpty_Tips")));
        QVERIFY(!dialog.isBusy());
    }
    QCOMPARE(m_usbCalls, (QList<bool>{false, true}));
    QVERIFY(m_usbWatch);
}

void TstFirmwareBatch::batchEndToEnd()
{
    // 1, 2, 8 upgraded; 3 refuses the connection (609); 4 answers its pre-check with garbage (603); 5 is another product;
    // 6 and 7 are one device (one serial number) where 6 fails (a data frame answered '#') while 7 still runs. A
    // serial device found by the scan is upgraded beside them.
    ZD_REQUIRE_TEMP_COM_DIR();
    QVERIFY2(portsFound(), "the scan found no serial or USB device");
    const QString serialId = PortDevices::idOf(m_found, "SERBATCH");
    QVERIFY(!serialId.isEmpty());
    m_serial->loader().clear();
    std::vector<std::unique_ptr<NetDevice>> devices;
    QMap<QString, QString> expected;   // id -> status
    const QString ok = translateText(QStringLiteral("#IDS_DeviceUpgrade_Success"));
    const QString fail = translateText(QStringLiteral("#IDS_DeviceUpgrade_Fail"));
    for (int n = 1; n <= 8; ++n) {
        auto device = std::make_unique<NetDevice>();
        const QString id = QStringLiteral("BATCH%1").arg(n);
        const QString product = n == 5 ? QStringLiteral("Other") : kProduct;
        const QString serial = n == 6 || n == 7 ? QStringLiteral("SAMEDEVICE") : QString();
        QVERIFY(device->start(id, 20 + (9 - n), product, serial, n != 3));   // addresses descend with n
        if (device->server)
            device->loader().setProgramming(10, 5);
        if (n == 4)
            device->loader().setGarbageReplies(zdsim::SimFirmwareLoader::Garbage::Unparsable);
        if (n == 6)
            device->loader().setFault(zdsim::SimFirmwareLoader::Fault::DataBadAck, 0, 2);
        if (n == 7)   // still programming when 6 has failed, and when the poll looks: its end waits for both
            device->loader().holdProgrammingEnd(true);
        devices.push_back(std::move(device));
    }
    expected[QStringLiteral("BATCH1")] = ok;
    expected[QStringLiteral("BATCH2")] = ok;
    expected[QStringLiteral("BATCH8")] = ok;
    expected[QStringLiteral("BATCH7")] = ok;
    expected[QStringLiteral("BATCH3")] = fail + upgradeErrorText(609);
    expected[QStringLiteral("BATCH4")] = fail + upgradeErrorText(603);
    expected[serialId] = ok;
    expected[QStringLiteral("BATCH5")] = fail + upgradeErrorText(5);
    expected[QStringLiteral("BATCH6")] = fail + translateText(QStringLiteral("#IDS_DeviceHasDiffUpgradeInterfaces"));

    QList<QByteArray> parts;
    const QString path = m_dir.filePath(QStringLiteral("batch.bin"));
    QVERIFY(writeBin(path, &parts));

    BatchFirmwareUpgradeWidget dialog;
    // A check that fails while 7 is held lets it end, before the dialog waits for its job.
    const auto letSevenEnd = qScopeGuard([&] { devices[6]->loader().holdProgrammingEnd(false); });
    for (const auto &device : devices)
        emit ZDDeviceKit::Instance()->deviceUpdated(device->id, device->info);
    emit ZDDeviceKit::Instance()->deviceUpdated(serialId, m_found.value(serialId));
    QStringList byAddress{serialId};   // no address: before every network row
    for (int n = 8; n >= 1; --n)
        byAddress << QStringLiteral("BATCH%1").arg(n);
    QCOMPARE(dialog.deviceList()->layoutOrder(), byAddress);
    dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
    dialog.deviceList()->setAllChecked(true);
    QSignalSpy ends(&dialog, &BatchFirmwareUpgradeWidget::signal_UpgradeEnd);
    dialog.show();
    dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
    QCOMPARE(dialog.runningTasks().size(), 9);
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("btn_Refresh"))->isEnabled());
    // Closing is refused while tasks run.
    QCloseEvent close;
    QApplication::sendEvent(&dialog, &close);
    dialog.reject();
    QVERIFY(dialog.isVisible());
    bool sawStage = false;
    QElapsedTimer clock;
    clock.start();
    while (dialog.isBusy() && clock.elapsed() < 90000) {
        QTest::qWait(20);
        const QString s = statusOf(dialog, QStringLiteral("BATCH7"));
        sawStage = sawStage || s.contains(upgradeStageText(2)) || s.contains(upgradeStageText(3));
        // 7 ends once 6 has its result and the poll has shown 7's transfer.
        if (sawStage && !dialog.runningTasks().contains(QStringLiteral("BATCH6")))
            devices[6]->loader().holdProgrammingEnd(false);
    }
    QVERIFY(!dialog.isBusy());
    QVERIFY(sawStage);
    QCOMPARE(ends.size(), 9);
    // Each row named, with the code its task ended with, so a failure says which row it was.
    QMap<QString, int> codes;
    for (const QList<QVariant> &end : qAsConst(ends))
        codes.insert(end.at(0).toString(), end.at(2).toInt());
    QStringList wrong;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString status = statusOf(dialog, it.key());
        if (status != it.value())
            wrong << QStringLiteral("%1: \"%2\" (code %3), expected \"%4\"")
                         .arg(it.key(), status, QString::number(codes.value(it.key(), -1)), it.value());
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    const QString green = QStringLiteral("QLabel{color:green; }");
    QCOMPARE(dialog.deviceList()->findItem(QStringLiteral("BATCH1"))->findChild<QLabel *>(QStringLiteral("label_status"))->styleSheet(), green);
    QVERIFY(dialog.deviceList()->findItem(QStringLiteral("BATCH3"))->findChild<QLabel *>(QStringLiteral("label_status"))->styleSheet() != green);
    for (int n : {1, 2, 7, 8})
        QCOMPARE(devices[n - 1]->receivedHash(), hashOf(parts));
    QCOMPARE(receivedHash(m_serial->loader()), hashOf(parts));
    QCOMPARE(m_serial->loader().violations(), QStringList());
    QVERIFY(!ZDDeviceKit::Instance()->isConnected(serialId));
    for (int n : {4, 5})
        QVERIFY(devices[n - 1]->loader().blocks().isEmpty());
    for (const auto &device : devices)
        QVERIFY(!ZDDeviceKit::Instance()->isConnected(device->id));
    QVERIFY(dialog.bNeedRefresh);
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("btn_Refresh"))->isEnabled());
    dialog.reject();
    QVERIFY(!dialog.isVisible());
}

void TstFirmwareBatch::rowButtonAndMatchOff()
{
    NetDevice slow, other;
    QVERIFY(slow.start(QStringLiteral("ROWSLOW"), 40));
    QVERIFY(other.start(QStringLiteral("ROWOTHER"), 41, QStringLiteral("Other")));
    slow.loader().setProgramming(60, 10);
    QList<QByteArray> parts;
    const QString path = m_dir.filePath(QStringLiteral("row.bin"));
    QVERIFY(writeBin(path, &parts));
    BatchFirmwareUpgradeWidget dialog;
    emit ZDDeviceKit::Instance()->deviceUpdated(slow.id, slow.info);
    emit ZDDeviceKit::Instance()->deviceUpdated(other.id, other.info);
    dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
    dialog.findChild<QCheckBox *>(QStringLiteral("check_match"))->setChecked(false);
    auto rowButton = [&](const QString &id) {
        return dialog.deviceList()->findItem(id)->findChild<QPushButton *>(QStringLiteral("btn_upgrade"));
    };
    rowButton(slow.id)->click();
    QCOMPARE(dialog.runningTasks(), QStringList{slow.id});
    QVERIFY(rowButton(slow.id)->isHidden());
    // Another row's button while one runs starts that device too; Match-device off sends the
    // firmware to another product without a check.
    rowButton(other.id)->click();
    QCOMPARE(dialog.runningTasks(), (QStringList{other.id, slow.id}));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), zdtest::kHangBoundMs);
    const QString ok = translateText(QStringLiteral("#IDS_DeviceUpgrade_Success"));
    QCOMPARE(statusOf(dialog, slow.id), ok);
    QCOMPARE(statusOf(dialog, other.id), ok);
    QCOMPARE(other.receivedHash(), hashOf(parts));
}

void TstFirmwareBatch::twoHidRowsInTurn()
{
    // The port library takes one HID download at a time: the second row waits in the upgrading
    // state and is upgraded after the first.
    ZD_REQUIRE_TEMP_COM_DIR();
    QVERIFY2(portsFound(), "the scan found no serial or USB device");
    const QString a = PortDevices::idOf(m_found, "HIDA"), b = PortDevices::idOf(m_found, "HIDB");
    QVERIFY2(!a.isEmpty() && !b.isEmpty(), qPrintable(QStringList(m_found.keys()).join(QLatin1Char(' '))));
    m_hidA->loader().clear();
    m_hidB->loader().clear();
    QList<QByteArray> parts;
    const QString path = m_dir.filePath(QStringLiteral("hid.bin"));
    QVERIFY(writeBin(path, &parts, 20000));
    BatchFirmwareUpgradeWidget dialog;
    emit ZDDeviceKit::Instance()->deviceUpdated(a, m_found.value(a));
    emit ZDDeviceKit::Instance()->deviceUpdated(b, m_found.value(b));
    dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
    dialog.findChild<QCheckBox *>(QStringLiteral("check_match"))->setChecked(false);
    dialog.deviceList()->setAllChecked(true);
    dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
    QCOMPARE(dialog.runningTasks(), (QStringList{a, b}));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 120000);
    const QString ok = translateText(QStringLiteral("#IDS_DeviceUpgrade_Success"));
    QCOMPARE(statusOf(dialog, a), ok);
    QCOMPARE(statusOf(dialog, b), ok);
    QCOMPARE(receivedHash(m_hidA->loader()), hashOf(parts));
    QCOMPARE(receivedHash(m_hidB->loader()), hashOf(parts));
    const auto span = [](zdsim::SimFirmwareLoader &loader) {
        const auto blocks = loader.blocks();
        return qMakePair(blocks.first().startNs, blocks.last().endNs);
    };
    const auto first = span(m_hidA->loader()), second = span(m_hidB->loader());
    QVERIFY2(first.second <= second.first || second.second <= first.first, "the two HID downloads overlapped");
}

QTEST_MAIN(TstFirmwareBatch)
#include "tst_firmware_batch.moc"
