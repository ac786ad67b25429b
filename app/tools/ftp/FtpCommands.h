#pragma once
// The transfer commands of the FTP server: LIST/NLST, RETR and STOR/APPE on their common base.
// A command is made by the control connection, checked and announced (150) when it is attached
// to a data channel, started when its socket is ready, and ends once: with its closing reply
// after the socket's end, with a failure reply of its own, or with 425 when the channel never
// opened. Replies go out through the `reply` signal. GUI thread only.

#include <QFile>
#include <QFileInfoList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QSslSocket;

class FtpCommand : public QObject
{
    Q_OBJECT
public:
    FtpCommand(QObject *parent, int stallMs);
    ~FtpCommand() override;

    // The checks before 150 (file open, listing readable). False after the failure reply.
    virtual bool prepare() = 0;
    // Takes the ready data socket and starts the transfer.
    void startOn(QSslSocket *socket);
    bool isStarted() const { return m_started; }
    // The data channel never opened: replies `text` and leaves nothing behind.
    void abandon(const QString &text);
    // Ends a started command at once (a new PASV), with its closing reply.
    void cut();

signals:
    void reply(const QString &text);

protected:
    virtual void runTransfer() = 0;
    virtual QString closingReply() const = 0;
    // The peer closed the data connection (or TLS reported its close_notify).
    virtual void socketEnded() { finish(); }
    // Called before any ending reply: release files.
    virtual void release() {}
    virtual void discardOutput() {}

    // Closing reply after the socket is closed.
    void finish();
    // A failure reply of the command's own, instead of the closing reply.
    void fail(const QString &text);
    // Some bytes moved: the stall bound starts again.
    void noteProgress();
    // All output is written: close the socket; the closing reply follows its end.
    void closeSocket();

    QSslSocket *m_socket = nullptr;

private:
    void end(const QString &text);

    QTimer m_stallTimer;
    bool m_started = false;
    bool m_ended = false;
};

class FtpListCommand : public FtpCommand
{
    Q_OBJECT
public:
    FtpListCommand(QObject *parent, int stallMs, const QString &path, bool namesOnly, int currentYear);
    bool prepare() override;

protected:
    void runTransfer() override;
    QString closingReply() const override;

private slots:
    void listNextBatch();

private:
    QString m_path;
    bool m_namesOnly;
    int m_currentYear;
    QFileInfoList m_entries;
    int m_nextIndex = 0;
    QTimer m_batchTimer;
};

class FtpRetrCommand : public FtpCommand
{
    Q_OBJECT
public:
    FtpRetrCommand(QObject *parent, int stallMs, const QString &localPath, qint64 startOffset);
    bool prepare() override;

protected:
    void runTransfer() override;
    QString closingReply() const override;

private slots:
    void refillSocketBuffer(qint64 count);

private:
    QString m_localPath;
    qint64 m_startOffset;
    QFile m_file;
};

class FtpStorCommand : public FtpCommand
{
    Q_OBJECT
public:
    FtpStorCommand(QObject *parent, int stallMs, const QString &localPath, bool appendMode, qint64 startOffset);
    bool prepare() override;
    // Called once when the transfer starts (the upload's index row).
    void setOnStarted(std::function<void()> onStarted) { m_onStarted = std::move(onStarted); }

protected:
    void runTransfer() override;
    QString closingReply() const override;
    void socketEnded() override;
    void release() override;
    void discardOutput() override;

private slots:
    void acceptNextBlock();

private:
    QString m_localPath;
    bool m_appendMode;
    qint64 m_startOffset;
    QFile m_file;
    bool m_fileOpened = false;
    bool m_createdFile = false;
    std::function<void()> m_onStarted;
};
