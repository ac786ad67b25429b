/*
 * Turns received command frames into the writes they carry. Each frame's '@' or '#' prefix is
 * taken off and kept. The body is one command in a kind 7 frame, and is split into several by
 * SimDeviceModel otherwise. addWrite() keeps a command only when its 6-character code has a
 * non-empty value that is no lone query and the code is no image code. writesByCode() groups the
 * same list by code.
 */
#include "SimWrites.h"

#include "SimDeviceModel.h"

namespace zdsim {

namespace {

void addWrite(QList<SimWrite> &out, const QByteArray &command, char prefix)
{
    // The first six bytes are the code and the rest the value; for "ABCDEF12" that is "ABCDEF" and
    // "12".
    const QByteArray code = command.left(6);
    const QByteArray value = command.mid(6);
    if (code.size() != 6 || value.isEmpty() || SimDeviceModel::isLoneQuery(value) || SimDeviceModel::isImageCode(code))
        return;
    out.append({QString::fromLatin1(code), value, prefix});
}

} // namespace

QList<SimWrite> writesIn(const QList<CommandFrame> &frames)
{
    QList<SimWrite> out;
    for (const CommandFrame &frame : frames) {
        const QByteArray &payload = frame.payload;
        if (payload.isEmpty())
            continue;
        const bool prefixed = payload[0] == '@' || payload[0] == '#';
        const char prefix = prefixed ? payload[0] : char(0);
        const QByteArray body = prefixed ? payload.mid(1) : payload;
        if (frame.kind == 7) {
            addWrite(out, body, prefix);
            continue;
        }
        for (const QByteArray &command : SimDeviceModel::splitCommands(body))
            addWrite(out, command, prefix);
    }
    return out;
}

QMap<QString, QList<QByteArray>> writesByCode(const QList<CommandFrame> &frames)
{
    QMap<QString, QList<QByteArray>> out;
    for (const SimWrite &w : writesIn(frames))
        out[w.code].append(w.value);
    return out;
}

} // namespace zdsim
