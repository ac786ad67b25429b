// Setting values and command packets: single changes queued on the worker, batches packed into
// as few 7E01 frames as the device's command buffer allows and sent with an acknowledgement check.

#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace {
constexpr int kSendTimeoutMs = 60000;
// The buffer size used when the device reports no BUFQRY value.
constexpr int kDefaultBuffer = 512;
// The smallest buffer size accepted from the device; a lower or unparsable value is raised to
// this.
constexpr int kMinBuffer = 128;

QByteArray valueBytes(const QVariant &v)
{
    return v.toByteArray(); // text as UTF-8, a number as its decimal text
}

// Seven bytes: 0x7E 0x01, four '0' characters, then '@' for a permanent or '#' for a temporary
// change. The first code therefore starts at offset 7.
QByteArray frameHeader(bool permanent)
{
    return QByteArray("\x7E\x01" "0000", 6) + (permanent ? '@' : '#');
}

// The packet's first code (offset 7, six characters).
QString packetCode(const QByteArray &packet)
{
    return QString::fromLatin1(packet.mid(7, 6));
}
} // namespace

// Returns the codes, each as tag name plus sub-tag name, whose values ZDCompareTags finds changed
// between the reply and the current tags; the comparison runs under the lock. Returns nothing when
// the comparison returns false.
QStringList ZDDeviceCommand::takeReplyValues(const DataStreamTagList &reply)
{
    QStringList codes;
    DataStreamTagList changed, added;
    std::lock_guard<std::mutex> lock(m_lock);
    if (ZDCompareTags(reply, m_currentTags, changed, added, true))
        for (const auto &tag : changed)
            for (const auto &sub : tag.second)
                codes << tag.first + sub.name;
    return codes;
}

// Returns the device's command buffer size in bytes, read from BUFQRY among the range tags and
// cached; a negative cache means it has not been read yet. No BUFQRY answer gives 512, " 96" gives
// 128, and "4096" gives 4096.
int ZDDeviceCommand::maxScriptChunk()
{
    int cached = m_bufferSize.load();
    if (cached >= 0)
        return cached;
    QByteArray data;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (ZDGetDataStreamResult(m_rangeTags, QStringLiteral("BUFQRY"), data) != DataResult_ACK)
            data.clear();
    }
    int size = kDefaultBuffer;
    if (!data.isEmpty()) {
        bool ok = false;
        size = QString::fromLatin1(data).trimmed().toInt(&ok);
        if (!ok || size < kMinBuffer)
            size = kMinBuffer;
    }
    // The default is cached as well, so while the cache holds a value, BUFQRY is not read again.
    m_bufferSize.store(size);
    return size;
}

// Joins command texts (a code followed by its value) into frames made of header, body and ";\x03".
// A new frame starts when a text would push the body past limit, and a single text longer than
// limit still gets a frame of its own. packetCodes receives, for each frame, its codes once each,
// in first-seen order.
QList<QByteArray> ZDDeviceCommand::packCmdTexts(const QList<QByteArray> &texts, const QStringList &codes, int limit,
                                                bool permanent, QList<QStringList> *packetCodes)
{
    const QByteArray header = frameHeader(permanent);
    QList<QByteArray> packets;
    QByteArray body;
    QStringList bodyCodes;
    // The codes already in the packet: a buffer of 4 096 bytes holds hundreds of changes, and a
    // search of the list for each one made packing a large save quadratic.
    QSet<QString> bodySeen;
    QByteArray previous;
    auto close = [&] {
        if (body.isEmpty())
            return;
        packets << header + body + ";\x03";
        if (packetCodes)
            packetCodes->append(bodyCodes);
        body.clear();
        bodyCodes.clear();
        bodySeen.clear();
    };
    for (int i = 0; i < texts.size(); ++i) {
        const QByteArray &text = texts.at(i);
        // Bytes on both sides: a value beyond ASCII must not overrun the device's buffer.
        if (!body.isEmpty() && body.size() + text.size() > limit)
            close();
        // A text sharing its first three characters with the previous text is appended after a
        // comma without them. For example, "232BAD9600" followed by "232PAR0" gives
        // "232BAD9600,PAR0". Other texts are separated by semicolons.
        if (body.isEmpty())
            body = text;
        else if (previous.size() >= 3 && text.startsWith(previous.left(3)))
            body += ',' + text.mid(3);
        else
            body += ';' + text;
        // A missing code gives an empty string, which is then listed like any other code.
        const QString code = codes.value(i);
        if (!bodySeen.contains(code)) {
            bodySeen.insert(code);
            bodyCodes << code;
        }
        previous = text;
    }
    close();
    return packets;
}

