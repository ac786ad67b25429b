// USB listing on a fixture sysfs tree (HID with and without an interface part, bulk devices, a
// CDC ACM device, a composite device), its rules against the opened-device list, the path parse
// of zdds_get_info, the pattern match, and the COM lookups (port record, CDC path, COM number of
// a path) over a test COM folder whose CDC node links on to a pseudo-terminal.
#include "DataStream.h"
#include "ZDDSProductIds.h"
#include "ZDDataStream.h"
#include "usb/UsbEnum.h"

#include "SysfsFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Four lower-case hex digits, zero-padded: 0x22 gives "0022" and 0x1201 gives "1201". The width is
// only a minimum, so a value above 0xFFFF gives more digits.
QString hex4(int value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')); }

// The record's path, copied out of the packed record.
QString text(const strucPortInfo &record)
{
    return QString::fromStdU16String(zddsPackedText(record.path, sizeof record.path));
}
// Reads a zero-terminated char16_t buffer, such as the one zdds_get_usbser_path fills.
QString text(const char16_t *units) { return QString::fromUtf16(units); }

// Gives the std::u16string form that the zds functions and the shared-memory list calls take.
std::u16string u16(const QString &text) { return text.toStdU16String(); }

// The same text goes into the fixture's idVendor attributes and into every expected path, so the
// two always agree.
const QString kVid = hex4(ZDDS_MAKER_VID);
const char kHidClass[] = "{4d1e55b2-f16f-11cf-88cb-001111000030}";
const char kBulkClass[] = "{92d262ba-9d9b-4722-b62b-31e87f107733}";
const char kUsbClass[] = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
const char kComClass[] = "{86e0d1e0-8089-11d0-9ce4-08003e301f73}";

QString path(const char *kind, const QString &ids, const QString &instance, const char *cls)
{
    return QStringLiteral("\\\\?\\%1#%2#%3#%4").arg(QLatin1String(kind), ids, instance, QLatin1String(cls));
}

using Listing = QList<QPair<int, QString>>;

} // namespace

// Lets Listing be used as a QTest data column.
Q_DECLARE_METATYPE(Listing)

class TstZddsUsbEnum : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void listing_data();
    void listing();
    void openedDeviceList();
    void getInfo_data();
    void getInfo();
    void matchPathPattern_data();
    void matchPathPattern();
    void comLookups();
    void openComInterfacePath();

private:
    SysfsFixture m_sysfs;
    QTemporaryDir m_dev, m_com;
    // The pseudo-terminal master. openComInterfacePath reads from it what the COM port wrote; it
    // stays -1 until initTestCase opens it.
    int m_master = -1;
    QString m_slave;
};

