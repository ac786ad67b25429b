// Vision parameter kit figures, each a ratio against a baseline measured in the same run (median
// of 5 runs, taken alternately):
//  - vxGetPellarinInfoNloh on a 300-parameter set of a generated description file of about 2 MB
//    against merely parsing that file and function_params.json into ordered_json (goal 1.5);
//  - vxGetFunctionParamsInfos against parsing function_params.json alone (goal 1.2);
//  - vxNewOcrConfigToOldOneCombine on a workflow document of 5 workflows x 100 nodes (10 of them
//    OCR parser nodes) against reading the workflow document once and the parameter document
//    once plus once per OCR parser node (goal 2), in microseconds per call;
//  - vxParamFromPellarin2AlgNloh on a generated solution (make_solution.py) of 5 workflows x 100
//    tool nodes in nested loops and conditions, 30 values per node, against parsing the two kit
//    files, loading the XML and writing two files of the produced sizes (goal 3), with peak RSS;
//    doubling the nodes (goal: at most 2.3 times as long); and vxNewOcrConfigToOldOneCombine on the
//    produced documents against the kit's reader reading them (goal 2);
//  - vxOldOCrConfigToNewOneCombine (bench_ocrsolution.cpp).

#include "VxKitInternal.h"
#include "vxKit.h"

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// File helpers shared with bench_ocrsolution.cpp, and its run.
std::string readAll(const std::string &path)
{
    // Binary mode keeps the bytes as stored. A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string &path, const std::string &bytes)
{
    // The temporary stream truncates the file, writes the bytes and is closed at the end of this
    // statement, so the file is complete on return. Open or write failures go unreported.
    std::ofstream(path, std::ios::binary) << bytes;
}

void benchOcrSolution(const std::string &dir);

namespace {

using Json = nlohmann::ordered_json;
// Each measured function runs this many times, alternating with its baseline. With 5 samples the
// median is the third fastest.
constexpr int kRuns = 5;

// One parameter set: groups with conditions, pairs and plain parameters, `count` in all.
Json makeSet(int count, int seed)
{
    // Parameters go into groups of ten indices. A group is copied into the set under grp<n> only
    // when the next group starts, and the last one under grp_last; at i = 10 the group holding 0
    // to 9 becomes grp0. If a pair takes an index that is a multiple of ten (i = 29 takes 30), no
    // group starts there: 20 to 39 share one group, stored as grp3, and no grp2 is written.
    Json set = Json::object();
    set["description"] = "StTy=set#DiNa=Generated set " + std::to_string(seed);
    // group first points at the set itself, which marks that no group is open yet. From i = 0 on
    // it points at groupNode, so with count 0 the set holds only its description.
    Json *group = &set;
    Json groupNode;
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 0) {
            if (group != &set)
                set["grp" + std::to_string(i / 10 - 1)] = groupNode;
            groupNode = Json::object();
            groupNode["description"] = "StTy=group#DiNa=Group#Cond=int-p0=" + std::to_string(i % 3);
            group = &groupNode;
        }
        std::string text = "StTy=int#DiNa=Parameter " + std::to_string(i) + " of set " + std::to_string(seed)
            + "#CtTy=spin#MoTy=normal#Min=0#Max=1000#Step=1#Visi=1#Limi=0-1000#UsrD=user data " + std::to_string(i)
            + "#Tips=A tooltip that explains what this generated parameter changes in the vision tool, how its"
              " range is chosen and which other parameters it interacts with when the tool runs on an image";
        std::string name = "int-p" + std::to_string(i);
        // Each index with i % 7 == 1 becomes two entries, int-p<i> and int-q<i>, with defaults 1
        // and 9, and it consumes index i + 1 as well. The i + 1 < count test keeps a pair from
        // using an index past the end.
        if (i % 7 == 1 && i + 1 < count) {
            text += "#Pair=int-p" + std::to_string(i) + "|int-q" + std::to_string(i);
            (*group)[name] = text + "#Defa=1";
            (*group)["int-q" + std::to_string(i)] = text + "#Defa=9";
            ++i;
            continue;
        }
        // Indices with i % 5 == 2 depend on the previous index; for example, int-p12 carries
        // Cond=int-p11!=0.
        if (i % 5 == 2)
            text += "#Cond=int-p" + std::to_string(i - 1) + "!=0";
        (*group)[name] = text + "#Defa=" + std::to_string(i);
    }
    if (group != &set)
        set["grp_last"] = groupNode;
    return set;
}

