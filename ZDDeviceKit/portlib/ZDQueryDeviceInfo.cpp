/*
 * Asks a device who it is over an already open connector and writes the answers into the caller's
 * information map. Three parsed queries run in a fixed order: the device's own system text and
 * identity lines, then its base station's, then its network values. The outcome depends on which
 * of the first two answered: it sets BaseState and AllInfos from that, or returns false when
 * neither did. Only after an identity was found do two flag queries, for vision and RFID, add
 * their entries.
 */
#include "ZDQueryDeviceInfo.h"
#include "ZDDeviceInfoKeys.h"

#include "ZDDataStreamCodec.h"
#include "connection/ZDDeviceConnector.h"

namespace zdkit {

namespace {
// Each exchange may wait up to 60000 ms, one minute. Up to five exchanges run (system, base,
// network and two flags), so one call can block for up to five minutes.
constexpr int kQueryTimeoutMs = 60000;

// The reply to one query, parsed; invalid when the exchange failed or the reply did not parse.
ZDDataStreamParser query(ZDDeviceConnector &connector, const QByteArray &command)
{
    QByteArray reply;
    // A nonzero send result means the exchange failed. The default-constructed parser returned
    // then is what callers test with isValid.
    const QByteArray frame = ZDMakeDataStreamCmd(command, Protocol_7E01, true);
    if (connector.sendBinaryMessage(frame, reply, kQueryTimeoutMs) != 0)
        return ZDDataStreamParser();
    return ZDDataStreamParser(reply, DataType_Reply);
}

// An acknowledged sub-tag's value without its status byte.
bool acknowledged(const _tagDataStreamSubTag &subTag, QByteArray &value)
{
    // True only for a sub-tag whose status is an ACK. Any other status, or a value that does not
    // parse, makes the caller skip it or count it as unacknowledged.
    return ZDParseDataStreamResult(subTag.data, value) == DataResult_ACK;
}

// Cuts the value at its first zero byte, so "ABC\0junk" gives "ABC". A value with no zero byte is
// taken whole.
QString textUpToZero(const QByteArray &value)
{
    const int zero = value.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? value : value.left(zero));
}

// "key:value" lines separated by CR LF; lines without ':' are skipped.
void addLines(const QByteArray &value, ZDDeviceInfoMap &map)
{
    // For example, "Name: X\r\nSerial:123" adds Name → "X" and Serial → "123". Only the value is
    // trimmed; the key keeps any spaces before the colon.
    const QStringList lines = QString::fromUtf8(value).split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        map.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
}

// True only when the exchange succeeds and the reply's value for `code` is acknowledged and is
// exactly "1". Any failure reads as "off".
bool flagIsOn(ZDDeviceConnector &connector, const QByteArray &command, const QString &code)
{
    QByteArray reply;
    if (connector.sendBinaryMessage(ZDMakeDataStreamCmd(command, Protocol_7E01, true), reply, kQueryTimeoutMs) != 0)
        return false;
    QByteArray value;
    return ZDGetDataStreamResult(reply, code, value, QString()) == DataResult_ACK && value == "1";
}
}

