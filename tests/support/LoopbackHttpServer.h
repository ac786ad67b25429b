#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the shell's HTTP tests: one canned answer per path,
// each with switchable faults (no length, slow chunks, cut short, never answers).

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

class LoopbackHttpServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        bool withLength = true;   // else the end of the body is the end of the connection
        int chunkSize = 0;        // > 0: body sent in chunks of this size...
        int chunkDelayMs = 0;     // ...with this pause between them
        qint64 announcedLength = -1; // > body size: the connection is cut short
        bool silent = false;      // read the request, never answer
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    bool listen(quint16 port = 0)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        return m_server.listen(QHostAddress::LocalHost, port);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }

    void setAnswer(const QByteArray &path, const Answer &answer) { m_answers.insert(path, answer); }
    QList<Request> requests() const { return m_requests; }
    // The paths of the requests whose client closed the connection before the answer was
    // written to the end.
    QList<QByteArray> closedByClient() const { return m_closedByClient; }

private:
    struct Connection
    {
        QByteArray buffer;
    };

    void serve(QTcpSocket *socket)
    {
        auto connection = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::disconnected, &m_server, [this, socket] {
            if (!socket->property("answered").toBool())
                m_closedByClient.append(socket->property("path").toByteArray());
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            connection->buffer += socket->readAll();
            const int headerEnd = connection->buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = connection->buffer.left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const int length = request.headers.value("content-length", "0").toInt();
            if (connection->buffer.size() < headerEnd + 4 + length)
                return;
            request.body = connection->buffer.mid(headerEnd + 4, length);
            connection->buffer.clear();
            m_requests.append(request);
            socket->setProperty("path", request.path);
            answer(socket, m_answers.value(request.path, Answer{404, "no such path", true, 0, 0, -1, false}));
        });
    }

    static QByteArray reason(int status)
    {
        return status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
    }

    void answer(QTcpSocket *socket, const Answer &a)
    {
        if (a.silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
        head += "Content-Type: application/octet-stream\r\n";
        if (a.withLength)
            head += "Content-Length: " + QByteArray::number(a.announcedLength >= 0 ? a.announcedLength : a.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
                if (a.chunkSize <= 0) {
            socket->write(a.body);
            finish(socket);
            return;
        }
        // The first chunk also waits, so that the reply has its own progress report.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(a.chunkDelayMs, socket, [this, guarded, a] { sendChunks(guarded, a, 0); });
    }

    void sendChunks(QPointer<QTcpSocket> socket, const Answer &a, int offset)
    {
        if (!socket)
            return;
        socket->write(a.body.mid(offset, a.chunkSize));
        socket->flush();
        const int next = offset + a.chunkSize;
        if (next >= a.body.size()) {
            finish(socket);
            return;
        }
        QTimer::singleShot(a.chunkDelayMs, socket, [this, socket, a, next] { sendChunks(socket, a, next); });
    }

    // "Connection: close": the end of the body, and for a cut answer the early end.
    static void finish(QTcpSocket *socket)
    {
        socket->setProperty("answered", true);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
    QList<QByteArray> m_closedByClient;
};
