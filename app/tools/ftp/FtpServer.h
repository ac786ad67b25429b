#pragma once
// The FTP(S) server to which devices upload their files: listens on every IPv4 address at the
// port of the FTP settings and serves one FtpControlConnection per client below one root
// folder, with explicit TLS on request (AUTH TLS) when its identity could be loaded.
// Deleting the server ends every client connection. GUI thread only.

#include "tools/ftp/FtpServerContext.h"

#include <QObject>
#include <QSet>
#include <QString>

class SslServer;

class FtpServer : public QObject
{
    Q_OBJECT
public:
    // Starts listening at once; port 0 picks a free port (tests). A port outside 0..65535 or a
    // failed listen leaves the server idle: see isListening() and errorString().
    FtpServer(QObject *parent, const QString &rootFolder, int port, const QString &user, const QString &password,
              bool readOnly, bool onePeerOnly);
    ~FtpServer() override;

    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const { return m_errorString; }

    QString rootFolder() const { return m_context.rootFolder; }
    int requestedPort() const { return m_requestedPort; }
    QString user() const { return m_context.user; }
    QString password() const { return m_context.password; }
    const FtpIdentity &identity() const { return m_context.identity; }

    // Where the TLS identity is kept: "<data root>/ftps".
    static QString identityFolder();

    // Seams for tests and benchmarks; they apply to connections made afterwards too.
    void setBounds(const FtpServerBounds &bounds) { m_context.bounds = bounds; }
    void setClock(std::function<QDateTime()> clock) { m_context.clock = std::move(clock); }
    void setFreeBytesProbe(std::function<qint64(const QString &)> probe) { m_context.freeBytes = std::move(probe); }
    void setUploadIndex(std::function<void(const QString &, const QString &)> index)
    {
        m_context.indexUpload = std::move(index);
    }

signals:
    void newPeerIp(const QString &address);

private slots:
    void startNewControlConnection();

private:
    FtpServerContext m_context;
    SslServer *m_listener;
    QSet<QString> m_seenPeerAddresses;
    const bool m_onePeerOnly;
    const int m_requestedPort;
    QString m_errorString;
};
