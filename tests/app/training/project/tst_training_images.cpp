// The image list of a training project ("imagelist": loading, saving, the records' lookups and
// annotation rules, the selection, the augmented images) and the image tree's filter model.

#include "TrainingFixture.h"

#include "training/project/FileFilterProxyModel.h"
#include "training/project/TrainingImageList.h"

#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace trainingtest;

namespace {

// Builds a record whose full path is folder, a slash, then name, so an empty folder gives "/name";
// this is why annotated expects each name with a leading slash.
TrainingImageRecord imageRecord(const QString &folder, const QString &name, const QString &label = QString(),
                                bool marked = false)
{
    TrainingImageRecord record;
    record.imageFileName = name;
    record.imageFilePath = folder;
    record.imageFilePathName = folder + QLatin1Char('/') + name;
    record.imageLabel = label;
    record.bIsMarked = marked;
    return record;
}

// Matches a brace-wrapped, lowercase hex uuid in 8-4-4-4-12 groups; the tests use it to check the
// shape of a generated uuid, never a particular value.
const QRegularExpression kUuidForm(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));

} // namespace

// Every slot works on the one shared TrainingImageList instance, so init must empty it before each
// test function or records from earlier tests would show up in sizes and indexes.
class TestTrainingImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void loadMissingAndPartial();
    void roundTrip();
    void listTextEqualsJsonWriter_data();
    void listTextEqualsJsonWriter();
    void annotated_data();
    void annotated();
    void labelAndMarkFlags();
    void duplicatePaths();
    void folderSelection();
    void augmentedImages();
    void filter_data();
    void filter();

private:
    // Parent of every project folder the tests open; each test function gets its own subfolder by
    // name.
    QTemporaryDir m_root;
    // Points at the list's singleton and is not owned here, so the test never deletes it.
    TrainingImageList *m_list = nullptr;
};

void TestTrainingImages::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The program folder is set before the list instance is first fetched.
    ZDConfig::instance()->setProgramFolderForTest(shippedProgramFolder());
    m_list = TrainingImageList::instance();
}

void TestTrainingImages::init()
{
    // Clearing comes before opening the project because load appends to whatever the list already
    // holds, as roundTrip shows.
    m_list->clear();
    // Each test function opens a project named after itself, typed OBJECT_DETECTION; annotated
    // changes the type afterwards.
    openProject(m_root.path(), QString::fromLatin1(QTest::currentTestFunction()), QStringLiteral("OBJECT_DETECTION"));
}

void TestTrainingImages::loadMissingAndPartial()
{
    // The project folder and "imagelist" are joined with no separator.
    const QString path = TrainingContext::instance()->projectFolder() + QStringLiteral("imagelist");
    // Loading with no list file succeeds with an empty list and leaves an empty file behind, as
    // the next three checks require.
    QVERIFY(m_list->load());
    QCOMPARE(m_list->size(), 0);
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QFileInfo(path).size(), 0);

    // An element without "uuid" keeps the defaults and gets a fresh uuid; other values are skipped.
    const QByteArray partialList = R"([{"imageFileName": "a.png", "imageFilePath": "/i", "imageFilePathName": "/i/a.png",
                                         "bIsChecked": true, "bIsMarked": true, "imageLabel": "cat"},
                                        7,
                                        {"imageFileName": 1, "imageFilePath": "/i", "imageFilePathName": "/i/b.png",
                                         "bIsChecked": "yes", "bIsMarked": true, "imageLabel": "", "uuid": "{u}"}])";
    // Of the three elements, the bare number 7 is not an object and is skipped, so two records
    // load.
    QVERIFY(writeBytes(path, partialList));
    QVERIFY(m_list->load());
    QCOMPARE(m_list->size(), 2);
    // The first element has no "uuid", so its file name, path, label and flags are all ignored
    // even though they are well typed; only a freshly generated uuid is filled in.
    const TrainingImageRecord partial = m_list->recordAt(0);
    QCOMPARE(partial.imageFilePathName, QString());
    QCOMPARE(partial.imageLabel, QString());
    QVERIFY(!partial.bIsChecked && !partial.bIsMarked);
    QVERIFY2(kUuidForm.match(partial.uuid).hasMatch(), qPrintable(partial.uuid));
    // Values of the wrong type read as empty and false.
    const TrainingImageRecord typed = m_list->recordAt(1);
    QCOMPARE(typed.imageFileName, QString());
    QVERIFY(!typed.bIsChecked && typed.bIsMarked);
    QCOMPARE(typed.uuid, QStringLiteral("{u}"));

    // A file that exists but does not open fails.
    QVERIFY(QFile::remove(path));
    // A directory at the list's path exists but cannot be opened as a file, so load must return
    // false.
    QVERIFY(QDir().mkpath(path));
    QVERIFY(!m_list->load());
}

