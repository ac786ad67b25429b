// The vision editor's dialogs and controls that talk to the camera, against a simulated camera
// on loopback logged in through the real connector: the focus dialog and its control, the device
// settings dialog with its pages from the camera's resource package, and the model control's
// template modify flow (refused beside an open training wizard).

#include "../controls/TestControls.h"
#include "VisionCameraFixture.h"
#include "WidgetTestEnv.h"
#include "WizardFixture.h"

#include "base/IPluginWidget.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "controls/ZDCoreUiLibrary.h"
#include "devicelist/CurrentEditDevice.h"
#include "devicelist/DeviceListHooks.h"
#include "annotation/ROIGraphicsStore.h"
#include "training/ImageOperWidget.h"
#include "training/ImageTreeWidget.h"
#include "training/LabelMeFile.h"
#include "training/ZDOCRAnnotationDlg.h"
#include "training/ZDTrainingIndexDlg.h"
#include "training/ZDTrainingMainDlg.h"
#include "training/project/OCRPicData.h"
#include "vision/ZDVisionResource.h"
#include "visioneditor/controls/VxAutoFocus.h"
#include "visioneditor/controls/VxKitResourceControls.h"
#include "visioneditor/devicesettings/DeviceSettingsDlg.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ImageClipLabel.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/NavButton.h"
#include "widgets/SpinSlider.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocumentFragment>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>

using controlstest::Host;
using zdsim::SimScriptedAnswer;

namespace {

// The main window's waiting overlay, counted.
class OverlayWindow : public QWidget, public IMainFrameOverlay
{
public:
    // Each showWaittingDlg call adds one to shown and appends its text, so shown counts how often
    // the overlay was asked for and texts keeps the messages in order; closing does nothing, so
    // shown never goes down.
    int shown = 0;
    QStringList texts;
    void showWaittingDlg(QString text, QString, FunCancelClicked, QObject *) override
    {
        ++shown;
        texts << text;
    }
    void closeWaittingDlg() override {}
};

// The camera as the edited device, as an open vision frame makes it.
struct EditedCamera
{
    // A function-local static, so the captureless callbacks registered in the constructor can
    // reach the connector at the time they are called. Being a QPointer, it reads null once the
    // connector is destroyed.
    static QPointer<ZDDeviceConnector> &current()
    {
        static QPointer<ZDDeviceConnector> c;
        return c;
    }
    // One IPluginWidget shared by every EditedCamera; it is the frame handed out whenever a
    // connector is current.
    static IPluginWidget *frame()
    {
        static IPluginWidget f;
        return &f;
    }
    // Registers a Vision edit frame whose callbacks read current() when they are called, not when
    // they are registered, so a later EditedCamera redirects an already registered entry to its
    // own connector.
    explicit EditedCamera(ZDDeviceConnector *c)
    {
        current() = c;
        EditFrameEntry e;
        e.className = "TestVisionFrame";
        // With no current connector (after the destructor, or once the connector is gone) the
        // entry opens no frame, so controls see no edited device.
        e.openFrame = []() -> IPluginWidget * { return current() ? frame() : nullptr; };
        e.connector = [](IPluginWidget *) { return current(); };
        e.editorKind = QStringLiteral("VisionEdit");
        registerEditFrame(EditFrameKind::Vision, e);
    }
    // The registration is not undone here; clearing current() is what makes its openFrame and
    // connector callbacks yield nothing afterwards.
    ~EditedCamera() { current() = nullptr; }
};

// Four entries: B has no text and C points to a page file whose Pages element is empty, so
// settingsPages expects buttons only for A and D. A and B share PageA.xml.
const char kLayout[] = R"(<?xml version="1.0"?><Layout><DeviceSettings>
<Tool id="A" text="Alpha" property="PageA.xml"/>
<Tool id="B" property="PageA.xml"/>
<Tool id="C" text="Gamma" property="NoPages.xml"/>
<Tool id="D" text="Delta" property="PageD.xml"/>
</DeviceSettings></Layout>)";

// TSTMOD is a plain four-value combo box; TSTLOC carries SendFlag "@", which settingsSends expects
// to send nothing; TSTBTN is a button group with a single button whose id is 5 and whose text is
// "Press".
const char kPageA[] = R"(<Doc><Pages><Page Id="PA" DisplayName="Device"><Group Id="G" DisplayName="G">
<Item Id="TSTMOD" DisplayName="Mode" ControlType="ComboBox" StringList="0:Zero|1:One|2:Two|3:Three"/>
<Item Id="TSTLOC" DisplayName="Local" ControlType="ComboBox" StringList="0:A|1:B" SendFlag="@"/>
<Item Id="TSTBTN" DisplayName="Action" ControlType="VxKitButtonGroup" StringList="5:Press"/>
</Group></Page></Pages></Doc>)";

// The second page, created only when the D button is clicked.
const char kPageD[] = R"(<Doc><Pages><Page Id="PD" DisplayName="Other"><Group Id="G" DisplayName="G">
<Item Id="TSTOTH" DisplayName="Other" ControlType="ComboBox" StringList="0:Off|1:On"/>
</Group></Page></Pages></Doc>)";

// Builds the camera's resource package in memory: an empty English language file, the layout under
// common/UILayout.xml, and the three page files that the layout's property attributes name.
QByteArray settingsPackage()
{
    QByteArray zip;
    ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")},
                             {QStringLiteral("common/UILayout.xml"), QByteArray(kLayout)},
                             {QStringLiteral("common/PageA.xml"), QByteArray(kPageA)},
                             {QStringLiteral("common/NoPages.xml"), QByteArray("<Doc><Pages/></Doc>")},
                             {QStringLiteral("common/PageD.xml"), QByteArray(kPageD)}},
                            zip);
    return zip;
}

// A simulated camera logged in through the real connector and registered as the edited device;
// device() reaches the simulator side and connector() the application side.
struct Camera
{
    devtest::SimCamera camera;
    std::unique_ptr<EditedCamera> edited;

