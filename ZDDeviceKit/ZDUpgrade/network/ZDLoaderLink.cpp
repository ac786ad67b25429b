/*
 * Frames commands for a device loader and reads its answers over the transport. A command is two
 * lead bytes, a 16-bit big-endian length, the text and a big-endian CRC-32 of everything before
 * it; replies are read header first, then text and CRC. Data frames reuse m_frame: a lead byte,
 * exactly frameSize payload bytes and the CRC. m_promptsOutstanding counts '?' probes whose '<'
 * has not yet been read, so late '<' bytes are dropped rather than taken as answers.
 */
#include "ZDLoaderLink.h"
#include "ZDKitLogging.h"

#include "connection/IDataStreamReadWrite.h"
#include "firmware/ZDFirmwareImage.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace zdkit {

namespace {

constexpr uint kReplyTimeoutMs = 3000;
constexpr uint kStepAckTimeoutMs = 2000;
constexpr uint kFrameAckTimeoutMs = 2000;
// Milliseconds that replace every wait above for the links made afterwards. Tests on a loaded
// machine lengthen them, where a device that answers at once could otherwise miss its wait; unset
// (or not a number from 1 to 600000) the loader's own figures hold.
constexpr const char kAnswerWaitVariable[] = "ZD_LOADER_ANSWER_WAIT_MS";
constexpr int kMaxAnswerWaitMs = 600000;
constexpr int kMaxReplyText = 255;
constexpr char kAck = 0x06;

void putBe32(char *p, quint32 v)
{
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

quint32 be32(const char *p)
{
    return quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8 | quint8(p[3]);
}

quint32 crcOf(const char *data, int size)
{
    // CRC-32 from zdfw with 0 as its start value, over the whole buffer.
    return zdfw::crc32(0, reinterpret_cast<const uint8_t *>(data), size_t(size));
}

uint answerWait(uint defaultMs)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(kAnswerWaitVariable, &ok);
    // "5000" sets all three waits to 5000 ms; "0", "abc" or "700000" leave 3000, 2000 and 2000.
    return ok && ms > 0 && ms <= kMaxAnswerWaitMs ? uint(ms) : defaultMs;
}

} // namespace

// frameSize + 5 bytes: one lead byte, the payload and 4 CRC bytes, e.g. 517 for 512.
ZDLoaderLink::ZDLoaderLink(IDataStreamReadWrite *transport, int frameSize)
    : m_transport(transport), m_frameSize(frameSize), m_frame(frameSize + 5, '\0'),
      m_replyWaitMs(answerWait(kReplyTimeoutMs)), m_stepWaitMs(answerWait(kStepAckTimeoutMs)),
      m_frameWaitMs(answerWait(kFrameAckTimeoutMs))
{
    m_frame[0] = 0x02;
}

QByteArray ZDLoaderLink::entryFrame(Entry entry)
{
    QByteArray text;
    switch (entry) {
    case Entry::UpGrade: text = "~upGrade~"; break;
    case Entry::UpDate: text = "~upDate~"; break;
    case Entry::UpBlock: text = "~upBlock~"; break;
    }
    QByteArray frame;
    frame.append(char(0x7E)).append(char(0x00));
    frame.append(char(text.size() >> 8)).append(char(text.size() & 0xFF));
    frame.append(text);
    // The check byte is 0xFF XORed with every byte after the first.
    quint8 check = 0xFF;
    for (int i = 1; i < frame.size(); ++i)
        check ^= quint8(frame[i]);
    frame.append(char(check));
    return frame;
}

QByteArray ZDLoaderLink::commandFrame(const QByteArray &text)
{
    QByteArray frame;
    frame.reserve(text.size() + 8);
    frame.append(char(0x02)).append(char(0x05));
    frame.append(char((text.size() >> 8) & 0xFF)).append(char(text.size() & 0xFF));
    frame.append(text);
    char crc[4];
    putBe32(crc, crcOf(frame.constData(), frame.size()));
    frame.append(crc, 4);
    return frame;
}

bool ZDLoaderLink::writeRaw(const QByteArray &bytes)
{
    return m_transport->write(bytes);
}

bool ZDLoaderLink::readExactly(char *buffer, int size, uint timeoutMs)
{
    // Succeeds only when exactly size bytes arrive within the wait.
    return m_transport->read_data(reinterpret_cast<quint8 *>(buffer), size, timeoutMs) == uint(size);
}

