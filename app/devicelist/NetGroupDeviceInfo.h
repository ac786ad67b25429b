#pragma once
// One network device as the network-group editor sees it: identity, the group values exactly as
// the device reported them (all text), the allowed ranges of the four tunable settings, a
// master's slave list, and the editor's bookkeeping. Also the group text the device is sent
// (`groupString`) and the checks that decide whether that text may go out at all.
//
// The group text is "key=value;" items with no escaping, so a value holding ';' or '=' (or a
// slave field holding ',', '<' or '>') would change what the device reads: such texts are never
// sent (`netGroupTextProblem`).
//
// Plain value types, no thread rules of their own.

#include <QMap>
#include <QString>
#include <QVector>

using NetGroupInfoMap = QMap<QString, QString>;

// Most bytes of a group request's items, the kit's "Answer Port=<port>;" item included.
constexpr int kNetGroupMaxPayload = 2036;

// The address text with every part above 255 reduced to its low 8 bits; nothing else checked.
QString normalizeIP(const QString &ip);

// One entry of a master's slave list; text form "ip,mac,sn".
class NetGroupSlave
{
public:
    NetGroupSlave() = default;
    // From the text form: missing fields are empty, fields past the third are dropped.
    explicit NetGroupSlave(const QString &text);

    QString getIP() const { return m_ip; }
    QString getMAC() const { return m_mac; }
    QString getSN() const { return m_sn; }
    void setIP(const QString &ip) { m_ip = normalizeIP(ip); }
    void setMAC(const QString &mac) { m_mac = mac; }
    void setSN(const QString &sn) { m_sn = sn; }
    QString toString() const;

    bool operator==(const NetGroupSlave &other) const
    {
        return m_ip == other.m_ip && m_mac == other.m_mac && m_sn == other.m_sn;
    }
    bool operator!=(const NetGroupSlave &other) const { return !(*this == other); }

private:
    QString m_ip;
    QString m_mac;
    QString m_sn;
};

class NetGroupDeviceInfo
{
public:
    NetGroupDeviceInfo() = default;
    // Each known key is read straight from the map, its value whole: a value holding ';' or
    // '=' (a local alias may) never sets another field.
    explicit NetGroupDeviceInfo(const NetGroupInfoMap &info);

    // Reads "key=value;" items into the fields; unknown keys are ignored, a value ends at its
    // first '='.
    void parse(const QString &text);

    // The group text this device is sent; empty for a record that is neither ungrouped,
    // master nor slave.
    QString groupString() const;
    // `info` with the group values folded in (stored back, and a copy returned).
    NetGroupInfoMap groupInfoMap();

    void setSlaveText(const QString &value);
    void addSlave(const NetGroupSlave &slave);
    QVector<NetGroupSlave> getSlaves() const { return slaves; }
    void setSlaves(const QVector<NetGroupSlave> &list) { slaves = list; }
    // "<ip,mac,sn>" entries joined by ','.
    QString slaveListText() const;

    QString getKey() const { return key; }
    QString getProductName() const { return productName; }
    QString getProductCode() const { return productCode; }
    QString getAlias() const { return alias; }
    QString getIP() const { return ip; }
    QString getSN() const { return sn; }
    QString getMAC() const { return mac; }
    QString getGrMax() const { return grMax; }
    const NetGroupInfoMap &getInfo() const { return info; }

    int getSaveState() const { return saveState; }
    void setSaveState(int state) { saveState = state; }
    bool isOnline() const { return online; }
    void setOnline(bool on) { online = on; }
    bool isChanged() const { return changed; }
    void setChanged(bool on) { changed = on; }
    QString getGroupKey() const { return groupKey; }
    void setGroupKey(const QString &k) { groupKey = k; }

    QString getGrEn() const { return grEn; }
    void setGrEn(const QString &v) { grEn = v; }
    QString getGrName() const { return grName; }
    void setGrName(const QString &v) { grName = v; }
    QString getGrRole() const { return grRole; }
    void setGrRole(const QString &v) { grRole = v; }
    QString getGrMstMAC() const { return grMstMAC; }
    void setGrMstMAC(const QString &v) { grMstMAC = v; }
    QString getGrMstSN() const { return grMstSN; }
    void setGrMstSN(const QString &v) { grMstSN = v; }
    QString getGrMstIP() const { return grMstIP; }
    void setGrMstIP(const QString &v) { grMstIP = v; }
    QString getGrID() const { return grID; }
    void setGrID(const QString &v) { grID = v; }
    QString getGrMode() const { return grMode; }
    void setGrMode(const QString &v) { grMode = v; }
    QString getGrSyncMode() const { return grSyncMode; }
    void setGrSyncMode(const QString &v) { grSyncMode = v; }
    QString getGrSyncMin() const { return grSyncMin; }
    void setGrSyncMin(const QString &v) { grSyncMin = v; }
    QString getGrSyncMax() const { return grSyncMax; }
    void setGrSyncMax(const QString &v) { grSyncMax = v; }

    QString getGrModeLow() const { return grModeLow; }
    QString getGrModeHigh() const { return grModeHigh; }
    QString getGrSyncModeLow() const { return grSyncModeLow; }
    QString getGrSyncModeHigh() const { return grSyncModeHigh; }
    QString getGrSyncMinLow() const { return grSyncMinLow; }
    QString getGrSyncMinHigh() const { return grSyncMinHigh; }
    QString getGrSyncMaxLow() const { return grSyncMaxLow; }
    QString getGrSyncMaxHigh() const { return grSyncMaxHigh; }

private:
    void apply(const QString &k, const QString &value);

    QString key;
    int saveState = 0;
    bool online = true;
    bool changed = false;
    QString groupKey;
    QString productName;
    QString productCode;
    QString alias;
    QString ip;
    QString sn;
    QString mac;
    QString grEn;
    QString grName;
    QString grRole;
    QString grMstMAC;
    QString grMstSN;
    QString grMstIP;
    QString grID;
    QString grMax;
    QString grMode;
    QString grSyncMode = QStringLiteral("0");
    QString grSyncMin = QStringLiteral("1");
    QString grSyncMax = QStringLiteral("1");
    QString grModeLow;
    QString grModeHigh;
    QString grSyncModeLow = QStringLiteral("0");
    QString grSyncModeHigh = QStringLiteral("1");
    QString grSyncMinLow = QStringLiteral("1");
    QString grSyncMinHigh = QStringLiteral("48");
    QString grSyncMaxLow = QStringLiteral("1");
    QString grSyncMaxHigh = QStringLiteral("48");
    QVector<NetGroupSlave> slaves;
    NetGroupInfoMap info;
};

// Why the record's group text must not be sent, or an empty text when it may: the text is
// empty, a value holds ';' or '=', a slave field holds ',', '<' or '>', or the text with the
// kit's answer-port item exceeds kNetGroupMaxPayload bytes.
QString netGroupTextProblem(const NetGroupDeviceInfo &record);

// Member numbers in member order: numbers by value first, then the rest as text.
bool memberNumberLess(const QString &a, const QString &b);

// The number a slave added to the group `groupKey` gets: one more than the largest member number
// of the group's slaves in `records`, on line or not; 2 when there is none.
int nextNetGroupMemberNumber(const QVector<NetGroupDeviceInfo> &records, const QString &groupKey);

// Device addresses in list order: well-formed dotted quads by value first, then the others
// (all equivalent, so a stable sort keeps their order). A strict weak ordering for any text.
bool netGroupAddressLess(const QString &a, const QString &b);
