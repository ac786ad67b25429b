// A control that registers itself from a static initialiser, as the controls of other
// subsystems do; built as an OBJECT library so the linker keeps it although nothing names it.

#include "controls/ZDControlBase.h"
#include "controls/ZDControlsMnt.h"

#include <QLabel>

namespace {

class StaticProbeControl : public ZDControlBase
{
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return nullptr; }
    QVariant value() override { return QVariant(); }
};

} // namespace

ZD_REGISTER_CONTROL("StaticProbe", StaticProbeControl, "probe_type");
