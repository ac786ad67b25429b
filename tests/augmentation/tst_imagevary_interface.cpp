// The library as the program sees it: its exported surface, the list of images, the kind
// folders, the numbering of copies, and what becomes of bad files in the list.

#include "AugmentFixture.h"
#include "Frame.h"
#include "Kinds.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
#include <link.h>

using namespace augtest;

namespace {

// The list is kept in the order QStringList::sort gives, which is case-sensitive, because it is
// compared with nm's sorted names. That is why imageAugFromFoder comes before imageAugmentation.
const QStringList kExports = {"applyBrightness",      "applyContrastRatio", "applyNoise",
                              "applyPerspectiveTransform", "applyRotation",  "applyTranslation",
                              "imageAugFromFoder",    "imageAugmentation"};

// A 1 x 1 GIF, a format OpenCV 4.6 cannot read.
const QByteArray kTinyGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff0000002c00000000010001000002024401003b");

// Builds a rectangle annotation from (w / 4, h / 4) to (w / 2, h / 2) using integer division; for
// 20 x 20 it runs from (5, 5) to (10, 10).
json oneRectangle(int w, int h)
{
    return annotation(json::array({shape("rectangle", {{w / 4, h / 4}, {w / 2, h / 2}})}), w, h);
}

// min = max: every draw gives that value, whichever generator runs.
ImageAugIntRange fixed(int value, int count)
{
    return {value, value, 1, count};
}

// Returns true when this test is built with AddressSanitizer. GCC defines __SANITIZE_ADDRESS__ and
// Clang answers __has_feature(address_sanitizer); any other case falls through to false.
bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// The sanitizer runtime libraries loaded into this program, ':'-separated: a program that loads
// the sanitized library must load them first (LD_PRELOAD).
QByteArray sanitizerRuntimes()
{
    QByteArrayList found;
    // dl_iterate_phdr calls the lambda once for each loaded object, and returning 0 lets it go on
    // through all of them. Only the file name after the last '/' is matched, but the full path is
    // kept for LD_PRELOAD.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            const QByteArray name(info->dlpi_name);
            // When the name has no '/', lastIndexOf gives -1 and mid(0) keeps the whole name.
            const QByteArray file = name.mid(name.lastIndexOf('/') + 1);
            if (file.startsWith("libasan.so") || file.startsWith("libubsan.so"))
                static_cast<QByteArrayList *>(data)->append(name);
            return 0;
        },
        &found);
    return found.join(':');
}

// Makes its first copy, then fails the way OpenCV does.
class FailingKind : public imagevary::BlockVariation<ImageAugIntRange>
{
public:
    using BlockVariation::BlockVariation;
    const char *kindName() const override { return "failing"; }
    // draw returns 0 without reading the draw source, so an empty ScriptedDraws is enough.
    int draw(imagevary::DrawSource &, cv::Size) override { return 0; }
    std::string prefix() const override { return "failing-"; }
    imagevary::ShapesVariant shapesVariant() const override { return imagevary::ShapesVariant::Rectangles; }
    std::string saveFailure() const override { return "Failed to save failing image: "; }
    // make is const yet has to count its calls, hence the mutable m_made. The first call returns a
    // clone of the source; the second raises a cv::Exception whose message spans two lines.
    cv::Mat make(const cv::Mat &source, imagevary::DrawSource &) const override
    {
        if (++m_made > 1)
            cv::error(cv::Error::StsNoMem, "out of memory\nsecond line", "make", __FILE__, __LINE__);
        return source.clone();
    }

private:
    mutable int m_made = 0;
};

} // namespace

class TestImageVaryInterface : public QObject
{
    Q_OBJECT

private slots:
    void exportsOnlyTheEightNames();
    void loadsThroughDlopen();
    void ctypesLaysOutTheRecord();
    void refusesArguments_data();
    void refusesArguments();
    void skipsNullEntries();
    void imagePathTest_data();
    void imagePathTest();
    void listGoesOnPastRejectedAndUnreadable();
    void copiesKeepFormatAndExtension();
    void kindFolderPaths_data();
    void kindFolderPaths();
    void unknownModeFailsEveryImage();
    void onlyFlagByteOneRuns();
    void countZeroStillNeedsTheAnnotation();
    void folderTakenByAFile();
    void numbersRunAcrossImagesAndKinds();
    void kindFailures_data();
    void kindFailures();
    void badAnnotations_data();
    void badAnnotations();
    void otherFailuresEndTheOperation();
};