    bool start(const QString &id)
    {
        // The model is seeded with the four settings the pages use; TSTMOD starts at "1", which
        // settingsPages expects the first page to show and settingsLeave expects to find again
        // after a restart when nothing was saved.
        const bool up = camera.start(id, "VISRES01", true, settingsPackage(), [](zdsim::SimDeviceModel &m) {
            m.identity.vision = true;
            m.settings.insert(QStringLiteral("TSTMOD"), zdsim::SimSetting("1", "0", "0-3"));
            m.settings.insert(QStringLiteral("TSTLOC"), zdsim::SimSetting("0", "0", "0-1"));
            m.settings.insert(QStringLiteral("TSTBTN"), zdsim::SimSetting("0", "0", "0-9"));
            m.settings.insert(QStringLiteral("TSTOTH"), zdsim::SimSetting("0", "0", "0-1"));
        });
        // The camera becomes the edited device only after a successful login, so controls never
        // see an unlogged connector as edited.
        if (!up || camera.login() != 0)
            return false;
        edited = std::make_unique<EditedCamera>(camera.connector.get());
        return true;
    }
    zdsim::SimulatedDevice *device() { return camera.sim.device(); }
    ZDDeviceConnector *connector() { return camera.connector.get(); }
    // The 7E01 command texts received that start with `start` ("@FOCPOT", "#TSTMOD", "FOCQAT").
    QList<QByteArray> commands(const QByteArray &start) const
    {
        QList<QByteArray> out;
        for (QByteArray p : camera.sim.payloads()) {
            // One trailing ';' is dropped before matching, so a received "#TSTMOD2;" is returned
            // as "#TSTMOD2" and compares equal to the expected command.
            if (p.endsWith(';'))
                p.chop(1);
            if (p.startsWith(start))
                out << p;
        }
        return out;
    }
    // Counts each payload whose six bytes after the first, or whose first six bytes, equal code;
    // "@RUNTPL…" and "RUNTPL…" both count, and a payload counts at most once since the two tests
    // are joined into one bool.
    int count7E07(const QByteArray &code) const
    {
        int n = 0;
        for (const QByteArray &p : camera.sim.payloads())
            n += p.mid(1, 6) == code || p.left(6) == code;
        return n;
    }
};

// A script answering each query with the next value of `values` (the last one repeating);
// "NAK" answers NAK.
zdsim::SimCodeScript sequence(const QList<QByteArray> &values, std::shared_ptr<std::atomic<int>> calls = {})
{
    // The cursor lives behind a shared_ptr so every copy of the returned script advances the same
    // position; calls, when given, counts every query answered.
    auto index = std::make_shared<std::atomic<int>>(0);
    return [values, index, calls](const QByteArray &) {
        if (calls)
            ++*calls;
        // fetch_add returns the previous count and qMin pins it to the last index: for {"3", "2",
        // "0"} the queries get 3, 2, 0, 0, 0, …
        const int i = qMin(index->fetch_add(1), values.size() - 1);
        SimScriptedAnswer a;
        // Only the exact text "NAK" becomes a refusal; any other entry, the empty one included, is
        // sent back as the value.
        if (values.at(i) == "NAK")
            a.reply = SimScriptedAnswer::Reply::Nak;
        else
            a.value = values.at(i);
        return a;
    };
}

// The plain texts of the box's labels (the message label holds rich text).
QString messageText(NMessageBox *box)
{
    // Each label's text goes through an HTML fragment so markup in the message label does not
    // reach the compared text.
    QStringList texts;
    for (QLabel *l : box->findChildren<QLabel *>())
        texts << QTextDocumentFragment::fromHtml(l->text()).toPlainText();
    return texts.join(QLatin1Char('\n'));
}

// Answers the next message box with its first (accept) or second button and records its text.
QTimer *answerBox(QString *text, bool first = true)
{
    // The returned timer is the pending watch; callers delete it when the box may not have come,
    // so it cannot answer a later, unrelated box.
    return widgettest::whenModal<NMessageBox>([text, first](NMessageBox *box) {
        if (text)
            *text = messageText(box);
        if (first)
            box->accept();
        else
            box->reject();
    });
}

} // namespace

class TestVisionCamera : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void focusSequence_data();
    void focusSequence();
    void focusThroughControl_data();
    void focusThroughControl();
    void pointFocus();
    void settingsPages();
    void settingsSends();
    void settingsFollowDeviceUnwritten();
    void settingsLeave_data();
    void settingsLeave();
    void modelButtons();
    void modifyFlow_data();
    void modifyFlow();
    void modifyRefusedWhileWizardOpen();

private:
    // Installed as the global main frame for the whole run, so dialogs that show the waiting
    // overlay find a window.
    OverlayWindow *m_main = nullptr;
};

void TestVisionCamera::initTestCase()
{
    // English translations are loaded so texts such as "Focusing succeeded, focus position: 1234"
    // compare as written in the rows.
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    initCoreUiLibrary();
    m_main = new OverlayWindow;
    m_main->resize(800, 600);
    ::mainFrame = m_main;
}

void TestVisionCamera::cleanupTestCase()
{
    ::mainFrame = nullptr;
    // The global pointer is reset before the window is deleted, so nothing reaches a destroyed
    // overlay through it.
    delete m_main;
}

