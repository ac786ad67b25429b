/*
 * Keeps the file index in one SQLite file, reached through a separate connection for each calling
 * thread. connection() builds that connection on first use, and a thread_local guard removes it
 * when the thread ends. openIn fixes the file path, sets m_opened and makes both tables under the
 * process-wide mutex; insertions, deletions and VACUUM take the same mutex. Each deleting
 * operation checks through openTable that the connection is open and the table exists. It then
 * selects the paths to drop, skipping rows whose time is not a valid 14-digit stamp, and passes
 * them to deleteRows, which returns them only after its transaction commits.
 */
#include "base/SqliteDbManager.h"

#include "base/ZDConfig.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

// Set by the first instance() call and cleared by release(); an instance() call after release()
// makes a new, unopened manager.
SqliteDbManager *g_instance = nullptr;

// Held for the whole of each data operation (and while tables are made or the file compacted).
QMutex &databaseMutex()
{
    // A function-local static is built on first use, so it exists before any operation locks it,
    // whatever the order of static initialisation.
    static QMutex mutex;
    return mutex;
}

void removeConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The QSqlDatabase handle lives only in this block, so it is gone before removeDatabase
        // runs; Qt warns when a connection is removed while a handle still refers to it.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Removes the thread's connection when the thread ends, so pool threads clean up too.
struct ThreadConnectionGuard
{
    // Empty until connection() adds this thread's connection; release() and
    // releaseThreadConnection() clear it so the destructor does not remove the connection a second
    // time.
    QString name;
    ~ThreadConnectionGuard()
    {
        if (!name.isEmpty())
            removeConnection(name);
    }
};
// One guard per thread, destroyed when that thread ends, so each thread's connection is removed by
// that thread itself.
thread_local ThreadConnectionGuard t_connectionGuard;

QString quoted(const QSqlDatabase &db, const QString &table)
{
    // The driver quotes the table name so it can be spliced into the SQL text; the values
    // themselves are always bound, never spliced.
    return db.driver()->escapeIdentifier(table, QSqlDriver::TableName);
}

} // namespace

SqliteDbManager *SqliteDbManager::instance()
{
    if (!g_instance)
        g_instance = new SqliteDbManager;
    return g_instance;
}

void SqliteDbManager::release()
{
    if (!g_instance)
        return;
    // Only the calling thread's connection is removed here; other threads' connections stay until
    // their own guards run at thread exit.
    removeConnection(threadConnectionName());
    t_connectionGuard.name.clear();
    delete g_instance;
    g_instance = nullptr;
}

void SqliteDbManager::releaseThreadConnection()
{
    removeConnection(threadConnectionName());
    t_connectionGuard.name.clear();
}

SqliteDbManager::~SqliteDbManager() = default;

QString SqliteDbManager::threadConnectionName()
{
    // The numeric thread id keeps the names of live threads apart; a later thread given a reused
    // id gets the same name, and connection() then reuses that entry.
    return QLatin1String(kConnectionPrefix)
        + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

QSqlDatabase SqliteDbManager::connection() const
{
    // Before openIn succeeds this returns an invalid database, so every caller's isOpen check
    // fails and no operation touches a file.
    if (!m_opened)
        return QSqlDatabase();
    const QString name = threadConnectionName();
    QSqlDatabase db;
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase::database(name, false);
        if (db.databaseName() != m_filePath) {
            // Left over from an earlier instance on another file.
            db.close();
            db.setDatabaseName(m_filePath);
        }
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_filePath);
        // A statement blocked by another connection's lock retries for up to kBusyTimeoutMs before
        // it fails with a busy error.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        // The guard learns the name only when the connection is newly added here, which happens
        // once per thread.
        t_connectionGuard.name = name;
    }
    // An open failure is only logged; callers see it through db.isOpen() on the returned handle.
    if (!db.isOpen() && !db.open())
        qCritical() << "数据库打开失败：" << db.lastError().text();
    return db;
}

bool SqliteDbManager::open()
{
    return openIn(ZDConfig::instance()->databasePath());
}

