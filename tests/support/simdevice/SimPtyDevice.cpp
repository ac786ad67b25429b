/*
 * Simulates a serial device on a Linux pseudo-terminal: the master side is served by one
 * background thread, and a COM<n> symlink in the configured folder points the host under test at
 * the slave side. The thread polls an eventfd together with the master; setters write to the
 * eventfd so that the thread re-reads their state. Incoming bytes go to handleInput, which answers
 * probes, the 7E00 query and command frames through the device model and queues the replies in
 * m_out. The thread then writes m_out, or a generated pattern stream, to the master, paced to the
 * configured baud if asked. Frames whose code has a registered script are collected under the lock
 * and run by runScript after the lock is released; delayed replies and pushes wait in m_timed
 * until they are due. Shared state sits behind m_lock, and m_changed wakes waiters whenever bytes
 * arrive, are written or the pty closes.
 */
#include "SimPtyDevice.h"

#include "SimFrames.h"

#include <QDir>
#include <QFile>

#include <asm/termbits.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zdsim {

namespace {
using Clock = std::chrono::steady_clock;
}

SimPtyDevice::SimPtyDevice(const QString &comFolder, int comNumber)
    : m_comFolder(comFolder), m_comNumber(comNumber)
{
    // A non-blocking eventfd: each write adds to its counter and one read clears it, so several
    // wakes before the thread runs collapse into one. If it cannot be created, start refuses to
    // run.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

SimPtyDevice::~SimPtyDevice()
{
    stop();
    // The eventfd is closed only after stop has joined the thread, so the thread never polls a
    // closed descriptor.
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

QString SimPtyDevice::linkPath() const
{
    // For example, folder "/tmp/x" and number 3 give "/tmp/x/COM3".
    return QDir(m_comFolder).filePath(QStringLiteral("COM%1").arg(m_comNumber));
}

QString SimPtyDevice::slavePath() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_slavePath;
}

bool SimPtyDevice::openPty()
{
    // The master is non-blocking so the serving thread's read and write return at once. O_NOCTTY
    // keeps it from becoming a controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0)
            ::close(master);
        return false;
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    // The slave side is held open for the pty's lifetime, so it stays open between the host's own
    // opens and closes of the port.
    const int hold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // Any earlier link is removed first, because QFile::link fails when the target name already
    // exists.
    QFile::remove(linkPath());
    // On any failure, every descriptor opened here is closed and no member is changed.
    if (hold < 0 || !QFile::link(QString::fromLocal8Bit(name), linkPath())) {
        if (hold >= 0)
            ::close(hold);
        ::close(master);
        return false;
    }
    // Published under the lock, because the serving thread and the getters read these members from
    // other threads.
    std::lock_guard<std::mutex> guard(m_lock);
    m_master = master;
    m_slaveHold = hold;
    m_slavePath = QString::fromLocal8Bit(name);
    return true;
}

void SimPtyDevice::closePty()
{
    std::lock_guard<std::mutex> guard(m_lock);
    closePtyLocked();
}

void SimPtyDevice::closePtyLocked()
{
    // Clears the reboot flag, queued output, partial frames, a stream in progress, collected
    // script payloads and timed pushes, so a reopened pty starts clean. Received bytes, scripts
    // and the model are kept.
    m_rebooting = false;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveHold >= 0)
        ::close(m_slaveHold);
    m_master = m_slaveHold = -1;
    m_slavePath.clear();
    m_out.clear();
    m_frameBuffer.clear();
    m_streamTotal = m_streamNext = 0;
    m_scripted.clear();
    m_timed.clear();
    QFile::remove(linkPath());
}

bool SimPtyDevice::start()
{
    // A second start while running does nothing and reports success.
    if (m_thread.joinable())
        return true;
    if (m_wakeFd < 0 || !openPty())
        return false;
    // m_quit is reset so that a device stopped earlier can be started again, because the joined
    // thread is no longer joinable.
    m_quit = false;
    m_thread = std::thread(&SimPtyDevice::run, this);
    return true;
}