// nm -D --defined-only prints each defined dynamic symbol as address, type and name, and only
// three-field lines are kept. Once sorted, they must equal kExports exactly. readelf's dynamic
// section must then list OpenCV core as needed and no Qt library.
void TestImageVaryInterface::exportsOnlyTheEightNames()
{
    const oracle::Result nm = oracle::run("nm", {"-D", "--defined-only", IMAGEVARY_LIBRARY_PATH});
    QCOMPARE(nm.exitCode, 0);
    QStringList names;
    for (const QByteArray &line : nm.out.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3)
            names << QString::fromLatin1(fields[2]);
    }
    names.sort();
    QCOMPARE(names, kExports);

    const oracle::Result readelf = oracle::run("readelf", {"-d", IMAGEVARY_LIBRARY_PATH});
    QCOMPARE(readelf.exitCode, 0);
    QVERIFY(readelf.out.contains("libopencv_core"));
    QVERIFY2(!readelf.out.contains("libQt"), readelf.out.constData());
}

// RTLD_NOW resolves every symbol at load time, so an unresolved one makes dlopen fail rather than
// a later call. RTLD_LOCAL keeps the library's symbols out of the global scope. The entry point is
// reached only through dlsym, with its signature spelled out as Entry.
void TestImageVaryInterface::loadsThroughDlopen()
{
    QTemporaryDir dir;
    const QString image = writeAnnotated(dir.path(), "cat.png", patternImage(40, 30), oneRectangle(40, 30));
    void *library = dlopen(IMAGEVARY_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(library, dlerror());
    using Entry = int (*)(char **, int, ImageAugParams *, int *);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "imageAugFromFoder"));
    QVERIFY(entry);

    const QByteArray root = dir.path().toUtf8(), path = image.toUtf8();
    char *files[] = {const_cast<char *>(path.constData())};
    ImageAugParams params = noKinds(root.constData());
    params.rotationEnabled = 1;
    // min = max = 0 with count 2 asks for two rotation copies of the one image.
    params.rotation = fixed(0, 2);
    int counter = 0;
    int rc = -99;
    capture([&] { rc = entry(files, 1, &params, &counter); });
    // The library is closed before any check, because a failing QCOMPARE returns at once and would
    // leave it loaded.
    dlclose(library);
    QCOMPARE(rc, 0);
    QCOMPARE(counter, 2);
    // Rotation copies are named rotation-N but go into a folder called rotate.
    QCOMPARE(filesIn(dir.path() + "/rotate"), QStringList({"rotation-0.json", "rotation-0.png", "rotation-1.json", "rotation-1.png"}));
}

// Python's ctypes lays out its own copy of ImageAugParams and calls the list entry point. A result
// of 0 3 shows that the contrast block, the fifth range, was read at the right offset.
void TestImageVaryInterface::ctypesLaysOutTheRecord()
{
    // The sanitized library needs its runtime first in Python's process; Python's own leaks at its
    // exit are not ours. The variables go back as they were once Python has run.
    QList<QPair<const char *, QByteArray>> saved;
    // The environment is changed only in a sanitized build. Each variable's earlier value is saved
    // first, with a null QByteArray standing for one that was unset.
    if (sanitized()) {
        QVERIFY(!sanitizerRuntimes().isEmpty());
        for (const char *name : {"LD_PRELOAD", "ASAN_OPTIONS"})
            saved.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
        qputenv("LD_PRELOAD", sanitizerRuntimes());
        qputenv("ASAN_OPTIONS", "detect_leaks=0");
    }
    QTemporaryDir dir;
    const QString image = writeAnnotated(dir.path(), "cat.png", patternImage(40, 30), oneRectangle(40, 30));
    // ctypes lays the record out on its own; a wrong offset would read another block.
    const QString script = QStringLiteral(R"(
import ctypes, sys
class IntRange(ctypes.Structure):
    _fields_ = [("min", ctypes.c_int32), ("max", ctypes.c_int32), ("step", ctypes.c_int32), ("count", ctypes.c_int32)]
class RealRange(ctypes.Structure):
    _fields_ = [("min", ctypes.c_double), ("max", ctypes.c_double), ("step", ctypes.c_double), ("count", ctypes.c_int32)]
class Params(ctypes.Structure):
    _fields_ = [("outputRoot", ctypes.c_char_p), ("mode", ctypes.c_int32)] + \
        [(n, ctypes.c_uint8) for n in ("t", "r", "p", "b", "c", "n")] + \
        [("translation", IntRange), ("rotation", IntRange), ("perspective", IntRange),
         ("brightness", RealRange), ("contrast", RealRange), ("noise", IntRange)]
assert ctypes.sizeof(Params) == 152
lib = ctypes.CDLL(sys.argv[1])
p = Params(outputRoot=sys.argv[2].encode(), mode=1, c=1, n=0)
p.contrast = RealRange(2.0, 2.0, 1.0, 3)
files = (ctypes.c_char_p * 1)(sys.argv[3].encode())
counter = ctypes.c_int(0)
rc = lib.imageAugFromFoder(files, 1, ctypes.byref(p), ctypes.byref(counter))
print(rc, counter.value)
)");
    // The script receives the library path, the output root and the image as argv[1] to argv[3].
    const oracle::Result r =
        oracle::run(oracle::python(), {"-c", script, IMAGEVARY_LIBRARY_PATH, dir.path(), image});
    // The variables are restored before any check, so a failing check cannot leave LD_PRELOAD set
    // for processes started later.
    for (const auto &variable : saved) {
        if (variable.second.isNull())
            qunsetenv(variable.first);
        else
            qputenv(variable.first, variable.second);
    }
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Only the last line of output is compared, since the library's folder messages come first; "0
    // 3" is the return code and three contrast copies. Three copies with their annotations make
    // six files, and the disabled noise kind leaves no folder.
    QCOMPARE(r.out.trimmed().split('\n').last(), QByteArray("0 3"));
    QCOMPARE(filesIn(dir.path() + "/contrast").size(), 6);
    QVERIFY(!QDir(dir.path() + "/noise").exists());
}

