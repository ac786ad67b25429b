// The training service's call objects against the simulated service over loopback: what goes on
// the wire, the part scheduling, the failure texts, the pollers and the download.

#include "TestSupport.h"
#include "TrainingServiceFixture.h"

#include "training/service/TrainingServiceCalls.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QtTest>

using namespace servicetest;
using simtraining::Reply;
using simtraining::envelope;

namespace {

// Paths of the simulated service's endpoints. The kill path ends in a slash because the task id
// follows it, as the kill requests below show.
const QString kUpload = QStringLiteral("/file/upload/dataset");
const QString kMerge = QStringLiteral("/file/merge/dataset");
const QString kTrain = QStringLiteral("/python/process/train");
const QString kStatus = QStringLiteral("/python/process/task/status");
const QString kLog = QStringLiteral("/python/process/task/log");
const QString kKill = QStringLiteral("/python/process/kill/");
const QString kDownload = QStringLiteral("/file/download/result");

// One upload run: progress values, part events in order, and the result.
struct UploadRun
{
    // Values of uploadProgress in the order they reached this thread.
    QList<qlonglong> progress;
    QStringList events;     // "s<k>" started, "f<k>" finished, "end"
    // Set together with the result when uploadFinished arrives; upload() waits on it.
    bool done = false;
    bool success = false;
    QString msg;
};

} // namespace

// Lets Reply be a column type of QTest data rows.
Q_DECLARE_METATYPE(simtraining::Reply)

class TestTrainingCalls : public QObject
{
    Q_OBJECT
private:
    // Made anew in init for each test function, so every test has its own temporary folder and
    // running service.
    std::unique_ptr<Fixture> fx;

    // `whileRunning` runs once the upload's thread has started, before its end is waited for.
    void upload(UploadRun &run, const QString &zip, const QStringList &files = {},
                std::function<void(FileUpload *)> prepare = nullptr, std::function<void()> whileRunning = nullptr)
    {
        // Made without a parent so runCall can move it to its own thread; endCall deletes it.
        auto *call = new FileUpload(files);
        // With no archive given, the upload packs the listed files itself, as datasetArchiveNames
        // checks.
        if (!zip.isEmpty())
            call->usePackedArchive(zip);
        // Context object in the test thread. The upload emits from its own thread, so these
        // lambdas run queued here and touch run only on this thread; the QTRY wait below spins the
        // event loop that delivers them. Leaving the scope disconnects them before run goes away.
        QObject ctx;
        connect(call, &FileUpload::uploadProgress, &ctx, [&](qlonglong p) { run.progress << p; });
        connect(call, &FileUpload::partStarted, &ctx, [&](int k) { run.events << QStringLiteral("s%1").arg(k); });
        connect(call, &FileUpload::partFinished, &ctx, [&](int k) { run.events << QStringLiteral("f%1").arg(k); });
        connect(call, &FileUpload::uploadFinished, &ctx, [&](bool ok, QString msg) {
            run.done = true, run.success = ok, run.msg = msg, run.events << QStringLiteral("end");
        });
        // Runs while the call is still in this thread and before doUpload starts, so its
        // connections and checks are in place before any part goes out.
        if (prepare)
            prepare(call);
        QThread *thread = runCall(call, &FileUpload::doUpload);
        // Runs in the test thread while the upload works; held replies can be let go from here.
        if (whileRunning)
            whileRunning();
        // The wait processes events, and that is what delivers the queued signals above.
        QTRY_VERIFY_WITH_TIMEOUT(run.done, zdtest::kHangBoundMs);
        endCall(thread, call);
    }

private slots:
    // setUp fails when the temporary folder is invalid or the simulated service does not start.
    void init()
    {
        fx.reset(new Fixture);
        QVERIFY(fx->setUp(QStringLiteral(MORVANE_SOURCE_DATA)));
    }

    // Drops the fixture, destroying the service and removing the temporary folder.
    void cleanup() { fx.reset(); }

    void partsAndProgress_data()
    {
        QTest::addColumn<qint64>("partSize");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("parts");
        QTest::addColumn<QList<qlonglong>>("progress");
        // Rows use 1 KiB parts and parts of 0x3200000 (50 × 1024 × 1024) bytes. The part count is
        // the size divided by the part size, rounded up, and an empty archive still sends one part
        // of 0 bytes. With n parts the expected progress starts at 10, rises in steps of 80/n to
        // 90 and ends at 100, so two parts give 10, 50, 90, 100. A single full part gives 33, 66,
        // 100, and the empty archive gives 10, 66, 100.
        const qint64 s = 1024;
        QTest::newRow("exactly one part") << s << s << QList<qint64>{s} << QList<qlonglong>{33, 66, 100};
        QTest::newRow("one byte more") << s << s + 1 << QList<qint64>{s, 1} << QList<qlonglong>{10, 50, 90, 100};
        QTest::newRow("three and a byte") << s << 3 * s + 1 << QList<qint64>{s, s, s, 1}
                                          << QList<qlonglong>{10, 30, 50, 70, 90, 100};
        QTest::newRow("empty") << s << qint64(0) << QList<qint64>{0} << QList<qlonglong>{10, 66, 100};
        const qint64 real = 0x3200000;
        QTest::newRow("real size, one part") << real << real << QList<qint64>{real} << QList<qlonglong>{33, 66, 100};
        QTest::newRow("real size, one byte more") << real << real + 1 << QList<qint64>{real, 1}
                                                  << QList<qlonglong>{10, 50, 90, 100};
    }

