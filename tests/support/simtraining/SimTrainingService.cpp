/*
 * Runs a loopback HTTP/1.1 server on its own thread that imitates a dataset upload and training
 * back end, answering each request with a scripted or built-in JSON reply. The calling thread sets
 * replies, delays, holds and canned state through Service methods that lock m_mutex, and Impl
 * reads that state under the same mutex when a request completes on the service thread. Bytes go
 * from readyRead into a per-socket Connection, then through header and body parsing, where large
 * bodies spill to a file and multipart uploads are stored as part files. They end in
 * finishRequest, which records the request and sends, delays or holds the reply. Calls that touch
 * sockets or the server run on the service thread through blocking invocations, so they must not
 * be made from that thread itself.
 */
#include "SimTrainingService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>
#include <QSet>
#include <QHash>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <mutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <utility>

namespace simtraining {

namespace {

// Bodies whose Content-Length exceeds 4 MiB are written to a file under storageDir instead of
// being held in memory.
const qint64 kInMemoryBody = 4 * 1024 * 1024;
// Request bodies and form parts up to 64 KiB are copied into the recorded Request; larger ones
// keep only their size, and parts also their MD5.
const qint64 kKeptBody = 64 * 1024;
// A header still lacking its blank-line terminator once the buffer passes 64 KiB makes the
// connection abort.
const qint64 kMaxHeader = 64 * 1024;
// Block size for streamed downloads and for copying part files during a merge; streaming also
// keeps at most four such blocks queued on the socket.
const qint64 kSendChunk = 1024 * 1024;
// Every kill URL shares one script key, whatever task id follows this prefix.
const QString kKillPath = QStringLiteral("/python/process/kill/");

// Reason phrase for the status line; codes not listed get the generic word Status.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Maps a request path to the key used by scripts, delays and holds: "/python/process/kill/7"
// becomes the bare kill prefix, and any other path is used unchanged, never including the query.
QString scriptKey(const QString &path)
{
    return path.startsWith(kKillPath) ? kKillPath : path;
}

QByteArray hexMd5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += '\\', out += char(c.unicode());
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
        else
            out += QString(c).toUtf8();
    }
    return out + '"';
}

} // namespace

// Builds the reply envelope, e.g. envelope(200, "ok") gives {"status":200,"message":"ok"};
// dataJson is pasted verbatim as the data member, so it must already be valid JSON, and an empty
// one leaves data out.
QByteArray envelope(int status, const QString &message, const QByteArray &dataJson)
{
    QByteArray out = "{\"status\":" + QByteArray::number(status) + ",\"message\":" + jsonString(message);
    if (!dataJson.isEmpty())
        out += ",\"data\":" + dataJson;
    return out + '}';
}

// The first matching query item wins; a missing key and an empty value both give an empty string.
QString Request::queryValue(const QString &key) const
{
    for (const auto &item : query)
        if (item.first == key)
            return item.second;
    return QString();
}

// Header names match case-insensitively and the first occurrence wins; a missing header gives an
// empty array.
QByteArray Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// Lives in the service's thread; every socket and timer belongs to it.
class Service::Impl : public QObject
{
public:
    // Parsing state of one socket, reused across requests on a keep-alive connection.
    struct Connection
    {
        // Received bytes not yet consumed; may already hold the start of the next pipelined
        // request.
        QByteArray buffer;
        bool haveHeader = false;
        Request request;
        // Taken from Content-Length, 0 when absent; the body is complete once received reaches it.
        qint64 contentLength = 0;
        qint64 received = 0;
        QByteArray body;
        // Set only for bodies over kInMemoryBody; otherwise body collects the bytes.
        std::unique_ptr<QFile> bodyFile;
        bool busy = false;   // a reply is pending; further bytes wait
    };

    Impl(Service *owner, const QString &dir) : q(owner), storageDir(dir) {}

    Service *q;
    QString storageDir;
    QTcpServer server;
    // Owns the Connection objects; an entry is removed and freed in drop or in the destructor.
    QHash<QTcpSocket *, Connection *> connections;
    // Started by listen; Request::receivedMs is measured from it.
    QElapsedTimer clock;
    // Numbers the spill files so concurrent large uploads get distinct names.
    int bodyFileCounter = 0;

