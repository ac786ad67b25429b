// Region labels ("imageRoiLabel/": label files, "hislabel") and label colours (the palette of
// labelcolor.xml and the project's "labelColorList").

#include "TrainingFixture.h"

#include "training/project/LabelColors.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"

#include <QColor>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace trainingtest;

namespace {

// Builds one ROILabelList from (uuid, label) pairs, numbering entries from list.size() + 1, so
// {{"r1","cat"},{"r2",""}} gives indices 1 and 2 in the given order; labelFileRoundTrip expects
// exactly these indices in the written file.
ROILabelList labelList(const QList<QPair<QString, QString>> &regions)
{
    ROILabelList list;
    for (const auto &region : regions)
        list.append(ROILabelEntry{list.size() + 1, region.first, region.second});
    return list;
}

// An image of the image list; its uuid.
QString listedImage(const QString &path)
{
    TrainingImageRecord record;
    record.imageFilePathName = path;
    TrainingImageList::instance()->addImage(record);
    // The returned uuid is what the tests append to labelFolder() to find the image's label file,
    // and loadLabelFile takes the same uuid as the file name.
    return record.uuid;
}

// Flattens each entry to "text=rgb" so a whole list compares in one QCOMPARE; an entry read
// without an rgb shows as "y=".
QStringList colorNames(const QList<LabelColor> &colors)
{
    QStringList names;
    for (const LabelColor &color : colors)
        names.append(color.text + QLatin1Char('=') + color.rgb);
    return names;
}

// Three palette entries whose RGB texts are compared as given, so tests can tell which entry was
// handed out by its text alone.
const QByteArray kThreeColors = "<Palette><Color><Desc>one</Desc><RGB>P1</RGB></Color>"
                                "<Color><Desc>two</Desc><RGB>P2</RGB></Color>"
                                "<Color><Desc>three</Desc><RGB>P3</RGB></Color></Palette>";

} // namespace

// Each slot runs against the shared singletons (label store, image list, colour list, palette),
// cleared in init() before a per-test project is opened under m_root.
class TestTrainingLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void loadAllSkipsOtherFiles();
    void vocabulary();
    void saveAndDelete();
    void saveAllInPathOrder();
    void laterFileWins();
    void loadAllInNameOrder();
    void labelOfAndOutOfRange();
    void labelFileRoundTrip();
    void colorsHandedOut();
    void colorsReleased();
    void loadedColorStaysInUse();
    void renameToLabelWithColor();
    void colorsWithoutPalette();
    void colorListRoundTrip();
    void shippedPalette();

private:
    // Points the program folder at a temporary one holding only labelcolor.xml with the given
    // text, reloads the palette from it, then points back at the shipped folder; palette use
    // counts then persist within the test.
    void usePalette(const QByteArray &xml);
    // Tests append file names straight to this path, so label files sit directly inside it.
    QString labelFolder() const { return TrainingContext::instance()->labelDirectory(); }

    // Parent of every project opened in init(); removed with the fixture.
    QTemporaryDir m_root;
    ROILabelStore *m_store = nullptr;
};

void TestTrainingLabels::initTestCase()
{
    // Every project lives under this directory, so nothing else can run if it could not be made.
    QVERIFY(m_root.isValid());
    m_store = ROILabelStore::instance();
}

void TestTrainingLabels::init()
{
    // The stores are singletons that keep their content between test functions, so each is emptied
    // before the next project opens.
    m_store->clear();
    TrainingImageList::instance()->clear();
    LabelColorList::instance()->clear();
    // The project is named after the running test function, so each test gets its own task and
    // label folders and reads no files left by another.
    openProject(m_root.path(), QString::fromLatin1(QTest::currentTestFunction()), QStringLiteral("OBJECT_DETECTION"));
}

void TestTrainingLabels::usePalette(const QByteArray &xml)
{
    QTemporaryDir *dir = new QTemporaryDir; // lives as long as the palette may be read again
    dir->setAutoRemove(true);
    // Only labelcolor.xml is in the temporary folder, so the reload sees exactly the given text.
    ZDConfig::instance()->setProgramFolderForTest(programFolderWith(dir->path(), QStringLiteral("labelcolor.xml"), xml));
    LabelColorPalette::instance()->reloadForTest();
    // Restored right after the reload, so any later read of program files sees the shipped folder
    // again.
    ZDConfig::instance()->setProgramFolderForTest(shippedProgramFolder());
    delete dir;
}

