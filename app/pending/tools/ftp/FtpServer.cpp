/*
 * Keeps the root folder and port for the getters, ignores the user name, password and both access
 * flags, and only logs that no port is opened.
 */
#include "tools/ftp/FtpServer.h"

#include <QDebug>

FtpServer::FtpServer(QObject *parent, const QString &rootPath, int port, const QString &userName,
                     const QString &password, bool readOnly, bool onlyOneIpAllowed)
    : QObject(parent)
    , m_rootPath(rootPath)
    , m_port(port)
{
    Q_UNUSED(userName)
    Q_UNUSED(password)
    Q_UNUSED(readOnly)
    Q_UNUSED(onlyOneIpAllowed)
    qInfo() << "FtpServer: the FTP server is not built yet; not listening on port" << port << "for" << rootPath;
}
