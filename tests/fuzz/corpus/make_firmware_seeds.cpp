// Writes the firmware fuzz target's seeds (a .bin and a .nfp image) with the firmware test
// builders, into kit_firmware_fuzzer/. Build by hand, from this folder:
//   g++ -std=c++17 -fPIC -I../../ZDDeviceKit make_firmware_seeds.cpp $(pkg-config --cflags --libs Qt5Core) -lz
#include "tst_firmware_fixtures.h"

#include <QDir>

int main()
{
    QDir().mkpath(QStringLiteral("kit_firmware_fuzzer"));
    const bool ok = fwfix::writeFile(QStringLiteral("kit_firmware_fuzzer/small.bin"), fwfix::sampleBin(200, 300))
        && fwfix::writeFile(QStringLiteral("kit_firmware_fuzzer/sample.nfp"), fwfix::sampleNfp());
    return ok ? 0 : 1;
}
