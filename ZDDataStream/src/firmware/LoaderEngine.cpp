/*
 * Drives the loader protocol that writes a list of blocks into the device. runDownload validates
 * the blocks and options, prepares the progress record and the settings, and runs an Engine.
 * Engine::run takes the blocks in order. For the first block of the local group and of the
 * extension group, it probes and, when the application answers, asks the device into its loader.
 * Each block then waits for the loader where needed, may raise the baud rate, sends its parameters
 * and frames, waits for programming and ends with exit or next-block commands. Flags in
 * DownloadContext carry what earlier steps learned (loader already running, upDate sent, upGrade
 * acknowledged, port reopened, rate changed) into later ones.
 */
#include "LoaderEngine.h"

#include "DataStream.h"
#include "ModuleSettings.h"
#include "arrival/ThreadData.h"
#include "firmware/LoaderFrames.h"
#include "firmware/Reconnect.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace zds {

namespace {

using Clock = std::chrono::steady_clock;
using zdfw::progressStore;

// Uses the steady clock, so a change of wall-clock time does not stretch or cut the timeouts.
int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// True only when exactly one byte arrived within `timeoutMs`. No terminator is used, so any byte
// counts.
bool readByte(DataStream &ds, int timeoutMs, uint8_t &byte)
{
    return ds.readBuffered(&byte, 1, timeoutMs, ds.defaultIdleGap(), nullptr, 0) == 1;
}

bool sendByte(DataStream &ds, uint8_t byte) { return ds.write(&byte, 1); }

// Returns the number of bytes dropped; waitForLoader logs a nonzero count as unwanted data.
uint32_t discard(DataStream &ds, int ms) { return ds.clean(ms, ds.defaultIdleGap()); }

// Always 8 data bits; the other three line settings are passed as 0.
bool setLine(DataStream &ds, int64_t baud) { return ds.setupCom(baud, 8, 0, 0, 0); }

// A reply is an acceptance only when it starts with '0'; an empty reply counts as a refusal.
bool accepted(const std::string &answer) { return !answer.empty() && answer[0] == '0'; }

// The reply is handed out even when it is a refusal, so parameters can act on the code that
// "start" answered with.
bool command(DataStream &ds, const std::string &text, int timeoutMs, std::string *answerOut = nullptr)
{
    std::string answer;
    const bool ok = loader::sendCommand(ds, text, timeoutMs, answer) && accepted(answer);
    if (answerOut)
        *answerOut = answer;
    return ok;
}

bool sendEntry(DataStream &ds, loader::Entry entry)
{
    const std::vector<uint8_t> frame = loader::entryFrame(entry);
    return ds.write(frame.data(), uint32_t(frame.size()));
}

void setStep(strucUpdateProgress &p, int step, int percent)
{
    progressStore(p.step, step);
    progressStore(p.stepPercent[step], percent);
}

class Engine
{
public:
    // `efp`: the variant of new-style and expand-style packages, whose `mode` decides which
    // blocks are extension blocks (only 2 has them) and what is sent between blocks.
    Engine(DownloadContext &ctx, DataStream &ds, const strucUpdateBlock *blocks, uint32_t local, uint32_t count,
           bool upgradeDefault, bool efp, uint32_t mode)
        : m_ctx(ctx), m_ds(ds), m_blocks(blocks), m_local(local), m_count(count), m_upgradeDefault(upgradeDefault),
          m_efp(efp), m_mode(mode)
    {
    }

