// The project's stores when a file of theirs cannot be written (a file-size limit, a folder at
// the path): each save says so, the failure is told once through the handler naming the file,
// the file on disk stays as it was, the work stays in the store for the next save, and a save
// that lands ends the failure so that the next one is told again.

#include "TrainingFixture.h"

#include "FileSizeLimit.h"
#include "training/project/LabelColors.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using namespace trainingtest;

namespace {

const QString kType = QStringLiteral("OBJECT_DETECTION");

// Above the 64-byte limit however short the rest of a file is.
QString longText(int version)
{
    return QStringLiteral("v%1-").arg(version) + QString(100, QLatin1Char('x'));
}

// One store: the file it writes, how a version of the user's work goes into it, its save, and
// what the file holds of a version.
struct Store
{
    std::function<QString()> path;
    std::function<void(int version)> fill;
    std::function<bool()> save;
    std::function<QByteArray(int version)> written; // a part of the file that only this version writes
    QString name;                                   // what the user knows the file by
};

// What is at a path, a folder's files included: the earlier state a failed save must keep.
QByteArray snapshot(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return readBytes(path);
    QByteArray all("<folder>");
    for (QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        all += '\n' + file.toUtf8() + ':' + readBytes(file);
    }
    return all;
}

} // namespace

class TestTrainingStoreFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void failedSaveToldOnce_data();
    void failedSaveToldOnce();
    void perImageFilesToldAsOne();
    void heldWorkWrittenAgain_data();
    void heldWorkWrittenAgain();

private:
    // Makes the row's cause at `path`, or lifts it.
    void cause(const QString &kind, const QString &path, bool on);

    QTemporaryDir m_root;
    QStringList m_told;
    QStringList m_vocabulary;
    QMap<QString, Store> m_stores;
    std::optional<FileSizeLimit> m_limit;
};

void TestTrainingStoreFailures::initTestCase()
{
    QVERIFY(m_root.isValid());
    ZDConfig::instance()->setDataRootForTest(m_root.filePath(QStringLiteral("data")));
    openProject(m_root.path(), QStringLiteral("proj"), kType);
    {
        FileSizeLimit probe(64);
        QVERIFY(probe.active());
    }
    trainingfile::setStoreFailureHandler([this](const QString &path) { m_told << path; });

    const QString image = m_root.filePath(QStringLiteral("images/a.png"));
    m_stores["label file"] = Store{
        [image] { return TrainingContext::instance()->labelDirectory() + TrainingImageList::instance()->uuidOf(image); },
        [image](int version) {
            if (TrainingImageList::instance()->uuidOf(image).isEmpty()) {
                TrainingImageRecord record;
                record.imageFilePathName = image;
                TrainingImageList::instance()->addImage(record);
            }
            ROILabelStore::instance()->setHistory(
                image, ROILabelHistory{ROILabelList{ROILabelEntry{1, QStringLiteral("{r1}"), longText(version)}}}, 0);
        },
        [image] { return ROILabelStore::instance()->save(image); },
        [](int version) { return longText(version).toUtf8(); },
        QStringLiteral("a.png")};
    m_stores["hislabel"] = Store{
        [] { return TrainingContext::instance()->labelDirectory() + QStringLiteral("hislabel"); },
        // The annotation page holds the words; the store writes what it is handed.
        [this](int version) { m_vocabulary = QStringList{QStringLiteral("cat"), longText(version)}; },
        [this] { return ROILabelStore::instance()->writeVocabulary(m_vocabulary); },
        [](int version) { return longText(version).toUtf8(); },
        QStringLiteral("hislabel")};
    m_stores["labelColorList"] = Store{
        [] { return TrainingContext::instance()->projectFolder() + QStringLiteral("labelColorList"); },
        [](int version) {
            LabelColorList::instance()->clear();
            LabelColorList::instance()->append(LabelColor{longText(version), QStringLiteral("#ff0000")});
        },
        [] { return LabelColorList::instance()->save(); },
        [](int version) { return longText(version).toUtf8(); },
        QStringLiteral("labelColorList")};
    m_stores["imagelist"] = Store{
        [] { return TrainingContext::instance()->projectFolder() + QStringLiteral("imagelist"); },
        [](int version) {
            TrainingImageRecord record;
            record.imageFileName = longText(version);
            TrainingImageList::instance()->addImage(record);
        },
        [] { return TrainingImageList::instance()->save(); },
        [](int version) { return longText(version).toUtf8(); },
        QStringLiteral("imagelist")};
    m_stores["default param"] = Store{
        [] { return TrainingContext::instance()->paramFilePath(); },
        [](int) {},
        [] { return TrainingContext::instance()->writeDefaultParamFile(); },
        [](int) { return QByteArray("\"trainRound\": 300"); },
        QStringLiteral("param")};
}