    // Guarded by q->m_mutex.
    QMap<QString, QList<Reply>> oneTime;
    QMap<QString, Reply> always;
    // Per-key delay; the reply waits for the larger of this and the reply's own delayMs.
    QMap<QString, int> delays;
    // Statuses returned by successive status polls; once statusIndex passes the end, the last
    // entry repeats.
    QStringList statusScript{QStringLiteral("TRAIN TASK IS TRAINING")};
    int statusIndex = 0;
    QList<LogChunk> logChunks;
    int logIndex = 0;
    QByteArray modelListJson = "{\"model_list\":[]}";
    // How many further kill requests get a 500 with killMessage before kills succeed again.
    int killFailures = 0;
    QString killMessage;
    QByteArray downloadBody;
    // -1 serves downloadBody; zero or more streams that many generated bytes instead.
    qint64 downloadSize = -1;
    int taskId = 7;
    QList<Request> recorded;
    QString merged;
    // Keys whose replies are queued in heldSends instead of being sent, until released.
    QSet<QString> holding;
    // The held replies' senders, oldest first (the service's thread only; their count is also
    // kept in heldCounts under the mutex for other threads).
    QMap<QString, QList<std::function<void()>>> heldSends;
    // Raised in finishRequest and lowered in releaseHeld under the mutex, so heldCount sees each
    // change at once.
    QMap<QString, int> heldCounts;