    // The port kind, COM number and port record are stored before the first block, so a reconnect
    // later finds the same port. The first nonzero block result ends the run.
    int run()
    {
        ZDS_LOG(3, "Enter %s", m_efp ? "upgrade_kernel_efp_impl" : "upgrade_kernel_impl");
        m_ctx.portKind = m_ds.portKind();
        m_isCom = m_ctx.portKind == Com;
        m_ctx.comNumber = m_isCom ? m_ds.comNumber() : 0;
        m_ctx.portRecord = m_ds.portRecord();
        // The watcher lets a reconnect see the device come back after it re-enumerated.
        if (m_local > 0)
            startWatcher(m_ctx, m_ds);
        for (uint32_t i = 0; i < m_count; ++i) {
            const int code = runBlock(i);
            if (code)
                return code;
        }
        return 0;
    }

private:
    int runBlock(uint32_t index);
    int checking(bool extension, bool &applicationRuns);
    int enterLoader(const strucUpdateBlock &b, bool &extension, bool upgrade);
    int waitForLoader(uint32_t index);
    int changeBaud();
    int parameters(const strucUpdateBlock &b, bool extension, bool upgrade, uint32_t &frameSize);
    int sendData(const strucUpdateBlock &b, uint32_t frameSize);
    int programming(const strucUpdateBlock &b, bool extension, bool upgrade);
    void afterBlock(uint32_t index, bool extension, bool upgrade);
    void betweenBlocks(uint32_t index, bool upgrade);
    // With local 2 and count 3, block 2 is an extension block in a plain download and in package
    // mode 2. In package modes 1 and 3 no block is an extension block, although 2 still starts a
    // new group.
    bool isExtension(uint32_t index) const { return index >= m_local && (!m_efp || m_mode == 2); }

