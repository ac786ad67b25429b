/*
 * Simulates a device with no link at all. loadDevice must run first: it reads an offline list,
 * page control types and a device configuration XML into a table of settings, all under m_lock.
 * write then parses a framed request, answers each command from those settings and appends a reply
 * frame to m_pendingReply. The reads drain that buffer, and takePending waits on m_wake only when
 * the buffer is empty. close empties the settings, so requests made afterwards get empty lists or
 * kEnq answers until loadDevice runs again.
 */
#include "ZDOffLineAdaptor.h"

#include "ZDCatalogPages.h"
#include "ZDXml.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

#include <chrono>

namespace zdkit {

namespace {
// Status byte that ends each entry of a reply body: kAck for a listed, queried or accepted entry,
// kEnq for an unknown code and kNak for a rejected value.
const char kAck = 0x06;
const char kEnq = 0x05;
const char kNak = 0x15;
// Longest idle wait of one read: nothing arrives unless written, but an idle reader must not spin.
constexpr uint kMaxIdleWaitMs = 1000;

// False when the file cannot be opened; otherwise the result of ZDXml::setContent.
bool readXml(const QString &path, QDomDocument &doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    return ZDXml::setContent(doc, &file);
}

// elementsByTagName searches every level below parent, in document order, but never includes
// parent itself.
QList<QDomElement> descendants(const QDomElement &parent, const QString &tag)
{
    QList<QDomElement> out;
    const QDomNodeList list = parent.elementsByTagName(tag);
    for (int i = 0; i < list.size(); ++i)
        out.append(list.at(i).toElement());
    return out;
}

// A whole decimal number as a 128-bit value; values beyond 64 bits are clamped, which keeps
// every comparison against 64-bit bounds right.
bool readWholeNumber(const QString &text, __int128 &value)
{
    // Only one spelling per number passes: no plus sign, spaces or leading zeros, and "-0" is
    // refused separately, so "007" or "+7" never match a range.
    static const QRegularExpression canonical(QStringLiteral("^-?(0|[1-9][0-9]*)$"));
    if (!canonical.match(text).hasMatch() || text == QLatin1String("-0"))
        return false;
    bool ok = false;
    const qint64 s = text.toLongLong(&ok);
    if (ok) {
        value = s;
        return true;
    }
    // Covers values above qint64's maximum that still fit 64 bits unsigned, such as
    // "18446744073709551615".
    const quint64 u = text.toULongLong(&ok);
    if (ok) {
        value = u;
        return true;
    }
    // Anything wider than 64 bits becomes plus or minus 2^65. For example, "99999999999999999999"
    // becomes 2^65, which is above every quint64 high bound and below no low bound, so each
    // comparison in contains comes out as it would for the true value.
    const __int128 beyond = __int128(1) << 65;
    value = text.startsWith(QLatin1Char('-')) ? -beyond : beyond;
    return true;
}

// The value must read as an int, while an unreadable minimum or maximum counts as 0. For example,
// with "1" and "10", "5" passes and "abc" fails, and with both limits empty only "0" passes.
bool withinLimits(const QString &value, const QString &minimum, const QString &maximum)
{
    if (value.isEmpty())
        return false;
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok)
        return false;
    const int low = minimum.toInt();
    const int high = maximum.toInt();
    return low <= v && v <= high;
}
}

// Items are separated by '|'. In "a:b" the numeric side becomes the key and the other side the
// value: "1:On" and "On:1" both give key "1". An item with a '-' becomes a range split at its last
// dash, so "-5-10" gives -5 to 10. Any other item is a key of its own.
void ZDOffLineOptions::parse(const QString &settingsList)
{
    m_keys.clear();
    m_ranges.clear();
    const QStringList items = settingsList.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const int colon = item.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            const QString left = item.left(colon).trimmed();
            const QString right = item.mid(colon + 1).trimmed();
            bool numeric = false;
            left.toLongLong(&numeric);
            if (numeric)
                m_keys.insert(left, right);
            else
                m_keys.insert(right, left);
            continue;
        }
        const int dash = item.lastIndexOf(QLatin1Char('-'));
        if (dash >= 0) {
            Range range;
            range.low = item.left(dash).trimmed().toLongLong();   // unreadable: 0
            range.high = item.mid(dash + 1).trimmed().toULongLong(); // unreadable: 0
            // The bounds are compared as 128-bit values, so the signed low and unsigned high
            // compare by value, and a range whose high lies below its low is dropped.
            if (__int128(range.high) >= __int128(range.low))
                m_ranges.append(range);
            continue;
        }
        const QString key = item.trimmed();
        m_keys.insert(key, key);
    }
}

