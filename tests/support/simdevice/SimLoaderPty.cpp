/*
 * Serves the simulated loader on a pseudo-terminal, reachable through a COM<n> link in a folder.
 * The master side is the device: bytes read from it go to the loader, and loader output is written
 * back to it. The master's termios gives the line rate to the loader's probe and to the wire
 * accounting. With pacing on, each direction releases chunks only after their time on the wire, at
 * 10 bits per byte. A reboot closes the pty and its link, then reopens them after the down time,
 * under a new COM number if one was set.
 */
#include "SimLoaderPty.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <asm/termbits.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zdsim {

SimLoaderPty::SimLoaderPty(const QString &comFolder, int comNumber)
    : m_comFolder(comFolder), m_comNumber(comNumber), m_thread(new QThread), m_loader(new SimFirmwareLoader)
{
    // The loader learns the host's line rate from the pty's termios through this probe.
    m_loader->setLineRateProbe([this] { return lineRate(); });
}

SimLoaderPty::~SimLoaderPty()
{
    // The notifier and pacer are deleted in the loader's thread. The descriptors are closed only
    // after that thread has ended.
    stopLoaderThread(m_thread, m_loader, [this] {
        delete m_notifier;
        m_notifier = nullptr;
        delete m_pacer;
        m_pacer = nullptr;
    });
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveHold >= 0)
        ::close(m_slaveHold);
    QFile::remove(linkPath());
}

QString SimLoaderPty::linkPath() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return QDir(m_comFolder).filePath(QStringLiteral("COM%1").arg(m_comNumber));
}

void SimLoaderPty::setComeBackAs(int comNumber)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_comeBackAs = comNumber;
}

void SimLoaderPty::setPaced(bool paced)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_paced = paced;
}

quint32 SimLoaderPty::lineRate() const
{
    struct termios2 t{};
    // Read once, because closePty can set m_master to -1 from the loader's thread.
    const int master = m_master;
    if (master < 0 || ioctl(master, TCGETS2, &t) != 0)
        return 0;
    // BOTHER marks a custom rate kept in c_ospeed. The standard codes are mapped through the
    // table. Anything else gives 0, which is treated as an unknown rate.
    if ((t.c_cflag & CBAUD) == BOTHER)
        return t.c_ospeed;
    static const struct { unsigned code, rate; } rates[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},
                                                            {B9600, 9600},   {B19200, 19200}, {B38400, 38400},
                                                            {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
    for (const auto &r : rates)
        if ((t.c_cflag & CBAUD) == r.code)
            return r.rate;
    return 0;
}

double SimLoaderPty::wireSeconds() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_wireSeconds;
}

qint64 SimLoaderPty::wireBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_wireBytes;
}

void SimLoaderPty::clearWire()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_wireSeconds = 0;
    m_wireBytes = 0;
}

bool SimLoaderPty::openPty()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128];
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0)
        return false;
    // A slave descriptor is held open for the pty's whole life, independent of whether the host
    // has it open.
    m_slaveHold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // Any old link is removed first, since QFile::link does not replace an existing file.
    QFile::remove(linkPath());
    return m_slaveHold >= 0 && QFile::link(QString::fromLocal8Bit(name), linkPath());
}

void SimLoaderPty::serve()
{
    // Each wake reads up to 8192 bytes. A read of zero or less is ignored.
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_loader, [this] {
        char buffer[8192];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            cross(QByteArray(buffer, int(n)), true);
    });
}

void SimLoaderPty::closePty()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_pending.clear();
    QFile::remove(linkPath());
    // The exchange makes lineRate on another thread see -1 before the descriptor is closed.
    const int master = m_master.exchange(-1);
    if (master >= 0)
        ::close(master);
    if (m_slaveHold >= 0)
        ::close(m_slaveHold);
    m_slaveHold = -1;
}

void SimLoaderPty::writeMaster(const QByteArray &bytes)
{
    // The master is non-blocking: wait (bounded) while the slave's side is full.
    int at = 0;
    // At most 1000 rounds, each waiting up to 10 ms for room, so a full slave side holds the
    // writer for about ten seconds at most, after which the rest is dropped.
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
}