bool SqliteDbManager::openIn(const QString &folder)
{
    // mkpath also creates missing parents; an empty folder is refused before anything is locked.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qCritical() << "数据库目录创建失败：" << folder;
        return false;
    }
    QMutexLocker lock(&databaseMutex());
    m_filePath = QDir(folder).absoluteFilePath(QLatin1String(kFileName));
    // m_opened has to be true before connection() is called, because connection() returns an
    // invalid database while it is false; each failure resets it so isOpen() stays false.
    m_opened = true;
    if (!connection().isOpen()) {
        m_opened = false;
        return false;
    }
    // createAllTables does not lock, so it runs under the lock already held here; QMutex is not
    // recursive, so locking again would deadlock.
    if (!createAllTables()) {
        qCritical() << "createAllTables 失败：" << connection().lastError().text();
        m_opened = false;
        return false;
    }
    return true;
}

bool SqliteDbManager::isOpen() const
{
    // Calls connection(), which also creates and opens this thread's connection when the thread
    // has none yet.
    return m_opened && connection().isOpen();
}

bool SqliteDbManager::vacuum()
{
    QMutexLocker lock(&databaseMutex());
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        qWarning() << "数据库未打开，无法执行VACUUM命令缩减容量";
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("VACUUM;"))) {
        qCritical() << "执行VACUUM命令失败：" << query.lastError().text();
        return false;
    }
    return true;
}

bool SqliteDbManager::createAllTables()
{
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        qWarning() << "数据库未打开，无法创建表";
        return false;
    }
    // Both tables share one schema: a path and its 14-digit creation time. The names are
    // constants, so they go into the SQL unquoted.
    for (const char *table : {kImageTable, kFtpTable}) {
        QSqlQuery query(db);
        const QString create = QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (imageName TEXT NOT NULL,createDateTime TEXT NOT NULL);").arg(table);
        if (!query.exec(create)) {
            qCritical() << QStringLiteral("创建%1失败：").arg(table) << query.lastError().text();
            return false;
        }
        // Deletes go by path; without this index each one scans the whole table.
        const QString index = QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_%1_imageName ON %1(imageName)").arg(table);
        if (!query.exec(index)) {
            qCritical() << QStringLiteral("创建%1索引失败：").arg(table) << query.lastError().text();
            return false;
        }
    }
    return true;
}

bool SqliteDbManager::tableExists(const QString &table) const
{
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        qWarning() << "数据库未打开，无法判断表是否存在";
        return false;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?;"));
    query.addBindValue(table);
    if (!query.exec()) {
        qCritical() << "查询表是否存在失败：" << query.lastError().text();
        return false;
    }
    // True when sqlite_master holds a table of exactly this name.
    return query.next();
}

QSqlDatabase SqliteDbManager::openTable(const QString &table, const char *notOpenWarning,
                                        const char *missingTableError) const
{
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        qWarning() << notOpenWarning;
        return QSqlDatabase();
    }
    if (!tableExists(table)) {
        // The text arrives as UTF-8 bytes, and its "%1" is replaced by the table name.
        qCritical() << QString::fromUtf8(missingTableError).arg(table);
        return QSqlDatabase();
    }
    return db;
}

bool SqliteDbManager::insertFile(const QString &table, const QString &imageName,
                                 const QString &createDateTime)
{
    QMutexLocker lock(&databaseMutex());
    QSqlDatabase db = openTable(table, "数据库未打开，无法插入数据", "表[%1]不存在，无法插入数据");
    if (!db.isOpen())
        return false;
    // NOT NULL would still accept an empty string, so empty values are refused here before any SQL
    // runs.
    if (imageName.isEmpty() || createDateTime.isEmpty()) {
        qWarning() << "插入数据失败：imageName和createDateTime不能为空（表字段设置了NOT NULL约束）";
        return false;
    }
    qDebug() << "prepare insert table";
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("INSERT INTO %1 (imageName, createDateTime) VALUES (?, ?);")
                           .arg(quoted(db, table)))) {
        qCritical() << QStringLiteral("预处理插入SQL失败（表[%1]）：").arg(table) << query.lastError().text();
        return false;
    }
    query.addBindValue(imageName);
    query.addBindValue(createDateTime);
    qDebug() << "prepare insert table exec";
    if (!query.exec()) {
        qCritical() << QStringLiteral("插入数据到表[%1]失败：").arg(table) << query.lastError().text();
        return false;
    }
    qDebug() << "prepare insert table exec finish";
    return true;
}

