// Fuzz target: the input is a solution XML converted by vxParamFromPellarin2AlgNloh against the
// fixture toolkit, writing both documents into a private temporary folder. Any input must give 0
// or -1, never a crash or a hang. Run with -close_fd_mask=3: the kit reports on the console.

#include "vxKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#ifndef VXKIT_FIXTURE_DIR
#define VXKIT_FIXTURE_DIR "tests/vxKit/fixtures"
#endif

namespace {

const std::string &folder()
{
    static const std::string path = [] {
        // under TMPDIR when set, so that a test run's private folder takes it away
        const char *root = std::getenv("TMPDIR");
        std::string name = std::string(root && *root ? root : "/tmp") + "/vxkit_solution_fuzz.XXXXXX";
        return mkdtemp(name.data()) ? name : std::string("/tmp");
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string solution = folder() + "/solution.xml";
    const std::string params = folder() + "/params.json";
    const std::string workflow = folder() + "/workflow.json";
    std::ofstream(solution, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));
    const SolutionConvertArgs args {solution.c_str(), VXKIT_FIXTURE_DIR "/toolkit/vxParams_description.json",
                                    VXKIT_FIXTURE_DIR "/toolkit/function_params.json", params.c_str(),
                                    workflow.c_str()};
    const int result = vxParamFromPellarin2AlgNloh(&args);
    if (result != 0 && result != -1)
        __builtin_trap();
    return 0;
}
