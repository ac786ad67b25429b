#pragma once
// The named-field block: several named values in one byte array, used as the payload of device
// commands and replies that carry more than one part. Records follow each other without header
// or padding:
//   name length (1 byte, 1-255) | name (UTF-8) | value length (4 bytes, little-endian) | value
// The block is outside input when it comes from a device: the reader checks every position and
// length and keeps the fields read before a damaged record.

#include <QByteArray>
#include <QMap>
#include <QString>

// Appends one record; false (block unchanged) for an empty name or one of 256 UTF-8 bytes or more.
bool appendNamedField(QByteArray &block, const QString &name, const QByteArray &value);
// The same with the value encoded as UTF-8.
bool appendNamedTextField(QByteArray &block, const QString &name, const QString &value);

// All records that can be read, by name (a later record of the same name wins). A record with an
// empty value gives an empty field; callers that look for a field treat an empty one as missing.
// Reading stops at a zero name length, at a value length with its top bit set, and at a record
// that runs past the end.
QMap<QString, QByteArray> parseNamedFields(const QByteArray &block);
