#pragma once
// Bytes as display text and back: numbers in four bases, Latin-1 or UTF-8 text, text decoded
// with fall-backs, readable names of control characters, hexadecimal text, and little-endian
// integers. No state, no logging; bad input gives the results documented per function.

#include <QByteArray>
#include <QMap>
#include <QString>

// How bytes are shown as text and read back: 0 binary, 1 octal, 2 decimal, 3 hexadecimal
// numbers, 4 Latin-1 text, anything else UTF-8 text.
using ByteTextFormat = int;

// Each byte as one number followed by a space (formats 0-3), or the bytes as text.
QString formatBytes(const QByteArray &bytes, ByteTextFormat format);
// Space-separated numbers (formats 0-3; unreadable ones give 00, only the low byte is kept),
// or text as Latin-1 / UTF-8.
QByteArray parseBytes(const QString &text, ByteTextFormat format);
// Hexadecimal digit pairs to bytes (other characters skipped), decoded as UTF-8.
QString hexToUtf8Text(const QString &hex);
// Only the hexadecimal digits, upper case, in space-separated pairs: "0x1f-2e" -> "01 F2 E".
QString formatHexText(const QString &text);
// Space-separated hexadecimal tokens to bytes; a token worth 0 or unreadable gives a space (20).
QByteArray hexTextToBytes(const QString &text);
// True for a non-empty text of ASCII digits only.
bool isAllDigits(const QString &text);

// The bytes as UTF-8 text; false (out then holds what could be read) for any byte sequence
// that is not UTF-8. Any thread.
bool decodeUtf8Strictly(const QByteArray &bytes, QString &out);
// Device bytes as readable text: NUL becomes a space (or every control character its name in
// angle brackets with withNames), then UTF-8, else GBK, else Latin-1.
QString decodeDeviceBytes(const QByteArray &bytes, bool withNames);
// Control characters as "<NAME>", other bytes as Latin-1 characters; with
// keepLineBreaksAndSpaces, LF, CR and space stay themselves.
QString escapeControlChars(const QByteArray &bytes, bool keepLineBreaksAndSpaces);
// The bytes quoted and escaped exactly as QDebug shows a QByteArray, built in one pass: QDebug
// appends character by character, which made logging every frame of a large script costly.
// For qDebug().noquote().
QString quotedBytesForLog(const QByteArray &bytes);
// Display name of one character code: the control name, a space for 128-159, else the character.
QString controlCharName(int code);
// The 34 named codes: 0-31 and 127 by their ASCII names, 32 as " ".
const QMap<int, QString> &controlCharNames();

QByteArray toBytesLE32(int value);
QByteArray toBytesLE16(int value);
// Bytes 0-3 as a little-endian 32-bit value (0 when fewer than four bytes are given).
int readUInt32LE(const QByteArray &bytes);
// Bytes 0-1 as a signed little-endian 16-bit value (0 when fewer than two bytes are given).
int readUInt16LE(const QByteArray &bytes);
