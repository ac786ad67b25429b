#pragma once
// The service-unit configuration to OCR solution XML conversion (vxOldOCrConfigToNewOneCombine):
// the unit name set, the per-node configuration readers, and the node writers of the solution XML.
// Reached by the export and, through vxKitObjects, by the tests and the fuzz target.
//
// Malformed input (a parameter-file value of the wrong JSON type, a missing required member, an
// NG text that is not UTF-8) throws std::invalid_argument or a nlohmann::json exception; the
// export turns that into its failure result before anything is saved.
//
// Threads: nothing here keeps state, apart from the constant check-level table built on first use.

#include "VxKitInternal.h"

#include <tinyxml2.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

struct OldOcrConfigArgs;

namespace vxkit {

// ---- Service-unit names and the per-node readers (OcrSolutionXml.cpp) ------------------------

// The distinct unit names of a service-unit document, ascending by bytes, without the image
// unit. "sopGroup is not an array" or "Error parsing JSON: …" (a procedure or element 0 that is
// no object) on standard error keep what was collected so far. Throws std::invalid_argument for
// an empty top level, an element 0 without "sopGroup" or a procedure without "ServiceUnits".
std::set<std::string> collectServiceUnitNames(const Json &document);

// {"vxCamera": the 14 camera values}, {"vxOutputConfig": ORTSET, NGRENA, NGRSET}.
Json makeCameraConfig(const OldOcrConfigArgs &args);
Json makeOutputConfig(int ortset, int ngrena, const char (&ngrset)[64]);

// {"vxAIBDLocate": the eleven values}: the defaults, overlaid by the file's top-level members
// when `readFile` is set and the file can be read.
Json readAibdLocateConfig(const std::string &path, bool readFile);

// ---- General OCR parser configuration (GeneralOcrConfig.cpp) --------------------------------

// {"vxGeneralOCRParser": {"struct-vxOCRParserConfig": …}}: the defaults, overlaid by the OCR
// application configuration file when it can be read. Throws on a file of the wrong shape.
Json readGeneralOcrConfig(const std::string &appConfigPath);

// Apply the machine-readable document and date sections of `appConfig` to `ocrConfig`.
void readMrdAppConfig(Json &ocrConfig, const Json &appConfig);
void readDateAppConfig(Json &ocrConfig, const Json &appConfig);

// "none" 0, "low" 1, "high" 3; "medium" and every other text 2.
int checkLevelFromText(const std::string &text);

// ---- The solution XML (OcrSolutionXml.cpp, GeneralOcrConfig.cpp) ----------------------------

// The whole solution document from the case document {"case": {…}}. Throws on malformed values.
std::unique_ptr<tinyxml2::XMLDocument> buildOcrSolutionXml(const Json &caseDocument);

// Node writers: a new element, or nullptr (with its line on standard output) when the node's key
// is missing from the case document. `counter` numbers the typed parameters.
tinyxml2::XMLElement *buildCameraNode(tinyxml2::XMLDocument &xml, const Json &caseDocument, const char *index);
tinyxml2::XMLElement *buildAibdLocateNode(tinyxml2::XMLDocument &xml, const Json &caseDocument, const char *index,
                                          int &counter);
tinyxml2::XMLElement *buildGeneralOcrNode(tinyxml2::XMLDocument &xml, const Json &caseDocument, const char *index,
                                          int &counter);
tinyxml2::XMLElement *buildDigimarcNode(tinyxml2::XMLDocument &xml, const Json &caseDocument, const char *index,
                                        int &counter);
tinyxml2::XMLElement *buildOutputConfigNode(tinyxml2::XMLDocument &xml, const Json &caseDocument);

// The 55 MRD and 16 date parameters, appended to the "vxOCRParser" group.
void appendMrdParserParams(tinyxml2::XMLElement *group, const Json &mrd, tinyxml2::XMLDocument &xml, int &counter);
void appendDateParserParams(tinyxml2::XMLElement *group, const Json &date, tinyxml2::XMLDocument &xml,
                            int &counter);

// <Node Uuid DisplayName Method Index [Type] DisplayNo><Property><Page Id="ID_Page_Setting">: the
// node, with `page` set to its page. A null `type` sets no Type.
tinyxml2::XMLElement *newWorkflowNode(tinyxml2::XMLDocument &xml, const char *uuid, const char *displayName,
                                      const char *method, const char *index, const char *type,
                                      tinyxml2::XMLElement *&page);

// <Group Id="id"> appended to `page`; the region group "ID_Group_Area" with vxKitROI and vxKitSOI.
tinyxml2::XMLElement *appendGroup(tinyxml2::XMLDocument &xml, tinyxml2::XMLElement *page, const char *id);
void appendRegionParams(tinyxml2::XMLDocument &xml, tinyxml2::XMLElement *page);

// True when `value` holds the nested members `path` (any value at the end, null included).
bool hasKeyPath(const Json &value, const std::vector<std::string> &path);

// A <Param Id="id">text</Param> appended to `parent`; nullptr with a line on standard error when
// memory runs out.
tinyxml2::XMLElement *addParam(tinyxml2::XMLDocument &xml, tinyxml2::XMLElement *parent, const std::string &id,
                               const std::string &text);

// A numbered typed parameter "name%n", with Flags set before the Id (`flagsFirst`) or after it;
// an empty `flags` sets none. Takes the counter's value and advances it.
tinyxml2::XMLElement *addTypedParam(tinyxml2::XMLDocument &xml, tinyxml2::XMLElement *parent,
                                    const std::string &typedName, const std::string &flags, bool flagsFirst,
                                    int &counter, const std::string &text);

// Value texts, independent of the locale. Integers accept numbers (a fraction cut toward zero)
// and booleans within the 32-bit range; floats print as single precision with six decimals.
// Anything else throws std::invalid_argument naming `what`.
std::string intText(const Json &value, const std::string &what);
std::string floatText(const Json &value, const std::string &what);

} // namespace vxkit