bool ZDLoaderLink::readByte(char &byte, uint timeoutMs)
{
    return readExactly(&byte, 1, timeoutMs);
}

bool ZDLoaderLink::readAnswerByte(char &byte, uint timeoutMs)
{
    for (;;) {
        if (!readByte(byte, timeoutMs))
            return false;
        // A '<' is swallowed while probes are outstanding, and the read starts again with a full
        // wait.
        if (byte != '<' || m_promptsOutstanding <= 0)
            return true;
        --m_promptsOutstanding;
    }
}

void ZDLoaderLink::discardInput()
{
    QByteArray junk;
    m_transport->read_ex(junk, 0, uint(-2), nullptr);
    // Each '<' among the discarded bytes settles one probe; the count never goes below zero.
    m_promptsOutstanding = std::max(0, m_promptsOutstanding - int(junk.count('<')));
}

bool ZDLoaderLink::linkUp() const
{
    return m_transport->is_open();
}

bool ZDLoaderLink::enterLoader(Entry entry, bool requireAck)
{
    if (!writeRaw(entryFrame(entry)))
        return false;
    char answer = 0;
    const bool got = readByte(answer, m_replyWaitMs);
    // Without requireAck, a frame that was written is enough, whatever comes back.
    return !requireAck || (got && answer == kAck);
}

bool ZDLoaderLink::readReply(QByteArray &header, QByteArray &text)
{
    const int length = int(quint8(header[2])) << 8 | quint8(header[3]);
    // Texts over 255 bytes are refused before the rest of the reply is read; rest holds the text
    // and its 4 CRC bytes.
    if (length > kMaxReplyText)
        return false;
    QByteArray rest(length + 4, '\0');
    if (!readExactly(rest.data(), rest.size(), m_replyWaitMs))
        return false;
    text = rest.left(length);
    // The device's CRC is not judged (older loaders send a wrong one), only noted.
    if (crcOf((header + text).constData(), header.size() + length) != be32(rest.constData() + length))
        qCDebug(lcFirmware) << "***DataStream*** loader reply with a wrong CRC-32 accepted:" << text;
    return true;
}

char ZDLoaderLink::command(const QByteArray &text)
{
    if (!writeRaw(commandFrame(text)))
        return kFailedAnswer;
    QByteArray header(4, '\0');
    if (!readAnswerByte(header.data()[0], m_replyWaitMs))
        return kFailedAnswer;
    if (!readExactly(header.data() + 1, 3, m_replyWaitMs))
        return kFailedAnswer;
    QByteArray answer;
    if (!readReply(header, answer) || answer.isEmpty())
        return kFailedAnswer;
    // The first text byte is the answer, and kFailedAnswer stands for any transport or framing
    // failure.
    return answer.at(0);
}

bool ZDLoaderLink::stepCommand(const QByteArray &text)
{
    if (!writeRaw(commandFrame(text)))
        return false;
    QByteArray header(4, '\0');
    if (!readAnswerByte(header.data()[0], m_stepWaitMs))
        return false;
    // A bare ACK is success; otherwise any well-formed reply counts, whatever its text.
    if (header.at(0) == kAck)
        return true;
    if (!readExactly(header.data() + 1, 3, m_replyWaitMs))
        return false;
    QByteArray answer;
    return readReply(header, answer);
}

bool ZDLoaderLink::probeLoader()
{
    // Three '?' are sent 10 ms apart; the first '<' settles one probe, and the other two answers
    // may still arrive later.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            QThread::msleep(10);
        if (!writeRaw(QByteArray(1, '?')))
            return false;
        ++m_promptsOutstanding;
    }
    char answer = 0;
    if (!readByte(answer, m_replyWaitMs) || answer != '<')
        return false;
    --m_promptsOutstanding;
    return true;
}

bool ZDLoaderLink::sendDataFrame(const char *data, int size)
{
    char *payload = m_frame.data() + 1;
    memcpy(payload, data, size_t(size));
    // A short last frame is zero-padded, so every frame goes out at full length.
    if (size < m_frameSize)
        memset(payload + size, 0, size_t(m_frameSize - size));
    putBe32(payload + m_frameSize, crcOf(m_frame.constData(), m_frameSize + 1));
    if (!writeRaw(m_frame))
        return false;
    char answer = 0;
    // Only '*' acknowledges the frame.
    return readAnswerByte(answer, m_frameWaitMs) && answer == '*';
}

} // namespace zdkit
