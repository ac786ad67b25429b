// The settings synchronisation of the command model: the three list queries, the four steps that
// amend the lists (extra values, corrections, lengths, sizes), the values derived from them (image
// settings, aiming position, decode-area ranges, Lua support, ATLSLP) and the re-synchronisation
// that reports which current values changed. Runs in the calling thread; every exchange goes
// through the connection object with the model's lock released.

#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDSplit.h"

#include "base/ZDSettings.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>
#include <mutex>

namespace {

// Every exchange in this file waits at most 60 seconds.
constexpr int kExchangeTimeoutMs = 60000;
// Every synchronisation step stops at once on this result and hands it up, and syncSettings then
// returns false.
constexpr int kAbandoned = SendResult_Discarded;
// Appended to each stored value so that the value looks like an acknowledged device reply.
const char kAck = 0x06;

// Compared whole by applyIppSetCorrection; only an exact match is replaced by kIppSetRight.
const QByteArray kIppSetWrong = "0ZI8ZS1ZF0AB0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA";
const QByteArray kIppSetRight = "0ZI8ZS0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA";

// Index i pairs with bounds[i] in adjustDecodeAreaRanges: y, height minus y, x, width minus x.
const char *const kAreaCmds[4] = {"CADATP", "CADABT", "CADALF", "CADARG"};

// Returns 0 unless intValue stores a value for the key.
int splitInt(const ZDSplit &split, const char *key)
{
    int v = 0;
    split.intValue(QLatin1String(key), v);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Exchanges and list edits

int ZDDeviceCommand::query(const QString &code, QByteArray &value, EDataResult &result)
{
    // With no connector the result is NAK and the error is SendResult_NoConnection. Otherwise the
    // code is sent with a leading '@', and the connector's error comes back.
    QPointer<ZDDeviceConnector> c = m_connector;
    if (!c) {
        result = DataResult_NAK;
        return SendResult_NoConnection;
    }
    int error = 0;
    result = c->sendCmd(Protocol_7E01, QLatin1Char('@') + code, value, QByteArray(), &error, kExchangeTimeoutMs);
    return error;
}

int ZDDeviceCommand::mapQuery(const QString &text, QMap<QString, QByteArray> &map, bool &ok)
{
    // The text is sent as given, so callers add the '@' themselves.
    QPointer<ZDDeviceConnector> c = m_connector;
    if (!c) {
        ok = false;
        return SendResult_NoConnection;
    }
    int error = 0;
    ok = c->sendCmdTagMap(Protocol_7E01, text, map, &error, kExchangeTimeoutMs);
    return error;
}

int ZDDeviceCommand::queryList(const char *text, List which, bool &ok)
{
    QPointer<ZDDeviceConnector> c = m_connector;
    if (!c) {
        ok = false;
        return SendResult_NoConnection;
    }
    // The list is replaced only by a reply that parses; a copy keeps the lock off the exchange.
    DataStreamTagList tags = [&] { std::lock_guard<std::mutex> l(m_lock); return list(which); }();
    int error = 0;
    ok = c->sendCmdTags(Protocol_7E01, QString::fromLatin1(text), tags, &error, kExchangeTimeoutMs);
    // The lock is taken again only after the exchange. An empty list afterwards counts as failure
    // even when the reply parsed, so syncSettings stops.
    std::lock_guard<std::mutex> lock(m_lock);
    if (ok)
        list(which) = tags;
    ok = ok && !list(which).isEmpty();
    return error;
}

void ZDDeviceCommand::storeAcked(List which, const QString &cmd, const QByteArray &value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // ZDUpdateTags gets the value followed by ACK.
    ZDUpdateTags(list(which), cmd, value + kAck);
}

void ZDDeviceCommand::applyIppSetCorrection(List which)
{
    // Some firmware reports this IPP SET value wrongly; the first such entry is put right.
    std::lock_guard<std::mutex> lock(m_lock);
    // Only the first IPP SET entry holding exactly the wrong value is replaced.
    for (auto &tag : list(which)) {
        if (tag.first != QLatin1String("IPP"))
            continue;
        for (auto &sub : tag.second)
            if (sub.name == QLatin1String("SET") && sub.data == kIppSetWrong) {
                sub.data = kIppSetRight;
                return;
            }
    }
}

QByteArray ZDDeviceCommand::yuvCorrected(const QByteArray &value) const
{
    // A YUV420 image is reported with the height of its whole buffer, 3/2 of the picture's.
    const QString format = QString::fromUtf8(listValue(List::Default, QStringLiteral("IMGFMT")));
    // Only the YUV420 format, named as text or as "1", is corrected; all other formats pass
    // through unchanged.
    if (format != QLatin1String("YUV420") && format != QLatin1String("1"))
        return value;
    const ZDSplit split(QString::fromUtf8(value));
    const int w = splitInt(split, "W");
    // Integer division runs first. Example: "640W720H" becomes "640W480H", and H 721 also gives
    // 480. Any key other than W and H is dropped.
    const int h = splitInt(split, "H") / 3 * 2;
    return QStringLiteral("%1W%2H").arg(w).arg(h).toUtf8();
}

// Returns the error of the last code sent and stops only when an exchange is abandoned. A non-ACK
// result is logged and leaves the list unchanged.
int ZDDeviceCommand::queryInto(std::initializer_list<const char *> codes, List which, const char *failText)
{
    int error = 0;
    for (const char *code : codes) {
        QByteArray value;
        EDataResult result;
        error = query(QLatin1String(code), value, result);
        if (error == kAbandoned)
            return kAbandoned;
        if (result == DataResult_ACK)
            storeAcked(which, QLatin1String(code), value);
        else
            qDebug() << failText << code;
    }
    return error;
}

int ZDDeviceCommand::mapQueryInto(const QStringList &ids, List which, bool yuvRule, const char *failText,
                                  bool noteLua)
{
    // Like queryInto, but for multi-value queries. The YUV rule touches only IMGGWH. With noteLua
    // set, a reply holding LUAQRY sets m_luaState to 2.
    int error = 0;
    for (const QString &id : ids) {
        QMap<QString, QByteArray> map;
        bool ok = false;
        error = mapQuery(QLatin1Char('@') + id, map, ok);
        if (error == kAbandoned)
            return kAbandoned;
        if (!ok) {
            qDebug() << failText << id;
            continue;
        }
        if (noteLua && map.contains(QStringLiteral("LUAQRY"))) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_luaState = 2;
        }
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QByteArray value = yuvRule && it.key() == QLatin1String("IMGGWH") ? yuvCorrected(it.value())
                                                                                     : it.value();
            storeAcked(which, it.key(), value);
        }
    }
    return error;
}