void TestTrainingStoreFailures::init()
{
    m_limit.reset();
    trainingfile::forgetStoreFailures();
    m_told.clear();
    ROILabelStore::instance()->clear();
    TrainingImageList::instance()->clear();
    LabelColorList::instance()->clear();
}

void TestTrainingStoreFailures::cleanupTestCase()
{
    m_limit.reset();
    trainingfile::setStoreFailureHandler(nullptr);
}

void TestTrainingStoreFailures::cause(const QString &kind, const QString &path, bool on)
{
    if (kind == QLatin1String("size limit")) {
        if (on)
            m_limit.emplace(64);
        else
            m_limit.reset();
        return;
    }
    // A folder at the path, holding a file of the user's.
    if (on) {
        QVERIFY(!QFileInfo::exists(path) || QFile::remove(path));
        QVERIFY(writeBytes(path + QStringLiteral("/kept"), "the user's"));
    } else {
        QVERIFY(QDir(path).removeRecursively());
    }
}

void TestTrainingStoreFailures::failedSaveToldOnce_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("kind");
    for (const char *store : {"label file", "hislabel", "labelColorList", "imagelist", "default param"})
        for (const char *kind : {"size limit", "folder at the path"})
            QTest::addRow("%s, %s", store, kind) << QString::fromLatin1(store) << QString::fromLatin1(kind);
}

void TestTrainingStoreFailures::failedSaveToldOnce()
{
    QFETCH(QString, store);
    QFETCH(QString, kind);
    const Store &s = m_stores[store];
    auto saveVersion = [&](int version) {
        s.fill(version);
        return s.save();
    };

    QVERIFY(saveVersion(1));
    const QString path = s.path();
    QVERIFY(readBytes(path).contains(s.written(1)));
    QVERIFY(m_told.isEmpty());

    cause(kind, path, true);
    const QByteArray before = snapshot(path);
    QVERIFY(!saveVersion(2));
    m_limit.reset(); // the checks below write nothing, but QtTest's log may
    QCOMPARE(m_told, QStringList{path});
    QCOMPARE(snapshot(path), before);
    QCOMPARE(trainingfile::unwrittenStoreFiles(), QStringList{path});

    // The next save of the same cause, as the user works on: not told again.
    if (kind == QLatin1String("size limit"))
        cause(kind, path, true);
    QVERIFY(!saveVersion(3));
    m_limit.reset();
    QCOMPARE(m_told, QStringList{path});
    QCOMPARE(snapshot(path), before);

    // The cause mended, the work held in memory lands.
    cause(kind, path, false);
    QVERIFY(s.save());
    QVERIFY2(readBytes(path).contains(s.written(3)), readBytes(path).constData());
    QVERIFY(trainingfile::unwrittenStoreFiles().isEmpty());
    QCOMPARE(m_told, QStringList{path});

    // That ended the failure: the next one is told again.
    cause(kind, path, true);
    QVERIFY(!saveVersion(4));
    m_limit.reset();
    QCOMPARE(m_told, (QStringList{path, path}));
    if (kind != QLatin1String("size limit"))
        cause(kind, path, false);
}

