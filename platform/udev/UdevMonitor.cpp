#include "UdevMonitor.h"

#include <QDebug>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>
#include <fcntl.h>

namespace {
// The thread also looks at the stop flag at least this often.
constexpr int kPollIntervalMs = 500;

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}
} // namespace

UdevMonitor::UdevMonitor(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<UdevEvent>("UdevEvent");
}

UdevMonitor::~UdevMonitor()
{
    stop();
}

bool UdevMonitor::start(const QVector<Filter> &filters)
{
    if (isRunning())
        return true;
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    bool ok = m_monitor != nullptr;
    for (const Filter &filter : filters) {
        if (!ok)
            break;
        const QByteArray subsystem = filter.first.toUtf8();
        const QByteArray devtype = filter.second.toUtf8();
        ok = udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem.constData(),
                                                             devtype.isEmpty() ? nullptr : devtype.constData()) >= 0;
    }
    ok = ok && udev_monitor_enable_receiving(m_monitor) >= 0 && ::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) == 0;
    if (!ok) {
        qWarning() << "UdevMonitor: no device monitor available; USB changes are not reported";
        stop();
        return false;
    }
    m_stop = false;
    m_thread = std::thread(&UdevMonitor::run, this, m_monitor, m_wakePipe[0]);
    return true;
}

void UdevMonitor::stop()
{
    m_stop = true;
    if (m_thread.joinable()) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &wake, 1);
        m_thread.join();
    }
    for (int &fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void UdevMonitor::injectEvent(const UdevEvent &event)
{
    post(event);
}

void UdevMonitor::post(const UdevEvent &event)
{
    // Queued to this object's thread; dropped with the object if it is gone by then.
    QMetaObject::invokeMethod(this, [this, event]() { emit deviceEvent(event); }, Qt::QueuedConnection);
}

void UdevMonitor::run(udev_monitor *monitor, int wakeFd)
{
    pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (!m_stop) {
        const int ready = ::poll(fds, 2, kPollIntervalMs);
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        udev_device *device = udev_monitor_receive_device(monitor);
        if (!device)
            continue;
        UdevEvent event;
        event.action = text(udev_device_get_action(device));
        event.subsystem = text(udev_device_get_subsystem(device));
        event.devtype = text(udev_device_get_devtype(device));
        event.syspath = text(udev_device_get_syspath(device));
        udev_device_unref(device);
        if (!m_stop)
            post(event);
    }
}