// ---------------------------------------------------------------------------------------------
// Synchronisation

bool ZDDeviceCommand::syncSettings(bool full)
{
    // A full run needs the Range, Default and Current lists in that order; a partial run refreshes
    // only Current. A failed list stops the run.
    bool ok = false;
    if (full) {
        queryList("@^", List::Range, ok);
        if (!ok)
            return false;
        queryList("@&", List::Default, ok);
        if (!ok)
            return false;
    }
    queryList("@*", List::Current, ok);
    if (!ok)
        return false;
    if (!full)
        return true;
    // The steps run in this order. Only an abandoned exchange stops them; other errors are ignored
    // here.
    if (syncSyncCmds() == kAbandoned || syncGetLenCmds() == kAbandoned || syncExtendData() == kAbandoned
        || syncResizeCmds() == kAbandoned)
        return false;
    syncConfigLibs();
    return true;
}

int ZDDeviceCommand::syncSyncCmds()
{
    // IMGFMT goes into the Default list first, because yuvCorrected reads it there when the sync
    // commands bring IMGGWH.
    const int error = queryInto({"DFMQFA", "IMGFMT"}, List::Default, "syncSettingsEx fail 1:");
    if (error == kAbandoned)
        return kAbandoned;
    applyIppSetCorrection(List::Default);
    const QStringList ids = ZDDeviceConfigs::instance()->syncCmds;
    qDebug() << "syncSyncCmds..." << ids;
    const int last = mapQueryInto(ids, List::Range, true, "syncSettingsEx fail 3:");
    // With no ids, mapQueryInto returns 0, so the error of the first two queries is reported
    // instead.
    return ids.isEmpty() ? error : last;
}

