// The FTP server's text rules on their own: path folding and the root check, PORT
// parameters, line assembly, upload names and listing lines.

#include "tools/ftp/FtpProtocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstFtpProtocol : public QObject
{
    Q_OBJECT
private slots:
    void foldClientPath_data();
    void foldClientPath();
    void staysInsideRoot();
    void portParameters_data();
    void portParameters();
    void lineAssembly();
    void uploadFileName_data();
    void uploadFileName();
    void listEntry();
    void smallRules();
};

void TstFtpProtocol::foldClientPath_data()
{
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QString>("clientPath");
    QTest::addColumn<QString>("folded");
    // Paths are folded against a virtual "/" root. A ".." above "/" stays at "/", so "../../x"
    // gives "/x" and "..\\..\\..\\etc" from "/a" gives "/etc".
    QTest::newRow("past the root") << "/" << "../../x" << "/x";
    QTest::newRow("backslash") << "/" << "a\\b.txt" << "/a/b.txt";
    QTest::newRow("relative") << "/a/b" << "./c/../d" << "/a/b/d";
    QTest::newRow("absolute") << "/a" << "/b//c/" << "/b/c";
    // An empty client path yields the working directory itself. Repeated and trailing slashes are
    // dropped, so "/b//c/" becomes "/b/c".
    QTest::newRow("empty") << "/a" << "" << "/a";
    QTest::newRow("dot dot from folder") << "/a" << ".." << "/";
    QTest::newRow("backslash dot dot") << "/a" << "..\\..\\..\\etc" << "/etc";
}

void TstFtpProtocol::foldClientPath()
{
    QFETCH(QString, workingDirectory);
    QFETCH(QString, clientPath);
    QFETCH(QString, folded);
    QCOMPARE(ftp::foldClientPath(workingDirectory, clientPath), folded);
    // The local path is the root joined to the folded path and cleaned. For example, "/a/b/d"
    // gives "/srv/ftp/a/b/d", and "/" gives "/srv/ftp".
    QCOMPARE(ftp::localPathFor(QStringLiteral("/srv/ftp"), folded), QDir::cleanPath(QStringLiteral("/srv/ftp") + folded));
}

void TstFtpProtocol::staysInsideRoot()
{
    QTemporaryDir base;
    const QString root = base.filePath(QStringLiteral("root"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("outside"))));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("outside")), root + QStringLiteral("/out")));
    QVERIFY(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/in")));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("missing")), root + QStringLiteral("/dangling")));
    // The check takes a root that is already canonical, computed once here, and resolves links in
    // the path it tests.
    const QString canonical = ftp::canonicalRoot(root);

    QVERIFY(ftp::staysInsideRoot(canonical, root));
    // A path whose tail does not exist yet ("new/deeper.jpg") passes as long as its existing part
    // lies inside.
    QVERIFY(ftp::staysInsideRoot(canonical, root + QStringLiteral("/sub/new/deeper.jpg")));
    // A link inside the root that points inside ("in" to "sub") passes. Links leading outside, or
    // to nothing ("dangling"), fail.
    QVERIFY(ftp::staysInsideRoot(canonical, root + QStringLiteral("/in/x")));
    QVERIFY(!ftp::staysInsideRoot(canonical, root + QStringLiteral("/out")));
    QVERIFY(!ftp::staysInsideRoot(canonical, root + QStringLiteral("/out/new.jpg")));
    QVERIFY(!ftp::staysInsideRoot(canonical, root + QStringLiteral("/dangling")));
    QVERIFY(!ftp::staysInsideRoot(canonical, base.path()));
    // A sibling whose name begins with the root's name is outside.
    QVERIFY(!ftp::staysInsideRoot(canonical, root + QStringLiteral("2/x")));
}

