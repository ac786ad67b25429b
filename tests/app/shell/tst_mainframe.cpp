// The main window: panel switching, closing with a busy or refusing panel, the waiting overlay,
// the FTP server start and the screen-fit functions.
#include "KitProbe.h"
#include "base/ZDI18nUtil.h"
#include "MainTestEnv.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameTitle.h"
#include "shell/USBDeviceManager.h"
#include "tools/ftp/FtpServer.h"
#include "tools/ftp/FtpSettingDialog.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QImageReader>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

using maintest::RecordingPanel;

// Fixture for the main window. init() builds a fresh MainFrame for each test, and the factory from
// initTestCase makes RecordingPanel objects that append "id:call:args" lines to m_log. The tests
// compare those lines to check the exact order of panel calls.
class TstMainFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void switchToEditPanelAndBack();
    void samePanelAgainPassesNothingOn();
    void unknownPanelFallsBackToMainPage();
    void closeAsksBusyPanel_data();
    void closeAsksBusyPanel();
    void waitingOverlayKeepsFirstCallback();
    void globalsWithoutMainWindow();
    void ftpFolderThatCannotBeCreated();
    void ftpRestartOnlyWhenChanged();
    void ftpListenFailureReported_data();
    void ftpListenFailureReported();
    void fitToArea_data();
    void fitToArea();
    void everyNamedResourceExists();

private:
    // Shared by every RecordingPanel the factory builds. It is cleared in init() and again right
    // before each step whose panel calls a test compares.
    QStringList m_log;
    // Every panel the factory built, oldest first. QPointer turns a panel the frame has deleted
    // into null instead of leaving it dangling.
    QList<QPointer<RecordingPanel>> m_panels;
    // Owned by the fixture and reset in cleanup(). Tests may reset it early to check destruction
    // or the global helpers without a window.
    QScopedPointer<MainFrame> m_frame;
};

void TstMainFrame::initTestCase()
{
    maintest::initShell();
    // The factory is static on MainFrame and outlives single tests. It captures this, so every
    // panel built in any test logs into this fixture's m_log and is listed in m_panels.
    MainFrame::setPanelFactory([this](MainFramePanel id) {
        auto *panel = new RecordingPanel(id, &m_log);
        m_panels.append(panel);
        return panel;
    });
}

void TstMainFrame::init()
{
    m_log.clear();
    m_panels.clear();
    // Built after the log is cleared, so the main page's setParam at construction is the first
    // entry that construction() expects.
    m_frame.reset(new MainFrame);
}

