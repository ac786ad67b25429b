#pragma once
// Stand-in for the FTP server for device uploads until the maintenance tools land: it opens no
// socket and says so in the log.
#include <QObject>
#include <QString>

class FtpServer : public QObject
{
    Q_OBJECT
public:
    FtpServer(QObject *parent, const QString &rootPath, int port, const QString &userName, const QString &password,
              bool readOnly, bool onlyOneIpAllowed);

    QString rootPath() const { return m_rootPath; }
    int port() const { return m_port; }

private:
    QString m_rootPath;
    int m_port = 0;
};