void TestTrainingImages::roundTrip()
{
    // Non-ASCII text in the folder, name and label checks how save escapes characters outside
    // ASCII.
    TrainingImageRecord record = imageRecord(QStringLiteral("/img/猫 é"), QStringLiteral("猫 é.png"), QStringLiteral("猫 é"));
    record.bIsChecked = true;
    m_list->addImage(record);
    m_list->addImage(imageRecord(QStringLiteral("/img"), QStringLiteral("b.png")));
    // Selecting b.png and syncing the flags marks it selected in memory; the expected text below
    // still has no selection key for it.
    m_list->select(QStringLiteral("/img/b.png"));
    m_list->syncSelectionFlags();
    m_list->save();

    const QString path = TrainingContext::instance()->projectFolder() + QStringLiteral("imagelist");
    const QByteArray expected =
        QByteArray(R"([{"bIsChecked": true, "bIsMarked": false, "imageFileName": "\u732b \u00e9.png", )"
                   R"("imageFilePath": "/img/\u732b \u00e9", "imageFilePathName": "/img/\u732b \u00e9/\u732b \u00e9.png", )"
                   R"("imageLabel": "\u732b \u00e9", "uuid": ")")
        + record.uuid.toLatin1()
        + R"("}, {"bIsChecked": false, "bIsMarked": false, "imageFileName": "b.png", "imageFilePath": "/img", )"
          R"("imageFilePathName": "/img/b.png", "imageLabel": "", "uuid": ")"
        + m_list->uuidOf(QStringLiteral("/img/b.png")).toLatin1() + R"("}])";
    QCOMPARE(pythonJson(path), expected);

    // Loading appends (the wizard clears first); the selection is never stored.
    QVERIFY(m_list->load());
    // Two records were already in memory and two more are read from the file, giving four.
    QCOMPARE(m_list->size(), 4);
    // Index 2 is the first record read back from the file.
    const TrainingImageRecord again = m_list->recordAt(2);
    QCOMPARE(again.imageFilePathName, record.imageFilePathName);
    QCOMPARE(again.imageLabel, QStringLiteral("猫 é"));
    QCOMPARE(again.uuid, record.uuid);
    // Index 3 is the reloaded b.png, which was selected before saving but comes back unselected.
    QVERIFY(!m_list->recordAt(3).isSelected);
}

void TestTrainingImages::listTextEqualsJsonWriter_data()
{
    QTest::addColumn<QString>("text");
    // Together the rows cover every code unit from 0x00 to 0x7F, multibyte characters, a valid
    // surrogate pair and unpaired surrogates.
    QString controls;
    for (ushort c = 0; c < 0x20; ++c)
        controls.append(QChar(c));
    QString ascii;
    for (ushort c = 0x20; c < 0x80; ++c)
        ascii.append(QChar(c));
    QTest::newRow("empty") << QString();
    QTest::newRow("controls") << controls;
    QTest::newRow("printable ascii, quote, backslash, slash, DEL") << ascii;
    QTest::newRow("two and three byte UTF-8") << QStringLiteral("猫 é ¿ \u2028 \uFFFE");
    QTest::newRow("surrogate pair") << QString::fromUtf16(u"a\U0001F600b");
    // A lone high surrogate, a letter, a lone low surrogate, then a trailing high surrogate with
    // nothing after it.
    QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + QLatin1Char('x') + QChar(0xDC00) + QChar(0xDBFF);
}