// Each call builds one fixture device under the maker's vendor ID. The product ID is written as
// four hex digits and the interface count is given with a leading space. The call returns the
// device's directory, which the setInterface, addHidraw and addUsbTty calls below fill in.
void TstZddsUsbEnum::initTestCase()
{
    QVERIFY(m_sysfs.isValid() && m_dev.isValid() && m_com.isValid());
    // The three roots are set before anything enumerates, so every lookup below sees only the
    // fixture tree, the fixture node folder and the test COM folder.
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(m_sysfs.root()));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(m_dev.path()));
    qputenv("ZD_COM_DIR", QFile::encodeName(m_com.path()));
    const auto device = [this](const char *port, int pid, const char *serial, int interfaces, const char *cls) {
        return m_sysfs.addUsbDevice(QLatin1String(port), {{"idVendor", kVid}, {"idProduct", hex4(pid)},
            {"serial", QLatin1String(serial)}, {"bNumInterfaces", QStringLiteral(" %1").arg(interfaces)},
            {"bDeviceClass", QLatin1String(cls)}}, interfaces);
    };
    // 1-1 HID (kind 2), 1-2 composite HID on interface 01 (kind 3), 1-3 and 1-4 bulk devices whose
    // product IDs differ only above the low byte (both kind 1), 1-5 CDC ACM (kind 7, class 02, two
    // interfaces, the data interface has bulk endpoints but the device is one function), 1-6 a
    // composite device with a CDC tty on interface 02, 1-7 unreadable ids, 1-8 another vendor.
    const QString hid = device("1-1", 0x0010, "HID-A", 1, "00");
    m_sysfs.addHidraw(hid, 0, QStringLiteral("hidraw0"));
    const QString mi = device("1-2", 0x0022, "MI-B", 2, "00");
    m_sysfs.addHidraw(mi, 1, QStringLiteral("hidraw1"));
    const QString bulk1 = device("1-3", 0x1201, "BULK-C", 1, "00");
    SysfsFixture::setInterface(bulk1, 0, QStringLiteral("ff"), true);
    // The empty serial makes the listing use the port name "1-4" as the instance text; see
    // listing_data.
    const QString bulk2 = device("1-4", 0x0001, "", 1, "00");
    SysfsFixture::setInterface(bulk2, 0, QStringLiteral("ff"), true);
    const QString cdc = device("1-5", 0x0006, "CDC1", 2, "02");
    SysfsFixture::setInterface(cdc, 0, QStringLiteral("02"), false);
    SysfsFixture::setInterface(cdc, 1, QStringLiteral("0a"), true);
    m_sysfs.addUsbTty(cdc, 0, QStringLiteral("ttyACM0"), QStringLiteral("cdc_acm"));
    const QString composite = device("1-6", 0x0120, "COMPO", 3, "ef");
    SysfsFixture::setInterface(composite, 1, QStringLiteral("ff"), false);   // vendor class, no bulk pair
    m_sysfs.addUsbTty(composite, 2, QStringLiteral("ttyACM1"), QStringLiteral("cdc_acm"));
    m_sysfs.addUsbDevice(QStringLiteral("1-7"), {{"idVendor", "zz"}, {"idProduct", "0001"}, {"bNumInterfaces", " 1"}}, 1);
    // The return of addUsbDevice was not kept, so this spells out the device's directory under the
    // fixture's pci0000:00/usb1 layout.
    SysfsFixture::setInterface(m_sysfs.root() + QStringLiteral("/devices/pci0000:00/usb1/1-7"), 0, QStringLiteral("ff"), true);
    const QString other = m_sysfs.addUsbDevice(QStringLiteral("1-8"), {{"idVendor", "1234"}, {"idProduct", "0010"},
        {"serial", "OTHER"}, {"bNumInterfaces", " 1"}, {"bDeviceClass", "00"}}, 1);
    m_sysfs.addHidraw(other, 0, QStringLiteral("hidraw2"));

    // The CDC ports: ttyACM0 and ttyACM1 in the dev root link on to a pseudo-terminal; COM5 and
    // COM6 lead to them, COM7 straight to the pty.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // grantpt and unlockpt must both succeed, or the slave named by ptsname cannot be opened
    // through the links below.
    QVERIFY(m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0);
    m_slave = QString::fromLocal8Bit(ptsname(m_master));
    QVERIFY(QFile::link(m_slave, m_dev.filePath(QStringLiteral("ttyACM0"))));
    QVERIFY(QFile::link(m_slave, m_dev.filePath(QStringLiteral("ttyACM1"))));
    // COM5 reaches the pty through two links (COM5 to ttyACM0 to slave). COM6 does the same
    // through ttyACM1.
    QVERIFY(QFile::link(m_dev.filePath(QStringLiteral("ttyACM0")), m_com.filePath(QStringLiteral("COM5"))));
    QVERIFY(QFile::link(m_dev.filePath(QStringLiteral("ttyACM1")), m_com.filePath(QStringLiteral("COM6"))));
    // COM7 skips any ttyACM node, so comLookups expects the plain \\?\com\7 record for it.
    QVERIFY(QFile::link(m_slave, m_com.filePath(QStringLiteral("COM7"))));
}