// Each row spoils one argument of the list entry point. The root column holds R for the temporary
// folder, a null QByteArray for a null pointer, and an empty one for an empty string.
void TestImageVaryInterface::refusesArguments_data()
{
    QTest::addColumn<bool>("nullFiles");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("nullParams");
    QTest::addColumn<bool>("nullCounter");
    QTest::addColumn<QByteArray>("root");
    QTest::newRow("null files") << true << 1 << false << false << QByteArray("R");
    QTest::newRow("count 0") << false << 0 << false << false << QByteArray("R");
    QTest::newRow("count -1") << false << -1 << false << false << QByteArray("R");
    QTest::newRow("null params") << false << 1 << true << false << QByteArray("R");
    QTest::newRow("null counter") << false << 1 << false << true << QByteArray("R");
    QTest::newRow("null root") << false << 1 << false << false << QByteArray();
    QTest::newRow("empty root") << false << 1 << false << false << QByteArray("");
}

void TestImageVaryInterface::refusesArguments()
{
    QFETCH(bool, nullFiles);
    QFETCH(int, count);
    QFETCH(bool, nullParams);
    QFETCH(bool, nullCounter);
    QFETCH(QByteArray, root);
    QTemporaryDir dir;
    const QString image = writeAnnotated(dir.path(), "cat.png", patternImage(20, 20), oneRectangle(20, 20));
    const QByteArray path = image.toUtf8(), rootPath = dir.path().toUtf8();
    char *files[] = {const_cast<char *>(path.constData())};
    // root.isNull() tells QByteArray() apart from QByteArray(""), which is empty but not null, so
    // the last two rows reach the library as nullptr and "" respectively.
    ImageAugParams params = noKinds(root == "R" ? rootPath.constData() : root.isNull() ? nullptr : "");
    params.translationEnabled = params.noiseEnabled = 1;
    params.translation = fixed(0, 1);
    int counter = 0;

    int listRc = 0, imageRc = 0;
    const Captured c = capture([&] {
        listRc = imageAugFromFoder(nullFiles ? nullptr : files, count, nullParams ? nullptr : &params,
                                   nullCounter ? nullptr : &counter);
        // The single-image entry point is tried only on the bad-root rows, since it takes no file
        // list or count to spoil and needs params and counter present.
        if (!nullParams && !nullCounter && root != "R")
            imageRc = imageAugmentation(path.constData(), &params, &counter);
    });
    QCOMPARE(listRc, -1);
    // imageRc stays at 0 whenever that call is skipped.
    QCOMPARE(imageRc, root != "R" ? -1 : 0);
    // Refusal must be silent: nothing on standard output or error, nothing beside cat.png and
    // cat.json, and no copy counted.
    QCOMPARE(c.out + c.err, QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2); // cat.png, cat.json
    QCOMPARE(counter, 0);
}

