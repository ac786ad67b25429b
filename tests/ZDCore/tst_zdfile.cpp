// File and folder helpers, and Base64 checked against coreutils base64.

#include "Base64Helper.h"
#include "FileSizeLimit.h"
#include "Oracle.h"
#include "ZDFile.h"
#include "ZDXls.h"
#include "ZDZip.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True only when the file opened and every byte was written. WriteOnly truncates any earlier
// content.
bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A missing or unreadable file reads as the marker "<missing>", so a comparison fails visibly
// instead of matching an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray toBytes(const QVector<uchar> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.constData()), v.size());
}

QVector<uchar> toVector(const QByteArray &b)
{
    return QVector<uchar>(b.begin(), b.end());
}

// Byte i holds i % 251, a prime period, so a slice taken from the wrong offset differs from the
// expected one. Offset 3 starts 3, 4, 5 where offset 0 starts 0, 1, 2, and the pattern never lines
// up with power-of-two block sizes.
QByteArray counting(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i % 251);
    return b;
}

} // namespace

// Each slot that has a _data twin runs once for every row the twin adds.
class TestZDFile : public QObject
{
    Q_OBJECT

private slots:
    void readBinaryFile_data();
    void readBinaryFile();
    void readFile_data();
    void readFile();
    void write_data();
    void write();
    void failedWrites_data();
    void failedWrites();
    void failedReplaceKeepsOldFile_data();
    void failedReplaceKeepsOldFile();
    void appendCutShort();
    void replaceKeepsLinksAndRefusesFolders_data();
    void replaceKeepsLinksAndRefusesFolders();
    void writerThatGivesUp();
    void filesAndFolders();
    void readDirectory();
    void textBase64_data();
    void textBase64();
    void imageBase64();
};

void TestZDFile::readBinaryFile_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("expectedFrom");
    QTest::addColumn<int>("expectedSize");

    // Columns: the file size, the offset and length passed in, and the expected slice of the
    // counting content as start and size. A length of 0 or less reads to the end, and an offset at
    // or past the end gives nothing.
    QTest::newRow("whole file") << 100 << quint64(0) << qint64(0) << 0 << 100;
    QTest::newRow("offset at the end") << 100 << quint64(100) << qint64(0) << 0 << 0;
    QTest::newRow("offset past the end") << 100 << quint64(500) << qint64(10) << 0 << 0;
    QTest::newRow("offset 10, length 0: the rest") << 100 << quint64(10) << qint64(0) << 10 << 90;
    QTest::newRow("negative length: the rest") << 100 << quint64(10) << qint64(-7) << 10 << 90;
    QTest::newRow("length beyond the end") << 100 << quint64(95) << qint64(50) << 95 << 5;
    // Expects content.mid(3, 5000), the values from 3 % 251 through 5002 % 251.
    QTest::newRow("5000 bytes: a full and a partial block") << 10000 << quint64(3) << qint64(5000) << 3 << 5000;
    QTest::newRow("empty file") << 0 << quint64(0) << qint64(0) << 0 << 0;
}

void TestZDFile::readBinaryFile()
{
    QFETCH(int, fileSize);
    QFETCH(quint64, offset);
    QFETCH(qint64, length);
    QFETCH(int, expectedFrom);
    QFETCH(int, expectedSize);
    QTemporaryDir dir;
    const QByteArray content = counting(fileSize);
    QVERIFY(writeBytes(dir.filePath("f"), content));
    QCOMPARE(toBytes(ZDFile::readBinaryFile(dir.filePath("f"), offset, length)), content.mid(expectedFrom, expectedSize));
    // A missing file gives an empty result rather than an error.
    QVERIFY(ZDFile::readBinaryFile(dir.filePath("missing"), 0, 0).isEmpty());
}

