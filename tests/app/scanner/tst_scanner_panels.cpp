// The scanner property panel against the simulated scanner on loopback, with the scanner opened in
// a real editing frame: temporary, stored and deferred sends, a refused send, the asynchronous
// button, the data-format clear, FOCPOS on a device without focus adjustment, following the
// device's reports, and the panel deleted while a button job or the settle prompt is running.
#include "ScannerTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyReader.h"
#include "devicelist/DeviceEditClient.h"
#include "scanner/BCodePropertyWidget.h"
#include "TestSupport.h"

#include <QDomDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using scannertest::ModalScript;
using scannertest::OpenScanner;

namespace {

// The panel with its page shown from a description written here, filled from the device.
class TestPanel : public CommandPropertyWidget
{
public:
    using CommandPropertyWidget::CommandPropertyWidget;
    bool showTestPage(QPointer<ZDDeviceCommand> command)
    {
        // TSTAAA sends a temporary write and shows its value through the StringList (5 shows as
        // "Five"). TSTBBB's SendFlag @ stores at once. TSTCCC's Reboot 1 is only recorded in the
        // history. TSTBTN's sync 0 makes an asynchronous button whose "3:Go" sends @TSTBTN3.
        // DFMCAL clears the list DFMADD shows.
        static const char page[] = R"(<Root><Pages><Page Id="P1" DisplayName="Test">
  <Group Id="G1" DisplayName="Settings">
    <Item Id="TSTAAA" DisplayName="Plain" ControlType="ComboBox" StringList="0:Off|5:Five|6:Six"/>
    <Item Id="TSTBBB" DisplayName="Stored" ControlType="LineEdit" SendFlag="@"/>
    <Item Id="TSTCCC" DisplayName="Later" ControlType="LineEdit" Reboot="1"/>
    <Item Id="TSTBTN" DisplayName="Run" ControlType="ButtonGroup" StringList="3:Go" sync="0"/>
    <Item Id="DFMADD" DisplayName="Formats" ControlType="LineEdit"/>
    <Item Id="DFMCAL" DisplayName="Clear" ControlType="LineEdit" SendFlag="@"/>
    <Item Id="FOCPOS" DisplayName="Focus" ControlType="LineEdit"/>
  </Group></Page></Pages></Root>)";
        QDomDocument doc;
        // If the device command is refused, the description is not parsed and the panel shows
        // nothing.
        if (!setDeviceCommand(command) || !doc.setContent(QByteArray(page)))
            return false;
        _tagZDPropertyInfo *info = parsePropertyInfo(doc, {});
        ZDParamTree values;
        // The values are read from the device before the page is shown, so each control starts at
        // the device's value, such as TSTAAA at 0, which refusedSendRestores expects back after a
        // refusal.
        command->fillPageValues(info, &values, nullptr);
        return showInfo(info, values);
    }
    // A user change of a control: its widget takes the value, then reports it.
    void userSets(const QString &id, const QVariant &value)
    {
        // The id must be one on the test page; the widget is set first so that the change report
        // carries the new value, as a user's edit would.
        ZDControlBase *c = control(id);
        c->setWidgetValue(value);
        c->notifyValueChanged(true);
    }
};

// These are the codes the simulated scanner of every test is started with. DFMADD is not among
// them; the data-format test sets it through its prepare step.
const QStringList kCodes{"TSTAAA", "TSTBBB", "TSTCCC", "TSTBTN", "FOCPOS", "DFMCAL"};

// This is false when the frame has no overlay at all, so the tests can poll it before and after a
// job.
bool overlayUp(MainFrame *frame)
{
    return frame->waitingOverlay() && frame->waitingOverlay()->isVisible();
}

} // namespace

class TstScannerPanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sends_data();
    void sends();
    void refusedSendRestores();
    void lateAnswers_data();
    void lateAnswers();
    void storedSendSettlesFirst();
    void asyncButton();
    void dataFormatClear_data();
    void dataFormatClear();
    void focusNotAdjustable();
    void followingReports();
    void panelGoesDuringButtonJob();
    void panelGoesDuringPrompt();

private:
    bool open(OpenScanner &d, const QString &id, const std::function<void(devtest::SimScanner &)> &prepare = {});
    QScopedPointer<MainFrame> m_frame;
    // The panel is built per test in open(); cleanup resets it before the frame goes.
    std::unique_ptr<TestPanel> m_panel;
};

void TstScannerPanels::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerPanels::init()
{
    m_frame.reset(new MainFrame);
}

