/*
 * Implements the noise tiers and four noise generators, plus the Noise variation that picks one
 * generator per copy. For each copy, draw takes four noise draws. Three place sigma, scale and
 * probability within the tier's spans, and the fourth picks the kind. make applies only that kind
 * to a clone of the source. Salt and pepper reseeds and reads the draw source inside make.
 * Gaussian and uniform use OpenCV's generator, and Poisson uses its own engine.
 */
#include "Noise.h"

#include "Frame.h"
#include "Kinds.h"
#include "Log.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>

namespace imagevary {

// Example: max 30 selects the middle tier, sigma 10..50.
NoiseTier noiseTier(int max)
{
    if (max <= 10)
        return {{0.5, 10}, {0.1, 1.0}, {0.01, 0.05}};
    if (max <= 50)
        return {{10, 50}, {0.05, 0.1}, {0.05, 0.1}};
    return {{50, 100}, {0.01, 0.05}, {0.1, 0.3}};
}

const char *noisePrefix(NoiseKind kind)
{
    switch (kind) {
    case NoiseKind::Gaussian:
        return "noise-gaussian-";
    case NoiseKind::Uniform:
        return "noise-uniform-";
    case NoiseKind::Poisson:
        return "noise-poisson-";
    case NoiseKind::SaltAndPepper:
        // Falls through to the return after the switch, which also covers any value outside the
        // enumerators.
        break;
    }
    return "noise-salt-and-pepper-";
}

void addGaussianNoise(cv::Mat &image, double sigma)
{
    if (sigma <= 0) {
        logError("Standard deviation must be greater than 0");
        return;
    }
    cv::Mat noise(image.size(), CV_32FC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(sigma));
    cv::Mat work;
    image.convertTo(work, CV_32F);
    work += noise;
    // Converting back to 8 bits saturates: sums below 0 become 0 and above 255 become 255.
    work.convertTo(image, CV_8U);
}

void addUniformNoise(cv::Mat &image, int low, int high)
{
    cv::Mat noise(image.size(), image.type());
    cv::randu(noise, cv::Scalar::all(low), cv::Scalar::all(high));
    cv::Mat work;
    // Signed 16 bits holds both negative noise and sums above 255.
    image.convertTo(work, CV_16SC3);
    // The sum keeps the 16-bit type of `work`; a sum without the depth refuses mixed types.
    cv::add(work, noise, work, cv::noArray(), CV_16S);
    cv::Mat stretched;
    // The smallest sum over all channels maps to 0 and the largest to 255. Example: sums 20..300
    // become 0..255, so the image is stretched even when the noise is small.
    cv::normalize(work, stretched, 0, 255, cv::NORM_MINMAX, -1);
    stretched.convertTo(image, CV_8UC3);
}

void addPoissonNoise(cv::Mat &image, double scale)
{
    cv::Mat result = image.clone();
    // A fresh engine per call, seeded from random_device.
    std::mt19937 engine(std::random_device{}());
    // The mean depends only on the channel value: one distribution per value, built once.
    std::array<std::optional<std::poisson_distribution<int>>, 256> byValue;
    for (int v = 0; v < 256; ++v) {
        // A mean of 0 (value 0 or scale 0) leaves the slot empty, and that value then always comes
        // out 0.
        const float mean = float(double(float(v)) * scale);
        if (mean > 0)
            byValue[v].emplace(double(mean));
    }
    // Walks each row as cols × channels bytes, so the image must be 8-bit.
    const int values = result.cols * result.channels();
    for (int row = 0; row < result.rows; ++row) {
        uchar *p = result.ptr<uchar>(row);
        for (int i = 0; i < values; ++i) {
            std::optional<std::poisson_distribution<int>> &distribution = byValue[p[i]];
            const int k = distribution ? (*distribution)(engine) : 0;
            // Example: v 100 at scale 0.05 has mean 5; a draw k = 6 gives 6 / 0.05 = 120.
            const float value = std::clamp(float(double(k) / scale), 0.0f, 255.0f);
            p[i] = uchar(std::nearbyint(value));
        }
    }
    image = result;
}

void addSaltAndPepperNoise(cv::Mat &image, double probability, DrawSource &draws)
{
    if (probability < 0 || probability > 1) {
        logError("Probability must be between 0 and 1");
        return;
    }
    // Resets the shared generator from the clock before this image's draws.
    draws.reseed();
    cv::Mat work = image.clone();
    for (int row = 0; row < work.rows; ++row) {
        cv::Vec3b *pixel = work.ptr<cv::Vec3b>(row);
        for (int col = 0; col < work.cols; ++col) {
            // Example: probability 0.25 hits draws 0..8191, 8192 of the 32768 possible values. A
            // second draw's parity picks white or black.
            if (probability > draws.noiseDraw() / 32767.0) {
                const uchar value = draws.noiseDraw() % 2 ? 255 : 0;
                pixel[col] = cv::Vec3b(value, value, value);
            }
        }
    }
    image = work;
}

namespace {

class Noise final : public Variation
{
public:
    // The tier is fixed once from the block's max; only the points within it vary per copy.
    explicit Noise(const ImageAugIntRange &block) : m_block(block), m_tier(noiseTier(block.max)) {}
    const char *kindName() const override { return "noise"; }
    int copies() const override { return m_block.count; }
    // The step is not read and min/max only bound the uniform noise: every block is usable.
    std::string blockError() const override { return std::string(); }
    int draw(DrawSource &draws, cv::Size) override
    {
        // Each span consumes one noise draw, in this order, before the kind draw.
        m_sigma = m_tier.sigma.at(draws.noiseDraw());
        m_scale = m_tier.scale.at(draws.noiseDraw());
        m_probability = m_tier.probability.at(draws.noiseDraw());
        m_kind = NoiseKind(draws.noiseDraw() % 4);
        return 0;
    }
    std::string prefix() const override { return noisePrefix(m_kind); }
    ShapesVariant shapesVariant() const override { return ShapesVariant::Rectangles; }
    std::string saveFailure() const override { return "Failed to save noise image: "; }
    cv::Mat make(const cv::Mat &source, DrawSource &draws) const override
    {
        cv::Mat copy = source.clone();
        switch (m_kind) {
        case NoiseKind::Gaussian:
            addGaussianNoise(copy, m_sigma);
            break;
        case NoiseKind::Uniform:
            // The block bounds are used directly as the uniform noise range.
            addUniformNoise(copy, m_block.min, m_block.max);
            break;
        case NoiseKind::Poisson:
            addPoissonNoise(copy, m_scale);
            break;
        case NoiseKind::SaltAndPepper:
            addSaltAndPepperNoise(copy, m_probability, draws);
            break;
        }
        return copy;
    }

private:
    ImageAugIntRange m_block;
    NoiseTier m_tier;
    double m_sigma = 0;
    double m_scale = 0;
    double m_probability = 0;
    NoiseKind m_kind = NoiseKind::Gaussian;
};

} // namespace

int runNoise(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugIntRange &block,
             int *counter, DrawSource &draws)
{
    return runKind<Noise>(mode, imageFile, outDir, block, counter, draws);
}

} // namespace imagevary
