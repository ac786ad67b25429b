// Port listing and settings detection, as ratios against baselines measured in the same run:
// 1. detection over 20 silent ptys against 1 silent pty (response time 100 ms, as the kit
//    passes); the 16 workers should keep t(20)/t(1) at most 2.5, where one port after the other
//    would take 20 x t(1);
// 2. the USB listing of a fixture tree of 256 listed devices (every one reaches the opened-device
//    list) against a bare walk that reads the same sysfs attribute files; goal at most 3 times.
// Sets its own ZD_COM_DIR, ZD_SYSFS_ROOT and ZD_DEV_ROOT. Usage: bench_zdds_ports [rounds]
#include "ModuleSettings.h"
#include "ZDDSProductIds.h"
#include "ZDDataStream.h"
#include "serial/SerialDetect.h"

#include "SimPtyDevice.h"
#include "SysfsFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include "DevicePathCore.h"
#include <memory>
#include <vector>

using zdsim::SimPtyDevice;

namespace {

double detectSeconds(const QString &comFolder, int ports)
{
    std::vector<std::unique_ptr<SimPtyDevice>> devices;
    std::vector<strucSerialSetting> records(size_t(ports), strucSerialSetting{});
    for (int i = 0; i < ports; ++i) {
        devices.push_back(std::make_unique<SimPtyDevice>(comFolder, i + 1));
        devices.back()->setAnswering(false);
        if (!devices.back()->start())
            return -1;
        records[size_t(i)].comNumber = uint16_t(i + 1);
    }
    QElapsedTimer timer;
    timer.start();
    if (zds::detectSerialSettings(records.data(), unsigned(ports), 100) != ports)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Reads one attribute file whole, as the listing does.
size_t readFile(const std::string &path)
{
    char buffer[4096];
    FILE *file = std::fopen(path.c_str(), "re");
    if (!file)
        return 0;
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    return n;
}

// The attribute files the listing needs, read without building paths, rows or records.
size_t bareWalk(const std::string &root)
{
    size_t bytes = 0;
    for (const std::string &name : devpath::core::directoryEntries(root + "/bus/usb/devices")) {
        const std::string dir = root + "/bus/usb/devices/" + name;
        if (readFile(dir + "/bInterfaceNumber") == 0)
            continue;
        bytes += readFile(dir + "/bInterfaceClass");
        for (const char *ep : {"/ep_81", "/ep_02"})
            bytes += readFile(dir + ep + "/bmAttributes") + readFile(dir + ep + "/direction");
        for (const char *attribute : {"idVendor", "idProduct", "serial", "bNumInterfaces", "bDeviceClass"})
            bytes += readFile(dir + "/../" + attribute);
    }
    for (const std::string &name : devpath::core::directoryEntries(root + "/class/hidraw")) {
        const std::string dir = root + "/class/hidraw/" + name + "/../../..";
        bytes += readFile(dir + "/bInterfaceNumber");
        for (const char *attribute : {"idVendor", "idProduct", "serial", "bNumInterfaces", "bDeviceClass"})
            bytes += readFile(dir + "/../" + attribute);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir work, dev;
    SysfsFixture sysfs;
    if (!work.isValid() || !dev.isValid() || !sysfs.isValid())
        return 1;
    const QString comFolder = QDir(work.path()).filePath(QStringLiteral("com"));
    QDir().mkpath(comFolder);
    qputenv("ZD_COM_DIR", QFile::encodeName(comFolder));
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(sysfs.root()));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(dev.path()));
    zds::setModuleFolderForTest(work.path().toStdString());

    const double one = detectSeconds(comFolder, 1);
    const double twenty = detectSeconds(comFolder, 20);
    if (one <= 0 || twenty <= 0) {
        std::printf("detection: failed\n");
        return 1;
    }
    std::printf("detection, silent ptys, response time 100 ms:\n");
    std::printf("  t(1)  = %.3f s\n  t(20) = %.3f s  ratio t(20)/t(1) = %.2f (goal <= 2.5; one at a time: 20 x t(1) = "
                "%.3f s)\n",
                one, twenty, twenty / one, 20 * one);

    // 256 listed devices: bulk (kind 1) and HID (kind 2) products of the maker, half each.
    const QString vid = QStringLiteral("%1").arg(ZDDS_MAKER_VID, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 256; ++i) {
        const bool bulk = i % 2 == 0;
        const QString port = QStringLiteral("1-%1.%2").arg(i / 16 + 1).arg(i % 16 + 1);
        const QString device = sysfs.addUsbDevice(port, {{"idVendor", vid}, {"idProduct", bulk ? "0001" : "0010"},
            {"serial", QStringLiteral("SN%1").arg(i)}, {"bNumInterfaces", " 1"}, {"bDeviceClass", "00"}}, 1);
        if (bulk)
            SysfsFixture::setInterface(device, 0, QStringLiteral("ff"), true);
        else
            sysfs.addHidraw(device, 0, QStringLiteral("hidraw%1").arg(i));
    }
    std::vector<strucPortInfo> out(256);
    const std::string root = QFile::encodeName(sysfs.root()).toStdString();
    int listed = 0;
    size_t bytes = 0;
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r)
        listed = zdds_enum_usb_device_ex(out.data(), 256, 14, 14, 14, nullptr, 0, 14);
    const double listing = double(timer.nsecsElapsed()) / 1e9 / rounds;
    timer.restart();
    for (int r = 0; r < rounds; ++r)
        bytes += bareWalk(root);
    const double bare = double(timer.nsecsElapsed()) / 1e9 / rounds;
    std::printf("USB listing of 256 devices (%d listed), %d rounds:\n", listed, rounds);
    std::printf("  listing = %.2f ms  bare walk = %.2f ms (%zu bytes)  ratio = %.2f (goal <= 3)\n", listing * 1e3,
                bare * 1e3, bytes / size_t(rounds), listing / bare);
    return listed == 256 ? 0 : 1;
}
