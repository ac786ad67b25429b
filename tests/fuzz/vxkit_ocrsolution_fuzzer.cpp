// Fuzz target: a service-unit text, an AIBD locate file and an OCR application configuration,
// cut from one input at its first two NUL bytes, go through vxOldOCrConfigToNewOneCombine, which
// writes into a private temporary folder. Any input must give 0 or 1, never a crash or a hang.
// Run with -close_fd_mask=3: the kit reports on the console.

#include "vxKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const std::string &folder()
{
    static const std::string path = [] {
        // under TMPDIR when set, so that a test run's private folder takes it away
        const char *root = std::getenv("TMPDIR");
        std::string name = std::string(root && *root ? root : "/tmp") + "/vxkit_ocrsolution_fuzz.XXXXXX";
        return mkdtemp(name.data()) ? name : std::string("/tmp");
    }();
    return path;
}

// The next piece of the input up to a NUL byte (or its end).
std::string piece(const char *&text, const char *end)
{
    const char *split = static_cast<const char *>(std::memchr(text, '\0', size_t(end - text)));
    std::string out(text, split ? split : end);
    text = split ? split + 1 : end;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const char *end = text + size;
    const std::string units = piece(text, end);
    const std::string aibd = piece(text, end);
    const std::string app(text, end);
    const std::string aibdPath = folder() + "/aibd.json";
    const std::string appPath = folder() + "/app.json";
    const std::string xmlPath = folder() + "/solution.xml";
    std::ofstream(aibdPath, std::ios::binary | std::ios::trunc) << aibd;
    std::ofstream(appPath, std::ios::binary | std::ios::trunc) << app;

    OldOcrConfigArgs args {};
    args.EXPEEN = int(size);
    args.ORTSET = -1;
    // The NG text takes the service-unit text's first bytes, without a zero when it is long enough.
    std::memcpy(args.NGRSET, units.data(), units.size() < 64 ? units.size() : 64);
    args.ocrAppConfigPath = appPath.c_str();
    args.aibdConfigPath = aibdPath.c_str();
    args.serviceUnitJson = units.c_str();
    args.solutionXmlPath = xmlPath.c_str();
    const int result = vxOldOCrConfigToNewOneCombine(&args);
    if (result != 0 && result != 1)
        __builtin_trap();
    return 0;
}
