/*
 * Holds the control registry, its front and the hook slots the framework reads. Registrations from
 * static initialisers go through registerStaticControl, which records them in a process-wide list
 * as well as in the live registry. ZDControlCreator::instance() replays that list whenever it
 * builds a new registry, while the core rows of registerCoreControls go only into the live
 * registry and vanish with destroyInstance. ZDControlsMnt keeps no state of its own: create and
 * valueType look the type up in the creator on each call, building the creator if needed. The
 * three hooks are plain pointers, set and read without ownership.
 */
#include "controls/ZDControlsMnt.h"

#include "controls/ZDControlBase.h"
#include "controls/ZDControlHooks.h"
#include "controls/ZDButtonControls.h"
#include "controls/ZDChoiceControls.h"
#include "controls/ZDComboBoxControl.h"
#include "controls/ZDHexEdit.h"
#include "controls/ZDNumericControls.h"
#include "controls/ZDPointControls.h"
#include "controls/ZDTextControls.h"

#include <QVector>

ZDControlCreator *ZDControlCreator::s_instance = nullptr;
ZDControlsMnt *ZDControlsMnt::s_instance = nullptr;

namespace {
// Made on first use: the static initialisers that fill it run in no fixed order.
QVector<ZDControlRegistration> &staticControlRegistrations()
{
    static QVector<ZDControlRegistration> registrations;
    return registrations;
}
} // namespace

ZDControlCreator *ZDControlCreator::instance()
{
    // The list is replayed keyed by each registration's own name, so a registry built again after
    // destroyInstance holds every pre-main control without their initialisers running again.
    if (!s_instance) {
        s_instance = new ZDControlCreator;
        for (const ZDControlRegistration &r : staticControlRegistrations())
            s_instance->m_entries.add(r.name, r);
    }
    return s_instance;
}

bool ZDControlCreator::registerStaticControl(const QString &type, ZDControlCreateFunc create,
                                             ZDControlDestroyFunc destroy, const QString &valueType)
{
    if (type.isNull())
        return false;
    // instance() is taken before the append, so a registry built by this very call replays only
    // earlier registrations, and the new one is added once, by registerControl below.
    ZDControlCreator *creator = instance();
    staticControlRegistrations().append(ZDControlRegistration{type, valueType, create, destroy});
    return creator->registerControl(type, create, destroy, valueType);
}

void ZDControlCreator::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

bool ZDControlCreator::registerControl(const QString &type, ZDControlCreateFunc create,
                                       ZDControlDestroyFunc destroy, const QString &valueType)
{
    return m_entries.add(type, ZDControlRegistration{type, valueType, create, destroy});
}

ZDControlsMnt *ZDControlsMnt::instance()
{
    if (!s_instance)
        s_instance = new ZDControlsMnt;
    return s_instance;
}

void ZDControlsMnt::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

ZDControlBase *ZDControlsMnt::create(const QString &type, QObject *parent) const
{
    // Each call looks the key up afresh; a registry deleted by ZDControlCreator::destroyInstance
    // is rebuilt here from the static list, without the core rows.
    const ZDControlRegistration *e = ZDControlCreator::instance()->entry(type);
    return e && e->create ? e->create(parent) : nullptr;
}

QString ZDControlsMnt::valueType(const QString &type) const
{
    const ZDControlRegistration *e = ZDControlCreator::instance()->entry(type);
    // Unknown keys give a null QString.
    return e ? e->valueType : QString();
}

void destroyControl(ZDControlBase *control)
{
    delete control;
}

void registerCoreControls()
{
    // One row per core control class, in the documented order.
    struct Row
    {
        const char *key;
        ZDControlCreateFunc create;
        const char *valueType;
    };
    // vibrateControlFactory() is read when this table is built, so the factory must be installed
    // before registerCoreControls runs; installing it later adds no "ZDVIBRAT" entry until the
    // next call.
    const QVector<Row> rows = {
        {"Label", &createControlOf<ZDLabel>, ""},
        {"Button", &createControlOf<ZDButton>, ""},
        {"ButtonGroup", &createControlOf<ZDButtonGroup>, ""},
        {"CheckBox", &createControlOf<ZDCheckBox>, ""},
        {"ToggleButton", &createControlOf<ZDToggleButtonPrivate>, "int"},
        {"ToggleSlider", &createControlOf<ZDToggleSlider>, ""},
        {"ComboBox", &createControlOf<ZDComboBox>, ""},
        {"SpinBox", &createControlOf<ZDSpinBox>, "int"},
        {"Panel", &createControlOf<ZDPanel>, ""},
        {"HexEdit", &createControlOf<ZDHexEdit>, ""},
        {"RangeBox", &createControlOf<ZDRangeBox>, "range_int"},
        {"DoubleRangeBox", &createControlOf<ZDDoubleRangeBox>, "range_double"},
        {"LineEdit", &createControlOf<ZDLineEdit>, ""},
        {"TextEdit", &createControlOf<ZDTextEdit>, ""},
        {"Radio", &createControlOf<ZDRadioButton>, ""},
        {"Point", &createControlOf<ZDPoint>, "point_int"},
        {"DoublePoint", &createControlOf<ZDDoublePoint>, "point_double"},
        {"Size", &createControlOf<ZDSize>, "size_int"},
        {"DoubleSize", &createControlOf<ZDDoubleSize>, "size_double"},
        {"Line", &createControlOf<ZDLine>, "line_int"},
        {"Slider", &createControlOf<ZDSlider>, "int"},
        {"DoubleSlider", &createControlOf<ZDDoubleSlider>, "range_int"},
        {"SpinSlider", &createControlOf<ZDSpinSlider>, "int"},
        {"StateSlider", &createControlOf<ZDStateSlider>, ""},
        {"DoubleSpinBox", &createControlOf<ZDDoubleSpinBox>, "double"},
        {"Ipv4", &createControlOf<ZDIPV4>, ""},
        {"ZDVIBRAT", vibrateControlFactory(), "int"},
        {"IMAGE", &createControlOf<ZDImage>, ""},
        {"RegExpEdit", &createControlOf<ZDRegularExpressionEdit>, ""},
    };
    ZDControlCreator *creator = ZDControlCreator::instance();
    for (const Row &row : rows) {
        if (!row.create)
            continue; // a control of a subsystem above that is not installed
        // Core rows go to the live registry only, not the static list, so after
        // ZDControlCreator::destroyInstance they return only with the next registerCoreControls
        // call.
        creator->registerControl(QString::fromLatin1(row.key), row.create, &destroyControl,
                                 QString::fromLatin1(row.valueType));
    }
}

namespace {
// The hook slots start null; each setter overwrites the previous value, and passing null restores
// the starting state.
ZDExtendRuleHandler s_extendRuleHandler = nullptr;
ZDControlCreateFunc s_vibrateFactory = nullptr;
IEditedDevice *s_editedDevice = nullptr;
} // namespace

void setExtendRuleHandler(ZDExtendRuleHandler handler)
{
    s_extendRuleHandler = handler;
}

ZDExtendRuleHandler extendRuleHandler()
{
    return s_extendRuleHandler;
}

void setVibrateControlFactory(ZDControlCreateFunc create)
{
    s_vibrateFactory = create;
}

ZDControlCreateFunc vibrateControlFactory()
{
    return s_vibrateFactory;
}

void setEditedDevice(IEditedDevice *device)
{
    s_editedDevice = device;
}

IEditedDevice *editedDevice()
{
    return s_editedDevice;
}
