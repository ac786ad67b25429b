// The training project: opening and writing the project file, the folder layout and its
// "created when missing" rules (and the task types without a task directory), the default
// parameter file, and the task types of trainingtype.xml.

#include "TrainingFixture.h"

#include "training/project/ROILabelStore.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingTaskTypes.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace trainingtest;

// Tests the shared TrainingContext, ROILabelStore, TrainingImageList and TrainingTaskTypes
// singletons against files placed in a temporary root. initTestCase redirects ZDConfig first, and
// every later slot depends on that. The singletons keep their state from one slot or data row to
// the next, so each test first sets the fields it checks, or reloads. Written JSON is judged by
// the Python reader in TrainingFixture.h, which also enforces sorted keys and four-space
// indentation. taskTypes points the program folder at fixture XML and then restores the shipped
// folder, which shippedTaskTypes reads after it.
class TestTrainingContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readProjectFile_data();
    void readProjectFile();
    void writeProjectFile();
    void taskDirectory_data();
    void taskDirectory();
    void locationAndModelPath();
    void defaultParamFile();
    void taskTypes_data();
    void taskTypes();
    void shippedTaskTypes();

private:
    // Holds both the redirected data root and every project folder; it is deleted with the test
    // object, so nothing outlives the run.
    QTemporaryDir m_root;
};

void TestTrainingContext::initTestCase()
{
    QVERIFY(m_root.isValid());
    QDir().mkpath(m_root.filePath(QStringLiteral("data")));
    // Sends data writes into the temporary root, while the program folder stays on the shipped
    // data so trainingtype.xml and the language files are the real ones.
    ZDConfig::instance()->setDataRootForTest(m_root.filePath(QStringLiteral("data")));
    ZDConfig::instance()->setProgramFolderForTest(shippedProgramFolder());
}

void TestTrainingContext::readProjectFile_data()
{
    QTest::addColumn<QString>("folder");   // below the temporary root
    QTest::addColumn<QByteArray>("file");  // the project file; null: none
    QTest::addColumn<bool>("backslashes"); // the folder handed over with "\" and a trailing "\"
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("enhance");

    // The only row whose file has all four fields; the other rows each break or omit one thing to
    // show which fields a failed or partial read still changes.
    const QByteArray full = R"({"projectName": "demo", "device": "Cam 1", "trainType": "OBJECT_DETECTION",
                                "dataEnhanceResultPath": "/results/"})";
    QTest::newRow("backslashes, trailing one") << "work/demo" << full << true << true << "Cam 1" << "/results/";
    // The file is found under "demo" but its projectName is "Demo", so the comparison is
    // case-sensitive and the read fails before the device is touched.
    QTest::newRow("name differs in case") << "case/demo"
                                          << QByteArray(R"({"projectName": "Demo", "device": "d", "trainType": "t"})")
                                          << false << false << "old" << "kept/";
    // Fails without a device, yet "/r/" is stored, so the result path is taken from the file
    // before the device check rejects it.
    QTest::newRow("no device, result path stored")
        << "nodevice/demo" << QByteArray(R"({"projectName": "demo", "trainType": "t", "dataEnhanceResultPath": "/r/"})")
        << false << false << "old" << "/r/";
    QTest::newRow("no result path: field unchanged")
        << "noenhance/demo" << QByteArray(R"({"projectName": "demo", "device": "d", "trainType": "IMAGE_CLASSIFICATION"})")
        << false << true << "d" << "kept/";
    // The read tolerates a byte-order mark and CRLF line ends, and decodes the stray 0xFF byte to
    // U+FFFD instead of refusing the file.
    QTest::newRow("byte-order mark, CRLF, a byte that is no UTF-8")
        << "windows/demo"
        << QByteArray("\xEF\xBB\xBF{\r\n\"projectName\": \"demo\",\r\n\"device\": \"Cam \xFF\",\r\n\"trainType\": \"t\"}\r\n")
        << false << true << QStringLiteral("Cam \uFFFD") << "kept/";
    QTest::newRow("invalid JSON") << "invalid/demo" << QByteArray("{\"projectName\": \"demo\",") << false << false << "old"
                                  << "kept/";
    QTest::newRow("top-level array") << "array/demo"
                                     << QByteArray(R"([{"projectName": "demo", "device": "d", "trainType": "t"}])")
                                     << false << false << "old" << "kept/";
    QTest::newRow("no project file") << "missing/demo" << QByteArray() << false << false << "old" << "kept/";
}

