// The network-group record: reading a device's information map and a group text, the group
// text it writes, the map it gives back, and the check that keeps unsafe texts from going out.

#include "devicelist/NetGroupDeviceInfo.h"

#include <QtTest>

using Map = QMap<QString, QString>;

namespace {

Map identity(const QString &n = QStringLiteral("1"))
{
    return {{"Serial Number", "SN00" + n},
            {"MAC Address", "00:11:22:33:44:0" + n},
            {"Ip Address", "198.51.100.1" + n},
            {"Product Name", "SimScan 500"}};
}

// This device is disabled but still carries role "1" and ID "3", which shows how a leftover role
// is written and mapped.
Map ungrouped()
{
    Map m = identity();
    m.insert("Gr En", "0");
    m.insert("Gr Role", "1");
    m.insert("Gr ID", "3");
    return m;
}

// Values use the "value<low-high>" form. The slaves are written as "<ip,mac,serial>" entries
// joined with ",".
Map master()
{
    Map m = identity();
    m.insert("Gr En", "1");
    m.insert("Gr Role", "1");
    m.insert("Gr ID", "1");
    m.insert("Gr Name", "Line");
    m.insert("Gr mode", "1<0-2>");
    m.insert("Gr sync mode", "0<0-1>");
    m.insert("Gr sync min", "2<1-48>");
    m.insert("Gr sync max", "9<1-48>");
    m.insert("Gr slave", "<198.51.100.12,00:11:22:33:44:02,SN002>,<198.51.100.13,00:11:22:33:44:03,SN003>");
    return m;
}

// Device 2 belongs to master SN001. Its values are plain, without ranges.
Map slave()
{
    Map m = identity("2");
    m.insert("Gr En", "1");
    m.insert("Gr Role", "2");
    m.insert("Gr ID", "2");
    m.insert("Gr Name", "Line");
    m.insert("Gr Mst MAC", "00:11:22:33:44:01");
    m.insert("Gr Mst SN", "SN001");
    m.insert("Gr Mst IP", "198.51.100.11");
    m.insert("Gr mode", "1");
    m.insert("Gr sync mode", "0");
    m.insert("Gr sync min", "2");
    m.insert("Gr sync max", "9");
    return m;
}

// The map is taken by value, so the caller's map is left unchanged.
Map with(Map m, const QString &key, const QString &value)
{
    m.insert(key, value);
    return m;
}

// The record's fields by name, as text.
QString field(const NetGroupDeviceInfo &r, const QString &name)
{
    // Getters keyed by field name. The lambdas capture r by reference and are used at once, within
    // this call.
    const QMap<QString, std::function<QString()>> get{
        {"online", [&] { return QString(r.isOnline() ? "true" : "false"); }},
        {"key", [&] { return r.getKey(); }},
        {"productName", [&] { return r.getProductName(); }},
        {"alias", [&] { return r.getAlias(); }},
        {"ip", [&] { return r.getIP(); }},
        {"sn", [&] { return r.getSN(); }},
        {"grEn", [&] { return r.getGrEn(); }},
        {"grRole", [&] { return r.getGrRole(); }},
        {"grID", [&] { return r.getGrID(); }},
        {"grMax", [&] { return r.getGrMax(); }},
        {"grMode", [&] { return r.getGrMode(); }},
        {"grModeLow", [&] { return r.getGrModeLow(); }},
        {"grModeHigh", [&] { return r.getGrModeHigh(); }},
        {"grSyncMode", [&] { return r.getGrSyncMode(); }},
        {"grSyncModeLow", [&] { return r.getGrSyncModeLow(); }},
        {"grSyncModeHigh", [&] { return r.getGrSyncModeHigh(); }},
        {"grSyncMin", [&] { return r.getGrSyncMin(); }},
        {"grSyncMinLow", [&] { return r.getGrSyncMinLow(); }},
        {"grSyncMinHigh", [&] { return r.getGrSyncMinHigh(); }},
        {"grSyncMax", [&] { return r.getGrSyncMax(); }},
        {"grSyncMaxLow", [&] { return r.getGrSyncMaxLow(); }},
        {"grSyncMaxHigh", [&] { return r.getGrSyncMaxHigh(); }},
        {"slaves", [&] { return r.slaveListText(); }},
    };
    // An unknown name gives a marker text, so a misspelled field fails the comparison.
    return get.value(name, [] { return QStringLiteral("<no such field>"); })();
}

} // namespace