void SimPtyDevice::stop()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Set under the lock because run checks it under the lock at the top of each loop. The
            // wake makes poll return even when it has no timeout.
            m_quit = true;
        }
        wake();
        m_thread.join();
    }
    // The pty is closed after the join, so the thread cannot be inside a read or write on it.
    closePty();
}

void SimPtyDevice::vanish()
{
    // The wake makes run take a new snapshot with m_master at -1, so it stops polling the closed
    // descriptor.
    closePty();
    wake();
}

bool SimPtyDevice::comeBack()
{
    // The new pty gets a new slave path, and the link is re-pointed at it. The host must reopen
    // the port through the link.
    const bool ok = openPty();
    wake();
    return ok;
}

void SimPtyDevice::wake()
{
    // An eventfd write takes an 8-byte counter value. Its result is ignored: a counter that is
    // already non-zero wakes the thread anyway.
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
}

void SimPtyDevice::setLine(uint32_t baud, bool twoStopBits)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Input is answered only while the host's settings on the pty match this baud and stop-bit
    // choice (see lineMatches).
    m_baud = baud;
    m_twoStopBits = twoStopBits;
}

void SimPtyDevice::setAnswering(bool answering)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // When false, input is still recorded in m_received but nothing is answered.
    m_answering = answering;
}

void SimPtyDevice::changeModel(const std::function<void(SimDeviceModel &)> &change)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // change runs with m_lock held, so it must not call any locking method of this device, because
    // std::mutex is not recursive.
    change(m_model);
}

void SimPtyDevice::setDetectAnswers(const DetectAnswers &answers)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_detect = answers;
}

void SimPtyDevice::setPaced(bool paced)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_paced = paced;
}

void SimPtyDevice::setReading(bool reading)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // When false, the master is not polled for input, so the host's bytes wait in the pty
        // buffer. The wake makes the poll set change at once.
        m_reading = reading;
    }
    wake();
}

void SimPtyDevice::setCodeScript(const QString &code, SimCodeScript script)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A null script removes the code's entry, and frames for that code then go to the model.
    if (script)
        m_scripts.insert(code, std::move(script));
    else
        m_scripts.remove(code);
}

// The payload is a prefix, a six-character code and a parameter that ends at ';'. For example,
// "@XYZABC5;" runs the script for "XYZABC" with parameter "5". The script runs without m_lock, and
// its answer is queued afterwards.
void SimPtyDevice::runScript(const QByteArray &payload)
{
    // payload[0] exists because handleInput collects only payloads of at least seven bytes.
    const char prefix = payload[0];
    const QString code = QString::fromLatin1(payload.mid(1, 6));
    SimCodeScript script;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        script = m_scripts.value(code);
        if (!script) { // removed meanwhile: the model answers
            m_out += m_model.answer(1, payload);
            return;
        }
    }
    QByteArray parameter = payload.mid(7);
    const int end = parameter.indexOf(';');
    if (end >= 0)
        parameter.truncate(end);
    const SimScriptedAnswer answer = script(parameter);
    std::lock_guard<std::mutex> guard(m_lock);
    // The pty may have closed while the script ran; the answer is then discarded.
    if (m_master < 0)
        return;
    // Drop closes the pty as vanish does, and waiters are notified so they see the closed line.
    if (answer.reply == SimScriptedAnswer::Reply::Drop) {
        closePtyLocked();
        m_changed.notify_all();
        return;
    }
    QByteArray reply;
    // Ack carries the prefix, code, value and ACK, and Nak carries the prefix, code and NAK, each
    // inside a 7E01 reply. Any other reply kind sends nothing, but its pushes are still scheduled.
    if (answer.reply == SimScriptedAnswer::Reply::Ack)
        reply = SimFrames::reply7E01(QByteArray(1, prefix) + code.toLatin1() + answer.value + '\x06');
    else if (answer.reply == SimScriptedAnswer::Reply::Nak)
        reply = SimFrames::reply7E01(QByteArray(1, prefix) + code.toLatin1() + '\x15');
    // A negative delay counts as zero. Push offsets are measured from this due time, not from now.
    const auto due = Clock::now() + std::chrono::milliseconds(std::max(0, answer.delayMs));
    auto schedule = [this](Clock::time_point when, const QByteArray &bytes) {
        // After everything due at the same time or earlier: pushes keep the order they were made in.
        auto at = std::upper_bound(m_timed.begin(), m_timed.end(), when,
                                   [](Clock::time_point t, const auto &entry) { return t < entry.first; });
        m_timed.insert(at, {when, bytes});
    };
    if (!reply.isEmpty()) {
        // A delayed reply goes through m_timed and leaves only after everything queued before it.
        // An undelayed reply is added straight to m_out.
        if (answer.delayMs > 0)
            schedule(due, reply);
        else
            m_out += reply;
    }
    // For example, delayMs 100 with push offsets 0 and 50 puts the pushes at now+100 ms and
    // now+150 ms.
    for (const auto &push : answer.pushes)
        schedule(due + std::chrono::milliseconds(std::max(0, push.first)), push.second);
}