// Times one call of work, adds it to samples and returns the median of every sample so far (the
// upper middle one when the count is even). Callers keep only the value returned after the last
// run, which is the median of kRuns samples.
template <typename Work> double medianMs(std::vector<double> &samples, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

void benchServiceUnits(const std::string &dir)
{
    const std::string workflowPath = dir + "/workflow.json";
    const std::string parameterPath = dir + "/params.json";
    const std::string appPath = dir + "/ocr_app_config.json";
    // Because n % 5 chooses the kind, node u1 is a vxAIBD node: the one the parameter document
    // gives a vxAIBDLocate entry under vxAIBD@u1.
    const char *kinds[] = {"vxCamera", "vxAIBD", "vxThreshold", "vxDigimarc", "vxBlob"};
    Json workflows = Json::array();
    int ocrNodes = 0;
    for (int w = 0; w < 5; ++w) {
        Json nodes = Json::array();
        for (int n = 0; n < 100; ++n) {
            // Nodes 7 and 57 of each workflow are OCR parser nodes: 2 per workflow, 10 in all.
            // That count sets how many parameter reads the baseline makes.
            const bool ocr = n % 50 == 7;
            ocrNodes += ocr;
            Json inputs = Json::array();
            for (int i = 0; i < 4; ++i)
                inputs.push_back({{"name", i == 0 ? "vxCamera" : "in" + std::to_string(i)},
                                  {"dep_value", "uuid" + std::to_string(n) + "@out"}});
            nodes.push_back({{"function_name", ocr ? "vxOCRParser" : kinds[n % 5]}, {"uuid", "u" + std::to_string(n)},
                             {"inputs", inputs}, {"outputs", Json::array()}});
        }
        workflows.push_back({{"workflow_name", "w" + std::to_string(w)}, {"nodes", nodes}});
    }
    // Indented by 4 with ensure_ascii off, like every document generated here.
    writeAll(workflowPath, Json({{"workflows", workflows}}).dump(4, ' ', false));
    Json parser = {{"enum-vxOCRAppTarget-apptarget", 1},
                   {"struct-vxDateParserConfig-data_parser", {{"enum-vxDateYearBits-year_bits", 4}}}};
    Json params = Json::object();
    params["case"]["vxGeneralOCRAppConfig"]["struct-vxOCRParserConfig"] = parser;
    params["case"]["vxAIBDLocate"]["vxAIBD@u1"]["struct-vxAIBDLocateConfig-config"] = {
        {"int-DETECTION_1D_OPT", 0}, {"int-DETECTION_2D_OPT", 1}};
    // 200 tool sets of 20 parameters each make up the bulk of the parameter document.
    for (int t = 0; t < 200; ++t)
        params["case"]["vxTool" + std::to_string(t)] = makeSet(20, t);
    writeAll(parameterPath, params.dump(4, ' ', false));

    // Output buffers of 4 MiB and 1 MiB, handed to the kit on each call.
    std::vector<char> document(1 << 22), dependencies(1 << 20);
    const NewOcrConfigArgs args {parameterPath.c_str(), workflowPath.c_str(), appPath.c_str()};
    std::vector<double> kit, base;
    double k = 0, b = 0;
    // The kit reports each update on standard output.
    std::fflush(stdout);
    // Flushing before the redirect keeps earlier output from going to /dev/null. Descriptor 1 is
    // saved so it can be put back after the runs.
    const int savedOut = dup(1);
    std::freopen("/dev/null", "w", stdout);
    for (int run = 0; run < kRuns; ++run) {
        k = medianMs(kit, [&] {
            if (vxNewOcrConfigToOldOneCombine(&args, document.data(), dependencies.data()) != 0)
                std::abort();
        });
        b = medianMs(base, [&] {
            Json a = Json::parse(readAll(workflowPath));
            // i runs from 0 to ocrNodes, so the parameter document is parsed ocrNodes + 1 times.
            // With 10 OCR nodes that is 11 parses: one read plus one per OCR parser node.
            for (int i = 0; i <= ocrNodes; ++i)
                Json p = Json::parse(readAll(parameterPath));
        });
    }
    std::fflush(stdout);
    // Putting the saved copy back on descriptor 1 makes stdout writes reach the original
    // destination again.
    dup2(savedOut, 1);
    close(savedOut);
    // k and b are in milliseconds; multiplying by 1000 prints microseconds, and the ratio has no
    // unit.
    std::printf("vxNewOcrConfigToOldOneCombine, 500 nodes, %d OCR updates: %.0f us per call; reading the documents:"
                " %.0f us; ratio %.2f (goal <= 2)\n",
                ocrNodes, k * 1000, b * 1000, k / b);
    // main ends with rmdir on the folder, which needs it empty, so each benchmark deletes the
    // files it made.
    unlink(workflowPath.c_str());
    unlink(parameterPath.c_str());
    unlink(appPath.c_str());
}

// One run of `work` in a child process: its time in ms and the child's peak RSS in KiB.
struct Sample
{
    // Time of work alone, measured inside the child.
    double ms = 0;
    // ru_maxrss from wait4, which Linux reports in KiB.
    long rssKb = 0;
};

// Running work in a fresh child gives each sample its own peak RSS, since ru_maxrss of a waited
// child covers that child only. Each run also starts from the parent's state at fork. Any abort in
// work ends the child abnormally, and the parent then aborts too.
template <typename Work> Sample inChild(Work work)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    // Flushing first stops text still buffered in stdout from being written a second time by the
    // child when it reopens stdout.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::freopen("/dev/null", "w", stdout); // the kit reports on the console
        const auto start = std::chrono::steady_clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The time travels to the parent through the pipe. _exit skips exit handlers and stdio
        // flushing in the child.
        if (write(fds[1], &ms, sizeof ms) != sizeof ms)
            _exit(2);
        _exit(0);
    }
    // Closing the parent's write end lets read see end of file if the child dies before writing,
    // so the parent aborts instead of blocking.
    close(fds[1]);
    Sample sample;
    if (read(fds[0], &sample.ms, sizeof sample.ms) != sizeof sample.ms)
        std::abort();
    close(fds[0]);
    int status = 0;
    rusage usage {};
    // The parent reads before waiting; wait4 then reaps the child and fills in its resource usage.
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    sample.rssKb = usage.ru_maxrss;
    return sample;
}

