// Fuzz target: any annotation text must be read, pushed through the shapes pass of every
// kind and written out, or be refused with the annotation errors; never a crash or a hang.

#include "Annotation.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace imagevary;

class Shift : public PointMapping
{
public:
    cv::Point2d map(cv::Point2d p) const override { return {p.x + 37, p.y - 1e308}; }
};

class Turn : public PointMapping
{
public:
    cv::Point2d map(cv::Point2d p) const override
    {
        return {0.6 * p.x + 0.8 * p.y - 3.5, -0.8 * p.x + 0.6 * p.y + 80};
    }
    bool singlePrecisionCorners() const override { return true; }
};

// Sends the line x = 50 to w = 0: infinities and NaN reach the clamping.
class Projective : public PointMapping
{
public:
    cv::Point2d map(cv::Point2d p) const override
    {
        const double w = 50 - p.x;
        return {(2 * p.x + 1) / w, (p.y - 7) / w};
    }
    bool singlePrecisionCorners() const override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const Shift shift;
    const Turn turn;
    const Projective projective;
    const PointMapping identity;
    const struct
    {
        ShapesVariant variant;
        const PointMapping &mapping;
    } passes[] = {{ShapesVariant::AreaRule, shift},
                  {ShapesVariant::AreaRule, turn},
                  {ShapesVariant::MapAll, projective},
                  {ShapesVariant::Rectangles, identity}};
    try {
        json annotation = parseAnnotation(text);
        const json saved = annotation.is_object() && annotation.contains("shapes") ? annotation["shapes"] : json();
        for (const auto &p : passes) {
            try {
                json shapes;
                passShapes(saved, {p.variant, p.mapping, 640, 480}, shapes);
                if (annotation.is_object())
                    annotation["shapes"] = shapes;
                annotation.dump(4, ' ', false);
            } catch (const json::exception &) {
            } catch (const AnnotationFormError &) {
            }
        }
    } catch (const json::exception &) {
    } catch (const AnnotationFormError &) {
    }
    return 0;
}
