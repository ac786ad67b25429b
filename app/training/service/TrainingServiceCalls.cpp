/*
 * Lets the training wizard talk to the training service over HTTP: dataset upload (packing into a
 * zip, md5, a single post or parallel parts, then a merge), train start, status and log polling,
 * model list, kill and result download. Each call object blocks in the thread it runs on, waiting
 * for each reply in a local event loop through waitForReply. abort() sets a flag, aborts the
 * pending reply in its own thread and wakes pause(), so a call given up stops between steps and
 * reports nothing more. Replies are read as a JSON envelope of status, message and data, and
 * endCallThread ends a call's thread and frees both. All calls read the shared timing values in
 * g_timing, which setTrainingServiceTiming replaces.
 */
#include "TrainingServiceCalls.h"

#include "TrainingServiceTiming.h"
#include "base/ZDSettings.h"
#include "training/project/TrainingContext.h"
#include "ZDFile.h"
#include "ZDZip.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>
#include <QUrlQuery>

#include <chrono>
#include <memory>

// Used by trainingServiceBaseUrl when the settings hold no training service address.
const char *const kDefaultTrainingServiceUrl = "http://127.0.0.1:8082";

namespace {

// Read by every call at the moment of use: the stall timeout, the part size and the poll
// intervals. A change through setTrainingServiceTiming reaches the requests made after it.
TrainingServiceTiming g_timing;

const QString kFileOpenFault = QStringLiteral("File Open fault");
// At most this many part uploads are in flight. Part k hands its slot to part k + 10 when it ends
// (see onPartFinished).
const int kMaxParallelParts = 10;
// Caps how much of the download the reply buffers before drain has written it to the file.
const qint64 kDownloadBuffer = 1024 * 1024;
// How long the FileUpload destructor waits for each part's thread before leaving it to end on its
// own.
const int kPartJoinMs = 1000;

// One finished exchange: the reply's error string, or the parsed envelope.
struct Envelope
{
    // When false, only error is set. Otherwise status is 0 if the body is not a JSON object or has
    // no "status", which every caller treats as a failure because each one checks for 200.
    bool transferOk = false;
    QString error;
    int status = 0;
    QString message;
    QJsonObject data;
};

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // The reply aborts itself when no data moves for stallMs, which ends a hung exchange without
    // an overall time limit.
    request.setTransferTimeout(g_timing.stallMs);
    return request;
}

// Waits for the reply, reads its envelope and releases it.
Envelope finishExchange(TrainingCall *call, QNetworkReply *reply)
{
    // Blocks until the reply finishes or is aborted. An aborted reply comes back with an error and
    // lands in the error branch.
    call->waitForReply(reply);
    Envelope e;
    if (reply->error() != QNetworkReply::NoError) {
        e.error = reply->errorString();
    } else {
        e.transferOk = true;
        const QJsonObject obj = QJsonDocument::fromJson(reply->readAll()).object();
        e.status = obj.value(QStringLiteral("status")).toInt(0);
        e.message = obj.value(QStringLiteral("message")).toString();
        e.data = obj.value(QStringLiteral("data")).toObject();
    }
    // Freed later by the event loop of this call's thread, not here, because the reply may still
    // be delivering its own signals.
    reply->deleteLater();
    return e;
}

// Any query already in url is replaced, not extended.
QUrl withQuery(const QString &url, const QList<QPair<QString, QString>> &items)
{
    QUrl u(url);
    QUrlQuery q;
    for (const auto &item : items)
        q.addQueryItem(item.first, item.second);
    u.setQuery(q);
    return u;
}

// The file part is named by the md5, which the merge request uses to find the pieces. The single
// post sends chunk 0 and each part sends its own index. The caller owns the form until postForm
// gives it to the reply.
QHttpMultiPart *datasetForm(const QByteArray &data, const QString &md5, qint64 chunk)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(md5));
    file.setBody(data);
    QHttpPart md5Part;
    md5Part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"md5\""));
    md5Part.setBody(md5.toUtf8());
    QHttpPart chunkPart;
    chunkPart.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"chunk\""));
    chunkPart.setBody(QByteArray::number(chunk));
    multi->append(file);
    multi->append(md5Part);
    multi->append(chunkPart);
    return multi;
}

