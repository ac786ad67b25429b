/*
 * Models a scanner's settings and identity and builds its reply frames. answer is the entry point:
 * it strips an '@' or '#' prefix, defaulting to '@'. For a kind-7 frame it answers the frame's one
 * command. For other kinds it lists the whole table on a lone query, returns an image frame, or
 * answers each command through answerCommand and joins the results with ReplyBody. answerCommand
 * reads and changes the settings map. A set saves the earlier value in stored; an '@' set
 * overwrites stored, and restoreStored puts it back. nakAll, nakCodes and nakSystemRounds make
 * chosen commands fail.
 */
#include "SimDeviceModel.h"

#include "SimFrames.h"
#include "ZDZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace zdsim {

namespace {

constexpr char kAck = 0x06;
constexpr char kEnq = 0x05;
constexpr char kNak = 0x15;

} // namespace

// The three single-character bodies that ask for the whole table: '*' for current, '&' for default
// and '^' for allowed values.
bool SimDeviceModel::isLoneQuery(const QByteArray &value)
{
    return value == "*" || value == "&" || value == "^";
}

// Splits a request body into whole commands: groups at ';', parts at ','; later parts of a group
// take the group's tag. A script chunk is taken whole by the length its header states, since its
// bytes may hold either separator.
QList<QByteArray> SimDeviceModel::splitCommands(const QByteArray &body)
{
    QList<QByteArray> commands;
    for (int pos = 0; pos < body.size();) {
        const int chunkEnd = scriptChunkEnd(body, pos);
        if (chunkEnd > 0) {
            commands.append(body.mid(pos, chunkEnd - pos));
            pos = chunkEnd + 1; // past its ';'
            continue;
        }
        int end = body.indexOf(';', pos);
        if (end < 0)
            end = body.size();
        QByteArray tag;
        // Example: "232BAD7,PAR0;SCNMOD1" gives 232BAD7, 232PAR0 and SCNMOD1, where the tag is a
        // group's first three characters. Empty parts from doubled separators are dropped.
        for (const QByteArray &part : body.mid(pos, end - pos).split(',')) {
            if (part.isEmpty())
                continue;
            if (tag.isEmpty()) {
                tag = part.left(3);
                commands.append(part);
            } else {
                commands.append(tag + part);
            }
        }
        // For a last group without ';', end is body.size(), so pos moves past the end and the loop
        // stops.
        pos = end + 1;
    }
    return commands;
}

namespace {

// Joins (code, answer, status) entries the way a device does: same tag with ',', others with ';'.
class ReplyBody
{
public:
    // Example: adding 232BAD/7, 232PAR/0 and SCNMOD/1 with ACK gives
    // 232BAD7<ACK>,PAR0<ACK>;SCNMOD1<ACK>. A code that repeats the previous tag keeps only its
    // last three characters.
    void add(const QString &code, const QByteArray &answer, char status)
    {
        const QByteArray c = code.toLatin1();
        if (m_body.isEmpty() && m_tag.isEmpty()) {
            m_body += c;
            m_tag = c.left(3);
        } else if (c.startsWith(m_tag)) {
            m_body += ',' + c.mid(3);
        } else {
            m_body += ';' + c;
            m_tag = c.left(3);
        }
        m_body += answer;
        m_body += status;
    }
    QByteArray text() const { return m_body; }

private:
    QByteArray m_body;
    QByteArray m_tag;
};

// Configuration libraries: MPCADD holds '|'-joined hex records, and a set carries one record
// that replaces the record of its index (the first two bytes) or joins the list. Null when the
// record is too short to name an index.
QByteArray replaceLibraryRecord(const QByteArray &records, const QByteArray &record)
{
    // The index is the first four hex digits decoded to two bytes; anything shorter refuses the
    // record.
    const QByteArray index = QByteArray::fromHex(record.left(4));
    if (index.size() != 2)
        return QByteArray();
    QList<QByteArray> parts;
    bool replaced = false;
    for (const QByteArray &part : records.split('|')) {
        if (part.isEmpty())
            continue;
        // Only the first record with a matching index is replaced, and empty records are dropped.
        // Example: 0001AA|0002BB with 0002CC gives 0001AA|0002CC; with 0003CC it gives
        // 0001AA|0002BB|0003CC.
        if (!replaced && QByteArray::fromHex(part.left(4)) == index) {
            parts << record;
            replaced = true;
        } else {
            parts << part;
        }
    }
    if (!replaced)
        parts << record;
    return parts.join('|');
}

} // namespace

QByteArray SimIdentity::systemText() const
{
    return "Product Name:" + productName + "\r\nSerial Number:" + serialNumber + "\r\nFirmware Version:"
        + firmwareVersion;
}