QStringList SqliteDbManager::deleteExpiredFiles(const QString &table, int days)
{
    QMutexLocker lock(&databaseMutex());
    QSqlDatabase db = openTable(table, "数据库未打开，无法删除过期记录", "表[%1]不存在，无法删除过期记录");
    if (!db.isOpen())
        return {};
    if (days < 0) {
        qWarning() << "天数不能为负数，删除操作终止";
        return {};
    }
    static const SelectTexts texts = {"预处理查询过期记录SQL失败（表[%1]）：", "查询过期记录失败（表[%1]）：",
                                      "记录[%1]的日期格式无效[%2]，跳过"};
    // The cutoff uses the same 14-digit form as the stored times, so comparing the texts orders
    // them as times. With days = 0 the cutoff is now, and every row stamped before the current
    // second is selected.
    const QString limit = QDateTime::currentDateTime().addDays(-days).toString(QStringLiteral("yyyyMMddhhmmss"));
    const QStringList names = selectNames(
        db, table, QStringLiteral("SELECT imageName, createDateTime FROM %1 WHERE createDateTime < ?;"), limit, texts);
    return deleteRows(db, table, names);
}

int SqliteDbManager::oldestShare(int count)
{
    if (count <= 0)
        return 0;
    // One tenth, rounded down, and never less than one row. For example, 5 rows give 0, raised to
    // 1; 95 rows give 9; 1 row gives 1.
    return qBound(1, count / 10, count);
}

QStringList SqliteDbManager::deleteOldestFiles(const QString &table)
{
    QMutexLocker lock(&databaseMutex());
    QSqlDatabase db = openTable(table, "数据库未打开，无法执行删除最老5%记录操作",
                                "表[%1]不存在，无法执行删除最老5%记录操作");
    if (!db.isOpen())
        return {};
    bool ok = false;
    const int count = rowCount(db, table, &ok);
    if (!ok)
        return {};
    qInfo() << QStringLiteral("表[%1]当前总记录数：%2").arg(table).arg(count);
    const int toRemove = oldestShare(count);

    // Can return fewer paths than toRemove, because rows with invalid times are skipped.
    const QStringList names = selectOldest(db, table, toRemove);
    if (!names.isEmpty())
        qInfo() << QStringLiteral("表[%1]待删除文件数量：%2").arg(table).arg(toRemove);
    return deleteRows(db, table, names);
}

QStringList SqliteDbManager::keepNewestFiles(const QString &table, int maxCount)
{
    QMutexLocker lock(&databaseMutex());
    QSqlDatabase db = openTable(table, "数据库未打开，无法执行保留最新记录操作",
                                "表[%1]不存在，无法执行保留最新记录操作");
    if (!db.isOpen())
        return {};
    if (maxCount < 0) {
        qWarning() << "最大保留记录数不能为负数，操作终止";
        return {};
    }
    // With maxCount 0 every row is over the limit, so the whole table is selected for deletion.
    if (maxCount == 0)
        qInfo() << QStringLiteral("maxCount=0，将删除表[%1]中所有记录").arg(table);

    bool ok = false;
    const int count = rowCount(db, table, &ok);
    if (!ok || count <= maxCount)
        return {};
    // For example, 120 rows with maxCount 100 select the 20 oldest; 100 rows or fewer return at
    // the check above without selecting anything.
    return deleteRows(db, table, selectOldest(db, table, count - maxCount));
}

bool SqliteDbManager::isValidTimeText(const QString &text)
{
    // Only the exact "yyyyMMddhhmmss" length passes; separators or a shorter stamp fail here.
    if (text.size() != 14)
        return false;
    int digits[14];
    for (int i = 0; i < 14; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        // Each character is known to be an ASCII digit at this point, so subtracting '0' gives its
        // value from 0 to 9.
        digits[i] = c.unicode() - '0';
    }
    // Folds len digits starting at from into one number; for example, digits 1,2 at positions 4
    // and 5 give month 12.
    auto number = [&](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i)
            v = v * 10 + digits[i];
        return v;
    };
    // QDate and QTime reject out-of-range fields, so a month of 13 or an hour of 24 makes the
    // stamp invalid.
    return QDate(number(0, 4), number(4, 2), number(6, 2)).isValid()
        && QTime(number(8, 2), number(10, 2), number(12, 2)).isValid();
}

