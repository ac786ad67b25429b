/*
 * Simulates a device's firmware loader on a byte stream. feed() buffers host bytes and sorts them
 * by mode and first byte: '?' prompts, 0x7E entry or device command frames, 0x02 loader command
 * frames, '*' rate checks, and raw data frames while in Data mode. Loader commands set a block's
 * parameters; >Start, >Retry or >Erase lead into data mode, and after the last frame program()
 * sends progress stars and an end marker and records the block. Every answer leaves through the
 * output signal, and protocol breaches are recorded as violations instead of refused.
 * SimFirmwareLoaderServer runs the loader on its own thread behind a TCP server, and a reboot
 * closes and reopens the listening port.
 */
#include "SimFirmwareLoader.h"

#include <chrono>

#include "SimFrames.h"

#include <QHostAddress>
#include <mutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <zlib.h>

namespace zdsim {

namespace {

// The loader checks with zlib's CRC-32, so a fault in the kit's own CRC code cannot hide.
quint32 crcOf(const QByteArray &bytes, int size)
{
    // Starts from 0, so this is the standard CRC-32 of the first `size` bytes; `size` must not
    // exceed bytes.size().
    return quint32(::crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(size)));
}

// Reads four big-endian bytes, e.g. 00 00 01 02 gives 258; the caller must make sure four bytes
// exist at p.
quint32 be32(const char *p)
{
    return quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8 | quint8(p[3]);
}

// The inverse of be32: 258 becomes 00 00 01 02.
QByteArray putBe32(quint32 v)
{
    QByteArray out(4, '\0');
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
    return out;
}

// Only non-empty all-digit text passes, so a sign or a space is refused before toUInt runs; toUInt
// then fails past 32 bits, e.g. "4294967296". On a non-digit, `value` is left untouched.
bool parseUnsigned(const QByteArray &text, quint32 &value)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    value = text.toUInt(&ok);
    return ok;
}

} // namespace

SimFirmwareLoader::SimFirmwareLoader(QObject *parent) : QObject(parent) {}

// A negative block arms the fault for every block (see faultHere); `frame` matters only to the
// per-frame data faults.
void SimFirmwareLoader::setFault(Fault fault, int block, int frame)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_fault = fault;
    m_faultBlock = block;
    m_faultFrame = frame;
}

// `answer` is the character sent for >Start: '0' enters data mode at once, '2' makes >Retry count
// down m_retries, and '3' makes >Erase finish with its own answer; the dots and gap shape the '.'
// progress after >Erase.
void SimFirmwareLoader::setStartAnswer(char answer, int eraseDots, int gapMs)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_startAnswer = answer;
    m_eraseDots = eraseDots;
    m_eraseGapMs = gapMs;
}

void SimFirmwareLoader::setProgramming(int stars, int gapMs)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_stars = stars;
    m_starGapMs = gapMs;
}

// While held, programming's end marker collects in m_heldEnd instead of being sent. Releasing
// swaps it out under the lock and emits it after the lock is dropped.
void SimFirmwareLoader::holdProgrammingEnd(bool hold)
{
    QByteArray kept;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_holdEnd = hold;
        if (!hold)
            kept.swap(m_heldEnd);
    }
    // Sent from the loader's own thread, where its connection lives.
    if (!kept.isEmpty())
        QMetaObject::invokeMethod(this, [this, kept] { emit output(kept); }, Qt::QueuedConnection);
}

void SimFirmwareLoader::setStepAnswerAsFrame(bool frame)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_stepAsFrame = frame;
}

void SimFirmwareLoader::setWrongReplyCrc(bool wrong)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_wrongCrc = wrong;
}

// The change runs under m_lock, which is a non-recursive std::mutex, so it must not call any
// locking member of this object.
void SimFirmwareLoader::changeModel(const std::function<void(SimDeviceModel &)> &change)
{
    std::lock_guard<std::mutex> locker(m_lock);
    change(m_model);
}

