// Export vxNewOcrConfigToOldOneCombine: the workflow and parameter documents of an OCR solution
// become the older service-unit configuration (one procedure per OCR, barcode or Digimarc node),
// the OCR application configuration file is brought up to date, and the dependency values of the
// camera and decoder inputs are listed.

#include "VxKitInternal.h"
#include "vxKit.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vxkit {
namespace {

// Throws std::invalid_argument; newOcrConfigToOld catches it, prints the message to stderr and
// returns -1, so a rejection anywhere in the conversion leaves both output buffers unwritten.
[[noreturn]] void reject(const std::string &why) { throw std::invalid_argument(why); }

// Output blocks of "globalConfig".
Json outputBlock(int kind)
{
    // Kind 2 gives "aimID", "badReadString" and the seven listed flags, all false. Kind 3 gives
    // "badReadString" and "outputRaw". Any other kind, such as the 1 used for OCR and code
    // detection, gives "badReadString" alone.
    Json option = Json::object();
    if (kind == 2)
        option["aimID"] = false;
    option["badReadString"] = "";
    if (kind == 2)
        for (const char *name : {"codeID", "decodeTime", "length", "outputRaw", "position", "ppm", "roiIndex"})
            option[name] = false;
    if (kind == 3)
        option["outputRaw"] = false;
    Json block = Json::object();
    block["outerFilter"] = Json::object({{"type", "None"}});
    block["outputOption"] = option;
    return block;
}

// Builds one non-image service unit. The AI decode unit passes indexPreParam 1, the id of the
// detection unit before it; every other caller passes -1. isOutput is true only for the last unit
// of each procedure.
Json unit(int id, const char *name, Json customAttr, int indexPreParam, bool isOutput)
{
    Json u = Json::object();
    u["customAttrJson"] = std::move(customAttr);
    u["id"] = id;
    u["imgRotateAngle"] = 0;
    u["indexPreImgSU"] = 0;
    u["indexPreParamSU"] = indexPreParam;
    u["indexPreProcessPU"] = -1;
    u["isOutputNode"] = isOutput;
    u["listRoiId"] = Json::array();
    u["name"] = name;
    u["needUpdateImgCtrl"] = false;
    u["saveInputImg"] = false;
    u["saveOutputImg"] = false;
    return u;
}

// Retry settings shared by the traditional and Digimarc decode units; each call builds a fresh
// object, so the two units never share one.
Json retryAttributes()
{
    Json attr = Json::object();
    attr["retryForCode"] = true;
    attr["retryOvertimeMs"] = 300;
    return attr;
}

enum class Procedure { GeneralOcr, AiBarcode, Barcode, Digimarc };

void appendProcedure(Json &document, Procedure kind)
{
    // Every procedure starts with the image unit, id 0, which carries only "id" and "name". The
    // units after it are numbered 1 and up.
    Json units = Json::array();
    Json image = Json::object();
    image["id"] = 0;
    image["name"] = "NAME_SERVICE_UNIT_GET_IMG";
    units.push_back(std::move(image));
    const char *name = "";
    switch (kind) {
    case Procedure::GeneralOcr:
        name = "数字OCR识别";
        units.push_back(unit(1, "NAME_SERVICE_UNIT_GENERAL_OCR", Json::object(), -1, true));
        break;
    case Procedure::AiBarcode:
        name = "AI条码位置检测+AI解码";
        units.push_back(unit(1, "NAME_SERVICE_UNIT_AI_DETECT_BARCODE", Json::object(), -1, false));
        units.push_back(unit(2, "NAME_SERVICE_UNIT_AI_DECODE", Json::object({{"frameLimit", 3}}), 1, true));
        break;
    case Procedure::Barcode:
        name = "传统解码";
        units.push_back(unit(1, "NAME_SERVICE_UNIT_UIMG_DEC", retryAttributes(), -1, true));
        break;
    case Procedure::Digimarc:
        name = "digimarc解码";
        units.push_back(unit(1, "NAME_SERVICE_UNIT_DIGIMARC_DEC", retryAttributes(), -1, true));
        break;
    }
    Json &group = document["sopGroup"];
    Json procedure = Json::object();
    procedure["ServiceUnits"] = std::move(units);
    // The count of procedures already in the group, read before the push. An OCR node followed by
    // a Digimarc node gets sopIDs 0 and 1.
    procedure["sopID"] = group.size();
    procedure["sopName"] = name;
    group.push_back(std::move(procedure));
}

// An integer setting as the parameter document holds it; false when absent, not a number or
// outside the 32-bit range.
bool readSetting(const Json &object, const char *name, int &value)
{
    // On any false return, `value` is left as the caller set it.
    const auto it = object.find(name);
    if (it == object.end())
        return false;
    double v = 0;
    // Booleans count as 1 or 0. Numbers are truncated toward zero, so 1.9 gives 1 and -0.5 gives
    // 0. Texts and other types are refused.
    if (it->is_boolean())
        v = it->get<bool>() ? 1 : 0;
    else if (it->is_number())
        v = std::trunc(it->get<double>());
    else
        return false;
    if (v < double(INT32_MIN) || v > double(INT32_MAX))
        return false;
    value = int(v);
    return true;
}

// AI detection is on when the AIBD locate configuration switches 1D or 2D detection on; a lookup
// that fails means off. An empty "vxAIBDLocate" cannot be read and is refused.
bool aiDetectionOn(const Json &parameters)
{
    // A non-object parameter document, or one without an object "case", means no AI detection. The
    // same holds at every later step that fails to find an object.
    const auto cases = parameters.is_object() ? parameters.find("case") : parameters.end();
    if (cases == parameters.end() || !cases->is_object())
        return false;
    const auto locate = cases->find("vxAIBDLocate");
    if (locate == cases->end() || !(locate->is_object() || locate->is_array()))
        return false;
    if (locate->empty())
        reject("\"vxAIBDLocate\" is empty");
    // Only the first entry is read: the first member in the object's iteration order, or element 0
    // of an array.
    const Json &first = locate->is_object() ? locate->begin().value() : (*locate)[0];
    const auto config = first.is_object() ? first.find("struct-vxAIBDLocateConfig-config") : first.end();
    if (config == first.end() || !config->is_object())
        return false;
    int value = 0;
    // The 2D switch is consulted only when the 1D setting is readable and not 1. So 1D=0 with 2D=1
    // gives true, but a missing 1D with 2D=1 gives false.
    if (!readSetting(*config, "int-DETECTION_1D_OPT", value))
        return false;
    if (value == 1)
        return true;
    return readSetting(*config, "int-DETECTION_2D_OPT", value) && value == 1;
}

// Rejects a missing member or a non-object holder, with a message naming `what`. The returned
// reference points into `object` and lives as long as it does.
const Json &member(const Json &object, const char *name, const char *what)
{
    const auto it = object.is_object() ? object.find(name) : object.end();
    if (it == object.end())
        reject(std::string(what) + " has no \"" + name + "\"");
    return *it;
}

// The "dep_value" texts of a node's inputs named `inputName`.
void collectDependencies(const Json &node, const char *inputName, std::vector<std::string> &dependencies)
{
    // Every input needs a text "name", even one that does not match. Only matching inputs need a
    // text "dep_value". Matches are appended in input order, and duplicates are kept.
    const Json &inputs = member(node, "inputs", "a camera or AIBD node");
    if (!inputs.is_array())
        reject("\"inputs\" is not an array");
    for (const Json &input : inputs) {
        const Json &name = member(input, "name", "an input");
        if (!name.is_string())
            reject("an input's \"name\" is not a text");
        if (name.get<std::string>() != inputName)
            continue;
        const Json &value = member(input, "dep_value", "a collected input");
        if (!value.is_string())
            reject("\"dep_value\" is not a text");
        dependencies.push_back(value.get<std::string>());
    }
}

// The nodes of every workflow, checked before anything is written.
std::vector<const Json *> workflowNodes(const Json &workflowDocument)
{
    // A document without "workflows" yields no nodes, so the result has an empty "sopGroup". The
    // returned pointers point into `workflowDocument`, which must outlive the vector.
    if (!workflowDocument.is_object())
        reject("the workflow document is not an object");
    std::vector<const Json *> nodes;
    const auto workflows = workflowDocument.find("workflows");
    if (workflows == workflowDocument.end())
        return nodes;
    if (!workflows->is_array())
        reject("\"workflows\" is not an array");
    for (const Json &workflow : *workflows) {
        const Json &list = member(workflow, "nodes", "a workflow");
        // A null "nodes" is skipped, but a missing one is rejected by member above.
        if (list.is_null())
            continue; // a workflow without convertible nodes
        if (!list.is_array())
            reject("\"nodes\" is not an array");
        for (const Json &node : list) {
            if (!member(node, "function_name", "a node").is_string())
                reject("a node's \"function_name\" is not a text");
            nodes.push_back(&node);
        }
    }
    return nodes;
}

} // namespace

