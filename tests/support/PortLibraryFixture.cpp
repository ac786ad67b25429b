/*
 * Builds one port-library fixture per process: it copies libZDDataStream.so into its own temporary
 * folder, points ZD_COM_DIR at a COM folder there, loads the copy with dlopen and resolves each
 * listed export into a member pointer. Every path for the library, settings, log and COM folder
 * comes from that temporary folder. Two free helpers serve tests: one polls /proc until a thread
 * sleeps, the other fills a serial record.
 */
#include "PortLibraryFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "TestSupport.h"

#include <dlfcn.h>

namespace zdtest {

PortLibrary &PortLibrary::instance()
{
    // A function-local static, so the library is copied and loaded once, on the first call.
    static PortLibrary library;
    return library;
}

PortLibrary::PortLibrary()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QDir().mkpath(comFolder());
    // Set before the dlopen below, so the library sees the fixture's COM folder from its first
    // load.
    qputenv("ZD_COM_DIR", QFile::encodeName(comFolder()));
    const QString source = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libZDDataStream.so"));
    if (!QFile::copy(source, libraryPath())) {
        m_error = QStringLiteral("cannot copy ") + source;
        return;
    }
    m_handle = dlopen(QFile::encodeName(libraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = QString::fromLocal8Bit(dlerror());
        return;
    }
#define ZDTEST_PORTLIB_RESOLVE(name)                                                               \
    name = reinterpret_cast<decltype(&::name)>(dlsym(m_handle, #name));                           \
    if (!name)                                                                                     \
        m_error += QStringLiteral(" missing ") + QLatin1String(#name);
    // Each export that dlsym cannot find adds its name to m_error.
    ZDTEST_PORTLIB_FUNCTIONS(ZDTEST_PORTLIB_RESOLVE)
#undef ZDTEST_PORTLIB_RESOLVE
    if (!m_error.isEmpty())
        m_handle = nullptr;
}

QString PortLibrary::libraryPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("libZDDataStream.so")); }
QString PortLibrary::comFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("com")); }
QString PortLibrary::logPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("ZDDataStream.log")); }

QByteArray PortLibrary::log() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void PortLibrary::clearLog() const { QFile::remove(logPath()); }

void PortLibrary::writeIni(const QByteArray &text) const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("ZDDataStream.ini")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

void *PortLibrary::symbol(const char *name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

bool waitUntilThreadSleeps(pid_t tid)
{
    const QString path = QStringLiteral("/proc/self/task/%1/stat").arg(tid);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QFile stat(path);
        if (stat.open(QIODevice::ReadOnly)) {
            // The state follows the name in parentheses, which may itself hold ") ".
            const QByteArray line = stat.readAll();
            // The state comes two characters after the last ')'. For example, in "42 (worker) S
            // 1", end is 10 and mid(12, 1) is "S".
            const int end = line.lastIndexOf(')');
            if (end > 0 && line.mid(end + 2, 1) == "S")
                return true;
        }
        // After kHangBoundMs without a sleeping state, the wait gives up and returns false.
        if (timer.elapsed() >= kHangBoundMs)
            return false;
        QThread::msleep(1);
    }
}

strucSerialSetting serialSetting(int comNumber, uint32_t baud, int dataBits, int stopBits, int parity, int flow)
{
    // Value-initialised, so every field not set below stays zero.
    strucSerialSetting s{};
    s.comNumber = uint16_t(comNumber);
    s.baudRate = baud;
    s.dataBits = uint8_t(dataBits);
    s.stopBits = uint8_t(stopBits);
    s.parity = uint8_t(parity);
    s.flowControl = uint8_t(flow);
    return s;
}

} // namespace zdtest