QList<QByteArray> SimFirmwareLoader::deviceCommands() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_deviceCommands;
}

QStringList SimFirmwareLoader::events() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_events;
}

QList<SimFirmwareLoader::Block> SimFirmwareLoader::blocks() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_blocks;
}

QStringList SimFirmwareLoader::violations() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_violations;
}

qint64 SimFirmwareLoader::bytesReceived() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_bytesReceived;
}

// Empties the records and restarts block counting; settings and the current mode stay as they are.
void SimFirmwareLoader::clear()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_bytesReceived = 0;
    m_deviceCommands.clear();
    m_events.clear();
    m_blocks.clear();
    m_violations.clear();
    m_blockIndex = 0;
}

// m_mode and m_input are left outside the lock because they are used only on the loader's own
// thread, which is where the server calls this.
void SimFirmwareLoader::reset()
{
    m_mode = Mode::Application;
    m_input.clear();
    std::lock_guard<std::mutex> locker(m_lock);
    m_blockIndex = 0;
}

// The device comes back waiting for loader commands, with no entry frame needed, as after a
// ~upDate~ reboot.
void SimFirmwareLoader::resetIntoLoader()
{
    reset();
    m_mode = Mode::Loader;
}

// With `reboot` set, ~upDate~ triggers a reboot instead of an ACK, and the port stays closed for
// `downMs`.
void SimFirmwareLoader::setRebootOnUpDate(bool reboot, int downMs)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_rebootOnUpDate = reboot;
    m_rebootDownMs = downMs;
}

void SimFirmwareLoader::setRebootOnExit(bool reboot)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_rebootOnExit = reboot;
}

// Set by a ~upDate~ reboot and cleared by an @Exit reboot; the server reads it to decide how the
// device comes back.
bool SimFirmwareLoader::rebootsIntoLoader() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_rebootIntoLoader;
}

void SimFirmwareLoader::setRetries(int retries)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_retries = retries;
}

void SimFirmwareLoader::setLineRateProbe(const std::function<quint32()> &probe)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_lineRate = probe;
}

void SimFirmwareLoader::setUpBlockRate(quint32 rate)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_upBlockRate = rate;
}

int SimFirmwareLoader::rebootDownMs() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_rebootDownMs;
}

// Matches when the armed fault is this one and its block is either any (negative) or the current
// index, which program() advances per programmed block. E.g. setFault(RefuseStart, 1) refuses only
// the second block's >Start.
bool SimFirmwareLoader::faultHere(Fault fault) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_fault == fault && (m_faultBlock < 0 || m_faultBlock == m_blockIndex);
}

// The frame is the zero-based index of the data frame in the current block.
bool SimFirmwareLoader::faultHere(Fault fault, int frame) const
{
    return faultHere(fault) && m_faultFrame == frame;
}

void SimFirmwareLoader::setLatePrompts(int ms)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_latePromptMs = ms;
}

// From the second '?' of a run onward, '<' answers are stored rather than sent, and released at
// the point named here.
void SimFirmwareLoader::setHeldPrompts(HeldPrompts until)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_heldPromptsUntil = until;
}

// Returns the stored prompts only at the configured release point, so a call at any other point
// returns empty and leaves them stored.
QByteArray SimFirmwareLoader::takeHeldPrompts(HeldPrompts at)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (m_heldPromptsUntil != at)
        return QByteArray();
    QByteArray held;
    held.swap(m_heldPrompts);
    return held;
}

void SimFirmwareLoader::violation(const QString &what)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_violations.append(what);
}

// The timer belongs to this object, so it fires on the loader's thread and is dropped if the
// loader is deleted first.
void SimFirmwareLoader::later(int ms, const QByteArray &bytes)
{
    QTimer::singleShot(ms, this, [this, bytes] { emit output(bytes); });
}

