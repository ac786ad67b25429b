// Export vxOldOCrConfigToNewOneCombine: a service-unit configuration becomes an OCR solution XML
// file. The unit names select the nodes, each node's configuration is gathered into one case
// document, and the XML is built from it and saved whole, or not at all.

#include "OcrSolutionXml.h"
#include "vxKit.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vxkit {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The index order is shared: makeCameraConfig pairs entry i with the i-th argument value, and
// buildCameraNode picks its groups by first index and count. Moving an entry moves its value under
// another name or into another group.
const char *const kCameraFields[] = {"EXPEEN", "EXPEMN", "EXPEMX", "EXPGEN", "EXPGMN", "EXPGMX", "ILLPST",
                                     "ILLSCN", "EXPLEN", "EXPLUM", "MIRROR", "AMLENA", "GRLDUR", "GRLENA"};

// Set as the Flags attribute on the ten value parameters of the vxAIBD group; the leading
// char*-dbnn and trailing int-memory parameters get none.
const char *const kAibdFlags = "struct-vxAIBDLocateConfig-config";

// Creates `name` through the document and appends it as the last child of `parent`, so siblings
// appear in the order of the calls.
XMLElement *child(XMLDocument &xml, XMLElement *parent, const char *name)
{
    XMLElement *e = xml.NewElement(name);
    parent->InsertEndChild(e);
    return e;
}


// "case" → key present, else the node's line on standard output.
bool hasNodeConfig(const Json &caseDocument, const char *key, const char *missingMessage)
{
    // Only the presence of the member is checked, so a null value still counts; that is what lets
    // the null vxDigimarc entry produce its node.
    if (hasKeyPath(caseDocument, {"case", key}))
        return true;
    printLine(stdout, missingMessage);
    return false;
}

} // namespace

XMLElement *appendGroup(XMLDocument &xml, XMLElement *page, const char *id)
{
    XMLElement *g = child(xml, page, "Group");
    g->SetAttribute("Id", id);
    return g;
}

namespace {

// Only the exact text "ON" gives "1"; "on", true, 1 and every other value give "0", and nothing
// throws.
std::string switchText(const Json &value) { return value.is_string() && value == "ON" ? "1" : "0"; }

} // namespace

// The node is returned unattached, and the caller decides whether it enters the Nodes list. Index
// also serves as DisplayNo, and a Type, when given, is written between them.
XMLElement *newWorkflowNode(XMLDocument &xml, const char *uuid, const char *displayName, const char *method,
                            const char *index, const char *type, XMLElement *&page)
{
    XMLElement *node = xml.NewElement("Node");
    node->SetAttribute("Uuid", uuid);
    node->SetAttribute("DisplayName", displayName);
    node->SetAttribute("Method", method);
    node->SetAttribute("Index", index);
    if (type)
        node->SetAttribute("Type", type);
    node->SetAttribute("DisplayNo", index);
    // Node, then Property, then Page; `page` is handed back so the builder can add its groups
    // there.
    page = child(xml, child(xml, node, "Property"), "Page");
    page->SetAttribute("Id", "ID_Page_Setting");
    return node;
}

// Both Param elements carry only Id and Type, no text; LastChildElement reaches the one just
// appended.
void appendRegionParams(XMLDocument &xml, XMLElement *page)
{
    XMLElement *area = appendGroup(xml, page, "ID_Group_Area");
    child(xml, area, "Param")->SetAttribute("Id", "vxKitROI");
    area->LastChildElement()->SetAttribute("Type", "ROI");
    child(xml, area, "Param")->SetAttribute("Id", "vxKitSOI");
    area->LastChildElement()->SetAttribute("Type", "SOI");
}

