// Fuzz target: the .bin trailer and .nfp header readers over arbitrary images, both as files and
// as images in memory, and the record they fill.

#include "firmware/ZDFirmwareImage.h"

#include <cstddef>
#include <cstdint>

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
    }
    return 0;
}
