/*
 * Checks incoming HID point-of-sale reports and splits outgoing data into reports: byte 0 holds
 * the report id, byte 1 the payload length and the payload starts at byte 2.
 */
#include "HidPosReport.h"

#include <algorithm>
#include <cstring>

namespace zds {
namespace hidpos {

int inputDataLength(const uint8_t *report, size_t size)
{
    // A report of the wrong size, the wrong id or too long a length gives -1; a length of 0 is
    // valid and is returned as 0.
    if (size != kReportSize || report[0] != kInputId || report[1] > kMaxInputData)
        return -1;
    return report[1];
}

std::vector<Report> outputReports(const uint8_t *data, size_t count)
{
    std::vector<Report> reports;
    reports.reserve((count + kMaxOutputData - 1) / kMaxOutputData);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kMaxOutputData, count - done);
        Report report{};
        report[0] = kOutputId;
        report[1] = uint8_t(n);
        std::memcpy(report.data() + 2, data + done, n);
        done += n;
        // Byte 63 is 1 on every report but the last, which carries 0.
        report[63] = done < count ? 1 : 0;
        reports.push_back(report);
    }
    return reports;
}

} // namespace hidpos
} // namespace zds
