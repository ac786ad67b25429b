// Configuration libraries: the record layout (a table of records, and Python's struct reading what
// we write), names that do not fit or are not UTF-8, values by key, and against the simulated
// scanner on loopback the libraries built from the device, a library change sent as MPCADD and
// saved, and imported records applied, refused or without a library.

#include "DeviceTestFixture.h"
#include "LibraryRecord.h"
#include "Oracle.h"

#include "base/ByteTextFormat.h"
#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using devtest::SimScanner;

namespace {

// Records are upper-case hex. The 48-byte header (96 hex characters) is index, retry, enable, a
// 32-byte name, data length, group, task and "9999"; a group or task below 0 is written as '9'
// '9'.
QByteArray rec(int index, int retry, char enable, const QByteArray &name, int group, int task, const QByteArray &text,
               int lengthDelta = 0)
{
    return devtest::libraryRecord(index, retry, enable, name, group, task, text, lengthDelta);
}

struct LoggedIn : devtest::LoggedInScanner
{
    // When currentLibOffered is set, MPCQL0 is removed from the scanner. Otherwise it is known
    // with the allowed text "0".
    bool start(const QString &id, const QByteArray &mpcadd, bool currentLibOffered = false)
    {
        return LoggedInScanner::start(id, {"EXPFET", "ILLPOS"}, [&](SimScanner &s) {
            s.set(QStringLiteral("MPCADD"), mpcadd);
            if (currentLibOffered)
                s.remove(QStringLiteral("MPCQL0"));
            else
                s.set(QStringLiteral("MPCQL0"), "", "0");
        });
    }
    QByteArray deviceMpcadd() const
    {
        QByteArray v;
        // Reads the device's current MPCADD inside changeModel, so the value is taken from the
        // model as it stands.
        scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) { v = m.settings.value("MPCADD").current; });
        return v;
    }
};

} // namespace

class TestDeviceConfigLib : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void record_data();
    void record();
    void refusedRecord_data();
    void refusedRecord();
    void layoutReadByPythonStruct();
    void nameTooLong();
    void nonUtf8NameKept();
    void valuesByKey();
    void librariesFromDevice();
    void libraryChangeSentAndSaved();
    void libraryChangeRestored();
    void overlongNameQueuesNothing();
    void importedRecords();
    void importRefusedByDevice();
};

void TestDeviceConfigLib::initTestCase()
{
    devtest::initDeviceModelTest();
}

void TestDeviceConfigLib::record_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QVariantList>("members"); // index, retry, enable, name, hasGroup, group, hasTask, task
    QTest::addColumn<QByteArray>("encoded");
    const QByteArray lib3 = rec(3, 2, '1', "Lib3", -1, -1, "EXPFET100;");
    // Absent group and task are read back as hasImageGroup false with group 0, and hasTaskNo false
    // with task 1.
    QTest::newRow("no group, no task") << lib3 << QVariantList{3, 2, 1, "Lib3", false, 0, false, 1} << lib3;
    const QByteArray groupOnly = rec(7, 0, '0', "G", 5, -1, "EXPFET100,FGN2;ILLPOS3;");
    QTest::newRow("group kept, task stays 99")
        << groupOnly << QVariantList{7, 0, 0, "G", true, 5, false, 1} << groupOnly;
    // Index -2 is written as FE FF and retry -1 as FF; both must be read as signed.
    const QByteArray negative = rec(-2, -1, '1', "", 300, 2, "ILLPOS1;");
    QTest::newRow("signed fields") << negative << QVariantList{-2, -1, 1, "", true, 300, true, 2} << negative;
    // Lower-case hex is accepted, but the record is encoded in upper case.
    QTest::newRow("lower-case hex") << lib3.toLower() << QVariantList{3, 2, 1, "Lib3", false, 0, false, 1} << lib3;
    // Any enable byte other than '1' reads as 0 and is written back as '0'.
    QTest::newRow("enable byte other than '1'") << rec(1, 0, 'Y', "A", -1, -1, "ILLPOS1;")
                                                << QVariantList{1, 0, 0, "A", false, 0, false, 1}
                                                << rec(1, 0, '0', "A", -1, -1, "ILLPOS1;");
}

