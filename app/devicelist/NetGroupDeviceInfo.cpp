/*
 * Fills a NetGroupDeviceInfo from what a device reports and turns it back into the group text or
 * map sent to it. Values come either from a key/value map (constructor) or from "key=value;" text
 * (parse). Both routes go through apply, which picks the field by exact, case-sensitive key, so
 * they fill fields the same way. groupString and groupInfoMap read those fields and choose what to
 * write by Gr En and Gr Role. netGroupTextProblem rebuilds the list of values groupString writes,
 * so a key added to one needs adding to the other.
 */
#include "NetGroupDeviceInfo.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

QString withoutSpaces(QString text)
{
    // Only ASCII spaces go, so " 0 " reads as "0"; tabs and other whitespace stay.
    text.remove(QLatin1Char(' '));
    return text;
}

// "V" or "V<L-H>": the value before '<' into `field`; the range, when it says anything, into
// `low` and `high` (one part sets both).
void applyRanged(const QString &value, QString &field, QString &low, QString &high)
{
    const int open = value.indexOf(QLatin1Char('<'));
    if (open < 0) {
        field = value;
        return;
    }
    field = value.left(open);
    const int close = value.indexOf(QLatin1Char('>'), open + 1);
    // Without a closing '>' the range is everything after '<'. For example, "2<1-4>" gives field
    // "2", low "1", high "4"; "3<5>" sets both bounds to "5"; "3<>" leaves both bounds as they
    // were.
    const QString range = close < 0 ? value.mid(open + 1) : value.mid(open + 1, close - open - 1);
    if (range.isEmpty())
        return;
    const QStringList parts = range.split(QLatin1Char('-'));
    low = parts.at(0);
    high = parts.size() > 1 ? parts.at(1) : parts.at(0);
}

QString item(const char *key, const QString &value)
{
    // Nothing is escaped, which is why netGroupTextProblem rejects values holding ';' or '='.
    return QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char(';');
}

} // namespace

QString normalizeIP(const QString &ip)
{
    QStringList parts = ip.split(QLatin1Char('.'));
    for (QString &part : parts) {
        bool ok = false;
        const qlonglong n = part.toLongLong(&ok);
        if (ok && n >= 256)
            part = QString::number(n & 0xff);
    }
    return parts.join(QLatin1Char('.'));
}

NetGroupSlave::NetGroupSlave(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    setIP(parts.value(0));
    m_mac = parts.value(1);
    m_sn = parts.value(2);
}

QString NetGroupSlave::toString() const
{
    return m_ip + QLatin1Char(',') + m_mac + QLatin1Char(',') + m_sn;
}

NetGroupDeviceInfo::NetGroupDeviceInfo(const NetGroupInfoMap &map) : info(map)
{
    // QMap walks its keys in sorted order. Each key sets only its own fields, so the order does
    // not change the result.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        apply(it.key(), it.value());
}

void NetGroupDeviceInfo::parse(const QString &text)
{
    // Reset first: the record stays on line unless this text carries an Online item of "0".
    online = true;
    const QStringList pieces = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        // A piece without '=' gives an empty value. "a=b=c" gives "b".
        apply(parts.at(0), parts.value(1));
    }
}

void NetGroupDeviceInfo::apply(const QString &k, const QString &value)
{
    if (k == QLatin1String("Online")) {
        // Only "0" turns online off; any other value leaves it as it was and never sets it back to
        // true.
        if (withoutSpaces(value) == QLatin1String("0"))
            online = false;
    } else if (k == QLatin1String("Product Name")) {
        productName = withoutSpaces(value);
    } else if (k == QLatin1String("Product Code")) {
        productCode = withoutSpaces(value);
    } else if (k == QLatin1String("L Alias")) {
        alias = withoutSpaces(value);
    } else if (k == QLatin1String("Serial Number")) {
        sn = value;
        // The serial number is also the record's key, so a record never given one has an empty
        // key.
        key = value;
    } else if (k == QLatin1String("MAC Address")) {
        mac = value;
    } else if (k == QLatin1String("Ip Address")) {
        ip = value;
    } else if (k == QLatin1String("Gr En")) {
        grEn = value;
    } else if (k == QLatin1String("Gr Name")) {
        grName = value;
    } else if (k == QLatin1String("Gr Role")) {
        grRole = value;
    } else if (k == QLatin1String("Gr Mst MAC")) {
        grMstMAC = value;
    } else if (k == QLatin1String("Gr Mst SN")) {
        grMstSN = value;
    } else if (k == QLatin1String("Gr ID")) {
        grID = value;
    } else if (k == QLatin1String("Gr Max")) {
        grMax = value;
    } else if (k == QLatin1String("Gr Mst IP")) {
        grMstIP = value;
    } else if (k == QLatin1String("Gr mode")) {
        applyRanged(value, grMode, grModeLow, grModeHigh);
    } else if (k == QLatin1String("Gr sync mode")) {
        applyRanged(value, grSyncMode, grSyncModeLow, grSyncModeHigh);
    } else if (k == QLatin1String("Gr sync min")) {
        applyRanged(value, grSyncMin, grSyncMinLow, grSyncMinHigh);
    } else if (k == QLatin1String("Gr sync max")) {
        applyRanged(value, grSyncMax, grSyncMaxLow, grSyncMaxHigh);
    } else if (k == QLatin1String("Gr slave")) {
        setSlaveText(value);
    }
}

