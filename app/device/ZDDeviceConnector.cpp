/*
 * Wraps one device id's connection to the device kit singleton. It keeps the device's information
 * map, opens and closes the kit link, logs in and out, sends framed commands, and forwards the kit
 * signals that carry its id. The id and the information map are guarded by m_infoLock because
 * other threads read them. A process-wide table of link numbers ensures that only the object
 * holding an id's most recent link closes it, so an older object's disconnect leaves a newer
 * connection alone. Barcode data is emitted directly, or, for raw streams and frame modes, passes
 * through a ring buffer to a consumer thread that emits it back.
 */
#include "device/ZDDeviceConnector.h"

#include "device/ZDBarcodeConsumerThread.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceResource.h"
#include "device/DeviceHooks.h"

#include "base/ValueHelpers.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"

#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QJsonDocument>
#include <QJsonObject>
#include <mutex>

namespace {

// This time-out applies to the USRLGI and USRLGO exchanges, which may take up to 60 seconds.
constexpr int kOwnTimeoutMs = 60000;
// This is the interval handed to the kit's keep-alive after a vision login.
constexpr int kKeepAliveMs = 5000;
// Bounds of the wait for room in the stream ring (see OnBarcodeReceived).
constexpr qint64 kRingStallMs = 200;
constexpr qint64 kRingWaitMs = 10000;

// A map with this key describes a non-network device. Its absence marks a network device for
// isNetworkDevice and infoText.
const QString kDeviceType = QStringLiteral("Device Type");

// The information panel's English labels and their text keys, longer labels first where one holds
// another.
const QPair<const char *, const char *> kInfoLabels[] = {
    {"Product Status", "#IDS_ProductStatus"},
    {"offline", "#IDS_ProductOffline"},
    {"BT Firmware Version", "#IDS_BTFirmwareVersion"},
    {"Product Name", "#IDS_ProductName"},
    {"Bluetooth Module Firmware Version", "#IDS_BTFirmwareVersion"},
    {"Firmware Version", "#IDS_FirmwareVersion"},
    {"Decoder Version", "#IDS_DecodeVersion"},
    {"Decode Version", "#IDS_DecodeVersion"},
    {"uIMG Ver", "#IDS_uIMGVer"},
    {"Hardware Version", "#IDS_HardwareVersion"},
    {"Serial Number", "#IDS_SerialNumber"},
    {"Manufacturing Date", "#IDS_ManufacturingDate"},
    {"Kernel Version", "#IDS_KernelVersion"},
    {"kernel Version", "#IDS_KernelVersion"},
    {"LightBoard Version", "#IDS_LightBoardVersion"},
    {"FPGABoard Version", "#IDS_FPGABoardVersion"},
    {"AIBD Version", "#IDS_AIBDVersion"},
    {"AIBD Model Version", "#IDS_AIBDModelVersion"},
    {"OCR Version", "#IDS_OCRVersion"},
    {"OCR Model Version", "#IDS_OCRModelVersion"},
    {"VxKit Version", "#IDS_VxKitVersion"},
    {"Digimarc Version", "#IDS_DigimarcVersion"},
    {"Recovery Version", "#IDS_RecoveryVersion"},
};

// (key, line label, true: written when present; false: only when non-empty)
struct InfoLine
{
    // The key looked up in the device information map.
    const char *key;
    // The text written before the value.
    const char *label;
    bool whenPresent;
};

// These are the lines written for a network device, in this order. Both spellings of the kernel
// key are listed, so whichever the device reports is printed, and both are printed if both are
// present.
const InfoLine kNetworkLines[] = {
    {"Product Name", "Product Name:", true},
    {"Firmware Version", "Firmware Version:", true},
    {"Decoder Version", "Decoder Version:", false},
    {"Hardware Version", "Hardware Version:", true},
    {"Serial Number", "Serial Number:", true},
    {"OEM Serial Number", "OEM Serial Number:", true},
    {"Manufacturing Date", "Manufacturing Date:", true},
    {"Kernel Version", "Kernel Version:", true},
    {"kernel Version", "Kernel Version:", true},
    {"Recovery Version", "Recovery Version:", true},
    {"LightBoard Version", "LightBoard Version:", false},
    {"Bluetooth Module Firmware Version", "Bluetooth Module Firmware Version:", false},
    {"AIBD Version", "AIBD Version:", false},
    {"AIBD Model Version", "AIBD Model Version:", false},
    {"FPGABoard Version", "FPGABoard Version:", false},
    {"Ip Address", "IP:", true},
    {"MAC Address", "MAC:", true},
};

// Lines for a base unit, added after the network lines only when the map holds "Gun Product Name".
const InfoLine kBaseLines[] = {
    {"Base Product Name", "Product Name:", false},
    {"Base Serial Number", "Serial Number:", true},
    {"Base Firmware Version", "Firmware Version:", true},
    {"Base Hardware Version", "Hardware Version:", true},
    {"Base OEM Serial Number", "OEM Serial Number:", false},
    {"Base Manufacturing Date", "Manufacturing Date:", true},
    {"Base kernel Version", "Kernel Version:", true},
    {"Base Recovery Version", "Recovery Version:", true},
    {"Base Bt Version", "Bluetooth Module Firmware Version:", false},
};

ZDDeviceKit *kit() { return ZDDeviceKit::Instance(); }

// The current link of each device id: the number of the last link a connection object opened for
// it, until a disconnect closes it. Connects and disconnects come from the GUI thread and from the
// firmware upgrade jobs' threads.
std::mutex g_linkLock;
QHash<QString, quint64> g_currentLinks; // guarded by g_linkLock
// This counter only grows, so link numbers are never reused and 0 can stand for no link.
quint64 g_lastLink = 0;                 // guarded by g_linkLock

} // namespace

