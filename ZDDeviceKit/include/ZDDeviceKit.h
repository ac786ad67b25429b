#pragma once
// The one object through which the program reaches devices. Take it with Instance(), call its
// operations (from any thread for connections, sends, logs and firmware; from the kit's thread
// for scans and broadcast commands) and connect to its signals, which always arrive in the
// thread of the first Instance() call.

#include "ZDDeviceKitGlobal.h"
#include "ZDDeviceKitTypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace zdkit {
class ZDDeviceKitPrivate;
}

class ZDDEVICEKIT_EXPORT ZDDeviceKit : public QObject
{
    Q_OBJECT
public:
    static ZDDeviceKit *Instance();
    ~ZDDeviceKit() override;

    // ---- scans and broadcast device commands
    bool startDeviceScan(EScanType type, int periodMs);
    bool refreshDeviceScan(EScanType type);
    bool stopDeviceScan(EScanType type);
    void setRefreshTime(int seconds);
    void setCheckDeviceAliveTime(int seconds);
    void setDelayEnumTime(int ms);
    void pauseBroadcastDeviceEnum(bool pause);
    void pauseBroadcastDeviceCheckOffLine(bool pause);
    // 0 added, -1 not reachable or not identified, -10 address already known.
    int addDevice(const QString &ip, const QString &port);
    // 0 sent, -1 not sent, -3 no discovery running.
    int blinkNotify(const ZDDeviceInfoMap &info);
    int changeDeviceAlias(const ZDDeviceInfoMap &info);
    int changeDeviceNetwork(const ZDDeviceInfoMap &info);
    int setDeviceNetworkGroup(QString payload);

    // ---- connections
    bool connectToDevice(const QString &id, EConnectType type, bool isReconnectEnable,
                         EDevicePortType portType = DevicePort_Command);
    bool connectToDevice(const QString &id, ushort comNumber, uint baudRate, uchar dataBits, uchar stopBits,
                         uchar parity);
    bool connectToDevice_Cmd(const QString &id, const QString &portKey);
    bool connectToOffLineDevice(const QString &id, const QString &deviceName, const QString &configFile);
    int enumDevicesUsbAndNet(QList<QString> &keys);
    bool disconnectFromDevice(const QString &id, EDevicePortType portType = DevicePort_Command);
    bool disconnectFromDeviceEx(const QString &id, EDevicePortType portType = DevicePort_Command);
    bool isConnected(const QString &id);
    // Whether the kit holds an open connection of that port type (the log connection with
    // DevicePort_Log) for the device.
    bool isConnected(const QString &id, EDevicePortType portType);
    bool isDeviceRemove(const QString &id);
    void dbtDeviceArrival(bool arrived, bool removed, const QString &devicePath);

    // ---- per connection
    // 0 reply arrived; -3 no connection of that port type; else the send codes.
    int sendBinaryMessage(const QString &id, const QByteArray &frame, QByteArray &reply, int timeoutMs,
                          EDevicePortType portType = DevicePort_Command);
    int setTimeOut_7E01(const QString &id, int ms);
    // How much of the 7E07 frame being sent on the connection has been written (its reply may
    // still be awaited); false when none is in progress. Polled by progress displays; any thread.
    bool sendProgress(const QString &id, qint64 &written, qint64 &total,
                      EDevicePortType portType = DevicePort_Command);
    void startKeepAlive(const QString &id, int ms);
    void stopKeepAlive(const QString &id);
    bool logQuery(const QString &id);
    void logRecv(const QString &id);
    void stopLogRecv(const QString &id);
    // 0 passed; 600 to 610 or the package check's code otherwise (600 without a connection).
    int checkUpdateFirmwareInfo(const QString &id, const QString &file);
    bool updateFirmwareFile(const QString &id, const QString &file, int variant, uint *error);
    bool getUpdateFirmwareState(const QString &id, int &block, int &blockType, int &step, int &progress);
    bool isIfp(const QString &file);
    bool extractIfpFile(const QString &file);
    bool getPakInfo(const QString &file, QString &product, QString &hardware, QString &version, uint *error);
    bool getPakInfo(const QString &file, QString &text);
    // False without a command connection.
    bool decodeImage(QString &id, QByteArray image, int width, int height, QByteArray &result, int *count);

    uint getKitVersion() const { return 1; }
    uint getDataStreamVersion() const;

signals:
    // A device found or changed, with its whole information map (keys: ZDDeviceInfoKeys.h).
    void deviceUpdated(const QString &device_id, const ZDDeviceInfoMap &device_info);
    // A connection's link went up or down.
    void deviceConnectChanged(const QString &device_id, bool connected);
    // The device's answer to changeDeviceNetwork.
    void deviceNetworkChanged(const QString &device_sn, const QString &device_mac, int result);
    // The device's answer to changeDeviceAlias.
    void deviceAliasChanged(const QString &device_sn, const QString &device_mac, int result);
    // The device's answer to setDeviceNetworkGroup.
    void deviceNetworkGroup(const QString &device_sn, const QString &device_mac, int result);
    // A decoded push: one whole "RUNDAT" frame the device sent unasked.
    void messageReceived(const QString &device_id, const QByteArray &data);
    // Raw output: bytes the device sent unasked that are no frame the kit cuts.
    void barcodeReceived(const QString &device_id, const QByteArray &data);
    // Live log data of a log connection.
    void logDataReceived(const QString &device_id, const QByteArray &data);
    // The log connection ended.
    void logDisconnect(const QString &device_id);
    // A serial/USB enumeration finished.
    void serialPortDeviceEnumEnd();
    // A discovered device stayed silent beyond the alive time.
    void deviceOffLine(const QString &device_id);

private:
    explicit ZDDeviceKit(QObject *parent = nullptr);
    friend class ZDDeviceKitTestAccess;

    QPointer<zdkit::ZDDeviceKitPrivate> priv;
};
