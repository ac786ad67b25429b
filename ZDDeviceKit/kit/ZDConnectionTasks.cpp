/*
 * Runs the long exchanges of one device connection that bypass the normal send path: stored-log
 * download, live log streaming, image decoding, and firmware check and update. The log query,
 * image decode and firmware update each claim their own atomic busy flag with exchange, release it
 * through BusyGuard on every return, and pause the connector's loop before using the transport
 * directly. shutdown raises a flag that every read loop checks, stops log streaming and closes the
 * device; the destructor calls it before deleting the connector, which this object owns. Firmware
 * checks send 7E01 frames built by ZDDataStreamMaker through the connector.
 */
#include "ZDConnectionTasks.h"
#include "ZDKitLogging.h"

#include "ZDDataStreamCodec.h"
#include "ZDUpgrade/ZDFirmwarePackageStore.h"
#include "ZDUpgrade/network/ZDFirmwareDownloadEngine.h"
#include "connection/ZDDeviceConnector.h"
#include "connection/ZDNetworkAdaptor.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <cctype>

namespace zdkit {

namespace {
constexpr uint kDefaultInterval = uint(-2);
constexpr int kLogReadMs = 200;
// A device reading its stored log from flash (or a busy link) may pause longer than one read
// between pieces: the query waits this long of silence on an open link before it gives up.
constexpr int kLogSilenceLimitMs = 2000;
// Tests on a loaded machine, whose simulated device shares the machine's few cores with the
// reader, lengthen that silence for the queries made afterwards (milliseconds, 1 to 600000);
// unset or out of range, the figure above holds.
constexpr const char kLogSilenceVariable[] = "ZD_LOG_SILENCE_MS";
constexpr int kMaxLogSilenceMs = 600000;

// Read on every call, so a changed variable applies to later queries. Example: "5000" gives 5000;
// "0", "abc" or "700000" give 2000.
int logSilenceLimitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(kLogSilenceVariable, &ok);
    return ok && ms > 0 && ms <= kMaxLogSilenceMs ? ms : kLogSilenceLimitMs;
}
constexpr int kLogStreamReadMs = 30;
constexpr int kQueryTimeoutMs = 60000;
constexpr int kImageChunkBytes = 8192;
constexpr int kImageChunkPauseMs = 40;
// An image decoding step's answer may start after the step's read time (a device busy with the
// image, a loaded link or machine): the step reads on, a read time at a time, until it starts;
// only this much silence on an open link ends the exchange.
constexpr int kDecodeSilenceLimitMs = 5000;
// Upper bound for the frame size taken from a BUFQRY answer.
constexpr int kMaxFrameSize = 4194304;

// 7E 01 "0000" "@LOGQRY" ';' 03: 15 bytes.
const QByteArray kLogQueryFrame = QByteArrayLiteral("\x7E\x01" "0000@LOGQRY;\x03");

// Least significant byte first: 0x01020304 gives 04 03 02 01.
QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

// Least significant byte first: 640 (0x0280) gives 80 02.
QByteArray le16(quint16 v)
{
    QByteArray out(2, '\0');
    out[0] = char(v & 0xFF);
    out[1] = char(v >> 8);
    return out;
}

// False for empty text; the cast to unsigned char keeps isxdigit defined for bytes above 0x7F.
bool isHexDigits(const QByteArray &text)
{
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return !text.isEmpty();
}

// The 21-byte header of the stored-log reply: 02 01 "0000", '@' or '#', "LOGQRY", eight hex digits.
bool readLogHeader(const QByteArray &head, quint32 &announced)
{
    // The caller passes at least 21 bytes, so at(6) and the mid() calls stay in range. Example:
    // digits "00000400" give announced = 1024.
    if (!head.startsWith(QByteArrayLiteral("\x02\x01" "0000")))
        return false;
    if (head.at(6) != '@' && head.at(6) != '#')
        return false;
    if (head.mid(7, 6) != "LOGQRY")
        return false;
    const QByteArray digits = head.mid(13, 8);
    if (!isHexDigits(digits))
        return false;
    bool ok = false;
    announced = digits.toUInt(&ok, 16);
    return ok;
}

// Maps a send result to a firmware check code: -20 gives 601, -22 gives 603, and -1 or -3 give
// 600.
int sendResultCode(int result)
{
    switch (result) {
    case SendResult_Ok:
        return 0;
    case SendResult_WriteFailed:
        return FirmwareCode_QueryNotWritten;
    case SendResult_Unused21:
        return FirmwareCode_Query21;
    case SendResult_BadFrame:
        return FirmwareCode_QueryInvalid;
    default:
        return FirmwareCode_QueryFailed;
    }
}
}

