// Zip archives: ours checked by Info-ZIP and Python's zipfile, theirs extracted by us.

#include "Oracle.h"
#include "ZDZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the parent folders first, so callers can write straight into nested paths such as
// "sub/b.txt". Returns false when the open fails or fewer bytes than given were written.
bool writeText(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Gives "<missing>" when the file cannot be opened. A missing file then never equals an expected
// empty or short content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every path below `dir`, relative to it, symbolic links included and not followed.
QStringList treeOf(const QString &dir)
{
    QStringList paths;
    // Hidden and System widen the listing to dot files and special files. QDirIterator does not
    // follow symbolic links without FollowSymlinks, so a link is listed but never entered.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(dir).relativeFilePath(it.next()));
    // Sorted, so comparisons do not depend on the order of iteration.
    paths.sort();
    return paths;
}

QStringList lines(const QByteArray &out)
{
    // SkipEmptyParts drops the empty piece after a trailing newline. For example, "a\nb\n" gives
    // {"a", "b"}.
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A small source tree: files, a non-ASCII name, a subfolder and an empty folder.
void makeTree(const QString &root)
{
    writeText(root + "/a.txt", "alpha");
    writeText(root + QString::fromUtf8("/ünï.txt"), "unicode name");
    writeText(root + "/sub/b.txt", QByteArray(100000, 'b'));
    // The empty folder holds no file. An archive keeps it only as an entry of its own,
    // "sub/empty/".
    QDir().mkpath(root + "/sub/empty");
}

void verifyUnzipAccepts(const QString &zip)
{
    // "unzip -t" tests the data of each entry against its stored checksum. Its output goes into
    // the failure message.
    const oracle::Result t = oracle::run("unzip", {"-t", zip});
    QVERIFY2(t.exitCode == 0, t.out + t.err);
}

QStringList zipinfoNames(const QString &zip)
{
    // "zipinfo -1" prints one name per line. The names are sorted so they compare regardless of
    // archive order.
    QStringList names = lines(oracle::run("zipinfo", {"-1", zip}).out);
    names.sort();
    return names;
}

} // namespace

class TestZDZip : public QObject
{
    Q_OBJECT

private slots:
    void boundedEntryRead_data();
    void boundedEntryRead();
    void ourArchivesPassInfoZip();
    void failedCompressionLeavesNoArchive();
    void extractsInfoZipArchive();
    void extractionStaysInsideTarget();
    void extractFilesAndFileRefuseUnsafeEntries();
    void memoryRoundTrip();
    void memoryEmptyArchive();
    void memoryReadsForeignArchive();
    void memoryRejectsNonZip_data();
    void memoryRejectsNonZip();
};

// Each archive we write must pass Info-ZIP's test. Its names must match what zipinfo and Python's
// zipfile list.
void TestZDZip::ourArchivesPassInfoZip()
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src");
    makeTree(src);

    const QString dirZip = tmp.filePath("out/dir.zip"); // the archive's folder is created
    // As the expected names show, true takes subfolders and their folder entries. With false, the
    // flat archive below holds only the top-level files.
    QVERIFY(ZDZip::compressDir(dirZip, src, true));
    verifyUnzipAccepts(dirZip);
    QCOMPARE(zipinfoNames(dirZip), (QStringList{"a.txt", "sub/", "sub/b.txt", "sub/empty/", QString::fromUtf8("ünï.txt")}));
    // A second, independent reader must agree on every name, the UTF-8 one included.
    QStringList pythonNames = lines(oracle::run(oracle::python(), {ZDCORE_TEST_DIR "/zip_fixtures.py", "list", dirZip}).out);
    pythonNames.sort();
    QCOMPARE(pythonNames, zipinfoNames(dirZip));

    const QString flatZip = tmp.filePath("flat.zip");
    QVERIFY(ZDZip::compressDir(flatZip, src, false));
    QCOMPARE(zipinfoNames(flatZip), (QStringList{"a.txt", QString::fromUtf8("ünï.txt")}));

    const QString filesZip = tmp.filePath("files.zip");
    // Only base names are stored: "sub/b.txt" becomes "b.txt".
    QVERIFY(ZDZip::compressFiles(filesZip, {src + "/a.txt", src + "/sub/b.txt"}));
    verifyUnzipAccepts(filesZip);
    QCOMPARE(zipinfoNames(filesZip), (QStringList{"a.txt", "b.txt"}));

    const QString fileZip = tmp.filePath("file.zip");
    QVERIFY(ZDZip::compressFile(fileZip, src + "/sub/b.txt"));
    verifyUnzipAccepts(fileZip);
    QCOMPARE(ZDZip::getFileList(fileZip), QStringList{"b.txt"});
    // "unzip -p" writes the entry's data to standard output. That lets the 100000 bytes be
    // compared exactly.
    const oracle::Result content = oracle::run("unzip", {"-p", fileZip, "b.txt"});
    QCOMPARE(content.out, QByteArray(100000, 'b'));
}

