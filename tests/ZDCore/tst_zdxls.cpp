// .xls export, read back with python3-xlrd.

#include "Oracle.h"
#include "ZDXls.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What xlrd reports of one workbook.
QJsonObject readBack(const QString &path)
{
    // readBack runs the Python interpreter from oracle::python() on xls_summary.py with the
    // workbook path. A nonzero exit only logs a warning, and the unparsable output then gives an
    // empty JSON object, so the QCOMPAREs that follow are the checks that fail.
    const oracle::Result r = oracle::run(oracle::python(), {QStringLiteral(ZDCORE_TEST_DIR "/xls_summary.py"), path});
    if (r.exitCode != 0)
        qWarning().noquote() << "xlrd failed on" << path << r.err;
    return QJsonDocument::fromJson(r.out).object();
}

// The digest xls_summary.py computes, for the header row and `count` cells from `first`,
// the last row padded with empty cells.
QString expectedDigest(const QStringList &headers, const QStringList &cells, int first, int count)
{
    // Cells in a row are joined by 0x1f and rows by 0x1e, with the header row first. For example,
    // headers A,B with cells 1..5 give rows "A␟B", "1␟2", "3␟4" and "5␟", the last padded with one
    // empty cell.
    QStringList rows{headers.join(QChar(0x1f))};
    // The loop steps i one row of cells at a time, and qMin shortens only the final row. With
    // count 5 and 2 headers it takes 2 cells at i=0, 2 at i=2, then 1 at i=4.
    for (int i = 0; i < count; i += headers.size()) {
        QStringList row = cells.mid(first + i, qMin(headers.size(), count - i));
        while (row.size() < headers.size())
            row.append(QString());
        rows.append(row.join(QChar(0x1f)));
    }
    // The joined text is hashed as UTF-8 with SHA-256 and compared as hex text.
    return QString::fromLatin1(QCryptographicHash::hash(rows.join(QChar(0x1e)).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Gives prefix+"0", prefix+"1", and so on, so every cell is a distinct text.
QStringList numberedCells(int count, const QString &prefix = QString())
{
    QStringList cells;
    cells.reserve(count);
    for (int i = 0; i < count; ++i)
        cells.append(prefix + QString::number(i));
    return cells;
}

QStringList filesIn(const QString &dir)
{
    // Hidden entries are listed as well, sorted by name, so a leftover file, even one starting
    // with a dot, would break the exact comparisons.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestZDXls : public QObject
{
    Q_OBJECT

private slots:
    void shortLastRow();
    void unicodeText();
    void splitsLargeTables();
    void exactlyOneBlockNeedsNoSplit();
    void headerOnly();
    void refusesTablesItCannotWrite_data();
    void refusesTablesItCannotWrite();
    void stopsAtTheWorkbookThatFails();
};

void TestZDXls::shortLastRow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("b.xls");
    const QStringList headers{"A", "B"};
    const QStringList cells{"1", "2", "3", "4", "5"};
    // Five cells under two headers make two full rows and a row holding only "5", so the read-back
    // shows 4 rows with the last ending in an empty cell.
    QVERIFY(ZDXls::exportExcel(path, headers, cells));

    const QJsonObject book = readBack(path);
    QCOMPARE(book["sheets"].toArray(), QJsonArray({"barcode"}));
    QCOMPARE(book["nrows"].toInt(), 4);
    QCOMPARE(book["ncols"].toInt(), 2);
    QCOMPARE(book["first"].toArray(), QJsonArray({"A", "B"}));
    QCOMPARE(book["last"].toArray(), QJsonArray({"5", ""}));
    QCOMPARE(book["sha256"].toString(), expectedDigest(headers, cells, 0, cells.size()));
    // The exact list means nothing else, such as a temporary file, remains beside the workbook.
    QCOMPARE(filesIn(dir.path()), QStringList{"b.xls"});
}

void TestZDXls::unicodeText()
{
    // One-byte and two-byte texts, a character outside the BMP, an empty text, repeated texts
    // (stored once), and texts long enough to run over several SST records.
    const QStringList headers{QString::fromUtf8("名称"), QString::fromUtf8("Größe"), "raw"};
    QStringList cells{QString::fromUtf8("条码 ✓"), QString::fromUtf8("café"), QString::fromUtf8("𝄞 clef"),
                      "", "0123", "0123",
                      QString(20000, QChar(0xE9)), QString(9000, QChar(0x4E2D)), QString(30000, 'x') + QString::fromUtf8("中")};
    // 9 + 3000 = 3009 cells make 1003 rows of three, so the expected nrows is 1004.
    for (int i = 0; i < 3000; ++i)
        cells.append(QString::fromUtf8("行%1").arg(i));

    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8("导出.xls"));
    QVERIFY(ZDXls::exportExcel(path, headers, cells));
    const QJsonObject book = readBack(path);
    QCOMPARE(book["sheets"].toArray(), QJsonArray({"barcode"}));
    QCOMPARE(book["types"].toArray(), QJsonArray({1})); // every cell is text, "0123" included
    QCOMPARE(book["nrows"].toInt(), 1 + cells.size() / 3);
    QCOMPARE(book["sha256"].toString(), expectedDigest(headers, cells, 0, cells.size()));
}

void TestZDXls::splitsLargeTables()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("b.xls");
    const QStringList headers{"code", "time"};
    // 240002 cells in two columns make 120001 rows. That is two full blocks of 60000 rows plus one
    // row, so three suffixed workbooks are written and no b.xls.
    const QStringList cells = numberedCells(2 * (2 * 60000 + 1));
    QStringList written;
    QVERIFY(ZDXls::exportExcel(path, headers, cells, &written));
    QCOMPARE(filesIn(dir.path()), (QStringList{"b_0.xls", "b_1.xls", "b_2.xls"}));
    QCOMPARE(written, (QStringList{dir.filePath("b_0.xls"), dir.filePath("b_1.xls"), dir.filePath("b_2.xls")}));

    // block counts cells, not rows (60000 rows × 2 columns). counts[k]/2 is the row count, so the
    // third workbook reads back 1 + 1 = 2 rows, and workbook k's digest starts at cell k*block.
    const int block = 2 * 60000;
    const int counts[] = {block, block, 2};
    for (int k = 0; k < 3; ++k) {
        const QJsonObject book = readBack(dir.filePath(QStringLiteral("b_%1.xls").arg(k)));
        QCOMPARE(book["sheets"].toArray(), QJsonArray({"barcode"}));
        QCOMPARE(book["nrows"].toInt(), 1 + counts[k] / 2);
        QCOMPARE(book["first"].toArray(), QJsonArray({"code", "time"}));
        QCOMPARE(book["sha256"].toString(), expectedDigest(headers, cells, k * block, counts[k]));
    }
}

void TestZDXls::exactlyOneBlockNeedsNoSplit()
{
    // 60000 rows of 8 distinct texts: one workbook at the path, large enough that its
    // allocation table no longer fits the 109 slots of the file header.
    QTemporaryDir dir;
    const QString path = dir.filePath("b.xls");
    const QStringList headers{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"};
    // 480000 cells / 8 columns is exactly 60000 rows, one block, so the name keeps no suffix.
    const QStringList cells = numberedCells(8 * 60000, QStringLiteral("cell-"));
    QVERIFY(ZDXls::exportExcel(path, headers, cells));
    QCOMPARE(filesIn(dir.path()), QStringList{"b.xls"});

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(512);
    // The compound-file header stores the number of DIFAT sectors as a little-endian 32-bit value
    // at offset 0x48. A nonzero value shows the extra allocation-table list was actually written.
    QVERIFY2(qFromLittleEndian<quint32>(header.constData() + 0x48) > 0, "expected DIFAT sectors");

    const QJsonObject book = readBack(path);
    QCOMPARE(book["nrows"].toInt(), 60001);
    QCOMPARE(book["ncols"].toInt(), 8);
    QCOMPARE(book["types"].toArray(), QJsonArray({1}));
    QCOMPARE(book["sha256"].toString(), expectedDigest(headers, cells, 0, cells.size()));
}

void TestZDXls::headerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("b.xls");
    // With no cells, the workbook still holds the header row alone.
    QVERIFY(ZDXls::exportExcel(path, {"A", "B", "C"}, {}));
    const QJsonObject book = readBack(path);
    QCOMPARE(book["nrows"].toInt(), 1);
    QCOMPARE(book["first"].toArray(), QJsonArray({"A", "B", "C"}));
}

void TestZDXls::refusesTablesItCannotWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("cells");

    QStringList tooMany;
    // 257 entries, one past the 256-column limit, used as both headers and cells.
    for (int i = 0; i < 257; ++i)
        tooMany.append(QString::number(i));
    // Each row must make exportExcel return false and leave the folder empty.
    QTest::newRow("no dot in path") << "b" << QStringList{"A"} << QStringList{"1"};
    QTest::newRow("more than 256 columns") << "b.xls" << tooMany << tooMany;
    QTest::newRow("cells without headers") << "b.xls" << QStringList() << QStringList{"1", "2"};
    QTest::newRow("folder missing") << "missing/b.xls" << QStringList{"A"} << QStringList{"1"};
}