void TstMainFrame::cleanup()
{
    m_frame.reset();
    // Panels the frame handed to deleteLater are destroyed here, so none of them survives into the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstMainFrame::construction()
{
    // The frame registers itself in the global ::mainFrame while it lives; the reset at the end of
    // this test checks that it is cleared again.
    QCOMPARE(::mainFrame, m_frame.data());
    QCOMPARE(m_frame->stackClient()->count(), 1);
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
    // The main page gets its parameters, but is not entered at construction.
    QCOMPARE(m_log, QStringList{QStringLiteral("0:setParam::-")});
    QCOMPARE(qApp->property("LOG_CONN_NO_FRESH"), QVariant(false));
    QVERIFY(m_frame->findChild<MainFrameTitle *>());
    // The FTP root defaults to the config's "ftp" data path, and construction creates that
    // directory.
    QCOMPARE(m_frame->ftpServer()->rootFolder(), ZDConfig::instance()->dataPath(QStringLiteral("ftp")));
    QVERIFY(QFileInfo(m_frame->ftpServer()->rootFolder()).isDir());

    m_frame.reset();
    QCOMPARE(::mainFrame, nullptr);
}

void TstMainFrame::switchToEditPanelAndBack()
{
    m_log.clear();
    // Switching runs leave on the old panel (id 0) before the new panel (id 1) gets setParam with
    // the id and mode, then enter. While editing, USB device handling and the kit's broadcast
    // enumeration are paused.
    m_frame->showPanel(DeviceEditPanel, QStringLiteral("dev-1"), 2);
    QCOMPARE(m_log, (QStringList{"0:leave", "1:setParam:dev-1:2", "1:enter"}));
    QCOMPARE(m_frame->getCurPanelId(), DeviceEditPanel);
    QVERIFY(!USBDeviceManager::instance()->isEnabled());
    QVERIFY(zdtest::kitBroadcastEnumPaused());

    QPointer<RecordingPanel> editPanel = m_panels.last();
    m_log.clear();
    m_frame->showPanel(MainPanel);
    QCOMPARE(m_log, (QStringList{"1:leave", "0:setParam::-", "0:enter"}));
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
    QCOMPARE(m_frame->stackClient()->count(), 1);
    QVERIFY(USBDeviceManager::instance()->isEnabled());
    QVERIFY(!zdtest::kitBroadcastEnumPaused());
    QVERIFY(editPanel); // deleted later, not at once
    QTRY_VERIFY_WITH_TIMEOUT(!editPanel, zdtest::kHangBoundMs);

    // A second visit builds a fresh edit panel.
    m_frame->showPanel(DeviceEditPanel, QStringLiteral("dev-2"), 3);
    // Leaving the edit panel destroyed it, so this visit must create a new panel rather than reuse
    // the old one.
    QVERIFY(m_panels.last() != editPanel);
    QCOMPARE(m_frame->stackClient()->count(), 2);
}

void TstMainFrame::samePanelAgainPassesNothingOn()
{
    m_frame->showPanel(DeviceEditPanel, QStringLiteral("dev-1"), 2);
    m_log.clear();
    // Showing the panel that is already current, with new parameters or none, calls nothing on it.
    m_frame->showPanel(DeviceEditPanel, QStringLiteral("dev-9"), 4);
    QCOMPARE(m_log, QStringList());
    m_frame->showPanel(DeviceEditPanel);
    QCOMPARE(m_log, QStringList());
    QCOMPARE(m_frame->stackClient()->count(), 2);
}

void TstMainFrame::unknownPanelFallsBackToMainPage()
{
    m_frame->showPanel(DeviceEditPanel, QStringLiteral("dev-1"), 1);
    m_log.clear();
    // An id the frame has no panel for; showPanel falls back to the main page instead of failing.
    m_frame->showPanel(static_cast<MainFramePanel>(7), QStringLiteral("x"));
    // The edit panel is left and removed; the main page shows without being entered.
    QCOMPARE(m_log, QStringList{"1:leave"});
    QCOMPARE(m_frame->stackClient()->count(), 1);
    QCOMPARE(m_frame->getCurPanelId(), MainPanel);
}

void TstMainFrame::closeAsksBusyPanel_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("leaveAllowed");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("calls");
    // A busy panel gets stopWork before canLeave. aboutToClose follows only when canLeave allows
    // the close.
    QTest::newRow("busy, refuses") << true << false << false << QStringList{"1:stopWork", "1:canLeave"};
    QTest::newRow("busy, stops and leaves") << true << true << true << QStringList{"1:stopWork", "1:canLeave", "1:aboutToClose"};
    QTest::newRow("idle, leaves") << false << true << true << QStringList{"1:canLeave", "1:aboutToClose"};
}

void TstMainFrame::closeAsksBusyPanel()
{
    QFETCH(bool, busy);
    QFETCH(bool, leaveAllowed);
    QFETCH(bool, closed);
    QFETCH(QStringList, calls);

    m_frame->show();
    m_frame->showPanel(DeviceEditPanel, QStringLiteral("dev-1"), 1);
    RecordingPanel *panel = m_panels.last();
    panel->busy = busy;
    panel->leaveAllowed = leaveAllowed;
    m_log.clear();
    // close() returns whether the close was accepted; when refused, the window stays visible and
    // the panel never hears aboutToClose.
    QCOMPARE(m_frame->close(), closed);
    QCOMPARE(m_frame->isVisible(), !closed);
    QCOMPARE(m_log, calls);
    // Closing does not clear the busy flag the test set on the panel.
    QCOMPARE(m_frame->isCurrentPanelBusy(), busy);
}