void TestDeviceConfigLib::record()
{
    QFETCH(QByteArray, input);
    QFETCH(QVariantList, members);
    QFETCH(QByteArray, encoded);
    ConfigLib lib(nullptr, nullptr);
    QVERIFY(lib.fromRecord(input));
    const QVariantList got{lib.index(), lib.retryCount(), lib.enable(), lib.name(), lib.hasImageGroup(),
                           lib.imageGroupNo(), lib.hasTaskNo(), lib.taskNo()};
    QCOMPARE(got, members);
    QCOMPARE(lib.loadedRecord(), encoded);
    QVERIFY(!lib.isModified());
    bool ok = false;
    QCOMPARE(lib.toRecord(&ok), encoded);
    QVERIFY(ok);
    // Changing a number keeps '9' '9' where the record had none.
    QVERIFY(lib.setValue(QStringLiteral("_TaskNo"), 4, false));
    if (!lib.hasTaskNo())
        QCOMPARE(lib.toRecord().mid(84, 4), QByteArray("3939"));
}

void TestDeviceConfigLib::refusedRecord_data()
{
    QTest::addColumn<QByteArray>("input");
    // 94 hex characters are 47 bytes, one short of the 48-byte header.
    QTest::newRow("47 bytes") << rec(1, 0, '1', "A", -1, -1, "").left(94);
    // The length field is one more, then one less, than the 8 bytes of "ILLPOS1;". Both are
    // refused.
    QTest::newRow("data length too large") << rec(1, 0, '1', "A", -1, -1, "ILLPOS1;", 1);
    QTest::newRow("data length too small") << rec(1, 0, '1', "A", -1, -1, "ILLPOS1;", -1);
    // A record with no command text is refused even though its length field matches.
    QTest::newRow("no command text") << rec(1, 0, '1', "A", -1, -1, "");
    QTest::newRow("not hex") << QByteArray("zz");
}

void TestDeviceConfigLib::refusedRecord()
{
    QFETCH(QByteArray, input);
    ConfigLib lib(nullptr, nullptr);
    QVERIFY(!lib.fromRecord(input));
    // buildConfigLibValue leaves out any record fromRecord refuses; with a single refused record
    // the result is empty.
    QVERIFY(ZDDeviceCommand::buildConfigLibValue(QString::fromLatin1(input)).isEmpty());
}

void TestDeviceConfigLib::layoutReadByPythonStruct()
{
    ConfigLib lib(nullptr, nullptr);
    QVERIFY(lib.fromRecord(rec(0, 0, '0', "x", -1, 9, "EXPFET1;")));
    QVERIFY(lib.setValue(QStringLiteral("_Name"), QString::fromUtf8("Bibliothèque"), false));
    QVERIFY(lib.setValue(QStringLiteral("_Enable"), 1, false));
    QVERIFY(lib.setValue(QStringLiteral("_RetryCount"), 200, false)); // the low 8 bits, signed: -56
    QVERIFY(lib.setValue(QStringLiteral("EXPFET"), QByteArray("2500"), false));
    const QByteArray hex = lib.toRecord();
    QCOMPARE(hex, hex.toUpper());
    // Python's struct reads the header as little-endian: int16 index, signed byte retry, char
    // enable, 32-byte name, int32 data length, two-byte group text, int16 task and a four-byte
    // filler. The rest is the command text. This needs python3 at that path.
    const oracle::Result r = oracle::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(
        "import struct,sys,json\n"
        "b=bytes.fromhex(sys.argv[1])\n"
        "i,r,e,n,l,g,t,f=struct.unpack('<hbc32si2sh4s',b[:48])\n"
        "print(json.dumps({'i':i,'r':r,'e':e.decode(),'n':n.rstrip(b'\\0').decode('utf-8'),'l':l,"
        "'g':g.decode(),'t':t,'f':f.decode(),'text':b[48:].decode(),'len':len(b)}))"), QString::fromLatin1(hex)});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value("i").toInt(), 0);
    QCOMPARE(o.value("r").toInt(), -56);
    QCOMPARE(o.value("e").toString(), QStringLiteral("1"));
    QCOMPARE(o.value("n").toString(), QString::fromUtf8("Bibliothèque"));
    // 11 is the length of "EXPFET2500;", so the length field follows the changed value.
    QCOMPARE(o.value("l").toInt(), 11);
    // The group stays "99" because the record had none, while task 9 from the record is kept.
    QCOMPARE(o.value("g").toString(), QStringLiteral("99"));
    QCOMPARE(o.value("t").toInt(), 9);
    QCOMPARE(o.value("f").toString(), QStringLiteral("9999"));
    QCOMPARE(o.value("text").toString(), QStringLiteral("EXPFET2500;"));
    QCOMPARE(o.value("len").toInt(), 48 + 11);
}