ZDDeviceConnector::ZDDeviceConnector(QObject *parent) : QObject(parent)
{
    // The registration lets DeviceState travel through queued signal connections.
    qRegisterMetaType<DeviceState>("DeviceState");
    m_command = new ZDDeviceCommand(QPointer<ZDDeviceConnector>(this), this);
    // Each connector gets a fresh uuid as its object name.
    setObjectName(newUuidString());
    // The stream thread has no parent; the destructor stops it and deletes it.
    m_stream = new ZDBarcodeConsumerThread;

    // Every connector receives every device's kit signals, and each handler filters by deviceId.
    connect(kit(), &ZDDeviceKit::deviceConnectChanged, this, &ZDDeviceConnector::OnDeviceConnectChanged);
    connect(kit(), &ZDDeviceKit::messageReceived, this, &ZDDeviceConnector::OnMessageReceived);
    connect(kit(), &ZDDeviceKit::barcodeReceived, this, &ZDDeviceConnector::OnBarcodeReceived);
    connect(m_command, &ZDDeviceCommand::signal_ImageData, this, &ZDDeviceConnector::signal_ImageData);
    // The stream thread's output leaves through the same barcodeReceived signal as the direct path
    // in OnBarcodeReceived.
    connect(m_stream, &ZDBarcodeConsumerThread::barcodeReceived, this, &ZDDeviceConnector::barcodeReceived);
}

ZDDeviceConnector::~ZDDeviceConnector()
{
    qDebug() << "ZDDeviceConnector::~ZDDeviceConnector..." << deviceId();
    // A resource task may be inside a send through this object: the resource object joins its
    // task thread before anything of this object goes. A kit connection still open (no teardown
    // by the registry) is closed first, which ends a waiting exchange at once, so the join never
    // waits out an upload's time-out.
    if (QObject *resource = m_visionResource.data()) {
        if (m_connected)
            disconnectDeviceEx();
        delete resource;
    }
    // The worker sends through this object: it ends before anything of this object goes.
    if (m_command)
        m_command->shutdownWorker();
    if (m_stream) {
        ZDBarcodeConsumerThread *stream = m_stream;
        m_stream = nullptr;
        // The thread must have finished before delete, because destroying a running QThread
        // aborts.
        stream->stop();
        stream->wait(); // its loop ends within one turn
        delete stream;
    }
}