// doFocus against scripted replies: what it returns and what it sent.
void TestVisionCamera::focusSequence_data()
{
    QTest::addColumn<QList<QByteArray>>("progress"); // ATLQPR replies
    QTest::addColumn<QByteArray>("start");           // the reply to the start command
    QTest::addColumn<QList<QByteArray>>("status");   // FOCQAT replies
    QTest::addColumn<QByteArray>("position");        // @FOCPOS reply
    QTest::addColumn<bool>("point");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("progressShown");
    QTest::addColumn<int>("positionQueries");
    using L = QList<QByteArray>;
    // Rows whose progress query is refused expect the progress bar hidden; "zero at once" answers
    // progress 10 then 50 and expects it shown. The status rows show the run polling FOCQAT until
    // it reads 0, and a non-numeric status or progress ending the run before any position query.
    QTest::newRow("probe refused") << L{"NAK"} << QByteArray("") << L{"0"} << QByteArray("1234") << true << 5000
                                   << "1234" << false << 1;
    QTest::newRow("zero at once") << L{"10", "50"} << QByteArray("") << L{"0"} << QByteArray("77") << true << 5000
                                  << "77" << true << 1;
    QTest::newRow("3, 2, 0") << L{"NAK"} << QByteArray("") << L{"3", "2", "0"} << QByteArray("500") << false << 5000
                             << "500" << false << 1;
    QTest::newRow("status not a number") << L{"NAK"} << QByteArray("") << L{"x"} << QByteArray("1") << true << 5000
                                         << "" << false << 0;
    QTest::newRow("progress not a number") << L{"10", "x"} << QByteArray("") << L{"0"} << QByteArray("1") << true
                                           << 5000 << "" << true << 0;
    QTest::newRow("position not a number") << L{"NAK"} << QByteArray("") << L{"0"} << QByteArray("x") << true << 5000
                                           << "" << false << 1;
    QTest::newRow("position refused") << L{"NAK"} << QByteArray("") << L{"0"} << QByteArray("NAK") << true << 5000
                                      << "" << false << 1;
    QTest::newRow("start refused") << L{"NAK"} << QByteArray("NAK") << L{"0"} << QByteArray("1") << true << 5000
                                   << "" << false << 0;
    // The status stays 1, so only the 300 ms run limit ends the run: empty result, no position
    // query and no image.
    QTest::newRow("run limit") << L{"NAK"} << QByteArray("") << L{"1"} << QByteArray("1") << true << 300 << ""
                               << false << 0;
}

void TestVisionCamera::focusSequence()
{
    QFETCH(QList<QByteArray>, progress);
    QFETCH(QByteArray, start);
    QFETCH(QList<QByteArray>, status);
    QFETCH(QByteArray, position);
    QFETCH(bool, point);
    QFETCH(int, limitMs);
    QFETCH(QString, result);
    QFETCH(bool, progressShown);
    QFETCH(int, positionQueries);
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("focus-seq")));
    cam.device()->setCodeScript(QStringLiteral("ATLQPR"), sequence(progress));
    // The start command's script is keyed by the mode being tested, point focus or whole-image
    // focus.
    cam.device()->setCodeScript(point ? QStringLiteral("FOCPOT") : QStringLiteral("FOCAUT"), sequence({start}));
    cam.device()->setCodeScript(QStringLiteral("FOCQAT"), sequence(status));
    cam.device()->setCodeScript(QStringLiteral("FOCPOS"), sequence({position}));
    AutoFocusDlg dialog;
    // Set before setDevice, so it governs the run that doFocus starts.
    dialog.runLimitMs = limitMs;
    // With play image off, images are not fetched during the run; the RUNQTR count below then
    // equals the number of finished runs.
    dialog.findChild<QCheckBox *>(QStringLiteral("chkPlayImage"))->setChecked(false);
    QVERIFY(dialog.setDevice(cam.connector()));
    // The point (320, 240) becomes "@FOCPOT320X240Y"; the auto form always sends "@FOCAUT1".
    QCOMPARE(dialog.doFocus(point, QPoint(320, 240)), result);
    // isVisibleTo, because the dialog itself is never shown here.
    QCOMPARE(dialog.findChild<ProgressWidget *>(QStringLiteral("progressBar"))->isVisibleTo(&dialog), progressShown);
    const auto starts = cam.commands(point ? "@FOCPOT" : "@FOCAUT");
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.first(), point ? QByteArray("@FOCPOT320X240Y") : QByteArray("@FOCAUT1"));
    QCOMPARE(cam.commands("@FOCPOS").size(), positionQueries);
    // the image comes once, at the end of a finished run, with play image off
    QCOMPARE(cam.count7E07("RUNQTR"), positionQueries);
}

// The control's button opens the dialog on the edited camera; a position within the box range is
// taken and reported, a reply that is no number fails the run and reports nothing.
void TestVisionCamera::focusThroughControl_data()
{
    QTest::addColumn<QByteArray>("position");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QString>("message");
    // "clamped": the device reports 5000 and the message repeats it, but the spin box, limited to
    // 0-2000 by the host below, shows 2000. "not a number" leaves the host's initial 100 and
    // reports no value.
    QTest::newRow("1234") << QByteArray("1234") << 1234 << true << "Focusing succeeded, focus position: 1234";
    QTest::newRow("clamped") << QByteArray("5000") << 2000 << true << "Focusing succeeded, focus position: 5000";
    QTest::newRow("not a number") << QByteArray("x") << 100 << false << "Focusing failed";
}

void TestVisionCamera::focusThroughControl()
{
    QFETCH(QByteArray, position);
    QFETCH(int, shown);
    QFETCH(bool, reported);
    QFETCH(QString, message);
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("focus-ctl")));
    cam.device()->setCodeScript(QStringLiteral("ATLQPR"), sequence({"NAK"}));
    cam.device()->setCodeScript(QStringLiteral("FOCPOT"), sequence({""}));
    cam.device()->setCodeScript(QStringLiteral("FOCQAT"), sequence({"0"}));
    cam.device()->setCodeScript(QStringLiteral("FOCPOS"), sequence({position}));
    // Built with initial value "100", title "Focus" and the item limit 0-2000 that the clamped row
    // relies on.
    Host h(QStringLiteral("VxAutoFocus"), {}, QStringLiteral("100"), QStringLiteral("Focus"),
           [](_tagZDPropertyItem &item) { item.limit = QStringLiteral("0-2000"); });
    auto *control = static_cast<ZDVxAutoFocus *>(h.control);
    QVERIFY(control->focusButton());
    QString text;
    // The result box opens while the Auto Focus click is still running, so its answer is armed
    // before the click; rejecting afterwards closes the focus dialog and lets the control's click
    // return.
    widgettest::whenModal<AutoFocusDlg>([&](AutoFocusDlg *d) {
        answerBox(&text);
        d->findChild<QPushButton *>(QStringLiteral("btnAutoFocus"))->click();
        d->reject();
    });
    control->focusButton()->click();
    QVERIFY2(text.contains(message), qPrintable(text));
    QCOMPARE(control->spinBox()->value(), shown);
    // Delivers posted events before counting, so a value report queued by the control is included.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(h.valueEvents(), reported ? 1 : 0);
    // the Auto Focus button sends the point form at the origin
    QCOMPARE(cam.commands("@FOCPOT"), QList<QByteArray>{"@FOCPOT0X0Y"});
}