void TestDeviceConfigLib::nameTooLong()
{
    ConfigLib lib(nullptr, nullptr);
    QVERIFY(lib.fromRecord(rec(1, 0, '1', "A", -1, -1, "ILLPOS1;")));
    // 32 bytes fit; 33 (here 31 + a two-byte letter) do not.
    QVERIFY(lib.setValue(QStringLiteral("_Name"), QString(32, QLatin1Char('n')), false));
    bool ok = false;
    QVERIFY(!lib.toRecord(&ok).isEmpty());
    QVERIFY(ok);
    // 31 letters plus é, which is two bytes in UTF-8, make 33 bytes.
    QVERIFY(lib.setValue(QStringLiteral("_Name"), QString(31, QLatin1Char('n')) + QChar(0xe9), false));
    QVERIFY(lib.toRecord(&ok).isEmpty());
    QVERIFY(!ok);
    // record() is empty as well, so a name that does not fit yields no record by any path.
    QVERIFY(lib.record().isEmpty());
}

void TestDeviceConfigLib::nonUtf8NameKept()
{
    // A name written by a device in a legacy 8-bit encoding, with bytes after its end.
    QByteArray field = QByteArray("\xC5\xE4\xD6\xC3\xFF", 5) + '\0' + "junk";
    QByteArray bytes = QByteArray::fromHex(rec(2, 0, '1', "", -1, -1, "ILLPOS1;"));
    // The name field starts at byte 4, after the two-byte index, the retry byte and the enable
    // byte.
    bytes.replace(4, field.size(), field);
    const QByteArray original = bytes.toHex().toUpper();
    ConfigLib lib(nullptr, nullptr);
    QVERIFY(lib.fromRecord(original.toLower()));
    // Only the bytes before the zero byte form the name.
    QCOMPARE(lib.name(), decodeDeviceBytes(field.left(5), false));
    // The record comes back byte for byte, including the bytes after the name's zero byte, as long
    // as the name is untouched.
    QCOMPARE(lib.toRecord(), original);
    // Two such records joined by '|' pass through unchanged.
    QCOMPARE(ZDDeviceCommand::buildConfigLibValue(QString::fromLatin1(original + "|" + original)),
             QString::fromLatin1(original + "|" + original));
    // Another value keeps the name's bytes; a new name is written as UTF-8.
    QVERIFY(lib.setValue(QStringLiteral("ILLPOS"), "2", false));
    QCOMPARE(QByteArray::fromHex(lib.toRecord()).mid(4, 32), QByteArray::fromHex(original).mid(4, 32));
    QVERIFY(lib.setValue(QStringLiteral("_Name"), QStringLiteral("Neu"), false));
    QCOMPARE(QByteArray::fromHex(lib.toRecord()).mid(4, 32), QByteArray("Neu") + QByteArray(29, '\0'));
}