// The hold flag is checked when the timer fires rather than when it is scheduled, so holding can
// start after programming has begun.
void SimFirmwareLoader::endProgrammingLater(int ms, const QByteArray &bytes)
{
    QTimer::singleShot(ms, this, [this, bytes] {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            if (m_holdEnd) {
                m_heldEnd += bytes;
                return;
            }
        }
        emit output(bytes);
    });
}

// Each pass of the loop consumes at least one byte or returns to wait for more, so partial frames
// stay in m_input for the next call. In Data mode the first-byte sorting is skipped, because data
// frames are raw.
void SimFirmwareLoader::feed(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_bytesReceived += bytes.size();
    }
    m_input += bytes;
    while (!m_input.isEmpty()) {
        if (m_mode == Mode::Data) {
            if (!takeDataFrame())
                return;
            continue;
        }
        const char c = m_input.at(0);
        // Counts consecutive '?' bytes; any other byte ends the run.
        if (c != '?')
            m_promptsInRow = 0;
        if (c == '?') {
            m_input.remove(0, 1);
            int delay = 0;
            bool hold = false;
            {
                std::lock_guard<std::mutex> locker(m_lock);
                const bool again = m_promptsInRow++ > 0;
                delay = again ? m_latePromptMs : 0;
                hold = again && m_heldPromptsUntil != HeldPrompts::None;
            }
            // The application answers '?' with '!', and the loader answers with '<' unless
            // NoLoaderPrompt is armed.
            if (m_mode == Mode::Application)
                emit output("!");
            else if (!faultHere(Fault::NoLoaderPrompt)) {
                if (hold) {
                    std::lock_guard<std::mutex> locker(m_lock);
                    m_heldPrompts.append('<');
                } else if (delay > 0)
                    later(delay, "<");
                else
                    emit output("<");
            }
        } else if (c == 0x7E) {
            // A second byte is needed to tell an entry frame (0x7E 0x00) from a device command
            // frame.
            if (m_input.size() < 2)
                return;
            const bool entry = m_input.at(1) == 0;
            // Device command frames are served only by the application. In the loader they count
            // as a violation, and a single byte is dropped so parsing can resync.
            if (!entry && m_mode == Mode::Application) {
                if (!takeDeviceFrame())
                    return;
            } else if (!entry) {
                violation(QStringLiteral("command frame while the loader runs"));
                m_input.remove(0, 1);
            } else if (!takeEntryFrame()) {
                return;
            }
        } else if (c == 0x02) {
            if (!takeCommandFrame())
                return;
        } else if (c == '*' && m_mode == Mode::Loader) {
            // The host's check after a rate change: echoed, when it comes at the new rate.
            m_input.remove(0, 1);
            std::function<quint32()> probe;
            {
                std::lock_guard<std::mutex> locker(m_lock);
                m_events.append(QStringLiteral("<rate check>"));
                probe = m_lineRate;
            }
            // Without a probe the check passes unverified. m_switchedRate is cleared so a later
            // '*' is not compared again.
            const quint32 rate = probe ? probe() : 0;
            if (probe && m_switchedRate && rate != m_switchedRate)
                violation(QStringLiteral("rate check at %1 baud, the device runs at %2").arg(rate).arg(m_switchedRate));
            m_switchedRate = 0;
            emit output("*");
        } else {
            // Any byte that is not understood, including '*' outside the loader, is dropped one at
            // a time.
            violation(QStringLiteral("unexpected byte 0x%1").arg(quint8(c), 2, 16, QLatin1Char('0')));
            m_input.remove(0, 1);
        }
    }
}

