#pragma once
// The program update check: asks the update service (software.ini "update"/"host", port 9000)
// whether a newer package is offered, downloads and verifies it, and hands it to the updater
// program, once the user agreed to end the program (askBeforeQuit). With no host configured
// nothing is sent and the check ends with -2.

#include "base/ZDHttpRequest.h"

#include <QFileInfo>
#include <QObject>
#include <QUrl>

class ZDUpdater : public QObject
{
    Q_OBJECT
public:
    static constexpr int kServicePort = 9000;
    static constexpr int kCheckTimeoutMs = 30000;
    static constexpr int kDownloadTimeoutMs = 600000;

    explicit ZDUpdater(QObject *parent = nullptr);
    ~ZDUpdater() override;

    // Posts the check; the answer comes as checkForUpdateResult. Always true.
    bool checkForUpdate();
    // Downloads the package of the last check; false (and downloadFinished(-2) at once) when the
    // check offered no valid, verifiable package.
    bool downloadInstaller();
    enum class Install {
        Started,  // the updater program runs and the program is ending
        Declined, // the user chose to keep the program: nothing started, nothing ends
        Failed,   // no verified package, no updater program, or it could not be started
    };
    // Asks what ending the program would give up, then starts the updater program on the
    // verified package and quits the program. It quits only once the updater runs.
    Install installUpdate();

    // The check URL for a host setting: empty unless the host is a plain host name or IPv4 address.
    static QUrl checkUrl(const QString &host);
    // The request body: {"AppName":"Morvane","Version":"<program version>"}.
    static QByteArray checkRequestBody();
    // "<AppName>_V<Version>.zip" with every character that is unsafe in a file name replaced.
    static QString packageFileName(const QString &appName, const QString &version);
    // "update/Update.exe" in the program folder.
    static QString updaterProgramPath();

    QString downloadFolder() const { return m_downloadFolder; }
    QFileInfo packageFile() const { return m_packageFile; }

signals:
    // 1: update offered; 0: nothing offered; -1: cancelled; -2: the request failed.
    void checkForUpdateResult(int result);
    void downloadProgressChanged(int percentage);
    // 1: package on disk and verified; -1: cancelled; -2: failed.
    void downloadFinished(int error);

private:
    void onCheckFinished(ZDHttpRequest::ErrorCode code, const QByteArray &body);
    void onDownloadFinished(ZDHttpRequest::ErrorCode code, const QString &path);
    void resetReply();

    ZDHttpRequest m_request;
    QString m_code;
    QString m_appName;
    QString m_version;
    QUrl m_packageUrl;
    QString m_md5;
    qint64 m_size = 0;
    QFileInfo m_packageFile;
    QString m_downloadFolder;
};