// The label files of several images fail as one: a full disk is told once, not at every image the
// user leaves, and stays told until each file that failed was written; an image whose labels all
// went fails too when its earlier label file cannot be deleted (the labels would come back).
void TestTrainingStoreFailures::perImageFilesToldAsOne()
{
    ROILabelStore *store = ROILabelStore::instance();
    QStringList images, files;
    for (int i = 0; i < 3; ++i) {
        TrainingImageRecord record;
        record.imageFilePathName = m_root.filePath(QStringLiteral("images/p%1.png").arg(i));
        TrainingImageList::instance()->addImage(record);
        images << record.imageFilePathName;
        files << TrainingContext::instance()->labelDirectory() + record.uuid;
        store->setHistory(images.last(), ROILabelHistory{ROILabelList{ROILabelEntry{1, QStringLiteral("{r}"), longText(i)}}}, 0);
    }

    m_limit.emplace(64);
    QVERIFY(!store->save(images.at(0)));
    QVERIFY(!store->save(images.at(1)));
    m_limit.reset();
    QCOMPARE(m_told, QStringList{files.at(0)});
    QStringList both{files.at(0), files.at(1)};
    both.sort();
    QCOMPARE(trainingfile::unwrittenStoreFiles(), both);

    // One of the two written: the other still holds the group told.
    QVERIFY(store->save(images.at(1)));
    m_limit.emplace(64);
    QVERIFY(!store->save(images.at(2)));
    m_limit.reset();
    QCOMPARE(m_told, QStringList{files.at(0)});

    // Both written: quiet again. An emptied image whose file is a folder cannot delete it.
    QVERIFY(store->save(images.at(0)));
    QVERIFY(store->save(images.at(2)));
    QVERIFY(trainingfile::unwrittenStoreFiles().isEmpty());
    QVERIFY(QFile::remove(files.at(1)));
    QVERIFY(writeBytes(files.at(1) + QStringLiteral("/kept"), "the user's"));
    store->setHistory(images.at(1), ROILabelHistory{ROILabelList{}}, 0);
    QVERIFY(!store->save(images.at(1)));
    QCOMPARE(m_told, (QStringList{files.at(0), files.at(1)}));
    QVERIFY(QDir(files.at(1)).removeRecursively());
    QVERIFY(store->save(images.at(1)));
    QVERIFY(trainingfile::unwrittenStoreFiles().isEmpty());
}

void TestTrainingStoreFailures::heldWorkWrittenAgain_data()
{
    QTest::addColumn<QString>("store");
    for (const char *store : {"label file", "hislabel", "labelColorList", "imagelist", "default param"})
        QTest::newRow(store) << QString::fromLatin1(store);
}

// A file left unwritten is named as the user knows it, and written again from what its store
// holds, without the writer that failed: what the wizard's close does once the cause is mended.
// A write of the file by any writer since ends its failure as well.
void TestTrainingStoreFailures::heldWorkWrittenAgain()
{
    QFETCH(QString, store);
    const Store &s = m_stores[store];
    s.fill(1);
    QVERIFY(s.save());
    const QString path = s.path();
    QVERIFY(QFile::remove(path));
    s.fill(2);
    {
        FileSizeLimit limit(64);
        QVERIFY(!s.save());
        // Still cut: the failure stays.
        QVERIFY(!trainingfile::writeUnwrittenStoreFiles());
    }
    QCOMPARE(trainingfile::unwrittenStoreNames(), QStringList{s.name});
    QVERIFY(!QFileInfo::exists(path));

    QVERIFY(trainingfile::writeUnwrittenStoreFiles());
    QVERIFY2(readBytes(path).contains(s.written(2)), readBytes(path).constData());
    QVERIFY(trainingfile::unwrittenStoreNames().isEmpty());

    // Another writer of the same file.
    {
        FileSizeLimit limit(64);
        QVERIFY(!s.save());
    }
    QVERIFY(trainingfile::writeText(path, QStringLiteral("written by another")));
    QVERIFY(trainingfile::unwrittenStoreFiles().isEmpty());
    QCOMPARE(m_told, (QStringList{path, path}));
}

QTEST_MAIN(TestTrainingStoreFailures)
#include "tst_training_store_failures.moc"
