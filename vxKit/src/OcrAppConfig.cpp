// The OCR application configuration file: the typed OCR parser configuration is folded into it,
// section by section, and the file is rewritten in place. Members the kit does not know stay.

#include "VxKitInternal.h"

#include <cmath>
#include <stdexcept>

namespace vxkit {
namespace {

// The parser object is found by this key prefix; the four section names below must match exactly.
const char *const kParserPrefix = "struct-vxOCRParserConfig";
const char *const kMrdSection = "struct-vxMRDParserConfig-mrd_parser";
const char *const kDateSection = "struct-vxDateParserConfig-data_parser";
const char *const kGeneralSection = "struct-vxNGConfig-NG_parser";
const char *const kSingenceSection = "struct-vxNSConfig-NS_parser";

// Every refusal is thrown as invalid_argument. updateOcrAppConfig catches it, writes nothing and
// reports the input as rejected.
[[noreturn]] void reject(const std::string &why) { throw std::invalid_argument(why); }

// at() throws when the section is missing, and the caller's catch handles that the same way as a
// non-object value.
const Json &section(const Json &parser, const char *name)
{
    const Json &value = parser.at(name);
    if (!value.is_object())
        reject(std::string("\"") + name + "\" is not an object");
    return value;
}

// An enumeration or integer member: a float is truncated, a boolean is 0 or 1. Values outside
// the 32-bit range and other types are refused.
int readInt(const Json &object, const char *name, bool required, int fallback = 0)
{
    const auto it = object.find(name);
    if (it == object.end()) {
        if (required)
            reject(std::string("\"") + name + "\" is missing");
        return fallback;
    }
    if (it->is_boolean())
        return it->get<bool>() ? 1 : 0;
    if (it->is_number_integer() || it->is_number_unsigned()) {
        // Unsigned values pass only up to INT32_MAX, and signed values must lie within both 32-bit
        // bounds. For example, 4294967295 is refused and -1 is returned as -1.
        if (it->is_number_unsigned() ? it->get<uint64_t>() <= uint64_t(INT32_MAX)
                                     : it->get<int64_t>() >= INT32_MIN && it->get<int64_t>() <= INT32_MAX)
            return int(it->get<int64_t>());
    } else if (it->is_number_float()) {
        // Truncation goes toward zero, so 2.9 gives 2 and -2.9 gives -2, before the range check.
        const double v = std::trunc(it->get<double>());
        if (v >= double(INT32_MIN) && v <= double(INT32_MAX))
            return int(v);
    } else {
        reject(std::string("\"") + name + "\" is not a number");
    }
    // Reached only by an integer or float whose value lies outside the 32-bit range.
    reject(std::string("\"") + name + "\" is outside the 32-bit range");
}

// A "char*-" member, copied as it is; it must be a text.
Json readText(const Json &object, const char *name, bool required, const char *fallback = "")
{
    const auto it = object.find(name);
    if (it == object.end()) {
        if (required)
            reject(std::string("\"") + name + "\" is missing");
        // An optional absent member yields the fallback as a JSON string.
        return fallback;
    }
    if (!it->is_string())
        reject(std::string("\"") + name + "\" is not a text");
    return *it;
}

// Returns the first object in "apps" whose "type_name" equals typeName, creating "apps" when it is
// absent. Elements that are not objects are skipped, and an entry with default fields is appended
// when none matches. The returned reference points into the array, so a later push_back to "apps"
// can invalidate it.
Json &findOrAddEntry(Json &document, const std::string &typeName)
{
    if (!document.contains("apps"))
        document["apps"] = Json::array();
    Json &apps = document["apps"];
    if (!apps.is_array())
        reject("\"apps\" is not an array");
    for (Json &entry : apps) {
        if (!entry.is_object())
            continue;
        const auto it = entry.find("type_name");
        if (it != entry.end() && it->is_string() && it->get<std::string>() == typeName)
            return entry;
    }
    // Only the machine_readable_document and date types get their own default path; every other
    // type name, singence included, gets the general one.
    const char *path = typeName == "machine_readable_document" ? "./mrd_dev_config/gocr_mrd_dev_config.json"
        : typeName == "date"                                    ? "./date_dev_config/gocr_date_dev_config.json"
                                                                : "./general_dev_config/gocr_general_dev_config.json";
    Json entry = Json::object();
    entry["type_name"] = typeName;
    entry["dev_config_path"] = path;
    entry["dev_config_preloaded"] = false;
    entry["user_config"] = Json::object();
    apps.push_back(std::move(entry));
    return apps.back();
}

Json &userConfig(Json &entry)
{
    // operator[] adds a missing "user_config" as null, which becomes an empty object; any other
    // non-object type is refused.
    Json &u = entry["user_config"];
    if (u.is_null())
        u = Json::object();
    if (!u.is_object())
        reject("\"user_config\" is not an object");
    return u;
}

// Builds the JSON text arrays used for the multi-choice fields written below.
Json texts(std::initializer_list<const char *> items)
{
    Json array = Json::array();
    for (const char *item : items)
        array.push_back(item);
    return array;
}

// Shared by the general and singence entries. All required members are read first; a rejection
// raised later still aborts the whole update, because updateOcrAppConfig then writes nothing.
void writeRegexConfig(Json &entry, const Json &parser, const char *sectionName, bool singence)
{
    const Json &g = section(parser, sectionName);
    const Json devConfigPath = readText(g, "char*-dev_config_path", true);
    const int regexType = readInt(g, "enum-vxOCRRegexType-regex_type", true);
    const int usedRegex = readInt(g, "int-used_regex", true);
    const Json regex = readText(g, "char*-regex_str", true);
    // User templates are required only for singence; for general the null value is never used.
    const Json templates = singence ? readText(g, "char*-user_templates", true) : Json();

    entry["dev_config_path"] = devConfigPath;
    Json &u = userConfig(entry);
    Json &r = u["regex_config"];
    // An absent "regex_config" is null here and becomes an object on the first member write.
    if (!r.is_null() && !r.is_object())
        reject("\"regex_config\" is not an object");
    r["used"] = usedRegex != 0;
    // Regex type 1 gives partial, 2 gives keep_line, and any other value, 0 included, gives exact.
    r["match_type"] = regexType == 1 ? "partial" : regexType == 2 ? "keep_line" : "exact";
    r["regex_string"] = regex;
    if (singence)
        u["user_templates_path"] = templates;
}

} // namespace

// Returns the first key in the object's iteration order that starts with prefix. It returns empty
// text when value is not an object or no key matches; a key shorter than prefix never matches.
std::string findKeyWithPrefix(const Json &value, const std::string &prefix)
{
    if (!value.is_object())
        return std::string();
    for (auto it = value.begin(); it != value.end(); ++it)
        if (it.key().compare(0, prefix.size(), prefix) == 0)
            return it.key();
    return std::string();
}

Json defaultOcrAppConfig()
{
    Json roi = Json::object();
    roi["left"] = 0;
    roi["right"] = 1279;
    roi["top"] = 0;
    roi["bottom"] = 799;
    Json point = Json::object();
    point["x"] = -1;
    point["y"] = -1;
    Json block = Json::object();
    block["top"] = 30;
    block["bottom"] = 30;
    block["left"] = 50;
    block["right"] = 50;
    Json frame = Json::object();
    frame["frame_type"] = "full_image";
    frame["roi"] = roi;
    frame["aiming_mode"] = "none";
    frame["aiming_point"] = point;
    frame["aiming_block"] = block;
    frame["pickup_number"] = 1;
    Json document = Json::object();
    document["version"] = "1.0.0";
    document["name"] = "application";
    document["apptarget"] = "date";
    document["frame"] = frame;
    document["apps"] = Json::array();
    return document;
}

// Level 3 or more gives high, 2 gives medium, 1 gives low, and anything else, negatives included,
// gives none. The first check with a matching name is updated; otherwise a new one is appended.
void upsertZoneCheck(Json &zone, const std::string &checkName, int level)
{
    if (!zone.is_array())
        reject("\"zone\" is not an array");
    const char *text = level >= 3 ? "high" : level == 2 ? "medium" : level == 1 ? "low" : "none";
    for (Json &check : zone) {
        // A check without "name" gains it as null, as the file's readers have always seen.
        if (check["name"] == checkName) {
            check["level"] = text;
            return;
        }
    }
    Json check = Json::object();
    check["name"] = checkName;
    check["level"] = text;
    zone.push_back(std::move(check));
}

// Matches on "document_name". operator[] on an element that is neither an object nor null throws,
// which rejects the input.
void upsertMrdDocument(Json &vertifyConfig, const std::string &documentName, bool used)
{
    static const char *const zoneDocuments[] = {"passport", "visa-a", "visa-b", "td1", "td2", "swiss-driver-id"};
    static const char *const checks[] = {"identifier", "date_of_birth", "date_of_expiry",
                                         "optional_identifier", "composite_check_digit", "name",
                                         "nationality", "issuing_state", "sex"};
    Json *entry = nullptr;
    for (Json &element : vertifyConfig)
        if (element["document_name"] == documentName) {
            entry = &element;
            break;
        }
    // A new document gets a "zone" array only if it is one of the six zone documents. An existing
    // entry keeps its own zone state.
    if (!entry) {
        Json added = Json::object();
        added["document_name"] = documentName;
        added["used"] = used;
        for (const char *name : zoneDocuments)
            if (documentName == name)
                added["zone"] = Json::array();
        vertifyConfig.push_back(std::move(added));
        entry = &vertifyConfig.back();
    }
    (*entry)["used"] = used;
    // Each of the nine checks is set to level 2, medium, on every call, so a different level
    // already in the file is reset.
    if (entry->contains("zone"))
        for (const char *check : checks)
            upsertZoneCheck((*entry)["zone"], check, 2);
}

// All four flags are required, and each one sets "used" for a fixed group of documents. For
// example, int-passport_visa_used of 1 marks passport, visa-a, visa-b, td1, td2 and
// swiss-driver-id as used.
void writeMrdAppConfig(Json &document, const Json &parser)
{
    const Json &m = section(parser, kMrdSection);
    const bool passport = readInt(m, "int-passport_visa_used", true) != 0;
    const bool travel = readInt(m, "int-chntravelpmt_used", true) != 0;
    const bool idCard = readInt(m, "int-chnidcard_used", true) != 0;
    const bool national = readInt(m, "int-nationalidcard_used", true) != 0;

    // Documents are pushed into the vertify_config array, not into "apps", so the reference
    // returned by findOrAddEntry stays valid.
    Json &u = userConfig(findOrAddEntry(document, "machine_readable_document"));
    if (!u.contains("vertify_config"))
        u["vertify_config"] = Json::array();
    Json &v = u["vertify_config"];
    if (!v.is_array())
        reject("\"vertify_config\" is not an array");
    for (const char *name : {"passport", "visa-a", "visa-b", "td1", "td2", "swiss-driver-id"})
        upsertMrdDocument(v, name, passport);
    for (const char *name : {"hk-macao-pass", "tw-pass", "hk-macao-mtp", "tw-mtp"})
        upsertMrdDocument(v, name, travel);
    for (const char *name : {"china-id", "fpr-id"})
        upsertMrdDocument(v, name, idCard);
    upsertMrdDocument(v, "national-id", national);
}

// Every member is optional, with defaults. Order 0 gives all three orders, day bits 6 gives any,
// output -1 gives slash, pad 2 gives end-of-month, the interval is 20200101 to 20301231 and the
// year prefix is "20".
void writeDateAppConfig(Json &document, const Json &parser)
{
    Json &entry = findOrAddEntry(document, "date");
    if (!parser.contains(kDateSection))
        return;
    const Json &d = section(parser, kDateSection);
    const int order = readInt(d, "enum-vxDateOrderTypes-ymd_order_type", false, 0);
    const int yearBits = readInt(d, "enum-vxDateYearBits-year_bits", false, 0);
    const int monthBits = readInt(d, "enum-vxDateMonthBits-month_bits", false, 0);
    const int dayBits = readInt(d, "enum-vxDateDayBits-day_bits", false, 6);
    const int output = readInt(d, "enum-vxDateDelimiterTypes-output_delimiter_type", false, -1);
    const int padDay = readInt(d, "enum-vxDatePadDayType-pad_day_type", false, 2);
    const Json start = readText(d, "char*-date_start", false, "20200101");
    const Json end = readText(d, "char*-date_end", false, "20301231");
    const Json prefix = readText(d, "char*-year_prefix", false, "20");

    Json delimiters = Json::array();
    const char *const flags[] = {"int-input_deilimeter_slash", "int-input_delimeter_space",
                                 "int-input_delimeter_dot", "int-input_delimeter_minus",
                                 "int-input_delimeter_colon", "int-input_delimeter_chi",
                                 "int-input_delimeter_eng"};
    const char *const names[] = {"slash", "space", "dot", "minus", "colon", "chi", "eng"};
    // When the sub-object is present, all seven flags are required. Only a number equal to 1
    // selects its delimiter, so 2 or a boolean true passes readInt but selects nothing.
    if (d.contains("struct-vxDateInputDelimiterTypes-input_delimiter_types")) {
        const Json &types = section(d, "struct-vxDateInputDelimiterTypes-input_delimiter_types");
        for (size_t i = 0; i < 7; ++i) {
            readInt(types, flags[i], true); // present and numeric
            const Json &flag = types.at(flags[i]);
            if (flag.is_number() && flag == 1)
                delimiters.push_back(names[i]);
        }
    }
    // With no delimiter selected, or no sub-object, input_delimiter becomes ["all"].
    if (delimiters.empty())
        delimiters.push_back("all");

    Json &u = userConfig(entry);
    // Each code from 1 to 7 names a set of orders; for example, 3 gives yymmdd and mmddyy. 0 or
    // any other value lists all three single orders.
    switch (order) {
    case 1: u["order_type"] = texts({"yymmdd"}); break;
    case 2: u["order_type"] = texts({"mmddyy"}); break;
    case 3: u["order_type"] = texts({"yymmdd", "mmddyy"}); break;
    case 4: u["order_type"] = texts({"ddmmyy"}); break;
    case 5: u["order_type"] = texts({"yymmdd", "ddmmyy"}); break;
    case 6: u["order_type"] = texts({"mmddyy", "ddmmyy"}); break;
    case 7: u["order_type"] = texts({"all"}); break;
    default: u["order_type"] = texts({"yymmdd", "ddmmyy", "mmddyy"}); break;
    }
    // Year bits of 2 or 4 and month bits of 1 or 2 name one width; any other value gives both.
    u["year_bits"] = yearBits == 2 ? "2-bits" : yearBits == 4 ? "4-bits" : "both";
    u["month_bits"] = monthBits == 1 ? "1-bits" : monthBits == 2 ? "2-bits" : "both";
    switch (dayBits) {
    case 0: u["day_bits"] = texts({"none"}); break;
    case 1: u["day_bits"] = texts({"1-bits"}); break;
    case 2: u["day_bits"] = texts({"2-bits"}); break;
    case 3: u["day_bits"] = texts({"none", "1-bits"}); break;
    case 4: u["day_bits"] = texts({"none", "2-bits"}); break;
    case 5: u["day_bits"] = texts({"1-bits", "2-bits"}); break;
    default: u["day_bits"] = texts({"any"}); break;
    }
    u["input_delimiter"] = delimiters;
    // Only codes 0, 1, 2, 4, 8 and 9 are named. Every other code, 3 and the default -1 included,
    // gives slash.
    u["output_delimiter"] = output == 0 ? "none" : output == 1 ? "slash" : output == 2 ? "space"
        : output == 4                   ? "dot"
        : output == 8                   ? "minus"
        : output == 9                   ? "colon"
                                        : "slash";
    // Pad code 0 gives none and 1 gives begin-of-month; every other value gives end-of-month.
    u["pad_day"] = padDay == 0 ? "none" : padDay == 1 ? "begin-of-month" : "end-of-month";
    Json interval = Json::object();
    interval["start"] = start;
    interval["end"] = end;
    u["date_interval"] = interval;
    u["year_prefix"] = prefix;
}

void writeGeneralAppConfig(Json &document, const Json &parser)
{
    // The entry is found or added before the section check, so a missing section still leaves a
    // general entry in apps.
    Json &entry = findOrAddEntry(document, "general");
    if (parser.contains(kGeneralSection))
        writeRegexConfig(entry, parser, kGeneralSection, false);
}

void writeSingenceAppConfig(Json &document, const Json &parser)
{
    // Like the general writer, but it also writes user_templates_path through writeRegexConfig.
    Json &entry = findOrAddEntry(document, "singence");
    if (parser.contains(kSingenceSection))
        writeRegexConfig(entry, parser, kSingenceSection, true);
}

// Reads the file at readPath, or starts from the default document when that read fails for any
// reason. It folds in the parser sections and writes the result to writePath. Returns 0 on success
// and 1 on rejection or write failure; *inputRejected is true only for a rejection.
int updateOcrAppConfig(const Json &config, std::string readPath, std::string writePath, bool *inputRejected)
{
    if (inputRejected)
        *inputRejected = false;
    Json document;
    if (!readJsonFromFile(document, readPath)) {
        printLine(stdout, "输出文件不存在");
        document = defaultOcrAppConfig();
    }
    try {
        // Without "case", nothing is folded, yet the document read or defaulted is still
        // rewritten.
        if (config.is_object() && config.contains("case")) {
            const Json &cases = config.at("case");
            const auto app = cases.is_object() ? cases.find("vxGeneralOCRAppConfig") : cases.end();
            if (app == cases.end() || !app->is_object())
                reject("no \"vxGeneralOCRAppConfig\" object under \"case\"");
            const std::string key = findKeyWithPrefix(*app, kParserPrefix);
            // When no parser key is found, nothing is folded and the document is written back as
            // read.
            if (!key.empty()) {
                const Json &parser = app->at(key);
                if (!parser.is_object())
                    reject("\"" + key + "\" is not an object");
                // Target 0 gives machine_readable_document, 1 gives date and 3 gives singence; any
                // other value, 2 included, gives general.
                const int target = readInt(parser, "enum-vxOCRAppTarget-apptarget", true);
                // A file whose root is an array or scalar is refused here, before any member is
                // assigned.
                if (!document.is_object())
                    reject("the configuration file does not hold an object");
                document["apptarget"] = target == 0 ? "machine_readable_document" : target == 1 ? "date"
                    : target == 3                                                             ? "singence"
                                                                                              : "general";
                // Each section is folded only when present, in the order MRD, date, general,
                // singence. Each writer touches only its own apps entry.
                if (parser.contains(kMrdSection))
                    writeMrdAppConfig(document, parser);
                if (parser.contains(kDateSection))
                    writeDateAppConfig(document, parser);
                if (parser.contains(kGeneralSection))
                    writeGeneralAppConfig(document, parser);
                if (parser.contains(kSingenceSection))
                    writeSingenceAppConfig(document, parser);
            }
        }
    } catch (const std::exception &e) {
        printLine(stderr, "OCR parser configuration rejected, '" + writePath + "' not written: " + e.what());
        if (inputRejected)
            *inputRejected = true;
        return 1;
    }
    // writeJsonToFile prints its own failure message; a write failure does not set *inputRejected.
    if (!writeJsonToFile(document, writePath))
        return 1;
    printLine(stdout, "成功更新配置文件: " + writePath);
    return 0;
}

} // namespace vxkit
