// The training service client's upload chain and result download against the simulated service
// in a process of its own (bench_simtraining_server beside this program), run inside the network
// namespace wrapper. 300 MiB of incompressible generated images:
//  - zip + MD5 + upload in six parts + merge (FileUpload, ten parts at once) against a baseline
//    of ZDZip::compressFiles, QCryptographicHash and six sequential 50 MiB POSTs with one
//    QNetworkAccessManager, then the merge; time ratio and peak RSS of each chain;
//  - download of a 200 MiB result (FileDownload): peak RSS growth against the body size.
// Each figure is the median of three runs. Peak RSS is read from VmHWM after resetting it.

#include "training/project/TrainingContext.h"
#include "training/service/TrainingServiceCalls.h"
#include "training/service/TrainingServiceTiming.h"

#include "base/ZDConfig.h"
#include "base/ZDSettings.h"
#include "ZDZip.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const qint64 kMiB = 1024 * 1024;
// 0x3200000 is 50 x 1 048 576, the 50 MiB part size.
const qint64 kPart = 0x3200000;

// Returns the first number after key in /proc/self/status, as in "VmHWM:  123456 kB" giving
// 123456, or -1 when the file or the key is missing.
qint64 statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// On Linux, writing "5" to clear_refs resets VmHWM to the current RSS, so each chain measures its
// own peak.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An xorshift generator emits one byte per step, so the data does not compress and is the same for
// a given seed.
QByteArray noise(qint64 size, quint32 seed)
{
    QByteArray out(int(size), Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < out.size(); ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        out[i] = char(x);
    }
    return out;
}

// Moves call to a new thread and runs work when that thread starts. The main thread processes
// events until *done is set (by a slot whose context is app, so it runs here) or 600 s have
// passed. It deletes call only after the thread has finished, so the object is never destroyed
// while its thread runs.
template<typename Call>
void runAndWait(Call *call, void (Call::*work)(), bool *done)
{
    QThread thread;
    call->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, call, work);
    thread.start();
    QElapsedTimer guard;
    guard.start();
    while (!*done && guard.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    thread.quit();
    thread.wait();
    delete call;
}

