#pragma once
// The kit's internal functions, shared by its exports and reached by the tests and fuzz targets
// through the vxKitObjects library. Nothing here crosses the library boundary.
//
// Threads: every function works only on its arguments and the files it names; none keeps state.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace vxkit {

// Every document of the kit keeps members in insertion order.
using Json = nlohmann::ordered_json;

// ---- Messages -------------------------------------------------------------------------------

// Writes `text` and a line end as one write to `stream`, then flushes it.
void printLine(std::FILE *stream, const std::string &text);

// Runs an export's body: no exception leaves the library. Anything thrown gives `failure` and
// one line on standard error naming the export.
template <typename Body> int guardedExport(const char *exportName, int failure, Body body) noexcept
{
    try {
        return body();
    } catch (const std::exception &e) {
        printLine(stderr, std::string(exportName) + ": " + e.what());
    } catch (...) {
        printLine(stderr, std::string(exportName) + ": unexpected failure");
    }
    return failure;
}

// ---- Texts and numbers (TextTools.cpp) ------------------------------------------------------

// Cuts `text` at every `delimiter`; each piece is trimmed of spaces. Empty pieces between
// delimiters stay; a final delimiter adds no empty piece; an empty text gives no pieces.
std::vector<std::string> splitText(const std::string &text, char delimiter);

// Removes leading and trailing spaces (code 32 only) in place and returns the text.
std::string &trimSpaces(std::string &text);

// Decimal integer as std::stoi reads it, independent of the locale: leading white space, an
// optional sign, digits up to the first non-digit. Returns false with `error` set to
// "invalid stoi argument" or "stoi argument out of range".
bool parseInt32(const std::string &text, int &value, std::string *error = nullptr);

// Decimal float in plain or exponent notation (no hex, no inf/nan), read as single precision and
// independent of the locale. Returns false with `error` set to "invalid stof argument" or
// "stof argument out of range" (overflow, and a non-zero value below the normal float range).
bool parseFloat32(const std::string &text, float &value, std::string *error = nullptr);

// Copies `text` into `dest` with its terminating zero, cut to `maxBytes` at a UTF-8 character
// boundary. Returns true when the text was cut.
bool copyCapped(char *dest, const std::string &text, size_t maxBytes);

// ---- Typed values (TypedValue.cpp) ----------------------------------------------------------

// Sets the value `value` of the typed name `name` into the object `target`. 0, or -1 with an
// "error:" line on standard output when a number does not convert.
int setTypedValue(const std::string &name, const std::string &value, Json &target);

// ---- JSON files (JsonFiles.cpp) -------------------------------------------------------------

// Files larger than this, and JSON nested deeper than this, are refused as unreadable.
constexpr size_t kMaxJsonFileBytes = 64u * 1024u * 1024u;
constexpr size_t kMaxJsonDepth = 256;

enum class JsonRead { Ok, OpenFailed, Invalid };

// Parses one JSON value from `text`. `wholeText` demands that only white space follows it;
// otherwise the text after the first value is ignored. `error` receives the parser's message.
bool parseJsonText(const char *text, size_t size, bool wholeText, Json &document, std::string &error);

// Reads the first JSON value of a regular file. `error` receives the reason on failure.
JsonRead readJsonValueFile(const std::string &path, Json &document, std::string &error);

// Reads one JSON file; on failure writes "11111111111" and the parser's message to standard
// output. 0 or -1.
int readJsonDocument(const std::string &path, Json &document);

// Reads one JSON file; on failure writes the Chinese open or parse message to standard output.
bool readJsonFromFile(Json &document, const std::string &path);

// Writes `document` indented by four spaces, non-ASCII unescaped, no final line end, through
// replaceFileContents. On failure writes a line naming `path` to standard error.
bool writeJsonToFile(const Json &document, const std::string &path);

// The one way the kit writes a file: a new file beside `path`, every write and the close
// checked, then renamed over `path`. On failure the old file is as it was and `error` says why.
// `openFailed` tells whether the new file could not even be created.
bool replaceFileContents(const std::string &path, const std::string &bytes, std::string &error,
                         bool *openFailed = nullptr);