void TstMainFrame::waitingOverlayKeepsFirstCallback()
{
    m_frame->show();
    QStringList calls;
    QObject owner;
    // The first request carries a callback and an owner object; while the overlay shows, the title
    // bar's menu button is disabled.
    showWaitingDlg(QStringLiteral("Connecting"), QStringLiteral("Cancel"),
                   [&calls](QString id, QObject *object) { calls << QStringLiteral("first:%1:%2").arg(id).arg(object != nullptr); },
                   &owner);
    QPointer<WaittingWidget> overlay = m_frame->waitingOverlay();
    QVERIFY(overlay);
    auto *menuButton = m_frame->titleBar()->findChild<QToolButton *>(QStringLiteral("btnMenu_More"));
    QVERIFY(!menuButton->isEnabled());

    showWaitingDlg(QStringLiteral("Still connecting"), QStringLiteral("Stop"),
                   [&calls](QString, QObject *) { calls << QStringLiteral("second"); });
    // A second request while waiting reuses the same overlay and takes its new texts, but its
    // callback is ignored.
    QCOMPARE(m_frame->waitingOverlay(), overlay.data());

    QPushButton *cancel = nullptr;
    // The overlay holds more than one button; the last visible one is taken as the cancel button.
    for (QPushButton *button : overlay->findChildren<QPushButton *>()) {
        if (button->isVisible())
            cancel = button;
    }
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Stop"));
    cancel->click();
    // Only the first callback ran, with the id "MainFrame" and a non-null object (the bool prints
    // as 1).
    QCOMPARE(calls, QStringList{"first:MainFrame:1"});
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->waitingOverlay(), zdtest::kHangBoundMs);
    // Cancelling removes the overlay but leaves the menu disabled; only closeWaitingDlg() enables
    // it again.
    QVERIFY(!menuButton->isEnabled()); // until the owner closes the wait

    closeWaitingDlg();
    QVERIFY(menuButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!overlay, zdtest::kHangBoundMs);
}

void TstMainFrame::globalsWithoutMainWindow()
{
    m_frame.reset();
    QVERIFY(!::mainFrame);
    // With no main window, the global helpers must return quietly.
    showToast(QStringLiteral("nobody sees this"));
    showWaitingDlg(QStringLiteral("nobody waits"));
    closeWaitingDlg();
    QVERIFY(QApplication::topLevelWidgets().count() >= 0); // reached without a crash
}

void TstMainFrame::ftpFolderThatCannotBeCreated()
{
    FtpServer *running = m_frame->ftpServer();
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    ZDSettings::instance()->setValue(QStringLiteral("dir"), blocker + QStringLiteral("/ftp"), QStringLiteral("ftp"));

    m_frame->startFtpServer();
    QCOMPARE(m_frame->ftpServer(), running); // the old server keeps running
    ToastLabel *toast = m_frame->findChild<ToastLabel *>();
    QVERIFY(toast);
    // The toast reads "FTP:" followed by a message and ends with the folder that could not be
    // created.
    QVERIFY2(toast->text().startsWith(QStringLiteral("FTP:")) && toast->text().endsWith(blocker + QStringLiteral("/ftp")),
             qPrintable(toast->text()));

    // Puts the default FTP folder back so later tests start the server there.
    ZDSettings::instance()->setValue(QStringLiteral("dir"), ZDConfig::instance()->dataPath(QStringLiteral("ftp")), QStringLiteral("ftp"));
}

namespace {

// A logged-in-or-not control connection that answers NOOP while its server lives.
bool answersNoop(QTcpSocket &socket)
{
    // Drops the greeting and any earlier replies, so only the answer to this NOOP is read.
    socket.readAll();
    socket.write("NOOP\r\n");
    QByteArray reply;
    (void)QTest::qWaitFor([&]() {
        reply += socket.readAll();
        return reply.contains('\n') || socket.state() != QAbstractSocket::ConnectedState;
    }, zdtest::kHangBoundMs);
    // 530 (not logged in) and 200 both show a live server; an empty or other reply counts as
    // false.
    return reply.startsWith("530") || reply.startsWith("200");
}

bool connectControl(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // True once the server's greeting, or any byte, has arrived within the bound.
    return QTest::qWaitFor([&]() { return socket.bytesAvailable() > 0 || socket.canReadLine(); }, zdtest::kHangBoundMs);
}

} // namespace