// Keys match as exact strings first, so "01" never finds key "1". Ranges are tried only for
// canonical whole numbers.
bool ZDOffLineOptions::contains(const QString &value) const
{
    if (m_keys.contains(value))
        return true;
    __int128 v = 0;
    if (m_ranges.isEmpty() || !readWholeNumber(value, v))
        return false;
    const quint64 signedMax = quint64(std::numeric_limits<qint64>::max());
    // Example: for the range 5 to 10, "3" fails the low bound, "7" is admitted and "11" falls
    // through to the next range.
    for (const Range &range : m_ranges) {
        if (v < __int128(range.low))
            continue;
        // A high bound beyond the signed range admits every value from the low bound up.
        if (range.high > signedMax || v <= __int128(range.high))
            return true;
    }
    return false;
}

// m_dataFormatText is four empty entries, "Data Format 0:;\r\n" through "Data Format 3:;\r\n". The
// label length is 15 - 1 = 14, the length of "Data Format 0:" once the ";\r\n" is split off, which
// is how addDataFormat tells an empty entry from a filled one.
ZDOffLineAdaptor::ZDOffLineAdaptor(QObject *parent) : IDataStreamReadWrite(parent)
{
    frameSize = 512;
    adaptorType = Adaptor_OffLine;
    for (int i = 0; i < 4; ++i)
        m_dataFormatText += QStringLiteral("Data Format %1:;\r\n").arg(i);
    m_dataFormatLabelLength = QStringLiteral("Data Format 0:;").size() - 1;
}

ZDOffLineAdaptor::~ZDOffLineAdaptor() = default;

// The order matters: loadDeviceConfiguration copies the not-supported and query ids and the
// control types into each setting. Missing list or page files just leave those empty, so only the
// configuration file decides the result.
bool ZDOffLineAdaptor::loadDevice(const QString &deviceConfigFile, const QString &offLineListFile)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_deviceConfigFile = deviceConfigFile;
    m_offLineListFile = offLineListFile;
    loadOffLineList();
    loadPageControlTypes();
    return loadDeviceConfiguration();
}

// The root must be "offline". Under it, only the NotSupported and Query groups are read. Each
// child's trimmed id attribute is stored, and a child without one adds the empty string.
void ZDOffLineAdaptor::loadOffLineList()
{
    m_notSupportedIds.clear();
    m_queryIds.clear();
    QDomDocument doc;
    if (!readXml(m_offLineListFile, doc))
        return;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("offline"))
        return;
    for (QDomElement group = root.firstChildElement(); !group.isNull(); group = group.nextSiblingElement()) {
        QMap<QString, QString> *ids = nullptr;
        if (group.tagName() == QLatin1String("NotSupported"))
            ids = &m_notSupportedIds;
        else if (group.tagName() == QLatin1String("Query"))
            ids = &m_queryIds;
        else
            continue;
        for (QDomElement e = group.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString id = e.attribute(QStringLiteral("id")).trimmed();
            ids->insert(id, id);
        }
    }
}

