// Fuzz target: every firmware header reader of the shared unit over arbitrary images, in memory
// (both checksum spans) and as a file on a temporary path, and the record each one fills.

#include "firmware/ZDFirmwareImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// One temporary file per process, rewritten for every input and read under each extension.
const std::string &fuzzFile()
{
    static const std::string path = [] {
        // under TMPDIR when set, so that a test run's private folder takes it away
        const char *root = std::getenv("TMPDIR");
        std::string name = std::string(root && *root ? root : "/tmp") + "/kit_firmware_fuzzer.XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd >= 0)
            close(fd);
        return name;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static zdfw::strucKernelInfo record;
    for (zdfw::ImageSource source : {zdfw::ImageSource::File, zdfw::ImageSource::Memory}) {
        zdfw::BinImageInfo bin;
        if (zdfw::readBinImage(data, size, bin, source) == zdfw::ReadOk)
            zdfw::fillKernelInfo(bin, record);
        zdfw::NfpImageInfo nfp;
        if (zdfw::readNfpImage(data, size, nfp, source) == zdfw::ReadOk)
            zdfw::fillKernelInfo(nfp, record);
        zdfw::EfpImageInfo efp;
        if (zdfw::readEfpImage(data, size, efp, source) == zdfw::ReadOk)
            zdfw::fillKernelInfo(efp, record);
    }
    for (bool pk2 : {false, true}) {
        zdfw::PakImageInfo pak;
        if (zdfw::readPakImage(data, size, pak, pk2) == zdfw::ReadOk)
            zdfw::fillKernelInfo(pak, record);
    }
    zdfw::ExpandImageInfo expand;
    if (zdfw::readExpandImage(data, size, expand) == zdfw::ReadOk)
        zdfw::fillKernelInfo(expand, record);
    for (int selector = 1; selector <= 4; ++selector)
        zdfw::readKernelInfoData(data, size, selector, record);

    // The file variant: the same bytes on disk under the extension the last byte picks, read
    // piecewise and whole.
    static const char *const extensions[] = {".bin", ".nfp", ".efp", ".pak", ".pk2"};
    const std::string path = fuzzFile() + extensions[size ? data[size - 1] % 5 : 0];
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        std::fclose(file);
        if (written) {
            std::vector<uint8_t> image;
            zdfw::readKernelInfoFile(path, record, nullptr);
            zdfw::readKernelInfoFile(path, record, &image);
        }
        std::remove(path.c_str());
    }
    return 0;
}
