// Export vxParamFromPellarin2AlgNloh: a vision solution XML becomes the workflow document and the
// parameter document. The parameter document holds every tool's description defaults, then the
// solution's own values, under key path[0] → key path[1] → key path[2]@uuid.

#include "SolutionConvert.h"
#include "vxKit.h"

namespace vxkit {

const std::vector<std::string> &ConvertContext::keyPathOf(const std::string &key)
{
    // Each key is searched in the descriptions once; later calls reuse the stored path.
    auto it = keyPaths.find(key);
    if (it == keyPaths.end()) {
        std::vector<std::string> path;
        // Clearing makes a failed search cached as an empty path, whatever findKeyPath left in it.
        if (!findKeyPath(descriptions, key, path))
            path.clear();
        it = keyPaths.emplace(key, std::move(path)).first;
    }
    return it->second;
}

std::string attributeText(const tinyxml2::XMLElement *element, const char *name)
{
    // A null element or missing attribute yields "".
    const char *value = element ? element->Attribute(name) : nullptr;
    return value ? value : "";
}

std::string elementText(const tinyxml2::XMLElement *element)
{
    const char *value = element ? element->GetText() : nullptr;
    return value ? value : "";
}

const char *settingsText(const tinyxml2::XMLElement *element)
{
    // Follows the first Property, Page, Group and Param children in turn. Returns nullptr when any
    // step is missing, "" when the Param has no text, and its text otherwise. `element` must be
    // non-null.
    const tinyxml2::XMLElement *e = element->FirstChildElement("Property");
    for (const char *name : {"Page", "Group", "Param"})
        e = e ? e->FirstChildElement(name) : nullptr;
    return e ? (e->GetText() ? e->GetText() : "") : nullptr;
}

std::string pieceAt(const std::vector<std::string> &pieces, size_t index)
{
    // An index past the end yields an empty text.
    return index < pieces.size() ? pieces[index] : std::string();
}

int loadKitDescriptions(const SolutionConvertArgs &args, ConvertContext &context)
{
    context.solutionPath = args.solutionPath;
    context.paramsOutPath = args.paramsOutPath;
    context.workflowOutPath = args.workflowOutPath;
    // Both JSON files must load. Otherwise the same message is printed for either one and -1 is
    // returned.
    if (readJsonDocument(args.descriptionPath, context.descriptions) != 0
        || readJsonDocument(args.functionParamsPath, context.functionParams) != 0) {
        printLine(stdout, "param_description NULL");
        return -1;
    }
    printLine(stdout, "########################");
    return 0;
}

void collectToolParams(const tinyxml2::XMLElement *nodes, std::vector<ToolParamRecord> &records)
{
    if (!nodes)
        return;
    for (const tinyxml2::XMLElement *node = nodes->FirstChildElement("Node"); node;
         node = node->NextSiblingElement("Node")) {
        const tinyxml2::XMLElement *property = node->FirstChildElement("Property");
        // This check comes before the method checks, so a loop or condition node without
        // Property/Page is skipped together with all its nested nodes.
        if (!property || !property->FirstChildElement("Page"))
            continue;
        ToolParamRecord record;
        record.method = attributeText(node, "Method");
        record.uuid = attributeText(node, "Uuid");
        // Loop and condition nodes are flattened: their inner nodes become records of their own,
        // and no record is kept for the container.
        if (record.method == "vxLoopNode") {
            collectToolParams(node->FirstChildElement("Nodes"), records);
            continue;
        }
        if (record.method == "vxConditionNode") {
            // Each "Nodes" child of a condition node is a branch, walked in document order.
            for (const tinyxml2::XMLElement *branch = node->FirstChildElement("Nodes"); branch;
                 branch = branch->NextSiblingElement("Nodes"))
                collectToolParams(branch, records);
            continue;
        }
        for (const tinyxml2::XMLElement *page = property->FirstChildElement("Page"); page;
             page = page->NextSiblingElement("Page"))
            for (const tinyxml2::XMLElement *group = page->FirstChildElement("Group"); group;
                 group = group->NextSiblingElement("Group")) {
                // Groups of other ids hold inputs and regions, which only the workflow document uses.
                const char *groupId = group->Attribute("Id");
                // A group without an Id attribute is kept.
                if (groupId && record.method != groupId)
                    continue;
                for (const tinyxml2::XMLElement *param = group->FirstChildElement("Param"); param;
                     param = param->NextSiblingElement("Param")) {
                    // Params without an Id are dropped, which keeps ids, flags and texts parallel,
                    // one entry per Param.
                    if (!param->Attribute("Id"))
                        continue;
                    record.ids.push_back(param->Attribute("Id"));
                    record.flags.push_back(attributeText(param, "Flags"));
                    record.texts.push_back(elementText(param));
                }
            }
        // A record is kept even with no params, so its tool's defaults are still placed.
        records.push_back(std::move(record));
    }
}

int placeValue(Json &document, const std::vector<std::string> &keys, size_t index, const std::string &name,
               const std::string &value)
{
    // Only reached when `keys` is empty. placeNodeValue never calls this function with empty keys.
    if (index == keys.size())
        return 0;
    try {
        // operator[] creates each missing key as an object along the way. For keys {"a", "b"},
        // setTypedValue receives document["a"]["b"].
        Json &member = document[keys[index]];
        if (index + 1 == keys.size())
            return setTypedValue(name, value, member) == -1 ? -1 : 0;
        return placeValue(member, keys, index + 1, name, value);
    } catch (const nlohmann::json::type_error &) {
        // A key of the path, or the name itself, already holds a number or a text.
        printLine(stderr, "Cannot place '" + name + "' under '" + keys[index] + "': a member on its path holds a value");
        return -1;
    }
}

void freePropertyTable(std::vector<PropertyRecord> &table)
{
    // Swapping with an empty vector releases the storage as well as the elements.
    std::vector<PropertyRecord>().swap(table);
}

namespace {

// The property look-up of one tool. Look-ups that print nothing (found, or a tool without a
// parameter set) are remembered; failing ones run again so each node reports them as before.
const ToolDescription &describeTool(ConvertContext &context, const std::string &method, ToolDescription &scratch)
{
    // Only results 0 and -3 are cached. Other results land in `scratch`, which the next failing
    // look-up replaces, so that reference holds only until the next call with the same scratch.
    const auto cached = context.toolDescriptions.find(method);
    if (cached != context.toolDescriptions.end())
        return cached->second;
    ToolDescription d;
    std::string idMap;
    d.result = buildPropertyInfos(context.descriptions, context.functionParams, method, d.count, d.table, idMap,
                                  d.keyPath);
    if (d.result == 0 || d.result == -3)
        return context.toolDescriptions.emplace(method, std::move(d)).first->second;
    freePropertyTable(scratch.table);
    scratch = std::move(d);
    return scratch;
}

// Places one value below the node's object, which `node` finds once per node.
int placeNodeValue(Json &document, const std::vector<std::string> &keyPath, const std::string &uuid, Json *&node,
                   const std::string &id, const std::string &father, const std::string &value)
{
    // The node's object is located once per record, at keyPath[0] → keyPath[1] → keyPath[2]@uuid.
    // Keys {"A", "B", "C"} with uuid "u1" give document["A"]["B"]["C@u1"]. Callers ensure keyPath
    // has at least three keys.
    if (!node) {
        Json &first = document[keyPath[0]];
        Json &second = first[keyPath[1]];
        node = &second[keyPath[2] + "@" + uuid];
    }
    std::vector<std::string> keys;
    // Empty pieces are dropped, so "a,,b" gives {"a", "b"} and "" places the value directly on the
    // node.
    for (std::string &piece : splitText(father, ','))
        if (!piece.empty())
            keys.push_back(std::move(piece));
    // The name is the id up to its first '%': "gain%2" gives "gain", and an id without '%' is used
    // whole.
    const std::string name = id.substr(0, id.find('%'));
    if (keys.empty()) {
        try {
            return setTypedValue(name, value, *node) == -1 ? -1 : 0;
        } catch (const nlohmann::json::type_error &) {
            printLine(stderr, "Cannot place '" + name + "' under '" + keyPath[2] + "@" + uuid
                                  + "': a member on its path holds a value");
            return -1;
        }
    }
    return placeValue(*node, keys, 0, name, value);
}

// The parameter document: defaults first, then the solution's values. 0; -1.
int buildParameterDocument(ConvertContext &context, const std::vector<ToolParamRecord> &records, Json &document)
{
    // One scratch serves every record, holding the result of the latest failing look-up.
    ToolDescription scratch;
    for (const ToolParamRecord &record : records) {
        const ToolDescription &tool = describeTool(context, record.method, scratch);
        // Without three keys the node's object has no address: its values are left out.
        if (tool.keyPath.size() < 3)
            continue;
        Json *node = nullptr;
        // Bounded by both count and table size, so a count larger than the table cannot index past
        // it.
        for (int i = 0; i < tool.count && size_t(i) < tool.table.size(); ++i) {
            const PropertyRecord &p = tool.table[size_t(i)];
            if (placeNodeValue(document, tool.keyPath, record.uuid, node, p.id, p.father, p.defaultVal) != 0)
                return -1;
        }
        // The solution's values are placed after the defaults, so a value under the same name and
        // path replaces its default. Any failed placement abandons the whole document.
        for (size_t i = 0; i < record.ids.size(); ++i)
            if (placeNodeValue(document, tool.keyPath, record.uuid, node, record.ids[i], record.flags[i],
                               record.texts[i]) != 0)
                return -1;
    }
    return 0;
}

int paramFromSolution(const SolutionConvertArgs *args)
{
    if (!args || !args->solutionPath || !args->descriptionPath || !args->functionParamsPath || !args->paramsOutPath
        || !args->workflowOutPath)
        return -1;
    ConvertContext context;
    if (loadKitDescriptions(*args, context) != 0)
        return -1;

    // Whitespace is preserved, so parameter texts keep their spaces.
    tinyxml2::XMLDocument solution(true, tinyxml2::PRESERVE_WHITESPACE);
    if (solution.LoadFile(args->solutionPath) != tinyxml2::XML_SUCCESS) {
        printLine(stderr, "Failed to load XML file!");
        return -1;
    }
    // The workflow result is only checked at the end, so the parameter file is still written when
    // the workflow write failed.
    const WorkflowWrite workflow = writeWorkflowJson(context, solution);

    std::vector<ToolParamRecord> records;
    // Parameters are read from each Workflow's Nodes under WorkflowSetting in the root element; a
    // missing level yields no records.
    const tinyxml2::XMLElement *root = solution.FirstChildElement();
    const tinyxml2::XMLElement *setting = root ? root->FirstChildElement("WorkflowSetting") : nullptr;
    for (const tinyxml2::XMLElement *w = setting ? setting->FirstChildElement("Workflow") : nullptr; w;
         w = w->NextSiblingElement("Workflow"))
        collectToolParams(w->FirstChildElement("Nodes"), records);

    Json document;
    if (buildParameterDocument(context, records, document) != 0)
        return -1;

    std::string text;
    try {
        // dump can throw on text that is not valid UTF-8, in which case nothing is written.
        text = document.dump(4, ' ', false);
    } catch (const std::exception &e) {
        printLine(stderr, "Error writing file: " + context.paramsOutPath + ": " + e.what());
        return -1;
    }
    std::string error;
    bool openFailed = false;
    // When opening the file failed, no message is printed here.
    if (!replaceFileContents(context.paramsOutPath, text, error, &openFailed)) {
        if (!openFailed)
            printLine(stderr, "Error writing file: " + context.paramsOutPath + ": " + error);
        return -1;
    }
    return workflow == WorkflowWrite::Failed ? -1 : 0;
}

} // namespace
} // namespace vxkit

extern "C" int vxParamFromPellarin2AlgNloh(const SolutionConvertArgs *args)
{
    // Passes the export name and -1 to guardedExport, with paramFromSolution doing the work.
    return vxkit::guardedExport("vxParamFromPellarin2AlgNloh", -1, [&] { return vxkit::paramFromSolution(args); });
}