// Sends one multipart POST with the file, md5 and chunk fields, blocks in a local event loop until
// it finishes, and returns true only when there was no network error.
bool post(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &data, const QString &md5, int chunk)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const QList<QPair<QString, QByteArray>> parts{
        {QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(md5), data},
        {QStringLiteral("form-data; name=\"md5\""), md5.toUtf8()},
        {QStringLiteral("form-data; name=\"chunk\""), QByteArray::number(chunk)}};
    for (const auto &p : parts) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, p.first);
        part.setBody(p.second);
        multi->append(part);
    }
    QNetworkReply *reply = manager.post(QNetworkRequest(url), multi);
    // Parenting the multipart to the reply frees it when the reply is deleted.
    multi->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    delete reply;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    ZDConfig::instance()->setDataRootForTest(root.filePath(QStringLiteral("data")));
    const QString storage = root.filePath(QStringLiteral("service"));

    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_simtraining_server"),
                 {storage, QString::number(200 * kMiB)});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "cannot start bench_simtraining_server\n");
        return 1;
    }
    // The server's first output line is its port; waitForReadyRead above waited for that line.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(server.readLine().trimmed()));
    // The client takes its base URL from the "training" settings group.
    ZDSettings::instance()->setValue(QStringLiteral("url"), base, QStringLiteral("training"));

    TrainingContext *ctx = TrainingContext::instance();
    ctx->setLocation(root.filePath(QStringLiteral("projects")));
    ctx->setProjectName(QStringLiteral("bench"));
    ctx->setTrainType(QStringLiteral("OBJECT_DETECTION"));
    ctx->setModelPath(root.filePath(QStringLiteral("models")));

    // 30 images just under 10 MiB each: the archive fits six parts of 50 MiB.
    QStringList images;
    // 30 x (10 MiB - 40 KiB) = 306 000 KiB, about 298.8 MiB, so the archive just fits in six 50
    // MiB parts.
    for (int i = 0; i < 30; ++i) {
        const QString path = root.filePath(QStringLiteral("images/img%1.jpg").arg(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(noise(10 * kMiB - 40 * 1024, quint32(i + 1)));
    }
    for (int i = 0; i < 30; ++i)
        images << root.filePath(QStringLiteral("images/img%1.jpg").arg(i));

    // Emptying the storage folder keeps parts from an earlier chain out of the next one.
    auto clearService = [&] {
        for (const QString &name : QDir(storage).entryList(QDir::Files))
            QFile::remove(storage + QLatin1Char('/') + name);
    };

    std::vector<double> oursAbsolute, oursMs, baseMs, oursPeak, basePeak, downloadGrowth;
    bool allOk = true;
    for (int run = 0; run < 3; ++run) {
        // Ours.
        clearService();
        resetPeak();
        // Growth is VmHWM after the chain minus RSS before it; the peak was just reset to that
        // RSS.
        const qint64 before = statusKiB("VmRSS:");
        QElapsedTimer t;
        t.start();
        bool done = false, ok = false;
        auto *upload = new FileUpload(images);
        // The lambda runs on the main thread (context app) and sets the flag that runAndWait
        // polls.
        QObject::connect(upload, &FileUpload::uploadFinished, &app, [&](bool s, QString) { done = true, ok = s; });
        // runAndWait deletes upload, so it is not used after this line.
        runAndWait(upload, &FileUpload::doUpload, &done);
        oursMs.push_back(double(t.elapsed()));
        oursPeak.push_back(double(statusKiB("VmHWM:") - before) / 1024.0);
        oursAbsolute.push_back(double(statusKiB("VmHWM:")) / 1024.0);
        allOk = allOk && ok;

        // Baseline.
        clearService();
        resetPeak();
        const qint64 before2 = statusKiB("VmRSS:");
        t.restart();
        const QString zip = root.filePath(QStringLiteral("baseline.zip"));
        ZDZip::compressFiles(zip, images);
        QFile file(zip);
        file.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Md5);
        // addData reads the file to its end, which is why each part seeks before reading.
        hash.addData(&file);
        const QString md5 = QString::fromLatin1(hash.result().toHex());
        QNetworkAccessManager manager;
        // Rounds up; an archive of 290 MiB gives 6 parts.
        const qint64 parts = (file.size() + kPart - 1) / kPart;
        for (int k = 0; k < parts; ++k) {
            file.seek(k * kPart);
            // allOk comes second so that every part is still posted after a failure.
            allOk = post(manager, QUrl(base + QStringLiteral("/file/upload/dataset")), file.read(kPart), md5, k) && allOk;
        }
        file.close();
        QUrl merge(base + QStringLiteral("/file/merge/dataset"));
        merge.setQuery(QStringLiteral("md5=") + md5);
        QNetworkReply *reply = manager.get(QNetworkRequest(merge));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // The merge counts as successful only when the reply body contains "status":200.
        allOk = allOk && reply->readAll().contains("\"status\":200");
        delete reply;
        baseMs.push_back(double(t.elapsed()));
        basePeak.push_back(double(statusKiB("VmHWM:") - before2) / 1024.0);
        if (run == 0)
            std::printf("parts per upload: %lld\n", parts);

        // Download of the 200 MiB result.
        clearService();
        resetPeak();
        const qint64 before3 = statusKiB("VmRSS:");
        // A different task id each run gives a distinct task_N.zip to check and remove.
        ctx->setTaskId(run + 1);
        bool got = false, gotOk = false;
        auto *download = new FileDownload;
        QObject::connect(download, &FileDownload::downloadFinished, &app, [&](bool s, QString) { got = true, gotOk = s; });
        runAndWait(download, &FileDownload::doDownload, &got);
        downloadGrowth.push_back(double(statusKiB("VmHWM:") - before3) / 1024.0);
        // The download must report success and leave a file of exactly 200 MiB.
        allOk = allOk && gotOk &&
                QFileInfo(ctx->modelDirectory() + QStringLiteral("task_%1.zip").arg(run + 1)).size() == 200 * kMiB;
        // Removing the result keeps earlier downloads from filling the disk.
        QFile::remove(ctx->modelDirectory() + QStringLiteral("task_%1.zip").arg(run + 1));
    }
    server.closeWriteChannel();
    server.waitForFinished(10000);

    std::printf("cores: %d\n", QThread::idealThreadCount());
    std::printf("upload chain (zip + MD5 + parts + merge): ours %.0f ms, baseline %.0f ms, ratio %.2f (goal <= 1.30)\n",
                median(oursMs), median(baseMs), median(oursMs) / median(baseMs));
    std::printf("upload chain peak RSS growth: ours %.0f MiB, baseline %.0f MiB (goal ours <= 600 MiB)\n",
                median(oursPeak), median(basePeak));
    std::printf("upload chain peak RSS of the whole process: ours %.0f MiB\n", median(oursAbsolute));
    std::printf("download of 200 MiB: peak RSS growth %.1f MiB = %.3f x body (goal <= 0.100)\n",
                median(downloadGrowth), median(downloadGrowth) / 200.0);
    std::printf("all runs succeeded: %s\n", allOk ? "yes" : "NO");
    return allOk ? 0 : 1;
}
