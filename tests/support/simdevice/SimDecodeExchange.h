#pragma once
// The image-decoding exchange of the simulated device on its command connection: escape
// sequences 1B 99 xx and the single byte 06, with the grey image in between.
//   1B 99 00 -> 4 bytes (all zero: busy)   1B 99 01 size(u32) w(u16) h(u16) -> 06
//   <size image bytes> -> 06               1B 99 02 -> 4 bytes (all zero: not done)
//   06 -> the decode result                1B 99 04 -> the result count (u32 LE)
// Not thread-safe by itself: SimulatedDevice guards it.

#include <QByteArray>

namespace zdsim {

struct SimDecodeSettings
{
    bool busy = false;                  // answers 1B 99 00 with four zero bytes
    QByteArray result = "SIMCODE123";   // what the device "decoded"
    quint32 count = 1;
    int answerDelayMs = 0;              // each answer this late (a slow device, or a machine too
                                        // loaded to run the device in time)
};

class SimDecodeExchange
{
public:
    // Takes the exchange's bytes from the front of `input` and appends the answers to `answers`.
    // False when the front of `input` is not part of the exchange (a command frame, say).
    bool take(QByteArray &input, const SimDecodeSettings &settings, QByteArray &answers);

    // True while the front of `input` belongs to the exchange (a started escape sequence, or the
    // image or the result request still awaited): no command frame is cut from it then.
    bool holdsInput(const QByteArray &input) const { return m_state != State::Idle || input.startsWith('\x1B'); }

    QByteArray receivedImage() const { return m_image; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    enum class State { Idle, Image, Decoded };
    State m_state = State::Idle;
    quint32 m_expected = 0;
    QByteArray m_image;
    int m_width = 0;
    int m_height = 0;
};

} // namespace zdsim
