// The COM folder: links made for the machine's serial devices (stable numbers over a second run
// and over a device that vanished and came back), the listing with its types, and a set
// ZD_COM_DIR left as it is. Sysfs and the dev root are fixture trees; the "devices" in the dev
// root are links to /dev/null (a character device no test writes to).
#include "ComFolder.h"
#include "SysfsFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TstComFolder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void linksAreStable();
    void listingSkipsWhatIsNoPort();
    void portTypes_data();
    void portTypes();
    void setFolderIsTakenAsItIs();

private:
    QString target(const QString &comName) const { return QFileInfo(m_com->filePath(comName)).symLinkTarget(); }
    // A CDC ACM device (ttyACM0) and a USB serial converter (ttyUSB0).
    void addUsbSerialDevices()
    {
        const QString cdc = m_sysfs->addUsbDevice(QStringLiteral("1-2"), {{"idVendor", "ffff"}, {"idProduct", "0006"},
                {"bNumInterfaces", " 2"}, {"bDeviceClass", "02"}}, 2);
        m_sysfs->addUsbTty(cdc, 0, QStringLiteral("ttyACM0"), QStringLiteral("cdc_acm"));
        const QString ftdi = m_sysfs->addUsbDevice(QStringLiteral("1-3"), {{"idVendor", "0403"}, {"idProduct", "6001"},
                {"bNumInterfaces", " 1"}, {"bDeviceClass", "00"}}, 1);
        m_sysfs->addUsbTty(ftdi, 0, QStringLiteral("ttyUSB0"), QStringLiteral("ftdi_sio"));
    }
    void node(const QString &name) { QFile::link(QStringLiteral("/dev/null"), m_dev->filePath(name)); }

    std::unique_ptr<SysfsFixture> m_sysfs;
    std::unique_ptr<QTemporaryDir> m_devTemp, m_comTemp;
    std::unique_ptr<QDir> m_dev, m_com;
};

void TstComFolder::init()
{
    m_sysfs = std::make_unique<SysfsFixture>();
    m_devTemp = std::make_unique<QTemporaryDir>();
    m_comTemp = std::make_unique<QTemporaryDir>();
    m_dev = std::make_unique<QDir>(m_devTemp->path());
    m_com = std::make_unique<QDir>(m_comTemp->path());
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(m_sysfs->root()));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(m_devTemp->path()));
}

void TstComFolder::linksAreStable()
{
    m_sysfs->addPlatformTty(QStringLiteral("ttyS0"), 4);
    m_sysfs->addPlatformTty(QStringLiteral("ttyS1"), 0);   // no UART behind it
    m_sysfs->addPlatformTty(QStringLiteral("ttyS3"), 4);
    addUsbSerialDevices();
    for (const char *name : {"ttyS0", "ttyS1", "ttyS3", "ttyACM0", "ttyUSB0"})
        node(QLatin1String(name));
    // COM1 is taken by a port of the user's: ttyS0 wants it and goes without.
    QFile::link(QStringLiteral("/dev/null"), m_com->filePath(QStringLiteral("COM1")));
    QVERIFY(m_dev->mkpath(QStringLiteral("serial/by-id")));
    QFile::link(QStringLiteral("../../ttyACM0"), m_dev->filePath(QStringLiteral("serial/by-id/usb-Maker_Scanner_SN1-if00")));

    const std::string folder = QFile::encodeName(m_com->path()).toStdString();
    QCOMPARE(zdcom::addMissingLinks(folder), 3);
    QCOMPARE(target(QStringLiteral("COM4")), m_dev->filePath(QStringLiteral("ttyS3")));
    QCOMPARE(target(QStringLiteral("COM2")), m_dev->filePath(QStringLiteral("serial/by-id/usb-Maker_Scanner_SN1-if00")));
    QCOMPARE(target(QStringLiteral("COM3")), m_dev->filePath(QStringLiteral("ttyUSB0")));
    QVERIFY(!QFileInfo::exists(m_com->filePath(QStringLiteral("COM5"))));

    // A second run changes nothing.
    QCOMPARE(zdcom::addMissingLinks(folder), 0);

    // The CDC device vanishes (its by-id link dangles) and a new one arrives: COM2 keeps its
    // number, unlisted, and the newcomer gets the next free one.
    QFile::remove(m_dev->filePath(QStringLiteral("ttyACM0")));
    const QString cdc2 = m_sysfs->addUsbDevice(QStringLiteral("1-4"), {{"idVendor", "ffff"}, {"idProduct", "0006"},
        {"bNumInterfaces", " 2"}, {"bDeviceClass", "02"}}, 2);
    m_sysfs->addUsbTty(cdc2, 0, QStringLiteral("ttyACM1"), QStringLiteral("cdc_acm"));
    node(QStringLiteral("ttyACM1"));
    QCOMPARE(zdcom::addMissingLinks(folder), 1);
    QCOMPARE(target(QStringLiteral("COM5")), m_dev->filePath(QStringLiteral("ttyACM1")));
    std::vector<unsigned> listed;
    for (const auto &port : zdcom::listComPorts(folder))
        listed.push_back(port.number);
    QCOMPARE(listed, (std::vector<unsigned>{1, 3, 4, 5}));

    // It comes back: listed again under COM2, no new link.
    node(QStringLiteral("ttyACM0"));
    QCOMPARE(zdcom::addMissingLinks(folder), 0);
    listed.clear();
    for (const auto &port : zdcom::listComPorts(folder))
        listed.push_back(port.number);
    QCOMPARE(listed, (std::vector<unsigned>{1, 2, 3, 4, 5}));
}

