// The exported functions: the list of images, one image through every enabled kind, and the
// six Detection kind operations. Every export catches what its work throws, so no failure
// of one image ends the caller's process.

#include "ImageVary.h"
#include "Kinds.h"
#include "Log.h"
#include "Paths.h"

#include <exception>
#include <string>

namespace imagevary {

namespace {

using KindRun = int (*)(ImageAugMode, const char *, const std::string &, const ImageAugParams &, int *,
                        DrawSource &);

// Runs the kind operation `Run` on the block `Block` of the parameters.
template<auto Run, auto Block>
int runStep(ImageAugMode mode, const char *imageFile, const std::string &folder, const ImageAugParams &params,
            int *counter, DrawSource &draws)
{
    return Run(mode, imageFile, folder.c_str(), params.*Block, counter, draws);
}

struct KindStep
{
    const char *folder;
    uint8_t ImageAugParams::*enabled;
    KindRun run;
};

// The kinds in the order they run for an image. The rotation folder is "rotate" while its
// files begin "rotation-".
const KindStep kKindSteps[] = {
    {"translation", &ImageAugParams::translationEnabled, runStep<runTranslation, &ImageAugParams::translation>},
    {"rotate", &ImageAugParams::rotationEnabled, runStep<runRotation, &ImageAugParams::rotation>},
    {"perspective", &ImageAugParams::perspectiveEnabled, runStep<runPerspective, &ImageAugParams::perspective>},
    {"brightness", &ImageAugParams::brightnessEnabled, runStep<runBrightness, &ImageAugParams::brightness>},
    {"contrast", &ImageAugParams::contrastEnabled, runStep<runContrast, &ImageAugParams::contrast>},
    {"noise", &ImageAugParams::noiseEnabled, runStep<runNoise, &ImageAugParams::noise>},
};

bool usableRoot(const ImageAugParams &params)
{
    // An empty root would put the kind folders at the top of the file system.
    return params.outputRoot && params.outputRoot[0] != '\0';
}

} // namespace

int augmentImage(const char *imageFile, const ImageAugParams &params, int *counter, DrawSource &draws)
{
    if (!imageFile || !counter || !usableRoot(params))
        return -1;
    const std::string root(params.outputRoot);
    const char separator = root.find('\\') != std::string::npos ? '\\' : '/';
    if (params.mode != Classification && params.mode != Detection)
        return -1;
    const ImageAugMode mode = ImageAugMode(params.mode);
    for (const KindStep &step : kKindSteps) {
        if (params.*step.enabled != 1)
            continue;
        const std::string folder = root + separator + step.folder;
        if (ensureDirectory(folder) != 0)
            return -7;
        if (step.run(mode, imageFile, folder, params, counter, draws) != 0)
            return -1;
    }
    return 0;
}

} // namespace imagevary

using namespace imagevary;

namespace {

int guardedImage(const char *imageFile, const ImageAugParams *params, int *counter)
{
    if (!params)
        return -1;
    try {
        return augmentImage(imageFile, *params, counter, processDraws());
    } catch (const std::exception &e) {
        logError(std::string("Augmentation failed: ") + e.what());
    } catch (...) {
        logError("Augmentation failed");
    }
    return -1;
}

template<typename Block>
int guardedKind(int (*run)(ImageAugMode, const char *, const char *, const Block &, int *, DrawSource &),
                const char *imageFile, const char *outDir, const Block *block, int *counter)
{
    if (!block)
        return -1;
    return run(Detection, imageFile, outDir, *block, counter, processDraws());
}

} // namespace

extern "C" {

int imageAugFromFoder(char **files, int count, ImageAugParams *params, int *counter)
{
    if (!files || !params || !counter || count <= 0 || !usableRoot(*params))
        return -1;
    for (int i = 0; i < count; ++i) {
        try {
            if (!files[i]) {
                logError("Skipped a missing image path (entry " + std::to_string(i) + " is null)");
                continue;
            }
            const std::string path(files[i]);
            if (!isImagePath(path)) {
                logError(path + " is not image path! ");
                continue;
            }
            if (guardedImage(files[i], params, counter) != 0)
                logError(path + " augment failed... ");
        } catch (...) {
            // Out of memory for a message: the next file may still fit.
        }
    }
    return 0;
}

int imageAugmentation(const char *imageFile, ImageAugParams *params, int *counter)
{
    return guardedImage(imageFile, params, counter);
}

int applyTranslation(const char *imageFile, const char *outDir, const ImageAugIntRange *block, int *counter)
{
    return guardedKind(runTranslation, imageFile, outDir, block, counter);
}

int applyRotation(const char *imageFile, const char *outDir, const ImageAugIntRange *block, int *counter)
{
    return guardedKind(runRotation, imageFile, outDir, block, counter);
}

int applyPerspectiveTransform(const char *imageFile, const char *outDir, const ImageAugIntRange *block, int *counter)
{
    return guardedKind(runPerspective, imageFile, outDir, block, counter);
}

int applyBrightness(const char *imageFile, const char *outDir, const ImageAugRealRange *block, int *counter)
{
    return guardedKind(runBrightness, imageFile, outDir, block, counter);
}

int applyContrastRatio(const char *imageFile, const char *outDir, const ImageAugRealRange *block, int *counter)
{
    return guardedKind(runContrast, imageFile, outDir, block, counter);
}

int applyNoise(const char *imageFile, const char *outDir, const ImageAugIntRange *block, int *counter)
{
    return guardedKind(runNoise, imageFile, outDir, block, counter);
}

} // extern "C"