// Empties the shared opened-device list, so entries written by one test cannot hide devices in the
// next.
void TstZddsUsbEnum::cleanup()
{
    CShareMemoryCtrl list;
    list.cleanShareMemoryAll();
}

void TstZddsUsbEnum::listing_data()
{
    // The listing's row limit.
    QTest::addColumn<int>("max");
    // A kind mask where bit n asks for kind n. 14 is 0b1110, which asks for kinds 1 to 3; 12 asks
    // only for 2 and 3; 0xE0 asks for 5, 6 and 7.
    QTest::addColumn<unsigned>("kinds1");
    QTest::addColumn<bool>("extra");
    QTest::addColumn<Listing>("expected");
    // Instances are the serials in lower case: "HID-A" becomes "hid-a". Only the composite HID
    // gets the &mi_01 part.
    const QString hid = path("hid", QStringLiteral("vid_%1&pid_0010").arg(kVid), QStringLiteral("hid-a"), kHidClass);
    const QString mi = path("hid", QStringLiteral("vid_%1&pid_0022&mi_01").arg(kVid), QStringLiteral("mi-b"), kHidClass);
    const QString bulk1 = path("usb", QStringLiteral("vid_%1&pid_1201").arg(kVid), QStringLiteral("bulk-c"), kBulkClass);
    const QString bulk2 = path("usb", QStringLiteral("vid_%1&pid_0001").arg(kVid), QStringLiteral("1-4"), kBulkClass);
    const QString other = path("hid", QStringLiteral("vid_1234&pid_0010"), QStringLiteral("other"), kHidClass);
    QTest::newRow("kit's call: bulk first, 0x1201 and 0x0001 both kind 1")
        << 256 << 14u << false << Listing{{1, bulk1}, {1, bulk2}, {2, hid}, {3, mi}};
    QTest::newRow("max 1") << 1 << 14u << false << Listing{{1, bulk1}};
    QTest::newRow("HID kinds only") << 256 << 12u << false << Listing{{2, hid}, {3, mi}};
    QTest::newRow("kind 7 and kinds 5, 6 asked: CDC never listed") << 256 << 0xE0u << false << Listing{};
    // With kind mask 0 and all bits set in the last argument, only the extra rows can match. The
    // HidPos row finds 1-8; the kind-7 row finds nothing.
    QTest::newRow("extra rows: another vendor's HID, and a kind-7 row never listed")
        << 256 << 0u << true << Listing{{2, other}};
}

void TstZddsUsbEnum::listing()
{
    QFETCH(int, max);
    QFETCH(unsigned, kinds1);
    QFETCH(bool, extra);
    QFETCH(Listing, expected);
    // Two extra rows for vendor 0x1234, product 0x0010: one HidPos, one kind 7.
    const strucUsbIdRow extraRows[] = {{0x1234, 0xFFFF, 0x0010, HidPos, 0, 0, 0, 0},
                                       {0x1234, 0xFFFF, 0x0010, 7, 0, 0, 0, 0}};
    std::vector<strucPortInfo> out(size_t(max) + 1);
    std::memset(out.data(), 0xAB, out.size() * sizeof(strucPortInfo));
    const int count = zdds_enum_usb_device_ex(out.data(), max, kinds1, 14, 14, extra ? extraRows : nullptr,
                                              extra ? 2 : 0, extra ? 0xFFFFFFFFu : 14);
    Listing got;
    for (int i = 0; i < count; ++i)
        got.append({out[size_t(i)].portKind, text(out[size_t(i)])});
    QCOMPARE(got, expected);
    // For example, with max 1, out[1] must still hold 0xAB.
    QCOMPARE(uint8_t(out[size_t(count)].portKind), uint8_t(0xAB));   // nothing written past the count
}

