#pragma once
// Small helpers without widgets shared by the editors and tools: time texts, random names and
// ids, angle wrapping, IPv4 ordering, the next free number, XML between DOM and text, and
// waiting while the GUI thread keeps processing events.

#include <QDomNode>
#include <QList>
#include <QString>

#include <functional>

// Local date and/or time in the system locale: "yyyy-MM-dd", "hh:mm:ss", ".zzz" by the flags.
QString currentTimeString(bool withDate = true, bool withTime = true, bool withMs = false);
// length characters from a-z, A-Z, 0-9 drawn by the system random generator; logged.
QString getRandString(int length);
// A new random UUID as 32 lower-case hexadecimal digits.
QString newUuidString();
// Non-negative angles to [0, 360), negative ones to (0, 360] (-360 gives 360); 0 when not finite.
double normalizeAngle(double degrees);
// True when a is not a valid IPv4 address, or when b is one and is smaller than a.
bool compareIpv4(const QString &a, const QString &b);
// The smallest number at or above start that is not in used.
int nextFreeNumber(int start, const QList<int> &used);
// Parses xml and appends its document element as the node's last child; false when it does not parse.
bool appendXmlText(QDomNode &node, const QString &xml);
// Appends the XML text (indent 4) of the first direct child element named tagName to xml.
bool childElementXml(const QDomNode &node, const QString &tagName, QString &xml);
// Keeps the GUI thread's events flowing for ms milliseconds, or until a flag becomes true.
void waitWithEvents(int ms, const bool *stopA = nullptr, const bool *stopB = nullptr);
// The same, ending early once stop() holds: for flags another thread sets (atomics).
void waitWithEvents(int ms, const std::function<bool()> &stop);
