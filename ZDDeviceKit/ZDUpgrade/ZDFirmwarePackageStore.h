#pragma once
// The store of firmware packages (.ifp: a zip with the firmware file, the check script
// "upgrade.lua" and the configuration "cfg.json"). It extracts a package into a private folder
// of this process, runs the package's check, and installs its firmware through the network
// download engines.
//
// One package is current at a time. Each extraction gets a folder of its own; a folder lives as
// long as the store or an install still uses it, so preparing another package never pulls the
// firmware from under a running install. The store's fields sit under one mutex that is never
// held during a download or a script run.

#include <QByteArray>
#include <mutex>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace zdkit {

class IDataStreamReadWrite;

class ZDFirmwarePackageStore
{
public:
    static ZDFirmwarePackageStore &instance();

    // The file name ends in ".ifp" (any case).
    static bool isIfp(const QString &file);

    // Extracts and validates the package; on success it becomes current, else nothing is.
    bool extract(const QString &file);
    // True when the package is current, or was extracted now.
    bool prepare(const QString &file);
    bool isCurrent(const QString &file) const;

    // The package part of the firmware pre-check, with the device's answers to "QRYSYS",
    // "BASQSY" and "IFPCHK": 0 when the file may be sent; 610 when the device asks for a package
    // and the file is none; 604 when the package cannot be prepared; else the check script's code
    // (the package is then discarded).
    int checkPackage(const QString &file, const QByteArray &qrysys, const QByteArray &basqsy, const QByteArray &ifpchk);

    // Runs the current package's CheckUpGrade with the device's answers; false (code set) when
    // the script refuses or fails, or when `file` is no longer the current package (604).
    bool checkUpGrade(const QString &file, const QByteArray &qrysys, const QByteArray &basqsy,
                      const QByteArray &ifpchk, int &code);
    // The package's configuration as lower-case hexadecimal text (sent with "IFPCFG"); empty
    // unless `file` is current.
    QByteArray configHex(const QString &file) const;
    // Drops the current package after a device refused it, unless an install of it runs.
    void discard(const QString &file);

    // Downloads the package's firmware file over the transport; false unless `file` is the
    // current package.
    bool install(const QString &file, IDataStreamReadWrite *transport, void *progress);

    // Reads the product, hardware and version texts of a firmware file (the port library's
    // kernel information); supplied by the kit once the port library is available.
    using KernelTextReader =
        std::function<bool(const QString &file, QString &product, QString &hardware, QString &version, unsigned *error)>;
    // The texts of the current package's firmware; false unless `file` is current.
    bool packageInfo(const QString &file, QString &product, QString &hardware, QString &version, unsigned *error,
                     const KernelTextReader &reader) const;

    // The private folder under which packages are extracted.
    QString root() const;

    ~ZDFirmwarePackageStore();

private:
    struct Package;
    ZDFirmwarePackageStore();
    std::shared_ptr<Package> currentIf(const QString &file) const;
    bool extractLocked(const QString &file);  // with m_prepareMutex held

    mutable std::mutex m_mutex;      // guards m_current and the packages' install counts
    std::mutex m_prepareMutex;       // one extraction at a time
    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<Package> m_current;
};

// getPakInfo's rules: a package that is not current answers true with the outputs unchanged;
// the current package answers with its firmware's texts; any other file goes to the reader.
bool zdFirmwareFileInfo(const QString &file, QString &product, QString &hardware, QString &version, unsigned *error,
                        const ZDFirmwarePackageStore::KernelTextReader &reader);

} // namespace zdkit
