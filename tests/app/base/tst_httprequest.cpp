// ZDHttpRequest against a small HTTP server on 127.0.0.1.

#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "base/ZDHttpRequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QtTest>

using Code = ZDHttpRequest::ErrorCode;

namespace {

QByteArray readAll(const QString &path)
{
    // Returns marker bytes when the file cannot be read, so a comparison shows that marker instead
    // of passing or failing silently on empty data.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Succeeds only when every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray pattern(int size)
{
    // Fills with a..z repeating, for example "abc" for size 3, so truncated or reordered content
    // fails the comparison.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + i % 26);
    return data;
}

// Collects one request's outcome.
struct Outcome
{
    // Counted so tests can check that the finish callback fires exactly once.
    int calls = 0;
    Code code = Code::NoError;
    QByteArray body;
    QString path;
    QList<int> progress;

    ZDHttpRequest::PostFinished onPost()
    {
        // Each callback captures this, so the Outcome must stay alive for as long as the request
        // can still call it.
        return [this](Code c, const QByteArray &b) { ++calls; code = c; body = b; };
    }
    ZDHttpRequest::DownloadFinished onDownload()
    {
        return [this](Code c, const QString &p) { ++calls; code = c; path = p; };
    }
    ZDHttpRequest::Progress onProgress()
    {
        // Every report is kept in order; tests read the last one or collapse repeats.
        return [this](int p) { progress << p; };
    }
};

} // namespace

class TestHttpRequest : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_server.listen());
        LoopbackHttpServer::Answer json;
        json.body = R"({"ok":true})";
        m_server.setAnswer("/json", json);
        LoopbackHttpServer::Answer noLength = json;
        // The same body, sent without a Content-Length header.
        noLength.withLength = false;
        m_server.setAnswer("/json-nolength", noLength);
        LoopbackHttpServer::Answer missing;
        missing.status = 404;
        missing.body = "gone";
        m_server.setAnswer("/missing", missing);
        LoopbackHttpServer::Answer silent;
        // A silent answer never replies, so only a time-out ends the request.
        silent.silent = true;
        m_server.setAnswer("/silent", silent);
    }

    void post_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Code>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("with length") << "/json" << Code::NoError << QByteArray(R"({"ok":true})");
        QTest::newRow("without length") << "/json-nolength" << Code::NoError << QByteArray(R"({"ok":true})");
        // A 404 reports NetworkError but still hands back the body the server sent.
        QTest::newRow("404 keeps its body") << "/missing" << Code::NetworkError << QByteArray("gone");
    }
    void post()
    {
        QFETCH(QString, path);
        QFETCH(Code, code);
        QFETCH(QByteArray, body);
        ZDHttpRequest request;
        Outcome out;
        // requests() keeps every request since the server started, so this index picks out the one
        // this test sends.
        const int before = m_server.requests().size();
        request.post(QUrl(m_server.url(path)), R"({"AppName":"x"})", out.onPost(), out.onProgress());
        // The request counts as busy as soon as post() returns, before the event loop has run.
        QVERIFY(request.isBusy());
        QTRY_COMPARE(out.calls, 1);
        QCOMPARE(out.code, code);
        QCOMPARE(out.body, body);
        QVERIFY(!request.isBusy());
        // value() yields 0 on an empty list, so a missing report fails the comparison instead of
        // reading out of range.
        QCOMPARE(out.progress.value(out.progress.size() - 1), 100);
        const LoopbackHttpServer::Request sent = m_server.requests().value(before);
        QCOMPARE(sent.method, QByteArray("POST"));
        // The server stores header names in lower case.
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(sent.body, QByteArray(R"({"AppName":"x"})"));
    }

    void postInvalidUrlAnswersAtOnce()
    {
        ZDHttpRequest request;
        Outcome out;
        // An invalid URL is answered inside post() itself, before any event loop runs, and leaves
        // the helper free.
        request.post(QUrl(), "{}", out.onPost());
        QCOMPARE(out.calls, 1);
        QCOMPARE(out.code, Code::UrlIsInvalid);
        QVERIFY(out.body.isEmpty());
        QVERIFY(!request.isBusy());
        request.download(QUrl(QStringLiteral("http://[")), m_dir.path(), out.onDownload());
        QCOMPARE(out.calls, 2);
        QCOMPARE(out.code, Code::UrlIsInvalid);
        // An empty target folder is refused up front with its own code.
        request.download(QUrl(m_server.url(QStringLiteral("/json"))), QString(), out.onDownload());
        QCOMPARE(out.code, Code::LocalDirIsInvalid);
        QVERIFY(!request.isBusy());
    }

    // Each request ends at the time-out it was given: against a silent server, one given 300 ms
    // ends while one given far beyond the hang bound, started just before it, still waits. Had
    // both taken one time-out (the default), the earlier one would have ended first.
    void timeout()
    {
        ZDHttpRequest patient, hasty;
        Outcome waiting, out;
        const QUrl silent(m_server.url(QStringLiteral("/silent")));
        // The long-waiting request starts first; without a time-out of its own it would end before
        // the short one.
        patient.post(silent, "{}", waiting.onPost(), {}, 3 * zdtest::kHangBoundMs);
        hasty.post(silent, "{}", out.onPost(), {}, 300);
        QTRY_COMPARE_WITH_TIMEOUT(out.calls, 1, zdtest::kHangBoundMs);
        QCOMPARE(out.code, Code::NetworkError);
        QCOMPARE(waiting.calls, 0);
        QVERIFY(patient.isBusy());
    }

    // A second request while one runs is refused at once; the first ends normally, once.
    void busy()
    {
        LoopbackHttpServer::Answer slow;
        // Four 1000-byte chunks 50 ms apart keep the first download running while the next two
        // calls arrive.
        slow.body = pattern(4000);
        slow.chunkSize = 1000;
        slow.chunkDelayMs = 50;
        m_server.setAnswer("/slow.bin", slow);
        ZDHttpRequest request;
        Outcome first, second, third;
        request.download(QUrl(m_server.url(QStringLiteral("/slow.bin"))), m_dir.path(), first.onDownload());
        request.download(QUrl(m_server.url(QStringLiteral("/slow.bin"))), m_dir.path(), second.onDownload());
        request.post(QUrl(m_server.url(QStringLiteral("/json"))), "{}", third.onPost());
        // The refusal happens synchronously, with no path.
        QCOMPARE(second.calls, 1);
        QCOMPARE(second.code, Code::AlreadyRequesting);
        QVERIFY(second.path.isEmpty());
        QCOMPARE(third.code, Code::AlreadyRequesting);
        QTRY_COMPARE(first.calls, 1);
        QCOMPARE(first.code, Code::NoError);
        // The helper takes a request again once the first has ended; what the first still had
        // queued is delivered before the next one's answer.
        Outcome fourth;
        request.post(QUrl(m_server.url(QStringLiteral("/json"))), "{}", fourth.onPost());
        QTRY_COMPARE(fourth.calls, 1);
        QCOMPARE(fourth.code, Code::NoError);
        // Still one call after the fourth request finished: nothing from the first request is
        // delivered twice, and its file is complete.
        QCOMPARE(first.calls, 1);
        QCOMPARE(readAll(first.path), slow.body);
    }

    // The file is written as "<name>.part" and renamed when complete, into a folder made on demand.
    void downloadToPartThenRename()
    {
        LoopbackHttpServer::Answer pkg;
        pkg.body = pattern(3000);
        pkg.chunkSize = 1000;
        pkg.chunkDelayMs = 30;
        // The last segment of the URL path becomes the local file name.
        m_server.setAnswer("/dl/Morvane_V2.zip", pkg);
        const QString folder = m_dir.filePath(QStringLiteral("new/nested"));
        ZDHttpRequest request;
        Outcome out;
        QStringList seenDuringTransfer;
        // The listing is taken at every progress report, so the last one still shows only the
        // .part file; the rename happens after the final report.
        request.download(QUrl(m_server.url(QStringLiteral("/dl/Morvane_V2.zip"))), folder, out.onDownload(),
                         [&](int) { seenDuringTransfer = QDir(folder).entryList(QDir::Files); });
        QTRY_COMPARE(out.calls, 1);
        QCOMPARE(out.code, Code::NoError);
        QCOMPARE(seenDuringTransfer, QStringList{QStringLiteral("Morvane_V2.zip.part")});
        // The reported path is absolute and has lost the .part suffix.
        QCOMPARE(out.path, QDir(folder).absoluteFilePath(QStringLiteral("Morvane_V2.zip")));
        QCOMPARE(readAll(out.path), pkg.body);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Morvane_V2.zip")});
    }

    // A failed download leaves the previous file as it was; a good one replaces it.
    void failedDownloadKeepsPreviousFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Code>("code");
        QTest::newRow("404") << "/missing" << Code::NetworkError;
        QTest::newRow("cut short") << "/cut" << Code::NetworkError;
        QTest::newRow("no answer") << "/silent" << Code::NetworkError;
        QTest::newRow("complete") << "/json" << Code::NoError;
    }
    void failedDownloadKeepsPreviousFile()
    {
        QFETCH(QString, path);
        QFETCH(Code, code);
        LoopbackHttpServer::Answer cut;
        cut.body = pattern(1500);
        // The header announces 5000 bytes but only 1500 arrive, so the transfer ends short.
        cut.announcedLength = 5000;
        m_server.setAnswer("/cut", cut);
        const QString target = m_dir.filePath(QStringLiteral("keep/pkg.zip"));
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        // A good earlier file and a stale .part both exist before each row runs.
        QVERIFY(writeAll(target, "previous good file"));
        QVERIFY(writeAll(target + QStringLiteral(".part"), "stale part"));
        ZDHttpRequest request;
        Outcome out;
        // The arguments after the progress callback are the file name, no expected size, and a 500
        // ms time-out so the silent row ends quickly.
        request.download(QUrl(m_server.url(path)), QFileInfo(target).path(), out.onDownload(), {},
                         QStringLiteral("pkg.zip"), 0, 500);
        QTRY_COMPARE_WITH_TIMEOUT(out.calls, 1, zdtest::kHangBoundMs);
        QCOMPARE(out.code, code);
        QCOMPARE(readAll(target), code == Code::NoError ? QByteArray(R"({"ok":true})") : QByteArray("previous good file"));
        // The stale .part is gone whether the download failed or succeeded.
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
        QCOMPARE(out.path.isEmpty(), code != Code::NoError);
    }

    void progress_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QList<int>>("reports");
        // 999 bytes with a length yields no intermediate percentage, only the final 100. Without a
        // length, 1000 of an expected 2000 gives 50, and a body larger than expected is capped at
        // 100. With no expected size nothing is reported until the final 100.
        QTest::newRow("999 bytes: only the final 100") << 999 << true << qint64(0) << QList<int>{100};
        QTest::newRow("no length, expected 2000") << 2000 << false << qint64(2000) << QList<int>{50, 100};
        QTest::newRow("no length, larger than expected") << 3000 << false << qint64(2000) << QList<int>{50, 100};
        QTest::newRow("no length, nothing expected") << 3000 << false << qint64(0) << QList<int>{100};
        QTest::newRow("with length") << 2000 << true << qint64(0) << QList<int>{50, 100};
    }
    void progress()
    {
        QFETCH(int, size);
        QFETCH(bool, withLength);
        QFETCH(qint64, expected);
        QFETCH(QList<int>, reports);
        LoopbackHttpServer::Answer file;
        file.body = pattern(size);
        file.withLength = withLength;
        file.chunkSize = 1000;
        file.chunkDelayMs = 250; // the reply reports progress at most every 100 ms
        m_server.setAnswer("/progress.bin", file);
        ZDHttpRequest request;
        Outcome out;
        request.download(QUrl(m_server.url(QStringLiteral("/progress.bin"))), m_dir.path(), out.onDownload(),
                         out.onProgress(), QString(), expected);
        QTRY_COMPARE(out.calls, 1);
        QCOMPARE(out.code, Code::NoError);
        QList<int> distinct;
        // Runs of the same percentage are collapsed, since a reply may report the same progress
        // more than once.
        for (int p : out.progress)
            if (distinct.isEmpty() || distinct.last() != p)
                distinct << p;
        QCOMPARE(distinct, reports);
    }

    // Destroying the helper mid-transfer stops it without a callback and drops the partial file.
    void destroyedWhileDownloading()
    {
        LoopbackHttpServer::Answer slow;
        slow.body = pattern(3000);
        slow.chunkSize = 1000;
        slow.chunkDelayMs = 200;
        m_server.setAnswer("/abandoned.bin", slow);
        const QString folder = m_dir.filePath(QStringLiteral("abandoned"));
        Outcome out;
        // Made on the heap so it can be deleted in the middle of the transfer.
        auto *request = new ZDHttpRequest;
        request->download(QUrl(m_server.url(QStringLiteral("/abandoned.bin"))), folder, out.onDownload());
        QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/abandoned.bin.part")));
        // Waits past the first chunk so the transfer is well under way when the helper goes.
        QTest::qWait(250);
        delete request;
        // The server sees the transfer cut short; nothing more can arrive for it after that.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.closedByClient().contains("/abandoned.bin"), zdtest::kHangBoundMs);
        // Delivers anything still queued, so a late callback would show up in the count below.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(out.calls, 0);
        // The partial file was removed, and no finished file took its place.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    void percentageNeverAbove100()
    {
        // 999 of 999 gives -1, 1005 of 2000 truncates 50.25 to 50, and 5000 of 2000 is capped at
        // 100.
        QCOMPARE(ZDHttpRequest::progressPercentage(999, 999), -1);
        QCOMPARE(ZDHttpRequest::progressPercentage(1005, 2000), 50);
        QCOMPARE(ZDHttpRequest::progressPercentage(5000, 2000), 100);
    }

    void checkMd5_data()
    {
        // Lower-case hex digest of the file's content, "package".
        const QByteArray digest = QCryptographicHash::hash("package", QCryptographicHash::Md5).toHex();
        QTest::addColumn<QString>("md5");
        QTest::addColumn<bool>("match");
        QTest::newRow("lower case") << QString::fromLatin1(digest) << true;
        QTest::newRow("upper case") << QString::fromLatin1(digest).toUpper() << true;
        QTest::newRow("wrong length") << QString::fromLatin1(digest.left(31)) << false;
        QTest::newRow("other digest") << QStringLiteral("00000000000000000000000000000000") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void checkMd5()
    {
        QFETCH(QString, md5);
        QFETCH(bool, match);
        const QString file = m_dir.filePath(QStringLiteral("md5.bin"));
        QVERIFY(writeAll(file, "package"));
        QCOMPARE(ZDHttpRequest::checkMd5(file, md5, false), match);
        QVERIFY(QFile::exists(file));
        // The third argument asks for the file to be deleted on a mismatch.
        QCOMPARE(ZDHttpRequest::checkMd5(file, md5, true), match);
        // Removed on a mismatch only when asked, and never for an empty digest.
        QCOMPARE(QFile::exists(file), match || md5.isEmpty());
        // A file that does not exist never matches, whatever digest is given.
        QVERIFY(!ZDHttpRequest::checkMd5(m_dir.filePath(QStringLiteral("absent")), md5));
    }
};

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
