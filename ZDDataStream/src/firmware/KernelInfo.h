#pragma once
// The port library's firmware header reads: the wide-path entry that the download engine and the
// export use. The readers themselves are the shared firmware unit's. Any thread.

#include "firmware/ZDFirmwareImage.h"

#include <cstdint>
#include <vector>

namespace zds {

// Reads the firmware file at `path` (UTF-16, converted to UTF-8 for open) into the record and,
// when `image` is given, the whole file into it (left empty when it cannot be read whole).
// Returns 0 or the firmware error code 8, 9, 10, 12 or 15, each logged.
int get_kernel_info(const char16_t *path, zdfw::strucKernelInfo *record, std::vector<uint8_t> *image);

// The same over an image in memory; selector 1 .pak, 2 .bin, 3 .pk2, 4 .nfp.
int get_kernel_data_info(const uint8_t *image, int size, int selector, zdfw::strucKernelInfo *record);

} // namespace zds
