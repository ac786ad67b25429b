// The vision edit frame against a simulated camera on loopback, logged in through the real
// connector and registry and opened by the device edit panel in mode 3: the form, run and stop
// with their retries, trigger ids and gating, result pushes (text, image, marks, saving), image
// requests (RUNQTR), the template image, the tool strip and full screen, the frame destroyed while
// the camera has not answered, and every ":/res/" picture the editor names.

#include "VisionCameraFixture.h"
#include "WidgetTestEnv.h"

#include "base/NamedFieldBlock.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/CurrentEditDevice.h"
#include "devicelist/DeviceEditClient.h"
#include "vision/SolutionManageDlg.h"
#include "vision/ZDVisionResource.h"
#include "visioneditor/Install.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/workflow/WFEditFrame.h"
#include "visioneditor/view/DeviceImageSaver.h"
#include "visioneditor/view/VisionImageView.h"
#include "visioneditor/view/VisionImageWall.h"
#include "visioneditor/view/VisionResultOutput.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/FullScreenWidget.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/ResultStaticsWidget.h"
#include "widgets/ToastLabel.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

namespace {

// The status byte that push() appends after a pushed payload and that imageRequests rows give as
// the camera's status for a reply. kNakByte is the refusing status, used by the overridden RUNSTP,
// RUNONE, RUNSTX and RUNQTR replies and by the refused push in invalidPushesDropped.
constexpr char kAckByte = 0x06;
constexpr char kNakByte = 0x15;

// The main window's waiting widget and toasts, counted.
class OverlayWindow : public QWidget, public IMainFrameOverlay
{
public:
    // Counts showWaittingDlg calls over one test; init() builds a new window for each test, so the
    // count starts at zero. stopRetries expects 1 even after four RUNSTP frames, so all retries of
    // a stop share one waiting dialog.
    int shown = 0;
    // Counts closeWaittingDlg calls; destroyedDuringTemplateFetch expects exactly 1, so a fetch
    // result that arrives after the frame is gone closes nothing a second time.
    int closed = 0;
    // True between a show and the next close; tests check it is false after an operation to prove
    // the waiting dialog was taken down on every path, including failure and destruction.
    bool open = false;
    // The text of each show, in order; stopRetries compares the whole list against the single stop
    // tip.
    QStringList texts;
    // The cancel callback and its object are ignored, so these tests never cancel a wait.
    void showWaittingDlg(QString text, QString, FunCancelClicked, QObject *) override
    {
        ++shown;
        open = true;
        texts << text;
    }
    void closeWaittingDlg() override
    {
        ++closed;
        open = false;
    }
    // Collects the text of each ToastLabel child of this window, so only toasts parented to the
    // main window are seen; runningRefusesDialogs searches the frame's own children instead.
    QStringList toasts() const
    {
        QStringList out;
        for (ToastLabel *t : findChildren<ToastLabel *>())
            out << t->text();
        return out;
    }
};

// Encodes a solid-filled RGB32 image of the given size in the given Qt format into memory. The
// bytes serve as OutputImg and imgData payloads and as the template cache file; a format without a
// writer would give empty bytes.
QByteArray imageBytes(const char *format, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// Concatenates the fields in list order with appendNamedField. parseNamedFields reads the same
// layout back, and pushes and imageRequests use it to compare what the frame kept with what was
// sent.
QByteArray block(const QList<QPair<QString, QByteArray>> &fields)
{
    QByteArray out;
    for (const auto &f : fields)
        appendNamedField(out, f.first, f.second);
    return out;
}

// Mark data with an empty result list; pushes checks that the wall item's extData holds exactly
// these bytes.
const char kMarks[] = R"({"Results":[]})";

// Bundles a started and logged-in simulated camera with its connector, which is registered with
// the device registry, and optionally the device edit panel and the frame it builds. The QPointers
// let tests see when a panel or frame has been deleted.
struct OpenCamera
{
    visiontest::LoggedInCamera cam;
    QString id;
    QPointer<ZDDeviceConnector> connector;
    QPointer<DeviceEditClient> panel;
    QPointer<VisionEditFrame> frame;

    // Returns false if the camera does not start and log in. Otherwise it registers the connector,
    // and with openPanel it returns whether the panel produced a VisionEditFrame. With
    // withSolution false the camera has no current solution, so opening shows the empty-solution
    // tip. prepare runs after the default solution is set up, so it can change it.
    bool open(const QString &deviceId, const std::function<void(zdsim::SimVisionCamera &)> &prepare = {},
              bool withSolution = true, bool openPanel = true)
    {
        id = deviceId;
        const bool up = cam.startAndLogin(id,
                                          [&](zdsim::SimVisionCamera &v) {
                                              if (withSolution) {
                                                  zdsim::SimSolution s;
                                                  s.solId = QStringLiteral("S1");
                                                  s.solName = QStringLiteral("Alpha");
                                                  // One workflow: its trigger id lets the run
                                                  // controls work.
                                                  s.data = R"(<Solution ZDVision="1.0"><Workflows>)"
                                                           R"(<Workflow Uuid="wf000001" DisplayName="W" )"
                                                           R"(TriggerId="1"/></Workflows></Solution>)";
                                                  v.solutions << s;
                                                  v.currentId = s.solId;
                                              }
                                              if (prepare)
                                                  prepare(v);
                                          },
                                          {});
        if (!up)
            return false;
        // After release the fixture no longer owns the connector; the registry is handed it next,
        // and the QPointer turns null if it is deleted.
        connector = cam.camera.connector.release();
        ZDLoginedDevicesManage::instance()->addDevice(id, connector);
        if (!openPanel)
            return true;
        panel = new DeviceEditClient;
        panel->resize(1400, 800);
        panel->show();
        // The mode is passed as an int. setParam builds the frame before it returns and may show
        // modal dialogs during the call, which the whenModal handlers in the empty-solution tests
        // answer.
        panel->setParam(id, int(VisionEdit));
        // A test may delete the panel from a dialog the opening shows.
        frame = panel ? qobject_cast<VisionEditFrame *>(panel->frame()) : nullptr;
        return frame != nullptr;
    }
    // The panel, and the frame with it, is deleted before the registry disconnects the devices;
    // deleting a null pointer is harmless when a test has already removed the panel.
    ~OpenCamera()
    {
        delete panel.data();
        ZDLoginedDevicesManage::instance()->disconnectAllDevicesEx();
    }
    zdsim::SimulatedDevice *device() const { return cam.camera.sim.device(); }
    // The number of commands the simulated camera recorded whose code starts with code; retry
    // tests count frames this way.
    int count(const QString &code) const { return cam.codesStartingWith({code}).size(); }
    // The status byte goes after the whole payload, so each call is one push; the default status
    // acknowledges it.
    void push(const QByteArray &data, char status = kAckByte) { device()->pushRunData(data + status); }
    // Finds a tool button by object name anywhere under the frame; it returns null if none exists,
    // and callers dereference the result without checking.
    QAbstractButton *toolbarButton(const char *name) const
    {
        return frame->findChild<QToolButton *>(QString::fromLatin1(name));
    }
};

} // namespace

class TstVisionEditorFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAndPointer();
    void sendCmdSetting_data();
    void sendCmdSetting();
    void gating_data();
    void gating();
    void triggerIds_data();
    void triggerIds();
    void closingResultTab();