void TestTrainingLabels::loadAllSkipsOtherFiles()
{
    // The label folder is made by the store itself, also when only reading.
    QVERIFY(!QFileInfo::exists(TrainingContext::instance()->taskDirectory() + QStringLiteral("imageRoiLabel")));
    // loadAll succeeds on an absent folder, and the next check shows it creates it.
    QVERIFY(m_store->loadAll());
    const QString folder = labelFolder();
    QVERIFY(QFileInfo(folder).isDir());
    // PATH is replaced per file, so each file names a different image and the test can tell which
    // ones were read.
    const QByteArray file = R"({"image": "/i/PATH.png", "info": [{"index": 1, "uuid": "r1", "label": "cat"}]})";
    // Only "{a}" has a braced name and valid JSON; "notes" is not braced, "hislabel" is plain
    // text, "{broken}" is cut-off JSON and "{folder}" is a directory, yet loadAll still returns
    // true.
    QVERIFY(writeBytes(folder + QStringLiteral("{a}"), QByteArray(file).replace("PATH", "a")));
    QVERIFY(writeBytes(folder + QStringLiteral("notes"), QByteArray(file).replace("PATH", "notes")));
    QVERIFY(writeBytes(folder + QStringLiteral("hislabel"), "cat"));
    QVERIFY(writeBytes(folder + QStringLiteral("{broken}"), "{"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("{folder}")));
    QVERIFY(m_store->loadAll());

    // Starts at 7 so the check below shows history() overwrites it: 0 is the list in force for an
    // image that was loaded.
    int index = 7;
    ROILabelHistory history;
    m_store->history(QStringLiteral("/i/a.png"), index, history);
    QCOMPARE(index, 0);
    QCOMPARE(history.size(), 1);
    QCOMPARE(m_store->labelOf(QStringLiteral("/i/a.png"), QStringLiteral("r1")), QStringLiteral("cat"));
    // "notes" was not read because its name lacks the braces, so its image is unknown: index
    // becomes -1 and the history from the previous call is not touched.
    m_store->history(QStringLiteral("/i/notes.png"), index, history);
    QCOMPARE(index, -1);
    QCOMPARE(history.size(), 1); // left as it was
}

void TestTrainingLabels::vocabulary()
{
    // No "hislabel" exists yet in this fresh project, which reads as an empty vocabulary.
    QCOMPARE(m_store->readVocabulary(), QStringList());
    const QString path = labelFolder() + QStringLiteral("hislabel");
    // Backtick separated with empty pieces dropped: "cat``dog`" gives exactly cat and dog.
    QVERIFY(writeBytes(path, "cat``dog`"));
    QCOMPARE(m_store->readVocabulary(), QStringList({QStringLiteral("cat"), QStringLiteral("dog")}));

    // A text holding the separator would come back as two labels: it is left out.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("left out")));
    m_store->writeVocabulary({QStringLiteral("x"), QStringLiteral("a`b"), QStringLiteral("猫 é")});
    // The file holds the kept entries joined by one backtick, with no trailing separator and
    // without "a`b".
    QCOMPARE(readBytes(path), QByteArray("x`\xe7\x8c\xab \xc3\xa9"));
    QCOMPARE(m_store->readVocabulary(), QStringList({QStringLiteral("x"), QStringLiteral("猫 é")}));

    // A region keeps such a label in its label file, which is JSON.
    const QString uuid = listedImage(QStringLiteral("/i/a.png"));
    // One list in the history with index 0 in force; save(image) writes it to the file named by
    // the image's uuid.
    m_store->setHistory(QStringLiteral("/i/a.png"), {labelList({{QStringLiteral("r1"), QStringLiteral("a`b")}})}, 0);
    m_store->save(QStringLiteral("/i/a.png"));
    // After clear() only the file can supply the label, so the check below proves the backtick
    // survives the JSON round trip.
    m_store->clear();
    QVERIFY(m_store->loadLabelFile(uuid));
    QCOMPARE(m_store->labelOf(QStringLiteral("/i/a.png"), QStringLiteral("r1")), QStringLiteral("a`b"));
}