// Point focus: the image is fetched, the dialog refuses to close while waiting for the click,
// and the clicked image point is sent.
void TestVisionCamera::pointFocus()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("focus-pt")));
    cam.device()->setCodeScript(QStringLiteral("ATLQPR"), sequence({"NAK"}));
    cam.device()->setCodeScript(QStringLiteral("FOCPOT"), sequence({""}));
    cam.device()->setCodeScript(QStringLiteral("FOCQAT"), sequence({"0"}));
    cam.device()->setCodeScript(QStringLiteral("FOCPOS"), sequence({"42"}));
    AutoFocusDlg dialog;
    QVERIFY(dialog.setDevice(cam.connector()));
    QSignalSpy values(&dialog, &AutoFocusDlg::valueChanged);
    dialog.show();
    // Starting point focus fetches an image and puts the label into click mode, waiting for the
    // pick.
    dialog.on_btnStartPointFocus_clicked();
    auto *label = dialog.findChild<ImageClipLabel *>(QStringLiteral("labImageView"));
    QVERIFY(!label->imageRect().isEmpty()); // fetched for the pick
    QVERIFY(label->clickMode());
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("widgetPointFocus"))->isVisibleTo(&dialog));
    QString refusal;
    // onClose shows the refusal box synchronously, so its answer is armed first.
    answerBox(&refusal);
    QVERIFY(!dialog.onClose());
    QVERIFY2(refusal.contains(translateText(QStringLiteral("#IDS_Focusing_Tips"))), qPrintable(refusal));
    QString done;
    // The click below runs the whole focus sequence and ends in a result box, which this answers.
    answerBox(&done);
    // Emitting the label's signal stands in for the user's click at image point (12, 34).
    emit label->mouseClick(QPoint(12, 34));
    QCOMPARE(cam.commands("@FOCPOT"), QList<QByteArray>{"@FOCPOT12X34Y"});
    QCOMPARE(values.size(), 1);
    // The value from the FOCPOS script, 42, is reported exactly once.
    QCOMPARE(values.at(0).at(0).toInt(), 42);
    QVERIFY(dialog.onClose());

    // Cancel leaves the pick without focusing.
    dialog.on_btnStartPointFocus_clicked();
    // Stopping leaves click mode without sending anything, and the dialog may close again.
    dialog.on_btnStopPointFocus_clicked();
    QVERIFY(!label->clickMode());
    QVERIFY(dialog.onClose());
}

// Navigation from the layout: entries without text or without a page get no button, the first
// page opens at once and an entry opened again reuses its page.
void TestVisionCamera::settingsPages()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("settings-pages")));
    DeviceSettingsDlg dialog;
    dialog.setConnector(cam.connector());
    QStringList ids;
    for (NavButton *b : dialog.findChildren<NavButton *>())
        ids << b->objectName();
    // Only entries with both a text and at least one page get a button: B has no text and C's page
    // file has no pages.
    QCOMPARE(ids, (QStringList{"A", "D"}));
    // Only the first page is built when the dialog opens; the others are built on first use.
    QCOMPARE(dialog.pages()->count(), 1);
    auto *first = qobject_cast<DevSettingsPropertyWidget *>(dialog.pages()->currentWidget());
    QVERIFY(first);
    QCOMPARE(first->objectName(), QStringLiteral("A"));
    QCOMPARE(first->control(QStringLiteral("TSTMOD"))->value().toString(), QStringLiteral("1")); // the device's
    dialog.findChild<NavButton *>(QStringLiteral("D"))->click();
    QCOMPARE(dialog.pages()->count(), 2);
    dialog.findChild<NavButton *>(QStringLiteral("A"))->click();
    // Clicking A again builds no new page and brings back the very widget built at the start.
    QCOMPARE(dialog.pages()->count(), 2);
    QCOMPARE(dialog.pages()->currentWidget(), first);
    // For the look check: MORVANE_GRAB_DIR=DIR writes the dialog as it stands.
    const QString grabDir = QString::fromLocal8Bit(qgetenv("MORVANE_GRAB_DIR"));
    if (!grabDir.isEmpty()) {
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(QDir(grabDir).filePath(QStringLiteral("visioneditor_devicesettings.png")));
    }

    // Without a connector there is no layout to read, so no navigation button is created.
    DeviceSettingsDlg empty; // no connector: nothing listed
    empty.setConnector(nullptr);
    QVERIFY(empty.findChildren<NavButton *>().isEmpty());
}

