// Every way the user ends the program asks what ending it gives up, in one order: a training run
// under way in the wizard (against the simulated training service), then the unsaved workflow of
// the vision frame on the main window (against the simulated camera). The main window's close,
// the language change and the update's install (a package from the update service on
// 127.0.0.1:9000 and a fixture updater program) are used as a user uses them: "no" or "cancel"
// keeps the program, the run and the edits; "yes" ends the program, and the run sends nothing
// more to the service and the edits nothing to the camera.

#include "DeviceTestFixture.h"
#include "LoopbackHttpServer.h"
#include "MainTestEnv.h"
#include "TestSupport.h"
#include "TrainingRun.h"

#include "ZDZip.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDUpdater.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/DeviceEditClient.h"
#include "shell/CheckUpdateDlg.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameTitle.h"
#include "vision/ZDVisionSolution.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/solution/WorkflowManage.h"
#include "widgets/SaveChangesDlg.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QNetworkProxy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kPackage = "PK\x03\x04 the update package";
const QString kEditedWorkflow = QStringLiteral("wfNew001");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The camera's resource package: the toolkit and the common descriptions of the fixture package.
QByteArray cameraPackage()
{
    const QString common = QStringLiteral(VISION_FIXTURES "/package/common/");
    const QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")},
        {QStringLiteral("toolkit/toolkit.xml"),
         QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Toolkit><Settings><Param Id=\"max_workflows\">3</Param>"
                    "</Settings><Group Id=\"capture\" DisplayName=\"Capture\"><Tool Id=\"vxCamera\" "
                    "DisplayName=\"Camera\"/></Group></Toolkit>")},
        {QStringLiteral("common/SolutionOutputs.xml"), readFile(common + QStringLiteral("SolutionOutputs.xml"))},
        {QStringLiteral("common/WorkflowOutputs.xml"), readFile(common + QStringLiteral("WorkflowOutputs.xml"))}};
    QByteArray zip;
    return ZDZip::compressToMemory(entries, zip) ? zip : QByteArray();
}

// The vision frame of the main window on a simulated camera, its workflow editor open on a
// workflow never saved (it opens with its default nodes, unsaved).
struct EditedWorkflow
{
    devtest::SimCamera camera;
    QPointer<ZDDeviceConnector> connector;
    QPointer<VisionEditFrame> frame;

    bool open(MainFrame *main, const QString &id)
    {
        const QByteArray solution = readFile(QStringLiteral(VISIONEDITOR_FIXTURES "/solutions/two_workflows.xml"));
        connector = camera.openWithCurrentSolution(id, "QUITQ1", cameraPackage(), solution);
        if (!connector)
            return false;
        main->showPanel(DeviceEditPanel, id, int(VisionEdit));
        auto *client = qobject_cast<DeviceEditClient *>(main->stackClient()->currentWidget());
        frame = client ? qobject_cast<VisionEditFrame *>(client->frame()) : nullptr;
        if (!frame || !frame->solutionEditor())
            return false;
        frame->solutionEditor()->workflowPage()->showWorkflowEdit(kEditedWorkflow);
        return editorOpen() && frame->solutionEditor()->hasUnsavedEdits();
    }
    bool editorOpen() const { return frame && frame->solutionEditor() && frame->solutionEditor()->workflowEditor(); }
    // The solution saves the camera was sent, after an exchange behind everything sent before.
    int saves() const
    {
        if (!connector || !connector->visionSolution() || connector->visionSolution()->currentSolutionId(true).isEmpty())
            return -1;
        int n = 0;
        camera.sim.device()->changeModel([&](zdsim::SimDeviceModel &m) {
            for (const auto &r : m.visionCamera.recorded)
                n += r.first == QLatin1String("SOLSAV") ? 1 : 0;
        });
        return n;
    }
};

// Answers the questions as they come up, as a user would, and notes them: "run" (the training
// run), "edits" (the unsaved workflow), "language" (the restart for the new language). An update
// dialog gets its install button clicked once the package is there, and is closed after an
// install that kept the program. Anything still open after a minute is closed, so that a
// question that never ends cannot hang the test.
class Answerer : public QObject
{
public:
    Answerer(bool runYes, const QString &editsButton, QPointer<ZDTrainingMainDlg> wizard)
        : m_runYes(runYes), m_editsButton(editsButton), m_wizard(wizard), m_deadline(60000)
    {
        connect(&m_poll, &QTimer::timeout, this, &Answerer::look);
        m_poll.start(10);
    }

