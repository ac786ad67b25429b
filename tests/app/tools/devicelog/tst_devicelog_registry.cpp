// The log registry (ids, routing, connect results) and the .ZDlog writer: the file limit is
// lowered so the split rules run on small files; downloads run against a simulated log port.
#include "tools/devicelog/ZDDeviceLogConnect.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"

#include "base/ZDConfig.h"
#include "base/ZDSettings.h"

#include "LoopbackInfo.h"
#include "ZDDeviceKit.h"
#include "SimDeviceThread.h"
#include "SimLogPort.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A log port served by its own thread, beside a simulated command port: the kit's log
// connection needs the device's network entry, and a blocked caller must still be answered.
class LogDevice
{
public:
    // The port is created without a parent, so it can be moved to m_thread, which then serves it.
    LogDevice() : m_port(new zdsim::SimLogPort)
    {
        m_port->moveToThread(&m_thread);
        m_thread.start();
    }
    ~LogDevice()
    {
        // The port is deleted on its own thread, and the caller blocks until that is done. The
        // thread is then quit and waited on, because destroying a QThread that is still running
        // aborts.
        QMetaObject::invokeMethod(m_port, [this] { delete m_port; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait(10000);
    }
    bool start()
    {
        bool ok = false;
        // The blocking call lets the lambda write ok by reference, since the caller waits for it.
        // This must not be called from m_thread itself, or it would deadlock.
        QMetaObject::invokeMethod(m_port, [&] { ok = m_port->listen(); }, Qt::BlockingQueuedConnection);
        // The command port is started only if the log port listens.
        return ok && m_command.start();
    }
    void setStoredLog(const QByteArray &log, int chunk)
    {
        QMetaObject::invokeMethod(m_port, [&] { m_port->setStoredLog(log, chunk); }, Qt::BlockingQueuedConnection);
    }
    // The map carries both ports, the command port and the log port, with the given serial.
    ZDDeviceInfoMap info(const QString &serial) const { return zdtest::loopbackInfo(m_command.port(), m_port->port(), serial); }

private:
    // Members are destroyed in reverse order: m_command goes first, then m_thread, after the
    // destructor body has already deleted the port.
    QThread m_thread;
    zdsim::SimLogPort *m_port;
    zdsim::SimDeviceThread m_command;
};

// Feeds the kit the device's network entry through its private object's slot, as a broadcast
// would. A QVERIFY failure here returns from this helper only, but the test is still marked
// failed.
void registerKitDevice(const QString &id, const ZDDeviceInfoMap &info)
{
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    QVERIFY(priv);
    // The direct connection runs the slot at once, so the kit knows the device before the caller's
    // next line.
    QVERIFY(QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection,
                                      Q_ARG(QString, id), Q_ARG(ZDDeviceInfoMap, info)));
}

// Runs the download on a worker thread, as the download dialog does, and moves the object back.
bool runDownload(ZDDeviceLogConnect *c, int timeoutMs)
{
    QThread worker;
    c->moveToThread(&worker);
    // The lambda's context object is c, which now lives in worker, so the lambda runs on the
    // worker thread. moveToThread may only be called from the object's current thread, so the move
    // back has to happen in here, before the thread quits.
    QObject::connect(&worker, &QThread::started, c, [c] {
        c->downloadLog();
        c->moveToThread(qApp->thread());
        QThread::currentThread()->quit();
    });
    worker.start();
    // False when the download has not ended within timeoutMs.
    const bool done = worker.wait(timeoutMs);
    QCoreApplication::processEvents(); // the queued pieces reach the writer
    return done;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing file simply fails the comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Cycles through the letters a to z, shifted by seed: seed 1 starts "bcd". Pieces with different
// seeds show whether their bytes were reordered.
QByteArray pattern(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char('a' + (i + seed) % 26);
    return b;
}

} // namespace

class TstDeviceLogRegistry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void registry();
    void routing_data();
    void routing();
    void writer_data();
    void writer();
    void writerUnwritable();
    void downloadNames_data();
    void downloadNames();
    void downloadRefused();
    void downloadSplitsFiles();
    void downloadAtRealLimit();
};