// save writes the records' text itself: it must be the JSON writer's text, byte for byte.
void TestTrainingImages::listTextEqualsJsonWriter()
{
    QFETCH(QString, text);
    // The row's text goes into every string field, the uuid included, and this record has both
    // flags true while the second has both false, so both boolean spellings are compared.
    TrainingImageRecord record = imageRecord(QStringLiteral("/img/") + text, text, text, true);
    record.bIsChecked = true;
    record.uuid = text;
    m_list->addImage(record);
    m_list->addImage(imageRecord(QStringLiteral("/img"), QStringLiteral("b.png")));
    // The reference text is built from recordToJson output by QJsonDocument in indented form;
    // listJsonText must match it exactly.
    QJsonArray array;
    for (int i = 0; i < m_list->size(); ++i)
        array.append(TrainingImageList::recordToJson(m_list->recordAt(i)));
    QCOMPARE(m_list->listJsonText(), QJsonDocument(array).toJson(QJsonDocument::Indented));

    m_list->clear();
    // An empty list must also give the writer's text for an empty array, not an empty byte array.
    QCOMPARE(m_list->listJsonText(), QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented));
}

void TestTrainingImages::annotated_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("expected"); // of: l (label only), m (marked only), lm (both), none
    // Classification counts an image as annotated by its label, the two detection types by its
    // mark; for OCR and for an empty type no image counts.
    QTest::newRow("classification") << "IMAGE_CLASSIFICATION" << QStringList{"l", "lm"};
    QTest::newRow("detection") << "OBJECT_DETECTION" << QStringList{"m", "lm"};
    QTest::newRow("rotated") << "ROTATED_OBJ_DETECTION" << QStringList{"m", "lm"};
    QTest::newRow("OCR") << "OCR_ANNOTATION" << QStringList();
    QTest::newRow("none") << "" << QStringList();
}

void TestTrainingImages::annotated()
{
    QFETCH(QString, type);
    QFETCH(QStringList, expected);
    // Replaces the OBJECT_DETECTION type that init opened the project with.
    TrainingContext::instance()->setTrainType(type);
    // The four records cover label only, mark only, both and neither; with an empty folder their
    // paths are "/l", "/m", "/lm" and "/none".
    m_list->addImage(imageRecord(QString(), QStringLiteral("l"), QStringLiteral("cat")));
    m_list->addImage(imageRecord(QString(), QStringLiteral("m"), QString(), true));
    m_list->addImage(imageRecord(QString(), QStringLiteral("lm"), QStringLiteral("cat"), true));
    m_list->addImage(imageRecord(QString(), QStringLiteral("none")));
    QStringList paths;
    for (const QString &name : expected)
        paths.append(QLatin1Char('/') + name);
    // The expected paths keep the list's own order, so the result must keep it too.
    QCOMPARE(m_list->annotatedImagePaths(), paths);
    QCOMPARE(m_list->annotatedCount(), paths.size());
}

void TestTrainingImages::labelAndMarkFlags()
{
    const QString path = QStringLiteral("/i/a.png");
    m_list->addImage(imageRecord(QStringLiteral("/i"), QStringLiteral("a.png")));
    // bIsChecked follows the last change: a non-empty label sets it, setMarked(false) clears it,
    // setMarked(true) sets it again, and clearing the label clears it while bIsMarked stays true.
    m_list->setImageLabel(path, QStringLiteral("cat"));
    QVERIFY(m_list->isChecked(path));
    m_list->setMarked(path, false); // clears checked although the label stays
    QVERIFY(!m_list->isChecked(path));
    QCOMPARE(m_list->imageLabelOf(path), QStringLiteral("cat"));
    m_list->setMarked(path, true);
    QVERIFY(m_list->isChecked(path));
    m_list->setImageLabel(path, QString());
    QVERIFY(!m_list->isChecked(path));
    QVERIFY(m_list->recordAt(0).bIsMarked);
    // Paths no record has change nothing and answer empty; an index out of range gives an empty record.
    m_list->setImageLabel(QStringLiteral("/x"), QStringLiteral("dog"));
    QCOMPARE(m_list->imageLabelOf(QStringLiteral("/x")), QString());
    QVERIFY(!m_list->isChecked(QStringLiteral("/x")));
    // recordAt must log this warning for index 5, and the test expects it before the call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no record at 5")));
    QCOMPARE(m_list->recordAt(5).imageFilePathName, QString());
}

