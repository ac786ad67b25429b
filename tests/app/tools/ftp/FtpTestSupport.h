#pragma once
// Shared pieces of the FTP server tests: a server on port 0 below a temporary root (free
// space, index and clock replaceable), a raw control client that reads replies line by line,
// and small file helpers. Every wait turns the event loop, since the server lives in the test.

#include "TestSupport.h"
#include "base/ZDConfig.h"
#include "tools/ftp/FtpServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

namespace ftptest {

constexpr qint64 kGiB = Q_INT64_C(1) << 30;

// Waits until predicate holds, blocking in the event loop between events (QTest::qWaitFor
// sleeps 10 ms between polls, during which the server in this process stands still).
template <typename Predicate>
bool waitFor(Predicate predicate, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // bounds each blocking wait
    wake.start(20);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The data root of the wrapper holds the TLS identity, made once for the whole test program.
inline void useWrapperDataRoot()
{
    ZDConfig::instance()->setDataRootForTest(QString::fromLocal8Bit(qgetenv("ZD_DATA_PATH")));
}

struct Row
{
    QString path;
    QString createTime;
};

class ServerFixture
{
public:
    explicit ServerFixture(const QString &password = QStringLiteral("qelto"), const QString &user = QStringLiteral("qelto"))
    {
        root = dir.filePath(QStringLiteral("root"));
        QDir().mkpath(root);
        server = std::make_unique<FtpServer>(nullptr, root, 0, user, password, false, false);
        server->setFreeBytesProbe([this](const QString &) { return freeBytes; });
        server->setUploadIndex([this](const QString &path, const QString &time) { rows.append({path, time}); });
    }
    quint16 port() const { return server->serverPort(); }
    QString file(const QString &relative) const { return root + QLatin1Char('/') + relative; }
    void write(const QString &relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(file(relative)).path());
        QFile f(file(relative));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Files below the root, relative paths, sorted.
    QStringList files() const
    {
        QStringList names;
        const QDir base(root);
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << base.relativeFilePath(it.next());
        names.sort();
        return names;
    }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<FtpServer> server;
    qint64 freeBytes = 1000 * kGiB;
    QList<Row> rows;
};

class Client
{
public:
    bool connectTo(quint16 port, const QString &host = QStringLiteral("127.0.0.1"), const QString &from = QString())
    {
        if (!from.isEmpty())
            socket.bind(QHostAddress(from));
        socket.connectToHost(host, port);
        if (!waitFor([this]() { return socket.state() == QAbstractSocket::ConnectedState; }, zdtest::kHangBoundMs))
            return false;
        return readReply().startsWith(QLatin1String("220"));
    }
    // The next reply line (without CR LF); empty when none came within the time.
    QString readReply(int timeoutMs = zdtest::kHangBoundMs)
    {
        (void)waitFor([this]() {
            buffer += socket.readAll();
            return buffer.contains('\n') || socket.state() != QAbstractSocket::ConnectedState;
        }, timeoutMs);
        buffer += socket.readAll();
        const int end = buffer.indexOf('\n');
        if (end < 0)
            return QString();
        const QString line = QString::fromUtf8(buffer.left(end)).trimmed();
        buffer.remove(0, end + 1);
        return line;
    }
    QString command(const QString &line, int timeoutMs = zdtest::kHangBoundMs)
    {
        socket.write((line + QStringLiteral("\r\n")).toUtf8());
        return readReply(timeoutMs);
    }
    bool login(const QString &user = QStringLiteral("qelto"), const QString &password = QStringLiteral("qelto"))
    {
        return command(QStringLiteral("USER ") + user).startsWith(QLatin1String("331"))
               && command(QStringLiteral("PASS ") + password).startsWith(QLatin1String("230"));
    }
    // PASV, then the port of its reply (0 when the reply is not 227).
    quint16 pasv()
    {
        const QString reply = command(QStringLiteral("PASV"));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^227 .*\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)")).match(reply);
        return m.hasMatch() ? quint16(m.captured(5).toInt() * 256 + m.captured(6).toInt()) : 0;
    }
    bool closed(int timeoutMs = zdtest::kHangBoundMs)
    {
        return waitFor([this]() {
            buffer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
    }

    QTcpSocket socket;
    QByteArray buffer;
};

// A passive data connection that reads until the server closes it.
class DataReader
{
public:
    bool connectTo(quint16 port, const QString &host = QStringLiteral("127.0.0.1"))
    {
        socket.connectToHost(host, port);
        return waitFor([this]() { return socket.state() == QAbstractSocket::ConnectedState; }, zdtest::kHangBoundMs);
    }
    QByteArray readAll(int timeoutMs = zdtest::kHangBoundMs)
    {
        (void)waitFor([this]() {
            data += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
        data += socket.readAll();
        return data;
    }
    QTcpSocket socket;
    QByteArray data;
};

inline QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that differ from position to position, so a shifted or short copy shows.
inline QByteArray pattern(qint64 size, quint32 seed = 1)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < bytes.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

} // namespace ftptest