void TestZDZip::failedCompressionLeavesNoArchive()
{
    QTemporaryDir tmp;
    writeText(tmp.filePath("a.txt"), "alpha");
    QVERIFY(!ZDZip::compressFiles(tmp.filePath("x.zip"), {tmp.filePath("a.txt"), tmp.filePath("missing.txt")}));
    QVERIFY(!ZDZip::compressFile(tmp.filePath("y.zip"), tmp.filePath("missing.txt")));
    // Cancelled before the second entry: stopped there, and no archive is left either.
    writeText(tmp.filePath("b.txt"), "beta");
    // The callback is asked before each entry, and true means stop. First call: asked becomes 1, 1
    // > 1 is false, so entry "a" is written. Second call: asked becomes 2, so it stops before "b".
    int asked = 0;
    QVERIFY(!ZDZip::compressEntries(tmp.filePath("z.zip"), {{"a", tmp.filePath("a.txt")}, {"b", tmp.filePath("b.txt")}},
                                    [&asked] { return ++asked > 1; }));
    QCOMPARE(asked, 2);
    // Only the two inputs are left, so no partial x.zip, y.zip or z.zip stays behind.
    QCOMPARE(treeOf(tmp.path()), (QStringList{"a.txt", "b.txt"}));
}

void TestZDZip::extractsInfoZipArchive()
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src");
    makeTree(src);
    // The link's target is relative, "a.txt".
    QVERIFY(QFile::link("a.txt", src + "/link")); // stored as a link by zip -y
    const QString zip = tmp.filePath("infozip.zip");
    QProcess zipper;
    zipper.setWorkingDirectory(src);
    // -r recurses and -y stores the link as a link. Running in src with "." keeps the names
    // relative, while the absolute archive path puts the zip outside the tree being zipped.
    zipper.start("zip", {"-q", "-r", "-y", zip, "."});
    QVERIFY(zipper.waitForFinished(60000));
    QCOMPARE(zipper.exitCode(), 0);

    QStringList listed = ZDZip::getFileList(zip);
    listed.sort();
    QCOMPARE(listed, zipinfoNames(zip));
    QVERIFY(listed.contains("link"));

    const QString target = tmp.filePath("target");
    QStringList extracted = ZDZip::extractDir(zip, target);
    extracted.sort();
    QStringList expected;
    // extractDir returns the full path of each entry it wrote. The link entry is listed but not
    // written, so it is left out of the expected list.
    for (const QString &name : listed) {
        if (name != "link")
            expected.append(target + "/" + name);
    }
    QCOMPARE(extracted, expected);
    QCOMPARE(readAll(target + "/a.txt"), QByteArray("alpha"));
    QCOMPARE(readAll(target + "/sub/b.txt"), QByteArray(100000, 'b'));
    QCOMPARE(readAll(target + QString::fromUtf8("/ünï.txt")), QByteArray("unicode name"));
    QVERIFY(QFileInfo(target + "/sub/empty").isDir());
    // exists() follows links and is false for a dangling one. isSymLink() catches a link that was
    // created anyway.
    QVERIFY(!QFileInfo(target + "/link").exists() && !QFileInfo(target + "/link").isSymLink());
}

void TestZDZip::extractionStaysInsideTarget()
{
    QTemporaryDir tmp;
    const QString outside = tmp.filePath("outside");
    const QString target = tmp.filePath("target");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QFile::link(outside, target + "/pre")); // a link already in the target folder
    const QString zip = tmp.filePath("hostile.zip");
    QCOMPARE(oracle::run(oracle::python(), {ZDCORE_TEST_DIR "/zip_fixtures.py", "hostile", zip, outside}).exitCode, 0);

    const QStringList extracted = ZDZip::extractDir(zip, target);
    // The duplicate name is extracted twice, the later data winning; a file below the refused
    // link entry lands in an ordinary folder inside the target.
    QCOMPARE(extracted, (QStringList{target + "/dir/", target + "/dir/a.txt", target + "/dir/a.txt",
                                     target + "/lnk/file.txt", target + "/walked.txt", target + "/ok.txt"}));
    QCOMPARE(readAll(target + "/dir/a.txt"), QByteArray("second"));
    QVERIFY(QFileInfo(target + "/lnk").isDir() && !QFileInfo(target + "/lnk").isSymLink());
    QCOMPARE(readAll(target + "/lnk/file.txt"), QByteArray("through the link"));
    QCOMPARE(treeOf(outside), QStringList());
    // The whole tree confirms that nothing landed beside target. It also shows that "pre" is still
    // there, not entered.
    QCOMPARE(treeOf(tmp.path()), (QStringList{"hostile.zip", "outside", "target", "target/dir", "target/dir/a.txt",
                                              "target/lnk", "target/lnk/file.txt", "target/ok.txt", "target/pre",
                                              "target/walked.txt"}));
    QCOMPARE(readAll(target + "/walked.txt"), QByteArray("back out of the link"));
}

