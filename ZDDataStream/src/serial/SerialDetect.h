#pragma once
// Serial port listing (the COM folder) and the detection of the serial settings at which a
// scanner answers: up to 16 worker threads take records from a shared cursor, each probing one
// port at a time through its own line object. Every wait of a worker is bounded, and the call
// joins every worker before it returns (the context lives on the caller's stack).
//
// The line is an interface so that tests can run the real search over a simulated UART (a pty
// shows neither parity nor data bits); the library uses the Serial class behind it.

#include "ZDDataStream.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zds {

class DetectLine
{
public:
    virtual ~DetectLine() = default;
    virtual bool open(unsigned comNumber, bool polling, int *err) = 0;   // closes first
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual bool setup(uint32_t baud, int dataBits, int stopBits, int parity) = 0;
    virtual uint32_t readPolling(uint8_t *buffer, uint32_t length, uint32_t ms) = 0;
    virtual uint32_t readQueued(uint8_t *buffer, uint32_t length) = 0;
    virtual bool write(const uint8_t *data, uint32_t length) = 0;      // closes the port on failure
    virtual uint32_t commErrors() = 0;                                  // 0x4 parity, 0x8 framing
};

using DetectLineFactory = std::function<std::unique_ptr<DetectLine>()>;

// A line over the Serial class (the real COM ports of the COM folder).
std::unique_ptr<DetectLine> serialDetectLine();

// zdds_enum_serial_ports: adds the default folder's missing links, then lists.
int enumSerialPorts(strucSerialSetting *out, unsigned max);

// zdds_detect_serial_settings with the given lines (null: serialDetectLine).
int detectSerialSettings(strucSerialSetting *ports, unsigned count, int responseTimeMs,
                         const DetectLineFactory &lines = nullptr);

} // namespace zds
