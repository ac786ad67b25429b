// The firmware download exports and their driver: reads the file or image, checks the options
// and the mask, chooses the blocks by kind, lets the device's check script and the identity
// check approve them and hands them to the loader engine.

#include "DataStream.h"
#include "ModuleSettings.h"
#include "firmware/CheckScripts.h"
#include "firmware/DeviceChecks.h"
#include "firmware/KernelInfo.h"
#include "firmware/LoaderEngine.h"
#include "QueryCache.h"

#include <cstring>
#include <vector>

namespace zds {
namespace {

constexpr uint32_t kAllTypes = 30;   // bits 1 to 4

uint32_t typeBits(uint32_t mask) { return (mask & kAllTypes) ? (mask & kAllTypes) : kAllTypes; }
uint32_t maskMode(uint32_t mask) { return mask >> 30; }

// A mask whose mode does not ask for extension blocks only must allow a block type. The mask 0
// counts as all four types.
bool maskValid(uint32_t mask) { return mask == 0 || maskMode(mask) == 1 || (mask & kAllTypes) != 0; }

template <typename Head>
Head headOf(const zdfw::strucKernelInfo &record)
{
    Head head;
    std::memcpy(&head, record.bytes, sizeof head);
    return head;
}

struct Selection {
    std::vector<strucUpdateBlock> local, extension;
    bool overflow = false;
};

// A block inside the image; false when it would reach beyond it (the readers refuse this; kept
// as a last guard).
bool blockAt(const std::vector<uint8_t> &image, uint32_t offset, uint32_t size, uint32_t type, uint32_t extra,
             strucUpdateBlock &b)
{
    if (uint64_t(offset) + size > image.size())
        return false;
    b.data = image.data() + offset;
    b.size = size;
    b.type = type;
    b.extra = extra;
    return true;
}

void take(Selection &sel, bool extension, const std::vector<uint8_t> &image, const zdfw::KernelBlockEntry &e)
{
    strucUpdateBlock b;
    if (!blockAt(image, e.offset, e.size, e.type, e.extra, b))
        sel.overflow = true;
    else
        (extension ? sel.extension : sel.local).push_back(b);
}

// Blocks of the kinds 1 to 3, in the header's order.
Selection select(const zdfw::strucKernelInfo &record, const std::vector<uint8_t> &image, uint32_t mask,
                 bool &upgradeDefault)
{
    Selection sel;
    const uint32_t types = typeBits(mask);
    const uint32_t mode = maskMode(mask);
    const uint32_t kind = zdfw::kernelInfoWord(record, 8);
    auto wanted = [&](uint32_t type) { return type >= 1 && type <= 4 && (types & (1u << type)); };
    if (kind == zdfw::KindBin) {
        const auto head = headOf<zdfw::KernelInfoBin>(record);
        for (uint32_t i = 0; i < head.blockCount && i < zdfw::kBinMaxBlocks; ++i)
            if (wanted(head.blocks[i].type))
                take(sel, false, image, head.blocks[i]);
        upgradeDefault = true;
    } else if (kind == zdfw::KindPak) {
        const auto head = headOf<zdfw::KernelInfoPak>(record);
        for (uint32_t i = 0; i < head.blockCount && i < 3; ++i)
            if (head.blocks[i].type != zdfw::BlockBoot && wanted(head.blocks[i].type))
                take(sel, false, image, head.blocks[i]);
        upgradeDefault = false;
    } else if (kind == zdfw::KindNfp || kind == zdfw::KindEfpNew) {
        // A new-style package is an .nfp with two names and a mode in front of its table.
        zdfw::KernelInfoNfp head;
        if (kind == zdfw::KindNfp) {
            head = headOf<zdfw::KernelInfoNfp>(record);
        } else {
            const auto efp = headOf<zdfw::KernelInfoEfp>(record);
            head.deviceType = efp.deviceType;
            head.localCount = efp.localCount;
            head.extendCount = efp.extendCount;
            std::memcpy(head.blocks, efp.blocks, sizeof head.blocks);
        }
        const uint32_t total = head.localCount + head.extendCount;
        if (total > zdfw::kNfpMaxBlocks)
            sel.overflow = true;
        for (uint32_t i = 0; i < total && i < zdfw::kNfpMaxBlocks; ++i) {
            const bool extension = i >= head.localCount;
            if (extension ? mode != 2 : (mode != 1 && wanted(head.blocks[i].type))) {
                ZDS_LOG(3, "OFFSET=%X LEN=%X", head.blocks[i].offset, head.blocks[i].size);
                take(sel, extension, image, head.blocks[i]);
            }
        }
        upgradeDefault = head.deviceType == 1;
    }
    if (sel.local.size() + sel.extension.size() > kMaxBlocks)
        sel.overflow = true;
    return sel;
}

// An expand-style package: every entry of an allowed type that the device needs, in the order of
// the entries; a needed base block ('B' flags, group 1 << 0) counts as an extension block while
// the extension mark is set.
struct ExpandSelection {
    std::vector<strucUpdateBlock> table;
    std::vector<bool> countsAsExtension;   // one per table entry
    bool overflow = false;
};

ExpandSelection selectExpand(FirmwareCheckContext &checks, const zdfw::strucKernelInfo &record,
                             const std::vector<uint8_t> &image, uint32_t mask)
{
    ExpandSelection sel;
    const uint32_t types = typeBits(mask);
    const auto head = headOf<zdfw::KernelInfoExpand>(record);
    for (uint32_t i = 0; i < head.entryCount && i < zdfw::kExpandMaxTaken; ++i) {
        const zdfw::KernelExpandEntry &e = head.entries[i];
        if (e.type < 1 || e.type > 4 || !(types & (1u << e.type)))
            continue;
        const BlockDecision decision = checkUpdateEFP2Block(checks, e);
        if (!decision.needed) {
            ZDS_LOG(4, "checkUpdateEFP2Block Block%i, Failed", int(i));
            continue;
        }
        strucUpdateBlock b;
        if (!blockAt(image, e.offset, e.size, e.type, e.number, b)) {
            sel.overflow = true;
            continue;
        }
        b.group = 1u << decision.group;
        std::memcpy(b.prefix, e.prefix, sizeof b.prefix - 1);
        sel.countsAsExtension.push_back(b.group == 1 && checks.extensionMark);
        sel.table.push_back(b);
    }
    if (sel.table.size() > kMaxBlocks)
        sel.overflow = true;
    return sel;
}

void dropRefused(FirmwareCheckContext &checks, std::vector<strucUpdateBlock> &blocks)
{
    std::vector<strucUpdateBlock> kept;
    for (const strucUpdateBlock &b : blocks)
        if (checkBlock(&checks, b.data, b.size, b.type))
            kept.push_back(b);
    blocks.swap(kept);
}

int fail(int code)
{
    ZDS_LOG(2, "%s=%i", "error", code);
    return code;
}

// Logs the counts; no block at all gives 14.
int countBlocks(uint32_t local, uint32_t extension)
{
    ZDS_LOG(3, "total blocks:%u+%u", local, extension);
    if (local + extension == 0) {
        ZDS_LOG(2, "No Block to Update.");
        return fail(14);
    }
    return 0;
}

// The driver. `path` or `image` is given; `check` asks for the identity check.
int updateAll(DataStream *ds, const char16_t *path, const uint8_t *image, int size, int selector, bool check,
              uint32_t mask, strucUpdateProgress *progress, strucUpdateProgress *kernelProgress,
              const strucUpdateOptions *options)
{
    ZDS_LOG(3, "Enter %s", "zdds_update_firmware_all_impl");
    if (!ds || (progress && kernelProgress) || !maskValid(mask) || checkOptions(options))
        return fail(8);

    zdfw::strucKernelInfo record;
    std::memset(&record, 0, sizeof record);
    std::vector<uint8_t> bytes;
    if (path) {
        if (int code = get_kernel_info(path, &record, &bytes))
            return fail(code);
        if (bytes.empty())
            return fail(12);
    } else {
        if (!image || size <= 0)
            return fail(8);
        if (int code = get_kernel_data_info(image, size, selector, &record))
            return fail(code);
        bytes.assign(image, image + size);
    }
    // The file is read first, so a missing or bad file is reported as such whatever the port's
    // state; the port is checked before any check talks to the device.
    if (!ds->isOpen())
        return fail(3);

    // A USB download holds the port library's USB lock from its first byte to its reconnect; the
    // caller's progress shows step 0 at 0 % while it waits.
    if (progress)
        zdfw::clearProgress(*progress);
    if (kernelProgress)
        zdfw::clearProgress(*kernelProgress);
    UsbDownloadGuard usbGuard(*ds);

    const uint32_t kind = zdfw::kernelInfoWord(record, 8);
    DownloadContext scriptContext;
    FirmwareCheckContext &checks = scriptContext.checks;
    if (kind == zdfw::KindEfpExpand) {
        if (!checkUpdateEFP(checks, *ds, record)) {
            ZDS_LOG(2, "checkUpdateEFP Failed");
            return fail(17);
        }
        ExpandSelection sel = selectExpand(checks, record, bytes, mask);
        if (sel.overflow)
            return fail(8);
        // The table keeps the entries' order; the engine takes its first `local` blocks as local.
        std::vector<strucUpdateBlock> kept;
        uint32_t local = 0, extension = 0;
        for (size_t i = 0; i < sel.table.size(); ++i) {
            const strucUpdateBlock &b = sel.table[i];
            if (!checkBlock(&checks, b.data, b.size, b.type))
                continue;
            (sel.countsAsExtension[i] ? extension : local) += 1;
            kept.push_back(b);
        }
        if (int code = countBlocks(local, extension))
            return code;
        return upgrade_kernel_efp(*ds, kept.data(), local, extension, 0, progress, kernelProgress, false, options);
    }

    if (kind == zdfw::KindEfpNew) {
        if (!productCheck(*ds, record))
            return fail(17);
        // No script is fetched: the one last received over this port applies, else none.
        checks.portAnswersOnly = true;
        std::string script;
        if (QueryCache::findPortAnswer(portKeyOf(*ds), "FWULUA", &script))
            checks.answers["FWULUA"] = script;
    }
    bool upgradeDefault = false;
    Selection sel = select(record, bytes, mask, upgradeDefault);
    if (sel.overflow)
        return fail(8);
    if (kind != zdfw::KindEfpNew)
        queryAndCache(checks, *ds, "FWULUA");
    dropRefused(checks, sel.local);
    dropRefused(checks, sel.extension);
    const uint32_t local = uint32_t(sel.local.size()), extension = uint32_t(sel.extension.size());
    if (int code = countBlocks(local, extension))
        return code;
    std::vector<strucUpdateBlock> table = sel.local;
    table.insert(table.end(), sel.extension.begin(), sel.extension.end());
    if (kind == zdfw::KindEfpNew) {
        const uint32_t mode = headOf<zdfw::KernelInfoEfp>(record).mode;
        return upgrade_kernel_efp(*ds, table.data(), local, extension, mode, progress, kernelProgress,
                                  upgradeDefault, options);
    }
    if (check) {
        if (int code = identityCheck(*ds, record))
            return fail(code);
    }
    // The engine takes at most 4 local and 4 extension blocks; more is refused there with 8.
    return upgrade_kernel(*ds, table.data(), local, extension, progress, kernelProgress, upgradeDefault, options);
}

int finish(int code, int *err)
{
    if (err)
        *err = code;
    return code == 0 ? 1 : 0;
}

} // namespace
} // namespace zds