// Page files are looked for in a "pages" folder beside the offline list: "/data/offline.xml" gives
// "/data/pages/<name>.xml". A path without '/' loads nothing. An Id found again in a later file
// replaces the earlier control type.
void ZDOffLineAdaptor::loadPageControlTypes()
{
    m_controlTypes.clear();
    const int slash = m_offLineListFile.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    const QString folder = m_offLineListFile.left(slash);
    for (const char *page : ZDCatalog::kPageNames) {
        QDomDocument doc;
        if (!readXml(QStringLiteral("%1/pages/%2.xml").arg(folder, QLatin1String(page)), doc))
            continue;
        QDomElement root = doc.documentElement();
        QList<QDomElement> pagesList = descendants(root, QStringLiteral("Pages"));
        // descendants never returns its own starting element, so a root that is itself a Pages
        // element is added by hand.
        if (root.tagName() == QLatin1String("Pages"))
            pagesList.prepend(root);
        for (const QDomElement &pages : pagesList)
            for (const QDomElement &pageElement : descendants(pages, QStringLiteral("Page")))
                for (const QDomElement &group : descendants(pageElement, QStringLiteral("Group")))
                    for (const QDomElement &item : descendants(group, QStringLiteral("Item"))) {
                        const QString id = item.attribute(QStringLiteral("Id"));
                        const QString type = item.attribute(QStringLiteral("ControlType"));
                        if (!id.isEmpty() && !type.isEmpty())
                            m_controlTypes.insert(id, type);
                    }
    }
}

void ZDOffLineAdaptor::clearSettings()
{
    m_settings.clear();
    m_settingsListReply.clear();
    m_defaultReply.clear();
}

// Each child of the root is one setting, and for a repeated tag the last one wins. Clearing first
// means a failed load leaves no settings and empty list replies.
bool ZDOffLineAdaptor::loadDeviceConfiguration()
{
    clearSettings();
    QDomDocument doc;
    if (!readXml(m_deviceConfigFile, doc))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("DeviceConfiguration"))
        return false;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        OffLineSetting s;
        for (QDomElement f = e.firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
            const QString tag = f.tagName();
            const QString text = f.text().trimmed();
            if (tag == QLatin1String("CommandName"))
                s.commandName = text;
            else if (tag == QLatin1String("SettingsList"))
                s.settingsList = text;
            else if (tag == QLatin1String("Default"))
                s.defaultValue = s.currentValue = text;
            else if (tag == QLatin1String("Minimum"))
                s.minimum = text;
            else if (tag == QLatin1String("Maximum"))
                s.maximum = text;
        }
        // Commands are split at six characters in answerCommands, so any other code length could
        // never be addressed.
        if (s.commandName.size() != 6)
            continue;
        s.notSupported = m_notSupportedIds.contains(s.commandName);
        s.queryOnly = m_queryIds.contains(s.commandName);
        // With no default given, the two data-format queries start as the four empty entries of
        // m_dataFormatText.
        if (s.defaultValue.isEmpty()
            && (s.commandName == QLatin1String("DFMQCU") || s.commandName == QLatin1String("DFMQFA")))
            s.defaultValue = s.currentValue = m_dataFormatText;
        s.controlType = m_controlTypes.value(s.commandName);
        m_settings.insert(s.commandName, s);
    }
    // Both are forced with the flag set. Either branch of setSettingValue then keeps them out of
    // every list body, while direct queries still answer them.
    setSettingValue(QStringLiteral("BUFQRY"), 1048576, true);
    setSettingValue(QStringLiteral("DLPQSZ"), 500, true);
    // The settings-list and default replies never change after loading, so they are built once.
    // The current list is built for each "*" request, because write commands change it.
    m_settingsListReply = makeReply(listBody(ListField::SettingsList));
    m_defaultReply = makeReply(listBody(ListField::Default));
    return true;
}

// For an existing code only the current value changes, and flag goes to notSupported. For a new
// code flag goes to queryOnly, and the default equals the value.
void ZDOffLineAdaptor::setSettingValue(const QString &code, qint64 number, bool flag)
{
    const QString text = QString::number(number);
    auto it = m_settings.find(code);
    if (it != m_settings.end()) {
        it->currentValue = text;
        it->notSupported = flag;
        return;
    }
    OffLineSetting s;
    s.commandName = code;
    s.defaultValue = s.currentValue = text;
    s.queryOnly = flag;
    m_settings.insert(code, s);
}