// Converts into a wide type and checks the 32-bit range once at the end. Worked cases: true gives
// "1", 3.9 gives "3", -2.5 gives "-2", a string or null throws, and 2147483648 throws whether it
// arrives unsigned or as a float.
std::string intText(const Json &value, const std::string &what)
{
    long long n = 0;
    if (value.is_boolean()) {
        n = value.get<bool>() ? 1 : 0;
    } else if (value.is_number_integer()) {
        // Unsigned values beyond int64 are out of range below as well.
        if (value.is_number_unsigned() && value.get<Json::number_unsigned_t>() > uint64_t(INT32_MAX))
            throw std::invalid_argument(what + " is outside the int range");
        n = value.get<long long>();
    } else if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Written negated so that NaN, for which every comparison is false, is rejected along with
        // the infinities; checking before the cast keeps the conversion to long long defined.
        if (!(d >= double(INT32_MIN) && d <= double(INT32_MAX)))
            throw std::invalid_argument(what + " is outside the int range");
        n = static_cast<long long>(d);
    } else {
        throw std::invalid_argument(what + " is not a number");
    }
    if (n < INT32_MIN || n > INT32_MAX)
        throw std::invalid_argument(what + " is outside the int range");
    return std::to_string(n);
}

// The value is narrowed to single precision before printing, so 0.6 becomes the nearest float and
// prints as "0.600000"; booleans print as "1.000000" or "0.000000".
std::string floatText(const Json &value, const std::string &what)
{
    float f = 0;
    if (value.is_boolean()) {
        f = value.get<bool>() ? 1.0f : 0.0f;
    } else if (value.is_number()) {
        const double d = value.get<double>();
        // Negated like intText's check, so NaN and the infinities throw; finite doubles past the
        // float maximum also throw instead of becoming infinity.
        if (!(std::fabs(d) <= double(std::numeric_limits<float>::max())))
            throw std::invalid_argument(what + " is outside the float range");
        f = static_cast<float>(d);
    } else {
        throw std::invalid_argument(what + " is not a number");
    }
    // Fixed notation with six decimals, as "%f" prints it, but never with a locale's decimal comma.
    std::array<char, 64> buffer {};
    // 64 bytes hold the widest case: the float maximum in fixed notation, with a sign and six
    // decimals, is under fifty characters.
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), f, std::chars_format::fixed, 6);
    return std::string(buffer.data(), r.ptr);
}

// Walks one member per path element. An intermediate value that is not an object ends the walk
// with false, arrays are not indexed, and an empty path gives true for any value.
bool hasKeyPath(const Json &value, const std::vector<std::string> &path)
{
    const Json *node = &value;
    for (const std::string &key : path) {
        if (!node->is_object())
            return false;
        const auto it = node->find(key);
        if (it == node->end())
            return false;
        node = &*it;
    }
    return true;
}

// An exception while the element is built is reported on standard error and becomes nullptr; the
// builders in this file ignore the returned pointer.
XMLElement *addParam(XMLDocument &xml, XMLElement *parent, const std::string &id, const std::string &text)
{
    try {
        XMLElement *param = xml.NewElement("Param");
        param->SetAttribute("Id", id.c_str());
        param->SetText(text.c_str());
        parent->InsertEndChild(param);
        return param;
    } catch (const std::exception &e) {
        printLine(stderr, "Error adding parameter " + id + ": " + e.what());
        return nullptr;
    }
}

// The Id is the typed name, a percent sign and the counter before it advances. With counter 4,
// "float-CONF_THRESH" becomes "float-CONF_THRESH%4" and counter is left at 5. `flagsFirst` changes
// only the attribute order in the printed XML.
XMLElement *addTypedParam(XMLDocument &xml, XMLElement *parent, const std::string &typedName,
                          const std::string &flags, bool flagsFirst, int &counter, const std::string &text)
{
    XMLElement *param = xml.NewElement("Param");
    if (flagsFirst && !flags.empty())
        param->SetAttribute("Flags", flags.c_str());
    param->SetAttribute("Id", (typedName + "%" + std::to_string(counter++)).c_str());
    if (!flagsFirst && !flags.empty())
        param->SetAttribute("Flags", flags.c_str());
    param->SetText(text.c_str());
    parent->InsertEndChild(param);
    return param;
}

// ---- Names and readers ----------------------------------------------------------------------

