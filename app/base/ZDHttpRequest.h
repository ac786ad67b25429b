#pragma once
// One HTTP request at a time over its own network manager, reported through callbacks:
// a JSON POST whose reply body is collected in memory, or a GET download streamed into
// "<target>.part" and moved over the target only once it is complete.
// Lives in the GUI thread; every callback runs there.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class ZDHttpRequest : public QObject
{
    Q_OBJECT
public:
    enum class ErrorCode {
        NoError = 0,
        AlreadyRequesting = 1,
        UrlIsInvalid = 2,
        LocalDirIsInvalid = 3,
        CannotCreateLocalDir = 4,
        CannotRemoveFile = 5,
        NotAllowedToWriteFile = 6,
        NetworkError = 7,
        FileDoesNotExistOrIsCorrupted = 8,
        FileDoesNotEndWithSuffix = 9,
        CannotRenameFile = 10,
        Cancelled = 11,
    };
    Q_ENUM(ErrorCode)

    // The path is the absolute path of the downloaded file for NoError, else empty.
    using DownloadFinished = std::function<void(ErrorCode, const QString &path)>;
    // The body holds whatever the reply delivered, also on failure.
    using PostFinished = std::function<void(ErrorCode, const QByteArray &body)>;
    // A percentage, 0 to 100.
    using Progress = std::function<void(int percentage)>;

    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kMinProgressTotal = 1000;

    explicit ZDHttpRequest(QObject *parent = nullptr);
    // Stops a running request without calling its callbacks and drops its partial file.
    ~ZDHttpRequest() override;

    void post(const QUrl &url, const QByteArray &body, PostFinished finished,
              Progress progress = {}, int timeoutMs = kDefaultTimeoutMs);

    // Downloads url into saveDir/fileName (an empty fileName takes the URL's file name).
    // expectedSize stands in for the length when the server announces none.
    void download(const QUrl &url, const QString &saveDir, DownloadFinished finished,
                  Progress progress = {}, const QString &fileName = QString(),
                  qint64 expectedSize = 0, int timeoutMs = kDefaultTimeoutMs);

    bool isBusy() const;

    // True when the file's MD5 digest equals md5 (hexadecimal, any letter case).
    static bool checkMd5(const QString &filePath, const QString &md5, bool removeOnMismatch = false);

    // The percentage reported for received of total bytes; -1 when nothing is to be reported
    // (total below 1000). Never above 100.
    static int progressPercentage(qint64 received, qint64 total);

private:
    struct Private;
    std::unique_ptr<Private> d;

    void finishPost();
    void finishDownload();
    ErrorCode settleFileReply();
    void endDownload(ErrorCode code);
    void discardFile();
    void disconnectReply();
};