    // Runs on the service thread through Service::start; port 0 lets the system choose, and start
    // reads the chosen port back.
    void listen(quint16 port, bool *ok)
    {
        clock.start();
        *ok = server.listen(QHostAddress::LocalHost, port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one signal may cover several.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                connections.insert(s, new Connection);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] { drop(s); });
            }
        });
    }

    // Called from the socket's own disconnected signal, hence deleteLater rather than delete.
    void drop(QTcpSocket *s)
    {
        delete connections.take(s);
        s->deleteLater();
    }

    // A socket no longer in connections has been dropped and is ignored.
    void onRead(QTcpSocket *s)
    {
        Connection *c = connections.value(s);
        if (!c)
            return;
        c->buffer += s->readAll();
        process(s, c);
    }

    // Handles as many complete requests as the buffer holds, one at a time; while busy, bytes keep
    // accumulating and are parsed only after the pending reply is sent, so replies go out in
    // request order.
    void process(QTcpSocket *s, Connection *c)
    {
        while (!c->busy) {
            if (!c->haveHeader) {
                const int end = c->buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    // No terminator yet: wait for more bytes unless the header has grown past the
                    // limit.
                    if (c->buffer.size() > kMaxHeader)
                        s->abort();
                    return;
                }
                parseHeader(c, c->buffer.left(end));
                c->buffer.remove(0, end + 4);
            }
            // Copies only this request's remaining body bytes; anything after them stays in buffer
            // for the next request.
            const qint64 want = c->contentLength - c->received;
            const qint64 take = qMin<qint64>(want, c->buffer.size());
            if (take > 0) {
                const QByteArray bytes = c->buffer.left(int(take));
                c->buffer.remove(0, int(take));
                c->received += take;
                if (c->bodyFile)
                    c->bodyFile->write(bytes);
                else
                    c->body += bytes;
            }
            if (c->received < c->contentLength)
                return;
            // Set before finishRequest so a reply sent at once can clear it and resume parsing
            // through the nested process call; a silent reply never clears it, so that connection
            // reads no further requests.
            c->busy = true;
            finishRequest(s, c);
            // A reply that cuts the connection has freed it by now.
            if (connections.value(s) != c)
                return;
        }
    }

    // Resets the per-request state and fills Request from the request line and headers; head
    // excludes the blank line.
    void parseHeader(Connection *c, const QByteArray &head)
    {
        c->haveHeader = true;
        c->request = Request();
        c->received = 0;
        c->body.clear();
        c->bodyFile.reset();
        const QList<QByteArray> lines = head.split('\n');
        // The request line "POST /a?x=1 HTTP/1.1" gives method POST, path /a and query item x=1.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        c->request.method = first.value(0);
        const QUrl url(QString::fromLatin1(first.value(1)));
        c->request.path = url.path(QUrl::FullyEncoded);
        for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            c->request.query.append(item);
        c->contentLength = 0;
        // Lines are split on LF and trimmed, which also drops the CR; lines with no name before a
        // colon are skipped.
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            c->request.headers.append({name, value});
            // A negative or unparsable length counts as 0, and with repeated headers the last one
            // wins.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                c->contentLength = qMax<qint64>(0, value.toLongLong());
        }
        c->request.receivedMs = clock.elapsed();
        // Opened here so body bytes can go straight to the file as process receives them.
        if (c->contentLength > kInMemoryBody) {
            c->bodyFile.reset(new QFile(storageDir + QStringLiteral("/body_%1").arg(++bodyFileCounter)));
            c->bodyFile->open(QIODevice::ReadWrite | QIODevice::Truncate);
        }
    }

    // The form parts of a multipart body; file bodies are stored under storageDir.
    void parseForm(Request &r, const QByteArray &body)
    {
        // Without a boundary parameter the body is not split and parts stays empty.
        QByteArray type = r.header("Content-Type");
        const int at = type.indexOf("boundary=");
        if (at < 0)
            return;
        // The boundary runs to the end of the Content-Type value; surrounding quotes are removed.
        QByteArray boundary = type.mid(at + 9).trimmed();
        if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
            boundary = boundary.mid(1, boundary.size() - 2);
        const QByteArray delimiter = "--" + boundary;
        int pos = body.indexOf(delimiter);
        QByteArray chunk, md5;
        int fileStart = -1, fileLen = 0;
        while (pos >= 0) {
            pos += delimiter.size();
            // A delimiter followed by "--" closes the body.
            if (body.mid(pos, 2) == "--")
                break;
            // Skips the CRLF after the delimiter so pos points at the part's headers.
            pos += 2; // CRLF
            const int headEnd = body.indexOf("\r\n\r\n", pos);
            if (headEnd < 0)
                break;
            FormPart part;
            for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
                const int colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                part.headers.append({name, value});
                if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0)
                    part.disposition = value;
            }
            const int start = headEnd + 4;
            // A part ends at CRLF plus the next delimiter; an unterminated part stops the scan and
            // is not recorded.
            const int next = body.indexOf("\r\n" + delimiter, start);
            if (next < 0)
                break;
            // Refers into body without copying and is valid only while body is, which is why the
            // kept copy below is a deep one.
            const QByteArray content = QByteArray::fromRawData(body.constData() + start, next - start);
            part.size = content.size();
            part.md5 = hexMd5(content);
            // Small parts keep their bytes; every part keeps its size and MD5.
            if (part.size <= kKeptBody)
                part.body = QByteArray(content.constData(), content.size());
            // chunk and md5 are read from the kept part bodies, while for the file field only its
            // offset and length are noted; if a field repeats, the last one counts.
            if (part.disposition.contains("name=\"chunk\""))
                chunk = part.body;
            else if (part.disposition.contains("name=\"md5\""))
                md5 = part.body;
            else if (part.disposition.contains("name=\"file\"")) {
                fileStart = start;
                fileLen = next - start;
            }
            r.parts.append(part);
            // Puts pos on the next delimiter, which the loop's first step then skips.
            pos = next + 2;
        }
        // The file field is stored only when md5 and chunk fields came with it; a non-numeric
        // chunk gives index 0, and a part file with the same md5 and index is overwritten.
        if (fileStart >= 0 && !md5.isEmpty() && !chunk.isEmpty()) {
            QFile out(partPath(QString::fromLatin1(md5), chunk.toLongLong()));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(body.constData() + fileStart, fileLen);
        }
    }

    // Builds storageDir/part_<md5>_<chunk> with every non-alphanumeric character dropped from md5,
    // so "ab/c" with chunk 3 gives part_abc_3 directly inside storageDir.
    QString partPath(const QString &md5, qint64 chunk) const
    {
        QString safe = md5;
        safe.remove(QRegExp(QStringLiteral("[^0-9a-zA-Z]")));
        return storageDir + QStringLiteral("/part_%1_%2").arg(safe).arg(chunk);
    }

    void finishRequest(QTcpSocket *s, Connection *c)
    {
        Request &r = c->request;
        r.bodySize = c->received;
        uchar *mapped = nullptr;
        QByteArray body;
        // A spilled body is read back by memory-mapping the file; if mapping fails, body stays
        // empty and no form parts are found.
        if (c->bodyFile) {
            c->bodyFile->flush();
            mapped = c->bodyFile->size() > 0 ? c->bodyFile->map(0, c->bodyFile->size()) : nullptr;
            if (mapped)
                body = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), int(c->bodyFile->size()));
        } else {
            body = c->body;
        }
        // Spilled bodies are always over kKeptBody, so this never keeps a pointer into the
        // mapping.
        if (r.bodySize <= kKeptBody)
            r.body = body;
        if (r.header("Content-Type").startsWith("multipart/"))
            parseForm(r, body);
        // Unmapped only after parseForm, the last reader of the mapping.
        if (mapped)
            c->bodyFile->unmap(mapped);
        if (c->bodyFile) {
            c->bodyFile->remove();
            c->bodyFile.reset();
        }
        c->body.clear();
        c->haveHeader = false;

        Reply reply;
        int delay = 0;
        bool stream = false;
        qint64 streamSize = 0;
        bool held = false;
        // Taken from the path, so the query string never selects a different script.
        const QString key = scriptKey(r.path);
        {
            std::lock_guard<std::mutex> lock(q->m_mutex);
            // Recorded before the reply is chosen, so waitForRequests also counts held and delayed
            // requests.
            recorded.append(r);
            held = holding.contains(key);
            if (held)
                ++heldCounts[key];
            delay = delays.value(key, 0);
            // Reply choice: the oldest one-time reply for the key, else the always reply, else the
            // built-in answer.
            if (!oneTime.value(key).isEmpty()) {
                reply = oneTime[key].takeFirst();
            } else if (always.contains(key)) {
                reply = always.value(key);
            } else {
                reply = builtIn(r, &stream, &streamSize);
            }
            // A silent reply marks the recorded request as never answered.
            recorded.last().unanswered = reply.silent;
        }
        // E.g. a 100 ms setDelay and a reply delayMs of 300 wait 300 ms; held replies ignore both
        // and go out when released.
        const int wait = qMax(delay, reply.delayMs);
        // The socket may disconnect before a delayed or held send runs; the guard turns that send
        // into a no-op.
        QPointer<QTcpSocket> guard(s);
        auto send = [this, guard, reply, stream, streamSize] {
            if (!guard)
                return;
            QTcpSocket *sock = guard.data();
            if (reply.silent)
                return;
            // abort emits disconnected, which frees the Connection, so nothing after this may run.
            if (reply.cut) {
                sock->abort();
                return;
            }
            // Content-Length is the streamed size or the literal body size, and the connection
            // stays open for further requests.
            const qint64 length = stream ? streamSize : reply.body.size();
            sock->write("HTTP/1.1 " + QByteArray::number(reply.httpStatus) + ' ' + reason(reply.httpStatus) +
                        "\r\nContent-Length: " + QByteArray::number(length) +
                        "\r\nContent-Type: " + (stream ? "application/zip" : "application/json") +
                        "\r\nConnection: keep-alive\r\n\r\n");
            if (stream)
                streamBody(sock, streamSize);
            else
                sock->write(reply.body);
            // Resumes parsing bytes that arrived while the reply was pending; skipped if the
            // connection has been dropped.
            if (Connection *cc = connections.value(sock)) {
                cc->busy = false;
                process(sock, cc);
            }
        };
        // Held sends queue oldest first; delayed ones run later from the service thread's event
        // loop.
        if (held)
            heldSends[key].append(send);
        else if (wait > 0)
            QTimer::singleShot(wait, this, send);
        else
            send();
    }

    // In the service's thread.
    int releaseHeld(const QString &key, int count)
    {
        // count < 0 releases every queued send and stops holding the key; otherwise up to count of
        // the oldest go and later requests are still held, so with three queued, release(path, 2)
        // leaves heldCount at 1.
        QList<std::function<void()>> &queue = heldSends[key];
        const int n = count < 0 ? queue.size() : qMin(count, queue.size());
        const QList<std::function<void()>> sends = queue.mid(0, n);
        queue.erase(queue.begin(), queue.begin() + n);
        {
            std::lock_guard<std::mutex> lock(q->m_mutex);
            heldCounts[key] -= n;
            if (count < 0)
                holding.remove(key);
        }
        // Sends run after the mutex is released, since a send can resume parsing and reach
        // finishRequest, which locks the same non-recursive mutex.
        for (const auto &send : sends)
            send();
        return n;
    }

    // Streams size generated bytes without building them all at once: pump writes 1 MiB blocks
    // while fewer than 4 MiB wait in the socket, and each bytesWritten refills until nothing is
    // left.
    void streamBody(QTcpSocket *sock, qint64 size)
    {
        auto left = std::make_shared<qint64>(size);
        auto pump = [sock, left] {
            while (*left > 0 && sock->bytesToWrite() < 4 * kSendChunk) {
                const qint64 n = qMin(*left, kSendChunk);
                QByteArray block(int(n), Qt::Uninitialized);
                // Bytes depend only on the remaining count, so a given size always yields the same
                // stream.
                for (int i = 0; i < block.size(); ++i)
                    block[i] = char((*left - n + i) * 131 >> 3);
                sock->write(block);
                *left -= n;
            }
        };
        // The connection's context is sock, so it goes away with the socket; once every byte is
        // queued it disconnects itself.
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = connect(sock, &QTcpSocket::bytesWritten, sock, [pump, left, conn] {
            pump();
            if (*left <= 0)
                QObject::disconnect(*conn);
        });
        pump();
    }

    // The service's own answers; called with the mutex held.
    Reply builtIn(const Request &r, bool *stream, qint64 *streamSize)
    {
        Reply reply;
        const QString &p = r.path;
        // Upload and train answer only POST and kill only DELETE; other methods fall through to
        // the 404 below.
        if (p == QLatin1String("/file/upload/dataset") && r.method == "POST") {
            reply.body = envelope(200, QStringLiteral("upload ok"));
        } else if (p == QLatin1String("/file/merge/dataset")) {
            // The md5 comes from the query string; merge checks the stored parts against it.
            reply.body = merge(r.queryValue(QStringLiteral("md5")));
        } else if (p == QLatin1String("/python/process/train") && r.method == "POST") {
            reply.body = envelope(200, QStringLiteral("started"), "{\"task_id\":" + QByteArray::number(taskId) + '}');
        } else if (p == QLatin1String("/python/process/task/status")) {
            // The index is clamped to the last entry, so with ["A","B"] successive polls return A,
            // B, B and so on.
            const QString s = statusScript.value(qMin(statusIndex, statusScript.size() - 1));
            ++statusIndex;
            // A "message:" entry reports TRAIN TASK FINISH with the rest as message, so
            // "message:boom" gives {"message":"boom","status":"TRAIN TASK FINISH"}.
            if (s.startsWith(QLatin1String("message:")))
                reply.body = envelope(200, QString(), "{\"message\":" + jsonString(s.mid(8)) +
                                                          ",\"status\":\"TRAIN TASK FINISH\"}");
            else
                reply.body = envelope(200, QString(), "{\"message\":\"\",\"status\":" + jsonString(s) + '}');
        } else if (p == QLatin1String("/python/process/task/log")) {
            LogChunk chunk;
            // Once the chunks run out, each poll returns a default LogChunk; progressJson is
            // inserted unquoted.
            if (logIndex < logChunks.size())
                chunk = logChunks.at(logIndex++);
            reply.body = envelope(200, QString(),
                                  "{\"log_context\":" + jsonString(chunk.text) + ",\"log_context_row\":" +
                                      QByteArray::number(chunk.rows) + ",\"progress\":" + chunk.progressJson +
                                      ",\"best_metrics\":" + jsonString(chunk.metrics) + '}');
        } else if (p == QLatin1String("/python/process/task/model_list")) {
            reply.body = envelope(200, QStringLiteral("ok"), modelListJson);
        } else if (p.startsWith(kKillPath) && r.method == "DELETE") {
            if (killFailures > 0) {
                --killFailures;
                reply.body = envelope(500, killMessage);
            } else {
                reply.body = envelope(200, QStringLiteral("killed"));
            }
        } else if (p == QLatin1String("/file/download/result")) {
            // A size set with setDownloadSize makes send stream generated bytes as
            // application/zip; otherwise downloadBody is sent as is.
            if (downloadSize >= 0) {
                *stream = true;
                *streamSize = downloadSize;
            } else {
                reply.body = downloadBody;
            }
        } else {
            // Unknown paths get a plain-text body under a 404; exchangeMarker relies on this.
            reply.httpStatus = 404;
            reply.body = "not found";
        }
        return reply;
    }

    // Joins the stored parts of one upload in index order into one file and checks the joined
    // bytes against md5.
    QByteArray merge(const QString &md5)
    {
        QMap<qint64, QString> chunks;
        const QString prefix = QFileInfo(partPath(md5, 0)).fileName();
        // partPath(md5, 0) ends in "_0"; dropping the final 0 leaves the stem part_<md5>_, so for
        // "abc" the pattern part_abc_* finds every index and the rest of each name is that index.
        const QString stem = prefix.left(prefix.size() - 1);
        for (const QString &name : QDir(storageDir).entryList({stem + QLatin1Char('*')}, QDir::Files))
            chunks.insert(name.mid(stem.size()).toLongLong(), storageDir + QLatin1Char('/') + name);
        if (chunks.isEmpty())
            return envelope(500, QStringLiteral("no parts"));
        // For md5 "abc" the target is storageDir/merged_abc_zip.
        const QString target = storageDir + QStringLiteral("/merged_") + stem.mid(5) + QStringLiteral("zip");
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return envelope(500, QStringLiteral("cannot store"));
        QCryptographicHash hash(QCryptographicHash::Md5);
        qint64 expected = 0;
        // Indices must run 0, 1, 2 and so on with no gap; QMap iterates in ascending order, so
        // parts 0 and 2 fail on 2.
        for (auto it = chunks.cbegin(); it != chunks.cend(); ++it, ++expected) {
            if (it.key() != expected)
                return envelope(500, QStringLiteral("missing part"));
            QFile in(it.value());
            if (!in.open(QIODevice::ReadOnly))
                return envelope(500, QStringLiteral("cannot read part"));
            while (!in.atEnd()) {
                const QByteArray block = in.read(kSendChunk);
                hash.addData(block);
                out.write(block);
            }
            in.close();
            // Each part file is deleted once copied.
            QFile::remove(it.value());
        }
        out.close();
        // The hash is lowercase hex, so md5 must be given in lowercase to match.
        if (QString::fromLatin1(hash.result().toHex()) != md5)
            return envelope(500, QStringLiteral("md5 mismatch"));
        // Only a verified merge updates the path reported by mergedDataset.
        merged = target;
        return envelope(200, QStringLiteral("merged"));
    }
};

