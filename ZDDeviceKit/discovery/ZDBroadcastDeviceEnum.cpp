/*
 * Runs discovery across three threads. The owner's thread sends searches and commands through
 * ZDBroadcastSender and emits every signal. m_receiveThread runs the answer socket's readyRead
 * drain, and the worker thread queues the datagrams and signals them one by one back to
 * slot_parseRecvData in the owner's thread. parseDatagram filters by version and reply command,
 * merges device replies into m_store, and emits deviceUpdated or a setting-result signal. Liveness
 * is kept in m_lastSeen and m_aliveIndex under m_storeMutex; both markAlive and the worker's
 * heartbeat end in checkOffline, and its results are emitted only after the lock is released.
 */
#include "discovery/ZDBroadcastDeviceEnum.h"
#include "ZDKitLogging.h"
#include "ZDDeviceInfoKeys.h"

#include "discovery/ZDBroadcastDatagram.h"

#include <QDebug>
#include <QTimer>
#include <QUdpSocket>

#include <sys/socket.h>
#include <time.h>

namespace zdkit {

namespace {

// A subnet full of devices answers a search at once: give the kernel room to hold the burst.
void enlargeReceiveBuffer(QUdpSocket *socket, int bytes)
{
    // A socket without a descriptor reports -1, which skips the forced size and goes straight to
    // Qt's option.
    const int fd = int(socket->socketDescriptor());
    // SO_RCVBUFFORCE passes the system limit when we may; otherwise take what the limit allows.
    if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0)
        return;
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
}

} // namespace

// This is static, so every engine in the process starts its port search from the last port that
// was bound.
std::atomic<int> ZDBroadcastDeviceEnum::s_answerPort{ZDBroadcastDeviceEnum::kFirstAnswerPort};

int ZDBroadcastDeviceEnum::answerPort()
{
    return s_answerPort.load();
}

ZDBroadcastDeviceEnum::ZDBroadcastDeviceEnum(QObject *parent)
    : QObject(parent)
{
    // The timer is parented to the engine, so it is destroyed with the engine and fires in the
    // owner's thread.
    m_echoTimer = new QTimer(this);
    connect(m_echoTimer, &QTimer::timeout, this, &ZDBroadcastDeviceEnum::OnEchoTimeout);
    connect(&m_worker, &BroadcastPparseRecvDataThread::signal_parseRecvData, this,
            &ZDBroadcastDeviceEnum::slot_parseRecvData);
    connect(&m_worker, &BroadcastPparseRecvDataThread::signal_deviceAlive, this,
            &ZDBroadcastDeviceEnum::slot_deviceAlive);
    // The worker starts before any socket exists and idles on its queue until datagrams arrive.
    m_worker.start(QThread::InheritPriority);
    m_receiveThread.setObjectName(QStringLiteral("ZDBroadcastReceive"));
    m_receiveThread.start();
}

ZDBroadcastDeviceEnum::~ZDBroadcastDeviceEnum()
{
    // Teardown order: the timer stops and the socket is deleted in its own thread, so nothing new
    // is drained, and then the receive thread ends. The worker's queue is cleared before the wait
    // so run() does not work through leftovers, and cleared again after run() has returned.
    m_echoTimer->stop();
    closeReceiveSocket();
    m_receiveThread.quit();
    m_receiveThread.wait();
    clearAll();
    m_worker.requestStop();
    m_worker.clearQueue();
    m_worker.wait();
    m_worker.clearQueue();
    m_sender.closeSockets();
}

qint64 ZDBroadcastDeviceEnum::currentSeconds() const
{
    timespec ts{};
    // POSIX CLOCK_MONOTONIC is used. Only whole seconds are kept, so the alive time is judged to
    // the second.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec);
}

bool ZDBroadcastDeviceEnum::startScan(int periodMs)
{
    // A running scan is torn down first. Calling startScan twice therefore rebinds the stored
    // port, which the old socket has just freed.
    m_echoTimer->stop();
    closeReceiveSocket();
    clearAll();

    auto *socket = new QUdpSocket;
    int port = s_answerPort.load();
    bool bound = false;
    // Starting from 36511, only odd ports are tried: 36511, 36513, and so on up to 36599.
    for (; port <= kLastAnswerPort; port += 2) {
        // DontShareAddress makes a port held by another socket count as taken, so the loop moves
        // on.
        if (socket->bind(QHostAddress::AnyIPv4, quint16(port), QUdpSocket::DontShareAddress)) {
            bound = true;
            break;
        }
    }
    if (!bound) {
        delete socket;
        // Start the next search for a free port from the beginning of the range again.
        s_answerPort.store(kFirstAnswerPort);
        qCWarning(lcDiscovery) << "ZDBroadcastDeviceEnum::startScan...no free answer port up to" << kLastAnswerPort;
        return false;
    }
    // The bound port is kept so that the next start and the command payloads use it.
    s_answerPort.store(port);
    enlargeReceiveBuffer(socket, kReceiveBufferBytes);
    // Binding and enlarging happen while the socket still belongs to this thread; it is moved only
    // afterwards.
    socket->moveToThread(&m_receiveThread);
    // The socket as context: the drain runs in the receive thread and ends with the socket.
    connect(socket, &QUdpSocket::readyRead, socket, [this, socket] { drainReceiveSocket(socket); });
    m_receiveSocket = socket;

    // The search datagram is rebuilt for the bound port before the interfaces are bound and the
    // first search goes out.
    m_sender.prepareSearchDatagram(port);
    m_sender.bindInterfaces();
    m_sender.sendSearch();
    if (periodMs > 0)
        m_echoTimer->start(periodMs);
    return true;
}