// A false return from SimFrames::takeCommandFrame is passed up, so feed waits for more bytes.
bool SimFirmwareLoader::takeDeviceFrame()
{
    CommandFrame frame;
    if (!SimFrames::takeCommandFrame(m_input, frame))
        return false;
    QByteArray reply;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_deviceCommands.append(frame.payload);
        // The model answers under the lock, so a changeModel call cannot run in the middle. The
        // garbage modes replace only non-empty replies.
        reply = m_model.answer(frame.kind, frame.payload);
        if (m_garbage == Garbage::Unframed && !reply.isEmpty())
            reply = QByteArray("\x7E\x01" "0000garbage;\x03");   // a host's frame start, never a reply's
        else if (m_garbage == Garbage::Unparsable && !reply.isEmpty())
            // A reply frame naming the command where a reply does, but without its '@' or '#'
            // and with no tags: the host takes it as the answer and cannot parse it.
            reply = QByteArray("\x02\x01" "0000!") + frame.payload.mid(1, 6) + QByteArray("\xff\xfe;\x03", 4);
    }
    if (!reply.isEmpty())
        emit output(reply);
    return true;
}

void SimFirmwareLoader::setGarbageReplies(Garbage garbage)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_garbage = garbage;
}

// The layout is 0x7E 0x00, a big-endian 16-bit length, the text, then a check byte equal to 0xFF
// XOR every byte from the 0x00 through the text. E.g. text "A": 0xFF^0x00^0x00^0x01^0x41 = 0xBF.
bool SimFirmwareLoader::takeEntryFrame()
{
    if (m_input.size() < 4)
        return false;
    if (m_input.at(1) != 0) {
        violation(QStringLiteral("0x7E not followed by 0x00"));
        m_input.remove(0, 1);
        return true;
    }
    const int length = int(quint8(m_input.at(2))) << 8 | quint8(m_input.at(3));
    if (m_input.size() < 4 + length + 1)
        return false;
    const QByteArray frame = m_input.left(4 + length + 1);
    m_input.remove(0, frame.size());
    quint8 check = 0xFF;
    for (int i = 1; i < frame.size() - 1; ++i)
        check ^= quint8(frame.at(i));
    const QByteArray text = frame.mid(4, length);
    // A bad check byte or unknown text is recorded, but the frame is still acted on.
    if (check != quint8(frame.at(frame.size() - 1)))
        violation(QStringLiteral("entry frame check byte wrong"));
    if (text != "~upGrade~" && text != "~upDate~" && text != "~upBlock~")
        violation(QStringLiteral("unknown entry frame ") + QString::fromLatin1(text));
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_events.append(QString::fromLatin1(text));
    }
    // With EntryNoAck the event is recorded, but there is no answer and the mode does not change.
    if (faultHere(Fault::EntryNoAck))
        return true;
    bool reboot;
    quint32 upBlockRate;
    std::function<quint32()> probe;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        reboot = m_rebootOnUpDate && text == "~upDate~";
        if (reboot)
            m_rebootIntoLoader = true;
        upBlockRate = m_upBlockRate;
        probe = m_lineRate;
    }
    // With an up-block rate set, ~upBlock~ is ignored unless the probe reports exactly that rate;
    // with no probe it is always ignored.
    if (text == "~upBlock~" && upBlockRate && (!probe || probe() != upBlockRate))
        return true;   // heard only at its own rate
    if (reboot) {
        // Queued, so the server aborts the socket after this feed call has returned instead of
        // during it.
        QTimer::singleShot(0, this, [this] { emit this->reboot(); });
        return true;
    }
    // The loader takes over and acknowledges with ACK (0x06).
    m_mode = Mode::Loader;
    emit output(QByteArray(1, 0x06));
    return true;
}

// The layout is 0x02 0x05, a big-endian 16-bit length, the text, then a big-endian CRC-32 over the
// header and text; ">Start" makes a 14-byte frame. A bad CRC is recorded but the command still
// runs.
bool SimFirmwareLoader::takeCommandFrame()
{
    if (m_input.size() < 4)
        return false;
    if (m_input.at(1) != 0x05) {
        violation(QStringLiteral("0x02 not followed by 0x05"));
        m_input.remove(0, 1);
        return true;
    }
    const int length = int(quint8(m_input.at(2))) << 8 | quint8(m_input.at(3));
    if (m_input.size() < 4 + length + 4)
        return false;
    const QByteArray frame = m_input.left(4 + length + 4);
    m_input.remove(0, frame.size());
    if (crcOf(frame, 4 + length) != be32(frame.constData() + 4 + length))
        violation(QStringLiteral("command frame CRC-32 wrong"));
    const QByteArray text = frame.mid(4, length);
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_events.append(QString::fromLatin1(text));
    }
    // Before an entry frame a command is recorded as a violation and gets no reply.
    if (m_mode == Mode::Application) {
        violation(QStringLiteral("command before the loader was entered: ") + QString::fromLatin1(text));
        return true;
    }
    handleCommand(text);
    return true;
}