    void stopRetries_data();
    void stopRetries();
    void runOnceAndRunRefused();
    void runningRefusesDialogs();
    void pushes_data();
    void pushes();
    void pushesWithResultTabOff();
    void invalidPushesDropped();
    void imageRequests_data();
    void imageRequests();
    void realTimeImageNeedsEditor();
    void templateImageFromCache();
    void toolStripAndFullScreen();
    void emptySolutionOffersManager();

    void destroyedDuringStop();
    void destroyedDuringEmptySolutionTip();
    void destroyedDuringSolutionQuery();
    void destroyedDuringTemplateFetch();

    void everyPictureLoads();

private:
    // A new window each test, installed as the global mainFrame so the frame's waiting dialogs and
    // main-window toasts land here and can be counted.
    OverlayWindow *m_main = nullptr;
};

void TstVisionEditorFrame::initTestCase()
{
    // Order matters: the device models and widget environment come first, English texts are loaded
    // so translateText gives the same strings the frame shows, and then the editor is installed.
    devtest::initDeviceModelTest();
    widgettest::initEnvironment();
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    installVisionEditor();
}

void TstVisionEditorFrame::init()
{
    m_main = new OverlayWindow;
    m_main->resize(1400, 800);
    ::mainFrame = m_main;
}

void TstVisionEditorFrame::cleanup()
{
    ::mainFrame = nullptr;
    delete m_main;
    m_main = nullptr;
}

// ---- form, gating

void TstVisionEditorFrame::formAndPointer()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VFORM1")));
    VisionEditFrame *f = d.frame;
    // The static instance points at the frame the panel has just built.
    QCOMPARE(VisionEditFrame::instance(), f);
    QString kind;
    // currentEditDevice reports both the connector in edit and the edit kind as a string.
    QCOMPARE(currentEditDevice(&kind).data(), d.connector.data());
    QCOMPARE(kind, QStringLiteral("VisionEdit"));
    QCOMPARE(f->objectName(), QStringLiteral("VisionEditFrame"));
    // Each object name is looked up separately; QVERIFY2 names the first one that is missing.
    for (const char *name : {"widgetTop", "stackToolbar", "widgetBottom", "widgetEditView", "widgetTools", "btnCameraMode",
                             "btnImageMode", "btnSendCmd", "btnResultOutput", "btnShowHistory", "widgetOuput", "splitter",
                             "widgetImageView", "widgetDocked", "widgetDockedContent", "tabWidget", "widgetEditPlugin",
                             "stackedWidget", "pagePreview", "widgetRun", "widgetResultStatics", "widgetCtrl",
                             "labTriggerId", "cbxTriggerId", "btnRunOnce", "widget_2", "btnRun", "btnStop", "widgetEdit",
                             "stackedWidgetEdit", "Id_Btn_MainPage", "Id_Btn_SolutionManage", "Id_Btn_DeviceSettings"})
        QVERIFY2(f->findChild<QWidget *>(QString::fromLatin1(name)), name);
    const VisionEditFrameUi &ui = f->ui();
    QCOMPARE(ui.widgetTop->height(), 52);
    QCOMPARE(ui.widgetEditPlugin->width(), 466);
    QCOMPARE(ui.widgetRun->property("border").toString(), QStringLiteral("true"));
    // Initial state: camera mode checked, image mode disabled, stop hidden while not running.
    QVERIFY(ui.btnCameraMode->isChecked());
    QVERIFY(!ui.btnImageMode->isEnabled());
    QVERIFY(ui.btnStop->isHidden());
    QCOMPARE(ui.btnRunOnce->text().trimmed(), translateText(QStringLiteral("#IDS_RunOne")));
    QCOMPARE(ui.labTriggerId->text(), translateText(QStringLiteral("#IDS_Trigger_Input")));
    // The current solution is handed over and titles the statistics.
    QCOMPARE(f->solutionEditor()->connector().data(), d.connector.data());
    // The statistics title is the solution name that OpenCamera::open gave the camera.
    QCOMPARE(ui.widgetResultStatics->titleLabel()->text(), QStringLiteral("Alpha"));
    QVERIFY(f->resultOutput());
    // The result output tab exists by default, which keeps the docked area visible.
    QCOMPARE(ui.tabWidget->count(), 1);
    QVERIFY(ui.widgetDocked->isVisible());
    // The wall follows its button.
    ui.btnShowHistory->click();
    QVERIFY(f->imageView()->imageWall()->isHidden());
    ui.btnShowHistory->click();
    QVERIFY(f->imageView()->imageWall()->isVisible());
}

