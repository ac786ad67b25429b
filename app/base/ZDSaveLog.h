#pragma once
// The program's log files. Installed as Qt's message handler, it writes every trace message as
// one time-stamped UTF-8 line ("[yyyy-MM-dd HH:mm:ss] [Debug] text\n") to a file in the log
// folder, starting new files by size, by row count or by day. Lines come from every thread.
// Without a log folder the lines go to stderr.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <mutex>

class ZDSaveLog : public QObject
{
    Q_OBJECT
public:
    // Level mask bits, one per Qt message type.
    enum MsgType { Debug = 1, Info = 2, Warning = 4, Critical = 8, Fatal = 16, AllTypes = 31 };

    static ZDSaveLog *instance();
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QString path() const;
    QString name() const;
    // The file lines go to at the moment (empty when none is open).
    QString currentFileName() const;

signals:
    void send(const QString &content);

public slots:
    void start();
    void stop();
    void clear();
    void save(const QString &content);
    void setMaxRow(int maxRow);
    void setMaxSize(int maxSize);
    void setListenPort(int listenPort);
    void setToNet(bool toNet);
    void setUseContext(bool useContext);
    void setPath(const QString &path);
    void setName(const QString &name);
    void setMsgType(int msgType);

private:
    ZDSaveLog();
    // Formats and writes one message; the caller holds no lock.
    void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void writeLine(const QByteArray &line);       // holds m_mutex
    void writeLocked(const QByteArray &line);     // m_mutex held
    void chooseFileLocked();
    bool openLogFileLocked(const QString &fileName);
    void closeFileLocked();
    void clearLocked();
    void refreshClockLocked();
    QString stampedFileNameLocked(const QByteArray &stamp) const;

    // std::mutex rather than QMutex: thread sanitizer builds can then see the locking.
    mutable std::mutex m_mutex;
    bool m_started = false;
    int m_maxRow = 0;
    int m_rowCount = 0;
    int m_maxSize = 5120; // kilobytes
    bool m_toNet = false;
    bool m_useContext = false;
    int m_msgType = AllTypes;
    QString m_path;
    QString m_name;
    QString m_currentFileName;
    int m_fd = -1;
    qint64 m_fileSize = 0;
    bool m_openFailureReported = false;

    // Time texts cached within one second.
    qint64 m_clockSecond = -1;
    QByteArray m_lineStamp;  // yyyy-MM-dd HH:mm:ss
    QByteArray m_fileStamp;  // yyyyMMdd_HH.mm.ss
    QByteArray m_dayStamp;   // yyyy-MM-dd
};
