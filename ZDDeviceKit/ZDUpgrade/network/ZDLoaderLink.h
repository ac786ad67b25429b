#pragma once
// The device loader's byte protocol over a transport: loader-entry frames, command frames and
// their replies, data frames and the single-byte signals. Used by the network download engines.
// The waits for the loader's answers below are the loader's own figures; the environment variable
// ZD_LOADER_ANSWER_WAIT_MS (milliseconds, 1 to 600000), when set as a link is made, replaces each
// of them for that link, so tests on a loaded machine can lengthen them.

#include <QByteArray>
#include <QVector>

namespace zdkit {

class IDataStreamReadWrite;

class ZDLoaderLink
{
public:
    enum class Entry { UpGrade, UpDate, UpBlock };

    // The answer character that stands for a command that failed or was not answered.
    static constexpr char kFailedAnswer = '1';

    ZDLoaderLink(IDataStreamReadWrite *transport, int frameSize);

    int frameSize() const { return m_frameSize; }

    static QByteArray entryFrame(Entry entry);
    static QByteArray commandFrame(const QByteArray &text);

    bool writeRaw(const QByteArray &bytes);
    // One byte within `timeoutMs`; false when none came.
    bool readByte(char &byte, uint timeoutMs);
    // One answer byte within `timeoutMs` per byte read, passing over the loader's answers ('<')
    // to probes still outstanding: a probe sends three '?' but waits only for the first answer,
    // and the others may come late, in the middle of any later exchange.
    bool readAnswerByte(char &byte, uint timeoutMs);
    // Throws away whatever the transport has received so far.
    void discardInput();
    bool linkUp() const;

    // Sends a loader-entry frame and, when `requireAck`, wants 0x06 within 3000 ms; otherwise
    // reads one answer byte within 3000 ms without judging it.
    bool enterLoader(Entry entry, bool requireAck);
    // Sends a command frame; the first character of the reply's text, or kFailedAnswer.
    char command(const QByteArray &text);
    // "@NextDown" / "@NextBlock": the single byte 0x06 or any complete reply frame.
    bool stepCommand(const QByteArray &text);
    // '?' three times, 10 ms apart; true when the loader answers '<' within 3000 ms.
    bool probeLoader();
    // One data frame of `size` <= frameSize bytes, zero-padded to the frame size; true when the
    // device answers '*' within 2000 ms.
    bool sendDataFrame(const char *data, int size);

private:
    bool readExactly(char *buffer, int size, uint timeoutMs);
    // Reads the rest of a reply frame after its first `have` header bytes; the answer text.
    bool readReply(QByteArray &header, QByteArray &text);

    IDataStreamReadWrite *m_transport;
    int m_frameSize;
    QByteArray m_frame;  // 0x02, F data bytes, CRC-32
    const uint m_replyWaitMs;  // 3000 ms
    const uint m_stepWaitMs;   // 2000 ms
    const uint m_frameWaitMs;  // 2000 ms
    int m_promptsOutstanding = 0;  // '<' answers to sent '?' not read yet
};

} // namespace zdkit
