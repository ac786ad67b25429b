/*
 * Converts between raw bytes and the text the program shows or logs. formatBytes and parseBytes
 * form a pair keyed by the same format code, so numbers written by one read back with the other.
 * One table of control-character names serves decodeDeviceBytes, escapeControlChars and
 * controlCharName. decodeDeviceBytes runs its prepared bytes through decodeCleanly, trying UTF-8,
 * then GBK, then Latin-1. The only state is function-local statics, each built once on first use.
 */
#include "base/ByteTextFormat.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>

#include <cstring>

namespace {

// QString::fromLatin1/fromUtf8 of a QByteArray stop at the first NUL; device bytes may hold NULs.
QString latin1Text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

QString utf8Text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

// Valid only for formats 0-3. Its only caller, parseBytes, checks isNumberFormat first, since any
// other value would index past the four-entry table.
int baseOf(ByteTextFormat format)
{
    static const int bases[] = {2, 8, 10, 16};
    return bases[format];
}

bool isNumberFormat(ByteTextFormat format)
{
    return format >= 0 && format <= 3;
}

// Decodes without replacement; false when the codec met invalid input. Some GBK converters map
// bytes that are no GBK text (a lone FF, the user-defined areas) to private-use characters
// instead of reporting them: those count as invalid too, as no device sends such text.
bool decodeCleanly(const char *codecName, const QByteArray &bytes, QString *text)
{
    // A codec missing from the Qt build yields null and counts as failure, so decodeDeviceBytes
    // moves on to the next encoding.
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec)
        return false;
    QTextCodec::ConverterState state;
    const QString decoded = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0)
        return false;
    for (const QChar c : decoded) {
        if (c.unicode() == 0xfffd || c.category() == QChar::Other_PrivateUse)
            return false;
    }
    if (text)
        *text = decoded;
    return true;
}

} // namespace

const QMap<int, QString> &controlCharNames()
{
    // The lambda runs once, on the first call. Function-local static initialisation is thread-safe
    // since C++11, so later calls only read the map.
    static const QMap<int, QString> names = [] {
        static const char *const ascii[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                            "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                            "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                            "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
        QMap<int, QString> map;
        for (int code = 0; code < 32; ++code)
            map.insert(code, QString::fromLatin1(ascii[code]));
        map.insert(32, QStringLiteral(" "));
        map.insert(127, QStringLiteral("DEL"));
        return map;
    }();
    return names;
}

// Example for the byte FF: format 0 gives "11111111 ", 1 and 2 give "-1 ", and 3 gives "ff ".
// Octal and decimal are signed, binary and hexadecimal unsigned. Non-empty output always ends with
// a space, and empty input gives an empty string.
QString formatBytes(const QByteArray &bytes, ByteTextFormat format)
{
    if (format == 4)
        return latin1Text(bytes);
    if (!isNumberFormat(format))
        return utf8Text(bytes);

    QString text;
    text.reserve(bytes.size() * (format == 0 ? 9 : 4));
    for (const char byte : bytes) {
        const int unsignedValue = quint8(byte);
        const int signedValue = qint8(byte);
        switch (format) {
        case 0: text += QStringLiteral("%1").arg(unsignedValue, 8, 2, QLatin1Char('0')); break;
        case 1: // QString::number shows negative octal as two's complement
            text += (signedValue < 0 ? QStringLiteral("-") : QString()) + QString::number(qAbs(signedValue), 8);
            break;
        case 2: text += QString::number(signedValue, 10); break;
        default: text += QStringLiteral("%1").arg(unsignedValue, 2, 16, QLatin1Char('0')); break;
        }
        text += QLatin1Char(' ');
    }
    return text;
}

QByteArray parseBytes(const QString &text, ByteTextFormat format)
{
    if (format == 4)
        return text.toLatin1();
    if (!isNumberFormat(format))
        return text.toUtf8();

    QByteArray bytes;
    // Only spaces separate numbers, so a tab or line break stays inside a token and makes that
    // token unreadable.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bytes.reserve(parts.size());
    for (const QString &part : parts) {
        bool ok = false;
        const qlonglong value = part.toLongLong(&ok, baseOf(format));
        // Masking makes the signed and unsigned forms agree: in decimal, "-1" and "255" both give
        // FF, and "300" gives 2C.
        bytes.append(char(ok ? value & 0xff : 0));
    }
    return bytes;
}

QString hexToUtf8Text(const QString &hex)
{
    return utf8Text(QByteArray::fromHex(hex.toLatin1()));
}

QString formatHexText(const QString &text)
{
    static const QRegularExpression notHex(QStringLiteral("[^0-9a-fA-F]"));
    QString digits = text;
    digits.remove(notHex);
    digits = digits.toUpper();
    QString grouped;
    grouped.reserve(digits.size() * 3 / 2 + 1);
    // A space goes before every even index except 0, so an odd digit count leaves the last digit
    // alone in its group.
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 2 == 0)
            grouped += QLatin1Char(' ');
        grouped += digits.at(i);
    }
    return grouped;
}

QByteArray hexTextToBytes(const QString &text)
{
    QByteArray bytes;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const qulonglong value = part.toULongLong(&ok, 16);
        // Example: "41 00 zz 1FF" gives the four bytes 41 20 20 FF; a long token keeps only its
        // low byte.
        bytes.append(ok && value != 0 ? char(value & 0xff) : ' ');
    }
    return bytes;
}

