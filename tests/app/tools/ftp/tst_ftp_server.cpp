// The FTP server over a raw control socket: gates and two-line sequences, paths that try to
// leave the root, listings, downloads, data-channel peers and bounds, upload admission, start
// failures and the TLS identity.

#include "FtpTestSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTcpServer>
#include <QtTest>

#include <unistd.h>

using namespace ftptest;

namespace {

QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_messages << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Runs "LINE => expected reply prefix" steps; returns the first mismatch, empty when all match.
QString runSteps(Client &client, const QStringList &steps)
{
    for (const QString &step : steps) {
        const int arrow = step.indexOf(QLatin1String(" => "));
        const QString line = step.left(arrow);
        const QString expected = step.mid(arrow + 4);
        const QString reply = client.command(line);
        if (!reply.startsWith(expected))
            return QStringLiteral("%1: expected \"%2\", got \"%3\"").arg(line, expected, reply);
    }
    return QString();
}

void setLocalSetting(const char *item, const QVariant &value)
{
    QCoreApplication::instance()->setProperty((QByteArray("localSetting_") + item).constData(), value);
}

// Uploads bytes over a passive channel; returns the closing reply.
QString upload(Client &client, const QString &command, const QByteArray &bytes, const QStringList &before = {})
{
    const quint16 port = client.pasv();
    DataReader data;
    if (port == 0 || !data.connectTo(port))
        return QStringLiteral("no data channel");
    for (const QString &line : before)
        client.command(line);
    const QString first = client.command(command);
    if (!first.startsWith(QLatin1String("150")))
        return first;
    data.socket.write(bytes);
    data.socket.disconnectFromHost();
    return client.readReply();
}

// Downloads over a passive channel; returns "150/226"-style codes and the bytes.
QString download(Client &client, const QString &command, QByteArray *bytes)
{
    const quint16 port = client.pasv();
    DataReader data;
    if (port == 0 || !data.connectTo(port))
        return QStringLiteral("no data channel");
    const QString first = client.command(command);
    if (!first.startsWith(QLatin1String("150")))
        return first.left(3);
    *bytes = data.readAll();
    return first.left(3) + QLatin1Char('/') + client.readReply().left(3);
}

} // namespace

class TstFtpServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void replies_data();
    void replies();
    void featBytes();
    void passwordMaskedInTrace();
    void longLineCloses();
    void pipelinedLinesBeyondTheReadBuffer();
    void plaintextAfterAuthIsNotRun();
    void paths_data();
    void paths();
    void listings();
    void downloads_data();
    void downloads();
    void downloadEdges();
    void strayPassivePeerAndForeignPort();
    void dataChannelBounds();
    void stalledTransfer();
    void admission_data();
    void admission();
    void fullVolume();
    void startFailures();
    void identity();
};

void TstFtpServer::initTestCase()
{
    useWrapperDataRoot();
    g_previousHandler = qInstallMessageHandler(recordMessage);
}

void TstFtpServer::init()
{
    g_messages.clear();
    setLocalSetting("miniFreeReservedSpace", 1); // 2 GiB
    setLocalSetting("imageStrategy", 0);
}

