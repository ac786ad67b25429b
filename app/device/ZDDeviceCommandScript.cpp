// Script commands: the CRC-32 of a script, its LUACLR/LUAADD/LUAQRY commands, queueing a script on
// the worker, and the device's data formats as text.

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"

#include "settingcontrols/dataformat/text/DataFormatList.h"

#include "ZDDataStreamCodec.h"

#include <array>

quint32 ZDDeviceCommand::crc32Update(const uchar *data, size_t length, quint32 crc)
{
    // The zlib / IEEE 802.3 CRC-32 (reflected 0xEDB88320); the table is built once, thread-safely.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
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
        const QByteArray piece = data.mid(offset, chunk);
        const QByteArray header = QStringLiteral("%1A%2S%3O%4L%5C")
                                      .arg(total)
                                      .arg(index)
                                      .arg(offset)
                                      .arg(piece.size())
                                      .arg(crc)
                                      .toLocal8Bit();
        cmds.append({QStringLiteral("LUAADD"), header + piece});
        offset += piece.size();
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