int ZDDeviceCommand::syncGetLenCmds()
{
    const QStringList ids = ZDDeviceConfigs::instance()->getLenCmds();
    // All ids go into one frame. An id that cannot be added is logged and left out of the frame.
    ZDDataStreamMaker maker(Protocol_7E01);
    for (const QString &id : ids)
        if (!maker.addCmd(id, QByteArray(), false))
            qDebug() << "Add SyncGetLenCmds fail!" << id;
    const QByteArray frame = maker.toByteArray(false);
    QPointer<ZDDeviceConnector> c = m_connector;
    // The connector is checked only after the frame is built; without one, nothing is sent.
    if (!c)
        return SendResult_NoConnection;
    QByteArray reply;
    int error = 0;
    if (!c->sendRaw(frame, reply, &error, kExchangeTimeoutMs)) {
        if (error != kAbandoned)
            qDebug() << "Send SyncGetLenCmds fail!" << reply;
        return error;
    }
    const ZDDataStreamParser parser(reply, DataType_Reply);
    // Each acknowledged value is stored in the configs under its full name; other replies are
    // skipped.
    for (const auto &tag : parser.getTagList())
        for (const auto &sub : tag.second) {
            QByteArray value;
            if (ZDParseDataStreamResult(sub.data, value, Protocol_7E01) == DataResult_ACK)
                ZDDeviceConfigs::instance()->setGetLenValue(tag.first + sub.name, QString::fromUtf8(value));
        }
    return error;
}

int ZDDeviceCommand::syncExtendData()
{
    // Here DFMQCU and IMGFMT are stored in the Current list, not in Default.
    int error = queryInto({"DFMQCU", "IMGFMT"}, List::Current, "syncSettingsEx fail 2:");
    if (error == kAbandoned)
        return kAbandoned;
    applyIppSetCorrection(List::Current);
    const QStringList ids = ZDDeviceConfigs::instance()->syncExtendData;
    if (!ids.isEmpty())
        error = mapQueryInto(ids, List::Current, false, "syncExtendData fail 3:", true);
    if (error == kAbandoned)
        return kAbandoned;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A state of 2, set when a reply held LUAQRY, stays. Only the initial 0 moves to 1.
        if (m_luaState == 0)
            m_luaState = 1;
    }
    // Vision devices are never asked for ATLSLP.
    if (!m_visionDevice.load())
        queryATLSLP();
    return error;
}

void ZDDeviceCommand::queryATLSLP()
{
    {
        // The state is set to 0 before the exchange, so a failed query leaves it at 0 and later
        // calls return here.
        std::lock_guard<std::mutex> lock(m_lock);
        // After a query without result the device is not asked again.
        if (m_atlslpState == 0)
            return;
        m_atlslpState = 0;
    }
    QMap<QString, QByteArray> map;
    bool ok = false;
    mapQuery(QStringLiteral("@ATLSLP*"), map, ok);
    if (!ok || !map.contains(QStringLiteral("ATLSLP")))
        return;
    // On success the device value is also stored as the imported value, and the changed mark is
    // cleared.
    std::lock_guard<std::mutex> lock(m_lock);
    m_atlslpChanged = false;
    m_atlslpState = 1;
    m_atlslpDevice = QString::fromUtf8(map.value(QStringLiteral("ATLSLP")));
    m_atlslpImported = m_atlslpDevice;
}

int ZDDeviceCommand::syncResizeCmds()
{
    // The image size and the area ranges are recomputed even when no ids are configured; the
    // method then returns 0.
    const QStringList ids = ZDDeviceConfigs::instance()->resizeCmds;
    const int error = mapQueryInto(ids, List::Current, false, "syncSettingsEx fail 3:");
    if (error == kAbandoned)
        return kAbandoned;
    loadImageSize();
    adjustDecodeAreaRanges();
    return ids.isEmpty() ? 0 : error;
}

void ZDDeviceCommand::loadImageSize()
{
    if (!isCmdSupported(QStringLiteral("IMGGWH")))
        return;
    // Reads W and H from the Range list's IMGGWH, the YUV-corrected value that syncSyncCmds
    // stored.
    const ZDSplit split(QString::fromUtf8(listValue(List::Range, QStringLiteral("IMGGWH"))));
    std::lock_guard<std::mutex> lock(m_lock);
    split.intValue(QStringLiteral("W"), m_imageSettings.imageWidth);
    split.intValue(QStringLiteral("H"), m_imageSettings.imageHeight);
}

