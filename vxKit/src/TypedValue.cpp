// Typed parameter values: a typed name ("int-x", "enum-T-f", "struct-vxPoint-p", "int-min-max")
// and its stored text become JSON members.

#include "VxKitInternal.h"

#include <stdexcept>

namespace vxkit {
namespace {

// A conversion failure carries the text that the "error:" line shows.
struct ConversionError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Turns a parse failure into a ConversionError carrying the message; setTypedValue catches it and
// prints it after "error:".
int toInt(const std::string &text)
{
    int value = 0;
    std::string error;
    if (!parseInt32(text, value, &error))
        throw ConversionError(error);
    return value;
}

// The value is read at single precision and then widened, so "0.1" is stored as the float's value,
// not as the closest double to 0.1.
double toFloat(const std::string &text)
{
    float value = 0.0f;
    std::string error;
    if (!parseFloat32(text, value, &error))
        throw ConversionError(error);
    return double(value);
}

Json point(double x, double y)
{
    Json p = Json::object();
    p["float-x"] = x;
    p["float-y"] = y;
    return p;
}

// `groups` numbers of the group `text` (cut at ","), or nothing when the count differs.
bool numbers(const std::string &text, size_t count, std::vector<std::string> &out)
{
    // out is overwritten on every call; a count mismatch makes the caller use zeros instead of
    // raising an error.
    out = splitText(text, ',');
    return out.size() == count;
}

// The members of one structure value, in their fixed order; false for an unknown type.
bool structureMembers(const std::string &type, const std::string &value, std::vector<std::pair<std::string, Json>> &members)
{
    std::vector<std::string> n;
    if (type == "vxKsize") {
        const bool ok = numbers(value, 2, n);
        // The width and height are stored as floating-point numbers: "3,4" gives 3.0 and 4.0,
        // whereas vxPoint2i stores integers.
        members = {{"int-width", ok ? double(toInt(n[0])) : 0.0},
                   {"int-height", ok ? double(toInt(n[1])) : 0.0}};
    } else if (type == "vxPoint") {
        const bool ok = numbers(value, 2, n);
        members = {{"float-x", ok ? toFloat(n[0]) : 0.0}, {"float-y", ok ? toFloat(n[1]) : 0.0}};
    } else if (type == "vxPoint2i") {
        const bool ok = numbers(value, 2, n);
        members = {{"int-x", ok ? toInt(n[0]) : 0}, {"int-y", ok ? toInt(n[1]) : 0}};
    } else if (type == "vxRectangleBox") {
        const bool ok = numbers(value, 4, n);
        const char *names[] = {"int-left", "int-top", "int-right", "int-bottom"};
        for (size_t i = 0; i < 4; ++i)
            members.emplace_back(names[i], ok ? toInt(n[i]) : 0);
    } else if (type == "vxLine" || type == "vxRect" || type == "vxQuadrilateral") {
        const bool quad = type == "vxQuadrilateral";
        // The points are cut at "|" and each point at ",": the vxLine text "1,2|3,4" gives p1
        // (1,2) and p2 (3,4). A wrong group or number count turns every point into (0,0).
        const std::vector<std::string> groups = splitText(value, '|');
        const size_t want = quad ? 4 : 2;
        std::vector<std::vector<std::string>> pts(want);
        bool ok = groups.size() == want;
        for (size_t i = 0; ok && i < want; ++i)
            ok = numbers(groups[i], 2, pts[i]);
        const std::vector<const char *> names = quad
            ? std::vector<const char *>{"struct-vxPoint-p0", "struct-vxPoint-p1", "struct-vxPoint-p2", "struct-vxPoint-p3"}
            : type == "vxLine" ? std::vector<const char *>{"struct-vxPoint-p1", "struct-vxPoint-p2"}
                               : std::vector<const char *>{"struct-vxPoint-lt", "struct-vxPoint-rb"};
        for (size_t i = 0; i < want; ++i)
            members.emplace_back(names[i], ok ? point(toFloat(pts[i][0]), toFloat(pts[i][1])) : point(0.0, 0.0));
    } else if (type == "vxCircle") {
        const std::vector<std::string> groups = splitText(value, '|');
        // The circle text "10,20|5" gives centre (10,20) and radius 5.
        const bool ok = groups.size() == 2 && numbers(groups[0], 2, n);
        members = {{"struct-vxPoint-p", ok ? point(toFloat(n[0]), toFloat(n[1])) : point(0.0, 0.0)},
                   {"float-r", ok ? toFloat(groups[1]) : 0.0}};
    } else if (type == "vxRotatedRect") {
        const std::vector<std::string> groups = splitText(value, '|');
        // The text has the form "cx,cy|angle|width|height"; any other group count makes all
        // members zero.
        const bool ok = groups.size() == 4 && numbers(groups[0], 2, n);
        members = {{"struct-vxPoint-center", ok ? point(toFloat(n[0]), toFloat(n[1])) : point(0.0, 0.0)},
                   {"float-angle", ok ? toFloat(groups[1]) : 0.0},
                   {"float-width", ok ? toFloat(groups[2]) : 0.0},
                   {"float-height", ok ? toFloat(groups[3]) : 0.0}};
    } else if (type == "vxColorRangeParams") {
        const std::vector<std::string> groups = splitText(value, '|');
        // "3|r1:r2" asks for three ranges but holds two, so the count is clamped to 2. With fewer
        // than two groups there are no ranges and the count becomes 0. With more than two groups
        // the count is 1 and the ranges come from groups[1].
        int count = groups.size() == 2 ? toInt(groups[0]) : 1;
        const std::vector<std::string> ranges = groups.size() >= 2 ? splitText(groups[1], ':')
                                                                   : std::vector<std::string>();
        // The count never reaches past the ranges the text holds.
        if (count < 0)
            count = 0;
        if (size_t(count) > ranges.size())
            count = int(ranges.size());
        members.emplace_back("int-num", count);
        // With a count of 0 only "int-num" is written, and the range array is left out.
        if (count > 0) {
            Json array = Json::array();
            const char *names[] = {"int-hmin", "int-hmax", "int-smin", "int-smax", "int-vmin", "int-vmax"};
            for (int i = 0; i < count; ++i) {
                // A range that does not hold exactly six numbers becomes six zeros.
                const bool ok = numbers(ranges[size_t(i)], 6, n);
                Json range = Json::object();
                for (size_t k = 0; k < 6; ++k)
                    range[names[k]] = ok ? toInt(n[k]) : 0;
                array.push_back(std::move(range));
            }
            members.emplace_back("struct-vxHSV*-range", std::move(array));
        }
    } else {
        return false;
    }
    return true;
}

} // namespace

int setTypedValue(const std::string &name, const std::string &value, Json &target)
{
    const std::vector<std::string> pieces = splitText(name, '-');
    const std::string type = pieces.empty() ? std::string() : pieces[0];
    try {
        if (type == "struct") {
            std::vector<std::pair<std::string, Json>> members;
            // An unknown structure prints the error but still returns 0 and leaves target
            // unchanged.
            if (pieces.size() < 2 || !structureMembers(pieces[1], value, members)) {
                printLine(stderr, "Error:" + name + " not found or invalid JSON structure.");
                return 0;
            }
            // Every member is computed before this line, so a conversion error thrown earlier
            // leaves target untouched.
            Json &object = target[name];
            for (auto &member : members)
                object[member.first] = std::move(member.second);
            return 0;
        }
        // Three-piece names that are not enums hold a pair: "int-min-max" with "1|5" sets
        // "int-min" 1 and "int-max" 5. Fewer than two groups give zeros, and other types set
        // nothing.
        if (pieces.size() == 3 && type != "enum") {
            const bool isInt = type == "int" || type == "bool";
            if (!isInt && type != "float")
                return 0;
            const std::vector<std::string> groups = splitText(value, '|');
            Json first = isInt ? Json(0) : Json(0.0);
            Json second = first;
            if (groups.size() >= 2) {
                first = isInt ? Json(toInt(groups[0])) : Json(toFloat(groups[0]));
                second = isInt ? Json(toInt(groups[1])) : Json(toFloat(groups[1]));
            }
            target[type + "-" + pieces[1]] = std::move(first);
            target[type + "-" + pieces[2]] = std::move(second);
            return 0;
        }
        std::string text = value;
        trimSpaces(text);
        // An empty value reads as zero for every type except char*; "double" values are also read
        // at single precision.
        if (text.empty() && type != "char*")
            text = "0";
        if (type == "int" || type == "enum" || type == "bool")
            target[name] = toInt(text);
        else if (type == "float" || type == "double")
            target[name] = toFloat(text);
        else
            target[name] = text;
        return 0;
    } catch (const std::exception &e) {
        printLine(stdout, std::string("error:") + e.what());
        return -1;
    }
}

} // namespace vxkit
