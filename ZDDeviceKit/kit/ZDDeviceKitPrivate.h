#pragma once
// The work behind ZDDeviceKit: the two device registries (serial/USB and network), the command
// and log connection lists, connects and disconnects, scans, broadcast device commands and the
// per-connection operations. Registries and lists are guarded by one mutex that is never held
// while a connection opens, sends or closes.

#include "ZDDeviceKitTypes.h"
#include "kit/ZDDeviceRecords.h"

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <memory>
#include <mutex>

namespace zdkit {

class ZDBroadcastDeviceEnum;
class ZDSerialPortDeviceEnum;
class ZDConnectionTasks;

class ZDDeviceKitPrivate : public QObject
{
    Q_OBJECT
    // The scan settings last asked for, readable through the meta-object (the program's settings
    // tests look at them without linking the kit's internals).
    Q_PROPERTY(int aliveTime READ aliveTime)
    Q_PROPERTY(int refreshTime READ refreshTime)
    Q_PROPERTY(bool broadcastEnumPaused READ broadcastEnumPaused)
    Q_PROPERTY(bool broadcastOfflineCheckPaused READ broadcastOfflineCheckPaused)
public:
    static constexpr quint16 kDefaultCommandPort = 36520;
    static constexpr quint16 kDefaultLogPort = 36525;

    explicit ZDDeviceKitPrivate(QObject *parent = nullptr);
    ~ZDDeviceKitPrivate() override;

    // ---- scans (kit thread)
    bool startDeviceScan(EScanType type, int periodMs);
    bool refreshDeviceScan(EScanType type);
    bool stopDeviceScan(EScanType type);
    void setRefreshTime(int seconds);
    void setCheckDeviceAliveTime(int seconds);
    void setDelayEnumTime(int ms);
    void pauseBroadcastDeviceEnum(bool pause);
    void pauseBroadcastDeviceCheckOffLine(bool pause);
    int addDevice(const QString &ip, const QString &port);
    int blinkNotify(const ZDDeviceInfoMap &info);
    int changeDeviceAlias(const ZDDeviceInfoMap &info);
    int changeDeviceNetwork(const ZDDeviceInfoMap &info);
    int setDeviceNetworkGroup(QString payload);

    // ---- connections (any thread)
    bool connectToDevice(const QString &id, EConnectType type, bool isReconnectEnable, EDevicePortType portType);
    bool connectToDevice(const QString &id, ushort comNumber, uint baudRate, uchar dataBits, uchar stopBits,
                         uchar parity);
    bool connectToDevice_Cmd(const QString &id, const QString &portKey);
    bool connectToOffLineDevice(const QString &id, const QString &deviceName, const QString &configFile);
    int enumDevicesUsbAndNet(QList<QString> &keys);
    bool disconnectFromDevice(const QString &id, EDevicePortType portType);
    bool disconnectFromDeviceEx(const QString &id, EDevicePortType portType);
    bool isConnected(const QString &id, EDevicePortType portType = DevicePort_Command);
    bool isDeviceRemove(const QString &id);
    void dbtDeviceArrival(bool arrived, bool removed, const QString &devicePath);

    int sendBinaryMessage(const QString &id, const QByteArray &frame, QByteArray &reply, int timeoutMs,
                          EDevicePortType portType);
    int setTimeOut_7E01(const QString &id, int ms);
    bool sendProgress(const QString &id, qint64 &written, qint64 &total, EDevicePortType portType);
    void startKeepAlive(const QString &id, int ms);
    void stopKeepAlive(const QString &id);
    bool logQuery(const QString &id);
    void logRecv(const QString &id);
    void stopLogRecv(const QString &id);
    int checkUpdateFirmwareInfo(const QString &id, const QString &file);
    bool updateFirmwareFile(const QString &id, const QString &file, int variant, uint *error);
    bool getUpdateFirmwareState(const QString &id, int &block, int &blockType, int &step, int &progress);
    bool decodeImage(QString &id, QByteArray image, int width, int height, QByteArray &result, int *count);
    bool getPakInfo(const QString &file, QString &product, QString &hardware, QString &version, uint *error);
    bool getPakInfo(const QString &file, QString &text);

    int aliveTime() const { return m_aliveTime; }
    int refreshTime() const { return m_refreshTime; }
    bool broadcastEnumPaused() const { return m_enumPaused; }
    bool broadcastOfflineCheckPaused() const { return m_offlineCheckPaused; }

    // ---- registry views for the kit's own callers and tests (copies)
    bool hasNetworkDevice(const QString &id) const;
    ZDDeviceInfoMap networkDeviceInfo(const QString &id) const;
    bool networkDeviceHasPortRecord(const QString &id) const;
    QStringList networkDeviceIds() const;

signals:
    void deviceUpdated(const QString &device_id, const ZDDeviceInfoMap &device_info);
    void deviceConnectChanged(const QString &device_id, bool connected);
    void deviceNetworkChanged(const QString &device_sn, const QString &device_mac, int result);
    void deviceAliasChanged(const QString &device_sn, const QString &device_mac, int result);
    void deviceNetworkGroup(const QString &device_sn, const QString &device_mac, int result);
    void messageReceived(const QString &device_id, const QByteArray &data);
    void barcodeReceived(const QString &device_id, const QByteArray &data);
    void logDataReceived(const QString &device_id, const QByteArray &data);
    void logDisconnect(const QString &device_id);
    void serialPortDeviceEnumEnd();
    void deviceOffLine(const QString &device_id);

public slots:
    void OnBroadcastDeviceUpdated(const QString &device_id, const ZDDeviceInfoMap &devInfos);
    void onSerialPortDeviceEnumEnd(DSEnumDeviceSetting *pDeviceSetting);

private:
    using Connection = std::shared_ptr<ZDConnectionTasks>;

    // The registry's lists and maps; every access under m_lock.
    DSDeviceHandleList &handles(EDevicePortType portType) { return portType == DevicePort_Log ? m_logHandles : m_cmdHandles; }
    Connection findConnection(const QString &id, EDevicePortType portType);
    bool addDeviceHandle(const DSDeviceHandle &handle, EDevicePortType portType);
    bool removeDeviceHandle(const QString &id, EDevicePortType portType);
    void wireConnectionState(const DSDeviceHandle &handle);
    // Registers an opened connector (taking ownership) as the connection of id.
    bool registerConnection(DSDeviceHandle handle, ZDDeviceConnector *connector, EDevicePortType portType);

    void keepConnectedNetworkDevices(EScanType type);
    void startSerialPortDeviceEnum();
    // Under m_lock.
    void addCordlessGunDevice(const QString &id, const ZDDeviceInfoMap &info);

    mutable std::mutex m_lock;
    DSDeviceSettingMap m_serialDevices;
    DSDeviceSettingMap m_networkDevices;
    DSDeviceHandleList m_cmdHandles;
    DSDeviceHandleList m_logHandles;
    // The console port list of the last enumDevicesUsbAndNet, by key.
    QMap<QString, strucPortInfo> m_usbPortKeys;
    QMap<QString, QPair<QString, int>> m_netPortKeys; // address, TCP port

    // Kit thread only.
    QPointer<ZDSerialPortDeviceEnum> m_serialEnum;
    QPointer<ZDBroadcastDeviceEnum> m_broadcastEnum;
    int m_aliveTime = 120;
    int m_refreshTime = 0;
    bool m_enumPaused = false;
    bool m_offlineCheckPaused = false;
};

} // namespace zdkit
