#pragma once
// Firmware check scripts: the device's answer to "FWULUA" (hex text) is a Lua script whose
// FirmwareValidation(type, bytes, size) may refuse a block before it is sent; an override script
// set with zdds_write_script runs in its place.
//
// Threads: the thread that runs a download. The download's answers live in its context; they are
// also copied to the process-wide query cache, which has its own lock.

#include <cstddef>
#include <cstdint>
#include <string>

class DataStream;

namespace zds {

struct FirmwareCheckContext;

// Every two characters read as one hexadecimal byte as far as they go ("4G" 0x04, "G4" 0x00);
// an odd last character is read alone.
std::string decodeHexAnswer(const std::string &hex);

// The key under which a port's last answers are kept: "COM<n>", the vendor and product part of a
// USB path ("\\?\hid#vid_…&pid_…", lower case) or "<address>:<port>" of a TcpClient port.
std::string portKeyOf(const DataStream &ds);

// Sends the query `code`; with an answer, stores its decoded bytes in the context and the query
// cache (also under the port's key) and returns true. Without one nothing changes.
bool queryAndCache(FirmwareCheckContext &context, DataStream &ds, const std::string &code);

// Offers one block to the check script of `command`: the override script when one is set, else
// the answer this download fetched or took (context), else, unless the context says its port's
// answer is the only one, the one cached by an earlier download. No script: the block passes. A fresh restricted state runs every block.
bool checkBlock(const FirmwareCheckContext *context, const uint8_t *data, size_t size, uint32_t type,
                const char *command = "FWULUA", const char *functionName = "FirmwareValidation");

} // namespace zds