std::set<std::string> collectServiceUnitNames(const Json &document)
{
    // The names are sorted and free of duplicates because a std::set holds them; a name listed in
    // several procedures appears once.
    std::set<std::string> names;
    try {
        // Only the first top-level element is read. at() throws out_of_range for an empty array or
        // a missing member, and type_error when applied to a value of the wrong kind; the two are
        // handled differently below.
        const Json &sopGroup = document.at(0).at("sopGroup");
        if (!sopGroup.is_array()) {
            printLine(stderr, "sopGroup is not an array");
            // Returns the empty set rather than an error, so the case document then holds only the
            // camera and output nodes.
            return names;
        }
        for (const Json &procedure : sopGroup) {
            const Json &units = procedure.at("ServiceUnits");
            // A procedure whose ServiceUnits is present but not an array is skipped; a procedure
            // without ServiceUnits throws out_of_range from at().
            if (!units.is_array())
                continue;
            for (const Json &unit : units) {
                if (!unit.is_object())
                    continue;
                const auto name = unit.find("name");
                // Entries without a text name are ignored, and the image unit never enters the
                // set.
                if (name != unit.end() && name->is_string() && *name != "NAME_SERVICE_UNIT_GET_IMG")
                    names.insert(name->get<std::string>());
            }
        }
    } catch (const nlohmann::json::type_error &e) {
        // Names already inserted are kept and returned below, so a wrong-kind procedure after
        // valid ones still yields a partial set.
        printLine(stderr, std::string("Error parsing JSON: ") + e.what());
    } catch (const nlohmann::json::out_of_range &e) {
        // An empty top level or a missing member: the document is not a service-unit configuration.
        throw std::invalid_argument(std::string("service-unit configuration incomplete: ") + e.what());
    }
    return names;
}

// Each camera member holds the plain int from the arguments; buildCameraNode later reads them back
// through intText.
Json makeCameraConfig(const OldOcrConfigArgs &args)
{
    const int values[] = {args.EXPEEN, args.EXPEMN, args.EXPEMX, args.EXPGEN, args.EXPGMN,
                          args.EXPGMX, args.ILLPST, args.ILLSCN, args.EXPLEN, args.EXPLUM,
                          args.MIRROR, args.AMLENA, args.GRLDUR, args.GRLENA};
    Json camera = Json::object();
    for (size_t i = 0; i < std::size(kCameraFields); ++i)
        camera[kCameraFields[i]] = values[i];
    return Json::object({{"vxCamera", std::move(camera)}});
}

// NGRSET is copied byte for byte up to the first zero, or all 64 bytes if there is none. Its bytes
// are not checked for UTF-8 here, so that check happens when buildOutputConfigNode dumps the
// value.
Json makeOutputConfig(int ortset, int ngrena, const char (&ngrset)[64])
{
    Json output = Json::object();
    output["ORTSET"] = ortset;
    output["NGRENA"] = ngrena;
    // A caller's array may lack its terminating zero.
    output["NGRSET"] = std::string(ngrset, strnlen(ngrset, sizeof ngrset));
    return Json::object({{"vxOutputConfig", std::move(output)}});
}

// The eleven defaults fix both the member set and the starting values. Only members named among
// them are taken from the file, so extra file members are dropped. A file value replaces its
// default without a type check, so a wrong kind surfaces later as an exception in
// buildAibdLocateNode.
Json readAibdLocateConfig(const std::string &path, bool readFile)
{
    Json config = Json::object();
    for (const char *name : {"DETECTION_QUICKLY_OPT", "DETECTION_1D_OPT", "DETECTION_2D_OPT", "CLASSIFY_2D_OPT",
                             "ROI_ENHANCE_OPT"})
        config[name] = "OFF";
    config["DETECTION_QUICKLY_INPUT_SIZE_ID"] = 2;
    config["DETECTION_1D_INPUT_SIZE_ID"] = 0;
    config["DETECTION_2D_INPUT_SIZE_ID"] = 0;
    config["AIBD_LOG_LVL"] = 1;
    config["CONF_THRESH"] = 0.6;
    config["NMS_THRESH"] = 0.1;
    if (readFile) {
        Json file;
        // An unreadable file only logs a line and leaves all the defaults in place; a file whose
        // top level is not an object is ignored silently.
        if (!readJsonFromFile(file, path)) {
            printLine(stdout, "!readJsonFromFile");
        } else if (file.is_object()) {
            for (auto &member : config.items()) {
                const auto it = file.find(member.key());
                if (it != file.end())
                    member.value() = *it;
            }
        }
    }
    return Json::object({{"vxAIBDLocate", std::move(config)}});
}

