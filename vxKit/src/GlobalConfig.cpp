// The "OutputConfig" block of a workflow document: export vxGetGlobalConfigs.

#include "VxKitInternal.h"
#include "vxKit.h"

#include <cstring>

namespace vxkit {
namespace {

int getGlobalConfigs(const char *configPath, GlobalConfigInfo *config)
{
    // Returns -1 for a null path, config or text buffer before reading anything. On any refusal
    // config is left untouched, because nothing is written to it until every check has passed.
    if (!configPath || !config || !config->image_saveformat || !config->output_image || !config->ngresult)
        return -1;
    Json document;
    if (readJsonDocument(configPath, document) != 0)
        return -1;

    // Every member is checked before the first field is written.
    const char *const names[] = {"output_image", "image_saveformat", "image_saveenable", "image_savestrategy",
                                 "ngresult_enable", "ngresult_text", "run_timeout"};
    std::string values[7];
    // A document whose root is not an object is handled like one with no "OutputConfig" block.
    const auto block = document.is_object() ? document.find("OutputConfig") : document.end();
    if (block == document.end() || !block->is_object()) {
        printLine(stderr, "vxGetGlobalConfigs: no \"OutputConfig\" object in " + std::string(configPath));
        return -1;
    }
    // All seven members must be JSON strings, even the numeric ones, so a bare 1 where "1" is
    // expected is refused.
    for (size_t i = 0; i < 7; ++i) {
        const auto it = block->find(names[i]);
        if (it == block->end() || !it->is_string()) {
            printLine(stderr, std::string("vxGetGlobalConfigs: \"") + names[i] + "\" is missing or not a text");
            return -1;
        }
        values[i] = it->get<std::string>();
    }
    int saveEnable = 0;
    // image_saveenable is the only member turned into a number here; the others are copied or
    // packed as text.
    if (!parseInt32(values[2], saveEnable)) {
        printLine(stderr, "vxGetGlobalConfigs: \"image_saveenable\" is not a decimal integer: " + values[2]);
        return -1;
    }

    // The caller sizes these buffers; texts go whole.
    std::strcpy(config->output_image, values[0].c_str());
    std::strcpy(config->image_saveformat, values[1].c_str());
    config->image_saveenable = saveEnable;
    // Any strategy text other than these three leaves image_savestrategy at whatever value the
    // caller put there.
    if (values[3] == "ALL")
        config->image_savestrategy = 2;
    else if (values[3] == "OK")
        config->image_savestrategy = 0;
    else if (values[3] == "NG")
        config->image_savestrategy = 1;
    // The last three members are packed into one text of name:value; pairs in a fixed order. For
    // example, "1", "NG" and "30" give "ngresult_enable:1;ngresult_text:NG;run_timeout:30;".
    const std::string ngresult = "ngresult_enable:" + values[4] + ";" + "ngresult_text:" + values[5] + ";"
        + "run_timeout:" + values[6] + ";";
    std::strcpy(config->ngresult, ngresult.c_str());
    return 0;
}

} // namespace
} // namespace vxkit

extern "C" int vxGetGlobalConfigs(const char *configPath, GlobalConfigInfo *config)
{
    // The C entry point hands the work to guardedExport, together with the export's name and -1.
    return vxkit::guardedExport("vxGetGlobalConfigs", -1, [&] { return vxkit::getGlobalConfigs(configPath, config); });
}