void NetGroupDeviceInfo::setSlaveText(const QString &value)
{
    // Cleared first, so an empty value leaves no slaves.
    slaves.clear();
    if (value.isEmpty())
        return;
    const QStringList parts = value.split(QStringLiteral(">,<"));
    for (QString part : parts) {
        part.remove(QLatin1Char('<'));
        part.remove(QLatin1Char('>'));
        slaves.append(NetGroupSlave(part));
    }
}

void NetGroupDeviceInfo::addSlave(const NetGroupSlave &slave)
{
    // A slave equal in ip, mac and sn to one already listed is not added again.
    if (!slaves.contains(slave))
        slaves.append(slave);
}

QString NetGroupDeviceInfo::slaveListText() const
{
    QStringList entries;
    for (const NetGroupSlave &s : slaves)
        entries.append(QLatin1Char('<') + s.toString() + QLatin1Char('>'));
    return entries.join(QLatin1Char(','));
}

QString NetGroupDeviceInfo::groupString() const
{
    const bool master = grEn == QLatin1String("1") && grRole == QLatin1String("1");
    const bool slave = grEn == QLatin1String("1") && grRole == QLatin1String("2");
    // With Gr En "0" any role passes. With Gr En "1" and a role other than 1 or 2, or any other Gr
    // En, there is nothing to send.
    if (grEn != QLatin1String("0") && !master && !slave)
        return QString();
    QString text = item("Gr ID", grID) + item("Serial Number", sn) + item("MAC Address", mac);
    if (grEn == QLatin1String("0")) {
        text += QStringLiteral("Gr En=0;Gr Role=") + grRole
                + QStringLiteral(";Gr Mst MAC=;Gr Mst SN=;Gr Mst IP=0.0.0.0;");
        return text;
    }
    if (master) {
        // A master names itself as the master: its own MAC, serial number and IP.
        text += QStringLiteral("Gr En=1;Gr Role=1;") + item("Gr Mst MAC", mac) + item("Gr Mst SN", sn)
                + item("Gr Mst IP", ip);
    } else {
        text += QStringLiteral("Gr En=1;Gr Role=2;") + item("Gr Mst MAC", grMstMAC) + item("Gr Mst SN", grMstSN)
                + item("Gr Mst IP", grMstIP);
    }
    text += item("Gr Name", grName) + item("Gr mode", grMode) + item("Gr sync mode", grSyncMode)
            + item("Gr sync min", grSyncMin) + item("Gr sync max", grSyncMax);
    // Only a master carries the slave list, as the last item.
    if (master)
        text += item("Gr slave", slaveListText());
    return text;
}

NetGroupInfoMap NetGroupDeviceInfo::groupInfoMap()
{
    // Writes into `info`, overwriting earlier values, so getInfo shows them afterwards.
    info.insert(QStringLiteral("Gr ID"), grID);
    info.insert(QStringLiteral("Gr En"), grEn);
    if (grEn == QLatin1String("0")) {
        // Unlike groupString, the ungrouped map always gets role "2", whatever grRole holds.
        info.insert(QStringLiteral("Gr Role"), QStringLiteral("2"));
        info.insert(QStringLiteral("Gr Mst MAC"), QString());
        info.insert(QStringLiteral("Gr Mst SN"), QString());
        info.insert(QStringLiteral("Gr Mst IP"), QStringLiteral("0.0.0.0"));
    } else if (grEn == QLatin1String("1")) {
        info.insert(QStringLiteral("Gr Role"), grRole);
        info.insert(QStringLiteral("Gr Name"), grName);
        info.insert(QStringLiteral("Gr mode"), grMode);
        info.insert(QStringLiteral("Gr sync mode"), grSyncMode);
        info.insert(QStringLiteral("Gr sync min"), grSyncMin);
        info.insert(QStringLiteral("Gr sync max"), grSyncMax);
        // Under Gr En "1" a role other than 1 or 2 stores the settings but no master values. A Gr
        // En other than 0 or 1 stores only ID and En.
        if (grRole == QLatin1String("1")) {
            info.insert(QStringLiteral("Gr Mst MAC"), mac);
            info.insert(QStringLiteral("Gr Mst SN"), sn);
            info.insert(QStringLiteral("Gr Mst IP"), ip);
            info.insert(QStringLiteral("Gr slave"), slaveListText());
        } else if (grRole == QLatin1String("2")) {
            info.insert(QStringLiteral("Gr Mst MAC"), grMstMAC);
            info.insert(QStringLiteral("Gr Mst SN"), grMstSN);
            info.insert(QStringLiteral("Gr Mst IP"), grMstIP);
        }
    }
    return info;
}