void TstVisionEditorFrame::sendCmdSetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("visible");
    // A null value means the key is removed. Only "0" hides the button; "1", "no" and an absent
    // key all leave it shown.
    QTest::newRow("absent") << QString() << true;
    QTest::newRow("0 hides") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("other") << "no" << true;
}

void TstVisionEditorFrame::sendCmdSetting()
{
    QFETCH(QString, value);
    QFETCH(bool, visible);
    // isNull tells the "absent" row apart from a value, since each of the other rows gives a
    // non-null string.
    if (value.isNull())
        ZDSettings::instance()->remove(QStringLiteral("DEBUG"), QStringLiteral("sendcmd"));
    else
        ZDSettings::instance()->setValue(QStringLiteral("sendcmd"), value, QStringLiteral("DEBUG"));
    // The setting is read when the frame is built, so it is written before construction.
    VisionEditFrame frame;
    QCOMPARE(!frame.ui().btnSendCmd->isHidden(), visible);
    // Removed again so later rows and tests see the default.
    ZDSettings::instance()->remove(QStringLiteral("DEBUG"), QStringLiteral("sendcmd"));
}

void TstVisionEditorFrame::gating_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("manage");
    // The run controls are enabled only when no workflow is being edited, the solution is
    // unchanged and trigger ids exist. Solution management is blocked by editing or a changed
    // solution, but not by an empty id list.
    QTest::newRow("free") << false << false << QStringList{"1"} << true << true;
    QTest::newRow("workflow editing") << true << false << QStringList{"1"} << false << false;
    QTest::newRow("solution changed") << false << true << QStringList{"1"} << false << false;
    QTest::newRow("no trigger ids") << false << false << QStringList{} << false << true;
}

void TstVisionEditorFrame::gating()
{
    QFETCH(bool, editing);
    QFETCH(bool, changed);
    QFETCH(QStringList, ids);
    QFETCH(bool, ctrl);
    QFETCH(bool, manage);
    VisionEditFrame frame;
    // All three inputs are set before anything is checked, so the expected state is the combined
    // result of the three.
    frame.setTriggerIds(ids);
    frame.setWorkflowEditing(editing);
    frame.setSolutionChanged(changed);
    QCOMPARE(frame.ui().widgetCtrl->isEnabled(), ctrl);
    QCOMPARE(frame.findChild<QToolButton *>(QStringLiteral("Id_Btn_SolutionManage"))->isEnabled(), manage);
}

void TstVisionEditorFrame::triggerIds_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("current");
    // "kept": "2" is still in the new list, so it stays current at its new position. "falls back":
    // "2" is gone, so "7", the first entry, is chosen. "case matters": "B" does not match "b", so
    // the first entry wins. "emptied": the text becomes "".
    QTest::newRow("kept") << QStringList{"1", "2", "3"} << "2" << QStringList{"3", "2"} << "2";
    QTest::newRow("falls back to the first") << QStringList{"1", "2"} << "2" << QStringList{"7", "8"} << "7";
    QTest::newRow("case matters") << QStringList{"a", "B"} << "B" << QStringList{"b", "x"} << "b";
    QTest::newRow("emptied") << QStringList{"1"} << "1" << QStringList{} << "";
}

void TstVisionEditorFrame::triggerIds()
{
    QFETCH(QStringList, first);
    QFETCH(QString, chosen);
    QFETCH(QStringList, second);
    QFETCH(QString, current);
    VisionEditFrame frame;
    frame.setTriggerIds(first);
    frame.ui().cbxTriggerId->setCurrentText(chosen);
    frame.setTriggerIds(second);
    QCOMPARE(frame.ui().cbxTriggerId->currentText(), current);
    // The combo holds exactly the new list; old entries do not survive.
    QCOMPARE(frame.ui().cbxTriggerId->count(), second.size());
}

void TstVisionEditorFrame::closingResultTab()
{
    VisionEditFrame frame;
    // Shown so that isVisible reflects the real state of the docked area.
    frame.resize(1262, 727);
    frame.show();
    const VisionEditFrameUi &ui = frame.ui();
    QVERIFY(ui.widgetDocked->isVisible());
    // The signal is emitted directly, as the tab's close button would.
    emit ui.tabWidget->tabCloseRequested(0);
    // Closing the only tab unchecks the button, destroys the result output and hides the now empty
    // docked area; clicking the button creates a new output and shows the area again.
    QVERIFY(!ui.btnResultOutput->isChecked());
    QVERIFY(!frame.resultOutput());
    QCOMPARE(ui.tabWidget->count(), 0);
    QVERIFY(ui.widgetDocked->isHidden());
    ui.btnResultOutput->click();
    QVERIFY(frame.resultOutput());
    QVERIFY(ui.widgetDocked->isVisible());
}

// ---- run control