void TestZDFile::readFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("expected");

    // In UTF-8, ä takes 2 bytes, 中 3 and 𝄞 4. So byte offset 2 lands on 中, while a length of 2
    // means two characters, ä and 中.
    const QByteArray utf8 = QString::fromUtf8("ä中𝄞x").toUtf8();
    QTest::newRow("length 0 is empty") << utf8 << quint64(0) << qint64(0) << QString();
    QTest::newRow("negative length: all") << utf8 << quint64(0) << qint64(-1) << QString::fromUtf8("ä中𝄞x");
    QTest::newRow("length counts characters") << utf8 << quint64(0) << qint64(2) << QString::fromUtf8("ä中");
    QTest::newRow("offset counts bytes") << utf8 << quint64(2) << qint64(-1) << QString::fromUtf8("中𝄞x");
    QTest::newRow("offset at the end") << utf8 << quint64(utf8.size()) << qint64(-1) << QString();
    QTest::newRow("no line-end conversion") << QByteArray("a\r\nb") << quint64(0) << qint64(-1) << QString("a\r\nb");
    // Builds UTF-16LE by hand: the bytes FF FE, then each code unit low byte first. readFile must
    // spot the mark and decode to "中x" without it.
    QByteArray utf16("\xff\xfe", 2);
    for (const QChar c : QString::fromUtf8("中x"))
        utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    QTest::newRow("byte-order mark detected") << utf16 << quint64(0) << qint64(-1) << QString::fromUtf8("中x");
}

void TestZDFile::readFile()
{
    QFETCH(QByteArray, content);
    QFETCH(quint64, offset);
    QFETCH(qint64, length);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("t"), content));
    QCOMPARE(ZDFile::readFile(dir.filePath("t"), offset, length), expected);
}

void TestZDFile::write_data()
{
    QTest::addColumn<bool>("asText");
    QTest::addColumn<QByteArray>("before"); // "<none>": no file
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QByteArray>("after");

    for (const bool asText : {false, true}) {
        const QByteArray kind = asText ? "text: " : "binary: ";
        // Every row writes "ab". Without overwrite, a non-negative offset writes in place at that
        // byte and a negative one appends. An offset past the end fills the gap with zeros: "0123"
        // at offset 6 becomes 0123, two zero bytes, then ab. With overwrite the file becomes just
        // "ab", whatever the offset.
        QTest::newRow(kind + "in place at 2 keeps the length") << asText << QByteArray("0123456789") << false << qint64(2) << QByteArray("01ab456789");
        QTest::newRow(kind + "negative offset appends") << asText << QByteArray("0123456789") << false << qint64(-1) << QByteArray("0123456789ab");
        QTest::newRow(kind + "past the end extends") << asText << QByteArray("0123") << false << qint64(6) << QByteArray("0123\0\0ab", 8);
        QTest::newRow(kind + "new file") << asText << QByteArray("<none>") << false << qint64(-1) << QByteArray("ab");
        QTest::newRow(kind + "overwrite ignores the offset") << asText << QByteArray("0123456789") << true << qint64(5) << QByteArray("ab");
        QTest::newRow(kind + "overwrite a missing file") << asText << QByteArray("<none>") << true << qint64(0) << QByteArray("ab");
    }
}

void TestZDFile::write()
{
    QFETCH(bool, asText);
    QFETCH(QByteArray, before);
    QFETCH(bool, overwrite);
    QFETCH(qint64, offset);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("w");
    if (before != "<none>")
        QVERIFY(writeBytes(path, before));
    // The text and binary writers get the same two bytes, and the rows expect the same result from
    // both.
    const bool ok = asText ? ZDFile::writeFile(path, "ab", overwrite, offset)
                           : ZDFile::writeBinaryFile(path, toVector("ab"), overwrite, offset);
    QVERIFY(ok);
    QCOMPARE(readAll(path), after);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"w"}); // nothing left beside it
}