// Called with m_lock held. Moves every due entry into m_out in time order and returns the
// milliseconds until the next entry, or -1 when none remain.
int SimPtyDevice::releaseTimed()
{
    const auto now = Clock::now();
    size_t n = 0;
    while (n < m_timed.size() && m_timed[n].first <= now)
        m_out += m_timed[n++].second;
    m_timed.erase(m_timed.begin(), m_timed.begin() + std::ptrdiff_t(n));
    if (m_timed.empty())
        return -1;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_timed.front().first - now).count();
    // duration_cast rounds down, so 1 is added: a gap of 3.4 ms becomes 3 + 1 = 4. This way poll
    // does not wake just before the entry is due. The result is at least 1.
    return int(std::max<int64_t>(1, wait + 1));
}

void SimPtyDevice::send(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_out.append(bytes.constData(), bytes.size());     // a copy of its own, not a shared one
    }
    wake();
}

bool SimPtyDevice::waitSent(int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // True once m_out is empty. Pattern-stream bytes and timed pushes not yet due are not counted.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_out.isEmpty(); });
}

std::chrono::steady_clock::time_point SimPtyDevice::lastWriteBegan() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastWriteBegan;
}

void SimPtyDevice::stream(int64_t total)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_streamTotal = total;
        m_streamNext = 0;
        // m_streamed is reset with the stream, so waitStreamed measures only this stream.
        m_streamed = 0;
    }
    wake();
}

bool SimPtyDevice::waitStreamed(int64_t total, int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_streamed.load() >= total; });
}

QByteArray SimPtyDevice::received() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

void SimPtyDevice::clearReceived()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_received.clear();
}

bool SimPtyDevice::waitReceived(int count, int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Counts every byte recorded since the last clearReceived, including probes and input that was
    // not answered.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_received.size() >= count; });
}

// Reads back, through the master, the settings the host made on the pty. With BOTHER the baud is
// c_ospeed; otherwise only five standard codes are mapped and any other code leaves the baud at 0.
// For example, B115200 gives 115200 and B4800 gives 0.
bool SimPtyDevice::slaveLine(SlaveLine *line) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    struct termios2 t{};
    if (m_master < 0 || ioctl(m_master, TCGETS2, &t) != 0)
        return false;
    line->baud = (t.c_cflag & CBAUD) == BOTHER ? t.c_ospeed : 0;
    if ((t.c_cflag & CBAUD) != BOTHER) {
        static const struct { unsigned code, rate; } rates[] = {{B9600, 9600}, {B19200, 19200}, {B38400, 38400},
                                                                {B57600, 57600}, {B115200, 115200}};
        for (const auto &r : rates)
            if ((t.c_cflag & CBAUD) == r.code)
                line->baud = r.rate;
    }
    line->cflag = t.c_cflag;
    line->iflag = t.c_iflag;
    line->lflag = t.c_lflag;
    line->oflag = t.c_oflag;
    return true;
}