// ---- Nodes ----------------------------------------------------------------------------------

XMLElement *buildCameraNode(XMLDocument &xml, const Json &caseDocument, const char *index)
{
    // The key is checked first because the const operator[] used below requires the member to
    // exist.
    if (!hasNodeConfig(caseDocument, "vxCamera", "ocr_config.empty()"))
        return nullptr;
    const Json &camera = caseDocument["case"]["vxCamera"];
    XMLElement *page = nullptr;
    XMLElement *node = newWorkflowNode(xml, "uuid_Camera", "相机设置", "vxCamera", index, nullptr, page);
    // The ranges cover kCameraFields 0 to 13 without a gap: 0-5 exposure, 6-7 ILLPST, 8-9
    // luminance, 10 mirror, and 11-13 lights (AMLENA, GRLDUR, GRLENA).
    const struct
    {
        const char *id;
        size_t first, count;
    } groups[] = {{"Exposure Settings", 0, 6}, {"ILLPST Settings", 6, 2}, {"Image Luminance", 8, 2},
                  {"Image Mirror", 10, 1}, {"Lights Settings", 11, 3}};
    for (const auto &g : groups) {
        XMLElement *groupElement = appendGroup(xml, page, g.id);
        for (size_t i = g.first; i < g.first + g.count; ++i) {
            const char *field = kCameraFields[i];
            // A missing member throws out_of_range from at(), and a value that is not a number
            // throws from intText; either exception leaves through buildOcrSolutionXml.
            addParam(xml, groupElement, field, intText(camera.at(field), std::string("vxCamera ") + field));
        }
    }
    return node;
}

// Produces the region group, two output switches set to "0", and then the vxAIBD group of typed
// parameters numbered from `counter`: char*-dbnn, the ten values, and int-memory. Starting at 0,
// this uses %0 to %11 and leaves counter at 12 for the General OCR node.
XMLElement *buildAibdLocateNode(XMLDocument &xml, const Json &caseDocument, const char *index, int &counter)
{
    if (!hasNodeConfig(caseDocument, "vxAIBDLocate", "ocr_config.empty()"))
        return nullptr;
    const Json &config = caseDocument["case"]["vxAIBDLocate"];
    XMLElement *page = nullptr;
    XMLElement *node = newWorkflowNode(xml, "uuid_AIBD", "AI解码", "vxAIBD", index, nullptr, page);
    appendRegionParams(xml, page);
    XMLElement *inputs = appendGroup(xml, page, "vxKitInputs");
    addParam(xml, inputs, "vxKitOutPutImage", "0");
    addParam(xml, inputs, "vxKitOutPutRlst", "0");

    XMLElement *aibd = appendGroup(xml, page, "vxAIBD");
    enum Form { Float, Int, Switch };
    const struct
    {
        const char *member;
        Form form;
    } values[] = {{"CONF_THRESH", Float},
                  {"NMS_THRESH", Float},
                  {"AIBD_LOG_LVL", Int},
                  {"CLASSIFY_2D_OPT", Switch},
                  {"DETECTION_1D_INPUT_SIZE_ID", Int},
                  {"DETECTION_1D_OPT", Switch},
                  {"DETECTION_2D_INPUT_SIZE_ID", Int},
                  {"DETECTION_2D_OPT", Switch},
                  {"DETECTION_QUICKLY_INPUT_SIZE_ID", Int},
                  {"DETECTION_QUICKLY_OPT", Switch}};
    // All texts first, so that a malformed value leaves no half-numbered group behind.
    std::vector<std::string> texts;
    for (const auto &v : values) {
        // at() throws for a missing member. readAibdLocateConfig always supplies all of these, so
        // only a case document built elsewhere can lack one.
        const Json &value = config.at(v.member);
        const std::string what = std::string("vxAIBDLocate ") + v.member;
        texts.push_back(v.form == Float ? floatText(value, what) : v.form == Int ? intText(value, what)
                                                                                : switchText(value));
    }
    // The order of the typed parameters fixes their numbering: dbnn first, then the values in
    // table order, then memory last.
    addTypedParam(xml, aibd, "char*-dbnn", "", false, counter, "-");
    for (size_t i = 0; i < std::size(values); ++i) {
        // Switch members are written with the int- prefix, and their text is "1" or "0".
        const std::string type = values[i].form == Float ? "float-" : "int-";
        addTypedParam(xml, aibd, type + values[i].member, kAibdFlags, false, counter, texts[i]);
    }
    addTypedParam(xml, aibd, "int-memory", "", false, counter, "0");
    return node;
}

