// The command action controls against the simulated scanner opened in a real editing frame: the
// vibration number's range and its immediate store, the text query, and the WLSCLP button that
// leaves the editor; and the self-registering controls, registered before main.
#include "SettingControlsEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "settingcontrols/command/ZDButtonGetText.h"
#include "settingcontrols/command/ZDVIBRAT.h"
#include "settingcontrols/command/ZDWLSCLPButton.h"
#include "widgets/NMessageBox.h"
#include "widgets/SpinSlider.h"
#include "widgets/WaittingWidget.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

// The control types registered when main started, before any window or install call.
QStringList g_typesAtStart;

const QString kItems = QStringLiteral(
    "<Item Id=\"VIBRAT\" DisplayName=\"Vibration\" ControlType=\"ZDVIBRAT\" Limit=\"0-255\"/>"
    "<Item Id=\"TXTQRY\" DisplayName=\"Read text\" ControlType=\"BUTTONGETTEXT\"/>"
    "<Item Id=\"WLSCLP\" DisplayName=\"Pair again\" ControlType=\"WLSCLP\"/>");

void prepareDevice(devtest::SimScanner &s)
{
    s.set(QStringLiteral("VIBRAT"), "3");
    s.set(QStringLiteral("TXTQRY"), "Grüße 1.0");
    s.set(QStringLiteral("WLSCLP"), "0");
}

QPushButton *setButtonOf(ZDControlBase *c)
{
    return c && c->widget() ? c->widget()->findChild<QPushButton *>(QStringLiteral("setButton")) : nullptr;
}

} // namespace

class TestSettingControlsCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void registeredBeforeMain_data();
    void registeredBeforeMain();
    void secondMainWindow();
    void vibrateRange_data();
    void vibrateRange();
    void vibrateSendsNumber();
    void vibrateRefused();
    void textQuery();
    void wlsclpDeclined();
    void wlsclpAccepted();
    void wlsclpPageGoneWhileAsking();

private:
    settingtest::PageFixture m_fx;
};

void TestSettingControlsCommand::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TestSettingControlsCommand::init()
{
    m_fx.init();
}

void TestSettingControlsCommand::cleanup()
{
    m_fx.cleanup();
}

void TestSettingControlsCommand::cleanupTestCase()
{
    m_fx.finish();
}

void TestSettingControlsCommand::registeredBeforeMain_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("atStart");
    QTest::newRow("BUTTONGETTEXT") << "BUTTONGETTEXT" << "ZDButtonGetText" << true;
    QTest::newRow("WLSCLP") << "WLSCLP" << "ZDWLSCLPButton" << true;
    QTest::newRow("DATAFORMAT") << "DATAFORMAT" << "ZDDataFormat" << true;
    QTest::newRow("DEFCMD") << "DEFCMD" << "ZDDefaultButton" << true;
    // The core table's entry, through the control framework's hook once the window installed it.
    QTest::newRow("ZDVIBRAT") << "ZDVIBRAT" << "ZDVIBRAT" << false;
}

void TestSettingControlsCommand::registeredBeforeMain()
{
    QFETCH(QString, key);
    QFETCH(QString, className);
    QFETCH(bool, atStart);
    QCOMPARE(g_typesAtStart.contains(key), atStart);
    std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(key, nullptr));
    QVERIFY(control);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    QCOMPARE(ZDControlsMnt::instance()->valueType(key), key == QLatin1String("ZDVIBRAT") ? QStringLiteral("int") : QString());
}

// A second main window in one process (the first one's stop emptied the factory) still creates
// the self-registered controls, and a page builds them.
void TestSettingControlsCommand::secondMainWindow()
{
    m_fx.finish();
    m_fx.init();
    for (const char *key : {"BUTTONGETTEXT", "WLSCLP", "DATAFORMAT", "DEFCMD", "ZDVIBRAT"}) {
        std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(QString::fromLatin1(key), nullptr));
        QVERIFY2(control, key);
    }
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("SECOND"), kItems, prepareDevice));
    QVERIFY(qobject_cast<ZDWLSCLPButton *>(m_fx.control(QStringLiteral("WLSCLP"))));
    QVERIFY(qobject_cast<ZDButtonGetText *>(m_fx.control(QStringLiteral("TXTQRY"))));
    QVERIFY(qobject_cast<ZDVIBRAT *>(m_fx.control(QStringLiteral("VIBRAT"))));
}

// The number box's range: the attributes first, then a Limit that gives two parts wins.
void TestSettingControlsCommand::vibrateRange_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("0-255") << "Limit=\"0-255\"" << 0 << 255;
    QTest::newRow("1-10_x") << "Limit=\"1-10_x\"" << 1 << 10;
    QTest::newRow("0|100") << "Limit=\"0|100\"" << 0 << 100;
    QTest::newRow("no two parts: attributes") << "Limit=\"5\" minimum=\"2\" MAXIMUM=\"40\"" << 2 << 40;
    QTest::newRow("Limit wins over attributes") << "Limit=\"1-9\" Minimum=\"3\" Maximum=\"70\"" << 1 << 9;
}

void TestSettingControlsCommand::vibrateRange()
{
    QFETCH(QString, attributes);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("VIBR%1").arg(QTest::currentDataTag()[0]),
                      QStringLiteral("<Item Id=\"VIBRAT\" DisplayName=\"V\" ControlType=\"ZDVIBRAT\" %1/>").arg(attributes),
                      prepareDevice));
    auto *vib = qobject_cast<ZDVIBRAT *>(m_fx.control(QStringLiteral("VIBRAT")));
    QVERIFY(vib);
    QCOMPARE(vib->numberBox()->minimum(), minimum);
    QCOMPARE(vib->numberBox()->maximum(), maximum);
}