QNetworkReply *postForm(QNetworkAccessManager *manager, const QUrl &url, QHttpMultiPart *multi)
{
    QNetworkReply *reply = manager->post(makeRequest(url), multi);
    // The form must live while the reply streams it, and it is freed together with the reply.
    multi->setParent(reply);
    return reply;
}

} // namespace

// The flag is set under the mutex, so waitForReply either sees it before registering a reply or
// has already registered one that is aborted here. The abort is queued because the reply may only
// be touched in its own thread. The notify comes after the lock is released and wakes a waiting
// pause().
void TrainingCall::abort()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aborted = true;
        if (QNetworkReply *reply = m_pending) {
            // Run in the reply's thread, where the call waits for it in its local event loop.
            QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
        }
    }
    m_wake.notify_all();
}

// A reply that arrives after an abort is aborted at once, which finishes it, so the event loop
// below is skipped or ends at once.
void TrainingCall::waitForReply(QNetworkReply *reply)
{
    bool aborted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        aborted = m_aborted;
        if (!aborted)
            m_pending = reply;
    }
    if (aborted)
        reply->abort();
    // An already finished reply, for example one just aborted, would never emit finished again,
    // and the loop would never return.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = nullptr;
    }
    // Left before the end (the thread told to quit): nothing more may come of this exchange.
    if (!reply->isFinished())
        reply->abort();
}

bool TrainingCall::pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns false as soon as abort() is called, also if it was called before. For example,
    // pause(2000) with an abort after 300 ms returns false after about 300 ms.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_aborted.load(); });
    return !m_aborted;
}

// A call with no thread, or one living in the current or the GUI thread, is simply deleted.
// Otherwise the thread is told to quit and waited on for timeoutMs. If it ended, both are deleted
// and true is returned. If not, both are freed by the finished handler once the thread does end,
// and false is returned.
bool endCallThread(QObject *call, int timeoutMs)
{
    QThread *thread = call->thread();
    const QCoreApplication *app = QCoreApplication::instance();
    if (!thread || thread == QThread::currentThread() || (app && thread == app->thread())) {
        delete call;
        return true;
    }
    // Whoever comes second frees thread and call: this function, or the thread as it ends.
    struct Ending
    {
        std::mutex mutex;
        bool finished = false;
        bool released = false;
    };
    auto ending = std::make_shared<Ending>();
    QObject::connect(thread, &QThread::finished, call, [ending, call, thread] {
        std::lock_guard<std::mutex> lock(ending->mutex);
        ending->finished = true;
        if (ending->released) {
            call->deleteLater();     // freed as the thread ends, in the thread
            thread->deleteLater();   // by the GUI thread's event loop
        }
    }, Qt::DirectConnection);
    thread->quit();
    // A negative timeout counts as 0: no waiting.
    if (!thread->wait(qMax(0, timeoutMs))) {
        std::lock_guard<std::mutex> lock(ending->mutex);
        // The thread may have finished just after the wait timed out. Under the mutex, finished
        // already set means the handler saw released false and freed nothing, so both are freed
        // below. Otherwise released tells the handler to free them.
        if (!ending->finished) {
            ending->released = true;
            qWarning() << "training call" << call->metaObject()->className() << "still busy after" << timeoutMs
                       << "ms - left to end on its own";
            return false;
        }
    }
    // Finished was emitted, but the thread may still be returning from it, so both are freed only
    // after it has fully returned.
    thread->wait();   // at most the rest of its finish
    delete call;
    delete thread;
    return true;
}

const TrainingServiceTiming &trainingServiceTiming()
{
    return g_timing;
}

void setTrainingServiceTiming(const TrainingServiceTiming &timing)
{
    g_timing = timing;
}

QString trainingServiceBaseUrl()
{
    // Read from the settings under "url" and "training", falling back to the default address.
    return ZDSettings::instance()
        ->value(QStringLiteral("url"), QStringLiteral("training"), QString::fromLatin1(kDefaultTrainingServiceUrl))
        .toString();
}