// Only releases: the caller sets the flag with exchange(true) first, so every return after the
// guard's construction clears it.
struct ZDConnectionTasks::BusyGuard
{
    explicit BusyGuard(std::atomic<bool> &flag) : flag(flag) {}
    ~BusyGuard() { flag.store(false); }
    std::atomic<bool> &flag;
};

ZDConnectionTasks::ZDConnectionTasks(ZDDeviceConnector *connector) : m_connector(connector) {}

ZDConnectionTasks::~ZDConnectionTasks()
{
    shutdown();
    delete m_connector;
}

void ZDConnectionTasks::shutdown()
{
    // exchange makes the body run once, whether shutdown is called again by the destructor or by
    // several threads.
    if (m_shutdown.exchange(true))
        return;
    m_logReceiving.store(false);
    if (m_connector)
        m_connector->closeDevice();
}

bool ZDConnectionTasks::transportOpen() const
{
    // A null transport means no open link.
    return !m_shutdown.load() && m_connector && m_connector->transport();
}

// ---------------------------------------------------------------------------------------------
// Device log

bool ZDConnectionTasks::logQuery()
{
    // exchange returns the old value, so a second caller sees true and leaves without touching the
    // flag, which the first caller still holds.
    if (!transportOpen() || m_logQueryBusy.exchange(true))
        return false;
    BusyGuard busy(m_logQueryBusy);
    if (!m_connector->pauseLoop())
        return false;
    IDataStreamReadWrite *transport = m_connector->transport();
    if (!transport->write(kLogQueryFrame))
        return false;

    // One read: false after the silence limit on an open link, at once on a closed one.
    const int silenceLimitMs = logSilenceLimitMs();
    int silentMs = 0;
    // Each empty read adds 200 ms of silence; with the default 2000 ms limit, ten empty reads in a
    // row end the query. On a closed link a single empty read ends it.
    auto readMore = [&](QByteArray &into) {
        while (!m_shutdown.load()) {
            if (transport->read_ex(into, kLogReadMs, kDefaultInterval, nullptr) > 0) {
                silentMs = 0;
                return true;
            }
            silentMs += kLogReadMs;
            if (silentMs >= silenceLimitMs || !transport->is_open())
                return false;
        }
        return false;
    };
    QByteArray head;
    // The 21-byte header may arrive split over several reads.
    while (head.size() < kLogHeaderBytes) {
        if (!readMore(head))
            break;
    }
    quint32 announced = 0;
    if (head.size() < kLogHeaderBytes || !readLogHeader(head, announced)) {
        qCDebug(lcKit) << "***DataStream*** logQuery: no valid reply header" << head.left(kLogHeaderBytes).toHex();
        return false;
    }
    // The announced length counts the log data; the reply's closing ';' 0x03 is not log data.
    quint64 received = 0;
    // Caps delivery at the announced count, so bytes beyond it (the closing ';' 0x03) never reach
    // onLogData. Example: announced 100, received 98, chunk "xy;\x03" passes only "xy".
    auto deliver = [&](const QByteArray &bytes) {
        const qint64 take = qMin<qint64>(bytes.size(), qint64(announced) - qint64(received));
        if (take <= 0)
            return;
        received += quint64(take);
        if (onLogData)
            onLogData(bytes.left(int(take)));
    };
    // Bytes read past the header in the same reads are already log data.
    deliver(head.mid(kLogHeaderBytes));
    while (received < announced && !m_shutdown.load()) {
        QByteArray chunk;
        if (!readMore(chunk))
            break;
        deliver(chunk);
    }
    // Only the whole announced log is a success: a reply cut short (the device fell silent or the
    // link dropped) leaves a partial file that must not be reported as downloaded.
    if (received < announced)
        qCDebug(lcKit) << "***DataStream*** logQuery: reply ended after" << received << "of" << announced << "bytes";
    return received == quint64(announced);
}

// Blocks the calling thread until m_logReceiving is cleared, shutdown runs, or the link closes;
// onLogDisconnect is called only for a closed link.
void ZDConnectionTasks::logRecv()
{
    if (!transportOpen())
        return;
    IDataStreamReadWrite *transport = m_connector->transport();
    m_logReceiving.store(true);
    while (m_logReceiving.load() && !m_shutdown.load()) {
        QByteArray bytes;
        // Returns at a ";\x03" terminator or after 30 ms; an empty read on an open link just
        // loops.
        transport->read_until(bytes, kLogStreamReadMs, kDefaultInterval, ";\x03", 2, nullptr);
        if (!bytes.isEmpty()) {
            if (onLogData)
                onLogData(bytes);
        } else if (!transport->is_open()) {
            if (onLogDisconnect)
                onLogDisconnect();
            break;
        }
    }
    m_logReceiving.store(false);
}

