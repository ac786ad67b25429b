// Firmware download over a pseudo-terminal, two measures in one run:
//
// Paced: a 256 KiB .bin to the simulated loader whose pty runs no faster than its line rate
// (entry at 9600 baud, data at 115200, '^' at once after the last frame), against the line-rate
// bound computed from the bytes both sides put on the wire at the rate each was sent at (10 bits
// a byte). Goal: measured time at most 1.1 times the bound.
//
// Unpaced: data frames per second of the port library's loader engine (zdds_update_firmware_data,
// one 256 KiB kernel block) against a bare stop-and-wait client writing the same data frames to
// the same simulated loader and waiting for each '*', both timed by the loader from its first data
// frame to its last. To show where the time goes, two more figures: a client that makes the same
// exchange through the port library's own write and read calls without the engine, and the engine
// on a device without a firmware check script (whose check runs in a forked child before the
// download). Frame sizes 512 and 4096, median of the ratios of several rounds taken in turn;
// goal: at least half the bare rate at 4096.
// Usage: bench_zdds_download [rounds]
#include "DataStream.h"
#include "ModuleSettings.h"
#include "SimLoaderPty.h"
#include "firmware/LoaderFrames.h"
#include "tst_firmware_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBlock = 256 * 1024;

// Reads until `count` bytes came or 4 s passed.
bool readSome(int fd, size_t count, std::vector<uint8_t> &out)
{
    out.clear();
    while (out.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 4000) <= 0)
            return false;
        uint8_t buffer[512];
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - out.size()));
        if (n <= 0)
            return false;
        out.insert(out.end(), buffer, buffer + n);
    }
    return true;
}

bool bareCommand(int fd, const std::string &text)
{
    const std::vector<uint8_t> frame = zds::loader::commandFrame(text);
    std::vector<uint8_t> reply;
    return ::write(fd, frame.data(), frame.size()) == ssize_t(frame.size()) && readSome(fd, 4, reply)
           && readSome(fd, size_t(reply[2] << 8 | reply[3]) + 4, reply) && reply[0] == '0';
}

// The bare client: entry, parameters, then every frame and its '*'. Device-side data time in ns.
qint64 bare(const QString &folder, int com, const QByteArray &block, uint32_t frameSize)
{
    zdsim::SimLoaderPty device(folder, com);
    if (!device.start())
        return -1;
    const int fd = ::open(QFile::encodeName(device.linkPath()).constData(), O_RDWR | O_NOCTTY);
    zdcom::TtyImage line{};
    if (fd < 0 || !zdcom::readImage(fd, line))
        return -1;
    zdcom::makeRaw(line);
    zdcom::writeImage(fd, line);
    const std::vector<uint8_t> entry = zds::loader::entryFrame(zds::loader::Entry::UpGrade);
    std::vector<uint8_t> in;
    const uint32_t frames = zds::loader::frameCount(uint32_t(block.size()), frameSize);
    bool ok = ::write(fd, entry.data(), entry.size()) == ssize_t(entry.size()) && readSome(fd, 1, in)
              && bareCommand(fd, zds::loader::dataLensText(uint32_t(block.size())))
              && bareCommand(fd, zds::loader::fileTypeText("", "kern", false, 0))
              && bareCommand(fd, zds::loader::frameSizeText(frameSize))
              && bareCommand(fd, zds::loader::framesText(frames)) && bareCommand(fd, zds::loader::kStart);
    std::vector<uint8_t> frame;
    const auto *data = reinterpret_cast<const uint8_t *>(block.constData());
    for (uint32_t i = 0; ok && i < frames; ++i)
        ok = zds::loader::dataFrame(data, uint32_t(block.size()), frameSize, i, frame)
             && ::write(fd, frame.data(), frame.size()) == ssize_t(frame.size()) && readSome(fd, 1, in) && in[0] == '*';
    readSome(fd, 2, in);   // the block's '*' and the '^'
    ::close(fd);
    const auto blocks = device.loader().blocks();
    return ok && !blocks.isEmpty() ? blocks.last().dataNs : -1;
}

