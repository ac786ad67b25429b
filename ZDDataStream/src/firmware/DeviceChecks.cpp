/*
 * Runs the exchanges a download has with a device before it sends firmware. query wraps a code in
 * a 7E01 frame, reads until ';' 0x03 and takes a reply only when it echoes the code's first six
 * characters and ends with 0x06 ';' 0x03; probe, checkConnect, identityCheck, productCheck and
 * checkUpdateEFP are built on it. checkUpdateEFP must run before checkUpdateEFP2Block, because it
 * fills the context's board lists and extension mark, which the per-entry decision reads and can
 * set again.
 */
#include "DeviceChecks.h"

#include "CheckScripts.h"
#include "DataStream.h"
#include "ModuleSettings.h"
#include "firmware/LoaderFrames.h"

#include <cstring>
#include <vector>

namespace zds {
namespace {

// A fixed-width record field is not NUL-terminated when it is full, so the text stops at the first
// NUL or at `width` characters. A full char[8] holding "ABCDEFGH" gives all 8 characters.
std::string recordText(const char *field, size_t width)
{
    return std::string(field, strnlen(field, width));
}

// The width is the array's own size, so a call site cannot pass a wrong length.
template <size_t N>
std::string recordText(const char (&field)[N])
{
    return recordText(field, N);
}

// Logs at level 5 and returns false, so a failing check can log and return in one statement.
bool failWith(const char *message)
{
    ZDS_LOG(5, "%s", message);
    return false;
}

} // namespace

// The answer is cleared first, so on any failure the caller sees an empty string. A negative
// timeout is replaced before the write.
bool query(DataStream &ds, const std::string &code, std::string &answer, int timeoutMs)
{
    answer.clear();
    if (timeoutMs < 0)
        timeoutMs = waitLimitMs("ZD_QUERY_WAIT_MS", kQueryTimeoutMs);
    // The frame is the bytes 0x7E 0x01, then "0000#", the code, ';' and 0x03; "PRNQRY" makes a
    // 14-byte frame.
    const std::string command = std::string("\x7E\x01" "0000#") + code + ";\x03";
    if (!ds.write(reinterpret_cast<const uint8_t *>(command.data()), uint32_t(command.size())))
        return false;
    // The buffer is one byte larger than any read can fill, so the byte after the reply stays
    // zero.
    std::vector<uint8_t> buffer(kQueryCapacity + 1, 0);
    static const uint8_t terminator[2] = {';', 0x03};
    uint32_t n = ds.readBuffered(buffer.data(), kQueryCapacity, timeoutMs, kQueryIdleGapMs, terminator, 2);
    // A short first read is never a reply by itself; the second read starts over at the front.
    if (n <= 16)
        n = ds.readBuffered(buffer.data(), kQueryCapacity, timeoutMs, kQueryIdleGapMs, terminator, 2);
    // A reply has a 13-byte header and a 3-byte closing, so 16 bytes or fewer would leave an empty
    // answer; such a reply is refused.
    if (n <= 16)
        return false;
    static const uint8_t closing[3] = {0x06, ';', 0x03};
    if (std::memcmp(buffer.data() + n - 3, closing, 3) != 0)
        return false;
    // The header echoes only the first six characters of the code, padded with NULs to 13 bytes.
    // "INTERF*" is expected back as "\x02\x01" "0000#INTERF".
    std::string expected = std::string("\x02\x01" "0000#") + code.substr(0, 6);
    expected.resize(13, '\0');
    if (std::memcmp(buffer.data(), expected.data(), 13) != 0)
        return false;
    // The answer is whatever lies between the header and the closing; a 20-byte reply gives 4
    // answer bytes.
    answer.assign(reinterpret_cast<const char *>(buffer.data()) + 13, n - 16);
    return true;
}

bool probe(DataStream &ds, int timeoutMs)
{
    // One probe byte is sent and exactly one byte is read back; only the loader's application byte
    // counts as success.
    const uint8_t question = loader::kProbe;
    if (!ds.write(&question, 1)) {
        ZDS_LOG(2, "%s %s", "ds.write", "error");
        return false;
    }
    uint8_t answer = 0;
    if (!loader::readExactly(ds, &answer, 1, timeoutMs)) {
        ZDS_LOG(2, "%s %s", "ds.read_excatly", "error");
        return false;
    }
    if (answer != loader::kApplication) {
        ZDS_LOG(2, "%s %s", "expect:!", "error");
        return false;
    }
    return true;
}

bool checkConnect(DataStream &ds)
{
    std::string answer;
    if (!query(ds, "INTERF*", answer)) {
        ZDS_LOG(2, "%s %s", "checkConnect", "error");
        return false;
    }
    ZDS_LOG(5, "%s", answer.c_str());
    return true;
}

int identityCheck(DataStream &ds, const zdfw::strucKernelInfo &record)
{
    const uint32_t kind = zdfw::kernelInfoWord(record, 8);
    if (!probe(ds))
        return kind == zdfw::KindPak ? 18 : 0;
    std::string answer;
    if (query(ds, "CPNQRY", answer))
        return 17;
    if (query(ds, "PRNQRY", answer) && answer == zdfw::kernelInfoText(record, 12, 32))
        return 0;
    return checkConnect(ds) ? 18 : 11;
}

// Both queries are sent whatever the first one returned. Because query clears its answer, an
// unanswered query compares as an empty string, so it matches only an empty field.
bool productCheck(DataStream &ds, const zdfw::strucKernelInfo &record)
{
    zdfw::KernelInfoEfp efp;
    std::memcpy(&efp, record.bytes, sizeof efp);
    std::string product, cpu;
    query(ds, "PRNQRY", product);
    query(ds, "CPNQRY", cpu);
    return product == recordText(efp.productMod) && cpu == recordText(efp.cpuMod);
}

bool checkUpdateEFP(FirmwareCheckContext &context, DataStream &ds, const zdfw::strucKernelInfo &record)
{
    // The header part of the record; its entries are not needed here.
    zdfw::KernelInfoExpand head;
    // Only the bytes in front of the entry table are copied.
    std::memcpy(&head, record.bytes, offsetof(zdfw::KernelInfoExpand, entries));
    const std::string productMod = recordText(head.productMod);
    // The lists are cleared before anything is asked, so a failed check never leaves the lists of
    // an earlier check in the context.
    context.baseList.clear();
    context.mainList.clear();
    std::string answer;
    // A BASQSY answer means a base is present. BPIQRY is then required, while HPIQRY is optional.
    // Without HPIQRY the product name is not checked at all; with it, PRNQRY is tried first and
    // BRNQRY second.
    if (query(ds, "BASQSY", answer)) {
        context.extensionMark = true;
        if (!query(ds, "BPIQRY", answer))
            return failWith("BPIQRY Error.");
        context.baseList = parseBoardList(answer);
        if (query(ds, "HPIQRY", answer)) {
            context.mainList = parseBoardList(answer);
            if (query(ds, "PRNQRY", answer)) {
                if (answer != productMod)
                    return failWith("PRNQRY Error.");
            } else if (query(ds, "BRNQRY", answer)) {
                if (answer != productMod)
                    return failWith("BRNQRY Error.");
            } else if (!productMod.empty()) {
                return failWith("productMod Error.");
            }
        }
    } else {
        // Without a base, HPIQRY is required and only PRNQRY is compared. An unanswered PRNQRY
        // passes only when the package names no product.
        context.extensionMark = false;
        if (!query(ds, "HPIQRY", answer))
            return failWith("HPIQRY Error.");
        context.mainList = parseBoardList(answer);
        if (query(ds, "PRNQRY", answer)) {
            if (answer != productMod)
                return failWith("PRNQRY Error.");
        } else if (!productMod.empty()) {
            return failWith("productMod Error.");
        }
    }
    if (!context.mainList.empty() || !context.baseList.empty()) {
        // Versions are checked against the first main board, or the first base board when no main
        // board was reported. An empty versionMin or versionMax skips that bound.
        const Board &first = context.mainList.empty() ? context.baseList.front() : context.mainList.front();
        const std::string versionMin = recordText(head.versionMin), versionMax = recordText(head.versionMax);
        if (!versionMin.empty() && compareVersion8(first.version, versionMin) < 0)
            return failWith("versionMin Error.");
        if (!versionMax.empty() && compareVersion8(first.version, versionMax) > 0)
            return failWith("versionMax Error.");
    }
    // The script fetch's result is ignored. Without an answer the context keeps no script, and
    // checkBlock then lets blocks through.
    queryAndCache(context, ds, "FWULUA");
    return true;
}

BlockDecision checkUpdateEFP2Block(FirmwareCheckContext &context, const zdfw::KernelExpandEntry &entry)
{
    BlockDecision decision;
    // A nonzero extendFlag overrides the 'B' grouping and also sets the context's extension mark,
    // which selectExpand reads right after this call.
    decision.group = entry.flags[0] == 'B' ? 0 : 1;
    if (entry.extendFlag != 0) {
        decision.group = 2;
        context.extensionMark = true;
    }
    const std::string prefix = recordText(entry.prefix);
    // An empty prefix or "b" picks the base list and "s" the main list. Any other prefix, or an
    // empty chosen list, returns "not needed".
    const BoardList *list = prefix.empty() || prefix == "b" ? &context.baseList
                            : prefix == "s"                 ? &context.mainList
                                                            : nullptr;
    if (!list || list->empty())
        return decision;
    const std::string boardName = recordText(entry.boardName), subName = recordText(entry.subName);
    const std::string boardMin = recordText(entry.boardVersionMin), mainMin = recordText(entry.mainVersionMin);
    // The first board whose name and minimum versions fit and which has a block of the entry's
    // type decides. mainMin is always compared with the list's first board, not with the board
    // being looked at. When no board decides, the entry is not needed.
    for (const Board &board : *list) {
        if (board.name != boardName || (!boardMin.empty() && compareVersion8(board.version, boardMin) < 0)
            || (!mainMin.empty() && compareVersion8(list->front().version, mainMin) < 0))
            continue;
        // Walking board blocks [Flash 1, Flash 2, Kernel] for entry Flash 3: the two flash blocks
        // only set this flag, and the kernel block that follows makes the entry needed. For entry
        // Flash 2 the second block decides through the sub-items and codes at index 1.
        bool otherFlashMet = false;
        for (size_t i = 0; i < board.blocks.size(); ++i) {
            const BoardBlock &block = board.blocks[i];
            if (block.type != entry.type) {
                if (otherFlashMet) {
                    decision.needed = true;
                    return decision;
                }
                continue;
            }
            if (entry.type == zdfw::BlockFlash && block.number != entry.number) {
                otherFlashMet = true;
                continue;
            }
            // This entry decides; a list too short to reach it counts as not flagged.
            const bool sameSubItem = i < board.subItems.size() && board.subItems[i].flagged && !subName.empty()
                                     && board.subItems[i].text == subName;
            const bool sameCode = !sameSubItem && i < board.codes.size() && board.codes[i].flagged
                                  && board.codes[i].code == entry.hwCode;
            decision.needed = !sameSubItem && !sameCode;
            return decision;
        }
    }
    return decision;
}

} // namespace zds
