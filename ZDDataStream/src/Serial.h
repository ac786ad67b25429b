#pragma once
// A COM port without a handle or reader thread, for probing ports (the serial settings
// detection). One thread at a time per object.

#include <cstdint>

namespace zds {

class Serial
{
public:
    Serial() = default;
    ~Serial();
    Serial(const Serial &) = delete;
    Serial &operator=(const Serial &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool open(unsigned comNumber, int *err);
    bool openConfigured(unsigned comNumber, bool reopen, bool polling, int *err);
    void close();
    bool setup(uint32_t baud, int dataBits, int stopBits, int parity);
    bool setReadTimeouts(uint32_t constantMs, uint32_t intervalMs, uint32_t multiplier);
    // Waits at most constantMs for data; with intervalMs != 0 a pause longer than that between
    // bytes also ends the read.
    uint32_t readTimed(uint8_t *buffer, uint32_t length, uint32_t constantMs, uint32_t intervalMs);
    uint32_t readQueued(uint8_t *buffer, uint32_t length);
    uint32_t readPolling(uint8_t *buffer, uint32_t length, uint32_t ms);
    bool write(const uint8_t *data, uint32_t length);
    // Line errors since the last call: 0x4 parity, 0x8 framing; 0 where the tty counts none.
    uint32_t commErrors();

private:
    int m_fd = -1;
    bool m_polling = false;
    uint32_t m_readConstant = 0;
    uint32_t m_readInterval = 0;
    uint32_t m_parityCount = 0;
    uint32_t m_frameCount = 0;
};

} // namespace zds
