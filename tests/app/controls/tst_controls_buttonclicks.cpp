// Button clicks while a simulated scanner on loopback is being edited: "ButtonClicked" with its
// parameters, the restart box while a changed setting waits for a device restart, and the
// self-learning run (ACK re-reads and reports the learnt settings, NAK shows the failure toast,
// the device's 7E01 time-out raised for the run and put back, the connection and the panel
// deleted while the device learns).

#include "../device/DeviceTestFixture.h"
#include "../devicelist/DeviceListTestEnv.h"
#include "../widgets/WidgetTestEnv.h"
#include "TestControls.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDButtonControls.h"
#include "controls/ZDCoreUiLibrary.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/CurrentEditDevice.h"
#include "devicelist/Install.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/Install.h"
#include "widgets/NMessageBox.h"

#include <QPushButton>
#include <QtTest>

using controlstest::Host;

namespace {

const QByteArray kLearnt = "TSTLRN"; // a setting the learning changes

// A scanner opened in an editing frame, which makes it the edited device.
struct EditedScanner : devtest::LoggedInScanner
{
    std::unique_ptr<BCodeEditFrame> frame;

    bool start(const QString &id)
    {
        if (!LoggedInScanner::start(id, {QString::fromLatin1(kLearnt), QStringLiteral("INTERF")}))
            return false;
        ZDLoginedDevicesManage::instance()->addDevice(id, connector.get());
        frame = std::make_unique<BCodeEditFrame>();
        return frame->setParam(id, QVariant()) && currentEditDevice() == connector.get();
    }
    ~EditedScanner() { frame.reset(); }
};

std::unique_ptr<Host> buttonHost(const QString &type, const QString &id, const ZDValueMap &attributes = {})
{
    auto host = std::make_unique<Host>(type, attributes, QVariant(), QStringLiteral("Caption"),
                                       [&](_tagZDPropertyItem &item) {
                                           item.id = id;
                                           item.stringList = QStringLiteral("go:Start");
                                       });
    host->window.show();
    return host;
}

QPushButton *buttonOf(Host &host)
{
    return host.control->widget()->findChild<QPushButton *>();
}

QVariantMap customParams(const Host &host)
{
    for (const auto &e : host.sink.received)
        if (e.type == ZDCustomChangedEvent::eventType())
            return e.data.toMap();
    return {};
}

} // namespace

class TestControlsButtonClicks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void clickReported_data();
    void clickReported();
    void restartPending_data();
    void restartPending();
    void selfLearning_data();
    void selfLearning();
    void objectsGoWhileLearning();
};

void TestControlsButtonClicks::initTestCase()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    widgettest::initEnvironment();
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDDeviceKit::Instance());
    // As the program starts: the scanner frame names the edited device, the device list answers
    // the buttons.
    installDeviceList();
    installScannerEditor();
    initCoreUiLibrary();
    for (const char *key : {"#IDS_SelfLearning", "#IDS_SelfLearning_Failed", "#ID_ButtonClick_INFO"})
        QVERIFY2(!translateText(QLatin1String(key)).startsWith(QLatin1Char('#')), key);
}

void TestControlsButtonClicks::cleanup()
{
    QVERIFY(!currentEditDevice());
}

void TestControlsButtonClicks::clickReported_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<ZDValueMap>("attributes");
    QTest::addColumn<QVariantMap>("params");
    QTest::newRow("Button") << "Button" << ZDValueMap{} << QVariantMap{{"text", "Start"}};
    QTest::newRow("ButtonGroup") << "ButtonGroup" << ZDValueMap{} << QVariantMap{{"id", "go"}, {"text", "Start"}};
    QTest::newRow("ButtonGroup, sync 0") << "ButtonGroup" << ZDValueMap{{"sync", "0"}}
                                         << QVariantMap{{"id", "go"}, {"text", "Start"}, {"sync", "0"}};
    QTest::newRow("ButtonGroup, sync 1") << "ButtonGroup" << ZDValueMap{{"sync", "1"}}
                                         << QVariantMap{{"id", "go"}, {"text", "Start"}};
}

void TestControlsButtonClicks::clickReported()
{
    QFETCH(QString, type);
    QFETCH(ZDValueMap, attributes);
    EditedScanner d;
    QVERIFY(d.start(QStringLiteral("BTN1")));
    QString kind;
    QCOMPARE(currentEditDevice(&kind).data(), d.connector.get());
    QCOMPARE(kind, QStringLiteral("BCodeEdit"));
    auto host = buttonHost(type, QStringLiteral("ITEM"), attributes);
    buttonOf(*host)->click();
    QCOMPARE(host->events(ZDCustomChangedEvent::eventType()), 1);
    const QVariantMap data = customParams(*host);
    QCOMPARE(data.value("Type").toString(), QStringLiteral("ButtonClicked"));
    QTEST(data.value("Params").toMap(), "params");
    QVERIFY(d.payloads().isEmpty()); // the editor acts on it, not the control
}