// Two records share "/i/a.png"; every lookup and setter by path reaches only the first, at index
// 0.
void TestTrainingImages::duplicatePaths()
{
    const QString path = QStringLiteral("/i/a.png");
    m_list->addImage(imageRecord(QStringLiteral("/i"), QStringLiteral("a.png"), QStringLiteral("first")));
    m_list->addImage(imageRecord(QStringLiteral("/j"), QStringLiteral("b.png")));
    m_list->addImage(imageRecord(QStringLiteral("/i"), QStringLiteral("a.png"), QStringLiteral("second")));
    const QString firstUuid = m_list->recordAt(0).uuid;
    const QString secondUuid = m_list->recordAt(2).uuid;
    QCOMPARE(m_list->uuidOf(path), firstUuid);
    m_list->setImageLabel(path, QStringLiteral("changed"));
    m_list->setMarked(path, true);
    QCOMPARE(m_list->recordAt(0).imageLabel, QStringLiteral("changed"));
    QVERIFY(m_list->recordAt(0).bIsMarked);
    QCOMPARE(m_list->recordAt(2).imageLabel, QStringLiteral("second"));
    QVERIFY(!m_list->recordAt(2).bIsMarked);

    // select copies both records; each deselect takes one copy.
    m_list->select(path);
    m_list->select(QStringLiteral("/not/listed"));
    QCOMPARE(m_list->selectionSize(), 2);
    m_list->syncSelectionFlags();
    QVERIFY(m_list->recordAt(0).isSelected && m_list->recordAt(2).isSelected && !m_list->recordAt(1).isSelected);
    // Labelling the selection reaches the second duplicate too, and because the label is non-empty
    // it also sets that record's bIsChecked.
    m_list->applyLabelToSelection(QStringLiteral("both"));
    QCOMPARE(m_list->recordAt(0).imageLabel, QStringLiteral("both"));
    QCOMPARE(m_list->recordAt(2).imageLabel, QStringLiteral("both"));
    QVERIFY(m_list->recordAt(2).bIsChecked);
    // One deselect removes one copy, so the path still counts as selected until the second
    // deselect.
    m_list->deselect(path);
    m_list->syncSelectionFlags();
    QVERIFY(m_list->isSelected(path));
    m_list->deselect(path);
    m_list->syncSelectionFlags();
    QVERIFY(!m_list->isSelected(path));
    QCOMPARE(m_list->selectionSize(), 0);

    // removeImage takes the first; the second answers from then on, in its place in the order.
    m_list->removeImage(path);
    QCOMPARE(m_list->size(), 2);
    QCOMPARE(m_list->uuidOf(path), secondUuid);
    QCOMPARE(m_list->recordAt(1).uuid, secondUuid);
    // The second remove takes the last duplicate; the third finds no record and leaves the size at
    // 1.
    m_list->removeImage(path);
    m_list->removeImage(path);
    QCOMPARE(m_list->size(), 1);
    QCOMPARE(m_list->uuidOf(path), QString());
    // A record added after all duplicates are gone answers for the path again.
    m_list->addImage(imageRecord(QStringLiteral("/i"), QStringLiteral("a.png"), QStringLiteral("third")));
    QCOMPARE(m_list->imageLabelOf(path), QStringLiteral("third"));
}

void TestTrainingImages::folderSelection()
{
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        m_list->addImage(imageRecord(QStringLiteral("/f"), name));
    // "/g/a" shares the name "a" with "/f/a", so the folder counts below must go by folder, not by
    // name.
    m_list->addImage(imageRecord(QStringLiteral("/g"), QStringLiteral("a")));
    m_list->select(QStringLiteral("/f/a"));
    m_list->select(QStringLiteral("/g/a"));
    m_list->syncSelectionFlags();
    QCOMPARE(m_list->selectedCountInFolder(QStringLiteral("/f")), 1);
    // Selecting folder "/f" adds its two unselected images and leaves "/g" at one.
    m_list->setFolderSelected(QStringLiteral("/f"), true);
    QCOMPARE(m_list->selectedCountInFolder(QStringLiteral("/f")), 3);
    QCOMPARE(m_list->selectedCountInFolder(QStringLiteral("/g")), 1);
    m_list->setFolderSelected(QStringLiteral("/g"), false);
    QVERIFY(!m_list->isSelected(QStringLiteral("/g/a")));
    // With the selection cleared, applying a label changes no record, so "/f/a" keeps its empty
    // label.
    m_list->clearSelection();
    m_list->applyLabelToSelection(QStringLiteral("none"));
    QCOMPARE(m_list->imageLabelOf(QStringLiteral("/f/a")), QString());
}