// Mirrors the host's command frame. With m_wrongCrc the CRC is altered, so the host sees a
// mismatch.
void SimFirmwareLoader::reply(const QByteArray &text)
{
    QByteArray frame;
    frame.append(char(0x02)).append(char(0x05));
    frame.append(char(text.size() >> 8)).append(char(text.size() & 0xFF));
    frame.append(text);
    quint32 crc = crcOf(frame, frame.size());
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_wrongCrc)
            crc ^= 0x5A5A5A5A;
    }
    frame.append(putBe32(crc));
    emit output(frame);
}

void SimFirmwareLoader::handleCommand(const QByteArray &text)
{
    // A numeric parameter is parsed into `target`; a null target stores the text as the file type.
    // The reply is "1" if the matching refusal fault is armed, else "0", even after a parse
    // violation.
    auto parameter = [&](const char *prefix, Fault refusal, quint32 *target) {
        const QByteArray value = text.mid(int(qstrlen(prefix)));
        if (target && !parseUnsigned(value, *target))
            violation(QStringLiteral("not an unsigned number: ") + QString::fromLatin1(text));
        if (!target)
            m_current.fileType = value;
        reply(faultHere(refusal) ? "1" : "0");
    };
    if (text.startsWith("!DataLens:")) {
        // !DataLens starts a fresh block, so it has to come first: any parameters sent before it
        // are wiped.
        m_current = Block();
        parameter("!DataLens:", Fault::RefuseDataLens, &m_current.dataLens);
    } else if (text.startsWith("!FrameSize:")) {
        parameter("!FrameSize:", Fault::RefuseFrameSize, &m_current.frameSize);
    } else if (text.startsWith("!Frames:")) {
        parameter("!Frames:", Fault::RefuseFrames, &m_current.frames);
    } else if (text.startsWith("!FileType:")) {
        parameter("!FileType:", Fault::RefuseFileType, nullptr);
    } else if (text == ">Start") {
        const Block &b = m_current;
        // Frames must equal ceil(dataLens / frameSize): 1000 bytes in 256-byte frames gives
        // (1000+255)/256 = 4. A mismatch is only recorded; >Start is still answered.
        if (b.dataLens == 0 || b.frameSize == 0 || b.fileType.isEmpty()
            || quint64(b.frames) != (quint64(b.dataLens) + b.frameSize - 1) / b.frameSize)
            violation(QStringLiteral("inconsistent parameters before >Start"));
        if (faultHere(Fault::RefuseStart)) {
            reply("1");
            return;
        }
        char answer;
        {
            std::lock_guard<std::mutex> locker(m_lock);
            answer = m_startAnswer;
        }
        // '0' starts data at once and '2' arms the >Retry countdown. Any other answer leaves the
        // loader waiting, e.g. for >Erase.
        reply(QByteArray(1, answer));
        if (answer == '0')
            startData();
        if (answer == '2') {
            std::lock_guard<std::mutex> locker(m_lock);
            m_retriesLeft = m_retries;
        }
    } else if (text == ">Retry") {
        // Waiting for the reset button: '2' until it was pressed.
        if (m_retriesLeft > 0 || faultHere(Fault::RetryNeverReady)) {
            // With m_retries = 2, >Retry gets "2", "2" and then "0", which starts the data phase.
            --m_retriesLeft;
            reply("2");
            return;
        }
        reply("0");
        startData();
    } else if (text == ">Erase") {
        if (faultHere(Fault::RefuseErase)) {
            reply("1");
            return;
        }
        reply("0");
        int dots, gap;
        char start;
        {
            std::lock_guard<std::mutex> locker(m_lock);
            dots = m_eraseDots;
            gap = m_eraseGapMs;
            start = m_startAnswer;
        }
        // With '3' the erase is over at its answer: no dots and no ';', and data mode starts at
        // once.
        if (start == '3') {   // the erase is done when its answer comes
            startData();
            return;
        }
        // Dots go out at gap, 2·gap, … and ';' at gap·(dots+1); 3 dots 100 ms apart put ';' at 400
        // ms. Data mode begins now, before the ';' is sent.
        for (int i = 1; i <= dots; ++i)
            later(gap * i, ".");
        // EraseStalls sends the dots but neither the ';' nor entry into data mode.
        if (faultHere(Fault::EraseStalls))
            return;
        later(gap * (dots + 1), ";");
        startData();
    } else if (text == "@NextDown" || text == "@NextBlock") {
        // StepNoAck leaves the step unanswered.
        if (faultHere(Fault::StepNoAck))
            return;
        bool asFrame;
        {
            std::lock_guard<std::mutex> locker(m_lock);
            asFrame = m_stepAsFrame;
        }
        // The step is acknowledged either as a framed "0" or as a bare ACK byte.
        if (asFrame)
            reply("0");
        else
            emit output(QByteArray(1, 0x06));
    } else if (text.startsWith("#COMM:")) {
        // A rate change "#COMM:<baud>,8,0,1"; a pseudo-terminal carries any rate.
        quint32 baud = 0;
        // "#COMM:115200,8,0,1" splits into four parts with 115200 as the rate; any other shape is
        // recorded.
        const QList<QByteArray> parts = text.mid(6).split(',');
        if (parts.size() != 4 || !parseUnsigned(parts[0], baud) || parts[1] != "8" || parts[2] != "0" || parts[3] != "1")
            violation(QStringLiteral("malformed rate change ") + QString::fromLatin1(text));
        if (faultHere(Fault::RefuseRate)) {
            reply("1");
            return;
        }
        reply("0");
        // The next '*' rate check compares the probed rate with this value.
        m_switchedRate = baud;   // the device's side runs at the new rate from here
    } else if (text == "@Exit") {
        // The reply goes out before the mode changes. A reboot on exit clears m_rebootIntoLoader,
        // so the device comes back as the application after 20 ms.
        reply("0");
        m_mode = Mode::Application;
        bool reboot;
        {
            std::lock_guard<std::mutex> locker(m_lock);
            reboot = m_rebootOnExit;
            if (reboot)
                m_rebootIntoLoader = false;
        }
        if (reboot)
            QTimer::singleShot(20, this, [this] { emit this->reboot(); });
    } else {
        violation(QStringLiteral("unknown command ") + QString::fromLatin1(text));
        reply("1");
    }
}

