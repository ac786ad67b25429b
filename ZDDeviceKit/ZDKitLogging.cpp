/*
 * Defines the kit's five logging categories, one per area, all under the zd.devicekit prefix.
 */
#include "ZDKitLogging.h"

namespace zdkit {

Q_LOGGING_CATEGORY(lcConnection, "zd.devicekit.connection")
Q_LOGGING_CATEGORY(lcDiscovery, "zd.devicekit.discovery")
Q_LOGGING_CATEGORY(lcFirmware, "zd.devicekit.firmware")
Q_LOGGING_CATEGORY(lcKit, "zd.devicekit.kit")
Q_LOGGING_CATEGORY(lcPortLib, "zd.devicekit.portlib")

} // namespace zdkit