// Closing the settings (Cancel, or a change of pruning only) keeps the server and its clients;
// a new port starts a new server there.
void TstMainFrame::ftpRestartOnlyWhenChanged()
{
    FtpServer *running = m_frame->ftpServer();
    QVERIFY(running && running->isListening());
    QTcpSocket client;
    QVERIFY(connectControl(client, running->serverPort()));

    // Registered before settingFtp() opens the dialog, so the dialog is cancelled inside that
    // call.
    widgettest::whenModal<FtpSettingDialog>([](FtpSettingDialog *dialog) { dialog->cancelButton()->click(); });
    m_frame->settingFtp();
    QCOMPARE(m_frame->ftpServer(), running);
    // The old control connection still answers, so cancelling did not restart the server.
    QVERIFY(answersNoop(client));

    // A change of ftpSaveDate alone must keep the same server and its clients.
    ZDSettings::instance()->setValue(QStringLiteral("ftpSaveDate"), 3, QStringLiteral("ftp"));
    m_frame->startFtpServer();
    QCOMPARE(m_frame->ftpServer(), running);
    QVERIFY(answersNoop(client));

    const QVariant stored = ZDSettings::instance()->value(QStringLiteral("port"), QStringLiteral("ftp"));
    // Restores the stored port even when a check below fails and returns early.
    auto restore = qScopeGuard([stored]() { ZDSettings::instance()->setValue(QStringLiteral("port"), stored, QStringLiteral("ftp")); });
    QTcpServer probe;
    // Port 0 lets the system pick a free port; closing the probe frees that port for the new FTP
    // server.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 newPort = probe.serverPort();
    probe.close();
    ZDSettings::instance()->setValue(QStringLiteral("port"), newPort, QStringLiteral("ftp"));
    m_frame->startFtpServer();
    QVERIFY(m_frame->ftpServer() && m_frame->ftpServer()->isListening());
    QCOMPARE(m_frame->ftpServer()->serverPort(), newPort);
    // Replacing the server drops the clients of the old one.
    QVERIFY(QTest::qWaitFor([&]() { return client.state() == QAbstractSocket::UnconnectedState; }, zdtest::kHangBoundMs));
    QTcpSocket again;
    QVERIFY(connectControl(again, newPort));
    QVERIFY(answersNoop(again));
}

void TstMainFrame::ftpListenFailureReported_data()
{
    QTest::addColumn<int>("port");
    // -1 marks the case that first takes a free port with a local listener; the other rows are
    // used as the port directly.
    QTest::newRow("in use") << -1;
    QTest::newRow("70000") << 70000;
    QTest::newRow("0") << 0;
}

void TstMainFrame::ftpListenFailureReported()
{
    QFETCH(int, port);
    const QVariant stored = ZDSettings::instance()->value(QStringLiteral("port"), QStringLiteral("ftp"));
    auto restore = qScopeGuard([stored]() { ZDSettings::instance()->setValue(QStringLiteral("port"), stored, QStringLiteral("ftp")); });
    QTcpServer taken;
    if (port < 0) {
        // Listening on any IPv4 address with port 0 takes a free port; keeping taken open makes
        // the FTP server's listen on it fail.
        QVERIFY(taken.listen(QHostAddress::AnyIPv4, 0));
        port = taken.serverPort();
    }
    ZDSettings::instance()->setValue(QStringLiteral("port"), port, QStringLiteral("ftp"));
    m_frame->startFtpServer();
    // A failed start leaves either no server or one that is not listening.
    QVERIFY(!m_frame->ftpServer() || !m_frame->ftpServer()->isListening());
    ToastLabel *toast = m_frame->findChild<ToastLabel *>();
    QVERIFY(toast);
    // The toast starts with "FTP:", the translated listen error, ":" and the port; -1 rows report
    // the real taken port.
    const QString expected = QStringLiteral("FTP:") + translateText(QStringLiteral("#IDS_FTP_Listen_Error"))
                             + QStringLiteral(":") + QString::number(port);
    QVERIFY2(toast->text().startsWith(expected), qPrintable(toast->text()));
}