class TestNetGroupRecord : public QObject
{
    Q_OBJECT
private slots:
    void fieldsFromMap_data();
    void fieldsFromMap();
    void fieldsFromText_data();
    void fieldsFromText();
    void forgedItemsInAliasChangeNothing();
    void groupString_data();
    void groupString();
    void groupInfoMap();
    void roundTrip_data();
    void roundTrip();
    void addSlave();
    void normalizeIP_data();
    void normalizeIP();
    void sendableCheck_data();
    void sendableCheck();
    void slaveFieldsWithListSeparators();
    void memberOrder();
};

void TestNetGroupRecord::fieldsFromMap_data()
{
    QTest::addColumn<Map>("map");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("values");

    // "Online" is trimmed before being compared with "0".
    QTest::newRow("Online 0") << with(identity(), "Online", "0") << QStringList{"online"} << QStringList{"false"};
    QTest::newRow("Online spaced 0") << with(identity(), "Online", " 0 ") << QStringList{"online"}
                                     << QStringList{"false"};
    // With no "Online" key the device counts as online. The key is the serial number.
    QTest::newRow("no Online") << identity() << QStringList{"online", "key"} << QStringList{"true", "SN001"};
    // Every space is removed, not only those at the ends, from both the product name and the
    // alias.
    QTest::newRow("spaces out of names") << with(with(identity(), "Product Name", "AB 12 X"), "L Alias", " Do ck ")
                                         << QStringList{"productName", "alias"} << QStringList{"AB12X", "Dock"};
    // "12<1-48>" splits into the value 12, the low 1 and the high 48.
    QTest::newRow("ranged value")
        << with(identity(), "Gr sync max", "12<1-48>") << QStringList{"grSyncMax", "grSyncMaxLow", "grSyncMaxHigh"}
        << QStringList{"12", "1", "48"};
    // A bare value keeps the field's default range, 1 to 48 for sync max.
    QTest::newRow("value without range keeps the range")
        << with(identity(), "Gr sync max", "12") << QStringList{"grSyncMax", "grSyncMaxLow", "grSyncMaxHigh"}
        << QStringList{"12", "1", "48"};
    // A range of one number is both the low and the high.
    QTest::newRow("one-value range") << with(identity(), "Gr sync max", "12<5>")
                                     << QStringList{"grSyncMax", "grSyncMaxLow", "grSyncMaxHigh"}
                                     << QStringList{"12", "5", "5"};
    QTest::newRow("empty range keeps the range")
        << with(identity(), "Gr sync min", "3<>") << QStringList{"grSyncMin", "grSyncMinLow", "grSyncMinHigh"}
        << QStringList{"3", "1", "48"};
    // The low and high are stored as reported, even when the low is larger.
    QTest::newRow("swapped range kept as reported")
        << with(identity(), "Gr sync min", "3<48-1>") << QStringList{"grSyncMinLow", "grSyncMinHigh"}
        << QStringList{"48", "1"};
    // Non-numeric range parts stay as text.
    QTest::newRow("range of no numbers") << with(identity(), "Gr mode", "x<a-b>")
                                         << QStringList{"grMode", "grModeLow", "grModeHigh"}
                                         << QStringList{"x", "a", "b"};
    // A missing ">" still gives the range 0 to 2.
    QTest::newRow("range without '>'") << with(identity(), "Gr mode", "1<0-2")
                                       << QStringList{"grModeLow", "grModeHigh"} << QStringList{"0", "2"};
    // Without group keys the enable and mode low stay empty. Sync mode defaults to 0 with range 0
    // to 1, and sync min and max to 1 with range 1 to 48.
    QTest::newRow("no group keys: defaults")
        << identity()
        << QStringList{"grEn", "grSyncMode", "grSyncMin", "grSyncMax", "grSyncModeLow", "grSyncModeHigh",
                       "grSyncMinLow", "grSyncMinHigh", "grSyncMaxLow", "grSyncMaxHigh", "grModeLow", "slaves"}
        << QStringList{"", "0", "1", "1", "0", "1", "1", "48", "1", "48", "", ""};
    QTest::newRow("ID and Max that are no numbers stay text")
        << with(with(identity(), "Gr ID", "x"), "Gr Max", "-") << QStringList{"grID", "grMax"}
        << QStringList{"x", "-"};
    QTest::newRow("empty slave list") << with(identity(), "Gr slave", "") << QStringList{"slaves"} << QStringList{""};
    // Each address part over 255 is reduced modulo 256, so 300 becomes 44.
    QTest::newRow("slave address reduced")
        << with(identity(), "Gr slave", "<10.0.0.300,M1,S1>") << QStringList{"slaves"}
        << QStringList{"<10.0.0.44,M1,S1>"};
    // Missing entry fields are filled with empty text.
    QTest::newRow("slave of one field: the rest empty")
        << with(identity(), "Gr slave", "<10.0.0.5>") << QStringList{"slaves"} << QStringList{"<10.0.0.5,,>"};
    QTest::newRow("slave of four fields: the extra dropped")
        << with(identity(), "Gr slave", "<10.0.0.5,M1,S1,X>,<10.0.0.6,M2,S2>") << QStringList{"slaves"}
        << QStringList{"<10.0.0.5,M1,S1>,<10.0.0.6,M2,S2>"};
    // Map values are not split on ";" or "=", so the name cannot set "Gr En".
    QTest::newRow("values keep ';' and '=' whole")
        << with(identity(), "Gr Name", "a;b=c") << QStringList{"grEn"} << QStringList{""};
}