bool isAllDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool decodeUtf8Strictly(const QByteArray &bytes, QString &out)
{
    // Looked up once and shared. ConvertInvalidToNull makes each invalid sequence a NUL in out
    // instead of the replacement character.
    static QTextCodec *const codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    out = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars is non-zero when the input ends inside a multi-byte sequence, such as a
    // trailing lead byte with no continuation.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString decodeDeviceBytes(const QByteArray &bytes, bool withNames)
{
    QByteArray prepared;
    if (!withNames) {
        prepared = bytes;
        prepared.replace('\0', ' ');
    } else {
        const QMap<int, QString> &names = controlCharNames();
        prepared.reserve(bytes.size());
        for (const char byte : bytes) {
            // The key is the byte sign-extended, so bytes 80-FF become negative and never match;
            // only codes 0-32 and 127 are replaced. Space (32) therefore becomes "< >", and 41 0D
            // 0A becomes "A<CR><LF>".
            const auto it = names.constFind(int(qint8(byte)));
            if (it != names.cend())
                prepared.append('<').append(it.value().toLatin1()).append('>');
            else
                prepared.append(byte);
        }
    }
    // Pure ASCII passes as UTF-8, so GBK is tried only when some byte above 7F does not form valid
    // UTF-8.
    if (decodeCleanly("UTF-8", prepared, nullptr))
        return utf8Text(prepared);
    QString gbk;
    if (decodeCleanly("GBK", prepared, &gbk))
        return gbk;
    // This fallback decodes the original bytes rather than the prepared ones, and Latin-1 accepts
    // every byte value.
    return latin1Text(bytes);
}

QString escapeControlChars(const QByteArray &bytes, bool keepLineBreaksAndSpaces)
{
    const QMap<int, QString> &names = controlCharNames();
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Without the flag, a space is named as well and comes out as "< >"; bytes 80-FF map to
        // the character of the same code.
        if (keepLineBreaksAndSpaces && (byte == '\n' || byte == '\r' || byte == ' ')) {
            text += QLatin1Char(byte);
            continue;
        }
        const auto it = names.constFind(int(qint8(byte)));
        if (it != names.cend())
            text += QLatin1Char('<') + it.value() + QLatin1Char('>');
        else
            text += QChar(quint8(byte));
    }
    return text;
}

QString controlCharName(int code)
{
    QString name = controlCharNames().value(code);
    // 128-159 is the C1 control range; these codes show as a space instead of as their own
    // character.
    if (code >= 128 && code <= 159)
        name = QStringLiteral(" ");
    if (name.isEmpty())
        name = QString(QChar(code));
    return name;
}

QByteArray toBytesLE32(int value)
{
    // Negative values wrap through quint32, so -1 gives FF FF FF FF. toBytesLE16 keeps only the
    // low 16 bits, so 0x12345 gives 45 23.
    const quint32 v = quint32(value);
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((v >> (8 * i)) & 0xff);
    return bytes;
}

QByteArray toBytesLE16(int value)
{
    const quint32 v = quint32(value);
    QByteArray bytes(2, '\0');
    bytes[0] = char(v & 0xff);
    bytes[1] = char((v >> 8) & 0xff);
    return bytes;
}

int readUInt32LE(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return 0;
    quint32 v = 0;
    // Bytes after the fourth are ignored. The cast back to int makes values from 0x80000000 up
    // negative, so 01 00 00 80 reads as a negative number.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(bytes.at(i));
    return int(v);
}

int readUInt16LE(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return 0;
    // Sign-extended through qint16: 34 12 gives 4660 (0x1234), and FF FF gives -1.
    return int(qint16(quint16(quint8(bytes.at(0)) | (quint8(bytes.at(1)) << 8))));
}

QString quotedBytesForLog(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    // At most six characters per byte (an escape, then "" before a hex digit), and the quotes.
    QByteArray out(bytes.size() * 6 + 2, Qt::Uninitialized);
    char *o = out.data();
    *o++ = '"';
    // True only straight after a \xNN escape. A hex escape swallows every following hex digit, so
    // a plain run starting with one needs separating.
    bool afterHexEscape = false;
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (p < end) {
        // A run of plain characters is copied whole.
        const char *run = p;
        while (p < end && uchar(*p) >= 0x20 && uchar(*p) < 0x7f && *p != '"' && *p != '\\')
            ++p;
        if (p > run) {
            const char first = *run;
            const bool hexDigit = (first >= '0' && first <= '9') || (first >= 'a' && first <= 'f') ||
                                  (first >= 'A' && first <= 'F');
            // Example: bytes 01 41 come out as "\x01""A", while 01 47 give "\x01G", because G is
            // not a hex digit.
            if (afterHexEscape && hexDigit) {
                *o++ = '"'; // ends the escape before a digit that would extend it
                *o++ = '"';
            }
            std::memcpy(o, run, size_t(p - run));
            o += p - run;
            afterHexEscape = false;
            if (p == end)
                break;
        }
        const uchar c = uchar(*p++);
        afterHexEscape = false;
        *o++ = '\\';
        switch (c) {
        case '"':
        case '\\': *o++ = char(c); break;
        case '\b': *o++ = 'b'; break;
        case '\f': *o++ = 'f'; break;
        case '\n': *o++ = 'n'; break;
        case '\r': *o++ = 'r'; break;
        case '\t': *o++ = 't'; break;
        default:
            *o++ = 'x';
            *o++ = hex[c >> 4];
            *o++ = hex[c & 0xf];
            afterHexEscape = true;
        }
    }
    *o++ = '"';
    // Shrinks the buffer to what was written. The output holds only ASCII, so the Latin-1
    // conversion is exact.
    out.truncate(int(o - out.constData()));
    return QString::fromLatin1(out);
}