// A change goes out at once as '#'; "SendFlag" "@" sends nothing; a refused change puts the
// device's value back and says so, for a button with its text.
void TestVisionCamera::settingsSends()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("settings-sends")));
    DeviceSettingsDlg dialog;
    dialog.setConnector(cam.connector());
    auto *page = qobject_cast<DevSettingsPropertyWidget *>(dialog.pages()->currentWidget());
    QSignalSpy accepted(page, &DevSettingsPropertyWidget::valueChanged);
    page->control(QStringLiteral("TSTMOD"))->setValue(QStringLiteral("2"));
    // The send goes over the camera link and completes asynchronously, hence the polling compare.
    QTRY_COMPARE(accepted.size(), 1);
    QCOMPARE(cam.commands("#TSTMOD"), QList<QByteArray>{"#TSTMOD2"});
    QCOMPARE(cam.device()->settingValue(QStringLiteral("TSTMOD")), QByteArray("2"));

    page->control(QStringLiteral("TSTLOC"))->setValue(QStringLiteral("1"));
    // A marker round trip guarantees that everything queued before it has reached the camera, so
    // the empty lists below mean nothing was sent for TSTLOC, in either the "#" or the "@" form.
    QVERIFY(devtest::exchangeMarker(cam.connector()->deviceCommand()));
    QVERIFY(cam.commands("#TSTLOC").isEmpty());
    QVERIFY(cam.commands("@TSTLOC").isEmpty());

    // From here the camera refuses TSTMOD and TSTBTN.
    cam.device()->setNakCodes({QStringLiteral("TSTMOD"), QStringLiteral("TSTBTN")});
    page->control(QStringLiteral("TSTMOD"))->setValue(QStringLiteral("3"));
    // The second "#TSTMOD" command is the refused "#TSTMOD3"; the control then returns to the last
    // value the camera accepted, 2.
    QTRY_COMPARE(cam.commands("#TSTMOD").size(), 2);
    QTRY_COMPARE(page->control(QStringLiteral("TSTMOD"))->value().toString(), QStringLiteral("2"));
    auto toasts = [page] {
        QStringList out;
        for (ToastLabel *t : page->findChildren<ToastLabel *>())
            out << t->text();
        return out;
    };
    // The toast text starts with the item's display name and a space; for the button it is the
    // display name plus the button's text, "Action Press ".
    QTRY_VERIFY(toasts().join('\n').contains(QStringLiteral("Mode ")));
    QVERIFY(toasts().join('\n').contains(translateText(QStringLiteral("#IDS_SendFail_Retry"))));

    // The group's buttons are named by their ids in StringList, so "5:Press" gives a button named
    // "5".
    page->control(QStringLiteral("TSTBTN"))->widget()->findChild<QPushButton *>(QStringLiteral("5"))->click();
    QTRY_COMPARE(cam.commands("#TSTBTN"), QList<QByteArray>{"#TSTBTN5"});
    QTRY_VERIFY(toasts().join('\n').contains(QStringLiteral("Action Press ")));

    // After a restore the page shows the device's values again; "MPCADD" is not a control.
    page->OnCmdChanged({QStringLiteral("MPCADD"), QStringLiteral("TSTMOD")}, false);
    QCOMPARE(page->control(QStringLiteral("TSTMOD"))->value().toString(),
             QString::fromLatin1(cam.connector()->deviceCommand()->currentValue(QStringLiteral("TSTMOD"))));
}

// Values the camera reports (its own, read back after it changed them, or applied elsewhere) are
// shown on the page, reported to its listeners once as shown unless applied silently, and never
// written back to it.
void TestVisionCamera::settingsFollowDeviceUnwritten()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("settings-follow")));
    DeviceSettingsDlg dialog;
    dialog.setConnector(cam.connector());
    auto *page = qobject_cast<DevSettingsPropertyWidget *>(dialog.pages()->currentWidget());
    QVERIFY(page);
    QPointer<ZDDeviceCommand> model = cam.connector()->deviceCommand();
    // The camera changes its own value behind the application's back; syncSettings then reads it
    // into the model.
    cam.device()->changeModel([](zdsim::SimDeviceModel &m) { m.settings[QStringLiteral("TSTMOD")].current = "3"; });
    QVERIFY(model->syncSettings(false));
    // Frames received so far are dropped, so receivedWrites at the end covers only what the page
    // does from here on.
    cam.device()->clearReceivedFrames();
    ZDControlBase *mode = page->control(QStringLiteral("TSTMOD"));
    QList<bool> reportsShown; // the page's listeners hear each value once, as shown
    // Records, per report, whether the control already showed the new value when its listeners
    // heard of it.
    connect(page, &ZDPropertyWidget::valueChanged, page, [&](const QString &id) {
        reportsShown << (id == QLatin1String("TSTMOD") && mode->isShowingValue());
    });
    emit model->cmdChanged({QStringLiteral("TSTMOD")}, true);
    QCOMPARE(mode->value().toString(), QStringLiteral("3"));
    QCOMPARE(reportsShown, QList<bool>{true});
    // A value change not marked silent is shown and reported once more.
    emit model->cmdValueChanged({{QStringLiteral("TSTMOD"), QByteArray("2")}}, false);
    QCOMPARE(mode->value().toString(), QStringLiteral("2"));
    QCOMPARE(reportsShown, (QList<bool>{true, true}));
    // Applied silently: shown, but no report is added.
    emit model->cmdValueChanged({{QStringLiteral("TSTMOD"), QByteArray("1")}}, true); // silently
    QCOMPARE(mode->value().toString(), QStringLiteral("1"));
    QCOMPARE(reportsShown.size(), 2);
    // Settling the model first makes the empty write list mean the page wrote nothing back, not
    // that a write was still on its way.
    QVERIFY(devtest::settleDevice(model));
    QCOMPARE(cam.device()->receivedWrites(), (QMap<QString, QList<QByteArray>>()));
}

// Leaving: Save makes the changes permanent (they survive a restart), Cancel restores them,
// closing asks; with nothing changed nothing is asked; a refused save offers a retry, and Back
// closes with the changes left in the history.
void TestVisionCamera::settingsLeave_data()
{
    QTest::addColumn<QString>("how");       // save, cancel, close-yes, close-no, retry
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("result");        // the dialog's result after Save or Cancel
    QTest::addColumn<QByteArray>("after");  // TSTMOD after a restart
    QTest::addColumn<int>("questions");     // close questions asked
    QTest::addColumn<int>("retries");       // retry boxes shown
    // In the close rows the result column is not checked; only Save and Cancel compare it. In the
    // retry row the save is refused twice: the first box retries, the second goes Back, the dialog
    // still ends Accepted, and the unsaved 3 is gone after the restart.
    QTest::newRow("save") << "save" << true << int(QDialog::Accepted) << QByteArray("3") << 0 << 0;
    QTest::newRow("cancel") << "cancel" << true << int(QDialog::Rejected) << QByteArray("1") << 0 << 0;
    QTest::newRow("close, yes") << "close-yes" << true << 0 << QByteArray("3") << 1 << 0;
    QTest::newRow("close, no") << "close-no" << true << 0 << QByteArray("1") << 1 << 0;
    QTest::newRow("nothing, save") << "save" << false << int(QDialog::Accepted) << QByteArray("1") << 0 << 0;
    QTest::newRow("nothing, cancel") << "cancel" << false << int(QDialog::Rejected) << QByteArray("1") << 0 << 0;
    QTest::newRow("nothing, close") << "close-yes" << false << 0 << QByteArray("1") << 0 << 0;
    QTest::newRow("save refused, retry, back") << "retry" << true << int(QDialog::Accepted) << QByteArray("1") << 0 << 2;
}