QByteArray SimIdentity::baseSystemText() const
{
    return "Product Name:" + baseProductName + "\r\nSerial Number:" + baseSerialNumber
        + "\r\nFirmware Version:" + baseFirmwareVersion;
}

SimDeviceModel::SimDeviceModel()
{
    // The table starts with these six codes. A code not found here or claimed earlier in
    // answerCommand gets ENQ.
    settings.insert(QStringLiteral("INTERF"), {"0", "0", "0-3_0:USB|1:RS232|2:Network|3:HID"});
    settings.insert(QStringLiteral("232BAD"), {"7", "7", "0-9"});
    settings.insert(QStringLiteral("232PAR"), {"0", "0", "0-2_0:None|1:Odd|2:Even"});
    settings.insert(QStringLiteral("SCNMOD"), {"0", "0", "0-2_0:Manual|1:Auto|2:Continuous"});
    settings.insert(QStringLiteral("BEPENA"), {"1", "1", "0-1_0:Off|1:On"});
    settings.insert(QStringLiteral("TSUSET"), {"0D0A", "0D0A", ""});
}

bool SimDeviceModel::isImageCode(const QByteArray &code)
{
    static const QList<QByteArray> codes = QByteArray("IMGGET,IMGTGT,IMGBGT,IMGJGT").split(',');
    return codes.contains(code);
}

QMap<QString, QByteArray> SimDeviceModel::identityAnswers() const
{
    QMap<QString, QByteArray> out;
    // A code appears here only when its data is set, so answerCommand answers a missing identity
    // code with NAK rather than an empty ACK.
    if (identity.answersSystem) {
        out.insert(QStringLiteral("QRYSYS"), identity.systemText());
        out.insert(QStringLiteral("QRYPDN"), "Product Name:" + identity.productName);
        out.insert(QStringLiteral("QRYPSN"), "Serial Number:" + identity.serialNumber);
        out.insert(QStringLiteral("QRYFWV"), "Firmware Version:" + identity.firmwareVersion);
        if (!identity.printerQuery.isEmpty())
            out.insert(QStringLiteral("PRNQRY"), identity.printerQuery);
    }
    const QList<QPair<QString, QByteArray>> firmwareChecks = {
        {QStringLiteral("CPNQRY"), identity.cpuName},
        {QStringLiteral("BRNQRY"), identity.baseProductQuery},
        {QStringLiteral("BPIQRY"), identity.baseBoards},
        {QStringLiteral("HPIQRY"), identity.mainBoards},
        {QStringLiteral("FWULUA"), identity.checkScript}};
    for (const auto &check : firmwareChecks)
        if (!check.second.isEmpty())
            out.insert(check.first, check.second);
    if (identity.hasBase) {
        out.insert(QStringLiteral("BASQSY"), identity.baseSystemText());
        out.insert(QStringLiteral("BASQSN"), "Serial Number:" + identity.baseSerialNumber);
        out.insert(QStringLiteral("BASQHN"), "Product Name:" + identity.baseProductName);
        out.insert(QStringLiteral("BASQFW"), "Firmware Version:" + identity.baseFirmwareVersion);
    }
    if (identity.hasNetwork) {
        out.insert(QStringLiteral("NETDEN"), identity.netDen);
        out.insert(QStringLiteral("NETLPA"), identity.netLpa);
        out.insert(QStringLiteral("NETSMK"), identity.netSmk);
        // netNakOne leaves NETGIP out, which makes just that network query fail with NAK.
        if (!identity.netNakOne)
            out.insert(QStringLiteral("NETGIP"), identity.netGip);
    }
    // These two codes are always answered, with 1 or 0.
    out.insert(QStringLiteral("VXIENA"), identity.vision ? "1" : "0");
    out.insert(QStringLiteral("URFDCH"), identity.rfid ? "1" : "0");
    return out;
}