void TstFtpProtocol::portParameters_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // The last two fields are the port's high and low bytes: 195 * 256 + 80 = 50000. Blanks around
    // fields are allowed.
    QTest::newRow("plain") << "127,0,0,1,195,80" << true << "127.0.0.1" << 50000;
    QTest::newRow("blanks") << " 127, 0,0,1,0,21 " << true << "127.0.0.1" << 21;
    // The rows below are refused: port 0, a field above 255, a field count other than six,
    // non-digits, and a sign. In each case host and port are expected to stay empty and 0.
    QTest::newRow("port 0") << "127,0,0,1,0,0" << false << "" << 0;
    QTest::newRow("field 256") << "127,0,0,256,1,1" << false << "" << 0;
    QTest::newRow("five fields") << "127,0,0,1,80" << false << "" << 0;
    QTest::newRow("seven fields") << "127,0,0,1,1,1,1" << false << "" << 0;
    QTest::newRow("letters") << "a,b,c,d,e,f" << false << "" << 0;
    QTest::newRow("sign") << "127,0,0,1,+1,1" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void TstFtpProtocol::portParameters()
{
    QFETCH(QString, params);
    QFETCH(bool, accepted);
    QFETCH(QString, host);
    QFETCH(int, port);
    QString gotHost;
    quint16 gotPort = 0;
    QCOMPARE(ftp::parsePortParameters(params, &gotHost, &gotPort), accepted);
    QCOMPARE(gotHost, host);
    QCOMPARE(int(gotPort), port);
}

void TstFtpProtocol::lineAssembly()
{
    ftp::LineAssembler lines;
    QByteArray line;
    // Bytes are kept across appends. "NO" alone gives NeedMore until "OP\r\n" completes it.
    lines.append("NO");
    QCOMPARE(lines.takeLine(&line), ftp::LineAssembler::Result::NeedMore);
    lines.append("OP\r\nUSER a\nPA");
    QCOMPARE(lines.takeLine(&line), ftp::LineAssembler::Result::Line);
    QCOMPARE(line, QByteArray("NOOP"));
    // A bare LF also ends a line, so "USER a\n" comes out without its terminator.
    QCOMPARE(lines.takeLine(&line), ftp::LineAssembler::Result::Line);
    QCOMPARE(line, QByteArray("USER a"));
    // The trailing "PA" has no terminator yet, so it stays buffered.
    QCOMPARE(lines.takeLine(&line), ftp::LineAssembler::Result::NeedMore);

    ftp::LineAssembler longest;
    // Exactly kMaxLineBytes of content plus CR LF is accepted; the terminator does not count
    // toward the limit.
    longest.append(QByteArray(ftp::kMaxLineBytes, 'x') + "\r\n");
    QCOMPARE(longest.takeLine(&line), ftp::LineAssembler::Result::Line);
    QCOMPARE(line.size(), ftp::kMaxLineBytes);

    ftp::LineAssembler tooLong;
    tooLong.append(QByteArray(ftp::kMaxLineBytes + 1, 'x') + "\r\n");
    QCOMPARE(tooLong.takeLine(&line), ftp::LineAssembler::Result::TooLong);
    ftp::LineAssembler endless;
    // kMaxLineBytes + 2 bytes without any newline are already TooLong; the assembler does not wait
    // for a line end.
    endless.append(QByteArray(ftp::kMaxLineBytes + 2, 'x'));
    QCOMPARE(endless.takeLine(&line), ftp::LineAssembler::Result::TooLong);
}

void TstFtpProtocol::uploadFileName_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QString>("stored");
    const QString t = QStringLiteral("2024-03-05_14-07-09");
    // The stored name is the timestamp, an underscore, the text before the first dot, a dot, and
    // the text after the last dot. So "a.b.jpg" becomes "_a.jpg", and "log" keeps a bare trailing
    // dot.
    QTest::newRow("cam1.jpg") << "cam1.jpg" << 1 << t + "_cam1.jpg";
    QTest::newRow("a.b.jpg") << "a.b.jpg" << 1 << t + "_a.jpg";
    QTest::newRow("log") << "log" << 1 << t + "_log.";
    // Attempts from 2 on insert "_<attempt>" before the dot; attempt 1 adds no suffix.
    QTest::newRow("second") << "cam1.jpg" << 2 << t + "_cam1_2.jpg";
    QTest::newRow("third without dot") << "log" << 3 << t + "_log_3.";
}