void ZDBroadcastDeviceEnum::stopScan()
{
    m_echoTimer->stop();
    closeReceiveSocket();
    clearAll();
}

void ZDBroadcastDeviceEnum::refresh()
{
    // Queued datagrams are dropped before the store is cleared, so a reply heard earlier is not
    // merged back after the clear. Interfaces are rebound so that changed addresses are picked up.
    m_worker.clearQueue();
    clearAll();
    m_sender.bindInterfaces();
    m_sender.sendSearch();
}

void ZDBroadcastDeviceEnum::setAliveTime(int seconds)
{
    // Example: 6 is taken, while 5 keeps the current value (180 by default).
    if (seconds > 5)
        m_aliveTime = seconds;
}

void ZDBroadcastDeviceEnum::setRefreshTime(int seconds)
{
    if (seconds <= 0)
        return;
    m_echoTimer->stop();
    // Restarts the period from now; this also begins repeated searches when startScan was given
    // periodMs <= 0.
    m_echoTimer->start(seconds * 1000);
}

void ZDBroadcastDeviceEnum::pauseEnum(bool pause)
{
    {
        // Both pausing and resuming drop all liveness times, so after a pause each device starts a
        // fresh alive period instead of being reported offline for the paused span. m_store is
        // kept.
        std::lock_guard<std::mutex> lock(m_storeMutex);
        m_lastSeen.clear();
        m_aliveIndex.clear();
        m_aliveIndexPaused = pause;
    }
    // The worker flag makes drainReceiveSocket discard datagrams while paused.
    m_worker.setReceivePaused(pause);
}

void ZDBroadcastDeviceEnum::pauseOfflineCheck(bool pause)
{
    // Liveness is still recorded while only this check is paused; the first check after resuming
    // reports every device overdue by then.
    m_offlineCheckPaused = pause;
}

bool ZDBroadcastDeviceEnum::sendNetworkSettings(const char *payload, int length)
{
    // The sender frames the payload with kVersion and the command byte, and returns false when no
    // interface socket is bound.
    return m_sender.sendCommand(ZDBroadcastDatagram::kVersion, ZDBroadcastDatagram::NetworkSettings, payload, length);
}

bool ZDBroadcastDeviceEnum::sendBlink(const char *payload, int length)
{
    return m_sender.sendCommand(ZDBroadcastDatagram::kVersion, ZDBroadcastDatagram::Blink, payload, length);
}

bool ZDBroadcastDeviceEnum::sendAlias(const char *payload, int length)
{
    return m_sender.sendCommand(ZDBroadcastDatagram::kVersion, ZDBroadcastDatagram::Alias, payload, length);
}

bool ZDBroadcastDeviceEnum::sendNetworkGroup(const char *payload, int length)
{
    return m_sender.sendCommand(ZDBroadcastDatagram::kVersion, ZDBroadcastDatagram::NetworkGroup, payload, length);
}

ZDDeviceInfoMap ZDBroadcastDeviceEnum::storedInfo(const QString &deviceId) const
{
    std::lock_guard<std::mutex> lock(m_storeMutex);
    // The copy is taken under the lock; an unknown id gives whatever value() returns for a missing
    // key.
    return m_store.value(deviceId);
}

void ZDBroadcastDeviceEnum::OnEchoTimeout()
{
    // isActive drops a timeout that was already queued when the timer was stopped.
    if (m_echoTimer->isActive())
        m_sender.sendSearch();
}

void ZDBroadcastDeviceEnum::drainReceiveSocket(QUdpSocket *socket)
{
    // One stack buffer is reused for every datagram, and each datagram is copied into its own
    // QByteArray before it is queued.
    char buffer[ZDBroadcastDatagram::kMaxReplySize];
    // Drain what has arrived: a search is answered by every device at once.
    while (socket->hasPendingDatagrams()) {
        // A longer datagram is cut to the buffer; its header still tells what it holds.
        const qint64 length = socket->readDatagram(buffer, sizeof buffer);
        if (length < 0)
            break;
        // While paused or stopping, datagrams are still read so the socket's queue empties; they
        // are then dropped.
        if (m_worker.isStopping() || m_worker.isReceivePaused())
            continue;
        m_worker.enqueue(QByteArray(buffer, int(length)));
    }
}