void TstVisionEditorFrame::stopRetries_data()
{
    // naks is how many RUNSTP replies are refused before one is accepted, and frames is the
    // expected RUNSTP count. With 1 refusal, 2 frames are sent and the stop succeeds. With 4
    // refusals only 4 frames go out and the frame is left running, so a stop is tried at most four
    // times.
    QTest::addColumn<int>("naks");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("running");
    QTest::newRow("first acknowledged") << 0 << 1 << false;
    QTest::newRow("one refused") << 1 << 2 << false;
    QTest::newRow("three refused") << 3 << 4 << false;
    QTest::newRow("never acknowledged") << 4 << 4 << true;
}

void TstVisionEditorFrame::stopRetries()
{
    QFETCH(int, naks);
    QFETCH(int, frames);
    QFETCH(bool, running);
    OpenCamera d;
    // The row's refusal count is part of the device id, so each row registers its own id.
    QVERIFY(d.open(QStringLiteral("VSTOP%1").arg(naks)));
    d.frame->setTriggerIds({QStringLiteral("1")});
    d.frame->ui().btnRun->click();
    QVERIFY(d.frame->isRunning());
    // While running, solution management is disabled; a successful stop enables it again.
    QVERIFY(!d.toolbarButton("Id_Btn_SolutionManage")->isEnabled());
    if (naks)
        d.cam.change([&](zdsim::SimVisionCamera &v) { v.overrideReply(QStringLiteral("RUNSTP"), QByteArray(), kNakByte, naks); });
    d.frame->ui().btnStop->click();
    QCOMPARE(d.count(QStringLiteral("RUNSTP")), frames);
    QCOMPARE(d.frame->isRunning(), running);
    QCOMPARE(d.frame->ui().btnRun->isHidden(), running);
    QCOMPARE(d.toolbarButton("Id_Btn_SolutionManage")->isEnabled(), !running);
    // Stop stays enabled whatever the outcome. The one waiting dialog shows the stop tip and is
    // closed, and the failure toast appears only when every attempt was refused.
    QVERIFY(d.frame->ui().btnStop->isEnabled());
    QCOMPARE(m_main->shown, 1);
    QVERIFY(!m_main->open);
    QCOMPARE(m_main->texts, QStringList{translateText(QStringLiteral("#IDS_SendStopCmd_Tips"))});
    QCOMPARE(m_main->toasts().contains(translateText(QStringLiteral("#IDS_ExecuteCmd_Failed"))), running);
}

void TstVisionEditorFrame::runOnceAndRunRefused()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VRUN1")));
    d.frame->setTriggerIds({QStringLiteral("T1"), QStringLiteral("T2")});
    d.frame->ui().cbxTriggerId->setCurrentText(QStringLiteral("T2"));
    d.frame->ui().btnRunOnce->click();
    // The run-once payload is JSON that carries the trigger id currently selected in the combo.
    QCOMPARE(d.cam.lastPayload(QStringLiteral("RUNONE")), QByteArray(R"({"triggerId":"T2"})"));
    QVERIFY(!d.frame->isRunning());
    QVERIFY(m_main->toasts().isEmpty());

    // Each override has a count of 1, so only the next RUNONE and the next RUNSTX are refused.
    d.cam.change([](zdsim::SimVisionCamera &v) {
        v.overrideReply(QStringLiteral("RUNONE"), QByteArray(), kNakByte, 1);
        v.overrideReply(QStringLiteral("RUNSTX"), QByteArray(), kNakByte, 1);
    });
    d.frame->ui().btnRunOnce->click();
    // A refused run-once leaves both run buttons usable and adds one toast.
    QVERIFY(d.frame->ui().btnRunOnce->isEnabled());
    QVERIFY(d.frame->ui().btnRun->isEnabled());
    QCOMPARE(m_main->toasts().size(), 1);
    // The refused start adds a second toast and leaves the frame stopped; the override is then
    // used up, so the next click starts the run.
    d.frame->ui().btnRun->click();
    QCOMPARE(m_main->toasts().size(), 2);
    QVERIFY(!d.frame->isRunning());
    d.frame->ui().btnRun->click();
    QVERIFY(d.frame->isRunning());
    // While running, run-once is disabled, and RUNSTX sends the same trigger-id payload as RUNONE.
    QVERIFY(!d.frame->ui().btnRunOnce->isEnabled());
    QCOMPARE(d.cam.lastPayload(QStringLiteral("RUNSTX")), QByteArray(R"({"triggerId":"T2"})"));
}

void TstVisionEditorFrame::runningRefusesDialogs()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VREF1")));
    // Marked running by hand, without sending any start command.
    d.frame->setRunning(true);
    // Enabled by hand: the click still meets the running check.
    for (const char *name : {"Id_Btn_SolutionManage", "Id_Btn_DeviceSettings"}) {
        QAbstractButton *b = d.toolbarButton(name);
        b->setEnabled(true);
        b->click();
    }
    QStringList toasts;
    for (ToastLabel *t : d.frame->findChildren<ToastLabel *>())
        toasts << t->text();
    // Each of the two clicks adds one refusal toast, so the text appears exactly twice; the toasts
    // are searched among the frame's children.
    QCOMPARE(toasts.count(translateText(QStringLiteral("#IDS_ExitSolutionRunning_Tips"))), 2);
}

// ---- result pushes