    // The archive goes in parts of the part size; each part carries md5 and its index, and the
    // merge finds the concatenation's digest equal to the one sent.
    void partsAndProgress()
    {
        QFETCH(qint64, partSize);
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, parts);
        QFETCH(QList<qlonglong>, progress);
        // Timing is global, so the row's part size is set before the upload reads it.
        setTrainingServiceTiming(fastTiming(partSize));
        const QString zip = fx->path(QStringLiteral("prepared.zip"));
        // Noise keeps the archive's bytes incompressible and the same on every run.
        QVERIFY(writeBytes(zip, noise(size)));

        UploadRun run;
        upload(run, zip);
        QVERIFY2(run.success, qPrintable(run.msg));
        QCOMPARE(run.progress, progress);

        // Python's md5 of the file is the independent reference for the digest the upload kept.
        const QString md5 = pythonMd5(zip);
        QCOMPARE(TrainingContext::instance()->datasetMd5(), md5);
        const auto uploads = fx->service->requests(kUpload);
        // One upload request per part.
        QCOMPARE(uploads.size(), parts.size());
        QMap<int, qint64> seen;
        for (const auto &r : uploads) {
            // Each request has three form fields: the file, named by the digest, then md5, then
            // chunk, which holds the part's index. Each field carries a single header.
            QCOMPARE(r.parts.size(), 3);
            QCOMPARE(r.parts[0].disposition, "form-data; name=\"file\"; filename=\"" + md5.toLatin1() + '"');
            QCOMPARE(r.parts[1].disposition, QByteArray("form-data; name=\"md5\""));
            QCOMPARE(r.parts[1].body, md5.toLatin1());
            QCOMPARE(r.parts[2].disposition, QByteArray("form-data; name=\"chunk\""));
            for (const auto &p : r.parts)
                QCOMPARE(p.headers.size(), 1);
            // Keyed by chunk index, since the parts run at once and may arrive in any order.
            seen.insert(r.parts[2].body.toInt(), r.parts[0].size);
        }
        for (int k = 0; k < parts.size(); ++k)
            QCOMPARE(seen.value(k, -1), parts[k]);
        // One merge after all the parts, carrying the same digest.
        const auto merges = fx->service->requests(kMerge);
        QCOMPARE(merges.size(), 1);
        QCOMPARE(merges[0].queryValue(QStringLiteral("md5")), md5);
        QCOMPARE(fx->service->mergedDataset().isEmpty(), false);
    }

    // Ten parts at once; part k + 10 starts as soon as part k has finished, and not before.
    // The upload's network manager is made in the thread the upload runs in: made on the
    // creating thread and deleted on the worker, its internal objects could be freed while
    // the creating thread delivered an event to them (a crash seen under load).
    void managerMadeInTheUploadThread()
    {
        const QString zip = fx->path(QStringLiteral("prepared.zip"));
        QVERIFY(writeBytes(zip, noise(100)));
        // QPointer reads null once the manager is deleted with the call, so its thread is copied
        // while it still exists.
        QPointer<QNetworkAccessManager> made;
        QThread *madeIn = nullptr;
        UploadRun run;
        upload(run, zip, {}, [&](FileUpload *call) {
            // No manager exists before the upload runs, so it can only be made later.
            QVERIFY(call->findChildren<QNetworkAccessManager *>().isEmpty());
            // A direct connection runs in the upload's thread at the first progress value and
            // records where the manager lives. The reads below come after endCall has waited for
            // that thread to end.
            connect(call, &FileUpload::uploadProgress, call, [&, call] {
                if (!made) {
                    made = call->findChild<QNetworkAccessManager *>();
                    madeIn = made ? made->thread() : nullptr;
                }
            }, Qt::DirectConnection);
        });
        QVERIFY(run.done);
        QVERIFY(madeIn);
        // A thread other than the test's, which here is the upload's.
        QVERIFY(madeIn != QThread::currentThread());
    }

    void partScheduling()
    {
        // 512-byte parts and a 20 ms delay on every part reply, so the 25 parts overlap and the
        // window of ten stays full.
        setTrainingServiceTiming(fastTiming(512));
        fx->service->setDelay(kUpload, 20);
        const QString zip = fx->path(QStringLiteral("prepared.zip"));
        QVERIFY(writeBytes(zip, noise(25 * 512)));
        UploadRun run;
        upload(run, zip);
        QVERIFY2(run.success, qPrintable(run.msg));
        QStringList first;
        for (int k = 0; k < 10; ++k)
            first << QStringLiteral("s%1").arg(k);
        // The first ten events are the ten starts, s0 to s9, before any part finishes.
        QCOMPARE(run.events.mid(0, 10), first);
        for (int k = 10; k < 25; ++k) {
            // Part k must start in the very next event after part k-10 finished: one start for
            // each finish, and never earlier.
            const int finished = run.events.indexOf(QStringLiteral("f%1").arg(k - 10));
            const int started = run.events.indexOf(QStringLiteral("s%1").arg(k));
            QVERIFY2(finished >= 0 && started == finished + 1, qPrintable(run.events.join(' ')));
        }
        // Exactly one end.
        QCOMPARE(run.events.count(QStringLiteral("end")), 1);
    }

    void oneUploadFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<qlonglong>>("progress");
        // Every row uploads 100 bytes as one part, so progress stops at its first value, 33. A
        // status sent as text instead of a number, and a body that is not JSON, both fail with an
        // empty message. A 404 must name Not Found, and a 500 envelope gives its own text, x.
        Reply text;
        text.body = "{\"status\":\"200\"}";
        QTest::newRow("status as text") << text << false << QString() << QList<qlonglong>{33};
        Reply missing;
        missing.httpStatus = 404;
        missing.body = "gone";
        QTest::newRow("404") << missing << false << QStringLiteral("Not Found") << QList<qlonglong>{33};
        Reply notJson;
        notJson.body = "<html>busy</html>";
        QTest::newRow("not JSON") << notJson << false << QString() << QList<qlonglong>{33};
        Reply refusedByServer;
        refusedByServer.body = envelope(500, QStringLiteral("x"));
        QTest::newRow("status 500") << refusedByServer << false << QStringLiteral("x") << QList<qlonglong>{33};
        // The default Reply goes unused in this row; the url is pointed at a refusing port
        // instead.
        QTest::newRow("connection refused") << Reply() << true << QStringLiteral("refused") << QList<qlonglong>{33};
    }

    // A refused one-part upload ends the run with the reply's text and asks for no merge.
    void oneUploadFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, refused);
        QFETCH(QString, message);
        QFETCH(QList<qlonglong>, progress);
        const QString zip = fx->path(QStringLiteral("prepared.zip"));
        QVERIFY(writeBytes(zip, noise(100)));
        // Made in every row but used only when the row is refused.
        const zdtest::RefusingPort refusing;
        if (refused) {
            QVERIFY(refusing.port());
            ZDSettings::instance()->setValue(QStringLiteral("url"),
                                             QStringLiteral("http://127.0.0.1:%1").arg(refusing.port()),
                                             QStringLiteral("training"));
        } else {
            // The scripted reply answers the next upload request.
            fx->service->script(kUpload, reply);
        }
        UploadRun run;
        upload(run, zip);
        QVERIFY(!run.success);
        // An empty expected text means the message must be empty; otherwise the message must
        // contain it, in any case.
        if (message.isEmpty())
            QCOMPARE(run.msg, QString());
        else
            QVERIFY2(run.msg.contains(message, Qt::CaseInsensitive), qPrintable(run.msg));
        QCOMPARE(run.progress, progress);
        // No merge is asked for after a failed part.
        QCOMPARE(fx->service->requestCount(kMerge), 0);
    }

    // A failed part stops new starts; the report waits for the running parts, and the last
    // failure's text is the one reported.
    void failedPartWhileOthersRun()
    {
        setTrainingServiceTiming(fastTiming(256));
        const QString zip = fx->path(QStringLiteral("prepared.zip"));
        // Twelve 256-byte parts: ten start and two wait.
        QVERIFY(writeBytes(zip, noise(12 * 256)));
        // The answers in the order the parts' requests come (which part sends first is open):
        // a failure, a second failure, then successes, each let go after the one before it
        // reached the upload.
        Reply first;
        first.body = envelope(500, QStringLiteral("first"));
        Reply second;
        second.body = envelope(500, QStringLiteral("second"));
        Reply ok;
        ok.body = envelope(200, QStringLiteral("ok"));
        fx->service->script(kUpload, first);
        fx->service->script(kUpload, second);
        for (int i = 0; i < 8; ++i)
            fx->service->script(kUpload, ok);
        // While held, the service answers none of the upload requests until they are released, so
        // the order of the replies is set from here.
        fx->service->hold(kUpload);
        UploadRun run;
        const auto finishedParts = [&run] { return run.events.filter(QRegularExpression(QStringLiteral("^f"))).size(); };
        upload(run, zip, {}, nullptr, [&] {
            // All ten running parts are held; the long bounds allow for loaded machines.
            QTRY_COMPARE_WITH_TIMEOUT(fx->service->heldCount(kUpload), 10, 30000);
            // Each release lets one held request go with the next scripted reply. Waiting for its
            // finish event puts the second release after the first reply.
            QCOMPARE(fx->service->release(kUpload, 1), 1);
            QTRY_COMPARE_WITH_TIMEOUT(finishedParts(), 1, 30000);
            QCOMPARE(fx->service->release(kUpload, 1), 1);
            QTRY_COMPARE_WITH_TIMEOUT(finishedParts(), 2, 30000);
            // Two failures in and still no result: eight parts are still running.
            QVERIFY(!run.done);
            // The remaining eight get the ok replies.
            QCOMPARE(fx->service->release(kUpload), 8);
        });
        QVERIFY(!run.success);
        // The later failure's text is reported, not the first one's.
        QCOMPARE(run.msg, QStringLiteral("second"));
        QCOMPARE(run.events.last(), QStringLiteral("end"));
        QCOMPARE(run.events.count(QStringLiteral("end")), 1);
        // The failure stopped the two waiting parts from starting.
        QVERIFY(!run.events.contains(QStringLiteral("s10")));
        QVERIFY(!run.events.contains(QStringLiteral("s11")));
        QCOMPARE(finishedParts(), 10);
        // No part was sent after the ten (their threads have ended): the marker is the next request.
        const int before = fx->service->requests().size();
        // exchangeMarker sends one request; the total growing by exactly one shows that nothing
        // else came.
        QVERIFY(fx->service->exchangeMarker());
        QCOMPARE(fx->service->requests().size(), before + 1);
        QCOMPARE(fx->service->requestCount(kUpload), 10);
        QCOMPARE(fx->service->requestCount(kMerge), 0);
    }

    // A part that cannot be read back is reported only after the parts already running ended.
    void partUnreadableAtStart()
    {
        setTrainingServiceTiming(fastTiming(256));
        // A 200 ms delay keeps part 0 running while part 1 is read.
        fx->service->setDelay(kUpload, 200);
        const QString zip = fx->path(QStringLiteral("prepared.zip"));
        QVERIFY(writeBytes(zip, noise(5 * 256)));
        UploadRun run;
        upload(run, zip, {}, [&](FileUpload *call) {
            // Runs in the upload's thread right after part 0 started, before part 1 is read.
            connect(call, &FileUpload::partStarted, call, [zip](int k) { if (k == 0) QFile::remove(zip); },
                    Qt::DirectConnection);
        });
        QVERIFY(!run.success);
        QCOMPARE(run.msg, QStringLiteral("File Open fault"));
        // Part 1 emits no start because it fails on reading, and the end waits for part 0 to
        // finish.
        QCOMPARE(run.events, (QStringList{QStringLiteral("s0"), QStringLiteral("f0"), QStringLiteral("end")}));
    }

    // A service that accepts the exchange and then says nothing fails after the stall bound.
    void silentServiceFailsAfterStallBound()
    {
        TrainingServiceTiming t = fastTiming();
        // A 400 ms stall bound, for this test only.
        t.stallMs = 400;
        setTrainingServiceTiming(t);
        const QString zip = fx->path(QStringLiteral("prepared.zip"));
        QVERIFY(writeBytes(zip, noise(100)));
        Reply silent;
        // A silent reply accepts the request and never answers it.
        silent.silent = true;
        fx->service->script(kUpload, silent);
        QElapsedTimer clock;
        clock.start();
        UploadRun run;
        upload(run, zip);
        QVERIFY(!run.success);
        QVERIFY(!run.msg.isEmpty());
        // At least 350 ms, a margin of 50 ms below the 400 ms bound.
        QVERIFY(clock.elapsed() >= 350);
        // The short bound, not the program's two minutes.
        QVERIFY2(clock.elapsed() < TrainingServiceTiming().stallMs / 2, qPrintable(QString::number(clock.elapsed())));
    }

    // The archive keeps bare names; a second image of one name goes under "1/", as Python sees.
    void datasetArchiveNames()
    {
        // Two images named img1.jpg in different folders, and one made of 3000 noise bytes.
        const QString a = fx->path(QStringLiteral("a/img1.jpg"));
        const QString b = fx->path(QStringLiteral("b/img1.jpg"));
        const QString c = fx->path(QStringLiteral("b/img2.jpg"));
        QVERIFY(writeBytes(a, "first"));
        QVERIFY(writeBytes(b, "second"));
        QVERIFY(writeBytes(c, noise(3000)));
        UploadRun run;
        upload(run, QString(), {a, b, c});
        QVERIFY2(run.success, qPrintable(run.msg));
        // The upload packs the files into image.zip in the task directory.
        const QString zip = TrainingContext::instance()->taskDirectory() + QStringLiteral("image.zip");
        // Python lists each entry with its name, whether it is deflated, and the first 8 hex
        // digits of its md5.
        const oracle::Result r = oracle::run(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral(
                 "import zipfile,sys,hashlib\n"
                 "z=zipfile.ZipFile(sys.argv[1])\n"
                 "for i in z.infolist(): print(i.filename, i.compress_type==zipfile.ZIP_DEFLATED, hashlib.md5(z.read(i)).hexdigest()[:8])\n"),
             zip});
        QCOMPARE(r.exitCode, 0);
        // Gives the same 8-digit prefix that Python prints. noise(3000) gives the same bytes as
        // the file written above.
        const auto md5 = [](const QByteArray &d) { return QCryptographicHash::hash(d, QCryptographicHash::Md5).toHex().left(8); };
        // Entries come in the order given, under bare names, with the second img1.jpg under 1/.
        // Each is deflated, the small ones included.
        QCOMPARE(r.out, "img1.jpg True " + md5("first") + "\n1/img1.jpg True " + md5("second") + "\nimg2.jpg True " +
                            md5(noise(3000)) + "\n");
    }

    // The multipart body as Python's email parser reads it.
    void multipartBodyForPython()
    {
        const QString zip = fx->path(QStringLiteral("prepared.zip"));
        QVERIFY(writeBytes(zip, "PK-bytes"));
        UploadRun run;
        upload(run, zip);
        QVERIFY(run.success);
        // The first upload request; value(0) gives an empty request if none was recorded.
        const auto r = fx->service->requests(kUpload).value(0);
        QByteArray type = r.header("Content-Type");
        // The header's quotes are removed before it heads the rebuilt message.
        type.replace("\"", "");
        // Header, blank line, then body: a whole MIME message for Python's parser.
        const QByteArray message = "Content-Type: " + type + "\r\n\r\n" + r.body;
        const oracle::Result py = oracle::run(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral(
                 "import sys,email.parser\n"
                 "m=email.parser.BytesParser().parsebytes(sys.stdin.buffer.read())\n"
                 "for p in m.get_payload(): print(p.get_param('name',header='content-disposition'), p.get_filename(), p.get_payload(decode=True))\n")},
            message);
        QCOMPARE(py.exitCode, 0);
        const QByteArray md5 = TrainingContext::instance()->datasetMd5().toLatin1();
        // For each field: its name, its filename and its decoded body. Only the file field has a
        // filename, and it is the digest.
        QCOMPARE(py.out, "file " + md5 + " b'PK-bytes'\nmd5 None b'" + md5 + "'\nchunk None b'0'\n");
    }

    // The start request's keys and JSON types, and the task id kept from the reply.
    void startBody()
    {
        // No upload ran, so the digest the start sends is set here.
        TrainingContext::instance()->setDatasetMd5(QStringLiteral("0123456789abcdef0123456789abcdef"));
        // height 480.5 stays a float while width 640 stays an integer; modelDesc holds a quote
        // that must reach Python unchanged.
        fx->writeParam(QJsonObject{{QStringLiteral("trainRound"), 30}, {QStringLiteral("trainRate"), 0.01},
                                 {QStringLiteral("width"), 640}, {QStringLiteral("height"), 480.5},
                                 {QStringLiteral("trainModel"), 3}, {QStringLiteral("batchSize"), 8},
                                 {QStringLiteral("modelDesc"), QStringLiteral("d\"x")},
                                 {QStringLiteral("modelPath"), fx->path(QStringLiteral("out"))}});
        // The simulated service answers the start with this task id.
        fx->service->setTaskId(4242);
        auto *call = new TrainStart;
        QObject ctx;
        bool done = false, ok = false;
        connect(call, &TrainStart::trainStartResult, &ctx, [&](bool s, QString) { done = true, ok = s; });
        QThread *thread = runCall(call, &TrainStart::doTrain);
        QTRY_VERIFY(done);
        endCall(thread, call);
        QVERIFY(ok);
        QCOMPARE(TrainingContext::instance()->taskId(), 4242);
        // The param's modelPath is kept with a trailing slash added.
        QCOMPARE(TrainingContext::instance()->modelPath(), fx->path(QStringLiteral("out/")));
        const QByteArray body = fx->service->requests(kTrain).value(0).body;
        // Checked on the raw bytes: 640 goes out as an integer literal, not 640.0.
        QVERIFY(body.contains("\"img_width\":640,"));
        // Python prints the keys sorted, with their type names, so ints and floats are told apart.
        const oracle::Result py = oracle::run(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral(
                 "import sys,json\n"
                 "d=json.loads(sys.stdin.read())\n"
                 "print(' '.join('%s=%s:%r'%(k,type(d[k]).__name__,d[k]) for k in sorted(d)))\n")},
            body);
        QCOMPARE(py.exitCode, 0);
        // The param's keys go out under the service's names. device, file_md5 and task come from
        // the context, with OBJECT_DETECTION sent as detection, and modelPath is not sent.
        QCOMPARE(py.out.trimmed(),
                 QByteArray("batch_size=int:8 device=str:'cam-9' epochs=int:30 file_md5=str:'0123456789abcdef0123456789abcdef' "
                            "img_height=float:480.5 img_width=int:640 lr=float:0.01 model_describes=str:'d\"x' model_id=int:3 "
                            "task=str:'detection'"));
    }

    // Without a readable "param" the start reports a failure instead of never answering.
    void startWithoutParam()
    {
        // Removed so that no param file exists.
        QFile::remove(TrainingContext::instance()->paramFilePath());
        auto *call = new TrainStart;
        QObject ctx;
        bool done = false, ok = true;
        QString msg;
        connect(call, &TrainStart::trainStartResult, &ctx, [&](bool s, QString m) { done = true, ok = s, msg = m; });
        QThread *thread = runCall(call, &TrainStart::doTrain);
        QTRY_VERIFY(done);
        endCall(thread, call);
        QVERIFY(!ok);
        QCOMPARE(msg, QStringLiteral("open param file fault"));
        // The failure is reported before any request is sent.
        QCOMPARE(fx->service->requestCount(kTrain), 0);
    }

    void statusPoller_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("requests");
        // The service answers each status request with the next script entry. FINISH ends the poll
        // with success and the ERROR texts end it with failure. An unknown text such as whatever,
        // or the message:busy entry, lets the poller ask again, so the request count equals the
        // number of entries used.
        QTest::newRow("finish") << QStringList{QStringLiteral("TRAIN TASK IS TRAINING"), QStringLiteral("MODEL QUANTIFICATION"),
                                               QStringLiteral("TRAIN TASK FINISH")}
                                << true << QStringLiteral("TRAIN TASK FINISH") << 3;
        QTest::newRow("task error") << QStringList{QStringLiteral("TRAIN TASK ERROR")} << false
                                    << QStringLiteral("TRAIN TASK ERROR") << 1;
        QTest::newRow("unzip error") << QStringList{QStringLiteral("whatever"), QStringLiteral("UNZIP DATASET ERROR")}
                                     << false << QStringLiteral("UNZIP DATASET ERROR") << 2;
        QTest::newRow("message wins over finish")
            << QStringList{QStringLiteral("message:busy"), QStringLiteral("TRAIN TASK FINISH")} << true
            << QStringLiteral("TRAIN TASK FINISH") << 2;
    }

    void statusPoller()
    {
        QFETCH(QStringList, script);
        QFETCH(bool, success);
        QFETCH(QString, status);
        QFETCH(int, requests);
        TrainingContext::instance()->setTaskId(77);
        fx->service->setStatusScript(script);
        auto *call = new GetTaskStatus;
        QObject ctx;
        // Starts opposite to the expected result, so a result that never arrives cannot pass.
        bool done = false, ok = !success;
        QString text;
        connect(call, &GetTaskStatus::statusResult, &ctx, [&](bool s, QString t) { done = true, ok = s, text = t; });
        QThread *thread = runCall(call, &GetTaskStatus::getStatus);
        QTRY_VERIFY(done);
        endCall(thread, call);
        QCOMPARE(ok, success);
        QCOMPARE(text, status);
        const auto sent = fx->service->requests(kStatus);
        QCOMPARE(sent.size(), requests);
        // The task id is the only query item.
        QCOMPARE(sent[0].query, (QList<QPair<QString, QString>>{{QStringLiteral("task_id"), QStringLiteral("77")}}));
    }

    // log_row adds up the rows received; a numeric progress reads as 0; a stop during the sleep
    // lets one more request through before the poller ends.
    void logPoller()
    {
        TrainingServiceTiming t = fastTiming();
        // A 300 ms log interval leaves the queued stop waiting while the poller sleeps.
        t.logIntervalMs = 300;
        setTrainingServiceTiming(t);
        TrainingContext::instance()->setTaskId(5);
        // Two chunks: first 12 rows with progress sent as the JSON string "0.35" and metric m1,
        // then 7 rows with progress sent as a number.
        fx->service->setLogChunks({{QStringLiteral("a\nb"), 12, "\"0.35\"", QStringLiteral("m1")},
                                 {QStringLiteral("c"), 7, "0.5", QString()}});
        auto *call = new GetTaskLog;
        QObject ctx;
        QList<double> progress;
        QStringList metrics;
        bool finished = false;
        connect(call, &GetTaskLog::logResult, &ctx, [&](QString, QString m, double p) { progress << p, metrics << m; });
        connect(call, &GetTaskLog::finished, &ctx, [&] { finished = true; });
        // The stop is queued from the poller's own thread as its third result goes out, so it
        // waits while the poller sleeps whenever this thread gets to look; it takes effect in
        // the next exchange, which is the last.
        int results = 0; // the poller's thread only
        // Counts results on the poller's thread, which is where a direct connection runs.
        connect(call, &GetTaskLog::logResult, call, [call, &results] {
            if (++results == 3)
                QMetaObject::invokeMethod(call, [call] { call->stop(true); }, Qt::QueuedConnection);
        }, Qt::DirectConnection);
        QThread *thread = runCall(call, &GetTaskLog::getLog);
        const bool ended = QTest::qWaitFor([&] { return finished; }, 60000);
        if (!ended)
            call->abort(); // a poller that missed the stop is ended, so that the check reports it
        const bool trainSucc = ended && call->isTrainSucc(); // ordered by the finished signal
        endCall(thread, call);
        QVERIFY(ended);
        QVERIFY(trainSucc);
        const auto sent = fx->service->requests(kLog);
        // Three results before the stop and one more exchange after it: four requests.
        QCOMPARE(sent.size(), 4);
        QStringList rows;
        for (const auto &r : sent) {
            QCOMPARE(r.query.value(0).first, QStringLiteral("task_id"));
            QCOMPARE(r.query.value(1).first, QStringLiteral("log_row"));
            rows << r.queryValue(QStringLiteral("log_row"));
        }
        // log_row is the running total of rows received: 0, then 12, then 12 + 7 = 19, and 19
        // again when nothing new came.
        QCOMPARE(rows, (QStringList{"0", "12", "19", "19"}));
        // Every exchange's result, the one the stop came in included, and then the end.
        QCOMPARE(progress, (QList<double>{35.0, 0.0, 0.0, 0.0}));
        // The string "0.35" reads as 35.0 and the numeric 0.5 as 0.0; m1 arrives with the first
        // exchange only.
        QCOMPARE(metrics, (QStringList{"m1", "", "", ""}));
    }

    // With the default timing the first status request waits three seconds.
    void defaultFirstPoll()
    {
        // A default-constructed timing, with the program's own delays.
        TrainingServiceTiming t;
        setTrainingServiceTiming(t);
        fx->service->setStatusScript({QStringLiteral("TRAIN TASK FINISH")});
        auto *call = new GetTaskStatus;
        QObject ctx;
        bool done = false;
        connect(call, &GetTaskStatus::statusResult, &ctx, [&](bool, QString) { done = true; });
        QElapsedTimer clock;
        clock.start();
        QThread *thread = runCall(call, &GetTaskStatus::getStatus);
        QTRY_VERIFY_WITH_TIMEOUT(done, zdtest::kHangBoundMs);
        endCall(thread, call);
        QCOMPARE(fx->service->requestCount(kStatus), 1);
        // The service recorded when the request arrived.
        QVERIFY(fx->service->requests(kStatus)[0].receivedMs >= 0);
        QVERIFY(clock.elapsed() >= 3000);
    }

    // Kill: DELETE on the path with the task id; the server's text on failure.
    void killAndModelList()
    {
        TrainingContext::instance()->setTaskId(31);
        // The first kill fails with the text busy; the next one succeeds.
        fx->service->setKillFailures(1, QStringLiteral("busy"));
        for (bool expected : {false, true}) {
            auto *call = new KillTrain;
            QObject ctx;
            // Starts opposite to the expected result, so a missing result fails.
            bool done = false, ok = !expected;
            QString msg;
            connect(call, &KillTrain::finished, &ctx, [&](bool s, QString m) { done = true, ok = s, msg = m; });
            QThread *thread = runCall(call, &KillTrain::doKill);
            QTRY_VERIFY(done);
            endCall(thread, call);
            QCOMPARE(ok, expected);
            if (!expected)
                QCOMPARE(msg, QStringLiteral("busy"));
        }
        const auto kills = fx->service->requests(kKill);
        QCOMPARE(kills.size(), 2);
        // Sent as DELETE, with the task id in the path.
        QCOMPARE(kills[0].method, QByteArray("DELETE"));
        QCOMPARE(kills[0].path, QStringLiteral("/python/process/kill/31"));

        fx->service->setModelListJson("{\"model_list\":[{\"model_id\":2,\"name\":\"n\"}]}");
        auto *list = new GetModelList;
        QObject ctx;
        bool done = false, ok = false;
        QString text;
        connect(list, &GetModelList::getModelListResult, &ctx, [&](bool s, QString t) { done = true, ok = s, text = t; });
        QThread *thread = runCall(list, &GetModelList::doTrain);
        QTRY_VERIFY(done);
        endCall(thread, list);
        QVERIFY(ok);
        // The model list text is passed on unchanged.
        QCOMPARE(text, QStringLiteral("{\"model_list\":[{\"model_id\":2,\"name\":\"n\"}]}"));
        // The list is asked for the detection task.
        QCOMPARE(fx->service->requests(QStringLiteral("/python/process/task/model_list"))[0].queryValue(QStringLiteral("task")),
                 QStringLiteral("detection"));
    }

    void download_data()
    {
        QTest::addColumn<QString>("obstacle");   // "", "dir" (a non-empty folder at the target), "cut"
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("new file") << QString() << true << QStringLiteral("success");
        // An old file at the target is replaced.
        QTest::newRow("old file replaced") << QStringLiteral("file") << true << QStringLiteral("success");
        // Nothing is asked of the service for a file that cannot be written.
        QTest::newRow("folder at target") << QStringLiteral("dir") << false << QStringLiteral("open file fault");
        // The service cuts the connection; the message text is not fixed, only required to be
        // non-empty.
        QTest::newRow("connection cut") << QStringLiteral("cut") << false << QString();
    }

    // The body lands whole at task_<id>.zip or not at all; an old file stays on failure.
    void download()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, success);
        QFETCH(QString, message);
        TrainingContext::instance()->setTaskId(12);
        const QString target = TrainingContext::instance()->modelDirectory() + QStringLiteral("task_12.zip");
        // 3 MiB plus 5 bytes of noise, compared whole on success.
        const QByteArray body = noise(3 * 1024 * 1024 + 5);
        fx->service->setDownloadBody(body);
        if (obstacle == QLatin1String("file"))
            QVERIFY(writeBytes(target, "old"));
        if (obstacle == QLatin1String("dir"))
            QVERIFY(writeBytes(target + QStringLiteral("/inside"), "x"));
        if (obstacle == QLatin1String("cut")) {
            QVERIFY(writeBytes(target, "old"));
            Reply cut;
            cut.cut = true;
            // Qt sends a request once more when a reused connection closes unanswered.
            fx->service->scriptAlways(kDownload, cut);
        }
        auto *call = new FileDownload;
        QObject ctx;
        bool done = false, ok = !success;
        QString msg;
        connect(call, &FileDownload::downloadFinished, &ctx, [&](bool s, QString m) { done = true, ok = s, msg = m; });
        QThread *thread = runCall(call, &FileDownload::doDownload);
        QTRY_VERIFY_WITH_TIMEOUT(done, zdtest::kHangBoundMs);
        endCall(thread, call);
        QCOMPARE(ok, success);
        if (!message.isEmpty())
            QCOMPARE(msg, message);
        else
            QVERIFY(!msg.isEmpty());
        // A folder at the target is found before any request goes out.
        if (obstacle == QLatin1String("dir"))
            QVERIFY(fx->service->requests(kDownload).isEmpty());
        else
            QCOMPARE(fx->service->requests(kDownload)[0].queryValue(QStringLiteral("task_id")), QStringLiteral("12"));
        // Nothing is left beside the target.
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("task_12.zip.")),
                 QStringList());
        // On success the target holds the whole body. A folder keeps its file, and otherwise the
        // old file is left untouched.
        if (success)
            QVERIFY(readBytes(target) == body);
        else if (obstacle == QLatin1String("dir"))
            QCOMPARE(readBytes(target + QStringLiteral("/inside")), QByteArray("x"));
        else
            QCOMPARE(readBytes(target), QByteArray("old"));
    }

    // The request URL is the base text followed by the path; Qt sends "//" collapsed.
    void baseUrlWithSlash()
    {
        // A trailing slash on the base url makes the joined path start with two slashes.
        ZDSettings::instance()->setValue(QStringLiteral("url"), fx->service->baseUrl() + QLatin1Char('/'),
                                         QStringLiteral("training"));
        TrainingContext::instance()->setTaskId(3);
        auto *call = new KillTrain;
        QObject ctx;
        bool done = false;
        connect(call, &KillTrain::finished, &ctx, [&](bool, QString) { done = true; });
        QThread *thread = runCall(call, &KillTrain::doKill);
        QTRY_VERIFY(done);
        endCall(thread, call);
        const auto all = fx->service->requests();
        // Exactly one request: the kill.
        QCOMPARE(all.size(), 1);
        QVERIFY2(all[0].path.endsWith(QStringLiteral("/python/process/kill/3")), qPrintable(all[0].path));
    }

    void abortEndsTheCall_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");      // the path left unanswered
        QTest::addColumn<int>("pending");       // requests the call is left waiting on; 0: it pauses
        // The one-part upload is left unanswered. In the parts row, all five 256-byte parts are
        // left unanswered. In the merge row the parts are answered and the merge is not. Rows with
        // pending 0 script no silent reply, so the poller gets its answer and then sits in its
        // pause.
        QTest::newRow("upload, one part") << "upload" << kUpload << 1;
        QTest::newRow("upload, five parts") << "parts" << kUpload << 5;
        QTest::newRow("merge") << "upload" << kMerge << 1;
        QTest::newRow("start") << "start" << kTrain << 1;
        QTest::newRow("status, request pending") << "status" << kStatus << 1;
        QTest::newRow("status, in its pause") << "status" << kStatus << 0;
        QTest::newRow("log, request pending") << "log" << kLog << 1;
        QTest::newRow("log, in its pause") << "log" << kLog << 0;
        QTest::newRow("kill") << "kill" << kKill << 1;
        QTest::newRow("download") << "download" << kDownload << 1;
        QTest::newRow("model list") << "models" << QStringLiteral("/python/process/task/model_list") << 1;
    }

    // An aborted call ends at once, whether it waits on a request (the program's two-minute bound)
    // or in a pause between polls (made as long here), and sends nothing more.
    void abortEndsTheCall()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(int, pending);
        // Default-constructed to keep the program's request bound, stallMs.
        TrainingServiceTiming timing;   // the program's request bound
        // Pollers ask at once and then pause as long as the request bound, so within the time
        // checked below only the abort can end a pause.
        timing.firstPollMs = 0;
        timing.statusIntervalMs = timing.logIntervalMs = timing.stallMs;
        timing.partSize = 256;
        setTrainingServiceTiming(timing);
        // A param file, so the start reaches its request.
        fx->writeParam(QJsonObject{{QStringLiteral("trainRound"), 2}});
        const QString zip = fx->path(QStringLiteral("prepared.zip"));
        // Five parts for the parts row and one part for the others.
        QVERIFY(writeBytes(zip, noise(kind == QLatin1String("parts") ? 5 * 256 : 100)));
        if (pending > 0) {
            Reply silent;
            silent.silent = true;
            // Every request on the path is accepted and left unanswered.
            fx->service->scriptAlways(path, silent);
        }
        // Held as the TrainingCall base, whose abort is called for every kind.
        TrainingCall *call = nullptr;
        QThread *thread = nullptr;
        if (kind == QLatin1String("upload") || kind == QLatin1String("parts")) {
            auto *upload = new FileUpload({});
            upload->usePackedArchive(zip);
            thread = runCall(upload, &FileUpload::doUpload), call = upload;
        } else if (kind == QLatin1String("start")) {
            auto *start = new TrainStart;
            thread = runCall(start, &TrainStart::doTrain), call = start;
        } else if (kind == QLatin1String("status")) {
            auto *status = new GetTaskStatus;
            thread = runCall(status, &GetTaskStatus::getStatus), call = status;
        } else if (kind == QLatin1String("log")) {
            auto *log = new GetTaskLog;
            thread = runCall(log, &GetTaskLog::getLog), call = log;
        } else if (kind == QLatin1String("kill")) {
            auto *kill = new KillTrain;
            thread = runCall(kill, &KillTrain::doKill), call = kill;
        } else if (kind == QLatin1String("download")) {
            auto *download = new FileDownload;
            thread = runCall(download, &FileDownload::doDownload), call = download;
        } else {
            auto *models = new GetModelList;
            thread = runCall(models, &GetModelList::doTrain), call = models;
        }
        // Turns null when the thread object is deleted.
        QPointer<QThread> watched(thread);
        const auto seen = [&] {
            int unanswered = 0, all = 0;
            for (const simtraining::Request &r : fx->service->requests(path))
                ++all, unanswered += r.unanswered;
            // With pending requests, waits until that many hang unanswered on the path. With none,
            // waits until one request has gone out, after which the poller is pausing.
            return pending > 0 ? unanswered >= pending : all >= 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seen(), 20000);

        call->abort();
        // Within half of those bounds, only the abort can have ended the call.
        QVERIFY(endCallThread(call, timing.stallMs / 2));
        // The thread object is gone, so the call's thread ended and was deleted.
        QVERIFY(!watched);
        if (kind == QLatin1String("download"))
            QVERIFY(QDir(fx->path(QStringLiteral("models"))).entryList(QDir::Files).isEmpty());
        // Nothing after the abort: the thread has ended, and the marker is the next request.
        const int atAbort = fx->service->requests().size();
        QVERIFY(fx->service->exchangeMarker());
        const QList<simtraining::Request> all = fx->service->requests();
        QCOMPARE(all.size(), atAbort + 1);
        // The marker is the last request, so the aborted call sent nothing afterwards.
        QCOMPARE(all.last().path, QStringLiteral("/marker"));
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication; the calls need no widgets.
QTEST_GUILESS_MAIN(TestTrainingCalls)
#include "tst_training_calls.moc"