void ZDBroadcastDeviceEnum::slot_parseRecvData(const STRU_UDPDATA &datagram)
{
    parseDatagram(datagram.data);
}

void ZDBroadcastDeviceEnum::slot_deviceAlive()
{
    QStringList offline;
    {
        std::lock_guard<std::mutex> lock(m_storeMutex);
        // Heartbeat path: no datagram arrived for 5 s, so the offline check runs against the clock
        // alone.
        offline = checkOffline(currentSeconds());
    }
    emitOffline(offline);
}

void ZDBroadcastDeviceEnum::parseDatagram(const QByteArray &datagram)
{
    using namespace ZDBroadcastDatagram;
    Reply reply;
    if (!parseReply(datagram.constData(), datagram.size(), &reply))
        return;
    // Only replies carrying kVersion and one of the six reply commands below go further.
    if (reply.version != kVersion)
        return;
    switch (reply.command) {
    case NetworkSettingsReply:
    case DeviceInfoReply:
    case CordlessBaseInfoReply:
    case SupplementaryInfoReply:
    case NetworkGroupReply:
    case AliasReply:
        break;
    default:
        return;
    }

    ZDDeviceInfoMap &map = reply.items;
    // Cordless base replies pass through copyBaseInfo before the id is derived and through
    // copyGunInfo afterwards, because the latter takes the id.
    if (reply.command == CordlessBaseInfoReply)
        ZDDeviceInfo::copyBaseInfo(map);
    const QString id = ZDDeviceInfo::makeDeviceId(map);
    if (id.isEmpty()) {
        qCDebug(lcDiscovery) << "ZDBroadcastDeviceEnum device_id is empty!" << map;
        return;
    }
    if (reply.command == CordlessBaseInfoReply)
        ZDDeviceInfo::copyGunInfo(id, map);
    const QString serialKey = ZDDeviceInfoKey::SerialNumber;
    const QString macKey = ZDDeviceInfoKey::MacAddress;
    // Afterwards the serial-number and MAC keys are always present, possibly empty, so the setting
    // signals can read them without checks.
    if (!map.contains(serialKey))
        map.insert(serialKey, QString());
    if (!map.contains(macKey))
        map.insert(macKey, QString());

    switch (reply.command) {
    case NetworkSettingsReply:
    case AliasReply:
    case NetworkGroupReply:
        // Setting replies are neither stored nor counted as a sign of life.
        emitSettingResult(reply.command, map);
        return;
    case DeviceInfoReply:
    case CordlessBaseInfoReply: {
        // Stored also when held back, so that the supplementary reply can complete it.
        const QStringList offline = storeDeviceInfo(id, map);
        emitOffline(offline);
        // A device with "Supp Gr" 1 but no "Gr En" is stored and marked alive, yet not announced.
        if (passesGroupGate(map))
            emit deviceUpdated(id, map);
        return;
    }
    case SupplementaryInfoReply: {
        // Stored values overwrite the reply's own on every shared key, so the supplementary reply
        // adds only the keys the stored map lacks.
        overlayStoredInfo(id, map);
        // When the merged map still fails the gate, nothing is stored and the earlier entry stays
        // as it was.
        if (!passesGroupGate(map))
            return;
        const QStringList offline = storeDeviceInfo(id, map);
        emitOffline(offline);
        emit deviceUpdated(id, map);
        return;
    }
    default:
        return;
    }
}

void ZDBroadcastDeviceEnum::emitSettingResult(quint8 command, const ZDDeviceInfoMap &map)
{
    const QString sn = map.value(ZDDeviceInfoKey::SerialNumber);
    const QString mac = map.value(ZDDeviceInfoKey::MacAddress);
    const QString settingResultKey = QStringLiteral("Setting Result");
    const QString retKey = QStringLiteral("Ret");
    int result = 0;
    if (command == ZDBroadcastDatagram::NetworkGroupReply) {
        // Group replies read only "Ret"; a reply without it reports 0.
        result = map.value(retKey).toInt();
    } else {
        // Other replies prefer "Setting Result" over "Ret" and emit nothing when neither key is
        // present.
        if (map.contains(settingResultKey))
            result = map.value(settingResultKey).toInt();
        else if (map.contains(retKey))
            result = map.value(retKey).toInt();
        else
            return;
    }
    switch (command) {
    case ZDBroadcastDatagram::NetworkSettingsReply:
        qCDebug(lcDiscovery) << "ZDBroadcastDeviceEnum::deviceNetworkChanged..." << sn << mac << result;
        emit deviceNetworkChanged(sn, mac, result);
        break;
    case ZDBroadcastDatagram::AliasReply:
        qCDebug(lcDiscovery) << "ZDBroadcastDeviceEnum::deviceAliasChanged..." << sn << mac << result;
        emit deviceAliasChanged(sn, mac, result);
        break;
    // Only NetworkGroupReply reaches this branch, because parseDatagram passes just the three
    // setting-reply commands here.
    default:
        qCDebug(lcDiscovery) << "ZDBroadcastDeviceEnum::deviceNetworkGroup..." << sn << mac << result;
        emit deviceNetworkGroup(sn, mac, result);
        break;
    }
}

