// The port library's packed records at an odd address, as a caller may place them (inside a byte
// buffer, beside a byte on the stack): every record below sits one byte into an aligned buffer
// while the library reads and writes it. Their UTF-16 fields may only be copied in and out; in
// the sanitizer build (UBSAN_OPTIONS=halt_on_error=1) a read through a misaligned char16_t
// pointer ends the program.
#include "DataStream.h"
#include "ZDDSProductIds.h"
#include "ZDDataStream.h"
#include "ZDNetDeviceEntry.h"
#include "ZDPackedText.h"
#include "discovery/DiscoveryMessage.h"

#include "SimPtyDevice.h"
#include "SimUsbDevice.h"
#include "SysfsFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstddef>
#include <cstring>
#include <new>

using zdsim::SimPtyDevice;
using zdsim::SimUsbDevice;

namespace {

// `count` records of type R one byte into an aligned, zeroed buffer.
template <class R>
class OddPlace
{
public:
    explicit OddPlace(int count = 1) : m_bytes(new unsigned char[sizeof(R) * size_t(count) + 16]())
    {
        static_assert(alignof(R) == 1, "a packed record");
    }
    ~OddPlace() { delete[] m_bytes; }
    OddPlace(const OddPlace &) = delete;
    OddPlace &operator=(const OddPlace &) = delete;
    R *get() { return reinterpret_cast<R *>(m_bytes + 1); }
    R *operator->() { return get(); }
    R &operator[](int i) { return get()[i]; }

private:
    unsigned char *m_bytes;   // new[] gives at least the alignment of any fundamental type
};

QString text(const void *field, size_t bytes)
{
    return QString::fromStdU16String(zddsPackedText(field, bytes));
}

// A record of the device record table, at an odd address.
void fillTableRecord(strucTaluvoCmd *r, const std::u16string &path, const std::u16string &name = std::u16string())
{
    std::memset(static_cast<void *>(r), 0, sizeof *r);
    zddsSetPackedText(r->path, sizeof r->path, path);
    uint32_t mask = 0x1;
    if (!name.empty()) {
        zddsSetPackedText(r->name, sizeof r->name, name);
        mask |= 0x2;
    }
    r->mask = mask;
}

const QString kVid = QStringLiteral("%1").arg(ZDDS_MAKER_VID, 4, 16, QLatin1Char('0'));
constexpr int kCom = 21;

} // namespace

class TstZddsPacked : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void textFields_data();
    void textFields();
    void portRecords();
    void serialRecords();
    void tableRecords();
    void networkEntry();

private:
    SysfsFixture m_sysfs;
    QTemporaryDir m_dev;
};

// One HID scanner of the maker (hidraw0, served by a simulated device) and the COM folder of the
// test's environment.
void TstZddsPacked::initTestCase()
{
    QVERIFY(m_sysfs.isValid() && m_dev.isValid());
    QVERIFY(!qEnvironmentVariableIsEmpty("ZD_COM_DIR"));
    const QString dir = m_sysfs.addUsbDevice(QStringLiteral("1-1"),
        {{"idVendor", kVid}, {"idProduct", "0010"}, {"serial", "ODD1"}, {"bNumInterfaces", " 1"},
         {"bDeviceClass", "00"}}, 1);
    m_sysfs.addHidraw(dir, 0, QStringLiteral("hidraw0"));
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(m_sysfs.root()));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(m_dev.path()));
}