Sample median(std::vector<Sample> samples)
{
    // Sorts by time only. The RSS reported is that of the median-time run, not a median of RSS
    // values.
    std::sort(samples.begin(), samples.end(), [](const Sample &a, const Sample &b) { return a.ms < b.ms; });
    return samples[samples.size() / 2];
}

void generateSolution(const std::string &path, int nodesPerWorkflow)
{
    // Runs make_solution.py through the shell with the output path, then 5, the nodes per
    // workflow, 30 and 100. The path comes from mkdtemp, so its single quotes are not broken. Any
    // nonzero status aborts the bench.
    const std::string command = "/usr/bin/python3 '" VXKIT_BENCH_DIR "/make_solution.py' '" + path + "' 5 "
        + std::to_string(nodesPerWorkflow) + " 30 100";
    if (std::system(command.c_str()) != 0)
        std::abort();
}

struct SolutionRun
{
    Sample kit;
    Sample base;
    size_t workflowBytes = 0;
    size_t paramsBytes = 0;
};

// Returns the median kit and baseline samples for one generated solution, along with the sizes of
// the documents the kit writes. workflow_out.json and params_out.json are left in dir for
// benchSolution.
SolutionRun timeSolution(const std::string &dir, const std::string &descPath, const std::string &functionsPath,
                         int nodesPerWorkflow)
{
    const std::string solution = dir + "/solution.xml";
    const std::string workflowOut = dir + "/workflow_out.json";
    const std::string paramsOut = dir + "/params_out.json";
    generateSolution(solution, nodesPerWorkflow);
    const SolutionConvertArgs args {solution.c_str(), descPath.c_str(), functionsPath.c_str(), paramsOut.c_str(),
                                    workflowOut.c_str()};
    SolutionRun run;
    // An untimed first conversion produces the documents whose sizes the baseline must write; the
    // timed runs then overwrite them.
    inChild([&] {
        if (vxParamFromPellarin2AlgNloh(&args) != 0)
            std::abort();
    });
    run.workflowBytes = readAll(workflowOut).size();
    run.paramsBytes = readAll(paramsOut).size();
    std::vector<Sample> kit, base;
    for (int i = 0; i < kRuns; ++i) {
        kit.push_back(inChild([&] {
            if (vxParamFromPellarin2AlgNloh(&args) != 0)
                std::abort();
        }));
        // The baseline parses the two kit files, loads the XML input and writes two files of
        // spaces as long as the kit's outputs. It thus pays for the input and output work without
        // the conversion.
        base.push_back(inChild([&] {
            Json a = Json::parse(readAll(descPath));
            Json b = Json::parse(readAll(functionsPath));
            tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
            if (xml.LoadFile(solution.c_str()) != tinyxml2::XML_SUCCESS)
                std::abort();
            writeAll(dir + "/base_workflow.json", std::string(run.workflowBytes, ' '));
            writeAll(dir + "/base_params.json", std::string(run.paramsBytes, ' '));
        }));
    }
    run.kit = median(kit);
    run.base = median(base);
    unlink(solution.c_str());
    unlink((dir + "/base_workflow.json").c_str());
    unlink((dir + "/base_params.json").c_str());
    return run;
}

