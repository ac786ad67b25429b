// A stand-in for the image augmentation library in the dialog tests: it exports imageAugFromFoder,
// writes what it was handed (the parameter record field by field and the file list, strings as
// their raw bytes) as JSON into the file named by MORVANE_AUGSTUB_RECORD and returns 0. With
// MORVANE_AUGSTUB_GATE it first waits until the file of that name exists, so a test acts while a
// run is surely under way and then lets it end.

#include "ImageVary.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

void appendString(std::string &out, const char *text)
{
    if (!text) {
        out += "null";
        return;
    }
    out += '"';
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += char(*p);
        } else if (*p < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", *p);
            out += escaped;
        } else {
            out += char(*p);
        }
    }
    out += '"';
}

void appendInt(std::string &out, const char *name, long long value)
{
    out += '"';
    out += name;
    out += "\":" + std::to_string(value) + ",";
}

void appendIntRange(std::string &out, const char *name, const ImageAugIntRange &r)
{
    out += '"';
    out += name;
    out += "\":[" + std::to_string(r.min) + "," + std::to_string(r.max) + "," + std::to_string(r.step) + "," +
           std::to_string(r.count) + "],";
}

void appendRealRange(std::string &out, const char *name, const ImageAugRealRange &r)
{
    char text[160];
    std::snprintf(text, sizeof text, "\"%s\":[%.17g,%.17g,%.17g,%d],", name, r.min, r.max, r.step, r.count);
    out += text;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int imageAugFromFoder(char **files, int count,
                                                                         ImageAugParams *params, int *counter)
{
    if (const char *gate = std::getenv("MORVANE_AUGSTUB_GATE")) {
        // Bounded (a minute): a test that never opens the gate fails on its checks, not by hanging.
        for (int i = 0; i < 6000 && ::access(gate, F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const char *recordPath = std::getenv("MORVANE_AUGSTUB_RECORD");
    if (!recordPath || !params || !files || !counter)
        return -1;
    std::string out = "{";
    out += "\"outputRoot\":";
    appendString(out, params->outputRoot);
    out += ",";
    appendInt(out, "mode", params->mode);
    appendInt(out, "counter", *counter);
    appendInt(out, "translationEnabled", params->translationEnabled);
    appendInt(out, "rotationEnabled", params->rotationEnabled);
    appendInt(out, "perspectiveEnabled", params->perspectiveEnabled);
    appendInt(out, "brightnessEnabled", params->brightnessEnabled);
    appendInt(out, "contrastEnabled", params->contrastEnabled);
    appendInt(out, "noiseEnabled", params->noiseEnabled);
    appendIntRange(out, "translation", params->translation);
    appendIntRange(out, "rotation", params->rotation);
    appendIntRange(out, "perspective", params->perspective);
    appendRealRange(out, "brightness", params->brightness);
    appendRealRange(out, "contrast", params->contrast);
    appendIntRange(out, "noise", params->noise);
    out += "\"files\":[";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ",";
        appendString(out, files[i]);
    }
    out += "]}\n";
    FILE *file = std::fopen(recordPath, "wb");
    if (!file)
        return -1;
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
    return 0;
}
