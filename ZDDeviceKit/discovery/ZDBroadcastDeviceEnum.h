#pragma once
// The discovery engine: broadcasts the search at start and then periodically, receives the
// devices' replies on its answer port, merges each reply into that device's information map
// and announces it; reports a device that has been silent longer than the alive time; carries
// the broadcast device commands and turns their replies into result signals.
// Lives in (and must only be used from) the thread that creates it; only the answer socket is
// read in a thread of its own, so that replies are drained while the owner's thread is busy.

#include "discovery/BroadcastPparseRecvDataThread.h"
#include "discovery/ZDBroadcastSender.h"
#include "discovery/ZDDeviceInfo.h"

#include <QHash>
#include <QObject>
#include <QThread>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

class QTimer;
class QUdpSocket;

namespace zdkit {

class ZDBroadcastDeviceEnum : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstAnswerPort = 36511;
    static constexpr int kLastAnswerPort = 36600;
    static constexpr int kDefaultAliveTime = 180;
    static constexpr int kReceiveBufferBytes = 1 << 20;

    // The process-wide port on which discovery replies are received: 36511 until a start finds
    // it taken, then the port that was bound, kept between scans.
    static int answerPort();

    explicit ZDBroadcastDeviceEnum(QObject *parent = nullptr);
    ~ZDBroadcastDeviceEnum() override;

    // Binds the answer port (or the next free one in steps of 2 up to 36600), broadcasts a
    // search and repeats it every `periodMs` (not repeated when periodMs <= 0). False when no
    // port could be bound; the next start then searches the whole range again.
    bool startScan(int periodMs);
    void stopScan();
    // Forgets what was heard and searches again at once.
    void refresh();
    bool isScanning() const { return m_receiveSocket != nullptr; }

    void setAliveTime(int seconds);   // 5 or less is ignored
    int aliveTime() const { return m_aliveTime; }
    void setRefreshTime(int seconds); // 0 or less is ignored
    void pauseEnum(bool pause);
    void pauseOfflineCheck(bool pause);

    bool sendNetworkSettings(const char *payload, int length);
    bool sendBlink(const char *payload, int length);
    bool sendAlias(const char *payload, int length);
    bool sendNetworkGroup(const char *payload, int length);

    // The last information of a device (kept also after it went offline).
    ZDDeviceInfoMap storedInfo(const QString &deviceId) const;

signals:
    void deviceUpdated(const QString &device_id, const ZDDeviceInfoMap &deviceInfo);
    void deviceNetworkChanged(const QString &device_sn, const QString &device_mac, int result);
    void deviceAliasChanged(const QString &device_sn, const QString &device_mac, int result);
    void deviceNetworkGroup(const QString &device_sn, const QString &device_mac, int result);
    void deviceOffLine(const QString &device_id);

protected:
    // Whole seconds of a monotonic clock: the alive index must not jump with the time of day.
    virtual qint64 currentSeconds() const;

private slots:
    void OnEchoTimeout();
    void slot_parseRecvData(const STRU_UDPDATA &datagram);
    void slot_deviceAlive();

private:
    void parseDatagram(const QByteArray &datagram);
    void emitSettingResult(quint8 command, const ZDDeviceInfoMap &map);
    bool passesGroupGate(const ZDDeviceInfoMap &map) const;
    QStringList storeDeviceInfo(const QString &id, const ZDDeviceInfoMap &map);
    void overlayStoredInfo(const QString &id, ZDDeviceInfoMap &map);
    // The helpers below expect the store mutex to be held; they return the devices found
    // offline so that the caller can announce them after unlocking.
    QStringList markAlive(const QString &id);
    QStringList checkOffline(qint64 now);
    void clearAll();
    void closeReceiveSocket();
    // Runs in the receive thread: moves every pending datagram to the parse queue.
    void drainReceiveSocket(QUdpSocket *socket);
    void emitOffline(const QStringList &ids);

    static std::atomic<int> s_answerPort;

    // Earliest answer first; ties ordered by id.
    std::set<std::pair<qint64, QString>> m_aliveIndex;
    QHash<QString, qint64> m_lastSeen;
    int m_aliveTime = kDefaultAliveTime;
    QUdpSocket *m_receiveSocket = nullptr; // lives in m_receiveThread
    // A burst of replies from a subnet full of devices outgrows the kernel's buffer when the
    // owner's thread is busy (building rows for the first replies): read them here instead.
    QThread m_receiveThread;
    ZDBroadcastSender m_sender;
    QTimer *m_echoTimer = nullptr;
    mutable std::mutex m_storeMutex;
    QHash<QString, ZDDeviceInfoMap> m_store;
    BroadcastPparseRecvDataThread m_worker;
    bool m_aliveIndexPaused = false;
    bool m_offlineCheckPaused = false;
};

} // namespace zdkit
