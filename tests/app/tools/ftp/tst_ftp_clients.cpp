// The FTP server against standard clients: Python's ftplib (plain and TLS, passive and
// active), curl and lftp, files compared by SHA-256; and openssl's view of the identity.

#include "FtpTestSupport.h"
#include "Oracle.h"

#include <QtTest>

using namespace ftptest;

namespace {

// Writes into the work folder and returns the path even when the open fails; such a failure then
// shows later as a client error or a hash mismatch, not here.
QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// The one stored upload whose name ends in suffix.
QString storedUpload(const ServerFixture &fixture, const QString &suffix)
{
    // The server stores an upload under a timestamp followed by an underscore and the client's
    // name, so the file is found by its suffix among the root's top-level files. Zero or several
    // matches give an empty path, readFile then returns empty bytes, and the hash comparison
    // fails.
    const QStringList names = QDir(fixture.root).entryList({QLatin1Char('*') + suffix}, QDir::Files);
    return names.size() == 1 ? fixture.file(names.first()) : QString();
}

QString url(const ServerFixture &fixture, const QString &path = QString())
{
    return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(fixture.port()).arg(path);
}

} // namespace

class TstFtpClients : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void ftplib_data();
    void ftplib();
    void curl_data();
    void curl();
    void lftpTls_data();
    void lftpTls();
    void parallelUploadsOfOneName();
    void opensslSeesTheIdentity();
};

void TstFtpClients::initTestCase()
{
    useWrapperDataRoot();
    QCoreApplication::instance()->setProperty("localSetting_imageStrategy", 1);
}

// Four rows: plain and TLS, each with a passive (PASV) and an active (PORT) data channel.
void TstFtpClients::ftplib_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("channel");
    for (const char *mode : {"plain", "tls"}) {
        for (const char *channel : {"pasv", "port"})
            QTest::addRow("%s %s", mode, channel) << mode << channel;
    }
}

void TstFtpClients::ftplib()
{
    QFETCH(QString, mode);
    QFETCH(QString, channel);
    ServerFixture fixture;
    QTemporaryDir work;
    // The sizes have odd tails past whole MiB, and the seeds differ, so the up and down contents
    // differ and a truncated or misaligned copy changes the hash.
    const QByteArray up = pattern(3 * 1024 * 1024 + 17, 3);
    const QByteArray down = pattern(2 * 1024 * 1024 + 5, 4);
    fixture.write(QStringLiteral("down.bin"), down);
    const QString upPath = writeTemp(work, QStringLiteral("up.bin"), up);
    const QString outPath = work.filePath(QStringLiteral("out.bin"));
    // These are positional arguments to the script: mode, channel, port, user, password, local
    // upload file, remote upload name, remote download name, local output file.
    auto client = oracle::start(oracle::python(), {QStringLiteral(FTP_TEST_DIR "/ftplib_client.py"), mode, channel,
                                                   QString::number(fixture.port()), "qelto", "qelto", upPath, "cam1.jpg",
                                                   "down.bin", outPath});
    const oracle::Result r = oracle::wait(client.get(), 60000);
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    // 226 is the FTP reply for a completed transfer and 221 the reply to QUIT, so the script must
    // have finished the transfers and logged out.
    QVERIFY2(r.out.contains("226") && r.out.contains("221"), r.out.constData());
    QCOMPARE(sha256(readFile(storedUpload(fixture, QStringLiteral("_cam1.jpg")))), sha256(up));
    QCOMPARE(sha256(readFile(outPath)), sha256(down));
    // Only the upload reaches the fixture's upload-index callback; the download adds no row.
    QCOMPARE(fixture.rows.size(), 1);
}

void TstFtpClients::curl_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("PASV") << QStringList{};
    QTest::newRow("PORT") << QStringList{"-P", "127.0.0.1"};
    QTest::newRow("TLS PASV") << QStringList{"--ssl-reqd", "-k"};
}

void TstFtpClients::curl()
{
    QFETCH(QStringList, options);
    ServerFixture fixture;
    QTemporaryDir work;
    const QByteArray up = pattern(5 * 1024 * 1024, 5);
    const QByteArray down = pattern(1024 * 1024 + 1, 6);
    fixture.write(QStringLiteral("down.bin"), down);
    const QString upPath = writeTemp(work, QStringLiteral("up.bin"), up);
    const QString outPath = work.filePath(QStringLiteral("out.bin"));
    // "-sS" hides progress but keeps errors. curl's own 60 s limit is below the 70 s wait, so curl
    // reports a stall itself.
    const QStringList common = QStringList{"-sS", "--max-time", "60", "-u", "qelto:qelto"} + options;
    auto put = oracle::start(QStringLiteral("curl"), common + QStringList{"-T", upPath, url(fixture, "pic.jpg")});
    oracle::Result r = oracle::wait(put.get(), 70000);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(sha256(readFile(storedUpload(fixture, QStringLiteral("_pic.jpg")))), sha256(up));
    // Reuses the same options, so the download goes over the same channel and TLS mode as the
    // upload.
    auto get = oracle::start(QStringLiteral("curl"), common + QStringList{"-o", outPath, url(fixture, "down.bin")});
    r = oracle::wait(get.get(), 70000);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(sha256(readFile(outPath)), sha256(down));
}