void TstZddsUsbEnum::openedDeviceList()
{
    const QString hid = path("hid", QStringLiteral("vid_%1&pid_0010").arg(kVid), QStringLiteral("hid-a"), kHidClass);
    const QString gone = path("usb", QStringLiteral("vid_%1&pid_0001").arg(kVid), QStringLiteral("gone"), kBulkClass);
    // The list holds non-USB entries (a COM name and an address/serial form) beside a present HID
    // path and a USB path with no device.
    const QStringList kept{hid, QStringLiteral("\\\\.\\COM3"), QStringLiteral("00:11:22:33:44:55/SN1")};
    {
        CShareMemoryCtrl list;
        for (const QString &entry : kept + QStringList{gone})
            QVERIFY(list.writeShareMemory(u16(entry).c_str()));
    }
    strucPortInfo out[8];
    // 3 is the four devices of the kit's listing less the HID already in the opened list.
    const int count = zdds_enum_usb_device(out, 8);
    QCOMPARE(count, 3);
    for (int i = 0; i < count; ++i)
        QVERIFY(text(out[i]) != hid);
    CShareMemoryCtrl list;
    for (const QString &entry : kept)
        QVERIFY2(list.cmpShareMemory(u16(entry).c_str()), qPrintable(entry));
    // The enumeration dropped the USB entry whose device is absent. The non-USB entries stayed
    // even though no device matches them.
    QVERIFY(!list.cmpShareMemory(u16(gone).c_str()));
}

void TstZddsUsbEnum::getInfo_data()
{
    // The text starts at "vid_", the part after the kind.
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("interfaceNumber");
    QTest::addColumn<bool>("hasInterface");
    QTest::newRow("plain") << "vid_1a2B&pid_0010#sn#{x}" << true << 0x1a2b << 0x0010 << 0 << false;
    QTest::newRow("interface") << "vid_ffff&pid_0022&mi_01#sn" << true << 0xffff << 0x22 << 1 << true;
    // mi_0a is read as hex, giving interface 10. A further &col01 after it is still accepted.
    QTest::newRow("interface then another part") << "vid_ffff&pid_0022&mi_0a&col01#" << true << 0xffff << 0x22 << 10 << true;
    // A bare '&' after the ids is accepted, with no interface reported.
    QTest::newRow("'&' without mi_ then '&'") << "vid_ffff&pid_0022&&x" << true << 0xffff << 0x22 << 0 << false;
    QTest::newRow("collection") << "vid_ffff&pid_0010&col01#sn" << false << 0 << 0 << 0 << false;
    QTest::newRow("revision") << "vid_ffff&pid_0010&rev_0100#sn" << false << 0 << 0 << 0 << false;
    QTest::newRow("upper-case prefix") << "VID_ffff&pid_0010#sn" << false << 0 << 0 << 0 << false;
    QTest::newRow("not hexadecimal") << "vid_fffg&pid_0010#sn" << false << 0 << 0 << 0 << false;
    // Something must follow the ids; text that stops right after pid_xxxx fails.
    QTest::newRow("ends after the ids") << "vid_ffff&pid_0010" << false << 0 << 0 << 0 << false;
    QTest::newRow("cut inside the ids") << "vid_ff" << false << 0 << 0 << 0 << false;
    QTest::newRow("empty") << "" << false << 0 << 0 << 0 << false;
}

void TstZddsUsbEnum::getInfo()
{
    QFETCH(QString, input);
    QFETCH(bool, ok);
    int vid = -1, pid = -1, number = -1;
    // Preset outputs show that the call really wrote them. They are checked only on success.
    char has = 7;
    QCOMPARE(zdds_get_info(reinterpret_cast<const char16_t *>(input.utf16()), &vid, &pid, &number, &has), ok ? 1 : 0);
    if (!ok)
        return;
    QTEST(vid, "vid");
    QTEST(pid, "pid");
    QTEST(number, "interfaceNumber");
    QTEST(bool(has), "hasInterface");
}