void TestVisionCamera::settingsLeave()
{
    QFETCH(QString, how);
    QFETCH(bool, change);
    QFETCH(int, result);
    QFETCH(QByteArray, after);
    QFETCH(int, questions);
    QFETCH(int, retries);
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("settings-leave")));
    DeviceSettingsDlg dialog;
    dialog.setConnector(cam.connector());
    auto *page = qobject_cast<DevSettingsPropertyWidget *>(dialog.pages()->currentWidget());
    if (change) {
        // Waits until the camera accepted the change, so the leave paths start from a sent but
        // unsaved change.
        QSignalSpy accepted(page, &DevSettingsPropertyWidget::valueChanged);
        page->control(QStringLiteral("TSTMOD"))->setValue(QStringLiteral("3"));
        QTRY_COMPARE(accepted.size(), 1);
    }
    const QString question = translateText(QStringLiteral("#IDS_DeviceSettings_SaveTips"));
    const QString refused = translateText(QStringLiteral("#IDS_SaveChangedCmds_Failed"));
    int asked = 0, retried = 0;
    QPointer<QTimer> poll;
    // Each answer arms a fresh watch before answering, so a box that follows (the second refusal,
    // or a question after a retry) is answered too; poll always holds the latest watch for
    // deletion.
    std::function<void(NMessageBox *)> answer = [&](NMessageBox *box) {
        const QString text = messageText(box);
        bool first = true;
        if (text.contains(question)) {
            ++asked;
            first = how != QLatin1String("close-no");
        } else if (text.contains(refused)) {
            // First refusal: retried becomes 1, the box is accepted (retry). Second: retried
            // becomes 2, the box is rejected (Back).
            first = ++retried < 2; // retry once, then Back
        }
        poll = widgettest::whenModal<NMessageBox>(answer);
        first ? box->accept() : box->reject();
    };
    poll = widgettest::whenModal<NMessageBox>(answer);
    if (how == QLatin1String("retry"))
        cam.device()->setNakCodes({QStringLiteral("TSTMOD")});
    if (how == QLatin1String("save") || how == QLatin1String("retry")) {
        dialog.on_btnSave_clicked();
        QCOMPARE(dialog.result(), result);
    } else if (how == QLatin1String("cancel")) {
        dialog.on_btnCancel_clicked();
        QCOMPARE(dialog.result(), result);
    } else {
        // The close path expects onClose to allow closing whichever way the question is answered.
        QVERIFY(dialog.onClose());
    }
    // The watch armed by the last answer never fires; deleting it keeps it from answering a box in
    // another test.
    delete poll;
    QCOMPARE(asked, questions);
    QCOMPARE(retried, retries);
    cam.device()->setNakCodes({});
    // A restart keeps only what was made permanent, which the after column distinguishes from
    // values merely sent.
    cam.device()->restart();
    QCOMPARE(cam.device()->settingValue(QStringLiteral("TSTMOD")), after);
}

// The buttons come only with an edited device; modify only for the user template set, exactly.
void TestVisionCamera::modelButtons()
{
    {
        // No camera has been started, so there is no edited device and none of the three buttons
        // exists; the name is still read from the value.
        Host bare(QStringLiteral("VxKitModel"), {{QStringLiteral("moType"), QStringLiteral("vxNSConfig-user_templates")}},
                  QStringLiteral(R"({"uuid":"u1","name":"Set","path":"/p","op":"ocr","group_uuid":"g1"})"));
        auto *control = static_cast<ZDVxKitModel *>(bare.control);
        QVERIFY(!control->pickButton() && !control->modifyButton() && !control->deleteButton());
        QCOMPARE(control->nameLine()->text(), QStringLiteral("Set"));
    }
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("model-buttons")));
    // The capitalised variant and another type check that the modify button needs the exact,
    // case-sensitive type.
    for (const QString &type : {QStringLiteral("vxNSConfig-user_templates"), QStringLiteral("vxNSConfig-User_templates"),
                               QStringLiteral("vxDetect")}) {
        Host h(QStringLiteral("VxKitModel"), {{QStringLiteral("MOTYPE"), type}});
        auto *control = static_cast<ZDVxKitModel *>(h.control);
        QVERIFY(control->pickButton() && control->deleteButton());
        QCOMPARE(bool(control->modifyButton()), type == QLatin1String("vxNSConfig-user_templates"));
    }
    Host t(QStringLiteral("VxKitTmpl"), {}, QStringLiteral(R"({"uuid":"t1","name":"Tmpl","path":"","op":"","group_uuid":"g"})"));
    auto *tmpl = static_cast<ZDVxKitTmpl *>(t.control);
    QVERIFY(tmpl->pickButton() && tmpl->deleteButton());
    QCOMPARE(tmpl->value().toString().isEmpty(), false);
    // Deleting clears the value and reports exactly one value event.
    tmpl->deleteButton()->click();
    QCOMPARE(tmpl->value().toString(), QString());
    QCOMPARE(t.valueEvents(), 1);
}

// The modify flow: fetch (RUNTPL), unpack only "temp.json", annotate, upload (AMOLOD).
void TestVisionCamera::modifyFlow_data()
{
    QTest::addColumn<QString>("reply");  // how RUNTPL answers: nak, garbage, or a zip fixture kind
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<int>("annotations");
    const QString parse = QStringLiteral("#IDS_PARSE_OCR_TEMPLATE_DATA_ERROR");
    // Each parse-error row expects the flow to stop before the annotation dialog opens and before
    // any upload; "not saved" opens the dialog but uploads nothing and shows no box.
    QTest::newRow("NAK") << "nak" << true << "#IDS_FATCH_OCR_TEMPLATE_DATA_ERROR" << false << 0;
    QTest::newRow("not a zip") << "garbage" << true << parse << false << 0;
    QTest::newRow("no temp.json") << "other" << true << parse << false << 0;
    QTest::newRow("bad json") << "badjson" << true << parse << false << 0;
    QTest::newRow("root array") << "array" << true << parse << false << 0;
    QTest::newRow("templates missing") << "notemplates" << true << parse << false << 0;
    QTest::newRow("over the limit") << "huge" << true << parse << false << 0;
    QTest::newRow("not saved") << "good" << false << "" << false << 1;
    QTest::newRow("saved") << "good" << true << "#IDS_ImportModel_success" << true << 1;
    QTest::newRow("saved, debug copies") << "good-dumps" << true << "#IDS_ImportModel_success" << true << 1;
    QTest::newRow("upload refused") << "good-naklod" << true << "#IDS_ImportModel_failed" << true << 1;
    QTest::newRow("service gone") << "good-noservice" << true << "#IDS_ImportModel_failed" << false << 1;
    QTest::newRow("control gone") << "good-nocontrol" << true << "" << false << 1;
}