// The same exchange through the port library's write and buffered read, without the engine.
qint64 portLibrary(const QString &folder, int com, const QByteArray &block, uint32_t frameSize)
{
    zdsim::SimLoaderPty device(folder, com);
    DataStream ds;
    int err = 0;
    if (!device.start() || !ds.openCom(unsigned(com), 9600, 8, 0, 0, 0, &err))
        return -1;
    const auto command = [&](const std::string &text) {
        std::string answer;
        return zds::loader::sendCommand(ds, text, 2000, answer) && answer == "0";
    };
    const auto readByte = [&](uint8_t &c) { return ds.readBuffered(&c, 1, 4000, ds.defaultIdleGap(), nullptr, 0) == 1; };
    const std::vector<uint8_t> entry = zds::loader::entryFrame(zds::loader::Entry::UpGrade);
    const uint32_t frames = zds::loader::frameCount(uint32_t(block.size()), frameSize);
    uint8_t c = 0;
    bool ok = ds.write(entry.data(), uint32_t(entry.size())) && readByte(c)
              && command(zds::loader::dataLensText(uint32_t(block.size())))
              && command(zds::loader::fileTypeText("", "kern", false, 0))
              && command(zds::loader::frameSizeText(frameSize)) && command(zds::loader::framesText(frames))
              && command(zds::loader::kStart);
    std::vector<uint8_t> frame;
    const auto *data = reinterpret_cast<const uint8_t *>(block.constData());
    for (uint32_t i = 0; ok && i < frames; ++i)
        ok = zds::loader::dataFrame(data, uint32_t(block.size()), frameSize, i, frame)
             && ds.write(frame.data(), uint32_t(frame.size())) && readByte(c) && c == '*';
    readByte(c);
    readByte(c);
    ds.close();
    const auto blocks = device.loader().blocks();
    return ok && !blocks.isEmpty() ? blocks.last().dataNs : -1;
}

strucUpdateOptions options(uint32_t flags)
{
    strucUpdateOptions o;
    std::memset(&o, 0, sizeof o);
    o.size = sizeof o;
    o.flags = flags;
    return o;
}

// A device whose check script accepts every block (or, without `script`, one with none).
void useScript(zdsim::SimFirmwareLoader &loader, bool script = true)
{
    loader.setStepAnswerAsFrame(true);
    loader.changeModel([script](zdsim::SimDeviceModel &model) {
        model.identity.checkScript =
            script ? QByteArray("function FirmwareValidation() return 1 end").toHex() : QByteArray();
    });
}

qint64 engine(const QString &folder, int com, const QByteArray &bin, bool script)
{
    zdsim::SimLoaderPty device(folder, com);
    useScript(device.loader(), script);
    DataStream ds;
    int err = 0;
    if (!device.start() || !ds.openCom(unsigned(com), 9600, 8, 0, 0, 0, &err))
        return -1;
    const strucUpdateOptions o = options(2);
    int code = -1;
    zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(bin.constData()), bin.size(), 2, 4, nullptr, &o,
                              &code);
    ds.close();
    const auto blocks = device.loader().blocks();
    return code == 0 && !blocks.isEmpty() ? blocks.last().dataNs : -1;
}