void TestNetGroupRecord::fieldsFromMap()
{
    QFETCH(Map, map);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, values);
    const NetGroupDeviceInfo record(map);
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(field(record, fields.at(i)), values.at(i));
    // The record keeps the map it was built from, unchanged.
    QCOMPARE(record.getInfo(), map);
}

void TestNetGroupRecord::fieldsFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("values");
    // The text is split on ";" and each piece is split at its first "=".
    QTest::newRow("';' cuts a value, the rest is a key of its own")
        << "Gr ID=5;Ip Address=1.2.3.4;Gr En=1" << QStringList{"grID", "ip", "grEn"}
        << QStringList{"5", "1.2.3.4", "1"};
    QTest::newRow("'=' in a value keeps the text before it")
        << "Gr Name=a=b;" << QStringList{"grEn"} << QStringList{""};
    // "Gr ID" with no "=" sets the ID to empty, over the earlier 5. The later serial "T" wins, and
    // the key follows the serial.
    QTest::newRow("piece without '=' sets an empty value, later pairs win")
        << "Gr ID=5;Gr ID;;Serial Number=S;Serial Number=T" << QStringList{"grID", "sn", "key"}
        << QStringList{"", "T", "T"};
    // Empty text leaves the defaults: online, and sync min 1.
    QTest::newRow("empty text") << "" << QStringList{"online", "grSyncMin"} << QStringList{"true", "1"};
}

void TestNetGroupRecord::fieldsFromText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, values);
    NetGroupDeviceInfo record;
    record.parse(text);
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(field(record, fields.at(i)), values.at(i));
    // Runs on every data row: the text before a second "=" is kept, so the name is "a".
    NetGroupDeviceInfo named;
    named.parse(QStringLiteral("Gr Name=a=b;"));
    QCOMPARE(named.getGrName(), QStringLiteral("a"));
}