bool ZDDeviceCommand::buildCmdPackets(QVector<ChangedCmdInfo> cmds, bool permanent, QList<QByteArray> &packets,
                                      QMap<QString, QVariant> &moved)
{
    return buildCmdPackets(std::move(cmds), permanent, packets, moved, nullptr);
}

// Turns changes into packets in this order: each script command in its own frame, then joined
// frames of the ordinary changes in input order, then the changes moved behind a reference, then
// end commands in the order the configuration lists them. Temporary sends skip deferred entries.
// Returns false when no packet results, for example when every change was dropped.
bool ZDDeviceCommand::buildCmdPackets(QVector<ChangedCmdInfo> cmds, bool permanent, QList<QByteArray> &packets,
                                      QMap<QString, QVariant> &moved, QList<QStringList> *packetCodes)
{
    const ZDDeviceConfigs *configs = ZDDeviceConfigs::instance();
    const QStringList endCmds = configs ? configs->endCmds : QStringList();
    QList<QByteArray> texts;
    QStringList codes;
    QVector<ChangedCmdInfo> late;
    QVector<ChangedCmdInfo> ends;
    QList<QByteArray> scriptPackets;
    QList<QStringList> scriptCodes;
    auto addText = [&](const QString &code, const QByteArray &value, const QString &reportAs) {
        texts << code.toUtf8() + value;
        codes << reportAs;
    };
    for (const ChangedCmdInfo &e : cmds) {
        if (!permanent && e.flag != 0)
            continue;
        // Only the first entry of each end command is sent; later entries of the same code are
        // dropped.
        if (endCmds.contains(e.cmd)) {
            ends << e;
            continue;
        }
        QString ref;
        // A reference text has the form kind:code[:Unequal]. With "Maximum:X" and X currently 8, a
        // value of 10 moves behind the others, and with ":Unequal" a value of 8 moves too; a
        // smaller value stays in place. The change is dropped when the text lacks a code or that
        // code has no value.
        if (configs && configs->refText(e.cmd, ref) && !ref.isEmpty()) {
            const QStringList parts = ref.split(QLatin1Char(':'));
            const QString refValue = parts.size() >= 2 ? cmdValueString(parts.at(1)) : QString();
            if (parts.size() < 2 || refValue.isEmpty()) {
                qDebug() << "buildCmdPackets...dropped, no reference value:" << e.cmd << ref;
                continue;
            }
            const bool strict = parts.size() >= 3 && parts.at(2).compare(QLatin1String("Unequal"), Qt::CaseInsensitive) == 0;
            const double v = e.value.toString().toDouble();
            const double r = refValue.toDouble();
            bool moveIt = false;
            if (parts.at(0) == QLatin1String("Maximum"))
                moveIt = strict ? v >= r : v > r;
            else if (parts.at(0) == QLatin1String("Minimum"))
                moveIt = strict ? v <= r : v < r;
            if (moveIt) {
                late << e;
                continue;
            }
        }
        if (e.cmd == QLatin1String("DFMADD")) {
            // Both texts report as DFMADD, so a failure of either one fails that change.
            addText(QStringLiteral("DFMCAL"), QByteArray(), e.cmd);
            addText(e.cmd, valueBytes(e.value), e.cmd);
        } else if (e.cmd == QLatin1String("LUAQRY")) {
            // Each script command is a packet of its own, ahead of the joined ones.
            QList<QPair<QString, QByteArray>> pairs;
            // When buildLuaCmds fails, the script is dropped without a packet and without a
            // failure code.
            if (buildLuaCmds(e, pairs, true)) {
                for (const auto &pair : pairs) {
                    scriptPackets << frameHeader(permanent) + pair.first.toUtf8() + pair.second + ";\x03";
                    scriptCodes << QStringList{e.cmd};
                }
            }
        } else if (e.cmd == QLatin1String("MPCADD")) {
            // Each library record becomes its own MPCADD text, so records can share a frame or be
            // split across frames by size.
            for (const QByteArray &part : valueBytes(e.value).split('|'))
                addText(e.cmd, part, e.cmd);
        } else {
            addText(e.cmd, valueBytes(e.value), e.cmd);
        }
    }
    for (const ChangedCmdInfo &e : late) {
        addText(e.cmd, valueBytes(e.value), e.cmd);
        moved.insert(e.cmd, e.value);
    }
    for (const QString &code : endCmds) {
        for (const ChangedCmdInfo &e : ends) {
            if (e.cmd == code) {
                addText(e.cmd, valueBytes(e.value), e.cmd);
                break;
            }
        }
    }
    QList<QStringList> joinedCodes;
    // The buffer size serves as the byte limit for each joined body.
    packets = scriptPackets + packCmdTexts(texts, codes, maxScriptChunk(), permanent, &joinedCodes);
    if (packetCodes)
        *packetCodes = scriptCodes + joinedCodes;
    return !packets.isEmpty();
}

