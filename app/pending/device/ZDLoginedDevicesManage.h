#pragma once
// Stand-in for the registry of logged-in devices until the device model lands: nobody can log
// in yet, so there is nothing to release.
class ZDLoginedDevicesManage
{
public:
    static void releaseInstance();
};