void SimLoaderPty::cross(const QByteArray &bytes, bool toDevice)
{
    const quint32 rate = lineRate();
    // Ten bits per byte. For example, 100 bytes at 115200 take 100*10*1e9/115200, about 8.68 ms.
    // An unknown rate counts as zero time.
    const qint64 wireNs = rate ? qint64(bytes.size()) * 10 * 1000000000LL / rate : 0;
    bool paced;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_wireSeconds += double(wireNs) / 1e9;
        m_wireBytes += bytes.size();
        // Pacing applies only when it was asked for and the rate is known.
        paced = m_paced && rate;
    }
    if (!paced) {
        if (toDevice)
            m_loader->feed(bytes);
        else
            writeMaster(bytes);
        return;
    }
    // Each direction is one line: a chunk starts crossing when the one before it has crossed.
    const qint64 now = m_clock.nsecsElapsed();
    qint64 &free = toDevice ? m_inFreeNs : m_outFreeNs;
    // A chunk starts when its line is free or now, whichever is later. For example, with the line
    // free at 5 ms, now at 3 ms and a 2 ms chunk, it is due at 7 ms; at now 9 ms it would be due
    // at 11 ms.
    free = std::max(free, now) + wireNs;
    m_pending.push_back({free, bytes, toDevice});
    deliverDue();
}

void SimLoaderPty::deliverDue()
{
    // Feeding the loader may queue output, so the queue is searched afresh after each delivery.
    for (;;) {
        const qint64 now = m_clock.nsecsElapsed();
        // Both directions share one queue, and the first due entry in queue order is taken.
        auto due = std::find_if(m_pending.begin(), m_pending.end(), [now](const Pending &p) { return p.dueNs <= now; });
        if (due == m_pending.end())
            break;
        const Pending p = *due;
        m_pending.erase(due);
        if (p.toDevice)
            m_loader->feed(p.bytes);
        else
            writeMaster(p.bytes);
    }
    if (m_pending.empty())
        return;
    // The earliest due time among what is left sets the next wake.
    qint64 next = m_pending.front().dueNs;
    for (const Pending &p : m_pending)
        next = std::min(next, p.dueNs);
    // Rounded up to whole milliseconds so the timer never fires early: 1.2 ms left gives 2 ms.
    // Entries already overdue give 0.
    m_pacer->start(int(std::max<qint64>(0, (next - m_clock.nsecsElapsed() + 999999) / 1000000)));
}

bool SimLoaderPty::start()
{
    if (!openPty())
        return false;

    // The pty is opened before the thread starts. The clock, pacer and notifier are made inside
    // the loader's thread, where they are used.
    startLoaderThread(m_thread, m_loader, [this] {
        m_clock.start();
        m_pacer = new QTimer;
        m_pacer->setSingleShot(true);
        m_pacer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_pacer, &QTimer::timeout, m_loader, [this] { deliverDue(); });
        serve();
        // On a reboot, the pty and link are closed. After the down time, the COM number set by
        // setComeBackAs is taken if it is nonzero, the pty reopens, the loader resets where
        // rebootsIntoLoader says, and reading resumes.
        QObject::connect(m_loader, &SimFirmwareLoader::reboot, m_loader, [this] {
            closePty();
            QTimer::singleShot(m_loader->rebootDownMs(), m_loader, [this] {
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    if (m_comeBackAs)
                        m_comNumber = m_comeBackAs;
                }
                if (!openPty())
                    return;
                if (m_loader->rebootsIntoLoader())
                    m_loader->resetIntoLoader();
                else
                    m_loader->reset();
                serve();
            });
        });
        QObject::connect(m_loader, &SimFirmwareLoader::output, m_loader,
                         [this](const QByteArray &bytes) { cross(bytes, false); });
        // Every new start begins with the application running.
        m_loader->reset();
    });
    return true;
}

} // namespace zdsim