    QStringList asked;
    bool wizardSeenWhenAsked = true;
    bool timedOut = false;

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (m_deadline.hasExpired()) {
            timedOut = true;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            return;
        }
        if (auto *edits = dynamic_cast<SaveChangesDlg *>(modal)) {
            asked << QStringLiteral("edits");
            if (QAbstractButton *button = edits->findChild<QAbstractButton *>(m_editsButton))
                button->click();
            else
                edits->reject();
        } else if (auto *box = dynamic_cast<NMessageBox *>(modal)) {
            QString text;
            for (QLabel *label : box->findChildren<QLabel *>())
                text += label->text();
            if (text.contains(translateText(QStringLiteral("#IDS_Training_Close_While_Running")))) {
                asked << QStringLiteral("run");
                wizardSeenWhenAsked = wizardSeenWhenAsked && m_wizard && m_wizard->isVisible() && !m_wizard->isMinimized();
                m_runYes ? box->accept() : box->reject();
            } else if (text.contains(translateText(QStringLiteral("#IDS_ChangeLanguage_Tips")))) {
                asked << QStringLiteral("language");
                box->accept();
            } else {
                asked << QStringLiteral("other: ") + text;
                box->reject();
            }
        } else if (auto *update = dynamic_cast<CheckUpdateDlg *>(modal)) {
            QPushButton *install = update->findChild<QPushButton *>(QStringLiteral("IDD_OK"));
            if (m_installDone) {
                update->reject();
            } else if (install && install->isVisible() && !m_installClicked) {
                // Clicked from the event loop: its questions then come up while this poll goes on.
                m_installClicked = true;
                QTimer::singleShot(0, install, [this, install] {
                    install->click();
                    m_installDone = true;
                });
            }
        }
    }

    bool m_runYes;
    QString m_editsButton;
    QPointer<ZDTrainingMainDlg> m_wizard;
    QDeadlineTimer m_deadline;
    QTimer m_poll;
    bool m_installClicked = false;
    bool m_installDone = false;
};

QAction *menuAction(MainFrame *frame, const char *name)
{
    for (QAction *action : frame->titleBar()->programMenu()->findChildren<QAction *>())
        if (action->objectName() == QLatin1String(name))
            return action;
    return nullptr;
}

} // namespace

class TstQuitQuestions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void everyWayOutAsks_data();
    void everyWayOutAsks();

private:
    QStringList started() const;

    QTemporaryDir m_dir;
    QString m_program;
    QStringList m_panelLog;
    LoopbackHttpServer m_updateService;
    int m_count = 0;
};