// Called with m_lock held.
bool SimPtyDevice::lineMatches() const
{
    struct termios2 t{};
    if (m_master < 0 || ioctl(m_master, TCGETS2, &t) != 0)
        return false;
    // A standard speed code counts here as baud 0, so it matches only when m_baud is 0.
    const uint32_t baud = (t.c_cflag & CBAUD) == BOTHER ? t.c_ospeed : 0;
    return baud == m_baud && bool(t.c_cflag & CSTOPB) == m_twoStopBits;
}

// Called with m_lock held.
void SimPtyDevice::handleInput(const char *data, int size)
{
    // Every byte is recorded before any check, even when the device is not answering.
    m_received.append(data, size);
    if (!m_answering)
        return;
    // A lone '?' between frames is the loader probe, answered with a single raw byte.
    if (m_frameBuffer.isEmpty() && size > 0 && QByteArray(data, size) == QByteArray(size, '?')) {
        if (lineMatches())
            for (int i = 0; i < size; ++i)
                m_out += m_model.identity.probeAnswer;
        return;
    }
    m_frameBuffer.append(data, size);
    // The 7E00 settings query has no command frame of its own: answered here, before the cut.
    static const QByteArray query7E00("\x7E\x00\x00\x05\x33\x48\x30\x34\x30\xB5", 10);
    // Each occurrence is cut out wherever it sits in the buffer, even mid-frame, and before
    // framing. It is removed even when it is not answered.
    for (int at = m_frameBuffer.indexOf(query7E00); at >= 0; at = m_frameBuffer.indexOf(query7E00)) {
        m_frameBuffer.remove(at, query7E00.size());
        if (!lineMatches() || !m_detect.answer7E00)
            continue;
        // The body is clamped to 1..65536. Its length minus one is sent big-endian in two bytes: a
        // body of 300 gives 0x01 0x2B, then 300 pattern bytes from offset 0.
        const int body = std::max(1, std::min(m_detect.body7E00, 65536));
        m_out += char(0x02);
        m_out += char(0x00);
        m_out += char(((body - 1) >> 8) & 0xFF);
        m_out += char((body - 1) & 0xFF);
        for (int i = 0; i < body; ++i)
            m_out += char(patternByte(i));
    }
    CommandFrame frame;
    // takeCommandFrame removes each whole frame from the buffer. Frames that arrive while the line
    // does not match are consumed and dropped.
    while (SimFrames::takeCommandFrame(m_frameBuffer, frame)) {
        if (!lineMatches())
            continue;
        if (frame.kind == 1 && frame.payload == "@___?") {
            // The settings query: its echo with ENQ, or the old way's '!'.
            m_out += m_detect.oldWay ? QByteArray("!") : QByteArray("\x02\x01" "0000@___?\x05;\x03", 14);
            continue;
        }
        // The reboot is acknowledged first. run closes the pty only once m_out has drained, so the
        // acknowledgement reaches the host.
        if (frame.kind == 1 && frame.payload.toUpper().contains("REBOOT")) {
            m_out += SimFrames::reply7E01(frame.payload + '\x06');
            m_rebooting = true;
            continue;
        }
        // A payload with an '@' or '#' prefix and a registered code is not answered here. It is
        // queued for run, which calls runScript after releasing m_lock.
        if (frame.kind == 1 && frame.payload.size() >= 7 && (frame.payload[0] == '@' || frame.payload[0] == '#')
            && m_scripts.contains(QString::fromLatin1(frame.payload.mid(1, 6)))) {
            m_scripted << frame.payload;
            continue;
        }
        m_out += m_model.answer(frame.kind, frame.payload);
    }
}

