/*
 * Parses the image-decoding exchange piece by piece. take loops over whatever bytes have arrived,
 * consuming complete escape sequences, image bytes and the result request, and appends an answer
 * for each. m_state carries progress across calls, so an image may arrive in any number of pieces.
 * It stops without consuming at an incomplete or unknown sequence.
 */
#include "SimDecodeExchange.h"

#include "SimFrames.h"

namespace zdsim {

namespace {
// Little-endian read: bytes 10 27 00 00 starting at `at` give 0x2710, which is 10000.
quint32 readLe(const QByteArray &bytes, int at, int width)
{
    quint32 v = 0;
    for (int i = 0; i < width; ++i)
        v |= quint32(uchar(bytes.at(at + i))) << (8 * i);
    return v;
}
}

bool SimDecodeExchange::take(QByteArray &input, const SimDecodeSettings &settings, QByteArray &answers)
{
    bool took = false;
    for (;;) {
        if (m_state == State::Image) {
            // Takes at most the bytes still missing. With 10 expected, 4 held and 8 arriving, it
            // takes 6, answers 06, and leaves 2 bytes for the next round.
            const int n = int(qMin<quint32>(m_expected - quint32(m_image.size()), quint32(input.size())));
            m_image += input.left(n);
            input.remove(0, n);
            took = took || n > 0;
            if (quint32(m_image.size()) < m_expected)
                return took;
            answers += '\x06';
            m_state = State::Idle;
            continue;
        }
        // Outside the Decoded state a lone 06 is not consumed and falls through to the escape
        // check, which rejects it.
        if (m_state == State::Decoded && input.startsWith('\x06')) {
            input.remove(0, 1);
            answers += settings.result;
            m_state = State::Idle;
            took = true;
            continue;
        }
        if (input.size() < 3 || !input.startsWith("\x1B\x99"))
            return took;
        const char step = input.at(2);
        if (step == 0x00) {
            input.remove(0, 3);
            answers += settings.busy ? QByteArray(4, '\0') : SimFrames::u32le(1);
        } else if (step == 0x01) {
            // The 3-byte header plus size (4), width (2) and height (2) makes 11 bytes; a shorter
            // buffer waits for more input.
            if (input.size() < 11)
                return took;
            m_expected = readLe(input, 3, 4);
            m_width = int(readLe(input, 7, 2));
            m_height = int(readLe(input, 9, 2));
            m_image.clear();
            input.remove(0, 11);
            answers += '\x06';
            // A zero size skips the image state entirely.
            m_state = m_expected > 0 ? State::Image : State::Idle;
        } else if (step == 0x02) {
            input.remove(0, 3);
            answers += SimFrames::u32le(1);
            m_state = State::Decoded;
        } else if (step == 0x04) {
            input.remove(0, 3);
            answers += SimFrames::u32le(settings.count);
        } else {
            return took;
        }
        took = true;
    }
}

} // namespace zdsim