void TestTrainingContext::readProjectFile()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, file);
    QFETCH(bool, backslashes);
    QFETCH(bool, opens);
    QFETCH(QString, device);
    QFETCH(QString, enhance);

    const QString projectFolder = m_root.filePath(folder);
    QDir().mkpath(projectFolder);
    // A null file column leaves the folder without a project file; an empty but non-null array
    // would write an empty file instead.
    if (!file.isNull())
        QVERIFY(writeBytes(projectFolder + QStringLiteral("/demo"), file));

    TrainingContext *context = TrainingContext::instance();
    // Sentinel values: after the read, "old" and "kept/" show that a field was left alone, and
    // anything else shows it was read from the file.
    context->setDevice(QStringLiteral("old"));
    context->setDataEnhanceResultPath(QStringLiteral("kept/"));
    QString given = projectFolder;
    // Turns e.g. <root>/work/demo into <root>\work\demo\, so the expected name "demo" also proves
    // that a trailing separator is dropped before the last path part is taken.
    if (backslashes)
        given = given.replace(QLatin1Char('/'), QLatin1Char('\\')) + QLatin1Char('\\');

    QCOMPARE(context->readProjectFile(given), opens);
    // Name and location are set before anything can fail.
    QCOMPARE(context->projectName(), QStringLiteral("demo"));
    // The location is the parent of the project folder in slash form with one trailing slash,
    // whatever separators were given.
    QCOMPARE(context->location(), QFileInfo(projectFolder).path() + QLatin1Char('/'));
    QCOMPARE(context->device(), device);
    QCOMPARE(context->dataEnhanceResultPath(), enhance);
    if (opens)
        QVERIFY(!context->isNewProject());
}

void TestTrainingContext::writeProjectFile()
{
    TrainingContext *context = TrainingContext::instance();
    // A project opened before leaves its result folder: it is written into the next project.
    QVERIFY(writeBytes(m_root.filePath(QStringLiteral("w/old/old")),
                       R"({"projectName": "old", "device": "d", "trainType": "t", "dataEnhanceResultPath": "/from/old/"})"));
    // Loads "/from/old/" into the context. openProject below sets only location, name and type, so
    // the value is still there when the fresh project is written.
    QVERIFY(context->readProjectFile(m_root.filePath(QStringLiteral("w/old"))));
    QVERIFY(!context->isNewProject());

    openProject(m_root.filePath(QStringLiteral("w")), QStringLiteral("fresh"), QStringLiteral("OCR_ANNOTATION"));
    context->setDevice(QString());
    context->writeProjectFile();
    QVERIFY(context->isNewProject());
    const QString path = m_root.filePath(QStringLiteral("w/fresh/fresh"));
    // Python sorts the keys and compares the layout, so this equality also checks the file's
    // indentation and key order; the empty device is still written as a key.
    QCOMPARE(pythonJson(path), QByteArray(R"({"dataEnhanceResultPath": "/from/old/", "device": "", )"
                                          R"("projectName": "fresh", "trainType": "OCR_ANNOTATION"})"));

    // A folder at the file's path is refused with a message naming it; it stays, and so does the
    // flag.
    QVERIFY(context->readProjectFile(m_root.filePath(QStringLiteral("w/old"))));
    QVERIFY(QFile::remove(m_root.filePath(QStringLiteral("w/old/old"))));
    // Replaces the project file with a non-empty folder at the same path, so the write must fail
    // and must not delete the folder.
    QVERIFY(writeBytes(m_root.filePath(QStringLiteral("w/old/old/inside")), "x"));
    context->setDevice(QStringLiteral("changed"));
    // The warning must name the path and say it is a folder; QTest fails on any unexpected
    // warning, so the pattern also stops extra messages.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("w/old/old.*failed:.*a folder")));
    QVERIFY(!context->writeProjectFile());
    QVERIFY(!context->isNewProject());
    QVERIFY(QFileInfo(m_root.filePath(QStringLiteral("w/old/old/inside"))).isFile());

    // A project file that is a symbolic link stays one: the file it names gets the new text, as
    // the reader reads through it.
    const QString kept = m_root.filePath(QStringLiteral("w/elsewhere"));
    QVERIFY(writeBytes(kept, "{}"));
    // The folder is removed recursively because QFile::link will not replace an existing entry.
    QVERIFY(QDir(m_root.filePath(QStringLiteral("w/old/old"))).removeRecursively());
    QVERIFY(QFile::link(kept, m_root.filePath(QStringLiteral("w/old/old"))));
    QVERIFY(context->writeProjectFile());
    QCOMPARE(QFileInfo(m_root.filePath(QStringLiteral("w/old/old"))).symLinkTarget(), kept);
    QVERIFY(pythonJson(kept).contains(R"("device": "changed")"));
    // Reading through the link returns the new device, so the write went into the target and the
    // link was not replaced by a regular file.
    QVERIFY(context->readProjectFile(m_root.filePath(QStringLiteral("w/old"))));
    QCOMPARE(context->device(), QStringLiteral("changed"));
}

