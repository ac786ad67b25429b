// The general OCR parser node of the OCR solution XML: its typed configuration (application
// target, machine-readable document checks, date formats) read from the OCR application
// configuration file, and its 72 numbered parameters.

#include "OcrSolutionXml.h"

#include <map>
#include <stdexcept>

namespace vxkit {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Key of the machine-readable document struct inside the parser configuration; it is also the
// first part of the comma-joined path given to addTypedParam.
const char *const kMrdStruct = "struct-vxMRDParserConfig-mrd_parser";
const char *const kDateStruct = "struct-vxDateParserConfig-data_parser";
const char *const kDelimiterStruct = "struct-vxDateInputDelimiterTypes-input_delimiter_types";

// fileName is matched against an entry's "document_name"; usedMember and checkMember are the keys
// this document owns inside the MRD struct.
struct MrdDocument
{
    const char *fileName;
    const char *usedMember;
    const char *checkMember;
};
// Table order fixes both the defaults and the order in which parameters are emitted by
// appendMrdParserParams.
const MrdDocument kMrdDocuments[] = {
    {"passport", "int-passport_used", "struct-vxMRDParserTypeConfig-type_passport_config"},
    {"visa-a", "int-visaA_used", "struct-vxMRDParserTypeConfig-type_visaA_config"},
    {"visa-b", "int-visaB_used", "struct-vxMRDParserTypeConfig-type_visaB_config"},
    {"td1", "int-TD1_used", "struct-vxMRDParserTypeConfig-type_TD1_config"},
    {"td2", "int-TD2_used", "struct-vxMRDParserTypeConfig-type_TD2_config"},
};

// Check members and the zone names that set them; the document check has no zone of its own.
const std::pair<const char *, const char *> kChecks[] = {
    {"enum-vxMRDCheckLevel-dc_chk", ""},
    {"enum-vxMRDCheckLevel-is_chk", "issuing_state"},
    {"enum-vxMRDCheckLevel-name_chk", "name"},
    {"enum-vxMRDCheckLevel-pn_chk", "identifier"},
    {"enum-vxMRDCheckLevel-nat_chk", "nationality"},
    {"enum-vxMRDCheckLevel-dob_chk", "date_of_birth"},
    {"enum-vxMRDCheckLevel-sex_chk", "sex"},
    {"enum-vxMRDCheckLevel-doe_chk", "date_of_expiry"},
    {"enum-vxMRDCheckLevel-opt_chk", "optional_identifier"},
    {"enum-vxMRDCheckLevel-com_chk", "composite_check_digit"},
};

// Input delimiter members (the first one spelt "deilimeter", as the algorithm expects) and texts.
const std::pair<const char *, const char *> kDelimiters[] = {
    {"int-input_deilimeter_slash", "slash"}, {"int-input_delimeter_space", "space"},
    {"int-input_delimeter_dot", "dot"},      {"int-input_delimeter_minus", "minus"},
    {"int-input_delimeter_colon", "colon"},  {"int-input_delimeter_chi", "chi"},
    {"int-input_delimeter_eng", "eng"},
};

// Every rejection throws std::invalid_argument, and nothing in this file catches it, so it leaves
// readGeneralOcrConfig and the copy being updated is discarded.
[[noreturn]] void reject(const std::string &why) { throw std::invalid_argument(why); }

// The returned reference points into object and is valid only while object lives.
const std::string &requireString(const Json &object, const char *member, const char *section)
{
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string())
        reject(std::string(section) + " member \"" + member + "\" is missing or not a string");
    return it->get_ref<const std::string &>();
}

// member is used only to name the section in the rejection message.
const std::string &stringElement(const Json &element, const char *member)
{
    if (!element.is_string())
        reject(std::string("date section \"") + member + "\" holds a value that is not a string");
    return element.get_ref<const std::string &>();
}