// Writes the compact dump (no indentation, non-ASCII kept as is) followed by a terminating NUL.
// The buffer must hold text.size() + 1 bytes, since no size is checked. The returned length
// excludes the NUL.
size_t dumpJsonToBuffer(const Json &document, char *buffer)
{
    const std::string text = document.dump(-1, ' ', false);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return text.size();
}

namespace {

// Returns -1 for any null argument, an unreadable input file, a refused application configuration
// update or a caught exception, and 0 on success. The first loop only validates and collects
// dependencies; the second builds the document.
int newOcrConfigToOld(const NewOcrConfigArgs *args, char *serviceUnitText, char *dependencyText)
{
    if (!args || !args->parameterPath || !args->workflowPath || !args->appConfigPath || !serviceUnitText
        || !dependencyText)
        return -1;
    Json workflowDocument, parameters;
    if (!readJsonFromFile(workflowDocument, args->workflowPath) || !readJsonFromFile(parameters, args->parameterPath))
        return -1;
    try {
        const std::vector<const Json *> nodes = workflowNodes(workflowDocument);
        // Check every node before the first application configuration update.
        std::vector<std::string> dependencies;
        for (const Json *node : nodes) {
            // at() cannot throw here, because workflowNodes already checked that every
            // "function_name" is a text.
            const std::string function = node->at("function_name").get<std::string>();
            // The vxOCRParser check runs here so that a missing "case" object is refused before
            // updateOcrAppConfig can change the application file in the second loop.
            if (function == "vxCamera")
                collectDependencies(*node, "vxCamera", dependencies);
            else if (function == "vxAIBD")
                collectDependencies(*node, "vxAIBDDecoder", dependencies);
            else if (function == "vxOCRParser" && !(parameters.is_object() && parameters.contains("case")
                                                    && parameters.at("case").is_object()))
                reject("the parameter document has no \"case\" object");
        }

        // Other function names, vxCamera included, add nothing to this document; they only
        // contribute dependencies.
        Json document = Json::object();
        document["globalConfig"] = Json::object({{"needFullResult", true}});
        document["sopGroup"] = Json::array();
        document["trigTag"] = 1;
        Json &global = document["globalConfig"];
        for (const Json *node : nodes) {
            const std::string function = node->at("function_name").get<std::string>();
            // Each vxOCRParser node rereads the parameter file and updates the application
            // configuration in place, since the same path is both input and output. Two OCR nodes
            // mean two updates and two procedures, while "configGeneralOcr" is simply reassigned.
            // If this node fails, updates already made for earlier nodes stay in the file.
            if (function == "vxOCRParser") {
                global["configGeneralOcr"] = outputBlock(1);
                Json again;
                if (!readJsonFromFile(again, args->parameterPath))
                    return -1;
                bool rejected = false;
                updateOcrAppConfig(again, args->appConfigPath, args->appConfigPath, &rejected);
                if (rejected)
                    return -1;
                appendProcedure(document, Procedure::GeneralOcr);
            } else if (function == "vxAIBD") {
                // A global block is overwritten by each later node of the same kind, but every
                // node appends its own procedure.
                if (aiDetectionOn(parameters)) {
                    global["configAIDecode"] = outputBlock(2);
                    global["configCodeDetect"] = outputBlock(1);
                    appendProcedure(document, Procedure::AiBarcode);
                } else {
                    global["configUimgDec"] = outputBlock(2);
                    appendProcedure(document, Procedure::Barcode);
                }
            } else if (function == "vxDigimarc") {
                global["configDigimarcDec"] = outputBlock(3);
                appendProcedure(document, Procedure::Digimarc);
            }
        }

        // Both texts are complete before either buffer is written.
        std::string joined;
        // Joins with ';', so {"a", "b"} becomes "a;b" and an empty list becomes "".
        for (size_t i = 0; i < dependencies.size(); ++i)
            joined += (i ? ";" : "") + dependencies[i];
        // The service-unit text is an array holding this single document.
        Json units = Json::array();
        units.push_back(std::move(document));
        dumpJsonToBuffer(units, serviceUnitText); // throws before writing on text that is not UTF-8
        // dependencyText must hold joined.size() + 1 bytes.
        std::memcpy(dependencyText, joined.c_str(), joined.size() + 1);
        return 0;
    } catch (const std::exception &e) {
        printLine(stderr, std::string("vxNewOcrConfigToOldOneCombine: ") + e.what());
        return -1;
    }
}

} // namespace
} // namespace vxkit

extern "C" int vxNewOcrConfigToOldOneCombine(const NewOcrConfigArgs *args, char *serviceUnitText,
                                            char *dependencyText)
{
    // Passes the export name and -1 to guardedExport, with newOcrConfigToOld doing the work.
    return vxkit::guardedExport("vxNewOcrConfigToOldOneCombine", -1, [&] {
        return vxkit::newOcrConfigToOld(args, serviceUnitText, dependencyText);
    });
}
