// The simulated device's script, data-format, statistics and decode-area commands. A script
// arrives as LUAADD chunks whose headers ("<total>A<index>S<offset>O<length>L<crc>C") are checked
// one by one; the assembled script is read back with LUAQRY. The data formats live in DFMQCU's
// value, cleared by DFMCAL and extended by DFMADD.

#include "SimDeviceModel.h"

#include <QRegularExpression>

#include <zlib.h>

namespace zdsim {

namespace {

constexpr char kAck = 0x06;
// ENQ is the answer when the setting a command works on is absent from the model.
constexpr char kEnq = 0x05;
constexpr char kNak = 0x15;
// The four formats are numbered 0 to 3, each listed as "Data Format n:".
constexpr int kFormatCount = 4;
const QByteArray kLabel = "Data Format ";

const QRegularExpression &chunkHeader()
{
    // The header is anchored at the start and has four decimal fields of up to 10 digits and an
    // 8-digit lowercase hex CRC. For example, "120A0S0O64L0a1b2c3dC" gives total 120, index 0,
    // offset 0, length 64 and CRC 0a1b2c3d.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,10})A(\\d{1,10})S(\\d{1,10})O(\\d{1,10})L([0-9a-f]{8})C"));
    return re;
}

bool isQuery(const QByteArray &value)
{
    // An empty value, "*", "&" or "^" is a query form, so DFMADD with one of these is not handled
    // as an addition.
    return value.isEmpty() || value == "*" || value == "&" || value == "^";
}

} // namespace

// Returns the index just past a chunk's data, trusting the stated length, or -1 if pos does not
// hold "LUAADD" with a header. For example, pos 10, a 20-character header and length 64 give
// 10+6+20+64 = 100. The result is clamped to the body size.
int SimDeviceModel::scriptChunkEnd(const QByteArray &body, int pos)
{
    if (body.mid(pos, 6) != "LUAADD")
        return -1;
    const auto m = chunkHeader().match(QString::fromLatin1(body.mid(pos + 6, 64)));
    if (!m.hasMatch())
        return -1;
    const qint64 end = qint64(pos) + 6 + m.capturedLength(0) + m.captured(4).toLongLong();
    return int(qMin<qint64>(end, body.size()));
}

QByteArray SimDeviceModel::emptyDataFormats()
{
    QByteArray text;
    // Produces "Data Format 0:\r\n" through "Data Format 3:\r\n".
    for (int n = 0; n < kFormatCount; ++n)
        text += kLabel + QByteArray::number(n) + ":\r\n";
    return text;
}

void SimDeviceModel::addDecodeAreaCommands(int width, int height, int maxRegions)
{
    // Each setting is a spin box whose range text is "0-max" and whose current and default values
    // are the same.
    auto add = [this](const char *code, const QByteArray &value, int max) {
        SimSetting s(value, value, "0-" + QByteArray::number(max));
        s.controlType = QStringLiteral("SpinBox");
        s.minimum = "0";
        s.maximum = QByteArray::number(max);
        settings.insert(QLatin1String(code), s);
    };
    for (const char *code : {"CADTOP", "CADLEF"})
        add(code, "0", 100);
    for (const char *code : {"CADBOT", "CADRIG"})
        add(code, "100", 100);
    // For example, at 640x480 CADDTP runs from 0 to 479 and CADDBT defaults to 479.
    add("CADDTP", "0", height - 1);
    add("CADDBT", QByteArray::number(height - 1), height - 1);
    add("CADDLF", "0", width - 1);
    add("CADDRG", QByteArray::number(width - 1), width - 1);
    // For example, at 640x480 CADATP and CADABT default to 240, with a maximum of 480.
    for (const char *code : {"CADATP", "CADABT"})
        add(code, QByteArray::number(height / 2), height);
    for (const char *code : {"CADALF", "CADARG"})
        add(code, QByteArray::number(width / 2), width);
    // For example, 640x480 gives "320W240H".
    settings.insert(QStringLiteral("ACDAUT"), {QByteArray::number(width / 2) + 'W' + QByteArray::number(height / 2) + 'H'});
    settings.insert(QStringLiteral("ACDRAN"), {"50"});
    const QByteArray w1 = QByteArray::number(width - 1), h1 = QByteArray::number(height - 1);
    // For example, 640x480 with 4 regions gives the default "1S0I0L0T639R479B" and the range
    // "1-4S0-639L0-479T0-639R0-479B".
    settings.insert(QStringLiteral("ZORIVI"),
                    {"1S0I0L0T" + w1 + 'R' + h1 + 'B', QByteArray(),
                     "1-" + QByteArray::number(maxRegions) + "S0-" + w1 + "L0-" + h1 + "T0-" + w1 + "R0-" + h1 + 'B'});
}

// Returns true when this function handled the command. An '@' prefix also copies the new current
// value into stored; other prefixes change current only.
bool SimDeviceModel::answerScriptOrFormat(const QString &code, const QByteArray &value, char prefix, Entry &out)
{
    const auto script = settings.find(QStringLiteral("LUAQRY"));
    const auto formats = settings.find(QStringLiteral("DFMQCU"));
    if (code == QLatin1String("LUACLR")) {
        if (script == settings.end()) {
            out = {code, QByteArray(), kEnq};
        } else {
            script->current = QByteArray("");
            if (prefix == '@')
                script->stored = script->current;
            // Clearing also drops any partly assembled chunk sequence, so the next chunk must
            // start again at index 0.
            this->script.total = -1;
            out = {code, QByteArray(), kAck};
        }
        return true;
    }
    if (code == QLatin1String("LUAADD")) {
        if (script == settings.end())
            out = {code, QByteArray(), kEnq};
        else
            out = addScriptChunk(value, prefix);
        return true;
    }
    // DFMCAL resets the formats whatever value it carries, and echoes that value.
    if (code == QLatin1String("DFMCAL") && formats != settings.end()) {
        formats->current = emptyDataFormats();
        if (prefix == '@')
            formats->stored = formats->current;
        out = {code, value, kAck};
        return true;
    }
    // A DFMADD query falls through (false), so another path answers it.
    if (code == QLatin1String("DFMADD") && formats != settings.end() && !isQuery(value)) {
        addDataFormats(value);
        if (prefix == '@')
            formats->stored = formats->current;
        out = {code, value, kAck};
        return true;
    }
    // The driver-licence field list is erased by its own command; the device then reports "0000".
    if (code == QLatin1String("DLPCLR") && settings.contains(QStringLiteral("DLPSET"))) {
        auto licence = settings.find(QStringLiteral("DLPSET"));
        licence->current = "0000";
        if (prefix == '@')
            licence->stored = licence->current;
        out = {code, QByteArray(), kAck};
        return true;
    }
    if (code == QLatin1String("DBGCNC") && settings.contains(QStringLiteral("DBGCNT"))) {
        SimSetting &counters = settings[QStringLiteral("DBGCNT")];
        // A null default resets the counters to "0".
        counters.current = counters.defaultValue.isNull() ? QByteArray("0") : counters.defaultValue;
        out = {code, QByteArray(), kAck};
        return true;
    }
    return false;
}

// The checks run in order, and the first failure records its reason and drops the partial script,
// so the whole script must be resent from chunk 0. An empty value clears the script.
SimDeviceModel::Entry SimDeviceModel::addScriptChunk(const QByteArray &value, char prefix)
{
    // operator[] inserts the setting if it is missing; answerScriptOrFormat calls this only when
    // LUAQRY exists.
    SimSetting &target = settings[QStringLiteral("LUAQRY")];
    SimScript &s = script;
    if (value.isEmpty()) {
        target.current = QByteArray("");
        s.total = -1;
        return {QStringLiteral("LUAADD"), QByteArray(), kAck};
    }
    auto refuse = [&](const QString &why) {
        s.errors << why;
        s.total = -1;
        return Entry{QStringLiteral("LUAADD"), QByteArray(), kNak};
    };
    const auto m = chunkHeader().match(QString::fromLatin1(value.left(64)));
    if (!m.hasMatch())
        return refuse(QStringLiteral("no chunk header"));
    const QByteArray header = value.left(m.capturedLength(0));
    s.headers << header;
    const qint64 total = m.captured(1).toLongLong();
    const int index = m.captured(2).toInt();
    const qint64 offset = m.captured(3).toLongLong();
    const qint64 length = m.captured(4).toLongLong();
    const QByteArray crc = m.captured(5).toLatin1();
    const QByteArray data = value.mid(header.size());
    // Chunk 0 at offset 0 always starts a new script, discarding any partly assembled one.
    if (index == 0 && offset == 0) {
        s.assembling.clear();
        s.total = total;
        s.nextIndex = 0;
        s.crcText = crc;
    }
    if (s.total < 0)
        return refuse(QStringLiteral("chunk %1 without a first chunk").arg(index));
    if (total != s.total || crc != s.crcText)
        return refuse(QStringLiteral("chunk %1 announces another script").arg(index));
    if (index != s.nextIndex)
        return refuse(QStringLiteral("chunk %1 where %2 was due").arg(index).arg(s.nextIndex));
    if (offset != s.assembling.size())
        return refuse(QStringLiteral("chunk %1 at offset %2, %3 bytes held").arg(index).arg(offset).arg(s.assembling.size()));
    // For example, offset 64 with length 64 and total 100 ends at 128, which is past 100, so the
    // chunk is refused.
    if (length <= 0 || length != data.size() || offset + length > total)
        return refuse(QStringLiteral("chunk %1 states %2 bytes, carries %3").arg(index).arg(length).arg(data.size()));
    s.assembling += data;
    ++s.nextIndex;
    // The CRC is checked only when the last byte arrives. zlib's CRC-32 is written as lowercase
    // hex padded to 8 digits, so 0x1a2b becomes "00001a2b" before it is compared with the header
    // text.
    if (s.assembling.size() == total) {
        const uLong sum = crc32(0L, reinterpret_cast<const Bytef *>(s.assembling.constData()), uInt(s.assembling.size()));
        if (QByteArray::number(quint32(sum), 16).rightJustified(8, '0') != s.crcText)
            return refuse(QStringLiteral("script CRC does not match"));
        s.lastScript = s.assembling;
        target.current = s.assembling;
        if (prefix == '@')
            target.stored = target.current;
        // With total reset, the next chunk needs a new chunk 0.
        s.total = -1;
    }
    // The answer echoes the header only: the script bytes may hold the reply's separators.
    return {QStringLiteral("LUAADD"), header, kAck};
}

// Each '|'-separated rule goes to the format numbered by its first digit, with the digit kept in
// the text. A rule without a leading digit goes to format 0, and a number beyond the existing
// entries is dropped. For example, "1A|1B" turns "Data Format 1:" into "Data Format 1:1A|1B".
void SimDeviceModel::addDataFormats(const QByteArray &rules)
{
    SimSetting &formats = settings[QStringLiteral("DFMQCU")];
    QList<QByteArray> entries;
    for (const QByteArray &line : formats.current.split('\n')) {
        // Lines are split at '\n', a trailing '\r' is dropped and empty lines are skipped. They
        // are rewritten with "\r\n".
        const QByteArray trimmed = line.endsWith('\r') ? line.left(line.size() - 1) : line;
        if (!trimmed.isEmpty())
            entries << trimmed;
    }
    for (const QByteArray &part : rules.split('|')) {
        const int n = part.isEmpty() || part[0] < '0' || part[0] > '9' ? 0 : part[0] - '0';
        if (n >= entries.size())
            continue;
        if (entries[n].size() > entries[n].indexOf(':') + 1)
            entries[n] += '|';
        entries[n] += part;
    }
    formats.current.clear();
    for (const QByteArray &entry : entries)
        formats.current += entry + "\r\n";
}

} // namespace zdsim