void TstComFolder::listingSkipsWhatIsNoPort()
{
    const auto link = [this](const QString &name, const QString &to) { QFile::link(to, m_com->filePath(name)); };
    link(QStringLiteral("COM10"), QStringLiteral("/dev/null"));
    link(QStringLiteral("COM2"), QStringLiteral("/dev/null"));
    link(QStringLiteral("COM0"), QStringLiteral("/dev/null"));
    link(QStringLiteral("COM65536"), QStringLiteral("/dev/null"));
    link(QStringLiteral("COM02"), QStringLiteral("/dev/null"));
    link(QStringLiteral("COMx"), QStringLiteral("/dev/null"));
    link(QStringLiteral("COM3"), m_com->filePath(QStringLiteral("COM4")));    // a loop
    link(QStringLiteral("COM4"), m_com->filePath(QStringLiteral("COM3")));
    link(QStringLiteral("COM5"), m_com->filePath(QStringLiteral("missing")));
    link(QStringLiteral("COM6"), m_com->path());                               // no character device
    QFile file(m_com->filePath(QStringLiteral("COM7")));                       // no link
    QVERIFY(file.open(QIODevice::WriteOnly));
    std::vector<unsigned> listed;
    for (const auto &port : zdcom::listComPorts(QFile::encodeName(m_com->path()).toStdString()))
        listed.push_back(port.number);
    QCOMPARE(listed, (std::vector<unsigned>{2, 10}));
    QCOMPARE(zdcom::ttyOfLink(QFile::encodeName(m_com->filePath(QStringLiteral("COM3"))).toStdString()),
             std::string());
}

void TstComFolder::portTypes_data()
{
    QTest::addColumn<QString>("tty");
    QTest::addColumn<int>("type");
    QTest::newRow("cdc_acm") << "ttyACM0" << 7;
    QTest::newRow("uart") << "ttyS0" << 8;
    QTest::newRow("usb serial converter") << "ttyUSB0" << 0;
    QTest::newRow("pty, no tty in the dev root") << "" << 0;
}

void TstComFolder::portTypes()
{
    QFETCH(QString, tty);
    QFETCH(int, type);
    addUsbSerialDevices();
    m_sysfs->addPlatformTty(QStringLiteral("ttyS0"), 4);
    if (!tty.isEmpty())
        node(tty);
    QFile::link(tty.isEmpty() ? QStringLiteral("/dev/null") : m_dev->filePath(tty), m_com->filePath(QStringLiteral("COM9")));
    const auto ports = zdcom::listComPorts(QFile::encodeName(m_com->path()).toStdString());
    QCOMPARE(ports.size(), size_t(1));
    QCOMPARE(QString::fromStdString(ports[0].ttyName), tty);
    QCOMPARE(int(ports[0].type), type);
}

void TstComFolder::setFolderIsTakenAsItIs()
{
    m_sysfs->addPlatformTty(QStringLiteral("ttyS0"), 4);
    node(QStringLiteral("ttyS0"));
    qputenv("ZD_COM_DIR", QFile::encodeName(m_com->path()));
    QCOMPARE(zdcom::addMissingDefaultLinks(), 0);
    QVERIFY(m_com->entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

QTEST_GUILESS_MAIN(TstComFolder)
#include "tst_comfolder.moc"
