#pragma once
// Hands the command console its parser of framed device messages (devicelist/DeviceListHooks.h).
// Called at the program's start; GUI thread.

void installScannerView();