void TestTrainingLabels::saveAndDelete()
{
    const QString image = QStringLiteral("/i/a.png");
    const QString file = labelFolder() + listedImage(image);
    // Two lists in the history; index 0 selects the one holding "cat", so saving writes a file.
    m_store->setHistory(image, {labelList({{QStringLiteral("r1"), QStringLiteral("cat")}}), ROILabelList()}, 0);
    m_store->save(image);
    QVERIFY(QFileInfo(file).isFile());
    // The list in force is now the empty one: its file goes.
    m_store->setHistory(image, {labelList({{QStringLiteral("r1"), QStringLiteral("cat")}}), ROILabelList()}, 1);
    m_store->save(image);
    QVERIFY(!QFileInfo::exists(file));

    // Removing an image forgets it and deletes its file.
    m_store->setHistory(image, {labelList({{QStringLiteral("r1"), QStringLiteral("cat")}})}, 0);
    // save() without an image saves every image the store holds.
    m_store->save();
    QVERIFY(QFileInfo(file).isFile());
    m_store->removeImage(image);
    QVERIFY(!QFileInfo::exists(file));
    // Starts at 0 so the expected -1 shows the image is no longer known after removeImage.
    int index = 0;
    ROILabelHistory history;
    m_store->history(image, index, history);
    QCOMPARE(index, -1);
}

void TestTrainingLabels::saveAllInPathOrder()
{
    // /b is not in the image list: its file cannot be named, and saving stops there, so /a (before
    // it in path order) is written and /c (after it) is not.
    const QString a = listedImage(QStringLiteral("/a.png"));
    const QString c = listedImage(QStringLiteral("/c.png"));
    // Inserted in reverse so that the outcome follows path order, not insertion order.
    for (const QString &image : {QStringLiteral("/c.png"), QStringLiteral("/b.png"), QStringLiteral("/a.png")})
        m_store->setHistory(image, {labelList({{QStringLiteral("r"), image}})}, 0);
    m_store->save();
    QVERIFY(QFileInfo(labelFolder() + a).isFile());
    QVERIFY(!QFileInfo::exists(labelFolder() + c));
    // A uuid read from a project file that would name a place outside the folder stops it the
    // same way: /0.png comes first, so nothing is written at all.
    QVERIFY(QFile::remove(labelFolder() + a));
    // This record comes with its uuid already set, and the test expects the store to refuse a file
    // name built from it.
    TrainingImageRecord escaping;
    escaping.imageFilePathName = QStringLiteral("/0.png");
    escaping.uuid = QStringLiteral("../escaped");
    TrainingImageList::instance()->addImage(escaping);
    m_store->setHistory(QStringLiteral("/0.png"), {labelList({{QStringLiteral("r"), QStringLiteral("x")}})}, 0);
    m_store->save();
    QVERIFY(!QFileInfo::exists(TrainingContext::instance()->taskDirectory() + QStringLiteral("escaped")));
    QVERIFY(!QFileInfo::exists(labelFolder() + a));
    // Removing it deletes nothing outside the folder either.
    QVERIFY(writeBytes(TrainingContext::instance()->taskDirectory() + QStringLiteral("escaped"), "keep"));
    m_store->removeImage(QStringLiteral("/0.png"));
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->taskDirectory() + QStringLiteral("escaped")));
}

void TestTrainingLabels::laterFileWins()
{
    const QString folder = labelFolder();
    // Two files for the same image; {2} is loaded after {1}, and the image's history is replaced
    // rather than merged, so there is one list and "r" reads "two".
    QVERIFY(writeBytes(folder + QStringLiteral("{1}"),
                       R"({"image": "/i/a.png", "info": [{"index": 1, "uuid": "r", "label": "one"}]})"));
    QVERIFY(writeBytes(folder + QStringLiteral("{2}"),
                       R"({"image": "/i/a.png", "info": [{"index": 2, "uuid": "r", "label": "two"},
                                                         {"uuid": "s", "label": "no index"},
                                                         {"index": 2.5, "uuid": 3, "label": "odd"}]})"));
    // loadLabelFile takes a file name inside the label folder, not a path.
    QVERIFY(m_store->loadLabelFile(QStringLiteral("{1}")));
    QVERIFY(m_store->loadLabelFile(QStringLiteral("{2}")));
    QCOMPARE(m_store->labelOf(QStringLiteral("/i/a.png"), QStringLiteral("r")), QStringLiteral("two"));
    int index = -1;
    ROILabelHistory history;
    m_store->history(QStringLiteral("/i/a.png"), index, history);
    QCOMPARE(history.size(), 1);
    const ROILabelList list = history.first();
    // Three entries from {2}: the full one, one without "index", and one with a fractional index
    // and a numeric uuid.
    QCOMPARE(list.size(), 3);
    // An entry lacking a key keeps its defaults; a fraction is no index, a number no uuid.
    QCOMPARE(list.at(1).index, 0);
    QCOMPARE(list.at(1).uuid, QString());
    QCOMPARE(list.at(1).label, QString());
    QCOMPARE(list.at(2).index, 0);
    QCOMPARE(list.at(2).uuid, QString());
    QCOMPARE(list.at(2).label, QStringLiteral("odd"));

    // A missing file, a file without "info" and a name with a "../" part all return false.
    QVERIFY(!m_store->loadLabelFile(QStringLiteral("{missing}")));
    QVERIFY(writeBytes(folder + QStringLiteral("{noinfo}"), R"({"image": "/i/b.png"})"));
    QVERIFY(!m_store->loadLabelFile(QStringLiteral("{noinfo}")));
    QVERIFY(!m_store->loadLabelFile(QStringLiteral("../{1}")));
}

