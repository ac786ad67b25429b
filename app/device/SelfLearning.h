#pragma once
// The device side of the button controls' self-learning item ("ATLSTA"): the run on one
// connection and its command model. GUI thread only.

#include <QPointer>
#include <QString>

class ZDDeviceCommand;
class ZDDeviceConnector;

// The self-learning run: the waiting overlay, the device's 7E01 time-out raised for the run,
// "@<id>" sent, the time-out put back, and on ACK the settings read back and reported; otherwise
// the failure toast. The objects may go while the device learns (the wait is a nested event
// loop), so each is used only while it still lives, and the overlay always closes. The result
// of the send (ACK 6; NAK 21, also for a lost connection).
int runSelfLearning(const QPointer<ZDDeviceConnector> &connector, const QPointer<ZDDeviceCommand> &model,
                    const QString &itemId);