// The whole paced download, from the call to its return, and the wire time of what crossed.
bool paced(const QString &folder, int com, const QByteArray &bin, double *measured, double *bound, qint64 *bytes)
{
    zdsim::SimLoaderPty device(folder, com);
    useScript(device.loader());
    device.loader().setProgramming(1, 0);   // the block's own '*', then '^' at once
    device.setPaced(true);
    DataStream ds;
    int err = 0;
    if (!device.start() || !ds.openCom(unsigned(com), 9600, 8, 0, 0, 0, &err))
        return false;
    device.clearWire();
    const strucUpdateOptions o = options(0);
    int code = -1;
    QElapsedTimer timer;
    timer.start();
    zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(bin.constData()), bin.size(), 2, 4, nullptr, &o,
                              &code);
    *measured = double(timer.nsecsElapsed()) / 1e9;
    ds.close();
    *bound = device.wireSeconds();
    *bytes = device.wireBytes();
    const QStringList events = device.loader().events();
    if (code != 0 || !device.loader().violations().isEmpty())
        std::printf("paced: code %d, events: %s; violations: %s\n", code, qPrintable(events.join(" | ")),
                    qPrintable(device.loader().violations().join(" | ")));
    return code == 0 && events.contains("#COMM:115200,8,0,1") && device.loader().violations().isEmpty();
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool writeIni(const QString &dir, const QByteArray &text)
{
    QFile ini(QDir(dir).filePath("ZDDataStream.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ini.write(text);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath("com");
    QDir().mkpath(folder);
    qputenv("ZD_COM_DIR", QFile::encodeName(folder));
    zds::setModuleFolderForTest(dir.path().toStdString());
    const QByteArray block = fwfix::randomBytes(kBlock, 7);
    fwfix::BinFile bin;
    bin.entries = {{"kern", block}};
    const QByteArray image = bin.build();
    int com = 70;

    if (!writeIni(dir.path(), "[main]\n"))
        return 1;
    double measured = 0, bound = 0;
    qint64 bytes = 0;
    if (!paced(folder, ++com, image, &measured, &bound, &bytes)) {
        std::printf("paced: the download failed\n");
        return 1;
    }
    std::printf("paced 256 KiB .bin: %.2f s, line-rate bound %.2f s (%lld bytes on the wire), ratio %.3f "
                "(goal <= 1.1)\n",
                measured, bound, bytes, measured / bound);

    for (uint32_t frameSize : {512u, 4096u}) {
        if (!writeIni(dir.path(), QByteArray("[main]\nFrameSize=") + QByteArray::number(frameSize) + "\n"))
            return 1;
        std::vector<qint64> ours, base, library, noScript;
        for (int r = 0; r < rounds; ++r) {
            ours.push_back(engine(folder, ++com, image, true));
            base.push_back(bare(folder, ++com, block, frameSize));
            library.push_back(portLibrary(folder, ++com, block, frameSize));
            noScript.push_back(engine(folder, ++com, image, false));
            if (ours.back() <= 0 || base.back() <= 0 || library.back() <= 0 || noScript.back() <= 0) {
                std::printf("frame %u: a download failed\n", frameSize);
                return 1;
            }
        }
        // Rounds run back to back see the same machine: the median of their ratios.
        std::vector<double> ratio, libraryRatio, noScriptRatio;
        for (size_t r = 0; r < ours.size(); ++r) {
            ratio.push_back(double(base[r]) / double(ours[r]));
            libraryRatio.push_back(double(base[r]) / double(library[r]));
            noScriptRatio.push_back(double(base[r]) / double(noScript[r]));
        }
        for (auto *list : {&ratio, &libraryRatio, &noScriptRatio})
            std::sort(list->begin(), list->end());
        const double frames = double(zds::loader::frameCount(kBlock, frameSize));
        std::printf("frame %5u (%d rounds): engine %.0f frames/s, bare stop-and-wait %.0f frames/s (medians); "
                    "median ratio %.2f%s; port library calls alone: %.2f; engine, device without a check script: "
                    "%.2f\n",
                    frameSize, rounds, frames * 1e9 / double(median(ours)), frames * 1e9 / double(median(base)),
                    ratio[ratio.size() / 2], frameSize == 4096 ? " (goal >= 0.5)" : "",
                    libraryRatio[libraryRatio.size() / 2], noScriptRatio[noScriptRatio.size() / 2]);
    }
    return 0;
}
