// Loop and condition nodes of the workflow document. Their settings are JSON texts written by the
// workflow editor; their bodies are nested Nodes elements, converted by convertNodes again. A loop
// keeps its body inside itself; a condition's branch bodies follow it in the same node list.

#include "SolutionConvert.h"

namespace vxkit {
namespace {

using tinyxml2::XMLElement;

// The editor's settings of a loop, condition or branch: null when absent or not JSON.
Json settingsOf(const XMLElement *element)
{
    const char *text = settingsText(element);
    return text ? parseJsonText(text) : Json();
}

// A member of `object`, or null. The reference lives as long as `object`.
const Json &memberOf(const Json &object, const char *name)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(name);
    return it != object.end() ? *it : null;
}

std::string textOf(const Json &value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// "node#output" as the workflow document writes it: "node@output".
std::string dependency(const Json &value)
{
    const std::vector<std::string> pieces = splitText(textOf(value), '#');
    return pieceAt(pieces, 0) + "@" + pieceAt(pieces, 1);
}

// The elements of an array, or the member values of an object, in order.
std::vector<const Json *> entriesOf(const Json &value)
{
    std::vector<const Json *> entries;
    if (value.is_array() || value.is_object())
        for (const Json &entry : value)
            entries.push_back(&entry);
    return entries;
}

bool comparison(const Json &entry, Json &out)
{
    static const char *const kMembers[] = {"id", "type", "left_dep_value", "op", "right_dep_type", "right_dep_value"};
    if (!entry.is_object())
        return false;
    for (const char *name : kMembers)
        if (!entry.contains(name))
            return false;
    const bool rightIsDependency = entry["right_dep_type"] == "DEPENDENCY";
    out = Json::object();
    out["name"] = entry["id"];
    out["type"] = entry["type"];
    out["left_dep_type"] = "DEPENDENCY";
    out["left_dep_value"] = dependency(entry["left_dep_value"]);
    out["op"] = entry["op"];
    out["right_dep_type"] = entry["right_dep_type"];
    out["right_dep_value"] = rightIsDependency ? Json(dependency(entry["right_dep_value"])) : entry["right_dep_value"];
    return true;
}

// One logic entry: its dependencies combined left to right in two-operand steps.
Json logic(const Json &entry)
{
    const std::string id = textOf(memberOf(entry, "id"));
    const std::vector<std::string> deps = splitText(textOf(memberOf(entry, "dep_ids")), '|');
    Json out = Json::object();
    std::string left = pieceAt(deps, 0);
    for (size_t k = 1; k < deps.size(); ++k) {
        Json step = Json::object();
        step["name"] = id + "_" + std::to_string(k);
        step["left"] = left;
        step["op"] = memberOf(entry, "op");
        step["right"] = deps[k];
        left = step["name"].get<std::string>();
        out["branch"].push_back(std::move(step));
    }
    out["output_name"] = memberOf(entry, "id");
    return out;
}

} // namespace

void convertLoopNode(ConvertContext &context, const XMLElement *element, const RegionTexts &regions, Json node,
                     Json &outNodes)
{
    const Json settings = settingsOf(element);
    const Json &conditions = memberOf(settings, "conditions");
    const std::string condition = textOf(memberOf(conditions, "condition"));
    Json method = Json::object();
    method["counter_type"] = "FIXED";
    method["counter_value"] = memberOf(conditions, "counter").dump();
    method["timer_type"] = "FIXED";
    method["timer_value"] = memberOf(conditions, "timer").dump();
    method["condition_type"] = "DEPENDENCY";
    method["condition_value"] = condition.empty() || condition == "NULL" ? std::string("NULL")
                                                                         : dependency(condition);
    node["loop_method"] = std::move(method);
    Json body;
    convertNodes(context, element->FirstChildElement("Nodes"), regions, "NULL", "", body);
    node["loop_nodes"] = Json::object({{"nodes", std::move(body)}});
    outNodes.push_back(std::move(node));
}

int convertConditionNode(ConvertContext &context, const XMLElement *element, const RegionTexts &regions, Json node,
                         Json &outNodes)
{
    const Json settings = settingsOf(element);
    for (const Json *entry : entriesOf(memberOf(settings, "conditions"))) {
        Json out;
        if (!comparison(*entry, out)) {
            printLine(stderr, "Condition " + node["uuid"].get<std::string>() + ": a comparison lacks a member");
            return -1;
        }
        node["conditions"].push_back(std::move(out));
    }
    const std::vector<const Json *> logics = entriesOf(memberOf(settings, "logics"));
    for (const Json *entry : logics) {
        if (!entry->is_object()) {
            printLine(stderr, "Condition " + node["uuid"].get<std::string>() + ": a logic entry is not an object");
            return -1;
        }
        node["logics"].push_back(logic(*entry));
    }
    if (logics.empty()) {
        node["logics"] = Json::array();
        node["logic_branch"] = Json::array();
    }

    std::vector<const XMLElement *> branches;
    for (const XMLElement *b = element->FirstChildElement("Nodes"); b; b = b->NextSiblingElement("Nodes"))
        branches.push_back(b);
    for (const XMLElement *branch : branches) {
        if (!branch->FirstChildElement("Property")) {
            node["logic_branch"].push_back(nullptr);
            continue;
        }
        if (attributeText(branch, "Method") != "vxBranchNode")
            return -1;
        const std::string kind = attributeText(branch, "DisplayName");
        const Json branchSettings = settingsOf(branch);
        const std::string follows = pieceAt(splitText(textOf(memberOf(memberOf(branchSettings, "conditions"), "id")), '#'), 1);
        Json entry;
        if (kind == "IF" || kind == "ELSE IF")
            entry = Json::object({{"logic_type", kind == "IF" ? "IF" : "ELSE_IF"}, {"dep_value", follows}});
        else if (kind == "ELSE")
            entry = Json::object({{"logic_type", "ELSE"}, {"dep_value", "ELSE"}});
        node["logic_branch"].push_back(std::move(entry));
    }

    const std::string uuid = node["uuid"].get<std::string>();
    // Read before the node moves into the list; a branch without an entry depends on "".
    std::vector<std::string> depValues;
    for (size_t i = 0; i < branches.size(); ++i)
        depValues.push_back(textOf(memberOf(node["logic_branch"][i], "dep_value")));
    outNodes.push_back(std::move(node));
    for (size_t i = 0; i < branches.size(); ++i)
        convertNodes(context, branches[i], regions, "DEPENDENCY", uuid + "@" + depValues[i], outNodes);
    return 0;
}

} // namespace vxkit