extern "C" {

int zdds_update_firmware_file(DataStream *handle, const char16_t *path, int mask, strucUpdateProgress *progress,
                              const strucUpdateOptions *options, int *err)
{
    ZDS_LOG(3, "Enter %s", "zdds_update_firmware_file");
    if (!path)
        return zds::finish(8, err);
    return zds::finish(zds::updateAll(handle, path, nullptr, 0, 0, false, uint32_t(mask), progress, nullptr, options),
                       err);
}

int zdds_update_firmware_file_1(DataStream *handle, const char16_t *path, int check, int mask,
                                strucUpdateProgress *progress, const strucUpdateOptions *options, int *err)
{
    ZDS_LOG(3, "Enter %s", "zdds_update_firmware_file_1");
    if (!path)
        return zds::finish(8, err);
    return zds::finish(
        zds::updateAll(handle, path, nullptr, 0, 0, check == 1, uint32_t(mask), progress, nullptr, options), err);
}

int zdds_update_firmware_data(DataStream *handle, const uint8_t *image, int size, int selector, int mask,
                              strucUpdateProgress *progress, const strucUpdateOptions *options, int *err)
{
    ZDS_LOG(3, "Enter %s", "zdds_update_firmware_data");
    return zds::finish(
        zds::updateAll(handle, nullptr, image, size, selector, false, uint32_t(mask), progress, nullptr, options), err);
}

int zdds_update_kernel(DataStream *handle, const uint8_t *image, int size, strucUpdateProgress *kernelProgress,
                       int *err)
{
    ZDS_LOG(3, "Enter %s", "zdds_update_kernel");
    if (!handle || !image || size <= 0)
        return zds::finish(zds::fail(8), err);
    zds::strucUpdateBlock block;
    block.data = image;
    block.size = uint32_t(size);
    block.type = zdfw::BlockKernel;
    if (kernelProgress)
        zdfw::clearProgress(*kernelProgress);   // step 0 at 0 % while it waits for the USB lock
    zds::UsbDownloadGuard usbGuard(*handle);
    return zds::finish(zds::upgrade_kernel(*handle, &block, 1, 0, nullptr, kernelProgress, false, nullptr), err);
}

int zdds_update_kernel_file(DataStream *handle, const char16_t *path, strucUpdateProgress *kernelProgress, int *err)
{
    ZDS_LOG(3, "Enter %s", "zdds_update_kernel_file");
    const int code = path ? zds::updateAll(handle, path, nullptr, 0, 0, false, 4, nullptr, kernelProgress, nullptr)
                          : zds::fail(8);
    if (code)
        ZDS_LOG(2, "Error Update");
    return zds::finish(code, err);
}

} // extern "C"