// Gives each file an archive entry named after its base name, prefixing a count for each repeat so
// that no two entries collide. For example, a/x.jpg, b/x.jpg and c/x.jpg become x.jpg, 1/x.jpg and
// 2/x.jpg, in the order given.
QList<QPair<QString, QString>> trainingArchiveEntries(const QStringList &files)
{
    QList<QPair<QString, QString>> entries;
    QHash<QString, int> taken;
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        // The first use of a name inserts 0, so the first file keeps its plain name.
        int &count = taken[name];
        QString entry = name;
        if (count > 0) {
            entry = QString::number(count) + QLatin1Char('/') + name;
            qDebug() << "image name taken, packed as" << entry << file;
        }
        ++count;
        entries.append({entry, file});
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------

FileUpload::FileUpload(const QStringList &files, QObject *parent)
    : TrainingCall(parent), m_files(files), m_url(trainingServiceBaseUrl() + QStringLiteral("/file/upload/dataset"))
{
    qDebug() << "url=" + m_url;
}

FileUpload::~FileUpload()
{
    // Taken out under the lock, so an abort() from another thread never walks a list that is being
    // emptied. Each part is aborted and then joined for up to kPartJoinMs.
    QList<QPair<FilePartUpload *, QThread *>> parts;
    {
        std::lock_guard<std::mutex> lock(m_partsMutex);
        parts.swap(m_parts);
    }
    for (const auto &part : parts) {
        part.first->abort();
        endCallThread(part.first, kPartJoinMs);
    }
}

// Parts listed later see the flag in startPart and are aborted there.
void FileUpload::abort()
{
    TrainingCall::abort();
    std::lock_guard<std::mutex> lock(m_partsMutex);
    for (const auto &part : m_parts)
        part.first->abort();
}

void FileUpload::finish(bool success, const QString &msg)
{
    // Only the first outcome is reported. A later part failure or a second report after a merge
    // emits nothing.
    if (m_finished)
        return;
    m_finished = true;
    emit uploadFinished(success, msg);
}

bool FileUpload::anyUploading() const
{
    // Chunk states: 0 not started, 1 uploading, 2 failed, 3 done.
    return m_chunkStates.contains(1);
}

void FileUpload::doUpload()
{
    // The manager is made here, in the thread that uses and deletes it. Made in the constructor,
    // before the call moves to its thread, it left internal objects behind on the creating
    // thread, which the deletion here then freed while that thread could be delivering an
    // event to them.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        // Freed in this thread also when the call is given up while its parts run.
        connect(QThread::currentThread(), &QThread::finished, m_manager, &QObject::deleteLater, Qt::DirectConnection);
    }
    // Without a prepacked archive, the files are zipped into the task folder. Packing checks
    // isAborted and stops when the call is given up.
    if (m_packedArchive.isEmpty()) {
        const QString taskDir = TrainingContext::instance()->taskDirectory();
        QDir().mkpath(taskDir);
        m_zipPath = taskDir + QStringLiteral("image.zip");
        ZDZip::compressEntries(m_zipPath, trainingArchiveEntries(m_files), [this] { return isAborted(); });
    } else {
        m_zipPath = m_packedArchive;
    }
    // A given-up upload returns without finish, so no result is emitted for it.
    if (isAborted())
        return;

    QFile file(m_zipPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "无法打开文件:" << m_zipPath;
        finish(false, kFileOpenFault);
        return;
    }
    const qint64 partSize = g_timing.partSize;
    const qint64 size = file.size();
    qDebug() << "fileSize=" << size << "UPLOAD_FILE_PART_SIZE=" << partSize;
    // Rounds up. For example, a 25 MB archive with 10 MB parts gives 3 chunks, and an empty
    // archive gives 0 chunks, which takes the single-post path below.
    m_totalChunks = (size + partSize - 1) / partSize;
    qDebug() << "m_totalChunks=" << m_totalChunks;

    QCryptographicHash hash(QCryptographicHash::Md5);
    char buffer[4096];
    qint64 n = 0;
    // The abort check between 4 KiB reads keeps a large archive from delaying an abort. A read
    // error (n < 0) leaves the md5 empty.
    while (!isAborted() && (n = file.read(buffer, sizeof buffer)) > 0)
        hash.addData(buffer, int(n));
    if (isAborted())
        return;
    const QString md5 = n < 0 ? QString() : QString::fromLatin1(hash.result().toHex());
    file.close();
    qDebug() << "md5=" << md5;
    // Stored in the context, where the parts, the merge and TrainStart read it.
    TrainingContext::instance()->setDatasetMd5(md5);

    // Single post: 33, then 66 after the post and 100 after the merge. Parts: 10, rising to 90 as
    // parts finish, then 100 after the merge.
    emit uploadProgress(m_totalChunks == 1 ? 33 : 10);

    // Fewer than two chunks, including an empty archive, go up in one post as chunk 0 and are then
    // merged.
    if (m_totalChunks < 2) {
        QFile whole(m_zipPath);
        if (!whole.open(QIODevice::ReadOnly)) {
            qDebug() << "无法打开文件";
            finish(false, kFileOpenFault);
            return;
        }
        QHttpMultiPart *multi = datasetForm(whole.readAll(), md5, 0);
        whole.close();
        if (isAborted()) {
            delete multi;
            return;
        }
        const Envelope e = finishExchange(this, postForm(m_manager, QUrl(m_url), multi));
        if (!e.transferOk) {
            qDebug() << "上传失败:" << e.error;
            // The manager is freed on each path that ends the upload here. The success path keeps
            // it for mergeDataset.
            m_manager->deleteLater();
            finish(false, e.error);
        } else if (e.status != 200) {
            qDebug() << "上传失败:" << e.status;
            m_manager->deleteLater();
            finish(false, e.message);
        } else {
            qDebug() << "上传成功";
            emit uploadProgress(66);
            mergeDataset();
        }
        return;
    }

    // For example, 25 chunks start parts 0 to 9, each on a thread of its own. The rest start as
    // earlier parts finish.
    m_chunkStates.fill(0, int(m_totalChunks));
    const qint64 threadCount = qMin<qint64>(m_totalChunks, kMaxParallelParts);
    qDebug() << "threadCount=" << threadCount;
    for (qint64 k = 0; k < threadCount; ++k) {
        if (!startPart(k))
            break;
    }
}