// Sends the packets one by one, blocking up to a minute each, and collects failed codes without
// duplicates, counting the script's LUACLR and LUAADD as LUAQRY. Returns false if any packet
// failed. When all succeed, it emits cmdChanged for codes the replies changed, or, with syncAfter,
// runs a full settings sync and returns that result; noSync suppresses both.
bool ZDDeviceCommand::sendChangedCmds(const QList<QByteArray> &packets, QStringList &failed, bool permanent,
                                      bool syncAfter, bool noSync, const QList<QStringList> *packetCodes)
{
    bool result = true;
    bool skipScript = false;
    QStringList changedCodes;
    auto failPacket = [&](int i) {
        // Without packetCodes, a failed packet names only its first code.
        const QStringList codes = packetCodes && i < packetCodes->size() ? packetCodes->at(i)
                                                                          : QStringList{packetCode(packets.at(i))};
        for (QString code : codes) {
            if (code == QLatin1String("LUACLR") || code == QLatin1String("LUAADD"))
                code = QStringLiteral("LUAQRY");
            if (!failed.contains(code))
                failed << code;
        }
    };
    for (int i = 0; i < packets.size(); ++i) {
        const QByteArray &packet = packets.at(i);
        const QString code = packetCode(packet);
        const bool script = code == QLatin1String("LUAADD") || code == QLatin1String("LUAQRY");
        // Once a script chunk has failed, every later script packet counts as failed without being
        // sent.
        if (skipScript && script) {
            failPacket(i); // skipped after a failed chunk: not acknowledged
            result = false;
            continue;
        }
        QPointer<ZDDeviceConnector> c = m_connector;
        QByteArray reply;
        if (!c || !c->sendRaw(packet, reply, nullptr, kSendTimeoutMs)) {
            qDebug() << "***sendChangedCmds Fail 1!" << reply;
            result = false;
            failPacket(i);
            if (code == QLatin1String("LUAADD"))
                skipScript = true;
            continue;
        }
        const ZDDataStreamParser parser(reply, DataType_Reply);
        QList<QString> refused;
        if (!parser.checkAllCmdAck(refused)) {
            result = false;
            for (QString r : refused) {
                if (r == QLatin1String("LUACLR") || r == QLatin1String("LUAADD"))
                    r = QStringLiteral("LUAQRY"); // a script is one change
                if (!failed.contains(r))
                    failed << r;
            }
            // A refused chunk leaves the script incomplete: the rest of it is not sent.
            if (code == QLatin1String("LUAADD"))
                skipScript = true;
            qDebug() << "***sendChangedCmds Fail 2!" << ("(" + QStringList(refused).join(QStringLiteral(", ")) + ")")
                     << reply.right(10);
        }
        // Reply values are taken packet by packet only for permanent sends that are not followed
        // by a sync.
        if (!noSync && permanent && !syncAfter)
            changedCodes << takeReplyValues(parser.getTagList());
    }
    // When any packet failed, the codes changed by acknowledged packets are not emitted.
    if (!noSync && result) {
        if (!changedCodes.isEmpty())
            emit cmdChanged(changedCodes, true);
        if (permanent && syncAfter)
            result = syncSettingsEx(true, true);
    }
    return result;
}

