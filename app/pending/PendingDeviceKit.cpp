/*
 * Keeps the broadcast discovery period and the offline timeout it is handed, in one function-local
 * instance, for callers to read back.
 */
#include "PendingDeviceKit.h"

ZDDeviceKit *ZDDeviceKit::Instance()
{
    static ZDDeviceKit kit; // thread-safe static initialisation
    return &kit;
}

void ZDDeviceKit::setRefreshTime(int seconds)
{
    m_refreshTime = seconds;
}

void ZDDeviceKit::setCheckDeviceAliveTime(int value)
{
    m_aliveTime = value;
}
