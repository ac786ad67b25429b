#pragma once
// The device list that zdds_RegisterUPnPNotify takes and zdds_GetDeviceNetLst returns: a
// wxWidgets list of NetDeviceEntry that owns its entries. Callers include this header only when
// they read the list, and must build against the same wxWidgets base library.
//
// Threads: the discovery module writes the list under its own lock; read it while no
// registration runs (before zdds_RegisterUPnPNotify or after zdds_UnRegisterUPnPNotify).

#include "ZDNetDeviceEntry.h"

#include <wx/list.h>

WX_DECLARE_LIST(NetDeviceEntry, NetDeviceList);