// loadAll takes the label files in name order (the later one of an image wins), and the per-image
// files are those QDir lists, in its orders: by name, and as the folder gives them.
void TestTrainingLabels::loadAllInNameOrder()
{
    const QString folder = labelFolder();
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        // Mixed-case names with numbers from i * 37 % 100, e.g. i = 1 gives "{b37}" and i = 2
        // gives "{C74}"; each file's label is its own name, so the label left at the end shows
        // which file was read last.
        const QString name = QStringLiteral("{%1%2}").arg(QChar(i % 2 ? 'a' + i % 26 : 'A' + i % 26)).arg(i * 37 % 100);
        names << name;
        QVERIFY(writeBytes(folder + name, QStringLiteral(R"({"image": "/i/a.png", "info": [{"index": 1, "uuid": "r", "label": "%1"}]})")
                                              .arg(name)
                                              .toUtf8()));
    }
    // Not per-image files: an unbraced name, a dot-prefixed name and a braced directory; none may
    // change the result.
    QVERIFY(writeBytes(folder + QStringLiteral("notes"), "{}"));
    QVERIFY(writeBytes(folder + QStringLiteral(".{hidden}"), "{}"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("{folder}")));
    QVERIFY(m_store->loadAll());
    // QStringList::sort compares case-sensitively, so upper-case names come before lower-case ones
    // and the last name is the one loadAll must read last.
    names.sort();
    QCOMPARE(m_store->labelOf(QStringLiteral("/i/a.png"), QStringLiteral("r")), names.last());

    // For both orders, perImageFilePaths must equal QDir's own listing filtered to braced names as
    // full paths; ".{hidden}" is listed by QDir::Hidden but dropped because it does not start with
    // a brace.
    for (const QDir::SortFlags sort : {QDir::SortFlags(QDir::Name), QDir::SortFlags(QDir::Unsorted)}) {
        QStringList listed;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, sort)) {
            if (name.startsWith(QLatin1Char('{')) && name.endsWith(QLatin1Char('}')))
                listed << folder + name;
        }
        QCOMPARE(trainingfile::perImageFilePaths(folder, QDir::Files | QDir::Hidden, sort), listed);
    }
}

