// Translation, rotation and perspective: the picture moves inside a frame of unchanged size,
// white where it no longer covers the frame, and the shapes move with it.

#include "Frame.h"
#include "Kinds.h"
#include "Log.h"

#include <opencv2/imgproc.hpp>

namespace imagevary {

namespace {

// Fill for the frame area the moved picture no longer covers.
const cv::Scalar kWhite(255, 255, 255, 0);

// Output keeps the source size; pixels mapped from outside the source take the white fill.
cv::Mat warpAffineWhite(const cv::Mat &source, const cv::Matx23d &m)
{
    cv::Mat out;
    cv::warpAffine(source, out, m, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, kWhite);
    return out;
}

class Translation final : public BlockVariation<ImageAugIntRange>
{
public:
    using BlockVariation::BlockVariation;
    const char *kindName() const override { return "translation"; }
    int draw(DrawSource &draws, cv::Size) override
    {
        // Both offsets come from the same block, x drawn before y.
        m_dx = next(draws);
        m_dy = next(draws);
        return 0;
    }
    std::string prefix() const override { return "translation-"; }
    ShapesVariant shapesVariant() const override { return ShapesVariant::AreaRule; }
    std::string noShapesLine() const override { return "No valid shapes remaining after translation."; }
    std::string saveFailure() const override { return "Failed to save translated image: "; }
    // The same shift as the matrix in make, so shapes follow the picture.
    cv::Point2d map(cv::Point2d p) const override { return {p.x + m_dx, p.y + m_dy}; }
    cv::Mat make(const cv::Mat &source, DrawSource &) const override
    {
        return warpAffineWhite(source, cv::Matx23d(1, 0, m_dx, 0, 1, m_dy));
    }

private:
    double m_dx = 0;
    double m_dy = 0;
};

class Rotation final : public BlockVariation<ImageAugIntRange>
{
public:
    using BlockVariation::BlockVariation;
    const char *kindName() const override { return "rotation"; }
    int draw(DrawSource &draws, cv::Size size) override
    {
        // About the image centre W/2, H/2; a positive angle turns counter-clockwise on screen.
        const cv::Point2f centre(size.width * 0.5f, size.height * 0.5f);
        // The drawn value is the angle in degrees, with scale 1.
        m_matrix = cv::Matx23d(cv::getRotationMatrix2D(centre, next(draws), 1.0));
        return 0;
    }
    std::string prefix() const override { return "rotation-"; }
    ShapesVariant shapesVariant() const override { return ShapesVariant::AreaRule; }
    std::string noShapesLine() const override { return "No valid shapes remaining after rotation."; }
    std::string saveFailure() const override { return "Failed to save rotated image: "; }
    // Applies the same 2x3 matrix the warp uses to the point in homogeneous form.
    cv::Point2d map(cv::Point2d p) const override { return m_matrix * cv::Vec3d(p.x, p.y, 1); }
    bool singlePrecisionCorners() const override { return true; }
    cv::Mat make(const cv::Mat &source, DrawSource &) const override { return warpAffineWhite(source, m_matrix); }

private:
    cv::Matx23d m_matrix;
};

// Strictly convex with every turn the same way: the only quadrilaterals that a perspective
// matrix maps onto the frame point for point.
bool strictlyConvex(const cv::Point2f (&q)[4])
{
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = q[i], b = q[(i + 1) % 4], c = q[(i + 2) % 4];
        // Cross product of edges ab and bc; its sign is the turn direction. For the square
        // (0,0),(10,0),(10,10),(0,10) each turn is +100. A straight corner gives 0 and counts
        // toward neither total.
        const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        positive += turn > 0;
        negative += turn < 0;
    }
    // Any zero or mixed turn fails the test.
    return positive == 4 || negative == 4;
}

class Perspective final : public BlockVariation<ImageAugIntRange>
{
public:
    using BlockVariation::BlockVariation;
    const char *kindName() const override { return "perspective"; }
    int draw(DrawSource &draws, cv::Size size) override
    {
        double d[8];
        // Eight insets, drawn in the order the comment below assigns them.
        for (double &inset : d)
            inset = next(draws);
        const double w = size.width, h = size.height;
        // Insets: top-left (left, top), bottom-left (left, bottom), top-right (right, top),
        // bottom-right (right, bottom); corners in the order top-left, top-right,
        // bottom-right, bottom-left.
        const cv::Point2f source[4] = {{float(d[0]), float(d[1])},
                                       {float(w - d[4]), float(d[5])},
                                       {float(w - d[6]), float(h - d[7])},
                                       {float(d[2]), float(h - d[3])}};
        if (!strictlyConvex(source)) {
            logError("Degenerate perspective draw: the inset corners do not form a convex quadrilateral.");
            // The frame passes this code on; no copy is written for this draw.
            return -6;
        }
        const cv::Point2f target[4] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
        // Sends the inset quadrilateral onto the full frame, so the inner region is stretched to
        // fill it.
        m_matrix = cv::Matx33d(cv::getPerspectiveTransform(source, target, cv::DECOMP_LU));
        return 0;
    }
    std::string prefix() const override { return "perspective-"; }
    ShapesVariant shapesVariant() const override { return ShapesVariant::MapAll; }
    std::string noShapesLine() const override { return "No valid shapes remaining after perspective transform."; }
    std::string saveFailure() const override { return "Failed to save transformed image: "; }
    cv::Point2d map(cv::Point2d p) const override
    {
        // A point sent to w = 0 comes out infinite or NaN; the clamping bounds it.
        const cv::Vec3d q = m_matrix * cv::Vec3d(p.x, p.y, 1);
        // Divides by the homogeneous coordinate to get back to image coordinates.
        return {q[0] / q[2], q[1] / q[2]};
    }
    bool singlePrecisionCorners() const override { return true; }
    cv::Mat make(const cv::Mat &source, DrawSource &) const override
    {
        cv::Mat out;
        // Same matrix as map, with the same white fill outside the source.
        cv::warpPerspective(source, out, m_matrix, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, kWhite);
        return out;
    }

private:
    cv::Matx33d m_matrix;
};

} // namespace

int runTranslation(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugIntRange &block,
                   int *counter, DrawSource &draws)
{
    // Each entry point builds its kind from the block and runs the shared frame.
    return runKind<Translation>(mode, imageFile, outDir, block, counter, draws);
}

int runRotation(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugIntRange &block,
                int *counter, DrawSource &draws)
{
    return runKind<Rotation>(mode, imageFile, outDir, block, counter, draws);
}

int runPerspective(ImageAugMode mode, const char *imageFile, const char *outDir, const ImageAugIntRange &block,
                   int *counter, DrawSource &draws)
{
    return runKind<Perspective>(mode, imageFile, outDir, block, counter, draws);
}

} // namespace imagevary
