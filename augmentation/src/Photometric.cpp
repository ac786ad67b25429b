// Brightness and contrast: every channel value shifted (x + v) or scaled about zero (x * v),
// rounded and saturated to 0..255. Only rectangles of the annotation change.

#include "Frame.h"
#include "Kinds.h"

namespace imagevary {

namespace {

// One class serves both brightness and contrast: draw takes one value from the block's range for
// each image, and make applies that same value to every channel of every pixel; shapes stay as
// rectangles because neither operation moves them.
class Tone final : public BlockVariation<ImageAugRealRange>
{
public:
    enum class Operation { Add, Scale };
    Tone(const ImageAugRealRange &block, Operation operation) : BlockVariation(block), m_operation(operation) {}
    const char *kindName() const override { return m_operation == Operation::Add ? "brightness" : "contrast"; }
    int draw(DrawSource &draws, cv::Size) override
    {
        // The drawn value is kept until the next draw, so make, which is const and reads only
        // m_value, must follow draw to use a fresh value.
        m_value = next(draws);
        return 0;
    }
    // Gives "brightness-" or "contrast-", following kindName.
    std::string prefix() const override { return kindName() + std::string("-"); }
    ShapesVariant shapesVariant() const override { return ShapesVariant::Rectangles; }
    std::string saveFailure() const override { return "Failed to save " + std::string(kindName()) + " image: "; }
    cv::Mat make(const cv::Mat &source, DrawSource &) const override
    {
        cv::Mat out;
        // Depth -1 keeps the source's depth, and convertTo rounds and saturates: with Add and a
        // value of 30, 240 gives 255; with Scale and 1.5, 100 gives 150 and 200 gives 255.
        if (m_operation == Operation::Add)
            source.convertTo(out, -1, 1.0, m_value);
        else
            source.convertTo(out, -1, m_value, 0.0);
        return out;
    }

private:
    Operation m_operation;
    // Starts at 0, so make before any draw adds nothing for brightness but scales every value to 0
    // for contrast.
    double m_value = 0;
};

} // namespace

int runBrightness(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugRealRange &block,
                  int *counter, DrawSource &draws)
{
    Tone variation(block, Tone::Operation::Add);
    return runFrame(variation, mode, imageFile, outDir, counter, draws);
}

int runContrast(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugRealRange &block,
                int *counter, DrawSource &draws)
{
    Tone variation(block, Tone::Operation::Scale);
    return runFrame(variation, mode, imageFile, outDir, counter, draws);
}

} // namespace imagevary
