#pragma once
// One client of the FTP server: greets it, reads its command lines (one per pass of the event
// loop, each at most 4096 bytes), checks the login, answers every command and hands transfers
// to its DataConnection. Two-line sequences (USER/PASS, REST/transfer, RNFR/RNTO) are linked
// through the previous line that passed the gates. Client paths never leave the upload root.
// GUI thread only.

#include "tools/ftp/FtpProtocol.h"

#include <QObject>
#include <QString>

class DataConnection;
class FtpCommand;
class QSslSocket;
struct FtpServerContext;

class FtpControlConnection : public QObject
{
    Q_OBJECT
public:
    FtpControlConnection(QObject *server, QSslSocket *socket, const FtpServerContext *context);

public slots:
    void reply(const QString &text);
    void acceptNewData();
    void disconnectFromHost();

private:
    void handleCommandLine(const QString &line);
    void dispatch(const ftp::CommandLine &line);
    void startTls();
    void changeWorkingDirectory(const QString &directory);
    void enterPassiveMode();
    void enterActiveMode(const QString &params);
    void startListing(const QString &params, bool namesOnly);
    void retrieve(const QString &params);
    void store(const QString &params, bool appendMode);
    void makeDirectory(const QString &params);
    void removePath(const QString &params, bool directory);
    void renameFrom(const QString &params);
    void renameTo(const QString &params);
    void sizeOf(const QString &params);
    void startTransferCommand(FtpCommand *command);

    // The folded client path of a parameter and its local path below the root.
    QString clientPath(const QString &params) const;
    QString localPath(const QString &foldedClientPath) const;
    // A local path (or the folder an upload goes to) that stays inside the root.
    bool isInsideRoot(const QString &local) const;
    bool isRoot(const QString &foldedClientPath) const { return foldedClientPath == QLatin1String("/"); }
    bool hasRoomForUpload(const QString &folder) const;
    qint64 restartOffset() const;

    const FtpServerContext *m_context;
    QSslSocket *m_socket;
    DataConnection *m_dataConnection;
    ftp::LineAssembler m_lines;
    QString m_workingDirectory = QStringLiteral("/");
    QString m_previousLine;
    bool m_loggedIn = false;
    bool m_protectData = false;
    bool m_readScheduled = false;
    bool m_closing = false;
};