// A null entry is reported on one error line mentioning null and then skipped. The next image is
// still copied, and the call as a whole returns 0.
void TestImageVaryInterface::skipsNullEntries()
{
    QTemporaryDir dir;
    const QByteArray path = writeAnnotated(dir.path(), "cat.png", patternImage(20, 20), oneRectangle(20, 20)).toUtf8();
    const QByteArray root = dir.path().toUtf8();
    char *files[] = {nullptr, const_cast<char *>(path.constData())};
    ImageAugParams params = noKinds(root.constData());
    params.translationEnabled = 1;
    params.translation = fixed(0, 1);
    int counter = 0, rc = -99;
    const Captured c = capture([&] { rc = imageAugFromFoder(files, 2, &params, &counter); });
    QCOMPARE(rc, 0);
    QCOMPARE(c.errLines().size(), 1);
    QVERIFY(c.errLines().first().contains("null"));
    QCOMPARE(counter, 1);
}

// Extensions are matched regardless of case and only the last suffix counts. .tif is refused while
// .tiff is accepted, and a dot in a folder name does not make a path an image.
void TestImageVaryInterface::imagePathTest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("image");
    QTest::newRow("upper-case JPG") << "/p/photo.JPG" << true;
    QTest::newRow("jpeg") << "/p/a.jpeg" << true;
    QTest::newRow("png") << "/p/a.png" << true;
    QTest::newRow("bmp") << "/p/a.bmp" << true;
    QTest::newRow("gif") << "/p/a.gif" << true;
    QTest::newRow("tiff") << "/p/a.TIFF" << true;
    QTest::newRow("webp") << "/p/a.webp" << true;
    QTest::newRow("ico") << "/p/a.ico" << true;
    QTest::newRow("tif") << "/p/photo.tif" << false;
    QTest::newRow("txt") << "/p/notes.txt" << false;
    QTest::newRow("archive") << "/p/archive.jpg.zip" << false;
    QTest::newRow("dotted folder") << "/p.png/photo" << false;
}

void TestImageVaryInterface::imagePathTest()
{
    QFETCH(QString, path);
    QFETCH(bool, image);
    QCOMPARE(imagevary::isImagePath(path.toStdString()), image);
}

// The list has six entries: a good JPG, three names refused by extension, a GIF that passes the
// name test but cannot be read, and a good PNG. Every failure is reported on stderr in list order
// and the call still returns 0, with copies made only for the two good images.
void TestImageVaryInterface::listGoesOnPastRejectedAndUnreadable()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    const cv::Mat picture = patternImage(24, 16);
    QStringList paths;
    paths << writeAnnotated(d, "photo.JPG", picture, oneRectangle(24, 16));
    for (const char *name : {"photo.tif", "notes.txt", "archive.jpg.zip"}) {
        writeText(d + '/' + name, "x");
        paths << d + '/' + name;
    }
    // The GIF gets an annotation of its own, so its failure comes from reading the image and not
    // from a missing JSON file.
    writeText(d + "/anim.gif", kTinyGif);
    writeText(d + "/anim.json", QByteArray::fromStdString(oneRectangle(1, 1).dump()));
    paths << d + "/anim.gif";
    paths << writeAnnotated(d, "last.png", picture, oneRectangle(24, 16));

    // files holds pointers into bytes, so bytes must stay alive and unchanged until the list call
    // returns.
    std::vector<QByteArray> bytes;
    std::vector<char *> files;
    for (const QString &p : paths)
        bytes.push_back(p.toUtf8());
    for (QByteArray &b : bytes)
        files.push_back(b.data());
    const QByteArray root = d.toUtf8();
    ImageAugParams params = noKinds(root.constData());
    params.translationEnabled = 1;
    params.translation = fixed(0, 1);
    int counter = 0, rc = -99;
    const Captured c = capture([&] { rc = imageAugFromFoder(files.data(), int(files.size()), &params, &counter); });
    QCOMPARE(rc, 0);
    QCOMPARE(c.errLines(), QStringList({d + "/photo.tif is not image path! ", d + "/notes.txt is not image path! ",
                                        d + "/archive.jpg.zip is not image path! ",
                                        "Error: Image not found or the path is incorrect",
                                        d + "/anim.gif augment failed... "}));
    // Copies keep the source's extension, case included, so the first copy is translation-0.JPG
    // and the second translation-1.png.
    QCOMPARE(filesIn(d + "/translation"),
             QStringList({"translation-0.JPG", "translation-0.json", "translation-1.json", "translation-1.png"}));
    QCOMPARE(counter, 2);
}

