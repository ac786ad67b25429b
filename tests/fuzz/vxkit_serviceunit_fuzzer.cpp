// Fuzz target: a workflow document and a parameter document, cut from one input at the first NUL
// byte, go through vxNewOcrConfigToOldOneCombine in a private temporary folder. Any input must
// give 0 or -1, never a crash or a hang. Run with -close_fd_mask=3: the kit reports on the console.

#include "VxKitInternal.h"
#include "vxKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string &folder()
{
    static const std::string path = [] {
        // under TMPDIR when set, so that a test run's private folder takes it away
        const char *root = std::getenv("TMPDIR");
        std::string name = std::string(root && *root ? root : "/tmp") + "/vxkit_serviceunit_fuzz.XXXXXX";
        return mkdtemp(name.data()) ? name : std::string("/tmp");
    }();
    return path;
}

void write(const std::string &path, const char *data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(data, std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const char *split = static_cast<const char *>(std::memchr(text, '\0', size));
    const size_t first = split ? size_t(split - text) : size;
    const std::string workflow = folder() + "/workflow.json";
    const std::string parameters = folder() + "/params.json";
    const std::string appConfig = folder() + "/app.json";
    write(workflow, text, first);
    write(parameters, split ? split + 1 : "", split ? size - first - 1 : 0);
    // The caller sizes the buffers; every unit and dependency comes from at least a few input bytes.
    std::vector<char> document(64 * size + 65536), dependencies(size + 1024);
    const NewOcrConfigArgs args {parameters.c_str(), workflow.c_str(), appConfig.c_str()};
    const int result = vxNewOcrConfigToOldOneCombine(&args, document.data(), dependencies.data());
    if (result != 0 && result != -1)
        __builtin_trap();
    return 0;
}