// Reads its slice, up to partSize bytes at index × partSize (the last part may be shorter), and
// starts it on a new thread. Returns false when aborted or when the archive cannot be opened,
// which stops the caller from starting more parts.
bool FileUpload::startPart(qint64 index)
{
    if (isAborted())
        return false;
    QFile file(m_zipPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "无法打开文件:" << index;
        // Reported once the parts already running have ended, so none outlives this object.
        m_chunkStates[int(index)] = 2;
        m_lastError = kFileOpenFault;
        if (!anyUploading())
            finish(false, m_lastError);
        return false;
    }
    const qint64 offset = index * g_timing.partSize;
    file.seek(offset);
    const QByteArray data = file.read(g_timing.partSize);
    qDebug().nospace() << "part[" << index << "] seek to [" << offset << "] read data len [" << data.size() << "]";
    file.close();

    auto *thread = new QThread;
    auto *part = new FilePartUpload(data, QUrl(m_url), int(index));
    part->moveToThread(thread);
    connect(thread, &QThread::started, part, &FilePartUpload::doUpload);
    // The part and this object live on different threads, so the result is delivered to
    // onPartFinished through this object's thread.
    connect(part, &FilePartUpload::uploadFinished, this, &FileUpload::onPartFinished);
    // Marked before the thread starts, so anyUploading counts the part from now on.
    m_chunkStates[int(index)] = 1;
    {
        std::lock_guard<std::mutex> lock(m_partsMutex);
        m_parts.append({part, thread});
    }
    // An abort that came before the part was listed reaches it here: it sends nothing.
    if (isAborted())
        part->abort();
    thread->start();
    emit partStarted(int(index));
    return true;
}