// ---------------------------------------------------------------------------------------------
// Image decoding

bool ZDConnectionTasks::decodeImage(const QByteArray &image, int width, int height, QByteArray &result, int *count)
{
    if (!transportOpen())
        return false;
    // The sizes travel as 16-bit fields and the device reads exactly width x height bytes.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || qint64(width) * height != image.size())
        return false;
    if (m_decodeBusy.exchange(true))
        return false;
    BusyGuard busy(m_decodeBusy);
    if (!m_connector->pauseLoop()) {
        // resumeLoop is called even though pausing failed.
        m_connector->resumeLoop();
        return false;
    }
    IDataStreamReadWrite *transport = m_connector->transport();

    QByteArray answer;
    // The read that brings the first bytes of the answer takes it whole, as within the step's
    // read time.
    auto exchange = [&](const QByteArray &out, int readMs) {
        // An empty `out` only reads. The silence timer starts once per step and spans all its
        // reads; answer holds only the read that first returned data.
        answer.clear();
        if (!out.isEmpty() && !transport->write(out))
            return false;
        QElapsedTimer silence;
        silence.start();
        while (!m_shutdown.load()) {
            if (transport->read_ex(answer, uint(readMs), kDefaultInterval, nullptr) > 0)
                return true;
            if (silence.elapsed() >= kDecodeSilenceLimitMs || !transport->is_open())
                return false;
        }
        return false;
    };
    // A four-zero-byte answer to the query step or the decode step ends the exchange as failure.
    const QByteArray zeros(4, '\0');
    bool ok = false;
    do {
        if (!exchange(QByteArrayLiteral("\x1B\x99\x00"), 300) || answer == zeros)
            break;
        // Eleven bytes: 1B 99 01, the 32-bit size, then 16-bit width and height. Example 640 x
        // 480: 00 B0 04 00, 80 02, E0 01.
        const QByteArray announce = QByteArrayLiteral("\x1B\x99\x01") + le32(quint32(image.size()))
                                    + le16(quint16(width)) + le16(quint16(height));
        // A true exchange means answer is non-empty, so at(0) is in range.
        if (!exchange(announce, 100) || answer.at(0) != 0x06)
            break;
        bool written = true;
        // Example: 307200 bytes go as 38 chunks (the last holds 4096 bytes), each after a 40 ms
        // pause, about 1.5 s of pauses in total.
        for (int at = 0; at < image.size() && written; at += kImageChunkBytes) {
            QThread::msleep(kImageChunkPauseMs);
            written = !m_shutdown.load() && transport->write(image.mid(at, kImageChunkBytes));
        }
        // The empty write waits only for the device's ACK after the image bytes.
        if (!written || !exchange(QByteArray(), 70) || answer.at(0) != 0x06)
            break;
        if (!exchange(QByteArrayLiteral("\x1B\x99\x02"), 500) || answer == zeros)
            break;
        // The answer that follows the lone 0x06 becomes the decode result.
        if (!exchange(QByteArrayLiteral("\x06"), 100))
            break;
        result = answer;
        if (!exchange(QByteArrayLiteral("\x1B\x99\x04"), 100))
            break;
        if (count) {
            // Pads a short answer with zeros to four bytes and reads them least significant first:
            // an answer 03 00 gives 3.
            const QByteArray first = answer.left(4) + QByteArray(4 - qMin(4, answer.size()), '\0');
            *count = int(quint32(uchar(first[0])) | quint32(uchar(first[1])) << 8 | quint32(uchar(first[2])) << 16
                         | quint32(uchar(first[3])) << 24);
        }
        ok = true;
    } while (false);
    // After shutdown the connector is already closed, so the loop is not resumed.
    if (!m_shutdown.load())
        m_connector->resumeLoop();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Firmware

int ZDConnectionTasks::sendCmdValue(const QString &command, const QByteArray &value, QByteArray &reply)
{
    // addCmd splits the six-letter code into tag and sub-tag, and toByteArray(true) frames it with
    // the '@' prefix; the wait is 60 s.
    ZDDataStreamMaker maker(Protocol_7E01);
    maker.addCmd(command, value);
    return m_connector ? m_connector->sendBinaryMessage(maker.toByteArray(true), reply, kQueryTimeoutMs) : SendResult_NoConnection;
}

int ZDConnectionTasks::queryCmdValue(const QString &command, QByteArray &value)
{
    QByteArray reply;
    const int result = sendCmdValue(command, QByteArray(), reply);
    if (result != 0)
        return sendResultCode(result);
    const ZDDataStreamParser parser(reply, DataType_Reply);
    if (!parser.isValid())
        return FirmwareCode_QueryInvalid;
    // Only acknowledged commands, without their status byte; a NAKed or missing command leaves
    // value empty while the result stays 0.
    value = parser.getTagMap(true).value(command);
    return 0;
}

int ZDConnectionTasks::checkUpdateFirmwareInfo(const QString &file)
{
    if (!transportOpen())
        return FirmwareCode_QueryFailed;
    QByteArray qrysys, basqsy, ifpchk;
    const int systemCode = queryCmdValue(QStringLiteral("QRYSYS"), qrysys);
    const int baseCode = queryCmdValue(QStringLiteral("BASQSY"), basqsy);
    // One successful query of the two is enough; only when both fail is the system query's code
    // returned.
    if (systemCode != 0 && baseCode != 0)
        return systemCode;
    // Its result code is ignored; only whether the device returned data matters.
    queryCmdValue(QStringLiteral("IFPCHK"), ifpchk);

    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    if (!ZDFirmwarePackageStore::isIfp(file))
        return ifpchk.isEmpty() ? 0 : FirmwareCode_PackageRequired;
    const int packageCode = store.checkPackage(file, qrysys, basqsy, ifpchk);
    if (packageCode != 0)
        return packageCode;

    // Links through ZDNetworkAdaptor skip the buffer query. Otherwise an answer of "8192" sets the
    // frame size to 8192, and non-numeric text gives 0.
    if (!qobject_cast<ZDNetworkAdaptor *>(m_connector->transport())) {
        QByteArray reply;
        // A failed BUFQRY send leaves the frame size unchanged.
        if (sendCmdValue(QStringLiteral("BUFQRY"), QByteArrayLiteral("*"), reply) == 0) {
            const ZDDataStreamParser parser(reply, DataType_Reply);
            if (!parser.isValid())
                return FirmwareCode_QueryInvalid;
            const QByteArray size = parser.getTagMap(true).value(QStringLiteral("BUFQRY"));
            if (!size.isEmpty()) {
                const qint64 bytes = size.toLongLong();
                m_connector->setFrameSize(int(qBound<qint64>(0, bytes, kMaxFrameSize)));
            }
        }
    }
    if (!ifpchk.isEmpty()) {
        QByteArray reply;
        // The IFPCFG reply is not examined; the check result stays 0.
        sendCmdValue(QStringLiteral("IFPCFG"), store.configHex(file), reply);
    }
    return 0;
}

bool ZDConnectionTasks::updateFirmwareFile(const QString &file, int variant, uint *error)
{
    if (!transportOpen() || m_firmwareBusy.exchange(true))
        return false;
    BusyGuard busy(m_firmwareBusy);
    if (!m_connector->pauseLoop())
        return false;
    // Cleared before either path, so getUpdateFirmwareState never reports an earlier run.
    zdfw::clearProgress(m_progress);
    IDataStreamReadWrite *transport = m_connector->transport();
    // .ifp packages are installed by the package store; other files go through the transport's own
    // update with the download engine.
    if (ZDFirmwarePackageStore::isIfp(file))
        return ZDFirmwarePackageStore::instance().install(file, transport, &m_progress);
    transport->firmwareDownload = &ZDFirmwareDownloadEngine::download;
    return transport->update_firmware(file, &m_progress, variant, error);
}

bool ZDConnectionTasks::getUpdateFirmwareState(int *block, int *blockType, int *step, int *progress) const
{
    // State exists only while an update holds the busy flag.
    if (!m_firmwareBusy.load())
        return false;
    const int current = zdfw::progressLoad(m_progress.block);
    const int currentStep = zdfw::progressLoad(m_progress.step);
    if (block)
        *block = current;
    if (blockType)
        *blockType = current >= 0 && current < 16 ? zdfw::progressLoad(m_progress.blockType[current]) : 0;
    if (step)
        *step = currentStep;
    if (progress)
        *progress = currentStep >= 0 && currentStep < 4 ? zdfw::progressLoad(m_progress.stepPercent[currentStep]) * 10 : 0;
    return true;
}

} // namespace zdkit