void TestNetGroupRecord::forgedItemsInAliasChangeNothing()
{
    // A local alias keeps every character the user typed; it must not become group items.
    const NetGroupDeviceInfo plain(ungrouped());
    for (const QString &alias : {QStringLiteral(";Gr En=1;Gr Role=1"),
                                 QStringLiteral("x;Ip Address=203.0.113.9;Gr En=1;Gr Role=1;Gr ID=1")}) {
        const NetGroupDeviceInfo forged(with(ungrouped(), "L Alias", alias));
        // Each forged item must leave the same values as the record that has no alias.
        QCOMPARE(forged.getGrEn(), plain.getGrEn());
        QCOMPARE(forged.getGrRole(), plain.getGrRole());
        QCOMPARE(forged.getGrID(), plain.getGrID());
        QCOMPARE(forged.getIP(), plain.getIP());
        QCOMPARE(forged.groupString(), plain.groupString());
        // The alias keeps every character except spaces.
        QCOMPARE(forged.getAlias(), QString(alias).remove(' '));
    }
}

void TestNetGroupRecord::groupString_data()
{
    QTest::addColumn<Map>("map");
    QTest::addColumn<QString>("text");
    const QString id = "Serial Number=SN001;MAC Address=00:11:22:33:44:01;";
    QTest::newRow("ungrouped keeps its old role")
        << ungrouped() << "Gr ID=3;" + id + "Gr En=0;Gr Role=1;Gr Mst MAC=;Gr Mst SN=;Gr Mst IP=0.0.0.0;";
    // A master writes its own MAC, serial and IP as the master fields. Ranged values lose their
    // ranges, so "1<0-2>" becomes "1".
    const QString masterHead = "Gr ID=1;" + id
                               + "Gr En=1;Gr Role=1;Gr Mst MAC=00:11:22:33:44:01;Gr Mst SN=SN001;"
                                 "Gr Mst IP=198.51.100.11;Gr Name=Line;Gr mode=1;Gr sync mode=0;"
                                 "Gr sync min=2;Gr sync max=9;";
    QTest::newRow("master with two slaves")
        << master()
        << masterHead
               + "Gr slave=<198.51.100.12,00:11:22:33:44:02,SN002>,<198.51.100.13,00:11:22:33:44:03,SN003>;";
    // An empty slave list is still written, as "Gr slave=;".
    QTest::newRow("master without slaves") << with(master(), "Gr slave", "") << masterHead + "Gr slave=;";
    // A slave writes its master's fields and no "Gr slave" item.
    QTest::newRow("slave")
        << slave()
        << "Gr ID=2;Serial Number=SN002;MAC Address=00:11:22:33:44:02;Gr En=1;Gr Role=2;"
           "Gr Mst MAC=00:11:22:33:44:01;Gr Mst SN=SN001;Gr Mst IP=198.51.100.11;Gr Name=Line;Gr mode=1;"
           "Gr sync mode=0;Gr sync min=2;Gr sync max=9;";
    // An enabled record with an empty role gives empty text, as does one with no group keys.
    QTest::newRow("grouped without role") << with(master(), "Gr Role", "") << QString();
    QTest::newRow("no group keys") << identity() << QString();
}

void TestNetGroupRecord::groupString()
{
    QFETCH(Map, map);
    QFETCH(QString, text);
    QCOMPARE(NetGroupDeviceInfo(map).groupString(), text);
}