void TstFtpProtocol::uploadFileName()
{
    QFETCH(QString, client);
    QFETCH(int, attempt);
    QFETCH(QString, stored);
    QCOMPARE(ftp::uploadFileName(client, QStringLiteral("2024-03-05_14-07-09"), attempt), stored);
}

void TstFtpProtocol::listEntry()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cam1.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(512, 'x'));
    file.flush();
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    // Mode 0666 is set explicitly so the expected "-rw-rw-rw-" does not depend on the umask.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                        | QFile::WriteOther);
    file.close();
    const QFileInfo info(path);
    // Owner and group are right-aligned in 10 columns, and "unknown" is shown when the system
    // gives no name.
    const QString owner = info.owner().isEmpty() ? QStringLiteral("unknown") : info.owner();
    const QString group = info.group().isEmpty() ? QStringLiteral("unknown") : info.group();
    const QString head = QStringLiteral("-rw-rw-rw- %1 %2            512 ").arg(owner, 10).arg(group, 10);
    // The third argument is the current year. A file from that year shows the time ("14:07"); one
    // from another year shows the year after two spaces.
    QCOMPARE(QString::fromUtf8(ftp::formatListEntry(info, false, 2024)), head + "Mar 05 14:07 cam1.jpg\r\n");
    QCOMPARE(QString::fromUtf8(ftp::formatListEntry(info, false, 2025)), head + "Mar 05  2024 cam1.jpg\r\n");
    // The name-only form is a space, the name, and CR LF.
    QCOMPARE(ftp::formatListEntry(info, true, 2024), QByteArray(" cam1.jpg\r\n"));
    QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("link"))));
    // A symbolic link is listed with type 'l', so the entry describes the link itself.
    QVERIFY(ftp::formatListEntry(QFileInfo(dir.filePath(QStringLiteral("link"))), false, 2024).startsWith('l'));
}

void TstFtpProtocol::smallRules()
{
    // The command is uppercased. Parameters are trimmed at both ends but keep their inner spaces,
    // and no parameters gives a null string.
    QCOMPARE(ftp::splitCommandLine(QStringLiteral("stor  My File.jpg ")).command, QStringLiteral("STOR"));
    QCOMPARE(ftp::splitCommandLine(QStringLiteral("stor  My File.jpg ")).params, QStringLiteral("My File.jpg"));
    QCOMPARE(ftp::splitCommandLine(QStringLiteral("noop")).params, QString());
    // A lone "-l" or "-L" flag is dropped along with the space before any path, while a combined
    // flag such as "-la" is passed on unchanged.
    QCOMPARE(ftp::stripListFlag(QStringLiteral("-l")), QString());
    QCOMPARE(ftp::stripListFlag(QStringLiteral("-L sub")), QStringLiteral("sub"));
    QCOMPARE(ftp::stripListFlag(QStringLiteral("-la")), QStringLiteral("-la"));
    // Leading blanks are skipped and digits are read up to the first non-digit. No digits gives 0,
    // and an overflowing value is clamped to the qint64 maximum.
    QCOMPARE(ftp::parseRestOffset(QStringLiteral("  100x")), qint64(100));
    QCOMPARE(ftp::parseRestOffset(QStringLiteral("x")), qint64(0));
    QCOMPARE(ftp::parseRestOffset(QStringLiteral("99999999999999999999999")), std::numeric_limits<qint64>::max());
}

QTEST_GUILESS_MAIN(TstFtpProtocol)
#include "tst_ftp_protocol.moc"
