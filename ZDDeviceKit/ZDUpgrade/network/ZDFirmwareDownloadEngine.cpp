/*
 * Downloads a firmware file to a device's loader, block by block. run() reads the file, checks its
 * size, chooses a frame size and builds a ZDLoaderLink, then the subclass turns the image into
 * Blocks and sends them in its download(). Each block goes through loadBlock: handshake (probe,
 * parameters, then start or erase), sendData in frames, then awaitProgramming until the device
 * reports completion. Progress goes into the caller's record as a block index, a step from 0 to 3
 * and a percent per step, and each write is skipped when there is no record. Once the loader
 * accepted the entry frame, both subclasses end with @Exit.
 */
#include "ZDFirmwareDownloadEngine.h"
#include "ZDKitLogging.h"

#include "ZDLoaderLink.h"
#include "connection/IDataStreamReadWrite.h"
#include "firmware/ZDFirmwareImage.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace zdkit {

namespace {

// Files shorter than this are refused before any parsing.
constexpr qint64 kMinFileSize = 400;
// Images larger than this are sent in frames of at least 1024 bytes.
constexpr qint64 kLargeFileSize = 10 * 1024 * 1024;
constexpr uint kSingleByteTimeoutMs = 3000;
constexpr uint kProgrammingReadMs = 2000;
// Programming may take 300 s for each whole MiB of a block, with one MiB as the minimum.
constexpr qint64 kProgrammingMsPerMiB = 300000;
constexpr int kMaxFrameSize = 4 * 1024 * 1024;

// The step command before block `index`; a loader that does not answer it is logged as every
// other failure of a download is.
bool stepTo(ZDLoaderLink &link, const QByteArray &command, int index)
{
    if (link.stepCommand(command))
        return true;
    qCDebug(lcFirmware) << "***DataStream*** firmware download: no answer to" << command << "before block" << index;
    return false;
}

} // namespace

ZDFirmwareDownloadEngine::ZDFirmwareDownloadEngine() = default;
ZDFirmwareDownloadEngine::~ZDFirmwareDownloadEngine() = default;

// The extension is what follows the last dot: "fw.NFP" gives the .nfp engine, while "fw" or
// "fw.nfp.gz" give the .bin engine. The contents are never inspected.
std::unique_ptr<ZDFirmwareDownloadEngine> ZDFirmwareDownloadEngine::forFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (extension.compare(QLatin1String("nfp"), Qt::CaseInsensitive) == 0)
        return std::make_unique<ZDNfpFirmwareDownload>();
    return std::make_unique<ZDBinFirmwareDownload>();
}

bool ZDFirmwareDownloadEngine::download(const QString &path, IDataStreamReadWrite *transport, void *progress,
                                        int frameSize)
{
    // The engine, and with it the link, is destroyed when this returns.
    std::unique_ptr<ZDFirmwareDownloadEngine> engine = forFile(path);
    engine->setFile(path);
    engine->setTransport(transport);
    engine->setProgress(progress);
    engine->setFrameSize(frameSize);
    return engine->run();
}

bool ZDFirmwareDownloadEngine::run()
{
    if (!m_transport)
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcFirmware) << "***DataStream*** firmware download: cannot open" << m_path;
        return false;
    }
    m_image = file.readAll();
    // Comparing with file.size() catches a short read as well as a small file.
    if (m_image.size() < kMinFileSize || m_image.size() != file.size()) {
        qCDebug(lcFirmware) << "***DataStream*** firmware download: file too short or unreadable" << m_path;
        return false;
    }
    // A non-positive size means 512 and larger sizes are capped at 4 MiB; an 11 MiB file with 256
    // is raised to 1024, while 2048 stays 2048.
    int frameSize = m_frameSize <= 0 ? 512 : std::min(m_frameSize, kMaxFrameSize);
    if (m_image.size() > kLargeFileSize && frameSize <= 512)
        frameSize = 1024;
    // link() dereferences m_link, so the link has to exist before download() runs.
    m_link = std::make_unique<ZDLoaderLink>(m_transport, frameSize);
    if (!readBlockList()) {
        qCDebug(lcFirmware) << "***DataStream*** firmware download: invalid firmware file" << m_path;
        return false;
    }
    return download();
}

void ZDFirmwareDownloadEngine::sendExit()
{
    // The answer is ignored; @Exit is sent on the success path and on the failure path alike.
    link().command(QByteArrayLiteral("@Exit"));
}

void ZDFirmwareDownloadEngine::setBlockType(int index, quint8 type)
{
    // The record has 16 block-type slots; blocks beyond them are not recorded.
    if (m_progress && index >= 0 && index < 16)
        zdfw::progressStore(m_progress->blockType[index], type);
}

