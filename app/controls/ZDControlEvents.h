#pragma once
// The four events a control sends to its QObject parent (normally the property panel): value
// changed, custom change ("ButtonClicked" …), extend (passed on to the layout rules) and region
// changed (vision region controls). Each class has its own event type, registered once by
// registerControlEventTypes() at start-up (initCoreUiLibrary calls it; a first use does too).
// GUI thread.

#include <QEvent>
#include <QString>
#include <QVariant>

class ZDControlBase;

class ZDControlEventBase
{
public:
    ZDControlEventBase(const QString &controlId, ZDControlBase *sender)
        : controlId(controlId), sender(sender)
    {
    }
    virtual ~ZDControlEventBase() = default;

    QString controlId;
    ZDControlBase *sender = nullptr;
    QVariant data;
};

class ZDValueChangedEvent : public QEvent, public ZDControlEventBase
{
public:
    ZDValueChangedEvent(const QString &controlId, ZDControlBase *sender);
    static QEvent::Type eventType();

private:
    static int s_type;
    friend void registerControlEventTypes();
};

// data = {"Type": type[, "Params": params]}
class ZDCustomChangedEvent : public QEvent, public ZDControlEventBase
{
public:
    ZDCustomChangedEvent(const QString &controlId, ZDControlBase *sender);
    static QEvent::Type eventType();

private:
    static int s_type;
    friend void registerControlEventTypes();
};

// data = {"ControlID": id}
class ZDExtendEvent : public QEvent, public ZDControlEventBase
{
public:
    ZDExtendEvent(const QString &controlId, ZDControlBase *sender);
    static QEvent::Type eventType();

private:
    static int s_type;
    friend void registerControlEventTypes();
};

// data = the region parameter map, filled by the sender
class ZDROIChangedEvent : public QEvent, public ZDControlEventBase
{
public:
    ZDROIChangedEvent(const QString &controlId, ZDControlBase *sender);
    static QEvent::Type eventType();

private:
    static int s_type;
    friend void registerControlEventTypes();
};

// Registers the four event types with Qt; later calls do nothing.
void registerControlEventTypes();
