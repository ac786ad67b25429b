#pragma once
// The program's object for one device (not the kit's connection thread of the same name): the
// device id and information map the kit reported, opening and closing its kit connection, the
// login (with the account check, vision objects and keep-alive of a vision camera), synchronous
// command sends, the information text, and the kit's pushes, decode output and connection changes
// for its own id. It owns the device's command model and the barcode stream thread.
//
// Threads: lives in the GUI thread, where the kit delivers its signals. The send functions block
// their caller in the kit's local event loop and are also called from the command worker thread:
// they read only the device id (under the info lock) and call only the kit.

#include "ZDDeviceKitTypes.h"

#include <QByteArray>
#include <QMap>
#include <atomic>
#include <functional>
#include <mutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class ZDBarcodeConsumerThread;
class ZDDeviceCommand;
class ZDDeviceResource;
class ZDVisionSolution; // the vision subsystem's, one floor up: only held here, never used
class ZDVisionResource; // likewise; deleted first when this object goes

enum DeviceState : int {
    DeviceState_LoggedOut = 0,
    DeviceState_LoggedIn = 1,
    DeviceState_New = 2,
};

class ZDDeviceConnector : public QObject
{
    Q_OBJECT
public:
    explicit ZDDeviceConnector(QObject *parent = nullptr);
    ~ZDDeviceConnector() override;

    // ---- identity and information
    void setDeviceInfo(const QString &id, const QMap<QString, QString> &info);
    bool isSameDevice(const QString &id, const QMap<QString, QString> &info) const;
    bool updateDeviceInfo(const QString &id, const QMap<QString, QString> &info);
    QString deviceId() const;
    QMap<QString, QString> deviceInfo() const;
    QPointer<ZDDeviceCommand> deviceCommand() const { return m_command; }
    // The device's resource package, created at the first login; null before.
    QPointer<ZDDeviceResource> deviceResource() const { return m_resource; }
    // A vision camera's solution object, made by the vision subsystem at the first login (a child
    // of this object; device/DeviceHooks.h); null for other devices and before.
    QPointer<ZDVisionSolution> visionSolution() const { return m_visionSolution; }
    void setVisionSolution(QPointer<ZDVisionSolution> solution) { m_visionSolution = std::move(solution); }
    // A vision camera's resource object (models, templates), made the same way. A template so
    // that the cast happens where the vision subsystem's class is known.
    template <typename T = ZDVisionResource>
    QPointer<T> visionResource() const
    {
        return QPointer<T>(static_cast<T *>(m_visionResource.data()));
    }
    void setVisionResource(QObject *resource) { m_visionResource = resource; }
    QMap<QString, QVariant> loginInfo() const { return m_loginInfo; }
    bool isConnected() const { return m_connected; }
    DeviceState state() const { return m_state; }
    bool isRawStream() const { return m_rawStream; }

    bool isNetworkDevice() const;
    bool isVisionDevice() const;
    bool isOffline() const;
    bool isComPortDevice() const;
    QString productName() const;
    QString infoValue(const QString &key) const;
    QString infoText() const;
    static QString translateInfoLabels(QString text);

    // ---- connections (the kit's result)
    bool connectDevice(bool flag);
    bool connectManualDevice();
    bool connectSerial(ushort comNumber, uint baudRate, uchar dataBits, uchar stopBits, uchar parity);
    bool connectByPortKey(const QString &portKey);
    void disconnectDevice();
    void disconnectDeviceEx();

    // 0 logged in; -1 not connected; -2 the command model did not start or the camera refused the
    // account; -3 the vision objects failed; -4 the resource package failed.
    int login(const QString &user, const QString &password, bool remember);
    bool logout();

    // ---- synchronous sends; the kit's code goes to *error first
    bool sendRaw(const QByteArray &frame, QByteArray &reply, int *error, int timeoutMs);
    EDataResult sendCmd(EDataProtocol protocol, const QString &code, QByteArray &value, const QByteArray &payload,
                        int *error, int timeoutMs);
    bool sendCmdTags(EDataProtocol protocol, const QString &cmd, DataStreamTagList &tags, int *error, int timeoutMs);
    bool sendCmdTagMap(EDataProtocol protocol, const QString &cmd, QMap<QString, QByteArray> &map, int *error,
                       int timeoutMs);

    // ---- kit operations for this device
    int checkUpdateFirmwareInfo(const QString &file);
    bool updateFirmwareFile(const QString &file, int variant, uint *error);
    bool getUpdateFirmwareState(int *block, int *blockType, int *step, int *progress);
    bool isDeviceRemove() const;
    int setTimeOut_7E01(int ms);
    bool decodeImage(QByteArray image, int width, int height, QByteArray &result, int *count);
    void dbtDeviceArrival(bool arrived, bool removed, const QString &devicePath);

    void setBarcodeFrameMode(int mode);
    int barcodeFrameMode() const { return m_frameMode; }

signals:
    void deviceConnectChanged(bool connected);
    void deviceStateChanged(DeviceState state);
    void messageReceived(QByteArray data);
    void barcodeReceived(QByteArray data);
    void signal_ImageData(bool bResult, QByteArray img_data, QByteArray ext_data);

public slots:
    void OnDeviceConnectChanged(QString device_id, bool connected);
    void OnMessageReceived(QString device_id, QByteArray data);
    void OnBarcodeReceived(QString device_id, QByteArray data);

private:
    void setState(DeviceState state);
    // Runs one of the kit's connects with this object's new link noted as the id's current one;
    // a failed connect leaves the earlier link current, as the kit leaves the earlier connection.
    bool openLink(const std::function<bool()> &connect);
    // Whether this object may close the id's kit connection: it opened none (the connection of the
    // id, whoever opened it, as the kit sees it) or the one it opened is still the id's current
    // link. True also notes the id's link as gone.
    bool releaseLink();

    mutable std::mutex m_infoLock;
    QString m_id;                     // guarded by m_infoLock
    QMap<QString, QString> m_info;    // guarded by m_infoLock
    QMap<QString, QVariant> m_loginInfo;
    bool m_connected = false;
    DeviceState m_state = DeviceState_New;
    QPointer<ZDDeviceCommand> m_command;
    QPointer<ZDDeviceResource> m_resource;
    QPointer<ZDVisionSolution> m_visionSolution;
    QPointer<QObject> m_visionResource; // a ZDVisionResource
    // Written by connectDevice/connectManualDevice, which the firmware upgrade jobs call from
    // pool threads, and read by OnBarcodeReceived in the GUI thread.
    std::atomic<bool> m_rawStream{false};
    ZDBarcodeConsumerThread *m_stream = nullptr;
    int m_frameMode = 0;
    // The number of the last link this object opened (0: none). The kit keeps one command
    // connection per device id, and a connect of the id by any object replaces it: an object whose
    // link was replaced or closed must not close the id's connection any more (its deletion comes
    // later, from the event loop, when the device may have been logged in again).
    std::atomic<quint64> m_link{0};
};

Q_DECLARE_METATYPE(DeviceState)
