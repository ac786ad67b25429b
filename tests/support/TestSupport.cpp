/*
 * Holds checks and helpers for test programs. It tests that the process sits in the isolated test
 * network and that the serial-port folder is temporary, takes a per-namespace lock, and reserves a
 * loopback port that refuses connections. It also points the device-scan roots at private folders
 * and runs a call inside nested event loops to see whether the call quits them. The functions
 * share only the process environment, which usePrivatePortFolders writes and comDirIsTemporary
 * reads. ZD_COM_DIR as set by usePrivatePortFolders lies below the temporary folder, so a later
 * comDirIsTemporary call passes.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace zdtest {

bool insideTestNetwork(QString *why)
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        if (why)
            *why = QStringLiteral("getifaddrs failed");
        return false;
    }
    bool ok = true;
    bool sawTestHost = false;
    QString reason;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        const auto *sin = reinterpret_cast<const sockaddr_in *>(it->ifa_addr);
        const quint32 host = ntohl(sin->sin_addr.s_addr);
        if ((host >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
        const QString address = QString::fromLatin1(text);
        if (address == QLatin1String(testHostA()) || address == QLatin1String(testHostB())) {
            sawTestHost = true;
        } else {
            ok = false;
            reason = QStringLiteral("address %1 on %2").arg(address, QString::fromLocal8Bit(it->ifa_name));
        }
    }
    freeifaddrs(list);
    // With no stray address and no test host either, as on a machine with only loopback, the
    // result is still false.
    if (ok && !sawTestHost) {
        ok = false;
        reason = QStringLiteral("no test host address");
    }
    // On success the reason is empty, so a caller's earlier text in why is cleared.
    if (why)
        *why = reason;
    return ok;
}

bool holdNamespaceLock(const QString &name, QString *why)
{
    // An abstract Unix socket name exists once per network namespace and goes with the process.
    const QByteArray key = "morvane-test-lock-" + name.toUtf8();
    // Zero-initialised, so sun_path[0] is the NUL byte that makes the name abstract; the key is
    // copied in after it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (key.size() + 1 > int(sizeof address.sun_path)) {
        if (why)
            *why = QStringLiteral("lock name too long");
        return false;
    }
    std::memcpy(address.sun_path + 1, key.constData(), size_t(key.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The length counts the leading NUL and the key but no trailing NUL, so the bound name is
    // exactly the key: a 20-byte key gives offsetof(sun_path) + 21.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(key.size()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        // EADDRINUSE means the name is already bound in this namespace; any other errno is
        // reported as its text.
        if (why)
            *why = error == EADDRINUSE
                       ? QStringLiteral("another process of this network namespace holds %1: this test needs "
                                        "the namespace to itself (run it alone, or through ctest)").arg(name)
                       : QStringLiteral("cannot take the lock %1: %2").arg(name, QString::fromLocal8Bit(strerror(error)));
        return false;
    }
    // The descriptor is never closed, and the name stays bound while it is open; SOCK_CLOEXEC
    // keeps started child programs from inheriting it.
    return true; // held until the process ends
}

RefusingPort::RefusingPort()
{
    // Port 0 in the zero-initialised address lets the kernel pick a free port, which getsockname
    // then reads back. No listen() follows, so connections to the port are refused.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On any failure m_port stays 0; a socket already opened is still closed by the destructor.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), length) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool comDirIsTemporary(QString *why)
{
    const QByteArray dir = qgetenv("ZD_COM_DIR");
    auto fail = [why](const QString &r) {
        if (why)
            *why = r;
        return false;
    };
    if (dir.isEmpty())
        return fail(QStringLiteral("ZD_COM_DIR is not set"));
    const QFileInfo info(QString::fromLocal8Bit(dir));
    if (!info.isDir())
        return fail(QStringLiteral("ZD_COM_DIR is not a folder"));
    // The canonical path resolves symbolic links, so a link inside the temporary folder is judged
    // by where it points.
    const QString canonical = info.canonicalFilePath();
    const QStringList temps{QDir(QDir::tempPath()).canonicalPath(), QStringLiteral("/tmp")};
    for (const QString &t : temps) {
        // The '/' after the prefix keeps the temporary folder itself, or a sibling such as /tmpx,
        // from counting. The empty check stops an unresolvable temp path from making the prefix
        // "/", which every path matches.
        if (!t.isEmpty() && canonical.startsWith(t + QLatin1Char('/')))
            return true;
    }
    return fail(QStringLiteral("ZD_COM_DIR is not below the temporary folder"));
}

bool usePrivatePortFolders()
{
    // Static, so it is made on the first call and reused by later ones (mkpath succeeds on folders
    // that already exist), and removed when the process exits.
    static QTemporaryDir root;
    if (!root.isValid())
        return false;
    const QDir dir(root.path());
    for (const char *name : {"com", "sysfs", "dev"})
        if (!dir.mkpath(QLatin1String(name)))
            return false;
    // Overwrites any value these three variables already had.
    qputenv("ZD_COM_DIR", QFile::encodeName(dir.filePath(QStringLiteral("com"))));
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("sysfs"))));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("dev"))));
    return true;
}

bool endsEventLoop(const std::function<void()> &call)
{
    bool ended = false;
    // The outer single-shot runs once QCoreApplication::exec has started, so the call runs inside
    // a loop nested in the application's loop.
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        QEventLoop programLoop;
        QTimer::singleShot(0, &programLoop, [&] {
            call();
            // A quit from the call has already stopped the nested loop; otherwise the loop is
            // still running and ended stays false.
            ended = !programLoop.isRunning();
            programLoop.exit();
        });
        programLoop.exec();
        // Ends the application loop whether or not the call quit, so the exec below returns in
        // both cases.
        QCoreApplication::exit();
    });
    QCoreApplication::exec();
    return ended;
}

} // namespace zdtest
