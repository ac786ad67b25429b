#pragma once
// Noise augmentation: per copy one of four noise kinds, with a strength drawn from the tier
// that the noise block's `max` selects. The generators replace an 8-bit, 3-channel image by
// its noisy version.
// Threads: the generators use OpenCV's per-thread generator, their own engine, and (salt and
// pepper) the draw source handed in.

#include "Draw.h"

#include <opencv2/core/mat.hpp>

namespace imagevary {

struct Span
{
    double low;
    double high;
    // The point at `draw` (0..32767) of the way from low to high, both ends included.
    double at(int draw) const { return draw / 32767.0 * (high - low) + low; }
};

// Gaussian standard deviation, Poisson scale (smaller is stronger), salt-and-pepper probability.
struct NoiseTier
{
    Span sigma;
    Span scale;
    Span probability;
};

// Low up to 10, middle 11..50, high above 50.
NoiseTier noiseTier(int max);

enum class NoiseKind { Gaussian = 0, Uniform = 1, Poisson = 2, SaltAndPepper = 3 };
const char *noisePrefix(NoiseKind kind);

// Independent zero-mean normal noise of deviation sigma per channel; sigma <= 0 changes nothing.
void addGaussianNoise(cv::Mat &image, double sigma);
// Uniform noise low (inclusive) to high (exclusive) per channel, then stretched to 0..255.
void addUniformNoise(cv::Mat &image, int low, int high);
// Each channel value v becomes k / s with k Poisson-distributed of mean v * s.
void addPoissonNoise(cv::Mat &image, double scale);
// Each pixel turns black or white with probability p; the draws reseed `draws` first.
void addSaltAndPepperNoise(cv::Mat &image, double probability, DrawSource &draws);

} // namespace imagevary
