#pragma once
// A simulated model training service for the training client's tests and benchmark: HTTP/1.1
// with keep-alive and Content-Length replies on 127.0.0.1, on a thread of its own, several
// connections at once. It speaks the service's eight requests (dataset parts assembled by
// (md5, chunk) and checked at the merge, start, status script, log chunks, model list, kill,
// result download), can be scripted per path (HTTP status, envelope or raw body, delay, cut
// connection, silence) and records every request. Request bodies above a few MiB go to files in
// the given folder, so memory stays bounded.

#include <QByteArray>
#include <QList>
#include <mutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <memory>

namespace simtraining {

struct FormPart
{
    QByteArray disposition;     // the Content-Disposition value
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 size = 0;
    QByteArray body;            // kept when small (up to 64 KiB)
    QByteArray md5;             // hex digest of the whole body
};

struct Request
{
    QByteArray method;
    QString path;
    QList<QPair<QString, QString>> query;   // in order, decoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;                         // kept when small (up to 64 KiB)
    qint64 bodySize = 0;
    QList<FormPart> parts;
    qint64 receivedMs = 0;                   // since the service started
    bool unanswered = false;                 // scripted silent: its reply never comes

    QString queryValue(const QString &key) const;
    QByteArray header(const QByteArray &name) const;
};

struct Reply
{
    int httpStatus = 200;
    QByteArray body;          // the envelope or raw body
    int delayMs = 0;
    bool cut = false;         // close the connection without a reply
    bool silent = false;      // never answer (the connection stays open)
};

// An envelope {"status":status,"message":message,"data":data}.
QByteArray envelope(int status, const QString &message = QString(), const QByteArray &dataJson = QByteArray());

class Service : public QObject
{
    Q_OBJECT
public:
    explicit Service(const QString &storageDir);
    ~Service() override;

    // Listens on 127.0.0.1 (port 0: any free port); false when it cannot.
    bool start(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString baseUrl() const;

    // A one-time reply for the next request to path (queued in order), replacing the built-in one.
    void script(const QString &path, const Reply &reply);
    // A reply for every request to path from now on.
    void scriptAlways(const QString &path, const Reply &reply);
    // The delay before each reply to path.
    void setDelay(const QString &path, int delayMs);
    // Replies to path wait, whatever they are, until release(path) lets them go: a test orders
    // the service's answers after what the program does meanwhile, with no time in between.
    void hold(const QString &path);
    // Sends the oldest `count` held replies to path (all when negative), in the order their
    // requests came; with all of them, path is no longer held. Returns how many were sent.
    int release(const QString &path, int count = -1);
    // How many replies to path are held now.
    int heldCount(const QString &path) const;
    // Each status request takes the next text; the last repeats.
    void setStatusScript(const QStringList &statuses);
    // Each log request takes the next chunk (text, rows, progress as JSON text); then empty ones.
    struct LogChunk { QString text; int rows = 0; QByteArray progressJson = "\"0\""; QString metrics; };
    void setLogChunks(const QList<LogChunk> &chunks);
    void setModelListJson(const QByteArray &dataJson);
    void setKillFailures(int count, const QString &message = QStringLiteral("kill failed"));
    void setDownloadBody(const QByteArray &body);
    // A generated body of `size` bytes, produced as it is sent.
    void setDownloadSize(qint64 size);
    void setTaskId(int id);

    QList<Request> requests(const QString &path = QString()) const;
    int requestCount(const QString &path) const;
    // Waits until path has had n requests, at most the suite's 60 s hang bound: the requests
    // must come, so only a hang reaches it.
    bool waitForRequests(const QString &path, int n, int timeoutMs = 60000) const;
    // A request of the caller's own to "/marker" (answered 404), waited for in a local event loop
    // (bounded): true when answered. Checks that nothing was sent after some point end with it:
    // it comes after everything sent before it, so it is then the last request recorded.
    bool exchangeMarker() const;
    // The merged dataset of the last successful merge (path to the file), empty when none.
    QString mergedDataset() const;
    void clearRequests();

private:
    class Impl;
    friend class Impl;
    QThread m_thread;
    Impl *m_impl = nullptr;
    quint16 m_port = 0;
    mutable std::mutex m_mutex;  // guards the scripts and the record (std::mutex: the thread checker sees it)
};

} // namespace simtraining