// Five images in different formats each get one brightness copy, and the shared counter numbers
// them 0 to 4 in the order they are written. Each copy must keep its extension and size and start
// with its format's signature bytes at the given offset. Its annotation's imagePath must name the
// copy with that same extension.
void TestImageVaryInterface::copiesKeepFormatAndExtension()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    const struct
    {
        const char *name;
        QByteArray magic;
        int offset;
    } formats[] = {{"a.jpeg", QByteArray::fromHex("ffd8ff"), 0}, {"b.bmp", "BM", 0}, {"c.tiff", "II*", 0},
                   {"d.webp", "WEBP", 8},  {"e.JPG", QByteArray::fromHex("ffd8ff"), 0}};
    int counter = 0;
    const QByteArray root = d.toUtf8();
    ImageAugParams params = noKinds(root.constData());
    params.brightnessEnabled = 1;
    // min = max = 0 with step 1 and count 1 makes exactly one copy of each image.
    params.brightness = {0, 0, 1, 1};
    for (const auto &f : formats) {
        const QByteArray path = writeAnnotated(d, f.name, patternImage(32, 24), oneRectangle(32, 24)).toUtf8();
        char *files[] = {const_cast<char *>(path.constData())};
        capture([&] { imageAugFromFoder(files, 1, &params, &counter); });
    }
    QCOMPARE(counter, 5);
    for (int n = 0; n < 5; ++n) {
        // section('.', 1) takes everything after the first dot, so a.jpeg gives jpeg and e.JPG
        // keeps JPG.
        const QString ext = QString(formats[n].name).section('.', 1);
        const QString copy = QString("%1/brightness/brightness-%2.%3").arg(d).arg(n).arg(ext);
        QVERIFY2(readText(copy).mid(formats[n].offset, formats[n].magic.size()) == formats[n].magic, qPrintable(copy));
        QCOMPARE(readImage(copy).size(), cv::Size(32, 24));
        QCOMPARE(QString::fromStdString(readJson(QString("%1/brightness/brightness-%2.json").arg(d).arg(n))["imagePath"]),
                 QString("brightness-%1.%2").arg(n).arg(ext));
    }
}

void TestImageVaryInterface::kindFolderPaths_data()
{
    QTest::addColumn<QString>("rootName");
    QTest::addColumn<QString>("folderLine");
    QTest::addColumn<QString>("copy");
    // A root with a backslash joins its kind folders with one, while files inside a kind folder
    // are always joined with '/'.
    QTest::newRow("backslashes") << "proj\\aug" << "proj\\aug\\translation" << "proj\\aug\\translation/translation-0.png";
    QTest::newRow("trailing slash") << "aug/" << "aug//translation" << "aug/translation/translation-0.png";
}

// On Linux a backslash is an ordinary file-name character. The backslash row's kind folder is
// therefore a new folder literally named proj\aug\translation beside the root, not inside it. The
// trailing-slash row announces aug//translation, but the file system reads // as /, so the copy
// lands in aug/translation.
void TestImageVaryInterface::kindFolderPaths()
{
    QFETCH(QString, rootName);
    QFETCH(QString, folderLine);
    QFETCH(QString, copy);
    QTemporaryDir dir;
    const QString d = dir.path();
    QDir(d).mkdir(rootName);
    const QByteArray root = (d + '/' + rootName).toUtf8();
    const QByteArray path = writeAnnotated(d, "cat.png", patternImage(20, 20), oneRectangle(20, 20)).toUtf8();
    ImageAugParams params = noKinds(root.constData());
    params.translationEnabled = 1;
    params.translation = fixed(0, 1);
    int counter = 0, rc = -99;
    const Captured c = capture([&] { rc = imageAugmentation(path.constData(), &params, &counter); });
    QCOMPARE(rc, 0);
    // The new folder is announced once on standard output, as the root, a separator and the kind's
    // folder name.
    QCOMPARE(c.outLines(), QStringList("Directory does not exist, creating: " + d + '/' + folderLine));
    QVERIFY2(QFile::exists(d + '/' + copy), qPrintable(copy));
}