void TestZDZip::extractFilesAndFileRefuseUnsafeEntries()
{
    QTemporaryDir tmp;
    const QString outside = tmp.filePath("outside");
    const QString target = tmp.filePath("target");
    QVERIFY(QDir().mkpath(outside));
    const QString zip = tmp.filePath("hostile.zip");
    QCOMPARE(oracle::run(oracle::python(), {ZDCORE_TEST_DIR "/zip_fixtures.py", "hostile", zip, outside}).exitCode, 0);

    // Refused names are skipped, but the safe "ok.txt" is still extracted and is the only path
    // returned.
    QCOMPARE(ZDZip::extractFiles(zip, {"ok.txt", "../escape.txt", "lnk", outside + "/abs.txt"}, target),
             QStringList{target + "/ok.txt"});
    QVERIFY(ZDZip::extractFiles(zip, {"ok.txt", "not-there.txt"}, tmp.filePath("other")).isEmpty());
    QVERIFY(!QFileInfo::exists(tmp.filePath("other/ok.txt"))); // undone with the failure

    // A refused entry gives an empty string. Success gives the destination path.
    QCOMPARE(ZDZip::extractFile(zip, "lnk", tmp.filePath("one/lnk")), QString());
    QCOMPARE(ZDZip::extractFile(zip, "ok.txt", tmp.filePath("one/ok.txt")), tmp.filePath("one/ok.txt"));
    QCOMPARE(readAll(tmp.filePath("one/ok.txt")), QByteArray("fine"));
    QCOMPARE(treeOf(outside), QStringList());
    QVERIFY(!QFileInfo::exists(tmp.filePath("escape.txt")));
    QVERIFY(!QFileInfo(tmp.filePath("one/lnk")).isSymLink());
}

void TestZDZip::memoryRoundTrip()
{
    // 1 MiB of seeded random bytes: reproducible, and it hardly compresses.
    QByteArray random(1 << 20, '\0');
    QRandomGenerator rng(7);
    for (char &c : random)
        c = char(rng.bounded(256));
    // The entries cover a folder entry (trailing slash, no data), a large binary, a non-ASCII name
    // and an empty file.
    const QList<QPair<QString, QByteArray>> pairs{
        {"model/", QByteArray()},
        {"model/weights.bin", random},
        {QString::fromUtf8("model/说明.txt"), QByteArray("text")},
        {"empty", QByteArray()},
    };
    QByteArray zip;
    QVERIFY(ZDZip::compressToMemory(pairs, zip));

    QTemporaryDir tmp;
    QVERIFY(writeText(tmp.filePath("mem.zip"), zip));
    verifyUnzipAccepts(tmp.filePath("mem.zip"));

    // The preset "kept" entry shows that reading adds to the map instead of clearing it.
    QMap<QString, QByteArray> entries{{"kept", "old"}};
    QVERIFY(ZDZip::decompressFromMemory(zip, entries));
    QMap<QString, QByteArray> expected{{"kept", "old"}};
    for (const auto &p : pairs)
        expected.insert(p.first, p.second);
    QCOMPARE(entries, expected);
}

void TestZDZip::memoryEmptyArchive()
{
    // The buffer starts with unrelated bytes. A size of exactly 22 afterwards proves they were
    // replaced, not appended to.
    QByteArray zip("bytes of an earlier archive, which must not stay behind the new one");
    QVERIFY(ZDZip::compressToMemory({}, zip));
    // 22 bytes = 4 for the signature + 4 two-byte counts and disk numbers + 4 for the directory
    // size + 4 for its offset + 2 for the comment length.
    QCOMPARE(zip.size(), 22); // the end record alone
    QVERIFY(zip.startsWith("PK\x05\x06"));
    QMap<QString, QByteArray> entries{{"kept", "old"}};
    QVERIFY(ZDZip::decompressFromMemory(zip, entries));
    QCOMPARE(entries.keys(), QStringList{"kept"});
}

