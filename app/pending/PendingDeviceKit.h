#pragma once
// Stand-in for the device kit facade until ZDDeviceKit::Instance() exists. It only records the
// values the settings store hands over, so callers and tests can see them.
// To swap: delete this folder, include the kit's header instead and link ZDDeviceKit.

class ZDDeviceKit
{
public:
    static ZDDeviceKit *Instance();

    // Broadcast discovery period in seconds (the real kit restarts its timer when > 0).
    void setRefreshTime(int seconds);
    // Time after which a silent broadcast device counts as offline (taken when > 5).
    void setCheckDeviceAliveTime(int value);

    int refreshTime() const { return m_refreshTime; }
    int checkDeviceAliveTime() const { return m_aliveTime; }

private:
    ZDDeviceKit() = default;
    int m_refreshTime = 0;
    int m_aliveTime = 0;
};
