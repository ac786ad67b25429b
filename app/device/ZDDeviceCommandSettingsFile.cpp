// Settings files: a scanner's settings exported to XML, a file checked against the connected
// device, and a file imported as temporary settings that a later save makes permanent.
// Export and check run in the GUI thread; the import runs on the worker inside a job.

#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"

#include "ZDDataStreamCodec.h"
#include "ZDFile.h"
#include "ZDXml.h"

#include "device/CommandCodes.h"

#include <QBuffer>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// The data-format list in canonical form.
bool readDataFormatList(const QString &text, QString &out)
{
    // Returns the parser's verdict; importSettings uses `out` only when this returns true, and
    // otherwise drops the value.
    return parseDataFormatList(text, out);
}

// Element and attribute names shared by export, check and import, so a file written here is read
// back under the same names.
const QString kCommand = QStringLiteral("Command");
const QString kCommandName = QStringLiteral("CommandName");
const QString kValue = QStringLiteral("Value");

// Written as it stands: QXmlStreamWriter would spell the encoding "UTF-8".
const QByteArray kDeclaration("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");

// XML 1.0 carries tab, line feed, carriage return and characters from U+0020 on, except the two
// non-characters U+FFFE and U+FFFF; unpaired surrogates never come out of a strict UTF-8 decode.
bool isXmlText(const QString &text)
{
    // Scans UTF-16 code units, so a character beyond U+FFFF passes as two surrogate units above
    // U+0020. Example: "a\tb" passes, while a value holding U+0007 or U+FFFE fails and
    // writeExportCommand leaves that command out.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// Result codes: 1 when the file cannot be opened, 2 when the XML does not parse, 3 when the root
// is not an accepted name, 0 on success; checkSettingsFile passes them straight to its caller and
// adds 4 itself.
bool readSettingsDocument(const QString &path, QDomDocument &doc, int &code)
{
    QFile file(path);
    // Text mode turns CRLF line ends into LF before the XML reader sees them.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        code = 1;
        return false;
    }
    QString error;
    if (!ZDXml::setContent(doc, &file, &error)) {
        qWarning() << "ZDDeviceCommand...settings file not read" << path << error;
        code = 2;
        return false;
    }
    // Only the two root names accepted by isSettingsFileRoot pass; any other well-formed XML gives
    // code 3.
    if (!ZDDeviceCommand::isSettingsFileRoot(doc.documentElement().tagName())) {
        code = 3;
        return false;
    }
    code = 0;
    return true;
}

QString stripProductPrefixes(QString name)
{
    // QString::remove drops every occurrence, not only a leading one. Example: "ZDS_X1" and
    // "ZDS-X1" both become "X1", so the two spellings compare equal.
    return name.remove(QStringLiteral("ZDS_")).remove(QStringLiteral("ZDS-"));
}

ChangedCmdInfo importRecord(const QString &cmd, const QString &value, const QString &name = QString())
{
    // The value is kept as a string QVariant, the second QVariant is empty and the flag starts at
    // 0; only a later fillCmdDisplayInfo can set the flag that sends a record down the reboot
    // path.
    return {cmd, name, QVariant(value), QVariant(), 0};
}

} // namespace

bool ZDDeviceCommand::isSettingsFileRoot(const QString &name)
{
    // Exact, case-sensitive match; exportSettings always writes the first of these names.
    return name == QLatin1String("Morvane") || name == QLatin1String("Morvyne");
}

// ---------------------------------------------------------------------------------------------
// Value forms

QString ZDDeviceCommand::luaExportValue(const QByteArray &script)
{
    // An empty script exports as an empty value, with no header.
    if (script.isEmpty())
        return QString();
    // n is the byte count of the UTF-8 script. Example: the 5-byte script "print" gives
    // "5A0S0O5L", eight CRC digits, "C", then "print"; importSettings finds the first 'L', reads
    // the eight digits after it and takes the script from two characters later.
    const QString n = QString::number(script.size());
    // Eight lower-case hex digits, zero-padded; the import compares them case-insensitively.
    const QString crc = QStringLiteral("%1").arg(crc32Update(script), 8, 16, QLatin1Char('0'));
    return QStringLiteral("%1A0S0O%2L%3C").arg(n, n, crc) + QString::fromUtf8(script);
}