void TestTrainingContext::taskDirectory_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("sub");
    // Only these three ids have a task subfolder; matching is case-sensitive, as the lowercase
    // "object_detection" row with no folder shows.
    QTest::newRow("classification") << "IMAGE_CLASSIFICATION" << "classification/";
    QTest::newRow("detection") << "OBJECT_DETECTION" << "objectDetection/";
    QTest::newRow("rotated") << "ROTATED_OBJ_DETECTION" << "rotatedObjDetection/";
    QTest::newRow("OCR") << "OCR_ANNOTATION" << "";
    QTest::newRow("none") << "" << "";
    QTest::newRow("other case") << "object_detection" << "";
}

void TestTrainingContext::taskDirectory()
{
    QFETCH(QString, type);
    QFETCH(QString, sub);
    // The working folder is where an empty task directory would put its files.
    const QString work = m_root.filePath(QStringLiteral("cwd-") + QString::fromLatin1(QTest::currentDataTag()));
    QDir().mkpath(work);
    const QString before = QDir::currentPath();
    // Becomes the current folder, so any relative path built from an empty task directory would
    // land here and be seen by the entry-list check.
    QVERIFY(QDir::setCurrent(work));
    openProject(m_root.filePath(QStringLiteral("tasks")), QStringLiteral("p"), type);
    TrainingContext *context = TrainingContext::instance();
    const QString project = m_root.filePath(QStringLiteral("tasks/p/"));

    if (sub.isEmpty()) {
        QCOMPARE(context->taskDirectory(), QString());
        QCOMPARE(context->labelDirectory(), QString());
        QCOMPARE(context->paramFilePath(), QString());
        QCOMPARE(context->augmentationSettingsPath(), QString());
        QCOMPARE(context->augmentedImageListPath(), QString());
        // No reader, writer or deleter of a task file touches the working folder.
        QVERIFY(writeBytes(work + QStringLiteral("/{a}"), R"({"image": "/i.png", "info": []})"));
        QVERIFY(writeBytes(work + QStringLiteral("/hislabel"), "cat"));
        ROILabelStore *labels = ROILabelStore::instance();
        context->writeDefaultParamFile();
        QVERIFY(labels->loadAll());
        QVERIFY(!labels->loadLabelFile(QStringLiteral("{a}")));
        QCOMPARE(labels->readVocabulary(), QStringList());
        labels->writeVocabulary({QStringLiteral("dog")});
        labels->setHistory(QStringLiteral("/i.png"), {{ROILabelEntry{1, QStringLiteral("r"), QStringLiteral("x")}}}, 0);
        // Each writer (vocabulary, history, save, removal) is called with no task directory; the
        // entry list below proves that none of them created or changed a file.
        labels->save();
        labels->removeImage(QStringLiteral("/i.png"));
        QCOMPARE(TrainingImageList::instance()->augmentedImagePaths(), QStringList());
        // Hidden entries are listed too, so a dot-file written into the working folder would also
        // fail this check.
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({QStringLiteral("hislabel"), QStringLiteral("{a}")}));
        QCOMPARE(readBytes(work + QStringLiteral("/hislabel")), QByteArray("cat"));
        QCOMPARE(QDir(project).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Empties the label store singleton so the history set here does not carry into later rows
        // or tests.
        labels->clear();
    } else {
        // For "detection" this is <root>/tasks/p/objectDetection/; asking for the task directory
        // is enough to create it on disk.
        QCOMPARE(context->taskDirectory(), project + sub);
        QVERIFY(QFileInfo(project + sub).isDir());
        QCOMPARE(context->paramFilePath(), project + sub + QStringLiteral("param"));
        // The label folder does not exist until labelDirectory() is called; the next two checks
        // show that the getter creates it.
        QVERIFY(!QFileInfo::exists(project + sub + QStringLiteral("imageRoiLabel")));
        QCOMPARE(context->labelDirectory(), project + sub + QStringLiteral("imageRoiLabel/"));
        QVERIFY(QFileInfo(project + sub + QStringLiteral("imageRoiLabel")).isDir());
        QCOMPARE(context->augmentationSettingsPath(), project + sub + QStringLiteral("dataenhance/dataenhance"));
        QCOMPARE(context->augmentedImageListPath(), project + sub + QStringLiteral("dataenhance/imagelist"));
        // The data-enhance folder exists once its two path getters have run, even though neither
        // file has been written.
        QVERIFY(QFileInfo(project + sub + QStringLiteral("dataenhance")).isDir());
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Removes the created folders so the next row starts with an empty project folder.
        QDir(project).removeRecursively();
    }
    QVERIFY(QDir::setCurrent(before));
}

