// vxOldOCrConfigToNewOneCombine with all four unit kinds and an OCR application configuration of
// 13 machine-readable documents with zones and two date sections, against parsing the same
// inputs and building and saving with tinyxml2 an XML of the same element and attribute count.
// Ratio of medians of 5 runs, taken alternately (goal 2), in microseconds per call. The kit saves
// through a new file that it syncs and renames over the target, which tinyxml2's SaveFile does
// not; a second baseline saves that way too, so the two costs can be told apart.

#include "vxKit.h"

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// bench_vxkit.cpp's file helpers.
std::string readAll(const std::string &path);
void writeAll(const std::string &path, const std::string &bytes);

namespace {

using Json = nlohmann::ordered_json;

// Takes the samples by value so the sort leaves the caller's vector alone; with the five runs
// here, index 2 is the middle one. It needs at least one sample.
double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Wall time of a single call to work, in microseconds, from the monotonic steady clock.
template <typename Work> double timedUs(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Walks e and every following sibling, recursing into each one's first child, so a call on the
// root element visits the whole tree. It adds to the counters rather than setting them, so they
// must start at zero.
void countTree(const tinyxml2::XMLElement *e, int &elements, int &attributes)
{
    for (; e; e = e->NextSiblingElement()) {
        ++elements;
        for (const tinyxml2::XMLAttribute *a = e->FirstAttribute(); a; a = a->Next())
            ++attributes;
        countTree(e->FirstChildElement(), elements, attributes);
    }
}

} // namespace

void benchOcrSolution(const std::string &dir)
{
    const std::string aibdPath = dir + "/aibd.json", appPath = dir + "/app.json", xmlPath = dir + "/solution.xml";
    const char *units[] = {"NAME_SERVICE_UNIT_AI_DETECT_BARCODE", "NAME_SERVICE_UNIT_UIMG_DEC",
                           "NAME_SERVICE_UNIT_GENERAL_OCR", "NAME_SERVICE_UNIT_DIGIMARC_DEC"};
    // Each group pairs the image-grabbing unit as id 0 with one of the four unit kinds as id 1,
    // giving four groups.
    Json sopGroup = Json::array();
    for (const char *name : units)
        sopGroup.push_back({{"ServiceUnits", {{{"id", 0}, {"name", "NAME_SERVICE_UNIT_GET_IMG"}}, {{"id", 1}, {"name", name}}}}});
    const std::string unitText = Json::array({{{"globalConfig", {{"needFullResult", true}}}, {"sopGroup", sopGroup}}}).dump();
    writeAll(aibdPath, Json({{"DETECTION_2D_OPT", "ON"}, {"CONF_THRESH", 0.5}}).dump(4));
    const char *names[] = {"passport", "visa-a", "visa-b", "td1", "td2"};
    const char *zones[] = {"issuing_state", "name", "identifier", "nationality", "date_of_birth", "sex",
                           "date_of_expiry", "optional_identifier", "composite_check_digit"};
    Json documents = Json::array();
    // The 13 documents cycle through the five names, so d = 0, 5 and 10 are all "passport". Each
    // has the nine zones, at level "low" for even d and "high" for odd d.
    for (int d = 0; d < 13; ++d) {
        Json zone = Json::array();
        for (const char *z : zones)
            zone.push_back({{"name", z}, {"level", d % 2 ? "high" : "low"}});
        documents.push_back({{"document_name", names[d % 5]}, {"used", true}, {"zone", zone}});
    }
    Json apps = Json::array();
    apps.push_back({{"type_name", "machine_readable_document"}, {"user_config", {{"vertify_config", documents}}}});
    // Two identical date sections.
    for (int s = 0; s < 2; ++s)
        apps.push_back({{"type_name", "date"},
                        {"user_config", {{"order_type", {"ddmmyy", "yymmdd"}}, {"day_bits", {"1-bits", "2-bits"}},
                                         {"input_delimiter", {"slash", "dot"}}, {"output_delimiter", "colon"},
                                         {"date_interval", {{"start", "20240101"}, {"end", "20241231"}}}}}});
    writeAll(appPath, Json({{"apptarget", "machine_readable_document"}, {"apps", apps}}).dump(4));

    // The pointers below come from strings that live until the function returns, so they stay
    // valid for every call of the kit.
    OldOcrConfigArgs args {};
    std::strcpy(args.NGRSET, "NG");
    args.aibdConfigPath = aibdPath.c_str();
    args.ocrAppConfigPath = appPath.c_str();
    args.serviceUnitJson = unitText.c_str();
    args.solutionXmlPath = xmlPath.c_str();

    std::fflush(stdout); // the kit reports on standard output
    // File descriptor 1 is kept by dup and standard output is sent to /dev/null, so the kit's
    // reports do not mix with the figures. It is restored after the runs.
    const int savedOut = dup(1);
    std::freopen("/dev/null", "w", stdout);
    // An untimed first call writes the solution file whose element and attribute counts size the
    // baselines.
    if (vxOldOCrConfigToNewOneCombine(&args) != 0)
        std::abort();
    int elements = 0, attributes = 0;
    {
        tinyxml2::XMLDocument written;
        written.LoadFile(xmlPath.c_str());
        countTree(written.RootElement(), elements, attributes);
    }
    const std::string basePath = dir + "/baseline.xml";
    // Parse the inputs, build as many elements and attributes, save with SaveFile or as the kit does.
    const auto baseline = [&](bool synced) {
        Json u = Json::parse(unitText), a = Json::parse(readAll(aibdPath)), c = Json::parse(readAll(appPath));
        tinyxml2::XMLDocument xml;
        xml.InsertFirstChild(xml.NewDeclaration());
        tinyxml2::XMLElement *root = xml.NewElement("Solution");
        xml.InsertEndChild(root);
        int attrs = 0;
        // Starting at 1, the root plus elements - 1 Param children make the same element count.
        // The attribute total is capped at attributes - 1, leaving one for ZDVision on the root.
        // For example, with 100 elements and 150 attributes, Params 1 to 74 get two attributes
        // each (148), Param 75 gets one (149), the rest get none, and the root brings the total to
        // 150.
        for (int e = 1; e < elements; ++e) {
            tinyxml2::XMLElement *p = root->InsertNewChildElement("Param");
            for (int k = 0; k < 2 && attrs < attributes - 1; ++k, ++attrs)
                p->SetAttribute(k ? "Flags" : "Id", "struct-vxMRDParserConfig-mrd_parser");
            p->SetText("0");
        }
        root->SetAttribute("ZDVision", "1.0");
        if (!synced) {
            // SaveFile with compact set to false, the plain tinyxml2 save.
            if (xml.SaveFile(basePath.c_str(), false) != tinyxml2::XML_SUCCESS)
                std::abort();
            return;
        }
        // The document is printed to memory. CStrSize counts the terminating null, hence the - 1
        // in the write below.
        tinyxml2::XMLPrinter printer(nullptr, false);
        xml.Print(&printer);
        const std::string temp = basePath + ".new";
        // The save is written to a side file, synced, closed and renamed over the target. Any
        // failed step aborts the run.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, printer.CStr(), size_t(printer.CStrSize() - 1)) < 0 || fsync(fd) != 0
            || ::close(fd) != 0 || std::rename(temp.c_str(), basePath.c_str()) != 0)
            std::abort();
    };
    std::vector<double> kit, base, synced;
    // Each run times the kit, the plain baseline and the synced baseline in turn, so slow spells
    // of the machine fall on all three.
    for (int run = 0; run < 5; ++run) {
        kit.push_back(timedUs([&] {
            if (vxOldOCrConfigToNewOneCombine(&args) != 0)
                std::abort();
        }));
        base.push_back(timedUs([&] { baseline(false); }));
        synced.push_back(timedUs([&] { baseline(true); }));
    }
    // Whatever the kit left in the stdout buffer is flushed to /dev/null before descriptor 1 is
    // restored; otherwise it would reach the real output.
    std::fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    const double k = median(kit), b = median(base), s = median(synced);
    std::printf("vxOldOCrConfigToNewOneCombine, four unit kinds, %d elements and %d attributes: %.0f us per call;"
                " parsing the inputs and saving as many with tinyxml2: %.0f us; ratio %.2f (goal <= 2)\n",
                elements, attributes, k, b, k / b);
    std::printf("  the same baseline saved as the kit saves (synced, renamed): %.0f us; ratio %.2f\n", s, k / s);
    // These four files are all that remain. Each synced run renames its ".new" file away.
    for (const std::string &p : {aibdPath, appPath, xmlPath, basePath})
        unlink(p.c_str());
}