    DownloadContext &m_ctx;
    DataStream &m_ds;
    const strucUpdateBlock *m_blocks;
    const uint32_t m_local, m_count;
    const bool m_upgradeDefault;
    const bool m_efp;
    const uint32_t m_mode;
    bool m_isCom = false;
    // The COM line settings are captured once, at the first check, and restored in afterBlock
    // after a rate change.
    zdcom::TtyImage m_savedLine{};
    bool m_lineSaved = false;
};

// Returns 11 when the port is closed, the probe cannot be written or the reply is neither expected
// byte. A loader-waits reply counts only for a local block, and an extension block with no reply
// fails. For a local block with no reply, a "frames 9" command is tried: when it is accepted, the
// loader is already running.
int Engine::checking(bool extension, bool &applicationRuns)
{
    if (!m_ds.isOpen())
        return 11;
    if (m_isCom && !m_lineSaved) {
        m_savedLine = m_ds.dcb();
        m_lineSaved = true;
    }
    ZDS_LOG(3, "    ---------------- Checking  ----------------");
    // Stale bytes are dropped first, so the byte read next answers this probe.
    discard(m_ds, 0);
    uint8_t c = 0;
    if (!sendByte(m_ds, loader::kProbe))
        return 11;
    if (readByte(m_ds, m_ctx.settings.kernelResponseMs, c)) {
        if (c == loader::kLoaderWaits && !extension) {
            m_ctx.loaderRanAtStart = true;
            applicationRuns = false;
        } else if (c == loader::kApplication) {
            applicationRuns = true;
        } else {
            return 11;
        }
    } else if (extension) {
        return 11;
    } else {
        applicationRuns = !command(m_ds, loader::framesText(9), m_ctx.settings.paramMs);
        m_ctx.loaderRanAtStart = !applicationRuns;
    }
    ZDS_LOG(3, "in_kernel:%u check_kernel:%u", applicationRuns ? 1u : 0u, applicationRuns ? 1u : 0u);
    return 0;
}

// For an extension block, "UpBlock" is asked first. When it gets no reply on COM, it is tried
// again at the extra rate and then at 9600, skipping the current rate and any rate the port
// refuses. When nothing gets an acknowledgement, the block is handled as a local one: the plain
// variant stops here, and the package variant goes on to "UpGrade" and "UpDate". "UpGrade" with no
// reply also falls through to "UpDate", except for group-2 blocks. "UpDate" is what allows a
// reconnect in waitForLoader.
int Engine::enterLoader(const strucUpdateBlock &b, bool &extension, bool upgrade)
{
    const EngineSettings &s = m_ctx.settings;
    uint8_t c = 0;
    if (extension) {
        // The package variant goes on with the other requests where the plain one fails.
        if (!sendEntry(m_ds, loader::Entry::UpBlock)) {
            if (!m_efp)
                return 11;
        } else if (readByte(m_ds, s.kernelResponseMs, c)) {
            return c == loader::kAck ? 0 : 11;
        } else if (m_isCom) {
            const int64_t current = zdcom::outputBaud(m_ds.dcb());
            for (int64_t rate : {int64_t(s.extraBaud), int64_t(9600)}) {
                if (rate == current || !setLine(m_ds, rate))
                    continue;
                if (!sendEntry(m_ds, loader::Entry::UpBlock))
                    return 11;
                if (readByte(m_ds, s.kernelResponseMs, c)) {
                    if (c != loader::kAck)
                        return 11;
                    progressStore(m_ctx.progress->upBlockAfterBaud, uint8_t(1));
                    return 0;
                }
            }
        }
        extension = false;   // nothing helped: handled as a local block from here on
        if (!m_efp)
            return 0;
    }
    if (upgrade) {
        if (!sendEntry(m_ds, loader::Entry::UpGrade)) {
            if (!m_efp)
                return 11;
        } else if (readByte(m_ds, s.kernelResponseMs, c)) {
            if (c != loader::kAck)
                return 11;
            m_ctx.upGradeAcked = true;
            return 0;
        }
    }
    if (b.group != 2) {
        if (!sendEntry(m_ds, loader::Entry::UpDate))
            return 11;
        m_ctx.upDateSent = true;
        if (!readByte(m_ds, s.kernelResponseMs, c))
            ZDS_LOG(4, "cmd_upDate reponse: 0x%02X", 0u);
    }
    return 0;
}

// The first block may wait 20000 ms, or the caller's waitLoaderMs with at least 4000 (2500 becomes
// 4000); later blocks wait 10000 ms. Each round drops stray bytes, sends a probe and reads for the
// poll interval (at least 10 ms). Progress is elapsed time over the total, so 5000 of 20000 ms
// shows 25 %, and reaching 100 % fails with 11.
int Engine::waitForLoader(uint32_t index)
{
    ZDS_LOG(3, "    ---------------- Send ???... ----------------");
    int total = 10000;
    if (index == 0)
        total = m_ctx.options.waitLoaderMs == 0 ? 20000 : std::max<int>(4000, m_ctx.options.waitLoaderMs);
    const int interval = m_ctx.options.readIntervalMs == 0 ? 10 : std::max<int>(10, m_ctx.options.readIntervalMs);
    // A port whose device is re-enumerating refuses the rate; the probe below finds out.
    if (m_isCom && !setLine(m_ds, 9600))
        ZDS_LOG(4, "%s %s", "set 9600", "error");
    discard(m_ds, 20);
    auto start = Clock::now();
    while (true) {
        const uint32_t unwanted = discard(m_ds, 0);
        if (unwanted)
            ZDS_LOG(4, "******** Warning:  Get Unwanted Data, recv:%u  !!!!!!!!!!!!!!!!", unwanted);
        if (!sendByte(m_ds, loader::kProbe)) {
            if (index != 0) {
                ZDS_LOG(2, "write failed. error");
                return 11;
            }
            // A failed write on the first block closes the port. The device is waited for only
            // when "UpDate" was sent and the watcher is running; a package download over TcpClient
            // then starts its timer again.
            const bool watching = m_ctx.watcher && m_ctx.watcher->isRunning();
            ZDS_LOG(3, "write failed. close. can_reconnect:%u enable_detect_usb:%u", m_ctx.upDateSent ? 1u : 0u,
                    watching ? 1u : 0u);
            m_ds.close();
            if (!m_ctx.upDateSent || !watching)
                return 11;
            ZDS_LOG(3, "%s %s", m_efp ? "upgrade_kernel_efp_impl" : "upgrade_kernel_impl", "wait_and_reconnect");
            if (!wait_and_reconnect(m_ctx, m_ds))
                return 11;
            m_ctx.reopened = true;
            if (m_efp && m_ctx.portKind == TcpClient)
                start = Clock::now();
            continue;
        }
        uint8_t c = 0;
        if (readByte(m_ds, interval, c)) {
            if (c == loader::kLoaderWaits) {
                ZDS_LOG(3, "%s=%i", "Send", int(msSince(start)));
                return 0;
            }
            ZDS_LOG(3, "********** Error: Invalid Reponse ch:%02X !!!!!!!!!!", unsigned(c));
            discard(m_ds, 20);
        }
        const int64_t percent = msSince(start) * 100 / total;
        progressStore(m_ctx.progress->stepPercent[0], int32_t(std::min<int64_t>(percent, 100)));
        if (percent >= 100)
            return 11;
    }
}

// Nothing is changed when the line already runs at the extra rate. baudChanged is set before the
// command, so even a refused switch lets parameters retry once at the extra rate. After an
// accepted switch, the port follows after 20 ms, and one kFrameOk byte is sent, which should come
// back within 200 ms. A missing echo is only logged.
int Engine::changeBaud()
{
    const EngineSettings &s = m_ctx.settings;
    discard(m_ds, 20);
    const zdcom::TtyImage line = m_ds.dcb();
    if (int64_t(zdcom::outputBaud(line)) == s.extraBaud) {
        ZDS_LOG(3, "BaudRate is 115200. No need to change");
        return 0;
    }
    m_ctx.baudChanged = true;
    if (!command(m_ds, loader::commText(s.extraBaud), s.paramMs))
        return 0;   // the loader stays at its rate
    sleepMs(20);
    if (!setLine(m_ds, s.extraBaud))
        return 11;
    if (!sendByte(m_ds, loader::kFrameOk))
        return 11;
    uint8_t c = 0;
    if (!readByte(m_ds, 200, c) || c != loader::kFrameOk)
        ZDS_LOG(2, "******** Error: No reponse to change BaudRate ********");
    return 0;
}

int Engine::parameters(const strucUpdateBlock &b, bool extension, bool upgrade, uint32_t &frameSize)
{
    const EngineSettings &s = m_ctx.settings;
    strucUpdateProgress &p = *m_ctx.progress;
    progressStore(p.stepPercent[0], 100);
    setStep(p, 1, 1);
    discard(m_ds, 20);
    bool isDefault = false;
    // With no FrameSize setting the size is 512 and marked as default; only a default size may be
    // lowered to 256 later.
    frameSize = s.effectiveFrameSize(&isDefault);
    uint32_t frames = loader::frameCount(b.size, frameSize);
    const int startMs = extension ? 3000 : s.paramMs;
    const std::string tag = zdfw::tagOfBlockType(b.type);
    // The file type carries an address only for flash blocks that are upgraded, extension blocks
    // or package blocks.
    const bool withAddress = b.type == zdfw::BlockFlash && (upgrade || extension || m_efp);
    ZDS_LOG(3, "----------------Step 2: Settings Parameters(DataLens:%u, FileType:%s%s:%u,FrameSize:%u, Frames:%u)"
               "----------------", b.size, b.prefix, tag.c_str(), b.extra, frameSize, frames);
    if (!command(m_ds, loader::dataLensText(b.size), s.paramMs)) {
        ZDS_LOG(2, "Failed to get reponse");
        if (!m_ctx.baudChanged)
            return 11;
        ZDS_LOG(4, "********** Warning: Change BaudRate to 115200 and test **********");
        setLine(m_ds, s.extraBaud);
        discard(m_ds, 20);
        if (!command(m_ds, loader::dataLensText(b.size), s.paramMs))
            return 11;
    }
    if (!command(m_ds, loader::fileTypeText(b.prefix, tag, withAddress, b.extra), s.paramMs)
        || !command(m_ds, loader::frameSizeText(frameSize), s.paramMs)
        || !command(m_ds, loader::framesText(frames), s.paramMs))
        return 11;

    std::string answer;
    // When "start" is accepted, no erase is needed. Otherwise the first character of the reply
    // chooses the next step: '3' and '4' erase (and drop a default size to 256 first), '2' on an
    // extension block waits for a reset, and anything else fails with 11.
    if (command(m_ds, loader::kStart, startMs, &answer))
        return 0;
    const char start = answer.empty() ? 0 : answer[0];
    ZDS_LOG(3, "    >Start reponse:%02X(%c) ", unsigned(uint8_t(start)), start ? start : ' ');
    if ((start == '3' || start == '4') && isDefault && frameSize != 256) {
        frameSize = 256;
        frames = loader::frameCount(b.size, frameSize);
        if (!command(m_ds, loader::frameSizeText(frameSize), s.paramMs)
            || !command(m_ds, loader::framesText(frames), s.paramMs))
            return 11;
    }
    // For '4', every byte must be kErasing until kEraseDone arrives, each within 4000 ms.
    if (start == '4') {
        if (!command(m_ds, loader::kErase, 4000))
            return 11;
        while (true) {
            uint8_t c = 0;
            if (!readByte(m_ds, 4000, c))
                return 11;
            if (c == loader::kEraseDone)
                break;
            if (c != loader::kErasing)
                return 11;
        }
        discard(m_ds, 20);
        return 0;
    }
    if (start == '3')
        return command(m_ds, loader::kErase, 150000) ? 0 : 11;
    // The press-reset flag stays set while "retry" is answered with '2' for up to 10000 ms. Step 1
    // shows elapsed ms / 100, so 5000 ms shows 50 %.
    if (start == '2' && extension) {
        ZDS_LOG(3, "Retry...   Please press reset button on the scanner in %u ms.", 10000u);
        progressStore(p.pressReset, uint8_t(1));
        const auto began = Clock::now();
        std::string retry = "2";
        while (!retry.empty() && retry[0] == '2' && msSince(began) < 10000) {
            progressStore(p.stepPercent[1], int32_t(std::min<int64_t>(msSince(began) / 100, 100)));
            loader::sendCommand(m_ds, loader::kRetry, s.paramMs, retry);
        }
        progressStore(p.pressReset, uint8_t(0));
        ZDS_LOG(3, "%s=%i", "Erase", int(msSince(began)));
        return accepted(retry) ? 0 : 11;
    }
    return 11;
}

int Engine::sendData(const strucUpdateBlock &b, uint32_t frameSize)
{
    strucUpdateProgress &p = *m_ctx.progress;
    progressStore(p.stepPercent[1], 100);
    setStep(p, 2, 0);
    discard(m_ds, 0);
    ZDS_LOG(3, "----------------Step 3: Sending data ----------------");
    const uint32_t frames = loader::frameCount(b.size, frameSize);
    // Only a FUSendInterval of 1 to 200 ms pauses between frames.
    const int pause = m_ctx.settings.frameSleepMs();
    std::vector<uint8_t> frame;
    for (uint32_t i = 0; i < frames; ++i) {
        sleepMs(pause);
        // The product is computed in 64 bits, so i * 100 cannot overflow. It divides only inside
        // the loop, so zero frames never divides.
        progressStore(p.stepPercent[2], int32_t(uint64_t(i) * 100 / frames));
        uint8_t c = 0;
        if (!loader::dataFrame(b.data, b.size, frameSize, i, frame) || !m_ds.write(frame.data(), uint32_t(frame.size()))
            || !readByte(m_ds, 4000, c) || c != loader::kFrameOk) {
            ZDS_LOG(2, "data frame %u not taken", i);
            return 11;
        }
    }
    // After the last frame's acknowledgement, one more kFrameOk must arrive within 4000 ms.
    uint8_t c = 0;
    return readByte(m_ds, 4000, c) && c == loader::kFrameOk ? 0 : 11;
}

int Engine::programming(const strucUpdateBlock &b, bool extension, bool upgrade)
{
    strucUpdateProgress &p = *m_ctx.progress;
    progressStore(p.stepPercent[2], 100);
    setStep(p, 3, 0);
    ZDS_LOG(3, "----------------Step 4: Wait Update to complete ----------------");
    // The values 9990 to 9995 and 9998 of `extra` are used here only to choose the longer
    // allowance.
    const bool slowFlash = b.type == zdfw::BlockFlash && upgrade
                           && ((b.extra >= 9990 && b.extra <= 9995) || b.extra == 9998);
    // A 200 KiB block with no extra seconds is allowed 50 * 200 + 3000 = 13000 ms, or 103000 ms
    // when it is slow. A block under 1 KiB gets 3000 ms.
    const int64_t limit = int64_t(slowFlash ? 500 : 50) * (b.size / 1024)
                          + int64_t(m_ctx.settings.extraFlashSeconds) * 1000 + 3000;
    const auto began = Clock::now();
    auto start = began;
    while (true) {
        uint8_t c = 0;
        if (readByte(m_ds, 100, c)) {
            ZDS_LOG(4, "\t    Get reponse:%02X(%c)    ", unsigned(c), c >= 0x20 && c < 0x7F ? char(c) : ' ');
            if (c == loader::kProgrammed) {
                ZDS_LOG(3, "%s=%i", "Program", int(msSince(began)));
                return 0;
            }
            // Each kFrameOk restarts the timeout window, while `began` keeps the total time for
            // the log. Any other byte fails with 13.
            if (c == loader::kFrameOk) {
                start = Clock::now();
                continue;
            }
            return 13;
        }
        if (!upgrade && !extension && !m_efp)
            return 0;   // a local block not entered with "~upGrade~" may be programmed silently
        const int64_t percent = msSince(start) * 100 / limit;
        progressStore(p.stepPercent[3], int32_t(std::min<int64_t>(percent, 100)));
        if (percent >= 100)
            return 11;
    }
}

// A group ends at the last block or at the last local block; blocks inside a group only get the
// between-block command. At a group end, "exit" is sent (a refusal is only logged). The port is
// then either reconnected, or closed after an acknowledged "UpGrade" on the last block, and the
// saved COM line is put back.
void Engine::afterBlock(uint32_t index, bool extension, bool upgrade)
{
    strucUpdateProgress &p = *m_ctx.progress;
    const uint32_t next = index + 1;
    const bool groupEnd = next == m_count || next == m_local;
    if (!groupEnd) {
        betweenBlocks(index, upgrade);
        return;
    }
    const bool sendExit = m_efp ? !(m_mode == 3 && (upgrade || extension)) : (upgrade || extension);
    if (sendExit && !command(m_ds, loader::kExit, m_ctx.settings.exitMs))
        ZDS_LOG(2, " ************* Error:@Exit  !!!!!!!!!!!!!!!!");
    progressStore(p.stepPercent[3], 100);
    discard(m_ds, 10);
    // A reopened port or a loader that ran at the start is closed and reconnected, and the
    // function returns before the line settings are restored.
    if (m_ctx.reopened || m_ctx.loaderRanAtStart) {
        ZDS_LOG(3, "Close Port and Try to reconnect");
        m_ds.close();
        wait_and_reconnect(m_ctx, m_ds);   // its result does not decide the download
        return;
    }
    // The device leaves its loader after "~upGrade~"; closed once the last block is done
    // (closing at the local group's end would leave the extension blocks no port).
    if (m_ctx.upGradeAcked && next == m_count) {
        ZDS_LOG(3, "Close Port");
        m_ds.close();
    }
    if (m_isCom && m_lineSaved && m_ds.isOpen())
        m_ds.setDcb(m_savedLine);
    // When both groups exist, there is a 1 s pause after each group end.
    if (m_local && m_count > m_local)
        sleepMs(1000);
}

// The command between two blocks of one group; a refusal is only logged.
void Engine::betweenBlocks(uint32_t index, bool upgrade)
{
    const uint32_t next = index + 1;
    const char *text = nullptr;
    // Package mode 3 sends nothing between blocks and mode 1 always sends "next down". Inside the
    // local group, a package sends "next down" unless the finished block's group is 1, and a plain
    // download sends it only for upgraded blocks. Inside the extension group, "next block" follows
    // a 100 ms drain.
    if (m_efp && m_mode == 3) {
        text = nullptr;
    } else if (m_efp && m_mode == 1) {
        text = loader::kNextDown;
    } else if (next < m_local) {
        const bool nextDown = m_efp ? m_blocks[index].group != 1 : upgrade;
        text = nextDown ? loader::kNextDown : nullptr;
    } else {
        discard(m_ds, 100);
        text = loader::kNextBlock;
    }
    if (!text)
        return;
    if (!command(m_ds, text, m_ctx.settings.nextMs))
        ZDS_LOG(2, " ************* Error:@NextBlock  !!!!!!!!!!!!!!!!");
    progressStore(m_ctx.progress->stepPercent[3], 100);
}

int Engine::runBlock(uint32_t index)
{
    const strucUpdateBlock &b = m_blocks[index];
    strucUpdateProgress &p = *m_ctx.progress;
    progressStore(p.block, int32_t(index));
    setStep(p, 0, 0);
    // `extension` is passed by reference, because enterLoader can turn an extension block into a
    // local one. Such a block then waits for the loader below.
    bool extension = isExtension(index);
    // Group 0 takes the package's default; any other group upgrades only when it is 2.
    const bool upgrade = b.group == 0 ? m_upgradeDefault : b.group == 2;
    ZDS_LOG(3, "<<<----------------Step 1: Prepare  ---------------->>>");

    bool applicationRuns = false;
    const bool firstOfGroup = index == 0 || index == m_local;
    // Only the first block of each group is probed. Later blocks are already talking to the
    // loader, so they go straight to waiting for it.
    if (firstOfGroup) {
        if (int code = checking(extension, applicationRuns))
            return code;
        if (applicationRuns) {
            if (int code = enterLoader(b, extension, upgrade))
                return code;
        }
    }
    if (!extension && !(index == 0 && m_ctx.loaderRanAtStart)) {
        if (int code = waitForLoader(index))
            return code;
    }
    // The rate change is skipped when options flag bit 2 is set. In a plain download it runs for
    // local blocks and only for the first extension block.
    const bool mayChangeBaud =
        m_isCom && !(m_ctx.options.flags & 2u) && (m_efp || !extension || index == m_local);
    if (mayChangeBaud) {
        if (int code = changeBaud())
            return code;
    }
    uint32_t frameSize = 0;
    if (int code = parameters(b, extension, upgrade, frameSize))
        return code;
    if (int code = sendData(b, frameSize))
        return code;
    if (int code = programming(b, extension, upgrade))
        return code;
    afterBlock(index, extension, upgrade);
    return 0;
}

} // namespace