void benchSolution(const std::string &dir, const std::string &descPath, const std::string &functionsPath)
{
    // 100 nodes per workflow x 5 workflows = 500 tool nodes.
    const SolutionRun small = timeSolution(dir, descPath, functionsPath, 100);
    std::printf("vxParamFromPellarin2AlgNloh, 500 tool nodes x 30 values (documents %.2f MB and %.2f MB): %.1f ms,"
                " peak RSS %.1f MB; baseline (parse both kit files, load the XML, write two files): %.1f ms, peak RSS"
                " %.1f MB; ratio %.2f (goal <= 3), RSS ratio %.2f\n",
                small.workflowBytes / 1e6, small.paramsBytes / 1e6, small.kit.ms, small.kit.rssKb / 1024.0,
                small.base.ms, small.base.rssKb / 1024.0, small.kit.ms / small.base.ms,
                double(small.kit.rssKb) / double(small.base.rssKb));

    // Export 4 on the documents just produced (they hold no OCR parser node: one read of each).
    const std::string workflowOut = dir + "/workflow_out.json";
    const std::string paramsOut = dir + "/params_out.json";
    const std::string appPath = dir + "/ocr_app_config_solution.json";
    std::vector<char> document(1 << 22), dependencies(1 << 22);
    const NewOcrConfigArgs args {paramsOut.c_str(), workflowOut.c_str(), appPath.c_str()};
    std::vector<double> kit, base;
    double k = 0, b = 0;
    // Must run before the 1000-node conversion below, which overwrites the same two documents with
    // larger ones.
    for (int run = 0; run < kRuns; ++run) {
        k = medianMs(kit, [&] {
            if (vxNewOcrConfigToOldOneCombine(&args, document.data(), dependencies.data()) != 0)
                std::abort();
        });
        b = medianMs(base, [&] {
            vxkit::Json w, p;
            vxkit::readJsonFromFile(w, workflowOut);
            vxkit::readJsonFromFile(p, paramsOut);
        });
    }
    std::printf("vxNewOcrConfigToOldOneCombine on those documents: %.0f us per call; the kit's reader reading them:"
                " %.0f us; ratio %.2f (goal <= 2)\n",
                k * 1000, b * 1000, k / b);

    // Doubling the nodes per workflow to 200 gives 1000 tool nodes. The first ratio printed is
    // against the 500-node time, with a goal of at most 2.3.
    const SolutionRun large = timeSolution(dir, descPath, functionsPath, 200);
    std::printf("vxParamFromPellarin2AlgNloh, 1000 tool nodes: %.1f ms, %.2f times the 500-node run (goal <= 2.3);"
                " baseline ratio %.2f\n",
                large.kit.ms, large.kit.ms / small.kit.ms, large.kit.ms / large.base.ms);
    // timeSolution leaves the output documents in place, so the ones from the larger run are
    // removed here.
    unlink(workflowOut.c_str());
    unlink(paramsOut.c_str());
    unlink(appPath.c_str());
}

} // namespace