// Frame counting and timing restart for the block. A block with zero frame size or zero frames has
// no data phase and stays in loader mode.
void SimFirmwareLoader::startData()
{
    m_mode = Mode::Data;
    m_framesReceived = 0;
    m_dataClock.start();
    m_current.startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    m_current.data.clear();
    if (m_current.frameSize == 0 || m_current.frames == 0)
        m_mode = Mode::Loader;
}

// A data frame is 0x02, frameSize bytes, then a big-endian CRC-32 over the first frameSize+1
// bytes; with 256-byte frames that is 261 bytes.
bool SimFirmwareLoader::takeDataFrame()
{
    const int f = int(m_current.frameSize);
    if (m_input.size() < f + 5)
        return false;
    const QByteArray frame = m_input.left(f + 5);
    m_input.remove(0, f + 5);
    if (frame.at(0) != 0x02)
        violation(QStringLiteral("data frame does not start with 0x02"));
    if (crcOf(frame, f + 1) != be32(frame.constData() + f + 1))
        violation(QStringLiteral("data frame %1 CRC-32 wrong").arg(m_framesReceived));
    // The last frame carries only what remains, and the rest must be zero. E.g. 1000 bytes in
    // 256-byte frames: frame 3 uses 232 bytes and pads 24.
    const quint64 remaining = quint64(m_current.dataLens) - quint64(m_framesReceived) * quint64(f);
    const int used = int(qMin<quint64>(remaining, quint64(f)));
    m_current.data.append(frame.constData() + 1, used);
    for (int i = used; i < f; ++i) {
        if (frame.at(1 + i) != 0) {
            violation(QStringLiteral("padding of data frame %1 not zero").arg(m_framesReceived));
            break;
        }
    }
    // The counter is bumped before the fault checks, so per-frame faults use the zero-based index
    // of this frame.
    const int index = int(m_framesReceived++);
    // DataNoAck and DataBadAck leave data mode, so the host's next bytes are read as loader
    // traffic.
    if (faultHere(Fault::DataNoAck, index)) {
        m_mode = Mode::Loader;
        return true;
    }
    if (faultHere(Fault::DataBadAck, index)) {
        m_mode = Mode::Loader;
        emit output("#");
        return true;
    }
    // Prompts held until BeforeDataAck come just ahead of this frame's '*'.
    emit output(takeHeldPrompts(HeldPrompts::BeforeDataAck) + "*");
    if (m_framesReceived == m_current.frames) {
        m_current.dataNs = m_dataClock.nsecsElapsed();
        m_current.endNs = m_current.startNs + m_current.dataNs;
        program();
    }
    return true;
}