SimDeviceModel::Entry SimDeviceModel::answerCommand(const QString &code, const QByteArray &value, char prefix)
{
    static const QStringList identityCodes = {
        "QRYSYS", "QRYPDN", "QRYPSN", "QRYFWV", "PRNQRY", "BASQSY", "BASQSN", "BASQHN",
        "BASQFW", "NETDEN", "NETLPA", "NETSMK", "NETGIP", "VXIENA", "URFDCH",
        "CPNQRY", "BRNQRY", "BPIQRY", "HPIQRY", "FWULUA"};
    // Refusals come first: nakAll, a listed code, or INTERF on an identity that does not answer
    // it. The NAK echoes the value sent.
    if (nakAll || nakCodes.contains(code) || (code == QLatin1String("INTERF") && !identity.answersInterf))
        return {code, value, kNak};
    Entry records;
    // After the refusals, handlers are tried in order: record commands, ATLSTA, scripted or format
    // codes, identity codes, and then the settings table. The first handler that claims the code
    // answers it.
    if (answerRecordCommand(code, value, records))
        return records;
    // With learns set, ATLSTA copies every learnt value into the table, creating entries for codes
    // it does not have yet.
    if (code == QLatin1String("ATLSTA") && learns) {
        for (auto it = learnt.cbegin(); it != learnt.cend(); ++it)
            settings[it.key()].current = it.value();
        return {code, QByteArray(), kAck};
    }
    Entry special;
    if (answerScriptOrFormat(code, value, prefix, special))
        return special;
    // A table that describes a network code takes its settings; queries still read the identity.
    const bool tableSet = settings.contains(code) && !value.isEmpty() && value != "*" && value != "&" && value != "^";
    if (identityCodes.contains(code) && !tableSet) {
        const QMap<QString, QByteArray> answers = identityAnswers();
        if (!answers.contains(code))
            return {code, QByteArray(), kNak};
        return {code, answers.value(code), kAck};
    }
    auto it = settings.find(code);
    if (it == settings.end())
        return {code, QByteArray(), kEnq};
    // An empty value queries just like '*'.
    if (value.isEmpty() || value == "*")
        return {code, it->current, kAck};
    if (value == "&")
        return {code, it->defaultValue, kAck};
    if (value == "^")
        return {code, it->allowed, kAck};
    // A refused value comes back with NAK and leaves the table unchanged.
    if (!accepts(*it, value))
        return {code, value, kNak};
    QByteArray kept = value;
    // MPCADD merges the one record sent into its current list instead of replacing the whole
    // value.
    if (code == QLatin1String("MPCADD") && !it->queryOnly) {
        kept = replaceLibraryRecord(it->current, value);
        if (kept.isNull())
            return {code, value, kNak};
    }
    // Query-only entries acknowledge a set but keep and answer their current value.
    if (it->queryOnly)
        return {code, it->current, kAck};
    // stored is saved only before the first change. Example: with BEPENA at 1, #BEPENA0 leaves
    // current 0 and stored 1, and restoreStored brings 1 back. @BEPENA0 sets both to 0.
    if (it->stored.isNull())
        it->stored = it->current;
    it->current = kept;
    if (prefix == '@')
        it->stored = kept;
    // The ACK echoes the value sent, not the merged MPCADD list.
    return {code, value, kAck};
}

QByteArray SimDeviceModel::listReply(char prefix, char query) const
{
    ReplyBody body;
    // QMap iterates in key order, so the listing is sorted by code.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (it->queryOnly || it->notSupported)
            continue;
        const QByteArray &value = query == '&' ? it->defaultValue : query == '^' ? it->allowed : it->current;
        body.add(it.key(), value, kAck);
    }
    return SimFrames::reply7E01(QByteArray(1, prefix) + body.text() + ';');
}

QByteArray SimDeviceModel::imageSizePart(const QString &code, const QByteArray &parameter) const
{
    // Example: a 640 by 480 image gives 640W480H, and the group 640W480H|0W0H|0W0H|0W0H.
    const QByteArray pair = QByteArray::number(image.width) + 'W' + QByteArray::number(image.height) + 'H';
    const QByteArray group = pair + "|0W0H|0W0H|0W0H";
    if (code == QLatin1String("IMGBGT"))
        return pair;
    // A non-empty sizePart replaces the computed part for IMGGET and IMGTGT, but not for IMGBGT.
    if (!image.sizePart.isEmpty() && (code == QLatin1String("IMGGET") || code == QLatin1String("IMGTGT")))
        return image.sizePart;
    if (code == QLatin1String("IMGGET"))
        return parameter.contains("2T") ? group : QByteArray();
    if (code == QLatin1String("IMGTGT")) {
        if (parameter.contains("2T") || parameter.contains("3T"))
            return group;
        // With groupCount 2 this gives 2N followed by the group twice.
        if (parameter.contains("4T") || parameter.contains("5T")) {
            QByteArray out = QByteArray::number(image.groupCount) + 'N';
            for (int i = 0; i < image.groupCount; ++i)
                out += group;
            return out;
        }
        return QByteArray();
    }
    if (code == QLatin1String("IMGJGT"))
        return SimFrames::hex8(quint32(image.firstBlock.size())) + image.firstBlock;
    return QByteArray();
}

QByteArray SimDeviceModel::imageReply(char prefix, const QString &code, const QByteArray &parameter) const
{
    // Under nakAll the image is still sent; only the final status byte is NAK.
    const char status = nakAll ? kNak : kAck;
    return SimFrames::reply7E01(QByteArray(1, prefix) + code.toLatin1() + parameter + imageSizePart(code, parameter)
                                + SimFrames::hex8(quint32(image.bytes.size())) + image.bytes + status);
}