// Mode 2 is given to noKinds. Both entries, the same file twice, fail with a line each, yet the
// list call returns 0 and no kind folder is made.
void TestImageVaryInterface::unknownModeFailsEveryImage()
{
    QTemporaryDir dir;
    const QByteArray path = writeAnnotated(dir.path(), "cat.png", patternImage(20, 20), oneRectangle(20, 20)).toUtf8();
    const QByteArray root = dir.path().toUtf8();
    char *files[] = {const_cast<char *>(path.constData()), const_cast<char *>(path.constData())};
    ImageAugParams params = noKinds(root.constData(), 2);
    params.translationEnabled = params.noiseEnabled = 1;
    params.translation = params.noise = fixed(0, 1);
    int counter = 0, rc = -99;
    const Captured c = capture([&] { rc = imageAugFromFoder(files, 2, &params, &counter); });
    QCOMPARE(rc, 0);
    QCOMPARE(c.errLines(), QStringList({path + " augment failed... ", path + " augment failed... "}));
    QVERIFY(!QDir(dir.path() + "/translation").exists());
    QVERIFY(!QDir(dir.path() + "/noise").exists());
}

// A flag byte of 2 does not enable a kind, so translation makes no folder. Rotation and noise each
// make one copy, which brings the counter to 2.
void TestImageVaryInterface::onlyFlagByteOneRuns()
{
    QTemporaryDir dir;
    const QByteArray path = writeAnnotated(dir.path(), "cat.png", patternImage(20, 20), oneRectangle(20, 20)).toUtf8();
    const QByteArray root = dir.path().toUtf8();
    ImageAugParams params = noKinds(root.constData());
    params.translationEnabled = 2;
    params.noiseEnabled = 1;
    params.rotationEnabled = 1;
    params.translation = params.rotation = params.noise = fixed(0, 1);
    int counter = 0, rc = -99;
    const Captured c = capture([&] { rc = imageAugmentation(path.constData(), &params, &counter); });
    QCOMPARE(rc, 0);
    // Rotation's folder is made and filled before noise's.
    QCOMPARE(c.outLines(), QStringList({"Directory does not exist, creating: " + root + "/rotate",
                                        "Directory does not exist, creating: " + root + "/noise"}));
    QVERIFY(!QDir(dir.path() + "/translation").exists());
    QCOMPARE(counter, 2);
}

// With count 0 nothing is copied, but the annotation is still opened. The bare image fails with -3
// and names its missing JSON file, while the annotated one returns 0. The folder ends up holding
// only bare.png, cat.png and cat.json.
void TestImageVaryInterface::countZeroStillNeedsTheAnnotation()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeImage(d + "/bare.png", patternImage(20, 20));
    const QByteArray bare = (d + "/bare.png").toUtf8(), out = d.toUtf8();
    const QByteArray annotated = writeAnnotated(d, "cat.png", patternImage(20, 20), oneRectangle(20, 20)).toUtf8();
    const ImageAugIntRange none = fixed(0, 0);
    int counter = 0, missing = -99, present = -99;
    const Captured c = capture([&] {
        missing = applyTranslation(bare.constData(), out.constData(), &none, &counter);
        present = applyTranslation(annotated.constData(), out.constData(), &none, &counter);
    });
    QCOMPARE(missing, -3);
    QCOMPARE(present, 0);
    QCOMPARE(c.errLines(), QStringList("Failed to open JSON file: " + d + "/bare.json"));
    QCOMPARE(filesIn(d).size(), 3);
}

// A plain file sits where the contrast folder should go. The single-image call announces the
// folder, reports it both as existing and as failing to be made, and returns -7. In the list call
// the same failure only marks each image as failed, and the list still returns 0.
void TestImageVaryInterface::folderTakenByAFile()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeText(d + "/contrast", "not a folder");
    const QByteArray path = writeAnnotated(d, "cat.png", patternImage(20, 20), oneRectangle(20, 20)).toUtf8();
    const QByteArray second = writeAnnotated(d, "dog.png", patternImage(20, 20), oneRectangle(20, 20)).toUtf8();
    const QByteArray root = d.toUtf8();
    ImageAugParams params = noKinds(root.constData());
    params.contrastEnabled = 1;
    params.contrast = {1, 1, 1, 1};
    int counter = 0, rc = -99;
    Captured c = capture([&] { rc = imageAugmentation(path.constData(), &params, &counter); });
    QCOMPARE(rc, -7);
    QCOMPARE(c.outLines(), QStringList("Directory does not exist, creating: " + d + "/contrast"));
    QCOMPARE(c.errLines(), QStringList({"Directory already exists: " + d + "/contrast",
                                        "Failed to create directory: " + d + "/contrast"}));

    char *files[] = {const_cast<char *>(path.constData()), const_cast<char *>(second.constData())};
    c = capture([&] { rc = imageAugFromFoder(files, 2, &params, &counter); });
    QCOMPARE(rc, 0);
    QCOMPARE(c.errLines().filter("augment failed... ").size(), 2);
}