void TstScannerPanels::cleanup()
{
    // The panel is deleted while the frame still shows the device's edit panel and before the
    // scanners are logged out.
    m_panel.reset();
    m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    // This flushes objects left to deleteLater, such as the panel panelGoesDuringPrompt releases,
    // before the next test makes a new frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TstScannerPanels::open(OpenScanner &d, const QString &id, const std::function<void(devtest::SimScanner &)> &prepare)
{
    // On a failed start no panel is made, and the caller's QVERIFY stops the test.
    if (!d.start(id, kCodes, prepare))
        return false;
    m_frame->showPanel(DeviceEditPanel, id, 1); // the edited device: buttons act on it
    m_panel = std::make_unique<TestPanel>();
    m_panel->setObjectName(QStringLiteral("panelTest"));
    const bool shown = m_panel->showTestPage(d.model);
    m_panel->show();
    // This drops the reads made while filling the page, so payloads() afterwards holds only what
    // the test itself causes.
    d.scanner.device()->clearReceivedFrames();
    // The panel is shown even when its page failed; the result only tells the caller.
    return shown;
}

void TstScannerPanels::sends_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("sent");     // empty: nothing sent
    QTest::addColumn<int>("flag");            // of the history entry; -1: none
    QTest::addColumn<QString>("shown");       // the history's display value
    // Setting 5 on the combo box sends #TSTAAA5, and the history entry, flag 0, shows the old
    // value's text from the StringList.
    QTest::newRow("combo box: temporary") << "TSTAAA" << QVariant("5") << QByteArray("#TSTAAA5") << 0 << "Five";
    QTest::newRow("Reboot 1: only recorded") << "TSTCCC" << QVariant("7") << QByteArray() << 1 << "7";
    QTest::newRow("SendFlag @, nothing pending: stored at once") << "TSTBBB" << QVariant("9") << QByteArray("@TSTBBB9") << -1
                                                               << QString();
}

void TstScannerPanels::sends()
{
    QFETCH(QString, id);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, sent);
    QFETCH(int, flag);
    QFETCH(QString, shown);
    OpenScanner d;
    // Each row gets its own device from the first letter of its tag: SENDc, SENDR and SENDS.
    QVERIFY(open(d, QStringLiteral("SEND%1").arg(QTest::currentDataTag()[0])));
    QSignalSpy acked(m_panel.get(), &BCodePropertyWidget::valueChanged);
    m_panel->userSets(id, value);
    if (!sent.isEmpty())
        QTRY_VERIFY(d.payloads().contains(sent));
    if (flag >= 0) {
        // The history entry arrives after the send's answer, so it is polled; its oldValue is what
        // the history displays.
        QTRY_COMPARE(d.model->changedCmds().size(), 1);
        QCOMPARE(d.model->changedCmds().first().flag, flag);
        QCOMPARE(d.model->changedCmds().first().oldValue.toString(), shown);
    }
    // Only a temporary send is acknowledged to the panel's listeners, once, with the code's id.
    if (flag == 0) {
        QTRY_COMPARE(acked.size(), 1);
        QCOMPARE(acked.first().at(0).toString(), id);
    }
    if (flag == 1) {
        // The marker exchange shows the link has drained; nothing before it means the deferred
        // value never reached the device.
        QVERIFY(devtest::exchangeMarker(d.model));
        QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>());
    }
    if (flag < 0) {
        // A stored send re-reads the device's settings and is no history entry.
        QTRY_VERIFY(d.payloads().contains("@*"));
        QVERIFY(d.model->changedCmds().isEmpty());
        QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_SaveChangedCmds_Success")));
    }
}

void TstScannerPanels::refusedSendRestores()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("NAK1")));
    // The device refuses every write of TSTAAA from here on.
    d.scanner.device()->setNakCodes({QStringLiteral("TSTAAA")});
    m_panel->userSets(QStringLiteral("TSTAAA"), QStringLiteral("5"));
    QTRY_COMPARE(scannertest::toastText(m_frame.data()),
                 QStringLiteral("Plain Five ") + translateText(QStringLiteral("#IDS_SendFail_Retry")));
    // After the refusal the control falls back to the device's value read when the page was
    // filled, and no history entry is kept.
    QCOMPARE(m_panel->control(QStringLiteral("TSTAAA"))->value().toString(), QStringLiteral("0"));
    QVERIFY(d.model->changedCmds().isEmpty());
}

// Two edits of a code before the device answers the first: the first answer leaves the second
// value shown; the second answer confirms it or, refused, shows what the device holds.
void TstScannerPanels::lateAnswers_data()
{
    QTest::addColumn<bool>("firstRefused");
    QTest::addColumn<bool>("lastRefused");
    // If only the last write is refused, the device keeps the first value, 5; if both are refused,
    // it keeps its starting 0.
    QTest::addColumn<QString>("held"); // the device's value in the end
    QTest::newRow("both acknowledged") << false << false << "6";
    QTest::newRow("the first refused") << true << false << "6";
    QTest::newRow("the last refused") << false << true << "5";
    QTest::newRow("both refused") << true << true << "0";
}

