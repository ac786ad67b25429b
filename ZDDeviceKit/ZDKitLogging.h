#pragma once
// The kit's logging categories, one per area, so one area's debug output can be turned on alone
// (QT_LOGGING_RULES="zd.devicekit.connection.debug=true"). The codec's own category,
// zd.devicekit.codec, is declared in codec/ZDDataStreamInternal.h. Usable from any thread.

#include <QLoggingCategory>

namespace zdkit {

Q_DECLARE_LOGGING_CATEGORY(lcConnection) // zd.devicekit.connection: transports and the connector
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)  // zd.devicekit.discovery: UDP discovery and device commands
Q_DECLARE_LOGGING_CATEGORY(lcFirmware)   // zd.devicekit.firmware: downloads, packages, check scripts
Q_DECLARE_LOGGING_CATEGORY(lcKit)        // zd.devicekit.kit: the facade, registries and connections
Q_DECLARE_LOGGING_CATEGORY(lcPortLib)    // zd.devicekit.portlib: the port library and serial enumeration

} // namespace zdkit