// Every setting has a default when it is absent; ExtraFlashSeconds is limited to 0 to 180.
EngineSettings EngineSettings::read()
{
    EngineSettings s;
    s.sendIntervalMs = readSetting("FUSendInterval", -1);
    s.kernelResponseMs = readSetting("KernelResponseTimeout", 500);
    s.nextMs = readSetting("NextTimeout", 500);
    s.exitMs = readSetting("ExitTimeout", 500);
    s.paramMs = readSetting("ParamTimeout", 2000);
    s.extraFlashSeconds = std::clamp(readSetting("ExtraFlashSeconds", 0), 0, 180);
    s.extraBaud = readSetting("ExtraBaudRate", 115200);
    s.frameSize = readSetting("FrameSize", 0);
    s.waitResetMs = readSetting("WaitResetTimeout", 3000);
    s.waitResetRepeat = readSetting("WaitResetRepeat", 7);
    return s;
}

// `isDefault` must not be null. A set size is limited to 32 to 32747, so 10 becomes 32 and 40000
// becomes 32747.
uint32_t EngineSettings::effectiveFrameSize(bool *isDefault) const
{
    *isDefault = frameSize == 0;
    if (frameSize == 0)
        return 512;
    return uint32_t(std::clamp(frameSize, 32, 32747));
}