void FileUpload::onPartFinished(int index, bool success, QString msg)
{
    // The part has emitted its result, so its thread is quit and joined and both objects are freed
    // here, in this object's thread.
    if (auto *part = qobject_cast<FilePartUpload *>(sender())) {
        QThread *thread = part->thread();
        {
            std::lock_guard<std::mutex> lock(m_partsMutex);
            m_parts.removeOne({part, thread});
        }
        thread->quit();
        thread->wait();
        delete part;
        delete thread;
    }
    // A given-up upload reports nothing more. Parts still finishing after that are only freed.
    if (isAborted() || index < 0 || index >= m_chunkStates.size())
        return;
    emit partFinished(index);
    m_chunkStates[index] = success ? 3 : 2;
    if (!success)
        m_lastError = msg;

    const bool uploading = anyUploading();
    const bool failed = m_chunkStates.contains(2);
    const int done = m_chunkStates.count(3);
    // For example, 5 of 20 parts done gives 10 + 80 × 5 / 20 = 30.
    emit uploadProgress(qlonglong(10.0 + 80.0 * done / double(m_totalChunks)));

    if (done == m_totalChunks) {
        qDebug() << "begin merge file";
        mergeDataset();
        return;
    }
    // For example, with 25 chunks, part 3 ending starts part 13, while part 17 ending starts
    // nothing because 27 ≥ 25. After any failure no new part starts, and the failure is reported
    // once no part is uploading, so none outlives this object.
    const qint64 next = qint64(index) + kMaxParallelParts;
    if (failed) {
        if (!uploading)
            finish(false, m_lastError);
    } else if (next < m_totalChunks) {
        startPart(next);
    }
}

void FileUpload::mergeDataset()
{
    if (isAborted())
        return;
    const QUrl url = withQuery(trainingServiceBaseUrl() + QStringLiteral("/file/merge/dataset"),
                               {{QStringLiteral("md5"), TrainingContext::instance()->datasetMd5()}});
    const Envelope e = finishExchange(this, m_manager->get(makeRequest(url)));
    bool ok = false;
    QString text;
    if (!e.transferOk) {
        qDebug() << "合并文件失败:" << e.error;
        text = e.error;
    } else if (e.status == 200) {
        qDebug() << "文件成功合并";
        emit uploadProgress(100);
        ok = true;
        text = e.message;
    } else {
        qDebug() << "合并文件失败:" << e.status;
        text = e.message;
    }
    m_manager->deleteLater();
    finish(ok, text);
}

// ---------------------------------------------------------------------------------------------

FilePartUpload::FilePartUpload(const QByteArray &data, QUrl url, int index, QObject *parent)
    : TrainingCall(parent), m_index(index), m_data(data), m_url(std::move(url))
{
}

void FilePartUpload::doUpload()
{
    // Made in the part's own thread, as FileUpload::doUpload makes its manager.
    if (isAborted())
        return;
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    qDebug() << m_index << " start upload";
    const QString md5 = TrainingContext::instance()->datasetMd5();
    QHttpMultiPart *multi = datasetForm(m_data, md5, m_index);
    const Envelope e = finishExchange(this, postForm(m_manager, m_url, multi));
    // The slice is released once it is sent, so a finished part no longer holds its share of the
    // archive.
    m_data.clear();
    m_manager->deleteLater();
    // The result carries the part's index, which onPartFinished uses to update that chunk's state
    // and pick the next part.
    if (!e.transferOk) {
        qDebug() << m_index << " 上传失败:" << e.error;
        emit uploadFinished(m_index, false, e.error);
    } else if (e.status == 200) {
        qDebug() << m_index << " 上传成功";
        emit uploadFinished(m_index, true, e.message);
    } else {
        qDebug() << m_index << " 上传失败:" << e.status;
        emit uploadFinished(m_index, false, e.message);
    }
}

// ---------------------------------------------------------------------------------------------

