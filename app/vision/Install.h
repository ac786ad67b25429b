#pragma once
// Fills the device model's vision hooks (device/DeviceHooks.h): a camera's solution and resource
// objects at its login, the tool kit of its resource package. Called at the program's start;
// GUI thread.

void installVision();