// Each of the five documents starts unused, with all ten check levels 0.
Json mrdDefaults()
{
    Json mrd = Json::object();
    for (const MrdDocument &d : kMrdDocuments) {
        mrd[d.usedMember] = 0;
        Json checks = Json::object();
        for (const auto &c : kChecks)
            checks[c.first] = 0;
        mrd[d.checkMember] = std::move(checks);
    }
    return mrd;
}

// The day_bits default of 6 is the same code dayBitsCode returns for a list naming "any".
Json dateDefaults()
{
    Json date = Json::object();
    date["enum-vxDateOrderTypes-ymd_order_type"] = 0;
    date["enum-vxDateYearBits-year_bits"] = 0;
    date["enum-vxDateMonthBits-month_bits"] = 0;
    date["enum-vxDateDayBits-day_bits"] = 6;
    Json delimiters = Json::object();
    for (const auto &d : kDelimiters)
        delimiters[d.first] = 0;
    date[kDelimiterStruct] = std::move(delimiters);
    date["enum-vxDateDelimiterTypes-output_delimiter_type"] = 0;
    date["enum-vxDatePadDayType-pad_day_type"] = 0;
    date["char*-year_prefix"] = "20";
    date["char*-date_start"] = "20200101";
    date["char*-date_end"] = "20301231";
    return date;
}

// The "apps" entries of the given type that carry "user_config"; the file's shape is checked first.
std::vector<const Json *> sections(const Json &appConfig, const char *typeName)
{
    // The whole file is rejected when any "apps" entry is not an object or lacks "type_name", even
    // an entry of another type. A matching entry without "user_config" is skipped.
    if (!appConfig.is_object())
        reject("OCR application configuration is not an object");
    const auto apps = appConfig.find("apps");
    if (apps == appConfig.end() || !apps->is_array())
        reject("OCR application configuration has no \"apps\" array");
    std::vector<const Json *> found;
    for (const Json &entry : *apps) {
        if (!entry.is_object() || !entry.contains("type_name"))
            reject("OCR application configuration entry without \"type_name\"");
        const auto userConfig = entry.find("user_config");
        // A type_name that is not a string simply never matches.
        if (entry["type_name"] == typeName && userConfig != entry.end())
            found.push_back(&*userConfig);
    }
    return found;
}

// A non-array value gives 7, and any non-string element rejects the file. One named size gives 0,
// 1 or 2. Two names give 3 (none+1), 4 (none+2) or 5 (1+2), e.g. ["none","2-bits"] gives 4. No
// size or all three gives 6 with "any", else 7.
int dayBitsCode(const Json &value)
{
    if (!value.is_array())
        return 7;
    bool none = false, one = false, two = false, any = false;
    for (const Json &element : value) {
        const std::string &text = stringElement(element, "day_bits");
        none |= text == "none";
        one |= text == "1-bits";
        two |= text == "2-bits";
        any |= text == "any";
    }
    const int listed = int(none) + int(one) + int(two);
    if (listed == 0 || listed == 3)
        return any ? 6 : 7;
    if (listed == 1)
        return none ? 0 : one ? 1 : 2;
    return !two ? 3 : !one ? 4 : 5;
}

// The first matching text wins; unmatched text gives the fallback.
int textCode(const std::string &text, std::initializer_list<std::pair<const char *, int>> table, int otherwise)
{
    for (const auto &entry : table)
        if (text == entry.first)
            return entry.second;
    return otherwise;
}

