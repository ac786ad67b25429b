/*
 * Reads, reshapes and writes LabelMe annotations. readAnnotation reads at most just past the size
 * bound. firstContainerEnd checks the nesting depth and finds where the first object or array
 * ends, and only that slice reaches nlohmann::json. For one copy, passShapes rebuilds the shapes
 * list: rectangles become four clamped corners, other shapes are mapped point by point through the
 * kind's PointMapping, and the area rule drops shapes that lose half their area. writeAnnotation
 * writes the result and deletes a file it could not finish.
 */
#include "Annotation.h"

#include "Log.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include <sys/stat.h>

namespace imagevary {

namespace {

// Where the first value ends when it is an object or an array (npos for a scalar). Refuses
// nesting deeper than kMaxAnnotationDepth before the parser and the writer ever see it.
std::size_t firstContainerEnd(const std::string &text)
{
    // A leading UTF-8 byte order mark and any whitespace are skipped before looking for an opening
    // brace or bracket.
    std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (i == text.size() || (text[i] != '{' && text[i] != '['))
        return std::string::npos;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Brackets inside strings, including after an escaped quote, are not counted; example:
    // {"a":[1]} x returns 9, so the trailing " x" is never parsed.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxAnnotationDepth)
                throw AnnotationFormError("nested deeper than " + std::to_string(kMaxAnnotationDepth) + " levels");
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return text.size(); // unterminated: the parser reports it
}

double number(const json &point, std::size_t index)
{
    // A missing index or a non-number throws nlohmann::json::exception, which callers report as an
    // annotation not understood.
    return point.at(index).get<double>();
}

const json &pointsOf(const json &shape)
{
    const json &points = shape.at("points");
    if (!points.is_array())
        throw AnnotationFormError("\"points\" is not an array");
    return points;
}

json rectangleCorners(const json &points, const ShapesPass &pass)
{
    // Only the first two points count, as opposite corners: (10,20),(50,60) gives
    // (10,20),(50,20),(50,60),(10,60) before mapping.
    const double x1 = number(points.at(0), 0), y1 = number(points.at(0), 1);
    const double x2 = number(points.at(1), 0), y2 = number(points.at(1), 1);
    const cv::Point2d corners[] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    const bool single = pass.mapping.singlePrecisionCorners();
    json result = json::array();
    for (const cv::Point2d &corner : corners) {
        cv::Point2d p;
        if (single) {
            // When the kind asks for single precision, corners are rounded to float both before
            // and after mapping.
            p = pass.mapping.map({double(float(corner.x)), double(float(corner.y))});
            p = {double(float(p.x)), double(float(p.y))};
        } else {
            p = pass.mapping.map(corner);
        }
        result.push_back({clampCoordinate(p.x, 0, pass.width - 1), clampCoordinate(p.y, 0, pass.height - 1)});
    }
    return result;
}

void mapPoints(json &points, const ShapesPass &pass)
{
    for (json &point : points) {
        const cv::Point2d p = pass.mapping.map({number(point, 0), number(point, 1)});
        point.at(0) = clampCoordinate(p.x, 0, pass.width - 1);
        point.at(1) = clampCoordinate(p.y, 0, pass.height - 1);
    }
}

bool isTwoPointList(const json &shape)
{
    const auto points = shape.find("points");
    return points != shape.end() && points->is_array() && points->size() == 2;
}

} // namespace

json parseAnnotation(const std::string &text)
{
    const std::size_t end = firstContainerEnd(text);
    if (end != std::string::npos)
        return json::parse(text.data(), text.data() + end);
    // An empty or whitespace-only text also comes here, and the parser throws for it.
    std::istringstream in(text);
    json value;
    in >> value;
    return value;
}

bool readAnnotation(const std::string &path, json &annotation)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        logError("Failed to open JSON file: " + path);
        return false;
    }
    std::string text;
    char buffer[65536];
    std::size_t got;
    // Reading stops once the text passes the bound, so at most one 64 KiB buffer beyond 64 MiB is
    // held before the throw.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kMaxAnnotationBytes)
        text.append(buffer, got);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError)
        throw AnnotationFormError("read error");
    if (text.size() > kMaxAnnotationBytes)
        throw AnnotationFormError("larger than " + std::to_string(kMaxAnnotationBytes >> 20) + " MiB");
    annotation = parseAnnotation(text);
    return true;
}

bool writeAnnotation(const json &annotation, const std::string &path)
{
    const std::string text = annotation.dump(4, ' ', false);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // The flush is checked so that an error in buffered data shows up here rather than being lost
    // in the close.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    std::remove(path.c_str());
    return false;
}

bool passShapes(const json &saved, const ShapesPass &pass, json &shapes)
{
    if (saved.is_null()) {
        // Null shapes stay null and pass for Rectangles; the other variants get an empty list and
        // report that no shape is left.
        shapes = pass.variant == ShapesVariant::Rectangles ? saved : json::array();
        return pass.variant == ShapesVariant::Rectangles;
    }
    if (!saved.is_array())
        throw AnnotationFormError("\"shapes\" is not an array");

    shapes = json::array();
    bool kept = false;
    for (const json &original : saved) {
        json shape = original;
        const std::string type = shape.at("shape_type").get<std::string>();
        const bool areaRule = pass.variant == ShapesVariant::AreaRule;
        const double areaBefore = areaRule ? polygonArea(pointsOf(shape)) : 0;

        if (type == "rectangle") {
            // A rectangle without exactly two points is kept as read.
            if (!isTwoPointList(shape)) {
                if (pass.variant != ShapesVariant::MapAll)
                    logError("Error: Rectangle must have exactly two points (top-left and bottom-right).");
                shapes.push_back(std::move(shape));
                continue;
            }
            shape["points"] = rectangleCorners(shape["points"], pass);
            if (!areaRule)
                shape["shape_type"] = "polygon";
        } else if (pass.variant != ShapesVariant::Rectangles) {
            // Called only so that a points member that is not an array throws before mapPoints
            // iterates it.
            pointsOf(shape);
            mapPoints(shape["points"], pass);
        }

        if (areaRule) {
            // Example: with an area of 100 before, 50 after drops the shape and 51 keeps it.
            if (!(polygonArea(shape["points"]) > 0.5 * areaBefore))
                continue;
            shape["shape_type"] = "polygon";
            kept = true;
        }
        shapes.push_back(std::move(shape));
    }
    if (pass.variant == ShapesVariant::AreaRule)
        return kept;
    if (pass.variant == ShapesVariant::MapAll)
        return !shapes.empty();
    return true;
}

double polygonArea(const json &points)
{
    if (!points.is_array())
        throw AnnotationFormError("\"points\" is not an array");
    std::vector<cv::Point2d> p;
    p.reserve(points.size());
    for (const json &point : points)
        p.emplace_back(std::trunc(number(point, 0)), std::trunc(number(point, 1)));
    if (p.size() < 3)
        return 0;
    double twice = 0;
    // Shoelace sum: the square (0,0),(4,0),(4,4),(0,4) gives 32, so its area is 16.
    for (std::size_t i = 0; i < p.size(); ++i) {
        const cv::Point2d &a = p[i], &b = p[(i + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice * 0.5);
}

double clampCoordinate(double v, double lo, double hi)
{
    if (std::isnan(v))
        return lo;
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace imagevary
