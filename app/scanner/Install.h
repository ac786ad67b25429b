#pragma once
// Registers the scanner editing frame (edit modes 1 and 2) and the RFID frame (mode 4) with
// panel 1 (devicelist/DeviceListHooks.h), and answers the scanner view's question for the open
// frame's command model (scannerview/ScannerViewHooks.h). Called at the program's start; GUI thread.

void installScannerEditor();
