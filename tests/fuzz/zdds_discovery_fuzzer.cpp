// Fuzz target: discovery replies as the port library's discovery module reads them, through the
// parser and both device-record builders.
#include "discovery/DiscoveryMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zds::DiscoveryMessage message;
    if (!zds::parseDiscoveryDatagram(data, size, message))
        return 0;
    const NetDeviceEntry search = zds::entryFromSearchReply(message);
    const NetDeviceEntry base = zds::entryFromBaseReply(message);
    (void)message.intValue("Setting Result", 1);
    return search.ipAddress[31] | base.macAddress[17];
}