// "@" + Id + the number, as one command; the value stays what the page put in.
void TestSettingControlsCommand::vibrateSendsNumber()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("VIB1"), kItems, prepareDevice));
    auto *vib = qobject_cast<ZDVIBRAT *>(m_fx.control(QStringLiteral("VIBRAT")));
    QVERIFY(vib);
    QCOMPARE(vib->numberBox()->value(), 3);
    setButtonOf(vib)->click();
    QCOMPARE(d.payloads(), QList<QByteArray>{"@VIBRAT3"});
    vib->numberBox()->setValue(200);
    setButtonOf(vib)->click();
    QCOMPARE(d.payloads().last(), QByteArray("@VIBRAT200"));
    QCOMPARE(vib->value().toInt(), 3);
    QVERIFY(!vib->isChanged());
    QVERIFY(scannertest::toastText(m_fx.frame.data()).isEmpty());
}

void TestSettingControlsCommand::vibrateRefused()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("VIB2"), kItems, prepareDevice));
    d.scanner.device()->changeModel([](zdsim::SimDeviceModel &m) { m.nakCodes << QStringLiteral("VIBRAT"); });
    setButtonOf(m_fx.control(QStringLiteral("VIBRAT")))->click();
    QCOMPARE(d.payloads(), QList<QByteArray>{"@VIBRAT3"});
    QTRY_COMPARE(scannertest::toastText(m_fx.frame.data()), translateText(QStringLiteral("#IDS_CmdSave_Fail")));
}

// The reply decoded as UTF-8; a refusal empties the box. The box is the scanner editor's width.
void TestSettingControlsCommand::textQuery()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("TXT1"), kItems, prepareDevice));
    auto *get = qobject_cast<ZDButtonGetText *>(m_fx.control(QStringLiteral("TXTQRY")));
    QVERIFY(get);
    QCOMPARE(get->textBox()->width(), 645);
    QCOMPARE(get->button()->text(), QStringLiteral("Read text"));
    get->button()->click();
    QCOMPARE(d.payloads(), QList<QByteArray>{"#TXTQRY"});
    QCOMPARE(get->textBox()->toPlainText(), QString::fromUtf8("Grüße 1.0"));
    QVERIFY(!get->value().isValid());
    d.scanner.device()->changeModel([](zdsim::SimDeviceModel &m) { m.nakCodes << QStringLiteral("TXTQRY"); });
    get->button()->click();
    QVERIFY(get->textBox()->toPlainText().isEmpty());
}

void TestSettingControlsCommand::wlsclpDeclined()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("WLS1"), kItems, prepareDevice));
    auto *button = qobject_cast<ZDWLSCLPButton *>(m_fx.control(QStringLiteral("WLSCLP")));
    QVERIFY(button);
    QStringList buttonTexts;
    QString text;
    widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        for (QPushButton *b : box->findChildren<QPushButton *>())
            if (b->isVisible())
                buttonTexts << b->text();
        text = box->findChild<QLabel *>(QStringLiteral("IDD_MSGBOX_INFO"))->text();
        box->reject();
    });
    button->button()->click();
    QVERIFY2(text.contains(translateText(QStringLiteral("#IDS_WLSCLP_Reboot"))), qPrintable(text));
    QVERIFY2(buttonTexts.contains(QStringLiteral("Cancel")) && buttonTexts.contains(translateText(QStringLiteral("#IDS_OK"))),
             qPrintable(buttonTexts.join(QLatin1Char(','))));
    // An accepted pairing is sent on the command thread: it would be ahead of the marker.
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>());
    QCOMPARE(m_fx.frame->getCurPanelId(), DeviceEditPanel);
    QCOMPARE(button->saveValue().toString(), QStringLiteral("Pair again"));
}

// Sent on the command thread; the overlay closes and the main page shows.
void TestSettingControlsCommand::wlsclpAccepted()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("WLS2"), kItems, prepareDevice));
    QCOMPARE(m_fx.frame->getCurPanelId(), DeviceEditPanel);
    widgettest::whenModal<NMessageBox>([&](NMessageBox *box) { box->accept(); });
    qobject_cast<ZDWLSCLPButton *>(m_fx.control(QStringLiteral("WLSCLP")))->button()->click();
    QTRY_COMPARE(m_fx.frame->getCurPanelId(), MainPanel);
    QCOMPARE(d.payloads(), QList<QByteArray>{"@WLSCLP"});
    QVERIFY(!m_fx.frame->waitingOverlay() || !m_fx.frame->waitingOverlay()->isVisible());
}

// The page goes while the box asks (a panel switch from inside the box's event loop), and the
// box is confirmed afterwards: nothing is sent for the gone control (the marker exchange comes
// back only after anything queued before it).
void TestSettingControlsCommand::wlsclpPageGoneWhileAsking()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("WLS3"), kItems, prepareDevice));
    QPointer<ZDControlBase> control = m_fx.control(QStringLiteral("WLSCLP"));
    QPushButton *button = qobject_cast<ZDWLSCLPButton *>(control.data())->button();
    widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        m_fx.panel.reset();
        box->accept();
    });
    button->click();
    QVERIFY(!control);
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>());
    QCOMPARE(m_fx.frame->getCurPanelId(), DeviceEditPanel);
}

int main(int argc, char **argv)
{
    g_typesAtStart = ZDControlCreator::instance()->types();
    QApplication app(argc, argv);
    TestSettingControlsCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingcontrols_command.moc"
