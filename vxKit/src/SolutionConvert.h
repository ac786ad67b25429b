#pragma once
// The solution conversion behind vxParamFromPellarin2AlgNloh: a vision solution XML becomes the
// workflow document (workflows, their nodes, loops, conditions and the output configuration) and
// the parameter document (every tool's typed values under its key path and node uuid).
// Internal to the kit; the tests and the fuzz target reach it through vxKitObjects.
//
// Threads: a ConvertContext belongs to one call; nothing is shared between calls.

#include "VxKitInternal.h"

#include <tinyxml2.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct SolutionConvertArgs;

namespace vxkit {

// Property records and key path of one tool, looked up once per call.
struct ToolDescription
{
    int result = 0;
    int count = 0;
    std::vector<PropertyRecord> table;
    std::vector<std::string> keyPath;
};

// What one conversion reads and the look-ups that stay the same for the whole call: the
// description document is large and searched depth-first, so each key is searched once.
struct ConvertContext
{
    Json descriptions;
    Json functionParams;
    std::string solutionPath;
    std::string paramsOutPath;
    std::string workflowOutPath;
    std::unordered_map<std::string, std::vector<std::string>> keyPaths; // by key; empty: not found
    std::unordered_map<std::string, ToolDescription> toolDescriptions;  // by method, silent look-ups only

    // findKeyPath on the description document, remembered for the rest of the call.
    const std::vector<std::string> &keyPathOf(const std::string &key);
};

// One tool node's solution values, in document order.
struct ToolParamRecord
{
    std::string method;
    std::string uuid;
    std::vector<std::string> ids;
    std::vector<std::string> flags;
    std::vector<std::string> texts;
};

// Region texts by node uuid, for the whole conversion: a later workflow sees the earlier ones.
struct RegionTexts
{
    std::map<std::string, std::string> roi;
    std::map<std::string, std::string> toi; // each text ends in "|0"
};

// 0 with both documents read ("########################" on standard output); -1 with
// "param_description NULL".
int loadKitDescriptions(const SolutionConvertArgs &args, ConvertContext &context);

// Appends the records of the tool nodes under `nodes`, loop bodies and branches included.
void collectToolParams(const tinyxml2::XMLElement *nodes, std::vector<ToolParamRecord> &records);

// Sets the typed value at the end of `keys` from `index` on, creating objects on the way.
// 0; -1 when the value does not convert or a key names a member that is not an object.
int placeValue(Json &document, const std::vector<std::string> &keys, size_t index, const std::string &name,
               const std::string &value);

// Releases a property table.
void freePropertyTable(std::vector<PropertyRecord> &table);

enum class WorkflowWrite { Skipped, Written, Failed };

// Builds the workflow document of `solution` and writes it to the context's workflowOutPath.
// Skipped when the solution has no root, no OutputConfig or no WorkflowSetting.
WorkflowWrite writeWorkflowJson(ConvertContext &context, const tinyxml2::XMLDocument &solution);

// Appends the node objects of one Nodes element to `outNodes` (null becomes an array). 0; -1 when
// `nodes` is missing or a node fails, in which case the nodes before it stay.
int convertNodes(ConvertContext &context, const tinyxml2::XMLElement *nodes, const RegionTexts &regions,
                 const std::string &conditionDepType, const std::string &conditionDepValue, Json &outNodes);

// The loop and condition steps of convertNodes; `node` already holds the four common members.
void convertLoopNode(ConvertContext &context, const tinyxml2::XMLElement *element, const RegionTexts &regions,
                     Json node, Json &outNodes);
int convertConditionNode(ConvertContext &context, const tinyxml2::XMLElement *element, const RegionTexts &regions,
                         Json node, Json &outNodes);

// The tool step of convertNodes. 0 with the node appended; -1 with a line on the console.
int convertToolNode(ConvertContext &context, const tinyxml2::XMLElement *element, const RegionTexts &regions,
                    Json node, Json &outNodes);

// Appends "Id" and "Param" of every object in `value`, children first. Throws
// std::invalid_argument when an object's "Id" or "Param" is not a text.
void collectCommandText(const Json &value, std::string &text);

// A settings text as one JSON value; null with a "JSON parsing error: " line on standard error.
Json parseJsonText(const std::string &text);

// Small XML helpers: an attribute or text, empty when absent.
std::string attributeText(const tinyxml2::XMLElement *element, const char *name);
std::string elementText(const tinyxml2::XMLElement *element);

// The text of the first Param of the first Group of the first Page of `element`'s Property, or
// nullptr when one of them is missing.
const char *settingsText(const tinyxml2::XMLElement *element);

// Piece `index` of `pieces`, empty when there are fewer.
std::string pieceAt(const std::vector<std::string> &pieces, size_t index);

} // namespace vxkit