// The vxDigimarc value itself is never read, so the null entry that convertServiceUnits stores is
// enough; the counter is left untouched.
XMLElement *buildDigimarcNode(XMLDocument &xml, const Json &caseDocument, const char *index, int &)
{
    if (!hasNodeConfig(caseDocument, "vxDigimarc", "Digimarc.empty()"))
        return nullptr;
    XMLElement *page = nullptr;
    XMLElement *node = newWorkflowNode(xml, "uuid_Digimarc", "vxDigimarc", "vxDigimarc", index, nullptr, page);
    addParam(xml, appendGroup(xml, page, "vxKitInputs"), "vxKitOutPutRlst", "0");
    return node;
}

// Every value is converted before the first element is created, so a bad value throws without
// building part of the section. The result is the OutputConfig element, which the caller attaches
// to Solution rather than to the Nodes list.
XMLElement *buildOutputConfigNode(XMLDocument &xml, const Json &caseDocument)
{
    if (!hasNodeConfig(caseDocument, "vxOutputConfig", "ocr_config.empty()"))
        return nullptr;
    const Json &output = caseDocument["case"]["vxOutputConfig"];
    // The NG text as a JSON string literal; text that is not UTF-8 throws here.
    const std::string ngText = output.at("NGRSET").dump();
    const std::string ngEnable = intText(output.at("NGRENA"), "vxOutputConfig NGRENA");
    const std::string timeout = intText(output.at("ORTSET"), "vxOutputConfig ORTSET");

    XMLElement *outputConfig = xml.NewElement("OutputConfig");
    XMLElement *config = child(xml, outputConfig, "Config");
    config->SetAttribute("Enable", "1");
    config->SetAttribute("Id", "ResultOutputSetting");
    XMLElement *page = child(xml, child(xml, config, "Property"), "Page");
    page->SetAttribute("Id", "ID_Page_Setting");
    XMLElement *image = appendGroup(xml, page, "ID_Group_Image");
    addParam(xml, image, "image_saveenable", "0");
    addParam(xml, image, "image_saveformat", "JPG");
    addParam(xml, image, "image_savestrategy", "ALL");
    // The path names the workflow Uuid uuid_sop and the camera node Uuid uuid_Camera, set in
    // buildOcrSolutionXml and buildCameraNode; renaming either breaks this reference.
    addParam(xml, image, "output_image", "uuid_sop#uuid_Camera.VX_INPUT_IMAGE");
    XMLElement *ng = appendGroup(xml, page, "ID_Group_Output");
    addParam(xml, ng, "ngresult_enable", ngEnable);
    // ngresult_text gets the JSON-quoted form: an NGRSET of NG is written with its quotation
    // marks, and control characters appear as JSON escapes.
    addParam(xml, ng, "ngresult_text", ngText);
    addParam(xml, appendGroup(xml, page, "ID_Group_Timeout"), "run_timeout", timeout);
    return outputConfig;
}