// Consecutive codes sharing their first three characters are written as a group. For example,
// ABCDEF=1, ABCXYZ=2 and DEFGHI=3 give "ABCDEF1<ACK>,XYZ2<ACK>;DEFGHI3<ACK>;". With no settings
// the body is just ";".
QString ZDOffLineAdaptor::listBody(ListField field) const
{
    QString body;
    QString tag;
    bool first = true;
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it) {
        const OffLineSetting &s = it.value();
        if (s.notSupported || s.queryOnly)
            continue;
        if (field == ListField::Current && s.commandName == QLatin1String("DFMADD"))
            continue;
        const QString &value = field == ListField::SettingsList ? s.settingsList
                             : field == ListField::Default      ? s.defaultValue
                                                                : s.currentValue;
        const QString code = s.commandName;
        if (first) {
            body += code;
            tag = code.left(3);
            first = false;
        } else if (code.left(3) == tag) {
            body += QLatin1Char(',') + code.mid(3);
        } else {
            body += QLatin1Char(';') + code;
            tag = code.left(3);
        }
        body += value + QLatin1Char(kAck);
    }
    return body + QLatin1Char(';');
}

QByteArray ZDOffLineAdaptor::makeReply(const QString &body) const
{
    // The literal is split so that the \x01 escape does not take in the '0' characters after it.
    // The 7-byte header is 0x02, 0x01, "0000" and '@'.
    QByteArray frame("\x02\x01" "0000@", 7);
    frame += body.toUtf8();
    frame += ";\x03";
    return frame;
}

// ';' separates groups and ',' separates entries, and later entries take the first entry's
// three-character prefix. For example, "ABCDEF1,XYZ2;GHIJKL" gives "ABCDEF1", "ABCXYZ2" and
// "GHIJKL". Bytes from a NUL onward are dropped, and empty parts are skipped.
QStringList ZDOffLineAdaptor::splitCommands(const QByteArray &body)
{
    QStringList commands;
    for (const QByteArray &group : body.split(';')) {
        QString tag;
        bool first = true;
        for (const QByteArray &raw : group.split(',')) {
            const int zero = raw.indexOf('\0');
            const QString part = QString::fromUtf8(zero >= 0 ? raw.left(zero) : raw);
            if (part.isEmpty())
                continue;
            if (first) {
                commands.append(part);
                tag = part.left(3);
                first = false;
            } else {
                commands.append(tag + part);
            }
        }
    }
    return commands;
}

// The query markers and query-only settings always pass. Numeric controls must fall within the
// limits. List controls must be non-empty and match an option key, a range or the limits. Any
// other control type accepts every value.
bool ZDOffLineAdaptor::isValueAccepted(OffLineSetting &s, const QString &value) const
{
    if (value == QLatin1String("*") || value == QLatin1String("^") || value == QLatin1String("&"))
        return true;
    if (s.queryOnly)
        return true;
    static const QStringList numericControls = {QStringLiteral("SpinBox"), QStringLiteral("ToggleButton"),
                                                QStringLiteral("SpinSlider"), QStringLiteral("DoubleSpinBox"),
                                                QStringLiteral("DoubleSlider")};
    static const QStringList listControls = {QStringLiteral("ComboBox"), QStringLiteral("COMBOBOXCUSTOM"),
                                             QStringLiteral("Radio")};
    if (numericControls.contains(s.controlType))
        return withinLimits(value, s.minimum, s.maximum);
    if (listControls.contains(s.controlType)) {
        if (value.isEmpty())
            return false;
        // The options are parsed on first use and kept in the setting, which is why it is taken by
        // non-const reference.
        if (s.options.isEmpty())
            s.options.parse(s.settingsList);
        if (s.options.contains(value))
            return true;
        return withinLimits(value, s.minimum, s.maximum);
    }
    return true;
}

