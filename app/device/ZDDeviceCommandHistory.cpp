// Saving and restoring the changed-command history: permanent re-sends of the recorded changes,
// temporary re-sends of the device's previous values, the reboot rule and the failure message.

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"

#include "base/ZDI18nUtil.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>
#include <QHash>
#include <QSet>

namespace {
constexpr int kSendTimeoutMs = 60000;

// Two changes count as the same when their code, value and flag match; the display name and any
// other fields are not compared.
bool sameChange(const ChangedCmdInfo &a, const ChangedCmdInfo &b)
{
    return a.cmd == b.cmd && a.value == b.value && a.flag == b.flag;
}
} // namespace

void ZDDeviceCommand::setImportedCmds(const QVector<ChangedCmdInfo> &cmds)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_importedCmds = cmds;
}

QVector<ChangedCmdInfo> ZDDeviceCommand::importedCmds() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_importedCmds;
}

// Builds the failure message as the translated save or restore heading followed by one
// "label:[code]" per failed code, joined with spaces. For example, failed codes A and B give
// "heading label:[A] label:[B]". Returns false and leaves message untouched when nothing failed.
bool ZDDeviceCommand::reportChangedCmdsResult(const QStringList &failed, bool save, QString &message)
{
    if (failed.isEmpty())
        return false;
    QStringList parts{translateText(save ? QStringLiteral("#IDS_CmdSave_Fail") : QStringLiteral("#IDS_CmdRestore_Fail"))};
    const QString cmdLabel = translateText(QStringLiteral("#IDS_Cmd"));
    for (const QString &code : failed)
        parts << QStringLiteral("%1:[%2]").arg(cmdLabel, code);
    message = parts.join(QLatin1Char(' '));
    return true;
}

// Decides whether the pending deferred changes require a device reboot and, if so, puts the
// translated notice in message. Only history entries with a non-zero flag count, each code with
// the first value recorded for it. A missing or offline connector means no reboot is needed.
bool ZDDeviceCommand::needsReboot(QString &message)
{
    QPointer<ZDDeviceConnector> c = m_connector;
    if (!c || c->isOffline())
        return false;
    QMap<QString, QString> deferred;
    for (const ChangedCmdInfo &e : changedCmds())
        if (e.flag != 0 && !deferred.contains(e.cmd))
            deferred.insert(e.cmd, e.value.toString());
    QString key;
    const QString comType = c->infoValue(QStringLiteral("COM Type"));
    // True only when AUTOUR is among the deferred changes with the value "0"; the "x" default
    // makes a missing AUTOUR false.
    const bool autourOff = deferred.value(QStringLiteral("AUTOUR"), QStringLiteral("x")) == QLatin1String("0");
    // The value INTERF has in the model, not a deferred one.
    const QString v = cmdValueString(QStringLiteral("INTERF"));
    // The branches are checked in order and the first that applies picks the notice. For example,
    // when no earlier branch applies, INTERF at 2 with COM Type "0" and a deferred AUTOUR of "0"
    // picks the interface notice, while COM Type "1" needs none.
    if (deferred.contains(QStringLiteral("INTERF"))) {
        key = QStringLiteral("#IDS_InterfChange_Reboot");
    } else if (c->isComPortDevice()
               && (deferred.contains("232BAD") || deferred.contains("232PAR") || deferred.contains("232STP")
                   || deferred.contains("232DAT") || deferred.contains("232FLW") || deferred.contains("232AFL"))) {
        key = QStringLiteral("#IDS_RS232Change_Reboot");
    } else if (!v.isEmpty()) {
        const int n = v.toInt();
        if (n == 0) {
            if (!comType.isEmpty() && comType != QLatin1String("0") && autourOff)
                key = QStringLiteral("#IDS_InterfChange_Reboot");
        } else if (n == 2 || n == 6) {
            if (!comType.isEmpty() && comType != QLatin1String("1") && autourOff)
                key = QStringLiteral("#IDS_InterfChange_Reboot");
        } else if (n == 3 || n == 19) {
            if (deferred.contains(QStringLiteral("KBWPOR")))
                key = QStringLiteral("#IDS_KbwChange_Reboot");
            else if (deferred.contains(QStringLiteral("KBWCDM")))
                key = QStringLiteral("#IDS_InterfChange_Reboot");
            else if (comType == QLatin1String("0") && autourOff)
                key = QStringLiteral("#IDS_InterfChange_Reboot");
        }
    } else if (!c->isNetworkDevice()) {
        if (deferred.contains(QStringLiteral("CDCSPD")))
            key = QStringLiteral("#IDS_CDCSPD_Reboot");
        else if (deferred.contains(QStringLiteral("BOCUSB")))
            key = QStringLiteral("#IDS_UsbOutputChange_Reboot");
    }
    if (key.isEmpty())
        return false;
    message = translateText(key);
    return true;
}