void TestControlsButtonClicks::restartPending_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("Button") << "Button";
    QTest::newRow("ButtonGroup") << "ButtonGroup";
}

// A changed interface waits for a restart: the box says so and the click goes no further.
void TestControlsButtonClicks::restartPending()
{
    QFETCH(QString, type);
    EditedScanner d;
    QVERIFY(d.start(QStringLiteral("BTN2")));
    d.model->addChangedCmd({QStringLiteral("INTERF"), QString(), QStringLiteral("3"), QStringLiteral("0"), 1});
    auto host = buttonHost(type, QStringLiteral("ITEM"));
    QString shownTitle, shownText;
    widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        shownTitle = box->windowTitle();
        for (QLabel *label : box->findChildren<QLabel *>())
            shownText += label->text();
        box->reject();
    });
    buttonOf(*host)->click();
    QCOMPARE(shownTitle, translateText(QStringLiteral("#IDS_Tips")));
    QVERIFY(shownText.contains(translateText(QStringLiteral("#ID_ButtonClick_INFO"))));
    QVERIFY(host->sink.received.isEmpty());
}

void TestControlsButtonClicks::selfLearning_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("ACK") << false;
    QTest::newRow("NAK") << true;
}

// The device learns longer than its usual 7E01 time-out: only the raised one lets the reply in.
void TestControlsButtonClicks::selfLearning()
{
    QFETCH(bool, refused);
    devicelisttest::InstalledMainFrame frame;
    EditedScanner d;
    QVERIFY(d.start(QStringLiteral("BTN3")));
    d.scanner.device()->changeModel([](zdsim::SimDeviceModel &m) {
        m.learns = true;
        m.learnMs = 700;
        m.learnt.insert(QString::fromLatin1(kLearnt), "5");
    });
    if (refused)
        d.scanner.device()->setNakCodes({QStringLiteral("ATLSTA")});
    d.connector->setTimeOut_7E01(300);
    QSignalSpy changed(d.model.data(), &ZDDeviceCommand::cmdChanged);
    auto host = buttonHost("Button", QStringLiteral("ATLSTA"));
    int timeoutWhileLearning = 0;
    bool overlayWhileLearning = false;
    QTimer::singleShot(200, [&] {
        timeoutWhileLearning = d.connector->setTimeOut_7E01(0); // 0 reads without changing
        overlayWhileLearning = frame.frame.overlayShown;
    });
    buttonOf(*host)->click();

    QCOMPARE(d.payloads().value(0), QByteArray("@ATLSTA"));
    QCOMPARE(d.scanner.device()->receivedFrames().value(0).kind, 1);
    QCOMPARE(timeoutWhileLearning, ZDButton::kLearningTimeoutMs);
    QVERIFY(overlayWhileLearning);
    QCOMPARE(frame.frame.overlayText, translateText(QStringLiteral("#IDS_SelfLearning")));
    QVERIFY(!frame.frame.overlayShown);
    QCOMPARE(d.connector->setTimeOut_7E01(0), 300); // put back
    QVERIFY(host->sink.received.isEmpty());
    const QStringList toasts = devicelisttest::toastTexts(&frame.frame);
    if (refused) {
        QCOMPARE(toasts, QStringList{translateText(QStringLiteral("#IDS_SelfLearning_Failed"))});
        QVERIFY(changed.isEmpty());
        QCOMPARE(d.model->currentValueString(QString::fromLatin1(kLearnt)), QStringLiteral("0"));
    } else {
        QVERIFY(toasts.isEmpty());
        QVERIFY(d.payloads().contains("@*")); // read back
        QCOMPARE(changed.count(), 1);
        QVERIFY(changed.first().at(0).toStringList().contains(QString::fromLatin1(kLearnt)));
        QCOMPARE(d.model->currentValueString(QString::fromLatin1(kLearnt)), QStringLiteral("5"));
    }
}

// The panel and the connection go while the device learns: nothing is touched after, the
// overlay still closes.
void TestControlsButtonClicks::objectsGoWhileLearning()
{
    devicelisttest::InstalledMainFrame frame;
    EditedScanner d;
    QVERIFY(d.start(QStringLiteral("BTN4")));
    d.scanner.device()->changeModel([](zdsim::SimDeviceModel &m) {
        m.learns = true;
        m.learnMs = 500;
    });
    auto host = buttonHost("Button", QStringLiteral("ATLSTA"));
    QPointer<QPushButton> button = buttonOf(*host);
    QTimer::singleShot(150, [&] {
        host.reset();
        d.connector.reset();
    });
    button->click();
    QVERIFY(!button);
    QVERIFY(!d.model);
    QVERIFY(!currentEditDevice()); // the edited device's connection is gone
    QVERIFY(!frame.frame.overlayShown);
    QCOMPARE(d.scanner.payloads().value(0), QByteArray("@ATLSTA"));
}

QTEST_MAIN(TestControlsButtonClicks)
#include "tst_controls_buttonclicks.moc"