void TestTrainingContext::locationAndModelPath()
{
    TrainingContext *context = TrainingContext::instance();
    context->setLocation(QStringLiteral("D:\\data"));
    // Backslashes become slashes and one trailing slash is added: "D:\\data" gives "D:/data/",
    // while "/x/" below gets no second slash.
    QCOMPARE(context->location(), QStringLiteral("D:/data/"));
    context->setLocation(QStringLiteral("/x/"));
    QCOMPARE(context->location(), QStringLiteral("/x/"));
    context->setModelPath(QStringLiteral("E:/models"));
    QCOMPARE(context->modelPath(), QStringLiteral("E:/models/"));

    const QString models = m_root.filePath(QStringLiteral("models/a/b"));
    context->setModelPath(models);
    // Setting the model path creates nothing; only modelDirectory() creates the folder chain a/b
    // and returns it with a trailing slash.
    QVERIFY(!QFileInfo::exists(models));
    QCOMPARE(context->modelDirectory(), models + QLatin1Char('/'));
    QVERIFY(QFileInfo(models).isDir());
}

void TestTrainingContext::defaultParamFile()
{
    openProject(m_root.filePath(QStringLiteral("param")), QStringLiteral("p"), QStringLiteral("OBJECT_DETECTION"));
    TrainingContext *context = TrainingContext::instance();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The test wrapper's HOME is temporary, so the Documents folder lies inside it.
    QVERIFY2(documents.startsWith(QDir::homePath() + QLatin1Char('/')), qPrintable(documents));
    QVERIFY(!documents.endsWith(QLatin1Char('/')));

    // No "trainResult" setting exists yet, so modelPath falls back to the Documents folder without
    // a trailing slash, as checked above.
    context->writeDefaultParamFile();
    const QString path = m_root.filePath(QStringLiteral("param/p/objectDetection/param"));
    QCOMPARE(context->paramFilePath(), path);
    // The exact text fixes the defaults, the alphabetical key order, the four-space indent and the
    // final newline; pythonJson then confirms that the text is strict JSON.
    QCOMPARE(QString::fromUtf8(readBytes(path)),
             QStringLiteral("{\n"
                            "    \"batchSize\": 8,\n"
                            "    \"height\": 640,\n"
                            "    \"modelPath\": \"%1\",\n"
                            "    \"trainModel\": 0,\n"
                            "    \"trainRate\": 0.01,\n"
                            "    \"trainRound\": 300,\n"
                            "    \"trainType\": \"cloud\",\n"
                            "    \"width\": 640\n"
                            "}\n")
                 .arg(documents));
    QVERIFY(!pythonJson(path).startsWith("ERROR"));

    // The settings value wins over the Documents folder; the old file is replaced.
    ZDSettings::instance()->setValue(QStringLiteral("trainResult"), QStringLiteral("/srv/models 猫"), QStringLiteral("training"));
    context->writeDefaultParamFile();
    QCOMPARE(pythonJson(path), QByteArray(R"({"batchSize": 8, "height": 640, "modelPath": "/srv/models \u732b", )"
                                          R"("trainModel": 0, "trainRate": 0.01, "trainRound": 300, "trainType": "cloud", )"
                                          R"("width": 640})"));
}