void TstVisionEditorFrame::pushes_data()
{
    // One BMP encoding is reused by every row that does not need another format.
    const QByteArray bmp = imageBytes("BMP");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("wallImages");
    QTest::addColumn<QString>("savedExt"); // empty: nothing saved
    // Without OutputImg nothing reaches the wall. Images are shown but saved only when
    // OutputSettings has ImgSave "1". A missing type gives "bmp", "JPEG" gives "jpeg", and a type
    // holding a path gives "bin". Undecodable bytes still reach the wall, and a field that is cut
    // short adds no image.
    QTest::newRow("text only") << block({{"JsonResult", R"({"r":1})"}}) << 0 << QString();
    QTest::newRow("image, no settings") << block({{"OutputImg", bmp}, {"imgType", "1"}, {"OutputPos", kMarks}}) << 1
                                        << QString();
    QTest::newRow("ImgSave 0") << block({{"OutputImg", bmp}, {"OutputSettings", R"({"ImgSave":"0"})"}}) << 1 << QString();
    QTest::newRow("ImgSave missing") << block({{"OutputImg", bmp}, {"OutputSettings", R"({"ImgType":"BMP"})"}}) << 1
                                     << QString();
    QTest::newRow("ImgSave 1 without type") << block({{"OutputImg", bmp}, {"OutputSettings", R"({"ImgSave":"1"})"}})
                                            << 1 << "bmp";
    QTest::newRow("JPEG") << block({{"OutputImg", imageBytes("JPEG")},
                                    {"OutputSettings", R"({"ImgSave":"1","ImgType":"JPEG"})"}})
                          << 1 << "jpeg";
    QTest::newRow("type with a path") << block({{"OutputImg", bmp}, {"OutputSettings", R"({"ImgSave":"1","ImgType":"../x"})"}})
                                      << 1 << "bin";
    QTest::newRow("undecodable image") << block({{"OutputImg", "not a picture"}}) << 1 << QString();
    QTest::newRow("block cut short") << block({{"JsonResult", "{}"}}).append("\x09OutputI") << 0 << QString();
}

void TstVisionEditorFrame::pushes()
{
    QFETCH(QByteArray, data);
    QFETCH(int, wallImages);
    QFETCH(QString, savedExt);
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VPUSH1"), {}, true));
    // Waits until the simulator has accepted a connection, so the push has a link to travel over.
    QTRY_COMPARE(d.device()->connectionCount() > 0, true);
    // The device's image folder may hold what earlier rows saved.
    QString key = d.connector->infoValue(QStringLiteral("Serial Number"));
    const QString folder = ZDConfig::instance()->imageSavePath(key.isEmpty() ? d.id : key);
    // Earlier rows may have left files in the folder, so the listing is taken first to find the
    // single new one.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    d.push(data);
    // Each push counts once, and an acknowledged push adds no failure.
    QTRY_COMPARE(d.frame->resultCount(), 1);
    QCOMPARE(d.frame->failedCount(), 0);
    QCOMPARE(d.frame->ui().widgetResultStatics->totalLabel()->text().contains(QLatin1Char('1')), true);
    VisionImageWall *wall = d.frame->imageView()->imageWall();
    QCOMPARE(wall->images().size(), wallImages);
    // Pushed images carry pushState() as st, whereas images fetched with RUNQTR carry -1.
    if (wallImages)
        QCOMPARE(wall->images().at(0)->st, VisionEditFrame::pushState());
    // The row's block is parsed back to decide which fields to check.
    const QMap<QString, QByteArray> fields = parseNamedFields(data);
    if (fields.contains(QStringLiteral("JsonResult")))
        QVERIFY(d.frame->resultOutput()->textBrowser()->toPlainText().endsWith(
            QString::fromUtf8(fields.value(QStringLiteral("JsonResult")))));
    if (fields.contains(QStringLiteral("OutputPos")))
        QCOMPARE(wall->images().at(0)->extData, QByteArray(kMarks));
    // When nothing is to be saved, no image saver is created at all.
    if (savedExt.isEmpty()) {
        QVERIFY(!d.frame->imageSaver());
        return;
    }
    QVERIFY(d.frame->imageSaver());
    QVERIFY(d.frame->diskChecker());
    QCOMPARE(d.frame->imageSaver()->saveDir(), folder);
    // Saving happens off the test's path, so the test waits, up to kHangBoundMs, for one more
    // file.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files).size(), before.size() + 1, zdtest::kHangBoundMs);
    QStringList added = QDir(folder).entryList(QDir::Files);
    // Removing each earlier name once leaves only the files this row added.
    for (const QString &f : before)
        added.removeOne(f);
    QCOMPARE(added.size(), 1);
    const QString file = added.at(0);
    QVERIFY2(file.endsWith(QLatin1Char('.') + savedExt), qPrintable(file));
    // The saver's thread creates the file before it writes it: wait for the whole image.
    const auto content = [&] {
        QFile saved(QDir(folder).filePath(file));
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    };
    // The saved file must equal the pushed OutputImg bytes, so the image is written as received
    // and not re-encoded; for the JPEG row a re-encode would differ.
    QTRY_COMPARE_WITH_TIMEOUT(content(), fields.value(QStringLiteral("OutputImg")), zdtest::kHangBoundMs);
}

void TstVisionEditorFrame::pushesWithResultTabOff()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VPUSH2")));
    // The click turns the result tab off, which destroys the output.
    d.frame->ui().btnResultOutput->click();
    QVERIFY(!d.frame->resultOutput());
    QTRY_COMPARE(d.device()->connectionCount() > 0, true);
    // With the tab off, the result text is dropped, but the image still reaches the wall and the
    // push is counted.
    d.push(block({{"JsonResult", "dropped"}, {"OutputImg", imageBytes("PNG")}}));
    QTRY_COMPARE(d.frame->resultCount(), 1);
    QCOMPARE(d.frame->imageView()->imageWall()->images().size(), 1);
    // Raw barcode text is dropped too without the tab, shown with it.
    d.frame->OnBarcodeReceived("CODE");
    d.frame->ui().btnResultOutput->click();
    QVERIFY(d.frame->resultOutput()->textBrowser()->toPlainText().isEmpty());
    // The statistics reset zeroes the count.
    emit d.frame->ui().widgetResultStatics->reset();
    QCOMPARE(d.frame->resultCount(), 0);
}