void TstFtpServer::replies_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("gates before login") << "qelto" << "qelto"
        << QStringList{"PWD => 530", "SYST => 530", "NOOP => 530", "STOR x => 530", "HELP => 502", "AUTH X => 502",
                       "QUIT => 221"};
    QTest::newRow("lower-case commands") << "x" << "y" << QStringList{"user x => 331", "pass y => 230", "SYST => 215 UNIX"};
    QTest::newRow("user names keep their case") << "x" << "y" << QStringList{"USER X => 331", "PASS y => 530", "PWD => 530"};
    QTest::newRow("empty password admits anyone") << "x" << "" << QStringList{"PASS whatever => 230", "PWD => 257 \"/\""};
    QTest::newRow("PASS after NOOP") << "x" << "y"
        << QStringList{"USER x => 331", "NOOP => 530", "PASS y => 230", "NOOP => 200", "PASS y => 530",
                       "USER x => 331", "PASS wrong => 530", "PWD => 257"};
    QTest::newRow("parameters") << "x" << "y"
        << QStringList{"USER x => 331", "PASS y => 230", "PROT X => 502", "PROT c => 200", "OPTS UTF8 ON => 200",
                       "OPTS MLST => 502", "PBSZ 0 => 200", "PBSZ 1 => 502", "AUTH SSL => 502", "TYPE I => 200",
                       "EPSV => 502", "EPRT |1|127.0.0.1|5000| => 502", "ABOR => 502", "MLSD => 502", " => 502",
                       "REST 5 => 350", "CDUP => 250"};
    QTest::newRow("rename needs the line before") << "x" << "y"
        << QStringList{"USER x => 331", "PASS y => 230", "RNFR a.txt => 350", "NOOP => 200", "RNTO b.txt => 550",
                       "RNFR a.txt => 350", "RNTO b.txt => 250", "SIZE b.txt => 213 3", "SIZE a.txt => 550",
                       "DELE b.txt => 250", "DELE b.txt => 550"};
}

void TstFtpServer::replies()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, steps);
    ServerFixture fixture(password, user);
    fixture.write(QStringLiteral("a.txt"), "abc");
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    const QString mismatch = runSteps(client, steps);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TstFtpServer::featBytes()
{
    ServerFixture fixture;
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    client.socket.write("FEAT\r\n");
    const QByteArray expected = "211-Features:\r\n UTF8\r\n AUTH TLS\r\n PBSZ\r\n PROT\r\n211 End\r\n";
    QVERIFY(waitFor([&]() { client.buffer += client.socket.readAll(); return client.buffer.size() >= expected.size(); }, zdtest::kHangBoundMs));
    QCOMPARE(client.buffer, expected);
}

void TstFtpServer::passwordMaskedInTrace()
{
    ServerFixture fixture(QStringLiteral("s3cret-pw"));
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QVERIFY(client.login(QStringLiteral("qelto"), QStringLiteral("s3cret-pw")));
    QVERIFY(g_messages.contains(QStringLiteral("command PASS ****")));
    QVERIFY(g_messages.contains(QStringLiteral("command USER qelto")));
    for (const QString &message : qAsConst(g_messages))
        QVERIFY2(!message.contains(QLatin1String("s3cret")), qPrintable(message));
}

void TstFtpServer::longLineCloses()
{
    ServerFixture fixture;
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QCOMPARE(client.command(QString(4096, QLatin1Char('A'))).left(3), QStringLiteral("502"));
    QCOMPARE(client.command(QString(4097, QLatin1Char('A'))), QStringLiteral("500 Command line too long."));
    QVERIFY(client.closed());
    // Without any line end the cap holds too.
    Client endless;
    QVERIFY(endless.connectTo(fixture.port()));
    endless.socket.write(QByteArray(64 * 1024, 'B'));
    QCOMPARE(endless.readReply(), QStringLiteral("500 Command line too long."));
    QVERIFY(endless.closed());
}

// Lines sent far ahead wait in the kernel while the bounded read buffer is taken line by line.
void TstFtpServer::pipelinedLinesBeyondTheReadBuffer()
{
    ServerFixture fixture;
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    const int count = 15000; // 90 000 bytes, more than the 64 KiB read buffer
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "NOOP\r\n";
    client.socket.write(lines);
    QVERIFY(waitFor([&]() {
        client.buffer += client.socket.readAll();
        return client.buffer.count('\n') >= count;
    }, zdtest::kHangBoundMs));
    QCOMPARE(client.buffer.count("530 You must log in first.\r\n"), count);
}