QByteArray SimDeviceModel::accountAnswer(const QString &code, const QByteArray &body) const
{
    if (code == QLatin1String("USRLGO"))
        return "USRLGO" + QByteArray(1, nakAll || nakCodes.contains(code) ? kNak : kAck);
    // The login body is JSON, and both usrName and usrPwd must equal the account's values.
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const bool ok = !nakAll && !nakCodes.contains(code)
        && request.value(QStringLiteral("usrName")).toString() == account.user
        && request.value(QStringLiteral("usrPwd")).toString() == account.password;
    return ok ? "USRLGI" + account.loginReply + kAck : "USRLGI" + QByteArray(1, kNak);
}

void SimDeviceModel::restoreStored()
{
    // Only entries changed since the model was made have a stored value; the others are left as
    // they are.
    for (SimSetting &setting : settings)
        if (!setting.stored.isNull())
            setting.current = setting.stored;
}

QByteArray SimDeviceModel::answer(int kind, const QByteArray &payload)
{
    // An empty payload gets no reply.
    if (payload.isEmpty())
        return QByteArray();
    // Without a prefix, the payload is answered as if it began with '@', and the whole payload is
    // the body.
    const char prefix = payload[0] == '@' || payload[0] == '#' ? payload[0] : '@';
    const QByteArray body = payload[0] == '@' || payload[0] == '#' ? payload.mid(1) : payload;

    if (kind == 7) {
        // One command per frame; the reply echoes its code.
        const QString code = QString::fromLatin1(body.left(6));
        if (code == QLatin1String("KEPALV"))
            return answerKeepAlive ? SimFrames::lengthFrame(7, QByteArray(1, prefix) + "KEPALV" + kAck) : QByteArray();
        if (code == QLatin1String("USRLGI") || code == QLatin1String("USRLGO"))
            return SimFrames::lengthFrame(7, QByteArray(1, prefix) + accountAnswer(code, body.mid(6)));
        if (code == QLatin1String("RESDAT")) {
            const bool ok = answersResource && !nakAll && !nakCodes.contains(code);
            return SimFrames::lengthFrame(7, QByteArray(1, prefix) + "RESDAT"
                                                 + (ok ? resourcePackage + kAck : QByteArray(1, kNak)));
        }
        if (identity.vision && !nakAll && !nakCodes.contains(code)) {
            QByteArray reply;
            char status = kAck;
            // The vision camera may claim the code; a status of 0 from it means no reply is sent.
            if (visionCamera.answer(code, body.mid(6), reply, status))
                return status == 0 ? QByteArray()
                                   : SimFrames::lengthFrame(7, QByteArray(1, prefix) + code.toLatin1() + reply + status);
        }
        const Entry entry = answerCommand(code, body.mid(6), prefix);
        return SimFrames::lengthFrame(7, QByteArray(1, prefix) + entry.code.toLatin1() + entry.answer + entry.status);
    }

    // Example: with nakSystemRounds 2, the first two bodies starting with QRYSYS are refused as a
    // whole and the third is answered. Zeroing the counter for the nested call keeps it from
    // recursing again, and nakAll is restored afterwards.
    if (nakSystemRounds > 0 && body.startsWith("QRYSYS")) {
        // One identification round refused as a whole, as on a mis-set line.
        const int left = nakSystemRounds - 1;
        const bool wasNakAll = nakAll;
        nakSystemRounds = 0;
        nakAll = true;
        const QByteArray reply = answer(kind, payload);
        nakAll = wasNakAll;
        nakSystemRounds = left;
        return reply;
    }
    if (isLoneQuery(body))
        return listReply(prefix, body[0]);
    const QList<QByteArray> commands = splitCommands(body);
    for (const QByteArray &command : commands) {
        const QByteArray code = command.left(6);
        const QByteArray parameter = command.mid(6);
        // The first image command with a real parameter answers the request alone, and the other
        // commands in the body go unanswered.
        if (isImageCode(code) && !parameter.isEmpty() && !isLoneQuery(parameter))
            return imageReply(prefix, QString::fromLatin1(code), parameter);
    }
    ReplyBody reply;
    for (const QByteArray &command : commands) {
        const Entry entry = answerCommand(QString::fromLatin1(command.left(6)), command.mid(6), prefix);
        reply.add(entry.code, entry.answer, entry.status);
    }
    return SimFrames::reply7E01(QByteArray(1, prefix) + reply.text());
}

bool packageFromFolder(const QString &dir, QByteArray &zip)
{
    QList<QPair<QString, QByteArray>> entries;
    const QDir root(dir);
    // Every file below dir, subfolders included, is stored under its path relative to dir; files
    // that cannot be opened are skipped.
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            entries.append({root.relativeFilePath(file.fileName()), file.readAll()});
    }
    // A folder without readable files gives false without compressing anything.
    return !entries.isEmpty() && ZDZip::compressToMemory(entries, zip);
}

} // namespace zdsim
