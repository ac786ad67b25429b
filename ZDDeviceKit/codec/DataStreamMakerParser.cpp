// Command batches: the maker collects commands by tag and sub-tag, the parser takes frames apart.

#include "ZDDataStreamCodec.h"
#include "ZDDataStreamInternal.h"

namespace {

// Single-byte queries that stand without a three-character name.
bool isLoneQuery(const QByteArray &text)
{
    return text.size() == 1 && (text[0] == '*' || text[0] == '&' || text[0] == '^');
}

// Serialises a tag list as command text; `prefix` '@' or '#' is written first, any other
// character writes nothing.
QByteArray serializeTagList(const DataStreamTagList &tags, char prefix)
{
    // A three-character tag is written as its name, then its sub-tags as name plus data separated
    // by ','. Any other non-empty tag name is written alone. With '@', tags DEV{VER} and IMG{GET}
    // give "@DEVVER;IMGGET;".
    QByteArray out;
    if (prefix == '@' || prefix == '#')
        out.append(prefix);
    for (const auto &pair : tags) {
        QByteArray piece;
        if (pair.first.size() == 3) {
            QList<QByteArray> kept;
            for (const _tagDataStreamSubTag &sub : pair.second) {
                const QByteArray item = sub.name.toLatin1() + sub.data;
                if (!item.isEmpty())
                    kept.append(item);
            }
            piece = pair.first.toLatin1();
            for (int i = 0; i < kept.size(); ++i) {
                if (i > 0)
                    piece.append(',');
                piece.append(kept[i]);
            }
        } else if (!pair.first.isEmpty()) {
            piece = pair.first.toLatin1();
        }
        // Testing for more than one byte keeps a ';' from being placed between the one-byte prefix
        // marker and the first piece.
        if (out.size() > 1)
            out.append(';');
        out.append(piece);
    }
    if (!out.isEmpty() && !out.endsWith(';'))
        out.append(';');
    return out;
}

// One command into its tag name and items; false when it does not fit the grammar.
bool parseTag(const QByteArray &command, EDataProtocol protocol, _tagDataStreamTag &tag)
{
    // A command longer than two bytes gives a tag from its first three bytes. For 7E01 the rest is
    // split at ',' with empty items dropped, so "DEVVER,SNO" gives DEV with items VER and SNO.
    // Other kinds keep the rest as a single item, which may be empty. Shorter commands pass only
    // as lone queries, under an empty tag name.
    if (command.size() > 2) {
        const QByteArray rest = command.mid(3);
        QList<QByteArray> items;
        if (protocol == Protocol_7E01) {
            for (const QByteArray &item : rest.split(','))
                if (!item.isEmpty())
                    items.append(item);
        } else {
            items.append(rest);
        }
        if (items.isEmpty())
            return false;
        tag.tag = QString::fromUtf8(command.left(3));
        tag.items = items;
        return true;
    }
    if (!isLoneQuery(command))
        return false;
    tag.tag.clear();
    tag.items = {command};
    return true;
}

bool parseSubTag(const QByteArray &item, _tagDataStreamSubTag &sub)
{
    // "VER1.2\x06" gives name VER and data "1.2\x06". A lone query gets an empty name and its byte
    // as data.
    if (item.size() > 2) {
        sub.name = QString::fromUtf8(item.left(3));
        sub.data = item.mid(3);
        return true;
    }
    if (!isLoneQuery(item))
        return false;
    sub.name.clear();
    sub.data = item;
    return true;
}

// Whether a sub-tag of a pair is listed by code: a named tag, or an unnamed sub-tag.
bool isListed(const QString &tagName, const _tagDataStreamSubTag &sub)
{
    // Under an unnamed tag, only the nameless lone-query sub-tags are listed.
    return !tagName.isEmpty() || sub.name.isEmpty();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ZDDataStreamMaker

ZDDataStreamMaker::ZDDataStreamMaker(EDataProtocol protocol)
    : m_protocol(protocol)
{
}

// Sub-tags are grouped under their tag in insertion order, and an empty sub-tag name is allowed. A
// repeated sub-tag name is refused unless duplicates are allowed. The tag's length is not checked,
// but the serializer writes the sub-tags only of three-character tags.
bool ZDDataStreamMaker::add(const QString &tag, const QByteArray &data, const QString &subTag,
                            bool allowDuplicates)
{
    if (tag.isEmpty())
        return false;
    for (auto &pair : m_tags) {
        if (pair.first != tag)
            continue;
        if (!allowDuplicates) {
            for (const _tagDataStreamSubTag &sub : pair.second)
                if (sub.name == subTag)
                    return false;
        }
        pair.second.append({subTag, data});
        return true;
    }
    m_tags.append({tag, {{subTag, data}}});
    return true;
}

// "DEVVER" is stored as tag DEV with sub-tag VER.
bool ZDDataStreamMaker::addCmd(const QString &code, const QByteArray &data, bool allowDuplicates)
{
    if (code.size() != 6)
        return false;
    return add(code.left(3), data, code.right(3), allowDuplicates);
}

// An empty maker gives an empty array rather than a frame with nothing in it. Permanent batches
// start with '@' and the others with '#'.
QByteArray ZDDataStreamMaker::toByteArray(bool permanent) const
{
    if (m_tags.isEmpty())
        return QByteArray();
    return ZDMakeDataStreamCmd(serializeTagList(m_tags, permanent ? '@' : '#'), m_protocol, true);
}

QByteArray ZDDataStreamMaker::toRawData() const
{
    // ' ' is not a marker, so the raw text holds only commands and ';'.
    return serializeTagList(m_tags, ' ');
}

// ---------------------------------------------------------------------------------------------
// ZDDataStreamParser

ZDDataStreamParser::ZDDataStreamParser() = default;

ZDDataStreamParser::ZDDataStreamParser(const QByteArray &frame, EDataType type)
    : m_type(type)
    , m_protocol(GetDataStreamProtocol(frame))
{
    // For a frame that is not recognised, the frame is not stored and no parse is run.
    if (m_protocol == Protocol_Raw)
        return;
    m_frame = frame;
    m_valid = parseDataStream();
}

bool ZDDataStreamParser::parseDataStream()
{
    // Both containers are cleared, because parseCommands only appends.
    m_tags.clear();
    m_tagIndex.clear();
    QList<QByteArray> commands;
    if (!parseCmd(commands))
        return false;
    parseCommands(commands);
    return !m_tags.isEmpty();
}

bool ZDDataStreamParser::parseCmd(QList<QByteArray> &commands) const
{
    // A frame is a six-byte header, then text, then ";\x03"; the size test needs at least one text
    // byte. The mid() call drops the header and the trailer, so "\x7E\x01""0000#DEVVER;\x03"
    // leaves "#DEVVER".
    if (m_frame.size() < 9 || !m_frame.endsWith(";\x03"))
        return false;
    QByteArray text = m_frame.mid(6, m_frame.size() - 8);
    if (text.isEmpty()) {
        qCDebug(lcDataStreamCodec) << "parseCmd fail temp length = 0";
        return false;
    }
    if (text[0] != '@' && text[0] != '#')
        return false;
    text.remove(0, 1);
    commands.clear();
    // Only 7E01 carries several ';'-separated commands; other kinds treat the whole text as one
    // command.
    if (m_protocol == Protocol_7E01) {
        for (const QByteArray &command : text.split(';'))
            if (!command.isEmpty())
                commands.append(command);
    } else {
        commands.append(text);
    }
    return !commands.isEmpty();
}

// A command that fails the grammar is skipped, and so is each item that fails. A tag left with no
// sub-tags is not added.
void ZDDataStreamParser::parseCommands(const QList<QByteArray> &commands)
{
    for (const QByteArray &command : commands) {
        _tagDataStreamTag tag;
        if (!parseTag(command, m_protocol, tag))
            continue;
        QList<_tagDataStreamSubTag> kept;
        for (const QByteArray &item : tag.items) {
            _tagDataStreamSubTag sub;
            if (parseSubTag(item, sub))
                kept.append(sub);
        }
        if (!kept.isEmpty())
            addSubTags(tag.tag, kept);
    }
}

// Takes command text with no header, trailer or marker. Only 7E01 switches the stored protocol.
// Otherwise the text becomes one command, which parseTag still splits at ',' when the stored
// protocol is 7E01.
bool ZDDataStreamParser::setDataWithoutHeader(const QByteArray &text, EDataProtocol protocol)
{
    m_tags.clear();
    m_tagIndex.clear();
    QList<QByteArray> commands;
    if (protocol == Protocol_7E01) {
        m_protocol = Protocol_7E01;
        for (const QByteArray &command : text.split(';'))
            if (!command.isEmpty())
                commands.append(command);
    } else {
        commands.append(text);
    }
    parseCommands(commands);
    m_valid = !m_tags.isEmpty();
    return m_valid;
}

// m_tagIndex records the names already seen, so a tag repeated in a frame merges into its first
// pair and m_tags holds each name once.
bool ZDDataStreamParser::addSubTags(const QString &tag, const QList<_tagDataStreamSubTag> &subTags)
{
    if (!m_tagIndex.contains(tag)) {
        m_tagIndex.insert(tag, tag);
        m_tags.append({tag, subTags});
        return true;
    }
    for (auto &pair : m_tags) {
        if (pair.first == tag) {
            pair.second.append(subTags);
            break;
        }
    }
    return true;
}

bool ZDDataStreamParser::exists(const QString &tag, QString subTag) const
{
    return ZDCheckTagsExists(m_tags, tag, subTag);
}

// Codes come out in stored order, as tag plus sub-tag. A lone query under the unnamed tag adds an
// empty string.
QStringList ZDDataStreamParser::getAllCmds() const
{
    QStringList codes;
    for (const auto &pair : m_tags)
        for (const _tagDataStreamSubTag &sub : pair.second)
            if (isListed(pair.first, sub))
                codes.append(pair.first + sub.name);
    return codes;
}

bool ZDDataStreamParser::getSubTags(const QString &tag, QList<_tagDataStreamSubTag> &out) const
{
    // Only three-character names match, and the whole sub-tag list is copied out.
    if (tag.size() != 3)
        return false;
    for (const auto &pair : m_tags) {
        if (pair.first == tag) {
            out = pair.second;
            return true;
        }
    }
    return false;
}

bool ZDDataStreamParser::getSubTagData(const QString &tag, const QString &subTag,
                                       _tagDataStreamSubTag &out) const
{
    QList<_tagDataStreamSubTag> subs;
    if (!getSubTags(tag, subs))
        return false;
    // When a name repeats, the first sub-tag with it is returned.
    for (const _tagDataStreamSubTag &sub : subs) {
        if (sub.name == subTag) {
            out = sub;
            return true;
        }
    }
    return false;
}

bool ZDDataStreamParser::getSubTagData(const QString &code, _tagDataStreamSubTag &out) const
{
    if (code.size() != 6)
        return false;
    return getSubTagData(code.left(3), code.right(3), out);
}

// An empty tag selects every tag, which is how ZDCheckDataStreamCmd scans the whole batch.
QList<QPair<QString, QByteArray>> ZDDataStreamParser::getSubTagDatas(const QString &tag) const
{
    QList<QPair<QString, QByteArray>> out;
    for (const auto &pair : m_tags) {
        if (!tag.isEmpty() && pair.first != tag)
            continue;
        for (const _tagDataStreamSubTag &sub : pair.second)
            if (isListed(pair.first, sub))
                out.append({pair.first + sub.name, sub.data});
    }
    return out;
}

// Unnamed tags and sub-tags with no name or no data are skipped. With acknowledgedOnly, only data
// ending in 0x06 is kept, without that byte: DEV/VER "1.2\x06" becomes "DEVVER" → "1.2".
QMap<QString, QByteArray> ZDDataStreamParser::getTagMap(bool acknowledgedOnly) const
{
    QMap<QString, QByteArray> map;
    for (const auto &pair : m_tags) {
        if (pair.first.isEmpty())
            continue;
        for (const _tagDataStreamSubTag &sub : pair.second) {
            if (sub.name.isEmpty() || sub.data.isEmpty())
                continue;
            if (!acknowledgedOnly)
                map[pair.first + sub.name] = sub.data;
            else if (sub.data.back() == 0x06)
                map[pair.first + sub.name] = sub.data.left(sub.data.size() - 1);
        }
    }
    return map;
}

// Returns the first image command whose data is more than a lone query: ("IMGGET","*") is passed
// over and ("IMGGET","0012") is returned. The outputs are untouched when there is none.
bool ZDDataStreamParser::hasSpecialCmd(const QList<QPair<QString, QByteArray>> &pairs, QString &code,
                                       QByteArray &data)
{
    static const QStringList imageCommands = {QStringLiteral("IMGGET"), QStringLiteral("IMGTGT"),
                                              QStringLiteral("IMGBGT"), QStringLiteral("IMGJGT")};
    for (const auto &pair : pairs) {
        if (imageCommands.contains(pair.first) && !isLoneQuery(pair.second)) {
            code = pair.first;
            data = pair.second;
            return true;
        }
    }
    return false;
}

// Command batches count as acknowledged without being checked. In a reply, every sub-tag must end
// in 0x06, and failing codes are appended to failedCodes without clearing it.
bool ZDDataStreamParser::checkAllCmdAck(QList<QString> &failedCodes) const
{
    if (m_type != DataType_Reply)
        return true;
    if (!m_valid)
        return false;
    bool allAcked = true;
    for (const auto &pair : m_tags) {
        qCDebug(lcDataStreamCodec) << "it.first=" << pair.first;
        for (const _tagDataStreamSubTag &sub : pair.second) {
            QByteArray value;
            if (ZDParseDataStreamResult(sub.data, value) == DataResult_ACK)
                continue;
            // Devices answer a data-format add or set they already hold with a bare NAK.
            if (pair.first == QLatin1String("DFM")
                && (sub.name == QLatin1String("ADD") || sub.name == QLatin1String("SET"))
                && sub.data == QByteArray(1, 0x15))
                continue;
            failedCodes.append(pair.first + sub.name);
            allAcked = false;
        }
    }
    return allAcked;
}

bool ZDDataStreamParser::setSubTagData(const QString &code, const QByteArray &data)
{
    // Joining with an empty sub-tag only strips a leading marker, so "#DEVVER" becomes "DEVVER".
    const QString joined = JoinDataStreamCmd(code, QString());
    if (joined.size() != 6)
        return false;
    const QString tag = joined.left(3);
    const QString subTag = joined.right(3);
    for (auto &pair : m_tags) {
        if (pair.first != tag)
            continue;
        for (_tagDataStreamSubTag &sub : pair.second) {
            if (sub.name == subTag) {
                sub.data = data;
                return true;
            }
        }
        // Tag names are unique after addSubTags, so only the first match needs a search. A missing
        // sub-tag is not added.
        return false;
    }
    return false;
}

bool ZDDataStreamParser::setSubTagDatas(const QMap<QString, QByteArray> &codeData)
{
    // Codes are written in key order, and the first failure stops the loop with the earlier writes
    // kept.
    for (auto it = codeData.cbegin(); it != codeData.cend(); ++it)
        if (!setSubTagData(it.key(), it.value()))
            return false;
    return true;
}

QByteArray ZDDataStreamParser::toByteArray(bool permanent) const
{
    // Unlike the maker, an empty parser still gives a frame: the serializer returns "@;" or "#;",
    // which is framed with only the marker as text.
    return ZDMakeDataStreamCmd(serializeTagList(m_tags, permanent ? '@' : '#'), m_protocol, true);
}

QByteArray ZDDataStreamParser::toRawData() const
{
    return serializeTagList(m_tags, ' ');
}