void TstZddsUsbEnum::matchPathPattern_data()
{
    QTest::addColumn<QString>("pathText");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matched");
    // Matching is a case-insensitive prefix test of the path against the pattern.
    QTest::newRow("prefix, case ignored") << "\\\\?\\USB#VID_FFFF&PID_1306#sn" << "\\\\?\\usb#vid_ffff&pid_1306" << true;
    // Product IDs 1306 and 1a06 match each other in either direction; 1b06 has no such alias.
    QTest::newRow("1A06 for 1306") << "\\\\?\\hid#vid_ffff&pid_1a06#sn" << "\\\\?\\hid#vid_ffff&pid_1306" << true;
    QTest::newRow("1306 for 1A06") << "\\\\?\\hid#vid_ffff&pid_1306#sn" << "\\\\?\\hid#vid_ffff&PID_1A06" << true;
    QTest::newRow("1A06 not for 1B06") << "\\\\?\\hid#vid_ffff&pid_1a06#sn" << "\\\\?\\hid#vid_ffff&pid_1b06" << false;
    QTest::newRow("another vendor") << "\\\\?\\hid#vid_fffe&pid_1a06#sn" << "\\\\?\\hid#vid_ffff&pid_1306" << false;
    QTest::newRow("pattern too short for the alias") << "\\\\?\\x" << "PID_1306" << false;
}

void TstZddsUsbEnum::matchPathPattern()
{
    QFETCH(QString, pathText);
    QFETCH(QString, pattern);
    QTEST(zds::matchPathPattern(u16(pathText), u16(pattern)), "matched");
}

void TstZddsUsbEnum::comLookups()
{
    strucPortInfo record;
    // Preset to 5, so the expected 0 proves the call wrote it.
    char onVirtualBus = 5;
    QCOMPARE(zdds_get_port_info_from_reg(&record, 5, &onVirtualBus), 1);
    // The record uses backslashes, not '#', and has no class part. The instance is the serial in
    // lower case.
    QCOMPARE(text(record), QStringLiteral("\\\\?\\usb\\vid_%1&pid_0006\\cdc1").arg(kVid));
    QCOMPARE(int(record.portKind), int(Com));
    QCOMPARE(int(onVirtualBus), 0);
    QCOMPARE(zdds_get_port_info_from_reg(&record, 6, &onVirtualBus), 1);
    // The tty sits on interface 2 of the composite device, so &mi_02 appears.
    QCOMPARE(text(record), QStringLiteral("\\\\?\\usb\\vid_%1&pid_0120&mi_02\\compo").arg(kVid));
    QCOMPARE(zdds_get_port_info_from_reg(&record, 7, &onVirtualBus), 1);
    QCOMPARE(text(record), QStringLiteral("\\\\?\\com\\7"));
    // COM9 is absent from the test COM folder, and COM0 is refused.
    QCOMPARE(zdds_get_port_info_from_reg(&record, 9, &onVirtualBus), 0);
    QCOMPARE(zdds_get_port_info_from_reg(&record, 0, &onVirtualBus), 0);

    // Room for a full path plus its terminator.
    char16_t usbser[262] = {};
    QCOMPARE(zdds_get_usbser_path(5, usbser), 1);
    const QString cdcDevice = path("usb", QStringLiteral("vid_%1&pid_0006").arg(kVid), QStringLiteral("cdc1"), kUsbClass);
    QCOMPARE(text(usbser), cdcDevice);
    // COM7 leads straight to the pty with no USB device behind it, so there is no path.
    QCOMPARE(zdds_get_usbser_path(7, usbser), 0);

    const std::u16string cdcPattern = u16(QStringLiteral("\\\\?\\usb#vid_%1&pid_0006").arg(kVid));
    const std::u16string comPattern = u"\\\\?\\com#7";
    // With no pattern, a maker product ending in 06 qualifies, and the cdc1 device maps to COM5.
    QCOMPARE(zds::comNumberOfPath(u16(cdcDevice), nullptr), 5u);         // the maker's xx06 product
    QCOMPARE(zds::comNumberOfPath(u16(cdcDevice), &cdcPattern), 5u);
    QCOMPARE(zds::comNumberOfPath(u16(path("usb", QStringLiteral("vid_%1&pid_0006").arg(kVid), QStringLiteral("cdc1"),
                                           kComClass)), &cdcPattern), 5u);
    QCOMPARE(zds::comNumberOfPath(u16(QStringLiteral("\\\\?\\com#7#") + QLatin1String(kComClass)), &comPattern), 7u);
    // The pattern "\\?\com#7" is a prefix of this path, but COM71 does not exist in the folder, so
    // the result is 0.
    QCOMPARE(zds::comNumberOfPath(u16(QStringLiteral("\\\\?\\com#71#") + QLatin1String(kComClass)), &comPattern), 0u);
    // A device not present: no port, and no wait for its tty (made far longer than the bound).
    QElapsedTimer timer;
    timer.start();
    // The third argument allows up to twice the hang bound for the tty. The absent device must
    // return well before the bound.
    QCOMPARE(zds::comNumberOfPath(u16(path("usb", QStringLiteral("vid_%1&pid_0006").arg(kVid), QStringLiteral("absent"),
                                           kUsbClass)), nullptr, 2 * zdtest::kHangBoundMs), 0u);
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    // Another product (not xx06) without a pattern does not qualify.
    QCOMPARE(zds::comNumberOfPath(u16(path("usb", QStringLiteral("vid_%1&pid_0120").arg(kVid), QStringLiteral("compo"),
                                           kUsbClass)), nullptr), 0u);
}

