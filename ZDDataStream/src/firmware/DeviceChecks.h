#pragma once
// The questions asked of a device before a firmware download: the 7E01 query exchange, the
// loader probe, the identity check, the new-style product check and, for expand-style packages,
// the board lists, the package check and the per-block decision.
//
// Threads: the thread that runs a download; one exchange per handle at a time. What a check
// learns is kept in the download's own FirmwareCheckContext, never in process-wide state (only
// the decoded query answers are also copied to the query cache, under its lock).

#include "BoardList.h"
#include "firmware/ZDFirmwareImage.h"

#include <map>
#include <string>

class DataStream;

namespace zds {

// Made by the download engine for one download.
struct FirmwareCheckContext {
    bool extensionMark = false;                  // a base is present / an extension block is sent
    BoardList baseList;                          // "BPIQRY"
    BoardList mainList;                          // "HPIQRY"
    std::map<std::string, std::string> answers;  // decoded answers of queryAndCache, by command
    bool portAnswersOnly = false;                // no fall-back to another port's cached answer
};

// Capacity every query passes, and the bounds of its read.
constexpr uint32_t kQueryCapacity = 32767;
constexpr int kQueryTimeoutMs = 1000;
constexpr int kQueryIdleGapMs = 500;
constexpr int kProbeTimeoutMs = 500;

// Sends '#<code>' in a 7E01 frame; true with the answer when a valid reply came. `timeoutMs`
// bounds each of its reads (the idle gap stays); -1 is 1000 ms, or the environment's
// ZD_QUERY_WAIT_MS, with which tests lengthen the queries a download makes.
bool query(DataStream &ds, const std::string &code, std::string &answer, int timeoutMs = -1);
// '?' answered with '!' within `timeoutMs` (500 ms; tests lengthen it): the application runs.
bool probe(DataStream &ds, int timeoutMs = kProbeTimeoutMs);
// "INTERF*" answered.
bool checkConnect(DataStream &ds);

// Identity check of kinds 1 to 3: 0 go on, or the firmware error 17, 18 or 11.
int identityCheck(DataStream &ds, const zdfw::strucKernelInfo &record);
// New-style .efp: PRNQRY equals productMod and CPNQRY equals CPUMod (unanswered counts as empty).
bool productCheck(DataStream &ds, const zdfw::strucKernelInfo &record);
// Expand-style .efp: the board lists, the product and the version range; fetches the check script.
bool checkUpdateEFP(FirmwareCheckContext &context, DataStream &ds, const zdfw::strucKernelInfo &record);

// Whether the device needs entry `index` of an expand-style record, and its group
// (0 'B' flags, 1 others, 2 extension).
struct BlockDecision {
    bool needed = false;
    int group = 0;
};
BlockDecision checkUpdateEFP2Block(FirmwareCheckContext &context, const zdfw::KernelExpandEntry &entry);

} // namespace zds