void ZDDeviceCommand::adjustDecodeAreaRanges()
{
    if (!isCmdSupported(QStringLiteral("AMLQRY")))
        return;
    // The aiming point starts from the current AMLQRY value. AMLADJ moves it: T subtracts from y
    // or else B adds to it, and L subtracts from x or else R adds to it. Example: W 320, H 240
    // with T 10 and R 5 gives x 325, y 230.
    const ZDSplit aiming(currentValueString(QStringLiteral("AMLQRY")));
    int x = splitInt(aiming, "W");
    int y = splitInt(aiming, "H");
    const ZDSplit adjust(currentValueString(QStringLiteral("AMLADJ")));
    int v = 0;
    if (adjust.intValue(QStringLiteral("T"), v))
        y -= v;
    else if (adjust.intValue(QStringLiteral("B"), v))
        y += v;
    if (adjust.intValue(QStringLiteral("L"), v))
        x -= v;
    else if (adjust.intValue(QStringLiteral("R"), v))
        x += v;

    // Default values are read before the lock is taken.
    QByteArray origins[4];
    for (int i = 0; i < 4; ++i)
        origins[i] = defaultValue(QLatin1String(kAreaCmds[i]));
    std::lock_guard<std::mutex> lock(m_lock);
    m_aimingX = x;
    m_aimingY = y;
    // The first ranges seen stay the starting point, so repeated adjustments do not compound.
    for (int i = 0; i < 4; ++i)
        if (m_areaRangeOrigins[i].isEmpty())
            m_areaRangeOrigins[i] = origins[i];
    // The bounds are clamped at 0. Example: a 640x480 image with aiming point (325, 230) gives
    // 230, 250, 325 and 315.
    const int bounds[4] = {y, qMax(0, m_imageSettings.imageHeight - y), x, qMax(0, m_imageSettings.imageWidth - x)};
    for (int i = 0; i < 4; ++i) {
        // Only an origin of the form "a-b" is adjusted, and its upper part is replaced. Example:
        // "0-480" with bound 230 becomes "0-230".
        QList<QByteArray> parts = m_areaRangeOrigins[i].split('-');
        if (m_areaRangeOrigins[i].isEmpty() || parts.size() != 2)
            continue;
        parts[1] = QByteArray::number(bounds[i]);
        // Written straight into m_rangeTags while the lock is still held.
        ZDUpdateTags(m_rangeTags, QLatin1String(kAreaCmds[i]), parts.join('-') + kAck);
    }
}

