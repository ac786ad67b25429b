// The workflow document of a solution: its workflows with their converted nodes, and the output
// configuration. Written once, at the end, through the kit's safe file writer.

#include "SolutionConvert.h"

namespace vxkit {
namespace {

using tinyxml2::XMLElement;

// "output_image" names the node output the result image comes from: "workflow#node.output".
std::string outputImageSource(const std::string &text)
{
    // Empty or "NULL" text maps to "NULL", as does text without a '#' part or without a '.' in
    // that part. For example, "wf#node1.out" gives pieces "wf" and "node1.out", then "node1" and
    // "out", so the result is "node1@out". If the part after the '.' is VX_INPUT_IMAGE, the result
    // is "SRC".
    if (text.empty() || text == "NULL")
        return "NULL";
    const std::vector<std::string> pieces = splitText(text, '#');
    if (pieces.size() < 2)
        return "NULL";
    const std::vector<std::string> source = splitText(pieces[1], '.');
    if (source.size() < 2)
        return "NULL";
    return source[1] == "VX_INPUT_IMAGE" ? "SRC" : source[0] + "@" + source[1];
}

Json outputConfiguration(const XMLElement *outputConfig)
{
    Json output;
    // Walks Config, then Property, then Page. Once a level is missing, page stays null for the
    // remaining steps.
    const XMLElement *page = outputConfig->FirstChildElement("Config");
    for (const char *name : {"Property", "Page"})
        page = page ? page->FirstChildElement(name) : nullptr;
    // Without a Page element, the default-constructed Json is returned with no keys set.
    if (!page)
        return output;
    for (const XMLElement *group = page->FirstChildElement("Group"); group; group = group->NextSiblingElement("Group"))
        for (const XMLElement *param = group->FirstChildElement("Param"); param;
             param = param->NextSiblingElement("Param")) {
            const std::string id = attributeText(param, "Id");
            const std::string text = elementText(param);
            // Keys come from each Param's Id across all Groups, so a repeated Id keeps the value
            // of the last Param.
            output[id] = id == "output_image" ? outputImageSource(text) : text;
        }
    return output;
}

// Region nodes under ROIs/ROI and ROIs/TOI of one workflow.
void collectRegions(const XMLElement *workflow, RegionTexts &regions)
{
    const XMLElement *rois = workflow->FirstChildElement("ROIs");
    if (!rois)
        return;
    // Holding a reference to the destination map lets one loop fill both regions.roi and
    // regions.toi.
    struct Kind
    {
        const char *element;
        std::map<std::string, std::string> &texts;
        const char *suffix;
        const char *skipped;
    };
    // TOI texts get "|0" appended and ROI texts are kept as they are. For example, a TOI text
    // "a,b" is stored as "a,b|0".
    for (const Kind &kind : {Kind {"ROI", regions.roi, "", "Skipping an empty ROI Node."},
                             Kind {"TOI", regions.toi, "|0", "Skipping an empty TOI Node."}}) {
        const XMLElement *list = rois->FirstChildElement(kind.element);
        for (const XMLElement *node = list ? list->FirstChildElement("Node") : nullptr; node;
             node = node->NextSiblingElement("Node")) {
            const char *uuid = node->Attribute("Uuid");
            const char *text = node->GetText();
            // A Node missing either its Uuid attribute or its text is reported and left out.
            if (!uuid || !text) {
                printLine(stdout, kind.skipped);
                continue;
            }
            // A repeated Uuid overwrites the earlier text.
            kind.texts[uuid] = std::string(text) + kind.suffix;
        }
    }
}

} // namespace

Json parseJsonText(const std::string &text)
{
    Json value;
    std::string error;
    // On a parse failure the error is printed and a null Json is returned.
    if (!vxkit::parseJsonText(text.data(), text.size(), true, value, error)) {
        printLine(stderr, "JSON parsing error: " + error);
        return nullptr;
    }
    return value;
}

int convertNodes(ConvertContext &context, const XMLElement *nodes, const RegionTexts &regions,
                 const std::string &conditionDepType, const std::string &conditionDepValue, Json &outNodes)
{
    // The caller at the top level ignores this -1. In that case the workflow's nodes stay
    // default-constructed.
    if (!nodes)
        return -1;
    for (const XMLElement *element = nodes->FirstChildElement("Node"); element;
         element = element->NextSiblingElement("Node")) {
        const XMLElement *property = element->FirstChildElement("Property");
        // Nodes without a Property/Page are skipped silently and do not stop the loop.
        if (!property || !property->FirstChildElement("Page"))
            continue;
        const std::string method = attributeText(element, "Method");
        Json node = Json::object();
        node["uuid"] = attributeText(element, "Uuid");
        node["function_name"] = method;
        node["condition_dep_type"] = conditionDepType;
        node["condition_dep_value"] = conditionDepValue;
        // The loop node's result is not checked. A failing condition or tool node returns -1 at
        // once, and nodes already appended stay in outNodes.
        if (method == "vxLoopNode")
            convertLoopNode(context, element, regions, std::move(node), outNodes);
        else if (method == "vxConditionNode") {
            if (convertConditionNode(context, element, regions, std::move(node), outNodes) != 0)
                return -1;
        } else if (convertToolNode(context, element, regions, std::move(node), outNodes) != 0)
            return -1;
    }
    return 0;
}

WorkflowWrite writeWorkflowJson(ConvertContext &context, const tinyxml2::XMLDocument &solution)
{
    const XMLElement *root = solution.FirstChildElement();
    const XMLElement *outputConfig = root ? root->FirstChildElement("OutputConfig") : nullptr;
    // Nothing is written unless both OutputConfig and WorkflowSetting exist under the root
    // element.
    if (!outputConfig)
        return WorkflowWrite::Skipped;
    Json output = outputConfiguration(outputConfig);
    const XMLElement *setting = root->FirstChildElement("WorkflowSetting");
    if (!setting)
        return WorkflowWrite::Skipped;

    Json document;
    // regions is shared by all workflows, so each workflow's nodes also see the regions collected
    // from earlier workflows.
    RegionTexts regions;
    for (const XMLElement *workflow = setting->FirstChildElement("Workflow"); workflow;
         workflow = workflow->NextSiblingElement("Workflow")) {
        collectRegions(workflow, regions);
        // A node list that fails keeps the nodes converted before the failure.
        Json nodes;
        // Top-level nodes have no condition dependency, so they get type "NULL" and an empty
        // value.
        convertNodes(context, workflow->FirstChildElement("Nodes"), regions, "NULL", "", nodes);
        Json entry = Json::object();
        // Each attribute is copied as text.
        for (const char *name : {"DisplayName", "Uuid", "TriggerId", "NeedFullResult"})
            entry[name] = attributeText(workflow, name);
        entry["nodes"] = std::move(nodes);
        // The first push_back creates the "workflows" array.
        document["workflows"].push_back(std::move(entry));
    }
    document["OutputConfig"] = std::move(output);

    const std::string &path = context.workflowOutPath;
    std::string text;
    try {
        // Output is indented by four spaces per level.
        text = document.dump(4, ' ', false);
    } catch (const std::exception &e) { // a text of the solution that is not UTF-8
        printLine(stderr, "Error writing file: " + path + ": " + e.what());
        return WorkflowWrite::Failed;
    }
    std::string error;
    bool openFailed = false;
    // openFailed tells an open failure apart from a later write error, so each gets its own
    // message.
    if (!replaceFileContents(path, text, error, &openFailed)) {
        printLine(stderr, openFailed ? "Error opening file for writing: " + path
                                     : "Error writing file: " + path + ": " + error);
        return WorkflowWrite::Failed;
    }
    // Success is reported only after the whole text has replaced the file contents.
    printLine(stdout, "JSON data has been written to " + path);
    return WorkflowWrite::Written;
}

} // namespace vxkit