int EngineSettings::frameSleepMs() const { return sendIntervalMs > 0 && sendIntervalMs <= 200 ? sendIntervalMs : 0; }

// No options means none to check. Given options must carry their own size, use only flag bits 2
// and 4, wait at most 60000 ms and have zero reserved fields; otherwise the result is 8.
int checkOptions(const strucUpdateOptions *o)
{
    if (!o)
        return 0;
    const bool zeros = o->zero0 == 0 && std::all_of(o->zero1, o->zero1 + sizeof o->zero1, [](uint8_t b) { return b == 0; });
    if (o->size != sizeof(strucUpdateOptions) || (o->flags & ~6u) != 0 || o->waitLoaderMs > 60000 || !zeros)
        return 8;
    return 0;
}

namespace {

std::mutex &usbDownloadLock()
{
    // The function-local static is created on first use, so every download that uses the guard
    // shares the same mutex.
    static std::mutex lock;
    return lock;
}

// The checks and the run both entries share; `efp` selects the package variant.
int runDownload(DataStream &ds, const strucUpdateBlock *blocks, uint32_t local, uint32_t extension, bool efp,
                uint32_t mode, strucUpdateProgress *progress, strucUpdateProgress *kernelProgress, bool upgradeDefault,
                const strucUpdateOptions *options)
{
    ZDS_LOG(3, "Enter %s", efp ? "upgrade_kernel_efp" : "upgrade_kernel");
    const uint32_t count = local + extension;
    const uint32_t most = efp ? kMaxBlocks : 4;
    // A plain download takes 1 to 4 blocks, and its extension blocks must be flash. A package
    // takes up to kMaxBlocks. A kernel progress record is allowed only alone and for a single
    // block. Argument errors give 8 before a closed port gives 3.
    bool valid = blocks && count >= 1 && count <= most && local <= most && extension <= most
                 && checkOptions(options) == 0;
    if (kernelProgress && (progress || count != 1))
        valid = false;
    for (uint32_t i = 0; valid && i < count; ++i) {
        const strucUpdateBlock &b = blocks[i];
        if (!b.data || b.size == 0 || b.type < 1 || b.type > 4 || (!efp && i >= local && b.type != zdfw::BlockFlash))
            valid = false;
    }
    if (!valid) {
        ZDS_LOG(2, "%s=%i", "error", 8);
        return 8;
    }
    if (!ds.isOpen())
        return 3;

    DownloadContext ctx;
    strucUpdateProgress own{};
    // Progress goes to the caller's record, else the kernel record, else a local one that lives
    // for the whole run.
    ctx.progress = progress ? progress : kernelProgress ? kernelProgress : &own;
    zdfw::clearProgress(*ctx.progress);
    const bool typedExtension = efp && mode != 2;
    for (uint32_t i = 0; i < count; ++i)
        progressStore(ctx.progress->blockType[i], uint8_t(i >= local && !typedExtension ? 16 : blocks[i].type));
    if (options)
        ctx.options = *options;
    ctx.settings = EngineSettings::read();

    const int code = Engine(ctx, ds, blocks, local, count, upgradeDefault, efp, mode).run();
    // After a failure, "exit" is sent to a still-open port with a 100 ms limit, and its reply is
    // ignored, so that the download's own code is what gets returned.
    if (code) {
        if (ds.isOpen()) {
            std::string ignored;
            loader::sendCommand(ds, loader::kExit, 100, ignored);
        }
        ZDS_LOG(2, "%s=%i", "error", code);
    }
    return code;
}

} // namespace