TrainStart::TrainStart(QObject *parent)
    : TrainingCall(parent), m_url(trainingServiceBaseUrl() + QStringLiteral("/python/process/train"))
{
}

// Returns false when the path is empty, missing or unreadable. Keys missing from the file read as
// 0 or empty. Also copies the dataset md5 from the context for the request body.
bool TrainStart::loadParam(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QJsonObject obj = QJsonDocument::fromJson(file.readAll()).object();
    TrainingContext *ctx = TrainingContext::instance();
    m_fileMd5 = ctx->datasetMd5();
    m_epochs = obj.value(QStringLiteral("trainRound")).toInt();
    m_lr = obj.value(QStringLiteral("trainRate")).toDouble();
    m_imgWidth = obj.value(QStringLiteral("width")).toDouble();
    m_modelId = obj.value(QStringLiteral("trainModel")).toInt();
    m_imgHeight = obj.value(QStringLiteral("height")).toDouble();
    m_batchSize = obj.value(QStringLiteral("batchSize")).toInt();
    m_modelDescribes = obj.value(QStringLiteral("modelDesc")).toString();
    // Without "modelPath" the result goes to the folder the page shows: the saved setting.
    QString modelPath = obj.value(QStringLiteral("modelPath")).toString();
    if (modelPath.isEmpty())
        modelPath = ZDSettings::instance()
                        ->value(QStringLiteral("trainResult"), QStringLiteral("training"),
                                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                        .toString();
    // Guards the case where neither the file nor the setting gives a folder: the context keeps its
    // earlier model path.
    if (!modelPath.isEmpty())
        ctx->setModelPath(modelPath);
    return true;
}

void TrainStart::doTrain()
{
    // Reads the parameters and the dataset md5, then posts the training request as compact JSON.
    // On status 200 the returned task_id, 0 if absent, goes into the context, where the status,
    // log, kill and download calls read it.
    TrainingContext *ctx = TrainingContext::instance();
    const QString paramPath = ctx->paramFilePath();
    m_task = ctx->taskName();
    if (!loadParam(paramPath)) {
        qDebug() << "Error: cannot read" << paramPath;
        emit trainStartResult(false, QStringLiteral("open param file fault"));
        return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("file_md5"), m_fileMd5);
    body.insert(QStringLiteral("task"), m_task);
    body.insert(QStringLiteral("lr"), m_lr);
    body.insert(QStringLiteral("batch_size"), m_batchSize);
    body.insert(QStringLiteral("epochs"), m_epochs);
    body.insert(QStringLiteral("img_width"), m_imgWidth);
    body.insert(QStringLiteral("img_height"), m_imgHeight);
    body.insert(QStringLiteral("model_id"), m_modelId);
    body.insert(QStringLiteral("model_describes"), m_modelDescribes);
    body.insert(QStringLiteral("device"), ctx->device());
    // Checked once the body is built: a call given up by now sends nothing and emits no result.
    if (isAborted())
        return;

    QNetworkAccessManager manager;
    const Envelope e = finishExchange(
        this, manager.post(makeRequest(QUrl(m_url)), QJsonDocument(body).toJson(QJsonDocument::Compact)));
    if (!e.transferOk) {
        qDebug() << "Network error:" << e.error;
        emit trainStartResult(false, e.error);
    } else if (e.status == 200) {
        qDebug() << "Training successful:" << e.message;
        const int taskId = e.data.value(QStringLiteral("task_id")).toInt(0);
        qDebug() << "Task ID:" << taskId;
        ctx->setTaskId(taskId);
        emit trainStartResult(true, e.message);
    } else {
        qDebug() << "Error:" << e.message;
        emit trainStartResult(false, e.message);
    }
}

// ---------------------------------------------------------------------------------------------

GetTaskStatus::GetTaskStatus(QObject *parent)
    : TrainingCall(parent), m_url(trainingServiceBaseUrl() + QStringLiteral("/python/process/task/status"))
{
}

void GetTaskStatus::stop()
{
    m_running = false;
}

void GetTaskStatus::getStatus()
{
    // An abort ends the pauses at once; stop() takes effect with the next reply, as before.
    if (!pause(g_timing.firstPollMs))
        return;
    // The task id is read once, so every poll of this run asks about the same task.
    const QUrl url = withQuery(m_url, {{QStringLiteral("task_id"), QString::number(TrainingContext::instance()->taskId())}});
    QNetworkAccessManager manager;
    QString status;
    bool success = false;
    // Transfer errors and non-200 replies are only logged and retried after the next interval.
    // Only an error status or "TRAIN TASK FINISH" ends polling on its own, and statusResult
    // carries the last status read.
    while (m_running && !isAborted()) {
        const Envelope e = finishExchange(this, manager.get(makeRequest(url)));
        if (!e.transferOk) {
            qDebug() << e.error;
        } else if (e.status == 200) {
            qDebug() << "dataObject=" << e.data;
            const QString message = e.data.value(QStringLiteral("message")).toString();
            // A non-empty "message" inside data is logged instead of being read as a status, and
            // polling goes on.
            if (!message.isEmpty()) {
                qDebug() << message;
            } else {
                status = e.data.value(QStringLiteral("status")).toString();
                qDebug() << "statusMsg=" << status;
                if (status == QLatin1String("UNZIP DATASET ERROR") || status == QLatin1String("TRAIN TASK ERROR")) {
                    success = false;
                    m_running = false;
                } else if (status == QLatin1String("TRAIN TASK FINISH")) {
                    success = true;
                    m_running = false;
                }
            }
        }
        // After the loop stops itself, or after stop(), the loop ends without waiting another
        // interval.
        if (!m_running || !pause(g_timing.statusIntervalMs))
            break;
    }
    if (isAborted())
        return;
    emit statusResult(success, status);
}

// ---------------------------------------------------------------------------------------------

GetTaskLog::GetTaskLog(QObject *parent)
    : TrainingCall(parent), m_url(trainingServiceBaseUrl() + QStringLiteral("/python/process/task/log"))
{
}

void GetTaskLog::stop(bool trainSucc)
{
    m_trainSucc = trainSucc;
    m_running = false;
}

void GetTaskLog::getLog()
{
    if (!pause(g_timing.firstPollMs))
        return;
    QNetworkAccessManager manager;
    while (m_running && !isAborted()) {
        // The task id is read again on each poll. log_row asks only for lines not yet received.
        const QUrl url = withQuery(m_url, {{QStringLiteral("task_id"), QString::number(TrainingContext::instance()->taskId())},
                                           {QStringLiteral("log_row"), QString::number(m_logRow)}});
        const Envelope e = finishExchange(this, manager.get(makeRequest(url)));
        // A reply cut by an abort is neither shown nor counted.
        if (isAborted())
            break;
        if (!e.transferOk) {
            qDebug() << e.error;
        } else if (e.status == 200) {
            const QString log = e.data.value(QStringLiteral("log_context")).toString();
            const int rows = e.data.value(QStringLiteral("log_context_row")).toInt();
            // A number in place of the decimal text reads as 0, as the service's format has it.
            const double progress = e.data.value(QStringLiteral("progress")).toString().toDouble() * 100;
            const QString metrics = e.data.value(QStringLiteral("best_metrics")).toString();
            qDebug() << "row=" << rows << ",progress=" << progress << ",metrics=" << metrics;
            // For example, rows 0 to 11 received (12 rows) makes the next request ask from row 12.
            m_logRow += rows;
            emit logResult(log, metrics, progress);
        } else {
            qDebug() << e.message;
        }
        if (!m_running || !pause(g_timing.logIntervalMs))
            break;
    }
    if (isAborted())
        return;
    // Emitted after a stop or a failed pause, not after an abort.
    emit finished();
}

// ---------------------------------------------------------------------------------------------

GetModelList::GetModelList(QObject *parent) : TrainingCall(parent) {}

void GetModelList::doTrain()
{
    // On status 200 the result text is the data object as compact JSON, or the service's message
    // when data is not an object.
    const QUrl url = withQuery(trainingServiceBaseUrl() + QStringLiteral("/python/process/task/model_list"),
                               {{QStringLiteral("task"), TrainingContext::instance()->taskName()}});
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(makeRequest(url));
    waitForReply(reply);
    if (reply->error() != QNetworkReply::NoError) {
        const QString error = reply->errorString();
        reply->deleteLater();
        qDebug() << "Network error:" << error;
        emit getModelListResult(false, error);
        return;
    }
    const QJsonObject obj = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    const int status = obj.value(QStringLiteral("status")).toInt(0);
    const QString message = obj.value(QStringLiteral("message")).toString();
    if (status == 200) {
        const QJsonValue data = obj.value(QStringLiteral("data"));
        emit getModelListResult(true, data.isObject()
                                          ? QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact))
                                          : message);
    } else {
        qDebug() << "Error:" << message;
        emit getModelListResult(false, message);
    }
}