// Queues one change as a raw packet on the worker and returns true once it is queued. The answer
// goes to saveResultProcessor along with three flag bytes: permanent, syncAfter and noSync.
// Returns false without a worker or when the maker refuses a code; LUAQRY goes through
// sendLuaScript instead.
bool ZDDeviceCommand::queueChangedCmd(const ChangedCmdInfo &info, _struResultUserDatas &ud, bool permanent,
                                      bool syncAfter, bool noSync)
{
    if (!m_worker.load())
        return false;
    if (info.cmd == QLatin1String("LUAQRY"))
        return sendLuaScript(info, ud);
    ZDDataStreamMaker maker(Protocol_7E01);
    if (info.cmd == QLatin1String("DFMADD")) {
        if (!maker.addCmd(QStringLiteral("DFMCAL"), QByteArray()))
            return false;
        const QByteArray value = valueBytes(info.value);
        // An empty DFMADD value sends only the DFMCAL.
        if (!value.isEmpty() && !maker.addCmd(info.cmd, value))
            return false;
    } else if (!maker.addCmd(info.cmd, valueBytes(info.value))) {
        return false;
    }
    QByteArray flags;
    flags.append(char(permanent ? 1 : 0)).append(char(syncAfter ? 1 : 0)).append(char(noSync ? 1 : 0));
    ud.append(this, &ZDDeviceCommand::saveResultProcessor, flags, false);
    queueRawPacket(maker.toByteArray(permanent), ud, CmdTask::RawType);
    return true;
}

// Handles a queued save's answer, returning -1 when the receiver is gone, 0 when it is not a model
// or the send failed or was refused, and 1 otherwise. A permanent save with syncAfter queues
// syncAfterSaveTask rather than syncing here. A permanent save without it emits the codes the
// reply changed, and a temporary or noSync save does nothing more.
int ZDDeviceCommand::saveResultProcessor(bool bRet, const QByteArray &byteResponse, QPointer<QObject> receiver,
                                         const QVariant &userData)
{
    auto *model = qobject_cast<ZDDeviceCommand *>(receiver.data());
    if (!receiver)
        return -1;
    if (!model)
        return 0;
    const ZDDataStreamParser parser(byteResponse, DataType_Reply);
    QList<QString> refused;
    if (!bRet || !parser.checkAllCmdAck(refused)) {
        qDebug() << "***SAVE CMDS Fail 2!" << ("(" + QStringList(refused).join(',') + ")") << byteResponse.right(10);
        return 0;
    }
    const QByteArray flags = userData.toByteArray();
    // The flags are the three bytes from queueChangedCmd; any other length is treated as finished.
    if (flags.size() != 3 || flags.at(2) || !flags.at(0))
        return 1;
    if (flags.at(1)) {
        model->queueFunctionTask(&ZDDeviceCommand::syncAfterSaveTask, QVariant(), nullptr, nullptr, QVariant());
        return 1;
    }
    const QStringList changedCodes = model->takeReplyValues(parser.getTagList());
    if (!changedCodes.isEmpty())
        emit model->cmdChanged(changedCodes, true);
    return 1;
}

bool ZDDeviceCommand::syncAfterSaveTask(void *context, const QVariant &)
{
    auto *model = static_cast<ZDDeviceCommand *>(context);
    return model && model->syncSettingsEx(true, true);
}

// Emits the written value once the device has answered, unless a newer write of the same code is
// still unanswered.
int ZDDeviceCommand::cmdValueResultProcessor(bool bRet, const QByteArray &, QPointer<QObject> receiver,
                                             const QVariant &userData)
{
    auto *model = qobject_cast<ZDDeviceCommand *>(receiver.data());
    if (!receiver)
        return -1;
    if (!model || !bRet)
        return 0;
    const ChangedCmdInfo info = userData.value<ChangedCmdInfo>();
    // An older write's value would cover the user's newer one until that one's answer came.
    if (!model->newerWriteQueued(info.cmd))
        emit model->cmdValueChanged(QVariantMap{{info.cmd, info.value}}, true);
    return 1;
}

