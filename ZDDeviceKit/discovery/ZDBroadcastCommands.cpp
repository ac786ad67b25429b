/*
 * Turns a device's information map into the text payload of a blink, alias or network-settings
 * command, or checks caller-built items for a network-group command, then passes the bytes to the
 * discovery engine's matching send method. Each builder appends the engine's current answer port
 * as the last item, so that the device's reply reaches the socket the engine reads. buildAndSend
 * holds the common order: no engine gives SendResult_NoConnection, a refused payload is logged and
 * gives -1, and the send method's outcome becomes 0 or -1. Builders write the output payload only
 * on success.
 */
#include "discovery/ZDBroadcastCommands.h"
#include "ZDKitLogging.h"

#include "discovery/ZDBroadcastDatagram.h"
#include "discovery/ZDBroadcastDeviceEnum.h"

#include <QDebug>

#include <initializer_list>
#include <utility>

namespace zdkit {

namespace ZDBroadcastCommands {

namespace {

using Item = std::pair<const char *, QString>;

// Stores the reason only when the caller asked for one, and always yields false so that a check
// can return it directly.
bool refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// The length is judged on the UTF-8 bytes rather than characters, because the byte count is what
// the datagram header carries: 2036 bytes pass, and 2037 are refused.
bool fitsRequest(const QByteArray &payload, QString *why)
{
    if (payload.size() <= ZDBroadcastDatagram::kMaxRequestPayload)
        return true;
    return refuse(why, QStringLiteral("payload of %1 bytes exceeds %2")
                           .arg(payload.size())
                           .arg(ZDBroadcastDatagram::kMaxRequestPayload));
}

// "key=value;...;Answer Port=<port>" from values that must not hold the separators.
bool joinItems(std::initializer_list<Item> items, int answerPort, QByteArray *payload, QString *why)
{
    QString text;
    for (const Item &item : items) {
        // Keys are not checked, only values. Example: serial "A1", MAC "M" and port 36511 give
        // "Serial Number=A1;MAC Address=M;Blink Status=1;Answer Port=36511".
        if (item.second.contains(QLatin1Char(';')) || item.second.contains(QLatin1Char('=')))
            return refuse(why, QStringLiteral("the value of \"%1\" contains ';' or '='").arg(QLatin1String(item.first)));
        text += QLatin1String(item.first) + QLatin1Char('=') + item.second + QLatin1Char(';');
    }
    // The answer port comes last and has no trailing ';', unlike the search and network-group
    // payloads.
    text += QStringLiteral("Answer Port=%1").arg(answerPort);
    const QByteArray bytes = text.toUtf8();
    if (!fitsRequest(bytes, why))
        return false;
    *payload = bytes;
    return true;
}

// Keys are looked up as Latin-1 text, and an item is sent even when the map lacks its key.
QString value(const ZDDeviceInfoMap &info, const char *key)
{
    return info.value(QLatin1String(key));
}

using Builder = bool (*)(const ZDDeviceInfoMap &, int, QByteArray *, QString *);
using Sender = bool (ZDBroadcastDeviceEnum::*)(const char *, int);

// The shared path of the three map-based commands. The Sender member pointer picks which engine
// method, and so which command byte, carries the payload; logText only tags the log lines.
int buildAndSend(ZDBroadcastDeviceEnum *engine, const ZDDeviceInfoMap &info, Builder build, Sender send,
                 const char *logText)
{
    if (!engine)
        return SendResult_NoConnection;
    QByteArray payload;
    QString why;
    // The answer port is read at call time, so a payload built after a later startScan moved the
    // port names the new port.
    if (!build(info, ZDBroadcastDeviceEnum::answerPort(), &payload, &why)) {
        qCWarning(lcDiscovery) << logText << "refused:" << why << info;
        return -1;
    }
    // The engine's bool becomes 0 or -1, so -1 covers both a refused payload and a failed send;
    // only the warning log tells them apart.
    const int result = (engine->*send)(payload.constData(), payload.size()) ? 0 : -1;
    qCDebug(lcDiscovery) << logText << info << result;
    return result;
}

} // namespace

bool makeBlinkPayload(const ZDDeviceInfoMap &info, int answerPort, QByteArray *payload, QString *why)
{
    // Blink sends the fixed "Blink Status" value 1 and takes only the serial number and MAC from
    // the map.
    return joinItems({{"Serial Number", value(info, "Serial Number")},
                      {"MAC Address", value(info, "MAC Address")},
                      {"Blink Status", QStringLiteral("1")}},
                     answerPort, payload, why);
}

// The new alias is read from the map's "L Alias" entry and sent under "P Alias".
bool makeAliasPayload(const ZDDeviceInfoMap &info, int answerPort, QByteArray *payload, QString *why)
{
    return joinItems({{"Serial Number", value(info, "Serial Number")},
                      {"MAC Address", value(info, "MAC Address")},
                      {"P Alias", value(info, "L Alias")}},
                     answerPort, payload, why);
}

bool makeNetworkPayload(const ZDDeviceInfoMap &info, int answerPort, QByteArray *payload, QString *why)
{
    // Map keys are renamed to the command's "Device ..." names; the "Use DHCP" text is passed on
    // unchecked.
    return joinItems({{"Serial Number", value(info, "Serial Number")},
                      {"MAC Address", value(info, "MAC Address")},
                      {"Device Use DHCP", value(info, "Use DHCP")},
                      {"Device IP Address", value(info, "Ip Address")},
                      {"Device SubNetmask", value(info, "SubNetmask")},
                      {"Device Gateway Address", value(info, "Gateway Address")}},
                     answerPort, payload, why);
}

bool makeNetworkGroupPayload(const QString &items, int answerPort, QByteArray *payload, QString *why)
{
    // An empty string is allowed and yields only the answer-port item.
    if (!items.isEmpty()) {
        if (!items.endsWith(QLatin1Char(';')))
            return refuse(why, QStringLiteral("the items do not end with ';'"));
        // The final ';' is dropped before splitting, so the last item is not seen as an empty
        // part. An empty item in the middle, as in "a=1;;b=2;", still fails the one-'=' check.
        const QStringList parts = items.left(items.size() - 1).split(QLatin1Char(';'));
        for (const QString &part : parts) {
            if (part.count(QLatin1Char('=')) != 1)
                return refuse(why, QStringLiteral("the item \"%1\" does not hold exactly one '='").arg(part));
            // The key is the text before the only '='. An item of the caller's own would come
            // before the appended one and compete with it.
            if (part.left(part.indexOf(QLatin1Char('='))) == QLatin1String("Answer Port"))
                return refuse(why, QStringLiteral("the items name an answer port of their own"));
        }
    }
    // Example: items "Gr En=1;" with port 36513 become "Gr En=1;Answer Port=36513;".
    const QByteArray bytes = (items + QStringLiteral("Answer Port=%1;").arg(answerPort)).toUtf8();
    if (!fitsRequest(bytes, why))
        return false;
    *payload = bytes;
    return true;
}

int blinkNotify(ZDBroadcastDeviceEnum *engine, const ZDDeviceInfoMap &info)
{
    return buildAndSend(engine, info, makeBlinkPayload, &ZDBroadcastDeviceEnum::sendBlink,
                        "ZDDeviceKitPrivate::blinkNotify...");
}

int changeDeviceAlias(ZDBroadcastDeviceEnum *engine, const ZDDeviceInfoMap &info)
{
    return buildAndSend(engine, info, makeAliasPayload, &ZDBroadcastDeviceEnum::sendAlias,
                        "ZDDeviceKitPrivate::changeDeviceAlias...");
}

int changeDeviceNetwork(ZDBroadcastDeviceEnum *engine, const ZDDeviceInfoMap &info)
{
    return buildAndSend(engine, info, makeNetworkPayload, &ZDBroadcastDeviceEnum::sendNetworkSettings,
                        "ZDDeviceKitPrivate::changeDeviceNetwork...");
}

// The caller's text is treated as ready-made items, so it goes through makeNetworkGroupPayload's
// checks instead of joinItems, and no info map is logged.
int setDeviceNetworkGroup(ZDBroadcastDeviceEnum *engine, QString payload)
{
    if (!engine)
        return SendResult_NoConnection;
    QByteArray bytes;
    QString why;
    if (!makeNetworkGroupPayload(payload, ZDBroadcastDeviceEnum::answerPort(), &bytes, &why)) {
        qCWarning(lcDiscovery) << "ZDDeviceKitPrivate::setDeviceNetworkGroup...refused:" << why;
        return -1;
    }
    // No debug log of the result is written here, unlike the other three commands.
    return engine->sendNetworkGroup(bytes.constData(), bytes.size()) ? 0 : -1;
}

} // namespace ZDBroadcastCommands

} // namespace zdkit