// Writes `document` as compact text (non-ASCII unescaped) with its terminating zero into `buffer`,
// which the caller sized; returns the length. Throws, before writing, on text that is not UTF-8.
size_t dumpJsonToBuffer(const Json &document, char *buffer);

// ---- Function descriptions (FunctionParams.cpp) ---------------------------------------------

struct FunctionParamEntry
{
    std::string type;
    std::string id;
    std::string name;
};

struct FunctionParamLists
{
    std::vector<FunctionParamEntry> inputs;
    std::vector<FunctionParamEntry> outputs;
};

// Reads function_params.json for an export: "Error opening file" (or a line naming the parse
// error) on standard error and false when it cannot be read.
bool readFunctionParamsFile(const char *path, Json &document);

// The member name a function is looked up under: a final "Json" is dropped.
std::string functionLookupName(const std::string &functionName);

// Reads a function's "id_map" and its input and output lists. 0; -1 when the function is absent
// ("Function not found in JSON" on standard error) or its entry is malformed (a line naming it);
// then `idMap` and `lists` are unchanged. `malformed` tells the two apart.
int readFunctionEntry(const Json &functionParams, const std::string &functionName, std::string &idMap,
                      FunctionParamLists &lists, bool *malformed = nullptr);

// ---- Property descriptions (PropertyDescriptions.cpp) ---------------------------------------

// One property record with no size limit; the exports copy it into the caller's buffers.
struct PropertyRecord
{
    std::string id;
    std::string type;
    std::string father;
    int level = 0;
    std::string dispName;
    std::string ctrlType;
    std::string moType;
    std::string min;
    std::string max;
    std::string step;
    int visible = 0;
    std::string limit;
    std::string condition;
    std::string defaultVal;
    std::string pair;
    std::string usrData;
    std::string tips;
};

// Depth-first search for a member named `key`; `path` receives the names down to it (array
// elements as "[i]"). The first match wins.
bool findKeyPath(const Json &node, const std::string &key, std::vector<std::string> &path);

// Appends the entry texts of `node`'s parameters to `entries`. 0, or -2 with a line on standard
// error when an object's description is not a text or its "StTy" part has no value.
int collectDescriptionEntries(const std::string &fatherPath, const std::string &fatherConditions,
                              const Json &node, std::vector<std::string> &entries, int level);

// Builds the records of the set that `id` names. 0, -1, -2 or -3 as vxGetPellarinInfoNloh.
// `count` is raised once per completed record and set to the final number on success; `table`
// grows as needed. On -2 it holds the completed records unfinished and then the rejected one.
int buildPropertyInfos(const Json &descriptions, const Json &functionParams, const std::string &id,
                       int &count, std::vector<PropertyRecord> &table, std::string &idMap,
                       std::vector<std::string> &keyPath);

// Merges pairs, numbers the records and finishes the conditions of the first `count` records.
// 0; -2 (a line on standard error, table and count unchanged) for a pair partner without "-" or a
// condition without "=".
int finishPropertyDescInfos(int &count, std::vector<PropertyRecord> &table);

// ---- OCR application configuration (OcrAppConfig.cpp) ---------------------------------------

// The first member name of `value` that begins with `prefix`, or the empty text.
std::string findKeyWithPrefix(const Json &value, const std::string &prefix);

// The document written when the configuration file cannot be read.
Json defaultOcrAppConfig();

// Folds the parser configuration of `config` into the file at `readPath` and writes it to
// `writePath`. 0 written; 1 not written. `inputRejected` tells whether the input (or the file
// read) was malformed, in which case nothing was written.
int updateOcrAppConfig(const Json &config, std::string readPath, std::string writePath,
                       bool *inputRejected = nullptr);

// Section writers; they throw a nlohmann::json exception or std::invalid_argument on malformed
// input, which updateOcrAppConfig turns into a rejection.
void writeMrdAppConfig(Json &document, const Json &parser);
void writeDateAppConfig(Json &document, const Json &parser);
void writeGeneralAppConfig(Json &document, const Json &parser);
void writeSingenceAppConfig(Json &document, const Json &parser);
void upsertMrdDocument(Json &vertifyConfig, const std::string &documentName, bool used);
void upsertZoneCheck(Json &zone, const std::string &checkName, int level);

} // namespace vxkit