// The counter is shared across images and kinds, and each image runs translation before rotation.
// a.png takes translation 0 to 2 and rotation 3 and 4; b.png takes translation 5 to 7 and rotation
// 8 and 9, ten copies in all.
void TestImageVaryInterface::numbersRunAcrossImagesAndKinds()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    const QByteArray a = writeAnnotated(d, "a.png", patternImage(30, 20), oneRectangle(30, 20)).toUtf8();
    const QByteArray b = writeAnnotated(d, "b.png", patternImage(30, 20), oneRectangle(30, 20)).toUtf8();
    char *files[] = {const_cast<char *>(a.constData()), const_cast<char *>(b.constData())};
    const QByteArray root = d.toUtf8();
    ImageAugParams params = noKinds(root.constData());
    params.translationEnabled = params.rotationEnabled = 1;
    params.translation = fixed(0, 3);
    params.rotation = fixed(0, 2);
    int counter = 0, rc = -99;
    capture([&] { rc = imageAugFromFoder(files, 2, &params, &counter); });
    QCOMPARE(rc, 0);
    QCOMPARE(counter, 10);
    QStringList translation, rotation;
    for (int n : {0, 1, 2, 5, 6, 7})
        translation << QString("translation-%1.json").arg(n) << QString("translation-%1.png").arg(n);
    for (int n : {3, 4, 8, 9})
        rotation << QString("rotation-%1.json").arg(n) << QString("rotation-%1.png").arg(n);
    translation.sort();
    rotation.sort();
    QCOMPARE(filesIn(d + "/translation"), translation);
    QCOMPARE(filesIn(d + "/rotate"), rotation);
}

// kind picks one of the six apply functions, and saveFailure is the text that opens that
// function's save error.
void TestImageVaryInterface::kindFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("saveFailure");
    QTest::newRow("translation") << 0 << "Failed to save translated image: ";
    QTest::newRow("rotation") << 1 << "Failed to save rotated image: ";
    QTest::newRow("perspective") << 2 << "Failed to save transformed image: ";
    QTest::newRow("brightness") << 3 << "Failed to save brightness image: ";
    QTest::newRow("contrast") << 4 << "Failed to save contrast image: ";
    QTest::newRow("noise") << 5 << "Failed to save noise image: ";
}

// Three failures are tried in the order the checks meet them. A missing image gives -2, an image
// without an annotation gives -3, and a good image with an output folder that does not exist gives
// -5. The last case shows that the apply functions write into outDir as given without creating it,
// and that the save error names a path inside that folder.
void TestImageVaryInterface::kindFailures()
{
    QFETCH(int, kind);
    QFETCH(QString, saveFailure);
    QTemporaryDir dir;
    const QString d = dir.path();
    const QByteArray image = writeAnnotated(d, "cat.png", patternImage(30, 20), oneRectangle(30, 20)).toUtf8();
    writeImage(d + "/bare.png", patternImage(30, 20));
    const QByteArray bare = (d + "/bare.png").toUtf8(), missing = (d + "/none.png").toUtf8();
    const QByteArray noFolder = (d + "/absent").toUtf8(), out = d.toUtf8();
    const ImageAugIntRange ints = fixed(0, 1);
    const ImageAugRealRange reals = {1, 1, 1, 1};
    // Integer kinds get min = max = 0 and real kinds min = max = 1, each with one copy. A fresh
    // counter for each call keeps copy numbering out of the picture.
    const auto run = [&](const QByteArray &file, const QByteArray &outDir) {
        int counter = 0;
        switch (kind) {
        case 0: return applyTranslation(file, outDir, &ints, &counter);
        case 1: return applyRotation(file, outDir, &ints, &counter);
        case 2: return applyPerspectiveTransform(file, outDir, &ints, &counter);
        case 3: return applyBrightness(file, outDir, &reals, &counter);
        case 4: return applyContrastRatio(file, outDir, &reals, &counter);
        default: return applyNoise(file, outDir, &ints, &counter);
        }
    };
    int rc = 0;
    Captured c = capture([&] { rc = run(missing, out); });
    QCOMPARE(rc, -2);
    QCOMPARE(c.errLines(), QStringList("Error: Image not found or the path is incorrect"));
    c = capture([&] { rc = run(bare, out); });
    QCOMPARE(rc, -3);
    QCOMPARE(c.errLines(), QStringList("Failed to open JSON file: " + d + "/bare.json"));
    c = capture([&] { rc = run(image, noFolder); });
    QCOMPARE(rc, -5);
    QCOMPARE(c.errLines().size(), 1);
    QVERIFY2(c.errLines().first().startsWith(saveFailure + noFolder + '/'), qPrintable(c.err));
}