void TestNetGroupRecord::groupInfoMap()
{
    NetGroupDeviceInfo loose(ungrouped());
    const Map looseMap = loose.groupInfoMap();
    // A disabled record maps to role "2" while its text still says 1.
    QCOMPARE(looseMap.value("Gr Role"), QStringLiteral("2"));   // while its text still says 1
    QCOMPARE(looseMap.value("Gr Mst IP"), QStringLiteral("0.0.0.0"));
    QCOMPARE(looseMap.value("Gr Mst SN"), QString());
    // After the call, getInfo holds the returned map.
    QCOMPARE(loose.getInfo(), looseMap);

    NetGroupDeviceInfo head(master());
    // The setters show in the map. The untouched product name stays, and the ranged mode is given
    // as the bare "1".
    head.setGrName("Dock");
    head.setSlaves({NetGroupSlave("10.0.0.5,M5,S5")});
    const Map headMap = head.groupInfoMap();
    QCOMPARE(headMap.value("Gr Name"), QStringLiteral("Dock"));
    QCOMPARE(headMap.value("Gr slave"), QStringLiteral("<10.0.0.5,M5,S5>"));
    QCOMPARE(headMap.value("Gr Mst SN"), QStringLiteral("SN001"));
    QCOMPARE(headMap.value("Gr mode"), QStringLiteral("1"));
    QCOMPARE(headMap.value("Product Name"), QStringLiteral("SimScan 500"));

    NetGroupDeviceInfo member(slave());
    member.setGrMstSN("SN009");
    QCOMPARE(member.groupInfoMap().value("Gr Mst SN"), QStringLiteral("SN009"));
    // A slave's map carries no "Gr slave" key.
    QVERIFY(!member.getInfo().contains("Gr slave"));
}

void TestNetGroupRecord::roundTrip_data()
{
    QTest::addColumn<Map>("map");
    QTest::newRow("slave") << slave();
    QTest::newRow("master") << master();
    QTest::newRow("ungrouped") << ungrouped();
}

void TestNetGroupRecord::roundTrip()
{
    QFETCH(Map, map);
    const NetGroupDeviceInfo original(map);
    NetGroupDeviceInfo back;
    // The record is rebuilt by parsing the text that the original writes.
    back.parse(original.groupString());
    for (const char *f : {"grID", "sn", "grEn", "grRole", "grMode", "grSyncMode", "grSyncMin", "grSyncMax"})
        QCOMPARE(field(back, f), field(original, f));
    QCOMPARE(back.getMAC(), original.getMAC());
    if (original.getGrEn() == "1") {
        QCOMPARE(back.getGrName(), original.getGrName());
        const bool isMaster = original.getGrRole() == "1";
        // A master's master fields come back as its own MAC, serial and IP, since that is how they
        // are written.
        QCOMPARE(back.getGrMstMAC(), isMaster ? original.getMAC() : original.getGrMstMAC());
        QCOMPARE(back.getGrMstSN(), isMaster ? original.getSN() : original.getGrMstSN());
        QCOMPARE(back.getGrMstIP(), isMaster ? original.getIP() : original.getGrMstIP());
        QCOMPARE(back.getSlaves(), original.getSlaves());
    }
}

void TestNetGroupRecord::addSlave()
{
    NetGroupDeviceInfo r(master());
    // An entry equal to an existing one is not added, so the size stays 2.
    r.addSlave(NetGroupSlave("198.51.100.12,00:11:22:33:44:02,SN002"));
    QCOMPARE(r.getSlaves().size(), 2);
    // The same address and MAC with a different serial number is added.
    r.addSlave(NetGroupSlave("198.51.100.12,00:11:22:33:44:02,SN00X"));
    QCOMPARE(r.getSlaves().size(), 3);
    QCOMPARE(r.getSlaves().last().getSN(), QStringLiteral("SN00X"));
}

void TestNetGroupRecord::normalizeIP_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << "192.168.1.20" << "192.168.1.20";
    // Parts over 255 are taken modulo 256: 256 gives 0, 300 gives 44 and 999 gives 231. Negative
    // or non-numeric parts, and parts too big for 64 bits, stay. The count of parts is kept.
    QTest::newRow("256 and 300") << "256.300.1.2" << "0.44.1.2";
    QTest::newRow("negative stays") << "-1.2.3.4" << "-1.2.3.4";
    QTest::newRow("text stays") << "a.b" << "a.b";
    QTest::newRow("parts kept") << "1.2.3.4.999" << "1.2.3.4.231";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("too big for 64 bits stays") << "99999999999999999999.1" << "99999999999999999999.1";
}

void TestNetGroupRecord::normalizeIP()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(::normalizeIP(in), out);
    // A slave built from "ip,mac,serial" applies the same reduction to its address.
    QCOMPARE(NetGroupSlave(in + ",m,s").getIP(), out);
}