void TestZDFile::failedWrites_data()
{
    QTest::addColumn<bool>("asText");
    QTest::addColumn<QString>("target"); // "<folder>": a folder made in a temporary folder
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<qint64>("offset");

    for (const bool asText : {false, true}) {
        const QByteArray kind = asText ? "text: " : "binary: ";
        // The old file cannot be replaced: as root, a folder is what makes that fail.
        QTest::newRow(kind + "folder at the path") << asText << "<folder>" << true << qint64(0);
        // Writes in place whose data never reaches the disk. Only ever without overwrite:
        // a device node must never be replaced.
        QTest::newRow(kind + "full device, in place") << asText << "/dev/full" << false << qint64(0);
        QTest::newRow(kind + "full device, appending") << asText << "/dev/full" << false << qint64(-1);
        // "<missing>" is replaced below by a path inside the temporary folder whose parent folder
        // does not exist.
        QTest::newRow(kind + "missing folder") << asText << "<missing>/x" << false << qint64(0);
    }
}

void TestZDFile::failedWrites()
{
    QFETCH(bool, asText);
    QFETCH(QString, target);
    QFETCH(bool, overwrite);
    QFETCH(qint64, offset);
    QTemporaryDir dir;
    // Turns the placeholders into real paths: a folder holding one file whose content must
    // survive, or a path under a folder that was never made.
    if (target == "<folder>") {
        target = dir.filePath("folder");
        QVERIFY(QDir().mkdir(target));
        QVERIFY(writeBytes(target + "/inside", "kept"));
    } else if (target.startsWith("<missing>")) {
        target.replace("<missing>", dir.filePath("missing"));
    }
    // A small write fails only when flushed, a large one already while written.
    for (const int size : {2, 100000}) {
        const QByteArray data(size, 'x');
        const bool ok = asText ? ZDFile::writeFile(target, QString::fromLatin1(data), overwrite, offset)
                               : ZDFile::writeBinaryFile(target, toVector(data), overwrite, offset);
        // The size goes into the failure message, so a failing row shows which of the two writes
        // wrongly succeeded.
        QVERIFY2(!ok, qPrintable(QString::number(size)));
    }
    // Only the folder case leaves a folder at the target, and its file must still hold "kept".
    if (target.startsWith(dir.path()) && QFileInfo(target).isDir())
        QCOMPARE(readAll(target + "/inside"), QByteArray("kept"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()); // no stray temporary file
}

// Every writer that replaces a whole file, cut short by a file-size limit: one write far larger
// than the file's buffer fails while written; a small one (three lines over a 64-byte limit) sits
// in the buffer and fails only when flushed, which the commit itself never looked at.
void TestZDFile::failedReplaceKeepsOldFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("limit");
    // Each writer is tried twice: with three short lines against a 64-byte limit, and with 4000
    // lines against a 16 KiB limit.
    for (const char *writer : {"writeFile", "writeBinaryFile", "replaceWholeFile", "replaceWholeFile, streamed",
                               "replaceWholeFile, counts unread",
                               "commitSaveFile", "exportExcel", "compressFiles", "extractFile"}) {
        QTest::addRow("%s, three lines over 64 bytes", writer) << writer << 3 << 64;
        QTest::addRow("%s, beyond the buffer", writer) << writer << 4000 << 16 * 1024;
    }
}