int main()
{
    // mkdtemp replaces the XXXXXX in this writable array in place, so afterwards folder holds the
    // created path.
    char folder[] = "/tmp/bench_vxkit.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder;
    const std::string descPath = dir + "/vxParams_description.json";
    const std::string paramsPath = dir + "/function_params.json";

    Json desc = Json::object();
    Json functions = Json::object();
    // 101 tools, vxTool0 to vxTool100, each with one set vxSet<s> of 50 parameters, except 300 for
    // the last. vxParams100 below names vxSet100, the 300-parameter set, in its id_map.
    for (int s = 0; s <= 100; ++s) {
        const std::string set = "vxSet" + std::to_string(s);
        desc["case"]["vxTool" + std::to_string(s)][set] = makeSet(s == 100 ? 300 : 50, s);
        functions["vxParams" + std::to_string(s)] = {{"condition_dep_type", ""}, {"id_map", set}};
        Json inputs = Json::array();
        // Twenty inputs per tool: input 3 is the char* vxKitROI input and input 19 is the only
        // complex one.
        for (int i = 0; i < 20; ++i)
            inputs.push_back({{"type", i == 3 ? "char*" : "int"}, {"id", i == 3 ? "vxKitROI" : "in" + std::to_string(i)},
                              {"name", "Input " + std::to_string(i)}, {"type_enum", std::to_string(i)},
                              {"is_complex", i == 19 ? "true" : "false"}});
        Json outputs = Json::array();
        for (int i = 0; i < 5; ++i)
            outputs.push_back({{"type", "vxImage"}, {"id", "out" + std::to_string(i)}, {"name", "Output"}});
        // The tool names its set directly, so the solution conversion finds its descriptions.
        functions["vxTool" + std::to_string(s)] = {{"condition_dep_type", "dep"}, {"id_map", set},
                                                   {"input_params", inputs}, {"output_params", outputs}};
    }
    writeAll(descPath, desc.dump(4, ' ', false));
    writeAll(paramsPath, functions.dump(4, ' ', false));
    std::printf("description file %.2f MB, function_params.json %.2f MB\n", readAll(descPath).size() / 1e6,
                readAll(paramsPath).size() / 1e6);

    // The program's buffers.
    std::vector<std::vector<char>> texts;
    // Each text field the kit may fill gets its own zero-filled buffer of VXKIT_TEXT_BYTES, owned
    // by texts until main returns.
    auto buffer = [&texts]() {
        texts.emplace_back(VXKIT_TEXT_BYTES, '\0');
        return texts.back().data();
    };
    // 15 texts per property record, one input and one output text per slot text, and 12
    // FunctionParamsInfo fields: exactly the buffers made below, so texts never grows past its
    // reservation.
    texts.reserve(VXKIT_PROPERTY_RECORDS * 15 + 2 * VXKIT_FUNCTION_SLOTS * VXKIT_SLOT_TEXTS + 12);
    std::vector<PropertyDescInfo> table(VXKIT_PROPERTY_RECORDS);
    for (PropertyDescInfo &r : table)
        for (char **f : {&r.id, &r.type, &r.father, &r.dispName, &r.ctrlType, &r.moType, &r.min, &r.max, &r.step,
                         &r.limit, &r.condition, &r.defaultVal, &r.pair, &r.usrData, &r.tips})
            *f = buffer();
    std::vector<char *> inputs, outputs;
    for (int i = 0; i < VXKIT_FUNCTION_SLOTS * VXKIT_SLOT_TEXTS; ++i) {
        inputs.push_back(buffer());
        outputs.push_back(buffer());
    }
    // Starts zeroed; only the pointer fields listed below get buffers.
    FunctionParamsInfo info {};
    info.inputs = inputs.data();
    info.outputs = outputs.data();
    for (char **f : {&info.condition_dep_type, &info.data_type, &info.type_int, &info.type_float, &info.type_char_star,
                     &info.left_dep_type, &info.right_dep_type, &info.logic_type, &info.logic_op, &info.counter_type,
                     &info.timer_type, &info.condition_type})
        *f = buffer();

    std::vector<double> kit3, base3, kit1, base1;
    double k3 = 0, b3 = 0, k1 = 0, b1 = 0;
    int count = 0;
    // Each run times, in order: the set lookup, its baseline of parsing both files, the function
    // lookup, and its single-file baseline.
    for (int run = 0; run < kRuns; ++run) {
        k3 = medianMs(kit3, [&] {
            count = 0;
            if (vxGetPellarinInfoNloh(descPath.c_str(), paramsPath.c_str(), "vxParams100", &count, table.data()) != 0)
                std::abort();
        });
        b3 = medianMs(base3, [&] {
            Json a = Json::parse(readAll(descPath));
            Json b = Json::parse(readAll(paramsPath));
        });
        k1 = medianMs(kit1, [&] {
            if (vxGetFunctionParamsInfos(paramsPath.c_str(), "vxTool50Json", &info) != 0)
                std::abort();
        });
        b1 = medianMs(base1, [&] { Json b = Json::parse(readAll(paramsPath)); });
    }
    std::printf("vxGetPellarinInfoNloh, %d records: %.2f ms; parsing both files: %.2f ms; ratio %.2f (goal <= 1.5)\n",
                count, k3, b3, k3 / b3);
    std::printf("vxGetFunctionParamsInfos, %d inputs: %.3f ms; parsing function_params.json: %.3f ms; ratio %.2f"
                " (goal <= 1.2)\n",
                info.inputCount, k1, b1, k1 / b1);
    // The later benchmarks reuse dir, and benchSolution also reuses the description and function
    // files written above, so those files are removed only after all of them.
    benchServiceUnits(dir);
    benchSolution(dir, descPath, paramsPath);
    benchOcrSolution(dir);
    unlink(descPath.c_str());
    unlink(paramsPath.c_str());
    rmdir(folder);
    return 0;
}
