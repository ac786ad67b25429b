#pragma once
// The device commands that travel as discovery broadcasts (blink, alias, network settings,
// network group). Each builds its payload, refuses one that could not be read back as the
// caller meant it, and sends it through the discovery engine. Results: 0 sent, -1 refused or
// not sent, -3 no discovery engine yet (no broadcast scan was started).

#include "discovery/ZDDeviceInfo.h"

#include <QByteArray>
#include <QString>

namespace zdkit {

class ZDBroadcastDeviceEnum;

namespace ZDBroadcastCommands {

// Payload builders. False (with the reason in `why`) when a value holds ';' or '=', which
// would add or override items, or when the payload is longer than a request can carry.
bool makeBlinkPayload(const ZDDeviceInfoMap &info, int answerPort, QByteArray *payload, QString *why = nullptr);
bool makeAliasPayload(const ZDDeviceInfoMap &info, int answerPort, QByteArray *payload, QString *why = nullptr);
bool makeNetworkPayload(const ZDDeviceInfoMap &info, int answerPort, QByteArray *payload, QString *why = nullptr);
// `items` are whole "key=value;" items: empty, or every item with exactly one '=', ending
// with ';', and without an "Answer Port" item of its own.
bool makeNetworkGroupPayload(const QString &items, int answerPort, QByteArray *payload, QString *why = nullptr);

int blinkNotify(ZDBroadcastDeviceEnum *engine, const ZDDeviceInfoMap &info);
int changeDeviceAlias(ZDBroadcastDeviceEnum *engine, const ZDDeviceInfoMap &info);
int changeDeviceNetwork(ZDBroadcastDeviceEnum *engine, const ZDDeviceInfoMap &info);
int setDeviceNetworkGroup(ZDBroadcastDeviceEnum *engine, QString payload);

} // namespace ZDBroadcastCommands

} // namespace zdkit