// A device that supports network groups reports its group state in a supplementary reply;
// it is announced only once that state is known.
bool ZDBroadcastDeviceEnum::passesGroupGate(const ZDDeviceInfoMap &map) const
{
    const QString supportKey = QStringLiteral("Supp Gr");
    // Example: "Supp Gr"=1 without "Gr En" fails the gate, while "Supp Gr"=0, no "Supp Gr", or a
    // present "Gr En" passes it.
    return !(map.contains(supportKey) && map.value(supportKey).toInt() == 1
             && !map.contains(QStringLiteral("Gr En")));
}

QStringList ZDBroadcastDeviceEnum::storeDeviceInfo(const QString &id, const ZDDeviceInfoMap &map)
{
    std::lock_guard<std::mutex> lock(m_storeMutex);
    auto it = m_store.find(id);
    if (it == m_store.end())
        m_store.insert(id, map);
    else if (it.value() != map)
        it.value() = map;
    return markAlive(id);
}

void ZDBroadcastDeviceEnum::overlayStoredInfo(const QString &id, ZDDeviceInfoMap &map)
{
    std::lock_guard<std::mutex> lock(m_storeMutex);
    const auto it = m_store.constFind(id);
    if (it == m_store.constEnd())
        return;
    for (auto kv = it.value().cbegin(); kv != it.value().cend(); ++kv)
        map.insert(kv.key(), kv.value());
}

QStringList ZDBroadcastDeviceEnum::markAlive(const QString &id)
{
    const qint64 now = currentSeconds();
    // While paused, nothing is recorded here, and checkOffline returns an empty list as well.
    if (!m_aliveIndexPaused) {
        const auto seen = m_lastSeen.find(id);
        if (seen != m_lastSeen.end()) {
            // The old (time, id) pair is removed before the new one is inserted; otherwise the
            // device would stay indexed under its old time and be reported offline from it.
            if (m_aliveIndex.erase({seen.value(), id}) == 0)
                qCDebug(lcDiscovery) << "erase: time" << seen.value() << " key: " << id << "error";
            seen.value() = now;
        } else {
            m_lastSeen.insert(id, now);
        }
        m_aliveIndex.insert({now, id});
    }
    return checkOffline(now);
}

QStringList ZDBroadcastDeviceEnum::checkOffline(qint64 now)
{
    QStringList offline;
    if (m_aliveIndexPaused || m_offlineCheckPaused)
        return offline;
    while (!m_aliveIndex.empty()) {
        const auto earliest = m_aliveIndex.begin();
        // The index is ordered by time, so the scan stops at the first device still within the
        // alive time. Example: with alive time 180 and now at 1000, a device seen at 819 goes
        // offline (181 > 180) and one seen at 820 stays.
        if (now - earliest->first <= m_aliveTime)
            break;
        offline.append(earliest->second);
        // The device is removed from both containers, so it is reported once until it answers
        // again; its m_store entry is kept.
        m_lastSeen.remove(earliest->second);
        m_aliveIndex.erase(earliest);
    }
    return offline;
}

void ZDBroadcastDeviceEnum::clearAll()
{
    std::lock_guard<std::mutex> lock(m_storeMutex);
    m_lastSeen.clear();
    m_aliveIndex.clear();
    m_store.clear();
}

void ZDBroadcastDeviceEnum::closeReceiveSocket()
{
    if (!m_receiveSocket)
        return;
    QUdpSocket *socket = m_receiveSocket;
    m_receiveSocket = nullptr;
    // Closed in its own thread and waited for, so that no datagram of the old socket is queued
    // after the caller has cleared what was heard.
    if (m_receiveThread.isRunning())
        QMetaObject::invokeMethod(socket, [socket] { delete socket; }, Qt::BlockingQueuedConnection);
    else
        delete socket;
}

void ZDBroadcastDeviceEnum::emitOffline(const QStringList &ids)
{
    for (const QString &id : ids)
        emit deviceOffLine(id);
}

} // namespace zdkit