void SimPtyDevice::run()
{
    char input[4096];
    std::vector<uint8_t> chunk(65536);
    // The pacing window restarts whenever there is nothing to send or pacing is off, so idle time
    // never builds up credit for a burst.
    auto paceStart = Clock::now();
    int64_t pacedBytes = 0;
    for (;;) {
        int master;
        bool reading, haveOutput, paced;
        uint32_t baud;
        int timedWait;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_quit)
                return;
            timedWait = releaseTimed();
            master = m_master;
            reading = m_reading;
            haveOutput = !m_out.isEmpty() || m_streamNext < m_streamTotal;
            paced = m_paced;
            baud = m_baud;
        }
        if (!haveOutput || !paced) {
            paceStart = Clock::now();
            pacedBytes = 0;
        }
        int timeout = -1;
        size_t allowed = chunk.size();
        if (haveOutput && paced && baud > 0) {
            // 10 bits a byte: what the line could have carried since the pacing started.
            const double seconds = std::chrono::duration<double>(Clock::now() - paceStart).count();
            // For example, at 9600 baud, 0.5 s after paceStart the line could carry 480 bytes; the
            // bytes already written are subtracted. A budget of zero asks for a 1 ms retry and no
            // POLLOUT.
            const int64_t budget = int64_t(seconds * baud / 10.0) - pacedBytes;
            allowed = size_t(std::max<int64_t>(0, std::min<int64_t>(budget, int64_t(chunk.size()))));
            if (allowed == 0)
                timeout = 1;
        }
        // Poll waits no longer than the earlier of the pacing retry and the next timed push.
        if (timedWait >= 0 && (timeout < 0 || timedWait < timeout))
            timeout = timedWait;
        // Without a pty, only the eventfd is polled, so the thread sleeps until a wake or a
        // timeout.
        struct pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {master, short((reading ? POLLIN : 0)
                                                                      | (haveOutput && allowed ? POLLOUT : 0)), 0}};
        const int rc = ::poll(fds, master >= 0 ? 2 : 1, timeout);
        // EINTR is retried; any other poll error ends the thread.
        if (rc < 0 && errno != EINTR)
            return;
        if (fds[0].revents) {
            // The eventfd is drained so that the next poll blocks again.
            uint64_t value;
            (void)!::read(m_wakeFd, &value, sizeof value);
        }
        if (master < 0 || rc <= 0)
            continue;
        QList<QByteArray> scripted;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The pty may have been closed or replaced since the snapshot. The revents then belong
            // to the old descriptor, so this pass is skipped.
            if (m_master != master)
                continue;
            if (fds[1].revents & POLLIN) {
                const ssize_t n = ::read(master, input, sizeof input);
                if (n > 0) {
                    handleInput(input, int(n));
                    m_changed.notify_all();
                }
            }
            if ((fds[1].revents & POLLOUT) && allowed > 0) {
                size_t n = 0;
                // Queued replies come before the pattern stream, which continues once m_out is
                // empty.
                const bool fromQueue = !m_out.isEmpty();
                if (fromQueue) {
                    n = std::min(allowed, size_t(m_out.size()));
                    std::memcpy(chunk.data(), m_out.constData(), n);
                } else {
                    n = size_t(std::min<int64_t>(int64_t(allowed), m_streamTotal - m_streamNext));
                    // The cursor starts at m_streamNext, so after a short write the pattern
                    // continues exactly where it stopped.
                    PatternCursor cursor(m_streamNext);
                    for (size_t i = 0; i < n; ++i)
                        chunk[i] = cursor.next();
                }
                // The time is taken just before the write, for lastWriteBegan.
                m_lastWriteBegan = Clock::now();
                const ssize_t written = ::write(master, chunk.data(), n);
                if (written > 0) {
                    if (fromQueue) {
                        // Only the bytes the write accepted are removed; the rest is retried on a
                        // later pass.
                        m_out.remove(0, int(written));
                    } else {
                        m_streamNext += written;
                        m_streamed = m_streamNext;
                    }
                    pacedBytes += written;
                    m_changed.notify_all();
                }
            }
            // The pty closes only after the reboot reply has fully drained.
            if (m_rebooting && m_out.isEmpty())
                closePtyLocked();
            // The payloads are swapped out so that runScript, which takes m_lock itself, can run
            // them after the lock is released.
            scripted.swap(m_scripted);
        }
        for (const QByteArray &payload : qAsConst(scripted))
            runScript(payload);
        // Waiters are notified again, because the scripts may have queued output or closed the
        // pty.
        if (!scripted.isEmpty()) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_changed.notify_all();
        }
    }
}

} // namespace zdsim