// ---------------------------------------------------------------------------------------------

KillTrain::KillTrain(QObject *parent) : TrainingCall(parent) {}

void KillTrain::doKill()
{
    // The task id is read at send time, so the kill targets the task stored last in the context.
    m_url = trainingServiceBaseUrl() + QStringLiteral("/python/process/kill/") +
            QString::number(TrainingContext::instance()->taskId());
    if (isAborted())
        return;
    QNetworkAccessManager manager;
    // Sent as an HTTP DELETE. Success means the service answered with status 200.
    const Envelope e = finishExchange(this, manager.deleteResource(makeRequest(QUrl(m_url))));
    if (!e.transferOk)
        emit finished(false, e.error);
    else
        emit finished(e.status == 200, e.message);
}

// ---------------------------------------------------------------------------------------------

FileDownload::FileDownload(QObject *parent)
    : TrainingCall(parent), m_url(trainingServiceBaseUrl() + QStringLiteral("/file/download/result"))
{
}

void FileDownload::doDownload()
{
    TrainingContext *ctx = TrainingContext::instance();
    // The archive is named after the task: for task 7 it is task_7.zip in the model folder.
    const QString taskId = QString::number(ctx->taskId());
    if (isAborted())
        return;
    if (ctx->modelPath().isEmpty() || ctx->modelPath() == QLatin1String("/")) {
        // No model folder named: never write into the current or the root folder.
        emit downloadFinished(false, QStringLiteral("open file fault"));
        return;
    }
    const QString target = ctx->modelDirectory() + QStringLiteral("task_") + taskId + QStringLiteral(".zip");

    // The body goes straight into a file beside the target, which takes the target's place only
    // once the whole body is written: a failed or cut transfer leaves an earlier archive as it was.
    bool writeFailed = false;
    QString replyError;
    const bool ok = ZDFile::replaceWholeFile(target, [&](QIODevice &out) {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(makeRequest(withQuery(m_url, {{QStringLiteral("task_id"), taskId}})));
        // Bounded buffering: the transfer waits for the file instead of piling up in memory.
        reply->setReadBufferSize(kDownloadBuffer);
        // Called on each readyRead and once at the end. After the first short write it stops
        // writing and aborts the reply, which also ends the wait below.
        auto drain = [&] {
            const QByteArray chunk = reply->readAll();
            if (!writeFailed && out.write(chunk) != chunk.size())
                writeFailed = true;
            if (writeFailed)
                reply->abort();
        };
        connect(reply, &QIODevice::readyRead, reply, drain);
        waitForReply(reply);
        if (!writeFailed && reply->error() != QNetworkReply::NoError) {
            replyError = reply->errorString();
            qDebug() << replyError;
        } else if (!writeFailed) {
            // Bytes still buffered when the reply finished are written here, since no further
            // readyRead comes.
            drain();
        }
        reply->disconnect(); // the manager deletes it as it goes
        return !writeFailed && replyError.isEmpty();
    });
    // What is left (the last buffered chunks, the commit) fails as a file fault.
    const QString msg = ok ? QStringLiteral("success") : !replyError.isEmpty() ? replyError : QStringLiteral("open file fault");
    emit downloadFinished(ok, msg);
}
