#pragma once
// What the host wrote to a simulated device, read from the command frames it received: a write
// is a command that sets a code, that is a code followed by a value that is no query (not empty,
// not "*", "&" or "^"), in a 7E01 frame (several per frame) or a 7E07 frame (one). Image requests
// with parameters read an image and are no writes. Tests count them per code to show that one
// user action writes each changed value exactly once and a value the device reported never.

#include "SimFrames.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace zdsim {

struct SimWrite
{
    QString code;
    QByteArray value;
    char prefix = 0; // '#' temporary, '@' stored, 0 without prefix
};

// The writes of the frames, in the order received.
QList<SimWrite> writesIn(const QList<CommandFrame> &frames);
// Code -> the values written to it, in the order received.
QMap<QString, QList<QByteArray>> writesByCode(const QList<CommandFrame> &frames);

} // namespace zdsim
