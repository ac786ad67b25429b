// A control and an image mark that register themselves from static initialisers, as the
// controls and marks of other subsystems do; built as an OBJECT library so the linker keeps them
// although nothing names them.

#include "controls/ZDControlBase.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDMarks.h"

#include <QLabel>

namespace {

class StaticProbeControl : public ZDControlBase
{
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return nullptr; }
    QVariant value() override { return QVariant(); }
};

class StaticProbeMark : public ZDMarkBase
{
public:
    using ZDMarkBase::ZDMarkBase;
};

} // namespace

ZD_REGISTER_CONTROL("StaticProbe", StaticProbeControl, "probe_type");
ZD_REGISTER_MARK("staticProbe", StaticProbeMark);