void TestDeviceConfigLib::valuesByKey()
{
    ConfigLib lib(nullptr, nullptr);
    QVERIFY(lib.fromRecord(rec(5, 1, '1', "L", -1, -1, "EXPFET100,FGN;ILLPOS3;")));
    QSignalSpy changed(&lib, &ConfigLib::configChanged);
    QVariant v;
    // The record has no task, so the default 1 is reported.
    QVERIFY(lib.value(QStringLiteral("_TaskNo"), v));
    QCOMPARE(v.toInt(), 1);
    QVERIFY(lib.value(QStringLiteral("EXPFET"), v));
    QCOMPARE(v.toByteArray(), QByteArray("100"));
    QVERIFY(!lib.contains(QStringLiteral("EXPFGN"))); // held, but without data
    QVERIFY(!lib.contains(QStringLiteral("IPPGAM")));
    QVERIFY(!lib.isImagingParam(QStringLiteral("EXPFET"))); // no image group
    // A library never gains a parameter; the signal still tells.
    QVERIFY(!lib.setValue(QStringLiteral("IPPGAM"), "1", false));
    QVERIFY(!lib.setValue(QStringLiteral("_RetryCount"), "many", false));
    QCOMPARE(lib.retryCount(), 1);
    // Both refused calls still emit configChanged, and its first argument is the library's index,
    // 5.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.first().at(0).toInt(), 5);
    // setValues stops at the first refusal, keeping what came before.
    QVERIFY(!lib.setValues({{"EXPFET", "7"}, {"IAAAAA", "1"}, {"ILLPOS", "9"}}, false));
    QVERIFY(lib.value(QStringLiteral("EXPFET"), v));
    QCOMPARE(v.toByteArray(), QByteArray("7"));
    QVERIFY(lib.value(QStringLiteral("ILLPOS"), v));
    QCOMPARE(v.toByteArray(), QByteArray("3"));
    QVERIFY(lib.loadedValue(QStringLiteral("EXPFET"), v));
    QCOMPARE(v.toByteArray(), QByteArray("100"));
    // isModified is checked after toRecord has encoded the changed EXPFET.
    lib.toRecord();
    QVERIFY(lib.isModified());
    // Without a command model nothing can be sent.
    QVERIFY(!lib.setValue(QStringLiteral("EXPFET"), "8", true));
    QVERIFY(!lib.copyFrom(nullptr, false));
}

void TestDeviceConfigLib::librariesFromDevice()
{
    const QByteArray first = rec(1, 0, '1', "One", -1, -1, "EXPFET100;ILLPOS1;");
    const QByteArray again = rec(1, 0, '0', "Again", -1, -1, "EXPFET200;ILLPOS1;");
    const QByteArray two = rec(2, 0, '0', "Two", 1, -1, "EXPFET300;ILLPOS2;");
    LoggedIn d;
    // "bad" is skipped. The later record with index 1 replaces the earlier one, so its name
    // "Again" and enable '0' win.
    QVERIFY(d.start(QStringLiteral("CL1"), first + "|" + two + "|bad|" + again));
    ZDDeviceCommand *m = d.model;
    QVERIFY(m->isConfigLibSupported());
    QVERIFY(!m->hasCurrentConfigLib());
    QCOMPARE(m->configLibIds(), (QStringList{"1", "2"}));
    QCOMPARE(m->configLibName(1), QStringLiteral("Again"));
    QCOMPARE(m->configLibNames().value(2), QStringLiteral("Two"));
    // Both libraries that remain have enable '0'.
    QVERIFY(!m->anyConfigLibEnabled());
    QVERIFY(m->isConfigLibCmd(QStringLiteral("EXPFET")));
    QVERIFY(!m->isConfigLibCmd(QStringLiteral("SCNMOD")));
    const QObjectList children = m->children();
    // One ConfigLib child of the model for each library index.
    QCOMPARE(std::count_if(children.cbegin(), children.cend(), [](QObject *o) { return qobject_cast<ConfigLib *>(o); }),
             2L);
    // The library's value wins over the device's; MPCADD reads the libraries' records.
    QCOMPARE(m->cmdValue(QStringLiteral("EXPFET"), m->configLib(2)), QByteArray("300"));
    // Without a library the device's own value is returned.
    QCOMPARE(m->cmdValue(QStringLiteral("EXPFET")), QByteArray("0"));
    // The unreadable "x" is dropped and the valid records stay in their order.
    QCOMPARE(ZDDeviceCommand::buildConfigLibValue(QString::fromLatin1(first + "|x|" + two)),
             QString::fromLatin1(first + "|" + two));
}

