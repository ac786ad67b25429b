// The road of one setting change on loopback: log in to the simulated scanner, load the layout
// rules, fill "Page Interface" from the device, show it in a property panel, pick a drop-down
// entry with the keyboard, and follow the change through an editor stand-in to the device ('#'),
// its acknowledgement, the history, the save ('@'), a restart of the device and the value kept.

#include "RoadFixture.h"

#include "device/LayoutConditions.h"

#include <QSignalSpy>
#include <QtTest>

class TestDeviceRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneSettingChangeEndToEnd();

private:
    QTemporaryDir m_folder;
};

void TestDeviceRoad::initTestCase()
{
    QVERIFY(road::startProgram(m_folder.path()));
}

void TestDeviceRoad::cleanupTestCase()
{
    road::stopProgram();
}

void TestDeviceRoad::oneSettingChangeEndToEnd()
{
    devtest::LoggedInScanner s;
    QVERIFY(s.start(QStringLiteral("ROAD1"), {}, road::prepareScanner));
    zdsim::SimulatedDevice *device = s.scanner.device();
    const QString code = road::settingCode();

    // The page as the editors build it.
    QVERIFY(LayoutConditions::instance()->load(s.model->rangeTags()));
    ZDParamTree values;
    _tagZDPropertyInfo *info = s.model->loadPage(road::pageName(), &values);
    QVERIFY(info);
    const _tagZDPropertyItem *item = info->findItem(code);
    QVERIFY(item && !item->attributes.contains(QStringLiteral("Reboot")));
    ZDPropertyWidget panel;
    panel.setProperty(info, values);
    panel.show();
    road::EditorStandIn editor(&panel, s.model);
    QComboBox *combo = road::comboOf(panel, code);
    QVERIFY(combo);
    QCOMPARE(panel.value(code).toString(), QStringLiteral("0"));

    // A restart-flagged setting is only recorded: nothing goes to the device.
    QSignalSpy changed(s.model.data(), &ZDDeviceCommand::cmdValueChanged);
    QComboBox *baud = road::comboOf(panel, QStringLiteral("INTBDR"));
    QVERIFY(baud);
    baud->setFocus();
    QTest::keyClick(baud, Qt::Key_Down);
    QTRY_COMPARE(s.model->changedCmds().size(), 1);
    QCOMPARE(s.model->changedCmds().first().flag, 2);
    QVERIFY(device->receivedFrames().isEmpty());

    // The ordinary setting: picked, sent as a temporary setting, acknowledged, recorded, reported.
    changed.clear();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(editor.sent, 2);
    QList<zdsim::CommandFrame> frames = device->receivedFrames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().kind, 1);
    QCOMPARE(frames.first().payload, QByteArray("#INTRTS1"));
    QCOMPARE(changed.first().at(0).toMap().value(code).toByteArray(), QByteArray("1"));
    QCOMPARE(device->settingValue(code), QByteArray("1"));
    const QVector<ChangedCmdInfo> history = s.model->changedCmds();
    QCOMPARE(history.size(), 2);
    QVERIFY(std::any_of(history.cbegin(), history.cend(), [&](const ChangedCmdInfo &c) {
        return c.cmd == code && c.value.toString() == QLatin1String("1") && c.flag == 0;
    }));

    // Saving sends the history as stored settings.
    device->clearReceivedFrames();
    QString message;
    QVERIFY(s.model->saveChangedCmds(message, false));
    frames = device->receivedFrames();
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.first().kind, 1);
    // Both in one frame, the second command of the same tag by its sub-tag alone.
    const QByteArray baudValue = panel.value(QStringLiteral("INTBDR")).toString().toLatin1();
    QCOMPARE(frames.first().payload, "@INTBDR" + baudValue + ",RTS1");
    QVERIFY(s.model->changedCmds().isEmpty());

    // A restart keeps the stored value; a new login shows it on the page.
    QSignalSpy link(s.connector.get(), &ZDDeviceConnector::deviceConnectChanged);
    device->restart();
    QTRY_VERIFY(!link.isEmpty());
    QCOMPARE(device->settingValue(code), QByteArray("1"));
    auto again = s.scanner.connect();
    QVERIFY(again);
    QCOMPARE(again->login(QString(), QString(), false), 0);
    ZDParamTree after;
    std::unique_ptr<_tagZDPropertyInfo> page(again->deviceCommand()->loadPage(road::pageName(), &after));
    QVERIFY(page);
    ZDParamValue shown;
    QVERIFY(findParam(after, code, shown));
    QCOMPARE(shown.value.toString(), QStringLiteral("1"));
}

QTEST_MAIN(TestDeviceRoad)
#include "tst_device_road.moc"