// ---------------------------------------------------------------------------------------------
// Identity and information

void ZDDeviceConnector::setDeviceInfo(const QString &id, const QMap<QString, QString> &info)
{
    {
        // The id and the map are swapped under one lock hold, so readers never see a new id with
        // old information.
        std::lock_guard<std::mutex> lock(m_infoLock);
        m_id = id;
        m_info = info;
    }
    // New information resets the state to LoggedOut without emitting deviceStateChanged, unlike
    // setState.
    m_state = DeviceState_LoggedOut;
}

// Requires the same id, and a Device Type that is either absent on both sides or present on both
// with the same value. For example, a network entry and a USB entry with the same id count as
// different devices.
bool ZDDeviceConnector::isSameDevice(const QString &id, const QMap<QString, QString> &info) const
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    if (id != m_id)
        return false;
    const bool mine = m_info.contains(kDeviceType);
    const bool theirs = info.contains(kDeviceType);
    if (!mine && !theirs)
        return true;
    return mine && theirs && m_info.value(kDeviceType) == info.value(kDeviceType);
}

bool ZDDeviceConnector::updateDeviceInfo(const QString &id, const QMap<QString, QString> &info)
{
    // Only replaces the map when isSameDevice accepts it; the id is never changed here.
    if (!isSameDevice(id, info))
        return false;
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_info = info;
    return true;
}

QString ZDDeviceConnector::deviceId() const
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_id;
}

QMap<QString, QString> ZDDeviceConnector::deviceInfo() const
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_info;
}

bool ZDDeviceConnector::isNetworkDevice() const
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    return !m_info.contains(kDeviceType);
}

bool ZDDeviceConnector::isVisionDevice() const
{
    // Only the value "1" marks a vision device.
    return infoValue(QStringLiteral("VXI SUPPORT")) == QLatin1String("1");
}

bool ZDDeviceConnector::isOffline() const
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_info.contains(QStringLiteral("offLine"));
}

bool ZDDeviceConnector::isComPortDevice() const
{
    // The match is case-sensitive, so ":com" in an id does not count.
    return deviceId().contains(QLatin1String(":COM"), Qt::CaseSensitive);
}

QString ZDDeviceConnector::productName() const
{
    const QString name = infoValue(QStringLiteral("Product Name"));
    // An empty or missing product name is reported as "UNKNOW".
    return name.isEmpty() ? QStringLiteral("UNKNOW") : name;
}

QString ZDDeviceConnector::infoValue(const QString &key) const
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_info.value(key);
}

QString ZDDeviceConnector::translateInfoLabels(QString text)
{
    if (text.isEmpty())
        return text;
    // Labels are replaced in array order. If "Firmware Version" came first, "BT Firmware Version"
    // would become "BT " plus that translation and never match its own entry.
    for (const auto &label : kInfoLabels)
        text.replace(QLatin1String(label.first), translateText(QLatin1String(label.second)), Qt::CaseSensitive);
    return text;
}

