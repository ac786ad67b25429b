// Device aliases in alias.ini.

#include "base/ZDConfig.h"
#include "base/ZDDeviceAlias.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Gives an empty array when the file can't be opened, so a missing alias file compares equal to an
// empty one instead of failing the read.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the open succeeds and every byte is written; the odd_files rows use it to plant
// content the store did not write itself.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestAlias : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves every case and is removed with the test object; cleanup deletes
    // only alias.ini, so each case starts with no file.
    QTemporaryDir m_dir;
    QString file() const { return m_dir.filePath(QStringLiteral("alias.ini")); }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }

    void cleanup()
    {
        QFile::remove(file());
    }

    void roundTrip()
    {
        ZDDeviceAlias store(file());
        store.load();
        store.setAlias(QStringLiteral("SN001"), QStringLiteral("Line 1 left"));
        store.setAlias(QStringLiteral("SN002"), QString::fromUtf8("二号线 右"));
        // An empty alias is still written as a key, as the object check further down confirms.
        store.setAlias(QStringLiteral("SN003"), QString());

        const QByteArray text = readAll(file());
        QVERIFY(text.contains('\n')); // indented
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        QCOMPARE(object.value(QLatin1String("SN001")).toString(), QStringLiteral("Line 1 left"));

        ZDDeviceAlias reloaded(file());
        reloaded.load();
        QCOMPARE(reloaded.alias(QStringLiteral("SN001")), QStringLiteral("Line 1 left"));
        QCOMPARE(reloaded.alias(QStringLiteral("SN002")), QString::fromUtf8("二号线 右"));
        QVERIFY(object.contains(QLatin1String("SN003")));
        QCOMPARE(reloaded.alias(QStringLiteral("SN404")), QString());

        // The serial asking is left out: SN001 keeping its own alias is no clash, another serial
        // with the same text is, and the text is compared case sensitively, so a different letter
        // case is free.
        QVERIFY(!reloaded.isAliasTaken(QStringLiteral("SN001"), QStringLiteral("Line 1 left")));
        QVERIFY(reloaded.isAliasTaken(QStringLiteral("SN009"), QStringLiteral("Line 1 left")));
        QVERIFY(!reloaded.isAliasTaken(QStringLiteral("SN009"), QStringLiteral("line 1 left")));
    }

    void odd_files_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("sn1Alias");
        QTest::addColumn<int>("entriesAfterSet");
        // The entry count after adding SN2 shows what the load kept: a number value still keeps
        // the SN1 key (2 entries, alias empty), an array or broken text loads nothing (SN2 alone),
        // and a string value sits beside SN2.
        QTest::newRow("number value loads as empty") << QByteArray("{\"SN1\": 5}") << QString() << 2;
        QTest::newRow("array loads nothing") << QByteArray("[\"SN1\", \"x\"]") << QString() << 1;
        QTest::newRow("broken loads nothing") << QByteArray("{\"SN1\": \"x\"") << QString() << 1;
        QTest::newRow("text") << QByteArray("{\"SN1\": \"x\"}") << QStringLiteral("x") << 2;
    }
    void odd_files()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, sn1Alias);
        QFETCH(int, entriesAfterSet);
        QVERIFY(writeAll(file(), content));
        ZDDeviceAlias store(file());
        store.load();
        QCOMPARE(store.alias(QStringLiteral("SN1")), sn1Alias);
        QVERIFY(store.setAlias(QStringLiteral("SN2"), QStringLiteral("new")));
        const QJsonDocument doc = QJsonDocument::fromJson(readAll(file()));
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object().value(QLatin1String("SN2")).toString(), QStringLiteral("new"));
        QCOMPARE(doc.object().size(), entriesAfterSet);
    }

    // A write that fails half-way (here: the file-size limit) leaves the old file whole.
    void failedWriteKeepsOldFile()
    {
        ZDDeviceAlias store(file());
        store.setAlias(QStringLiteral("SN001"), QStringLiteral("old"));
        const QByteArray before = readAll(file());
        QVERIFY(!before.isEmpty());

        // The limit is the old file's size plus 8 bytes, so the 200-character alias can never fit.
        // SIGXFSZ is ignored so an over-size write fails with an error instead of ending the
        // process. Both are restored before any check runs, so a failing check never leaves them
        // in force.
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = saved;
        tiny.rlim_cur = before.size() + 8;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        const bool set = store.setAlias(QStringLiteral("SN002"), QString(200, QLatin1Char('x')));
        const bool saved2 = store.save();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!set); // told to the caller, which tells the user
        QVERIFY(!saved2);
        QCOMPARE(store.alias(QStringLiteral("SN002")), QString(200, QLatin1Char('x'))); // kept for this run
        QCOMPARE(readAll(file()), before);
        // No temporary or partial file is left beside alias.ini.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("alias.ini")});
    }

    void programStoreUsesDataRoot()
    {
        // The program-wide store takes its path from the data root, so once the root points here
        // it must name this folder's alias.ini.
        ZDConfig::instance()->setDataRootForTest(m_dir.path());
        QCOMPARE(ZDDeviceAlias::instance()->filePath(), file());
    }
};

QTEST_GUILESS_MAIN(TestAlias)
#include "tst_alias.moc"
