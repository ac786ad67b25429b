// Firmware download over a pseudo-terminal: data frames per second of the port library's loader
// engine (zdds_update_firmware_data, one 256 KiB kernel block) against a bare stop-and-wait
// client writing the same data frames to the same simulated loader and waiting for each '*',
// both timed by the loader from its first data frame to its last, in the same run. Frame sizes
// 512 and 4096; goal: at least half the bare rate at 4096.
// Usage: bench_zdds_download
#include "DataStream.h"
#include "ModuleSettings.h"
#include "SimLoaderPty.h"
#include "firmware/LoaderFrames.h"
#include "tst_firmware_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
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

qint64 engine(const QString &folder, int com, const QByteArray &bin)
{
    zdsim::SimLoaderPty device(folder, com);
    device.loader().setStepAnswerAsFrame(true);
    device.loader().changeModel([](zdsim::SimDeviceModel &model) {
        model.identity.checkScript = QByteArray("function FirmwareValidation() return 1 end").toHex();
    });
    DataStream ds;
    int err = 0;
    if (!device.start() || !ds.openCom(unsigned(com), 9600, 8, 0, 0, 0, &err))
        return -1;
    strucUpdateOptions options;
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = 2;
    int code = -1;
    zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(bin.constData()), bin.size(), 2, 4, nullptr,
                              &options, &code);
    ds.close();
    const auto blocks = device.loader().blocks();
    return code == 0 && !blocks.isEmpty() ? blocks.last().dataNs : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
    for (uint32_t frameSize : {512u, 4096u}) {
        QFile ini(QDir(dir.path()).filePath("ZDDataStream.ini"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        ini.write(QByteArray("[main]\nFrameSize=") + QByteArray::number(frameSize) + "\n");
        ini.close();
        const qint64 ours = engine(folder, ++com, image);
        const qint64 base = bare(folder, ++com, block, frameSize);
        if (ours <= 0 || base <= 0) {
            std::printf("frame %u: a download failed (engine %lld ns, bare %lld ns)\n", frameSize, ours, base);
            return 1;
        }
        const double frames = double(zds::loader::frameCount(kBlock, frameSize));
        std::printf("frame %5u: engine %.0f frames/s, bare stop-and-wait %.0f frames/s, ratio %.2f%s\n", frameSize,
                    frames * 1e9 / double(ours), frames * 1e9 / double(base), double(base) / double(ours),
                    frameSize == 4096 ? " (goal >= 0.5)" : "");
    }
    return 0;
}