// A single counter numbers writes across all codes, and the newest number is kept per code.
quint64 ZDDeviceCommand::newWrite(const QString &cmd)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_newestWrite.insert(cmd, ++m_lastWrite);
    return m_lastWrite;
}

void ZDDeviceCommand::markWrite(_struResultUserDatas &ud, const QString &cmd, quint64 write)
{
    ud.append(this, &ZDDeviceCommand::writeAnswered, QVariantList{cmd, write}, false);
}

// Keeps the highest answered write number per code, so an older answer arriving late cannot lower
// it. Returns -1 when the receiver is gone and 0 when it is not a model.
int ZDDeviceCommand::writeAnswered(bool, const QByteArray &, QPointer<QObject> receiver, const QVariant &userData)
{
    auto *model = qobject_cast<ZDDeviceCommand *>(receiver.data());
    if (!model)
        return receiver ? 0 : -1;
    const QVariantList write = userData.toList();
    std::lock_guard<std::mutex> lock(model->m_lock);
    quint64 &answered = model->m_answeredWrite[write.value(0).toString()];
    answered = std::max<quint64>(answered, write.value(1).toULongLong());
    return 1;
}

// True when the newest number handed out for cmd is above the highest one answered. For example,
// newest 6 and answered 5 gives true, and a code never written gives false.
bool ZDDeviceCommand::newerWriteQueued(const QString &cmd) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_newestWrite.value(cmd) > m_answeredWrite.value(cmd);
}

// Queues a single temporary change. A code the library holds goes out as the library's whole
// MPCADD record, LUAQRY goes out as a script, and a deferred entry only enters the history and is
// reported at once. Anything else is queued as one command whose answer emits the value. Returns
// false only when the library cannot build its change or the queued send fails.
bool ZDDeviceCommand::setCmdValue(const ChangedCmdInfo &info, _struResultUserDatas &ud, ConfigLib *lib)
{
    if (lib && lib->contains(info.cmd)) {
        // The library takes the value; its whole record travels as MPCADD.
        ChangedCmdInfo entry;
        if (!lib->mpcaddChangeFor(info, entry))
            return false;
        ud.append(this, nullptr, QVariant::fromValue(entry), true);
        markWrite(ud, info.cmd, newWrite(info.cmd));
        return queueChangedCmd(entry, ud, false, false, false);
    }
    if (info.cmd == QLatin1String("LUAQRY")) {
        ud.append(this, &ZDDeviceCommand::cmdValueResultProcessor, QVariant::fromValue(info), true);
        markWrite(ud, info.cmd, newWrite(info.cmd));
        return sendLuaScript(info, ud);
    }
    // Deferred entries get no write number, since nothing is sent for them.
    const quint64 write = info.flag == 0 ? newWrite(info.cmd) : 0;
    if (info.cmd == QLatin1String("DFMADD")) {
        // The clear's answer, with the caller's processors, belongs to the same write.
        _struResultUserDatas clear = ud;
        if (write)
            markWrite(clear, info.cmd, write);
        queueCmdText(QStringLiteral("DFMCAL"), QByteArray(), clear, QLatin1Char('#'), 0, false);
    }
    if (info.flag != 0) {
        addChangedCmd(info);
        emit cmdValueChanged(QVariantMap{{info.cmd, info.value}}, true);
        return true;
    }
    ud.append(this, &ZDDeviceCommand::cmdValueResultProcessor, QVariant::fromValue(info), true);
    markWrite(ud, info.cmd, write);
    queueCmdText(info.cmd, valueBytes(info.value), ud, QLatin1Char('#'), 1, false);
    return true;
}

// Packs and sends a batch, returning false only when packing produced no packet; otherwise result
// holds the send outcome. Values moved behind a reference go into moved, or into a local map when
// none is given.
bool ZDDeviceCommand::packAndSend(const QVector<ChangedCmdInfo> &cmds, bool permanent, bool syncAfter,
                                  QStringList &failed, bool &result, QMap<QString, QVariant> *moved)
{
    QList<QByteArray> packets;
    QMap<QString, QVariant> movedHere;
    QList<QStringList> packetCodes;
    if (!buildCmdPackets(cmds, permanent, packets, moved ? *moved : movedHere, &packetCodes))
        return false;
    result = sendChangedCmds(packets, failed, permanent, syncAfter, false, &packetCodes);
    return true;
}