// The server is a member rather than a child, so it has to be moved to the thread separately from
// Impl.
Service::Service(const QString &storageDir)
{
    QDir().mkpath(storageDir);
    m_impl = new Impl(this, storageDir);
    m_impl->moveToThread(&m_thread);
    m_impl->server.moveToThread(&m_thread);
    m_thread.start();
}

Service::~Service()
{
    // Runs on the service thread and blocks until done, so sockets are torn down in the thread
    // that owns them.
    QMetaObject::invokeMethod(m_impl, [this] {
        // Taken out first: an abort emits disconnected, whose handler would free them too.
        const auto connections = std::exchange(m_impl->connections, {});
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            // Disconnecting from m_impl first keeps drop and onRead away from sockets being
            // aborted here.
            it.key()->disconnect(m_impl);
            it.key()->abort();
            delete it.key();
            delete it.value();
        }
        m_impl->server.close();
    }, Qt::BlockingQueuedConnection);
    // Impl is deleted only after the thread has finished, so no queued call can still reach it.
    m_thread.quit();
    m_thread.wait();
    delete m_impl;
}

// Returns whether listening succeeded and sets m_port only then; the blocking invocations mean it
// must not run on the service thread.
bool Service::start(quint16 port)
{
    bool ok = false;
    QMetaObject::invokeMethod(m_impl, [&] { m_impl->listen(port, &ok); }, Qt::BlockingQueuedConnection);
    if (ok)
        QMetaObject::invokeMethod(m_impl, [&] { m_port = m_impl->server.serverPort(); }, Qt::BlockingQueuedConnection);
    return ok;
}