void TestDeviceConfigLib::libraryChangeSentAndSaved()
{
    const QByteArray one = rec(1, 0, '1', "One", -1, -1, "EXPFET100;ILLPOS1;");
    const QByteArray two = rec(2, 0, '1', "Two", -1, -1, "EXPFET300;ILLPOS2;");
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("CL2"), one + "|" + two));
    ConfigLib *lib = d.model->configLib(2);
    QVERIFY(lib);
    QSignalSpy values(d.model.data(), &ZDDeviceCommand::cmdValueChanged);
    _struResultUserDatas ud;
    QVERIFY(d.model->setCmdValue({QStringLiteral("EXPFET"), QString(), QByteArray("450"), QVariant(), 0}, ud, lib));
    const QByteArray changed = rec(2, 0, '1', "Two", -1, -1, "EXPFET450;ILLPOS2;");
    // The device receives the full MPCADD list, with only library 2's record changed.
    QTRY_COMPARE(d.deviceMpcadd(), one + "|" + changed);
    QTRY_COMPARE(d.model->changedCmds().size(), 1);
    const ChangedCmdInfo entry = d.model->changedCmds().first();
    QCOMPARE(entry.cmd, QStringLiteral("MPCADD"));
    QCOMPARE(entry.value.toByteArray(), changed); // only the modified library
    QCOMPARE(d.model->cmdValue(QStringLiteral("MPCADD")), one + "|" + changed);
    QString message;
    QVERIFY(d.model->saveChangedCmds(message, true));
    QVERIFY(d.model->changedCmds().isEmpty());
    // restoreStored brings back what the device has saved, so an unchanged value shows that
    // saveChangedCmds reached the stored settings.
    d.scanner.device()->changeModel([](zdsim::SimDeviceModel &m) { m.restoreStored(); });
    QCOMPARE(d.deviceMpcadd(), one + "|" + changed);
    // Saving clears the library's modified state.
    QVERIFY(!d.model->configLib(2)->isModified());
}

void TestDeviceConfigLib::libraryChangeRestored()
{
    const QByteArray one = rec(1, 0, '1', "One", -1, -1, "EXPFET100;ILLPOS1;");
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("CL6"), one));
    ConfigLib *lib = d.model->configLib(1);
    // true sends the change at once, which queues MPCADD as changed.
    QVERIFY(lib->setValue(QStringLiteral("ILLPOS"), "5", true));
    QTRY_COMPARE(d.model->changedCmds().size(), 1);
    QVERIFY(d.deviceMpcadd() != one);
    QSignalSpy values(d.model.data(), &ZDDeviceCommand::cmdValueChanged);
    QString message;
    // Restoring sends the original MPCADD back and drops the changed entry.
    QVERIFY(d.model->restoreChangedCmd(QStringLiteral("MPCADD"), message, false));
    QCOMPARE(d.deviceMpcadd(), one);
    QVERIFY(d.model->changedCmds().isEmpty());
    // The libraries are built again from the device's value.
    QVERIFY(d.model->configLib(1));
    QVERIFY(!d.model->configLib(1)->isModified());
    QCOMPARE(d.model->cmdValue(QStringLiteral("ILLPOS"), d.model->configLib(1)), QByteArray("1"));
    // Exactly one cmdValueChanged follows the restore.
    QCOMPARE(values.size(), 1);
}