void TestVisionCamera::modifyFlow()
{
    QFETCH(QString, reply);
    QFETCH(bool, saved);
    QFETCH(QString, message);
    QFETCH(bool, uploaded);
    QFETCH(int, annotations);
    QTemporaryDir tmp;
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("model-modify")));
    QByteArray fetched;
    if (reply == QLatin1String("garbage")) {
        fetched = "no zip at all";
    } else if (reply != QLatin1String("nak")) {
        // The part before the first '-' is the fixture kind for the script: "good-dumps",
        // "good-naklod" and "good" all build the same "good" zip.
        const QString kind = reply.section(QLatin1Char('-'), 0, 0);
        const QString path = tmp.filePath("runtpl.zip");
        const QProcess::ExitStatus status = QProcess::ExitStatus::NormalExit;
        QProcess python;
        // The helper script writes the zip of the given kind to the given path; a non-zero exit or
        // a timeout fails the test before the camera is set up.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(VISIONEDITOR_TEST_DIR "/template_zip.py"), kind, path});
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitStatus(), status);
        QCOMPARE(python.exitCode(), 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        fetched = f.readAll();
    }
    // Provides the group g1 named by the control's value. Except in the NAK row, RUNTPL answers
    // with the prepared bytes; "naklod" rows make AMOLOD answer with an empty, refused reply.
    cam.camera.sim.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        zdsim::SimResGroup group;
        group.uuid = QStringLiteral("g1");
        group.name = QStringLiteral("OCR");
        m.visionCamera.models = {group};
        if (reply != QLatin1String("nak"))
            m.visionCamera.overrideReply(QStringLiteral("RUNTPL"), fetched, 0x06);
        if (reply.endsWith(QLatin1String("naklod")))
            m.visionCamera.overrideReply(QStringLiteral("AMOLOD"), QByteArray(), 0x15);
    });
    // What the dialog hands back: the templates as it holds them when the user closes it.
    QByteArray edited;
    int annotated = 0;

    // Held in a unique_ptr so the "nocontrol" row can destroy the control while its dialog is
    // open.
    auto host = std::make_unique<Host>(
        QStringLiteral("VxKitModel"), ZDValueMap{{QStringLiteral("moType"), QStringLiteral("vxNSConfig-user_templates")}},
        QStringLiteral(R"({"uuid":"u1","name":"Set","path":"/models/set","op":"vxOcr","group_uuid":"g1"})"));
    auto *control = static_cast<ZDVxKitModel *>(host->control);
    QVERIFY(control->modifyButton());
    QString text;
    QPointer<QTimer> box;
    // The user works in the annotation dialog (the connection or the panel may go meanwhile), then
    // closes it and answers its save question; the outcome box comes after.
    QPointer<QTimer> annotation = widgettest::whenModal<ZDOCRAnnotationDlg>([&](ZDOCRAnnotationDlg *dialog) {
        ++annotated;
        if (reply.endsWith(QLatin1String("noservice")))
            delete cam.connector()->visionResource<ZDVisionResource>().data();
        if (reply.endsWith(QLatin1String("nocontrol")))
            host.reset();
        // Taken while the dialog is still open, matching the JSON it hands back on close.
        edited = OCRTempletsItemsManager::instance()->toJson();
        widgettest::whenModal<NMessageBox>([saved](NMessageBox *question) {
            if (saved)
                question->accept();
            else
                question->reject();
        });
        if (dialog->onClose())
            dialog->close();
        box = answerBox(&text);
    });
    const bool dumps = reply.endsWith(QLatin1String("dumps"));
    const QString fetchedCopy = tmp.filePath("fetched.zip");
    const QString packageCopy = tmp.filePath("package.zip");
    // The DEBUG settings name files that receive copies of the fetched and the uploaded package;
    // only "dumps" rows set them, and they are cleared straight after the call so later rows write
    // nothing.
    ZDSettings::instance()->setValue(QStringLiteral("tempsave_dir1"), dumps ? fetchedCopy : QString(), QStringLiteral("DEBUG"));
    ZDSettings::instance()->setValue(QStringLiteral("tempsave_dir2"), dumps ? packageCopy : QString(), QStringLiteral("DEBUG"));
    // Rows whose fetch or parse fails never open the dialog, so the annotation watch is dropped
    // and the outcome box is answered directly.
    if (annotations == 0) {
        delete annotation;
        box = answerBox(&text);
    }
    control->OnModifyBtnClicked();
    ZDSettings::instance()->setValue(QStringLiteral("tempsave_dir1"), QString(), QStringLiteral("DEBUG"));
    ZDSettings::instance()->setValue(QStringLiteral("tempsave_dir2"), QString(), QStringLiteral("DEBUG"));
    QCOMPARE(QFile::exists(fetchedCopy), dumps);
    QCOMPARE(QFile::exists(packageCopy), dumps);
    if (dumps) {
        QFile copy(fetchedCopy);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The debug copy of the fetch holds exactly the bytes the camera served.
        QCOMPARE(copy.readAll(), fetched);
    }
    if (message.isEmpty()) {
        // A box would come after the dialog's call, from what it posted: a marker exchange on
        // the camera's link runs those first.
        QVERIFY(devtest::exchangeMarker(cam.connector()->deviceCommand()));
        QVERIFY(text.isEmpty());
        delete box;
    } else {
        // The outcome box may come only after the upload finishes, hence the polling with a long
        // timeout.
        QTRY_VERIFY2_WITH_TIMEOUT(text.contains(translateText(message)), qPrintable(text), 15000);
    }
    delete annotation;
    QCOMPARE(annotated, annotations);
    // the fetch names the resource with its own operator
    const zdsim::SimVisionCamera state = [&] {
        zdsim::SimVisionCamera copy;
        cam.device()->changeModel([&](zdsim::SimDeviceModel &m) { copy = m.visionCamera; });
        return copy;
    }();
    QByteArray fetch;
    // The last RUNTPL request recorded is the one examined.
    for (const auto &r : state.recorded)
        if (r.first == QLatin1String("RUNTPL"))
            fetch = r.second;
    const QJsonObject asked = QJsonDocument::fromJson(fetch).object();
    QCOMPARE(asked.value("Operator").toString(), QStringLiteral("vxOcr"));
    QCOMPARE(asked.value("TopLevelNodes-UUID").toString(), QStringLiteral("g1"));
    // The fetch names the group UUID from the control's value and the model's own UUID.
    QCOMPARE(asked.value("SecondLevelNodes-UUID").toString(), QStringLiteral("u1"));
    QCOMPARE(state.uploads.size(), uploaded ? 1 : 0);
    if (uploaded) {
        // the upload names the control's model type as operator and carries the edited JSON
        const auto fields = zdsim::SimVisionCamera::readNamedFields(state.uploads.first().second);
        const QJsonObject info = QJsonDocument::fromJson(fields.value("ModelJsonInfo")).object();
        QCOMPARE(info.value("Operator").toString(), QStringLiteral("vxNSConfig-user_templates"));
        QMap<QString, QByteArray> entries;
        QVERIFY(ZDZip::decompressFromMemory(fields.value("data"), entries));
        QCOMPARE(entries.keys(), QStringList{"temp.json"});
        QCOMPARE(entries.value("temp.json"), edited);
    }
}