QString ZDDeviceConnector::infoText() const
{
    const QMap<QString, QString> info = deviceInfo();
    const QString eol = QStringLiteral("\r\n");
    // Devices with a Device Type show their whole AllInfos text translated, plus a COM port line
    // when one is known.
    if (info.contains(kDeviceType)) {
        QString text = translateInfoLabels(info.value(QStringLiteral("AllInfos")));
        if (info.contains(QStringLiteral("COM")))
            text += translateText(QStringLiteral("#IDS_COMPort")) + info.value(QStringLiteral("COM")) + eol;
        return text;
    }
    // Manually added IP devices show AllInfos plus an IP line, and the whole text is translated at
    // the end.
    if (info.contains(QStringLiteral("ManuallyAddIPDevice"))) {
        QString text = info.value(QStringLiteral("AllInfos"));
        if (info.contains(QStringLiteral("Ip Address")))
            text += QStringLiteral("IP:") + info.value(QStringLiteral("Ip Address")) + eol;
        return translateInfoLabels(text);
    }
    QString text;
    // Only "0" means not online, as the kit and the device list read it.
    if (QString(info.value(QStringLiteral("Online"))).remove(QLatin1Char(' ')) == QLatin1String("0"))
        text += QStringLiteral("Product Status:offline") + eol;
    auto addLines = [&](const InfoLine *lines, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const QString key = QLatin1String(lines[i].key);
            // For example, a present but empty "Serial Number" still prints "Serial Number:" with
            // nothing after it, while an empty "Decoder Version" is left out.
            if (lines[i].whenPresent ? info.contains(key) : !info.value(key).isEmpty())
                text += QLatin1String(lines[i].label) + info.value(key) + eol;
        }
    };
    addLines(kNetworkLines, sizeof kNetworkLines / sizeof kNetworkLines[0]);
    if (info.contains(QStringLiteral("Gun Product Name")))
        addLines(kBaseLines, sizeof kBaseLines / sizeof kBaseLines[0]);
    // Translation happens once, over the finished text. "IP:" and "MAC:" have no entry and stay as
    // written.
    return translateInfoLabels(text);
}

// ---------------------------------------------------------------------------------------------
// Connections

bool ZDDeviceConnector::openLink(const std::function<bool()> &connect)
{
    const QString id = deviceId();
    quint64 link = 0;
    quint64 previous = 0;
    {
        std::lock_guard<std::mutex> lock(g_linkLock);
        // Every open gets a new number. The number that held the id before is kept so it can be
        // restored if this connect fails.
        link = ++g_lastLink;
        previous = g_currentLinks.value(id);
        g_currentLinks.insert(id, link);
    }
    // Noted before the kit is asked: the kit reports the new link from inside the connect, and
    // what that report sets off (the main page's login, whose waits run the event loop) may already
    // meet the deferred end of the object that held the id's link before.
    const quint64 before = m_link.exchange(link);
    // On success the new link stays recorded, both in the table and in m_link.
    if (connect())
        return true;
    // On failure the object's previous link number comes back. The table entry is restored only if
    // no newer link has replaced this one meanwhile.
    m_link.store(before);
    std::lock_guard<std::mutex> lock(g_linkLock);
    if (g_currentLinks.value(id) == link) {
        if (previous)
            g_currentLinks.insert(id, previous);
        else
            g_currentLinks.remove(id);
    }
    return false;
}

bool ZDDeviceConnector::releaseLink()
{
    const QString id = deviceId();
    const quint64 mine = m_link.load();
    std::lock_guard<std::mutex> lock(g_linkLock);
    // For example, if object A opened link 3 and then B opened link 4 for the same id, A's
    // disconnect finds 4, not 3, and leaves the kit connection alone. An object that never opened
    // a link (m_link 0) still clears the id's entry.
    if (mine != 0 && g_currentLinks.value(id) != mine)
        return false; // replaced by a newer link of the id, or closed already
    g_currentLinks.remove(id);
    return true;
}

bool ZDDeviceConnector::connectDevice(bool flag)
{
    const QMap<QString, QString> info = deviceInfo();
    const QString id = deviceId();
    if (info.contains(QStringLiteral("offLine"))) {
        // Offline devices never use the raw stream path.
        m_rawStream = false;
        return openLink([&] {
            return kit()->connectToOffLineDevice(id, info.value(QStringLiteral("offLine_xml")),
                                                 ZDConfig::instance()->barcodeSettingPath()
                                                     + QStringLiteral("/offLineCfg.xml"));
        });
    }
    // A device marked as connected to a config tool is refused without opening a link.
    if (info.value(QStringLiteral("Is Connected To Configtool")) == QLatin1String("1"))
        return false;
    const bool ok = openLink([&] { return kit()->connectToDevice(id, ConnectType_Scanned, flag, DevicePort_Command); });
    // Network devices deliver a raw stream, and this flag is set even when the connect fails.
    m_rawStream = isNetworkDevice();
    m_stream->setNetworkDevice(m_rawStream);
    return ok;
}