void TstFtpClients::lftpTls_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("passive") << true;
    QTest::newRow("active") << false;
}

// 20 MB uploads over TLS 1.2 data connections arrive whole, also from a client that only sends.
void TstFtpClients::lftpTls()
{
    QFETCH(bool, passive);
    ServerFixture fixture;
    QTemporaryDir work;
    QStringList puts;
    QList<QByteArray> contents;
    for (int i = 0; i < 3; ++i) {
        // Three files of 20,000,000 bytes each, with seeds 10, 11 and 12, so no two share content.
        contents << pattern(20 * 1000 * 1000, 10 + i);
        puts << QStringLiteral("put %1 -o f%2.bin").arg(writeTemp(work, QStringLiteral("f%1.bin").arg(i), contents.last())).arg(i);
    }
    // ssl-force and ssl-protect-data require TLS on both the control and data connections.
    // max-retries 1 keeps a failed transfer from being quietly retried, and "bye" ends lftp so the
    // exit code can be read.
    const QString script = QStringLiteral("set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                                          "set ssl:verify-certificate no; set ftp:passive-mode %1; "
                                          "set net:max-retries 1; set net:timeout 30; %2; bye")
                               .arg(passive ? "on" : "off", puts.join(QStringLiteral("; ")));
    // lftp takes the user and password separated by a comma.
    auto client = oracle::start(QStringLiteral("lftp"), {"-u", "qelto,qelto", "-e", script, url(fixture)});
    const oracle::Result r = oracle::wait(client.get(), 120000);
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sha256(readFile(storedUpload(fixture, QStringLiteral("_f%1.bin").arg(i)))), sha256(contents.at(i)));
}

// Two uploads of one name in the same second each keep their own file.
void TstFtpClients::parallelUploadsOfOneName()
{
    ServerFixture fixture;
    // A fixed clock gives both uploads the timestamp 2024-03-05_14-07-09, forcing a name clash.
    // The second file then gets the "_2" suffix.
    fixture.server->setClock([]() { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    QTemporaryDir work;
    const QByteArray a = pattern(4 * 1024 * 1024, 21);
    const QByteArray b = pattern(4 * 1024 * 1024, 22);
    // Both clients are started before either is awaited, so the uploads overlap.
    auto first = oracle::start(QStringLiteral("curl"), {"-sS", "--max-time", "60", "-u", "qelto:qelto", "-T",
                                                        writeTemp(work, "a", a), url(fixture, "same.jpg")});
    auto second = oracle::start(QStringLiteral("curl"), {"-sS", "--max-time", "60", "-u", "qelto:qelto", "-T",
                                                         writeTemp(work, "b", b), url(fixture, "same.jpg")});
    QCOMPARE(oracle::wait(first.get()).exitCode, 0);
    QCOMPARE(oracle::wait(second.get()).exitCode, 0);
    const QStringList stored = fixture.files();
    QCOMPARE(stored, (QStringList{"2024-03-05_14-07-09_same.jpg", "2024-03-05_14-07-09_same_2.jpg"}));
    // Which content lands under which name depends on which upload finished first, so the hashes
    // are compared as a set.
    QSet<QByteArray> sums{sha256(readFile(fixture.file(stored.at(0)))), sha256(readFile(fixture.file(stored.at(1))))};
    QCOMPARE(sums, (QSet<QByteArray>{sha256(a), sha256(b)}));
}

void TstFtpClients::opensslSeesTheIdentity()
{
    ServerFixture fixture;
    // s_client performs FTP's AUTH TLS upgrade and prints the server certificate. The QUIT on
    // stdin ends the session.
    auto client = oracle::start(QStringLiteral("openssl"),
                                {"s_client", "-starttls", "ftp", "-connect", QStringLiteral("127.0.0.1:%1").arg(fixture.port())},
                                "QUIT\r\n");
    const oracle::Result r = oracle::wait(client.get(), 30000);
    const QByteArray pem = fixture.server->identity().certificate.toPem();
    QVERIFY2(r.out.contains("subject=CN = Morvane FTP server"), r.out.constData());
    // toPem ends with a newline, so the trimmed PEM must appear verbatim in the client's output.
    QVERIFY(r.out.contains(pem.trimmed()));
}

// Only a QCoreApplication is needed, because no widgets are involved.
QTEST_GUILESS_MAIN(TstFtpClients)
#include "tst_ftp_clients.moc"