void TstDeviceLogRegistry::initTestCase()
{
    // The simulated log port shares the machine with the download: a loaded machine may hold it
    // back for longer than the kit's 2 s of silence that ends a stored-log query.
    qputenv("ZD_LOG_SILENCE_MS", QByteArray::number(zdtest::kHangBoundMs));
    // ZD_DATA_PATH from the test environment becomes the data root. An unset variable gives an
    // empty path.
    ZDConfig::instance()->setDataRootForTest(QString::fromLocal8Bit(qgetenv("ZD_DATA_PATH")));
    ZDSettings::instance()->init();
}

void TstDeviceLogRegistry::cleanup()
{
    // Each test starts with an empty registry.
    ZDDeviceLogConnectManager::instance()->clear();
    // Undoes the lowered limits of writer and downloadSplitsFiles. downloadAtRealLimit relies on 0
    // meaning the 52 428 800-byte limit.
    ZDDeviceLogConnect::setFileLimit(0);
}

void TstDeviceLogRegistry::registry()
{
    auto *reg = ZDDeviceLogConnectManager::instance();
    // The registry is a single instance: both calls return the same pointer.
    QCOMPARE(reg, ZDDeviceLogConnectManager::instance());
    QVERIFY(reg->updateDevice(QStringLiteral("b"), {{QStringLiteral("Log Port"), QStringLiteral("1")}}));
    QVERIFY(reg->updateDevice(QStringLiteral("a"), {}));
    ZDDeviceLogConnect *b = reg->connection(QStringLiteral("b"));
    QVERIFY(b);
    // The mode is set before the second registration, to show that it survives it.
    b->setMode(0);
    QVERIFY(reg->updateDevice(QStringLiteral("b"), {{QStringLiteral("Product Name"), QStringLiteral("P")}}));
    // A second registration keeps the object and its fields, only the information changes.
    QCOMPARE(reg->connection(QStringLiteral("b")), b);
    QCOMPARE(b->mode, 0);
    QCOMPARE(reg->deviceInfo(QStringLiteral("b")).value(QStringLiteral("Product Name")), QStringLiteral("P"));
    // New information replaces the old rather than merging with it, so "Log Port" is gone.
    QVERIFY(!reg->deviceInfo(QStringLiteral("b")).contains(QStringLiteral("Log Port")));
    // The ids come back in sorted order: "a" was registered after "b" but is listed first.
    QCOMPARE(reg->deviceIds(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

    // Ids never registered.
    QByteArray reply;
    const QString unknown = QStringLiteral("nobody");
    QVERIFY(!reg->connectDevice(unknown));
    QVERIFY(!reg->disconnectDevice(unknown));
    QVERIFY(!reg->isConnected(unknown));
    // An unknown id gives -3.
    QCOMPARE(reg->sendCommand(unknown, QByteArray("x"), reply), -3);
    QVERIFY(reg->deviceInfo(unknown).isEmpty());
    QVERIFY(!reg->connection(unknown));

    // After clear, b must not be used. The test only asks the registry, which has no connection
    // left.
    reg->clear();
    QVERIFY(reg->deviceIds().isEmpty());
    QVERIFY(!reg->connection(QStringLiteral("b")));
}

void TstDeviceLogRegistry::routing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("signals");
    QTest::addColumn<bool>("file");
    // Mode 0 writes to a file, 1 re-emits the piece as a signal, and 7 does neither.
    QTest::newRow("0 writes the file") << 0 << 0 << true;
    QTest::newRow("1 emits") << 1 << 1 << false;
    QTest::newRow("7 drops") << 7 << 0 << false;
}

void TstDeviceLogRegistry::routing()
{
    QFETCH(int, mode);
    QTemporaryDir dir;
    auto *reg = ZDDeviceLogConnectManager::instance();
    reg->updateDevice(QStringLiteral("dev"), {});
    ZDDeviceLogConnect *c = reg->connection(QStringLiteral("dev"));
    c->setMode(mode);
    // Files go into the temporary directory. fileName(0) is derived from this base.
    c->fileBase = dir.filePath(QStringLiteral("x_"));
    QSignalSpy spy(c, &ZDDeviceLogConnect::logDataReceived);
    emit ZDDeviceKit::Instance()->logDataReceived(QStringLiteral("dev"), QByteArray("piece"));
    // Pieces are routed by id: "other" reaches no connection, so it adds no signal and no file.
    emit ZDDeviceKit::Instance()->logDataReceived(QStringLiteral("other"), QByteArray("lost"));
    QTEST(spy.count(), "signals");
    QTEST(QFile::exists(c->fileName(0)), "file");

    QSignalSpy gone(c, &ZDDeviceLogConnect::logDisconnect);
    emit ZDDeviceKit::Instance()->logDisconnect(QStringLiteral("other"));
    QCOMPARE(gone.count(), 0);
    emit ZDDeviceKit::Instance()->logDisconnect(QStringLiteral("dev"));
    QCOMPARE(gone.count(), 1);
}

void TstDeviceLogRegistry::writer_data()
{
    // Piece sizes at a limit of 10 bytes, and the sizes of files 0, 1, 2 afterwards.
    QTest::addColumn<QList<int>>("pieces");
    QTest::addColumn<QList<int>>("files");
    // 4 + 6 fills file 0 exactly. File 1 is created only once more bytes arrive.
    QTest::newRow("exactly L") << QList<int>{4, 6} << QList<int>{10, -1, -1};
    QTest::newRow("exactly L, then more") << QList<int>{10, 3} << QList<int>{10, 3, -1};
    // File 0 takes 7 and then 3 bytes, and the other 2 start file 1.
    QTest::newRow("crossing L") << QList<int>{7, 5} << QList<int>{10, 2, -1};
    // The 25-byte piece goes whole into file 1, though it is longer than the limit.
    QTest::newRow("h = L, long piece") << QList<int>{10, 25} << QList<int>{10, 25, -1};
    // 2L - h = 20 - 4 = 16, and the piece is 30 bytes. File 0 takes 6 of them, and the remaining
    // 24 all go to file 1, not on to a file 2.
    QTest::newRow("longer than 2L - h") << QList<int>{4, 30} << QList<int>{10, 24, -1};
    // 9 bytes, then 1 + 8, then 2 + 7: files of 10, 10 and 7 bytes.
    QTest::newRow("three files") << QList<int>{9, 9, 9} << QList<int>{10, 10, 7};
}

void TstDeviceLogRegistry::writer()
{
    QFETCH(QList<int>, pieces);
    QFETCH(QList<int>, files);
    ZDDeviceLogConnect::setFileLimit(10);
    QTemporaryDir dir;
    // Built outside the registry; the slot is called directly, so each write is done when it
    // returns.
    ZDDeviceLogConnect c(QStringLiteral("dev"), {});
    c.fileBase = dir.filePath(QStringLiteral("P_S_t_"));
    QByteArray all;
    for (int i = 0; i < pieces.size(); ++i) {
        const QByteArray piece = pattern(pieces[i], i);
        all += piece;
        c.logDataReceivedSlot(piece);
    }
    QByteArray joined;
    for (int n = 0; n < files.size(); ++n) {
        const QString name = c.fileName(n);
        // -1 marks a file that must not exist.
        QCOMPARE(QFile::exists(name), files[n] >= 0);
        if (files[n] >= 0) {
            QCOMPARE(QFileInfo(name).size(), qint64(files[n]));
            joined += readAll(name);
        }
    }
    // The files joined in order equal the input: no byte is lost, doubled or moved.
    QCOMPARE(joined, all);
    QCOMPARE(c.failedPieces(), 0);
}

void TstDeviceLogRegistry::writerUnwritable()
{
    QTemporaryDir dir;
    ZDDeviceLogConnect c(QStringLiteral("dev"), {});
    // The subdirectory does not exist and is not created, so the write fails.
    c.fileBase = dir.filePath(QStringLiteral("missing/x_"));
    c.logDataReceivedSlot(QByteArray("lost"));
    // Not written: counted, so the download cannot report success.
    QCOMPARE(c.failedPieces(), 1);
    QCOMPARE(c.fileBytes, 0);
}

void TstDeviceLogRegistry::downloadNames_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("trailingSlash");
    // Names are product_serial_time_index.ZDlog.
    QTest::newRow("plain") << "ZDS" << "SN1" << "ZDS_SN1_T_0.ZDlog" << false;
    QTest::newRow("trailing slash") << "ZDS" << "SN1" << "ZDS_SN1_T_0.ZDlog" << true;
    // Missing keys leave empty fields: "__T_0.ZDlog".
    QTest::newRow("missing keys") << QString() << QString() << "__T_0.ZDlog" << false;
    // Each '/' becomes '_' and the dots stay, so "../x" gives ".._x" and the file stays in the
    // directory.
    QTest::newRow("dot dot") << "../x" << ".." << ".._x__T_0.ZDlog" << false;
    QTest::newRow("slash") << "a/b" << "c" << "a_b_c_T_0.ZDlog" << false;
}

