#pragma once
// The LabelMe annotation file beside every image: reading it (bounded in size and nesting),
// moving its shapes with a copy's image (the shapes pass), and writing it beside the copy.
//
// Annotations come from users' projects: a member of an unexpected form raises
// nlohmann::json::exception or AnnotationFormError, which the kind operations report as an
// annotation they cannot understand. Threads: any; nothing is shared.

#include <nlohmann/json.hpp>
#include <opencv2/core/types.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace imagevary {

// Members are kept sorted by name: written files list them in that order.
using json = nlohmann::json;

struct AnnotationFormError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Beyond these the file is refused: the writer recurses once per level.
constexpr std::size_t kMaxAnnotationBytes = 64u << 20;
constexpr int kMaxAnnotationDepth = 256;

// Parses the first JSON value of `text`; what follows it is not examined.
json parseAnnotation(const std::string &text);

// Reads and parses the file. False, with "Failed to open JSON file: " on standard error,
// when it cannot be opened; throws for a file too large or not understood.
bool readAnnotation(const std::string &path, json &annotation);

// Writes pretty-printed, 4-space indent, UTF-8 unescaped, no line end after the last brace.
// Every write and the close are checked; a file left incomplete is removed.
bool writeAnnotation(const json &annotation, const std::string &path);

// How a kind treats the shapes of a copy.
enum class ShapesVariant {
    AreaRule,    // translation, rotation: map and clamp, drop shapes that lose half their area
    MapAll,      // perspective: map and clamp everything, drop nothing
    Rectangles,  // brightness, contrast, noise: only rectangles change (clamped to the image)
};

// The point mapping of a kind; the identity unless overridden.
class PointMapping
{
public:
    virtual ~PointMapping() = default;
    virtual cv::Point2d map(cv::Point2d p) const { return p; }
    // Rectangle corners pass through single precision (rotation, perspective).
    virtual bool singlePrecisionCorners() const { return false; }
};

struct ShapesPass
{
    ShapesVariant variant;
    const PointMapping &mapping;
    int width;
    int height;
};

// The shapes of one copy made from the shapes as read (`saved`; null counts as empty).
// False when the copy has no valid shape left (no shape kept by the area rule, or no shape at
// all for MapAll); the caller reports it.
bool passShapes(const json &saved, const ShapesPass &pass, json &shapes);

// Unoriented area of the closed polygon through the points, each coordinate truncated
// toward zero; fewer than three points give 0.
double polygonArea(const json &points);

// max(lo, min(v, hi)); NaN gives lo.
double clampCoordinate(double v, double lo, double hi);

} // namespace imagevary
