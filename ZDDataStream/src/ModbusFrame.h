#pragma once
// Modbus TCP messages of the ModbusMaster port: the MBAP header check that frames what the
// slave sends, and the split of outgoing data into function-66 requests. Pure functions, any
// thread; also the fuzz target's entry.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zds {
namespace modbus {

constexpr uint8_t kFunction = 66;           // the devices' data function (0x42)
constexpr uint8_t kException = 0x80 | kFunction;
constexpr size_t kHeaderSize = 7;           // transaction, protocol, length, unit id
constexpr size_t kMaxRequestData = 251;     // data bytes of one request (253 with slave and function)
constexpr size_t kMaxMessage = 6 + 254;     // MBAP before the length field, and the most it may count

// The whole length (header included) of the message an MBAP header starts: the protocol must be
// 0 and the length field count the unit id plus a function code and at most 252 more bytes
// (2..254). 0 for anything else.
size_t messageLength(const uint8_t *header);

// Cuts the byte stream of a slave into whole messages: the reader receives into space() at most
// wanted() bytes, then tells took(n). Reads never go beyond the message, so nothing is held
// over between messages.
class MessageFramer
{
public:
    enum Result { More, Whole, Bad };
    size_t wanted() const { return m_want - m_have; }
    uint8_t *space() { return m_message + m_have; }
    Result took(size_t n);
    bool started() const { return m_have > 0; }
    size_t buffered() const { return m_have; }
    const uint8_t *message() const { return m_message; }
    size_t size() const { return m_have; }
    void next()
    {
        m_have = 0;
        m_want = kHeaderSize;
    }

private:
    uint8_t m_message[kMaxMessage] = {};
    size_t m_have = 0;
    size_t m_want = kHeaderSize;
};

// The requests that carry `count` data bytes: slave address, function 66, at most 251 data
// bytes each. No data gives no request.
std::vector<std::vector<uint8_t>> splitRequests(uint8_t slave, const uint8_t *data, size_t count);

} // namespace modbus
} // namespace zds