void TstFtpServer::plaintextAfterAuthIsNotRun()
{
    ServerFixture fixture;
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    client.socket.write("AUTH TLS\r\nUSER qelto\r\nPASS qelto\r\nMKD pwned\r\n");
    QCOMPARE(client.readReply(), QStringLiteral("234 Initializing SSL connection."));
    // What follows is no TLS hello either: the handshake fails, is logged, and the connection
    // ends, behind everything the server read before.
    client.socket.write("HELLO, this is not TLS\r\n");
    QVERIFY(client.closed());
    QVERIFY2(!client.buffer.contains("\r\n"), client.buffer.constData()); // no plaintext reply
    QVERIFY(!QFileInfo::exists(fixture.file(QStringLiteral("pwned"))));
    QVERIFY(!g_messages.contains(QStringLiteral("command USER qelto")));
    QVERIFY(std::any_of(g_messages.begin(), g_messages.end(),
                        [](const QString &m) { return m.startsWith(QLatin1String("FTP: TLS failed with 127.0.0.1")); }));
}

void TstFtpServer::paths_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("dot dot past the root") << QStringList{"CWD ../../.. => 250", "PWD => 257 \"/\"", "SIZE ../../x => 213 1"};
    QTest::newRow("backslash") << QStringList{"SIZE a\\b.txt => 213 2", "CWD a => 250", "SIZE ..\\x => 213 1"};
    QTest::newRow("PWD is folded") << QStringList{"CWD a => 250", "CWD ../a/./ => 250", "PWD => 257 \"/a\"", "CWD .. => 250",
                                                  "PWD => 257 \"/\"", "CWD missing => 550", "CWD x => 550"};
    QTest::newRow("symlink out") << QStringList{"CWD out => 550", "SIZE out/secret => 550", "RETR out/secret => 550",
                                                "LIST out => 550", "STOR out/new.jpg => 550", "APPE out/secret => 550",
                                                "MKD out/new => 550", "DELE out/secret => 550", "RNFR out/secret => 550",
                                                "RNFR x => 350", "RNTO out/x => 550"};
    QTest::newRow("root itself") << QStringList{"STOR => 550", "STOR / => 550", "STOR .. => 550", "RMD / => 550",
                                                "RNFR / => 550", "DELE / => 550", "MKD / => 550", "RNFR x => 350",
                                                "RNTO / => 550"};
    QTest::newRow("folders") << QStringList{"MKD new => 257 \"/new\" created.", "CWD new => 250", "MKD deep => 257 \"/new/deep\" created.",
                                            "MKD deep => 550", "CDUP => 250", "RMD new => 550", "RMD new/deep => 250",
                                            "RMD new => 250", "CDUP => 250"};
}

