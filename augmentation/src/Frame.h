#pragma once
// The frame every kind operation shares: seed, read the image and its annotation once, then
// for each copy draw the kind's values, move the shapes (Detection), name the copy after the
// counter, write the image and the annotation, and count it. A Variation supplies what is
// particular to a kind.
//
// Results: 0; -1 block that cannot be drawn from; -2 image not read; -3 annotation not read
// or not understood; -5 copy not written or any other failure; -6 annotation not written,
// no valid shape left, or a draw the kind cannot use. Nothing escapes as an exception.
// Threads: one kind operation at a time per process (the draws share one generator).

#include "Annotation.h"
#include "Draw.h"
#include "ImageVary.h"

#include <opencv2/core/mat.hpp>

#include <string>

namespace imagevary {

class Variation : public PointMapping
{
public:
    // Used in messages.
    virtual const char *kindName() const = 0;
    virtual int copies() const = 0;
    // Empty when the block can be drawn from; checked once, before the first draw.
    virtual std::string blockError() const = 0;
    // Draws the next copy's values for an image of `size`. 0, or a failure code after the
    // failure's line was written.
    virtual int draw(DrawSource &draws, cv::Size size) = 0;
    // File prefix of the copy drawn last.
    virtual std::string prefix() const = 0;
    virtual ShapesVariant shapesVariant() const = 0;
    // Written when the shapes pass leaves no valid shape.
    virtual std::string noShapesLine() const { return std::string(); }
    // Followed by the path of the copy that could not be written.
    virtual std::string saveFailure() const = 0;
    // The copy drawn last, made from the image read (which it leaves unchanged).
    virtual cv::Mat make(const cv::Mat &source, DrawSource &draws) const = 0;
};

// A kind whose values come from one block of the parameters.
template<typename Block>
class BlockVariation : public Variation
{
public:
    explicit BlockVariation(const Block &block) : m_block(block), m_rule(drawRule(block)) {}
    int copies() const override { return m_block.count; }
    std::string blockError() const override { return m_rule.error; }

protected:
    double next(DrawSource &draws) const { return double(drawValue(m_block, m_rule, draws)); }

private:
    Block m_block;
    DrawRule m_rule;
};

int runFrame(Variation &variation, ImageAugMode mode, const char *imageFile, const char *outDir, int *counter,
             DrawSource &draws);

// One kind operation of the Variation `Kind` made from `block`.
template<typename Kind, typename Block>
int runKind(ImageAugMode mode, const char *imageFile, const char *outDir, const Block &block, int *counter,
            DrawSource &draws)
{
    Kind variation(block);
    return runFrame(variation, mode, imageFile, outDir, counter, draws);
}

} // namespace imagevary
