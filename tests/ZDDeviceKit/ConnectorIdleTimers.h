#pragma once
// Lengthens every connector's idle timers for a test's scope and gives back the defaults: a
// longest sleep and a probe silence far past zdtest::kHangBoundMs make a loop that was not
// woken fail the hang bound, however loaded the machine.

#include "TestSupport.h"
#include "connection/ZDDeviceConnector.h"

namespace kittest {

class ConnectorIdleTimers
{
public:
    explicit ConnectorIdleTimers(int sleepLimitMs = 2 * zdtest::kHangBoundMs,
                                 int probeAfterMs = 2 * zdtest::kHangBoundMs)
    {
        zdkit::ZDDeviceConnector::setIdleSleepLimit(sleepLimitMs);
        zdkit::ZDDeviceConnector::setIdleProbeAfter(probeAfterMs);
    }
    ~ConnectorIdleTimers()
    {
        zdkit::ZDDeviceConnector::setIdleSleepLimit(0);
        zdkit::ZDDeviceConnector::setIdleProbeAfter(0);
    }
    ConnectorIdleTimers(const ConnectorIdleTimers &) = delete;
    ConnectorIdleTimers &operator=(const ConnectorIdleTimers &) = delete;
};

} // namespace kittest