// Stars go out every gap ms, and the end comes at gap·(stars+1): '!' for ProgramFail, a dropped
// connection for ProgramDisconnect, otherwise '^'. Only success records the block and advances
// m_blockIndex, so a failed block keeps its faults aimed at the same index when retried.
void SimFirmwareLoader::program()
{
    m_mode = Mode::Loader;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_events.append(QStringLiteral("<data %1>").arg(m_current.data.size()));
    }
    int stars, gap;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        stars = m_stars;
        gap = m_starGapMs;
    }
    for (int i = 1; i <= stars; ++i)
        later(gap * i, "*");
    const int end = gap * (stars + 1);
    if (faultHere(Fault::ProgramFail)) {
        endProgrammingLater(end, "!");
        return;
    }
    if (faultHere(Fault::ProgramDisconnect)) {
        QTimer::singleShot(end, this, [this] { emit dropConnection(); });
        return;
    }
    // Held prompts are taken now, when the end is scheduled, not when the timer fires.
    endProgrammingLater(end, takeHeldPrompts(HeldPrompts::BeforeProgrammed) + "^");
    Block done = m_current;
    done.programmed = true;
    std::lock_guard<std::mutex> locker(m_lock);
    m_blocks.append(done);
    ++m_blockIndex;
}

// ---- loopback server ----

SimFirmwareLoaderServer::SimFirmwareLoaderServer() : m_thread(new QThread), m_loader(new SimFirmwareLoader) {}

// The loader moves to the thread before it starts. setUp runs on that thread and the call blocks
// until it is done, so objects made in setUp belong to the loader's thread. This must not be
// called from that thread itself.
void startLoaderThread(QThread *thread, SimFirmwareLoader *loader, const std::function<void()> &setUp)
{
    loader->moveToThread(thread);
    thread->start();
    QMetaObject::invokeMethod(loader, setUp, Qt::BlockingQueuedConnection);
}