// Every UTF-16 field kind of the records, written and read back at an odd address: a short text,
// one that fills the field, one cut to leave room for the terminator; the byte after the field
// keeps its value.
void TstZddsPacked::textFields_data()
{
    QTest::addColumn<int>("recordBytes");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("units");
    const struct { const char *name; size_t record, offset, bytes; } fields[] = {
        {"port record path", sizeof(strucPortInfo), offsetof(strucPortInfo, path), sizeof(strucPortInfo::path)},
        {"table record path", sizeof(strucTaluvoCmd), offsetof(strucTaluvoCmd, path), sizeof(strucTaluvoCmd::path)},
        {"table record name", sizeof(strucTaluvoCmd), offsetof(strucTaluvoCmd, name), sizeof(strucTaluvoCmd::name)},
        {"network entry serial", sizeof(NetDeviceEntry), offsetof(NetDeviceEntry, serialNumber),
         sizeof(NetDeviceEntry::serialNumber)},
        {"network entry MAC", sizeof(NetDeviceEntry), offsetof(NetDeviceEntry, macAddress),
         sizeof(NetDeviceEntry::macAddress)},
    };
    for (const auto &f : fields)
        QTest::newRow(f.name) << int(f.record) << int(f.offset) << int(f.bytes / 2);
}

void TstZddsPacked::textFields()
{
    QFETCH(int, recordBytes);
    QFETCH(int, offset);
    QFETCH(int, units);
    OddPlace<unsigned char> record(recordBytes + 1);
    void *field = record.get() + offset;
    QVERIFY(reinterpret_cast<std::uintptr_t>(field) % 2 == 1);
    record[offset + units * 2] = 0x5A;   // the byte after the field
    for (const int length : {5, units - 1, units + 7}) {
        const std::u16string written(size_t(length), u'\u00e9');
        zddsSetPackedText(field, size_t(units) * 2, written);
        QCOMPARE(zddsPackedText(field, size_t(units) * 2), written.substr(0, size_t(units - 1)));
        QCOMPARE(int(record[offset + units * 2]), 0x5A);
    }
}

// Port records: the USB listing and the COM lookup write them, an open reads one.
void TstZddsPacked::portRecords()
{
    SimUsbDevice hid(SimUsbDevice::Hid, m_dev.filePath(QStringLiteral("hidraw0")));
    QVERIFY(hid.start());
    SimPtyDevice serial(QString::fromLocal8Bit(qgetenv("ZD_COM_DIR")), kCom);
    QVERIFY(serial.start());

    OddPlace<strucPortInfo> listed(4);
    QCOMPARE(zdds_enum_usb_device(listed.get(), 4), 1);
    const QString hidPath = text(listed[0].path, sizeof listed[0].path);
    QVERIFY2(hidPath.startsWith(QStringLiteral("\\\\?\\hid#vid_%1&pid_0010").arg(kVid)), qPrintable(hidPath));
    QCOMPARE(int(listed[0].portKind), int(HidPos));

    OddPlace<strucPortInfo> com;
    char onVirtualBus = 1;
    QCOMPARE(zdds_get_port_info_from_reg(com.get(), kCom, &onVirtualBus), 1);
    QCOMPARE(text(com->path, sizeof com->path), QStringLiteral("\\\\?\\com\\%1").arg(kCom));
    QCOMPARE(int(com->portKind), int(Com));

    DataStream *handle = zdds_create();
    int err = -1;
    QCOMPARE(zdds_open_usb(handle, &listed[0], 0, &err), 1);
    QVERIFY(hid.waitConnected(zdtest::kHangBoundMs));
    zdds_close(handle);
    zdds_destory(handle);
}

// Serial records: the COM listing writes them, an open and a settings change read one.
void TstZddsPacked::serialRecords()
{
    SimPtyDevice serial(QString::fromLocal8Bit(qgetenv("ZD_COM_DIR")), kCom);
    QVERIFY(serial.start());
    OddPlace<strucSerialSetting> ports(8);
    const int count = zdds_enum_serial_ports(ports.get(), 8);
    QVERIFY(count >= 1);
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (ports[i].comNumber == kCom)
            at = i;
    QVERIFY(at >= 0);

    OddPlace<strucSerialSetting> setting;
    setting->comNumber = kCom;
    setting->baudRate = 115200;
    setting->dataBits = 8;
    DataStream *handle = zdds_create();
    int err = -1;
    QCOMPARE(zdds_open_com(handle, setting.get(), &err), 1);
    setting->baudRate = 9600;
    QCOMPARE(zdds_change_serial_settings(handle, setting.get()), 1);
    SimPtyDevice::SlaveLine line;
    QVERIFY(serial.slaveLine(&line));
    QCOMPARE(uint32_t(line.baud), 9600u);
    zdds_close(handle);
    zdds_destory(handle);
}