bool ZDDeviceConnector::connectManualDevice()
{
    if (infoValue(QStringLiteral("Is Connected To Configtool")) == QLatin1String("1"))
        return false;
    const QString id = deviceId();
    const bool ok = openLink([&] { return kit()->connectToDevice(id, ConnectType_Manual, true, DevicePort_Command); });
    m_rawStream = false;
    return ok;
}

// A serial connect leaves m_rawStream as it was.
bool ZDDeviceConnector::connectSerial(ushort comNumber, uint baudRate, uchar dataBits, uchar stopBits, uchar parity)
{
    const QString id = deviceId();
    return openLink([&] { return kit()->connectToDevice(id, comNumber, baudRate, dataBits, stopBits, parity); });
}

bool ZDDeviceConnector::connectByPortKey(const QString &portKey)
{
    const QString id = deviceId();
    return openLink([&] { return kit()->connectToDevice_Cmd(id, portKey); });
}

void ZDDeviceConnector::disconnectDevice()
{
    // The kit is asked to disconnect only when releaseLink confirms that this object still owns
    // the id's link.
    if (releaseLink())
        kit()->disconnectFromDevice(deviceId(), DevicePort_Command);
}

void ZDDeviceConnector::disconnectDeviceEx()
{
    if (releaseLink())
        kit()->disconnectFromDeviceEx(deviceId(), DevicePort_Command);
}

// ---------------------------------------------------------------------------------------------
// Login and logout

void ZDDeviceConnector::setState(DeviceState state)
{
    m_state = state;
    // The signal is emitted on every call, even when the state does not change.
    emit deviceStateChanged(state);
}

// Returns 0 on success. It returns -1 when not connected, -2 when the command worker fails to
// start or USRLGI is not acknowledged, -3 when the vision handler refuses, and -4 when resource
// setup fails. Every failure disconnects the device.
int ZDDeviceConnector::login(const QString &user, const QString &password, bool remember)
{
    if (!m_connected) {
        disconnectDeviceEx();
        return -1;
    }
    const bool vision = isVisionDevice();
    if (!m_command || !m_command->start(vision, false)) {
        disconnectDeviceEx();
        return -2;
    }
    if (vision) {
        QJsonObject account;
        account.insert(QStringLiteral("usrName"), user);
        account.insert(QStringLiteral("usrPwd"), password);
        // The compact JSON is sent as the payload after the code, because sendCmd appends it to
        // the code's bytes.
        const QByteArray payload = QJsonDocument(account).toJson(QJsonDocument::Compact);
        QByteArray reply;
        if (sendCmd(Protocol_7E07, QStringLiteral("USRLGI"), reply, payload, nullptr, kOwnTimeoutMs)
            != DataResult_ACK) {
            disconnectDeviceEx();
            return -2;
        }
        qDebug() << "ZDDeviceConnector::login...USRLGI..." << reply;
        m_loginInfo.clear();
        // A reply that is not a JSON object leaves m_loginInfo empty; otherwise it holds the
        // reply's top-level keys.
        const QJsonObject answer = QJsonDocument::fromJson(reply).object();
        for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
            if (!it.key().isEmpty())
                m_loginInfo.insert(it.key(), it.value().toVariant());

        // The account name is kept for the next login; a password never is.
        const QString id = deviceId();
        ZDSettings::instance()->setValue(QStringLiteral("account"), user, id);
        if (remember) {
            // The notice is logged once per process, however many logins ask to remember.
            static bool told = false;
            if (!told) {
                told = true;
                qInfo() << "ZDDeviceConnector::login...passwords are not stored";
            }
        }
        // Any password stored for this id is removed at every vision login.
        ZDSettings::instance()->remove(id, QStringLiteral("password"));

        // A missing handler is skipped. A handler that returns false fails the login.
        if (VisionLoginHandler vision = visionLoginHandler(); vision && !vision(this)) {
            disconnectDeviceEx();
            return -3;
        }
        // The keep-alive starts only after the handler has accepted the login.
        kit()->startKeepAlive(id, kKeepAliveMs);
    }
    if (!m_resource)
        m_resource = new ZDDeviceResource(QPointer<ZDDeviceConnector>(this), this);
    if (!m_resource->init()) {
        disconnectDeviceEx();
        return -4;
    }
    setState(DeviceState_LoggedIn);
    return 0;
}