void TstFtpServer::paths()
{
    QFETCH(QStringList, steps);
    ServerFixture fixture;
    fixture.write(QStringLiteral("x"), "1");
    fixture.write(QStringLiteral("a/b.txt"), "22");
    QTemporaryDir outside;
    QFile secret(outside.filePath(QStringLiteral("secret")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    QVERIFY(QFile::link(outside.path(), fixture.file(QStringLiteral("out"))));
    const QStringList before = QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList parentBefore = QDir(fixture.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QVERIFY(client.login());
    QVERIFY(client.pasv() != 0); // a prepared channel, so that only the path check can refuse
    const QString mismatch = runSteps(client, steps);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(readFile(outside.filePath(QStringLiteral("secret"))), QByteArray("secret"));
    QCOMPARE(QDir(fixture.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), parentBefore);
    QVERIFY(fixture.rows.isEmpty());
}

void TstFtpServer::listings()
{
    ServerFixture fixture;
    QVERIFY(QDir().mkpath(fixture.file(QStringLiteral("empty"))));
    fixture.write(QStringLiteral("files/new.jpg"), QByteArray(512, 'n'));
    fixture.write(QStringLiteral("files/old.jpg"), "o");
    fixture.write(QStringLiteral("files/.hidden"), "h");
    QFile old(fixture.file(QStringLiteral("files/old.jpg")));
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime(QDate(2019, 7, 1), QTime(8, 0)), QFileDevice::FileModificationTime));
    old.close();
    QVERIFY(QFile::link(fixture.file(QStringLiteral("files/new.jpg")), fixture.file(QStringLiteral("files/link.jpg"))));
    const int year = QDate::currentDate().year();
    fixture.server->setClock([year]() { return QDateTime(QDate(year, 6, 1), QTime(12, 0)); });
    QFile fresh(fixture.file(QStringLiteral("files/new.jpg")));
    QVERIFY(fresh.open(QIODevice::ReadWrite));
    QVERIFY(fresh.setFileTime(QDateTime(QDate(year, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    fresh.close();

    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QVERIFY(client.login());
    QByteArray bytes;
    QCOMPARE(download(client, QStringLiteral("LIST empty"), &bytes), QStringLiteral("150/226"));
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).startsWith('d') && lines.at(0).endsWith(QLatin1String(" .")));
    QVERIFY(lines.at(1).endsWith(QLatin1String(" ..")));

    QCOMPARE(download(client, QStringLiteral("LIST files/old.jpg"), &bytes), QStringLiteral("150/226"));
    QVERIFY2(bytes.endsWith(" Jul 01  2019 old.jpg\r\n") && bytes.count('\n') == 1, bytes.constData());

    QVERIFY(client.command(QStringLiteral("CWD files")).startsWith(QLatin1String("250")));
    for (const QString &command : {QStringLiteral("LIST"), QStringLiteral("LIST -l"), QStringLiteral("LIST -L .")}) {
        QCOMPARE(download(client, command, &bytes), QStringLiteral("150/226"));
        lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5); // ".", "..", link, new, old; no hidden file
        QVERIFY2(lines.at(2).startsWith('l') && lines.at(2).endsWith(QLatin1String("link.jpg")), qPrintable(lines.at(2)));
        QVERIFY2(lines.at(3).startsWith('-') && lines.at(3).endsWith(QLatin1String(" 512 Mar 05 14:07 new.jpg")),
                 qPrintable(lines.at(3)));
    }
    QCOMPARE(download(client, QStringLiteral("LIST -la"), &bytes), QStringLiteral("425"));
    QCOMPARE(download(client, QStringLiteral("NLST"), &bytes), QStringLiteral("150/226"));
    QCOMPARE(bytes, QByteArray(" .\r\n ..\r\n link.jpg\r\n new.jpg\r\n old.jpg\r\n"));
}

void TstFtpServer::downloads_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("from");
    QTest::newRow("whole") << QStringList{} << 0;
    QTest::newRow("REST 100") << QStringList{"REST 100"} << 100;
    QTest::newRow("REST 100 then NOOP") << QStringList{"REST 100", "NOOP"} << 0;
    QTest::newRow("REST 0") << QStringList{"REST 0"} << 0;
    QTest::newRow("REST past the end") << QStringList{"REST 999999999"} << -1;
}

void TstFtpServer::downloads()
{
    QFETCH(QStringList, before);
    QFETCH(int, from);
    ServerFixture fixture;
    const QByteArray content = pattern(300000);
    fixture.write(QStringLiteral("pic.bin"), content);
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QVERIFY(client.login());
    const quint16 port = client.pasv();
    DataReader data;
    QVERIFY(data.connectTo(port)); // connected before the command: starts when RETR arrives
    for (const QString &line : before)
        client.command(line);
    QCOMPARE(client.command(QStringLiteral("RETR pic.bin")).left(3), QStringLiteral("150"));
    const QByteArray got = data.readAll();
    QCOMPARE(client.readReply(), QStringLiteral("226 Closing data connection."));
    QCOMPARE(sha256(got), sha256(from < 0 ? QByteArray() : content.mid(from)));
}

void TstFtpServer::downloadEdges()
{
    ServerFixture fixture;
    fixture.write(QStringLiteral("empty.bin"), QByteArray());
    fixture.write(QStringLiteral("big.bin"), pattern(64 * 1024 * 1024));
    QVERIFY(QDir().mkpath(fixture.file(QStringLiteral("folder"))));
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QVERIFY(client.login());
    QByteArray bytes;
    QCOMPARE(download(client, QStringLiteral("RETR empty.bin"), &bytes), QStringLiteral("150/226"));
    QVERIFY(bytes.isEmpty());
    // A folder: 550 without 150, and the channel is gone.
    QCOMPARE(download(client, QStringLiteral("RETR folder"), &bytes), QStringLiteral("550"));
    QCOMPARE(client.command(QStringLiteral("RETR empty.bin")).left(3), QStringLiteral("425"));

    // PASV twice: only the second port takes the connection.
    const quint16 first = client.pasv();
    const quint16 second = client.pasv();
    QVERIFY(first && second);
    QVERIFY(first != second);
    QTcpSocket stale;
    stale.connectToHost(QStringLiteral("127.0.0.1"), first);
    QVERIFY(waitFor([&]() { return stale.state() == QAbstractSocket::UnconnectedState; }, zdtest::kHangBoundMs));
    QCOMPARE(stale.error(), QAbstractSocket::ConnectionRefusedError);
    DataReader data;
    QVERIFY(data.connectTo(second));
    QCOMPARE(client.command(QStringLiteral("RETR empty.bin")).left(3), QStringLiteral("150"));
    data.readAll();
    QCOMPARE(client.readReply().left(3), QStringLiteral("226"));

    // The client closes the data connection in the middle of a download.
    DataReader cut;
    QVERIFY(cut.connectTo(client.pasv()));
    QCOMPARE(client.command(QStringLiteral("RETR big.bin")).left(3), QStringLiteral("150"));
    QVERIFY(waitFor([&]() { cut.data += cut.socket.readAll(); return cut.data.size() > 100000; }, zdtest::kHangBoundMs));
    cut.socket.abort();
    QCOMPARE(client.readReply(), QStringLiteral("550 Requested action not taken; file unavailable."));

    // QUIT during a download closes the control connection only after the data connection.
    DataReader slow;
    slow.socket.setReadBufferSize(4096);
    QVERIFY(slow.connectTo(client.pasv()));
    QCOMPARE(client.command(QStringLiteral("RETR big.bin")).left(3), QStringLiteral("150"));
    QCOMPARE(client.command(QStringLiteral("QUIT")), QStringLiteral("221 Quitting..."));
    // The control connection stays until the data connection is done: the whole file, then the
    // 226 on it, and only then its close.
    slow.socket.setReadBufferSize(0);
    QCOMPARE(sha256(slow.readAll()), sha256(pattern(64 * 1024 * 1024)));
    QCOMPARE(client.readReply().left(3), QStringLiteral("226"));
    QVERIFY(client.closed());
}

void TstFtpServer::strayPassivePeerAndForeignPort()
{
    ZD_REQUIRE_TEST_NETWORK();
    ServerFixture fixture;
    fixture.write(QStringLiteral("f.bin"), pattern(1000));
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QVERIFY(client.login());
    const quint16 port = client.pasv();
    // Another host on the passive port: closed, and the port keeps waiting for the client.
    QTcpSocket stray;
    QVERIFY(stray.bind(QHostAddress(QString::fromLatin1(zdtest::testHostB()))));
    stray.connectToHost(QString::fromLatin1(zdtest::testHostA()), port);
    QVERIFY(stray.waitForConnected(zdtest::kHangBoundMs));
    QVERIFY(waitFor([&]() { return stray.state() == QAbstractSocket::UnconnectedState; }, zdtest::kHangBoundMs));
    QCOMPARE(stray.readAll(), QByteArray());
    QByteArray bytes;
    DataReader data;
    QVERIFY(data.connectTo(port));
    QCOMPARE(client.command(QStringLiteral("RETR f.bin")).left(3), QStringLiteral("150"));
    QCOMPARE(sha256(data.readAll()), sha256(pattern(1000)));
    QCOMPARE(client.readReply().left(3), QStringLiteral("226"));

    // PORT to another host: refused, and nothing connects there.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress(QString::fromLatin1(zdtest::testHostB())), 0));
    const quint16 p = listener.serverPort();
    QCOMPARE(client.command(QStringLiteral("PORT 198,51,100,2,%1,%2").arg(p / 256).arg(p % 256)),
             QStringLiteral("500 Illegal PORT command."));
    QCOMPARE(client.command(QStringLiteral("PORT 1,2,3")), QStringLiteral("501 Syntax error in parameters or arguments."));
    QCOMPARE(client.command(QStringLiteral("RETR f.bin")).left(3), QStringLiteral("425"));
    // A later command answered on the same connection: the server has done all it does for the
    // RETR; a connection it had opened would wait in the listener's backlog by now.
    QCOMPARE(client.command(QStringLiteral("NOOP")).left(3), QStringLiteral("200"));
    QVERIFY(!listener.waitForNewConnection(0));
    QVERIFY(!listener.hasPendingConnections());
}

void TstFtpServer::dataChannelBounds()
{
    ServerFixture fixture;
    fixture.server->setBounds({300, 300000});
    fixture.write(QStringLiteral("f.bin"), "data");
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QVERIFY(client.login());
    // Passive: nobody connects.
    QVERIFY(client.pasv());
    QCOMPARE(client.command(QStringLiteral("STOR up.jpg")).left(3), QStringLiteral("150"));
    QCOMPARE(client.readReply(), QStringLiteral("425 Can't open data connection."));
    QCOMPARE(fixture.files(), QStringList{QStringLiteral("f.bin")});
    QVERIFY(fixture.rows.isEmpty());
    // Active: the connection is refused.
    const zdtest::RefusingPort closed;
    const quint16 p = closed.port();
    QVERIFY(p);
    QCOMPARE(client.command(QStringLiteral("PORT 127,0,0,1,%1,%2").arg(p / 256).arg(p % 256)), QStringLiteral("200 Command okay."));
    QCOMPARE(client.command(QStringLiteral("RETR f.bin")).left(3), QStringLiteral("150"));
    QCOMPARE(client.readReply(), QStringLiteral("425 Can't open data connection."));
    QCOMPARE(client.command(QStringLiteral("NOOP")), QStringLiteral("200 Command okay."));
}

void TstFtpServer::stalledTransfer()
{
    ServerFixture fixture;
    fixture.server->setBounds({60000, 300});
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QVERIFY(client.login());
    DataReader data;
    QVERIFY(data.connectTo(client.pasv()));
    QCOMPARE(client.command(QStringLiteral("STOR slow.jpg")).left(3), QStringLiteral("150"));
    data.socket.write("partial");
    QCOMPARE(client.readReply(), QStringLiteral("426 Connection closed; transfer aborted."));
    QVERIFY(waitFor([&]() { return data.socket.state() == QAbstractSocket::UnconnectedState; }, zdtest::kHangBoundMs));
    QCOMPARE(fixture.rows.size(), 1);
    QCOMPARE(readFile(fixture.rows.first().path), QByteArray("partial"));
}

void TstFtpServer::admission_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint64>("freeGiB");
    QTest::addColumn<int>("strategy");
    QTest::addColumn<QString>("stored"); // empty: refused
    const QString t = QStringLiteral("2024-03-05_14-07-09");
    QTest::newRow("cam1.jpg") << "STOR /img/cam1.jpg" << qint64(100) << 0 << "img/" + t + "_cam1.jpg";
    QTest::newRow("a.b.jpg") << "STOR a.b.jpg" << qint64(100) << 0 << t + "_a.jpg";
    QTest::newRow("log") << "STOR log" << qint64(100) << 0 << t + "_log.";
    QTest::newRow("R + 1 refused") << "STOR cam1.jpg" << qint64(3) << 0 << "";
    QTest::newRow("R + 2 admitted") << "STOR cam1.jpg" << qint64(4) << 0 << t + "_cam1.jpg";
    QTest::newRow("strategy 1 admits") << "STOR cam1.jpg" << qint64(0) << 1 << t + "_cam1.jpg";
    QTest::newRow("APPE guarded") << "APPE tail.bin" << qint64(3) << 0 << "";
    QTest::newRow("APPE admitted") << "APPE tail.bin" << qint64(4) << 0 << "tail.bin";
}