void TestTrainingLabels::labelOfAndOutOfRange()
{
    const QString image = QStringLiteral("/i/a.png");
    const QString file = labelFolder() + listedImage(image);
    // Two entries share uuid "r"; labelOf returns the first one's label.
    m_store->setHistory(image, {labelList({{QStringLiteral("r"), QStringLiteral("first")}, {QStringLiteral("r"), QStringLiteral("second")}})}, 0);
    QCOMPARE(m_store->labelOf(image, QStringLiteral("r")), QStringLiteral("first"));
    QCOMPARE(m_store->labelOf(image, QStringLiteral("none")), QString());
    QCOMPARE(m_store->labelOf(QStringLiteral("/unknown"), QStringLiteral("r")), QString());
    m_store->save(image);
    // Kept to show that the out-of-range saves below leave the file byte for byte.
    const QByteArray saved = readBytes(file);

    // An index outside the history: no label, and saving neither writes nor deletes the file.
    for (int outside : {2, -1}) {
        // Index 2 is one past the two-list history and -1 is before it; each call to labelOf and
        // save logs a warning, hence one ignoreMessage per call.
        m_store->setHistory(image, {ROILabelList(), labelList({{QStringLiteral("r"), QStringLiteral("other")}})}, outside);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside the history")));
        QCOMPARE(m_store->labelOf(image, QStringLiteral("r")), QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside the history")));
        m_store->save(image);
        QCOMPARE(readBytes(file), saved);
    }
    // An empty history is skipped without a word.
    m_store->setHistory(image, ROILabelHistory(), 3);
    QCOMPARE(m_store->labelOf(image, QStringLiteral("r")), QString());
    m_store->save(image);
    QCOMPARE(readBytes(file), saved);
}

void TestTrainingLabels::labelFileRoundTrip()
{
    // Non-ASCII in both folder and file name, to check the path survives as the JSON "image"
    // value.
    const QString image = QStringLiteral("/图/猫 é.png");
    const QString uuid = listedImage(image);
    m_store->setHistory(image, {labelList({{QStringLiteral("r1"), QStringLiteral("猫 é")}, {QStringLiteral("r2"), QString()}})}, 0);
    m_store->save();
    QCOMPARE(pythonJson(labelFolder() + uuid),
             QByteArray(R"({"image": "/\u56fe/\u732b \u00e9.png", "info": [{"index": 1, "label": "\u732b \u00e9", "uuid": "r1"}, )"
                        R"({"index": 2, "label": "", "uuid": "r2"}]})"));
    m_store->clear();
    // loadAll finds the file by scanning the folder, not by the uuid.
    QVERIFY(m_store->loadAll());
    QCOMPARE(m_store->labelOf(image, QStringLiteral("r1")), QStringLiteral("猫 é"));
}

void TestTrainingLabels::colorsHandedOut()
{
    usePalette(kThreeColors);
    QStringList handed;
    // x, y, z take P1, P2, P3; w gets P1 again once all three are taken, and the repeated x gets
    // its own P1 back instead of a new colour.
    for (const QString &label : {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("w"), QStringLiteral("x")})
        handed.append(labelColorFor(label));
    QCOMPARE(handed, QStringList({"P1", "P2", "P3", "P1", "P1"}));
    // P1 is counted for x and for w, not for the repeated x.
    QCOMPARE(LabelColorPalette::instance()->colors().at(0).useCount, 2);
    // An empty label gets this fixed colour and no list entry, as the four-entry list below shows.
    QCOMPARE(labelColorFor(QString()), QStringLiteral("#00FF00"));
    QCOMPARE(colorNames(LabelColorList::instance()->colors()), QStringList({"x=P1", "y=P2", "z=P3", "w=P1"}));
    // The next project starts with the palette as this one left it: P1 is still taken.
    LabelColorList::instance()->clear();
    // Clearing the project's list leaves the palette counts (P1 two uses, P2 one) as they were, so
    // P1 is not what comes next.
    QCOMPARE(labelColorFor(QStringLiteral("next")), QStringLiteral("P2"));
}

void TestTrainingLabels::colorsReleased()
{
    usePalette(kThreeColors);
    for (const QString &label : {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("w")})
        labelColorFor(label);
    // A call naming only "x" leaves the list unchanged.
    releaseUnusedLabelColors({QStringLiteral("x")});
    QCOMPARE(colorNames(LabelColorList::instance()->colors()), QStringList({"x=P1", "y=P2", "z=P3", "w=P1"}));
    releaseUnusedLabelColors({QStringLiteral("x"), QStringLiteral("never given")});
    // After the second call "x" is gone, while w keeps its listed P1.
    QCOMPARE(colorNames(LabelColorList::instance()->colors()), QStringList({"y=P2", "z=P3", "w=P1"}));
    const PaletteColor p1 = LabelColorPalette::instance()->colors().at(0);
    QVERIFY(!p1.inUse);
    QCOMPARE(p1.useCount, 0);
    // w still gets the P1 its list entry holds.
    QCOMPARE(labelColorFor(QStringLiteral("w")), QStringLiteral("P1"));
    // The freed colour is the next one handed out.
    QCOMPARE(labelColorFor(QStringLiteral("v")), QStringLiteral("P1"));
}

void TestTrainingLabels::loadedColorStaysInUse()
{
    usePalette(kThreeColors);
    LabelColorList *list = LabelColorList::instance();
    // No labelColorList file yet, so load returns false.
    QVERIFY(!list->load());
    QVERIFY(writeBytes(TrainingContext::instance()->projectFolder() + QStringLiteral("labelColorList"),
                       R"([{"text": "x", "rgb": "P1"}, 5, {"text": "y"}])"));
    QVERIFY(list->load());
    QCOMPARE(colorNames(list->colors()), QStringList({"x=P1", "y="}));
    releaseUnusedLabelColors({QStringLiteral("x")});
    // Entries that came from the file are not removed by this call.
    QCOMPARE(colorNames(list->colors()), QStringList({"x=P1", "y="}));
    const PaletteColor p1 = LabelColorPalette::instance()->colors().at(0);
    QVERIFY(p1.inUse);
    // A colour marked in use by loading reads as inUse with a use count of -1.
    QCOMPARE(p1.useCount, -1);
    // Loading appends.
    QVERIFY(list->load());
    // The second load adds the file's two entries to the two already held, giving 4.
    QCOMPARE(list->colors().size(), 4);
}

void TestTrainingLabels::renameToLabelWithColor()
{
    usePalette(kThreeColors);
    labelColorFor(QStringLiteral("x"));
    labelColorFor(QStringLiteral("y"));
    // Renaming to a label that already has a colour drops x's entry and y keeps P2.
    renameLabelColor(QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(colorNames(LabelColorList::instance()->colors()), QStringList({"y=P2"}));
    renameLabelColor(QStringLiteral("y"), QStringLiteral("z"));
    // After renaming y to z, z reads P1, not y's P2.
    QCOMPARE(colorNames(LabelColorList::instance()->colors()), QStringList({"z=P1"}));
}

void TestTrainingLabels::colorsWithoutPalette()
{
    QTemporaryDir empty;
    // The empty folder has no labelcolor.xml, so the reload leaves the palette empty.
    ZDConfig::instance()->setProgramFolderForTest(empty.path());
    LabelColorPalette::instance()->reloadForTest();
    ZDConfig::instance()->setProgramFolderForTest(shippedProgramFolder());
    QCOMPARE(LabelColorPalette::instance()->colors().size(), 0);
    // With an empty palette a label gets no colour, while the empty label still gets the fixed
    // colour.
    QCOMPARE(labelColorFor(QStringLiteral("q")), QString());
    QCOMPARE(labelColorFor(QString()), QStringLiteral("#00FF00"));

    // A "Color" without "RGB" repeats the colour before it; element names are case-sensitive.
    usePalette("<P><Color><Desc>a</Desc><RGB>#111111</RGB></Color><Color><Desc>b</Desc></Color>"
               "<color><RGB>#222222</RGB></color><Color><Desc>c</Desc></Color></P>");
    QStringList seen;
    for (const PaletteColor &color : LabelColorPalette::instance()->colors())
        seen.append(color.desc + QLatin1Char('=') + color.rgb);
    // The lower-case "color" element gives no entry of its own, but its RGB is what "c", the entry
    // after it, repeats.
    QCOMPARE(seen, QStringList({"a=#111111", "b=#111111", "c=#222222"}));
}

void TestTrainingLabels::colorListRoundTrip()
{
    usePalette(kThreeColors);
    labelColorFor(QStringLiteral("猫 é"));
    labelColorFor(QStringLiteral("dog"));
    // Writes labelColorList in the project folder, which load() reads back below.
    LabelColorList::instance()->save();
    QCOMPARE(pythonJson(TrainingContext::instance()->projectFolder() + QStringLiteral("labelColorList")),
             QByteArray(R"([{"rgb": "P1", "text": "\u732b \u00e9"}, {"rgb": "P2", "text": "dog"}])"));
    LabelColorList::instance()->clear();
    QVERIFY(LabelColorList::instance()->load());
    // Read back in the saved order with the non-ASCII text intact.
    QCOMPARE(colorNames(LabelColorList::instance()->colors()), QStringList({"猫 é=P1", "dog=P2"}));
}

void TestTrainingLabels::shippedPalette()
{
    // The real program folder, not one made by usePalette.
    ZDConfig::instance()->setProgramFolderForTest(shippedProgramFolder());
    LabelColorPalette::instance()->reloadForTest();
    const QList<PaletteColor> colors = LabelColorPalette::instance()->colors();
    QVERIFY(colors.size() >= 12);
    QSet<QString> distinct;
    for (const PaletteColor &color : colors) {
        // Each RGB must parse as a QColor name; the message shows the bad text.
        QVERIFY2(QColor::isValidColor(color.rgb), qPrintable(color.rgb));
        // Compared by QColor::name() so two spellings of the same colour count as one.
        distinct.insert(QColor(color.rgb).name());
        QVERIFY(!color.desc.isEmpty());
    }
    QCOMPARE(distinct.size(), colors.size());
    // The shipped palette must hold neither of these colours; #00ff00 is the one an empty label
    // gets.
    QVERIFY(!distinct.contains(QStringLiteral("#00ff00")));
    QVERIFY(!distinct.contains(QStringLiteral("#ffff00")));
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestTrainingLabels)
#include "tst_training_labels.moc"