void TstZddsUsbEnum::openComInterfacePath()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    DataStream *handle = zdds_create();
    QVERIFY(handle);
    // Value-initialised so the units after the copied path stay zero, which ends the text.
    strucPortInfo record{};
    const QString comPath = path("usb", QStringLiteral("vid_%1&pid_0006").arg(kVid), QStringLiteral("cdc1"), kComClass);
    std::memcpy(record.path, comPath.utf16(), size_t(comPath.size()) * 2);
    record.portKind = Com;
    int err = -1;
    // The device's path with the COM class is opened as a COM port. Bytes written through it reach
    // the pty master.
    QCOMPARE(zdds_open_usb(handle, &record, 0, &err), 1);
    QCOMPARE(err, 0);
    QVERIFY(zdds_write(handle, "ping", 4));
    char buffer[8] = {};
    QElapsedTimer timer;
    timer.start();
    int got = 0;
    while (got < 4 && timer.elapsed() < zdtest::kHangBoundMs) {
        // Reads until the four bytes have arrived; a short read adds only what came.
        const ssize_t n = ::read(m_master, buffer + got, size_t(4 - got));
        if (n > 0)
            got += int(n);
    }
    QCOMPARE(QByteArray(buffer, got), QByteArray("ping"));
    zdds_close(handle);
    // A path of a device that has no tty here is no port.
    const QString absent = path("usb", QStringLiteral("vid_%1&pid_0006").arg(kVid), QStringLiteral("absent"), kComClass);
    // The record is cleared again before the longer "absent" path is copied, so it still ends with
    // zero units.
    std::memset(record.path, 0, sizeof record.path);
    std::memcpy(record.path, absent.utf16(), size_t(absent.size()) * 2);
    QCOMPARE(zdds_open_usb(handle, &record, 0, &err), 0);
    QCOMPARE(err, 2);
    // Frees the handle made by zdds_create.
    zdds_destory(handle);
}

QTEST_GUILESS_MAIN(TstZddsUsbEnum)
#include "tst_zdds_usb_enum.moc"