bool ZDDeviceConnector::logout()
{
    // Logout requires both a live connection and the LoggedIn state.
    if (!m_connected || m_state != DeviceState_LoggedIn)
        return false;
    if (isVisionDevice()) {
        // The keep-alive stops before USRLGO is sent. If USRLGO is refused, the state stays
        // LoggedIn while the keep-alive remains stopped.
        kit()->stopKeepAlive(deviceId());
        QByteArray reply;
        if (sendCmd(Protocol_7E07, QStringLiteral("USRLGO"), reply, QByteArray(), nullptr, kOwnTimeoutMs)
            != DataResult_ACK)
            return false;
    }
    setState(DeviceState_LoggedOut);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sends

bool ZDDeviceConnector::sendRaw(const QByteArray &frame, QByteArray &reply, int *error, int timeoutMs)
{
    const int code = kit()->sendBinaryMessage(deviceId(), frame, reply, timeoutMs, DevicePort_Command);
    // error receives the kit's code even on success.
    if (error)
        *error = code;
    return code == SendResult_Ok;
}

EDataResult ZDDeviceConnector::sendCmd(EDataProtocol protocol, const QString &code, QByteArray &value,
                                       const QByteArray &payload, int *error, int timeoutMs)
{
    QByteArray bytes = code.toUtf8();
    if (!payload.isEmpty())
        bytes += payload;
    QByteArray reply;
    if (!sendRaw(ZDMakeDataStreamCmd(bytes, protocol, true), reply, error, timeoutMs))
        return DataResult_NAK;
    // value receives the parsed reply data. A failed send gives DataResult_NAK without parsing
    // anything.
    return ZDGetDataStreamResult(reply, code, value, QString(), protocol);
}

bool ZDDeviceConnector::sendCmdTags(EDataProtocol protocol, const QString &cmd, DataStreamTagList &tags, int *error,
                                    int timeoutMs)
{
    QByteArray reply;
    if (!sendRaw(ZDMakeDataStreamCmd(cmd.toUtf8(), protocol, true), reply, error, timeoutMs))
        return false;
    const ZDDataStreamParser parser(reply, DataType_Reply);
    // An unparsable reply still returns true and leaves tags unchanged.
    if (parser.isValid())
        tags = parser.getTagList();
    return true;
}

bool ZDDeviceConnector::sendCmdTagMap(EDataProtocol protocol, const QString &cmd, QMap<QString, QByteArray> &map,
                                      int *error, int timeoutMs)
{
    QByteArray reply;
    if (!sendRaw(ZDMakeDataStreamCmd(cmd.toUtf8(), protocol, true), reply, error, timeoutMs))
        return false;
    const ZDDataStreamParser parser(reply, DataType_Reply);
    if (!parser.isValid())
        return false;
    map = parser.getTagMap(true);
    // A reply that parses but carries no tags counts as failure.
    return !map.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Kit operations

int ZDDeviceConnector::checkUpdateFirmwareInfo(const QString &file)
{
    return kit()->checkUpdateFirmwareInfo(deviceId(), file);
}

bool ZDDeviceConnector::updateFirmwareFile(const QString &file, int variant, uint *error)
{
    return kit()->updateFirmwareFile(deviceId(), file, variant, error);
}

bool ZDDeviceConnector::getUpdateFirmwareState(int *block, int *blockType, int *step, int *progress)
{
    // Locals let callers pass null for any output they do not need.
    int b = 0, t = 0, s = 0, p = 0;
    const bool ok = kit()->getUpdateFirmwareState(deviceId(), b, t, s, p);
    if (block)
        *block = b;
    if (blockType)
        *blockType = t;
    if (step)
        *step = s;
    if (progress)
        *progress = p;
    return ok;
}

bool ZDDeviceConnector::isDeviceRemove() const
{
    return kit()->isDeviceRemove(deviceId());
}

int ZDDeviceConnector::setTimeOut_7E01(int ms)
{
    return kit()->setTimeOut_7E01(deviceId(), ms);
}

bool ZDDeviceConnector::decodeImage(QByteArray image, int width, int height, QByteArray &result, int *count)
{
    QString id = deviceId();
    return kit()->decodeImage(id, image, width, height, result, count);
}

void ZDDeviceConnector::dbtDeviceArrival(bool arrived, bool removed, const QString &devicePath)
{
    kit()->dbtDeviceArrival(arrived, removed, devicePath);
}

void ZDDeviceConnector::setBarcodeFrameMode(int mode)
{
    m_frameMode = mode;
    // A non-zero frame mode sends barcode data through the stream thread even for devices that are
    // not network devices.
    m_stream->setFrameMode(mode);
}

// ---------------------------------------------------------------------------------------------
// Kit signals

void ZDDeviceConnector::OnDeviceConnectChanged(QString device_id, bool connected)
{
    // Other ids and repeated states are ignored, so the signal fires only on real changes.
    if (device_id != deviceId() || connected == m_connected)
        return;
    m_connected = connected;
    emit deviceConnectChanged(connected);
}

void ZDDeviceConnector::OnMessageReceived(QString device_id, QByteArray data)
{
    if (device_id == deviceId())
        emit messageReceived(data);
}

void ZDDeviceConnector::OnBarcodeReceived(QString device_id, QByteArray data)
{
    if (device_id != deviceId())
        return;
    // Without a raw stream or a frame mode, the data leaves unchanged through the direct signal.
    if (!m_rawStream && m_frameMode == 0) {
        emit barcodeReceived(data);
        return;
    }
    // The stream thread starts lazily, with the first data that needs it.
    if (!m_stream->isRunning())
        m_stream->start(QThread::InheritPriority);
    // A burst larger than the ring's free room (a scanner sending its stored records at once
    // arrives here in chunks of megabytes) is written as the reader frees room; refused whole, it
    // lost most of the records. The wait is bounded: a reader that takes nothing for
    // kRingStallMs, or a chunk not written within kRingWaitMs, drops the rest.
    const char *bytes = data.constData();
    unsigned left = unsigned(data.size());
    QElapsedTimer waited;
    waited.start();
    qint64 lastProgress = 0;
    while (left > 0) {
        // writeSome returns how much it stored, which is 0 when the ring is full.
        const unsigned written = m_stream->ring.writeSome(bytes, left);
        bytes += written;
        left -= written;
        if (written > 0)
            lastProgress = waited.elapsed();
        if (left == 0)
            break;
        // For example, if the reader takes nothing for 200 ms the remainder is dropped, and no
        // chunk is worked on for longer than 10 seconds in total.
        if (waited.elapsed() - lastProgress > kRingStallMs || waited.elapsed() > kRingWaitMs) {
            qWarning() << "ZDDeviceConnector::OnBarcodeReceived..." << left << "of" << data.size()
                       << "bytes dropped: the stream reader takes nothing";
            break;
        }
        m_stream->ring.wakeReader();
        // Each retry wakes the reader and then sleeps half a millisecond, which blocks the thread
        // that delivered the kit signal.
        QThread::usleep(500);
    }
}
