#pragma once
// The text forms of the script settings and the script files: the JavaScript setting value
// ("0M<count>L<HEX>"), the Lua setting value (bare upper-case hexadecimal UTF-8), the Lua
// compile check, and reading and writing a script file. No widgets; any thread but the Lua
// check's caller owns its state.

#include <QByteArray>
#include <QString>

namespace scripttext {

// "0M" + number of hex digits + "L" + the program's UTF-8 bytes as upper-case hex.
QString composeScriptValue(const QString &program);
// True when `value` has exactly one "M" and, after it, exactly one "L"; `program` then holds the
// decoded text of the part after "L".
bool parseScriptValue(const QString &value, QString &program);

// The program's UTF-8 bytes as upper-case hex digits, nothing else ("" for "").
QString utf8Hex(const QString &program);

// True when the bytes compile as a Lua 5.1 chunk (never run). A precompiled chunk (first byte
// 0x1B) is refused: the device would run bytecode no verifier has looked at.
bool luaChunkCompiles(const QByteArray &bytes);

// A script file's bytes as text: a UTF-8 byte-order mark is dropped; FF FE / FE FF read as
// UTF-16 of that order (mark dropped, an odd last byte ignored); otherwise UTF-8, falling back
// to GB18030 for the language "zh_cn" and Windows-1252 for the others when the bytes are not
// UTF-8. UTF-8 and the fall-backs read only up to the first zero byte.
QString decodeScriptFile(const QByteArray &bytes, const QString &language);

// Writes `text` (U+00A0 replaced by spaces) as UTF-8 without a mark. The file is replaced only
// by a complete write: on any failure the earlier file stays as it was. False on failure, with
// the reason in `reason` when given.
bool writeScriptFile(const QString &path, const QString &text, QString *reason = nullptr);

} // namespace scripttext
