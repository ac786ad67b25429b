// A loadable module holding the port library's objects with one extra entry: a block check
// through the check-script path (Lua 5.4), for the test that runs both Lua versions in one
// process.
#include "QueryCache.h"
#include "firmware/CheckScripts.h"

#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int zdds_test_check_block(const char *script, uint32_t type,
                                                                             const uint8_t *data, size_t size)
{
    zds::QueryCache::storeAnswer("FWTWOLUA", script);
    return zds::checkBlock(nullptr, data, size, type, "FWTWOLUA") ? 1 : 0;
}
