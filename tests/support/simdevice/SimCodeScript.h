#pragma once
// Per-code scripted answers, shared by the simulated devices on TCP and behind a serial port.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <functional>

namespace zdsim {

// A scripted answer to one command: the reply (ACK with a value, NAK, none, or the connection
// dropped), how long the reply waits, and raw output the command schedules after its reply.
struct SimScriptedAnswer
{
    enum class Reply { Ack, Nak, Silent, Drop };
    Reply reply = Reply::Ack;
    QByteArray value;                     // after the code in an ACK
    int delayMs = 0;                      // before the reply
    QList<QPair<int, QByteArray>> pushes; // (ms after the reply, bytes), each timed on its own
};
// Called in the device's thread with the command's parameter (what follows the code); it may keep
// state of its own, so answers can change from query to query.
using SimCodeScript = std::function<SimScriptedAnswer(const QByteArray &parameter)>;

} // namespace zdsim
