#pragma once
// The twelve kind operations, as the frame runs them for either mode, with the draw source
// passed in (the exported functions pass the process generator; tests a scripted one).
// Threads: one at a time per process.

#include "Draw.h"
#include "ImageVary.h"

namespace imagevary {

int runTranslation(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugIntRange &block,
                   int *counter, DrawSource &draws);
int runRotation(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugIntRange &block,
                int *counter, DrawSource &draws);
int runPerspective(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugIntRange &block,
                   int *counter, DrawSource &draws);
int runBrightness(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugRealRange &block,
                  int *counter, DrawSource &draws);
int runContrast(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugRealRange &block,
                int *counter, DrawSource &draws);
int runNoise(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugIntRange &block,
             int *counter, DrawSource &draws);

// One image with every enabled kind of `params`: 0, -7 when a kind folder cannot be made,
// -1 when a kind failed or the mode or output root is unusable.
int augmentImage(const char *imageFile, const ImageAugParams &params, int *counter, DrawSource &draws);

} // namespace imagevary
