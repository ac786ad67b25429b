#pragma once
// What the control framework asks of the subsystems above it. The framework declares each here
// and the subsystem that answers fills it by an install call at the program's start (the shell)
// or in a test; until then the framework goes without: no extend rules, no vibration control,
// no edited device (buttons do nothing). GUI thread only.

#include "controls/ZDControlsMnt.h"

#include <QString>

class ZDPropertyWidget;

// Applies the layout rule an "extend" event names to the panel that received it (the device
// model's layout rules).
using ZDExtendRuleHandler = void (*)(const QString &extendId, ZDPropertyWidget *panel);
void setExtendRuleHandler(ZDExtendRuleHandler handler);
ZDExtendRuleHandler extendRuleHandler();

// Creates the "ZDVIBRAT" command control (the setting controls); registerCoreControls lists it in
// its place in the table once it is set.
void setVibrateControlFactory(ZDControlCreateFunc create);
ZDControlCreateFunc vibrateControlFactory();

// The device being edited, as the button controls need it (the device list knows which one it
// is, the device model runs the exchange).
class IEditedDevice
{
public:
    virtual ~IEditedDevice() = default;
    // True while a device is being edited and its command model lives.
    virtual bool isEditing() const = 0;
    // True when a changed setting of the edited device waits for a device restart.
    virtual bool needsRestart() const = 0;
    // The self-learning run of item `itemId` on the edited device: the waiting overlay, "@<id>"
    // sent with the learning time-outs, the settings read back on ACK, the failure toast
    // otherwise. The caller may be gone when it returns (the device learns in a nested event
    // loop). The send's result (ACK 6; NAK 21, also when the device went meanwhile).
    virtual int runSelfLearning(const QString &itemId) = 0;
};
// Not owned; null clears.
void setEditedDevice(IEditedDevice *device);
IEditedDevice *editedDevice();