void TstFtpServer::admission()
{
    QFETCH(QString, command);
    QFETCH(qint64, freeGiB);
    QFETCH(int, strategy);
    QFETCH(QString, stored);
    setLocalSetting("imageStrategy", strategy);
    ServerFixture fixture;
    QVERIFY(QDir().mkpath(fixture.file(QStringLiteral("img"))));
    fixture.freeBytes = freeGiB * kGiB + kGiB / 2;
    fixture.server->setClock([]() { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    Client client;
    QVERIFY(client.connectTo(fixture.port()));
    QVERIFY(client.login());
    const QString result = upload(client, command, "payload");
    if (stored.isEmpty()) {
        QCOMPARE(result, QStringLiteral("550 Insufficient disk space; cannot write files."));
        QCOMPARE(fixture.files(), QStringList());
        QVERIFY(fixture.rows.isEmpty());
        return;
    }
    QCOMPARE(result, QStringLiteral("226 Closing data connection."));
    QCOMPARE(fixture.files(), QStringList{stored});
    QCOMPARE(readFile(fixture.file(stored)), QByteArray("payload"));
    if (command.startsWith(QLatin1String("APPE"))) {
        QVERIFY(fixture.rows.isEmpty());
        return;
    }
    QCOMPARE(fixture.rows.size(), 1);
    QCOMPARE(fixture.rows.first().path, fixture.file(stored));
    QCOMPARE(fixture.rows.first().createTime, QStringLiteral("20240305140709"));

    // The same name in the same second: a second file, the first kept.
    QCOMPARE(upload(client, command, "second"), QStringLiteral("226 Closing data connection."));
    QString second = stored;
    second.insert(stored.lastIndexOf(QLatin1Char('.')), QStringLiteral("_2"));
    QCOMPARE(readFile(fixture.file(stored)), QByteArray("payload"));
    QCOMPARE(readFile(fixture.file(second)), QByteArray("second"));
    QCOMPARE(fixture.rows.size(), 2);
    // REST then STOR: the data lands at the offset of an emptied file.
    QCOMPARE(upload(client, command, "xy", {QStringLiteral("REST 4")}), QStringLiteral("226 Closing data connection."));
    QString third = stored;
    third.insert(stored.lastIndexOf(QLatin1Char('.')), QStringLiteral("_3"));
    QCOMPARE(readFile(fixture.file(third)), QByteArray("\0\0\0\0xy", 6));
    // Without a prepared channel: 425, no file and no row.
    QCOMPARE(client.command(command).left(3), QStringLiteral("425"));
    QCOMPARE(fixture.files().size(), 3);
    QCOMPARE(fixture.rows.size(), 3);
}

// As root in the wrapper's mount namespace: a small tmpfs fills in the middle of an upload.
void TstFtpServer::fullVolume()
{
    if (qEnvironmentVariableIsEmpty("MORVANE_TEST_NETNS") || ::geteuid() != 0)
        QSKIP("needs root inside scripts/netns-run.sh");
    QTemporaryDir mountPoint;
    QProcess mount;
    mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=4m", "tmpfs", mountPoint.path()});
    QVERIFY(mount.waitForFinished(zdtest::kHangBoundMs) && mount.exitCode() == 0);
    auto unmount = qScopeGuard([&]() { QProcess::execute(QStringLiteral("umount"), {mountPoint.path()}); });

    setLocalSetting("imageStrategy", 1);
    auto server = std::make_unique<FtpServer>(nullptr, mountPoint.path(), 0, "u", "p", false, false);
    server->setUploadIndex([](const QString &, const QString &) {});
    Client client;
    QVERIFY(client.connectTo(server->serverPort()));
    QVERIFY(client.login(QStringLiteral("u"), QStringLiteral("p")));
    const QByteArray small = pattern(1024 * 1024, 7);
    QCOMPARE(upload(client, QStringLiteral("STOR small.bin"), small), QStringLiteral("226 Closing data connection."));
    const QString big = upload(client, QStringLiteral("STOR big.bin"), pattern(8 * 1024 * 1024, 8));
    QCOMPARE(big, QStringLiteral("451 Requested action aborted. Could not write data to file."));
    const QStringList names = QDir(mountPoint.path()).entryList({"*_small.bin"}, QDir::Files);
    QCOMPARE(names.size(), 1);
    QCOMPARE(sha256(readFile(mountPoint.path() + QLatin1Char('/') + names.first())), sha256(small));
    QCOMPARE(client.command(QStringLiteral("NOOP")), QStringLiteral("200 Command okay."));
}

void TstFtpServer::startFailures()
{
    QTemporaryDir root;
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::AnyIPv4, 0));
    FtpServer inUse(nullptr, root.path(), taken.serverPort(), "u", "p", false, false);
    QVERIFY(!inUse.isListening());
    QVERIFY(!inUse.errorString().isEmpty());
    QCOMPARE(inUse.serverPort(), quint16(0));
    FtpServer outOfRange(nullptr, root.path(), 70000, "u", "p", false, false);
    QVERIFY(!outOfRange.isListening());
    QVERIFY(outOfRange.errorString().contains(QLatin1String("65535")));
}