void TestZDZip::memoryReadsForeignArchive()
{
    QTemporaryDir tmp;
    const QString zip = tmp.filePath("hostile.zip");
    QCOMPARE(oracle::run(oracle::python(), {ZDCORE_TEST_DIR "/zip_fixtures.py", "hostile", zip, "/nowhere"}).exitCode, 0);
    QMap<QString, QByteArray> entries;
    QVERIFY(ZDZip::decompressFromMemory(readAll(zip), entries));
    // The "<missing>" default tells an absent key apart from a present entry that is empty.
    QCOMPARE(entries.value("dir/", "<missing>"), QByteArray());
    QCOMPARE(entries.value("dir/a.txt"), QByteArray("second"));
    QCOMPARE(entries.value("ok.txt"), QByteArray("fine"));
    QCOMPARE(entries.size(), 9); // names only: nothing is written anywhere
    QCOMPARE(treeOf(tmp.path()), QStringList{"hostile.zip"});
}

void TestZDZip::memoryRejectsNonZip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray valid;
    // The central directory sits at the end of the archive, so keeping the first half cuts it off.
    QVERIFY(ZDZip::compressToMemory({{"a.txt", QByteArray(5000, 'a')}}, valid));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("this is not a zip archive at all");
    QTest::newRow("cut before the central directory") << valid.left(valid.size() / 2);
}

void TestZDZip::memoryRejectsNonZip()
{
    QFETCH(QByteArray, bytes);
    QMap<QString, QByteArray> entries{{"kept", "old"}};
    QVERIFY(!ZDZip::decompressFromMemory(bytes, entries));
    // A rejected input leaves the map exactly as it was.
    QCOMPARE(entries, (QMap<QString, QByteArray>{{"kept", "old"}}));
}

// One named entry read with a byte limit: a small archive whose entry inflates past the limit
// stops there instead of being unpacked whole.
void TestZDZip::boundedEntryRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");  // of the entry Python writes; -1: not an archive
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("badCrc"); // the stored checksum no longer matches the entry
    QTest::newRow("under the limit") << "temp.json" << qint64(1000) << qint64(4096) << int(ZDZip::EntryRead) << false;
    // The limit is inclusive: 4096 bytes against a limit of 4096 is read, and 4097 is too large.
    QTest::newRow("exactly the limit") << "temp.json" << qint64(4096) << qint64(4096) << int(ZDZip::EntryRead) << false;
    QTest::newRow("one byte over") << "temp.json" << qint64(4097) << qint64(4096) << int(ZDZip::EntryTooLarge) << false;
    QTest::newRow("64 MiB and one") << "temp.json" << qint64(64 * 1024 * 1024 + 1) << qint64(64 * 1024 * 1024)
                                    << int(ZDZip::EntryTooLarge) << false;
    // The name must match whole: "temp.jsonx" does not count as "temp.json".
    QTest::newRow("other name") << "temp.jsonx" << qint64(10) << qint64(4096) << int(ZDZip::EntryMissing) << false;
    QTest::newRow("not a zip") << "temp.json" << qint64(-1) << qint64(4096) << int(ZDZip::EntryNotZip) << false;
    QTest::newRow("checksum wrong") << "temp.json" << qint64(1000) << qint64(4096) << int(ZDZip::EntryUnreadable)
                                    << true;
}

void TestZDZip::boundedEntryRead()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(int, result);
    QFETCH(bool, badCrc);
    QTemporaryDir tmp;
    // Kept as is for the "not a zip" row (size -1).
    QByteArray zip("no archive here");
    if (size >= 0) {
        const QString path = tmp.filePath("sized.zip");
        QCOMPARE(oracle::run(oracle::python(), {ZDCORE_TEST_DIR "/zip_fixtures.py", "sized", path, name,
                                                QString::number(size)}).exitCode, 0);
        zip = readAll(path);
        QVERIFY(zip.size() < 1024 * 1024);
    }
    if (badCrc) {
        // The same wrong checksum in the local and the central header, so only reading the data
        // can tell.
        for (const QByteArray &signature : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
            // lastIndexOf finds the last local header and the last central header.
            const int at = zip.lastIndexOf(signature); // the second entry is the one read
            QVERIFY(at >= 0);
            // The CRC-32 sits 14 bytes into a local header (signature 4, version 2, flags 2,
            // method 2, time 2, date 2) and 16 bytes into a central one (one more 2-byte version).
            // signature.at(2) being 3 marks the local header. XOR 0x5a changes one byte the same
            // way in both.
            zip[at + (signature.at(2) == 3 ? 14 : 16)] = char(zip.at(at + (signature.at(2) == 3 ? 14 : 16)) ^ 0x5a);
        }
    }
    // Preset to "stale": success must replace it, and any failure must clear it.
    QByteArray data("stale");
    QCOMPARE(int(ZDZip::readEntryFromMemory(zip, QStringLiteral("temp.json"), limit, data)), result);
    if (result == ZDZip::EntryRead)
        QCOMPARE(data, QByteArray(int(size), ' '));
    else
        QVERIFY(data.isEmpty());
}

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestZDZip)
#include "tst_zdzip.moc"
