/*
 * Keeps the Qt event type of each control event class, 0 until registered. The macro gives every
 * class an eventType() that registers all four types on first need. It also gives every class a
 * constructor that tags the event with that type.
 */
#include "controls/ZDControlEvents.h"

int ZDValueChangedEvent::s_type = 0;
int ZDCustomChangedEvent::s_type = 0;
int ZDExtendEvent::s_type = 0;
int ZDROIChangedEvent::s_type = 0;

void registerControlEventTypes()
{
    // All four types are registered together, so checking the first one is enough.
    if (ZDValueChangedEvent::s_type != 0)
        return;
    ZDValueChangedEvent::s_type = QEvent::registerEventType();
    ZDCustomChangedEvent::s_type = QEvent::registerEventType();
    ZDExtendEvent::s_type = QEvent::registerEventType();
    ZDROIChangedEvent::s_type = QEvent::registerEventType();
}

#define ZD_CONTROL_EVENT(Class)                                                                    \
    QEvent::Type Class::eventType()                                                                \
    {                                                                                              \
        registerControlEventTypes();                                                               \
        return QEvent::Type(s_type);                                                               \
    }                                                                                              \
    Class::Class(const QString &controlId, ZDControlBase *sender)                                  \
        : QEvent(eventType()), ZDControlEventBase(controlId, sender)                               \
    {                                                                                              \
    }

ZD_CONTROL_EVENT(ZDValueChangedEvent)
ZD_CONTROL_EVENT(ZDCustomChangedEvent)
ZD_CONTROL_EVENT(ZDExtendEvent)
ZD_CONTROL_EVENT(ZDROIChangedEvent)