void TstVisionEditorFrame::invalidPushesDropped()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VPUSH3")));
    QTRY_COMPARE(d.device()->connectionCount() > 0, true);
    // A refused push, then bytes passed straight in that are not a frame, then a good push; only
    // the last is counted and shown.
    d.push(block({{"JsonResult", "nak"}}), kNakByte);
    d.frame->OnMessageReceived(QByteArray("not a frame"));
    d.push(block({{"JsonResult", "ok"}}));
    // The pushes arrive in order on one link: once the last one is shown, the NAK before it has
    // been handled.
    QTextBrowser *shown = d.frame->resultOutput()->textBrowser();
    QTRY_VERIFY(shown->toPlainText().endsWith(QLatin1String("ok")));
    QCOMPARE(d.frame->resultCount(), 1);
    QVERIFY(!shown->toPlainText().contains(QLatin1String("nak")));
}

// ---- images from the camera

void TstVisionEditorFrame::imageRequests_data()
{
    // got is whether an image reaches the wall. Undecodable bytes are still kept, but with no
    // thumbnail; an empty or missing imgData, or a refusal, adds nothing and raises the failure
    // toast.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<char>("status");
    QTest::addColumn<bool>("got");
    QTest::newRow("BMP") << block({{"imgData", imageBytes("BMP")}, {"imgType", "1"}}) << kAckByte << true;
    QTest::newRow("JPEG") << block({{"imgData", imageBytes("JPEG")}, {"imgType", "2"}}) << kAckByte << true;
    QTest::newRow("TIFF") << block({{"imgData", imageBytes("TIFF")}, {"imgType", "3"}}) << kAckByte << true;
    QTest::newRow("undecodable") << block({{"imgData", "junk"}, {"imgType", "1"}}) << kAckByte << true;
    QTest::newRow("empty imgData") << block({{"imgData", ""}, {"imgType", "1"}}) << kAckByte << false;
    QTest::newRow("no imgData") << block({{"imgType", "1"}}) << kAckByte << false;
    QTest::newRow("NAK") << block({{"imgData", imageBytes("BMP")}}) << kNakByte << false;
}

void TstVisionEditorFrame::imageRequests()
{
    QFETCH(QByteArray, reply);
    QFETCH(char, status);
    QFETCH(bool, got);
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VQTR1")));
    // This row's reply and status replace the camera's answer to RUNQTR.
    d.cam.change([&](zdsim::SimVisionCamera &v) { v.overrideReply(QStringLiteral("RUNQTR"), reply, status); });
    // The view's get-image button asks for the cached image.
    QAbstractButton *get = d.frame->imageView()->privatePart()->buttonBox()->findChild<QAbstractButton *>(
        QStringLiteral("btnGetImage"));
    QVERIFY(get);
    get->click();
    // One click sends exactly one RUNQTR, whose payload asks for bmp.
    QCOMPARE(d.count(QStringLiteral("RUNQTR")), 1);
    QCOMPARE(d.cam.lastPayload(QStringLiteral("RUNQTR")), QByteArray(R"({"imgType":"bmp"})"));
    VisionImageWall *wall = d.frame->imageView()->imageWall();
    QCOMPARE(wall->images().size(), got ? 1 : 0);
    if (got) {
        // st -1 marks an image that was requested, as opposed to pushState() for pushed ones; the
        // bytes are kept exactly as received.
        QCOMPARE(wall->images().at(0)->st, -1);
        QCOMPARE(wall->images().at(0)->imgData, parseNamedFields(reply).value(QStringLiteral("imgData")));
        // Only the "undecodable" row lacks a thumbnail.
        const bool decodes = QTest::currentDataTag() != QLatin1String("undecodable");
        QCOMPARE(!wall->images().at(0)->thumbnail.isNull(), decodes);
    }
    // The failure toast appears only when no image was added; either way there is one waiting
    // dialog, and it is closed.
    QCOMPARE(m_main->toasts().contains(translateText(QStringLiteral("#IDS_GetImage_Failed"))), !got);
    QCOMPARE(m_main->shown, 1);
    QVERIFY(!m_main->open);
}

void TstVisionEditorFrame::realTimeImageNeedsEditor()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VQTR2")));
    d.cam.change([](zdsim::SimVisionCamera &v) {
        // The camera's default RUNQTR answer, with imgType "1".
        v.runQtrReply = block({{"imgData", imageBytes("BMP")}, {"imgType", "1"}});
    });
    QByteArray image;
    QString type;
    // With no workflow editor open, getRealTimeImage returns false without sending anything.
    QVERIFY(!d.frame->getRealTimeImage(image, type));
    QCOMPARE(d.count(QStringLiteral("RUNQTR")), 0);
    // A workflow editor with a camera node is open over the solution editor.
    auto *editor = new WFEditFrame;
    editor->setObjectName(QStringLiteral("WFEditFrame"));
    QVERIFY(d.frame->solutionEditor()->showPopupPanel(editor));
    WorkflowInfo workflow;
    workflow.uuid = QStringLiteral("wfQtr001");
    workflow.displayName = QStringLiteral("Live");
    editor->setWorkflow(d.connector, workflow);
    // Opening may already have fetched a live image.
    const int opened = d.count(QStringLiteral("RUNQTR"));
    QVERIFY(d.frame->getRealTimeImage(image, type));
    // The type comes back as the reply's imgType field, "1".
    QCOMPARE(type, QStringLiteral("1"));
    QCOMPARE(d.count(QStringLiteral("RUNQTR")), opened + 1);
    QVERIFY(d.frame->fetchImage(true));
    QCOMPARE(d.count(QStringLiteral("RUNQTR")), opened + 2);
}

