// Export read_ocr_confg_from_json: the OCR application configuration file is updated from the
// parser configuration that a caller holds as JSON text, found under "case" and two keys.

#include "VxKitInternal.h"
#include "vxKit.h"

#include <cstring>

namespace vxkit {
namespace {

int rejectText(const std::string &why)
{
    printLine(stderr, "read_ocr_confg_from_json: " + why);
    return -1;
}

int readOcrConfigFromJson(const char *jsonText, const char *keyList, const char *appConfigPath)
{
    if (!jsonText || !keyList || !appConfigPath)
        return -1;
    const std::vector<std::string> keys = splitText(keyList, ',');
    if (keys.size() != 2)
        return -1;
    Json parsed;
    std::string error;
    if (!parseJsonText(jsonText, std::strlen(jsonText), true, parsed, error))
        return rejectText("the JSON text does not parse: " + error);

    // Everything the update cannot read is refused here, before the file is touched.
    const auto cases = parsed.is_object() ? parsed.find("case") : parsed.end();
    if (cases == parsed.end() || !cases->is_object())
        return rejectText("no \"case\" object in the JSON text");
    if (keys[0] != "vxGeneralOCRAppConfig")
        return rejectText("the first key is not \"vxGeneralOCRAppConfig\": " + keys[0]);
    Json value;
    const auto first = cases->find(keys[0]);
    if (first != cases->end() && first->is_object()) {
        const auto second = first->find(keys[1]);
        if (second != first->end())
            value = *second;
    }
    if (keys[1].compare(0, std::strlen("struct-vxOCRParserConfig"), "struct-vxOCRParserConfig") == 0
        && !value.is_object())
        return rejectText("\"" + keys[1] + "\" names no object in the JSON text");

    Json work = Json::object();
    work["case"][keys[0]][keys[1]] = std::move(value);
    bool inputRejected = false;
    updateOcrAppConfig(work, appConfigPath, appConfigPath, &inputRejected);
    return inputRejected ? -1 : 0;
}

} // namespace
} // namespace vxkit

extern "C" int read_ocr_confg_from_json(const char *jsonText, const char *keyList, const char *appConfigPath)
{
    return vxkit::guardedExport("read_ocr_confg_from_json", -1, [&] {
        return vxkit::readOcrConfigFromJson(jsonText, keyList, appConfigPath);
    });
}
