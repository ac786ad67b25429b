// Brightness and contrast: every channel value shifted (x + v) or scaled about zero (x * v),
// rounded and saturated to 0..255. Only rectangles of the annotation change.

#include "Frame.h"
#include "Kinds.h"

namespace imagevary {

namespace {

class Brightness final : public RealBlockVariation
{
public:
    using RealBlockVariation::RealBlockVariation;
    const char *kindName() const override { return "brightness"; }
    int draw(DrawSource &draws, cv::Size) override
    {
        m_value = next(draws);
        return 0;
    }
    std::string prefix() const override { return "brightness-"; }
    ShapesVariant shapesVariant() const override { return ShapesVariant::Rectangles; }
    std::string saveFailure() const override { return "Failed to save brightness image: "; }
    cv::Mat make(const cv::Mat &source, DrawSource &) const override
    {
        cv::Mat out;
        source.convertTo(out, -1, 1.0, m_value);
        return out;
    }

private:
    double m_value = 0;
};

class Contrast final : public RealBlockVariation
{
public:
    using RealBlockVariation::RealBlockVariation;
    const char *kindName() const override { return "contrast"; }
    int draw(DrawSource &draws, cv::Size) override
    {
        m_value = next(draws);
        return 0;
    }
    std::string prefix() const override { return "contrast-"; }
    ShapesVariant shapesVariant() const override { return ShapesVariant::Rectangles; }
    std::string saveFailure() const override { return "Failed to save contrast image: "; }
    cv::Mat make(const cv::Mat &source, DrawSource &) const override
    {
        cv::Mat out;
        source.convertTo(out, -1, m_value, 0.0);
        return out;
    }

private:
    double m_value = 1;
};

} // namespace

int runBrightness(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugRealRange &block,
                  int *counter, DrawSource &draws)
{
    Brightness variation(block);
    return runFrame(variation, mode, imageFile, outDir, counter, draws);
}

int runContrast(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugRealRange &block,
                int *counter, DrawSource &draws)
{
    Contrast variation(block);
    return runFrame(variation, mode, imageFile, outDir, counter, draws);
}

} // namespace imagevary