void TstQuitQuestions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The shipped data and, beside them, helper programs that only note their start: the updater
    // and the program itself, which a language change starts again.
    m_program = m_dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(m_program + QStringLiteral("/update")));
    QVERIFY(QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/models"), m_program + QStringLiteral("/models")));
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Each notes its start as its first step, tagged with the test row that started it.
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$QUIT_TEST_ROW: ${0##*/} $*\" >> '"
        + m_dir.filePath(QStringLiteral("started")).toUtf8() + "'\n";
    for (const QString &helper : {m_program + QStringLiteral("/update/Update.exe"), m_program + QLatin1Char('/') + programName}) {
        QVERIFY(trainingtest::writeBytes(helper, script));
        QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    ZDConfig::instance()->setProgramFolderForTest(m_program);
    // Nothing of this test may start the test program itself again.
    QCOMPARE(ZDConfig::instance()->programFilePath(), m_program + QLatin1Char('/') + programName);
    QCOMPARE(ZDUpdater::updaterProgramPath(), m_program + QStringLiteral("/update/Update.exe"));

    devtest::initDeviceModelTest();
    maintest::initShell();
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    MainFrame::setPanelFactory([this](MainFramePanel id) -> IMainFramePanel * {
        if (id == MainPanel)
            return new maintest::RecordingPanel(id, &m_panelLog);
        return new DeviceEditClient(nullptr);
    });

    // The update service offers a package with its digest; port 9000 is ours only inside the
    // test network.
    ZD_REQUIRE_TEST_NETWORK();
    QVERIFY(m_updateService.listen(ZDUpdater::kServicePort));
    LoopbackHttpServer::Answer offer;
    offer.body = "{\"code\":\"0000\",\"AppName\":\"Morvane\",\"Version\":\"V9\",\"Url\":\"http://127.0.0.1:9000/pkg/Morvane.zip\","
                 "\"md5\":\"" + QCryptographicHash::hash(kPackage, QCryptographicHash::Md5).toHex() + "\"}";
    m_updateService.setAnswer("/morvane/v1.0.0/checkUpdate", offer);
    LoopbackHttpServer::Answer package;
    package.body = kPackage;
    m_updateService.setAnswer("/pkg/Morvane.zip", package);
    ZDSettings::instance()->setValue(QStringLiteral("host"), QStringLiteral("127.0.0.1"), QStringLiteral("update"));
}

void TstQuitQuestions::cleanup()
{
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList TstQuitQuestions::started() const
{
    return QString::fromUtf8(trainingtest::readBytes(m_dir.filePath(QStringLiteral("started"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TstQuitQuestions::everyWayOutAsks_data()
{
    QTest::addColumn<QString>("way");      // "close", "language", "update"
    QTest::addColumn<QString>("answers");  // "run no", "edits cancel" (the run given up), "yes" (both)
    for (const char *way : {"close", "language", "update"}) {
        for (const char *answers : {"run no", "edits cancel", "yes"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(way), QLatin1String(answers))))
                << QString::fromLatin1(way) << QString::fromLatin1(answers);
    }
}

void TstQuitQuestions::everyWayOutAsks()
{
    QFETCH(QString, way);
    QFETCH(QString, answers);
    const bool yes = answers == QLatin1String("yes");

    EditedWorkflow edits;
    std::unique_ptr<MainFrame> frame(new MainFrame);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    QVERIFY(edits.open(frame.get(), QStringLiteral("QUITQ%1").arg(++m_count)));
    // Given up, the run is left waiting on its requests: the end must abort them.
    wizardtest::TrainingRun run(m_dir.filePath(QStringLiteral("run%1").arg(m_count)));
    QVERIFY(run.start(!yes, yes));
    // A question about a minimised wizard must still be seen.
    run.wizard->showMinimized();
    QVERIFY(run.wizard->isMinimized());
    QDir(ZDConfig::instance()->dataPath(QStringLiteral("upgrade"))).removeRecursively();
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    qputenv("QUIT_TEST_ROW", row.toUtf8());

    Answerer answerer(answers != QLatin1String("run no"),
                      yes ? QStringLiteral("IDS_NotSave") : QStringLiteral("IDS_Cancel"), run.wizard);
    QElapsedTimer took;
    bool ended = false;
    if (way == QLatin1String("close")) {
        // The window's close ends the program when it is accepted; the wizard goes with it.
        took.start();
        ended = frame->close();
    } else {
        QAction *action = menuAction(frame.get(), way == QLatin1String("language") ? "zh_cn" : "Updater");
        QVERIFY(action);
        ended = zdtest::endsEventLoop([action] { action->trigger(); });
        // What the program does once its main loop has ended (main.cpp).
        took.start();
        if (ended)
            ZDTrainingMainDlg::closeOpenWindow();
    }
    const qint64 ending = took.elapsed();
    QVERIFY(!answerer.timedOut);

    QStringList questions{QStringLiteral("run")};
    if (answers != QLatin1String("run no"))
        questions << QStringLiteral("edits");
    if (yes && way == QLatin1String("language"))
        questions << QStringLiteral("language");
    QCOMPARE(answerer.asked, questions);
    QVERIFY(answerer.wizardSeenWhenAsked);
    QCOMPARE(ended, yes);
    QCOMPARE(frame->isVisible(), !yes || way != QLatin1String("close"));

    // The edits reached the camera in neither case; kept, they are still in the editor.
    QCOMPARE(edits.saves(), 0);
    if (!yes) {
        QVERIFY(edits.editorOpen());
        QVERIFY(edits.frame->solutionEditor()->hasUnsavedEdits());
        QCOMPARE(ZDSettings::instance()->language(), QStringLiteral("en"));
        run.verifyGoingOn();
        return;
    }
    run.verifyGivenUp(ending);
    if (QTest::currentTestFailed())
        return;
    // The language change starts the program again, the install its updater, each once.
    QString helper;
    if (way == QLatin1String("language")) {
        QCOMPARE(ZDSettings::instance()->language(), QStringLiteral("zh_cn"));
        helper = QFileInfo(ZDConfig::instance()->programFilePath()).fileName() + QLatin1Char(' ');
    } else if (way == QLatin1String("update")) {
        helper = QStringLiteral("Update.exe %1/Morvane_VV9.zip %2")
                     .arg(ZDConfig::instance()->dataPath(QStringLiteral("upgrade")),
                          QString::fromLatin1(QCryptographicHash::hash(kPackage, QCryptographicHash::Md5).toHex()));
    }
    const auto startsOf = [this](const QString &tag) {
        QStringList lines;
        for (const QString &line : started())
            if (line.startsWith(tag + QLatin1Char(':')))
                lines << line.mid(tag.size() + 2);
        return lines;
    };
    QTRY_COMPARE_WITH_TIMEOUT(startsOf(row), helper.isEmpty() ? QStringList() : QStringList{helper}, 20000);
    // The rows that kept the program started nothing: their helpers, had they been started, were
    // started seconds before this row's, and each helper notes its start as its first step.
    for (const char *kept : {"run no", "edits cancel"})
        QCOMPARE(startsOf(QStringLiteral("%1, %2").arg(way, QLatin1String(kept))), QStringList());
}

// The program this test runs must never be started again by it (a language change restarts the
// program): a start from it ends at once.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("TST_QUIT_QUESTIONS_RUNNING"))
        return 3;
    qputenv("TST_QUIT_QUESTIONS_RUNNING", "1");
    QApplication app(argc, argv);
    TstQuitQuestions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quit_questions.moc"
