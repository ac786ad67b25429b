#pragma once
// The control factory: type keys (an item's ControlType, case-sensitive) mapped to a create
// function and the value type items of that control get when their description names none.
// ZDControlCreator is the registry, ZDControlsMnt the front the program uses. Core controls are
// registered by registerCoreControls() (from initCoreUiLibrary); controls of other subsystems
// register from a static initialiser in their own source unit with ZD_REGISTER_CONTROL, which
// runs before main — their library must be an OBJECT library so the unit is not dropped.
// Both singletons are made on first use without a lock (static initialisation and the GUI
// thread only) and deleted by uninitCoreUiLibrary. The registrations made before main are kept
// for the life of the process: a registry made again (a second main window after the first one
// stopped the framework) starts with them, since their initialisers never run again.

#include "controls/ZDTypeRegistry.h"

#include <QString>

class QObject;
class ZDControlBase;

using ZDControlCreateFunc = ZDControlBase *(*)(QObject *parent);
using ZDControlDestroyFunc = void (*)(ZDControlBase *control);

struct ZDControlRegistration
{
    QString name;
    QString valueType;
    ZDControlCreateFunc create = nullptr;
    ZDControlDestroyFunc destroy = nullptr;
};

class ZDControlCreator
{
public:
    static ZDControlCreator *instance();
    // Deletes the registry with every entry; the next instance() starts with the static
    // registrations only.
    static void destroyInstance();
    virtual ~ZDControlCreator() = default;

    // False for a null key; a key already registered keeps its first entry (true).
    bool registerControl(const QString &type, ZDControlCreateFunc create, ZDControlDestroyFunc destroy,
                         const QString &valueType = QString());
    // What ZD_REGISTER_CONTROL calls: registers the control and remembers it as a static
    // registration.
    static bool registerStaticControl(const QString &type, ZDControlCreateFunc create, ZDControlDestroyFunc destroy,
                                      const QString &valueType = QString());
    const ZDControlRegistration *entry(const QString &type) const { return m_entries.entry(type); }
    QStringList types() const { return m_entries.types(); }

private:
    ZDControlCreator() = default;
    ZDTypeRegistry<ZDControlRegistration> m_entries;
    static ZDControlCreator *s_instance;
};

class ZDControlsMnt
{
public:
    static ZDControlsMnt *instance();
    static void destroyInstance();
    virtual ~ZDControlsMnt() = default;

    // A new, uninitialised control, or null for a null or unregistered type.
    ZDControlBase *create(const QString &type, QObject *parent) const;
    QString valueType(const QString &type) const;

private:
    ZDControlsMnt() = default;
    static ZDControlsMnt *s_instance;
};

// The destroy function every registration passes.
void destroyControl(ZDControlBase *control);

template <typename T>
ZDControlBase *createControlOf(QObject *parent)
{
    return new T(parent);
}

// Registers the framework's own control types (their rows come with the controls); the
// "ZDVIBRAT" row only once the setting controls set its factory (controls/ZDControlHooks.h).
void registerCoreControls();

// In a control's own source unit: registers it before main.
#define ZD_REGISTER_CONTROL(key, Class, valueType)                                                 \
    static const bool zdControlRegistered_##Class = ZDControlCreator::registerStaticControl(        \
        QStringLiteral(key), &createControlOf<Class>, &destroyControl, QStringLiteral(valueType))