void ZDFirmwareDownloadEngine::setStep(int step, int percent)
{
    if (!m_progress)
        return;
    zdfw::progressStore(m_progress->step, step);
    zdfw::progressStore(m_progress->stepPercent[step], percent);
}

void ZDFirmwareDownloadEngine::setPercent(int percent)
{
    if (m_progress)
        zdfw::progressStore(m_progress->stepPercent[zdfw::progressLoad(m_progress->step)], percent);
}

int ZDFirmwareDownloadEngine::percent() const
{
    return m_progress ? zdfw::progressLoad(m_progress->stepPercent[zdfw::progressLoad(m_progress->step)]) : 0;
}

bool ZDFirmwareDownloadEngine::loadBlock(int index, const Block &block)
{
    // Short-circuit: a refused handshake sends no data, and failed data is never awaited.
    return handshake(index, block) && sendData(block) && awaitProgramming(block);
}

bool ZDFirmwareDownloadEngine::handshake(int index, const Block &block)
{
    if (m_progress)
        zdfw::progressStore(m_progress->block, index);
    setStep(0, 0);
    if (!link().probeLoader()) {
        qCDebug(lcFirmware) << "***DataStream*** firmware download: the loader did not answer '<' for block" << index;
        return false;
    }
    // The pause lets the answers to the other probes arrive, and discardInput drops them along
    // with their outstanding count.
    QThread::msleep(30);
    link().discardInput();
    setStep(1, 0);

    const int frame = link().frameSize();
    // The frame count rounds up: a 1500-byte block with 512-byte frames needs 3. Each parameter
    // has to be answered '0'.
    const QList<QByteArray> parameters = {
        "!DataLens:" + QByteArray::number(block.size),
        "!FrameSize:" + QByteArray::number(frame),
        "!Frames:" + QByteArray::number((quint64(block.size) + frame - 1) / frame),
        block.fileTypeCommand,
    };
    for (const QByteArray &parameter : parameters) {
        if (link().command(parameter) != '0') {
            qCDebug(lcFirmware) << "***DataStream*** firmware download: refused" << parameter;
            return false;
        }
    }
    const char start = link().command(QByteArrayLiteral(">Start"));
    if (start == '0')
        return true;
    // The answer '4' leads to erase() before the data; any answer other than '0' or '4' fails.
    if (start == '4')
        return erase();
    qCDebug(lcFirmware) << "***DataStream*** firmware download: >Start answered" << start;
    return false;
}

bool ZDFirmwareDownloadEngine::erase()
{
    if (link().command(QByteArrayLiteral(">Erase")) != '0')
        return false;
    // Bytes are read until ';', and the others are ignored. Each read waits 3 s, so the erase may
    // take any time as long as the device keeps sending bytes.
    for (;;) {
        char byte = 0;
        if (!link().readByte(byte, kSingleByteTimeoutMs)) {
            qCDebug(lcFirmware) << "***DataStream*** firmware download: erase timed out";
            return false;
        }
        if (byte == ';')
            return true;
    }
}

bool ZDFirmwareDownloadEngine::sendData(const Block &block)
{
    setStep(2, 0);
    const int frame = link().frameSize();
    // Block 1500 with frame 512: 2 full frames, then a 476-byte frame that the link pads. With no
    // full frames the loop is skipped, so the percent never divides by zero.
    const quint32 fullFrames = block.size / quint32(frame);
    const char *data = m_image.constData() + block.offset;
    for (quint32 k = 0; k < fullFrames; ++k) {
        setPercent(int(quint64(k) * 100 / fullFrames));
        if (!link().sendDataFrame(data + quint64(k) * frame, frame)) {
            // On failure the step is set to 100 so that it shows as finished.
            setPercent(100);
            qCDebug(lcFirmware) << "***DataStream*** firmware download: no '*' for data frame" << k;
            return false;
        }
    }
    const int rest = int(block.size % quint32(frame));
    if (rest && !link().sendDataFrame(data + quint64(fullFrames) * frame, rest)) {
        setPercent(100);
        qCDebug(lcFirmware) << "***DataStream*** firmware download: no '*' for the last data frame";
        return false;
    }
    setPercent(100);
    return true;
}

bool ZDFirmwareDownloadEngine::awaitProgramming(const Block &block)
{
    setStep(3, 0);
    // A 2.5 MiB block counts as 2 MiB and gets 600000 ms; anything under 2 MiB gets 300000 ms.
    const qint64 limitMs = std::max<qint64>(1, block.size / 1048576) * kProgrammingMsPerMiB;
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        char byte = 0;
        // Each read waits up to 2 s. '^' ends the step, '*' is skipped, and any other byte fails.
        if (link().readAnswerByte(byte, kProgrammingReadMs)) {
            if (byte == '^') {
                setPercent(std::min(percent() + 10, 90));
                return true;
            }
            if (byte == '*')
                continue;
            setPercent(100);
            qCDebug(lcFirmware) << "***DataStream*** firmware download: programming failed, device sent" << byte;
            return false;
        }
        // Each quiet 2 s raises the percent by 4, never past 90.
        setPercent(std::min(percent() + 4, 90));
        // A link that went down can never bring the '^'.
        if (elapsed.elapsed() > limitMs || !link().linkUp()) {
            setPercent(100);
            qCDebug(lcFirmware) << "***DataStream*** firmware download: no '^' from the device";
            return false;
        }
    }
}