// Nodes are built in a fixed order with the fixed Index texts 1 to 4, and absent ones are skipped
// without renumbering: without the AIBD and OCR nodes, the Nodes list holds Index 1 and 4. Any
// exception from a builder leaves through here, and the unique_ptr frees the document.
std::unique_ptr<XMLDocument> buildOcrSolutionXml(const Json &caseDocument)
{
    auto xml = std::make_unique<XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    xml->InsertFirstChild(xml->NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    XMLElement *solution = xml->NewElement("Solution");
    solution->SetAttribute("ZDVision", "1.0");
    xml->InsertEndChild(solution);
    XMLElement *workflow = child(*xml, child(*xml, solution, "WorkflowSetting"), "Workflow");
    workflow->SetAttribute("Uuid", "uuid_sop");
    workflow->SetAttribute("DisplayName", "SOP");
    workflow->SetAttribute("TriggerId", "1");
    workflow->SetAttribute("NeedFullResult", "1");
    XMLElement *nodes = child(*xml, workflow, "Nodes");
    nodes->SetAttribute("Uuid", "master");

    int counter = 0; // shared by the typed parameters of every node, in node order
    // The elements of a braced initializer are evaluated left to right, so the camera node is
    // built before the AIBD node. The two later builders run in separate statements, which keeps
    // the typed-parameter numbering in node order.
    XMLElement *built[] = {buildCameraNode(*xml, caseDocument, "1"),
                           buildAibdLocateNode(*xml, caseDocument, "2", counter), nullptr, nullptr};
    built[2] = buildGeneralOcrNode(*xml, caseDocument, "3", counter);
    built[3] = buildDigimarcNode(*xml, caseDocument, "4", counter);
    for (XMLElement *node : built)
        if (node)
            nodes->InsertEndChild(node);
    if (XMLElement *output = buildOutputConfigNode(*xml, caseDocument))
        solution->InsertEndChild(output);
    return xml;
}

namespace {

// The camera and output nodes are always present; the other nodes follow the unit names. The set
// iterates in byte order, so NAME_SERVICE_UNIT_AI_DETECT_BARCODE comes before
// NAME_SERVICE_UNIT_UIMG_DEC. When both are listed, the later one wins and vxAIBDLocate holds the
// defaults without the file.
int convertServiceUnits(const OldOcrConfigArgs *args)
{
    if (!args || !args->serviceUnitJson || !args->solutionXmlPath || !args->ocrAppConfigPath || !args->aibdConfigPath)
        throw std::invalid_argument("null argument");
    Json units;
    std::string error;
    if (!parseJsonText(args->serviceUnitJson, std::strlen(args->serviceUnitJson), true, units, error))
        throw std::invalid_argument("service-unit text is not valid JSON: " + error);
    const std::set<std::string> names = collectServiceUnitNames(units);

    Json caseDocument = Json::object({{"case", Json::object()}});
    Json &nodes = caseDocument["case"];
    nodes["vxCamera"] = makeCameraConfig(*args)["vxCamera"];
    for (const std::string &name : names) {
        if (name == "NAME_SERVICE_UNIT_AI_DETECT_BARCODE")
            nodes["vxAIBDLocate"] = readAibdLocateConfig(args->aibdConfigPath, true)["vxAIBDLocate"];
        else if (name == "NAME_SERVICE_UNIT_UIMG_DEC")
            nodes["vxAIBDLocate"] = readAibdLocateConfig(args->aibdConfigPath, false)["vxAIBDLocate"];
        else if (name == "NAME_SERVICE_UNIT_GENERAL_OCR")
            nodes["vxGeneralOCRParser"] = readGeneralOcrConfig(args->ocrAppConfigPath)["vxGeneralOCRParser"];
        else if (name == "NAME_SERVICE_UNIT_DIGIMARC_DEC")
            nodes["vxDigimarc"] = nullptr;
    }
    nodes["vxOutputConfig"] = makeOutputConfig(args->ORTSET, args->NGRENA, args->NGRSET)["vxOutputConfig"];

    // The whole XML is built, and may throw, before the target file is touched.
    const std::unique_ptr<tinyxml2::XMLDocument> xml = buildOcrSolutionXml(caseDocument);
    tinyxml2::XMLPrinter printer(nullptr, false);
    xml->Print(&printer);
    // CStrSize counts the terminating zero, hence the minus one; an empty printer gives an empty
    // text.
    const std::string bytes(printer.CStr(), size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
    if (!replaceFileContents(args->solutionXmlPath, bytes, error)) {
        printLine(stderr, "错误：保存XML文件失败");
        return 1;
    }
    printLine(stdout, std::string("成功转换配置文件: ") + args->solutionXmlPath);
    return 0;
}

} // namespace
} // namespace vxkit

// guardedExport is given 1, the same value convertServiceUnits returns when saving fails.
extern "C" int vxOldOCrConfigToNewOneCombine(const OldOcrConfigArgs *args)
{
    return vxkit::guardedExport("vxOldOCrConfigToNewOneCombine", 1, [&] { return vxkit::convertServiceUnits(args); });
}
