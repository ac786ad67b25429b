#pragma once
// What the firmware download tests share: small firmware files for the simulated loader, a
// valid options record, and a base that keeps the test's module folder, INI file and COM folder
// and runs one download over a simulated loader on a pty. The test's thread only.

#include "DataStream.h"
#include "ModuleSettings.h"
#include "SimLoaderPty.h"
#include "tst_firmware_fixtures.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstring>

namespace updatetest {

constexpr int kEfpFile = 5;   // the selector the test's download helper takes for an .efp file

inline strucUpdateOptions goodOptions()
{
    strucUpdateOptions o;
    std::memset(&o, 0, sizeof o);
    o.size = sizeof o;
    return o;
}

inline QByteArray binTwoBlocks()
{
    fwfix::BinFile bin;
    bin.entries = {{"boot", fwfix::randomBytes(3000, 11)}, {"kern", fwfix::randomBytes(5000, 12)}};
    return bin.build();
}

inline QByteArray nfpWithExtension(quint32 deviceType)
{
    fwfix::NfpFile nfp;
    nfp.deviceType = deviceType;
    nfp.local = {{"kern", fwfix::randomBytes(2500, 13)}, {"appl", fwfix::randomBytes(1800, 14)}};
    nfp.extend = {{"exfl", fwfix::randomBytes(1500, 15), 0x90000000u}};
    return nfp.build();
}

// A new-style package for the simulated device (whose product query answers "SIMPRN\r\n" and
// whose CPU query is not answered).
inline QByteArray efpNewStyle(quint32 mode, bool extension)
{
    fwfix::EfpFile efp;
    efp.deviceType = 1;
    efp.mode = mode;
    efp.productMod = "SIMPRN\r\n";
    efp.cpuMod = "";
    efp.local = {{"kern", fwfix::randomBytes(2100, 21)}, {"appl", fwfix::randomBytes(900, 22)}};
    if (extension) {
        efp.local.removeLast();
        efp.extend = {{"exfl", fwfix::randomBytes(700, 23), 0x90001000u}, {"exfl", fwfix::randomBytes(500, 24), 0x90002000u}};
    }
    return efp.build();
}

// An expand-style package: a kernel the main board needs ('B' flags: group 0), an application it
// needs (group 1: entered with "~upGrade~") and a flash block for a board it does not have.
inline QByteArray efpExpandStyle()
{
    fwfix::ExpandFile efp;
    efp.productMod = "SIMPRN\r\n";
    fwfix::ExpandEntryFix kern{"skern:1", fwfix::randomBytes(1900, 25)};
    kern.boardName = "MB";
    kern.subName = "other";
    kern.hwCode = 0x9999;
    fwfix::ExpandEntryFix appl{"sappl", fwfix::randomBytes(1300, 26), "E001"};
    appl.boardName = "MB";
    fwfix::ExpandEntryFix flash{"sflah:3", fwfix::randomBytes(600, 27), "E001"};
    flash.boardName = "ZZ";
    efp.entries = {kern, appl, flash};
    return efp.build();
}
inline const QByteArray kMainBoards = "MB,V1.20.03,ABCD,xxkern-1|xxappl,1|0,1A2B|0\r\n";

// A .pak with boot, kernel and flash blocks; a download sends the kernel and the flash block,
// whose bytes pakSentBlocks gives in that order.
inline QList<QByteArray> pakSentBlocks() { return {fwfix::randomBytes(3400, 17), fwfix::randomBytes(900, 18)}; }
inline QByteArray pakThreeBlocks()
{
    fwfix::PakFile pak;
    pak.boot = fwfix::randomBytes(1200, 16);
    pak.kernel = pakSentBlocks().at(0);
    pak.flash = pakSentBlocks().at(1);
    return pak.build();
}


class UpdateTestBase
{
protected:
    // The module folder (INI and log) and an empty COM folder; COM numbers from `firstCom` + 1.
    bool setUpFolders(int firstCom)
    {
        if (!m_dir.isValid())
            return false;
        zds::setModuleFolderForTest(m_dir.path().toStdString());
        m_comFolder = QDir(m_dir.path()).filePath("com");
        qputenv("ZD_COM_DIR", QFile::encodeName(m_comFolder));
        m_com = firstCom;
        return QDir().mkpath(m_comFolder);
    }
    // A fresh COM number and an INI with only its section.
    bool nextCase()
    {
        ++m_com;
        return writeIni("[main]\n");
    }
    void removeIni() { QFile::remove(QDir(m_dir.path()).filePath("ZDDataStream.ini")); }
    bool writeIni(const QByteArray &text)
    {
        QFile ini(QDir(m_dir.path()).filePath("ZDDataStream.ini"));
        return ini.open(QIODevice::WriteOnly | QIODevice::Truncate) && ini.write(text) == text.size();
    }

    // Starts `device` (on the current COM number), downloads `image` (selector kEfpFile: as an
    // .efp file) and returns the code; negative when the test's own setup failed.
    int download(zdsim::SimLoaderPty &device, const QByteArray &image, int selector, int mask,
                 const strucUpdateOptions *options, strucUpdateProgress *progress = nullptr)
    {
        DataStream ds;
        int err = -1;
        if (!device.start() || !ds.openCom(unsigned(m_com), 9600, 8, 0, 0, 0, &err))
            return -1;
        device.loader().clear();
        int code = -1;
        int ok = 0;
        if (selector == kEfpFile) {
            // Packages are read from files only.
            const QString path = QDir(m_dir.path()).filePath(QStringLiteral("package%1.efp").arg(m_com));
            if (!fwfix::writeFile(path, image))
                return -3;
            ok = zdds_update_firmware_file(&ds, reinterpret_cast<const char16_t *>(path.utf16()), mask, progress,
                                           options, &code);
        } else {
            ok = zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(image.constData()), image.size(),
                                           selector, mask, progress, options, &code);
        }
        if (ok != (code == 0 ? 1 : 0))
            return -2;
        ds.close();
        return code;
    }

    QTemporaryDir m_dir;
    QString m_comFolder;
    int m_com = 0;
};

} // namespace updatetest