// Only members present in user change date. When several date sections exist, later ones override
// earlier ones member by member.
void applyDateSection(Json &date, const Json &user)
{
    if (!user.is_object())
        return;
    const auto member = [&](const char *name) -> const Json * {
        const auto it = user.find(name);
        return it == user.end() ? nullptr : &*it;
    };
    // Codes are OR'd, e.g. ["yymmdd","ddmmyy"] gives 1|4 = 5. Unknown texts add nothing, and a
    // non-array value sets 0.
    if (const Json *v = member("order_type")) {
        int order = 0;
        if (v->is_array()) {
            for (const Json &element : *v) {
                const std::string &text = stringElement(element, "order_type");
                if (text == "all") {
                    order = 7; // the elements after "all" are not read
                    break;
                }
                order |= textCode(text, {{"yymmdd", 1}, {"mmddyy", 2}, {"ddmmyy", 4}}, 0);
            }
        }
        date["enum-vxDateOrderTypes-ymd_order_type"] = order;
    }
    // Present but not a string rejects the file; an unknown text gives 0.
    if (member("year_bits"))
        date["enum-vxDateYearBits-year_bits"] =
            textCode(requireString(user, "year_bits", "date"), {{"2-bits", 2}, {"4-bits", 4}, {"both", 6}}, 0);
    // An unknown month_bits text gives 3, not 0.
    if (member("month_bits"))
        date["enum-vxDateMonthBits-month_bits"] =
            textCode(requireString(user, "month_bits", "date"), {{"1-bits", 1}, {"2-bits", 2}}, 3);
    if (const Json *v = member("day_bits"))
        date["enum-vxDateDayBits-day_bits"] = dayBitsCode(*v);
    // All flags are cleared first, so a present list replaces the earlier flags rather than adding
    // to them. For example, ["dot","chi"] sets exactly those two, "all" sets every flag, and a
    // non-array value leaves all of them 0.
    if (const Json *v = member("input_delimiter")) {
        Json &flags = date[kDelimiterStruct];
        for (const auto &d : kDelimiters)
            flags[d.first] = 0;
        if (v->is_array()) {
            for (const Json &element : *v) {
                const std::string &text = stringElement(element, "input_delimiter");
                for (const auto &d : kDelimiters)
                    if (text == "all" || text == d.second)
                        flags[d.first] = 1;
            }
        }
    }
    // An unknown or absent-from-table text gives 0.
    if (member("output_delimiter"))
        date["enum-vxDateDelimiterTypes-output_delimiter_type"] =
            textCode(requireString(user, "output_delimiter", "date"),
                     {{"slash", 1}, {"space", 2}, {"dot", 4}, {"minus", 8}, {"colon", 9}}, 0);
    if (member("pad_day"))
        date["enum-vxDatePadDayType-pad_day_type"] =
            textCode(requireString(user, "pad_day", "date"), {{"begin-of-month", 1}, {"end-of-month", 2}}, 0);
    if (const Json *v = member("date_interval")) {
        if (!v->is_object())
            reject("date section \"date_interval\" is not an object");
        // Both ends are checked before either is taken.
        const std::string &start = requireString(*v, "start", "date_interval");
        const std::string &end = requireString(*v, "end", "date_interval");
        date["char*-date_start"] = start;
        date["char*-date_end"] = end;
    }
    if (member("year_prefix"))
        date["char*-year_prefix"] = requireString(user, "year_prefix", "date");
}

// document_name and used are required even for names not in the table; an entry with an unknown
// name is then ignored.
void applyMrdEntry(Json &mrd, const Json &entry)
{
    if (!entry.is_object())
        reject("machine_readable_document entry is not an object");
    const std::string &name = requireString(entry, "document_name", "machine_readable_document");
    const auto used = entry.find("used");
    if (used == entry.end() || !used->is_boolean())
        reject("machine_readable_document member \"used\" is missing or not a boolean");
    const MrdDocument *document = nullptr;
    for (const MrdDocument &d : kMrdDocuments)
        if (name == d.fileName)
            document = &d;
    if (!document)
        return;
    const auto zone = entry.find("zone");
    // Levels of the whole zone list are read before anything changes.
    std::vector<std::pair<const char *, int>> levels;
    // A zone list that is absent, not an array or empty leaves the check levels unchanged.
    const bool hasZones = zone != entry.end() && zone->is_array() && !zone->empty();
    if (hasZones) {
        for (const Json &element : *zone) {
            if (!element.is_object())
                reject("machine_readable_document zone is not an object");
            const std::string &zoneName = requireString(element, "name", "zone");
            const int level = checkLevelFromText(requireString(element, "level", "zone"));
            // Zone names not in the table are ignored. dc_chk has no zone name, so no zone sets
            // it.
            for (const auto &c : kChecks)
                if (*c.second && zoneName == c.second)
                    levels.emplace_back(c.first, level);
        }
    }
    mrd[document->usedMember] = used->get<bool>() ? 1 : 0;
    Json &checks = mrd[document->checkMember];
    if (!checks.is_object())
        checks = Json::object();
    // With zones, every check including dc_chk is reset to 2 before the listed levels apply, and a
    // repeated zone keeps its last level. For example, [{"name":"sex","level":"high"}] gives
    // sex_chk 3 and 2 everywhere else.
    if (hasZones) {
        for (const auto &c : kChecks)
            checks[c.first] = 2;
        for (const auto &level : levels)
            checks[level.first] = level.second;
    }
}

} // namespace