// ---- .bin files ----

bool ZDBinFirmwareDownload::readBlockList()
{
    zdfw::BinImageInfo info;
    if (zdfw::readBinImage(reinterpret_cast<const uint8_t *>(image().constData()), size_t(image().size()), info)
        != zdfw::ReadOk)
        return false;
    m_blocks.clear();
    QVector<quint32> types;
    for (const zdfw::FirmwareBlock &entry : info.blocks) {
        Block block;
        block.offset = entry.offset;
        block.size = entry.size;
        block.fileTypeCommand = "!FileType:" + QByteArray::fromStdString(entry.tag);
        // Only flash blocks carry their extra number, after a second colon, e.g.
        // "!FileType:<tag>:7".
        if (entry.type == zdfw::BlockFlash)
            block.fileTypeCommand += ':' + QByteArray::number(entry.extra);  // unsigned, as sent by every host
        m_blocks.append(block);
        types.append(entry.type);
    }
    if (m_blocks.isEmpty())
        return false;
    // The boot loader goes first; the block that stood there takes its slot.
    for (int i = 1; i < m_blocks.size(); ++i) {
        if (types[i] == zdfw::BlockBoot) {
            std::swap(m_blocks[0], m_blocks[i]);
            std::swap(types[0], types[i]);
            break;
        }
    }
    for (int i = 0; i < types.size(); ++i)
        setBlockType(i, quint8(types[i]));
    return true;
}

bool ZDBinFirmwareDownload::download()
{
    // When the entry is refused, nothing was started, so no @Exit is sent.
    if (!link().enterLoader(ZDLoaderLink::Entry::UpGrade, true)) {
        qCDebug(lcFirmware) << "***DataStream*** firmware download: the device refused ~upGrade~";
        return false;
    }
    for (int i = 0; i < m_blocks.size(); ++i) {
        // Every block after the first is preceded by @NextDown; any failure sends @Exit and
        // returns false.
        if ((i > 0 && !stepTo(link(), QByteArrayLiteral("@NextDown"), i)) || !loadBlock(i, m_blocks[i])) {
            sendExit();
            return false;
        }
    }
    sendExit();
    return true;
}

// ---- .nfp packages ----

bool ZDNfpFirmwareDownload::readBlockList()
{
    zdfw::NfpImageInfo info;
    if (zdfw::readNfpImage(reinterpret_cast<const uint8_t *>(image().constData()), size_t(image().size()), info)
        != zdfw::ReadOk)
        return false;
    m_localBlocks.clear();
    m_extendBlocks.clear();
    for (int i = 0; i < int(info.blocks.size()); ++i) {
        const zdfw::FirmwareBlock &entry = info.blocks[size_t(i)];
        Block block;
        block.offset = entry.offset;
        block.size = entry.size;
        // The file-type command is built from the block's type, not from a stored tag.
        block.fileTypeCommand = "!FileType:" + QByteArray(zdfw::tagOfBlockType(entry.type));
        if (entry.type == zdfw::BlockFlash)
            block.fileTypeCommand += ':' + QByteArray::number(entry.extra);
        (quint32(i) < info.localCount ? m_localBlocks : m_extendBlocks).append(block);
    }
    return true;
}

bool ZDNfpFirmwareDownload::download()
{
    if (!link().enterLoader(ZDLoaderLink::Entry::UpDate, true)) {
        qCDebug(lcFirmware) << "***DataStream*** firmware download: the device refused ~upDate~";
        return false;
    }
    // index runs on across both lists, so extension blocks are numbered from the local count in
    // the progress record and in the log.
    int index = 0;
    for (int i = 0; i < m_localBlocks.size(); ++i, ++index) {
        if ((i > 0 && !stepTo(link(), QByteArrayLiteral("@NextBlock"), index)) || !loadBlock(index, m_localBlocks[i])) {
            sendExit();
            return false;
        }
    }
    if (!m_extendBlocks.isEmpty())
        link().enterLoader(ZDLoaderLink::Entry::UpBlock, false);
    for (int i = 0; i < m_extendBlocks.size(); ++i, ++index) {
        if ((i > 0 && !stepTo(link(), QByteArrayLiteral("@NextBlock"), index)) || !loadBlock(index, m_extendBlocks[i])) {
            sendExit();
            return false;
        }
    }
    sendExit();
    return true;
}

} // namespace zdkit