void TstMainFrame::fitToArea_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("fitted");
    QTest::addColumn<bool>("fits");
    QTest::newRow("fits a large screen") << QSize(1600, 1000) << QSize(1920, 1040) << QSize(1600, 1000) << true;
    // Worked example: 1600x1000 on 1366x728 with margins 100,100 becomes 1366-100 by 728-100, that
    // is 1266x628, and does not fit.
    QTest::newRow("cut on a small screen") << QSize(1600, 1000) << QSize(1366, 728) << QSize(1266, 628) << false;
    // Fitting is strict in width: 1920 on 1920 does not fit while 1919 does, yet fitSizeToArea
    // keeps both sizes unchanged.
    QTest::newRow("full width does not fit") << QSize(1920, 0) << QSize(1920, 1040) << QSize(1920, 0) << false;
    QTest::newRow("one pixel less fits") << QSize(1919, 0) << QSize(1920, 1040) << QSize(1919, 0) << true;
    QTest::newRow("no size fits") << QSize(0, 0) << QSize(1920, 1040) << QSize(0, 0) << true;
}

void TstMainFrame::fitToArea()
{
    QFETCH(QSize, size);
    QFETCH(QSize, available);
    QFETCH(QSize, fitted);
    QFETCH(bool, fits);
    QCOMPARE(fitSizeToArea(size, available, 100, 100), fitted);
    QCOMPARE(sizeFitsArea(size, available), fits);
}

static void initEveryResource()
{
    // Registers every compiled resource file, so QFile::exists and QImageReader can see each
    // ":/res/" path.
    Q_INIT_RESOURCE(morvane_images);
    Q_INIT_RESOURCE(morvane_led);
    Q_INIT_RESOURCE(morvane_fonts);
    Q_INIT_RESOURCE(morvane_style);
    Q_INIT_RESOURCE(morvane_dataformat);
    Q_INIT_RESOURCE(scannerview_output);
    Q_INIT_RESOURCE(translations);
}

// Every ":/res/" file the program's sources name exists, and every picture among them reads: a
// misspelt or never-drawn icon only shows as a blank button and a warning in the log.
void TstMainFrame::everyNamedResourceExists()
{
    initEveryResource();
    // Matches a quoted literal that starts with :/res/ and ends in an extension. Quotes, '%', '<'
    // and the ellipsis character cannot appear in the path part.
    const QRegularExpression literal(QStringLiteral(R"re(":/res/[^"%<\x{2026}]+\.(\w+)")re"));
    QStringList paths;
    // Scans every .cpp and .h below the app sources, in all subdirectories.
    QDirIterator it(QStringLiteral(MORVANE_SOURCE_DIR "/app"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // mid(1).chopped(1) strips the surrounding quotes from the whole match, leaving the
        // resource path.
        for (auto m = literal.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();)
            paths << m.next().captured(0).mid(1).chopped(1);
    }
    paths.removeDuplicates();
    // More than 100 distinct paths shows the scan found the sources; an empty scan would otherwise
    // pass with nothing missing.
    QVERIFY2(paths.size() > 100, qPrintable(QString::number(paths.size())));
    const QStringList pictures{"png", "svg", "jpg", "bmp", "gif", "ico"};
    QStringList missing;
    for (const QString &path : qAsConst(paths)) {
        const bool picture = pictures.contains(QFileInfo(path).suffix().toLower());
        // Pictures must also decode, so a file that exists but cannot be read as an image is
        // reported too.
        if (!QFile::exists(path) || (picture && QImageReader(path).read().isNull()))
            missing << path;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

QTEST_MAIN(TstMainFrame)
#include "tst_mainframe.moc"