void TestZDXls::refusesTablesItCannotWrite()
{
    QFETCH(QString, name);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, cells);
    // Relative names, so that no '.' of the temporary folder's own path is met.
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The old current folder is restored before the QVERIFY at 192. A failing check returns at
    // once, and this way it cannot leave the process inside a folder that QTemporaryDir then
    // removes.
    QVERIFY(QDir::setCurrent(dir.path()));
    const bool written = ZDXls::exportExcel(name, headers, cells);
    QDir::setCurrent(previous);
    QVERIFY(!written);
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestZDXls::stopsAtTheWorkbookThatFails()
{
    // A folder stands where the second workbook goes: it fails, and since every workbook is
    // written before any takes its name, the earlier first one stays as it was and no temporary
    // file is left.
    QTemporaryDir dir;
    // A folder named b_1.xls stands where the second workbook would be written.
    QVERIFY(QDir(dir.path()).mkdir("b_1.xls"));
    QFile earlier(dir.filePath("b_0.xls"));
    // b_0.xls is planted with 7 known bytes so the test can check it is left untouched.
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
    earlier.close();
    // written starts non-empty so the test can see that exportExcel clears it on failure.
    QStringList written{"stale"};
    // 120001 rows in one column need three workbooks, and the second is the one that fails.
    QVERIFY(!ZDXls::exportExcel(dir.filePath("b.xls"), {"A"}, numberedCells(2 * 60000 + 1), &written));
    QVERIFY(written.isEmpty());
    // Only the two planted entries remain, so no temporary file or third workbook was left.
    QCOMPARE(filesIn(dir.path()), (QStringList{"b_0.xls", "b_1.xls"}));
    QVERIFY(QFileInfo(dir.filePath("b_1.xls")).isDir());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
}

// Runs every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestZDXls)
#include "tst_zdxls.moc"
