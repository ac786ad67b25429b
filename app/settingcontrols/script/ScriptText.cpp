/*
 * Converts script programs to and from their setting values, checks Lua source by compiling it in
 * a short-lived interpreter state, and reads and writes script files. The JavaScript value wraps
 * utf8Hex's digits in a "0M<count>L" frame, and parsing decodes only the digits after "L" through
 * hexToUtf8Text. Decoding tries a byte-order mark first, then strict UTF-8, then a code page
 * chosen by language.
 */
#include "ScriptText.h"

#include "base/ByteTextFormat.h"

#include "ZDFile.h"

#include <QTextCodec>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace scripttext {

QString utf8Hex(const QString &program)
{
    return QString::fromLatin1(program.toUtf8().toHex().toUpper());
}

QString composeScriptValue(const QString &program)
{
    const QString hex = utf8Hex(program);
    // Example: "A" is the byte 0x41, so the hex is "41" and the value "0M2L41"; an empty program
    // gives "0M0L".
    return QStringLiteral("%1M%2L%3").arg(0).arg(hex.size()).arg(hex);
}

bool parseScriptValue(const QString &value, QString &program)
{
    // Only the split counts are checked; the text before "M" and the count before "L" are not
    // read.
    const QStringList parts = value.split(QLatin1Char('M'));
    if (parts.size() != 2)
        return false;
    const QStringList halves = parts.at(1).split(QLatin1Char('L'));
    if (halves.size() != 2)
        return false;
    program = hexToUtf8Text(halves.at(1));
    return true;
}

bool luaChunkCompiles(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.at(0) == '\x1b')
        return false;
    // A fresh state for each call, closed before returning, so no check sees another's state;
    // loading compiles without running.
    lua_State *state = luaL_newstate();
    if (!state)
        return false;
    // The whole text with its length: a zero character ends nothing here.
    const int rc = luaL_loadbuffer(state, bytes.constData(), static_cast<size_t>(bytes.size()), "=script");
    lua_close(state);
    return rc == 0;
}

QString decodeScriptFile(const QByteArray &bytes, const QString &language)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QByteArray rest = bytes.mid(3);
        const int zero = rest.indexOf('\0');
        if (zero >= 0)
            rest.truncate(zero);
        return QString::fromUtf8(rest);
    }
    const bool le = bytes.startsWith("\xFF\xFE");
    if (le || bytes.startsWith("\xFE\xFF")) {
        // Example: the bytes FF FE 41 00 7A give (5 - 2) / 2 = 1 unit, "A"; the last 7A is
        // dropped, and zero units are kept on this path.
        const int units = (bytes.size() - 2) / 2;
        QString text;
        text.reserve(units);
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
        for (int i = 0; i < units; ++i) {
            const uchar a = data[2 * i];
            const uchar b = data[2 * i + 1];
            text.append(QChar(le ? ushort(a | (b << 8)) : ushort((a << 8) | b)));
        }
        return text;
    }
    QByteArray cut = bytes;
    const int zero = cut.indexOf('\0');
    if (zero >= 0)
        cut.truncate(zero);
    QString text;
    if (decodeUtf8Strictly(cut, text))
        return text;
    const char *fallback = language.compare(QLatin1String("zh_cn"), Qt::CaseInsensitive) == 0 ? "GB18030"
                                                                                              : "Windows-1252";
    QTextCodec *codec = QTextCodec::codecForName(fallback);
    // Without the codec, each byte becomes the character of the same value.
    return codec ? codec->toUnicode(cut) : QString::fromLatin1(cut);
}

bool writeScriptFile(const QString &path, const QString &text, QString *reason)
{
    QString plain = text;
    plain.replace(QChar(0x00A0), QLatin1Char(' '));
    return ZDFile::replaceWholeFile(path, plain.toUtf8(), reason);
}

} // namespace scripttext
