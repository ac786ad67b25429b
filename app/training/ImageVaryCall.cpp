/*
 * Turns the augmentation dialog's JSON values into the library's parameter record and runs one
 * augmentation: load the library, resolve its entry point, build the record and a C string array
 * of the files, then call it. The anonymous-namespace helpers split each value text on commas into
 * four parts, and fillImageAugParams fills the record through them. The only shared state is a
 * library-path override for tests and a mutex that serialises the library call across threads.
 */
#include "training/ImageVaryCall.h"

#include "ImageVary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QVector>

#include <mutex>
#include <vector>

namespace {

// Empty unless a test set a path; imageVaryLibraryPath reads it again on every run.
QString g_libraryPathForTest;
// Held only around the library call, so two threads may load and resolve at the same time, but two
// augment calls never run together.
std::mutex g_libraryCallLock;

QStringList parts(const QJsonObject &params, const char *key)
{
    // Parts are not trimmed here; intPart and realPart trim each one, so "1, 5" reads as 1 and 5.
    return params.value(QLatin1String(key)).toString().split(QLatin1Char(','));
}

int intPart(const QStringList &list, int i)
{
    // An index past the end gives 0, so a text with only two parts leaves the third and fourth at
    // 0. A part that is not a base-10 integer, such as "0x10" or "2.5", also gives 0.
    return i < list.size() ? list.at(i).trimmed().toInt(nullptr, 10) : 0;
}

double realPart(const QStringList &list, int i)
{
    // QString::toDouble reads '.' as the separator whatever the locale.
    return i < list.size() ? list.at(i).trimmed().toDouble() : 0.0;
}

ImageAugIntRange intRange(const QJsonObject &params, const char *key)
{
    const QStringList p = parts(params, key);
    // Example: "10, 20, 5, 3" gives the integers 10, 20, 5 and 3, in that field order.
    return ImageAugIntRange{intPart(p, 0), intPart(p, 1), intPart(p, 2), intPart(p, 3)};
}

ImageAugRealRange realRange(const QJsonObject &params, const char *key)
{
    const QStringList p = parts(params, key);
    // The struct is value-initialised so no field is left undefined. The fourth part is read as an
    // integer: "0.8,1.2,0.1,4" gives min 0.8, max 1.2, step 0.1 and count 4.
    ImageAugRealRange range{};
    range.min = realPart(p, 0);
    range.max = realPart(p, 1);
    range.step = realPart(p, 2);
    range.count = intPart(p, 3);
    return range;
}

uint8_t flag(const QJsonObject &params, const char *key)
{
    // A missing key, or a value that is not a boolean, reads as false and gives 0.
    return params.value(QLatin1String(key)).toBool() ? 1 : 0;
}

} // namespace

int imageAugmentationMode(const QString &trainType)
{
    // The comparison is exact and case-sensitive, so "image_classification" gives -1.
    if (trainType == QLatin1String("IMAGE_CLASSIFICATION"))
        return Classification;
    if (trainType == QLatin1String("OBJECT_DETECTION") || trainType == QLatin1String("ROTATED_OBJ_DETECTION"))
        return Detection;
    return -1;
}

void fillImageAugParams(const QJsonObject &params, const QString &outputRoot, int mode, QByteArray *root,
                        ImageAugParams *record)
{
    *root = outputRoot.toUtf8();
    *record = ImageAugParams{};
    // The record keeps only a pointer into root's bytes, which is why the caller must keep root
    // alive. The record is reset first, so nothing from an earlier use survives.
    record->outputRoot = root->constData();
    record->mode = mode;
    // Translation takes its flag from "trainTypeChecked" and its range from "trainType";
    // perspective uses the "affine" keys.
    record->translationEnabled = flag(params, "trainTypeChecked");
    record->rotationEnabled = flag(params, "rotationChecked");
    record->perspectiveEnabled = flag(params, "affineChecked");
    record->brightnessEnabled = flag(params, "brightnessChecked");
    record->contrastEnabled = flag(params, "contrastChecked");
    record->noiseEnabled = flag(params, "noiseChecked");
    record->translation = intRange(params, "trainType");
    record->rotation = intRange(params, "rotation");
    record->perspective = intRange(params, "affine");
    record->brightness = realRange(params, "brightness");
    record->contrast = realRange(params, "contrast");
    record->noise = intRange(params, "noise");
}

QString imageVaryLibraryPath()
{
    if (!g_libraryPathForTest.isEmpty())
        return g_libraryPathForTest;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libImageVary_win.so");
}

void setImageVaryLibraryPathForTest(const QString &path)
{
    g_libraryPathForTest = path;
}

bool runImageAugmentation(const ImageAugmentationRun &run)
{
    qDebug().noquote() << "dataEnhanceThread fileList=" << run.files;
    // The folder is created before the library runs; an empty root creates nothing.
    if (!run.outputRoot.isEmpty())
        QDir().mkpath(run.outputRoot);

    const QString path = imageVaryLibraryPath();
    // An absolute file name: the loader looks nowhere else.
    QLibrary library(QFileInfo(path).absoluteFilePath());
    // A load or resolve failure returns false before any parameter is built.
    if (!library.load()) {
        qWarning().noquote() << path << "load fail" << library.errorString();
        return false;
    }
    using AugmentFunction = int (*)(char **, int, ImageAugParams *, int *);
    auto augment = reinterpret_cast<AugmentFunction>(library.resolve("imageAugFromFoder"));
    if (!augment) {
        qWarning().noquote() << "imageAugFromFoder resolve" << library.errorString();
        return false;
    }

    // root must outlive the call below, because record.outputRoot points into it.
    QByteArray root;
    ImageAugParams record;
    fillImageAugParams(run.params, run.outputRoot, run.mode, &root, &record);
    qDebug() << "trans=" << record.translationEnabled;
    qDebug() << "orta=" << record.rotationEnabled;
    qDebug() << "pers=" << record.perspectiveEnabled;
    qDebug() << "bri=" << record.brightnessEnabled;
    qDebug() << "cont=" << record.contrastEnabled;
    qDebug() << "noi=" << record.noiseEnabled;

    // NUL-terminated UTF-8 copies, released with the lists when the call returns.
    QList<QByteArray> copies;
    // Each pointer refers to its own copy's buffer, and both lists live until the function
    // returns.
    std::vector<char *> files;
    copies.reserve(run.files.size());
    files.reserve(size_t(run.files.size()));
    for (const QString &file : run.files) {
        copies.append(file.toUtf8());
        files.push_back(copies.last().data());
    }
    // The library may write into counter, but neither it nor augment's return value is read, so
    // every run that loaded reports true.
    int counter = 0;
    // The lock is taken only once the record and file array are ready and is held until return, so
    // a second run waits here until this call ends.
    std::lock_guard<std::mutex> lock(g_libraryCallLock);
    augment(files.data(), int(files.size()), &record, &counter);
    return true;
}