// Every row must fail to parse: broken syntax, wrong types for points, for a point, for
// shape_type, for shapes or for the root, a file over 64 MiB, and arrays nested 300 deep. BIG is a
// marker that badAnnotations turns into the oversized file, not JSON text.
void TestImageVaryInterface::badAnnotations_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("invalid JSON") << QByteArray("{\"shapes\": [");
    QTest::newRow("points as a string")
        << QByteArray(R"({"shapes": [{"shape_type": "polygon", "points": "1,2 3,4 5,6"}]})");
    QTest::newRow("point of one number")
        << QByteArray(R"({"shapes": [{"shape_type": "polygon", "points": [[1], [2, 3], [4, 5]]}]})");
    QTest::newRow("shape_type not a string")
        << QByteArray(R"({"shapes": [{"shape_type": 4, "points": [[1, 2], [3, 4]]}]})");
    QTest::newRow("shapes an object") << QByteArray(R"({"shapes": {"shape_type": "polygon"}})");
    QTest::newRow("root an array") << QByteArray("[1, 2]");
    QTest::newRow("over 64 MiB") << QByteArray("BIG");
    QTest::newRow("300 levels") << QByteArray(R"({"shapes": [], "deep": )") + QByteArray(300, '[') +
                                        QByteArray(300, ']') + "}";
}

void TestImageVaryInterface::badAnnotations()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString d = dir.path();
    writeImage(d + "/bad.png", patternImage(30, 20));
    // For BIG the file starts a string that never closes and is then grown to 64 MiB plus one
    // byte, 67108865 bytes in all.
    writeText(d + "/bad.json", text == "BIG" ? QByteArray("{\"shapes\": [], \"x\": \"") : text);
    if (text == "BIG")
        QVERIFY(QFile::resize(d + "/bad.json", (64 << 20) + 1));
    const QByteArray bad = (d + "/bad.png").toUtf8();
    const QByteArray good = writeAnnotated(d, "good.png", patternImage(30, 20), oneRectangle(30, 20)).toUtf8();
    char *files[] = {const_cast<char *>(bad.constData()), const_cast<char *>(good.constData())};
    const QByteArray root = d.toUtf8();
    ImageAugParams params = noKinds(root.constData());
    params.translationEnabled = 1;
    // Value 3 with count 2 asks for two copies of each image.
    params.translation = fixed(3, 2);
    int counter = 0, rc = -99;
    // The bad annotation costs only its own image. It produces one parse-error line naming
    // bad.json and one "augment failed" line, while the good image still gets its two copies, four
    // files in the translation folder.
    const Captured c = capture([&] { rc = imageAugFromFoder(files, 2, &params, &counter); });
    QCOMPARE(rc, 0);
    const QStringList err = c.errLines();
    QCOMPARE(err.size(), 2);
    QVERIFY2(err[0].startsWith("Failed to parse JSON file: " + d + "/bad.json"), qPrintable(err[0]));
    QCOMPARE(err[1], bad + " augment failed... ");
    QCOMPARE(counter, 2);
    QCOMPARE(filesIn(d + "/translation").size(), 4);
}

// runFrame drives FailingKind for three copies. The first is written with its annotation, the
// second raises, and the operation stops with -5 without trying the third. The exception's
// two-line message must come out as a single error line that keeps both parts, and the first
// copy's files stay beside the source.
void TestImageVaryInterface::otherFailuresEndTheOperation()
{
    QTemporaryDir dir;
    const QByteArray image = writeAnnotated(dir.path(), "cat.png", patternImage(20, 20), oneRectangle(20, 20)).toUtf8();
    FailingKind kind(fixed(0, 3));
    ScriptedDraws draws;
    int counter = 0, rc = -99;
    const Captured c = capture([&] { rc = imagevary::runFrame(kind, Detection, image, dir.path().toUtf8(), &counter, draws); });
    QCOMPARE(rc, -5);
    QCOMPARE(c.errLines().size(), 1);
    QVERIFY2(c.err.contains("out of memory") && c.err.contains("second line"), qPrintable(c.err));
    QCOMPARE(counter, 1);
    QCOMPARE(filesIn(dir.path()), QStringList({"cat.json", "cat.png", "failing-0.json", "failing-0.png"}));
}

QTEST_GUILESS_MAIN(TestImageVaryInterface)
#include "tst_imagevary_interface.moc"
