#pragma once
// The network firmware download engines: one for .bin files, one for .nfp packages. Both run in
// the calling thread over the device's transport (its connector loop paused) and write their
// progress into the caller's progress record. An engine lives for one download.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

namespace zdfw { struct strucUpdateProgress; }

namespace zdkit {

class IDataStreamReadWrite;
class ZDLoaderLink;

class ZDFirmwareDownloadEngine
{
public:
    ZDFirmwareDownloadEngine();
    virtual ~ZDFirmwareDownloadEngine();
    ZDFirmwareDownloadEngine(const ZDFirmwareDownloadEngine &) = delete;
    ZDFirmwareDownloadEngine &operator=(const ZDFirmwareDownloadEngine &) = delete;

    void setFile(const QString &path) { m_path = path; }
    void setTransport(IDataStreamReadWrite *transport) { m_transport = transport; }
    // The caller's strucUpdateProgress; may be null.
    void setProgress(void *progress) { m_progress = static_cast<zdfw::strucUpdateProgress *>(progress); }
    void setFrameSize(int bytes) { m_frameSize = bytes; }

    // True when every block was sent and programmed.
    bool run();

    // The engine for a file: ".nfp" (any case) the package engine, anything else the .bin engine.
    static std::unique_ptr<ZDFirmwareDownloadEngine> forFile(const QString &path);
    // One download with the engine forFile() picks: what the TCP transport's firmware operation does.
    static bool download(const QString &path, IDataStreamReadWrite *transport, void *progress, int frameSize);

protected:
    struct Block {
        quint32 offset = 0;
        quint32 size = 0;
        QByteArray fileTypeCommand;  // "!FileType:…"
    };

    // Validates the image and builds the block list; nothing has been sent yet.
    virtual bool readBlockList() = 0;
    virtual bool download() = 0;

    // Handshake and data of one block, then its programming.
    bool loadBlock(int index, const Block &block);
    void sendExit();
    void setBlockType(int index, quint8 type);

    const QByteArray &image() const { return m_image; }
    ZDLoaderLink &link() { return *m_link; }

private:
    bool handshake(int index, const Block &block);
    bool erase();
    bool sendData(const Block &block);
    bool awaitProgramming(const Block &block);
    void setStep(int step, int percent);
    void setPercent(int percent);
    int percent() const;

    QString m_path;
    IDataStreamReadWrite *m_transport = nullptr;
    zdfw::strucUpdateProgress *m_progress = nullptr;
    int m_frameSize = 512;
    QByteArray m_image;
    std::unique_ptr<ZDLoaderLink> m_link;
};

// A .bin file: the blocks of its trailer's table, boot block first, after "~upGrade~".
class ZDBinFirmwareDownload : public ZDFirmwareDownloadEngine
{
protected:
    bool readBlockList() override;
    bool download() override;

private:
    QVector<Block> m_blocks;
};

// An .nfp package: its local blocks after "~upDate~", then its extension blocks after "~upBlock~".
class ZDNfpFirmwareDownload : public ZDFirmwareDownloadEngine
{
protected:
    bool readBlockList() override;
    bool download() override;

private:
    QVector<Block> m_localBlocks;
    QVector<Block> m_extendBlocks;
};

} // namespace zdkit
