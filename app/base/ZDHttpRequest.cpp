/*
 * Runs one HTTP request at a time through a private network manager. post collects the reply body
 * in memory, and download streams it into a ".part" file beside the target. Both store their
 * callbacks and state in Private, mark the object busy and connect the reply's progress, readyRead
 * and finished signals. finishPost or finishDownload then disconnects those signals, settles the
 * outcome, clears busy and hands the result to the stored callback. Replies are deleted only
 * through deleteLater here or by the destructor, never by the manager.
 */
#include "base/ZDHttpRequest.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cmath>
#include <cstdio>

namespace {
const QString kPartSuffix = QStringLiteral(".part");
}

struct ZDHttpRequest::Private
{
    QNetworkAccessManager manager;
    QUrl url;
    QFileInfo fileInfo;                 // the ".part" file while downloading, the target after
    std::unique_ptr<QFile> file;
    bool busy = false;
    bool cancelled = false;
    bool writeFailed = false;
    QPointer<QNetworkReply> reply;
    QMetaObject::Connection progressConnection;
    QMetaObject::Connection readyReadConnection;
    QMetaObject::Connection finishedConnection;
    DownloadFinished downloadFinished;
    PostFinished postFinished;
    Progress progress;
    QString saveDir;
    QString fileName;
    QString resultPath;
    QByteArray replyBuffer;
    QByteArray requestBody;
    qint64 expectedSize = 0;
    int timeoutMs = kDefaultTimeoutMs;
};

ZDHttpRequest::ZDHttpRequest(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // Replies stay owned by this object, so the destructor can abort and delete a running one
    // itself.
    d->manager.setAutoDeleteReplies(false);
}

ZDHttpRequest::~ZDHttpRequest()
{
    // Disconnecting before abort keeps the finished signal that abort emits from reaching
    // finishPost or finishDownload, so no callback runs during destruction.
    disconnectReply();
    if (d->reply) {
        d->reply->abort();
        delete d->reply.data();
    }
    if (d->file)
        discardFile();
}

bool ZDHttpRequest::isBusy() const
{
    return d->busy;
}

int ZDHttpRequest::progressPercentage(qint64 received, qint64 total)
{
    // Example: 512 of 2048 bytes gives 25. A total of 500, or the -1 Qt reports for an unknown
    // length, gives -1 and nothing is reported.
    if (total < kMinProgressTotal)
        return -1;
    const double percent = std::round(double(received) * 100.0 / double(total));
    return int(qBound(0.0, percent, 100.0));
}

void ZDHttpRequest::disconnectReply()
{
    QObject::disconnect(d->progressConnection);
    QObject::disconnect(d->readyReadConnection);
    QObject::disconnect(d->finishedConnection);
}