// Sends the history together with the imported commands permanently, then removes what the device
// acknowledged. A settings sync follows the send only when no reboot is pending. Returns false
// when nothing could be packed or when the model was destroyed during the blocking send; otherwise
// it returns the send result.
bool ZDDeviceCommand::saveChangedCmds(QString &message, bool noEmit)
{
    // After an import, the history and the imported commands go together (one entry per code, the
    // history's winning): both were only applied temporarily and would be lost at the next restart.
    QVector<ChangedCmdInfo> sent = changedCmds();
    const QVector<ChangedCmdInfo> imported = importedCmds();
    QSet<QString> codes;
    for (const ChangedCmdInfo &e : sent)
        codes.insert(e.cmd);
    for (const ChangedCmdInfo &e : imported)
        if (!codes.contains(e.cmd)) {
            codes.insert(e.cmd);
            sent << e;
        }
    if (sent.isEmpty())
        return true;
    // The send can block for up to a minute per packet, and this guard tells whether the model
    // survived it.
    QPointer<ZDDeviceCommand> self = this;
    QString rebootMessage;
    QStringList failed;
    bool result = false;
    if (!packAndSend(sent, true, !needsReboot(rebootMessage), failed, result))
        return false;
    if (!self)
        return false;
    const QVector<ChangedCmdInfo> history = changedCmds();
    if (history.size() == 1 && history.first().cmd == QLatin1String("INTERF"))
        return true; // the device changes its interface and the connection goes
    // Only what was sent and acknowledged leaves the history (codes of unsent packets are in
    // failed too); entries added or changed while the save waited stay.
    QVariantMap saved;
    bool removed = false;
    // Looked up by code: a save of a thousand changes must not compare every pair.
    const QSet<QString> failedCodes(failed.cbegin(), failed.cend());
    QHash<QString, int> sentAt;
    // Walking backwards, an earlier entry overwrites a later one, so each code maps to its first
    // position in sent.
    for (int i = sent.size() - 1; i >= 0; --i)
        sentAt.insert(sent.at(i).cmd, i); // the first entry of a code, as a search from the front
    {
        std::lock_guard<std::mutex> lock(m_lock);
        QVector<ChangedCmdInfo> kept;
        kept.reserve(m_changedCmds.size());
        for (const ChangedCmdInfo &e : qAsConst(m_changedCmds)) {
            const auto match = sentAt.constFind(e.cmd);
            // An entry leaves the history only if its code was not refused, it was sent, and it
            // still equals what was sent. An entry whose value became 2 after 1 was sent stays for
            // the next save.
            if (failedCodes.contains(e.cmd) || match == sentAt.cend() || !sameChange(sent.at(*match), e)) {
                kept << e;
                continue;
            }
            saved.insert(e.cmd, e.value);
            removed = true;
        }
        m_changedCmds = kept;
        // Imported commands that failed stay for another attempt. The others are reported as saved
        // unless the history already reported their code.
        if (!imported.isEmpty()) {
            QVector<ChangedCmdInfo> keep;
            for (const ChangedCmdInfo &e : m_importedCmds)
                if (failedCodes.contains(e.cmd))
                    keep << e;
            m_importedCmds = keep;
            for (const ChangedCmdInfo &e : imported)
                if (!failedCodes.contains(e.cmd) && !saved.contains(e.cmd))
                    saved.insert(e.cmd, e.value);
        }
    }
    // Signals whenever anything left the history, anything failed or the send succeeded, passing
    // whether the history still holds entries.
    if (removed || !failed.isEmpty() || result)
        emit signal_ChangedCmdsHistoryChange(!changedCmds().isEmpty());
    reportChangedCmdsResult(failed, true, message);
    if (!noEmit && !saved.isEmpty()) {
        emit cmdChanged(saved.keys(), true);
        emit cmdValueChanged(saved, true);
    }
    return result;
}