bool ZDQueryDeviceInfo(QPointer<ZDDeviceConnector> connector, ZDDeviceInfoMap *info)
{
    // Without a connector or a map there is nothing to fill, so the call fails before it sends
    // anything.
    if (!connector || !info)
        return false;
    ZDDeviceInfoMap &map = *info;

    QString systemText;
    // One request returns two tags: QRY with the SYS, PDN, PSN and FWV sub-tags, and PRN with its
    // own QRY sub-tag.
    const ZDDataStreamParser system = query(*connector, QByteArrayLiteral("@QRYSYS,PDN,PSN,FWV;PRNQRY"));
    if (system.isValid()) {
        QList<_tagDataStreamSubTag> subTags;
        if (system.getSubTags(QStringLiteral("QRY"), subTags)) {
            for (const _tagDataStreamSubTag &subTag : qAsConst(subTags)) {
                QByteArray value;
                if (!acknowledged(subTag, value))
                    continue;
                // SYS is kept as raw text for AllInfos. PDN, PSN and FWV carry "key:value" lines
                // that go straight into the map.
                if (subTag.name == QLatin1String("SYS"))
                    systemText = textUpToZero(value);
                else if (subTag.name == QLatin1String("PDN") || subTag.name == QLatin1String("PSN")
                         || subTag.name == QLatin1String("FWV"))
                    addLines(value, map);
            }
        }
        // The list is reused for the PRN tag and must start empty, or the QRY sub-tags would be
        // searched again.
        subTags.clear();
        if (system.getSubTags(QStringLiteral("PRN"), subTags)) {
            for (const _tagDataStreamSubTag &subTag : qAsConst(subTags)) {
                QByteArray value;
                // Only the first acknowledged PRN QRY sub-tag is taken, with its CR LF pairs
                // removed.
                if (subTag.name == QLatin1String("QRY") && acknowledged(subTag, value)) {
                    map.insert(QStringLiteral("PRNQRY"), textUpToZero(value).remove(QStringLiteral("\r\n")));
                    break;
                }
            }
        }
    }

    QString baseSystemText;
    // Base answers go into a separate map: they reach the caller's map only when the device gave
    // no product name of its own.
    ZDDeviceInfoMap base;
    const ZDDataStreamParser baseReply = query(*connector, QByteArrayLiteral("@BASQSY,QSN,QHN,QFW"));
    if (baseReply.isValid()) {
        QList<_tagDataStreamSubTag> subTags;
        if (baseReply.getSubTags(QStringLiteral("BAS"), subTags)) {
            for (const _tagDataStreamSubTag &subTag : qAsConst(subTags)) {
                QByteArray value;
                if (!acknowledged(subTag, value))
                    continue;
                if (subTag.name == QLatin1String("QSY"))
                    baseSystemText = textUpToZero(value);
                else if (subTag.name == QLatin1String("QSN") || subTag.name == QLatin1String("QHN")
                         || subTag.name == QLatin1String("QFW"))
                    addLines(value, base);
            }
        }
    }

    const ZDDataStreamParser network = query(*connector, QByteArrayLiteral("#NETDEN*,LPA*,SMK*,GIP*"));
    if (network.isValid()) {
        ZDDeviceInfoMap values;
        // The network values are all or nothing. Keys join tag and sub-tag names, and one
        // unacknowledged sub-tag discards the whole set. A reply with no sub-tags adds nothing.
        bool allAcknowledged = true;
        for (const auto &tag : network.getTagList()) {
            for (const _tagDataStreamSubTag &subTag : tag.second) {
                QByteArray value;
                if (!acknowledged(subTag, value))
                    allAcknowledged = false;
                values.insert(tag.first + subTag.name, QString::fromUtf8(value));
            }
        }
        if (allAcknowledged) {
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                map.insert(it.key(), it.value());
        }
    }

    // BaseState is "2" when both the device and its base named themselves, "1" when only the base
    // gave information, and "0" when only the device's system text came back.
    if (!base.isEmpty()) {
        if (map.contains(ZDDeviceInfoKey::ProductName)) {
            map.insert(QStringLiteral("BaseState"), QStringLiteral("2"));
            map.insert(QStringLiteral("AllInfos"), systemText + QStringLiteral("\r\n") + baseSystemText);
        } else {
            // The base's product name, serial number and firmware version stand in for the
            // device's own. A key the base did not send is written with the map's default value.
            for (const QLatin1String key : {ZDDeviceInfoKey::ProductName, ZDDeviceInfoKey::SerialNumber,
                                       ZDDeviceInfoKey::FirmwareVersion})
                map.insert(key, base.value(key));
            map.insert(QStringLiteral("BaseState"), QStringLiteral("1"));
            map.insert(QStringLiteral("AllInfos"), baseSystemText);
        }
    } else if (!systemText.isEmpty()) {
        map.insert(QStringLiteral("BaseState"), QStringLiteral("0"));
        map.insert(QStringLiteral("AllInfos"), systemText);
    } else {
        // Neither an identity nor base information came back. Entries already inserted above, such
        // as PRNQRY or network values, stay in the caller's map.
        return false;
    }

    // A QPointer turns null when its object is destroyed, so the connector is checked again before
    // each flag query.
    if (connector && flagIsOn(*connector, QByteArrayLiteral("@VXIENA"), QStringLiteral("VXIENA")))
        map.insert(QStringLiteral("VXI SUPPORT"), QStringLiteral("1"));
    if (connector && flagIsOn(*connector, QByteArrayLiteral("@URFDCH"), QStringLiteral("URFDCH")))
        map.insert(QStringLiteral("rfid"), QStringLiteral("1"));
    return true;
}

} // namespace zdkit
