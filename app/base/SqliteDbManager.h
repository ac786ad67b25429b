#pragma once
// The file index: a small SQLite database listing the images the program saves and the files
// devices upload to its FTP server, each with the time it was made ("yyyyMMddhhmmss").
// The housekeeping asks it which rows to drop; it removes rows only and returns their paths,
// the caller deletes the files.
//
// Qt allows a database connection only in the thread that made it, so every thread that calls
// the index gets its own connection ("sqlite_app_connection" + thread id), opened on first use
// there and removed when that thread ends. One process-wide mutex still serialises the data
// operations, so a deletion and an insertion never interleave.

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class SqliteDbManager : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kImageTable = "ImageFilesTable";
    static constexpr const char *kFtpTable = "FtpFilesTable";
    static constexpr const char *kConnectionPrefix = "sqlite_app_connection";
    static constexpr const char *kFileName = "imageFileList.db";
    // How long a statement waits for a lock held by another connection or process.
    static constexpr int kBusyTimeoutMs = 5000;

    // Created on first call, unopened. Never null.
    static SqliteDbManager *instance();
    // Closes the calling thread's connection, deletes the instance and forgets it.
    static void release();
    // Closes the calling thread's connection now. A worker thread calls it before it ends: its
    // thread-exit clean-up can otherwise run after QThread::wait() returned and the process
    // already tore down Qt's connection registry.
    static void releaseThreadConnection();

    // Opens the index in ZDConfig::databasePath() (created when missing) and prepares the
    // tables and their path indexes.
    bool open();
    // The same in a folder of the caller's choice (tests, benchmarks).
    bool openIn(const QString &folder);
    bool isOpen() const;
    QString filePath() const { return m_filePath; }

    // Compacts the file. Slow on a large index: call it from a worker thread, never the GUI.
    bool vacuum();

    bool createAllTables();
    bool tableExists(const QString &table) const;

    bool insertFile(const QString &table, const QString &imageName, const QString &createDateTime);
    QStringList deleteExpiredFiles(const QString &table, int days);
    QStringList deleteOldestFiles(const QString &table);
    QStringList keepNewestFiles(const QString &table, int maxCount);

    bool insertImageFile(const QString &imageName, const QString &createDateTime)
    { return insertFile(kImageTable, imageName, createDateTime); }
    bool insertFtpFile(const QString &imageName, const QString &createDateTime)
    { return insertFile(kFtpTable, imageName, createDateTime); }
    QStringList deleteExpiredImageFiles(int days) { return deleteExpiredFiles(kImageTable, days); }
    QStringList deleteExpiredFtpFiles(int days) { return deleteExpiredFiles(kFtpTable, days); }
    QStringList deleteOldestImageFiles() { return deleteOldestFiles(kImageTable); }
    QStringList deleteOldestFtpFiles() { return deleteOldestFiles(kFtpTable); }
    QStringList keepNewestImageFiles(int maxCount) { return keepNewestFiles(kImageTable, maxCount); }
    QStringList keepNewestFtpFiles(int maxCount) { return keepNewestFiles(kFtpTable, maxCount); }

    // The number of rows removed by deleteOldestFiles for a table of `count` rows: one tenth,
    // at least 1 and at most the count.
    static int oldestShare(int count);
    // True for 14 digits that make a valid date and time in the form "yyyyMMddhhmmss".
    static bool isValidTimeText(const QString &text);

    // The name of the calling thread's connection.
    static QString threadConnectionName();

private:
    SqliteDbManager() = default;
    ~SqliteDbManager() override;

    // The calling thread's connection to the index file, opened on first use.
    QSqlDatabase connection() const;
    // The calling thread's connection when it is open and has `table`; otherwise logs the
    // operation's own text for what is missing and returns an unopened database.
    QSqlDatabase openTable(const QString &table, const char *notOpenWarning, const char *missingTableError) const;

    // The messages a select logs on failure: "%1" is the table; in `invalidTime` "%1" is the
    // path and "%2" the stored time of a row that is skipped.
    struct SelectTexts
    {
        const char *prepareFailed;
        const char *execFailed;
        const char *invalidTime;
    };
    QStringList selectNames(QSqlDatabase &db, const QString &table, const QString &sql, const QVariant &bound,
                            const SelectTexts &texts) const;
    // The paths of the `count` oldest rows.
    QStringList selectOldest(QSqlDatabase &db, const QString &table, int count) const;
    QStringList collectNames(class QSqlQuery &query, const char *skipWarning) const;
    QStringList deleteRows(QSqlDatabase &db, const QString &table, const QStringList &names);
    int rowCount(QSqlDatabase &db, const QString &table, bool *ok) const;

    QString m_filePath;
    bool m_opened = false;
};
