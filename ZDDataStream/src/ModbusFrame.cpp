/*
 * Frames Modbus TCP messages and builds function-66 requests. MessageFramer first asks for the
 * 7-byte MBAP header, then, through messageLength, for exactly the rest of the message.
 * splitRequests cuts outgoing data into requests of at most 251 data bytes each.
 */
#include "ModbusFrame.h"

#include <algorithm>

namespace zds {
namespace modbus {

size_t messageLength(const uint8_t *header)
{
    const unsigned protocol = unsigned(header[2]) << 8 | header[3];
    const unsigned length = unsigned(header[4]) << 8 | header[5];
    if (protocol != 0 || length < 2 || length > 254)
        return 0;
    return 6 + length;
}

MessageFramer::Result MessageFramer::took(size_t n)
{
    m_have += std::min(n, wanted());
    if (m_want == kHeaderSize && m_have == kHeaderSize) {
        // A length field of 5 gives 11 bytes, so 4 follow the header. On Bad the header stays held
        // and wanted() is 0 until next() is called.
        m_want = messageLength(m_message);
        if (m_want == 0) {
            m_want = kHeaderSize;
            return Bad;
        }
    }
    return m_have == m_want ? Whole : More;
}

std::vector<std::vector<uint8_t>> splitRequests(uint8_t slave, const uint8_t *data, size_t count)
{
    std::vector<std::vector<uint8_t>> requests;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kMaxRequestData, count - done);
        std::vector<uint8_t> request;
        request.reserve(n + 2);
        request.push_back(slave);
        request.push_back(kFunction);
        request.insert(request.end(), data + done, data + done + n);
        requests.push_back(std::move(request));
        done += n;
    }
    return requests;
}

} // namespace modbus
} // namespace zds
