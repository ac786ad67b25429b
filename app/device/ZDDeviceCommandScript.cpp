// Script commands: the CRC-32 of a script, its LUACLR/LUAADD/LUAQRY commands, queueing a script on
// the worker, and the device's data formats as text.

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"

#include "settingcontrols/dataformat/text/DataFormatList.h"

#include "ZDDataStreamCodec.h"

#include <zlib.h>

quint32 ZDDeviceCommand::crc32Update(const uchar *data, size_t length, quint32 crc)
{
    // The zlib / IEEE 802.3 CRC-32: zlib's own, as the firmware readers use it (a script of
    // hundreds of KiB is summed before every setting; a byte-wise table was the slow part).
    return quint32(::crc32_z(crc, data, length));
}

quint32 ZDDeviceCommand::crc32Update(const QByteArray &data, quint32 crc)
{
    return crc32Update(reinterpret_cast<const uchar *>(data.constData()), size_t(data.size()), crc);
}

bool ZDDeviceCommand::buildLuaCmds(const ChangedCmdInfo &script, QList<QPair<QString, QByteArray>> &cmds, bool query)
{
    const QByteArray data = script.value.isNull() ? QByteArray() : script.value.toByteArray();
    if (data.isEmpty()) {
        cmds.append({QStringLiteral("LUACLR"), QByteArray()});
        return true;
    }
    const QString crc = QStringLiteral("%1").arg(crc32Update(data), 8, 16, QLatin1Char('0'));
    const int total = data.size();
    const int chunk = qMax(1, maxScriptChunk());
    int offset = 0;
    for (int index = 0; offset < total; ++index) {
        const int length = qMin(chunk, total - offset);
        QByteArray packet = QStringLiteral("%1A%2S%3O%4L%5C")
                                .arg(total)
                                .arg(index)
                                .arg(offset)
                                .arg(length)
                                .arg(crc)
                                .toLocal8Bit();
        // One copy of the chunk: a large script is otherwise copied three times over.
        packet.reserve(packet.size() + length);
        packet.append(data.constData() + offset, length);
        cmds.append({QStringLiteral("LUAADD"), packet});
        offset += length;
    }
    if (query)
        cmds.append({QStringLiteral("LUAQRY"), QByteArray()});
    return true;
}

bool ZDDeviceCommand::sendLuaScript(const ChangedCmdInfo &script, _struResultUserDatas &ud)
{
    ZDDeviceCommandThread *worker = m_worker.load();
    if (!worker)
        return false;
    QList<QPair<QString, QByteArray>> pairs;
    buildLuaCmds(script, pairs, false);
    CmdTask task;
    for (const auto &pair : pairs)
        task.addPacket(QLatin1Char('#'), pair.first, pair.second);
    worker->addTask(task, false);
    // The read-back carries the caller's processors; it follows the chunks in the queue.
    queueCmdText(QStringLiteral("LUAQRY"), QByteArray(), ud, QLatin1Char('#'), 0, false);
    return true;
}

QString ZDDeviceCommand::dataFormatsText() const
{
    // Only an acknowledged value counts; the device's reply form becomes the canonical form that
    // DFMADD carries.
    const QByteArray value = currentValue(QStringLiteral("DFMQCU"));
    QString text;
    if (value.isNull() || !parseDataFormatList(QString::fromUtf8(value), text))
        return QString();
    return text;
}