// The OCR annotation shares the task type and the region store with the training wizard: while a
// wizard is open the modify button says so and touches nothing, neither the camera nor the
// wizard's project (whose LabelMe files would otherwise be rewritten without their regions).
void TestVisionCamera::modifyRefusedWhileWizardOpen()
{
    QTemporaryDir tmp;
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("model-wizard")));
    // The camera would hand over good templates: only the refusal keeps the dialog away.
    const QString zip = tmp.filePath("runtpl.zip");
    QProcess python;
    // The "good" fixture, the same one that opens the annotation dialog in modifyFlow.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VISIONEDITOR_TEST_DIR "/template_zip.py"), "good", zip});
    QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
    QFile fetched(zip);
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    const QByteArray templates = fetched.readAll();
    cam.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        zdsim::SimResGroup group;
        group.uuid = QStringLiteral("g1");
        m.visionCamera.models = {group};
        m.visionCamera.overrideReply(QStringLiteral("RUNTPL"), templates, 0x06);
    });

    // A detection project with a region on its first image, open in the wizard.
    const QStringList images = wizardtest::makeProject(tmp.path(), QStringLiteral("det"), 2);
    // loadProject stores 0 in loaded once the project is loaded, which the next compare requires.
    std::atomic<int> loaded{ZDTrainingIndexDlg::kLoadPending};
    ZDTrainingIndexDlg::loadProject(tmp.path() + QStringLiteral("/det"), &loaded);
    QCOMPARE(loaded.load(), 0);
    auto wizard = std::make_unique<ZDTrainingMainDlg>(nullptr);
    wizard->show();
    QVERIFY(QTest::qWaitForWindowExposed(wizard.get()));
    // Selecting the first image, drawing one rectangle and moving to the second writes the first
    // image's LabelMe file with that region.
    emit wizard->imageTree()->selectImageFile(images.at(0), QString());
    wizard->annotationPage()->toolButton("toolButtonRect")->click();
    wizardtest::CanvasMouse{wizard->annotationPage()->canvas()}.drag({10, 10}, {60, 50});
    emit wizard->imageTree()->selectImageFile(images.at(1), QString());
    const QString labelMe = labelme::filePathFor(images.at(0));
    const QByteArray written = trainingtest::readBytes(labelMe);
    QCOMPARE(QJsonDocument::fromJson(written).object().value("shapes").toArray().size(), 1);

    int annotated = 0;
    // Counts any annotation dialog that opens; the refusal must keep it at zero.
    QPointer<QTimer> annotation = widgettest::whenModal<ZDOCRAnnotationDlg>([&](ZDOCRAnnotationDlg *dialog) {
        ++annotated;
        dialog->reject();
    });
    Host host(QStringLiteral("VxKitModel"), ZDValueMap{{QStringLiteral("moType"), QStringLiteral("vxNSConfig-user_templates")}},
              QStringLiteral(R"({"uuid":"u1","name":"Set","path":"/models/set","op":"vxOcr","group_uuid":"g1"})"));
    QString text;
    // The refusal box comes during the modify call, so it is armed before.
    QPointer<QTimer> box = answerBox(&text);
    static_cast<ZDVxKitModel *>(host.control)->OnModifyBtnClicked();
    // Both watches are deleted whether they fired or not, so none carries into later steps.
    delete box;
    delete annotation;
    QCOMPARE(annotated, 0);
    // No template fetch reached the camera.
    QCOMPARE(cam.count7E07("RUNTPL"), 0);
    // The wizard's detection task type and its stored region are left as they were.
    QCOMPARE(TrainingContext::instance()->trainType(), QStringLiteral("OBJECT_DETECTION"));
    QCOMPARE(ROIGraphicsStore::instance()->toLabelMeShapes(images.at(0)).size(), 1);
    QVERIFY2(text.contains(translateText(QStringLiteral("#IDS_OCR_Training_Window_Open"))), qPrintable(text));
    // Back on the first image and away again: its LabelMe file keeps its region.
    emit wizard->imageTree()->selectImageFile(images.at(0), QString());
    emit wizard->imageTree()->selectImageFile(images.at(1), QString());
    // Leaving the first image rewrites its LabelMe file from the region store, and the bytes must
    // match the earlier write.
    QCOMPARE(trainingtest::readBytes(labelMe), written);
    wizard.reset();
    // Once the wizard is destroyed it no longer counts as open, so it cannot block later modify
    // calls.
    QVERIFY(!ZDTrainingMainDlg::isOpen());
}

QTEST_MAIN(TestVisionCamera)
#include "tst_visioneditor_camera.moc"
