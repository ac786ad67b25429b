#include "ZDXml.h"

#include <QByteArray>
#include <QDebug>
#include <QDomDocument>
#include <QIODevice>
#include <QXmlStreamReader>

#include <cstring>

namespace ZDXml {

namespace {

QString tooDeepReason(int maxDepth, qint64 line)
{
    return QStringLiteral("nested deeper than %1 levels (line %2)").arg(maxDepth).arg(line);
}

Check countDepth(QXmlStreamReader &reader, int maxDepth, QString *error)
{
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > maxDepth) {
                if (error)
                    *error = tooDeepReason(maxDepth, reader.lineNumber());
                return Check::TooDeep;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("line %1, column %2: %3")
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(reader.errorString());
        return Check::NotWellFormed;
    }
    return Check::Ok;
}

// The quick depth scan. A full XML reader costs about half a DOM parse again; the nesting alone
// shows in the markup's delimiters, which a plain scan finds at the speed of memchr. It reads
// the markup as an XML reader does (comments, processing instructions, CDATA sections, quoted
// attribute values and declarations are passed over whole; an empty element counts one level
// as the streaming reader counts it), so on every well-formed part of a text its count is the
// element nesting; where the text is broken, the DOM's parse stops at the same place.
enum class Scan {
    Within,  // no element deeper than the limit; whether the text is well-formed the DOM tells
    TooDeep, // *stop is just past the start tag beyond the limit
    Unsure,  // only a full reader can tell: a document type with an internal subset (its
             // entities may expand into elements), a byte encoding that is no ASCII superset,
             // an end tag without a start tag
};

const char *findChar(const char *p, const char *end, char c)
{
    const void *hit = std::memchr(p, c, size_t(end - p));
    return hit ? static_cast<const char *>(hit) : end;
}

const char16_t *findChar(const char16_t *p, const char16_t *end, char c)
{
    while (p < end && *p != char16_t(c))
        ++p;
    return p;
}

template<typename Char>
bool startsWith(const Char *p, const Char *end, const char *text)
{
    for (; *text; ++text, ++p) {
        if (p >= end || *p != Char(*text))
            return false;
    }
    return true;
}

// Just past the first `text` from p on; null when there is none.
template<typename Char>
const Char *pastText(const Char *p, const Char *end, const char *text)
{
    const std::size_t length = std::strlen(text);
    for (p = findChar(p, end, text[0]); p < end; p = findChar(p + 1, end, text[0])) {
        if (startsWith(p, end, text))
            return p + length;
    }
    return nullptr;
}

// Just past the '>' that ends a tag or declaration begun before p, quoted text passed over;
// null when there is none. *last is the character before that '>' (outside quotes), *bracket
// tells whether a '[' came before it outside quotes.
template<typename Char>
const Char *pastTag(const Char *p, const Char *end, Char *last, bool *bracket)
{
    Char previous = 0;
    for (; p < end; ++p) {
        const Char c = *p;
        if (c == Char('>')) {
            *last = previous;
            return p + 1;
        }
        if (c == Char('"') || c == Char('\'')) {
            p = findChar(p + 1, end, char(c));
            if (p == end)
                return nullptr;
        } else if (c == Char('[')) {
            *bracket = true;
        }
        previous = c;
    }
    return nullptr;
}

template<typename Char>
Scan scanDepth(const Char *p, const Char *end, int maxDepth, const Char **stop)
{
    int depth = 0;
    while ((p = findChar(p, end, '<')) < end) {
        const Char *next = p + 1;
        if (next == end)
            break;
        if (*next == Char('/')) {
            if (--depth < 0)
                return Scan::Unsure;
            // An end tag holds no quoted text.
            p = findChar(next, end, '>');
            continue;
        }
        if (*next == Char('?')) {
            p = pastText(next + 1, end, "?>");
        } else if (*next == Char('!')) {
            if (startsWith(p, end, "<!--")) {
                p = pastText(p + 4, end, "-->");
            } else if (startsWith(p, end, "<![CDATA[")) {
                p = pastText(p + 9, end, "]]>");
            } else if (startsWith(p, end, "<!DOCTYPE")) {
                Char last = 0;
                bool bracket = false;
                p = pastTag(p + 9, end, &last, &bracket);
                if (bracket)
                    return Scan::Unsure;
            } else {
                return Scan::Unsure;
            }
        } else {
            Char last = 0;
            bool bracket = false;
            p = pastTag(next, end, &last, &bracket);
            if (!p)
                break;
            if (depth + 1 > maxDepth) {
                *stop = p;
                return Scan::TooDeep;
            }
            if (last != Char('/'))
                ++depth;
            continue;
        }
        // A comment, section or instruction that never ends runs to the end of the text.
        if (!p)
            break;
    }
    return Scan::Within;
}

// The line of a position as a streaming reader counts it: "\r\n", "\n" and a lone "\r" each
// end one line.
template<typename Char>
int lineAt(const Char *p, const Char *stop)
{
    int line = 1;
    for (; p < stop; ++p) {
        if (*p == Char('\n') || (*p == Char('\r') && (p + 1 == stop || p[1] != Char('\n'))))
            ++line;
    }
    return line;
}

// Bytes are scanned as they stand when their markup is ASCII: UTF-8 (with or without its byte
// order mark) or one of the 8-bit encodings an XML declaration may name for it. Anything else
// (UTF-16 or UTF-32, which put NUL bytes beside the markup, or another declared encoding) goes
// to the full reader.
bool scannableBytes(const QByteArray &xml)
{
    const char *data = xml.constData();
    const int size = xml.size();
    if (std::memchr(data, 0, size_t(qMin(size, 4))) || xml.startsWith("\xFE\xFF") || xml.startsWith("\xFF\xFE"))
        return false;
    // A declaration holds no '>' before its end, so an encoding name lies before the first one.
    const char *headEnd = findChar(data, data + size, '>');
    const QByteArray head = QByteArray::fromRawData(data, int(headEnd - data));
    const int at = head.indexOf("encoding");
    if (at < 0)
        return true;
    int quote = head.indexOf('=', at);
    while (quote >= 0 && quote < head.size() && head.at(quote) != '"' && head.at(quote) != '\'')
        ++quote;
    if (quote < 0 || quote >= head.size())
        return false;
    const int close = head.indexOf(head.at(quote), quote + 1);
    if (close < 0)
        return false;
    const QByteArray name = head.mid(quote + 1, close - quote - 1).toLower();
    return name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii" || name == "iso-8859-1"
        || name == "latin1" || name == "latin-1";
}

// The depth check of setContent: the quick scan of the text's characters, and the full reader
// where the scan is unsure. A text it passes may still be broken; the DOM's parse tells.
template<typename Char, typename Text>
Check scanOrRead(const Char *begin, int size, const Text &xml, int maxDepth, QString *reason)
{
    const Char *stop = nullptr;
    switch (scanDepth(begin, begin + size, maxDepth, &stop)) {
    case Scan::Within: return Check::Ok;
    case Scan::TooDeep: *reason = tooDeepReason(maxDepth, lineAt(begin, stop)); return Check::TooDeep;
    case Scan::Unsure: break;
    }
    return checkDepth(xml, maxDepth, reason);
}

Check quickCheck(const QByteArray &xml, int maxDepth, QString *reason)
{
    if (!scannableBytes(xml))
        return checkDepth(xml, maxDepth, reason);
    return scanOrRead(xml.constData(), xml.size(), xml, maxDepth, reason);
}

Check quickCheck(const QString &xml, int maxDepth, QString *reason)
{
    return scanOrRead(reinterpret_cast<const char16_t *>(xml.utf16()), xml.size(), xml, maxDepth, reason);
}

template<typename Text>
bool parse(QDomDocument &doc, const Text &xml, QString *error, int maxDepth)
{
    QString reason;
    const Check check = quickCheck(xml, maxDepth, &reason);
    if (check != Check::Ok) {
        // Readers that stay silent on a broken text still leave a trace of a hostile one.
        if (check == Check::TooDeep)
            qWarning() << "ZDXml::setContent...refused a document" << reason;
        doc = QDomDocument();
        if (error)
            *error = reason;
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (doc.setContent(xml, false, &message, &line, &column))
        return true;
    // What the DOM built before the error is dropped.
    doc = QDomDocument();
    if (error)
        *error = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
    return false;
}

} // namespace

Check checkDepth(const QByteArray &xml, int maxDepth, QString *error)
{
    QXmlStreamReader reader(xml);
    return countDepth(reader, maxDepth, error);
}

Check checkDepth(const QString &xml, int maxDepth, QString *error)
{
    QXmlStreamReader reader(xml);
    return countDepth(reader, maxDepth, error);
}

bool setContent(QDomDocument &doc, const QByteArray &xml, QString *error, int maxDepth)
{
    return parse(doc, xml, error, maxDepth);
}

bool setContent(QDomDocument &doc, const QString &xml, QString *error, int maxDepth)
{
    return parse(doc, xml, error, maxDepth);
}

bool setContent(QDomDocument &doc, QIODevice *device, QString *error, int maxDepth)
{
    if (!device || !device->isReadable()) {
        doc = QDomDocument();
        if (error)
            *error = QStringLiteral("not open for reading");
        return false;
    }
    return parse(doc, device->readAll(), error, maxDepth);
}

} // namespace ZDXml