QString Service::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Queues a reply used once, first in first out, before any always reply for the key.
void Service::script(const QString &path, const Reply &reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->oneTime[scriptKey(path)].append(reply);
}

// Replaces the reply given to every request for the key once its one-time replies are used up.
void Service::scriptAlways(const QString &path, const Reply &reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->always[scriptKey(path)] = reply;
}

void Service::setDelay(const QString &path, int delayMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->delays[scriptKey(path)] = delayMs;
}

// From now on requests for the key are recorded but their replies wait for release.
void Service::hold(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->holding.insert(scriptKey(path));
}

// Runs releaseHeld on the service thread and returns how many replies were sent.
int Service::release(const QString &path, int count)
{
    int sent = 0;
    QMetaObject::invokeMethod(m_impl, [&] { sent = m_impl->releaseHeld(scriptKey(path), count); },
                              Qt::BlockingQueuedConnection);
    return sent;
}

int Service::heldCount(const QString &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->heldCounts.value(scriptKey(path), 0);
}

void Service::setStatusScript(const QStringList &statuses)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty list becomes one empty status so the clamp in builtIn always has an entry; polling
    // restarts from the first entry.
    m_impl->statusScript = statuses.isEmpty() ? QStringList{QString()} : statuses;
    m_impl->statusIndex = 0;
}