void TstFtpServer::identity()
{
    QTemporaryDir data;
    ZDConfig::instance()->setDataRootForTest(data.path());
    auto restore = qScopeGuard([]() { useWrapperDataRoot(); });
    QTemporaryDir root;
    QByteArray fingerprint;
    {
        FtpServer first(nullptr, root.path(), 0, "u", "p", false, false);
        QVERIFY(first.identity().isUsable());
        fingerprint = first.identity().certificate.digest(QCryptographicHash::Sha256);
        const QFileInfo key(data.filePath(QStringLiteral("ftps/server.key")));
        QCOMPARE(key.permissions() & QFile::Permissions(0x0077), QFile::Permissions());
        QVERIFY(first.identity().certificate.expiryDate() > QDateTime::currentDateTime().addYears(9));
    }
    {
        FtpServer second(nullptr, root.path(), 0, "u", "p", false, false);
        QCOMPARE(second.identity().certificate.digest(QCryptographicHash::Sha256), fingerprint);
    }
    QFile key(data.filePath(QStringLiteral("ftps/server.key")));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("-----BEGIN PRIVATE KEY-----\nbroken\n-----END PRIVATE KEY-----\n");
    key.close();
    FtpServer broken(nullptr, root.path(), 0, "u", "p", false, false);
    QVERIFY(!broken.identity().isUsable());
    Client client;
    QVERIFY(client.connectTo(broken.serverPort()));
    QCOMPARE(client.command(QStringLiteral("AUTH TLS")), QStringLiteral("431 Need some unavailable resource to process security."));
    QVERIFY(client.login(QStringLiteral("u"), QStringLiteral("p")));
    QCOMPARE(client.command(QStringLiteral("PROT P")), QStringLiteral("536 Requested PROT level not supported by mechanism."));
    QCOMPARE(client.command(QStringLiteral("PWD")), QStringLiteral("257 \"/\""));
}

QTEST_GUILESS_MAIN(TstFtpServer)
#include "tst_ftp_server.moc"