void ZDHttpRequest::post(const QUrl &url, const QByteArray &body, PostFinished finished,
                         Progress progress, int timeoutMs)
{
    // A request already running is left undisturbed; only the new caller hears AlreadyRequesting.
    if (d->busy) {
        if (finished)
            finished(ErrorCode::AlreadyRequesting, QByteArray());
        return;
    }
    d->url = url;
    d->requestBody = body;
    d->saveDir.clear();
    d->downloadFinished = nullptr;
    d->postFinished = std::move(finished);
    d->progress = std::move(progress);
    d->timeoutMs = timeoutMs;
    d->reply.clear();
    d->cancelled = false;

    d->busy = true;
    d->replyBuffer.clear();
    // An invalid URL is reported at once, from inside post, before any network access.
    if (url.isEmpty() || !url.isValid()) {
        d->busy = false;
        d->cancelled = false;
        if (d->postFinished)
            d->postFinished(ErrorCode::UrlIsInvalid, d->replyBuffer);
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Qt aborts the transfer when no data moves for timeoutMs milliseconds, and the reply then
    // finishes with an error.
    request.setTransferTimeout(timeoutMs);
    d->reply = d->manager.post(request, body);
    // An error already set right after the call ends the request here, and the reply's signals are
    // never connected.
    if (d->reply->error() != QNetworkReply::NoError) {
        qDebug() << "ZDHttpRequest, reply error!" << d->reply->error() << url;
        d->reply->deleteLater();
        d->busy = false;
        d->cancelled = false;
        if (d->postFinished)
            d->postFinished(ErrorCode::NetworkError, d->replyBuffer);
        return;
    }
    if (d->progress) {
        d->progressConnection = connect(d->reply, &QNetworkReply::downloadProgress, this,
                                        [this](qint64 received, qint64 total) {
            const int percent = progressPercentage(received, total);
            if (percent >= 0 && d->progress)
                d->progress(percent);
        });
    }
    // Chunks are appended as they arrive, so the body is whole even when the reply delivers it in
    // several parts.
    d->readyReadConnection = connect(d->reply, &QNetworkReply::readyRead, this, [this] {
        if (d->reply && d->reply->bytesAvailable() > 0)
            d->replyBuffer.append(d->reply->readAll());
    });
    d->finishedConnection = connect(d->reply, &QNetworkReply::finished, this, &ZDHttpRequest::finishPost);
}

void ZDHttpRequest::finishPost()
{
    // The final 100 is reported on every outcome, failures included.
    if (d->progress)
        d->progress(100);
    disconnectReply();
    // The code stays NetworkError when the reply is gone or ended with an error.
    ErrorCode code = ErrorCode::NetworkError;
    if (d->reply) {
        if (d->reply->bytesAvailable() > 0)
            d->replyBuffer.append(d->reply->readAll());
        if (d->cancelled)
            code = ErrorCode::Cancelled;
        else if (d->reply->error() == QNetworkReply::NoError)
            code = ErrorCode::NoError;
        // deleteLater keeps the reply usable until control returns to the event loop.
        d->reply->deleteLater();
    }
    d->busy = false;
    d->cancelled = false;
    // The callback may start the next request: hand it its own copies.
    const PostFinished finished = d->postFinished;
    const QByteArray body = d->replyBuffer;
    if (finished)
        finished(code, body);
}

void ZDHttpRequest::download(const QUrl &url, const QString &saveDir, DownloadFinished finished,
                             Progress progress, const QString &fileName, qint64 expectedSize,
                             int timeoutMs)
{
    if (d->busy) {
        if (finished)
            finished(ErrorCode::AlreadyRequesting, QString());
        return;
    }
    d->url = url;
    d->saveDir = saveDir;
    d->downloadFinished = std::move(finished);
    d->postFinished = nullptr;
    d->progress = std::move(progress);
    d->fileName = fileName;
    d->expectedSize = expectedSize;
    d->timeoutMs = timeoutMs;
    d->reply.clear();
    d->cancelled = false;
    d->writeFailed = false;
    d->fileInfo = QFileInfo();

    d->busy = true;
    if (url.isEmpty() || !url.isValid())
        return endDownload(ErrorCode::UrlIsInvalid);
    if (saveDir.isEmpty())
        return endDownload(ErrorCode::LocalDirIsInvalid);
    QDir dir(saveDir);
    // mkpath(".") creates saveDir together with any missing parent folders.
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return endDownload(ErrorCode::CannotCreateLocalDir);
    if (d->fileName.isEmpty())
        d->fileName = url.fileName(QUrl::FullyDecoded);
    // The name must stay a single entry inside saveDir, so an empty name, a '/', "." or ".." is
    // refused before any file is created.
    if (d->fileName.isEmpty() || d->fileName.contains(QLatin1Char('/')) || d->fileName == QLatin1String(".")
        || d->fileName == QLatin1String(".."))
        return endDownload(ErrorCode::NotAllowedToWriteFile);

    // The target itself stays untouched until a complete download replaces it.
    const QString targetPath = dir.absolutePath() + QLatin1Char('/') + d->fileName;
    const QString tempPath = targetPath + kPartSuffix;
    // A ".part" file left from an earlier run is removed first. NewOnly then makes the open fail
    // if a file appears at that path again.
    if (QFileInfo::exists(tempPath) && !QFile::remove(tempPath))
        return endDownload(ErrorCode::CannotRemoveFile);
    d->fileInfo = QFileInfo(tempPath);
    d->file = std::make_unique<QFile>(tempPath);
    if (!d->file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        d->file.reset();
        return endDownload(ErrorCode::NotAllowedToWriteFile);
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    d->reply = d->manager.get(request);
    if (d->progress) {
        d->progressConnection = connect(d->reply, &QNetworkReply::downloadProgress, this,
                                        [this](qint64 received, qint64 total) {
            // Without an announced length the caller's expected size stands in.
            const qint64 base = total >= received ? total : d->expectedSize;
            const int percent = progressPercentage(received, base);
            if (percent >= 0 && d->progress)
                d->progress(percent);
        });
    }
    d->readyReadConnection = connect(d->reply, &QNetworkReply::readyRead, this, [this] {
        if (!d->reply || d->reply->bytesAvailable() <= 0 || !d->file)
            return;
        const QByteArray chunk = d->reply->readAll();
        // A short write sets writeFailed before the abort, so settleFileReply reports
        // FileDoesNotExistOrIsCorrupted instead of the NetworkError the abort itself causes.
        if (d->file->write(chunk) != chunk.size()) {
            // A full disk must not end as a "complete" download of a truncated file.
            d->writeFailed = true;
            d->reply->abort();
        }
    });
    d->finishedConnection = connect(d->reply, &QNetworkReply::finished, this, &ZDHttpRequest::finishDownload);
}

void ZDHttpRequest::discardFile()
{
    // An open file is closed and removed. Otherwise only a path ending in ".part" is removed, so a
    // target that has already replaced its ".part" file is never deleted here.
    if (d->file) {
        d->file->close();
        d->file->remove();
        d->file.reset();
    } else if (d->fileInfo.fileName().endsWith(kPartSuffix)) {
        QFile::remove(d->fileInfo.absoluteFilePath());
    }
}

ZDHttpRequest::ErrorCode ZDHttpRequest::settleFileReply()
{
    if (!d->reply) {
        discardFile();
        return ErrorCode::NetworkError;
    }
    // Bytes still waiting in the reply are written before any check, so the file holds the whole
    // body.
    if (d->reply->bytesAvailable() > 0 && d->file && d->file->write(d->reply->readAll()) < 0)
        d->writeFailed = true;
    d->reply->deleteLater();
    // Checks run in a fixed order: cancellation, then a failed write, then a network error, then
    // the file's presence and its suffix. Each failure removes the partial file.
    if (d->cancelled) {
        discardFile();
        return ErrorCode::Cancelled;
    }
    if (d->writeFailed) {
        qDebug() << "handleFileReply: cannot write" << d->fileInfo.absoluteFilePath();
        discardFile();
        return ErrorCode::FileDoesNotExistOrIsCorrupted;
    }
    if (d->reply->error() != QNetworkReply::NoError) {
        qDebug() << "handleFileReply:" << d->reply->error();
        discardFile();
        return ErrorCode::NetworkError;
    }
    d->fileInfo.refresh();
    if (!d->fileInfo.exists()) {
        discardFile();
        return ErrorCode::FileDoesNotExistOrIsCorrupted;
    }
    if (!d->fileInfo.fileName().endsWith(kPartSuffix)) {
        discardFile();
        return ErrorCode::FileDoesNotEndWithSuffix;
    }
    const QString tempPath = d->fileInfo.absoluteFilePath();
    const QString targetPath = tempPath.left(tempPath.size() - kPartSuffix.size());
    if (d->file) {
        // flush is checked on its own because close returns no result, and data left in the buffer
        // would make the renamed file short.
        const bool flushed = d->file->flush();
        d->file->close();
        if (!flushed) {
            discardFile();
            return ErrorCode::FileDoesNotExistOrIsCorrupted;
        }
    }
    // rename(2) replaces an existing target in one step, so the previous file stays
    // until the new one is complete.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(targetPath).constData()) != 0) {
        discardFile();
        return ErrorCode::CannotRenameFile;
    }
    d->file.reset();
    // From here on fileInfo names the target, so endDownload reports its path and discardFile no
    // longer touches it.
    d->fileInfo = QFileInfo(targetPath);
    return ErrorCode::NoError;
}

void ZDHttpRequest::finishDownload()
{
    if (d->progress)
        d->progress(100);
    disconnectReply();
    endDownload(settleFileReply());
}

void ZDHttpRequest::endDownload(ErrorCode code)
{
    // busy is cleared before the callback, so the callback can start the next request. Without a
    // callback, resultPath keeps its earlier value.
    d->busy = false;
    d->cancelled = false;
    if (!d->downloadFinished)
        return;
    d->resultPath = code == ErrorCode::NoError ? d->fileInfo.absoluteFilePath() : QString();
    // Copies are taken because a request started from inside the callback replaces
    // downloadFinished and resultPath.
    const DownloadFinished finished = d->downloadFinished;
    const QString path = d->resultPath;
    finished(code, path);
}

bool ZDHttpRequest::checkMd5(const QString &filePath, const QString &md5, bool removeOnMismatch)
{
    // An empty digest, an empty path or an unreadable file gives false without removing anything.
    // removeOnMismatch acts only on a digest that was computed and differs.
    if (md5.isEmpty() || filePath.isEmpty())
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    file.close();
    // The digest's lower-case hex is compared with md5 in lower case, so upper-case input matches
    // too.
    const bool same = hash.result().toHex() == md5.toLower().toUtf8();
    if (!same && removeOnMismatch)
        QFile::remove(filePath);
    return same;
}
