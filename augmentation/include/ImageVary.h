/*
 * ImageVary_win: augmentation of annotated training images.
 *
 * For every image it is given and every enabled kind (translation, rotation, perspective,
 * brightness, contrast, noise) the library writes randomly varied copies into one folder per
 * kind under an output root, each beside a copy of the image's LabelMe annotation file
 * adjusted to the new image. Progress and problems are reported as single lines on standard
 * output and standard error; every function returns an int code (0 success, negative failure).
 *
 * One declaration for the library and for the program, which loads the library at run time
 * and resolves imageAugFromFoder. Plain C with natural alignment, so that any caller
 * (including ctypes) lays out ImageAugParams the same way.
 *
 * Threads: the library keeps no state between calls, but every kind operation reseeds the
 * process-wide srand/rand generator, so calls must not run at the same time.
 */
#ifndef IMAGEVARY_H
#define IMAGEVARY_H

#include <stddef.h>
#include <stdint.h>

#if defined(IMAGEVARY_WIN_LIBRARY)
#define IMAGEVARY_EXPORT __attribute__((visibility("default")))
#else
#define IMAGEVARY_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What happens to the annotation shapes of a copy. */
typedef enum ImageAugMode {
    Classification = 0, /* shapes copied unchanged, only "imagePath" changes */
    Detection = 1       /* shapes follow the image */
} ImageAugMode;

/* Values min, min + step, ... up to max; count copies per image (0 or less: none). */
typedef struct ImageAugIntRange {
    int32_t min;
    int32_t max;
    int32_t step;
    int32_t count;
} ImageAugIntRange;

typedef struct ImageAugRealRange {
    double min;
    double max;
    double step;
    int32_t count;
} ImageAugRealRange;

typedef struct ImageAugParams {
    const char *outputRoot; /* existing folder; the six kind folders are made one level below */
    int32_t mode;           /* ImageAugMode; any other value makes every image fail */
    /* A kind runs when its byte equals 1. */
    uint8_t translationEnabled;
    uint8_t rotationEnabled;
    uint8_t perspectiveEnabled;
    uint8_t brightnessEnabled;
    uint8_t contrastEnabled;
    uint8_t noiseEnabled;
    ImageAugIntRange translation;  /* shift in pixels, drawn for x and y */
    ImageAugIntRange rotation;     /* degrees, counter-clockwise on screen */
    ImageAugIntRange perspective;  /* inset of each corner in pixels */
    ImageAugRealRange brightness;  /* added to every channel */
    ImageAugRealRange contrast;    /* factor on every channel */
    ImageAugIntRange noise;        /* min/max drive the noise; step is not read */
} ImageAugParams;

#if defined(__cplusplus) && defined(__x86_64__)
static_assert(sizeof(ImageAugParams) == 152, "ImageAugParams layout is shared with the program");
static_assert(offsetof(ImageAugParams, translation) == 20, "ImageAugParams layout");
static_assert(offsetof(ImageAugParams, brightness) == 72, "ImageAugParams layout");
static_assert(offsetof(ImageAugParams, noise) == 136, "ImageAugParams layout");
#endif

/* Augments `count` image files; the counter numbers the copies across the whole call.
   -1 for a null argument, count <= 0 or an empty output root; otherwise 0. */
IMAGEVARY_EXPORT int imageAugFromFoder(char **files, int count, ImageAugParams *params, int *counter);

/* Augments one image with every enabled kind: 0, -7 (a kind folder cannot be made) or -1. */
IMAGEVARY_EXPORT int imageAugmentation(const char *imageFile, ImageAugParams *params, int *counter);

/* Kind operations of Detection mode, writing into the kind folder outDir. Results:
   0; -1 unusable block; -2 image not read; -3 annotation not read or not understood;
   -5 copy not written or another failure; -6 annotation not written, no valid shape left or
   a degenerate perspective draw. */
IMAGEVARY_EXPORT int applyTranslation(const char *imageFile, const char *outDir, const ImageAugIntRange *block, int *counter);
IMAGEVARY_EXPORT int applyRotation(const char *imageFile, const char *outDir, const ImageAugIntRange *block, int *counter);
IMAGEVARY_EXPORT int applyPerspectiveTransform(const char *imageFile, const char *outDir, const ImageAugIntRange *block, int *counter);
IMAGEVARY_EXPORT int applyBrightness(const char *imageFile, const char *outDir, const ImageAugRealRange *block, int *counter);
IMAGEVARY_EXPORT int applyContrastRatio(const char *imageFile, const char *outDir, const ImageAugRealRange *block, int *counter);
IMAGEVARY_EXPORT int applyNoise(const char *imageFile, const char *outDir, const ImageAugIntRange *block, int *counter);

#ifdef __cplusplus
}
#endif

#endif /* IMAGEVARY_H */