void TstVisionEditorFrame::templateImageFromCache()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VTPL1")));
    QPointer<ZDVisionResource> resource = d.connector->visionResource<ZDVisionResource>();
    QVERIFY(resource);
    // The cache path for uuid T1 as bmp; a BMP written there lets setTemplateImage load it without
    // any fetch.
    const QString path = resource->templateCachePath(QStringLiteral("T1"), false, QStringLiteral("bmp"));
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(imageBytes("BMP"));
    file.close();
    VisionImageWall *wall = d.frame->imageView()->imageWall();
    QString json;
    VisionResInfo info;
    info.uuid = QStringLiteral("T1");
    info.name = QStringLiteral("t");
    // The serialised record for T1 in group G1 is the input that setTemplateImage expects.
    QVERIFY(ZDVisionResource::resInfoToJson(info, QStringLiteral("G1"), json));
    d.frame->setTemplateShown(true);
    d.frame->setTemplateImage(json);
    // The benchmark thumbnail is decoded from the cached file, and no waiting dialog appears.
    QVERIFY(!wall->benchMarkImage()->thumbnail.isNull());
    QCOMPARE(m_main->shown, 0); // from the cache: no fetch
    // A string that is not a record clears the benchmark's image bytes.
    d.frame->setTemplateImage(QStringLiteral("not a record"));
    QVERIFY(wall->benchMarkImage()->imgData.isEmpty());
    // resetTemplate hides the benchmark image.
    d.frame->resetTemplate();
    QVERIFY(!wall->isBenchMarkShown());
}

void TstVisionEditorFrame::toolStripAndFullScreen()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VSTRIP1")));
    VisionImageViewPrivate *p = d.frame->imageView()->privatePart();
    QWidget *strip = p->toolBar();
    // The strip is placed once layout runs, so the test waits for it to appear.
    QTRY_VERIFY(strip->isVisible());
    const QRect g = p->geometry();
    QCOMPARE(strip->width(), 196);
    // Centred across the view: x = left + (width - 196) / 2. For a view at left 0 and 1000 wide, x
    // is 402; y is always 10.
    QCOMPARE(strip->x(), g.left() + (g.width() - 196) / 2);
    QCOMPARE(strip->y(), 10);
    // Contracted, the strip is 50 wide and pinned to the right: x = right - 60, so 939 when right
    // is 999. The button box is hidden.
    p->contractButton()->click();
    QCOMPARE(strip->width(), 50);
    QCOMPARE(strip->x(), g.right() - 50 - 10);
    QVERIFY(p->buttonBox()->isHidden());
    p->expandButton()->click();
    QCOMPARE(strip->width(), 196);

    // Full screen through the slot, left with Escape: the image area comes back, buttons rebuilt.
    QPointer<QAbstractButton> oldGet = p->buttonBox()->findChild<QAbstractButton *>(QStringLiteral("btnGetImage"));
    VisionImageView *view = d.frame->imageView();
    // The slot is called directly and moves the private part into the full-screen window.
    view->OnFullScreenRequested(true);
    QPointer<FullScreenWidget> window = view->fullScreenWindow();
    QVERIFY(window);
    QVERIFY(p->window() == window.data());
    window->activateWindow();
    // The window must be active for the Escape key click to reach it.
    QVERIFY(QTest::qWaitForWindowActive(window.data()));
    QTest::keyClick(window.data(), Qt::Key_Escape);
    // Escape destroys the full-screen window and puts the image area back into the panel's window.
    QTRY_VERIFY(!window);
    QVERIFY(!view->fullScreenWindow());
    QVERIFY(p->window() == d.panel->window());
    // The old button goes away later, so the test waits for its pointer to clear, then finds a new
    // get-image button.
    QTRY_VERIFY(!oldGet);
    QVERIFY(p->buttonBox()->findChild<QAbstractButton *>(QStringLiteral("btnGetImage")));
}

void TstVisionEditorFrame::emptySolutionOffersManager()
{
    // A camera without a current solution: the tip box; declined, the run controls stay off.
    QString tip;
    // Installed before open because the tip box is modal inside the open call; the handler gathers
    // every label's text, then declines.
    QTimer *answer = widgettest::whenModal<NMessageBox>([&tip](NMessageBox *box) {
        for (QLabel *l : box->findChildren<QLabel *>())
            tip += l->text();
        box->reject();
    });
    Q_UNUSED(answer)
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VEMPTY1"), {}, false));
    // Once the tip is declined, the run controls and the solution editor stay disabled, and the
    // editor has no connector.
    QVERIFY(!d.frame->ui().widgetCtrl->isEnabled());
    QVERIFY(!d.frame->solutionEditor()->isEnabled());
    QVERIFY(!d.frame->solutionEditor()->connector());
    QVERIFY2(tip.contains(translateText(QStringLiteral("#IDS_SolutionEmpty_Tips"))), qPrintable(tip));
}

// ---- the frame destroyed while the camera has not answered

void TstVisionEditorFrame::destroyedDuringStop()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VDEL1")));
    // Marked running by hand so the stop click sends RUNSTP.
    d.frame->setRunning(true);
    // The panel goes while the stop waits for the camera's answer.
    zdsim::actInsideWaitFor(d.device(), "RUNSTP", d.panel.data(), [&] { delete d.panel.data(); });
    // The click returns after the frame is gone: the pointer and the instance are null, and the
    // single waiting dialog is closed.
    d.frame->ui().btnStop->click();
    QVERIFY(!d.frame);
    QVERIFY(!VisionEditFrame::instance());
    QCOMPARE(m_main->shown, 1);
    QVERIFY(!m_main->open);
}

