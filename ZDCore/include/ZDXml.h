#pragma once
// Reading XML from a device or a file into a DOM. Qt 5's DOM builds its tree and frees it again
// one call per level, so a document nested some 10^5 levels deep (a few hundred KB in a device's
// reply or a file) overflows the stack, even while a reader that checks the depth of the built
// tree is refusing it. These count the nesting first and build the DOM only within the limit.
// Every DOM parse of outside XML goes through here. Any thread.

#include "ZDCoreGlobal.h"

#include <QString>

class QByteArray;
class QDomDocument;
class QIODevice;

namespace ZDXml {

// Far deeper than any document the program ships (7 levels) or writes (a solution is refused
// beyond 100), and far from the end of any thread's stack for the DOM's recursion.
constexpr int kMaxDepth = 256;

enum class Check {
    Ok,
    TooDeep,       // an element lies deeper than the limit
    NotWellFormed, // the reader stopped at an error before that
};

// The element nesting of the text, read only as far as needed; `error` (when given) says why it
// is not Ok, with the line.
ZDCORE_EXPORT Check checkDepth(const QByteArray &xml, int maxDepth = kMaxDepth, QString *error = nullptr);
ZDCORE_EXPORT Check checkDepth(const QString &xml, int maxDepth = kMaxDepth, QString *error = nullptr);

// QDomDocument::setContent without namespace processing, behind a depth check: false, with the
// reason in `error`, when the text is nested deeper than maxDepth (logged here too, for the
// readers that report nothing) or is not well-formed; the document is then empty. The nesting is
// found by a scan of the markup's delimiters, which reads it as checkDepth does at a small part
// of the cost; a text the scan cannot read alone (a document type with an internal subset, whose
// entities may expand into elements, or bytes in an encoding that is no ASCII superset) goes
// through checkDepth.
ZDCORE_EXPORT bool setContent(QDomDocument &doc, const QByteArray &xml, QString *error = nullptr,
                              int maxDepth = kMaxDepth);
ZDCORE_EXPORT bool setContent(QDomDocument &doc, const QString &xml, QString *error = nullptr,
                              int maxDepth = kMaxDepth);
// The same on everything left to read from an open device (a file opened for reading).
ZDCORE_EXPORT bool setContent(QDomDocument &doc, QIODevice *device, QString *error = nullptr,
                              int maxDepth = kMaxDepth);

} // namespace ZDXml