void ZDDeviceCommand::loadImageSettings()
{
    if (!isCmdSupported(QStringLiteral("IMGGET")))
        return;
    loadImageSize();
    ZDSettings *settings = ZDSettings::instance();
    // The saved picks are stored as a comma-separated list in the order T, R, F, Q, I. The list is
    // padded with "0" to five entries so each index below exists.
    QStringList saved = settings->value(QStringLiteral("cmd"), QStringLiteral("IMGGET"), QStringLiteral("0,0,0,0,0"))
                            .toString()
                            .split(QLatin1Char(','));
    while (saved.size() < 5)
        saved.append(QStringLiteral("0"));
    const int interval = settings->value(QStringLiteral("interval"), QStringLiteral("IMGGET"), 500).toInt();
    const int zoom = settings->value(QStringLiteral("zoom"), QStringLiteral("IMGGET"), 0).toInt();

    const QString get = QString::fromUtf8(defaultValue(QStringLiteral("IMGGET")));
    const QByteArray trigger = defaultValue(QStringLiteral("IMGTGT"));
    const QByteArray jpeg = defaultValue(QStringLiteral("IMGJGT"));
    const QByteArray big = defaultValue(QStringLiteral("IMGBGT"));

    ImageSettings s;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        s = m_imageSettings;
    }
    // Keeps the saved pick when it is allowed, else the first value. Example: values {0, 1, 2}
    // with a saved "5" give "0".
    auto choose = [](const QStringList &values, const QString &wanted) {
        return values.contains(wanted) ? wanted : values.first();
    };
    if (!get.isEmpty()) {
        const ZDSplit split(get);
        struct Letter { const char *key; QStringList *values; QString *chosen; int saved; };
        const Letter letters[4] = {{"T", &s.getTValues, &s.getT, 0},
                                   {"R", &s.getRValues, &s.getR, 1},
                                   {"F", &s.getFValues, &s.getF, 2},
                                   {"Q", &s.getQValues, &s.getQ, 3}};
        for (const Letter &l : letters) {
            l.values->clear();
            if (!split.rangeValues(QLatin1String(l.key), *l.values) || l.values->isEmpty())
                continue;
            // With IMGBGT present, T also allows 255.
            if (l.values == &s.getTValues && !big.isEmpty())
                l.values->append(QStringLiteral("255"));
            *l.chosen = choose(*l.values, saved.at(l.saved));
        }
        s.getIValues.clear();
        split.rangeValues(QStringLiteral("I"), s.getIValues);
        if (s.getIValues.isEmpty() && s.getTValues.contains(QStringLiteral("3")))
            s.getIValues = QStringList{QStringLiteral("0")};
        if (!s.getIValues.isEmpty())
            s.getI = choose(s.getIValues, saved.at(4));
    }
    // The last allowed T value within the limit, scanned from the end.
    auto lastWithin = [](const QByteArray &range, int limit, QString &chosen) {
        QStringList values;
        ZDSplit(QString::fromUtf8(range)).rangeValues(QStringLiteral("T"), values);
        // Example: values {1, 2, 4, 8} with limit 5 give "4". With no value within the limit, the
        // chosen value stays as it was.
        for (int i = values.size() - 1; i >= 0; --i)
            if (values.at(i).toInt() <= limit) {
                chosen = values.at(i);
                return;
            }
    };
    if (!trigger.isEmpty()) {
        s.triggerSupported = true;
        lastWithin(trigger, s.triggerTLimit, s.triggerT);
    }
    if (!jpeg.isEmpty()) {
        s.jpegSupported = true;
        lastWithin(jpeg, s.jpegTLimit, s.jpegT);
    }
    if (!big.isEmpty()) {
        const ZDSplit split(QString::fromUtf8(big));
        s.bigFValues.clear();
        s.bigQValues.clear();
        split.rangeValues(QStringLiteral("F"), s.bigFValues);
        split.rangeValues(QStringLiteral("Q"), s.bigQValues);
        // An empty F or Q range becomes {0}, so the lists are never empty.
        if (s.bigFValues.isEmpty())
            s.bigFValues = QStringList{QStringLiteral("0")};
        if (s.bigQValues.isEmpty())
            s.bigQValues = QStringList{QStringLiteral("0")};
    }
    s.interval = interval;
    s.zoom = zoom;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The size may have been read meanwhile; the rest is ours.
        s.imageWidth = m_imageSettings.imageWidth;
        s.imageHeight = m_imageSettings.imageHeight;
        m_imageSettings = s;
    }
    // The worker receives a copy of the new settings, but only if one is attached.
    if (ZDDeviceCommandThread *worker = m_worker.load())
        worker->setImageParams(s);
}

bool ZDDeviceCommand::syncSettingsEx(bool emitChanged, bool bEmitValueChanged)
{
    // The exchange below may outlive this object; `self` is checked before any member is touched.
    QPointer<ZDDeviceCommand> self(this);
    QPointer<ZDDeviceConnector> c = m_connector;
    if (!c)
        return false;
    DataStreamTagList fresh;
    int error = 0;
    if (!c->sendCmdTags(Protocol_7E01, QStringLiteral("@*"), fresh, &error, kExchangeTimeoutMs) || !self)
        return false;
    QStringList names;
    {
        DataStreamTagList changed;
        DataStreamTagList missing;
        std::lock_guard<std::mutex> lock(m_lock);
        // Compares the fresh list with the stored current list; `missing` decides whether any
        // names are reported.
        ZDCompareTags(fresh, m_currentTags, changed, missing, true);
        // A command the list never had is taken in only by the next full synchronisation; until
        // then nothing is reported.
        if (missing.isEmpty())
            for (const auto &tag : changed)
                for (const auto &sub : tag.second)
                    names.append(tag.first + sub.name);
    }
    // Each step stops on an abandoned exchange; the names found above are then not emitted.
    if (mapQueryInto(ZDDeviceConfigs::instance()->syncCmds, List::Range, true, "syncSettingsEx fail 3:")
        == kAbandoned)
        return false;
    loadImageSettings();
    if (syncExtendData() == kAbandoned)
        return false;
    refreshConfigLibs();
    // Emitted only when asked for and when a current value changed.
    if (emitChanged && !names.isEmpty())
        emit cmdChanged(names, bEmitValueChanged);
    return true;
}