// Saves permanently only the newest history entry of cmd, and removes that code from the history
// when the device accepted it. A code absent from the history counts as success with nothing sent.
bool ZDDeviceCommand::saveChangedCmd(const QString &cmd, QString &message, bool noEmit)
{
    const QVector<ChangedCmdInfo> history = changedCmds();
    int at = -1;
    for (int i = history.size() - 1; i >= 0 && at < 0; --i)
        if (history.at(i).cmd == cmd)
            at = i;
    if (at < 0)
        return true;
    const ChangedCmdInfo entry = history.at(at);
    QPointer<ZDDeviceCommand> self = this;
    QString rebootMessage;
    QStringList failed;
    bool result = false;
    if (!packAndSend({entry}, true, !needsReboot(rebootMessage), failed, result))
        return false;
    if (!self)
        return false;
    QVariantMap saved;
    if (!failed.contains(cmd)) {
        saved.insert(cmd, entry.value);
        removeChangedCmd(cmd);
    }
    reportChangedCmdsResult(failed, true, message);
    if (!noEmit && !saved.isEmpty()) {
        emit cmdChanged(saved.keys(), true);
        emit cmdValueChanged(saved, true);
    }
    return result;
}

// Builds the entry that puts back the device's current value for e, keeping e's flag and other
// fields. Returns false for DFMSIN, which is never sent back.
bool ZDDeviceCommand::previousValueEntry(const ChangedCmdInfo &e, ChangedCmdInfo &out) const
{
    out = e;
    if (e.cmd == QLatin1String("DFMSIN"))
        return false;
    // A DLPSET whose current value is "0000" is restored instead by DLPCLR with an empty value.
    if (e.cmd == QLatin1String("DLPSET") && QString::fromUtf8(currentValue(e.cmd)) == QLatin1String("0000")) {
        out.cmd = QStringLiteral("DLPCLR");
        out.value = QByteArray("");
        return true;
    }
    // DFMADD goes after a DFMCAL, so the device gets back its whole list.
    out.value = e.cmd == QLatin1String("DFMADD") ? dataFormatsText().toUtf8() : currentValue(e.cmd);
    // A null value becomes an empty one, so the code is still sent, just with no value.
    if (out.value.toByteArray().isNull())
        out.value = QByteArray("");
    return true;
}

