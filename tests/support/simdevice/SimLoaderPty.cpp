#include "SimLoaderPty.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace zdsim {

SimLoaderPty::SimLoaderPty(const QString &comFolder, int comNumber)
    : m_comFolder(comFolder), m_comNumber(comNumber), m_thread(new QThread), m_loader(new SimFirmwareLoader)
{
}

SimLoaderPty::~SimLoaderPty()
{
    stopLoaderThread(m_thread, m_loader, [this] {
        delete m_notifier;
        m_notifier = nullptr;
    });
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveHold >= 0)
        ::close(m_slaveHold);
    QFile::remove(linkPath());
}

QString SimLoaderPty::linkPath() const
{
    return QDir(m_comFolder).filePath(QStringLiteral("COM%1").arg(m_comNumber));
}

bool SimLoaderPty::openPty()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128];
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0)
        return false;
    m_slaveHold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    QFile::remove(linkPath());
    return m_slaveHold >= 0 && QFile::link(QString::fromLocal8Bit(name), linkPath());
}

void SimLoaderPty::serve()
{
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_loader, [this] {
        char buffer[8192];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            m_loader->feed(QByteArray(buffer, int(n)));
    });
}

void SimLoaderPty::closePty()
{
    delete m_notifier;
    m_notifier = nullptr;
    QFile::remove(linkPath());
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveHold >= 0)
        ::close(m_slaveHold);
    m_master = m_slaveHold = -1;
}

bool SimLoaderPty::start()
{
    if (!openPty())
        return false;

    m_loader->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_loader,
        [this] {
            serve();
            QObject::connect(m_loader, &SimFirmwareLoader::reboot, m_loader, [this] {
                closePty();
                QTimer::singleShot(m_loader->rebootDownMs(), m_loader, [this] {
                    if (!openPty())
                        return;
                    m_loader->resetIntoLoader();
                    serve();
                });
            });
            QObject::connect(m_loader, &SimFirmwareLoader::output, m_loader, [this](const QByteArray &bytes) {
                // The master is non-blocking: wait (bounded) while the slave's side is full.
                int at = 0;
                for (int rounds = 0; m_master >= 0 && at < bytes.size() && rounds < 1000; ++rounds) {
                    const ssize_t n = ::write(m_master, bytes.constData() + at, size_t(bytes.size() - at));
                    if (n > 0) {
                        at += int(n);
                    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                        break;
                    } else {
                        pollfd p{m_master, POLLOUT, 0};
                        ::poll(&p, 1, 10);
                    }
                }
            });
            m_loader->reset();
        },
        Qt::BlockingQueuedConnection);
    return true;
}

} // namespace zdsim