DownloadContext::DownloadContext() = default;
DownloadContext::~DownloadContext() = default;

// The lock is deferred and taken only for DataPipe, HidPos and HidPosMi ports, so other port kinds
// never wait for a USB download.
UsbDownloadGuard::UsbDownloadGuard(const DataStream &ds) : m_lock(usbDownloadLock(), std::defer_lock)
{
    const PortKind kind = ds.portKind();
    if (kind == DataPipe || kind == HidPos || kind == HidPosMi)
        m_lock.lock();
}

int upgrade_kernel(DataStream &ds, const strucUpdateBlock *blocks, uint32_t local, uint32_t extension,
                   strucUpdateProgress *progress, strucUpdateProgress *kernelProgress, bool upgradeDefault,
                   const strucUpdateOptions *options)
{
    return runDownload(ds, blocks, local, extension, false, 0, progress, kernelProgress, upgradeDefault, options);
}

int upgrade_kernel_efp(DataStream &ds, const strucUpdateBlock *blocks, uint32_t local, uint32_t extension,
                       uint32_t mode, strucUpdateProgress *progress, strucUpdateProgress *kernelProgress,
                       bool upgradeDefault, const strucUpdateOptions *options)
{
    return runDownload(ds, blocks, local, extension, true, mode, progress, kernelProgress, upgradeDefault, options);
}

} // namespace zds