void TestDeviceConfigLib::overlongNameQueuesNothing()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("CL3"), rec(1, 0, '1', "One", -1, -1, "EXPFET100;"), true));
    QVERIFY(d.model->hasCurrentConfigLib()); // no MPCQL0 among the accepted values
    ConfigLib *lib = d.model->configLib(1);
    QVERIFY(lib);
    // The 33-byte name is accepted as a value, but the library can no longer be encoded, so every
    // send path below must fail.
    QVERIFY(lib->setValue(QStringLiteral("_Name"), QString(33, QLatin1Char('n')), false));
    ChangedCmdInfo out;
    QVERIFY(!lib->mpcaddChange(out));
    _struResultUserDatas ud;
    QVERIFY(!d.model->setCmdValue({QStringLiteral("EXPFET"), QString(), QByteArray("5"), QVariant(), 0}, ud, lib));
    QVERIFY(!lib->setValue(QStringLiteral("EXPFET"), "6", true));
    // The marker exchange runs after the three attempts; nothing sent before it shows that none of
    // them sent anything.
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>());
    QVERIFY(d.model->changedCmds().isEmpty());
}

void TestDeviceConfigLib::importedRecords()
{
    const QByteArray one = rec(1, 0, '1', "One", -1, -1, "EXPFET100;ILLPOS1;");
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("CL4"), one));
    QSignalSpy ui(d.model.data(), &ZDDeviceCommand::MPCADDImportChangeUI);
    QSignalSpy changed(d.model->configLib(1), &ConfigLib::configChanged);
    const QByteArray imported = rec(1, 3, '0', "Imported", -1, -1, "EXPFET900;ILLPOS4;");
    const QByteArray orphan = rec(9, 0, '1', "Nine", -1, -1, "EXPFET1;");
    // Record 9 matches no library, so the whole load reports false. Record 1 is still applied, as
    // the checks below show.
    QVERIFY(!d.model->loadConfigLibs(QString::fromLatin1(orphan + "|" + imported)));
    QCOMPARE(ui.size(), 1);
    // The device now holds only the imported record for library 1.
    QCOMPARE(d.deviceMpcadd(), imported);
    QCOMPARE(d.model->configLibName(1), QStringLiteral("Imported"));
    // The library announces its change at least twice.
    QVERIFY(changed.size() >= 2);
    QCOMPARE(d.model->changedCmds().size(), 1);
    QCOMPARE(d.model->changedCmds().first().value.toByteArray(), imported);
    // A record that matches and is acknowledged: true.
    QVERIFY(d.model->loadConfigLibs(QString::fromLatin1(one)));
    QCOMPARE(d.deviceMpcadd(), one);
}

void TestDeviceConfigLib::importRefusedByDevice()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("CL5"), rec(1, 0, '1', "One", -1, -1, "EXPFET100;")));
    // The device now refuses MPCADD, so the import fails and nothing is queued as changed.
    d.scanner.device()->changeModel([](zdsim::SimDeviceModel &m) { m.nakCodes << QStringLiteral("MPCADD"); });
    QVERIFY(!d.model->loadConfigLibs(QString::fromLatin1(rec(1, 0, '1', "One", -1, -1, "EXPFET5;"))));
    QVERIFY(d.model->changedCmds().isEmpty());
    // A parameter the library does not hold is refused before anything is sent.
    d.scanner.device()->clearReceivedFrames();
    // ILLPOS is not in library 1, which holds only EXPFET, so the load fails before any frame goes
    // out.
    QVERIFY(!d.model->loadConfigLibs(QString::fromLatin1(rec(1, 0, '1', "One", -1, -1, "ILLPOS5;"))));
    QVERIFY(d.payloads().isEmpty());
}

QTEST_MAIN(TestDeviceConfigLib)
#include "tst_device_configlib.moc"