void TestZDFile::failedReplaceKeepsOldFile()
{
    QFETCH(QString, writer);
    QFETCH(int, lines);
    QFETCH(int, limit);
    QTemporaryDir dir;
    QTemporaryDir sources; // what the zip writers pack or unpack, apart from the file replaced
    // The zip writers need their input kept apart from the replaced file. compressFiles packs
    // sources/settings.txt, and extractFile unpacks sources/packed.zip into the path.
    const bool zip = writer == QLatin1String("compressFiles") || writer == QLatin1String("extractFile");
    // The file name matches what each writer produces: an .xls for exportExcel, a .zip for
    // compressFiles, a text file otherwise.
    const QString path = dir.filePath(writer == QLatin1String("exportExcel") ? "results.xls"
                                      : writer == QLatin1String("compressFiles") ? "images.zip"
                                                                                 : "settings.txt");
    const QByteArray old("old content");
    QVERIFY(writeBytes(path, old));
    QStringList cells;
    for (int i = 0; i < lines; ++i)
        cells << QStringLiteral("2024/01/02,13:30:%1,CODE-%2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i);
    QByteArray text = cells.join(QStringLiteral("\r\n")).toUtf8();
    if (zip) {
        // Bytes that do not compress, so the archive is as large as the text.
        QRandomGenerator random(7);
        // A fixed seed makes the bytes, and so the archive size, the same in every run.
        for (int i = 0; i < text.size(); ++i)
            text[i] = char(random.bounded(256));
        QVERIFY(writeBytes(sources.filePath("settings.txt"), text));
        QVERIFY(ZDZip::compressFiles(sources.filePath("packed.zip"), {sources.filePath("settings.txt")}));
    }
    // Guards the premise: unless the content exceeds the limit, the cut would never happen.
    QVERIFY(text.size() > limit);
    // One dispatcher serves every row. It is called once under the limit and once without it, so
    // each writer is seen to fail and then succeed on the same content.
    auto write = [&] {
        if (writer == QLatin1String("writeFile"))
            return ZDFile::writeFile(path, QString::fromUtf8(text), true, 0);
        if (writer == QLatin1String("writeBinaryFile"))
            return ZDFile::writeBinaryFile(path, toVector(text), true, 0);
        if (writer == QLatin1String("replaceWholeFile"))
            return ZDFile::replaceWholeFile(path, text);
        if (writer == QLatin1String("replaceWholeFile, streamed")) {
            return ZDFile::replaceWholeFile(path, [&](QIODevice &out) {
                for (const QString &line : qAsConst(cells)) {
                    // Lines are joined by CRLF exactly as in text, so the streamed result compares
                    // equal to it.
                    const QByteArray bytes = (line == cells.first() ? line : QStringLiteral("\r\n") + line).toUtf8();
                    if (out.write(bytes) != bytes.size())
                        return false;
                }
                return true;
            });
        }
        if (writer == QLatin1String("replaceWholeFile, counts unread")) {
            // As QPdfWriter and the image encoders write: what the device took is never looked at,
            // and a write cut short is no error on the file, only a short count.
            return ZDFile::replaceWholeFile(path, [&](QIODevice &out) {
                out.write(text);
                return true;
            });
        }
        if (writer == QLatin1String("commitSaveFile")) {
            QSaveFile file(path);
            // The QSaveFile is written in full first, so commitSaveFile alone must report the
            // flush that the limit cuts short.
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && ZDFile::commitSaveFile(file);
        }
        if (writer == QLatin1String("compressFiles"))
            return ZDZip::compressFiles(path, {sources.filePath("settings.txt")});
        // Success here is a non-empty return value.
        if (writer == QLatin1String("extractFile"))
            return !ZDZip::extractFile(sources.filePath("packed.zip"), "settings.txt", path).isEmpty();
        // Every name not matched above reaches exportExcel.
        return ZDXls::exportExcel(path, {QStringLiteral("Data")}, cells);
    };
    {
        // The inner block confines the limit to the first attempt; the retry after it runs without
        // one.
        FileSizeLimit cut{rlim_t(limit)};
        QVERIFY(cut.active());
        QVERIFY(!write());
    }
    // After the failure the old bytes are intact, and the folder holds only the file itself, with
    // no temporary copy beside it.
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    // The same replacement succeeds without the limit.
    QVERIFY(write());
    QVERIFY(readAll(path) != old);
    // Neither the archive nor the spreadsheet holds the text byte for byte. The archive is checked
    // by its listing, and the spreadsheet only for having changed.
    if (writer == QLatin1String("compressFiles"))
        QCOMPARE(ZDZip::getFileList(path), QStringList{"settings.txt"});
    else if (writer != QLatin1String("exportExcel"))
        QCOMPARE(readAll(path), text);
}

void TestZDFile::appendCutShort()
{
    // Appending in place cannot keep the earlier bytes apart from the new ones; it reports the cut.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.txt");
    QVERIFY(writeBytes(path, "old content"));
    {
        FileSizeLimit limit(16 * 1024);
        QVERIFY(limit.active());
        // Both a large and a small append must report failure. Afterwards only the original start
        // of the file is checked, since bytes that got through stay appended.
        QVERIFY(!ZDFile::writeFile(path, QString(64 * 1024, QLatin1Char('n')), false, -1));
        QVERIFY(!ZDFile::writeFile(path, QString(100, QLatin1Char('n')), false, -1));
    }
    QVERIFY(readAll(path).startsWith("old content"));
}

// What stands at the path decides where the new content goes: a symbolic link stays a link and
// its target is replaced, as readers read through it; a folder (or a link to one) is refused and
// kept with what it holds; a pipe is written into and stays a pipe (a QSaveFile alone would put a
// plain file in a pipe's or a device's place).
void TestZDFile::replaceKeepsLinksAndRefusesFolders_data()
{
    QTest::addColumn<QString>("linkTo");  // what the link at the path names; empty: no link
    QTest::addColumn<QString>("readFrom"); // where the new content must land; empty: refused
    // "second" is itself a link to "target", so a chain of links is followed to its end. "missing"
    // does not exist, so the dangling link's target is created.
    QTest::newRow("link to a file") << "target" << "target";
    QTest::newRow("link to a link") << "second" << "target";
    QTest::newRow("dangling link") << "missing" << "missing";
    QTest::newRow("link to a folder") << "folder" << "";
    QTest::newRow("link to a pipe") << "pipe" << "pipe";
    QTest::newRow("folder") << "" << "";
}

void TestZDFile::replaceKeepsLinksAndRefusesFolders()
{
    QFETCH(QString, linkTo);
    QFETCH(QString, readFrom);
    QTemporaryDir dir;
    const QString path = dir.filePath("file");
    QVERIFY(writeBytes(dir.filePath("target"), "old"));
    // Owner-only permissions, checked again after the replacement to show the new content kept the
    // old file's mode.
    QVERIFY(QFile::setPermissions(dir.filePath("target"), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QDir().mkdir(dir.filePath("folder")));
    QVERIFY(writeBytes(dir.filePath("folder/inside"), "kept"));
    QCOMPARE(::symlink("target", QFile::encodeName(dir.filePath("second")).constData()), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    // An empty linkTo makes the path itself a folder. Otherwise the path becomes a relative link
    // to the named entry.
    if (linkTo.isEmpty())
        QVERIFY(QDir().mkdir(path));
    else
        QCOMPARE(::symlink(QFile::encodeName(linkTo).constData(), QFile::encodeName(path).constData()), 0);
    // A snapshot of every entry, hidden and special ones included, used later to show that no
    // temporary file or replacement node was left behind.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // The pipe's reader is there before the write, so opening it for writing does not wait.
    const int pipeReader = ::open(QFile::encodeName(dir.filePath("pipe")).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(pipeReader >= 0);
    // Closes the reader however the test ends, including when a failed QCOMPARE returns early.
    auto closeReader = qScopeGuard([pipeReader] { ::close(pipeReader); });

    QString error;
    const bool ok = ZDFile::replaceWholeFile(path, QByteArray("new"), &error);
    // Success and an empty error message must go together: a refused replacement explains itself,
    // and a successful one leaves the error empty.
    QCOMPARE(ok, !readFrom.isEmpty());
    QCOMPARE(error.isEmpty(), ok);
    // Whatever the outcome, a link at the path still names the same entry; it was not swapped for
    // a plain file.
    if (!linkTo.isEmpty())
        QCOMPARE(QFileInfo(path).symLinkTarget(), QFileInfo(dir.filePath(linkTo)).absoluteFilePath());
    QCOMPARE(readAll(dir.filePath("folder/inside")), QByteArray("kept"));
    // The pipe must still be a pipe, not a plain file put in its place.
    QCOMPARE(QFileInfo(dir.filePath("pipe")).isFile(), false);
    if (readFrom == QLatin1String("pipe")) {
        char got[8] = {};
        // The three bytes "new" arrive through the pipe. got is zero-filled and large enough, so
        // it reads as a C string.
        QCOMPARE(::read(pipeReader, got, sizeof got), ssize_t(3));
        QCOMPARE(QByteArray(got), QByteArray("new"));
    } else if (ok) {
        QCOMPARE(readAll(dir.filePath(readFrom)), QByteArray("new"));
        // ReadUser and WriteUser also appear because QFile::permissions reports the current user's
        // rights alongside the owner's, and the test owns the file.
        if (readFrom == QLatin1String("target")) // a replaced file keeps its permissions
            QCOMPARE(QFile::permissions(dir.filePath("target")), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    } else {
        QCOMPARE(readAll(dir.filePath("target")), QByteArray("old"));
    }
    // Nothing left beside: only the dangling link's target is new.
    QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    after.removeAll(QStringLiteral("missing"));
    QCOMPARE(after, before);
}

void TestZDFile::writerThatGivesUp()
{
    // A writer that cannot make its whole content leaves the earlier file and no temporary one.
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    QVERIFY(writeBytes(path, "old"));
    QString error;
    // The writer writes four bytes and then reports failure: the && false makes it give up even
    // though the write succeeded.
    QVERIFY(!ZDFile::replaceWholeFile(path, [](QIODevice &out) { return out.write("half") == 4 && false; }, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f"});
}

void TestZDFile::filesAndFolders()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a");
    // An empty path never exists.
    QVERIFY(!ZDFile::checkFileExists(QString()));
    QVERIFY(!ZDFile::createDirectory(dir.filePath("x/y"))); // one level only
    QVERIFY(ZDFile::createDirectory(a));
    QVERIFY(ZDFile::checkDirectoryExists(a));
    QVERIFY(ZDFile::checkFileExists(a)); // folders count
    // The size is -1 for a missing file and 0 for an empty one, so the two can be told apart.
    QCOMPARE(ZDFile::getFileSize(dir.filePath("missing")), qint64(-1));
    QVERIFY(writeBytes(a + "/empty", ""));
    QCOMPARE(ZDFile::getFileSize(a + "/empty"), qint64(0));
    QVERIFY(writeBytes(a + "/f", "12345"));
    QCOMPARE(ZDFile::getFileSize(a + "/f"), qint64(5));

    // renameFile does not replace an existing target, and after a rename the old name is gone.
    QVERIFY(!ZDFile::renameFile(a + "/f", a + "/empty")); // target exists
    QVERIFY(ZDFile::renameFile(a + "/f", a + "/g"));
    QVERIFY(!ZDFile::checkFileExists(a + "/f"));
    // deleteDirectory removes only an empty folder, while deleteDirectoryRecursively also removes
    // its contents. Deleting the same file a second time fails.
    QVERIFY(!ZDFile::deleteDirectory(a)); // not empty
    QVERIFY(ZDFile::deleteFile(a + "/g"));
    QVERIFY(!ZDFile::deleteFile(a + "/g"));
    QVERIFY(ZDFile::deleteDirectoryRecursively(a));
    QVERIFY(!ZDFile::checkDirectoryExists(a));
    QVERIFY(ZDFile::createDirectory(a));
    QVERIFY(ZDFile::deleteDirectory(a));
}

void TestZDFile::readDirectory()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    QVERIFY(QDir().mkpath(root + "/sub/deeper"));
    QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
    QVERIFY(writeBytes(dir.filePath("elsewhere/not-listed"), ""));
    QVERIFY(writeBytes(root + "/f", ""));
    QVERIFY(writeBytes(root + "/.hidden", ""));
    QVERIFY(writeBytes(root + "/sub/g", ""));
    // root/link points to a folder outside root that holds a file. That file must never be listed,
    // so the listing does not descend through links.
    QVERIFY(QFile::link(dir.filePath("elsewhere"), root + "/link"));

    // An empty folder lists nothing, even when listed recursively.
    QVERIFY(ZDFile::readDirectory(root + "/sub/deeper", true).isEmpty());
    QStringList flat = ZDFile::readDirectory(root, false);
    flat.sort();
    // Non-recursive: direct children only, whether files, folders or links, and never .hidden.
    QCOMPARE(flat, (QStringList{root + "/f", root + "/link", root + "/sub"}));
    QStringList deep = ZDFile::readDirectory(root, true, true, true);
    deep.sort();
    // Recursive with the extra flags: every level below root, including the empty folder
    // sub/deeper, yet still no .hidden and nothing reached through link.
    QCOMPARE(deep, (QStringList{root + "/f", root + "/link", root + "/sub", root + "/sub/deeper", root + "/sub/g"}));
}

void TestZDFile::textBase64_data()
{
    QTest::addColumn<QString>("text");
    // The padding follows from the length mod 3: two bytes give one '=', one byte gives two, and
    // three bytes give none.
    QTest::newRow("empty") << QString();
    QTest::newRow("one byte of padding") << QString("ab");
    QTest::newRow("two bytes of padding") << QString("a");
    QTest::newRow("no padding") << QString("abc");
    QTest::newRow("non-ASCII round trip") << QString::fromUtf8("条码 Größe 𝄞");
    QTest::newRow("long text") << QString(1000, 'z');
}

void TestZDFile::textBase64()
{
    QFETCH(QString, text);
    const QString encoded = Base64Helper::textToBase64(text);
    // coreutils base64 -w0 writes a single unwrapped line with no trailing newline, which must
    // equal the helper's encoding of the UTF-8 bytes.
    const oracle::Result coreutils = oracle::run("base64", {"-w0"}, text.toUtf8());
    QCOMPARE(coreutils.exitCode, 0);
    QCOMPARE(encoded, QString::fromLatin1(coreutils.out));
    QCOMPARE(Base64Helper::base64ToText(encoded), text);
}

void TestZDFile::imageBase64()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const QString encoded = Base64Helper::imageToBase64(image);
    // The string and byte-array encoders must agree byte for byte.
    QCOMPARE(encoded.toLatin1(), Base64Helper::imageToBase64x(image));
    const oracle::Result decoded = oracle::run("base64", {"-d"}, encoded.toLatin1());
    QCOMPARE(decoded.exitCode, 0);
    QVERIFY(decoded.out.startsWith("\xff\xd8\xff")); // JPEG
    const QImage back = Base64Helper::base64ToImage(encoded);
    QCOMPARE(back.size(), image.size());
    // JPEG is lossy, so only one pixel's red channel is checked, and only to within 10 of 200.
    QVERIFY(qAbs(back.pixelColor(20, 15).red() - 200) < 10);

    // The format is recognised from the data: a PNG encoded by coreutils.
    QTemporaryDir dir;
    QVERIFY(image.save(dir.filePath("i.png")));
    const oracle::Result png = oracle::run("base64", {"-w0", dir.filePath("i.png")});
    // Both sides are brought to one format, the decoded image's, so the comparison is of pixels
    // rather than pixel formats.
    QCOMPARE(Base64Helper::base64ToImagex(png.out), image.convertToFormat(Base64Helper::base64ToImagex(png.out).format()));

    // Failure cases: a null image encodes to an empty string, and both the literal and an empty
    // string must decode to null images.
    QVERIFY(Base64Helper::imageToBase64(QImage()).isEmpty());
    QVERIFY(Base64Helper::base64ToImage("bm90IGFuIGltYWdl").isNull());
    QVERIFY(Base64Helper::base64ToImage(QString()).isNull());
}

// Runs the tests under a QCoreApplication, so no GUI application object is created.
QTEST_GUILESS_MAIN(TestZDFile)
#include "tst_zdfile.moc"
