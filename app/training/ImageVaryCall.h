#pragma once
// One augmentation run through the image augmentation library libImageVary_win.so, loaded at run
// time by absolute path from the program's folder (never through a search path), and the parameter
// record it is handed, filled from the augmentation dialog's values. A run is taken whole on the
// GUI thread (ticked files, parameter texts, result folder, mode) and then runs on a worker that
// touches nothing of the dialog. Runs never overlap: the library reseeds the process-wide rand.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct ImageAugParams;

struct ImageAugmentationRun
{
    QStringList files;     // full paths, in list order
    QJsonObject params;    // the augmentation parameter object (the rows' keys and "path")
    QString outputRoot;    // the result folder
    int mode = 0;          // 0 classification, 1 detection
};

// 0 for "IMAGE_CLASSIFICATION", 1 for the two detection types, -1 for any other type.
int imageAugmentationMode(const QString &trainType);

// Fills the record from the object: flags from the six enable keys (absent = off), the four parts
// of each value text (integers in base 10, decimals with '.'; a part that does not parse is 0).
// The record points into *root, which must outlive it.
void fillImageAugParams(const QJsonObject &params, const QString &outputRoot, int mode, QByteArray *root,
                        ImageAugParams *record);

// The library file a run loads: <program folder>/libImageVary_win.so unless a test chose another.
QString imageVaryLibraryPath();
void setImageVaryLibraryPathForTest(const QString &path);

// Loads the library, calls imageAugFromFoder with the run and logs what failed. The library's
// result and counter are not read; false only when the library or its function is missing.
bool runImageAugmentation(const ImageAugmentationRun &run);