void TestTrainingImages::augmentedImages()
{
    m_list->addImage(imageRecord(QStringLiteral("/i"), QStringLiteral("a.png"), QString(), true));
    m_list->addImage(imageRecord(QStringLiteral("/i"), QStringLiteral("b.png")));
    // Without an augmented list file there are no augmented paths, and training paths are only the
    // marked image, a.png.
    QCOMPARE(m_list->augmentedImagePaths(), QStringList());
    QCOMPARE(m_list->trainingImagePaths(), QStringList{QStringLiteral("/i/a.png")});

    // The complete record yields its path; the object with only a full path yields an empty
    // string, so it is read as a record without a uuid; the string is dropped, and two entries
    // follow a.png.
    QJsonArray array;
    array.append(TrainingImageList::recordToJson(imageRecord(QStringLiteral("/r"), QStringLiteral("x.png"))));
    array.append(QJsonObject{{QStringLiteral("imageFilePathName"), QStringLiteral("/r/lacks-keys.png")}});
    array.append(QStringLiteral("not an object"));
    QVERIFY(writeBytes(TrainingContext::instance()->augmentedImageListPath(), QJsonDocument(array).toJson()));
    QCOMPARE(m_list->trainingImagePaths(), QStringList({QStringLiteral("/i/a.png"), QStringLiteral("/r/x.png"), QString()}));
}

void TestTrainingImages::filter_data()
{
    // Each text is run through all three setters, and each must give the same rows.
    QTest::addColumn<int>("setter"); // 0 fixed string, 1 QRegExp text, 2 QRegularExpression
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    const QStringList names{"car.png", "axb.png", "a.b.png", "[x].png"};
    for (int setter = 0; setter < 3; ++setter) {
        const QByteArray tag = QByteArray::number(setter) + ": ";
        QTest::newRow(tag + "empty") << setter << "" << names;
        // The dot matches only the literal dot in "a.b.png", not "axb.png", so even the regular
        // expression setters treat the text as plain characters.
        QTest::newRow(tag + "a.b is no pattern") << setter << "a.b" << QStringList{"a.b.png"};
        // The capital C matches nothing, so the match is case-sensitive.
        QTest::newRow(tag + "case-sensitive") << setter << "Car" << QStringList();
        QTest::newRow(tag + "substring") << setter << "ar.p" << QStringList{"car.png"};
        // The brackets match literally rather than as a character class.
        QTest::newRow(tag + "brackets") << setter << "[x]" << QStringList{"[x].png"};
    }
}

void TestTrainingImages::filter()
{
    QFETCH(int, setter);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QStandardItemModel source;
    // The second folder has no children and a name that only differs in case from "car", so it
    // never matches any row's text.
    for (const QString &folderName : {QStringLiteral("/images"), QStringLiteral("/Car")}) {
        auto *folder = new QStandardItem(folderName);
        if (folderName == QLatin1String("/images")) {
            for (const QString &name : {QStringLiteral("car.png"), QStringLiteral("axb.png"), QStringLiteral("a.b.png"),
                                        QStringLiteral("[x].png")})
                folder->appendRow(new QStandardItem(name));
        }
        source.appendRow(folder);
    }
    FileFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    if (setter == 0)
        proxy.setFilterFixedString(text);
    else if (setter == 1)
        proxy.setFilterRegExp(text);
    else
        proxy.setFilterRegularExpression(text);

    // Both folders stay, also the one whose name matches nothing and that holds nothing.
    QCOMPARE(proxy.rowCount(), 2);
    // The proxy is not sorted, so row 0 is "/images" as in the source.
    const QModelIndex images = proxy.index(0, 0);
    QStringList seen;
    for (int row = 0; row < proxy.rowCount(images); ++row)
        seen.append(proxy.index(row, 0, images).data().toString());
    QCOMPARE(seen, shown);
}

QTEST_GUILESS_MAIN(TestTrainingImages)
#include "tst_training_images.moc"
