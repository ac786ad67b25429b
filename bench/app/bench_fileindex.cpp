// The file index on a 100 000-row fixture against the sqlite3 tool running the same SQL on a
// copy of the same file, in the same run: single-row inserts, keepNewestFiles(50000) and the
// oldest-tenth delete. Prints each time and the ratio (index / tool); the goal is at most 2.

#include "base/SqliteDbManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const int kFixtureRows = 100000;
const int kInserts = 1000;

// Runs an SQL script through the sqlite3 tool; milliseconds, or -1 on failure.
double runTool(const QString &db, const QByteArray &script)
{
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    tool.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), db});
    if (!tool.waitForStarted(10000))
        return -1;
    tool.write(script);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(600000) || tool.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", tool.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

QByteArray quoted(const QString &text)
{
    return "'" + text.toUtf8().replace("'", "''") + "'";
}

// The same SELECT the index runs, then one DELETE per selected path, in one transaction.
QByteArray deleteScript(const QByteArray &select, const QStringList &paths)
{
    QByteArray script = "BEGIN;\n" + select + "\n";
    for (const QString &path : paths)
        script += "DELETE FROM ImageFilesTable WHERE imageName = " + quoted(path) + ";\n";
    return script + "COMMIT;\n";
}

void report(const char *what, double indexMs, double toolMs, const char *extra = "")
{
    std::printf("%-34s index %9.1f ms   sqlite3 %9.1f ms   ratio %.2f%s\n", what, indexMs, toolMs,
                toolMs > 0 ? indexMs / toolMs : 0.0, extra);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
    QTemporaryDir dir;
    const QString toolDb = dir.filePath(QStringLiteral("tool.db"));

    SqliteDbManager *index = SqliteDbManager::instance();
    if (!index->openIn(dir.filePath(QStringLiteral("index")))) {
        std::fprintf(stderr, "cannot open the index\n");
        return 1;
    }
    const QString indexDb = index->filePath();
    // The fixture: rows in random order, times growing with the row number.
    const QByteArray fixture = QByteArrayLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<")
        + QByteArray::number(kFixtureRows)
        + ") INSERT INTO ImageFilesTable SELECT '/data/images/dev1/img_'||x||'.png', "
          "strftime('%Y%m%d%H%M%S', 1700000000 + x*60, 'unixepoch') FROM c ORDER BY random();\n";
    if (runTool(indexDb, fixture) < 0 || !QFile::copy(indexDb, toolDb)) {
        std::fprintf(stderr, "cannot build the fixture\n");
        return 1;
    }
    std::printf("fixture: %d rows, schema with path index, %d single-row inserts (one commit each)\n",
                kFixtureRows, kInserts);

    // Inserts: one statement and one commit per row, on both sides.
    QStringList names, times;
    for (int i = 0; i < kInserts; ++i) {
        names << QStringLiteral("/data/images/dev2/new_%1.png").arg(i);
        times << QDateTime(QDate(2030, 1, 1), QTime(0, 0)).addSecs(i).toString(QStringLiteral("yyyyMMddhhmmss"));
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kInserts; ++i)
        index->insertImageFile(names[i], times[i]);
    const double insertMs = timer.nsecsElapsed() / 1e6;
    QByteArray insertScript;
    for (int i = 0; i < kInserts; ++i)
        insertScript += "INSERT INTO ImageFilesTable (imageName, createDateTime) VALUES (" + quoted(names[i]) + ", "
            + quoted(times[i]) + ");\n";
    const double insertToolMs = runTool(toolDb, insertScript);
    char rates[96];
    std::snprintf(rates, sizeof rates, "   (%.0f vs %.0f inserts/s)", kInserts * 1000.0 / insertMs,
                  insertToolMs > 0 ? kInserts * 1000.0 / insertToolMs : 0.0);
    report("insertImageFile", insertMs, insertToolMs, rates);

    // keepNewestFiles(50000).
    timer.restart();
    const QStringList kept = index->keepNewestImageFiles(50000);
    const double keepMs = timer.nsecsElapsed() / 1e6;
    const int overflow = kFixtureRows + kInserts - 50000;
    const double keepToolMs = runTool(toolDb, "SELECT COUNT(*) FROM ImageFilesTable;\n"
        + deleteScript("SELECT imageName, createDateTime FROM ImageFilesTable ORDER BY createDateTime ASC LIMIT "
                           + QByteArray::number(overflow) + ";", kept));
    report("keepNewestImageFiles(50000)", keepMs, keepToolMs);

    // The oldest tenth.
    timer.restart();
    const QStringList oldest = index->deleteOldestImageFiles();
    const double oldestMs = timer.nsecsElapsed() / 1e6;
    const double oldestToolMs = runTool(toolDb, "SELECT COUNT(*) FROM ImageFilesTable;\n"
        + deleteScript("SELECT imageName, createDateTime FROM ImageFilesTable ORDER BY createDateTime ASC LIMIT "
                           + QByteArray::number(oldest.size()) + ";", oldest));
    report("deleteOldestImageFiles", oldestMs, oldestToolMs);

    SqliteDbManager::release();
    const bool same = kept.size() == overflow && oldest.size() == 5000;
    std::printf("rows removed: %lld + %lld (%s)\n", static_cast<long long>(kept.size()),
                static_cast<long long>(oldest.size()), same ? "as expected" : "UNEXPECTED");
    return same ? 0 : 1;
}
