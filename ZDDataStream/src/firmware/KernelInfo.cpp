/*
 * Wraps the shared firmware readers for this library. Each entry sends the readers' log into this
 * library's log, checks its arguments, passes the file or image on, and logs any nonzero result
 * before returning it.
 */
#include "KernelInfo.h"

#include "IpcInternal.h"
#include "ModuleSettings.h"
#include "ZDDataStream.h"

#include <cstring>
#include <mutex>

namespace zds {
namespace {

void logReader(int level, const char *text)
{
    ZDS_LOG(level, "%s", text);
}

// The shared readers say why they refuse through this library's log.
void routeReaderLog()
{
    // call_once installs the sink a single time even when several threads read headers at the same
    // moment.
    static std::once_flag once;
    std::call_once(once, [] { zdfw::setLogSink(&logReader); });
}

int logged(int code)
{
    if (code != 0)
        ZDS_LOG(2, "%s=%i", "get_kernel_info", code);
    return code;
}

} // namespace

int get_kernel_info(const char16_t *path, zdfw::strucKernelInfo *record, std::vector<uint8_t> *image)
{
    routeReaderLog();
    if (!path || !record)
        return logged(zdfw::ReadMissingArgument);
    return logged(zdfw::readKernelInfoFile(utf8(std::u16string(path)), *record, image));
}

int get_kernel_data_info(const uint8_t *image, int size, int selector, zdfw::strucKernelInfo *record)
{
    routeReaderLog();
    if (!record)
        return logged(zdfw::ReadMissingArgument);
    // A selector outside 1 to 4 clears the record before the image is looked at, so a refused call
    // never leaves an earlier header's bytes in it.
    if (selector < 1 || selector > 4) {
        std::memset(record->bytes, 0, sizeof record->bytes);
        return logged(zdfw::ReadUnknownKind);
    }
    if (!image || size <= 0) {
        std::memset(record->bytes, 0, sizeof record->bytes);
        return logged(zdfw::ReadMissingArgument);
    }
    return logged(zdfw::readKernelInfoData(image, size_t(size), selector, *record));
}

} // namespace zds
