#pragma once
// What every connection of one FTP server shares: the account, the upload root, the TLS
// identity, the bounds on waits, and the seams tests replace (clock, free bytes, index).
// Owned by FtpServer, read by its connections; GUI thread.

#include "tools/ftp/FtpIdentity.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QSslSocket;

struct FtpServerBounds
{
    // A data connection that has not connected (passive) or not been made (active) by then.
    int dataConnectMs = 60000;
    // A transfer that moves no byte for this long.
    int transferStallMs = 300000;
};

struct FtpServerContext
{
    QString rootFolder;
    QString canonicalRoot;
    QString user;
    QString password; // empty: every login is accepted
    bool readOnly = false;
    FtpIdentity identity;
    FtpServerBounds bounds;
    std::function<QDateTime()> clock;
    std::function<qint64(const QString &folder)> freeBytes; // -1 when unknown
    std::function<void(const QString &path, const QString &createDateTime)> indexUpload;

    // Puts the identity on a socket that is to take the TLS server role. `dataChannel`
    // pins TLS 1.2: with 1.3 an upload-only client leaves the session tickets unread, and
    // its close then resets the connection before the last bytes are read.
    void prepareTlsServer(QSslSocket *socket, bool dataChannel) const;
};