void TstScannerPanels::lateAnswers()
{
    QFETCH(bool, firstRefused);
    QFETCH(bool, lastRefused);
    QFETCH(QString, held);
    OpenScanner d;
    // The id joins the two flags as numbers, such as LATE10 when only the first is refused.
    QVERIFY(open(d, QStringLiteral("LATE%1%2").arg(firstRefused).arg(lastRefused)));
    zdsim::SimulatedDevice *device = d.scanner.device();
    const QByteArray first = "#TSTAAA5", last = "#TSTAAA6";
    if (firstRefused)
        device->setCannedReply(first, zdsim::SimFrames::reply7E01(first + '\x15'));
    if (lastRefused)
        device->setCannedReply(last, zdsim::SimFrames::reply7E01(last + '\x15'));
    ZDControlBase *c = m_panel->control(QStringLiteral("TSTAAA"));
    // Replies are held so that the second edit is made while the first is still unanswered.
    device->holdReplies(true);
    m_panel->userSets(QStringLiteral("TSTAAA"), QStringLiteral("5"));
    QTRY_VERIFY(d.payloads().contains(first));
    m_panel->userSets(QStringLiteral("TSTAAA"), QStringLiteral("6"));
    device->releaseHeldReplies();
    // The worker hands the first answer to this thread before it sends the second write.
    QTRY_VERIFY(d.payloads().contains(last));
    // This delivers the first answer, queued to this thread, before the shown value is checked.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(c->value().toString(), QStringLiteral("6"));
    device->holdReplies(false);
    // Once replies flow freely and the device settles, the widget and the device must agree on the
    // row's final value.
    QVERIFY(devtest::settleDevice(d.model));
    QCOMPARE(c->value().toString(), held);
    QCOMPARE(device->settingValue(QStringLiteral("TSTAAA")), held.toLatin1());
}

void TstScannerPanels::storedSendSettlesFirst()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("PROMPT1")));
    // A pending history entry makes a stored send prompt first.
    d.model->addChangedCmd(scannertest::change("TSTAAA", "5"));
    {
        // The script answers the prompt with Cancel while it lives and records which dialog it
        // met.
        ModalScript script({QStringLiteral("IDS_Cancel")});
        m_panel->userSets(QStringLiteral("TSTBBB"), QStringLiteral("9"));
        QCOMPARE(script.seen, QStringList{"tip"});
    }
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>()); // the change is dropped
    {
        // The history is still there, so the prompt comes again; Save settles it, and then the
        // stored write goes out.
        ModalScript script({QStringLiteral("IDS_Save")});
        m_panel->userSets(QStringLiteral("TSTBBB"), QStringLiteral("8"));
        QVERIFY(script.finished());
    }
    QTRY_VERIFY(d.payloads().contains("@TSTBBB8"));
    QVERIFY(d.model->changedCmds().isEmpty());
}

void TstScannerPanels::asyncButton()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("BUTTON1")));
    // A late reply of 300 ms keeps the job running long enough for the overlay to be seen up.
    d.scanner.device()->setLateReplyMs(300);
    d.scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::LateReply);
    QPushButton *go = m_panel->control(QStringLiteral("TSTBTN"))->widget()->findChild<QPushButton *>();
    QVERIFY(go);
    go->click();
    // Right after the click, and before any answer, the panel holds the button's command: @
    // followed by the code and the StringList value 3.
    QCOMPARE(m_panel->pendingCmd(), QStringLiteral("@TSTBTN3"));
    QVERIFY(overlayUp(m_frame.data()));
    QTRY_VERIFY(!overlayUp(m_frame.data()));
    QVERIFY(d.payloads().contains("@TSTBTN3"));
    QVERIFY(d.model->changedCmds().isEmpty());
}

void TstScannerPanels::dataFormatClear_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("ACK empties the list") << false;
    QTest::newRow("NAK keeps it") << true;
}