// Sends a temporary batch and records in the history every change whose code was not reported as
// failed. Values that packing moved behind their reference are emitted in a second cmdValueChanged
// after the others, matching the order in which they were sent.
bool ZDDeviceCommand::sendBatch(const QVector<ChangedCmdInfo> &cmds, QStringList &failed, bool bBlockSignals)
{
    QMap<QString, QVariant> moved;
    bool result = false;
    if (!packAndSend(cmds, false, false, failed, result, &moved))
        return false;
    // Only what the device acknowledged is recorded and reported as applied.
    QVariantMap first, second;
    QVector<ChangedCmdInfo> acked;
    const QSet<QString> refused(failed.cbegin(), failed.cend());
    // Walking backwards, an earlier entry of a code overwrites a later one in the emitted maps.
    for (int i = cmds.size() - 1; i >= 0; --i) {
        const ChangedCmdInfo &e = cmds.at(i);
        if (refused.contains(e.cmd))
            continue;
        acked << e;
        (moved.contains(e.cmd) ? second : first).insert(e.cmd, e.value);
    }
    addChangedCmds(acked);
    if (!first.isEmpty())
        emit cmdValueChanged(first, bBlockSignals);
    if (!second.isEmpty())
        emit cmdValueChanged(second, bBlockSignals);
    return result;
}

bool ZDDeviceCommand::applyCmds(QVector<ChangedCmdInfo> cmds, QStringList &failed)
{
    return sendBatch(cmds, failed, false);
}

// With a library, its current record is queued as one MPCADD change, and every change it does not
// hold is sent as a batch. The batch result is ignored, and true is returned once the record is
// queued. Without a library everything goes through sendBatch, and its result is returned.
bool ZDDeviceCommand::setCmdValues(QVector<ChangedCmdInfo> cmds, _struResultUserDatas &ud, ConfigLib *lib,
                                   bool bBlockSignals)
{
    if (lib) {
        // The library already holds its values: its record goes as one MPCADD, the rest as usual.
        QVector<ChangedCmdInfo> others;
        for (const ChangedCmdInfo &e : cmds)
            if (!lib->contains(e.cmd))
                others << e;
        ChangedCmdInfo entry;
        if (!lib->mpcaddChange(entry))
            return false;
        _struResultUserDatas libUd;
        libUd.append(this, nullptr, QVariant::fromValue(entry), true);
        if (!queueChangedCmd(entry, libUd, false, false, false))
            return false;
        if (!others.isEmpty())
            setCmdValues(others, ud, nullptr, bBlockSignals);
        return true;
    }
    QStringList failed;
    return sendBatch(cmds, failed, bBlockSignals);
}

// Records in the history, without sending them, only the import entries whose flag is exactly 1,
// and reports them through cmdValueChanged_ImportReboot. Always returns true.
bool ZDDeviceCommand::applyImportRebootCmds(QVector<ChangedCmdInfo> cmds, bool bBlockSignals)
{
    QVariantMap map;
    for (int i = cmds.size() - 1; i >= 0; --i) {
        const ChangedCmdInfo &e = cmds.at(i);
        if (e.flag != 1)
            continue;
        map.insert(e.cmd, e.value);
        addChangedCmd(e);
    }
    if (!map.isEmpty())
        emit cmdValueChanged_ImportReboot(map, bBlockSignals);
    return true;
}

// Forwards to the connector, returning NAK when there is none.
EDataResult ZDDeviceCommand::sendCmd(EDataProtocol protocol, const QString &code, QByteArray &data,
                                     const QByteArray &payload, int *error, int timeout)
{
    QPointer<ZDDeviceConnector> c = m_connector;
    if (!c)
        return DataResult_NAK;
    return c->sendCmd(protocol, code, data, payload, error, timeout);
}

// Forwards to the connector, returning false when there is none.
bool ZDDeviceCommand::sendCmdTags(EDataProtocol protocol, const QString &cmd, DataStreamTagList &tags, int *error,
                                  int timeout)
{
    QPointer<ZDDeviceConnector> c = m_connector;
    return c && c->sendCmdTags(protocol, cmd, tags, error, timeout);
}