QString netGroupTextProblem(const NetGroupDeviceInfo &r)
{
    const QString text = r.groupString();
    if (text.isEmpty())
        return QStringLiteral("no group text (Gr En \"%1\", Gr Role \"%2\")").arg(r.getGrEn(), r.getGrRole());
    // Every value the text carries, by the key it goes out under.
    const bool master = r.getGrEn() == QLatin1String("1") && r.getGrRole() == QLatin1String("1");
    QList<QPair<const char *, QString>> values{
        {"Gr ID", r.getGrID()}, {"Serial Number", r.getSN()}, {"MAC Address", r.getMAC()}, {"Gr Role", r.getGrRole()}};
    if (r.getGrEn() == QLatin1String("1")) {
        if (master)
            values.append({"Ip Address", r.getIP()});
        else
            values.append({{"Gr Mst MAC", r.getGrMstMAC()}, {"Gr Mst SN", r.getGrMstSN()}, {"Gr Mst IP", r.getGrMstIP()}});
        values.append({{"Gr Name", r.getGrName()},
                       {"Gr mode", r.getGrMode()},
                       {"Gr sync mode", r.getGrSyncMode()},
                       {"Gr sync min", r.getGrSyncMin()},
                       {"Gr sync max", r.getGrSyncMax()}});
    }
    // The first offending value, in list order, is the one reported.
    for (const auto &v : values) {
        if (v.second.contains(QLatin1Char(';')) || v.second.contains(QLatin1Char('=')))
            return QStringLiteral("\"%1\" holds ';' or '='").arg(QLatin1String(v.first));
    }
    if (master) {
        // Slave fields also may not hold ',', '<' or '>', which would break the "<ip,mac,sn>"
        // list.
        static const QString forbidden = QStringLiteral(";=,<>");
        for (const NetGroupSlave &s : r.getSlaves()) {
            for (const QString &field : {s.getIP(), s.getMAC(), s.getSN()}) {
                for (const QChar c : field) {
                    if (forbidden.contains(c))
                        return QStringLiteral("\"Gr slave\" entry \"%1\" holds '%2'").arg(s.toString(), c);
                }
            }
        }
    }
    // The kit appends "Answer Port=<port>;"; a port has at most five digits.
    const int bytes = text.toUtf8().size() + int(sizeof("Answer Port=65535;") - 1);
    if (bytes > kNetGroupMaxPayload)
        return QStringLiteral("the text of group \"%1\" needs %2 bytes, more than %3")
            .arg(r.getGrName())
            .arg(bytes)
            .arg(kNetGroupMaxPayload);
    return QString();
}

bool memberNumberLess(const QString &a, const QString &b)
{
    bool aNumber = false;
    bool bNumber = false;
    const qlonglong na = a.toLongLong(&aNumber);
    const qlonglong nb = b.toLongLong(&bNumber);
    // For example, "2" sorts before "10", "10" before "abc", and "abc" before "abd".
    if (aNumber && bNumber)
        return na < nb;
    if (aNumber != bNumber)
        return aNumber;
    return a < b;
}

int nextNetGroupMemberNumber(const QVector<NetGroupDeviceInfo> &records, const QString &groupKey)
{
    // Starting at 1 makes 2 the smallest result. Only numeric IDs of role "2" records with this
    // group key count, and the result is capped at the largest int.
    qlonglong largest = 1;
    for (const NetGroupDeviceInfo &d : records) {
        bool ok = false;
        const qlonglong id = d.getGrID().toLongLong(&ok);
        if (d.getGroupKey() == groupKey && d.getGrRole() == QLatin1String("2") && ok && id > largest)
            largest = id;
    }
    return int(std::min<qlonglong>(largest + 1, std::numeric_limits<int>::max()));
}

namespace {

// The address as one number, or -1 when it is not four decimal parts of 0..255.
qint64 addressValue(const QString &ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return -1;
    qint64 value = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255 || part.isEmpty() || part.size() > 3)
            return -1;
        value = value * 256 + n;
    }
    return value;
}

} // namespace

bool netGroupAddressLess(const QString &a, const QString &b)
{
    const qint64 va = addressValue(a);
    const qint64 vb = addressValue(b);
    if (va < 0 || vb < 0)
        return va >= 0 && vb < 0;
    return va < vb;
}