// Teardown runs on the loader's thread while the caller blocks, which is why capturing by
// reference is enough. A thread that never started has no event loop, so the loader is deleted
// directly.
void stopLoaderThread(QThread *thread, SimFirmwareLoader *loader, const std::function<void()> &teardown)
{
    if (thread->isRunning()) {
        QMetaObject::invokeMethod(
            loader,
            [&] {
                teardown();
                loader->deleteLater();  // deleted as the thread finishes
            },
            Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
    } else {
        delete loader;
    }
    delete thread;
}

SimFirmwareLoaderServer::~SimFirmwareLoaderServer()
{
    // The loader's timers (late answers, programming, a reboot) can still fire after this, until
    // the loader is deleted as its thread ends: they must find no socket or server to use.
    stopLoaderThread(m_thread, m_loader, [this] {
        // Cutting every connection of the loader keeps queued output, drop and reboot lambdas from
        // reaching the server; the socket and server are deleted on their own thread.
        QObject::disconnect(m_loader, nullptr, nullptr, nullptr);
        delete m_socket;
        m_socket = nullptr;
        delete m_server;
        m_server = nullptr;
    });
}

bool SimFirmwareLoaderServer::start()
{
    return start(QHostAddress(QHostAddress::LocalHost));
}

// The server is made inside setUp, so it and its sockets live on the loader's thread. Port 0 lets
// the system pick a free port, which is kept in m_port and reused when the port reopens after a
// reboot.
bool SimFirmwareLoaderServer::start(const QHostAddress &address)
{
    m_address = address;
    bool ok = false;
    startLoaderThread(m_thread, m_loader, [this, &ok] {
        m_server = new QTcpServer;
        QObject::connect(m_server, &QTcpServer::newConnection, m_loader, [this] {
            while (QTcpSocket *incoming = m_server->nextPendingConnection()) {
                // A new connection replaces the previous one, which is deleted.
                delete m_socket;  // one host at a time, as a loader serves
                m_socket = incoming;
                m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                // The first host after a reboot meets the device as it came back; any later
                // connection finds the application again.
                if (!m_backFromReboot)
                    m_loader->reset();
                m_backFromReboot = false;
                QObject::connect(m_socket, &QTcpSocket::readyRead, m_loader,
                                 [this, incoming] { m_loader->feed(incoming->readAll()); });
                // Bytes that arrived before the readyRead connection was made are fed at once.
                if (incoming->bytesAvailable())
                    m_loader->feed(incoming->readAll());
            }
        });
        // Output is written only while a host is connected; otherwise it is dropped.
        QObject::connect(m_loader, &SimFirmwareLoader::output, m_loader, [this](const QByteArray &bytes) {
            if (m_socket)
                m_socket->write(bytes);
        });
        QObject::connect(m_loader, &SimFirmwareLoader::dropConnection, m_loader, [this] {
            if (m_socket)
                m_socket->abort();
        });
        // A reboot takes the device off the network: the connection drops and the port stops
        // listening until the device is back, on the same port.
        QObject::connect(m_loader, &SimFirmwareLoader::reboot, m_loader, [this] {
            if (m_socket)
                m_socket->abort();
            m_server->close();
            // After the down time the server listens again on the same address and port. If it is
            // gone or listen fails, the device stays off the network. m_backFromReboot keeps the
            // next connection from resetting the loader again.
            QTimer::singleShot(m_loader->rebootDownMs(), m_loader, [this] {
                if (!m_server || !m_server->listen(m_address, m_port))
                    return;
                if (m_loader->rebootsIntoLoader())
                    m_loader->resetIntoLoader();
                else
                    m_loader->reset();
                m_backFromReboot = true;
            });
        });
        ok = m_server->listen(m_address, 0);
        m_port = m_server->serverPort();
    });
    return ok;
}

void SimFirmwareLoaderServer::setDll(int kib)
{
    m_dll = kib;
}

// Reports the listening address, the port chosen at start and the setDll value as text items.
QMap<QString, QString> SimFirmwareLoaderServer::deviceInfo() const
{
    QMap<QString, QString> info;
    info.insert(QStringLiteral("Ip Address"), m_address.toString());
    info.insert(QStringLiteral("Tcp Port Number"), QString::number(m_port));
    info.insert(QStringLiteral("DLL"), QString::number(m_dll));
    return info;
}

} // namespace zdsim