// Unknown level texts give 2, the same as "medium".
int checkLevelFromText(const std::string &text)
{
    // Built once; a function-local static is initialised safely when two threads get here first.
    static const std::map<std::string, int> levels = {{"none", 0}, {"low", 1}, {"medium", 2}, {"high", 3}};
    const auto it = levels.find(text);
    return it == levels.end() ? 2 : it->second;
}

// A user_config that is not an object, or has no "vertify_config", is skipped; one that is present
// but not an array rejects the file.
void readMrdAppConfig(Json &ocrConfig, const Json &appConfig)
{
    Json &mrd = ocrConfig[kMrdStruct];
    for (const Json *user : sections(appConfig, "machine_readable_document")) {
        if (!user->is_object())
            continue;
        const auto vertify = user->find("vertify_config");
        if (vertify == user->end())
            continue;
        if (!vertify->is_array())
            reject("machine_readable_document \"vertify_config\" is not an array");
        for (const Json &entry : *vertify)
            applyMrdEntry(mrd, entry);
    }
}

void readDateAppConfig(Json &ocrConfig, const Json &appConfig)
{
    Json &date = ocrConfig[kDateStruct];
    for (const Json *user : sections(appConfig, "date"))
        applyDateSection(date, *user);
}

// When the file cannot be read, the defaults are returned with apptarget 0 and a message on
// stdout.
Json readGeneralOcrConfig(const std::string &appConfigPath)
{
    Json ocrConfig = Json::object();
    ocrConfig["int-apptarget"] = 0;
    ocrConfig[kMrdStruct] = mrdDefaults();
    ocrConfig[kDateStruct] = dateDefaults();
    Json file;
    if (!readJsonFromFile(file, appConfigPath)) {
        printLine(stdout, "!readJsonFromFile");
    } else {
        // Applied to a copy, so that a rejected file leaves no half-read configuration.
        Json updated = ocrConfig;
        // apptarget is 0 only when the file's "apptarget" equals "machine_readable_document"; an
        // absent or different value gives 1.
        const auto target = file.is_object() ? file.find("apptarget") : file.end();
        updated["int-apptarget"] = file.is_object() && target != file.end() && *target == "machine_readable_document"
            ? 0 : 1;
        readMrdAppConfig(updated, file);
        readDateAppConfig(updated, file);
        // Reached only when no section rejected the file.
        ocrConfig = std::move(updated);
    }
    // Wraps the configuration under the key path that buildGeneralOcrNode reads below "case".
    return Json::object({{"vxGeneralOCRParser", Json::object({{"struct-vxOCRParserConfig", std::move(ocrConfig)}})}});
}