void TestNetGroupRecord::sendableCheck_data()
{
    QTest::addColumn<Map>("map");
    QTest::addColumn<bool>("sendable");
    QTest::newRow("master") << master() << true;
    QTest::newRow("slave") << slave() << true;
    QTest::newRow("ungrouped") << ungrouped() << true;
    // Role "3" writes empty text, which counts as a problem.
    QTest::newRow("empty text") << with(master(), "Gr Role", "3") << false;
    QTest::newRow("name with ';'") << with(master(), "Gr Name", ";Gr En=0") << false;
    QTest::newRow("name with '='") << with(slave(), "Gr Name", "a=b") << false;
    QTest::newRow("serial with ';'") << with(ungrouped(), "Serial Number", "S;1") << false;
    // A disabled record's name is not written, so it is not checked.
    QTest::newRow("ungrouped name not sent, not checked") << with(ungrouped(), "Gr Name", "a;b") << true;
    QTest::newRow("master address with '='") << with(master(), "Ip Address", "1=2") << false;
    QTest::newRow("slave's master address with ';'") << with(slave(), "Gr Mst IP", "1;2") << false;
    // An extra "," inside an entry is still sendable.
    QTest::newRow("slave text with extra ','") << with(master(), "Gr slave", "<1.2.3.4,M,S,>") << true;
    // The alias is not written, so its separators are never checked.
    QTest::newRow("alias with separators is never sent") << with(master(), "L Alias", ";Gr En=0") << true;
    QString many;
    for (int i = 0; i < 50; ++i)
        many += QString("%1<198.51.100.%2,00:11:22:33:44:%2,SN0000%2>").arg(i ? "," : "").arg(i + 10);
    QTest::newRow("50 slaves over 2036 bytes") << with(master(), "Gr slave", many) << false;
    // Each cut removes the last entry at its ",<", so ten cuts leave 40 entries.
    for (int i = 0; i < 10; ++i)
        many.truncate(many.lastIndexOf(",<"));
    QTest::newRow("40 slaves fit") << with(master(), "Gr slave", many) << true;
}

void TestNetGroupRecord::sendableCheck()
{
    QFETCH(Map, map);
    QFETCH(bool, sendable);
    const NetGroupDeviceInfo r(map);
    const QString problem = netGroupTextProblem(r);
    QCOMPARE(problem.isEmpty(), sendable);
    if (sendable)
        QVERIFY((r.groupString() + "Answer Port=65535;").toUtf8().size() <= kNetGroupMaxPayload);
}

void TestNetGroupRecord::slaveFieldsWithListSeparators()
{
    // Entries made from devices' own values (a MAC or serial number holding ',', '<', '>').
    for (const char *bad : {"M,1", "M<1", "M>1", "M;1", "M=1"}) {
        NetGroupDeviceInfo r(master());
        NetGroupSlave s;
        s.setIP("198.51.100.20");
        s.setMAC(bad);
        s.setSN("SN9");
        r.addSlave(s);
        QVERIFY2(!netGroupTextProblem(r).isEmpty(), bad);
        // The slaves are cleared so the second check sees only the bad serial number.
        r.setSlaves({});
        s.setMAC("M1");
        s.setSN(bad);
        r.addSlave(s);
        QVERIFY2(!netGroupTextProblem(r).isEmpty(), bad);
    }
}

void TestNetGroupRecord::memberOrder()
{
    QStringList ids{"10", "x", "2", "", "3", "1", "b"};
    // Numeric IDs come first in numeric order, so "10" follows "3". Non-numeric IDs, the empty one
    // included, follow in text order.
    std::stable_sort(ids.begin(), ids.end(), memberNumberLess);
    QCOMPARE(ids, (QStringList{"1", "2", "3", "10", "", "b", "x"}));
}

QTEST_GUILESS_MAIN(TestNetGroupRecord)
#include "tst_netgroup_record.moc"
