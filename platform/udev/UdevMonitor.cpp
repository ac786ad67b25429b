/*
 * Wraps UdevWatch for Qt. The watch's handler runs on the watch thread, or on the thread that
 * injects an event. It converts each DeviceEvent to a UdevEvent and posts it, so deviceEvent is
 * emitted in this object's thread.
 */
#include "UdevMonitor.h"

namespace {
QString qt(const std::string &value) { return QString::fromStdString(value); }
} // namespace

UdevMonitor::UdevMonitor(QObject *parent)
    : QObject(parent),
      m_watch([this](const zdudev::DeviceEvent &e) {
          post(UdevEvent{qt(e.action), qt(e.subsystem), qt(e.devtype), qt(e.syspath)});
      })
{
    // Registering the type lets a UdevEvent travel through queued connections to slots in other
    // threads.
    qRegisterMetaType<UdevEvent>("UdevEvent");
}

UdevMonitor::~UdevMonitor()
{
    stop();
}

bool UdevMonitor::start(const QVector<Filter> &filters)
{
    std::vector<zdudev::UdevWatch::Filter> plain;
    for (const Filter &filter : filters)
        plain.emplace_back(filter.first.toStdString(), filter.second.toStdString());
    return m_watch.start(plain);
}

void UdevMonitor::stop()
{
    m_watch.stop();
}

void UdevMonitor::injectEvent(const UdevEvent &event)
{
    m_watch.inject({event.action.toStdString(), event.subsystem.toStdString(), event.devtype.toStdString(),
                    event.syspath.toStdString()});
}

void UdevMonitor::post(const UdevEvent &event)
{
    // Queued to this object's thread; dropped with the object if it is gone by then.
    QMetaObject::invokeMethod(this, [this, event]() { emit deviceEvent(event); }, Qt::QueuedConnection);
}