// usedMember is read with at and so must be present, while a missing check struct only skips that
// document's checks. With every member present this emits 1 + 5×11 + 16 = 72 typed parameters
// together with apptarget and the date members.
void appendMrdParserParams(XMLElement *group, const Json &mrd, XMLDocument &xml, int &counter)
{
    for (const MrdDocument &d : kMrdDocuments) {
        addTypedParam(xml, group, d.usedMember, kMrdStruct, true, counter,
                      intText(mrd.at(d.usedMember), d.usedMember));
        const auto checks = mrd.find(d.checkMember);
        if (checks == mrd.end())
            continue;
        // Check parameters carry the comma-joined path of the MRD struct and the document's check
        // struct.
        const std::string flags = std::string(kMrdStruct) + "," + d.checkMember;
        for (const auto &c : kChecks)
            addTypedParam(xml, group, c.first, flags, true, counter, intText(checks->at(c.first), c.first));
    }
}

// String members are emitted as they are, and the others go through intText; the emission order is
// the four format codes, the seven delimiter flags, then the remaining five members.
void appendDateParserParams(XMLElement *group, const Json &date, XMLDocument &xml, int &counter)
{
    const auto add = [&](const char *member, const std::string &flags, const Json &value) {
        addTypedParam(xml, group, member, flags, true, counter,
                      value.is_string() ? value.get<std::string>() : intText(value, member));
    };
    for (const char *member : {"enum-vxDateOrderTypes-ymd_order_type", "enum-vxDateYearBits-year_bits",
                               "enum-vxDateMonthBits-month_bits", "enum-vxDateDayBits-day_bits"})
        add(member, kDateStruct, date.at(member));
    const auto delimiters = date.find(kDelimiterStruct);
    if (delimiters != date.end()) {
        const std::string flags = std::string(kDateStruct) + "," + kDelimiterStruct;
        for (const auto &d : kDelimiters)
            add(d.first, flags, delimiters->at(d.first));
    }
    for (const char *member : {"enum-vxDateDelimiterTypes-output_delimiter_type", "enum-vxDatePadDayType-pad_day_type",
                               "char*-year_prefix", "char*-date_start", "char*-date_end"})
        add(member, kDateStruct, date.at(member));
}

XMLElement *buildGeneralOcrNode(XMLDocument &xml, const Json &caseDocument, const char *index, int &counter)
{
    // A missing or non-object configuration returns null with a message on stdout, so no OCR node
    // is added.
    if (!hasKeyPath(caseDocument, {"case", "vxGeneralOCRParser", "struct-vxOCRParserConfig"})
        || !caseDocument["case"]["vxGeneralOCRParser"]["struct-vxOCRParserConfig"].is_object()) {
        printLine(stdout, "ocr_config.empty()");
        return nullptr;
    }
    const Json &ocrConfig = caseDocument["case"]["vxGeneralOCRParser"]["struct-vxOCRParserConfig"];
    // int-apptarget is required here and is read with at.
    const std::string appTarget = intText(ocrConfig.at("int-apptarget"), "int-apptarget");

    XMLElement *page = nullptr;
    XMLElement *node = newWorkflowNode(xml, "uuid_OCR", "OCR解析", "vxOCRParser", index, "Ocr", page);
    appendRegionParams(xml, page);
    XMLElement *inputs = appendGroup(xml, page, "vxKitInputs");
    addParam(xml, inputs, "img", "VX_INPUT_IMAGE:相机图像");
    addParam(xml, inputs, "vxKitOutPutImage", "0");
    addParam(xml, inputs, "vxKitOutPutRlst", "0");

    XMLElement *parser = appendGroup(xml, page, "vxOCRParser");
    // apptarget is emitted first and with an empty path, so it takes the counter before any struct
    // member.
    addTypedParam(xml, parser, "int-apptarget", "", false, counter, appTarget);
    // Each struct is optional; a missing one just emits none of its parameters.
    if (ocrConfig.contains(kMrdStruct))
        appendMrdParserParams(parser, ocrConfig[kMrdStruct], xml, counter);
    if (ocrConfig.contains(kDateStruct))
        appendDateParserParams(parser, ocrConfig[kDateStruct], xml, counter);
    return node;
}

} // namespace vxkit
