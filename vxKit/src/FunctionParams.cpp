// function_params.json: the inputs, outputs and description key of every vision tool function.
// Export vxGetFunctionParamsInfos and the internal readFunctionEntry.

#include "VxKitInternal.h"
#include "vxKit.h"

namespace vxkit {
namespace {

// Returns the member only when it is present and holds a string, so a number or null under the
// name counts as missing.
const Json *stringMember(const Json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

// A parameter list: absent counts as empty; otherwise an array of objects.
bool paramList(const Json &entry, const char *name, const Json *&list)
{
    const auto it = entry.find(name);
    list = nullptr;
    if (it == entry.end())
        return true;
    if (!it->is_array())
        return false;
    for (const Json &element : *it)
        if (!element.is_object())
            return false;
    list = &*it;
    return true;
}

// All three of type, id and name must be strings; on failure out is left as it was.
bool readParam(const Json &param, FunctionParamEntry &out)
{
    const Json *type = stringMember(param, "type");
    const Json *id = stringMember(param, "id");
    const Json *name = stringMember(param, "name");
    if (!type || !id || !name)
        return false;
    out = {type->get<std::string>(), id->get<std::string>(), name->get<std::string>()};
    return true;
}

// The entry found under the look-up name, or null with the message written.
const Json *findEntry(const Json &functionParams, const std::string &functionName)
{
    if (functionParams.is_object()) {
        const auto it = functionParams.find(functionLookupName(functionName));
        if (it != functionParams.end())
            return &*it;
    }
    printLine(stderr, "Function not found in JSON");
    return nullptr;
}

void reportMalformed(const std::string &functionName)
{
    printLine(stderr, "Function entry malformed in JSON: " + functionName);
}

// One input slot of FunctionParamsInfo as read from the file.
struct InputSlot
{
    // Filled in the order type, id, name, type_enum, is_complex; output slots fill only the first
    // three.
    std::string texts[VXKIT_SLOT_TEXTS];
};

// Control-flow entries carry type names in place of parameter lists.
const char *const kConditionFields[] = {"data_type", "type_int", "type_float", "type_char_star",
                                        "left_dep_type", "right_dep_type", "logic_type", "logic_op"};
// Order matches the destination array built for loops, and the counts 8 and 3 used below must
// match these two arrays' lengths.
const char *const kLoopFields[] = {"counter_type", "timer_type", "condition_type"};

} // namespace

// A file that cannot be opened gets a message without the path; an invalid one falls through to
// the message carrying the path and the parser's error.
bool readFunctionParamsFile(const char *path, Json &document)
{
    std::string error;
    switch (readJsonValueFile(path, document, error)) {
    case JsonRead::Ok:
        return true;
    case JsonRead::OpenFailed:
        printLine(stderr, "Error opening file");
        return false;
    case JsonRead::Invalid:
        break;
    }
    printLine(stderr, "Error reading " + std::string(path) + ": " + error);
    return false;
}

// Strips one trailing "Json", e.g. "vxBlobJson" becomes "vxBlob"; a name without that suffix is
// returned unchanged.
std::string functionLookupName(const std::string &functionName)
{
    static const std::string suffix = "Json";
    if (functionName.size() >= suffix.size()
        && functionName.compare(functionName.size() - suffix.size(), suffix.size(), suffix) == 0)
        return functionName.substr(0, functionName.size() - suffix.size());
    return functionName;
}

// On success, overwrites idMap and appends to lists without clearing them. On any failure both are
// left untouched. *malformed becomes true only when the entry exists but is malformed; a missing
// entry returns -1 with it false.
int readFunctionEntry(const Json &functionParams, const std::string &functionName, std::string &idMap,
                      FunctionParamLists &lists, bool *malformed)
{
    if (malformed)
        *malformed = false;
    const Json *entry = findEntry(functionParams, functionName);
    if (!entry)
        return -1;
    // Everything is checked before anything is handed out.
    const Json *map = entry->is_object() ? stringMember(*entry, "id_map") : nullptr;
    const Json *inputs = nullptr;
    const Json *outputs = nullptr;
    FunctionParamLists read;
    // id_map must be a string, and both parameter lists must pass paramList before any parameter
    // is read.
    bool ok = map && paramList(*entry, "input_params", inputs) && paramList(*entry, "output_params", outputs);
    for (const Json *list : {inputs, outputs}) {
        if (!ok || !list)
            continue;
        for (const Json &param : *list) {
            FunctionParamEntry e;
            // After the first failed parameter, the short-circuit stops further readParam calls;
            // the partial read is discarded at the failure check.
            ok = ok && readParam(param, e);
            (list == inputs ? read.inputs : read.outputs).push_back(std::move(e));
        }
    }
    if (!ok) {
        reportMalformed(functionName);
        if (malformed)
            *malformed = true;
        return -1;
    }
    // map is non-null here because ok required it.
    idMap = map->get<std::string>();
    lists.inputs.insert(lists.inputs.end(), read.inputs.begin(), read.inputs.end());
    lists.outputs.insert(lists.outputs.end(), read.outputs.begin(), read.outputs.end());
    return 0;
}

namespace {

// Null arguments return -1 without writing any message.
int getFunctionParamsInfos(const char *functionParamsPath, const char *functionName, FunctionParamsInfo *info)
{
    if (!functionParamsPath || !functionName || !info)
        return -1;
    Json document;
    if (!readFunctionParamsFile(functionParamsPath, document))
        return -1;
    const Json *entry = findEntry(document, functionName);
    if (!entry)
        return -1;

    // Read and check the whole entry first, so that a malformed one leaves the record untouched.
    const std::string lookup = functionLookupName(functionName);
    // The entry kind is chosen by the look-up name, so condition and loop entries read type-name
    // fields instead of parameter lists.
    const bool condition = lookup == "vxConditionNode";
    const bool loop = lookup == "vxLoopNode";
    std::vector<std::pair<char *, std::string>> fields;
    std::vector<InputSlot> inputSlots;
    std::vector<InputSlot> outputSlots;
    // Once ok is false, every later field call skips its read, and the first missing or non-string
    // field fails the entry.
    bool ok = entry->is_object();
    auto field = [&](const char *name, char *dest) {
        const Json *value = ok ? stringMember(*entry, name) : nullptr;
        ok = value != nullptr;
        if (ok)
            fields.emplace_back(dest, value->get<std::string>());
    };
    // Required for all three entry kinds.
    field("condition_dep_type", info->condition_dep_type);
    if (condition) {
        char *const dests[] = {info->data_type, info->type_int, info->type_float, info->type_char_star,
                               info->left_dep_type, info->right_dep_type, info->logic_type, info->logic_op};
        for (size_t i = 0; i < 8; ++i)
            field(kConditionFields[i], dests[i]);
    } else if (loop) {
        char *const dests[] = {info->counter_type, info->timer_type, info->condition_type};
        for (size_t i = 0; i < 3; ++i)
            field(kLoopFields[i], dests[i]);
    } else if (ok) {
        const Json *inputs = nullptr;
        const Json *outputs = nullptr;
        ok = paramList(*entry, "input_params", inputs) && paramList(*entry, "output_params", outputs);
        for (size_t i = 0; ok && inputs && i < inputs->size(); ++i) {
            const Json &param = (*inputs)[i];
            const Json *type = stringMember(param, "type");
            const Json *id = stringMember(param, "id");
            ok = type && id;
            if (!ok)
                break;
            const std::string idText = id->get<std::string>();
            // Region and decoder inputs given as texts are set elsewhere; they take no slot.
            if ((idText == "vxAIBDDecoder" || idText == "vxKitROI" || idText == "vxKitTOI")
                && type->get<std::string>() == "char*")
                continue;
            const Json *name = stringMember(param, "name");
            const Json *typeEnum = stringMember(param, "type_enum");
            const Json *isComplex = stringMember(param, "is_complex");
            // These three are required only for inputs that take a slot.
            ok = name && typeEnum && isComplex;
            if (ok)
                inputSlots.push_back({{type->get<std::string>(), idText, name->get<std::string>(),
                                       typeEnum->get<std::string>(), isComplex->get<std::string>()}});
        }
        for (size_t i = 0; ok && outputs && i < outputs->size(); ++i) {
            FunctionParamEntry e;
            ok = readParam((*outputs)[i], e);
            if (ok)
                outputSlots.push_back({{e.type, e.id, e.name, {}, {}}});
        }
    }
    if (!ok) {
        reportMalformed(functionName);
        return -1;
    }

    // The program provides 50 slots each way and 256-byte buffers; write no more than that.
    bool cut = false;
    for (auto &f : fields)
        cut = copyCapped(f.first, f.second, VXKIT_TEXT_BYTES - 1) || cut;
    // Reset before the early return, so condition and loop entries report zero slots even if the
    // record held earlier counts.
    info->inputCount = 0;
    info->outputCount = 0;
    if (condition || loop)
        return 0;
    auto writeSlots = [&](const std::vector<InputSlot> &slots, char **buffers, size_t texts, int &count) {
        // Slots past the capacity are dropped and flagged as cut. Buffers form one flat array with
        // VXKIT_SLOT_TEXTS entries per slot, so slot s, text t sits at s·VXKIT_SLOT_TEXTS + t even
        // when outputs write only three texts.
        const size_t n = std::min<size_t>(slots.size(), VXKIT_FUNCTION_SLOTS);
        cut = cut || slots.size() > n;
        for (size_t s = 0; s < n; ++s)
            for (size_t t = 0; t < texts; ++t)
                cut = copyCapped(buffers[s * VXKIT_SLOT_TEXTS + t], slots[s].texts[t], VXKIT_TEXT_BYTES - 1) || cut;
        count = int(n);
    };
    // An empty list keeps the count of 0 set above and writes no buffers.
    if (!inputSlots.empty())
        writeSlots(inputSlots, info->inputs, VXKIT_SLOT_TEXTS, info->inputCount);
    if (!outputSlots.empty())
        writeSlots(outputSlots, info->outputs, 3, info->outputCount);
    if (cut)
        printLine(stderr, "vxGetFunctionParamsInfos: " + std::string(functionName)
                              + ": cut to the caller's capacity (50 slots each way, 255 bytes per text)");
    return 0;
}

} // namespace
} // namespace vxkit

// C entry point; the work runs through guardedExport with -1 as its fallback, the same value every
// failure path of getFunctionParamsInfos returns.
extern "C" int vxGetFunctionParamsInfos(const char *functionParamsPath, const char *functionName,
                                        FunctionParamsInfo *info)
{
    return vxkit::guardedExport("vxGetFunctionParamsInfos", -1, [&] {
        return vxkit::getFunctionParamsInfos(functionParamsPath, functionName, info);
    });
}