// A rule's leading digit picks the entry, and a non-digit picks entry 0. For example, "1X" turns
// "Data Format 1:" into "Data Format 1:1X", and a later "1Y" makes it "Data Format 1:1X|1Y". A
// digit beyond the entries present, such as '7', is skipped.
void ZDOffLineAdaptor::addDataFormat(const QString &rules)
{
    auto it = m_settings.find(QStringLiteral("DFMQCU"));
    if (it == m_settings.end())
        return;
    QStringList entries = it->currentValue.split(QStringLiteral(";\r\n"), Qt::SkipEmptyParts);
    for (const QString &part : rules.split(QLatin1Char('|'))) {
        if (part.isEmpty())
            continue;
        const int n = part.at(0).isDigit() ? part.at(0).digitValue() : 0;
        if (n < 0 || n >= entries.size())
            continue;
        if (entries[n].size() > m_dataFormatLabelLength)
            entries[n] += QLatin1Char('|');
        entries[n] += part;
    }
    QString joined;
    for (const QString &entry : entries)
        joined += entry + QStringLiteral(";\r\n");
    it->currentValue = joined;
}

// Each command is six characters of code followed by its value, and the reply groups codes by
// prefix the way listBody does. For example, with ABCDEF a SpinBox limited to 0 and 10, "ABCDEF5"
// answers "ABCDEF5<ACK>" and "ABCDEF20" answers "ABCDEF20<NAK>".
QString ZDOffLineAdaptor::answerCommands(const QStringList &commands)
{
    QString body;
    QString tag;
    bool first = true;
    for (const QString &command : commands) {
        const QString code = command.left(6);
        const QString value = command.mid(6);
        QString written;
        if (first) {
            written = code;
            tag = code.left(3);
            first = false;
        } else if (code.startsWith(tag)) {
            written = QLatin1Char(',') + code.mid(3);
        } else {
            written = QLatin1Char(';') + code;
            tag = code.left(3);
        }
        auto it = m_settings.find(code);
        if (it == m_settings.end()) {
            auto lua = m_settings.find(QStringLiteral("LUAQRY"));
            // LUACLR has no setting of its own: when LUAQRY exists it empties LUAQRY and is
            // acknowledged, and otherwise it is unknown.
            if (code == QLatin1String("LUACLR") && lua != m_settings.end()) {
                lua->currentValue.clear();
                body += written + QLatin1Char(kAck);
            } else {
                body += written + QLatin1Char(kEnq);
            }
        } else {
            OffLineSetting &s = it.value();
            if (isValueAccepted(s, value)) {
                QString answer;
                if (value == QLatin1String("*")) {
                    answer = s.currentValue;
                } else if (value == QLatin1String("^")) {
                    answer = s.settingsList;
                } else if (value == QLatin1String("&")) {
                    answer = s.defaultValue;
                } else {
                    // A query-only setting keeps its value, but the write is still acknowledged,
                    // with the stored value as the answer.
                    if (!s.queryOnly)
                        s.currentValue = value;
                    answer = s.currentValue;
                }
                body += written + answer + QLatin1Char(kAck);
            } else {
                body += written + value + QLatin1Char(kNak);
            }
        }
        // Side effects follow every entry, whatever its status.
        if (code == QLatin1String("DFMADD")) {
            // This uses the stored value, which is the new one when it was accepted and the old
            // one after a kNak.
            if (it != m_settings.end())
                addDataFormat(it->currentValue);
        } else if (code == QLatin1String("DFMCAL")) {
            auto q = m_settings.find(QStringLiteral("DFMQCU"));
            if (q != m_settings.end())
                q->currentValue = m_dataFormatText;
        } else if (code == QLatin1String("LUAADD") && value.isEmpty()) {
            auto q = m_settings.find(QStringLiteral("LUAQRY"));
            if (q != m_settings.end())
                q->currentValue.clear();
        }
    }
    return body;
}