void TstVisionEditorFrame::destroyedDuringEmptySolutionTip()
{
    // The frame goes while the tip box is open; the tip is confirmed afterwards, and no solution
    // manager opens for the gone frame (it would run modally inside the open call, and only the
    // watch set up here could close it).
    OpenCamera d;
    int boxes = 0;
    int managers = 0;
    QPointer<QTimer> managerWatch;
    widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        ++boxes;
        delete d.panel.data();
        // The watch is armed only after the frame is deleted; any solution manager that opened
        // then would be counted and rejected.
        managerWatch = widgettest::whenModal<SolutionManageDlg>([&managers](SolutionManageDlg *manager) {
            ++managers;
            manager->reject();
        });
        box->okButton()->click();
    });
    // The result is ignored because deleting the panel makes open return false.
    d.open(QStringLiteral("VEMPTY2"), {}, false);
    // Deleting a null pointer is harmless if the watch is already gone.
    delete managerWatch.data();
    QCOMPARE(boxes, 1);
    QVERIFY(!d.frame);
    QVERIFY(!VisionEditFrame::instance());
    QCOMPARE(managers, 0);
}

void TstVisionEditorFrame::destroyedDuringSolutionQuery()
{
    // The camera's list names no current solution, so binding asks for it (SOLCUR), and that
    // answer is held back while the frame goes.
    OpenCamera d;
    // The camera's list names no current solution; openPanel is false, so the frame is built by
    // hand below.
    QVERIFY(d.open(QStringLiteral("VDEL2"), [](zdsim::SimVisionCamera &v) { v.listWithoutCurUsed = true; }, true, false));
    auto *holder = new QWidget;
    // The frame is a child of holder, so deleting holder deletes the frame.
    QPointer<VisionEditFrame> frame = new VisionEditFrame(holder);
    // holder is deleted while the frame waits for the SOLCUR answer.
    zdsim::actInsideWaitFor(d.device(), "SOLCUR", holder, [holder] { delete holder; });
    // setParam reports failure after its frame is destroyed, and the instance is cleared.
    QVERIFY(!frame->setParam(d.id, QVariant()));
    QVERIFY(!frame);
    QVERIFY(!VisionEditFrame::instance());
}

void TstVisionEditorFrame::destroyedDuringTemplateFetch()
{
    OpenCamera d;
    QVERIFY(d.open(QStringLiteral("VDEL3")));
    // Delays the camera's answer so the template fetch is still pending when the panel is deleted.
    d.device()->setFrameDelays({1500});
    QString json;
    VisionResInfo info;
    // A uuid that is not in the cache forces a fetch, which opens the waiting dialog.
    info.uuid = QStringLiteral("NOTCACHED");
    QVERIFY(ZDVisionResource::resInfoToJson(info, QStringLiteral("G1"), json));
    d.frame->setTemplateImage(json);
    QVERIFY(m_main->open);
    // Held before the deletion so the resource's task queue can still be drained afterwards.
    QPointer<ZDVisionResource> resource = d.connector->visionResource<ZDVisionResource>();
    delete d.panel.data();
    // Deleting the panel closes the waiting dialog right away.
    QVERIFY(!m_main->open);
    // The fetch's result arrives for nobody: a marker task queued behind the fetch has reported
    // back once that result was delivered.
    QVERIFY(visiontest::drainResourceTasks(resource));
    // The late result closes nothing again: the close count stays at 1.
    QCOMPARE(m_main->closed, 1);
}

// ---- pictures

void TstVisionEditorFrame::everyPictureLoads()
{
    // Every ":/res/" picture the editor's sources name, and the tool strip's ":/res/play/" ones.
    QStringList paths;
    // Matches a quoted ":/res/" string; captured(0) includes the quotes, which mid(1).chopped(1)
    // strips.
    const QRegularExpression literal(QStringLiteral(R"re(":/res/[^"]+")re"));
    const QRegularExpression play(QStringLiteral(R"re(createPlayToolButton\([^;]*?"(\w+\.png)"\),\s*"(\w+\.png)")re"));
    // Walks every .cpp and .h file under the editor's source folder, including subfolders.
    QDirIterator it(QStringLiteral(MORVANE_SOURCE_DIR "/app/visioneditor"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const QString path = m.next().captured(0).mid(1).chopped(1);
            if (!path.endsWith(QLatin1Char('/'))) // a folder named in a comment
                paths << path;
        }
        // Names passed to QStringLiteral that end in 0 or 1 followed by .png are taken as play
        // pictures and prefixed with ":/res/play/".
        for (auto m = QRegularExpression(QStringLiteral(R"re(QStringLiteral\("(\w+[01]\.png)"\))re")).globalMatch(text);
             m.hasNext();)
            paths << QStringLiteral(":/res/play/") + m.next().captured(1);
    }
    Q_UNUSED(play)
    paths.removeDuplicates();
    QVERIFY(paths.size() > 20);
    VisionEditFrame frame; // makes sure every resource library is initialised
    for (const QString &p : paths) {
        // Each path must be readable and decode to a non-null image; a failure reports the path.
        QImageReader reader(p);
        QVERIFY2(reader.canRead(), qPrintable(p));
        QVERIFY2(!reader.read().isNull(), qPrintable(p));
    }
}

// Builds the application and runs each test slot, with init and cleanup around every one.
QTEST_MAIN(TstVisionEditorFrame)
#include "tst_visioneditor_frame.moc"
