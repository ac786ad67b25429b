// The update check: the protocol against a service on 127.0.0.1:9000 inside the test network,
// the package download and its check, and the states of the update dialog.

#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "base/ZDUpdater.h"
#include "shell/CheckUpdateDlg.h"
#include "widgets/NMessageBox.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Path the updater posts its check to. answerCheck registers replies under it, and the tests
// compare each recorded request path with it.
const QByteArray kCheckPath = "/morvane/v1.0.0/checkUpdate";
// Package body that servePackage hands out. Only its MD5 digest and whether a file with it is left
// behind get checked, so its bytes need no meaning.
const QByteArray kPackage = "PK\x03\x04 not really a zip, but bytes to check";

// Lower-case hex digest, the form offer() puts into the "md5" field. The download rows also try an
// upper-case copy of it.
QByteArray md5Of(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// Builds a check reply with code "0000" and a package URL on the loopback listener, splicing md5,
// version and extra into the JSON text as raw bytes. Because of that, extra must begin with a
// comma. For example, offer("0123") ends with "Version":"V1.2",...,"md5":"0123"}. An empty md5
// still gives an "md5":"" field, which the download treats as having no digest.
QByteArray offer(const QByteArray &md5, const QByteArray &version = "V1.2", const QByteArray &extra = QByteArray())
{
    return "{\"code\":\"0000\",\"AppName\":\"Morvane\",\"Version\":\"" + version
        + "\",\"Url\":\"http://127.0.0.1:9000/pkg/Morvane.zip\",\"md5\":\"" + md5 + "\"" + extra + "}";
}

// Writes the "host" key of the "update" settings group. init clears it before every test, so a
// check sends nothing unless a test sets a host first.
void setHost(const QString &host)
{
    ZDSettings::instance()->setValue(QStringLiteral("host"), host, QStringLiteral("update"));
}

// Resolves a translation key through the tables loaded in initTestCase, so expected texts follow
// the loaded "en" language rather than literals.
QString text(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

} // namespace

// Test class. m_server lives for the whole run and its recorded requests pile up across tests.
// Tests therefore count requests from a size taken just before they act.
class TestUpdater : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    // True only inside the test network with the listener bound to the service port. Every test
    // that needs the network skips or fails on it.
    bool m_listening = false;

    // Sets the reply for the check path, with status 200 unless given. Each test sets it again
    // before acting because the listener keeps its answers between tests.
    void answerCheck(const QByteArray &body, int status = 200)
    {
        LoopbackHttpServer::Answer a;
        a.status = status;
        a.body = body;
        m_server.setAnswer(kCheckPath, a);
    }

    // Serves the package at the path in offer()'s URL. When slowly is set, the chunk size is half
    // the body plus one, so the body goes out in two chunks 250 ms apart. For example, a 10-byte
    // body is sent as 6 then 4 bytes.
    void servePackage(const QByteArray &data, bool slowly = false)
    {
        LoopbackHttpServer::Answer a;
        a.body = data;
        if (slowly) {
            a.chunkSize = data.size() / 2 + 1;
            a.chunkDelayMs = 250;
        }
        m_server.setAnswer("/pkg/Morvane.zip", a);
    }

    // Folder the updater downloads into. download checks that downloadFolder() matches it, and
    // init empties it before each test.
    QString upgradeFolder() const { return ZDConfig::instance()->dataRoot() + QStringLiteral("/upgrade"); }

private slots:
    void initTestCase()
    {
        // Silences debug output for the whole run.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // ZD_DATA_PATH must name a data root. The next check fails the whole run when it is empty.
        ZDConfig::instance()->setDataRootForTest(qEnvironmentVariable("ZD_DATA_PATH"));
        QVERIFY(!ZDConfig::instance()->dataRoot().isEmpty());
        initWidgetResources();
        QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
        // Proves the "en" tables loaded, since later expected texts come from the same lookup.
        QCOMPARE(text("#IDS_UpgradeChecking_Failed"), QStringLiteral("No update service is configured, or it could not be reached."));
        // Port 9000 is only ours inside the test network's own namespace.
        m_listening = zdtest::insideTestNetwork() && m_server.listen(ZDUpdater::kServicePort);
    }

    // Runs before every test function and data row. Clearing the host makes "no host" the starting
    // state. Recreating the folder lets download list exactly what the current row left.
    void init()
    {
        setHost(QString());
        QDir(upgradeFolder()).removeRecursively();
        QDir().mkpath(upgradeFolder());
    }

    // Only a bare host name or IPv4 address yields a URL, to which port 9000 and the check path
    // are added. A port, scheme, path, user part, IPv6 address or inner space all give an empty
    // URL.
    void checkUrl_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("name") << "updates.example.com" << "http://updates.example.com:9000/morvane/v1.0.0/checkUpdate";
        QTest::newRow("ipv4") << "127.0.0.1" << "http://127.0.0.1:9000/morvane/v1.0.0/checkUpdate";
        QTest::newRow("with port") << "example.com:80" << "";
        QTest::newRow("with scheme") << "http://example.com" << "";
        QTest::newRow("with path") << "example.com/x" << "";
        QTest::newRow("with user") << "me@example.com" << "";
        QTest::newRow("ipv6") << "::1" << "";
        QTest::newRow("space inside") << "exa mple.com" << "";
    }
    void checkUrl()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        QCOMPARE(ZDUpdater::checkUrl(host).toString(), url);
    }

    void requestBodyAndFileName()
    {
        // The request body is fixed: the app name and the running version.
        QCOMPARE(ZDUpdater::checkRequestBody(), QByteArray("{\"AppName\":\"Morvane\",\"Version\":\"V2.03.005.2\"}"));
        // The name is "<app>_V<version>.zip", so version "V1.2" gives a doubled "VV".
        QCOMPARE(ZDUpdater::packageFileName(QStringLiteral("Morvane"), QStringLiteral("V1.2")), QStringLiteral("Morvane_VV1.2.zip"));
        // Slashes and spaces become underscores, so "../../x/1 2" gives ".._.._x_1_2" and the name
        // cannot leave the upgrade folder.
        QCOMPARE(ZDUpdater::packageFileName(QStringLiteral("Morvane"), QStringLiteral("../../x/1 2")), QStringLiteral("Morvane_V.._.._x_1_2.zip"));
    }

    // The default: no host, nothing sent, the check fails at once. The updater sends through one
    // request object, one request at a time, and the event loop does not run before its next
    // check: a request of the first check would still hold that object, so the marker check with
    // a host would fail at once instead of reaching the listener, which sees that one alone.
    void emptyHostSendsNothing()
    {
        // Skips outside the test network. The QVERIFY after it fails when inside the network but
        // the port could not be bound.
        if (!m_listening)
            ZD_REQUIRE_TEST_NETWORK();
        QVERIFY(m_listening);
        answerCheck("{}");
        const int before = m_server.requests().size();
        ZDUpdater updater;
        QSignalSpy result(&updater, &ZDUpdater::checkForUpdateResult);
        // With no host, checkForUpdate still returns true.
        QVERIFY(updater.checkForUpdate());
        QCOMPARE(result.count(), 1);
        // With no host, the result -2 is emitted before checkForUpdate returns, so no wait is
        // needed.
        QCOMPARE(result.first().first().toInt(), -2);
        setHost(QStringLiteral("127.0.0.1"));
        QVERIFY(updater.checkForUpdate());
        // This check does reach the listener. "{}" is not an offer, so the result is 0.
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 2, zdtest::kHangBoundMs);
        QCOMPARE(result.at(1).first().toInt(), 0);
        // Exactly one request across both checks, so the hostless check sent nothing.
        QCOMPARE(m_server.requests().size() - before, 1);
        QCOMPARE(m_server.requests().constLast().path, kCheckPath);
    }

    // Result codes as seen here: 1 for an offer, 0 for any reply that is not one, and -2 for an
    // HTTP error. An offer needs code "0000", the exact app name with its case, a non-empty
    // version and a URL. A missing md5 does not stop it.
    void checkResult_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("result");
        QTest::newRow("offer without md5") << QByteArray("{\"code\":\"0000\",\"AppName\":\"Morvane\",\"Version\":\"2\",\"Url\":\"http://127.0.0.1:9000/p.zip\"}") << 200 << 1;
        QTest::newRow("offer") << offer("0123") << 200 << 1;
        QTest::newRow("other code") << QByteArray("{\"code\":\"0001\",\"AppName\":\"Morvane\",\"Version\":\"2\",\"Url\":\"http://h/p.zip\"}") << 200 << 0;
        QTest::newRow("app name case") << QByteArray("{\"code\":\"0000\",\"AppName\":\"morvane\",\"Version\":\"2\",\"Url\":\"http://h/p.zip\"}") << 200 << 0;
        QTest::newRow("empty version") << QByteArray("{\"code\":\"0000\",\"AppName\":\"Morvane\",\"Version\":\"\",\"Url\":\"http://h/p.zip\"}") << 200 << 0;
        QTest::newRow("no url") << QByteArray("{\"code\":\"0000\",\"AppName\":\"Morvane\",\"Version\":\"2\"}") << 200 << 0;
        QTest::newRow("empty object") << QByteArray("{}") << 200 << 0;
        QTest::newRow("not json") << QByteArray("<html>") << 200 << 0;
        QTest::newRow("array") << QByteArray("[1]") << 200 << 0;
        QTest::newRow("http error") << QByteArray("{}") << 404 << -2;
    }
    // Besides the result, every row checks the request shape: a POST to the check path with a JSON
    // content type and the fixed body.
    void checkResult()
    {
        if (!m_listening)
            ZD_REQUIRE_TEST_NETWORK();
        QVERIFY(m_listening);
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(int, result);
        answerCheck(reply, status);
        setHost(QStringLiteral("127.0.0.1"));
        const int before = m_server.requests().size();
        ZDUpdater updater;
        QSignalSpy spy(&updater, &ZDUpdater::checkForUpdateResult);
        updater.checkForUpdate();
        QVERIFY(spy.wait(zdtest::kHangBoundMs));
        QCOMPARE(spy.first().first().toInt(), result);
        // Takes the first request this row caused. value() yields an empty Request when none
        // arrived, and the comparisons below then fail.
        const LoopbackHttpServer::Request sent = m_server.requests().value(before);
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, kCheckPath);
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(sent.body, ZDUpdater::checkRequestBody());
    }

    // Every row offers an update, so the check always gives 1 and the rows differ only in the
    // download.
    void download_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("sent");      // the package was asked for
        QTest::addColumn<QString>("fileLeft"); // in the upgrade folder afterwards
        QTest::newRow("verified") << offer(md5Of(kPackage)) << 1 << true << "Morvane_VV1.2.zip";
        // The digest comparison ignores letter case.
        QTest::newRow("verified, upper-case digest") << offer(md5Of(kPackage).toUpper()) << 1 << true << "Morvane_VV1.2.zip";
        // A mismatched package stays on disk under its name, but the result is -2.
        QTest::newRow("digest mismatch keeps the file") << offer(md5Of("other")) << -2 << true << "Morvane_VV1.2.zip";
        // Without a digest, no download request is made at all.
        QTest::newRow("no digest: not downloaded") << offer(QByteArray()) << -2 << false << "";
        QTest::newRow("unsafe version stays inside") << offer(md5Of(kPackage), "../../evil") << 1 << true << "Morvane_V.._.._evil.zip";
        // A "size" field given as text does not stop the offer or the download.
        QTest::newRow("size as text") << offer(md5Of(kPackage), "V3", ",\"size\":\"77\"") << 1 << true << "Morvane_VV3.zip";
    }
    void download()
    {
        if (!m_listening)
            ZD_REQUIRE_TEST_NETWORK();
        QVERIFY(m_listening);
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(bool, sent);
        QFETCH(QString, fileLeft);
        answerCheck(reply);
        servePackage(kPackage);
        setHost(QStringLiteral("127.0.0.1"));
        ZDUpdater updater;
        // The download goes to the data root's upgrade folder.
        QCOMPARE(updater.downloadFolder(), upgradeFolder());
        QSignalSpy checked(&updater, &ZDUpdater::checkForUpdateResult);
        QSignalSpy finished(&updater, &ZDUpdater::downloadFinished);
        updater.checkForUpdate();
        QVERIFY(checked.wait(zdtest::kHangBoundMs));
        QCOMPARE(checked.first().first().toInt(), 1);
        const int before = m_server.requests().size();
        // downloadInstaller returns whether it asked for the package.
        QCOMPARE(updater.downloadInstaller(), sent);
        // downloadFinished arrives once in every row, including the no-digest row that sends
        // nothing.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, zdtest::kHangBoundMs);
        QCOMPARE(finished.first().first().toInt(), result);
        QCOMPARE(m_server.requests().size() - before, sent ? 1 : 0);
        QCOMPARE(QDir(upgradeFolder()).entryList(QDir::Files),
                 fileLeft.isEmpty() ? QStringList() : QStringList{fileLeft});
        // packageFile names an existing file only after a verified download, even though a
        // mismatched file is left in the folder.
        QCOMPARE(updater.packageFile().isFile(), result == 1);
        // There is no updater program here: installing fails and the program keeps running.
        QCOMPARE(updater.installUpdate(), ZDUpdater::Install::Failed);
    }

    // An updater program that is there but cannot be started: the install fails, and the
    // program keeps running instead of ending without its update.
    void updaterThatCannotStart()
    {
        if (!m_listening)
            ZD_REQUIRE_TEST_NETWORK();
        QVERIFY(m_listening);
        answerCheck(offer(md5Of(kPackage)));
        servePackage(kPackage);
        setHost(QStringLiteral("127.0.0.1"));
        // Builds a program folder whose update/Update.exe exists but has no execute permission.
        QTemporaryDir program;
        const QString updaterFile = program.filePath(QStringLiteral("update/Update.exe"));
        QVERIFY(QDir().mkpath(QFileInfo(updaterFile).path()));
        QFile file(updaterFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n") > 0);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)); // not executable
        ZDConfig::instance()->setProgramFolderForTest(program.path());
        // Resets the program folder when the test ends, even on a failed check, so later tests use
        // the shipped folder.
        auto restore = qScopeGuard([] { ZDConfig::instance()->setProgramFolderForTest(QString()); });
        // The updater program path is resolved under the program folder set for the test.
        QCOMPARE(ZDUpdater::updaterProgramPath(), updaterFile);

        ZDUpdater updater;
        QSignalSpy checked(&updater, &ZDUpdater::checkForUpdateResult);
        QSignalSpy finished(&updater, &ZDUpdater::downloadFinished);
        updater.checkForUpdate();
        QVERIFY(checked.wait(zdtest::kHangBoundMs));
        QVERIFY(updater.downloadInstaller());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, zdtest::kHangBoundMs);
        QCOMPARE(finished.first().first().toInt(), 1);
        ZDUpdater::Install result = ZDUpdater::Install::Started;
        // endsEventLoop reports whether the call ended the application's event loop. False means
        // installUpdate returned Failed and the program keeps running.
        QVERIFY(!zdtest::endsEventLoop([&] { result = updater.installUpdate(); }));
        QCOMPARE(result, ZDUpdater::Install::Failed);
    }

    // Needs no network. Without a prior check, downloadInstaller returns false and emits -2 at
    // once.
    void downloadWithoutCheckFails()
    {
        ZDUpdater updater;
        QSignalSpy finished(&updater, &ZDUpdater::downloadFinished);
        QVERIFY(!updater.downloadInstaller());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), -2);
    }

    // Each row gives the final status text, the close button's text in that state, and whether the
    // install button shows. The install button appears only after a verified download.
    void dialogStates_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("closeText");
        QTest::addColumn<bool>("installVisible");
        QTest::newRow("no service configured") << "" << QByteArray() << text("#IDS_UpgradeChecking_Failed") << text("#IDS_Close") << false;
        QTest::newRow("up to date") << "127.0.0.1" << QByteArray("{}") << text("#IDS_AlreadyLatestVersion") << text("#IDS_OK") << false;
        QTest::newRow("downloaded") << "127.0.0.1" << offer(md5Of(kPackage)) << text("#IDS_UpdatePkgDownload_Success") << text("#IDS_Cancel") << true;
        QTest::newRow("no digest") << "127.0.0.1" << offer(QByteArray()) << text("#IDS_UpdatePkgDownload_Failed") << text("#IDS_Cancel") << false;
    }
    void dialogStates()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        QFETCH(QString, closeText);
        QFETCH(bool, installVisible);
        // The row without a host needs no listener, so it also runs outside the test network.
        if (!host.isEmpty()) {
            if (!m_listening)
                ZD_REQUIRE_TEST_NETWORK();
            QVERIFY(m_listening);
        }
        answerCheck(reply);
        // Served slowly, so the dialog passes through its downloading state before it ends.
        servePackage(kPackage, true);
        setHost(host);
        CheckUpdateDlg dialog;
        dialog.show();
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("labStatus"));
        auto *close = dialog.findChild<QPushButton *>(QStringLiteral("IDD_CLOSE"));
        auto *install = dialog.findChild<QPushButton *>(QStringLiteral("IDD_OK"));
        auto *bar = dialog.findChild<QProgressBar *>();
        QVERIFY(label && close && install && bar);
        // The dialog opens at a fixed 480 by 190 size.
        QCOMPARE(dialog.size(), QSize(480, 190));
        // Waits until the status label reaches the row's final text, which can take a check and a
        // download.
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), status, zdtest::kHangBoundMs);
        QCOMPARE(close->text(), closeText);
        QCOMPARE(install->isVisible(), installVisible);
        if (installVisible) {
            QVERIFY(bar->isVisible());
            QCOMPARE(bar->value(), 100);
            // The progress bar text is white in the Inactive colour group.
            QCOMPARE(bar->palette().color(QPalette::Inactive, QPalette::Text), QColor(Qt::white));
            // No updater program on this system: a message box says so and the dialog stays.
            bool boxSeen = false;
            // The click below blocks inside the message box's own loop. A 20 ms poll finds the box
            // as the active modal widget and closes it, which lets the click return.
            QTimer poll;
            connect(&poll, &QTimer::timeout, [&] {
                if (auto *box = qobject_cast<NMessageBox *>(QApplication::activeModalWidget())) {
                    boxSeen = true;
                    box->done(0);
                }
            });
            poll.start(20);
            // Stops polling after the hang bound, so a missing box fails on boxSeen instead of
            // polling forever.
            QTimer::singleShot(zdtest::kHangBoundMs, &poll, &QTimer::stop);
            QTest::mouseClick(install, Qt::LeftButton);
            QVERIFY(boxSeen);
            QVERIFY(dialog.isVisible());
        }
        QTest::mouseClick(close, Qt::LeftButton);
        // Closing accepts the dialog in every state, whatever its button reads.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