void Service::setLogChunks(const QList<LogChunk> &chunks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->logChunks = chunks;
    m_impl->logIndex = 0;
}

void Service::setModelListJson(const QByteArray &dataJson)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->modelListJson = dataJson;
}

void Service::setKillFailures(int count, const QString &message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->killFailures = count;
    m_impl->killMessage = message;
}

// Also switches streaming off.
void Service::setDownloadBody(const QByteArray &body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->downloadBody = body;
    m_impl->downloadSize = -1;
}

// Zero or more makes downloads stream; setDownloadBody switches this off again.
void Service::setDownloadSize(qint64 size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->downloadSize = size;
}

void Service::setTaskId(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->taskId = id;
}

// An empty path returns every request; a path ending in '/' matches as a prefix, so
// "/python/process/kill/" matches "/python/process/kill/7"; any other path must match exactly.
QList<Request> Service::requests(const QString &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (path.isEmpty())
        return m_impl->recorded;
    QList<Request> out;
    for (const Request &r : m_impl->recorded)
        if (r.path == path || (path.endsWith(QLatin1Char('/')) && r.path.startsWith(path)))
            out.append(r);
    return out;
}

int Service::requestCount(const QString &path) const
{
    return requests(path).size();
}

// Polls every 5 ms and returns false once timeoutMs has passed with fewer than n matching
// requests.
bool Service::waitForRequests(const QString &path, int n, int timeoutMs) const
{
    QElapsedTimer t;
    t.start();
    while (requestCount(path) < n) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// A GET /marker round trip on a new connection; true only when it finishes within 10 s with the
// 404 that unscripted paths get, showing the service thread is answering.
bool Service::exchangeMarker() const
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(baseUrl() + QStringLiteral("/marker"))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // A timeout leaves the reply unfinished and counts as false, as does a scripted /marker reply
    // other than 404.
    const bool answered = reply->isFinished() && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404;
    delete reply;
    return answered;
}

// Empty until a merge succeeds.
QString Service::mergedDataset() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->merged;
}

// Clears only the recorded requests; scripts, holds and counters stay.
void Service::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->recorded.clear();
}

} // namespace simtraining
