#pragma once
// What a caller does with one connection besides queued sends: the stored-log query and the log
// stream (log connections), decoding an image on the device, and the firmware pre-check and
// download (command connections). Each runs in the caller's thread.
//
// The object owns its connector. The registry hands it out as a shared pointer, so a caller in
// the middle of an operation keeps the connector alive while another thread disconnects.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "firmware/ZDFirmwareImage.h"

namespace zdkit {

class ZDDeviceConnector;

class ZDConnectionTasks
{
public:
    static constexpr int kLogHeaderBytes = 21;

    explicit ZDConnectionTasks(ZDDeviceConnector *connector);
    ~ZDConnectionTasks();
    ZDConnectionTasks(const ZDConnectionTasks &) = delete;
    ZDConnectionTasks &operator=(const ZDConnectionTasks &) = delete;

    ZDDeviceConnector *connector() const { return m_connector; }

    // Where log bytes go (logDataReceived) and the end of the log stream (logDisconnect).
    std::function<void(const QByteArray &)> onLogData;
    std::function<void()> onLogDisconnect;

    // Ends every caller-side operation and closes the connection; the connector thread has
    // stopped when it returns.
    void shutdown();
    bool isShutdown() const { return m_shutdown.load(); }

    // ---- log connection
    bool logQuery();
    void logRecv();
    void stopLogRecv() { m_logReceiving.store(false); }

    // ---- image decoding on the device
    bool decodeImage(const QByteArray &image, int width, int height, QByteArray &result, int *count);

    // ---- firmware
    int queryCmdValue(const QString &command, QByteArray &value);
    int sendCmdValue(const QString &command, const QByteArray &value, QByteArray &reply);
    int checkUpdateFirmwareInfo(const QString &file);
    bool updateFirmwareFile(const QString &file, int variant, uint *error);
    bool getUpdateFirmwareState(int *block, int *blockType, int *step, int *progress) const;

private:
    // Clears a busy flag when the operation ends, whatever the path.
    struct BusyGuard;

    bool transportOpen() const;

    ZDDeviceConnector *m_connector;
    std::atomic<bool> m_shutdown{false};
    std::atomic<bool> m_logQueryBusy{false};
    std::atomic<bool> m_logReceiving{false};
    std::atomic<bool> m_decodeBusy{false};
    std::atomic<bool> m_firmwareBusy{false};
    zdfw::strucUpdateProgress m_progress{};
};

} // namespace zdkit
