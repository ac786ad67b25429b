#pragma once
// What a simulated loader received before a prompt the host sends now, for the download tests'
// checks that nothing was sent.

#include "SimFirmwareLoader.h"
#include "connection/IDataStreamReadWrite.h"

#include <QByteArray>

namespace fwtest {

// The loader takes the host's bytes in order, counts them as they come and answers a prompt '?'
// ('!' in its application, '<' in the loader): once the answer is read, everything the host sent
// before the prompt has been counted. -1 when no answer came.
inline qint64 receivedBeforePrompt(zdsim::SimFirmwareLoader &loader, zdkit::IDataStreamReadWrite &transport)
{
    if (!transport.write(QByteArrayLiteral("?")))
        return -1;
    QByteArray answer;
    transport.read_idle(answer, 5000, 5000, 20, nullptr, [](const QByteArray &in) { return !in.isEmpty(); });
    return answer.isEmpty() ? -1 : loader.bytesReceived() - 1;
}

} // namespace fwtest