void TstDeviceLogRegistry::downloadNames()
{
    QFETCH(QString, product);
    QFETCH(QString, serial);
    QFETCH(QString, first);
    QFETCH(bool, trailingSlash);
    QTemporaryDir dir;
    LogDevice port;
    QVERIFY(port.start());
    const QByteArray stored = pattern(3000, 1);
    port.setStoredLog(stored, 700);

    const QString id = QStringLiteral("logdev");
    ZDDeviceInfoMap info = port.info(serial);
    // isNull marks rows built from QString(), whose keys are left out entirely.
    if (serial.isNull())
        info.remove(QStringLiteral("Serial Number"));
    if (!product.isNull())
        info.insert(QStringLiteral("Product Name"), product);
    // The kit gets the network entry, so it can connect. The registry gets the same entries as
    // strings.
    registerKitDevice(id, info);
    QMap<QString, QString> regInfo;
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        regInfo.insert(it.key(), it.value());
    auto *reg = ZDDeviceLogConnectManager::instance();
    reg->updateDevice(id, regInfo);
    ZDDeviceLogConnect *c = reg->connection(id);
    // The "dir" setting of group "logUpdate" is where the download writes.
    ZDSettings::instance()->setValue(QStringLiteral("dir"), dir.path() + (trailingSlash ? "/" : ""), QStringLiteral("logUpdate"));
    c->setMode(0);
    // A fixed time makes the names predictable.
    c->setTime(QStringLiteral("T"));

    for (int round = 0; round < 2; ++round) {
        QSignalSpy finished(c, &ZDDeviceLogConnect::dLogUpdateFinish);
        QSignalSpy ok(c, &ZDDeviceLogConnect::finishLogUpload);
        QVERIFY(runDownload(c, 30000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(ok.count(), 1);
        // Dropping the last 7 characters, ".ZDlog" and the index "0", gives the base:
        // "ZDS_SN1_T_0.ZDlog" becomes "ZDS_SN1_T_".
        QCOMPARE(c->fileBase, QDir(dir.path()).filePath(first.left(first.size() - 7)));
        // The second download under the same time stamp appends.
        QCOMPARE(readAll(dir.filePath(first)), round == 0 ? stored : stored + stored);
        // The connection is closed again after each download.
        QVERIFY(!c->connected);
    }
    // Hidden files are counted too, so any stray file fails the count of one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TstDeviceLogRegistry::downloadRefused()
{
    QTemporaryDir dir;
    const QString id = QStringLiteral("refusing");
    // A log port nobody listens on.
    const zdtest::RefusingPort refusing;
    // 0 would mean no port number was obtained.
    const quint16 closedPort = refusing.port();
    QVERIFY(closedPort);
    // Command port 0 is paired with the refusing log port.
    registerKitDevice(id, zdtest::loopbackInfo(0, closedPort, QStringLiteral("R")));
    auto *reg = ZDDeviceLogConnectManager::instance();
    reg->updateDevice(id, {});
    ZDDeviceLogConnect *c = reg->connection(id);
    ZDSettings::instance()->setValue(QStringLiteral("dir"), dir.path(), QStringLiteral("logUpdate"));
    c->setMode(0);
    QSignalSpy fail(c, &ZDDeviceLogConnect::connectFail);
    QSignalSpy finished(c, &ZDDeviceLogConnect::dLogUpdateFinish);
    // Runs on the test thread. Both signals are counted right after it returns, so they are
    // emitted within the call.
    c->downloadLog();
    QCOMPARE(fail.count(), 1);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!c->connected);
    // A failed connection creates no file.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!reg->connectDevice(id));
    QVERIFY(!reg->isConnected(id));
}

void TstDeviceLogRegistry::downloadSplitsFiles()
{
    QTemporaryDir dir;
    LogDevice port;
    QVERIFY(port.start());
    ZDDeviceLogConnect::setFileLimit(256 * 1024);
    // 2 × 262 144 + 12 345 bytes: files 0 and 1 full, and 12 345 bytes in file 2.
    const QByteArray stored = pattern(2 * 256 * 1024 + 12345, 3);
    port.setStoredLog(stored, 64 * 1024);
    const QString id = QStringLiteral("bigdev");
    registerKitDevice(id, port.info(QStringLiteral("B")));
    auto *reg = ZDDeviceLogConnectManager::instance();
    reg->updateDevice(id, {{QStringLiteral("Product Name"), QStringLiteral("P")}, {QStringLiteral("Serial Number"), QStringLiteral("B")}});
    ZDDeviceLogConnect *c = reg->connection(id);
    ZDSettings::instance()->setValue(QStringLiteral("dir"), dir.path(), QStringLiteral("logUpdate"));
    c->setMode(0);
    c->setTime(QStringLiteral("T"));
    QSignalSpy finished(c, &ZDDeviceLogConnect::dLogUpdateFinish);
    QVERIFY(runDownload(c, 120000));
    QCOMPARE(finished.count(), 1);
    // Retried, since pieces queued to the test thread may still be arriving. The expected end is
    // fileIndex 2 and fileBytes 12 345: 524 288 + 12 345 = 536 633.
    QTRY_COMPARE_WITH_TIMEOUT(c->fileIndex * 256 * 1024 + c->fileBytes, stored.size(), 10000);
    const QString f0 = dir.filePath(QStringLiteral("P_B_T_0.ZDlog"));
    QCOMPARE(QFileInfo(f0).size(), qint64(256 * 1024));
    QCOMPARE(readAll(f0) + readAll(dir.filePath(QStringLiteral("P_B_T_1.ZDlog")))
                 + readAll(dir.filePath(QStringLiteral("P_B_T_2.ZDlog"))),
             stored);
    QCOMPARE(c->failedPieces(), 0);
}

void TstDeviceLogRegistry::downloadAtRealLimit()
{
    // 60 MiB at the real 52 428 800-byte limit: file 0 full, file 1 the rest, together the log.
    QTemporaryDir dir;
    LogDevice port;
    QVERIFY(port.start());
    // 62 914 560 bytes: 52 428 800 in file 0 and 10 485 760 in file 1.
    const QByteArray stored = pattern(60 * 1024 * 1024, 5);
    port.setStoredLog(stored, 0);
    const QString id = QStringLiteral("realdev");
    registerKitDevice(id, port.info(QStringLiteral("R")));
    auto *reg = ZDDeviceLogConnectManager::instance();
    reg->updateDevice(id, {{QStringLiteral("Product Name"), QStringLiteral("P")}, {QStringLiteral("Serial Number"), QStringLiteral("R")}});
    ZDDeviceLogConnect *c = reg->connection(id);
    ZDSettings::instance()->setValue(QStringLiteral("dir"), dir.path(), QStringLiteral("logUpdate"));
    c->setMode(0);
    c->setTime(QStringLiteral("T"));
    QSignalSpy ok(c, &ZDDeviceLogConnect::finishLogUpload);
    QVERIFY(runDownload(c, 120000));
    // The qint64 cast keeps the product in 64-bit arithmetic.
    QTRY_COMPARE_WITH_TIMEOUT(qint64(c->fileIndex) * 52428800 + c->fileBytes, qint64(stored.size()), 30000);
    QCOMPARE(ok.count(), 1);
    const QString f0 = dir.filePath(QStringLiteral("P_R_T_0.ZDlog"));
    const QString f1 = dir.filePath(QStringLiteral("P_R_T_1.ZDlog"));
    QCOMPARE(QFileInfo(f0).size(), qint64(52428800));
    // File 1 holds less than the limit, so no file 2 is opened.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("P_R_T_2.ZDlog"))));
    // The oracle: cmp on the joined files and the stored log.
    const QString joined = dir.filePath(QStringLiteral("joined"));
    const QString original = dir.filePath(QStringLiteral("original"));
    {
        QFile out(joined);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(readAll(f0));
        out.write(readAll(f1));
        QFile in(original);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(stored);
    }
    // cmp exits with 0 only for identical files. QProcess::execute gives -2 if it cannot start and
    // -1 if it crashes.
    QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/cmp"), {joined, original}), 0);
}

QTEST_MAIN(TstDeviceLogRegistry)
#include "tst_devicelog_registry.moc"
