// Tool nodes of the workflow document: where each input of the tool's function takes its value
// from (a fixed value, another node's output, the node's own parameter object, a region text or a
// text of device setting commands), and the function's outputs. The camera and the barcode
// decoder carry their device settings as command texts.

#include "SolutionConvert.h"

#include <stdexcept>

namespace vxkit {
namespace {

using tinyxml2::XMLElement;

// The members are inserted as name, type, dep_type, dep_value, and the ordered JSON keeps that
// order in the output.
Json input(const std::string &name, const std::string &type, const std::string &depType, const std::string &depValue)
{
    Json in = Json::object();
    in["name"] = name;
    in["type"] = type;
    in["dep_type"] = depType;
    in["dep_value"] = depValue;
    return in;
}

// A region input that refers to another node's region lists its source first.
Json referencedRegion(const std::string &depType, const std::string &depValue)
{
    // Unlike input(), the dependency members come first here, and the name and type are always the
    // ROI's.
    Json in = Json::object();
    in["dep_type"] = depType;
    in["dep_value"] = depValue;
    in["name"] = "vxKitROI";
    in["type"] = "char*";
    return in;
}

// One {name, type} object is made per output entry, in list order.
Json outputs(const FunctionParamLists &lists)
{
    Json out = Json::array();
    for (const FunctionParamEntry &e : lists.outputs)
        out.push_back(Json::object({{"name", e.id}, {"type", e.type}}));
    return out;
}

void dropLastCharacter(std::string &text)
{
    if (!text.empty())
        text.pop_back();
}

// A null parent visits nothing, and only the children with the given element name are visited.
template <typename Visit> void forEachChild(const XMLElement *parent, const char *name, Visit visit)
{
    for (const XMLElement *e = parent ? parent->FirstChildElement(name) : nullptr; e; e = e->NextSiblingElement(name))
        visit(e);
}

// The camera's settings: "Id" and value of every Param of the first page, joined by ";".
std::string cameraCommands(const XMLElement *property)
{
    // Each Id is joined to its text with no separator. Params with Id "Gain" and text "5", then
    // "Exp" and "10", give "Gain5;Exp10" once the final ";" is dropped. Only the first Page is
    // read.
    std::string text;
    forEachChild(property->FirstChildElement("Page"), "Group", [&](const XMLElement *group) {
        forEachChild(group, "Param", [&](const XMLElement *param) {
            text += attributeText(param, "Id") + elementText(param) + ";";
        });
    });
    // This removes the trailing ";" left by the last item; an empty text stays empty.
    dropLastCharacter(text);
    return text;
}

// The barcode decoder's settings; false (with a line) when a "1D"/"2D" text is malformed.
bool barcodeCommands(const XMLElement *property, const std::string &uuid, std::string &text)
{
    // Once ok is false, every later group and param returns at once, so the first failure ends the
    // collecting. The caller then discards the partial text.
    bool ok = true;
    forEachChild(property, "Page", [&](const XMLElement *page) {
        forEachChild(page, "Group", [&](const XMLElement *group) {
            const std::string id = attributeText(group, "Id");
            if (!ok || id == "ID_Group_Area" || id == "vxKitInputs" || id == "vxAIBD")
                return;
            forEachChild(group, "Param", [&](const XMLElement *param) {
                if (!ok || !param->GetText())
                    return;
                // Groups other than "1D" and "2D" contribute Id plus text directly; the text of a
                // "1D" or "2D" param must be one complete JSON value whose Id/Param pairs are
                // collected.
                if (id != "1D" && id != "2D") {
                    text += attributeText(param, "Id") + param->GetText() + ";";
                    return;
                }
                const std::string settings = param->GetText();
                Json value;
                std::string error;
                try {
                    if (!parseJsonText(settings.data(), settings.size(), true, value, error))
                        throw std::invalid_argument("JSON parsing error: " + error);
                    collectCommandText(value, text);
                } catch (const std::exception &e) {
                    printLine(stderr, "vxAIBD " + uuid + ": barcode group " + id + ": " + e.what());
                    ok = false;
                }
            });
        });
    });
    dropLastCharacter(text);
    return ok;
}

struct InputSources
{
    // These are the vxKitInputs params that have text, in document order; duplicates of an Id are
    // kept.
    std::vector<std::pair<std::string, std::string>> sources; // Param Id and text, in order
    std::string roiRef;
    std::string toiRef;
};

// Only pages with Id ID_Page_Setting are read, and only the first vxKitROI and the first vxKitTOI
// across those pages are kept.
InputSources inputSources(const XMLElement *property)
{
    InputSources found;
    bool roiSeen = false, toiSeen = false;
    forEachChild(property, "Page", [&](const XMLElement *page) {
        if (attributeText(page, "Id") != "ID_Page_Setting")
            return;
        forEachChild(page, "Group", [&](const XMLElement *group) {
            const std::string id = attributeText(group, "Id");
            forEachChild(group, "Param", [&](const XMLElement *param) {
                const std::string paramId = attributeText(param, "Id");
                if (id == "vxKitInputs" && param->GetText())
                    found.sources.emplace_back(paramId, param->GetText());
                else if (id == "ID_Group_Area" && paramId == "vxKitROI" && !roiSeen) {
                    roiSeen = true;
                    found.roiRef = elementText(param);
                } else if (id == "ID_Group_Area" && paramId == "vxKitTOI" && !toiSeen) {
                    toiSeen = true;
                    found.toiRef = elementText(param);
                }
            });
        });
    });
    return found;
}

// Shape and shape text of the items of a region text: "id#shape#text;..." to "shape#text;...".
std::string ownRegions(const std::string &text)
{
    // "a#rect#1,2;b#circ#3" becomes "rect#1,2;circ#3". An item with fewer pieces gives empty
    // parts, so "x" becomes "#".
    std::string out;
    for (const std::string &item : splitText(text, ';')) {
        const std::vector<std::string> pieces = splitText(item, '#');
        out += pieceAt(pieces, 1) + "#" + pieceAt(pieces, 2) + ";";
    }
    dropLastCharacter(out);
    return out;
}

// The last item of `text` whose id is `itemId`, as "shape#text"; empty when none.
std::string regionItem(const std::string &text, const std::string &itemId)
{
    // Every matching item overwrites the value, so the last item with that id wins.
    std::string value;
    for (const std::string &item : splitText(text, ';')) {
        const std::vector<std::string> pieces = splitText(item, '#');
        if (pieceAt(pieces, 0) == itemId)
            value = pieceAt(pieces, 1) + "#" + pieceAt(pieces, 2);
    }
    return value;
}

std::string regionOf(const std::map<std::string, std::string> &texts, const std::string &uuid)
{
    const auto it = texts.find(uuid);
    return it != texts.end() ? it->second : std::string();
}

Json roiInput(const RegionTexts &regions, const std::string &uuid, const std::string &roiRef)
{
    // The checks run in order: the node's own region text comes first, then no reference gives a
    // NULL input, then a reference "node#item" is resolved. A "dynamic_roi" item becomes the
    // dependency "node@dynamic_roi"; any other item is looked up in the referenced node's text and
    // is empty when the node or the item is absent.
    const auto own = regions.roi.find(uuid);
    if (own != regions.roi.end())
        return input("vxKitROI", "char*", "FIXED", ownRegions(own->second));
    if (roiRef.empty())
        return input("vxKitROI", "char*", "NULL", "");
    const std::vector<std::string> ref = splitText(roiRef, '#');
    const std::string node = pieceAt(ref, 0), item = pieceAt(ref, 1);
    if (item == "dynamic_roi")
        return referencedRegion("DEPENDENCY", node + "@dynamic_roi");
    return referencedRegion("FIXED", regionItem(regionOf(regions.roi, node), item));
}

Json toiInput(const RegionTexts &regions, const std::string &uuid, const std::string &toiRef)
{
    const auto own = regions.toi.find(uuid);
    // The node's own text keeps pieces 1 and 2, so "t#rect#1,2|0" becomes "rect#1,2|0". A
    // referenced TOI has no dynamic case.
    if (own != regions.toi.end()) {
        const std::vector<std::string> pieces = splitText(own->second, '#');
        return input("vxKitTOI", "char*", "FIXED", pieceAt(pieces, 1) + "#" + pieceAt(pieces, 2));
    }
    if (toiRef.empty())
        return input("vxKitTOI", "char*", "NULL", "");
    const std::vector<std::string> ref = splitText(toiRef, '#');
    return input("vxKitTOI", "char*", "FIXED", regionItem(regionOf(regions.toi, pieceAt(ref, 0)), pieceAt(ref, 1)));
}

} // namespace

void collectCommandText(const Json &value, std::string &text)
{
    // The children are visited first, so {"Id":"A","Param":"1","s":{"Id":"B","Param":"2"}} gives
    // "B2;A1;". The string members themselves are also visited, but they add nothing.
    if (value.is_object() || value.is_array())
        for (const Json &child : value)
            collectCommandText(child, text);
    if (!value.is_object() || !value.contains("Id") || !value.contains("Param"))
        return;
    const Json &id = value["Id"];
    const Json &param = value["Param"];
    if (!id.is_string() || !param.is_string())
        throw std::invalid_argument("\"Id\" and \"Param\" must be texts");
    text += id.get<std::string>() + param.get<std::string>() + ";";
}

int convertToolNode(ConvertContext &context, const XMLElement *element, const RegionTexts &regions, Json node,
                    Json &outNodes)
{
    const std::string method = attributeText(element, "Method");
    const std::string uuid = attributeText(element, "Uuid");
    const XMLElement *property = element->FirstChildElement("Property");
    std::string idMap;
    FunctionParamLists lists;
    // The return value is ignored. When the entry is absent or malformed, idMap and lists keep
    // their empty starting values, so the node gets no listed inputs or outputs.
    readFunctionEntry(context.functionParams, method, idMap, lists);

    // The camera takes one fixed input named after the method and holding its commands; it needs
    // no key path and gets no region inputs.
    if (method == "vxCamera") {
        node["inputs"] = Json::array({input(method, "char*", "FIXED", cameraCommands(property))});
        node["outputs"] = outputs(lists);
        outNodes.push_back(std::move(node));
        return 0;
    }
    std::string barcode;
    // The barcode text is built before the key lookup, and on failure nothing is appended to
    // outNodes.
    if (method == "vxAIBD" && !barcodeCommands(property, uuid, barcode))
        return -1;

    const std::vector<std::string> &keyPath = context.keyPathOf(idMap);
    // An empty key path is accepted only when idMap equals the method name; in that case the
    // method's own input below becomes NULL.
    if (keyPath.empty() && idMap != method) {
        printLine(stdout, "Key '" + idMap + "' not found");
        return -1;
    }
    const InputSources sources = inputSources(property);

    Json inputs = Json::array();
    bool hasToi = false;
    for (const FunctionParamEntry &entry : lists.inputs) {
        // hasToi covers the whole list, but the TOI input is added only once, after the ROI input
        // at the end.
        hasToi = hasToi || entry.id == "vxKitTOI";
        if (entry.id == method) {
            // The address of the node's object in the parameter document.
            inputs.push_back(keyPath.size() >= 3
                                 ? input(entry.id, entry.type, "FIXED", keyPath[1] + "," + keyPath[2] + "@" + uuid)
                                 : input(entry.id, entry.type, "NULL", ""));
            continue;
        }
        if (entry.id == "vxAIBDDecoder") {
            inputs.push_back(input(entry.id, entry.type, "FIXED", barcode));
            continue;
        }
        const std::string *source = nullptr;
        std::string first;
        // The first source whose Id matches and whose text is not empty is used, and only its part
        // before the first ":" counts. A text such as ":x" gives an empty first part, which
        // becomes a NULL input.
        for (const auto &s : sources.sources) {
            if (s.first != entry.id)
                continue;
            const std::vector<std::string> pieces = splitText(s.second, ':');
            if (!pieces.empty()) {
                source = &s.second;
                first = pieces[0];
                break;
            }
        }
        // An input with no matching source is left out of the inputs array entirely.
        if (!source)
            continue;
        if (first == "VX_INPUT_IMAGE")
            inputs.push_back(input(entry.id, entry.type, "DEPENDENCY", "SRC"));
        else if (first == "NULL" || first.empty())
            inputs.push_back(input(entry.id, entry.type, "NULL", ""));
        else if (entry.id == "vxKitOutPutRlst" || entry.id == "vxKitOutPutImage")
            inputs.push_back(input(entry.id, entry.type, "FIXED", first));
        else {
            // A dependency must have the form "node#output": "u7#img" gives "u7@img". Any other
            // piece count fails the node, while the nodes already in outNodes stay.
            const std::vector<std::string> dep = splitText(first, '#');
            if (dep.size() != 2) {
                printLine(stdout, "dep_value_vec.size()!= 2;");
                return -1;
            }
            inputs.push_back(input(entry.id, entry.type, "DEPENDENCY", dep[0] + "@" + dep[1]));
        }
    }
    // Every non-camera tool node gets a ROI input, whether or not its function lists one.
    inputs.push_back(roiInput(regions, uuid, sources.roiRef));
    if (hasToi)
        inputs.push_back(toiInput(regions, uuid, sources.toiRef));
    node["inputs"] = std::move(inputs);
    node["outputs"] = outputs(lists);
    outNodes.push_back(std::move(node));
    return 0;
}

} // namespace vxkit