// The device record table: every call that takes a record, with keys and results at odd
// addresses.
void TstZddsPacked::tableRecords()
{
    CShareMemoryCmd table;
    QCOMPARE(table.cleanShareMemoryCmdAll(), 1);   // the ports opened before left theirs
    OddPlace<strucTaluvoCmd> a, key, slot, other;
    fillTableRecord(a.get(), u"\\\\?\\usb#odd", u"Odd scanner");
    a->length0 = 3;
    std::memcpy(a->buffer0, "abc", 3);
    QCOMPARE(table.writeShareMemoryCmd(a.get()), 1);
    QCOMPARE(table.writeBuffer(a.get(), 0), 1);

    fillTableRecord(key.get(), u"\\\\?\\usb#odd");
    QCOMPARE(table.findShareMemoryCmd(key.get()), 1);
    QCOMPARE(table.getShareMemoryCmd(key.get()), 1);
    QCOMPARE(text(key->name, sizeof key->name), QStringLiteral("Odd scanner"));
    QCOMPARE(table.readBuffer(key.get(), 0), 1);
    QCOMPARE(int(key->length0), 3);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(key->buffer0), 3), QByteArray("abc"));

    QCOMPARE(table.showShareMemoryCmd(0, slot.get()), 1);
    QCOMPARE(text(slot->path, sizeof slot->path), QStringLiteral("\\\\?\\usb#odd"));
    fillTableRecord(other.get(), u"\\\\?\\usb#odd", u"Other name");
    QCOMPARE(table.findDevice(other.get(), slot.get()), 1);
    QCOMPARE(table.matchDevice(other.get(), slot.get()), 0);
    QCOMPARE(table.updateDevice(other.get(), slot.get()), 1);
    QCOMPARE(text(slot->name, sizeof slot->name), QStringLiteral("Other name"));
    QCOMPARE(table.appendShareMemoryCmd(other.get()), 1);
    QCOMPARE(table.deleteShareMemoryCmd(other.get()), 1);
}

// A network device entry built from a search reply, copied to an odd address and read there.
void TstZddsPacked::networkEntry()
{
    const QByteArray payload = "Product Name=P\xc3\xa9;Serial Number=S9;MAC Address=AA:BB:CC:DD:EE:09;"
                               "Ip Address=198.51.100.9;Tcp Port Number=55256";
    QByteArray datagram = "QOMRAX";
    datagram += char(0x10);
    datagram += char(0x31);
    for (const int shift : {24, 16, 8, 0})
        datagram += char(uint32_t(payload.size()) >> shift);
    datagram += payload;
    zds::DiscoveryMessage message;
    QVERIFY(zds::parseDiscoveryDatagram(reinterpret_cast<const uint8_t *>(datagram.constData()),
                                        size_t(datagram.size()), message));
    OddPlace<NetDeviceEntry> entry;
    new (entry.get()) NetDeviceEntry(zds::entryFromSearchReply(message));
    QCOMPARE(text(entry->productName, sizeof entry->productName), QString::fromUtf8("P\xc3\xa9"));
    QCOMPARE(text(entry->serialNumber, sizeof entry->serialNumber), QStringLiteral("S9"));
    QCOMPARE(text(entry->ipAddress, sizeof entry->ipAddress), QStringLiteral("198.51.100.9"));
    QCOMPARE(text(entry->macAddress, sizeof entry->macAddress), QStringLiteral("AA:BB:CC:DD:EE:09"));
    QCOMPARE(int(entry->tcpPort), 55256);
}

QTEST_GUILESS_MAIN(TstZddsPacked)
#include "tst_zdds_packed.moc"
