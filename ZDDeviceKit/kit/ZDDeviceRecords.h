#pragma once
// The registry's records: what the kit needs to open a known device (DSDeviceSetting) and one
// open connection (DSDeviceHandle).

#include "ZDDeviceKitTypes.h"
#include "portlib/ZDPortRecords.h"

#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QVector>

#include <memory>

namespace zdkit {

class ZDDeviceConnector;
class ZDConnectionTasks;

struct DSDeviceSetting
{
    DSDeviceSetting() = default;
    DSDeviceSetting(const DSDeviceSetting &other) { *this = other; }
    DSDeviceSetting &operator=(const DSDeviceSetting &other)
    {
        if (this != &other) {
            portInfo.reset(other.portInfo ? new strucPortInfo(*other.portInfo) : nullptr);
            serialSetting.reset(other.serialSetting ? new strucSerialSetting(*other.serialSetting) : nullptr);
            info = other.info;
            devicePath = other.devicePath;
        }
        return *this;
    }

    std::unique_ptr<strucPortInfo> portInfo;          // USB device, or network device opened through the port library
    std::unique_ptr<strucSerialSetting> serialSetting; // device on a COM port
    ZDDeviceInfoMap info;
    QString devicePath;                                // USB device path; empty for network devices
};

// Registries own their settings.
using DSDeviceSettingMap = QMap<QString, DSDeviceSetting *>;
using DSEnumDeviceSetting = QMap<QString, DSDeviceSetting *>;

struct DSDeviceHandle
{
    QString id;
    ZDDeviceInfoMap info;
    int kind = -1;                       // -1 none, 1 port library, 2 kit's own TCP transport
    QPointer<ZDDeviceConnector> connector;
    QString devicePath;
    // The connection's caller-side operations (log, decoding, firmware); shared by copies.
    std::shared_ptr<ZDConnectionTasks> tasks;
};
using DSDeviceHandleList = QVector<DSDeviceHandle>;

} // namespace zdkit

Q_DECLARE_METATYPE(zdkit::DSDeviceSetting)
Q_DECLARE_METATYPE(zdkit::DSDeviceSettingMap)
Q_DECLARE_METATYPE(zdkit::DSDeviceHandle)
Q_DECLARE_METATYPE(zdkit::DSDeviceHandleList)
Q_DECLARE_METATYPE(zdkit::DSEnumDeviceSetting *)
