#pragma once
// Stand-in for the device description tables until the device model lands: nothing is loaded.
class ZDDeviceConfigs
{
public:
    static bool initInstance();
    static void releaseInstance();
};