bool ZDOffLineAdaptor::write(const QByteArray &data)
{
    // A keep-alive is taken without an answer, as a device does.
    static const QByteArray keepAliveCode("KEPALV");
    // The size check guarantees six bytes for the code, which sits at offsets 7 to 12.
    if (data.startsWith("\x7E\x07") && data.size() >= 13 && data.mid(7, 6) == keepAliveCode)
        return true;

    // The literal is split so that \x01 stays one byte. The body then starts one byte past this
    // six-byte header, where a request carries its '@'.
    static const QByteArray header("\x7E\x01" "0000", 6);
    const int start = data.indexOf(header);
    if (start < 0)
        return false;
    const int bodyStart = start + 7;
    const int end = data.lastIndexOf(";\x03");
    // Example: "\x7E\x01" "0000@*;\x03" gives a header at 0, a body starting at 7 and an end at 8,
    // so the body is "*". A body with no bytes at all is refused.
    if (end < 0 || end <= bodyStart)
        return false;
    const QByteArray body = data.mid(bodyStart, end - bodyStart);

    std::lock_guard<std::mutex> lock(m_lock);
    // Every answer is appended, so several writes before a read yield consecutive frames in one
    // buffer.
    if (body == "*")
        m_pendingReply += makeReply(listBody(ListField::Current));
    else if (body == "^")
        m_pendingReply += m_settingsListReply;
    else if (body == "&")
        m_pendingReply += m_defaultReply;
    else
        m_pendingReply += makeReply(answerCommands(splitCommands(body)));
    return true;
}

// Returns at once with no waiting. For example, with 20 bytes pending and nBuffer 8 it copies 8
// bytes and leaves 12 for the next read.
uint ZDOffLineAdaptor::read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time)
{
    Q_UNUSED(reponse_time);
    std::lock_guard<std::mutex> lock(m_lock);
    if (nBuffer <= 0 || !pszBuffer || m_pendingReply.isEmpty())
        return 0;
    const int n = qMin(nBuffer, m_pendingReply.size());
    memcpy(pszBuffer, m_pendingReply.constData(), size_t(n));
    m_pendingReply.remove(0, n);
    return uint(n);
}

// The wait is capped, so a reponse_time of 5000 waits at most 1000 ms. It ends early on m_wake if
// an interrupt is pending or a reply has appeared. takeReadInterrupt runs however the wait ended,
// and the whole pending buffer is appended to data, with the count (0 if none) returned.
int ZDOffLineAdaptor::takePending(QByteArray &data, uint waitMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Replies exist only after a write; an idle reader waits (bounded) rather than spinning.
    if (m_pendingReply.isEmpty()) {
        const auto wait = std::chrono::milliseconds(qMin(waitMs, kMaxIdleWaitMs));
        m_wake.wait_for(lock, wait, [this] { return readInterruptPending() || !m_pendingReply.isEmpty(); });
    }
    takeReadInterrupt();
    const int n = m_pendingReply.size();
    data.append(m_pendingReply);
    m_pendingReply.clear();
    return n;
}

int ZDOffLineAdaptor::read_ex(QByteArray &data, uint reponse_time, uint interval, uint *error)
{
    Q_UNUSED(interval);
    Q_UNUSED(error);
    return takePending(data, reponse_time);
}

int ZDOffLineAdaptor::read_until(QByteArray &data, uint reponse_time, uint interval, const char *pat, int patLen,
                                 uint *error)
{
    Q_UNUSED(interval);
    Q_UNUSED(pat);
    Q_UNUSED(patLen);
    Q_UNUSED(error);
    return takePending(data, reponse_time);
}

// Only the settings and the prebuilt replies are cleared, and replies already pending stay
// readable.
bool ZDOffLineAdaptor::close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    clearSettings();
    return true;
}

bool ZDOffLineAdaptor::is_open()
{
    return true;
}

bool ZDOffLineAdaptor::reopen()
{
    return true;
}

bool ZDOffLineAdaptor::update_firmware(const QString &, void *, int, uint *)
{
    return false;
}

// Drops any replies not yet read.
int ZDOffLineAdaptor::clean(int)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pendingReply.clear();
    return 0;
}

// An unknown code yields an empty string.
QString ZDOffLineAdaptor::currentValue(const QString &code) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_settings.value(code).currentValue;
}

void ZDOffLineAdaptor::wakeReader()
{
    // Notifying under m_lock means that a reader which has checked its condition but not yet slept
    // cannot miss this wake.
    std::lock_guard<std::mutex> lock(m_lock);
    m_wake.notify_all();
}

} // namespace zdkit
