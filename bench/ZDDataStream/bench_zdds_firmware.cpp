// Firmware header reads and check scripts of the port library, as ratios against baselines
// measured in the same run:
//  - zdds_get_kernel_info of a .bin and an .nfp file against reading the same file and computing
//    zlib's crc32 over it (page cache warm; goal at most 1.3);
//  - checkBlock of one block (a fresh restricted state in its own process) with a script that
//    reads every byte, against a bare Lua 5.4 state running the same script on the same string
//    (goal at most 1.5).
// Usage: bench_zdds_firmware [file MiB] [block MiB]
#include "QueryCache.h"
#include "ZDDataStream.h"
#include "firmware/CheckScripts.h"
#include "tst_firmware_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace fwfix;

namespace {

constexpr int kRounds = 3;

template <class F>
double bestMs(F &&run)
{
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

bool readAndCrc(const QString &path, uLong *crc)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    std::vector<Bytef> chunk(1 << 20);
    uLong value = ::crc32(0, nullptr, 0);
    ssize_t n;
    while ((n = ::read(fd, chunk.data(), chunk.size())) > 0)
        value = ::crc32(value, chunk.data(), uInt(n));
    ::close(fd);
    *crc = value;
    return n == 0;
}

const char kScript[] = "function FirmwareValidation(t, d, n)\n"
                       "  local s = 0\n"
                       "  for i = 1, n do s = s + string.byte(d, i) end\n"
                       "  return s >= 0 and 1 or 0\n"
                       "end\n";

bool bareLua(const QByteArray &block)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    bool ok = luaL_dostring(L, kScript) == LUA_OK && lua_getglobal(L, "FirmwareValidation") == LUA_TFUNCTION;
    if (ok) {
        lua_pushinteger(L, 2);
        lua_pushlstring(L, block.constData(), size_t(block.size()));
        lua_pushinteger(L, block.size());
        ok = lua_pcall(L, 3, 1, 0) == LUA_OK && lua_tointeger(L, -1) == 1;
    }
    lua_close(L);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int fileMiB = argc > 1 ? std::max(1, atoi(argv[1])) : 256;
    const int blockMiB = argc > 2 ? std::max(1, atoi(argv[2])) : 16;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // Headers: one big block each, so the reader checks nearly every byte of the file.
    const int dataSize = fileMiB * (1 << 20) - 1024;
    BinFile bin;
    bin.entries = {{"kern", randomBytes(dataSize, 1)}};
    NfpFile nfp;
    nfp.local = {{"kern", bin.entries.front().data}};
    const QList<QPair<QString, QByteArray>> files = {{dir.filePath("big.bin"), bin.build()},
                                                     {dir.filePath("big.nfp"), nfp.build()}};
    std::printf("firmware headers, %d MiB files, best of %d, page cache warm:\n", fileMiB, kRounds);
    for (const auto &file : files) {
        if (!writeFile(file.first, file.second))
            return 1;
        uLong crc = 0;
        readAndCrc(file.first, &crc);   // warm the page cache
        const std::u16string wide = file.first.toStdU16String();
        strucKernelInfo record;
        const double base = bestMs([&] { return readAndCrc(file.first, &crc); });
        const double ours = bestMs([&] {
            int err = -1;
            return zdds_get_kernel_info(wide.c_str(), &record, &err) == 1;
        });
        if (base <= 0 || ours <= 0) {
            std::printf("  %s: failed\n", qPrintable(QFileInfo(file.first).suffix()));
            return 1;
        }
        std::printf("  .%s  zdds_get_kernel_info / (read + zlib crc32) = %.2f  (goal <= 1.3)\n",
                    qPrintable(QFileInfo(file.first).suffix()), ours / base);
    }

    const QByteArray block = randomBytes(blockMiB * (1 << 20), 7);
    zds::QueryCache::storeAnswer("FWBENCH", kScript);
    const auto *data = reinterpret_cast<const uint8_t *>(block.constData());
    const double bare = bestMs([&] { return bareLua(block); });
    const double checked = bestMs([&] { return zds::checkBlock(nullptr, data, size_t(block.size()), 2, "FWBENCH"); });
    if (bare <= 0 || checked <= 0) {
        std::printf("check script: failed\n");
        return 1;
    }
    std::printf("check script over a %d MiB block, best of %d:\n", blockMiB, kRounds);
    std::printf("  checkBlock / bare Lua 5.4 state = %.2f  (goal <= 1.5)\n", checked / bare);
    return 0;
}