void TstScannerPanels::dataFormatClear()
{
    QFETCH(bool, refused);
    OpenScanner d;
    // The id ends in 0 or 1 from the flag, and the device starts with an empty format list.
    QVERIFY(open(d, QStringLiteral("DFM%1").arg(refused), [](devtest::SimScanner &s) { s.set(QStringLiteral("DFMADD"), ""); }));
    ZDControlBase *formats = m_panel->control(QStringLiteral("DFMADD"));
    // The widget takes F1 silently, so setting it sends nothing and records no history.
    formats->setSilent(true);
    formats->setWidgetValue(QStringLiteral("F1")); // the list as the page shows it
    formats->setSilent(false);
    if (refused)
        d.scanner.device()->setNakCodes({QStringLiteral("DFMCAL")});
    d.scanner.device()->setLateReplyMs(200);
    d.scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::LateReply);
    // Setting 1 on DFMCAL asks the device to clear its formats. An acknowledgement empties the
    // shown list; a refusal leaves F1.
    m_panel->userSets(QStringLiteral("DFMCAL"), QStringLiteral("1"));
    QVERIFY(overlayUp(m_frame.data()));
    QTRY_VERIFY(!overlayUp(m_frame.data()));
    QTRY_VERIFY(!scannertest::toastText(m_frame.data()).isEmpty());
    QCOMPARE(formats->value().toString(), refused ? QStringLiteral("F1") : QString());
}

void TstScannerPanels::focusNotAdjustable()
{
    OpenScanner d;
    // With INCQFE at 1 the model reports no focus adjustment, so only FOCPOS is disabled and the
    // other controls stay enabled.
    QVERIFY(open(d, QStringLiteral("FOCUS1"), [](devtest::SimScanner &s) { s.set(QStringLiteral("INCQFE"), "1", "1"); }));
    QVERIFY(!d.model->isFocusAdjustable());
    QVERIFY(!m_panel->control(QStringLiteral("FOCPOS"))->widget()->isEnabled());
    QVERIFY(m_panel->control(QStringLiteral("TSTBBB"))->widget()->isEnabled());
}

void TstScannerPanels::followingReports()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("FOLLOW1")));
    // Silent reports only set the widgets.
    emit d.model->cmdValueChanged({{QStringLiteral("TSTBBB"), QByteArray("4")}}, true);
    QCOMPARE(m_panel->control(QStringLiteral("TSTBBB"))->value().toString(), QStringLiteral("4"));
    // A notify-true change report of the device's own value reaches the panel's listeners as a
    // change, and is never written back: the device has it already.
    d.scanner.set(QStringLiteral("TSTAAA"), "5");
    // The model first reads the device's new value 5, so the later report matches what the device
    // holds.
    QVERIFY(d.model->syncSettings(true));
    // The received frames are cleared so that the check after settling counts only writes caused
    // by the report.
    d.scanner.device()->clearReceivedFrames();
    QSignalSpy changed(m_panel.get(), &ZDPropertyWidget::valueChanged);
    emit d.model->cmdChanged({QStringLiteral("TSTAAA")}, true);
    QCOMPARE(m_panel->control(QStringLiteral("TSTAAA"))->value().toString(), QStringLiteral("5"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(devtest::settleDevice(d.model));
    QCOMPARE(d.scanner.device()->receivedWrites(), (QMap<QString, QList<QByteArray>>()));
    QVERIFY(d.model->changedCmds().isEmpty());
}

void TstScannerPanels::panelGoesDuringButtonJob()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("GONE1")));
    d.scanner.device()->setLateReplyMs(400);
    d.scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::LateReply);
    // A late reply of 400 ms keeps the button job running while the panel is deleted under it.
    m_panel->control(QStringLiteral("TSTBTN"))->widget()->findChild<QPushButton *>()->click();
    QVERIFY(overlayUp(m_frame.data()));
    m_panel.reset();
    // The job still finishes and lowers the overlay without its panel, within the hang bound.
    QTRY_VERIFY_WITH_TIMEOUT(!overlayUp(m_frame.data()), zdtest::kHangBoundMs);
    QVERIFY(d.payloads().contains("@TSTBTN3"));
}

void TstScannerPanels::panelGoesDuringPrompt()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("GONE2")));
    d.model->addChangedCmd(scannertest::change("TSTAAA", "5"));
    // The panel goes while the prompt is open; the user then saves.
    widgettest::whenModal<SaveChangedCmdsTipDlg>([this](SaveChangedCmdsTipDlg *tip) {
        // The panel is released from the unique_ptr before deleteLater so that it is deleted once,
        // and deferred deletes are flushed so that it is gone before Save is clicked.
        m_panel.release()->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tip->findChild<QAbstractButton *>(QStringLiteral("IDS_Save"))->click();
    });
    QPointer<TestPanel> panel = m_panel.get();
    panel->userSets(QStringLiteral("TSTBBB"), QStringLiteral("9"));
    // The QPointer shows the panel was deleted during the prompt, before userSets returned.
    QVERIFY(!panel);
    QTRY_VERIFY(d.payloads().contains("@TSTAAA5")); // the settled history
    QVERIFY(devtest::exchangeMarker(d.model));
    // The settled history went out, but the stored value of the deleted panel was never sent.
    QVERIFY(!d.payloads().contains("@TSTBBB9"));
}

QTEST_MAIN(TstScannerPanels)
#include "tst_scanner_panels.moc"