void TestTrainingContext::taskTypes_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("taskNames");

    QTest::newRow("missing file") << QByteArray() << QStringList() << QStringList() << QStringList();
    QTest::newRow("order B, A") << QByteArray("<T><Type><ID>B</ID><TEXT>TB</TEXT><TASKNAME>b</TASKNAME></Type>"
                                              "<Type><ID>A</ID><TEXT>TA</TEXT><TASKNAME>a</TASKNAME></Type></T>")
                                << QStringList{"B", "A"} << QStringList{"TB", "TA"} << QStringList{"b", "a"};
    // The second Type has only an ID yet keeps "TA" and "a", so unset fields carry over from the
    // type before; the lowercase <type> is skipped, so element names are case-sensitive.
    QTest::newRow("values carry over") << QByteArray("<T><Type><ID>A</ID><TEXT>TA</TEXT><TASKNAME>a</TASKNAME></Type>"
                                                     "<Type><ID>B</ID></Type><type><ID>C</ID></type></T>")
                                       << QStringList{"A", "B"} << QStringList{"TA", "TA"} << QStringList{"a", "a"};
    QTest::newRow("duplicate ids") << QByteArray("<T><Type><ID>A</ID><TEXT>one</TEXT><TASKNAME>n1</TASKNAME></Type>"
                                                 "<Type><ID>A</ID><TEXT>two</TEXT><TASKNAME>n2</TASKNAME></Type></T>")
                                   << QStringList{"A", "A"} << QStringList{"one", "two"} << QStringList{"n1", "n2"};
    // The parse stops at the broken tag, but the types completed before it stay loaded and the
    // half-read B is dropped.
    QTest::newRow("broken XML keeps what came before")
        << QByteArray("<T><Type><ID>A</ID><TEXT>TA</TEXT><TASKNAME>a</TASKNAME></Type><Type><ID>B</I") << QStringList{"A"}
        << QStringList{"TA"} << QStringList{"a"};
}

void TestTrainingContext::taskTypes()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, taskNames);
    QTemporaryDir dir;
    // A null file points the program folder at an empty directory, so no trainingtype.xml exists
    // there.
    ZDConfig::instance()->setProgramFolderForTest(file.isNull() ? dir.path()
                                                                : programFolderWith(dir.path(), QStringLiteral("trainingtype.xml"), file));
    TrainingTaskTypes *types = TrainingTaskTypes::instance();
    // The singleton keeps the list it loaded, so it has to be reloaded for the new program folder
    // to count.
    types->reloadForTest();
    QCOMPARE(types->ids(), ids);
    QCOMPARE(types->texts(), texts);
    // Every lookup answers from the first type that matches.
    for (int i = 0; i < ids.size(); ++i) {
        // indexOf picks the first match, so in the "duplicate ids" row taskNameOf("A") at i = 1
        // must still give "n1", not "n2".
        QCOMPARE(types->taskNameOf(ids.at(i)), taskNames.at(ids.indexOf(ids.at(i))));
        QCOMPARE(types->textOf(ids.at(i)), texts.at(ids.indexOf(ids.at(i))));
        QCOMPARE(types->idOf(texts.at(i)), ids.at(texts.indexOf(texts.at(i))));
    }
    QCOMPARE(types->textOf(QStringLiteral("nope")), QString());
    QCOMPARE(types->taskNameOf(QStringLiteral("nope")), QString());
    // Restores the shipped folder so that shippedTaskTypes reads the real trainingtype.xml again.
    ZDConfig::instance()->setProgramFolderForTest(shippedProgramFolder());
}

void TestTrainingContext::shippedTaskTypes()
{
    TrainingTaskTypes *types = TrainingTaskTypes::instance();
    // Reloads because taskTypes left the singleton holding fixture types from its last row.
    types->reloadForTest();
    QCOMPARE(types->ids(), QStringList({"IMAGE_CLASSIFICATION", "OBJECT_DETECTION", "ROTATED_OBJ_DETECTION", "OCR_ANNOTATION"}));
    // No language is loaded, so each text is its key: every key is in both language files.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("zh_cn")}) {
        TextMap map;
        QVERIFY(ZDI18nUtil::readLanguageFile(
            shippedProgramFolder() + QStringLiteral("/models/resources/i18n/%1.xml").arg(language), map));
        for (const QString &key : types->texts())
            QVERIFY2(!map.value(key).isEmpty(), qPrintable(language + QLatin1Char(' ') + key));
    }

    TrainingContext *context = TrainingContext::instance();
    QStringList names;
    for (const QString &id : types->ids()) {
        context->setTrainType(id);
        // taskName is derived from the current train type, so setting each id in turn collects the
        // names in id order.
        names.append(context->taskName());
    }
    // The fourth id, OCR_ANNOTATION, has an empty task name, which fits its having no task
    // directory in taskDirectory.
    QCOMPARE(names.mid(3), QStringList{QString()});
    // Each of the first three names may contain only lowercase letters and underscores.
    QCOMPARE(names.mid(0, 3).filter(QRegularExpression(QStringLiteral("^[a-z_]+$"))).size(), 3);
    context->setTrainType(QStringLiteral("NOT_A_TYPE"));
    QCOMPARE(context->taskName(), QString());
}

// A core application without a GUI is enough, since no test here creates a widget.
QTEST_GUILESS_MAIN(TestTrainingContext)
#include "tst_training_context.moc"