QString ZDDeviceCommand::dataFormatExportText(const QString &value)
{
    // Entries are grouped by their leading digit 0 to 3, and all four lines are always written.
    // Example: "0ab|1cd|0ef" gives "Data Format 0:0ab|0ef;", "Data Format 1:1cd;" and empty lines
    // for 2 and 3, each ending in CRLF. Empty entries and entries starting with any other
    // character are dropped.
    const QStringList entries = value.split(QLatin1Char('|'));
    QString text;
    for (int i = 0; i < 4; ++i) {
        const QChar digit = QLatin1Char(char('0' + i));
        QStringList mine;
        for (const QString &entry : entries)
            if (!entry.isEmpty() && entry.at(0) == digit)
                mine << entry;
        text += QStringLiteral("Data Format %1:").arg(i) + mine.join(QLatin1Char('|')) + QStringLiteral(";\r\n");
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Export

bool ZDDeviceCommand::buildExportCmdList()
{
    {
        // A non-empty list is built once and reused; the lock is released while the page files are
        // read so the slow part runs unlocked.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_exportCmdList.isEmpty())
            return true;
    }
    QMap<QString, ZDPageItem> described, exportable;
    // On failure the cached list stays empty, so a later call tries again.
    if (!collectPageCmds(described, exportable))
        return false;
    const bool noCurrentLib = !hasCurrentConfigLib();
    QStringList first, second;
    for (const auto &tag : currentTags()) {
        for (const auto &sub : tag.second) {
            const QString cmd = tag.first + sub.name;
            if (noCurrentLib && isConfigLibCmd(cmd))
                continue; // travels inside MPCADD
            // Commands in `exportable` are never listed. Those in `described` form the first
            // group; the rest go in only if their stored data holds more than one byte and they
            // are not restricted.
            if (exportable.contains(cmd))
                continue;
            if (described.contains(cmd))
                first << cmd;
            else if (sub.data.size() > 1 && !ZDDeviceConfigs::instance()->isRestrictExportCmd(cmd))
                second << cmd;
        }
    }
    // Each group is sorted on its own, so every described command precedes the others. Example:
    // first {B, A} and second {C, AA} give A, B, AA, C.
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    std::lock_guard<std::mutex> lock(m_lock);
    // Checked again under the lock: a concurrent caller may have stored a list meanwhile, and that
    // one is kept.
    if (m_exportCmdList.isEmpty())
        m_exportCmdList = first + second;
    return true;
}

QStringList ZDDeviceCommand::exportCmdList() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Returns a copy taken under the lock, so callers iterate without holding it.
    return m_exportCmdList;
}

bool ZDDeviceCommand::exportValue(const QString &cmd, QString &text)
{
    // Each library gives one record, and records are joined with '|'. A library whose record
    // cannot be formed is left out. When no record is formed, the current MPCADD value is written
    // as Latin-1.
    if (cmd == QLatin1String("MPCADD")) {
        QList<QByteArray> records;
        for (ConfigLib *lib : configLibs()) {
            bool ok = false;
            const QByteArray record = lib->toRecord(&ok);
            if (ok)
                records << record;
            else
                qWarning() << "ZDDeviceCommand::exportSettings...library left out, its name does not fit:"
                           << lib->index();
        }
        text = records.isEmpty() ? QString::fromLatin1(currentValue(cmd)) : QString::fromLatin1(records.join('|'));
        return true;
    }
    if (cmd == QLatin1String("LUAQRY")) {
        const QByteArray script = cmdValue(cmd);
        QString ignored;
        // The decoded text is discarded; the strict decode only decides whether the script may be
        // exported at all.
        if (!decodeUtf8Strictly(script, ignored))
            return false;
        text = luaExportValue(script);
        return true;
    }
    // False when the stored bytes are not strict UTF-8; writeExportCommand then leaves the command
    // out.
    return decodeUtf8Strictly(cmdValue(cmd), text);
}

bool ZDDeviceCommand::writeExportCommand(QXmlStreamWriter &xml, const QString &cmd, const QString &value,
                                         bool valueOk)
{
    if (!valueOk || !isXmlText(value)) {
        // The file would carry another value; the target device keeps its own instead.
        qWarning() << "ZDDeviceCommand::exportSettings...left out, its value cannot be written as XML:" << cmd;
        return false;
    }
    // Auto-formatting is off, so indentation and line breaks are written by hand, one Command
    // element per line.
    xml.writeCharacters(QStringLiteral("  "));
    xml.writeEmptyElement(kCommand);
    // LUAQRY is written under the name LUAADD. importSettings turns LUAADD back into LUAQRY after
    // checking the CRC, and checkSettingsFile accepts LUAADD wherever LUAQRY is known.
    xml.writeAttribute(kCommandName, cmd == QLatin1String("LUAQRY") ? QStringLiteral("LUAADD") : cmd);
    xml.writeAttribute(kValue, value);
    xml.writeCharacters(QStringLiteral("\n"));
    return true;
}

bool ZDDeviceCommand::exportSettings(const QString &path)
{
    // The list first: a failure must not touch an earlier export at path.
    if (!buildExportCmdList()) {
        qWarning() << "ZDDeviceCommand::exportSettings...the page files cannot be read";
        return false;
    }
    // The connector may already be gone; the DeviceType attribute is then written empty.
    QPointer<ZDDeviceConnector> connector = m_connector;
    const QString productName = connector ? connector->productName() : QString();

    // The declaration is placed in the buffer first, and Append makes the writer continue after
    // it. writeStartDocument is never called, so this declaration is the only one in the file.
    QByteArray content = kDeclaration;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(false);
    xml.writeStartElement(QStringLiteral("Morvane"));
    xml.writeAttribute(QStringLiteral("DeviceType"), productName);
    xml.writeCharacters(QStringLiteral("\n"));

    // Commands named in endCmds are held back and written after every other command. Without a
    // configs instance the list is empty.
    const QStringList endCmds = ZDDeviceConfigs::instance() ? ZDDeviceConfigs::instance()->endCmds : QStringList();
    bool hasDfmadd = false, hasDfmqcu = false;
    QStringList ends;
    QString value;
    // File order: ordinary commands in list order, then at most one DFMADD, then ATLSLP, then the
    // held-back end commands. ATLSLP from the list is dropped here because its value comes from
    // atlslpImported.
    for (const QString &cmd : exportCmdList()) {
        if (cmd == QLatin1String("DFMADD") || cmd == QLatin1String("DFMQCU")) {
            (cmd == QLatin1String("DFMADD") ? hasDfmadd : hasDfmqcu) = true;
        } else if (cmd == QLatin1String("ATLSLP")) {
            continue;
        } else if (endCmds.contains(cmd)) {
            ends << cmd;
        } else {
            const bool ok = exportValue(cmd, value);
            writeExportCommand(xml, cmd, value, ok);
        }
    }
    // With no DFMQCU in the list, or a pending DFMADD change, the DFMADD value is regrouped by
    // dataFormatExportText. Otherwise the device's DFMQCU text is written under the name DFMADD.
    // In both cases the file holds a single DFMADD.
    if (hasDfmadd || hasDfmqcu) {
        bool pendingFormats = false;
        for (const ChangedCmdInfo &e : changedCmds())
            pendingFormats = pendingFormats || e.cmd == QLatin1String("DFMADD");
        // Data-format entries are ASCII, so Latin-1 reads them whatever the device sent.
        if (!hasDfmqcu || pendingFormats)
            writeExportCommand(xml, QStringLiteral("DFMADD"),
                               dataFormatExportText(QString::fromLatin1(cmdValue(QStringLiteral("DFMADD")))), true);
        else {
            const bool ok = decodeUtf8Strictly(cmdValue(QStringLiteral("DFMQCU")), value);
            writeExportCommand(xml, QStringLiteral("DFMADD"), value, ok);
        }
    }
    // Written only after a successful ATLSLP query (state 1). The value is the one last imported
    // or read from the device.
    if (atlslpState() == 1 && !atlslpImported().isEmpty())
        writeExportCommand(xml, QStringLiteral("ATLSLP"), atlslpImported(), true);
    for (const QString &cmd : ends) {
        const bool ok = exportValue(cmd, value);
        writeExportCommand(xml, cmd, value, ok);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    buffer.close();
    // On a writer error the target file is not touched.
    if (xml.hasError()) {
        qWarning() << "ZDDeviceCommand::exportSettings...the XML writer failed, nothing written";
        return false;
    }

    // The whole content goes to the file in one call; a failure is only reported through the
    // return value.
    if (!ZDFile::replaceWholeFile(path, content)) {
        qWarning() << "ZDDeviceCommand::exportSettings...cannot write" << path;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Check

int ZDDeviceCommand::checkSettingsFile(const QString &path, QStringList &unsupported)
{
    QDomDocument doc;
    int code = 0;
    // Codes 1 to 3 from reading the file go back unchanged, and the unsupported list stays empty.
    if (!readSettingsDocument(path, doc, code))
        return code;
    QPointer<ZDDeviceConnector> connector = m_connector;
    const QString product = stripProductPrefixes(connector ? connector->productName() : QString());
    const QString fileType = stripProductPrefixes(doc.documentElement().attribute(QStringLiteral("DeviceType")));
    // Names match case-insensitively after the prefixes are stripped. Example: "ZDS-abc" matches
    // "ABC". A mismatch gives 4, yet the unsupported names below are still collected.
    const int result = product.compare(fileType, Qt::CaseInsensitive) == 0 ? 0 : 4;

    QMap<QString, ZDPageItem> known, pageCmds;
    supportedCmds(known, pageCmds, false);
    // When configuration libraries are supported, MPCADD and ZORIVI count as known even if no page
    // lists them, and each gets a translated display name.
    if (isConfigLibSupported()) {
        for (const char *cmd : {"MPCADD", "ZORIVI"})
            if (!known.contains(QLatin1String(cmd))) {
                ZDPageItem item;
                item.cmd = QLatin1String(cmd);
                item.displayName = translateText(cmd[0] == 'M' ? QStringLiteral("#IDS_ConfigLib")
                                                               : QStringLiteral("#IDS_ZORIVI"));
                known.insert(item.cmd, item);
            }
    }
    if (known.contains(QStringLiteral("LUAQRY")))
        known.insert(QStringLiteral("LUAADD"), ZDPageItem{});
    const QDomNodeList commands = doc.elementsByTagName(kCommand);
    for (int i = 0; i < commands.size(); ++i) {
        const QString name = commands.at(i).toElement().attribute(kCommandName);
        // Commands without a name are ignored. A name the file repeats is added to the list once
        // per occurrence.
        if (!name.isEmpty() && !known.contains(name))
            unsupported << name;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Import

bool ZDDeviceCommand::importSettings(const QString &path, QStringList &failed)
{
    QDomDocument doc;
    int code = 0;
    // The caller only gets false; the code from readSettingsDocument is only logged.
    if (!readSettingsDocument(path, doc, code)) {
        qWarning() << "ZDDeviceCommand::importSettings...cannot read" << path << "code" << code;
        return false;
    }
    QVector<ChangedCmdInfo> known, other;
    QStringList special;
    ChangedCmdInfo atlslp;
    QString formats, libraries;
    bool hasFormats = false;
    // Copied once and used to ask, for each file command, whether the device list acknowledges it.
    const DataStreamTagList current = currentTags();
    // cmdValue without a library, with the history read once: a file of a thousand commands must
    // not scan the history a thousand times.
    QHash<QString, QByteArray> pending;
    // Only the first changedCmds entry for each command is kept.
    for (const ChangedCmdInfo &e : changedCmds())
        if (!pending.contains(e.cmd))
            pending.insert(e.cmd, e.value.toByteArray());
    // MPCADD always goes through cmdValue, even if a change is pending for it.
    const auto ownValue = [&](const QString &cmd) {
        return cmd == QLatin1String("MPCADD") || !pending.contains(cmd) ? cmdValue(cmd) : pending.value(cmd);
    };

    const QDomNodeList commands = doc.elementsByTagName(kCommand);
    for (int i = 0; i < commands.size(); ++i) {
        const QDomElement e = commands.at(i).toElement();
        QString cmd = e.attribute(kCommandName);
        QString v = e.attribute(kValue);
        // File text never becomes a command of its own: a name that is no command code is left
        // out (the file check reports it as unrecognised).
        if (!isCommandCode(cmd))
            continue;
        // ATLSLP is handled before the device-list check. It is recorded only when it differs from
        // the last imported value, and m_atlslpImported takes the new value at once.
        if (cmd == QLatin1String("ATLSLP")) {
            std::lock_guard<std::mutex> lock(m_lock);
            if (v != m_atlslpImported) {
                atlslp = importRecord(cmd, v);
                m_atlslpImported = v;
                m_atlslpChanged = true;
            }
            continue;
        }
        QByteArray ignored;
        // Commands the current list does not acknowledge go into `other`; they are sent later as
        // temporary settings.
        if (ZDGetDataStreamResult(current, cmd, ignored, QString(), Protocol_7E01) != DataResult_ACK) {
            other << importRecord(cmd, v);
            continue;
        }
        if (cmd == QLatin1String("LUAADD")) {
            // Mirrors luaExportValue. The first 'L' ends the header, the eight characters after it
            // are the CRC, and the script starts after the 'C'. A value without 'L' imports as an
            // empty script.
            const int l = v.indexOf(QLatin1Char('L'));
            if (l < 0) {
                v.clear();
            } else {
                const QString crcText = v.mid(l + 1, 8);
                const QString script = v.mid(l + 10);
                const QString crc = QStringLiteral("%1").arg(crc32Update(script.toUtf8()), 8, 16, QLatin1Char('0'));
                // A script that does not match its CRC is imported as an empty one.
                v = crc.compare(crcText, Qt::CaseInsensitive) == 0 ? script : QString();
            }
            cmd = QStringLiteral("LUAQRY");
        }
        const QByteArray own = ownValue(cmd);
        // A null own value counts as changed. Otherwise the file value's UTF-8 bytes are compared
        // with the stored bytes.
        if (!own.isNull() && own == v.toUtf8())
            continue; // unchanged
        qDebug() << "ImportCmd:" << cmd << v;
        // DFMQCU is parsed only while no format text has been taken yet, so an earlier DFMQCU or
        // DFMADD wins over it.
        if (cmd == QLatin1String("DFMQCU")) {
            if (formats.isEmpty()) {
                QString parsed;
                if (readDataFormatList(v, parsed)) {
                    formats = parsed;
                    hasFormats = true;
                } else {
                    qDebug() << "ImportCmd Fail!:" << cmd << v;
                }
            }
        } else if (cmd == QLatin1String("DFMADD")) {
            QString parsed;
            // Text without a "Data Format" header is taken as it stands, while a headed text is
            // parsed. A headed text that fails to parse is dropped without a log line. A later
            // DFMADD overwrites any earlier format text.
            if (!v.contains(QLatin1String("Data Format"))) {
                formats = v;
                hasFormats = true;
            } else if (readDataFormatList(v, parsed)) {
                formats = parsed;
                hasFormats = true;
            }
        } else if (cmd == QLatin1String("MPCADD")) {
            // The last MPCADD in the file wins; it is loaded after the loop.
            libraries = v;
        } else if (cmd == QLatin1String("ATLPAS")) {
            // ATLPAS is applied like any other command and is also reported through
            // signal_ImportResultSpecialCmds.
            known << importRecord(cmd, v);
            special << cmd;
        } else if (cmd == QLatin1String("ZORIVI")) {
            known << importRecord(cmd, v, translateText(QStringLiteral("#IDS_ZORIVI")));
        } else {
            known << importRecord(cmd, v);
        }
    }
    // All format sources end up in one DFMADD record.
    if (hasFormats)
        known << importRecord(QStringLiteral("DFMADD"), formats);

    bool result = true;
    // A failed library load makes the import return false, but the other commands are still
    // applied.
    if (!libraries.isEmpty())
        result = loadConfigLibs(libraries);
    if (!known.isEmpty()) {
        fillCmdDisplayInfo(known);
        QVector<ChangedCmdInfo> reboot;
        // The loop runs backwards so takeAt does not shift entries not yet visited; as a result,
        // `reboot` holds its records in reverse file order.
        for (int i = known.size() - 1; i >= 0; --i)
            if (known.at(i).flag == 1)
                reboot << known.takeAt(i);
        // Called even when no record needs a reboot.
        applyImportRebootCmds(reboot, false);
        if (!known.isEmpty()) {
            // Names that could not be applied are added to `failed`.
            const bool applied = applyCmds(known, failed);
            result = result && applied;
        }
    }
    // The ATLSLP record is sent only after a successful ATLSLP query (state 1).
    if (atlslpState() == 1 && !atlslp.cmd.isEmpty())
        other << atlslp;
    // Commands the device does not list go as temporary settings; their failures stay outside.
    sendImportedCmds(other);
    // The signal is emitted only when every step succeeded.
    if (result && !special.isEmpty())
        emit signal_ImportResultSpecialCmds(special);
    return result;
}

bool ZDDeviceCommand::sendImportedCmds(QVector<ChangedCmdInfo> cmds)
{
    // Cleared first, so a failed packet build leaves no imported commands behind.
    setImportedCmds({});
    QList<QByteArray> packets;
    QMap<QString, QVariant> moved;
    QList<QStringList> packetCodes;
    if (!buildCmdPackets(cmds, false, packets, moved, &packetCodes))
        return false;
    QStringList failed;
    // Names of commands the device rejected are collected in `failed`.
    const bool result = sendChangedCmds(packets, failed, false, false, true, &packetCodes);
    QVector<ChangedCmdInfo> imported;
    // Walked backwards, so imported commands end up in reverse order. A name in `failed` drops
    // every record with that name.
    for (int i = cmds.size() - 1; i >= 0; --i)
        if (!failed.contains(cmds.at(i).cmd))
            imported << cmds.at(i);
    setImportedCmds(imported);
    return result;
}
