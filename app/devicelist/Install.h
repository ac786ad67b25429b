#pragma once
// Fills the hook of the control framework the device list answers: the edited device the button
// controls act on (currentEditDevice, its command model, the device model's self-learning run).
// Called at the program's start; GUI thread.

void installDeviceList();