// Undoes one history entry. A deferred entry (non-zero flag) was never sent, so it is only dropped
// and its current value reported again. Otherwise the current value is sent temporarily, and the
// code leaves the history once acknowledged. A DFMSIN entry sends nothing, so result stays true
// and the entry is simply removed.
bool ZDDeviceCommand::restoreChangedCmd(const QString &cmd, QString &message, bool noEmit)
{
    const QVector<ChangedCmdInfo> history = changedCmds();
    auto found = std::find_if(history.cbegin(), history.cend(), [&](const ChangedCmdInfo &e) { return e.cmd == cmd; });
    if (found == history.cend()) {
        emit signal_ChangedCmdsHistoryChange(!history.isEmpty());
        return true;
    }
    if (found->flag != 0) {
        removeChangedCmd(cmd);
        emit cmdValueChanged(QVariantMap{{cmd, currentValue(cmd)}}, true);
        return true;
    }
    QVector<ChangedCmdInfo> sendList;
    ChangedCmdInfo previous;
    if (previousValueEntry(*found, previous))
        sendList << previous;
    bool result = true;
    QStringList failed;
    // packAndSend fails only when no packet could be built, and in that case the history is left
    // unchanged.
    if (!sendList.isEmpty() && !packAndSend(sendList, false, false, failed, result))
        return false;
    QVariantMap restored;
    if (result && !failed.contains(cmd)) {
        // For DFMADD, listeners receive the value DFMQCU rather than the whole list text.
        for (const ChangedCmdInfo &s : sendList)
            if (s.cmd == cmd)
                restored.insert(cmd, s.cmd == QLatin1String("DFMADD") ? QVariant(QByteArray("DFMQCU")) : s.value);
        std::lock_guard<std::mutex> lock(m_lock);
        // Every entry of the code is removed, not only the first.
        for (int i = m_changedCmds.size() - 1; i >= 0; --i)
            if (m_changedCmds.at(i).cmd == cmd)
                m_changedCmds.remove(i);
    }
    if (result) {
        emit signal_ChangedCmdsHistoryChange(!changedCmds().isEmpty());
        reportChangedCmdsResult(failed, false, message);
    }
    if (!noEmit && !restored.isEmpty()) {
        if (cmd == QLatin1String("MPCADD"))
            syncConfigLibs();
        emit cmdValueChanged(restored, true);
    }
    return result;
}

// Undoes the whole history, but only non-deferred entries are sent back. After a successful send,
// every entry whose code did not fail leaves the history, deferred ones included. A failed send,
// or a list that could not be packed, returns false and leaves the history as it was.
bool ZDDeviceCommand::restoreChangedCmds(QString &message, bool noEmit)
{
    const QVector<ChangedCmdInfo> history = changedCmds();
    QVector<ChangedCmdInfo> sendList;
    for (const ChangedCmdInfo &e : history) {
        ChangedCmdInfo previous;
        if (e.flag == 0 && previousValueEntry(e, previous))
            sendList << previous;
    }
    bool result = true;
    QStringList failed;
    if (!sendList.isEmpty() && !packAndSend(sendList, false, false, failed, result))
        return false;
    if (!result)
        return false;
    QVariantMap restored;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = m_changedCmds.size() - 1; i >= 0; --i) {
            const QString code = m_changedCmds.at(i).cmd;
            if (failed.contains(code))
                continue;
            for (const ChangedCmdInfo &s : sendList)
                if (s.cmd == code)
                    restored.insert(code, code == QLatin1String("DFMADD") ? QVariant(QByteArray("DFMQCU")) : s.value);
            m_changedCmds.remove(i);
        }
    }
    emit signal_ChangedCmdsHistoryChange(!changedCmds().isEmpty());
    reportChangedCmdsResult(failed, false, message);
    if (!noEmit && !restored.isEmpty()) {
        // Libraries are rebuilt after any restore of all entries, whereas a single restore
        // rebuilds them only for MPCADD.
        syncConfigLibs();
        emit cmdValueChanged(restored, true);
    }
    return result;
}

// Sends the stored ATLSLP value only when its state is 1, it is marked changed and the value is
// not empty. The reply is not evaluated, and the state and changed flag are left as they are.
void ZDDeviceCommand::sendPendingATLSLP()
{
    QString value;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_atlslpState != 1 || !m_atlslpChanged || m_atlslpDevice.isEmpty())
            return;
        value = m_atlslpDevice;
    }
    QPointer<ZDDeviceConnector> c = m_connector;
    if (!c)
        return;
    QMap<QString, QByteArray> reply; // not evaluated
    c->sendCmdTagMap(Protocol_7E01, QStringLiteral("#ATLSLP") + value, reply, nullptr, kSendTimeoutMs);
}