// Runs a select of (imageName, createDateTime) rows with one bound value and returns the names
// whose time is valid. `texts` are the calling operation's own failure messages.
QStringList SqliteDbManager::selectNames(QSqlDatabase &db, const QString &table, const QString &sql,
                                         const QVariant &bound, const SelectTexts &texts) const
{
    QSqlQuery query(db);
    // Rows are read once from start to end, so the result need not be kept for scrolling back.
    query.setForwardOnly(true);
    // The caller's SQL holds "%1" for the table name and one "?" for the bound value: the cutoff
    // text, or the row count for LIMIT.
    if (!query.prepare(sql.arg(quoted(db, table)))) {
        qCritical() << QString::fromUtf8(texts.prepareFailed).arg(table) << query.lastError().text();
        return {};
    }
    query.addBindValue(bound);
    if (!query.exec()) {
        qCritical() << QString::fromUtf8(texts.execFailed).arg(table) << query.lastError().text();
        return {};
    }
    return collectNames(query, texts.invalidTime);
}

QStringList SqliteDbManager::selectOldest(QSqlDatabase &db, const QString &table, int count) const
{
    static const SelectTexts texts = {"预处理查询需删除记录SQL失败（表[%1]）：", "查询表[%1]需删除的最老记录失败：",
                                      "记录[%1]的日期格式无效[%2]，跳过删除"};
    // Fixed-width digit stamps sort as text in time order, so ascending order with LIMIT count
    // picks the oldest rows first.
    return selectNames(
        db, table, QStringLiteral("SELECT imageName, createDateTime FROM %1 ORDER BY createDateTime ASC LIMIT ?;"),
        count, texts);
}

QStringList SqliteDbManager::collectNames(QSqlQuery &query, const char *skipWarning) const
{
    QStringList names;
    while (query.next()) {
        const QString name = query.value(0).toString();
        const QString time = query.value(1).toString();
        if (isValidTimeText(time))
            names.append(name);
        else
            qWarning() << QString::fromUtf8(skipWarning).arg(name, time);
    }
    // Ends the read and releases the statement's result before deleteRows opens its transaction on
    // the same connection.
    query.finish();
    return names;
}

int SqliteDbManager::rowCount(QSqlDatabase &db, const QString &table, bool *ok) const
{
    QSqlQuery query(db);
    *ok = query.exec(QStringLiteral("SELECT COUNT(*) FROM %1;").arg(quoted(db, table)));
    if (!*ok) {
        qCritical() << QStringLiteral("查询表[%1]总记录数失败：").arg(table) << query.lastError().text();
        return 0;
    }
    // An empty result gives 0; COUNT(*) always yields one row, so this path is a fallback only.
    return query.next() ? query.value(0).toInt() : 0;
}

// Removes every row of each listed path in one transaction (none at all for an empty list). Returns the paths only when their
// rows are really gone: on any failure nothing was removed and the caller must keep the files.
QStringList SqliteDbManager::deleteRows(QSqlDatabase &db, const QString &table, const QStringList &names)
{
    // An empty list returns at once, without a transaction or any SQL.
    if (names.isEmpty())
        return names;
    if (!db.transaction()) {
        qCritical() << QStringLiteral("开启事务失败（表[%1]）：").arg(table) << db.lastError().text();
        return {};
    }
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("DELETE FROM %1 WHERE imageName = ?;").arg(quoted(db, table)))) {
        qCritical() << QStringLiteral("预处理删除SQL失败（表[%1]）：").arg(table) << query.lastError().text();
        db.rollback();
        return {};
    }
    for (const QString &name : names) {
        // One prepared statement is reused for every path. A path listed twice deletes nothing the
        // second time, still succeeds, and is returned twice.
        query.bindValue(0, name);
        if (!query.exec()) {
            qCritical() << QStringLiteral("删除记录[%1]失败（表[%2]）：").arg(name, table) << query.lastError().text();
            qCritical() << QStringLiteral("部分记录删除失败，事务回滚（表[%1]）").arg(table);
            // The statement is finished before the rollback so it no longer holds the rows the
            // transaction is undoing.
            query.finish();
            db.rollback();
            return {};
        }
    }
    query.finish();
    if (!db.commit()) {
        qCritical() << QStringLiteral("提交事务失败（表[%1]）：").arg(table) << db.lastError().text();
        // After a failed commit the rollback ends the transaction, so the connection is not left
        // inside it for the next operation.
        db.rollback();
        return {};
    }
    return names;
}
